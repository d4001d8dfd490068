/*
 * Times writing an .xlsx file from a cursor that is already full. The cursor is loaded and closed
 * with finish_load before the timed loop, so only write_xlsx is measured, and each pass writes to
 * the same path in a temporary folder that goes away when the function ends. The items figure
 * counts rows written.
 */
#include "platform/spreadsheet.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;

// An export of the size the report centre writes: 10 000 rows of mixed columns.
static void bench_xlsx_write(benchmark::State &state)
{
    const Schema schema = Schema::parse("id I, fuvarszam C(20), cimzett V(100), varos V(50), osszeg N(12,2), suly N(8,3), "
                                        "visszaru L, nap D, ido T, megjegyzes V(200)");
    Cursor c("cexport", schema);
    const int rows = static_cast<int>(state.range(0));
    for (int i = 0; i < rows; ++i) {
        // Values follow the schema's column order. Row 2 gets 24690 at scale 2, which is 246.90;
        // the 64-bit cast keeps that product from overflowing int past row 173955.
        c.load_row({Value(i), Value(QStringLiteral("%1").arg(1000000 + i, 20)),
                    Value(QString::fromUtf8("Árvíztűrő Tükörfúrógép Kft. %1").arg(i)), Value(QString::fromUtf8("Győr")),
                    Value(Decimal(static_cast<std::int64_t>(i) * 12345, 2)), Value(Decimal(i * 7, 3)), Value(i % 2 == 0),
                    Value(QDate(2024, 1, 1).addDays(i % 365)), Value(QDateTime(QDate(2024, 3, 5), QTime(0, 0).addSecs(i))),
                    Value(QString::fromUtf8("Kézbesítve, átvette: Kovács Ödön"))});
    }
    c.finish_load();
    QTemporaryDir tmp;
    const QString path = tmp.filePath("export.xlsx");
    for (auto _ : state) {
        const auto r = platform::write_xlsx(path, c);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(bench_xlsx_write)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
