#include "db/connection.h"
#include "db/procedures.h"
#include "support/test_database.h"

#include <QTest>

using core::Decimal;
using core::Value;

// The statements a connection keeps prepared between runs, and the SQL
// functions it installs: both must behave as a fresh statement would. Both
// backends run it; on PostgreSQL it shows that they behave alike.
class test_sqlite_statements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kept_statements_follow_the_schema()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        c.execute_script("CREATE TABLE kept (id INTEGER PRIMARY KEY, a VARCHAR(5) UNIQUE)");
        c.execute("INSERT INTO kept (id, a) VALUES (?, ?)", {Value(1), Value("x")});
        QCOMPARE(c.query("SELECT * FROM kept ORDER BY id").columns.size(), size_t(2));
        c.execute_script("ALTER TABLE kept ADD COLUMN b NUMERIC(10,2)");
        c.execute("UPDATE kept SET b = ? WHERE id = 1", {Value(*Decimal::parse("1.5"))});
        const db::result_set r = c.query("SELECT * FROM kept ORDER BY id");
        QCOMPARE(r.columns.size(), size_t(3));
        QCOMPARE(r.rows[0][2].to_decimal().to_string(), QStringLiteral("1.50"));
        c.execute_script("DROP TABLE kept");
        c.execute_script("CREATE TABLE kept (id INTEGER PRIMARY KEY, q TEXT)");
        const db::result_set again = c.query("SELECT * FROM kept ORDER BY id");
        QCOMPARE(again.columns.size(), size_t(2));
        QCOMPARE(again.columns[1].name, QStringLiteral("q"));
    }

    void a_failed_run_leaves_the_statement_usable()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        c.execute_script("CREATE TABLE kept (id INTEGER PRIMARY KEY, a VARCHAR(5) UNIQUE)");
        const QString insert = QStringLiteral("INSERT INTO kept (id, a) VALUES (?, ?)");
        c.execute(insert, {Value(1), Value("x")});
        QVERIFY_THROWS_EXCEPTION(db::error, c.execute(insert, {Value(2), Value("x")}));
        c.execute(insert, {Value(3), Value("y")});
        QCOMPARE(c.query("SELECT COUNT(*) FROM kept").scalar().to_int(), 2);
        // A kept read holds no lock: another workstation writes at once.
        QCOMPARE(c.query("SELECT a FROM kept WHERE id = ?", {Value(1)}).scalar().to_text(), QStringLiteral("x"));
        auto other = t.connect();
        other->execute("UPDATE kept SET a = 'z' WHERE id = 1");
        QCOMPARE(c.query("SELECT a FROM kept WHERE id = ?", {Value(1)}).scalar().to_text(), QStringLiteral("z"));
    }

    // An SQL function that runs the very statement that calls it gets a
    // statement of its own for the inner run.
    void a_function_may_run_its_callers_text()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        if (c.kind() == db::backend::postgres)
            QSKIP("PostgreSQL keeps its functions in the schema");
        const QString outer = QStringLiteral("SELECT nested_depth(?)");
        db::register_sql_function("nested_depth", 1, [&](db::Connection &conn, const std::vector<Value> &args) {
            const std::int64_t n = args[0].to_int();
            return n == 0 ? Value(0) : Value(conn.query(outer, {Value(n - 1)}).scalar().to_int() + 1);
        });
        QCOMPARE(c.query(outer, {Value(3)}).scalar().to_int(), 3);
        QCOMPARE(c.query(outer, {Value(2)}).scalar().to_int(), 2);
    }

    // LIKE without regard to case: a bound pattern is read once per run, a
    // pattern from a column is read anew on every row.
    void like_takes_each_rows_own_pattern_and_each_runs_bound_one()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        auto &c = t.conn();
        c.execute_script("CREATE TABLE names (id INTEGER PRIMARY KEY, name VARCHAR(20), pattern VARCHAR(20))");
        c.execute("INSERT INTO names (id, name, pattern) VALUES (1, ?, 'kov%')", {Value(QStringLiteral("Kovács"))});
        c.execute("INSERT INTO names (id, name, pattern) VALUES (2, ?, 'zz%')", {Value(QStringLiteral("Őszi"))});
        c.execute("INSERT INTO names (id, name, pattern) VALUES (3, ?, '%SZ%')", {Value(QStringLiteral("Őszi"))});
        QCOMPARE(c.query("SELECT COUNT(*) FROM names WHERE upper(name) LIKE upper(pattern)").scalar().to_int(), 2);
        const QString bound = QStringLiteral("SELECT id FROM names WHERE upper(name) LIKE ? ORDER BY id");
        QCOMPARE(c.query(bound, {Value(QStringLiteral("ŐSZ%"))}).rows.size(), size_t(2));
        QCOMPARE(c.query(bound, {Value(QStringLiteral("KOV%"))}).scalar().to_int(), 1);
        // texts of every length and width one after the other, and a number read as text
        c.execute("INSERT INTO names (id, name, pattern) VALUES (4, ?, '%')", {Value(QString::fromUtf8("Ő \xF0\x9F\x9A\x9A Ő"))});
        c.execute("INSERT INTO names (id, name, pattern) VALUES (5, ?, '%')", {Value(QStringLiteral("a"))});
        QCOMPARE(c.query(bound, {Value(QString::fromUtf8("Ő \xF0\x9F\x9A\x9A Ő"))}).scalar().to_int(), 4);
        QCOMPARE(c.query(bound, {Value(QStringLiteral("A"))}).scalar().to_int(), 5);
        QCOMPARE(c.query("SELECT COUNT(*) FROM names WHERE CAST(id AS VARCHAR(5)) LIKE '1%'").scalar().to_int(), 1);
    }
};

QTEST_GUILESS_MAIN(test_sqlite_statements)
#include "test_sqlite_statements.moc"
