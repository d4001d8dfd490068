/*
 * Drives the invoicing form with simulated clicks and keystrokes and checks the result in three
 * places: the recorded printouts, the recorded message boxes and the invoice_header table. One
 * invoice is issued, then copied, exported twice, kept after a declined storno, reversed by an
 * accepted one, and finally refused a further copy. The steps share one database fixture, one
 * message recorder and one print recorder, so printout counts add up from step to step and the
 * order is part of the test.
 */
#include "invoicing/szamlazas.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace invoice_test;
using invoicing::szamlazas;

namespace {

// Selecting everything first makes the typed digits replace the old content. The box falls back to
// 0 after each function, so typing 1 without the selection would leave both digits in it.
void type_number(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

class test_szamlazas_egyeb_form : public QObject {
    Q_OBJECT
    QTemporaryDir layouts_;

private Q_SLOTS:
    void initTestCase() { ui::list_grid::set_store_file(layouts_.filePath(QStringLiteral("grids.ini"))); }
    // Qt Test calls this after each test function, even one that a failed check has ended early,
    // so report variables don't carry over.
    void cleanup() { services::globals().clear_report_variables(); }

    // An issued invoice's copy, its attachment and PDF copy, its storno, and
    // the copy refused afterwards; "Számlaszám:" reads 0 after each.
    void the_frame_of_other_functions()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        f.add_shipment(QStringLiteral("I1"));
        // dir and opened are declared before the form and so outlive it, which matters because the
        // callbacks below capture them by reference.
        QTemporaryDir dir;
        QString opened;
        szamlazas form(f.ca());
        form.choose_customer = [] { return run_fixture::buyer; };
        form.choose_export_file = [&] { return dir.filePath(QStringLiteral("melleklet.xlsx")); };
        form.choose_pdf_file = [&] { return dir.filePath(QStringLiteral("masolat.pdf")); };
        form.open_file = [&](const QString &p) { opened = p; };
        form.show();
        // Qt gives a widget keyboard focus only inside the active window, so the setFocus calls
        // below depend on this.
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));
        for (QPushButton *b : {form.cmdStorno, form.cmdSzamlaMasolat, form.cmdPDF, form.cmdSzamlamellekletExportalasa})
            QCOMPARE(b->parentWidget(), form.fraEgyeb);
        QCOMPARE(form.cmdStorno->text(), QStringLiteral("A számla stornírozása"));

        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("I1"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        // The answer has to be queued before the click, because mouseClick returns only after the
        // handler has run.
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(form.cmdSzamlaNyomtatas, Qt::LeftButton);
        // The recorder is never emptied: 2 documents from issuing, 3 after the copy, 5 after the
        // storno.
        QCOMPARE(printed.documents.size(), size_t(2));

        // From here up to the PDF check the messages are not cleared again, so the single text
        // expected there also proves that the copy and the attachment export showed none.
        msgs.clear();
        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        QTest::mouseClick(form.cmdSzamlaMasolat, Qt::LeftButton);
        QCOMPARE(printed.documents.size(), size_t(3));
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));
        // Two copies from issuing plus the one just made.
        QCOMPARE(f.scalar("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = 1").to_int(), 3);

        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        QTest::mouseClick(form.cmdSzamlamellekletExportalasa, Qt::LeftButton);
        QCOMPARE(opened, dir.filePath(QStringLiteral("melleklet.xlsx")));
        // QFileInfo reports size 0 for a missing file, so this covers existence as well.
        QVERIFY(QFileInfo(opened).size() > 0);
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));

        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        QTest::mouseClick(form.cmdPDF, Qt::LeftButton);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("masolat.pdf"))).size() > 0);
        // Still 3: the PDF export doesn't pass through the print recorder.
        QCOMPARE(printed.documents.size(), size_t(3));
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A PDF-be exportálás befejeződött.")});

        // No to the question: nothing is reversed and nothing printed.
        msgs.clear();
        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        QTest::mouseClick(form.cmdStorno, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Biztos, hogy sztornózod a(z) 1. számú számlát?")});
        // Indexing is safe here because a failed comparison above would already have left the
        // function.
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(msgs.boxes[0].b, platform::messages::buttons::yes_no);
        QCOMPARE(printed.documents.size(), size_t(3));
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));
        QVERIFY(f.scalar("SELECT new_invoice_header_id FROM invoice_header WHERE invoice_header_id = 1").is_null());
        QVERIFY(f.scalar("SELECT storno FROM invoice_header WHERE invoice_header_id = 1").to_int() != 1);

        msgs.clear();
        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(form.cmdStorno, Qt::LeftButton);
        QCOMPARE(texts(msgs), (QStringList{QStringLiteral("Biztos, hogy sztornózod a(z) 1. számú számlát?"),
                                           QStringLiteral("A számla sikeresen stornírozva.")}));
        QCOMPARE(printed.documents.size(), size_t(5));
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));
        // The storno is an invoice row of its own, number 2 after the original 1, and the original
        // points to it. The refusal below quotes the same number.
        QCOMPARE(f.scalar("SELECT new_invoice_header_id FROM invoice_header WHERE invoice_header_id = 1").to_int(), 2);

        msgs.clear();
        type_number(form.txtSzamlaszam, QStringLiteral("1"));
        QTest::mouseClick(form.cmdSzamlaMasolat, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Nem lehet másolatot készíteni, mert a számla már stornírozva lett!\r"
                                                         "A stornó számla sorszáma: 2")});
        QCOMPARE(printed.documents.size(), size_t(5));
        QCOMPARE(form.txtSzamlaszam->text(), QStringLiteral("0"));
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

// The moc include is needed because the Q_OBJECT class is defined in a source file instead of a
// header.
QTEST_MAIN(test_szamlazas_egyeb_form)
#include "test_szamlazas_egyeb_form.moc"
