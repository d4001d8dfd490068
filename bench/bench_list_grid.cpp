/*
 * Measures filtering and sorting in the list grid over generated shipments. Both benchmarks fill a
 * cursor in memory, attach it with the same column list and repeat one operation, undoing it with
 * the timer paused so that each pass starts from the full, unsorted list. The filter runs on a
 * shown grid control, the sort on the bare model without a widget. Cursor and grid are built anew
 * for each benchmark run, outside the timed loop.
 */
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;

namespace {

// A shipment list of the register's size: 100 000 rows.
std::unique_ptr<Cursor> shipments(int rows)
{
    // The values in load_row below follow the order of these seven fields, so a field added here
    // needs its value at the same place there.
    auto c = std::make_unique<Cursor>("cpickups", Schema::parse("pickup_id I, tracking_number V(20), consignee_name V(100), "
                                                                 "consignee_city V(50), amount N(12,2), pickup_date D, aktiv L"));
    static const char *const cities[] = {"Budapest", "Győr", "Debrecen", "Szeged", "Pécs", "Miskolc", "Székesfehérvár"};
    // Each column repeats with its own period: cities every 7 rows, amounts every 5000, dates
    // every 365. Row 8, for example, gets Győr again, as row 1 did.
    for (int i = 0; i < rows; ++i)
        c->load_row({Value(i + 1), Value(QStringLiteral("PK%1").arg(10000000 + i)),
                     Value(QString::fromUtf8("Árvíztűrő Tükörfúrógép Kft. %1").arg(i)), Value(QString::fromUtf8(cities[i % 7])),
                     Value(Decimal(static_cast<std::int64_t>(i % 5000) * 1234, 2)), Value(QDate(2024, 1, 1).addDays(i % 365)),
                     Value(i % 3 != 0)});
    c->finish_load();
    return c;
}

// The place in this list, counted from 0, is the column number the registrations below pass: 2 is
// the city, 3 the amount. pickup_id is loaded but not listed, so these numbers are one lower than
// the schema's.
std::vector<ui::grid_column> columns()
{
    return {{"tracking_number", "Fuvarlevélszám"}, {"consignee_name", "Címzett neve"}, {"consignee_city", "Város"},
            {"amount", "Összeg"}, {"pickup_date", "Felvétel"}, {"aktiv", "Aktív"}};
}

// Typing a filter into one column's line and clearing it again, on the grid
// control with its view.
void bench_grid_filter(benchmark::State &state, int column, const QString &filter)
{
    auto c = shipments(static_cast<int>(state.range(0)));
    ui::list_grid grid(QStringLiteral("bench"));
    ui::list_grid_features f;
    f.keep_layout = false;
    grid.set_features(f);
    grid.resize(1000, 600);
    grid.show();
    grid.attach(*c, columns());
    int shown = 0;
    for (auto _ : state) {
        grid.set_column_filter(column, filter);
        shown = grid.model()->rowCount();
        // Clearing the filter is left out of the time. It is still needed, since the next pass
        // would otherwise set a filter that is already in force.
        state.PauseTiming();
        grid.set_column_filter(column, QString());
        state.ResumeTiming();
    }
    state.counters["shown"] = shown;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void bench_grid_sort(benchmark::State &state, int column)
{
    auto c = shipments(static_cast<int>(state.range(0)));
    ui::list_grid_model model;
    model.attach(*c, columns());
    for (auto _ : state) {
        model.sort_by(column, ui::sort_state::ascending);
        state.PauseTiming();
        // Back to the unsorted state, so that the next pass does not sort a list already in order.
        model.sort_by(-1, ui::sort_state::none);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(bench_grid_filter, text_contains, 2, QString::fromUtf8("győr"))->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bench_grid_filter, name_contains, 1, QStringLiteral("999"))->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bench_grid_filter, amount_greater, 3, QStringLiteral(">5000"))->Arg(100000)->Unit(benchmark::kMillisecond);
// Dates run from 1 January over 365 days. 1 June is 152 days after the start, so 213 of every 365
// rows match.
BENCHMARK_CAPTURE(bench_grid_filter, date_from, 4, QStringLiteral(">=2024.06.01"))->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bench_grid_sort, by_name, 1)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bench_grid_sort, by_amount, 3)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt loads its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
