/*
 * Measures how long a delivery list takes to be laid out and written as a PDF. The one benchmark
 * fills an in-memory cursor with made-up rows, parses the JSON layout and sets the report
 * variables, and does all this ahead of the timed loop. Each iteration then builds a document from
 * the layout and the data and writes it to the same path in a temporary directory. The page count
 * of the last document and the rows per second are reported beside the time. main has to set up an
 * offscreen Qt GUI application before the benchmarks run.
 */
#include "platform/report/engine.h"
#include "platform/report/pdf.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using core::Decimal;
using core::Value;
using namespace platform::report;

namespace {

// A delivery list of the usual build: page header and footer, a group per
// sender with its sums, and per row an address that may wrap and a barcode.
const char *delivery_list = R"json({
  "page": {"size": "A4", "orientation": "landscape", "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "font": {"family": "DejaVu Sans", "size": 8},
  "groups": [{"name": "felado", "expression": "felado"}],
  "bands": [
    {"kind": "page_header", "height": 14, "items": [
      {"type": "field", "x": 0, "y": 0, "width": 150, "height": 7, "expression": "RiportCim + ' – ' + couriername", "font": {"size": 12, "bold": true}},
      {"type": "field", "x": 200, "y": 0, "width": 77, "height": 7, "expression": "'Dátum: ' + date(fromdate)", "align": "right"},
      {"type": "line", "x": 0, "y": 12, "width": 277, "height": 0}]},
    {"kind": "group_header", "group": "felado", "height": 7, "items": [
      {"type": "field", "x": 0, "y": 1, "width": 200, "height": 5, "expression": "'Feladó: ' + felado", "font": {"bold": true}}]},
    {"kind": "detail", "height": 16, "items": [
      {"type": "field", "x": 0, "y": 1, "width": 30, "height": 4, "expression": "tracking_number"},
      {"type": "field", "x": 32, "y": 1, "width": 60, "height": 4, "expression": "nev", "wrap": true, "stretch": true},
      {"type": "field", "x": 94, "y": 1, "width": 70, "height": 4, "expression": "cim", "wrap": true, "stretch": true},
      {"type": "field", "x": 166, "y": 1, "width": 15, "height": 4, "expression": "text(shipment_packs)", "align": "right"},
      {"type": "field", "x": 183, "y": 1, "width": 20, "height": 4, "expression": "number(shipment_weight, 2)", "align": "right"},
      {"type": "field", "x": 205, "y": 1, "width": 22, "height": 4, "expression": "money(cod)", "align": "right"},
      {"type": "barcode", "x": 229, "y": 1, "width": 48, "height": 12, "expression": "fl", "human_readable": false},
      {"type": "line", "x": 0, "y": 15.5, "width": 277, "height": 0, "line_width": 0.1}]},
    {"kind": "group_footer", "group": "felado", "height": 7, "items": [
      {"type": "field", "x": 150, "y": 1, "width": 127, "height": 5, "expression": "text(count()) + ' tétel, ' + number(sum(shipment_weight), 2) + ' kg, ' + money(sum(cod))", "align": "right"}]},
    {"kind": "page_footer", "height": 6, "items": [
      {"type": "field", "x": 0, "y": 1, "width": 277, "height": 4, "expression": "text(page()) + '. oldal / ' + text(pages())", "align": "center"}]},
    {"kind": "summary", "height": 10, "items": [
      {"type": "field", "x": 0, "y": 2, "width": 277, "height": 6, "expression": "'Összesen: ' + text(count()) + ' tétel, ' + money(sum(cod))", "font": {"bold": true}}]}
  ]
})json";

void bench_report_pdf(benchmark::State &state)
{
    // Arg(1000) at the registration arrives here as range(0); with 40 rows to a sender below, that
    // makes 25 groups.
    const int rows = static_cast<int>(state.range(0));
    // load_row below passes its eight values in the order of these eight fields. The layout's
    // expressions use the same names, so a renamed field has to change in both places.
    core::Cursor c(QStringLiteral("cDelivery"),
                   core::Schema::parse(QStringLiteral("tracking_number V(18), felado V(50), nev V(100), cim V(200), "
                                                      "shipment_packs I, shipment_weight N(12,2), cod N(12,2), fl M")));
    for (int i = 0; i < rows; ++i) {
        const QString number = QStringLiteral("PK%1").arg(100000 + i);
        // The integer division keeps equal senders next to each other for the felado group: rows 0
        // to 39 get Feladó 0, row 40 starts Feladó 1. The cod is non-zero where i divides by 3, in
        // 334 of 1000 rows.
        c.load_row({Value(number), Value(QStringLiteral("Feladó %1 Kft.").arg(i / 40)),
                    Value(QStringLiteral("Árvíztűrő Tükörfúrógép Kereskedelmi Bt. %1").arg(i)),
                    Value(QStringLiteral("%1, Győr, Szent István út %2. III. emelet 12. ajtó").arg(9000 + i % 100).arg(i % 300)),
                    Value(1 + i % 4), Value(Decimal(1250 + i, 2)), Value(Decimal(i % 3 == 0 ? 1250000 : 0, 2)),
                    Value(QStringLiteral("*%1*").arg(number))});
    }
    c.finish_load();
    const layout l = parse_layout(QByteArray(delivery_list), QStringLiteral("kiszallitasi_lista"));
    report_data data;
    // Holds the address of c, which therefore has to outlive the last build_document call.
    data.rows = &c;
    data.vars.set(QStringLiteral("RiportCim"), Value("Kiszállítási lista"));
    data.vars.set(QStringLiteral("couriername"), Value("Kovács Péter"));
    data.vars.set(QStringLiteral("fromdate"), Value(QDate(2024, 3, 5)));
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("lista.pdf"));
    size_t pages = 0;
    for (auto _ : state) {
        try {
            // The document is made and destroyed within the iteration, so freeing it counts in the
            // time too.
            const document d = build_document(l, data);
            write_pdf(d, path);
            pages = d.pages.size();
        } catch (const report_error &e) {
            // SkipWithError marks the run as failed but does not leave a range-for loop, hence the
            // break. If the first iteration throws, pages stays 0.
            state.SkipWithError(qPrintable(e.message()));
            break;
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    // Ten iterations of 1000 rows count as 10000 items, from which the library works out items per
    // second.
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(bench_report_pdf)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while the application object is constructed, so the variable
    // has to be set before that.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt takes its own options out of argc and argv here, and benchmark::Initialize gets what is
    // left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
