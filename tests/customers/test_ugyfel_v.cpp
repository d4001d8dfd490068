/*
 * Checks the customer chooser, both its rules and its window, against a real database built for
 * each test. A test fills a chooser_fixture with customers of chosen age, activity and kind,
 * builds ugyfel_v_rules or ugyfel_v_form on the fixture's catables, and reads the outcome from the
 * loaded cursor, the status line and the recorded message boxes. The rules need init() before the
 * first search, and close() gives the customer cursor back. Answers to questions are scripted
 * before the call that asks. The session and services::globals() are shared state, which is why
 * each fixture starts by resetting the globals.
 */
#include "adapters/party_tables.h"
#include "customers/ugyfel_v_form.h"
#include "customers/ugyfel_v_rules.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/bound_boxes.h"
#include "support/scripted_messages.h"
#include "support/narrow_list.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using customers::ugyfel_v_rules;
using search_result = ugyfel_v_rules::search_result;
using answer = platform::messages::answer;

namespace {

// One customer to insert. The tests fill it by position, as in {name, minutes_ago, active, q47,
// street, old_id, expense_incuring_id}, so reordering the fields would silently change their data.
// The defaults give an active customer of the ordinary line.
struct customer_row {
    QString name;
    // Counted back from the fixture's base time: a smaller number is a more recent customer.
    int minutes_ago = 0;    // last activity; -1: none
    int active = 1;         // -1: NULL
    int q47 = 0;            // -1: NULL
    QString street = QStringLiteral("FŐ UTCA 1.");
    int old_id = 0;
    // 0 is stored as NULL here, whereas an old_id of 0 is stored as 0.
    int expense_incuring_id = 0;
};

// The customers and their contacts on a fresh database, with the facade.
struct chooser_fixture {
    // The members are built in this order and destroyed in reverse: ini takes the session, and ca
    // takes the database connection, the session and ini, so those must stand before it.
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    // A fixed time instead of the clock, so the activity order depends on minutes_ago alone.
    QDateTime base = core::wall_clock(QDate(2024, 5, 14), QTime(12, 0));

    chooser_fixture()
    {
        server::create_tables(db.conn(), {&adapters::customer, &adapters::customer_contact});
        // The globals outlive a fixture, and the contact search test changes them; without the
        // reset its values would leak into the next test.
        services::globals().kontaktnev_exists = false;
        services::globals().kontaktnev.clear();
    }

    // Inserts the row and returns the customer_id the database gave it. City, postal code, contact
    // and phone are the same for every customer, so tests must not tell rows apart by them.
    int add(const customer_row &r)
    {
        auto nullable = [](int v) { return v < 0 ? Value() : Value(v); };
        return static_cast<int>(
            db.conn()
                .query(QStringLiteral("INSERT INTO customer (name, city, postal_code, street, contact, phone, active, q47, "
                                      "last_activity_date, old_id, expense_incuring_id) "
                                      "VALUES (?, 'Veszprém', 8200, ?, 'Kapcsolat', '1', ?, ?, ?, ?, ?) RETURNING customer_id"),
                       {Value(r.name), Value(r.street), nullable(r.active), nullable(r.q47),
                        r.minutes_ago < 0 ? Value() : Value(base.addSecs(-60 * r.minutes_ago)), Value(r.old_id),
                        r.expense_incuring_id ? Value(r.expense_incuring_id) : Value()})
                .scalar()
                .to_int());
    }
    void contact(int customer_id, const QString &name)
    {
        db.conn().execute(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, ?)"),
                          {Value(customer_id), Value(name)});
    }
    // 60 active ordinary customers (the later the number the more recent), 3 of
    // the instant line and 2 inactive ones.
    void standard_set()
    {
        // ÜGYFÉL 01 is 999 minutes old and ÜGYFÉL 60 only 940. Even numbers get a NULL active and
        // multiples of three a NULL q47, so a load that did not count NULL as active and as
        // ordinary would list fewer than 60.
        for (int i = 1; i <= 60; ++i)
            add({QStringLiteral("ÜGYFÉL %1").arg(i, 2, 10, QChar(u'0')), 1000 - i, i % 2 ? 1 : -1, i % 3 ? 0 : -1});
        // At 5001 to 5003 minutes these are older than each ordinary customer, so a list of both
        // kinds still begins with ÜGYFÉL 60, and AZONNALI 1 leads its own line.
        for (int i = 1; i <= 3; ++i)
            add({QStringLiteral("AZONNALI %1").arg(i), 5000 + i, 1, 1});
        // The two inactive ones are the most recent of all: if the filter let them in, they would
        // head the list and be noticed even under the limit of 50.
        add({QStringLiteral("INAKTÍV 1"), 1, 0, 0});
        add({QStringLiteral("INAKTÍV 2"), 2, 0, -1});
    }
    bool customer_open() const { return session.used(QStringLiteral("cCustomer")); }
    // Reads the table itself, not the loaded list, which no longer holds a customer once it is
    // inactive.
    Value active_of(int id)
    {
        return db.conn().query(QStringLiteral("SELECT active FROM customer WHERE customer_id = ?"), {Value(id)}).scalar();
    }
};

