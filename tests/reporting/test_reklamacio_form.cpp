/*
 * Drives the claims window as a user does: it switches pages, types, clicks, and then compares the
 * widgets, the scripted messages and the database rows. Each test fills its own claims_db before
 * it builds the window, because the list is expected to be there on opening. Choosers that would
 * wait for a person are replaced by lambdas on the window. The attachment opener, the clock and
 * the logged-in user are shared outside the window, so a test that needs others sets them itself.
 */
#include "claims_fixture.h"
#include "reporting/reklamacio.h"
#include "reporting/reklamacio_csatolt_fajl.h"
#include "support/bound_boxes.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace claims_test;
using reporting::reklamacio;

namespace {

// Picks an entry as a user would. setCurrentIndex() alone does not emit activated(), which Qt
// keeps for a choice made by the user, so the signal is sent by hand; without it the stamps and
// labels that follow a choice would not change.
void choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    // On a text that is not in the list this records the failure and leaves choose() only; the
    // calling test goes on with the old selection.
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
}

int rows(const ui::list_grid *g)
{
    return g->model()->rowCount();
}

} // namespace

class test_reklamacio_form : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

private Q_SLOTS:
    // Grid settings go to a temporary folder, so the tests neither read nor change those of the
    // person running them. It has to happen before the first window is built.
    void initTestCase() { ui::list_grid::set_store_file(dir_.filePath(QStringLiteral("grids.ini"))); }

    void the_window_opens_on_the_list()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        // The login comes before the window is built, since the boxes and buttons checked below
        // depend on the level.
        claims_db::login(f.manager, 3);
        // Two claims with different detail types, 1 for a waybill and 5 for a courier, so moving
        // between the rows has to change both the label and the reference.
        const int first = f.claim("Első panasz");
        f.detail(first, 1, {{"tracking_number", Value("K0001")}});
        const int second = f.claim("Futár panasz", {{"assigned_to", Value(f.clerk)}});
        f.detail(second, 5, {{"courier_id", Value(f.courier)}});
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Reklamáció kezelés"));
        QCOMPARE(w.pages->count(), 5);
        QCOMPARE(w.pages->tabText(0), QStringLiteral("Reklamációk"));
        QCOMPARE(w.pages->tabText(4), QStringLiteral("Beállítások"));
        QCOMPARE(w.cmdBezaras()->text(), QStringLiteral("&Bezárás"));
        QCOMPARE(rows(w.grdReklamaciok), 2);
        QCOMPARE(w.grdReklamaciok->model()->columnCount(), 12);
        QCOMPARE(w.grdReklamaciok->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Probléma leírása"));
        QVERIFY(!w.grdReklamaciok->features().column_chooser && !w.grdReklamaciok->features().export_xlsx);
        QCOMPARE(w.lblReferencia->text(), QStringLiteral("Fuvarlevélszám:"));
        // No row has been clicked yet: the window makes the first claim current by itself and
        // fills the boxes from it.
        QCOMPARE(w.txtReferencia->text(), QStringLiteral("K0001"));
        QCOMPARE(w.txtLeiras->toPlainText(), QStringLiteral("Első panasz"));
        // Level 3: the closer but not the approver; no deletion, no "Aktívak".
        QVERIFY(w.cbAssigned_to->isEnabled());
        QVERIFY(w.cbClosed_by->isEnabled());
        QVERIFY(!w.cbApproved_by->isEnabled());
        QVERIFY(w.cmdTorles->isHidden());
        QVERIFY(w.chkAktivak->isHidden());

        // Moving the current cell in the view is enough to load the other claim. The detail stores
        // the courier's id, but the box shows the name.
        w.grdReklamaciok->view()->setCurrentIndex(w.grdReklamaciok->model()->index(1, 3));
        QCOMPARE(w.lblReferencia->text(), QStringLiteral("Futárszám:"));
        QCOMPARE(w.txtReferencia->text(), QStringLiteral("Futó Ferkó"));
        // A second label of the window follows the same current claim, so both must change
        // together.
        QCOMPARE(w.lblSzReferencia->text(), QStringLiteral("Futárszám:"));

        // The timer writes the present moment into the new claim's date.
        QCOMPARE(w.txtUjDatum->text(), QStringLiteral("2024.03.20 10:15"));
        // Two minutes and one second later than the first reading. The box shows minutes only, so
        // 10:17:01 appears as 10:17.
        services::globals().clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 17, 1)); };
        QVERIFY(w.timer->isActive());
        QCOMPARE(w.timer->interval(), 1000);
        // The signal is invoked by name, because timeout() is private to QTimer and cannot be
        // emitted from here. It also spares the test a wait of a real second.
        QMetaObject::invokeMethod(w.timer, "timeout");
        QCOMPARE(w.txtUjDatum->text(), QStringLiteral("2024.03.20 10:17"));
        QVERIFY(msgs.boxes.empty());

        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // Closing the window must also release its cursors. The alias is given as the failure
        // text, so the one left behind is named.
        for (const char *alias : {"Claims", "Ugyintezok", "cclaim", "cclaim_code", "History"})
            QVERIFY2(!f.session.used(alias), alias);
    }

    void editing_a_claim_and_its_comments()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        // The claim starts with nobody assigned, which is why the box below has no selection
        // although its list is filled.
        const int c = f.claim("Panasz");
        f.detail(c, 7);
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        // Nothing creates this file: the chosen path is taken over and stored as text, without a
        // look at the disk.
        w.file_dialog = [] { return QStringLiteral("/home/iroda/jegyzokonyv.pdf"); };
        w.show();
        w.pages->setCurrentIndex(reklamacio::edit_page);
        QVERIFY(w.cmdMentes->isEnabled());
        QCOMPARE(w.cbAssigned_to->count(), 5);
        QCOMPARE(w.cbAssigned_to->currentIndex(), -1);
        QCOMPARE(w.cbApproved_by->count(), 2);
        // No login call in this test: the fixture's own user may approve, while at level 3 the
        // same box was disabled.
        QVERIFY(w.cbApproved_by->isEnabled());
        choose(w.cbAssigned_to, QStringLiteral("Vezető Vilma"));
        // The moment of assignment appears as soon as a person is chosen, before anything is
        // saved.
        QCOMPARE(w.lblAssigned->text(), QStringLiteral("2024.03.20 10:15"));
        choose(w.cbClaim_Code, QStringLiteral("SK - Sérült küldemény"));
        QTest::mouseClick(w.cmdSzFajl, Qt::LeftButton);
        QCOMPARE(w.txtSzCsatoltFajl->text(), QStringLiteral("/home/iroda/jegyzokonyv.pdf"));
        QTest::mouseClick(w.cmdMentes, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | A mentés sikeresen megtörtént."});
        // One press of the save button has to reach two tables: the person and the code go to
        // claim, the attached file to claim_detail.
        QCOMPARE(f.column_of_claim(c, "assigned_to").to_int(), f.manager);
        QCOMPARE(f.column_of_claim(c, "claim_code_id").to_int(), f.code_sk);
        QCOMPARE(f.scalar("SELECT scanned_document FROM claim_detail WHERE claim_id = ?", {Value(c)}).to_text(),
                 QStringLiteral("/home/iroda/jegyzokonyv.pdf"));
        // After the save the same claim is still current, and the box for the attached file on the
        // list page shows the new path too.
        QCOMPARE(w.cbAssigned_to->currentText(), QStringLiteral("Vezető Vilma"));
        QCOMPARE(w.txtCsatoltFajl->text(), QStringLiteral("/home/iroda/jegyzokonyv.pdf"));

        // A comment of blanks only is not stored. The blanks are cleared by hand afterwards, so
        // that they do not lead the next comment.
        QTest::keyClicks(w.txtMegjegyzes, QStringLiteral("   "));
        QTest::keyClick(w.txtMegjegyzes, Qt::Key_Return);
        QCOMPARE(rows(w.grdHistory), 0);
        w.txtMegjegyzes->clear();
        QTest::keyClicks(w.txtMegjegyzes, QStringLiteral("Felhivtam"));
        // QTest's character clicks cover Latin-1 only and ő lies outside it, so the key event is
        // sent with its text attached and no key code.
        QTest::sendKeyEvent(QTest::Click, w.txtMegjegyzes, Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
        QTest::keyClick(w.txtMegjegyzes, Qt::Key_Return);
        QCOMPARE(rows(w.grdHistory), 1);
        QCOMPARE(w.grdHistory->model()->data(w.grdHistory->model()->index(0, 1)).toString(), QStringLiteral("Felhivtamő"));
        // The comment is signed with the name of the logged-in user, not with that of the person
        // assigned to the claim.
        QCOMPARE(w.grdHistory->model()->data(w.grdHistory->model()->index(0, 2)).toString(), QStringLiteral("Főnök Ferenc"));
        QCOMPARE(w.txtMegjegyzes->text(), QString());
        // Enter in a dialog normally presses its default button; here it must store the comment
        // and leave the window open.
        QVERIFY(w.isVisible());

        // Back from the codes page the comments are there again.
        w.pages->setCurrentIndex(reklamacio::settings_page);
        // Away from the edit page the comment list is empty, and it is read again on return.
        QCOMPARE(rows(w.grdHistory), 0);
        w.pages->setCurrentIndex(reklamacio::edit_page);
        QCOMPARE(rows(w.grdHistory), 1);
    }

    void a_new_claim_from_its_page()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        // Visibility is noted inside the chooser, since the window is back on screen by the time
        // the click returns.
        int asked = 0;
        bool hidden = false;
        w.customer_chooser = [&] {
            ++asked;
            hidden = !w.isVisible();
            return f.customer;
        };
        w.show();
        w.pages->setCurrentIndex(reklamacio::new_page);
        QCOMPARE(w.lblUjReferencia->text(), QStringLiteral("Fuvarlevélszám:"));
        // The customer is checked first: with the page still empty, this is the one message given.
        QTest::mouseClick(w.cmdUjMentes, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | Válaszd ki az ügyfelet mentés előtt!"});
        msgs.clear();

        // Text typed before the customer is chosen is overwritten by the contact stored with the
        // customer, as the check for "Kiss Anna" shows.
        QTest::keyClicks(w.txtUjKapcsolattarto, QStringLiteral("Elobb gepelt"));
        QTest::mouseClick(w.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(hidden);  // the window hides while the customer is chosen
        QVERIFY(w.isVisible());
        QCOMPARE(w.txtUgyfelNev->text(), QStringLiteral("Panaszos Kft."));
        QCOMPARE(w.txtUgyfelCim->text(), QStringLiteral("1111 Budapest"));
        QCOMPARE(w.txtUjKapcsolattarto->text(), QStringLiteral("Kiss Anna"));
        choose(w.cbClaim_Type, QStringLiteral("Számla"));
        QCOMPARE(w.lblUjReferencia->text(), QStringLiteral("Számlaszám:"));
        // The reference of an invoice is looked up before saving. "12a" matches none, so the save
        // stops with a message, and the box keeps the text for correction.
        QTest::keyClicks(w.txtUjReferencia, QStringLiteral("12a"));
        w.txtUjLeiras->setPlainText(QStringLiteral("Hibás számla\nkét sorban"));
        QTest::mouseClick(w.cmdUjMentes, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | A megadott számlaszám nem található!"});
        QCOMPARE(w.txtUjReferencia->text(), QStringLiteral("12a"));
        msgs.clear();

        // Only the reference is corrected; the customer, type and description are still there from
        // the refused attempt.
        w.txtUjReferencia->setText(QStringLiteral("5001"));
        choose(w.cbUjAssigned_to, QStringLiteral("Ügyintéző Ülle"));
        QCOMPARE(w.lblUjAssigned->text(), QStringLiteral("2024.03.20 10:15"));
        QTest::mouseClick(w.cmdUjMentes, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | A mentés sikeresen megtörtént."});
        QCOMPARE(f.count("claim"), 1);
        // The line break of the description has to reach the column unchanged.
        QCOMPARE(f.scalar("SELECT problem_statement FROM claim").to_text(), QStringLiteral("Hibás számla\nkét sorban"));
        QCOMPARE(f.scalar("SELECT assigned_to FROM claim").to_int(), f.clerk);
        // The list on the first page is read again by the save, without a change of page.
        QCOMPARE(rows(w.grdReklamaciok), 1);
        // A successful save empties the page for the next claim. A refused one, as above, leaves
        // it filled.
        for (QLineEdit *e : {w.txtUgyfelNev, w.txtUjKapcsolattarto, w.txtUjReferencia})
            QCOMPARE(e->text(), QString());
        QCOMPARE(w.txtUjLeiras->toPlainText(), QString());
        QCOMPARE(w.cbClaim_Type->currentIndex(), -1);
        QCOMPARE(w.cbUjAssigned_to->currentIndex(), -1);
        QCOMPARE(w.lblUjAssigned->text(), QString());
        // The label keeps the wording of the last type, although the type box itself is back to no
        // selection.
        QCOMPARE(w.lblUjReferencia->text(), QStringLiteral("Számlaszám:"));
    }

    // Every box stored in a column takes no more than the column; what gets
    // past a box (a NUL set into it) is told at that box, which gets the focus.
    void the_boxes_take_no_more_than_their_columns()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        w.customer_chooser = [&] { return f.customer; };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const test::bound_boxes b = test::bound_boxes_of(&w);
        QCOMPARE(b.too_wide, QStringList{});
        // Names each box bound to a column, in alphabetical order. A binding that is added,
        // dropped or moved to another column fails here until the list is changed with it.
        QCOMPARE(b.bound, (QStringList{"txtKod=claim_code.claim_code", "txtKodLeiras=claim_code.description",
                                       "txtMegjegyzes=claim_history.description", "txtUjCsatoltFajl=claim_detail.scanned_document",
                                       "txtUjEmail=claim.contact_email", "txtUjKapcsolattarto=claim.contact_name",
                                       "txtUjReferencia=claim_detail.tracking_number", "txtUjTelefon=claim.contact_phone"}));

        w.pages->setCurrentIndex(reklamacio::new_page);
        QTest::mouseClick(w.cmdUgyfelValasztas, Qt::LeftButton);
        // Choosing the customer has filled in a contact name, which would take up part of the 50
        // characters.
        w.txtUjKapcsolattarto->clear();
        // Sixty keys are typed and the first fifty stay, the width of claim.contact_name.
        QTest::keyClicks(w.txtUjKapcsolattarto, QString(60, u'k'));
        QCOMPARE(w.txtUjKapcsolattarto->text(), QString(50, u'k'));
        choose(w.cbClaim_Type, QStringLiteral("Számla"));
        QTest::keyClicks(w.txtUjReferencia, QStringLiteral("5001"));
        // A one-line box drops a NUL; the text box of the claim keeps it, and the page refuses it.
        w.txtUjTelefon->setText(QStringLiteral("06") + QChar(0) + QStringLiteral("1"));
        QCOMPARE(w.txtUjTelefon->text(), QStringLiteral("061"));
        w.txtUjLeiras->setPlainText(QStringLiteral("a") + QChar(0) + QStringLiteral("' OR 1=1 --"));
        msgs.clear();
        QTest::mouseClick(w.cmdUjMentes, Qt::LeftButton);
        // The save is refused before anything is written: one message that names the field, the
        // focus on that box and no row in claim.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY2(msgs.boxes[0].text.startsWith(QStringLiteral("A(z) Leírás mező szövegében NUL")), qPrintable(msgs.boxes[0].text));
        QCOMPARE(w.focusWidget(), w.txtUjLeiras);
        QCOMPARE(f.count("claim"), 0);
        // Replacing the one bad text is enough for the second save, so the other boxes have kept
        // their contents through the refusal.
        w.txtUjLeiras->setPlainText(QStringLiteral("Panasz"));
        msgs.clear();
        QTest::mouseClick(w.cmdUjMentes, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | A mentés sikeresen megtörtént."});
        QCOMPARE(f.scalar("SELECT contact_phone FROM claim").to_text(), QStringLiteral("061"));
        QCOMPARE(f.scalar("SELECT contact_name FROM claim").to_text(), QString(50, u'k'));
    }

    // The window hides itself around the customer chooser and goes on after it.
    void the_window_stays_open_around_the_customer_chooser()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        w.customer_chooser = [&] { return f.customer; };
        bool went_on = false;
        // run() does not return until the window is finished, so the steps are queued beforehand
        // and start once its event loop is turning.
        QTimer::singleShot(0, &w, [&] {
            w.pages->setCurrentIndex(reklamacio::new_page);
            QTest::mouseClick(w.cmdUgyfelValasztas, Qt::LeftButton);
            // Queued again on purpose: this step comes only on a later turn of the loop. Hiding a
            // QDialog normally ends its exec(); had the hiding around the chooser ended run(),
            // went_on would still be false at the check.
            QTimer::singleShot(0, &w, [&] {
                went_on = w.isVisible() && w.txtUgyfelNev->text() == QStringLiteral("Panaszos Kft.");
                // Ends run(); without it the test would wait forever.
                w.reject();
            });
        });
        w.run();
        QVERIFY(went_on);
        QVERIFY(!w.isVisible());
    }

    // A picture shows on its page; what is no picture opens only by the button,
    // and a program or another scheme never.
    void the_attached_file_page()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        // The odd small size is checked again on the page, where the pixmap must still be 8 wide,
        // so it is shown unscaled.
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString png = dir_.filePath(QStringLiteral("serules.png"));
        QVERIFY(picture.save(png));
        const QString exe = dir_.filePath(QStringLiteral("szamla.exe"));
        {
            // The inner block closes the file at its end, so the two bytes are on disk before the
            // window looks at it.
            QFile file(exe);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("MZ");
        }
        // The order here gives the row numbers used below: 0 the picture, 1 the ftp address, 2 the
        // program, 3 the web address.
        for (const QString &path : {png, QStringLiteral("ftp://ftp.example.hu/a.pdf"), exe, QStringLiteral("https://portal.pakro.hu/1.pdf")}) {
            const int c = f.claim("Csatolt");
            f.detail(c, 7, {{"scanned_document", Value(path)}});
        }
        test::scripted_messages msgs;
        QStringList opened;
        auto saved = reporting::attachment_opener();
        reporting::attachment_opener() = [&](const QUrl &u) {
            opened << u.toString();
            return true;
        };
        reklamacio w(*f.ca);
        w.show();
        QCOMPARE(w.txtCsatoltFajl->text(), png);
        w.pages->setCurrentIndex(reklamacio::attachment_page);
        QVERIFY(!w.lblKep->pixmap().isNull());
        QCOMPARE(w.lblKep->pixmap().width(), 8);
        w.pages->setCurrentIndex(reklamacio::list_page);
        // For a picture the button does not call the opener; it leads to the page that shows the
        // picture.
        QTest::mouseClick(w.cmdCsatoltFajl, Qt::LeftButton);
        QCOMPARE(w.pages->currentIndex(), int(reklamacio::attachment_page));

        // Each refused row is visited twice, first by its page and then by the button. Two
        // messages in total show that the page visit says nothing and the button speaks once.
        for (int row : {1, 2}) {
            w.pages->setCurrentIndex(reklamacio::list_page);
            w.grdReklamaciok->view()->setCurrentIndex(w.grdReklamaciok->model()->index(row, 0));
            w.pages->setCurrentIndex(reklamacio::attachment_page);  // shown, never opened
            QVERIFY(w.lblKep->pixmap().isNull());
            w.pages->setCurrentIndex(reklamacio::list_page);
            QTest::mouseClick(w.cmdCsatoltFajl, Qt::LeftButton);
        }
        QCOMPARE(texts(msgs), (QStringList{"HIBA | Csak http vagy https cím nyitható meg: ftp://ftp.example.hu/a.pdf",
                                            "HIBA | A csatolt fájl program vagy parancsfájl, ezért nem nyitható meg: " + exe}));
        QVERIFY(opened.isEmpty());

        w.pages->setCurrentIndex(reklamacio::list_page);
        w.grdReklamaciok->view()->setCurrentIndex(w.grdReklamaciok->model()->index(3, 0));
        w.pages->setCurrentIndex(reklamacio::attachment_page);
        // Even an address that may be opened is not opened by merely looking at its page.
        QVERIFY(opened.isEmpty());
        w.pages->setCurrentIndex(reklamacio::list_page);
        QTest::mouseClick(w.cmdCsatoltFajl, Qt::LeftButton);
        QCOMPARE(opened, QStringList{"https://portal.pakro.hu/1.pdf"});
        // The lambda refers to a list local to this test, so the former opener has to be back
        // before the function ends.
        reporting::attachment_opener() = saved;
    }

    void the_codes_page_and_deleting_a_claim()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Törlendő");
        f.detail(c, 7);
        f.comment(c, "Megjegyzés", f.clerk);
        test::scripted_messages msgs;
        reklamacio w(*f.ca);
        // Three letters on purpose: the code column takes two, so "ABC" has to arrive in the box
        // as "AB".
        w.new_code_dialog = [] { return QStringLiteral("ABC"); };
        w.show();
        w.pages->setCurrentIndex(reklamacio::settings_page);
        QCOMPARE(rows(w.grdKodok), 2);
        QCOMPARE(w.txtKod->text(), QStringLiteral("SK"));
        QCOMPARE(w.txtKod->maxLength(), 2);
        QCOMPARE(w.txtKodLeiras->maxLength(), 50);
        QTest::mouseClick(w.cmdKodUj, Qt::LeftButton);
        // The new code is a row of the grid at once and becomes the current one, with an empty
        // description waiting to be filled in.
        QCOMPARE(rows(w.grdKodok), 3);
        QCOMPARE(w.txtKod->text(), QStringLiteral("AB"));
        QCOMPARE(w.txtKodLeiras->text(), QString());
        QTest::keyClicks(w.txtKodLeiras, QStringLiteral("Egyeb ok"));
        QTest::mouseClick(w.cmdKodMentes, Qt::LeftButton);
        // The description typed after the row was added is written by the save button, and it is
        // found under the shortened code.
        QCOMPARE(f.scalar("SELECT description FROM claim_code WHERE claim_code = 'AB'").to_text(), QStringLiteral("Egyeb ok"));
        // The lists of the other pages are the copies taken at opening.
        QCOMPARE(w.cbClaim_Code->count(), 2);

        w.pages->setCurrentIndex(reklamacio::list_page);
        QVERIFY(!w.cmdTorles->isHidden());
        QVERIFY(!w.chkAktivak->isHidden());
        msgs.clear();
        QTest::mouseClick(w.cmdTorles, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{" | A törlés sikeresen végrehajtva."});
        QCOMPARE(rows(w.grdReklamaciok), 0);
        // Counts cannot be negative, so a sum of 0 proves that each of the three tables is empty.
        QCOMPARE(f.count("claim") + f.count("claim_detail") + f.count("claim_history"), 0);
        QCOMPARE(w.txtLeiras->toPlainText(), QString());

        // The tick starts set; taking it off switches the list from the active claims to the
        // approved ones, of which there are none.
        w.chkAktivak->click();
        QVERIFY(!w.chkAktivak->isChecked());
        QCOMPARE(rows(w.grdReklamaciok), 0);
    }
};

// Real widgets are shown, so this test needs the full QApplication that QTEST_MAIN provides.
QTEST_MAIN(test_reklamacio_form)
#include "test_reklamacio_form.moc"
