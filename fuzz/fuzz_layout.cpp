/*
 * Parses the input as a layout and builds a document from it over two fixed rows.
 * LLVMFuzzerInitialize runs once before the first input and sets up the Qt application; the rows
 * are made on the first input and lent to a new report_data for each run. A report_error from
 * parsing or building is accepted.
 */
#include "fuzz_support.h"
#include "core/cursor.h"

#include <memory>
#include "platform/report/engine.h"
#include "platform/report/layout.h"

#include <QGuiApplication>

// A report layout file, laid out over a few rows: a document, or a report_error.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Must be set before the application object exists, because Qt picks its platform plugin while
    // constructing it; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::report;
    static const std::unique_ptr<core::Cursor> rows = [] {
        auto c = std::make_unique<core::Cursor>(QStringLiteral("t"), core::Schema::parse(QStringLiteral(
                                               "tracking_number V(20), name V(40), amount N(10,2), day D, moment T, flag L, packs I")));
        // The second row leaves four fields empty, so that layouts also meet missing values.
        c->load({{core::Value("ABC_1"), core::Value("Kovács"), core::Value(core::Decimal(12345, 2)), core::Value(QDate(2024, 3, 5)),
                 core::Value(core::wall_clock(QDate(2024, 3, 5), QTime(7, 8))), core::Value(true), core::Value(3)},
                {core::Value("ABC_2"), core::Value(), core::Value(), core::Value(), core::Value(), core::Value(false), core::Value(0)}});
        return c;
    }();
    try {
        const layout l = parse_layout(fuzz::bytes(data, size), QStringLiteral("fuzz"));
        report_data d;
        d.rows = rows.get();
        d.vars.set(QStringLiteral("RiportCim"), core::Value("Lista"));
        (void)build_document(l, d);
    } catch (const report_error &) {
    }
    return 0;
}