// Gives one column of the visible rows in the cursor's own order, so a comparison checks the
// sorting as well as the content. Values are trimmed, so blanks at their ends do not count.
QStringList column_of(core::Cursor *c, const char *column)
{
    QStringList out;
    // Without a cursor the result is empty, and the caller's comparison fails instead of the test
    // crashing.
    if (!c)
        return out;
    const int i = c->column_index(QString::fromLatin1(column));
    for (int recno : c->visible_rows())
        out << c->value(recno, i).to_text().trimmed();
    return out;
}

} // namespace

class test_ugyfel_v : public QObject {
    Q_OBJECT
private:
    // A member, so that the directory lives as long as the test object and the store file's path
    // stays valid through all tests.
    QTemporaryDir grids_;

private Q_SLOTS:
    // Runs once before the first test, so the grids of the forms keep their store in the temporary
    // directory and not among a user's settings.
    void initTestCase() { ui::list_grid::set_store_file(grids_.filePath(QStringLiteral("grids.ini"))); }

    void the_first_load_offers_the_customers_of_its_line_data()
    {
        QTest::addColumn<bool>("azonnali");
        QTest::addColumn<bool>("osszes");
        QTest::addColumn<QString>("top");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("status");
        const QString last50 = QStringLiteral("Ha nem írsz be szűrést, akkor most csak az utolsó 50 aktív ügyfeled nevét látod.");
        // 60 ordinary customers qualify, the built-in limit cuts them to 50, and the notice tells
        // the user so.
        QTest::newRow("no arguments") << false << false << QString() << 50 << "ÜGYFÉL 60" << last50;
        // A limit of the caller's own replaces the 50 and also drops the notice: all 60 fit under
        // 100.
        QTest::newRow("own limit") << false << false << "TOP 100" << 60 << "ÜGYFÉL 60" << QString();
        QTest::newRow("instant line") << true << false << QString() << 3 << "AZONNALI 1" << last50;
        // The keyword is taken in lower case too; 60 ordinary and 3 instant customers make 63.
        QTest::newRow("both kinds") << false << true << "top 100" << 63 << "ÜGYFÉL 60" << QString();
        // With both flags set osszes decides: 63 rows, not the 3 that azonnali alone would give.
        QTest::newRow("both kinds, azonnali aside") << true << true << "TOP 100" << 63 << "ÜGYFÉL 60" << QString();
        // A number without the word TOP is not taken as a limit, so the result is the same as with
        // no arguments.
        QTest::newRow("a limit that is none") << false << false << "100" << 50 << "ÜGYFÉL 60" << last50;
    }
    void the_first_load_offers_the_customers_of_its_line()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, azonnali);
        QFETCH(bool, osszes);
        QFETCH(QString, top);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, status);
        chooser_fixture f;
        f.standard_set();
        test::scripted_messages msgs;
        // The options go by position: the caller's condition, the limit, azonnali, osszes.
        ugyfel_v_rules rules(f.ca, {std::nullopt, top, azonnali, osszes});
        rules.init();
        const QStringList names = column_of(rules.list(), "name");
        QCOMPARE(names.size(), rows);
        QCOMPARE(names.front(), first);
        QVERIFY(!names.join(u',').contains(QStringLiteral("INAKTÍV")));
        // Either flag brings in all three instant customers; with neither there must be none.
        QCOMPARE(names.filter(QStringLiteral("AZONNALI")).size(), azonnali || osszes ? 3 : 0);
        QCOMPARE(rules.status(), status);
        // the most recent activity first, as the server returned the rows
        if (!azonnali || osszes)
            QCOMPARE(names.at(1), QStringLiteral("ÜGYFÉL 59"));
    }

    void the_customer_cursor_is_closed_at_both_ends_data()
    {
        QTest::addColumn<bool>("open_before");
        QTest::newRow("open before") << true;
        QTest::newRow("closed before") << false;
    }
    void the_customer_cursor_is_closed_at_both_ends()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, open_before);
        chooser_fixture f;
        f.standard_set();
        test::scripted_messages msgs;
        if (open_before) {
            // Leaves the shared customer cursor open on a single row, as a caller might; init()
            // has to load its own rows in place of it.
            f.ca.open_customer(db::filter("where customer_id = ?", {Value(1)}));
            QVERIFY(f.customer_open());
        }
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        QCOMPARE(rules.count(), 50);  // not the caller's one row
        // The cursor ends up closed in both cases: the caller's earlier one is not reopened.
        rules.close();
        QVERIFY(!f.customer_open());
    }

    // The loads take only the list's and the rules' columns of the wide customer
    // rows, yet list the same customers in the same order with the same values
    // as a wide query: every column of every row, read from the list.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // The rows mix each state the filter must tell apart: customer 14 is inactive, 7 has a
        // NULL active, 5 is of the instant line, 15 has a NULL q47. 21 inactive and 40 instant
        // ones, 3 of them both, leave 242 of the 300 to list. The activity times all differ, so
        // the expected order has no ties.
        for (int i = 1; i <= 300; ++i) {
            const int id = f.add({QStringLiteral("ÜGYFÉL %1").arg(i, 3, 10, QChar(u'0')), i, i % 7 ? 1 : (i % 2 ? 0 : -1),
                                  i % 5 ? 0 : (i % 3 ? 1 : -1), QStringLiteral("FŐ UTCA %1.").arg(i % 9), 0, i % 4 ? 0 : i - 1});
            // Emails and notes differ from row to row, so a detail column read from the wrong
            // customer shows up in the comparison.
            f.db.conn().execute(QStringLiteral("UPDATE customer SET email = ?, note1 = ?, tariff_id = ? WHERE customer_id = ?"),
                                {Value(QStringLiteral("u%1@pelda.hu").arg(i)), Value(QStringLiteral("Megjegyzés %1").arg(i)),
                                 Value(i % 3), Value(id)});
        }
        test::scripted_messages msgs;
        // The limit is above the 300 rows, so it cuts nothing and the wide query needs none.
        ugyfel_v_rules rules(f.ca, {std::nullopt, QStringLiteral("TOP 400"), false, false});
        rules.init();
        // Makes sure the load really was a narrow one; otherwise the comparison below would prove
        // nothing.
        QVERIFY(!f.ca.holder(QStringLiteral("customer"))->narrow_columns().empty());
        // The chooser's own filter written out by hand. It has to be kept in step with the
        // conditions the rules use.
        const db::result_set wide = f.db.conn().query(
            QStringLiteral("SELECT * FROM customer WHERE (active = 1 OR active IS NULL) AND (q47 IS NULL OR q47 = 0) "
                           "ORDER BY last_activity_date DESC"));
        QVERIFY(wide.rows.size() > 150);
        test::compare_with_wide(*rules.list(), wide, QStringLiteral("customer_id"), true);
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;
        // a street search, listed by name
        QCOMPARE(rules.search_street(QStringLiteral("FŐ UTCA 3")), search_result::found);
        const db::result_set street = f.db.conn().query(
            QStringLiteral("SELECT * FROM customer WHERE (active = 1 OR active IS NULL) AND (q47 IS NULL OR q47 = 0) "
                           "AND street LIKE 'FŐ UTCA 3%' ORDER BY name"));
        // Street number 3 belongs to the customers with i % 9 == 3, 34 in all; 84 and 210 are
        // inactive, which leaves 32.
        QVERIFY(street.rows.size() > 10);
        test::compare_with_wide(*rules.list(), street, QStringLiteral("customer_id"), true);
    }

    // A column the loads leave out is there for the highlighted customer and
    // follows the highlight to another row.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int a = f.add({QStringLiteral("ALFA"), 10});
        const int b = f.add({QStringLiteral("BÉTA"), 5});
        f.db.conn().execute(QStringLiteral("UPDATE customer SET email = 'alfa@pelda.hu' WHERE customer_id = ?"), {Value(a)});
        f.db.conn().execute(QStringLiteral("UPDATE customer SET email = 'beta@pelda.hu' WHERE customer_id = ?"), {Value(b)});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        const auto &loaded = f.ca.holder(QStringLiteral("customer"))->narrow_columns();
        // If email were among the loaded columns, the checks below would pass without any detail
        // being fetched.
        QVERIFY(std::find(loaded.begin(), loaded.end(), QStringLiteral("email")) == loaded.end());
        core::Cursor &c = *rules.list();
        // BÉTA was active 5 minutes ago and ALFA 10, so the list opens on BÉTA.
        QCOMPARE(c.get(QStringLiteral("customer_id")).to_int(), b);
        QCOMPARE(c.get(QStringLiteral("email")).to_text().trimmed(), QStringLiteral("beta@pelda.hu"));
        // The move alone must bring the new row's email; a value kept from BÉTA would fail below.
        c.skip(1);
        QCOMPARE(c.get(QStringLiteral("customer_id")).to_int(), a);
        QCOMPARE(c.get(QStringLiteral("email")).to_text().trimmed(), QStringLiteral("alfa@pelda.hu"));
        rules.close();
    }

    // The opening list's most recently active customers come in an index's
    // order on either backend: the server sorts no customer rows to find them.
    void the_most_recent_come_in_the_order_of_an_index()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // Run on top of the fixture's two tables, so the plan is taken on the schema this call
        // leaves behind.
        server::init_db(f.db.conn());
        f.standard_set();
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        const adapters::table_adapter &a = *f.ca.holder(QStringLiteral("customer"));
        // Asks for the plan of the statement the adapter holds after the load, with its
        // parameters, not of a copy in the test, so a change to the rules' query is checked too.
        const QString plan = test::plan_of(f.db.conn(), a.statement(), a.statement_params());
        QVERIFY2(!test::plan_sorts(plan), qPrintable(plan));
    }

    void a_caller_condition_takes_the_first_names()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // CÉZÁR is more recent than BÉLA, so finding BÉLA first proves the name order. Each of the
        // other three fails one condition: ANNA by old_id, DÉNES as inactive, ELEK as of the
        // instant line.
        f.add({QStringLiteral("CÉZÁR"), 1, 1, 0, QStringLiteral("A"), 1});
        f.add({QStringLiteral("BÉLA"), 2, -1, -1, QStringLiteral("A"), 1});
        f.add({QStringLiteral("ANNA"), 3, 1, 0, QStringLiteral("A"), 0});
        f.add({QStringLiteral("DÉNES"), 4, 0, 0, QStringLiteral("A"), 1});
        f.add({QStringLiteral("ELEK"), 5, 1, 1, QStringLiteral("A"), 1});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {db::filter("where old_id = ?", {Value(1)})});
        rules.init();
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"BÉLA", "CÉZÁR"}));
        // With a caller's condition the notice speaks of the first 50 customers, not of the last
        // 50 active ones.
        QCOMPARE(rules.status(), QStringLiteral("Ha nem írsz be szűrést, akkor most csak az első 50 ügyfeled nevét látod."));
        // the condition holds in the searches too, the contact search included
        f.contact(3, QStringLiteral("Kiss Péter"));
        // On a fresh database the ids follow the order of insertion, so 3 is ANNA and 2 is BÉLA.
        // Both contacts match, but only BÉLA meets the caller's condition.
        f.contact(2, QStringLiteral("Kiss Pál"));
        // ANNA is ruled out by her old_id. BÉLA has an A at the end and is not found either, since
        // a name search compares from the beginning.
        QCOMPARE(rules.search_name(QStringLiteral("A")), search_result::none);
        QCOMPARE(rules.search_contact(QStringLiteral("KISS")), search_result::found);
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"BÉLA"}));
    }

    void a_name_search_takes_the_most_recent_fifty_in_name_order()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        // names run against activity: the name order is not the activity order
        for (int i = 1; i <= 70; ++i)
            f.add({QStringLiteral("KFT %1").arg(i, 2, 10, QChar(u'0')), i % 2 ? i : 200 - i});
        // The most recent customer of all, which the search must leave out because of its name.
        f.add({QStringLiteral("BT 1"), 0});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        // The text is typed with blanks around it and in lower case; neither may matter.
        QCOMPARE(rules.search_name(QStringLiteral("  kft ")), search_result::found);
        const QStringList names = column_of(rules.list(), "name");
        QCOMPARE(names.size(), 50);
        // The names differ only in their two digits, so the plain sort of Qt and the database's
        // order agree.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        // the fifty most recent: the odd numbers (1 to 69 minutes) and the even
        // ones of 200 - i minutes from 130 on, that is i from 70 down to 42
        QVERIFY(names.contains(QStringLiteral("KFT 69")));
        // The 35 odd numbers and the 15 even ones from 42 to 70 make up the fifty; KFT 40, at 160
        // minutes, is the first one left out.
        QVERIFY(names.contains(QStringLiteral("KFT 42")));
        QVERIFY(!names.contains(QStringLiteral("KFT 40")));
        // The notice belongs to the first load only; after a search it is gone, though the search
        // also stops at 50.
        QCOMPARE(rules.status(), QString());
    }

    void typed_text_matches_only_itself_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // An underscore in a LIKE pattern stands for any one character, so unescaped it would find
        // AXBC as well.
        QTest::newRow("underscore") << "A_B" << QStringList({"A_BC"});
        // An unescaped percent sign would match any ending and bring in 1000 BT.
        QTest::newRow("percent") << "100%" << QStringList({"100% KFT"});
        // PostgreSQL's LIKE takes a backslash as its escape character by default, so left alone it
        // would vanish from the pattern.
        QTest::newRow("backslash") << "C\\D" << QStringList({"C\\D BT"});
        QTest::newRow("quote") << "O'N" << QStringList({"O'NEIL"});
        // Ő must fold to ő, yet stay distinct from O: OSZ BT is not a match.
        QTest::newRow("Hungarian capitals") << "ŐSZ" << QStringList({"Ősz utca Kft."});
    }
    void typed_text_matches_only_itself()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        chooser_fixture f;
        // Each name to be found stands beside a near miss that a careless pattern would also take.
        for (const char *n : {"A_BC", "AXBC", "100% KFT", "1000 BT", "C\\D BT", "CXD BT", "O'NEIL", "Ősz utca Kft.", "OSZ BT"})
            f.add({QString::fromUtf8(n), 1});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        QCOMPARE(rules.search_name(typed), search_result::found);
        QCOMPARE(column_of(rules.list(), "name"), found);
    }

    void the_number_and_street_searches()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int anna = f.add({QStringLiteral("ANNA"), 5, 1, 0, QStringLiteral("Petőfi utca 2."), 0, 7});
        f.add({QStringLiteral("BÉLA"), 1, 1, 0, QStringLiteral("PETŐFI UTCA 1."), 0, 7});
        const int cili = f.add({QStringLiteral("CILI"), 3, 1, 0, QStringLiteral("Kossuth tér 1."), 0, 0});
        const int old = f.add({QStringLiteral("DÓRA"), 3, 0, 0, QStringLiteral("Petőfi utca 3."), 0, 7});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        // 0 is no code: the search is not run and the list keeps its three active customers. A
        // search that runs and finds nothing empties the list instead, as the code of the inactive
        // DÓRA shows below.
        QCOMPARE(rules.search_code(0), search_result::not_run);
        QCOMPARE(rules.count(), 3);  // untouched
        QCOMPARE(rules.search_code(cili), search_result::found);
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"CILI"}));
        QCOMPARE(rules.search_code(old), search_result::none);  // inactive
        QCOMPARE(rules.count(), 0);
        // DÓRA has the same cost bearer but is inactive. BÉLA is the more recent of the two found,
        // so ANNA in front shows the name order.
        QCOMPARE(rules.search_cost_bearer(7), search_result::found);
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"ANNA", "BÉLA"}));
        // The streets are stored in both cases, so the comparison has to fold ő on both sides.
        QCOMPARE(rules.search_street(QStringLiteral("petőfi")), search_result::found);
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"ANNA", "BÉLA"}));
        // Blanks alone count as no text, so the search does not run.
        QCOMPARE(rules.search_street(QStringLiteral("   ")), search_result::not_run);
        QCOMPARE(rules.search_name(QStringLiteral("X")), search_result::none);
        QCOMPARE(rules.count(), 0);
        Q_UNUSED(anna);
    }

    void the_contact_search_data()
    {
        QTest::addColumn<bool>("kontaktnev_exists");
        QTest::newRow("order form open") << true;
        QTest::newRow("no order form") << false;
    }
    void the_contact_search()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, kontaktnev_exists);
        chooser_fixture f;
        const int anna = f.add({QStringLiteral("ANNA"), 5});
        const int dora = f.add({QStringLiteral("DÓRA"), 3, 0});
        const int azon = f.add({QStringLiteral("AZONNALI"), 3, 1, 1});
        f.contact(anna, QStringLiteral("Kovács Ödön"));
        // ANNA has two matching contacts and must still appear once; of the two, this later one is
        // shown.
        f.contact(anna, QStringLiteral("Ödön Kovács"));
        f.contact(dora, QStringLiteral("Nagy Ödön"));
        f.contact(azon, QStringLiteral("Ödön"));
        // Set after the fixture is built, because its constructor puts the flag back to false.
        services::globals().kontaktnev_exists = kontaktnev_exists;
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();

        // Both customers found have the name in second place in a contact, so the text is looked
        // for anywhere in the contact name, unlike in a name search.
        QCOMPARE(rules.search_contact(QStringLiteral("ödön")), search_result::found);
        // one row per customer, the inactive one too, not the instant line's; by name
        QCOMPARE(column_of(rules.list(), "name"), QStringList({"ANNA", "DÓRA"}));
        QCOMPARE(column_of(rules.list(), "contact_name"), QStringList({"Ödön Kovács", "Nagy Ödön"}));
        QVERIFY(msgs.boxes.empty());

        QCOMPARE(rules.search_contact(QStringLiteral("SENKI")), search_result::none);
        QCOMPARE(rules.count(), 0);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Ilyen kapcsolattartó egy ügyfélnél sincs!"));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        // The name that was not found is handed on through the global only while kontaktnev_exists
        // is set; otherwise the global stays empty.
        QCOMPARE(services::globals().kontaktnev, kontaktnev_exists ? QStringLiteral("SENKI") : QString());

        // a query the server refuses counts as no rows
        f.db.conn().execute(QStringLiteral("DROP TABLE customer_contact"));
        // Drops the box of the previous search, so the count below covers this search alone.
        msgs.clear();
        QCOMPARE(rules.search_contact(QStringLiteral("ÖDÖN")), search_result::none);
        QCOMPARE(rules.count(), 0);
        // The refused query reports itself first, and then the usual message for no match follows.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("Ilyen kapcsolattartó egy ügyfélnél sincs!"));
    }

    void inactivation_asks_and_reloads_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("name_box");
        // The second column is the text of the name box. It decides the reload: empty repeats the
        // first load, any text repeats that name search.
        QTest::newRow("no") << false << QString();
        QTest::newRow("yes, first load") << true << QString();
        QTest::newRow("yes, after a name search") << true << QStringLiteral("B");
    }
    void inactivation_asks_and_reloads()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, yes);
        QFETCH(QString, name_box);
        chooser_fixture f;
        f.add({QStringLiteral("ANNA"), 1});
        const int bela = f.add({QStringLiteral("BÉLA"), 2});
        f.add({QStringLiteral("BENŐ"), 3});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        if (!name_box.isEmpty())
            rules.search_name(name_box);
        // The answer has to be waiting before inactivate() is called, since the question is put
        // inside it.
        msgs.script(yes ? answer::yes : answer::no);
        // Returns whether the customer was made inactive, so a No gives false and leaves both
        // table and list alone.
        QCOMPARE(rules.inactivate(Value(bela), name_box), yes);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Inaktiváljam ezt az ügyfelet?"));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(f.active_of(bela).to_int(-1), yes ? 0 : 1);
        // The first list is in activity order, 1, 2 and 3 minutes ago; the second holds only the
        // names beginning with B.
        QStringList expected = name_box.isEmpty() ? QStringList({"ANNA", "BÉLA", "BENŐ"}) : QStringList({"BÉLA", "BENŐ"});
        if (yes)
            expected.removeAll(QStringLiteral("BÉLA"));
        QCOMPARE(column_of(rules.list(), "name"), expected);
    }

    void the_status_line_clears_until_the_highlight_moves()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int anna = f.add({QStringLiteral("ANNA"), 1});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {});
        rules.init();
        QVERIFY(!rules.status().isEmpty());
        // The tick is called by hand, so the test has no timer to wait for.
        rules.status_tick();
        QCOMPARE(rules.status(), QString());
        rules.highlighted(Value(anna));
        QCOMPARE(rules.status(), QStringLiteral("Ügyfélkód: %1").arg(anna));
        rules.status_tick();
        QCOMPARE(rules.status(), QStringLiteral("Ügyfélkód: %1").arg(anna));
        // Once the highlight has put a customer code in the status line, clearing is switched off
        // and further ticks leave the code in place.
        QVERIFY(!rules.status_clearing());
    }

    void choosing_with_the_editor_returns_the_customer()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        const int anna = f.add({QStringLiteral("ANNA"), 1});
        test::scripted_messages msgs;
        ugyfel_v_rules rules(f.ca, {std::nullopt, {}, true, false});
        int edited = 0;
        // open_in_editor starts as true, so the check below also fails if the editor is never
        // called.
        bool editor_azonnali = false, open_in_editor = true;
        // Stands in for the editor and notes what it is given, and whether the customer cursor is
        // still open at that moment: it must be closed before the editor starts.
        rules.open_editor = [&](int id, bool azonnali) {
            edited = id;
            editor_azonnali = azonnali;
            open_in_editor = f.customer_open();
        };
        rules.init();
        // ANNA is not of the instant line that these rules list; the id is taken as the caller
        // gives it, without a look at the list.
        rules.choose_with_edit(Value(anna));
        QCOMPARE(edited, anna);
        QVERIFY(editor_azonnali);
        QVERIFY(!open_in_editor);
        QCOMPARE(rules.result(), anna);
    }

    void the_maintenance_loop_edits_until_cancelled()
    {
        // -1 is the chooser's cancelled result and ends the loop. The 9 behind it must never be
        // asked for, which the count of three calls proves.
        std::vector<int> chosen = {5, 7, -1, 9};
        size_t next = 0;
        std::vector<int> edited;
        customers::customer_maintenance_loop([&] { return chosen[next++]; }, [&](int id) { edited.push_back(id); });
        QCOMPARE(edited, std::vector<int>({5, 7}));
        QCOMPARE(next, size_t(3));
    }

    // The window: searches from the boxes, Delete on the last row, Escape.
    void the_form_main_path()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        f.add({QStringLiteral("ANNA"), 1});
        const int bela = f.add({QStringLiteral("BÉLA"), 2});
        const int beno = f.add({QStringLiteral("BENŐ"), 3});
        test::scripted_messages msgs;
        customers::ugyfel_v_form form(f.ca, {}, false, false);
        form.show();
        // The checks of keys and focus need the window to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Ügyfél választás (SQL)"));
        QCOMPARE(form.statusz->currentMessage(),
                 QStringLiteral("Ha nem írsz be szűrést, akkor most csak az utolsó 50 aktív ügyfeled nevét látod."));
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 3);

        // Enter on 0 in the code box goes to the name box and changes nothing
        form.txtKod->setFocus();
        QTest::keyClicks(form.txtKod, "0");
        QTest::keyClick(form.txtKod, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.txtNev);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 3);

        // The box turns typed letters into capitals as they come.
        QTest::keyClicks(form.txtNev, "b");
        QCOMPARE(form.txtNev->text(), QStringLiteral("B"));
        // Enter runs the search, moves the focus to the list and highlights its first row, which
        // puts that customer's code in the status line.
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 2);
        QCOMPARE(QApplication::focusWidget(), form.lstUgyfelek->view());
        // BÉLA stands before BENŐ because É sorts beside E; by bare character codes BENŐ would
        // come first.
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(bela));

        // Delete on the last row, answered Yes: the new last row is highlighted
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_Down);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(beno));
        // Scripted before the key press, because the question comes up while Delete is being
        // handled.
        msgs.script(answer::yes);
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_Delete);
        QCOMPARE(f.active_of(beno).to_int(-1), 0);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 1);
        QCOMPARE(form.lstUgyfelek->view()->currentIndex().row(), 0);
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Ügyfélkód: %1").arg(bela));

        // Leaving with Escape rejects the dialog, gives -1 as the chosen customer and closes the
        // cursor.
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(form.rules().result(), -1);
        QVERIFY(!f.customer_open());
    }

    // A search box takes no more than the column it is compared with, or the
    // chooser's 50 where the column holds more; the codes take seven digits.
    void the_search_boxes_take_their_columns()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        customers::ugyfel_v_form form(f.ca, {}, false, false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const test::bound_boxes b = test::bound_boxes_of(&form);
        // The helper's findings are compared as whole lists, so a box that becomes too wide is
        // named in the failure.
        QCOMPARE(b.too_wide, QStringList{});
        QCOMPARE(b.bound, (QStringList{"txtKapcsolattarto=customer_contact.contact_name", "txtNev=customer.name", "txtUtca=customer.street"}));
        form.txtNev->setFocus();
        // 60 letters are typed and 50 are kept, in capitals.
        QTest::keyClicks(form.txtNev, QString(60, u'n'));
        QCOMPARE(form.txtNev->text(), QString(50, u'N'));
        form.txtKoltsegviseloKod->setFocus();
        QTest::keyClicks(form.txtKoltsegviseloKod, QStringLiteral("123456789"));
        QCOMPARE(form.txtKoltsegviseloKod->text(), QStringLiteral("1234567"));
        QCOMPARE(form.txtKod->maxLength(), 7);
        form.reject();
    }

    void the_form_chooses_the_highlighted_row()
    {
        PAKRO_NEED_DATABASE();
        chooser_fixture f;
        f.add({QStringLiteral("ANNA"), 1});
        const int bela = f.add({QStringLiteral("BÉLA"), 2});
        test::scripted_messages msgs;
        // With both flags set the button that chooses and edits is hidden, and the contact box has
        // the focus at the start.
        customers::ugyfel_v_form form(f.ca, {}, true, true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.cmdRendbenSzerkeszt->isVisible());
        QCOMPARE(QApplication::focusWidget(), form.txtKapcsolattarto);

        // an empty list: "Rendben" does nothing
        QTest::keyClicks(form.txtNev, "X");
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        QCOMPARE(form.lstUgyfelek->model()->rowCount(), 0);
        // There is no highlighted row to choose, so the window has to stay open.
        form.cmdRendben->click();
        QVERIFY(form.isVisible());

        // Without this the box would hold XB and the search would find nobody.
        form.txtNev->clear();
        QTest::keyClicks(form.txtNev, "B");
        QTest::keyClick(form.txtNev, Qt::Key_Return);
        // Enter in the list chooses the highlighted row: the window closes, the customer's id
        // becomes the result and the cursor is closed.
        QTest::keyClick(form.lstUgyfelek->view(), Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.rules().result(), bela);
        QVERIFY(!f.customer_open());
    }
};

// The forms are widgets, so the tests need the full application object that this macro creates.
QTEST_MAIN(test_ugyfel_v)
#include "test_ugyfel_v.moc"
