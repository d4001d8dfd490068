/*
 * Drives the invoicing form with simulated clicks and key presses, then compares its widgets, its
 * rules object and the database rows with fixed values. The test slots that open the form first
 * build a fixture and a message recorder, then the form on the fixture's f.ca(), and replace the
 * form's choose_ and open_file callbacks with lambdas wherever a step would need a user's choice.
 * Answers to questions and key presses for menus or modal windows have to be queued before the
 * click that needs them, because that click does not return until they are dealt with. Messages
 * pile up in the recorder until a test clears it, so a count or list of them covers the steps
 * since the last clear.
 */
#include "invoicing/szamlazas.h"
#include "support/bound_boxes.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"
#include "ui/list_grid/list_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

using namespace invoice_test;
using invoicing::szamlazas;

namespace {

// Chooses the first entry of the shortcut menu that opens next.
void choose_first_menu_entry()
{
    // An open menu keeps control in its own event loop, so the key presses must be queued before
    // it opens. The zero timer fires inside that loop; call this function first and open the menu
    // afterwards. Without an active popup menu nothing is pressed.
    QTimer::singleShot(0, [] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // Down moves the highlight to the first entry and Return triggers it, which also
            // closes the menu and lets the waiting caller go on.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
}

// Types at the cursor and does not empty the box first, so text left by a refused entry would stay
// in front of the new text. Callers clear the box themselves in that case.
void type_and_enter(QLineEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Section 0 to 0 is the text before the first line break; a text without a break comes back whole
// and an empty box gives an empty string.
QString first_line(const QPlainTextEdit *box)
{
    return box->toPlainText().section(u'\n', 0, 0);
}

} // namespace

class test_szamlazas_form : public QObject {
    Q_OBJECT
    QTemporaryDir layouts_;

private Q_SLOTS:
    // QtTest runs this once before the first test slot. The grids' store file lies in a temporary
    // folder that is deleted with the test object, so no layout kept from an earlier run can
    // change what the grids show here.
    void initTestCase() { ui::list_grid::set_store_file(layouts_.filePath(QStringLiteral("grids.ini"))); }
    // Goes through szamlazas_program instead of constructing the form as the other tests do,
    // because the refusal is expected from that entry point: one message and no modal window left
    // behind.
    void a_depot_user_does_not_get_the_form()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        services::globals().alk_jog = 1;
        invoicing::szamlazas_program(f.ca(), nullptr);
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Ehhez nincs jogosultsága!")}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A buyer, two waybills, "Számol", "Konszolidálás".
    void the_main_path()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // The bands are chosen for the consolidation step: the two waybills weigh 2 and 3,
        // together 5, which is the upper end of the first band and so costs 1500.
        f.weight_bands({{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}});
        // Of the two address sets written here only the invoice one gets a postal code, so the
        // 1111 expected in the status bar shows that the line there is built from the invoice
        // columns.
        f.conn().execute(QStringLiteral("UPDATE customer SET postal_name = 'Hétpróba Kft.', postal_city = 'Budapest', "
                                        "postal_street = 'Fő utca 7.', invoice_name = 'Hétpróba Kft.', invoice_postal_code = 1111, "
                                        "invoice_city = 'Budapest', invoice_street = 'Fő utca 7.' WHERE customer_id = 7"));
        f.add_shipment("F1", {{"shipment_weight", money("2")}});
        f.add_shipment("F2", {{"shipment_weight", money("3")}, {"transportation_cost", money("2500")}});

        szamlazas form(f.ca());
        int chooser_opened = 0;
        form.choose_customer = [&] {
            ++chooser_opened;
            return run_fixture::buyer;
        };
        form.show();
        // Keyboard focus is given only inside the active window, so the form has to be made active
        // before boxes are focused and typed into.
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Számlázás"));
        QCOMPARE(form.fraVevo->title(), QString::fromUtf8("  Vevő kiválasztása  "));
        QCOMPARE(form.fraFuvarlevelek->title(), QString::fromUtf8("  Új számlához fuvarlevélszámok rögzítése  "));
        QCOMPARE(form.fraAfa20->title(), QString::fromUtf8("  20%-os ÁFA kulcs  "));
        QCOMPARE(form.dtpTol->date(), QDate(2024, 3, 1));
        QCOMPARE(form.dtpIg->date(), QDate(2024, 3, 4));
        QCOMPARE(form.dtpFuvarlevelDatum->date(), QDate(2024, 3, 5));
        QCOMPARE(form.Optiongroup2->checkedId(), 3);
        QCOMPARE(form.Optiongroup1->button(1)->text(), QStringLiteral("18%"));
        QVERIFY(!form.cmdTesztAdatok->isVisibleTo(&form));
        QVERIFY(!form.cmdKI->isEnabled());

        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(chooser_opened, 1);
        QCOMPARE(form.txtNev->text(), QString::fromUtf8("Hétpróba Kft."));
        QCOMPARE(form.txtCim->text(), QString::fromUtf8("Budapest, Fő utca 7."));
        QCOMPARE(form.lblInfo1->text(), QString::fromUtf8("Alap tarifás ügyfél"));
        QCOMPARE(form.statusz->currentMessage(), QString::fromUtf8("Hétpróba Kft., 1111 Budapest, Fő utca 7."));
        QVERIFY(form.optUtalas->isChecked());
        QCOMPARE(form.dtpTeljesites->date(), QDate(2024, 3, 12));

        // A number that is found empties the box for the next one, while an unknown one such as
        // NINCS stays there. That is why the box is cleared by hand before F2_1 is typed.
        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("F1"));
        QCOMPARE(form.txtFuvarlevelszam->text(), QString());
        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("NINCS"));
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("NINCS"));
        form.txtFuvarlevelszam->clear();
        // The part from the underscore on is not part of the waybill number: F2_1 must find F2. It
        // was entered after F1 and is expected in row 0, so the newest waybill stands on top.
        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("F2_1"));
        QAbstractItemModel *shown = form.lstFuvarlevelszamok->view()->model();
        QCOMPARE(shown->rowCount(), 2);
        QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("F2"));
        QCOMPARE(shown->index(0, 1).data().toString(), QStringLiteral("2500,00"));
        QCOMPARE(form.lblTeljesites->text(), QString::fromUtf8("Teljesítés időszaka: 2024.03.01 - 2024.03.01"));

        QTest::mouseClick(form.cmdSzamol, Qt::LeftButton);
        // F2 brings its own 2500, which leaves 2000 for F1 in the net 4500. The tax is 27%, 4500 ×
        // 0.27 = 1215, and the gross 4500 + 1215 = 5715. The leading blanks belong to the expected
        // text, as they line up the columns.
        QCOMPARE(form.txtSzamla->toPlainText().split(u'\n'),
                 (QStringList{QString::fromUtf8(" Tétel: 2"), QString::fromUtf8(" Nettó:       4.500,00"),
                              QString::fromUtf8("   ÁFA:       1.215,00"), QString::fromUtf8("Bruttó:       5.715,00")}));
        // At the form's least size the four lines, gross last, are shown whole.
        form.resize(form.minimumSizeHint());
        // The resize has to be laid out before anything is measured, otherwise cursorRect and the
        // viewport height could still belong to the old size.
        QApplication::processEvents();
        QTextCursor end(form.txtSzamla->document());
        end.movePosition(QTextCursor::End);
        QVERIFY2(form.txtSzamla->cursorRect(end).bottom() < form.txtSzamla->viewport()->height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(form.txtSzamla->cursorRect(end).bottom()).arg(form.txtSzamla->viewport()->height())));
        form.resize(1200, 900);

        // Consolidation prices the two waybills as one: 2 + 3 = 5 falls into the band costing
        // 1500. Priced one by one they would give 2 × 1500 = 3000, so the net of 1500 proves that
        // the weights were added up.
        QTest::mouseClick(form.cmdKonszolidalas, Qt::LeftButton);
        QCOMPARE(first_line(form.txtKonsz), QStringLiteral("Minden konszolidalhato tetel tarifalhato."));
        QVERIFY(!form.cmdKonszolidalas->isEnabled());
        QVERIFY(form.txtSzamla->toPlainText().contains(QString::fromUtf8(" Nettó:       1.500,00")));

        // A new query drops the consolidated list and gives the button back.
        QTest::mouseClick(form.cmdLekerdezes, Qt::LeftButton);
        QCOMPARE(shown->rowCount(), 2);
        QVERIFY(form.cmdKonszolidalas->isEnabled());
        // The recorder is not cleared in this test, so this counts the messages of the whole path;
        // an unexpected one at an earlier step fails here.
        QCOMPARE(msgs.boxes.size(), size_t(1));

        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Closing with Escape also has to let go of the work list, not just hide the window.
        QVERIFY(!form.rules().munkalista());
    }

    void the_controls_follow_each_other()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.add_shipment("C1", {{"transportation_cost", money("1000")}});
        szamlazas form(f.ca());
        form.show();
        QApplication::setActiveWindow(&form);

        // The two option groups mirror each other by button id, in both directions, and the rules
        // take over the id. One click in either group must therefore be enough to keep all three
        // in step.
        form.Optiongroup2->button(1)->click();
        QCOMPARE(form.Optiongroup1->checkedId(), 1);
        QCOMPARE(form.rules().afa_kulcs(), 1);
        form.Optiongroup1->button(2)->click();
        QCOMPARE(form.Optiongroup2->checkedId(), 2);

        // cmdBE and cmdKI work as a pair of which one is enabled at a time: each click disables
        // the button pressed, enables the other and switches afa_special in the rules.
        QTest::mouseClick(form.cmdBE, Qt::LeftButton);
        QVERIFY(!form.cmdBE->isEnabled());
        QVERIFY(form.cmdKI->isEnabled());
        QVERIFY(form.rules().afa_special());
        QTest::mouseClick(form.cmdKI, Qt::LeftButton);
        QVERIFY(form.cmdBE->isEnabled());
        QVERIFY(!form.rules().afa_special());

        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("C1"));
        // A discount appears as a row of its own beside the waybill, hence 1 + 1 = 2 rows; setting
        // it back to 0 must remove that row and not leave one worth nothing.
        form.engedmeny->setValue(5);
        QCOMPARE(form.lstFuvarlevelszamok->view()->model()->rowCount(), 2);
        form.engedmeny->setValue(0);
        QCOMPARE(form.lstFuvarlevelszamok->view()->model()->rowCount(), 1);

        QCOMPARE(form.fraExtra->frameShape(), QFrame::NoFrame);
        // The two boxes are filled before the check box is set, because the total is read right
        // after it: 500 × 2 = 1000 for the extra row plus 1000 for C1 makes 2000.
        form.txtEgysegar->setText(QStringLiteral("500"));
        form.txtMennyiseg->setText(QStringLiteral("2"));
        form.chkExtraKoltsegsor->setChecked(true);
        QCOMPARE(form.fraExtra->frameShape(), QFrame::Box);
        QCOMPARE(form.rules().netto, Decimal(2000, 0));

        form.dtpTol->setFocus();
        QTest::keyClick(form.dtpTol, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.dtpIg);
        QTest::keyClick(form.dtpIg, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.cmdLekerdezes);
        QVERIFY(msgs.boxes.empty());
    }

    void the_list_goes_to_the_screen_the_printer_or_a_file()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.add_shipment("E1");
        szamlazas form(f.ca());
        // The lambda below captures this by reference, so assigning a new number changes what the
        // next click gets: 2 leads to the refusal message, 3 to the export file and 1 to the
        // browse window.
        int output = 2;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("lista.xlsx"));
        QStringList opened;
        form.choose_output = [&] { return output; };
        form.choose_export_file = [&] { return file; };
        form.open_file = [&](const QString &path) { opened << path; };
        form.show();

        // With output already at 2 a missing message proves that the empty work list stops the
        // click before the printer branch is reached.
        QTest::mouseClick(form.cmdTetelekAdatai, Qt::LeftButton);
        QVERIFY2(msgs.boxes.empty(), "no work list: nothing to show");
        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("E1"));
        QTest::mouseClick(form.cmdTetelekAdatai, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Bocsi, a lista nem nyomtatható!")}));

        output = 3;
        QTest::mouseClick(form.cmdTetelekAdatai, Qt::LeftButton);
        QCOMPARE(opened, QStringList({file}));
        QVERIFY(QFile::exists(file));

        output = 1;
        QString browse_title;
        int browse_rows = 0;
        // The browse window is modal and the click below returns only after it is closed, so the
        // inspection is queued first and must end with close(). A failed QVERIFY leaves just the
        // lambda; the empty title and the 0 rows then fail the checks after the click.
        QTimer::singleShot(0, [&] {
            QWidget *browse = QApplication::activeModalWidget();
            QVERIFY(browse && browse != &form);
            browse_title = browse->windowTitle();
            if (auto *grid = browse->findChild<QTableView *>())
                browse_rows = grid->model()->rowCount();
            browse->close();
        });
        QTest::mouseClick(form.cmdTetelekAdatai, Qt::LeftButton);
        QCOMPARE(browse_title, QString::fromUtf8("Tételek adatai"));
        QCOMPARE(browse_rows, 1);
        QCOMPARE(form.rules().munkalista()->order(), QStringLiteral("cimzett"));
    }

    // The issue from the form: a waybill invoice to the preview, then typed
    // items with a refused one and a removed one, issued as a modifying invoice.
    // The item and note boxes take what the invoice's columns take; a refused
    // item puts the cursor into the box that did not fit.
    void the_item_boxes_take_their_columns()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        test::scripted_messages msgs;
        szamlazas form(f.ca());
        form.show();
        QApplication::setActiveWindow(&form);
        // The entries pair a box with its column as "box=table.column". The list of boxes that are
        // too wide must be empty, and the four named below must be among those bound.
        const test::bound_boxes b = test::bound_boxes_of(&form);
        QCOMPARE(b.too_wide, QStringList{});
        for (const char *e : {"txtMe=invoice_detail.unit", "txtMegjegyzes=invoice_header.invoice_note", "txtMegnevezes=invoice_detail.name",
                              "txtSzj=invoice_detail.gid"})
            QVERIFY2(b.bound.contains(QString::fromLatin1(e)), e);
        form.txtMe->setFocus();
        // The word has 11 letters and the unit column takes 10, so the last t is dropped while
        // typing. In the same way 250 of the 260 characters of the note remain.
        QTest::keyClicks(form.txtMe, QStringLiteral("darabonkent"));
        QCOMPARE(form.txtMe->text(), QStringLiteral("darabonken"));
        form.txtMegjegyzes->setFocus();
        QTest::keyClicks(form.txtMegjegyzes, QString(260, u'm'));
        QCOMPARE(form.txtMegjegyzes->text().size(), 250);
        QCOMPARE(form.txtSzamlaszam->maxLength(), 10);
        // What gets past a box (a unit set by a caller) is told at that box.
        form.rules().mezok = {QStringLiteral("Posta"), QStringLiteral("6411"), QString(11, u'e'), QStringLiteral("1"), QStringLiteral("1")};
        // The focus starts in another box, so finding it in txtMe afterwards shows that the
        // refusal moved it there.
        form.txtMegnevezes->setFocus();
        QTest::mouseClick(form.cmdHozzaad, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{"A(z) Mért.egys. mező legfeljebb 10 karakter lehet (most 11)!"});
        QCOMPARE(QApplication::focusWidget(), form.txtMe);
        form.reject();
    }

    void issuing_from_the_form()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        test::scripted_messages msgs;
        // Collects the documents and their print modes instead of sending them to a printer. It is
        // not cleared between the two invoices, which is why the final count is 4: two documents
        // for the first and two for the modifying one.
        test::recording_report_output printed;
        const int shipment = f.add_shipment("I1");
        szamlazas form(f.ca());
        form.choose_customer = [] { return run_fixture::buyer; };
        form.show();
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.fraEgyeb->title(), QString::fromUtf8("  Egyéb számlázási funkciók  "));
        QVERIFY(!form.chkElonezet->isChecked());

        QTest::mouseClick(form.cmdUgyfelValasztas, Qt::LeftButton);
        type_and_enter(form.txtFuvarlevelszam, QStringLiteral("I1"));
        form.chkElonezet->setChecked(true);
        // The confirmation is asked during the click, so its answer has to be waiting beforehand.
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(form.cmdSzamlaNyomtatas, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Biztos, hogy elkészítsem a számlát?")});
        QCOMPARE(f.scalar("SELECT invoice_header_id FROM pickup WHERE pickup_id = ?", {Value(shipment)}).to_int(), 1);
        QCOMPARE(printed.modes, (std::vector<platform::report::print_mode>(2, platform::report::print_mode::preview)));
        // A successful issue empties both the waybill list and the totals, so the same waybills
        // cannot be left standing for a second invoice.
        QCOMPARE(form.lstFuvarlevelszamok->view()->model()->rowCount(), 0);
        QVERIFY(form.txtSzamla->toPlainText().isEmpty());

        msgs.clear();
        // The SZJ box is left empty on purpose: the item must be refused and the cursor put there.
        // Once it is filled, the same click adds the item and returns the cursor to the name box.
        QTest::keyClicks(form.txtMegnevezes, QStringLiteral("Javitas"));
        QTest::keyClicks(form.txtMennyiseg, QStringLiteral("-2"));
        QTest::keyClicks(form.txtEgysegar, QStringLiteral("1000"));
        QTest::mouseClick(form.cmdHozzaad, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Az SZJ szám nem lehet üres!")});
        QCOMPARE(QApplication::focusWidget(), form.txtSzj);
        QTest::keyClicks(form.txtSzj, QStringLiteral("6411"));
        QTest::mouseClick(form.cmdHozzaad, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.txtMegnevezes);
        // Just the name is replaced. Quantity, price and SZJ number keep their values after an
        // item is added, so the next click adds a second item with the same amounts.
        form.txtMegnevezes->setText(QStringLiteral("Tevedes"));
        QTest::mouseClick(form.cmdHozzaad, Qt::LeftButton);
        QAbstractItemModel *items = form.lstTetelek->view()->model();
        QCOMPARE(items->rowCount(), 2);
        QCOMPARE(items->index(0, 0).data().toString().trimmed(), QStringLiteral("Tevedes"));

        // "Eltávolít" on the newest item.
        QTableView *view = form.lstTetelek->view();
        choose_first_menu_entry();
        // Emitting the signal stands for a right click on row 0, which holds the item added last.
        // The keys were queued the line before, since this call waits until the menu is closed.
        Q_EMIT view->customContextMenuRequested(view->visualRect(items->index(0, 0)).center());
        QCOMPARE(items->rowCount(), 1);
        // One item is left: -2 × 1000 = -2000 net, -540 tax at 27%, -2540 gross. With both items
        // still there it would be -5080.
        QVERIFY(form.txtSzamla->toPlainText().contains(QString::fromUtf8("Bruttó:      -2.540,00")));

        msgs.clear();
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(form.cmdSzamlaNyomtatasModositoSzamla, Qt::LeftButton);
        QCOMPARE(f.scalar("SELECT invoice_title FROM invoice_header WHERE invoice_header_id = 2").to_text(),
                 QString::fromUtf8("MÓDOSÍTÓ SZÁMLA"));
        QCOMPARE(f.scalar("SELECT gross_sum FROM invoice_header WHERE invoice_header_id = 2").to_decimal(), dec("-2540"));
        QCOMPARE(printed.documents.size(), size_t(4));
        QVERIFY(!form.rules().tetelek());
        // After the issue the view may have no model at all or an empty one; both count as an
        // empty item list.
        QCOMPARE(view->model() ? view->model()->rowCount() : 0, 0);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(test_szamlazas_form)
#include "test_szamlazas_form.moc"
