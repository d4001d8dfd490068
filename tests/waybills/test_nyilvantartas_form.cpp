/*
 * Drives the register window nyilvantartas_sql through Qt Test the way a user would, with key and
 * mouse clicks, and reads the result back from widgets, the grid's model, the rules' list cursor
 * and database rows. The tests that open the window start with PAKRO_NEED_DATABASE, build a
 * fixture and store their shipments before open(), because open() loads the list. They then show
 * the form and wait until it is exposed before sending input. Modal dialogs are handled by a zero
 * timer queued before the call that blocks, and message boxes are recorded by scripted_messages.
 */
#include "register_fixture.h"
#include "support/scripted_messages.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"
#include "ui/toolbar.h"
#include "waybills/nyilvantartas.h"
#include "waybills/nyilvantartas_sql.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using core::Value;
using register_test::at;
using register_test::fixture;
using waybills::nyilvantartas_sql;

namespace {

// Walks the top-level widgets and returns the first visible one that casts to T, or null if there
// is none. An empty name matches any object name. Hidden windows are passed over, so a dialog that
// was closed but still exists is not picked up.
template <typename T>
T *visible_top_level(const QString &object_name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (object_name.isEmpty() || t->objectName() == object_name))
            return t;
    return nullptr;
}

// Combines the grid's current record number with the rules' list cursor, so it reads the row the
// user sees as current. No current row (a negative number) or no list gives an empty string
// instead of a read outside the cursor.
QString current_number(nyilvantartas_sql &form)
{
    const int recno = form.grdLista->current_recno();
    core::Cursor *c = form.rules().list();
    return recno < 0 || !c ? QString() : c->value(recno, c->column_index(QStringLiteral("tracking_number"))).to_text();
}

} // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase before and
// cleanupTestCase after them. A slot whose name ends in _data supplies the rows for the slot
// without that ending. The temporary directory is a member so that the grids' store file stays
// usable through all tests and is removed with the object.
class test_nyilvantartas_form : public QObject {
    Q_OBJECT

    QTemporaryDir layouts;

private Q_SLOTS:
    void initTestCase()
    {
        register_test::start_database();
        // Set before a form is built, so that the grids work with a store file of this run and the
        // column width checked later does not depend on an earlier one.
        ui::list_grid::set_store_file(layouts.filePath(QStringLiteral("grids.ini")));
    }
    // Lets go of the shared database in the last slot, while the QApplication still exists, and
    // not at program exit.
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // The opener: with a number it asks; an empty answer opens nothing, any
    // other is passed exactly as typed; without a number the period list.
    void the_opener_decides_data()
    {
        // QFETCH looks columns up by these names and types, so a change here must be made in the
        // matching QFETCH line too.
        QTest::addColumn<Value>("arg");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("asked");
        QTest::newRow("number, empty answer") << Value(1) << "" << false << "" << true;
        // Blanks count as an empty answer, yet the next row keeps the blanks around " abc_1 ":
        // trimming serves the emptiness check and must not touch the value passed on.
        QTest::newRow("number, blanks") << Value(1) << "   " << false << "" << true;
        QTest::newRow("number, answer as typed") << Value(1) << " abc_1 " << true << " abc_1 " << true;
        // The answer "X" must not turn up anywhere: the question is not asked, and the result is
        // an empty text, which still opens the window.
        QTest::newRow("nothing") << Value() << "X" << true << "" << false;
        // A text argument behaves like none. "ABC" is not taken as the number to search, so the
        // expected result is empty here too.
        QTest::newRow("a text") << Value("ABC") << "X" << true << "" << false;
    }
    void the_opener_decides()
    {
        QFETCH(Value, arg);
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        QFETCH(QString, with);
        QFETCH(bool, asked);
        bool was_asked = false;
        // The callback takes the place of the dialog and notes that it was called. The result has
        // two kinds of empty: no value means nothing opens, while a value holding an empty text
        // opens the period list.
        const auto r = waybills::nyilvantartas_argument(arg, [&] {
            was_asked = true;
            return Value(answer);
        });
        QCOMPARE(was_asked, asked);
        QCOMPARE(r.has_value(), opens);
        // An optional without a value must not be dereferenced, so the text is compared just for
        // the rows that open.
        if (r)
            QCOMPARE(*r, with);
    }

