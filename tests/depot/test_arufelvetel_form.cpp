/*
 * Works the phone-order list and its editor through real widget events against a test database,
 * then checks what the grid shows and what the phone_call rows hold. The access test reads the
 * level from process-wide globals. The other test is one long scenario in which each step relies
 * on the state left by the one before: filter, load, select, edit, browse the details, delete,
 * close. The list form opens its editor through a replaceable callback, which lets the test
 * operate the editor from inside the click that opens it.
 */
#include "depot/arufelvetel.h"
#include "depot/arufelvetel_szerkesztes.h"
#include "phone_orders_fixture.h"
#include "support/recording_list_output.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QApplication>
#include <QTest>

using namespace phone_orders_test;

class test_arufelvetel_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        start_database();
        ui::list_grid::set_store_file(layouts_.filePath(QStringLiteral("grid.ini")));
    }

    void level_one_is_refused_before_any_load();
    void the_list_and_the_editor_offscreen();

private:
    // A member rather than a local in initTestCase(): the directory is removed by its destructor,
    // while the grids keep using the path for the whole run.
    QTemporaryDir layouts_;
};

void test_arufelvetel_form::level_one_is_refused_before_any_load()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    // Level 1 gets one warning box, and the phone-call table staying closed shows that the refusal
    // comes before any load.
    services::globals().alk_jog = 1;
    depot::arufelvetel(f.a.ca, nullptr);
    QCOMPARE(f.messages.boxes.size(), size_t(1));
    QCOMPARE(f.messages.boxes.front().text, QStringLiteral("Ehhez nincs jogosultsága!"));
    QCOMPARE(f.messages.boxes.front().title, QString());
    QCOMPARE(f.messages.boxes.front().i, platform::messages::icon::warning);
    QVERIFY(!f.a.ca.phone_calls_opened());

    // Level 2 may build the form but not see the details button. isHidden() reports explicit
    // hiding, so it works although the form is never shown.
    services::globals().alk_jog = 2;
    depot::arufelvetel_form form(f.a.ca);
    QVERIFY(form.cmdReszletek->isHidden());
}

