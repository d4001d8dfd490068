/*
 * Checks the tariff price screen at two levels: the rules object that opens a cursor over
 * q47_transportation_type, and the window that shows the same data in a grid. The database tests
 * start from a fixture that fills the table and raises the global access level, then edit through
 * the cursor or the grid model and read the table back with a separate query. An edit stays
 * pending until its row is left or the screen closes, so the order of edit, move and read matters
 * here. Message boxes are recorded instead of shown, and the tests count them.
 */
#include "adapters/instant_tables.h"
#include "instant/tarifalas_q47.h"
#include "instant/tarifalas_q47_form.h"
#include "instant/tarifalas_q47_rules.h"
#include "instant_fixture.h"
#include "support/scripted_messages.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

using core::Value;
using instant::tarifalas_q47_rules;
using icon = platform::messages::icon;

namespace {

struct tariff_fixture : test::instant_fixture {
    explicit tariff_fixture(bool rows = true) : instant_fixture({&adapters::q47_transportation_type})
    {
        // The access test below shows that 3 opens the screen and 2 does not. The value is global,
        // so the destructor puts it back to 0 for the tests that follow.
        services::globals().alk_jog = 3;
        if (!rows)
            return;
        // The order of the two inserts matters: the tests address the bicycle as key 1 and the
        // motorcycle as key 2, so a row inserted before them would shift both keys.
        db.conn().execute_script(QStringLiteral(
            "INSERT INTO q47_transportation_type (description, area1_price, area2_price, area3_price, area4_price, "
            "area5_price, stop_price, domestic, international, handling, cc) "
            "VALUES ('Kerékpár', 800, 1000, 1300, 1600, 2100, 600, 0, 0, 400, 'cc1')"));
        db.conn().execute_script(QStringLiteral(
            "INSERT INTO q47_transportation_type (description, area1_price, area2_price, area3_price, area4_price, "
            "area5_price, stop_price, domestic, international, handling) "
            "VALUES ('Motor', 900, 1100, 1400, 1700, 2300, 700, 90, 140, 450)"));
    }
    ~tariff_fixture() { services::globals().alk_jog = 0; }

    Value price(int id, const char *column)
    {
        // Reads what the table holds, past the cursor, so a pending edit does not show here. The
        // column name goes into the SQL text because a placeholder can stand only for a value.
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM q47_transportation_type WHERE q47_transportation_type_id = ?")
                       .arg(QLatin1String(column)),
                   {Value(id)})
            .scalar();
    }
};

// Puts the cursor on the row of this key.
void go_to_key(core::Cursor &c, int id)
{
    // Compares keys by record number first and moves once, on the match. The move itself matters
    // to the callers: leaving a row with a pending change writes it.
    const int col = c.column_index(QStringLiteral("q47_transportation_type_id"));
    for (int recno : c.visible_rows())
        if (c.value(recno, col).to_int() == id) {
            c.go_to(recno);
            return;
        }
    QFAIL("no such row");
}

} // namespace

