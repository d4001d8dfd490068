/*
 * Tests the table adapters against a real database: rows are seeded directly, loaded into a
 * cursor, edited there and saved, and the outcome is read back by plain SQL or through a second
 * adapter. Between them the tests settle which rows load by default, which edited columns reach
 * the server and which are held back, and whether values survive the round trip. Each test sets up
 * its own database object and session, so none relies on rows seeded by another.
 */
#include "adapters/order_tables.h"
#include "adapters/package_tables.h"
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"
#include "adapters/table_adapter.h"
#include "server/data_model_one_fixture.h"

#include <QTest>
#include <map>

using namespace model_one;
using adapters::table_adapter;
using core::Decimal;


// Qt Test runs each private slot as a test, except that values_keep_their_type_data() supplies the
// rows for values_keep_their_type(), which runs once per row. The _data suffix is what ties the
// two together.
class test_data_model_one_adapters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void courier_loads_the_active_unless_filtered();
    void courier_without_code_is_saved_by_its_identity();
    void values_keep_their_type_data();
    void values_keep_their_type();
    void pickup_save_never_sends_its_key();
    void phone_call_fixed_select_and_online_untouched();
    void exception_save_keeps_the_stored_moment();
    void postal_code_key_is_written();
    void users_table_holds_a_slow_hash();
};

// A filter given by the caller replaces the adapter's own restriction to active couriers instead
// of adding to it. Two of the three couriers are active and load without a filter. Filtering on
// subcontractor 4 also gives two, but now one of them is the inactive one.
void test_data_model_one_adapters::courier_loads_the_active_unless_filtered()
{
    PAKRO_NEED_DATABASE();
    database d;
    d.courier("Aktív", true, "BP", 4);
    d.courier("Kilépett", false, "BP", 4);
    d.courier("Másik cégé", true, "SZ", 5);
    core::DataSession s;
    {
        // The inner scope ends this adapter before the second one opens the same table in the same
        // session.
        table_adapter a(d.conn(), s, adapters::courier);
        QCOMPARE(a.cursor().count(), 2);
        for (a.cursor().go_top(); !a.cursor().eof(); a.cursor().skip())
            QCOMPARE(a.cursor().get("active").to_bool(), true);
    }
    table_adapter a(d.conn(), s, adapters::courier, db::filter("where subcontractor_id = ?", {Value(4)}));
    QCOMPARE(a.cursor().count(), 2);
}

// Rows must be matched by courier_id when saving, since the ID code may be null and a comparison
// with null finds no row in SQL.
void test_data_model_one_adapters::courier_without_code_is_saved_by_its_identity()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int without = d.courier("Kód nélkül");
    const int with = d.insert("courier", {{"name", Value("Kóddal")}, {"active", Value(true)}, {"ID", Value("AB")}}, "courier_id");
    core::DataSession s;
    // Ordering by the key puts the courier without a code first, which the go_top() and skip()
    // below count on.
    table_adapter a(d.conn(), s, adapters::courier, db::filter("ORDER BY courier_id"));
    a.cursor().go_top();
    QVERIFY(a.cursor().get("ID").is_null());
    a.cursor().set("name", Value("Kód nélkül, átnevezve"));
    a.cursor().set("daily_cost", Value(12000));
    // Moving on does not lose the first edit: both changed rows are expected to be written by the
    // single save that follows.
    a.cursor().skip();
    a.cursor().set("name", Value("Kóddal, átnevezve"));
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    QCOMPARE(d.scalar("SELECT name FROM courier WHERE courier_id = ?", {Value(without)}).to_text(), QStringLiteral("Kód nélkül, átnevezve"));
    QCOMPARE(d.scalar("SELECT daily_cost FROM courier WHERE courier_id = ?", {Value(without)}).to_int(), 12000);
    QCOMPARE(d.scalar("SELECT name FROM courier WHERE courier_id = ?", {Value(with)}).to_text(), QStringLiteral("Kóddal, átnevezve"));

    // a new courier gets its key from the server and its later edits are saved
    a.cursor().append_blank();
    a.cursor().set("name", Value("Új futár"));
    a.cursor().set("active", Value(true));
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    // The key is read from the same cursor without a reload, so the save has to bring the server's
    // value back into the row. The second save needs it to update this row.
    const int fresh = a.cursor().get("courier_id").to_int();
    QVERIFY(fresh > with);
    a.cursor().set("depot_group", Value("GY"));
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    QCOMPARE(d.scalar("SELECT depot_group FROM courier WHERE courier_id = ?", {Value(fresh)}).to_text().trimmed(), QStringLiteral("GY"));
}

