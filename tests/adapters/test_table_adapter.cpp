/*
 * Exercises the table adapter from the composed SELECT to saves through one or several
 * connections. An adapter loads its cursor when it is constructed; edits go into the cursor and
 * reach the server through save(), save_compared(), leaving a changed row or releasing the
 * adapter. Most tests create their own database with make_tables() and then check the server by a
 * direct query as well as the cursor, because the two may differ after a refusal or a rollback.
 * Declaration order matters: an adapter must be destroyed before its session and connection.
 */
#include "adapters/party_tables.h"
#include "adapters/table_adapter.h"
#include "db/sqlite_connection.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QTest>
#include <type_traits>

using adapters::table_adapter;
using adapters::table_def;
using core::Value;
namespace type = core::type;

namespace {

// A table whose saves compare the changed columns, as the tariff and claim tables do.
const table_def item = {
    .name = "item",
    .key = {"item_id"},
    .identity = true,
    .match = adapters::match_rule::key_and_changed,
    .build = adapters::variant::builder,
    .columns = {
        {"item_id", type::I, false},
        {"name", type::V(30)},
        {"qty", type::I},
        {"note", type::V(30)},
        {"price", type::N(10, 2)},
    },
};

// The same table saved by key alone.
const table_def item_by_key = [] {
    // Works on a copy, so item keeps its own rule. The new name gives the copy another identity,
    // while source keeps it on the same server table; a row stored through one definition can thus
    // be edited through the other.
    table_def t = item;
    t.name = "item_k";
    t.source = "item";
    t.match = adapters::match_rule::key_only;
    return t;
}();

// item_by_key needs no table of its own, since it reads and writes item.
void make_tables(db::Connection &c)
{
    server::create_tables(c, {&adapters::consignee, &item});
}

// Stores a row and returns the identity the server gave it. The note is "n", and price is not
// named, so it starts as null; the compared save test relies on that null.
int add_item(db::Connection &c, const QString &name, int qty)
{
    return static_cast<int>(
        c.execute("INSERT INTO item (name, qty, note) VALUES (?, ?, ?) RETURNING item_id", {Value(name), Value(qty), Value("n")})
            .new_id.to_int());
}

} // namespace

