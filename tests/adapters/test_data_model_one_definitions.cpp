/*
 * Compares table definitions with literal expectations, without opening a database connection. The
 * data slots supply one row per table or column, and the matching test slot finds the definition
 * by name and checks its columns, key, write rules and types. Other slots check the SELECT text
 * that a definition generates, the read-only lists and the callables that produce the arguments of
 * the list procedures. The slots share no state, so each can run alone. A deliberate change to a
 * definition has to be repeated in the expectations here.
 */
#include "adapters/list_tables.h"
#include "adapters/order_tables.h"
#include "adapters/package_tables.h"
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"
#include "adapters/table_def.h"

#include <QDate>
#include <QSet>
#include "support/table_shape.h"

#include <QTest>

using namespace adapters;
using core::Value;

// QTest keeps the cells of a data table in QVariant, so both enums must be known to the meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(adapters::match_rule)
Q_DECLARE_METATYPE(adapters::variant)

namespace {

// Gives the names in the order of the definition, so that whole column sequences can be compared,
// not just membership.
QStringList column_names(const table_def &t)
{
    QStringList out;
    for (const auto &c : t.columns)
        out << QString::fromUtf8(c.name);
    return out;
}

// Turns a missing column into the text "(none)" instead of indexing with a negative number. A data
// row can therefore also demand that a column is absent.
QString notation(const table_def &t, const char *column)
{
    const int i = t.column_index(column);
    return i < 0 ? QStringLiteral("(none)") : t.columns[static_cast<size_t>(i)].type.notation();
}

// Writes a null value as the word NULL, so that one QStringList can describe both missing and
// present parameters. A text value "NULL" would look the same, so a test that must tell them apart
// has to ask is_null().
QStringList texts(const std::vector<Value> &values)
{
    QStringList out;
    for (const auto &v : values)
        out << (v.is_null() ? QStringLiteral("NULL") : v.to_text());
    return out;
}

} // namespace

class test_data_model_one_definitions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs the slots by name: a slot with the suffix _data runs first, and its partner
    // then runs once for each row it added.
    void shape_data();
    void shape();
    void types_data();
    void types();
    void pickup_columns_in_their_order();
    void fixed_selects_and_sources();
    void lists_are_read_only_and_shipment_lists_agree();
    void list_parameters_data();
    void list_parameters();
    void depot_group_is_read_at_every_call();
};

// Column count, key, the columns a save does not send, match rule and variant.
void test_data_model_one_definitions::shape_data()
{
    // The cells streamed in the row helper below must follow this column order and these types,
    // and QFETCH in shape() looks the columns up by these names.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("key");
    QTest::addColumn<bool>("identity");
    QTest::addColumn<QStringList>("not_written");
    QTest::addColumn<match_rule>("match");
    QTest::addColumn<variant>("build");

    const auto K = match_rule::key_only;
    const auto KC = match_rule::key_and_changed;
    // The definition's name is passed apart from the server table's name because the two can
    // differ, as they do for users.
    auto row = [](const char *name, const char *table, int cols, QStringList key, bool identity, QStringList nw,
                  match_rule m, variant v) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(table) << cols << key << identity << nw << m << v;
    };
    row("customer", "customer", 120, {"customer_id"}, true, {"customer_id"}, K, variant::inline_);
    row("consignee", "consignee", 18, {"consignee_id"}, true, {"consignee_id"}, K, variant::lists_first);
    row("shipper", "shipper", 16, {"shipper_id"}, true, {"shipper_id"}, K, variant::lists_first);
    row("third_party", "third_party", 16, {"third_party_id"}, true, {"third_party_id"}, K, variant::lists_first);
    // Both key columns identify a courier, but only courier_id is kept out of a save. ID is a key
    // column that is still sent.
    row("courier", "courier", 7, {"courier_id", "ID"}, true, {"courier_id"}, K, variant::builder);
    row("online_user", "online_user", 11, {"id"}, true, {"id"}, KC, variant::builder);
    row("customer_charge_code", "customer_charge_code", 3, {"customer_charge_code_id"}, true, {"customer_charge_code_id"},
        KC, variant::claims);
    row("customer_contact", "customer_contact", 9, {"customer_contact_id"}, true, {"customer_contact_id"}, KC,
        variant::claims);
    row("pickup", "pickup", 150, {"pickup_id"}, true, {"pickup_id"}, K, variant::inline_);
    // Here a column outside the key is withheld as well: online is read but not sent by a save.
    row("phone_call", "phone_call", 31, {"phone_call_id"}, true, {"phone_call_id", "online"}, K, variant::fixed_select);
    row("pickup_scheduled", "pickup_scheduled", 16, {"pickup_scheduled_id"}, true, {"pickup_scheduled_id"}, K,
        variant::fixed_select);
    row("exception", "exception", 8, {"exception_id"}, true, {"exception_id", "insert_date"}, K, variant::builder);
    // Without an identity the key value comes from the client, so the list of unsent columns is
    // empty and exception_code itself is written.
    row("exception_code", "exception_code", 4, {"exception_code"}, false, {}, K, variant::fixed_select);
    row("postal_code", "postal_code", 4, {"postal_code"}, false, {}, KC, variant::builder);
    // The definition is found as "users", while the server table behind it is "user".
    row("users", "user", 14, {"user_id"}, true, {"user_id"}, K, variant::inline_);
    row("package", "package", 27, {"package_id"}, true, {"package_id"}, K, variant::inline_);
    row("package_history", "package_history", 14, {"id"}, true, {"id"}, K, variant::inline_);
    row("dispatch", "dispatch", 5, {"dispatch_id"}, true, {"dispatch_id"}, KC, variant::builder);
}