void test_arufelvetel_form::the_list_and_the_editor_offscreen()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    // The group becomes one row of the list and the order added below it the other. Orders 51 and
    // 52 in the later checks belong to the group.
    f.courier_group();
    const int other = f.order(Value(at(6, 9)), {{"permament", Value(true)}});
    depot::arufelvetel_form form(f.a.ca);
    QVERIFY(!form.cmdReszletek->isHidden());
    QCOMPARE(form.windowTitle(), QStringLiteral("Árufelvétel (SQL)"));
    form.show();
    // The end date follows the start date, so the start is set first and the range is widened
    // afterwards.
    form.dtFrom->setDate(QDate(2024, 3, 5));
    QCOMPARE(form.dtUntil->date(), QDate(2024, 3, 5));
    form.dtUntil->setDate(QDate(2024, 3, 6));
    QTest::mouseClick(form.cmdFrissites, Qt::LeftButton);

    // Ticked: the group with a courier is hidden; the bookkeeping has logged it all the same.
    QTableView *view = form.grdHivasok->view();
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->columnCount(), 13);
    QCOMPARE(view->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Kiadva"));
    QCOMPARE(form.statusz->currentMessage(), QStringLiteral("ID: %1 (online rekordok száma: 0)").arg(other));
    // The order without a courier has this colour; once it is given to one below, the same cell
    // turns to 255, 128, 0.
    QCOMPARE(view->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 255));
    QCOMPARE(f.pickup_scans().size(), 1);

    form.chkAktiv->setChecked(false);
    QCOMPARE(view->model()->rowCount(), 1);   // only the next load reads the box
    QTest::mouseClick(form.cmdFrissites, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->index(0, 7).data().toString(), QStringLiteral("Vas Ede"));
    QCOMPARE(view->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    // Loading the group a second time logs no second scan. The count rises to 2 only when the
    // other order gets its courier.
    QCOMPARE(f.pickup_scans().size(), 1);

    // The editor on the second row: discarded first, then saved with a courier.
    // The load kept the order that was current before it.
    QCOMPARE(view->currentIndex().row(), 1);
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(form.statusz->currentMessage(), QStringLiteral("ID: 51"));
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(form.statusz->currentMessage(), QStringLiteral("ID: %1").arg(other));
    int opened = 0;
    int time_box_limit = 0;
    bool discard = true;
    // QCOMPARE expands to a bare return and cannot stand in a lambda that returns bool, so a
    // failed check here returns false. In the saving round that leaves the row unsaved, and the
    // comparisons after the click report it.
    form.open_editor = [&](int id) {
        ++opened;
        depot::arufelvetel_szerkesztes_form e(f.a.ca, id, form.rules().list(), &form);
        e.show();
        if (!e.opened())
            return false;
        if (e.txtNev->text() != u"Alfa Kft." || !e.cboNincsDatum->isHidden() || !e.chkAllando->isChecked())
            return false;
        if (discard) {
            e.txtMegjegyzes->setText(QStringLiteral("eldobva"));
            QTest::mouseClick(e.cmdElvetes, Qt::LeftButton);
            return e.result_value();
        }
        e.cboFutar->setCurrentIndex(e.cboFutar->findText(QStringLiteral("Bor Béla")));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is raised by hand. The depot field turning to GY shows that its
        // handler ran.
        Q_EMIT e.cboFutar->activated(e.cboFutar->currentIndex());
        if (e.txtDepo->text() != u"GY")
            return false;
        // An empty time box left drops its mask and keeps its column's limit.
        QApplication::setActiveWindow(&e);
        e.txtIg->setFocus();
        QTest::keyClick(e.txtIg, Qt::Key_Backspace);
        e.txtKapcsolat->setFocus();
        // A mask still in place gives -1, so the single comparison with 5 below covers both the
        // mask and the length, and 5 characters are what 09:30 needs.
        time_box_limit = e.txtIg->inputMask().isEmpty() ? e.txtIg->maxLength() : -1;
        e.txtTol->setFocus();
        QTest::keyClicks(e.txtTol, QStringLiteral("0930"));
        e.txtMegjegyzes->setText(QStringLiteral("kapu 2"));
        QTest::mouseClick(e.cmdMentes, Qt::LeftButton);
        return e.result_value();
    };
    QTest::mouseClick(form.cmdAdatszerkesztes, Qt::LeftButton);
    QCOMPARE(opened, 1);
    QVERIFY(f.scalar("SELECT note FROM phone_call WHERE phone_call_id = ?", {Value(other)}).is_null());
    QVERIFY(f.scalar("SELECT assigned_date FROM phone_call WHERE phone_call_id = ?", {Value(other)}).is_null());

    discard = false;
    QTest::mouseClick(form.cmdAdatszerkesztes, Qt::LeftButton);
    QCOMPARE(opened, 2);
    const auto row = f.db.conn().query(QStringLiteral("SELECT courier_id, pickup_from, note, pickup_counted FROM phone_call WHERE phone_call_id = ?"),
                                       {Value(other)});
    QCOMPARE(row.rows.front()[0].to_int(), 9);
    QCOMPARE(row.rows.front()[1].to_text(), QStringLiteral("09:30"));
    QCOMPARE(row.rows.front()[2].to_text(), QStringLiteral("kapu 2"));
    QCOMPARE(row.rows.front()[3].to_int(), 1);
    QCOMPARE(time_box_limit, 5);
    // Reloaded after true: the same row stays current, now given to its courier.
    QCOMPARE(form.rules().current_id(), other);
    QCOMPARE(view->currentIndex().row(), 1);
    QCOMPARE(view->model()->index(1, 7).data().toString(), QStringLiteral("Bor Béla"));
    QCOMPARE(view->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 128, 0));
    QCOMPARE(form.txtMegjegyzes->text(), QStringLiteral("kapu 2"));
    QCOMPARE(f.pickup_scans().size(), 2);

    // The details of the first group: its two orders in the browse window.
    view->setCurrentIndex(view->model()->index(0, 0));
    {
        // The recording shell takes the place of the browse window and notes its title and row
        // count.
        test::recording_shell shell;
        QTest::mouseClick(form.cmdReszletek, Qt::LeftButton);
        QCOMPARE(shell.browsed, QStringList{QStringLiteral("Részletek")});
        QCOMPARE(shell.browsed_rows, std::vector<int>{2});
    }

    // Deleting through the form reloads the list under the grid.
    f.messages.script(platform::messages::answer::yes);
    // The scripted yes answers the question before the deletion. The group keeps its row as long
    // as one order is left, so the list still has two rows and the first now stands for order 52.
    QTest::mouseClick(form.cmdTorles, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(form.rules().list()->value(form.grdHivasok->model()->recno(0), 0).to_int(), 52);
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history WHERE scan_type = 1 AND phone_call_id = 52"), 1);

    QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QVERIFY(!f.a.ca.phone_calls_opened());
}

QTEST_MAIN(test_arufelvetel_form)
#include "test_arufelvetel_form.moc"