class test_table_adapter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a filter, a limit and the statement expected from them. Empty text stands for
    // a part that is not used.
    void composition_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("statement");
        QTest::newRow("neither") << "" << "" << "SELECT a, b from t";
        QTest::newRow("limit only") << "" << "TOP 200" << "SELECT TOP 200 a, b from t";
        QTest::newRow("filter only") << "where a = ?" << "" << "SELECT a, b from t where a = ?";
        QTest::newRow("both") << "where a = ? ORDER BY b" << "TOP 5" << "SELECT TOP 5 a, b from t where a = ? ORDER BY b";
    }
    void composition()
    {
        QFETCH(QString, filter);
        QFETCH(QString, limit);
        QFETCH(QString, statement);
        // The limit goes directly behind SELECT and the filter to the end. An unused part must
        // leave no extra blank, since the texts are compared exactly.
        QCOMPARE(table_adapter::compose("a, b from t", filter, limit), statement);
    }

    void select_text_of_a_definition()
    {
        QVERIFY(adapters::consignee.select_text().startsWith("consignee_id, name, city, contact, email,"));
        QVERIFY(adapters::consignee.select_text().endsWith(", ltd, lng from consignee"));
        // The schema has one field per column of the definition, the same 18 that the SELECT
        // reads.
        QCOMPARE(adapters::consignee.schema().size(), 18);
    }

    void ordering_with_row_limit_gives_the_most_recent()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        const QDateTime base(QDate(2012, 1, 1), QTime(8, 0));
        db::in_transaction(t.conn(), [&] {
            // Row i is stamped i minutes after 8:00, so a higher number in the name means a more
            // recent activity.
            for (int i = 0; i < 250; ++i)
                t.conn().execute("INSERT INTO consignee (name, customer_id, last_activity_date) VALUES (?, ?, ?)",
                                 {Value(QStringLiteral("c%1").arg(i)), Value(7), Value(base.addSecs(i * 60))});
        });
        core::DataSession s;
        // The server has to sort before it cuts. Of c0 to c249 the 200 most recent are c249 down
        // to c50; cutting first would return some other 200 rows in the right order.
        table_adapter a(t.conn(), s, adapters::consignee, db::filter("ORDER BY last_activity_date DESC"), "TOP 200");
        // No separate load call is needed: the rows are in the cursor once the constructor
        // returns.
        QCOMPARE(a.cursor().count(), 200);
        a.cursor().go_top();
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("c249"));
        a.cursor().go_bottom();
        // The last of 200 rows counted down from 249 is 249 - 199 = 50.
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("c50"));
    }

    void refused_before_any_sql_data()
    {
        // The number picks an entry of the filters array in the test: 0 is an empty filter, 1 has
        // a marker without a value, and 2 has a value without a marker.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("limit");
        QTest::newRow("limit with a statement") << 0 << "TOP 5; DELETE FROM consignee";
        QTest::newRow("limit keyword") << 0 << "LIMIT 5";
        QTest::newRow("limit not a number") << 0 << "TOP x";
        QTest::newRow("marker without a value") << 1 << "";
        QTest::newRow("value without a marker") << 2 << "";
    }
    void refused_before_any_sql()
    {
        QFETCH(int, which);
        QFETCH(QString, limit);
        // The order of these entries is what the column "which" refers to, so a new filter belongs
        // at the end.
        const db::filter filters[] = {db::filter(), db::filter("where name = ?"),
                                      db::filter("where name = name", {Value("x")})};
        core::DataSession s;
        // The refusal must come before the connection is used: a closed SQLite file would fail otherwise.
        QTemporaryDir dir;
        auto cs = *db::connection_string::parse("Provider=SQLite");
        cs.set("Data Source", dir.filePath("never.db"));
        auto c = db::open(cs);
        try {
            // The constructor itself has to throw. Code after it is reached only if the bad limit
            // or filter was accepted.
            table_adapter a(*c, s, adapters::consignee, filters[which], limit);
            QFAIL("accepted");
        } catch (const db::error &e) {
            // The kind is compared because a database failure would also arrive as a db::error.
            // Only "refused" shows that the check itself stopped the statement.
            QCOMPARE(e.what_kind(), db::error::kind::refused);
        }
        // A refused adapter must not leave a half-made cursor behind under its alias in the
        // session.
        QVERIFY(!s.used("cconsignee"));
    }

    // Typed text can never become a clause: a filter is made of literals only
    // (a separator or a comment in the literal does not compile either).
    void a_clause_is_made_of_literals_only()
    {
        // These conditions are evaluated by the compiler. If one of the constructors became
        // available, the file would no longer build.
        static_assert(!std::is_constructible_v<db::filter, QString>);
        static_assert(!std::is_constructible_v<db::filter, const QString &, std::vector<Value>>);
        static_assert(!std::is_constructible_v<db::clause_text, const char *>);
        static_assert(!std::is_constructible_v<db::clause_text, QString>);
        // Nor through a table definition: its default filter is a clause too.
        static_assert(std::is_same_v<decltype(table_def::default_filter), db::clause_text>);
        db::filter f("where customer_id = ?", {Value(1)});
        // The doubled backslash is C++ notation, so the server sees a single one as the escape
        // character. like_begins() puts it before %, _ and the backslash itself and then adds one
        // unescaped % as the wildcard.
        f.and_where("name like ? escape '\\'", {Value(db::like_begins("100%_a\\"))});
        QCOMPARE(f.clause(), QStringLiteral("where customer_id = ? and name like ? escape '\\'"));
        QCOMPARE(f.params().back().as_text(), QStringLiteral("100\\%\\_a\\\\%"));
        // On an empty filter, and_where() has to open with "where", because a leading "and" would
        // not be valid SQL.
        QCOMPARE(db::filter().and_where("active = 1").clause(), QStringLiteral("where active = 1"));
    }

    void like_patterns_match_only_the_typed_text()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        // The names come in pairs that only an unescaped pattern would confuse: % against 0, _
        // against X, and a backslash against no backslash.
        for (const char *n : {"100% tiszta", "1000 tiszta", "A_BC", "AXBC", "a\\b", "ab"})
            t.conn().execute("INSERT INTO consignee (name, customer_id) VALUES (?, 1)", {Value(QString::fromUtf8(n))});
        // Every count uses a fresh session and adapter, so no cursor from an earlier pattern is
        // reused. The count is taken before both are destroyed.
        const auto count = [&](const QString &pattern) {
            core::DataSession s;
            table_adapter a(t.conn(), s, adapters::consignee,
                            db::filter("where name like ? escape '\\'", {Value(pattern)}));
            return a.cursor().count();
        };
        // Unescaped, the pattern 100%% would match "1000 tiszta" as well and give 2.
        QCOMPARE(count(db::like_begins("100%")), 1);
        // An unescaped underscore stands for any character, so AXBC would be counted too.
        QCOMPARE(count(db::like_begins("A_B")), 1);
        QCOMPARE(count(db::like_contains("_")), 1);
        QCOMPARE(count(db::like_begins("a\\")), 1);
        // The control case: a pattern without special characters still finds both rows that
        // contain the word.
        QCOMPARE(count(db::like_contains("tiszta")), 2);
    }

    void bound_filter_values_are_literal_text()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        // The quote would end a string literal and the dashes would start a comment if the value
        // were pasted into the statement. As a bound value it is compared as it stands.
        const QString nasty = QStringLiteral("O'Hara; -- DROP");
        t.conn().execute("INSERT INTO consignee (name, customer_id) VALUES (?, 1)", {Value(nasty)});
        t.conn().execute("INSERT INTO consignee (name, customer_id) VALUES (?, 1)", {Value("other")});
        core::DataSession s;
        table_adapter a(t.conn(), s, adapters::consignee, db::filter("where name = ?", {Value(nasty)}));
        QCOMPARE(a.cursor().count(), 1);
        a.cursor().set("city", Value("Pécs"));
        QVERIFY(a.save(true, true));
        // Of the two rows only one may still lack a city. A result of 0 would mean that the save
        // had also updated the other row.
        QCOMPARE(t.conn().query("SELECT count(*) FROM consignee WHERE city IS NULL").scalar().to_int(), 1);
    }

    void two_workstations_and_the_match_rules()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        auto other = t.connect();
        const int id = add_item(t.conn(), "alma", 1);
        core::DataSession sa, sb;
        const db::filter by_id("where item_id = ?", {Value(id)});
        // Both adapters load before either saves, so both remember "alma" as the old name. That is
        // what creates the conflict.
        table_adapter a(t.conn(), sa, item, by_id);
        table_adapter b(*other, sb, item, by_id);
        b.cursor().set("name", Value("körte"));
        b.cursor().set("note", Value("B"));
        QVERIFY(b.save());

        // A compares the old value of the column it changed: B changed it meanwhile.
        a.cursor().set("name", Value("szilva"));
        QVERIFY(!a.save(true, false));
        QVERIFY(!a.last_error().isEmpty());
        // A refused save leaves the typed value in the cursor, so the user can decide to force it
        // or give it up.
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("szilva"));
        QCOMPARE(t.conn().query("SELECT name FROM item").scalar().as_text(), QStringLiteral("körte"));

        // Forced: A's column overwrites, B's other column stays as B wrote it.
        QVERIFY(a.save(true, true));
        const auto r = t.conn().query("SELECT name, note FROM item WHERE item_id = ?", {Value(id)});
        QCOMPARE(r.rows[0][0].as_text(), QStringLiteral("szilva"));
        QCOMPARE(r.rows[0][1].as_text(), QStringLiteral("B"));

        // The key-only rule does not compare: an unforced save goes through.
        core::DataSession sk;
        table_adapter k(t.conn(), sk, item_by_key, by_id);
        // This change comes after k has loaded the old quantity 1, and under a comparing rule it
        // would block the save below.
        other->execute("UPDATE item SET qty = 5 WHERE item_id = ?", {Value(id)});
        k.cursor().set("qty", Value(6));
        QVERIFY(k.save(true, false));
        // The 5 of the other workstation is replaced by 6 without any notice, which is the price
        // of saving by key alone.
        QCOMPARE(t.conn().query("SELECT qty FROM item").scalar().to_int(), 6);
    }

    void a_compared_save_of_a_key_only_table()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        auto other = t.connect();
        const int id = add_item(t.conn(), "alma", 1);
        core::DataSession sa;
        // The definition says key_only, so any comparison seen below comes from save_compared()
        // and not from the definition's rule.
        table_adapter a(t.conn(), sa, item_by_key, db::filter("where item_id = ?", {Value(id)}));

        // Another workstation changed a column this save does not touch: both stand.
        other->execute("UPDATE item SET qty = 5 WHERE item_id = ?", {Value(id)});
        a.cursor().set("note", Value("A"));
        // The UPDATE names only the changed column. That is why the quantity 5 is still there when
        // it is read near the end of this test.
        QVERIFY(a.save_compared(false));

        // It changed one this save changes: refused, nothing stored, the edit kept.
        other->execute("UPDATE item SET name = 'körte' WHERE item_id = ?", {Value(id)});
        a.cursor().set("name", Value("szilva"));
        a.cursor().set("note", Value("A2"));
        QVERIFY(!a.save_compared(false));
        // The message has to tell the user that another workstation caused the refusal.
        QVERIFY(a.last_error().contains(QStringLiteral("másik munkaállomás")));
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("szilva"));
        auto r = t.conn().query("SELECT name, qty, note FROM item WHERE item_id = ?", {Value(id)});
        QCOMPARE(r.rows[0][0].as_text(), QStringLiteral("körte"));
        // The note is still "A", not "A2". Nobody else touched that column, but the refusal of the
        // name holds back the whole row.
        QCOMPARE(r.rows[0][2].as_text(), QStringLiteral("A"));

        // ... unless the server holds the value being written already; a null loaded value compares too.
        other->execute("UPDATE item SET name = 'szilva', price = 12.5 WHERE item_id = ?", {Value(id)});
        // The price was loaded as null and the server now has 12.5. The save passes because 1250
        // with two places is 12.50, the same number as the one stored, and the name likewise
        // equals the server's.
        a.cursor().set("price", Value(core::Decimal(1250, 2)));
        QVERIFY(a.save_compared(false));
        r = t.conn().query("SELECT name, qty, note, price FROM item WHERE item_id = ?", {Value(id)});
        QCOMPARE(r.rows[0][0].as_text(), QStringLiteral("szilva"));
        QCOMPARE(r.rows[0][1].to_int(), 5);
        QCOMPARE(r.rows[0][2].as_text(), QStringLiteral("A2"));
        QCOMPARE(r.rows[0][3].to_decimal(), core::Decimal(125, 1));

        // The row deleted meanwhile: refused.
        other->execute("DELETE FROM item WHERE item_id = ?", {Value(id)});
        a.cursor().set("qty", Value(9));
        // A deleted row matches no condition, and an UPDATE that hits no row has to count as a
        // failure and not as a success without effect.
        QVERIFY(!a.save_compared(false));
    }

    void appended_rows_learn_their_identity_and_update_later()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        add_item(t.conn(), "first", 1);
        core::DataSession s;
        table_adapter a(t.conn(), s, item);
        a.cursor().append_blank();
        a.cursor().set("name", Value("új"));
        // The text has three decimals and the column two, so 412.565 has to be stored as 412.57.
        a.cursor().set("price", Value("412.565"));
        QVERIFY(a.cursor().get("item_id").is_null());
        QVERIFY2(a.save(), qPrintable(a.last_error()));
        // The save brings the identity back into the cursor. Without it the next save would have
        // no key for its WHERE.
        const Value id = a.cursor().get("item_id");
        QVERIFY(!id.is_null());
        QCOMPARE(t.conn().query("SELECT name, price FROM item WHERE item_id = ?", {id}).rows[0][1].as_decimal().to_string(),
                 QStringLiteral("412.57"));
        a.cursor().set("qty", Value(3));
        QVERIFY2(a.save(), qPrintable(a.last_error()));
        // Two rows are "first" and the new one. A third would mean that the second save had
        // inserted again and not updated.
        QCOMPARE(t.conn().query("SELECT count(*) FROM item").scalar().to_int(), 2);
        QCOMPARE(t.conn().query("SELECT qty FROM item WHERE item_id = ?", {id}).scalar().to_int(), 3);

        // Deleting it removes the stored row.
        a.cursor().delete_current();
        // delete_current() only marks the row in the cursor. The DELETE is sent by the save.
        QVERIFY(a.save());
        QCOMPARE(t.conn().query("SELECT count(*) FROM item").scalar().to_int(), 1);
    }

    void refresh_sees_rows_that_others_inserted()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        auto other = t.connect();
        core::DataSession s;
        // An empty result is not an error: the adapter still has a cursor, with no rows.
        table_adapter a(t.conn(), s, item, db::filter("where qty >= ?", {Value(2)}));
        QCOMPARE(a.cursor().count(), 0);
        add_item(*other, "wanted", 5);
        add_item(*other, "not wanted", 1);
        // refresh() runs the same filter with the same bound value again. Of the two new rows, 5
        // >= 2 is taken and 1 is not.
        a.refresh();
        QCOMPARE(a.cursor().count(), 1);
        a.cursor().go_top();
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("wanted"));
    }

    void padded_and_exact_types_come_back()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        t.conn().execute("INSERT INTO consignee (name, email, ltd, customer_id) VALUES (?, ?, ?, ?)",
                         {Value("x"), Value("a@b.hu"), Value(*core::Decimal::parse("47.49791234")), Value(1)});
        core::DataSession s;
        table_adapter a(t.conn(), s, adapters::consignee);
        a.cursor().go_top();
        // email is a C(50) column, so the six characters come back followed by 44 blanks. Code
        // that compares such values has to allow for the padding.
        QCOMPARE(a.cursor().get("email").as_text(), QStringLiteral("a@b.hu").leftJustified(50, u' '));
        // The value uses all eight decimals of the column and must return digit for digit, with
        // nothing lost to a binary floating-point step.
        QCOMPARE(a.cursor().get("ltd").as_decimal().to_string(), QStringLiteral("47.49791234"));
    }

    void moving_off_a_changed_row_writes_it()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        add_item(t.conn(), "a", 1);
        add_item(t.conn(), "b", 2);
        {
            core::DataSession s;
            table_adapter a(t.conn(), s, item);
            a.cursor().go_top();
            a.cursor().set("note", Value("moved"));
            // Leaving the row sends its edit at once, without a call of save(). The query below
            // looks at the server while the adapter is still open.
            a.cursor().skip();
            QCOMPARE(t.conn().query("SELECT count(*) FROM item WHERE note = ?", {Value("moved")}).scalar().to_int(), 1);
            // This edit is neither saved nor left by a move, so only the release at the closing
            // brace can write it.
            a.cursor().set("note", Value("closed"));
        }   // releasing the adapter closes the cursor, which writes the current row
        QCOMPARE(t.conn().query("SELECT count(*) FROM item WHERE note = ?", {Value("closed")}).scalar().to_int(), 1);
    }

    void a_failing_save_keeps_every_edit_and_stores_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        const int id1 = add_item(t.conn(), "a", 1);
        add_item(t.conn(), "b", 2);
        core::DataSession s;
        table_adapter a(t.conn(), s, item_by_key);
        a.cursor().go_top();
        a.cursor().set("qty", Value(10));
        // The move already writes the 10 of the first row, so only the second row's edit is
        // pending when save() runs below.
        a.cursor().skip();
        // The second row is gone on the server: the save fails as a whole.
        t.conn().execute("DELETE FROM item WHERE item_id <> ?", {Value(id1)});
        a.cursor().set("qty", Value(20));
        // Forcing drops the comparison of old values, but the row still has to exist. The UPDATE
        // finds no row for the key, and the save fails.
        QVERIFY(!a.save(true, true));
        QCOMPARE(t.conn().query("SELECT qty FROM item WHERE item_id = ?", {Value(id1)}).scalar().to_int(), 10);
        // The cursor still stands on the row that could not be saved, and its edit is intact.
        QCOMPARE(a.cursor().get("qty").as_int(), 20);
    }

    void a_failed_automatic_write_is_told_and_keeps_the_edit()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        const int id = add_item(t.conn(), "a", 1);
        add_item(t.conn(), "b", 2);
        auto other = t.connect();
        core::DataSession s;
        // Declared outside the block because releasing the adapter adds a message that is checked
        // afterwards.
        QStringList told;
        {
            table_adapter a(t.conn(), s, item);
            // An automatic write has no return value that a caller could test, so its failure is
            // reported through this callback, with table and message joined by a bar.
            a.write_failed = [&](const QString &table, const QString &message) { told << table + u'|' + message; };
            // With no order set, go_top() lands on row 0, the number that pending_rows() and
            // value() use below.
            a.cursor().set_order({});
            a.cursor().go_top();
            a.cursor().set("name", Value("mine"));
            // Another workstation changed the compared column: leaving the row cannot write it.
            other->execute("UPDATE item SET name = ? WHERE item_id = ?", {Value("theirs"), Value(id)});
            a.cursor().skip();
            QCOMPARE(told.size(), 1);
            // The prefix "item|" has five characters, so a longer text proves that the message
            // part is not empty.
            QVERIFY(told[0].startsWith("item|") && told[0].size() > 5);
            QCOMPARE(a.cursor().pending_rows(), std::vector<int>{0});
            // Row 0, column 1 is the name. It is read by position because the cursor has moved on
            // to another row.
            QCOMPARE(a.cursor().value(0, 1).as_text(), QStringLiteral("mine"));

            // Closing cannot write it either: the cursor stays, with the edit, for a
            // retry; the same refusal of the same edit is not told again.
            a.cursor().go_top();
            // The session refuses to close a cursor whose edit cannot be written, and returns
            // false.
            QVERIFY(!s.close(a.alias()));
            QCOMPARE(told.size(), 1);
            QVERIFY(a.has_cursor());
            QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("mine"));
            // The forced save replaces "theirs" with "mine". From here on "mine" is also the old
            // value against which the next edit is compared.
            QVERIFY(a.save(true, true));   // the retry
            QCOMPARE(t.conn().query("SELECT name FROM item WHERE item_id = ?", {Value(id)}).scalar().as_text(), QStringLiteral("mine"));

            // The adapter's release closes it all the same, after telling.
            a.cursor().set("name", Value("late"));
            other->execute("UPDATE item SET name = ? WHERE item_id = ?", {Value("again"), Value(id)});
        }
        QCOMPARE(told.size(), 2);  // a new edit refused is told afresh
        // Destruction cannot be refused, so here the cursor is gone although the last edit was
        // never stored.
        QVERIFY(!s.used("citem"));
    }

    // Inside a unit of work the server may still lose what a save wrote: the rows
    // are the cursor's saved state only when the outermost unit commits.
    void a_rolled_back_unit_gives_the_rows_back_data()
    {
        // The ending selects how the unit is finished, and kept says whether the server has the
        // changes afterwards.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("kept");
        QTest::newRow("rollback") << "rollback" << false;
        QTest::newRow("nested, the outer rolls back") << "nested" << false;
        QTest::newRow("a later step of the unit fails") << "doomed" << false;
        QTest::newRow("commit") << "commit" << true;
    }
    void a_rolled_back_unit_gives_the_rows_back()
    {
        QFETCH(QString, ending);
        QFETCH(bool, kept);
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        const int changed_id = add_item(t.conn(), "changed", 1);
        const int deleted_id = add_item(t.conn(), "deleted", 2);
        db::Connection &c = t.conn();
        core::DataSession s;
        table_adapter a(c, s, item);
        core::Cursor &cur = a.cursor();
        // Without this, each skip below would write the row it leaves. Holding the writes collects
        // a change, a deletion and an insertion that are all pending when the unit begins.
        cur.hold_writes(true);
        cur.set_order({});
        cur.go_top();
        cur.set("qty", Value(10));
        cur.skip();
        cur.delete_current();
        cur.append_blank();
        cur.set("name", Value("new"));
        // Remembered because the later checks address the new row by its number, when the cursor
        // may stand elsewhere.
        const int appended = cur.recno();

        c.begin();
        if (ending == u"nested")
            c.begin();
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
        // Within the unit the cursor treats the rows as saved, since the statements did succeed.
        // Only the end of the unit shows whether that holds.
        QVERIFY(!cur.has_pending());
        QVERIFY(!cur.value(appended, 0).is_null());   // the unit sees the new row's key
        // Edited again inside the unit: the later edit is kept whatever the outcome.
        cur.go_to(appended);
        cur.set("note", Value("later"));
        QVERIFY(a.save(true, true));
        if (ending == u"commit") {
            c.commit();
        } else if (ending == u"nested") {
            // This ends only the inner level. The outer rollback that follows takes the work back
            // all the same, so the cursor must not treat the first commit as final.
            c.commit();
            c.rollback();
        } else if (ending == u"doomed") {
            // The failing step runs as a nested unit and swallowing its exception does not repair
            // the outer one: the commit below throws as well and leaves no transaction open.
            QVERIFY_THROWS_EXCEPTION(db::error, db::in_transaction(c, [&] { c.execute("INSERT INTO nosuch VALUES (1)"); }));
            QVERIFY_THROWS_EXCEPTION(db::error, c.commit());
        } else {
            c.rollback();
        }
        QVERIFY(!c.in_transaction());

        QCOMPARE(c.query("SELECT count(*) FROM item WHERE name = ?", {Value("new")}).scalar().to_int(), kept ? 1 : 0);
        QCOMPARE(c.query("SELECT count(*) FROM item WHERE item_id = ?", {Value(deleted_id)}).scalar().to_int(), kept ? 0 : 1);
        if (kept) {
            QVERIFY(!cur.has_pending());
            // The note is looked up by the key held in the cursor, which shows that this key is
            // the one the server kept.
            QCOMPARE(c.query("SELECT note FROM item WHERE item_id = ?", {cur.value(appended, 0)}).scalar().as_text(),
                     QStringLiteral("later"));
            return;
        }
        // Pending again as before the unit, with every edit, and no key the server lacks.
        QCOMPARE(cur.pending_rows(), (std::vector<int>{0, 1, appended}));
        QCOMPARE(cur.state(0), core::Cursor::row_state::modified);
        // Column 2 is the quantity. Its old value must be the loaded 1 and not the 10 that was
        // rolled back, or the next compared save would be refused.
        QCOMPARE(cur.old_value(0, 2).to_int(), 1);
        QCOMPARE(cur.state(1), core::Cursor::row_state::deleted);
        QCOMPARE(cur.state(appended), core::Cursor::row_state::appended);
        // The key assigned inside the unit no longer exists on the server. Keeping it would turn
        // the next save into an UPDATE of a missing row.
        QVERIFY(cur.value(appended, 0).is_null());
        QCOMPARE(cur.value(appended, 3).as_text(), QStringLiteral("later"));
        // Three rows less the one marked as deleted.
        QCOMPARE(cur.count(), 2);

        // A later save stores them all.
        QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
        QCOMPARE(c.query("SELECT qty FROM item WHERE item_id = ?", {Value(changed_id)}).scalar().to_int(), 10);
        QCOMPARE(c.query("SELECT count(*) FROM item WHERE item_id = ?", {Value(deleted_id)}).scalar().to_int(), 0);
        QCOMPARE(c.query("SELECT note FROM item WHERE name = ?", {Value("new")}).scalar().as_text(), QStringLiteral("later"));
        QVERIFY(!cur.value(appended, 0).is_null());
    }

    void a_lost_connection_fails_the_save_and_keeps_edits()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_tables(t.conn());
        const int id = add_item(t.conn(), "a", 1);
        // The adapter gets a connection of its own, so that breaking it does not touch the one
        // that belongs to the test database.
        auto mine = t.connect();
        auto other = t.connect();
        core::DataSession s;
        table_adapter a(*mine, s, item, db::filter("where item_id = ?", {Value(id)}));
        a.cursor().set("name", Value("edited"));
        // PostgreSQL can end the session of another connection, so the connection is really lost.
        // SQLite has no server process, so there the save is made to fail by a lock held
        // elsewhere.
        if (t.backend() == db::backend::postgres) {
            const int pid = mine->query("SELECT pg_backend_pid()").scalar().to_int();
            other->query("SELECT pg_terminate_backend(?)", {Value(pid)});
        } else {
            // The short timeout makes the save give up after 100 ms. The cast is valid because
            // this branch runs for SQLite connections.
            static_cast<db::sqlite_connection &>(*mine).set_busy_timeout(100);
            other->begin();
            // The open transaction with an uncommitted UPDATE holds SQLite's write lock, and it
            // has to stay open until the save has failed.
            other->execute("UPDATE item SET qty = 2");
        }
        QVERIFY(!a.save());
        QVERIFY2(!a.last_error().isEmpty(), "the server's message is kept");
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("edited"));
        // The row must still count as unsaved, otherwise a later attempt would skip it and the
        // edit would be lost.
        QVERIFY(a.cursor().has_pending());
        // Releases the write lock only after the checks. PostgreSQL has no open transaction on
        // this connection to end.
        if (t.backend() == db::backend::sqlite)
            other->rollback();
        a.detach();   // nothing more to write over a dead connection
    }
};

// The slots are defined inside the class, but Q_OBJECT in a .cpp file still needs its generated
// .moc file included below.
QTEST_GUILESS_MAIN(test_table_adapter)
#include "test_table_adapter.moc"