void test_data_model_one_definitions::shape()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(int, columns);
    QFETCH(QStringList, key);
    QFETCH(bool, identity);
    QFETCH(QStringList, not_written);
    QFETCH(match_rule, match);
    QFETCH(variant, build);

    // The table is looked up by the definition's name, and the expected server table name travels
    // separately, so a mix-up of the two shows as a failure.
    test::check_table_shape(find_table(name), name, table, columns, key, identity, not_written, match, build);
}

// Widths that differ between tables, and the types that money, weights and
// coordinates depend on.
void test_data_model_one_definitions::types_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    auto row = [](const char *t, const char *c, const char *n) {
        // The tag reads table.column, for example "customer.ltd", so a failure names the column
        // without a look at the row's cells.
        QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(t, c))) << QString::fromUtf8(t) << QString::fromUtf8(c)
                                                                      << QString::fromUtf8(n);
    };
    row("customer", "email", "V(50)");
    row("consignee", "email", "C(50)");
    row("shipper", "email", "C(50)");
    row("third_party", "email", "C(50)");
    row("online_user", "email", "V(200)");
    row("customer_contact", "email", "V(150)");
    row("customer", "ltd", "N(12,8)");
    row("customer", "lng", "N(12,8)");
    row("consignee", "ltd", "N(10,8)");
    // This row expects the column to be missing: notation() gives "(none)" when column_index() is
    // negative.
    row("shipper", "ltd", "(none)");
    row("customer", "q47_waybill", "I");
    row("courier", "ID", "C(2)");
    row("courier", "depot_group", "C(3)");
    // The same column name can have another type in another table: tracking_number is V(20) here
    // and V(32) in phone_call, and depot_group changes between V(3) and C(3). A definition copied
    // from one table to the other would fail here.
    row("pickup", "tracking_number", "V(20)");
    row("pickup", "return_shipment_tracking_number", "V(20)");
    row("phone_call", "tracking_number", "V(32)");
    row("pickup", "depot_group", "V(3)");
    row("phone_call", "depot_group", "C(3)");
    row("postal_code", "depot_group", "C(3)");
    row("users", "depot_group", "V(3)");
    row("pickup", "pickup_from", "V(5)");
    row("phone_call", "pickup_from", "C(5)");
    row("pickup_scheduled", "pickup_until", "C(5)");
    row("pickup", "note", "V(100)");
    row("phone_call", "note", "V(250)");
    row("pickup", "shipment_weight", "N(10,3)");
    row("pickup", "shipment_weight_measured", "N(10,3)");
    row("pickup", "costs_gross", "N(10,2)");
    row("pickup", "costs_surcharge", "N(10,0)");
    row("pickup", "transportation_cost", "N(10,2)");
    row("pickup", "consignee_invoice_2", "V(180)");
    row("pickup", "signature", "M");
    row("pickup", "exception_last_code", "V(2)");
    row("exception", "notes", "V(50)");
    row("package", "weight", "N(10,3)");
    row("package_history", "weight", "N(12,2)");
    row("package_history", "note", "V(20)");
    // wide enough for libsodium's Argon2id string
    row("users", "password_hash", "V(128)");
}