// Each row names a table and column, the value written and the value expected after loading. They
// differ only for the e-mail, whose 6 characters come back filled with spaces to 50.
void test_data_model_one_adapters::values_keep_their_type_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("stored");
    QTest::addColumn<Value>("loaded");
    QTest::newRow("consignee e-mail padded") << "consignee" << "email" << Value("a@b.hu") << Value(QString("a@b.hu").leftJustified(50));
    // A decimal is given as its digits and the number of places: 4749812345 with 8 places is
    // 47.49812345. The digits exceed 32 bits, hence the LL suffix.
    QTest::newRow("consignee latitude") << "consignee" << "ltd" << Value(Decimal(4749812345LL, 8)) << Value(Decimal(4749812345LL, 8));
    QTest::newRow("consignee longitude") << "consignee" << "lng" << Value(Decimal(1904012399LL, 8)) << Value(Decimal(1904012399LL, 8));
    QTest::newRow("customer longitude") << "customer" << "lng" << Value(Decimal(-12312345678LL, 8)) << Value(Decimal(-12312345678LL, 8));
    QTest::newRow("parcel weight") << "package" << "weight" << Value(Decimal(12345, 3)) << Value(Decimal(12345, 3));
    QTest::newRow("shipment measured weight") << "pickup" << "shipment_weight_measured" << Value(Decimal(999999, 3))
                                              << Value(Decimal(999999, 3));
    QTest::newRow("shipment fee") << "pickup" << "transportation_cost" << Value(Decimal(1234567, 2)) << Value(Decimal(1234567, 2));
    // 12.50 ends in a zero and has two places, where the other weights have three.
    QTest::newRow("scan event weight") << "package_history" << "weight" << Value(Decimal(1250, 2)) << Value(Decimal(1250, 2));
}

// Written through the adapter, read back through a fresh load.
void test_data_model_one_adapters::values_keep_their_type()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(Value, stored);
    QFETCH(Value, loaded);
    database d;
    // A misspelt table name in the data stops the test here, before def is used.
    const adapters::table_def *def = adapters::find_table(table);
    QVERIFY(def);
    const char *key = def->key.front();
    // One column per table is enough to create its row. at() throws for a table not listed, so a
    // data row for a new table needs an entry here; pickup has none because it is seeded by its
    // own helper.
    const std::map<QString, const char *> seed_column = {
        {"consignee", "customer_id"}, {"customer", "name"}, {"package", "pickup_id"}, {"package_history", "scan_type"}};
    const int id = table == "pickup" ? d.pickup("W1") : d.insert(def->name, {{seed_column.at(table), Value(1)}}, key);
    core::DataSession s;
    // Keyed by the name of the table's first key column, so that only the seeded row is loaded. A
    // table with another key name needs its filter added here.
    const std::map<QString, db::filter> filter_of_key = {
        {"consignee_id", db::filter("where consignee_id = ?", {Value(id)})},
        {"customer_id", db::filter("where customer_id = ?", {Value(id)})},
        {"package_id", db::filter("where package_id = ?", {Value(id)})},
        {"id", db::filter("where id = ?", {Value(id)})},
        {"pickup_id", db::filter("where pickup_id = ?", {Value(id)})}};
    const db::filter by_key = filter_of_key.at(QString::fromUtf8(key));
    {
        // This adapter goes out of scope before the reload, so the comparison below sees what the
        // database returned and not the value still held in the edited cursor.
        table_adapter a(d.conn(), s, *def, by_key);
        a.cursor().go_top();
        a.cursor().set(column, stored);
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    }
    table_adapter a(d.conn(), s, *def, by_key);
    a.cursor().go_top();
    QCOMPARE(a.cursor().get(column), loaded);
}

// An edit of pickup_id in the cursor must not reach the server, while an edit of another column in
// the same row must.
void test_data_model_one_adapters::pickup_save_never_sends_its_key()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int id = d.pickup("X1");
    core::DataSession s;
    table_adapter a(d.conn(), s, adapters::pickup, db::filter("where tracking_number = ?", {Value("X1")}));
    QVERIFY(a.statement().startsWith("SELECT pickup_id, tracking_number, customer_id, original_customer_id, contact, "));
    // A column added to or removed from the adapter's select changes this count, so the two have
    // to be updated together.
    QCOMPARE(a.cursor().schema().size(), 150);
    a.cursor().go_top();
    a.cursor().set("pickup_id", Value(id + 1000));
    a.cursor().set("note", Value("Hátsó bejárat"));
    QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    // Still one row, so the changed key did not lead to an insert. Finding the note under the old
    // id then shows that the key stayed as it was.
    QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup").to_int(), 1);
    QCOMPARE(d.scalar("SELECT note FROM pickup WHERE pickup_id = ?", {Value(id)}).to_text(), QStringLiteral("Hátsó bejárat"));
}