class test_tarifalas_q47 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_screen_needs_level_3_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opens");
        QTest::newRow("central user") << 2 << false;
        QTest::newRow("central manager") << 3 << true;
    }
    void the_screen_needs_level_3()
    {
        QFETCH(int, level);
        QFETCH(bool, opens);
        test::scripted_messages msgs;
        services::globals().alk_jog = level;
        QCOMPARE(tarifalas_q47_rules::access_allowed(), opens);
        // A refusal must show exactly one box and a pass none, so level 2 expects 1 and level 3
        // expects 0.
        QCOMPARE(msgs.boxes.size(), size_t(opens ? 0 : 1));
        if (!opens) {
            QCOMPARE(msgs.boxes[0].i, icon::warning);
            QCOMPARE(msgs.boxes[0].title, QString());
            QCOMPARE(msgs.boxes[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
        }
        services::globals().alk_jog = 0;
    }

    // Two workstations change two prices of the bicycle: both stand.
    void changed_columns_of_a_row_are_written_when_the_row_is_left()
    {
        PAKRO_NEED_DATABASE();
        tariff_fixture f;
        // The second workstation has its own connection, session and settings object; it shares
        // the database and the home folder with the first.
        auto other = f.db.connect();
        core::DataSession other_session;
        services::settings_record other_ini{other_session, f.home.path()};
        services::catables b{*other, other_session, other_ini};
        test::scripted_messages msgs;

        tarifalas_q47_rules at_a(f.ca);
        tarifalas_q47_rules at_b(b);
        at_a.open();
        at_b.open();
        core::Cursor &ca = *at_a.prices();
        core::Cursor &cb = *at_b.prices();
        go_to_key(ca, 1);
        ca.set(QStringLiteral("area2_price"), Value(1050));
        go_to_key(cb, 1);
        cb.set(QStringLiteral("stop_price"), Value(650));
        QCOMPARE(f.price(1, "area2_price").to_int(), 1000);  // nothing before the row is left
        // Leaving row 1 writes it, first at A, then at B. B opened its list while area2_price was
        // still 1000, so if B wrote the whole row back, A's 1050 would be lost. Both 1050 and 650
        // standing shows that only the changed column goes out.
        go_to_key(ca, 2);
        go_to_key(cb, 2);
        QCOMPARE(f.price(1, "area2_price").to_int(), 1050);
        QCOMPARE(f.price(1, "stop_price").to_int(), 650);
        QVERIFY(msgs.boxes.empty());
        QVERIFY(at_a.close());
        QVERIFY(at_b.close());
        QVERIFY(!f.session.used(QStringLiteral("cq47_transportation_type")));
    }

    void a_change_pending_at_closing_is_written_first_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("written") << false;
        QTest::newRow("refused: the screen stays") << true;
    }
    void a_change_pending_at_closing_is_written_first()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, refused);
        tariff_fixture f;
        test::scripted_messages msgs;
        tarifalas_q47_rules rules(f.ca);
        rules.open();
        // No move is needed first: the opened cursor stands on key 1, the row read back below.
        rules.prices()->set(QStringLiteral("handling"), Value(420));
        // Deleting the row behind the cursor leaves the pending change without a row to go to, so
        // the save fails and close() returns false.
        if (refused)
            f.db.conn().execute_script(QStringLiteral("DELETE FROM q47_transportation_type WHERE q47_transportation_type_id = 1"));
        QCOMPARE(rules.close(), !refused);
        if (!refused) {
            QCOMPARE(f.price(1, "handling").to_int(), 420);
            QVERIFY(msgs.boxes.empty());
            return;
        }
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
        QVERIFY(f.session.used(QStringLiteral("cq47_transportation_type")));
        // The refused change is dropped while the cursor stays open. With nothing left to write,
        // the next close() succeeds.
        QVERIFY(!rules.prices()->has_pending());
        QVERIFY(rules.close());  // the second try closes
    }

    // The window: every column but the key, headed by its name, widened;
    // a price beyond 32 bits refused; a price written when the row moves.
    void the_form_main_path()
    {
        PAKRO_NEED_DATABASE();
        tariff_fixture f;
        test::scripted_messages msgs;
        instant::tarifalas_q47_form form(f.ca);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Azonnali üzletág tarifálás"));
        QCOMPARE(form.lblCim->text(), QStringLiteral("Alap tarifa"));
        ui::list_grid_model *m = form.grdTarifa->model();
        QStringList headers;
        for (int i = 0; i < m->columnCount(); ++i)
            headers << m->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"description", "area1_price", "area2_price", "area3_price", "area4_price", "area5_price",
                                       "stop_price", "domestic", "international", "handling", "cc"}));
        QTableView *v = form.grdTarifa->view();
        // The width is the larger of the widest cell and the header, plus 20. The cast is needed
        // because QTableView makes sizeHintForColumn protected, while it is public in the base
        // class.
        const int fitted = std::max(static_cast<QAbstractItemView *>(v)->sizeHintForColumn(0), v->horizontalHeader()->sectionSizeHint(0));
        QCOMPARE(v->columnWidth(0), fitted + 20);
        QCOMPARE(v->currentIndex().row(), 0);
        QCOMPARE(v->currentIndex().column(), 0);

        const int stop = m->column_of(QStringLiteral("stop_price"));
        // 4294967296 is 2 to the power 32, one more than 32 bits can hold. The model must refuse
        // it with one message and keep the old 600.
        QVERIFY(!m->setData(m->index(0, stop), QStringLiteral("4294967296"), Qt::EditRole));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("túl nagy szám")));
        QCOMPARE(m->data(m->index(0, stop)).toString(), QStringLiteral("600"));

        QVERIFY(m->setData(m->index(0, stop), QStringLiteral("650"), Qt::EditRole));
        // Making a cell of the other row current moves the row, and that writes the 650; setData
        // alone leaves it pending.
        v->setCurrentIndex(m->index(1, stop));
        QCOMPARE(f.price(1, "stop_price").to_int(), 650);

        form.cmdBezaras()->click();
        QVERIFY(!form.isVisible());
        QVERIFY(!f.session.used(QStringLiteral("cq47_transportation_type")));
        QCOMPARE(f.price(1, "stop_price").to_int(), 650);
    }

    void an_empty_price_table_opens_as_an_empty_grid()
    {
        PAKRO_NEED_DATABASE();
        tariff_fixture f(false);
        test::scripted_messages msgs;
        instant::tarifalas_q47_form form(f.ca);
        QCOMPARE(form.grdTarifa->model()->rowCount(), 0);
        // The 11 columns must be there without a single row, so the headers cannot depend on
        // loaded data.
        QCOMPARE(form.grdTarifa->model()->columnCount(), 11);
        form.reject();
        QVERIFY(msgs.boxes.empty());
    }
};

QTEST_MAIN(test_tarifalas_q47)
#include "test_tarifalas_q47.moc"
