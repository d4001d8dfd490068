/*
 * Checks how subcontractors and their daily cost rows are listed, added, edited, summed and turned
 * into a fee. One test drives the form with clicks and keys, the others use the rules object or
 * the stored procedure directly. Opening the rules selects a subcontractor, if there is one, and
 * loads its costs into a cursor for the current period. Edits stay pending until the row is left,
 * another subcontractor is selected or the rules are closed, so the tests query the table after
 * such a step.
 */
#include "tariffs/alvallalkozok.h"
#include "tariffs/subcontractor_fixture.h"
#include "ui/controls/mycontrols.h"
#include "ui/list_grid/list_grid.h"
#include "ui/toolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <barrier>
#include <thread>

using namespace subcontractor_test;
using rules_t = tariffs::alvallalkozok_rules;

namespace {

// Lists one column of the rows the cursor shows, in its order, so that one comparison covers both
// the filter and the sorting.
QStringList names(core::Cursor &c, const char *column)
{
    QStringList out;
    for (int recno : c.visible_rows())
        out << c.value(recno, c.column_index(column)).to_text();
    return out;
}

// The name must match exactly, so a name stored with its surrounding blanks would not be counted.
int count_of(facade &f, const char *name)
{
    return static_cast<int>(f.scalar("SELECT count(*) FROM subcontractor WHERE name = ?", {Value(name)}).to_int());
}

} // namespace