// The online flag is loaded but never written back: the save changes the note of the web call and
// leaves the flag true, although the cursor had it set to false.
void test_data_model_one_adapters::phone_call_fixed_select_and_online_untouched()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int web = d.insert("phone_call", {{"note", Value("portálról")}, {"online", Value(true)}}, "phone_call_id");
    d.insert("phone_call", {{"note", Value("telefonon")}}, "phone_call_id");
    core::DataSession s;
    {
        table_adapter all(d.conn(), s, adapters::phone_call);
        QVERIFY(all.statement().startsWith("select assigned, assigned_by, calling_date,"));
        QCOMPARE(all.cursor().count(), 2);
    }
    {
        // No call has the key -1, so this opens an adapter on an empty result, which must work
        // without an error.
        table_adapter none(d.conn(), s, adapters::phone_call, db::filter("where phone_call_id = ?", {Value(-1)}));
        QCOMPARE(none.cursor().count(), 0);
    }
    table_adapter one(d.conn(), s, adapters::phone_call, db::filter("where phone_call_id = ?", {Value(web)}));
    QCOMPARE(one.cursor().count(), 1);
    one.cursor().go_top();
    one.cursor().set("online", Value(false));
    one.cursor().set("note", Value("átírva"));
    QVERIFY2(one.save(true, true), qPrintable(one.last_error()));
    QCOMPARE(d.scalar("SELECT online FROM phone_call WHERE phone_call_id = ?", {Value(web)}).to_bool(), true);
    QCOMPARE(d.scalar("SELECT note FROM phone_call WHERE phone_call_id = ?", {Value(web)}).to_text(), QStringLiteral("átírva"));
}

void test_data_model_one_adapters::exception_save_keeps_the_stored_moment()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int shipment = d.pickup("Y1");
    // insert_date is left out, so its value is up to the database. It is read before the adapter
    // opens, to be compared with the column after the save.
    d.conn().execute("INSERT INTO exception (exception_code, exception_date, pickup_id) VALUES (?, ?, ?)",
                     {Value("KI"), Value(at(2012, 3, 5, 9)), Value(shipment)});
    const Value stored = d.scalar("SELECT insert_date FROM exception");
    core::DataSession s;
    table_adapter a(d.conn(), s, adapters::exception, db::filter("where pickup_id = ? ORDER BY exception_date", {Value(shipment)}));
    a.cursor().go_top();
    // A moment far from the stored one, so that writing it by mistake could not go unnoticed.
    a.cursor().set("insert_date", Value(at(2000, 1, 1)));
    a.cursor().set("notes", Value("javítva"));
    QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    QCOMPARE(d.scalar("SELECT insert_date FROM exception").to_text(), stored.to_text());
    QCOMPARE(d.scalar("SELECT notes FROM exception").to_text(), QStringLiteral("javítva"));
}

// Unlike pickup, this table's key is entered by people and has to be saved when edited. The update
// must therefore find the row by the old key, 1011, while writing 1012.
void test_data_model_one_adapters::postal_code_key_is_written()
{
    PAKRO_NEED_DATABASE();
    database d;
    d.insert("postal_code", {{"postal_code", Value(1011)}, {"city", Value("Budapest")}}, "postal_code");
    core::DataSession s;
    table_adapter a(d.conn(), s, adapters::postal_code);
    a.cursor().go_top();
    a.cursor().set("postal_code", Value(1012));
    a.cursor().set("depot_group", Value("BP"));
    QVERIFY2(a.save(true, false), qPrintable(a.last_error()));
    // The table holds a single row, so the query needs no condition; a lost or untouched key would
    // show here.
    QCOMPARE(d.scalar("SELECT postal_code FROM postal_code").to_int(), 1012);
    QCOMPARE(d.scalar("SELECT depot_group FROM postal_code").to_text().trimmed(), QStringLiteral("BP"));
}

void test_data_model_one_adapters::users_table_holds_a_slow_hash()
{
    PAKRO_NEED_DATABASE();
    database d;
    // Has the layout of an encoded Argon2id hash: 32 characters of parameters, 22 of salt, a
    // separator and 43 of hash, 98 in all. A column too short for it would fail the comparison
    // after the reload.
    const QString argon = QStringLiteral("$argon2id$v=19$m=262144,t=3,p=1$") + QString(22, u'S') + u'$' + QString(43, u'H');
    core::DataSession s;
    {
        table_adapter a(d.conn(), s, adapters::users);
        // USER is a reserved word in SQL, so the table name must be quoted; either quoting style
        // is accepted.
        QVERIFY(a.statement().endsWith(" from \"user\"") || a.statement().endsWith(" from [user]"));
        a.cursor().append_blank();
        a.cursor().set("login_id", Value("anna"));
        a.cursor().set("password_hash", Value(argon));
        a.cursor().set("access_level", Value(2));
        a.cursor().set("depot_group", Value("BP"));
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    }
    table_adapter a(d.conn(), s, adapters::users);
    QCOMPARE(a.cursor().count(), 1);
    a.cursor().go_top();
    QCOMPARE(a.cursor().get("password_hash").to_text(), argon);
    // The test sets neither created nor user_id, so both must have been filled in by the time the
    // row is loaded again.
    QVERIFY(!a.cursor().get("created").is_null());
    QVERIFY(a.cursor().get("user_id").to_int() > 0);
}

// Runs the tests with a core application only, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(test_data_model_one_adapters)
#include "test_data_model_one_adapters.moc"
