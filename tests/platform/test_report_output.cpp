#include "platform/report/engine.h"
#include "platform/test_report_tools.h"
#include "services/globals.h"
#include "ui/report/report_output.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>

using namespace platform::report;
using core::Value;

namespace {

document two_pages()
{
    const layout l = parse_layout(R"json({"page": {"size": "A6", "margins": {"left": 5, "top": 5, "right": 5, "bottom": 5}},
        "bands": [{"kind": "detail", "height": 138, "items": [
          {"type": "field", "x": 0, "y": 0, "width": 90, "height": 6, "expression": "name"},
          {"type": "barcode", "x": 0, "y": 10, "width": 90, "height": 15, "expression": "code"}]}]})json",
                                  QStringLiteral("proba"));
    auto rows = test::rows_cursor(QStringLiteral("t"), QStringLiteral("name V(20), code V(20)"),
                                  {{Value("Első"), Value("*A_1*")}, {Value("Második"), Value("*A_2*")}});
    report_data data;
    data.rows = rows.get();
    return build_document(l, data);
}

// Closes the next modal dialog of the given type once it shows, as a user would.
template <typename Dialog>
void close_when_shown(bool *seen)
{
    QTimer::singleShot(50, [seen] {
        if (auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            *seen = true;
            d->reject();
        } else {
            close_when_shown<Dialog>(seen);
        }
    });
}

} // namespace

class test_report_output : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_program_variables_come_from_the_globals()
    {
        auto &g = services::globals();
        g.couriername = QStringLiteral("Kovács Péter");
        g.dtol = QDate(2024, 3, 5);
        g.sregnev1 = QStringLiteral("Pakró Kft.");
        const variables v = ui::report::program_variables();
        QCOMPARE(*v.find(QStringLiteral("couriername")), Value("Kovács Péter"));
        QCOMPARE(*v.find(QStringLiteral("DTOL")), Value(QDate(2024, 3, 5)));
        QCOMPARE(*v.find(QStringLiteral("sregnev1")), Value("Pakró Kft."));
        QVERIFY(v.find(QStringLiteral("untildate"))->is_null());
        g.clear_report_variables();
        QVERIFY(ui::report::program_variables().find(QStringLiteral("couriername"))->as_text().isEmpty());
    }

    // The preview paints the pages; closing it without printing is a cancel.
    void a_closed_preview_is_a_cancel()
    {
        const document d = two_pages();
        bool seen = false;
        close_when_shown<QPrintPreviewDialog>(&seen);
        const print_result r = ui::report::printer_output().print(d, print_mode::preview);
        QVERIFY(seen);
        QCOMPARE(r.state, print_result::status::cancelled);
    }

    void a_cancelled_printer_dialog_prints_nothing()
    {
        const document d = two_pages();
        bool seen = false;
        close_when_shown<QPrintDialog>(&seen);
        const print_result r = ui::report::printer_output().print(d, print_mode::printer_dialog);
        QVERIFY(seen);
        QCOMPARE(r.state, print_result::status::cancelled);
    }

    void no_default_printer_is_a_failure_with_its_reason()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        const print_result r = ui::report::printer_output().print(two_pages(), print_mode::default_printer);
        QVERIFY(r.failed());
        QCOMPARE(r.error, QStringLiteral("Nincs alapértelmezett nyomtató beállítva."));
    }

    void an_installed_output_takes_the_place_of_the_printers()
    {
        struct nothing : report_output {
            print_result print(const document &, print_mode) override { return {print_result::status::cancelled, {}}; }
        } o;
        install_report_output(&o);
        QCOMPARE(&ui::report::output(), static_cast<report_output *>(&o));
        install_report_output(nullptr);
        QVERIFY(&ui::report::output() != static_cast<report_output *>(&o));
    }
};

QTEST_MAIN(test_report_output)
#include "test_report_output.moc"
