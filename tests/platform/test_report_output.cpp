/*
 * Drives the report output through Qt's own dialogs: a small two-page document goes to the printer
 * output in several print modes, and the returned state and error are checked. print() blocks
 * while a dialog is up, so a test first queues a timer that will close the dialog from inside the
 * dialog's own event loop, and only then calls print(). The globals and the installed output are
 * shared by the whole process, so a test that sets them puts them back at its end.
 */
#include "platform/report/engine.h"
#include "platform/test_report_tools.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "ui/report/report_output.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>

using namespace platform::report;
using core::Value;

namespace {

// An A6 sheet is 148 mm high; less the two margins of 5 that leaves 138, just the height of the
// detail band, so each of the two rows fills a page of its own.
document two_pages()
{
    const layout l = parse_layout(R"json({"page": {"size": "A6", "margins": {"left": 5, "top": 5, "right": 5, "bottom": 5}},
        "bands": [{"kind": "detail", "height": 138, "items": [
          {"type": "field", "x": 0, "y": 0, "width": 90, "height": 6, "expression": "name"},
          {"type": "barcode", "x": 0, "y": 10, "width": 90, "height": 15, "expression": "code"}]}]})json",
                                  QStringLiteral("proba"));
    // report_data holds a bare pointer, so the cursor must stay owned here until build_document
    // has returned.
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
    // Looks every 50 ms until the active modal widget is a Dialog; no modal widget, or one of
    // another type, means another round. seen is written from the timer, so it must outlive the
    // wait.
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
        // The name is asked for in capitals, so the lookup takes no notice of case.
        QCOMPARE(*v.find(QStringLiteral("DTOL")), Value(QDate(2024, 3, 5)));
        QCOMPARE(*v.find(QStringLiteral("sregnev1")), Value("Pakró Kft."));
        // find() gives a pointer that is followed here, so a variable without a value is still
        // listed, holding null.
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
        // A cancelled state alone would not prove that the preview ever opened.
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
        // With a default printer present this test would send the pages to it.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        const print_result r = ui::report::printer_output().print(two_pages(), print_mode::default_printer);
        QVERIFY(r.failed());
        QCOMPARE(r.error, QStringLiteral("Nincs alapértelmezett nyomtató beállítva."));
    }

    // "Print to file" proposes a PDF in the working folder, named after the
    // document and new for every print.
    void the_print_dialog_proposes_a_new_pdf_in_the_working_folder()
    {
        QTemporaryDir home;
        services::globals().home = home.path();
        const document d = two_pages();
        QStringList proposed;
        for (int i = 0; i < 2; ++i) {
            // A failed QVERIFY in here leaves the lambda only, which is why the number of
            // proposals is checked after the loop.
            QTimer::singleShot(50, [&proposed] {
                auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                QVERIFY(file);
                proposed << file->text();
                dialog->reject();
            });
            ui::report::printer_output().print(d, print_mode::printer_dialog);
        }
        QCOMPARE(proposed.size(), 2);
        QVERIFY(proposed[0] != proposed[1]);
        for (const QString &file : proposed) {
            QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(home.path()).absoluteFilePath());
            QVERIFY2(QFileInfo(file).fileName().startsWith(d.name + u'_'), qPrintable(file));
            QVERIFY(file.endsWith(QStringLiteral(".pdf")));
        }
        services::globals().home.clear();
    }

    void a_layout_that_cannot_be_read_is_a_box_naming_it()
    {
        QTemporaryDir folder;
        QFile broken(folder.filePath(QStringLiteral("rossz.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{ nem json");
        broken.close();
        test::scripted_messages m;
        // A layout that fails to load must never reach the output, so this one counts its calls.
        struct nothing : report_output {
            int calls = 0;
            print_result print(const document &, print_mode) override { ++calls; return {}; }
        } o;
        install_report_output(&o);
        for (const char *name : {"hianyzo", "rossz"}) {
            // Each pass counts its own box, so the one from the pass before goes first.
            m.clear();
            const print_result r = ui::report::print_layout(folder.path(), QString::fromLatin1(name), {}, print_mode::preview);
            QVERIFY(r.failed());
            QCOMPARE(m.boxes.size(), size_t(1));
            QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
            QVERIFY2(m.boxes[0].text.contains(QStringLiteral("„%1”").arg(QLatin1String(name))), qPrintable(m.boxes[0].text));
        }
        QCOMPARE(o.calls, 0);
        // o lives on the stack; the pointer to it must be gone before the test returns.
        install_report_output(nullptr);
    }

    void an_installed_output_takes_the_place_of_the_printers()
    {
        struct nothing : report_output {
            print_result print(const document &, print_mode) override { return {print_result::status::cancelled, {}}; }
        } o;
        install_report_output(&o);
        // Addresses are compared: output() must hand back the installed object itself.
        QCOMPARE(&ui::report::output(), static_cast<report_output *>(&o));
        install_report_output(nullptr);
        QVERIFY(&ui::report::output() != static_cast<report_output *>(&o));
    }
};

// QTEST_MAIN makes a QApplication, without which no dialog can be created.
QTEST_MAIN(test_report_output)
#include "test_report_output.moc"
