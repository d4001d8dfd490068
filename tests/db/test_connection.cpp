/*
 * Checks that a database connection behaves the same on each backend: exact decimals, text widths,
 * case folding, bound values, transactions, procedures and kept statements. Nearly every test
 * opens its own test_database, has make_table() create the money table, runs statements through
 * the connection and reads the result back with a query. Transactions are counted in levels, where
 * an inner failure dooms the outer level unless a savepoint lies between. Procedures are C++
 * functions registered under a name and then called through a connection.
 */
#include "db/connection.h"
#include "db/procedures.h"
#include "support/test_database.h"

#include <QElapsedTimer>

#include <QTest>

using core::Decimal;
using core::Value;

class test_connection : public QObject {
    Q_OBJECT
private:
    // Creates the table the tests share, with four columns in the order id, amount, coord, name.
    // The test of kept statements relies on that count and on name being the last.
    static void make_table(db::Connection &c)
    {
        const bool pg = c.kind() == db::backend::postgres;
        // PostgreSQL enforces the length of a VARCHAR by itself; the other backend gets a CHECK to
        // the same effect, so too long a text fails on both.
        c.execute_script(QStringLiteral("CREATE TABLE money (id INTEGER PRIMARY KEY, amount NUMERIC(10,2), coord NUMERIC(10,8), "
                                        "name VARCHAR(20)%1)")
                             .arg(pg ? "" : " CHECK (length(name) <= 20)"));
    }

private Q_SLOTS:
    void decimals_stay_exact()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        // The amounts are parsed from text, since 0.1 and 0.2 have no exact binary form and would
        // bring their error into the sum.
        c.execute("INSERT INTO money (id, amount) VALUES (?, ?)", {Value(1), Value(*Decimal::parse("0.1"))});
        c.execute("INSERT INTO money (id, amount) VALUES (?, ?)", {Value(2), Value(*Decimal::parse("0.2"))});
        const auto sum = c.query("SELECT sum(amount) FROM money").scalar();
        QCOMPARE(sum.to_decimal().rounded(2).to_string(), QStringLiteral("0.30"));
        // One rounding rule on both: a half away from zero.
        c.execute("INSERT INTO money (id, amount, coord) VALUES (?, ?, ?)",
                  {Value(3), Value(*Decimal::parse("412.565")), Value(*Decimal::parse("47.12345678"))});
        // 412.565 does not fit two decimals and becomes 412.57, while the eight decimals of coord
        // come back unchanged.
        const auto r = c.query("SELECT amount, coord FROM money WHERE id = ?", {Value(3)});
        QCOMPARE(r.rows[0][0].as_decimal().to_string(), QStringLiteral("412.57"));
        QCOMPARE(r.rows[0][1].as_decimal().to_string(), QStringLiteral("47.12345678"));
        // 0.20 and 412.57 are above the limit and 0.10 is not, so two rows count.
        const auto big = c.query("SELECT count(*) FROM money WHERE amount > ?", {Value(*Decimal::parse("0.15"))});
        QCOMPARE(big.scalar().to_int(), 2);
    }

    void text_width_holds_on_both()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        // Twenty characters but more bytes in UTF-8, so a width counted in bytes would refuse it.
        const QString twenty = QString::fromUtf8("árvíztűrő tükörfúróg");
        QCOMPARE(twenty.size(), 20);
        c.execute("INSERT INTO money (id, name) VALUES (?, ?)", {Value(1), Value(twenty)});
        QCOMPARE(c.query("SELECT name FROM money").scalar().as_text(), twenty);
        // The 21st character must raise an error; cutting the text silently would lose data.
        QVERIFY_THROWS_EXCEPTION(db::error, c.execute("INSERT INTO money (id, name) VALUES (?, ?)", {Value(2), Value(twenty + u'x')}));
    }

    void case_folding_searches_handle_hungarian_letters()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        c.execute("INSERT INTO money (id, name) VALUES (1, ?)", {Value(QString::fromUtf8("Őrült Ügyfél Kft"))});
        c.execute("INSERT INTO money (id, name) VALUES (2, ?)", {Value("Other")});
        // The pattern is in capitals and the stored name in mixed case. Lower-casing only the
        // ASCII letters would leave Ü and É different and find nothing.
        const auto r = c.query("SELECT id FROM money WHERE lower(name) LIKE lower(?)", {Value(QString::fromUtf8("%ÜGYFÉL%"))});
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(c.query("SELECT upper(name) FROM money WHERE id = 1").scalar().as_text(), QString::fromUtf8("ŐRÜLT ÜGYFÉL KFT"));
    }

    void bound_values_are_never_sql()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        // Holds a quote, a semicolon and a comment mark, each of which would change the statement
        // if the text were pasted into it.
        const QString nasty = QStringLiteral("O'Br; --x");
        c.execute("INSERT INTO money (id, name) VALUES (1, ?)", {Value(nasty)});
        c.execute("INSERT INTO money (id, name) VALUES (2, ?)", {Value("keep")});
        // Exactly one row has to change: the text is stored and compared as it stands, and the
        // other row keeps its name.
        QCOMPARE(c.execute("UPDATE money SET name = ? WHERE name = ?", {Value("changed"), Value(nasty)}).rows_affected, 1LL);
        QCOMPARE(c.query("SELECT name FROM money WHERE id = 2").scalar().as_text(), QStringLiteral("keep"));
        // One placeholder and no value: the call fails instead of running with something assumed.
        QVERIFY_THROWS_EXCEPTION(db::error, c.query("SELECT id FROM money WHERE id = ?", {}));
    }

    void text_with_a_nul_is_refused_whole_data()
    {
        QTest::addColumn<QString>("sql");
        // place is the index, from 0, of the parameter that gets the NUL; named is what the
        // message must contain to point the user to it.
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("named");
        QTest::newRow("insert") << "INSERT INTO money (id, name) VALUES (?, ?)" << 1 << "name mező";
        QTest::newRow("update") << "UPDATE money SET name = ? WHERE id = ?" << 0 << "name mező";
        QTest::newRow("search") << "SELECT id FROM money WHERE lower(name) LIKE lower(?) AND id <> ?" << 0 << "name mező";
        // Inside coalesce() the parameter is not compared with a column directly, so the message
        // gives its position instead, counted from 1.
        QTest::newRow("compared in a function") << "SELECT count(*) FROM money WHERE coalesce(?, 'x') <> '' AND id > ?" << 0
                                                << "1. paraméter";
    }

    // libpq takes C strings: "a\0' OR 1=1 --" would arrive as "a", a search
    // for "\0x" as an empty one. Both backends refuse such a text before binding.
    void text_with_a_nul_is_refused_whole()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, sql);
        QFETCH(int, place);
        QFETCH(QString, named);
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        c.execute("INSERT INTO money (id, name) VALUES (1, 'kept')");
        // The insert uses id 2, because row 1 exists already: a duplicate key must not be what
        // makes the statement fail. The other statements take 1.
        std::vector<Value> params = {Value(place == 1 ? 2 : 1), Value(1)};
        params[static_cast<size_t>(place)] = Value(QStringLiteral("a") + QChar(0) + QStringLiteral("' OR 1=1 --"));
        try {
            c.execute(sql, params);
            // Reached only if the call did not throw; it ends the test as failed.
            QFAIL("a text with a NUL was bound");
        } catch (const db::error &e) {
            // The kind is checked too, so an error of another sort, such as one of syntax, does
            // not pass for the refusal.
            QCOMPARE(int(e.what_kind()), int(db::error::kind::refused));
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("NUL")), qPrintable(e.message()));
        }
        // The row is unchanged and still alone, so neither the update nor the insert ran with a
        // shortened text.
        QCOMPARE(c.query("SELECT name FROM money").scalar().as_text(), QStringLiteral("kept"));
        QCOMPARE(c.query("SELECT count(*) FROM money").scalar().to_int(), 1);
    }

    void nested_transactions_fail_as_one()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        c.begin();
        c.execute("INSERT INTO money (id) VALUES (1)");
        // A second begin() opens an inner level, not a transaction of its own.
        c.begin();
        c.execute("INSERT INTO money (id) VALUES (2)");
        c.rollback();   // an inner step failed
        // After the inner rollback the outer commit cannot succeed: it throws, and it also ends
        // the transaction, so both rows are gone.
        QVERIFY_THROWS_EXCEPTION(db::error, c.commit());
        QVERIFY(!c.in_transaction());
        QCOMPARE(c.query("SELECT count(*) FROM money").scalar().to_int(), 0);
        // The same nesting through the helper: with no failure, row 3 is there once the outer call
        // returns.
        db::in_transaction(c, [&] {
            db::in_transaction(c, [&] { c.execute("INSERT INTO money (id) VALUES (3)"); });
        });
        QCOMPARE(c.query("SELECT count(*) FROM money").scalar().to_int(), 1);
    }

    // Lines in one transaction, each in a savepoint: a failed statement or a
    // failed inner step takes back its own line only, also on PostgreSQL
    // (whose transaction a failed statement would otherwise abort), and the
    // line's commit says so; the other lines commit together.
    void a_savepoint_stands_or_falls_alone()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        int told = 0;
        c.begin();
        // Adds 1 for a commit and 100 for a rollback, so a final 1 means it was told exactly once,
        // and of a commit.
        c.on_transaction_end([&](bool committed) { told += committed ? 1 : 100; });
        c.begin_savepoint();
        c.execute("INSERT INTO money (id) VALUES (1)");
        // Ends the savepoint only; the row still depends on the outer transaction.
        c.commit();
        c.begin_savepoint();
        c.execute("INSERT INTO money (id) VALUES (2)");
        // The duplicate of id 1 fails, and the rollback that follows takes row 2 back with it.
        QVERIFY_THROWS_EXCEPTION(db::error, c.execute("INSERT INTO money (id) VALUES (1)"));
        c.rollback();
        c.begin_savepoint();
        c.execute("INSERT INTO money (id) VALUES (3)");
        // A plain begin() inside the savepoint is an inner step of that line, so its failure
        // reaches no further than the savepoint.
        c.begin();
        c.execute("INSERT INTO money (id) VALUES (4)");
        c.rollback();  // an inner step failed: the line fails at its end
        QVERIFY_THROWS_EXCEPTION(db::error, c.commit());
        // The failed commit took back rows 3 and 4, yet the outer transaction is still usable for
        // the next line.
        QVERIFY(c.in_transaction());
        c.begin_savepoint();
        c.execute("INSERT INTO money (id) VALUES (5)");
        c.commit();
        // Four savepoints have ended by now and the callback has not run: it waits for the outer
        // transaction.
        QCOMPARE(told, 0);
        c.commit();
        QCOMPARE(told, 1);
        QVERIFY(!c.in_transaction());
        QCOMPARE(c.query("SELECT count(*) FROM money").scalar().to_int(), 2);
        // Rows 1 and 5 remain, hence two rows with the sum of 6; with row 2, 3 or 4 left in, both
        // numbers would differ.
        QCOMPARE(c.query("SELECT sum(id) FROM money").scalar().to_int(), 6);
    }

    void procedures_take_and_give_parameters_by_position()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        // The parameters arrive by reference and by position, so the caller sees what is written
        // to p[2].
        db::register_procedure("dbo.test_add_money", [](db::Connection &conn, std::vector<db::proc_param> &p) {
            const auto r = conn.execute("INSERT INTO money (id, amount) VALUES (?, ?)", {p[0].value, p[1].value});
            p[2].value = Value(r.rows_affected);
            db::proc_result out;
            out.rows = conn.query("SELECT id, amount FROM money ORDER BY id");
            out.return_value = Value(7);
            return out;
        });
        // The true marks the third parameter as one that gives a value back; it goes in empty and
        // returns the number of rows inserted.
        std::vector<db::proc_param> params{{Value(5)}, {Value(*Decimal::parse("12.50"))}, {Value(), true}};
        // Called in capitals though registered in lower case: the case of a procedure name does
        // not matter.
        const auto res = c.call_procedure("DBO.TEST_ADD_MONEY", params);
        QCOMPARE(params[2].value.to_int(), 1);
        QCOMPARE(res.return_value.to_int(), 7);
        QCOMPARE(res.rows.rows.size(), size_t(1));
        QCOMPARE(res.rows.rows[0][1].as_decimal().to_string(), QStringLiteral("12.50"));
        std::vector<db::proc_param> none;
        QVERIFY_THROWS_EXCEPTION(db::error, c.call_procedure("dbo.nosuch", none));
        // A failing procedure leaves nothing behind.
        db::register_procedure("test_fails", [](db::Connection &conn, std::vector<db::proc_param> &) -> db::proc_result {
            conn.execute("INSERT INTO money (id) VALUES (99)");
            throw db::error(db::error::kind::general, "nem megy");
        });
        // The procedure inserts row 99 before it throws, so the call itself must take the row
        // back.
        QVERIFY_THROWS_EXCEPTION(db::error, c.call_procedure("test_fails", none));
        QCOMPARE(c.query("SELECT count(*) FROM money WHERE id = 99").scalar().to_int(), 0);
    }

    // Workstation B holds a write transaction on row 1. A's reading procedure
    // answers at once with the committed value; A's writing one waits as long
    // as the lock timeout and is refused with the one Hungarian message, and
    // succeeds once B has committed.
    void a_reading_procedure_answers_while_another_workstation_writes()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        make_table(t.conn());
        t.conn().execute("INSERT INTO money (id, amount) VALUES (1, 10)");
        db::register_procedure(
            "test_read_money",
            [](db::Connection &conn, std::vector<db::proc_param> &p) {
                // Reads the row the other workstation has changed but not committed, and must get
                // the old 10 without waiting.
                p[0].value = conn.query("SELECT amount FROM money WHERE id = 1").scalar();
                if (conn.kind() == db::backend::postgres) {
                    // each statement is a transaction of its own, none began before the first
                    conn.query("SELECT pg_sleep(0.05)");
                    // In PostgreSQL now() is the start of the transaction. Had one transaction
                    // covered the whole procedure, the pause of 50 ms would lie between the two
                    // times and the comparison with 40 would be false.
                    p[1].value = conn.query("SELECT clock_timestamp() - now() < interval '40 milliseconds'").scalar();
                }
                return db::proc_result{};
            },
            db::procedure_access::reads);
        db::register_procedure("test_write_money", [](db::Connection &conn, std::vector<db::proc_param> &) {
            conn.execute("UPDATE money SET amount = 30 WHERE id = 1");
            return db::proc_result{};
        });
        // Declared as reading but calls a writing procedure, to show that the declaration is
        // enforced for inner calls too.
        db::register_procedure(
            "test_read_then_write",
            [](db::Connection &conn, std::vector<db::proc_param> &) {
                std::vector<db::proc_param> none;
                return conn.call_procedure("test_write_money", none);
            },
            db::procedure_access::reads);
        // A short lock timeout, so the refused write does not hold up the test run.
        db::connection_string quick = t.connection_string();
        quick.set("Lock Timeout", "1");
        auto a = db::open(quick);
        auto b = t.connect();
        // Left open on purpose: until the commit further down, B holds the row that A tries to
        // write.
        b->begin();
        b->execute("UPDATE money SET amount = 20 WHERE id = 1");

        QElapsedTimer clock;
        clock.start();
        std::vector<db::proc_param> read{{Value(), true}, {Value(), true}};
        // Registered without dbo. and called with it: both forms name the same procedure.
        a->call_procedure("dbo.test_read_money", read);
        QCOMPARE(read[0].value.to_decimal(), Decimal(10, 0));
        if (t.backend() == db::backend::postgres)
            QVERIFY(read[1].value.to_bool());
        QVERIFY2(clock.elapsed() < 900, "the reading procedure waited for the writer");

        std::vector<db::proc_param> none;
        // Caught by hand, because the kind of the error and its message are checked, not just that
        // something was thrown.
        try {
            a->call_procedure("test_write_money", none);
            QFAIL("the write did not wait for the lock");
        } catch (const db::error &e) {
            QCOMPARE(e.what_kind(), db::error::kind::busy);
            QCOMPARE(e.message(), db::busy_message());
        }
        // The refused call must leave no transaction open on A, or the next call would run inside
        // a failed one.
        QVERIFY(!a->in_transaction());
        b->commit();
        a->call_procedure("test_write_money", none);
        // A's 30 has replaced the 20 that B committed in the meantime.
        QCOMPARE(t.conn().query("SELECT amount FROM money WHERE id = 1").scalar().to_decimal(), Decimal(30, 0));
        // a reading procedure cannot hide a write
        QVERIFY_THROWS_EXCEPTION(db::error, a->call_procedure("test_read_then_write", none));
        QVERIFY(!a->in_transaction());
    }

    // A statement kept (prepared) by the connection sees a column that another
    // workstation or a script of its own added meanwhile.
    void kept_statements_follow_schema_changes()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        make_table(c);
        c.execute("INSERT INTO money (id, name) VALUES (1, 'a')");
        const QString sql = QStringLiteral("SELECT * FROM money WHERE id = ?");
        // Repeated so that the connection has a kept statement in use before the table changes.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(c.query(sql, {Value(1)}).columns.size(), size_t(4));
        // Goes through a second connection, so this one is not told that its kept statement is out
        // of date.
        t.connect()->execute_script("ALTER TABLE money ADD COLUMN extra INTEGER");
        auto r = c.query(sql, {Value(1)});
        QCOMPARE(r.columns.size(), size_t(5));
        // The new column comes after the old ones, so name is still at index 3.
        QCOMPARE(r.rows[0][3].to_text(), QStringLiteral("a"));
        c.execute_script("ALTER TABLE money ADD COLUMN more INTEGER");
        // Inside a transaction PostgreSQL allows no second try after a failed statement, so the
        // kept one must be renewed before it fails.
        c.begin();
        QCOMPARE(c.query(sql, {Value(1)}).columns.size(), size_t(6));
        c.commit();
        // the same text with other parameter types
        QCOMPARE(c.query("SELECT count(*) FROM money WHERE id = ? OR name = ?", {Value(1), Value()}).scalar().to_int(), 1);
        // Here the name is a text, and NULL in the queries around it: a statement kept for one
        // type must not be reused wrongly for another. With id 2 and a NULL name nothing matches,
        // since a comparison with NULL is never true.
        QCOMPARE(c.query("SELECT count(*) FROM money WHERE id = ? OR name = ?", {Value(2), Value("a")}).scalar().to_int(), 1);
        QCOMPARE(c.query("SELECT count(*) FROM money WHERE id = ? OR name = ?", {Value(2), Value()}).scalar().to_int(), 0);
    }
};

// No widgets are used, so the tests run without a graphical application object.
QTEST_GUILESS_MAIN(test_connection)
#include "test_connection.moc"