    void the_number_dialog()
    {
        QString title, question, button;
        // Queued before the dialog exists, because ask_waybill_number returns only after the
        // dialog ends. The timer fires in the dialog's own event loop, and the captured locals are
        // still alive then.
        QTimer::singleShot(0, [&] {
            auto *d = visible_top_level<ui::InputForm>({});
            QVERIFY(d);
            title = d->windowTitle();
            question = d->question()->text();
            button = d->button()->text();
            // Searched against the shipments' numbers: no more than the column takes.
            QTest::keyClicks(d->box(), "W7" + QString(30, u'0'));
            // The click ends the dialog and lets the waiting call return, so the captions are read
            // before it.
            d->button()->click();
        });
        // 32 characters were typed, "W7" and 30 zeros. The box keeps the first 20, which are "W7"
        // and 18 zeros.
        QCOMPARE(waybills::ask_waybill_number(nullptr).to_text(), "W7" + QString(18, u'0'));
        QCOMPARE(title, QStringLiteral("Adja meg a keresett fuvarlevélszámot"));
        QCOMPARE(question, QStringLiteral("Fuvarlevélszám: "));
        QCOMPARE(button, QStringLiteral("    Rendben   "));
    }

    // The main path on screen: a number search, the grid with its columns and
    // colours, the search box and the number box, the correction buttons by level.
    void the_register_on_screen()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // A global setting that outlives this test. It is set before the form opens because it
        // decides the first focus, and it is put back to false at the end.
        services::globals().lkereso = true;
        f.shipment("ABC1", {{"shipment_packs", Value(2)}});
        // The one shipment here with a third party, so the later search for that name has a single
        // possible hit.
        const int third = f.shipment("ABC2", {{"third_party_id", Value(f.third)}, {"arrival_scan", Value(at(5, 9))},
                                              {"shipment_weight_measured_count", Value(1)}});
        f.shipment("ABC123");
        // Declared before the form, so it is destroyed after it and can record every box the form
        // raises during its life.
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        // The number is matched by its beginning: "ABC" brings ABC1, ABC2 and ABC123, hence the
        // three rows expected below.
        form.open(Value("ABC"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // QApplication::focusWidget() reports the focus of the active window, so the focus checks
        // need the form to be active.
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Küldemény nyilvántartás"));
        QVERIFY(msgs.boxes.empty());

        QAbstractItemModel *m = form.grdLista->view()->model();
        QCOMPARE(m->rowCount(), 3);
        // Model columns count from 0, so header 19 checked below belongs to the last of the 20
        // columns.
        QCOMPARE(m->columnCount(), 20);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Feladó neve"));
        QCOMPARE(m->headerData(19, Qt::Horizontal).toString(), QStringLiteral("Futárnak átadva"));
        QCOMPARE(form.grdLista->view()->horizontalHeader()->sectionSize(3), 68);
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(m->data(m->index(0, 0, {}), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
        QCOMPARE(m->data(m->index(0, 0, {}), Qt::BackgroundRole).value<QBrush>().color(), QColor(128, 128, 255));
        QCOMPARE(m->data(m->index(2, 5, {}), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 255, 255));
        QCOMPARE(current_number(form), QStringLiteral("ABC1"));
        QCOMPARE(form.lblAzonositok->text().left(4), QStringLiteral("id: "));
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettNev")))->text(), QStringLiteral("Béta Bt."));
        // The focus rule: the search box when the workstation asks for it.
        QCOMPARE(QApplication::focusWidget(), form.txtKereses);
        // Level 2: the corrections on, the final delete (level 4) and "VV törlése" (no final return) off.
        for (const char *on : {"cmdFeladoCsere", "cmdVisszairasTorlese", "cmdFelvevoFutarTorles", "cmdKiszallitoFutarTorles",
                               "cmdAtadasTorles", "cmdKivetelek"})
            QVERIFY2(form.control(QString::fromLatin1(on))->isEnabled(), on);
        for (const char *off : {"cmdVVTorlese", "cmdVeglegTorles"})
            QVERIFY2(!form.control(QString::fromLatin1(off))->isEnabled(), off);
        QVERIFY(form.control(QStringLiteral("cmdAdatszerkesztes"))->isEnabled());

        // Typed letters become capitals; Enter finds the third party's shipment.
        QTest::keyClicks(form.txtKereses, "gamma");
        QCOMPARE(form.txtKereses->text(), QStringLiteral("GAMMA"));
        QTest::keyClick(form.txtKereses, Qt::Key_Return);
        // The hit moves the grid's row, the rules' current shipment and the detail boxes together;
        // the next lines check each of the three.
        QCOMPARE(current_number(form), QStringLiteral("ABC2"));
        QCOMPARE(form.rules().current_pickup_id(), third);
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtHarmadikNev")))->text(), QStringLiteral("Gamma Zrt."));
        QCOMPARE(form.statusz->currentMessage(), QString());
        QCOMPARE(QApplication::focusWidget(), form.txtKereses);
        // The search goes on after the current row. ABC2 was the single hit, so it reports no
        // match, does not find the same row again and leaves it current.
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdKovetkezo"))), Qt::LeftButton);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Nincs találat!"));
        QCOMPARE(current_number(form), QStringLiteral("ABC2"));

        // Page 3 follows the row while it is the active page.
        form.pgfOldalak->setCurrentIndex(2);
        // Page indexes count from 0, so index 2 is page 3. Its text must be filled on becoming
        // active, without a change of row.
        QVERIFY(form.edtCsomagtortenet->toPlainText().contains(QStringLiteral("A küldemény fuvarlevélszáma: ABC2")));
        // select_recno takes a record number of the cursor, not a position on screen, so the first
        // visible row is translated through visible_rows().
        form.grdLista->select_recno(form.rules().list()->visible_rows()[0]);
        QVERIFY(form.edtCsomagtortenet->toPlainText().contains(QStringLiteral("A küldemény fuvarlevélszáma: ABC1")));

        // The number box: the package number cut off.
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, "ABC123_2");
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("ABC123"));
        // m was fetched before this search and is still used, so a reload has to keep the grid's
        // model object and change its content.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(current_number(form), QStringLiteral("ABC123"));
        // Typed on, it stops at the column's width.
        form.txtFuvarlevelszam->setFocus();
        // Selecting the old text makes the typing replace it. The 25 letters then stop at 20.
        form.txtFuvarlevelszam->selectAll();
        QTest::keyClicks(form.txtFuvarlevelszam, QString(25, u'Z'));
        QCOMPARE(form.txtFuvarlevelszam->text(), QString(20, u'Z'));
        QVERIFY(form.isVisible());
        services::globals().lkereso = false;
    }

    // Opened over a period, the boxes show that period (not its first day twice),
    // and "Frissítés" untouched loads the same rows again.
    void the_period_shows_and_refresh_keeps_it()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The period ends on the 6th, so P7 lies outside it and shows that the upper bound is
        // kept.
        for (int day : {4, 5, 6, 7})
            f.shipment(QStringLiteral("P%1").arg(day), {{"pickup_date", Value(at(day))}});
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        form.open(Value());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.dtTol->date(), QDate(2024, 3, 4));
        QCOMPARE(form.dtIg->date(), QDate(2024, 3, 6));
        QCOMPARE(form.rules().until(), QDate(2024, 3, 6));
        // Kept as the reference for the refresh, which has to give the same rows in the same
        // order.
        const QStringList first = fixture::numbers(form.rules().list());
        QCOMPARE(first, (QStringList{"P4", "P5", "P6"}));
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdFrissites"))), Qt::LeftButton);
        // The refresh takes its period from the date boxes. If the end box showed the first day,
        // the 4th, this list would shrink to P4.
        QCOMPARE(fixture::numbers(form.rules().list()), first);
        QCOMPARE(form.dtTol->date(), QDate(2024, 3, 4));
        QCOMPARE(form.dtIg->date(), QDate(2024, 3, 6));
        // The user's own change still counts.
        form.dtIg->setDate(QDate(2024, 3, 7));
        // With the end box moved to the 7th, the same button now brings in P7, so the end day
        // itself is included.
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdFrissites"))), Qt::LeftButton);
        QCOMPARE(fixture::numbers(form.rules().list()), (QStringList{"P4", "P5", "P6", "P7"}));
        QVERIFY(msgs.boxes.empty());
    }

    // Keystrokes in a column filter leave every caption in place: the filter
    // lines stay under the captions, also when no row is left.
    void a_filter_keystroke_keeps_the_captions()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("F1");
        f.shipment("F2");
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        form.open(Value());
        form.resize(1200, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ui::filter_header *h = form.grdLista->header();
        QLineEdit *filter = h->filter_edit(0);
        QVERIFY(filter && filter->isVisible());
        filter->setFocus();
        // The filter text grows to F, F2 and F29, which leaves two rows, one row and none, so the
        // geometry is checked in all three states.
        for (const char *key : {"F", "2", "9"}) {
            QTest::keyClicks(filter, key);
            // Lets pending layout and paint events run, so that the positions measured next are
            // the settled ones.
            QApplication::processEvents();
            // The qualified call takes the base class's size hint, which is the height of the
            // captions alone, without the filter line below them.
            const int captions = h->QHeaderView::sizeHint().height();
            QVERIFY(captions > 0);
            QCOMPARE(h->height(), captions + filter->height());
            // A column may have no filter box or a hidden one; those are skipped. The failure text
            // names the column and the key typed last.
            for (int i = 0; i < h->count(); ++i)
                if (QLineEdit *e = h->filter_edit(i); e && e->isVisible())
                    QVERIFY2(e->y() >= captions, qPrintable(QStringLiteral("%1 after %2").arg(i).arg(QLatin1String(key))));
            QCOMPARE(form.grdLista->view()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Fuvarlevélszám"));
        }
        QCOMPARE(form.grdLista->view()->model()->rowCount(), 0);
    }

    // With no row current (the filter leaves none, the search then finds
    // nothing) the boxes and pages show no shipment.
    void no_current_row_empties_the_details()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("N1");
        // Gives the shipment one package. Without it the package grid would be empty from the
        // start, and the zero rows expected later would prove nothing.
        f.db.conn().execute(QStringLiteral("INSERT INTO package (pickup_id, number) VALUES (?, 1)"), {Value(id)});
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        form.open(Value());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *consignee = qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtCimzettNev")));
        QCOMPARE(consignee->text(), QStringLiteral("Béta Bt."));
        form.pgfOldalak->setCurrentIndex(1);
        QCOMPARE(form.grdCsomagok->view()->model()->rowCount(), 1);

        form.grdLista->set_column_filter(0, QStringLiteral("ZZZ"));
        // A record number of -1 stands for no current row. The detail boxes, the id label and the
        // package grid all have to follow it.
        QCOMPARE(form.grdLista->current_recno(), -1);
        QCOMPARE(consignee->text(), QString());
        QCOMPARE(form.lblAzonositok->text(), QString());
        QVERIFY(!form.rules().row_shown());
        QCOMPARE(form.grdCsomagok->view()->model()->rowCount(), 0);

        form.txtKereses->setFocus();
        QTest::keyClicks(form.txtKereses, "BETA");
        QTest::keyClick(form.txtKereses, Qt::Key_Return);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Nincs találat!"));
        // A failed search must not bring back the details of the shipment that the filter hides.
        QCOMPARE(consignee->text(), QString());
        QCOMPARE(form.grdCsomagok->view()->model()->rowCount(), 0);

        // The filter lifted, the row is current and shown again.
        form.grdLista->set_column_filter(0, QString());
        // Lifting the filter is enough: the details and the package grid fill again without a
        // click on the row.
        QCOMPARE(consignee->text(), QStringLiteral("Béta Bt."));
        QCOMPARE(form.grdCsomagok->view()->model()->rowCount(), 1);
    }

    // Open with a number, "Adatszerkesztés", save: the list reloads with that shipment current.
    void editing_saves_and_the_list_follows()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("W10");
        // The middle one of three matches for "W1", so finding it current after the reload cannot
        // be confused with a fall back to the first row.
        const int id = f.shipment("W11", {{"shipment_weight", Value(2)},
                                          {"shipment_weight_measured", Value(2)},
                                          {"expense_incuring_shipper", Value(true)}});
        f.shipment("W12");
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        form.open(Value("W1"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.rules().select_pickup(id));
        // select_pickup moves the rules' cursor, and this brings the grid to the same row. Both
        // are needed, since current_number reads the record number from the grid.
        form.grdLista->follow_cursor();
        QCOMPARE(current_number(form), QStringLiteral("W11"));

        bool saved_on_screen = false;
        // The editing dialog blocks inside the mouse click further down, so the work in it is
        // queued first and runs in the dialog's event loop.
        QTimer::singleShot(0, [&] {
            QWidget *w = visible_top_level<QDialog>(QStringLiteral("szallitolevel_adatai_sql"));
            QVERIFY(w);
            auto *note = w->findChild<QLineEdit *>(QStringLiteral("txtMegjegyzes"));
            QVERIFY(note);
            note->setFocus();
            QTest::keyClicks(note, "surg");
            // keyClicks maps characters through Latin-1, which has no "ő". The letter is therefore
            // sent as the text of a key event, giving "surg", "ő", "s".
            QTest::sendKeyEvent(QTest::Click, note, Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
            QTest::keyClicks(note, "s");
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdMentes")), Qt::LeftButton);
            // The dialog is gone from the screen after a successful save. If it stays open, the
            // check after the click prints the last message box as the reason.
            saved_on_screen = !w->isVisible();
        });
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdAdatszerkesztes"))), Qt::LeftButton);
        QVERIFY2(saved_on_screen, msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.back().text));
        QCOMPARE(f.scalar("SELECT note FROM pickup WHERE pickup_id = ?", {Value(id)}).to_text(), QStringLiteral("surgős"));
        // The alias cPickup must not stay in use in the session once the editing is over.
        QVERIFY(!f.a.session.used(QStringLiteral("cPickup")));
        // The reload has to stay in the number search, which is why the three W1 shipments are
        // listed again and not those of a period.
        QCOMPARE(form.rules().current_view(), waybills::nyilvantartas_sql_rules::view::number);
        QCOMPARE(current_number(form), QStringLiteral("W11"));
        QCOMPARE(qobject_cast<QLineEdit *>(form.control(QStringLiteral("txtMegjegyzes")))->text(), QStringLiteral("surgős"));
        QCOMPARE(form.grdLista->view()->model()->rowCount(), 3);
    }

    // "Feladó csere" on screen: a customer chosen, Yes; the new sender is stored
    // with its event and the next row is current. "Kivételek" opens on the row.
    void replacing_the_sender_on_screen()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int first = f.shipment("C1");
        f.shipment("C2");
        test::scripted_messages msgs;
        nyilvantartas_sql form(f.a.ca);
        form.open(Value("C"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.rules().current_pickup_id(), first);
        // Replaces the choice of a customer by a fixed answer, so no dialog opens. The lambda
        // refers to the fixture, which is declared before the form and outlives it.
        form.rules().choose_customer = [&] { return f.cash; };
        // The answer is queued before the click, because the question is asked and answered while
        // the click is being handled.
        msgs.script(platform::messages::answer::yes);
        QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdFeladoCsere"))), Qt::LeftButton);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(f.scalar("SELECT customer_id FROM pickup WHERE pickup_id = ?", {Value(first)}).to_int(), f.cash);
        QCOMPARE(f.scalar("SELECT scan_type FROM package_history WHERE pickup_id = ?", {Value(first)}).to_int(), 17);
        // The grid has moved on from C1 to C2, so checks on the changed shipment go by its stored
        // id and not by the current row.
        QCOMPARE(current_number(form), QStringLiteral("C2"));
        QVERIFY(!f.a.session.used(QStringLiteral("cPickup")));

        // Starts at 0 and is set by the hook alone, so a button that did nothing would not match
        // the current shipment's id.
        int opened_for = 0;
        form.rules().open_exceptions = [&](int id) { opened_for = id; };
        auto *exceptions = qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdKivetelek")));
        QVERIFY(exceptions && exceptions->isEnabled());
        QTest::mouseClick(exceptions, Qt::LeftButton);
        QCOMPARE(opened_for, form.rules().current_pickup_id());
        QCOMPARE(current_number(form), QStringLiteral("C2"));
    }

    // The toolbar is hidden while the register is open and comes back with its buttons at the close.
    void the_toolbar_comes_back_at_the_close()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("T1");
        QMainWindow main;
        ui::create_toolbar(main);
        main.show();
        ui::mytoolbar *t = ui::tbar();
        QVERIFY(t && t->isVisible());
        {
            // The inner block ends the form's life before the toolbar is disposed of, since
            // opening and closing the form both act on the toolbar.
            nyilvantartas_sql form(f.a.ca);
            bool cod_search = false;
            form.open_cod_search = [&] { cod_search = true; };
            form.open(Value());
            // The toolbar goes away in open() already, before the form is shown, and its buttons
            // are disabled as well.
            QVERIFY(!t->isVisible());
            QVERIFY(!t->buttons_enabled());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::mouseClick(qobject_cast<QPushButton *>(form.control(QStringLiteral("cmdUtanvetKereses"))), Qt::LeftButton);
            QVERIFY(cod_search);
            QApplication::setActiveWindow(&form);
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
            QVERIFY(t->isVisible());
            QVERIFY(t->buttons_enabled());
            // Closing the form must leave no alias open in the session, even though the form
            // object itself still exists here.
            QVERIFY(f.a.session.aliases().empty());
        }
        // The toolbar is reached through a global accessor, so it is disposed of explicitly while
        // its main window is still alive.
        ui::dispose_toolbar();
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a source file, so the moc output is included after it.
QTEST_MAIN(test_nyilvantartas_form)
#include "test_nyilvantartas_form.moc"