void test_data_model_one_definitions::types()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    const table_def *t = find_table(table);
    // QVERIFY leaves the function on failure, so an unknown table name ends the row here and is
    // not dereferenced below.
    QVERIFY(t);
    // The byte array made by toUtf8() lives until the end of the full expression, so the pointer
    // stays valid for the whole notation() call. Storing the pointer in a variable first would
    // leave it dangling.
    QCOMPARE(notation(*t, column.toUtf8().constData()), type);
}

void test_data_model_one_definitions::pickup_columns_in_their_order()
{
    const QStringList cols = column_names(pickup);
    // The size must be checked before the loop below, because at() with a position past the end
    // asserts instead of reporting a test failure.
    QCOMPARE(cols.size(), 150);
    // Positions count from 1, while the list counts from 0. The entry {46, ...} is therefore
    // compared with cols.at(45), and {150, ...} with the last column.
    const std::vector<std::pair<int, const char *>> at = {
        {1, "pickup_id"},       {2, "tracking_number"},     {6, "delivery_guaranteed"},
        {30, "delivery_mall"},  {35, "exception"},          {37, "exception_last_code"},
        {46, "expense_incuring_shipment_value"},            {66, "shipment_pay_at_delivery_amount"},
        {68, "pay_at_delivery_colletion_date"},             {84, "receiver"},
        {95, "deleted_record"}, {111, "insert_date"},       {121, "invoice_header_id"},
        {136, "webshop_order_id"},                          {148, "zub"},
        {150, "pallet_custom"},
    };
    for (const auto &[pos, name] : at)
        QCOMPARE(cols.at(pos - 1), QString::fromUtf8(name));
    // Beginning and end of the generated text are checked together with the sampled positions
    // above, which pins the order without repeating all 150 names.
    QVERIFY(pickup.select_text().startsWith("pickup_id, tracking_number, customer_id, original_customer_id, contact, "));
    QVERIFY(pickup.select_text().endsWith(", zub, pallet_eur, pallet_custom from pickup"));
    // written_columns() yields indexes into columns, not names. The identity key must not be among
    // them, since the server assigns it.
    for (int i : pickup.written_columns())
        QVERIFY(qstrcmp(pickup.columns[static_cast<size_t>(i)].name, "pickup_id") != 0);
}

void test_data_model_one_definitions::fixed_selects_and_sources()
{
    // The handwritten statement and the one generated from the columns must agree. If a column is
    // added to the definition alone, the two texts differ and this fails.
    QCOMPARE(QString::fromUtf8(phone_call.fixed_select), QStringLiteral("select ") + phone_call.select_text());
    QVERIFY(QString::fromUtf8(phone_call.fixed_select).startsWith("select assigned, assigned_by, calling_date, "));
    QVERIFY(QString::fromUtf8(phone_call.fixed_select).endsWith(", permament, online, pickup_counted from phone_call"));
    // This statement is spelled out in full, so its column order is fixed here too, with
    // insert_date after the otherwise alphabetical names.
    QCOMPARE(QString::fromUtf8(pickup_scheduled.fixed_select),
             QStringLiteral("select contact, courier_id, created, customer, customer_id, days, inserted_by, last_run, note, "
                            "payment_type, pickup_from, pickup_scheduled_id, pickup_until, valid_from, valid_until, "
                            "insert_date from pickup_scheduled"));
    QCOMPARE(QString::fromUtf8(exception_code.fixed_select),
             QStringLiteral("select description, exception_code, VV, EV from exception_code"));
    // USER is a reserved word in SQL Server's dialect, so the table name needs the brackets to be
    // read as a name.
    QVERIFY(users.select_text().endsWith(" from [user]"));
    // The cursor alias is "c" plus the definition's name, not the server table's name, which would
    // have given "cuser".
    QCOMPARE(users.alias(), QStringLiteral("cusers"));
    // This filter belongs to the definition itself, in contrast to the tables in the loop below,
    // which must have neither a default filter nor a fixed statement.
    QCOMPARE(courier.default_filter.text(), QStringLiteral("where active = 1"));
    for (const table_def *t : {&customer, &consignee, &pickup, &package, &postal_code})
        QVERIFY2(t->default_filter.empty() && !t->fixed_select, t->name);
}