// Qt Test calls the private slots one after another; a slot ending in _data supplies the rows for
// the test of the same name.
class test_alvallalkozok : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void depot_users_are_refused_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("depot user") << 1 << false;
        QTest::newRow("central user") << 2 << true;
    }
    void depot_users_are_refused()
    {
        QFETCH(int, level);
        QFETCH(bool, allowed);
        test::scripted_messages m;
        services::globals().alk_jog = level;
        QCOMPARE(rules_t::access_allowed(), allowed);
        // A refused user gets one box without a title, an allowed one gets none.
        QCOMPARE(texts(m), allowed ? QStringList() : QStringList({" | Ehhez nincs jogosultsága!"}));
        if (!allowed)
            QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
    }

    // The open rows, the sealed ones (read-only), or all of them; a new cost
    // row is open, so the sealed view does not show it.
    void the_views_of_the_cost_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        subcontractors f;
        // Inserted last but expected between Alfa and Gamma, which shows that the list is sorted
        // by name and not by id.
        f.insert("subcontractor", {{"name", Value("Béta Bt")}}, "subcontractor_id");
        f.cost_row(f.alfa, Value(day(4)), {{"sealed", Value(1)}});
        f.cost_row(f.alfa, Value(day(5)), {{"sealed", Value(0)}});
        // No value for sealed is given here, and the row must still count as open, like the one
        // with 0.
        f.cost_row(f.alfa, Value(day(6)));
        rules_t r(*f.ca);
        r.open();
        QCOMPARE(names(*r.subcontractors(), "name"), QStringList({"Alfa Kft", "Béta Bt", "Gamma Zrt"}));
        QCOMPARE(r.selected(), Value(f.alfa));
        // The period is preset from the first day of the current month to today, which the
        // fixture's clock puts at 20 March.
        QCOMPARE(r.fromdate, QDate(2024, 3, 1));
        QCOMPARE(r.untildate, QDate(2024, 3, 20));
        QCOMPARE(names(*r.costs(), "cost_date"), QStringList({"2024-03-05", "2024-03-06"}));
        QVERIFY(!r.read_only());

        r.set_show_sealed(true);
        QCOMPARE(names(*r.costs(), "cost_date"), QStringList({"2024-03-04"}));
        QVERIFY(r.read_only());
        // A new row can be made even while the view is read-only. It is dated today, takes over
        // Alfa's fees of 1000 and 500 and is open, so the sealed view stays at one row.
        QVERIFY(r.new_cost_row());
        QCOMPARE(names(*r.costs(), "cost_date"), QStringList({"2024-03-04"}));
        QCOMPARE(f.scalar("SELECT count(*) FROM subcontractor_cost WHERE cost_date = ? AND area_cost = 1000 AND network_cost = 500 "
                          "AND sealed = 0",
                          {Value(QDate(2024, 3, 20))})
                     .to_int(),
                 1);

        // Showing all rows switches the sealed flag on as well, and the view is read-only although
        // it also holds open rows. The count is the three rows made above and the new one.
        r.set_show_all(true);
        QVERIFY(r.show_sealed());
        QVERIFY(r.read_only());
        QCOMPARE(r.costs()->count(), 4);
        // Leaving the combined view goes back to the open rows, not to the sealed view that was on
        // before it.
        r.set_show_all(false);
        QVERIFY(!r.show_sealed());
        QCOMPARE(names(*r.costs(), "cost_date"), QStringList({"2024-03-05", "2024-03-06", "2024-03-20"}));

        // pressed again the same day: another row, which becomes current
        QVERIFY(r.new_cost_row());
        QCOMPARE(r.costs()->count(), 4);
        QCOMPARE(r.costs()->get("cost_date"), Value(QDate(2024, 3, 20)));
        // Two rows now carry the date 20 March, so the date cannot tell which of them is current;
        // the highest id can.
        const int newest = static_cast<int>(f.scalar("SELECT max(subcontractor_cost_id) FROM subcontractor_cost").to_int());
        QCOMPARE(r.costs()->get("subcontractor_cost_id").to_int(), newest);

        // a subcontractor never given fees: blank fields, empty fees in its row
        r.select(Value(f.gamma));
        QVERIFY(r.area_cost().is_null());
        QCOMPARE(r.costs()->count(), 0);
        QCOMPARE(r.sum_text(), QString());
        QVERIFY(r.new_cost_row());
        QVERIFY(r.costs()->get("area_cost").is_null());
        QVERIFY(r.costs()->get("network_cost").is_null());
        QVERIFY(texts(m).isEmpty());
    }

    void no_subcontractor_at_all()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        // The plain facade is used instead of the fixture, so the database holds no subcontractor.
        facade f;
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.selected().is_null());
        QVERIFY(!r.costs_loaded());
        QCOMPARE(r.sum_text(), QString());
        // Without a selection the commands do nothing and show no message; the count at the end
        // proves that no row was made for a missing company.
        QVERIFY(!r.new_cost_row());
        r.calculate();
        r.export_costs();
        QVERIFY(m.boxes.empty());
        QCOMPARE(f.scalar("SELECT count(*) FROM subcontractor_cost").to_int(), 0);
    }

    void the_sum_data()
    {
        QTest::addColumn<QList<QList<int>>>("rows");   // -1 is an empty amount
        QTest::addColumn<QString>("text");
        // The first row gives 1000 + 500 + 8000 + 2000 = 11500. The second lacks one amount and is
        // left out whole; if its other amounts counted, the sum would be 23000.
        QTest::newRow("a row with an empty amount adds nothing")
            << QList<QList<int>>{{1000, 500, 8000, 2000, 0, 0, 0, 0}, {1000, 500, 8000, 2000, -1, 0, 0, 0}} << "Összesen: 11500 Ft";
        // 1 to 8 make 36, and the 10 of the second row brings it to 46, so an amount left out of
        // the sum would show.
        QTest::newRow("every amount counts") << QList<QList<int>>{{1, 2, 3, 4, 5, 6, 7, 8}, {10, 0, 0, 0, 0, 0, 0, 0}}
                                             << "Összesen: 46 Ft";
        // Rows that are all incomplete still give a sum of 0, while having no rows at all gives an
        // empty text.
        QTest::newRow("only incomplete rows") << QList<QList<int>>{{-1, 500, 8000, 2000, 0, 0, 0, 0}} << "Összesen: 0 Ft";
        QTest::newRow("no rows") << QList<QList<int>>{} << "";
    }
    void the_sum()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QList<QList<int>>, rows);
        QFETCH(QString, text);
        test::scripted_messages m;
        subcontractors f;
        // The order matches the positions in the data rows: the fifth number, -1 in the first
        // case, is extra_cost_1.
        const char *amounts[] = {"area_cost",    "network_cost", "courier_daily_cost", "courier_performance_based_cost",
                                 "extra_cost_1", "extra_cost_2", "extra_cost_3",       "extra_cost_4"};
        for (const QList<int> &row : rows) {
            columns c;
            for (int i = 0; i < 8; ++i) {
                // A negative number leaves the Value null, which stores an empty amount instead of
                // 0.
                Value v;
                if (row[i] >= 0)
                    v = Value(row[i]);
                c.emplace_back(amounts[i], v);
            }
            f.cost_row(f.alfa, Value(day(5)), c);
        }
        rules_t r(*f.ca);
        QStringList status;
        // Set before open, because opening already reports the sum.
        r.status = [&](const QString &t) { status << t; };
        r.open();
        // Only the last report counts here, since opening may send more than one. After the clear,
        // szumma must send exactly one.
        QCOMPARE(status.back(), text);
        status.clear();
        r.szumma();
        QCOMPARE(status, QStringList({text}));
        QCOMPARE(texts(m), text.isEmpty() ? QStringList() : QStringList({"Info | " + text}));
        if (!text.isEmpty())
            QCOMPARE(m.boxes[0].i, platform::messages::icon::information);
    }

    void a_new_subcontractor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The name is compared without its surrounding blanks, so " Alfa Kft " is a duplicate and
        // a name of blanks counts as empty.
        QTest::newRow("blanks around an existing name") << " Alfa Kft " << "Az új név már szerepel az alvállalkozók között!";
        QTest::newRow("empty") << "" << "Az új név nem lehet üres!";
        QTest::newRow("blanks only") << "   " << "Az új név nem lehet üres!";
        QTest::newRow("new") << "  Béta Bt" << "";
    }
    void a_new_subcontractor()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QString, message);
        test::scripted_messages m;
        subcontractors f;
        rules_t r(*f.ca);
        r.open();
        const int before = static_cast<int>(f.scalar("SELECT count(*) FROM subcontractor").to_int());
        QCOMPARE(r.add_subcontractor(typed), message.isEmpty());
        const int after = static_cast<int>(f.scalar("SELECT count(*) FROM subcontractor").to_int());
        // A refusal must change nothing: the number of companies and the selected one stay as they
        // were.
        if (!message.isEmpty()) {
            QCOMPARE(texts(m), QStringList({"HIBA | " + message}));
            QCOMPARE(after, before);
            QCOMPARE(r.selected(), Value(f.alfa));
            return;
        }
        QVERIFY(texts(m).isEmpty());
        QCOMPARE(after, before + 1);
        QCOMPARE(count_of(f, "Béta Bt"), 1);
        // The new company becomes the current one and stands in its place in the name order. It
        // starts without fees and without cost rows.
        QCOMPARE(r.subcontractors()->get("name"), Value("Béta Bt"));
        QCOMPARE(names(*r.subcontractors(), "name"), QStringList({"Alfa Kft", "Béta Bt", "Gamma Zrt"}));
        QVERIFY(r.area_cost().is_null());
        QCOMPARE(r.costs()->count(), 0);
    }

    // The name is tested and inserted under one lock on the server.
    void two_workstations_add_the_same_name()
    {
        PAKRO_NEED_DATABASE();
        subcontractors f;
        // the second workstation's list was loaded before the first added the name
        test::scripted_messages m;
        rules_t late(*f.ca);
        // Opened before the name exists, so when this object tries to add it below, its own list
        // cannot tell that it is taken.
        late.open();

        constexpr int workers = 4;
        // -1 marks a worker whose call failed, as opposed to 0, the procedure's answer for a name
        // already taken. Each thread writes its own element, so no lock is needed.
        std::vector<int> ids(workers, -1);
        std::barrier start(workers);
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                auto conn = f.db.connect();
                // The second parameter is the output that receives the new id. The blanks in the
                // name are sent on purpose: count_of below finds just the trimmed form.
                std::vector<db::proc_param> p = {{Value(" Béta Bt ")}, {Value(), true}};
                start.arrive_and_wait();
                try {
                    conn->call_procedure(QStringLiteral("dbo.insert_subcontractor"), p);
                    ids[static_cast<size_t>(w)] = static_cast<int>(p[1].value.to_int());
                } catch (const db::error &) {
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(count_of(f, "Béta Bt"), 1);
        // One worker gets an id and the other three get 0. A failed call would leave its -1 and
        // make the count too small.
        QCOMPARE(std::count(ids.begin(), ids.end(), 0), long(workers - 1));

        QVERIFY(!late.add_subcontractor("Béta Bt"));
        QCOMPARE(texts(m), QStringList({"HIBA | Az új név már szerepel az alvállalkozók között!"}));
        QCOMPARE(count_of(f, "Béta Bt"), 1);
    }

    // Edits of the fee fields and the grid are written when their row is left
    // or the cursor closes.
    void edits_reach_the_server()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        subcontractors f;
        const int first = f.cost_row(f.alfa, Value(day(5)));
        const int second = f.cost_row(f.alfa, Value(day(6)));
        rules_t r(*f.ca);
        r.open();
        core::Cursor *c = r.costs();
        c->go_top();
        c->set("courier_daily_cost", Value(8000));
        c->set("notes", Value("eső"));
        // The edit is still pending: the cursor holds 8000 while the table has no value.
        QVERIFY(f.scalar("SELECT courier_daily_cost FROM subcontractor_cost WHERE subcontractor_cost_id = ?", {Value(first)}).is_null());
        // Leaving the row writes it. The cursor now stands on the second row, so the next edit
        // belongs to that one.
        c->skip();
        QCOMPARE(f.scalar("SELECT courier_daily_cost FROM subcontractor_cost WHERE subcontractor_cost_id = ?", {Value(first)}).to_int(),
                 8000);
        c->set("extra_cost_1", Value(300));

        r.set_area_cost(Value(1200));
        // Selecting another company must write two pending edits of the former one: the fee in its
        // own row and the amount in its cost row.
        r.select(Value(f.gamma));
        QCOMPARE(f.scalar("SELECT area_cost FROM subcontractor WHERE subcontractor_id = ?", {Value(f.alfa)}).to_int(), 1200);
        QCOMPARE(f.scalar("SELECT extra_cost_1 FROM subcontractor_cost WHERE subcontractor_cost_id = ?", {Value(second)}).to_int(), 300);

        r.set_network_cost(Value(40));
        // The edit of Gamma's fee has no later selection to write it, so closing has to.
        r.close();
        QCOMPARE(f.scalar("SELECT network_cost FROM subcontractor WHERE subcontractor_id = ?", {Value(f.gamma)}).to_int(), 40);
        QVERIFY(m.boxes.empty());
    }

    // The form: a new cost row from the button, then the day's fee of another row.
    void the_form_adds_a_row_and_computes_the_fee()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        subcontractors f;
        const int x = f.consignee("Béla Bolt", 6720);
        // The day has one delivery and one pickup for the same courier: the parcel with its
        // service gives 150 + 50.25 and the pickup 250. The two packs do not double the price.
        f.delivered("A100", x, f.kovacsne, {{"shipment_packs", Value(2)}});
        f.pickup_event(f.kovacsne, at(5, 9));
        const int cost = f.cost_row(f.alfa, Value(day(5)), {{"area_cost", Value(1000)}});

        QMainWindow window;
        ui::create_toolbar(window);
        {
            // The inner block ends the form first and the toolbar guard after it, so that the
            // buttons can be tested as enabled again while the toolbar still exists.
            const ui::toolbar_off off;
            tariffs::alvallalkozok form(*f.ca, &window);
            form.show();
            QVERIFY(!ui::tbar()->buttons_enabled());
            QCOMPARE(form.lstAlvallalkozo->count(), 2);
            QCOMPARE(form.lstAlvallalkozo->currentItem()->text(), QStringLiteral("Alfa Kft"));
            QCOMPARE(form.spnTeruletiDij->text(), QStringLiteral("1000"));
            QCOMPARE(form.fromdate->date(), QDate(2024, 3, 1));
            QTableView *grid = form.g->view();
            QCOMPARE(grid->model()->rowCount(), 1);
            QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Futárok teljesítmény díja"));
            QVERIFY(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);

            QTest::mouseClick(form.cmdUjRekord, Qt::LeftButton);
            QCOMPARE(grid->model()->rowCount(), 2);
            QCOMPARE(form.rules().costs()->get("cost_date"), Value(QDate(2024, 3, 20)));

            // The new row of 20 March became current, so the test goes back to the first loaded
            // record, the row of 5 March, before asking for that day's fee.
            form.g->select_recno(0);
            QCOMPARE(form.rules().costs()->get("subcontractor_cost_id").to_int(), cost);
            // Clears the earlier boxes so that the two counted next come from the fee calculation.
            m.clear();
            QTest::mouseClick(form.cmdFutarokNapiKoltsege, Qt::LeftButton);
            QCOMPARE(m.boxes.size(), size_t(2));
            QCOMPARE(m.boxes[0].title, QStringLiteral("Nem VV-s küldemények"));
            QCOMPARE(f.stored_fee(cost).to_int(), 450);   // 200.25 + 250
            // The grid may show records in another order than the cursor holds them, so row_of
            // translates record 0 into its row on the screen.
            QCOMPARE(grid->model()->index(form.g->model()->row_of(0), 4).data().toString(), QStringLiteral("450"));
            QVERIFY(form.statusz->currentMessage().isEmpty());

            // the sealed view is red and takes no edits
            QTest::mouseClick(form.chkMindent, Qt::LeftButton);
            // With the box for all rows ticked, the sealed box is ticked too and cannot be
            // changed, as in the rules.
            QVERIFY(form.chkSealed->isChecked());
            QVERIFY(!form.chkSealed->isEnabled());
            QVERIFY(!(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable));

            m.clear();
            // The key goes to the date field and not to the form, to show that Escape closes the
            // form from inside a field as well.
            QTest::keyClick(form.fromdate, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
        // The guard is gone, so the buttons must work again, and the closed form must have given
        // up both of its cursors.
        QVERIFY(ui::tbar()->buttons_enabled());
        QVERIFY(!f.session.used("cSubcontractor"));
        QVERIFY(!f.session.used("cSubcontractor_cost"));
        ui::dispose_toolbar();
    }
};

QTEST_MAIN(test_alvallalkozok)
#include "test_alvallalkozok.moc"
