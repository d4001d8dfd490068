/*
 * Builds schemas in a test database and checks what init_db and create_tables leave there. The
 * tests cover a repeated init_db, a definition that gains columns after its table holds a row,
 * values outside the declared types, and keys handed out on insert. Each test opens its own
 * test_database, so no table or row carries over from one to the next.
 */
#include "adapters/party_tables.h"
#include "adapters/table_adapter.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QTest>

using core::Value;

namespace {

// A snapshot of what the schema holds, to compare two runs of init_db.
QStringList schema_objects(db::Connection &c)
{
    // Both queries yield one text column sorted by that text, so two snapshots compare as plain
    // lists. SQLite's own sqlite_ objects and PostgreSQL's internal triggers are left out.
    // PostgreSQL lists tables column by column, while SQLite lists names only, so there a changed
    // column list would not show.
    QStringList out;
    const auto r = c.kind() == db::backend::sqlite
                       ? c.query("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1")
                       : c.query("SELECT 'table ' || table_name || '.' || column_name FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() "
                                 "UNION ALL SELECT 'index ' || indexname FROM pg_indexes WHERE schemaname = current_schema() "
                                 "UNION ALL SELECT 'trigger ' || tgname FROM pg_trigger t JOIN pg_class k ON k.oid = t.tgrelid "
                                 "JOIN pg_namespace n ON n.oid = k.relnamespace WHERE n.nspname = current_schema() AND NOT t.tgisinternal "
                                 "ORDER BY 1");
    for (const auto &row : r.rows)
        out << row[0].to_text();
    return out;
}

} // namespace

class test_schema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init_db_twice_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        server::init_db(t.conn());
        const QStringList first = schema_objects(t.conn());
        QVERIFY(first.size() > 0);
        server::init_db(t.conn());
        QCOMPARE(schema_objects(t.conn()), first);
        // Only the count is read here: a second init_db must not add another version row.
        QCOMPARE(t.conn().query("SELECT count(*), max(version) FROM schema_version").rows[0][0].to_int(), 1);
        QCOMPARE(t.conn().query("SELECT version FROM schema_version").scalar().to_int(), server::schema_version());
    }

    void a_column_added_to_a_definition_is_added_to_the_table()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        // A copy cut to its first five columns stands for an older definition; the shared
        // consignee definition stays whole for the second create_tables.
        adapters::table_def small = adapters::consignee;
        small.columns.resize(5);
        server::create_tables(t.conn(), {&small});
        // The row goes in between the two calls, so the test also shows that adding columns keeps
        // existing data.
        t.conn().execute("INSERT INTO consignee (name) VALUES (?)", {Value("megmarad")});
        server::create_tables(t.conn(), {&adapters::consignee});
        core::DataSession s;
        adapters::table_adapter a(t.conn(), s, adapters::consignee);
        a.cursor().go_top();
        QCOMPARE(a.cursor().get("name").as_text(), QStringLiteral("megmarad"));
        QVERIFY(a.cursor().get("ltd").is_null());
    }

    void generated_tables_refuse_what_the_types_refuse_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("value");
        QTest::newRow("text over its width") << "name" << Value(QString(101, u'x'));
        QTest::newRow("number over its digits") << "ltd" << Value(*core::Decimal::parse("123.5"));
        QTest::newRow("flag other than 0 or 1") << "active" << Value(2);
        // 4294967296 is 2 to the 32nd, one more than even an unsigned 32-bit integer holds, so it
        // has to travel as a qint64.
        QTest::newRow("integer over 32 bits") << "postal_code" << Value(qint64(4294967296));
    }
    void generated_tables_refuse_what_the_types_refuse()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, column);
        QFETCH(Value, value);
        test::test_database t;
        server::create_tables(t.conn(), {&adapters::consignee});
        // The column name is pasted into the SQL because a placeholder can stand only for a value;
        // the value itself is bound.
        QVERIFY_THROWS_EXCEPTION(db::error, t.conn().execute(QStringLiteral("INSERT INTO consignee (%1) VALUES (?)").arg(column), {value}));
    }

    void identity_keys_are_given_by_the_server()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        server::create_tables(t.conn(), {&adapters::consignee});
        const auto a = t.conn().execute("INSERT INTO consignee (name) VALUES (?) RETURNING consignee_id", {Value("a")}).new_id;
        const auto b = t.conn().execute("INSERT INTO consignee (name) VALUES (?)", {Value("b")});
        QVERIFY(a.to_int() > 0);
        // Without RETURNING the new key is checked on SQLite alone. The max() query below proves
        // on either backend that the second key follows the first.
        if (t.backend() == db::backend::sqlite)
            QCOMPARE(b.new_id.to_int(), a.to_int() + 1);
        QCOMPARE(t.conn().query("SELECT max(consignee_id) FROM consignee").scalar().to_int(), a.to_int() + 1);
    }
};

QTEST_GUILESS_MAIN(test_schema)
#include "test_schema.moc"