void test_data_model_one_definitions::lists_are_read_only_and_shipment_lists_agree()
{
    const std::vector<std::pair<const table_def *, const char *>> procs = {
        {&exceptions, "get_exceptions"},
        {&phone_calls, "get_phone_calls"},
        {&pickups, "get_pickups"},
        {&pickups2, "get_pickup"},
        {&delivered, "get_delivered_pickups"},
        {&delivery, "get_delivery"},
        {&backup_log, "get_backup_log"},
        {&dispatches, "get_dispatches"},
        {&daily_ops_delivery_report, "get_daily_operation_delivery_report"},
    };
    // A list filled by a procedure names that procedure and has no server table.
    for (const auto &[t, proc] : procs) {
        QCOMPARE(QString::fromUtf8(t->procedure), QString::fromUtf8(proc));
        QVERIFY(!t->server_table);
    }
    // These three lists have neither a procedure nor a server table. For customers and pickups3
    // the generated SELECT is checked further down.
    for (const table_def *t : {&customers, &pickups3, &packages})
        QVERIFY2(!t->server_table && !t->procedure, t->name);
    for (const table_def *t : list_tables()) {
        // With no key and no written columns, there is nothing from which a save could build an
        // UPDATE.
        QVERIFY2(t->written_columns().empty() && t->key.empty(), t->name);
        QSet<QString> seen;
        for (const auto &c : t->columns) {
            // Names are folded to lower case first, so "Note" and "note" in one list would count
            // as a duplicate.
            const QString n = QString::fromUtf8(c.name).toLower();
            QVERIFY2(!seen.contains(n), qPrintable(QStringLiteral("%1.%2").arg(t->name, n)));
            seen.insert(n);
        }
    }
    QCOMPARE(customers.select_text(), column_names(customers).join(", ") + " from dbo.customers");
    QCOMPARE(pickups3.select_text(), column_names(pickups3).join(", ") + " from pickups");

    // Whichever of the three filled cpickups, the screens read the same columns.
    QCOMPARE(column_names(pickups), column_names(pickups3));
    QCOMPARE(column_names(pickups2), column_names(pickups3));
    QCOMPARE(column_names(delivered), column_names(pickups3));
    // delivery has one extra column in front. mid(1) drops it, and the rest must match the other
    // pickup lists name by name and in order.
    QCOMPARE(column_names(delivery).mid(1), column_names(pickups3));
    QCOMPARE(column_names(delivery).first(), QStringLiteral("felvetel"));
    // The list begins with the 150 columns of the pickup table in the same order, and further
    // columns may only follow them.
    QCOMPARE(column_names(pickups3).mid(0, 150), column_names(pickup));
    QVERIFY(column_names(pickups3).contains("address_consolidation_hash"));
    // The same rule for customers: its first 120 columns are those of the customer table, so
    // inserting a column in the middle of either breaks the match.
    QCOMPARE(column_names(customers).mid(0, 120), column_names(customer));
}

void test_data_model_one_definitions::list_parameters_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("sent");
    // The second argument is passed as a null value and must still be sent, because the procedure
    // expects both positions filled.
    QTest::newRow("get_exceptions") << "exceptions" << QStringList{"2012-03-01", "NULL"};
    QTest::newRow("get_phone_calls") << "phone_calls" << QStringList{"2012-03-01", "2012-03-02 23:59:59", "0"};
    // The depot is supplied as " BP " and must arrive trimmed as "BP". The flag true is sent as
    // "1".
    QTest::newRow("get_pickups without a period") << "pickups" << QStringList{"NULL", "NULL", "BP", "1"};
    // An empty depot is sent as NULL, not as an empty text, and the flag false becomes "0".
    QTest::newRow("get_pickups of a user of all depots") << "pickups_all" << QStringList{"2012-03-01", "2012-03-02 23:59:59", "NULL", "0"};
    QTest::newRow("get_pickup") << "pickup" << QStringList{"ABC123"};
    QTest::newRow("get_delivered_pickups") << "delivered" << QStringList{"2012-03-01 00:00:00", "2012-03-02 23:59:59", "BP", "0"};
    QTest::newRow("get_delivery") << "delivery" << QStringList{"2012-03-05", "7"};
    // A null day is replaced by the current date, written with dots, whereas a day given as text,
    // as in the row above, keeps its dashes.
    QTest::newRow("get_delivery without a day") << "delivery_today"
                                                << QStringList{QDate::currentDate().toString("yyyy.MM.dd"), "7"};
    // The builder takes the day first and the courier second, but the procedure receives the
    // courier first. The values 7 and 2012-03-05 make a swap visible.
    QTest::newRow("get_dispatches courier first") << "dispatches" << QStringList{"7", "2012-03-05"};
    // The decimal 700 with two places is 7.00 and must be sent as "7". A real date is formatted
    // with dots, while date text passes through unchanged.
    QTest::newRow("get_dispatches of typed values") << "dispatches_typed" << QStringList{"7", "2012.03.05"};
    QTest::newRow("get_daily_operation_delivery_report") << "daily" << QStringList{"2012.03.05"};
}

void test_data_model_one_definitions::list_parameters()
{
    QFETCH(QString, list);
    QFETCH(QStringList, sent);
    const Value none;
    // The depot is handed over as a callable, not as a value, and the blanks around BP give the
    // trimming something to do.
    auto depot = [] { return Value(" BP "); };
    auto no_depot = [] { return Value(); };
    list_params p;
    if (list == "exceptions")
        p = exceptions_params(Value("2012-03-01"), none);
    else if (list == "phone_calls")
        p = phone_calls_params(Value("2012-03-01"), Value("2012-03-02 23:59:59"), false);
    else if (list == "pickups")
        p = pickups_params(none, none, depot, true);
    else if (list == "pickups_all")
        p = pickups_params(Value("2012-03-01"), Value("2012-03-02 23:59:59"), no_depot, false);
    else if (list == "pickup")
        p = pickup_params(Value("ABC123"));
    else if (list == "delivered")
        p = delivered_params(Value("2012-03-01 00:00:00"), Value("2012-03-02 23:59:59"), depot);
    else if (list == "delivery")
        p = delivery_params(Value("2012-03-05"), Value(7));
    else if (list == "delivery_today")
        p = delivery_params(none, Value(core::Decimal(7, 0)));
    else if (list == "dispatches")
        p = dispatches_params(Value("2012-03-05"), Value(7));
    else if (list == "dispatches_typed")
        p = dispatches_params(Value(QDate(2012, 3, 5)), Value(core::Decimal(700, 2)));
    else if (list == "daily")
        p = daily_ops_delivery_report_params(Value(QDate(2012, 3, 5)));
    // p stays empty if the name in the data row matches no branch above. Checking it here gives a
    // test failure instead of a call to an empty function.
    QVERIFY(p);
    QCOMPARE(texts(p()), sent);
}

void test_data_model_one_definitions::depot_group_is_read_at_every_call()
{
    Value alk_depo("BP ");
    // The lambda captures alk_depo by reference and p is built only once, so later assignments to
    // the variable can reach the parameters only if the callable runs again at each p().
    const list_params p = pickups_params(Value("2012-03-01"), Value("2012-03-01 23:59:59"), [&] { return alk_depo; }, true);
    QCOMPARE(texts(p()).at(2), QStringLiteral("BP"));
    alk_depo = Value(" SZ");
    QCOMPARE(texts(p()).at(2), QStringLiteral("SZ"));
    alk_depo = Value();
    // is_null() is asked directly, because texts() would show a null and the word NULL alike.
    QVERIFY(p().at(2).is_null());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc file has to be included
// at the end. The guiless main needs no display.
QTEST_GUILESS_MAIN(test_data_model_one_definitions)
#include "test_data_model_one_definitions.moc"
