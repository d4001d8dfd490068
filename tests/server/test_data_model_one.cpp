/*
 * Checks the server's data model through real calls: the tables and views of the schema, the marks
 * and stamps the database sets by itself, the uniqueness rules, and the list procedures the
 * screens read. A test makes a fresh database, adds rows with the fixture's helpers, then reads
 * them back by plain SQL, by procedure through call(), or through a table_adapter and its cursor.
 * Expected lists are mostly tracking numbers picked out by column_of(), so both the choice of rows
 * and their order are tested. Each test makes its own database, so exact counts can be expected.
 */
#include "adapters/list_tables.h"
#include "adapters/order_tables.h"
#include "adapters/table_adapter.h"
#include "server/data_model_one_fixture.h"
#include "core/consolidation_key.h"
#include "server/objects/shipment_views.h"

#include <QCryptographicHash>
#include <QTest>
#include <map>

using namespace model_one;

namespace {

// A braced list of values is turned into parameters in the order given. The procedures take them
// by position, so that order is part of what a test states.
std::vector<db::proc_param> args(std::initializer_list<Value> values)
{
    std::vector<db::proc_param> out;
    for (const auto &v : values)
        out.emplace_back(v);
    return out;
}

// Keeps the rows of the procedure's result and drops the rest. An error comes out as a db::error,
// which the refusal tests rely on.
db::result_set call(db::Connection &c, const char *proc, std::initializer_list<Value> values)
{
    auto p = args(values);
    return c.call_procedure(QString::fromUtf8(proc), p).rows;
}

// A column that is not in the result gives "?" for each row instead of an out-of-range index, so a
// misspelt or dropped column shows up as a failed comparison. With no rows the list is empty
// whether or not the column exists.
QStringList column_of(const db::result_set &r, const char *column)
{
    QStringList out;
    const int i = r.column_index(QString::fromUtf8(column));
    for (const auto &row : r.rows)
        out << (i < 0 ? QStringLiteral("?") : row[static_cast<size_t>(i)].to_text());
    return out;
}

} // namespace

// QTest calls the private slots as test functions. A slot whose name ends in _data is not a test:
// it supplies the rows for the slot of the same name, which then runs once for each row.
class test_data_model_one : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schema_holds_the_server_tables_and_views();
    void exception_marks_the_shipment_data();
    void exception_marks_the_shipment();
    void the_latest_exception_stays_the_last();
    void duplicates_are_refused_data();
    void duplicates_are_refused();
    void database_stamps_creation_times();
    void pickups_view_joins_the_parties();
    void consolidation_key_groups_one_stop();
    void lists_return_every_declared_column_data();
    void lists_return_every_declared_column();
    void get_pickups_by_period_depot_and_active();
    void get_pickups_reads_the_period_whatever_its_keys();
    void dates_in_both_forms_and_bad_dates_refused();
    void get_pickup_finds_one_shipment();
    void get_delivered_pickups_takes_received_and_final_returns();
    void get_delivery_gives_a_couriers_day();
    void get_dispatches_takes_the_courier_first();
    void get_phone_calls_and_exceptions();
    void the_md5_function_of_the_backend();
};

void test_data_model_one::schema_holds_the_server_tables_and_views()
{
    PAKRO_NEED_DATABASE();
    database d;
    // Selecting from a name the schema lacks is an error, so the loop proves that the object
    // exists as well as that a new database leaves it empty.
    for (const char *o : {"notification_log", "webshop_order", "backup_log", "customers", "pickups", "packages", "couriers", "[user]"})
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(o))).to_int(), 0);
    // This table may come with rows of its own, so the check asks for its existence and not for a
    // count.
    QVERIFY(d.scalar("SELECT COUNT(*) FROM invoice_group_type").to_int() >= 0);
    const int active = d.courier("Aktív");
    d.courier("Inaktív", false);
    // The inactive courier must be listed too. Ordering by courier_id puts the active one, which
    // was stored first, in row 0.
    const auto r = d.conn().query("SELECT courier_id, name, depot_group, active FROM couriers ORDER BY courier_id");
    QCOMPARE(int(r.rows.size()), 2);
    QCOMPARE(r.rows[0][0].to_int(), active);
    // a second run keeps the rows and the objects
    server::init_db(d.conn());
    QCOMPARE(d.scalar("SELECT COUNT(*) FROM couriers").to_int(), 2);
}

// Three codes are crossed with two ways of storing the exception, since the marks on the shipment
// must come out the same whether the row arrives by adapter or by a plain INSERT.
void test_data_model_one::exception_marks_the_shipment_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("through_adapter");
    QTest::addColumn<bool>("final_return");
    QTest::addColumn<bool>("live_return");
    QTest::newRow("plain code, plain insert") << "KI" << false << false << false;
    QTest::newRow("plain code, adapter") << "KI" << true << false << false;
    QTest::newRow("VV code, plain insert") << "VV" << false << true << false;
    QTest::newRow("VV code, adapter") << "VV" << true << true << false;
    QTest::newRow("EV code, plain insert") << "EV" << false << false << true;
    QTest::newRow("EV code, adapter") << "EV" << true << false << true;
}

void test_data_model_one::exception_marks_the_shipment()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, code);
    QFETCH(bool, through_adapter);
    QFETCH(bool, final_return);
    QFETCH(bool, live_return);
    database d;
    // The effect of a code is set up in its own row: KI carries neither flag, VV has the VV flag
    // and goes with a final return, EV has the EV flag and goes with a live return.
    for (const auto &[c, vv, ev] : {std::tuple{"KI", false, false}, std::tuple{"VV", true, false}, std::tuple{"EV", false, true}})
        d.insert("exception_code", {{"exception_code", Value(c)}, {"description", Value(c)}, {"VV", Value(vv)}, {"EV", Value(ev)}},
                 "exception_code");
    const int shipment = d.pickup("A100");
    // A second shipment serves as a control: an update without a proper condition on pickup_id
    // would mark it as well.
    const int other = d.pickup("A101");
    const QDateTime when = at(2012, 3, 5, 14, 30);
    // The way of the screens: a blank row is added to the cursor, filled in field by field and
    // sent by save(), which reports failure by its result and last_error().
    if (through_adapter) {
        core::DataSession s;
        adapters::table_adapter a(d.conn(), s, adapters::exception, db::filter("where pickup_id = ?", {Value(shipment)}));
        a.cursor().append_blank();
        a.cursor().set("exception_code", Value(code));
        a.cursor().set("exception_date", Value(when));
        a.cursor().set("pickup_id", Value(shipment));
        a.cursor().set("notes", Value("Nem volt otthon"));
        QVERIFY2(a.save(true, true), qPrintable(a.last_error()));
    } else {
        // This path goes round the adapter, so the marks read below cannot depend on adapter code.
        d.conn().execute("INSERT INTO exception (exception_code, exception_date, notes, pickup_id, courier_id) VALUES (?, ?, ?, ?, ?)",
                         {Value(code), Value(when), Value("x"), Value(shipment), Value(3)});
    }
    const auto r = d.conn().query("SELECT exception, exception_last, exception_last_code, delivery_final_return, delivery_live_return "
                                  "FROM pickup WHERE pickup_id = ?",
                                  {Value(shipment)});
    QCOMPARE(r.rows[0][0].to_bool(), true);
    // SQLite has no date type of its own, so the value is brought to a datetime before it is
    // compared. The mark must hold the time of the event and not the time of storing.
    QCOMPARE(core::conform(r.rows[0][1], core::type::T).as_datetime(), when);
    QCOMPARE(r.rows[0][2].to_text(), code);
    QCOMPARE(r.rows[0][3].to_bool(), final_return);
    QCOMPARE(r.rows[0][4].to_bool(), live_return);
    // the other shipment is untouched
    QVERIFY(d.scalar("SELECT exception FROM pickup WHERE pickup_id = ?", {Value(other)}).is_null());
    // Neither path sent an insert_date, so the stamp must have been added on the way in.
    QVERIFY(!d.scalar("SELECT insert_date FROM exception WHERE pickup_id = ?", {Value(shipment)}).is_null());
}

void test_data_model_one::the_latest_exception_stays_the_last()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int shipment = d.pickup("B200");
    // The codes used here have no row in exception_code, so the shipment must be marked even when
    // a code is not on file.
    auto add = [&](const char *code, const QDateTime &when) {
        d.conn().execute("INSERT INTO exception (exception_code, exception_date, pickup_id) VALUES (?, ?, ?)",
                         {Value(code), Value(when), Value(shipment)});
    };
    add("AA", at(2012, 3, 6, 9));
    add("BB", at(2012, 3, 5, 9));  // recorded later, happened earlier
    // AA happened on 6 March and BB on 5 March, so BB must not replace AA although it was stored
    // later. The event's date decides, not the order of arrival.
    QCOMPARE(d.scalar("SELECT exception_last_code FROM pickup WHERE pickup_id = ?", {Value(shipment)}).to_text(), QStringLiteral("AA"));
    add("CC", at(2012, 3, 7, 9));
    QCOMPARE(d.scalar("SELECT exception_last_code FROM pickup WHERE pickup_id = ?", {Value(shipment)}).to_text(), QStringLiteral("CC"));
    // correcting the code of the latest exception corrects the shipment's mark
    d.conn().execute("UPDATE exception SET exception_code = ? WHERE exception_code = ?", {Value("DD"), Value("CC")});
    // An UPDATE has to carry the mark along just as an INSERT does. Without that the shipment
    // would go on showing CC, a code its exception no longer has.
    QCOMPARE(d.scalar("SELECT exception_last_code FROM pickup WHERE pickup_id = ?", {Value(shipment)}).to_text(), QStringLiteral("DD"));
}

void test_data_model_one::duplicates_are_refused_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("waybill number") << "pickup";
    QTest::newRow("exception code") << "exception_code";
    QTest::newRow("postal code") << "postal_code";
    QTest::newRow("parcel number of a shipment") << "package";
}

void test_data_model_one::duplicates_are_refused()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, table);
    database d;
    // Shipments and packages are inserted directly, where a refusal arrives as an exception. The
    // two code tables take the adapter path further down, where it arrives as a false from save().
    if (table == "pickup" || table == "package") {
        const int shipment = d.pickup("C300");
        if (table == "pickup") {
            // The try block is written out because the kind of the error matters here: it must be
            // reported as a constraint failure. QFAIL returns from the method if the second insert
            // goes through.
            try {
                d.pickup("C300");
                QFAIL("a second shipment of the same waybill number was stored");
            } catch (const db::error &e) {
                QCOMPARE(e.what_kind(), db::error::kind::constraint);
            }
        } else {
            d.insert("package", {{"pickup_id", Value(shipment)}, {"number", Value(1)}}, "package_id");
            // The same parcel number is given twice within one shipment, which is the pair that
            // must be unique.
            QVERIFY_THROWS_EXCEPTION(db::error,
                                     d.insert("package", {{"pickup_id", Value(shipment)}, {"number", Value(1)}}, "package_id"));
        }
        // The refused insert must leave nothing behind, so the one row stored first is still the
        // whole table.
        QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).to_int(), 1);
        return;
    }
    // the screens add codes through their adapters; the server refuses a key that exists
    const adapters::table_def &def = table == "exception_code" ? adapters::exception_code : adapters::postal_code;
    const Value key = table == "exception_code" ? Value("KI") : Value(1011);
    // Each call builds a new session and adapter, so the second attempt inherits no pending row
    // from the first and meets the key as stored in the database.
    auto add = [&]() {
        core::DataSession s;
        adapters::table_adapter a(d.conn(), s, def);
        a.cursor().append_blank();
        a.cursor().set(QString::fromUtf8(def.key.front()), key);
        return a.save(true, true);
    };
    QVERIFY(add());
    QVERIFY(!add());
    // A count of 1 also means that both code tables start empty in a new database. Seeding either
    // of them would break this check.
    QCOMPARE(d.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).to_int(), 1);
}

void test_data_model_one::database_stamps_creation_times()
{
    PAKRO_NEED_DATABASE();
    database d;
    const QDateTime given = at(2011, 1, 2, 3, 4, 5);
    // The first shipment is left for the database to stamp, the second brings its own insert_date,
    // which must be kept as given.
    const int fresh = d.pickup("D1");
    const int dated = d.pickup("D2", {{"insert_date", Value(given)}});
    auto stamp_of = [&](const QString &sql, int id) { return core::conform(d.scalar(sql, {Value(id)}), core::type::T); };
    const QDateTime now = QDateTime::currentDateTime();
    const Value stamped = stamp_of("SELECT insert_date FROM pickup WHERE pickup_id = ?", fresh);
    QVERIFY(!stamped.is_null());
    // The difference is taken without its sign and may reach two minutes, which covers a slow run
    // and a small gap between the clocks of the test and of the database server.
    QVERIFY(qAbs(stamped.as_datetime().secsTo(now)) < 120);
    QCOMPARE(stamp_of("SELECT insert_date FROM pickup WHERE pickup_id = ?", dated).as_datetime(), given);

    // an event row's stamp is the storing moment, whatever the writer sent
    const int event = d.insert("package_history", {{"pickup_id", Value(fresh)}, {"scan_type", Value(3)}, {"insert_date", Value(given)}}, "id");
    // The row was sent with a date in 2011. If that had been kept, the difference would be years
    // and not seconds.
    QVERIFY(qAbs(stamp_of("SELECT insert_date FROM package_history WHERE id = ?", event).as_datetime().secsTo(now)) < 120);

    const int user = d.insert("[user]", {{"login_id", Value("anna")}, {"access_level", Value(2)}}, "user_id");
    QVERIFY(!d.scalar("SELECT created FROM [user] WHERE user_id = ?", {Value(user)}).is_null());

    // Neither processed nor insert_date is sent. The new notice must still come out as not
    // processed, with 0 and not null, and with a stamp.
    const int notice = d.insert("notification_log", {{"notification_type", Value(2)}, {"pickup_id", Value(0)},
                                                     {"mobile", Value("+36301234567")}, {"sms_text", Value("x")}},
                                "id");
    const auto r = d.conn().query("SELECT processed, insert_date FROM notification_log WHERE id = ?", {Value(notice)});
    QCOMPARE(r.rows[0][0].to_int(-1), 0);
    QVERIFY(!r.rows[0][1].is_null());
}

void test_data_model_one::pickups_view_joins_the_parties()
{
    PAKRO_NEED_DATABASE();
    database d;
    // An UPDATE that meets no row changes nothing and raises no error, so service 3 must already
    // be in the new database for the description checked below to appear.
    d.conn().execute("UPDATE service SET description = ? WHERE service_id = 3", {Value("ES (16-ig)")});
    const int customer = d.customer("Feladó Kft.");
    d.conn().execute("UPDATE customer SET pay_at_delivery_mode_id = 2, pay_at_delivery_days = 5, vat_id = ? WHERE customer_id = ?",
                     {Value("12345678-2-42"), Value(customer)});
    const int consignee = d.consignee(customer, "Címzett Bt.");
    const int courier = d.courier("Futár Feri", true, "SZ");
    // The two shipments share customer and consignee. The first fills in a contact, couriers, a
    // service and a shipment type, the second leaves them out, so the pair shows both what the
    // view joins and what it does when there is nothing to join.
    const int with_contact = d.pickup("E1", {{"customer_id", Value(customer)}, {"consignee_id", Value(consignee)},
                                             {"consignee_contact", Value("Kiss Éva")}, {"prepared_for_delivery_courier_id", Value(courier)},
                                             {"pickup_courier_id", Value(courier)}, {"service_id", Value(3)}, {"shipment_type_id", Value(2)}});
    const int without_contact = d.pickup("E2", {{"customer_id", Value(customer)}, {"consignee_id", Value(consignee)}});

    core::DataSession s;
    // The ORDER BY travels inside the filter text. It puts the first shipment at go_top() and the
    // second after one skip().
    adapters::table_adapter a(d.conn(), s, adapters::pickups3, db::filter("where customer_id = ? ORDER BY pickup_id", {Value(customer)}));
    core::Cursor &c = a.cursor();
    QCOMPARE(c.count(), 2);
    c.go_top();
    QCOMPARE(c.get("pickup_id").to_int(), with_contact);
    QCOMPARE(c.get("customer_name").to_text(), QStringLiteral("Feladó Kft."));
    QCOMPARE(c.get("customer_contact").to_text(), QStringLiteral("Kovács Anna"));
    QCOMPARE(c.get("customer_vat_id").to_text(), QStringLiteral("12345678-2-42"));
    QCOMPARE(c.get("consignee_name").to_text(), QStringLiteral("Címzett Bt."));
    QCOMPARE(c.get("consignee_contact").to_text(), QStringLiteral("Kiss Éva"));
    QCOMPARE(c.get("consignee_postal_code").to_int(), 6720);
    QCOMPARE(c.get("pickup_courier_name").to_text(), QStringLiteral("Futár Feri"));
    QCOMPARE(c.get("prepared_for_delivery_courier_name").to_text(), QStringLiteral("Futár Feri"));
    // The courier was made with the depot SZ, and the view gives it back padded to three
    // characters. A comparison with the bare two letters would fail.
    QCOMPARE(c.get("prepared_for_delivery_depot").to_text(), QStringLiteral("SZ "));
    QCOMPARE(c.get("service_description").to_text(), QStringLiteral("ES (16-ig)"));
    QCOMPARE(c.get("shipment_type_description").to_text(), QStringLiteral("Csomag"));
    QCOMPARE(c.get("pay_at_delivery_mode").to_text(), QStringLiteral("készpénz visszavitel"));
    QCOMPARE(c.get("pay_at_delivery_days").to_int(), 5);
    // An MD5 value written in hexadecimal has 32 characters. Its content is checked in
    // consolidation_key_groups_one_stop.
    QCOMPARE(c.get("address_consolidation_hash").to_text().size(), 32);
    c.skip();
    QCOMPARE(c.get("pickup_id").to_int(), without_contact);
    // without a contact of its own the shipment shows the address book's
    QCOMPARE(c.get("consignee_contact").to_text(), QStringLiteral("Nagy Béla"));
    // This shipment has no pickup courier and is still in the list, with a null name. An inner
    // join to the couriers would have dropped the row.
    QVERIFY(c.get("pickup_courier_name").is_null());

    // The package has a courier of its own, and delivery_courier must be the name found by that
    // id. The weight goes in as a Decimal and must come back equal, with no rounding on the way.
    d.insert("package", {{"pickup_id", Value(with_contact)}, {"number", Value(1)}, {"weight", Value(core::Decimal(12345, 3))},
                         {"prepared_for_delivery_courier_id", Value(courier)}},
             "package_id");
    // No filter is given, so the adapter reads the whole list. The count of 1 holds because this
    // database has just one package.
    adapters::table_adapter p(d.conn(), s, adapters::packages);
    p.cursor().go_top();
    QCOMPARE(p.cursor().count(), 1);
    QCOMPARE(p.cursor().get("tracking_number").to_text(), QStringLiteral("E1"));
    QCOMPARE(p.cursor().get("delivery_courier").to_text(), QStringLiteral("Futár Feri"));
    QCOMPARE(p.cursor().get("weight").as_decimal(), core::Decimal(12345, 3));

    // The customer's row in tariff_delivery_options must surface in the customers list through its
    // id.
    d.insert("tariff_delivery_options", {{"tariff_id", Value(2)}, {"customer_id", Value(customer)}}, "id");
    adapters::table_adapter cu(d.conn(), s, adapters::customers, db::filter("where customer_id = ?", {Value(customer)}));
    cu.cursor().go_top();
    QCOMPARE(cu.cursor().get("name").to_text(), QStringLiteral("Feladó Kft."));
    QVERIFY(!cu.cursor().get("tariff_delivery_options_id").is_null());
}

void test_data_model_one::consolidation_key_groups_one_stop()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int customer = d.customer("Feladó");
    const int other_customer = d.customer("Másik");
    // two address-book rows with the same address are one stop
    const int first = d.consignee(customer, "Címzett");
    // The twin differs from the first consignee in its name, so the two can share a key only if
    // the name plays no part in it.
    const int twin = d.consignee(customer, "Címzett másolat");
    const int shipper = d.shipper(customer, "Raktár");
    const QDateTime day = at(2012, 3, 5, 8, 0);
    // Fills in the fields the shipments have in common, so that each call below shows what sets it
    // apart. Fields passed in more come first in the list and the common ones are added after
    // them.
    auto ship = [&](const char *no, int cust, int cons, const QDateTime &when, columns more = {}) {
        more.insert(more.end(), {{"customer_id", Value(cust)}, {"consignee_id", Value(cons)}, {"pickup_date", Value(when)},
                                 {"service_id", Value(3)}, {"shipment_type_id", Value(2)}});
        return d.pickup(no, more);
    };
    // H1 is the base. H2 changes the address-book row but not the address, H3 the day, H4 the
    // customer, and H5 is a return leg that goes to the shipper's address.
    ship("H1", customer, first, day);
    ship("H2", customer, twin, day);
    ship("H3", customer, first, day.addDays(1));
    ship("H4", other_customer, first, day);
    ship("H5", customer, first, day, {{"shipper_id", Value(shipper)}, {"delivery_replacement_reverse_shipment_date", Value(day)}});
    // Sorting by tracking number fixes the positions: keys[0] is H1 and keys[4] is H5.
    const auto r = d.conn().query("SELECT tracking_number, address_consolidation_hash FROM pickups ORDER BY tracking_number");
    const QStringList keys = column_of(r, "address_consolidation_hash");
    // The length is checked before the list is indexed below.
    QCOMPARE(keys.size(), 5);
    QCOMPARE(keys[0], keys[1]);
    QVERIFY(keys[2] != keys[0]);
    QVERIFY(keys[3] != keys[0]);
    QVERIFY(keys[4] != keys[0]);
    // The key made by the view must equal the one core::address_consolidation_key makes in C++.
    // Both sides have to build the same text: address parts joined by a comma and a space, and the
    // time as 2012.03.05 08:00, without seconds. A change on one side must be made on the other.
    QCOMPARE(keys[0], core::address_consolidation_key(QString::number(customer), "6720, Szeged, Kárász utca 5.",
                                                         "2012.03.05 08:00", "ES (16-ig)", "Csomag"));
    // the return leg goes back to where it was picked up
    QCOMPARE(keys[4], core::address_consolidation_key(QString::number(customer), "9021, Győr, Baross út 2.", "2012.03.05 08:00",
                                                         "ES (16-ig)", "Csomag"));
}

void test_data_model_one::lists_return_every_declared_column_data()
{
    QTest::addColumn<QString>("list");
    // The rows come from the adapters' own register, so a list that gains a procedure is tested
    // without a change here. Tables without a procedure are passed over.
    for (const adapters::table_def *t : adapters::list_tables())
        if (t->procedure)
            QTest::newRow(t->procedure) << QString::fromUtf8(t->name);
}

// The adapters find a list's columns by name and leave a missing one empty, so a
// column the procedure forgot would pass unnoticed.
void test_data_model_one::lists_return_every_declared_column()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, list);
    database d;
    const adapters::table_def *t = adapters::find_table(list);
    QVERIFY(t);
    // One set of parameters for each list, in the order its procedure takes them. A list
    // registered with a procedure but absent from this map makes params.at() throw, so a new list
    // needs an entry here.
    const std::map<QString, std::vector<Value>> params = {
        {"exceptions", {Value(), Value()}},
        {"phone_calls", {Value("2012-03-01"), Value("2012-03-31 23:59:59"), Value(0)}},
        {"pickups", {Value(), Value(), Value(), Value(1)}},
        {"pickups2", {Value("X1")}},
        {"delivered", {Value("2012-03-01 00:00:00"), Value("2012-03-31 23:59:59"), Value(), Value(0)}},
        {"delivery", {Value("2012-03-05"), Value(1)}},
        {"backup_log", {}},
        {"dispatches", {Value("1"), Value("2012.03.05")}},
        {"daily_ops_delivery_report", {Value("2012.03.05")}},
    };
    std::vector<db::proc_param> p;
    for (const auto &v : params.at(list))
        p.emplace_back(v);
    // No rows have been added for these calls. The procedure must therefore describe its columns
    // even when it finds nothing.
    const auto r = d.conn().call_procedure(QString::fromUtf8(t->procedure), p).rows;
    // The missing names are gathered and reported together, so one run shows the whole gap.
    QStringList missing;
    for (const auto &c : t->columns)
        if (r.column_index(QString::fromUtf8(c.name)) < 0)
            missing << QString::fromUtf8(c.name);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

void test_data_model_one::get_pickups_by_period_depot_and_active()
{
    PAKRO_NEED_DATABASE();
    database d;
    // P1 lies one second before the period and P5 begins with the first moment after it, while P3
    // sits on its last second. P4 is inside but deleted. P3 belongs to another depot than the
    // rest.
    d.pickup("P1", {{"pickup_date", Value(at(2012, 3, 4, 23, 59, 59))}, {"depot_group", Value("BP")}});
    d.pickup("P2", {{"pickup_date", Value(at(2012, 3, 5, 10))}, {"depot_group", Value("BP")}});
    d.pickup("P3", {{"pickup_date", Value(at(2012, 3, 6, 23, 59, 59))}, {"depot_group", Value("SZ")}});
    d.pickup("P4", {{"pickup_date", Value(at(2012, 3, 6, 8))}, {"depot_group", Value("BP")}, {"deleted_record", Value(true)}});
    d.pickup("P5", {{"pickup_date", Value(at(2012, 3, 7))}, {"depot_group", Value("BP")}});
    auto numbers = [&](std::initializer_list<Value> a) { return column_of(call(d.conn(), "get_pickups", a), "tracking_number"); };
    const Value from("2012-03-05");
    const Value until("2012-03-06 23:59:59");
    // With a null depot the depots are not told apart. A last argument of 0 keeps the deleted P4,
    // and 1 leaves it out.
    QCOMPARE(numbers({from, until, Value(), Value(0)}), (QStringList{"P2", "P3", "P4"}));
    QCOMPARE(numbers({from, until, Value(), Value(1)}), (QStringList{"P2", "P3"}));
    QCOMPARE(numbers({from, until, Value("BP"), Value(0)}), (QStringList{"P2", "P4"}));
    QCOMPARE(numbers({from, until, Value("BP"), Value(1)}), QStringList{"P2"});
    // Null dates leave the period open at both ends, so P1 and P5 join the list and only the
    // deleted P4 is absent.
    QCOMPARE(numbers({Value(), Value(), Value(), Value(1)}), (QStringList{"P1", "P2", "P3", "P5"}));

    // the shipment register's list: a refresh sends the depot group of that moment
    Value alk_depo("SZ ");
    core::DataSession s;
    // The depot is handed over as a function and the lambda refers to alk_depo, so a later change
    // of the variable reaches the next refresh(). A copied value would keep asking for the first
    // depot.
    adapters::table_adapter a(d.conn(), s, adapters::pickups, adapters::pickups_params(from, until, [&] { return alk_depo; }, false));
    // The padded "SZ " must still find P3, which was stored as SZ. After the change to BP the
    // count is 2, for P2 and the deleted P4, and with null it is 3.
    QCOMPARE(a.cursor().count(), 1);
    alk_depo = Value("BP");
    a.refresh();
    QCOMPARE(a.cursor().count(), 2);
    alk_depo = Value();
    a.refresh();
    QCOMPARE(a.cursor().count(), 3);
}

// The period's rows are the same whether its shipments lie close together by
// key (interleaved with others of other days) or far apart.
void test_data_model_one::get_pickups_reads_the_period_whatever_its_keys()
{
    PAKRO_NEED_DATABASE();
    database d;
    const Value from("2012-03-05");
    const Value until("2012-03-06 23:59:59");
    // The yardstick is a plain query on the table itself. It uses a half-open range, from 5 March
    // up to but not including 7 March, which for whole seconds is the same as ending at 23:59:59.
    auto expected = [&] {
        QStringList out;
        const auto r = d.conn().query(QStringLiteral("SELECT tracking_number FROM pickup WHERE pickup_date >= ? AND pickup_date < ? "
                                                     "AND COALESCE(deleted_record, 0) = 0 ORDER BY pickup_id"),
                                      {Value(at(2012, 3, 5, 0)), Value(at(2012, 3, 7, 0))});
        for (const auto &row : r.rows)
            out << row[0].to_text();
        return out;
    };
    auto listed = [&] { return column_of(call(d.conn(), "get_pickups", {from, until, Value(), Value(1)}), "tracking_number"); };
    // The days go round 4, 5, 6 and 7 March, so rows inside the period lie between rows outside
    // it. Of the 20 on 5 and 6 March, numbers 9 and 18 are deleted, which leaves 18 to be listed.
    for (int i = 0; i < 40; ++i)
        d.pickup(("K" + QByteArray::number(i)).constData(),
                 {{"pickup_date", Value(at(2012, 3, 4 + i % 4, 8 + i % 10))}, {"deleted_record", Value(i % 9 == 0)}});
    // Guards the comparison that follows: two empty lists would be equal as well.
    QVERIFY(expected().size() > 10);
    QCOMPARE(listed(), expected());
    // Many shipments of other days between the period's first and last.
    for (int i = 0; i < 60; ++i)
        d.pickup(("M" + QByteArray::number(i)).constData(), {{"pickup_date", Value(at(2012, 4, 1 + i % 20, 9))}});
    // This shipment is stored last and so has the highest key, with 60 April shipments between it
    // and the others. A search that stops early, or goes by a narrow range of keys, would lose it.
    d.pickup("LAST", {{"pickup_date", Value(at(2012, 3, 6, 23, 59, 59))}});
    QCOMPARE(listed().last(), QStringLiteral("LAST"));
    QCOMPARE(listed(), expected());
}

void test_data_model_one::dates_in_both_forms_and_bad_dates_refused()
{
    PAKRO_NEED_DATABASE();
    database d;
    d.pickup("Q1", {{"pickup_date", Value(at(2012, 3, 5, 10))}});
    d.pickup("Q2", {{"pickup_date", Value(at(2012, 3, 6, 10))}});
    auto count = [&](const Value &from, const Value &until) {
        return int(call(d.conn(), "get_pickups", {from, until, Value(), Value(0)}).rows.size());
    };
    // Q1 is on 5 March and Q2 on 6 March, both at 10:00, so each count below tells which of the
    // two bounds took effect.
    QCOMPARE(count(Value("2012-03-05"), Value("2012-03-05 23:59:59")), 1);
    // An end given as a bare day covers that whole day. Read as midnight, it would leave out Q1 at
    // 10:00.
    QCOMPARE(count(Value("2012.03.05"), Value("2012.03.05")), 1);
    QCOMPARE(count(Value("2012.03.05"), Value("2012-03-06")), 2);
    // When a time is given it is kept: the start includes Q1 at exactly 10:00, and the end at
    // 09:59 shuts out Q2 by a minute.
    QCOMPARE(count(Value("2012-03-05 10:00"), Value("2012-03-06 09:59")), 1);
    // A real date value is accepted as well as text, and a null end leaves the period open.
    QCOMPARE(count(Value(QDate(2012, 3, 6)), Value()), 1);
    // Slashes, day first, a word, and a day that February does not have: each must be refused with
    // an error, because a date quietly read as null would open the period and list too much.
    for (const char *bad : {"2012/03/05", "05.03.2012", "holnap", "2012-02-30"}) {
        try {
            count(Value(bad), Value());
            QFAIL(bad);
        } catch (const db::error &e) {
            QCOMPARE(e.what_kind(), db::error::kind::refused);
            QVERIFY(e.message().contains(QStringLiteral("nem dátum")));
        }
    }
}

void test_data_model_one::get_pickup_finds_one_shipment()
{
    PAKRO_NEED_DATABASE();
    database d;
    d.pickup("R1");
    d.pickup("R2", {{"deleted_record", Value(true)}});
    // The number is found although it comes with a space on either side.
    QCOMPARE(column_of(call(d.conn(), "get_pickup", {Value(" R1 ")}), "tracking_number"), QStringList{"R1"});
    // A deleted shipment and a null number both give an empty result and not an error.
    QVERIFY(call(d.conn(), "get_pickup", {Value("R2")}).rows.empty());
    QVERIFY(call(d.conn(), "get_pickup", {Value()}).rows.empty());
}

void test_data_model_one::get_delivered_pickups_takes_received_and_final_returns()
{
    PAKRO_NEED_DATABASE();
    database d;
    // S1 was received on the day asked for and S2 four days later. S3 counts by its final return,
    // dated by exception_last. S4 has merely been picked up, and the receiver of S5 is blank, so
    // neither is delivered.
    d.pickup("S1", {{"receiver", Value("Átvevő")}, {"receiver_date", Value(at(2012, 3, 5, 11))}, {"depot_group", Value("BP")}});
    d.pickup("S2", {{"receiver", Value("Átvevő")}, {"receiver_date", Value(at(2012, 3, 9, 11))}, {"depot_group", Value("BP")}});
    d.pickup("S3", {{"delivery_final_return", Value(true)}, {"exception_last", Value(at(2012, 3, 5, 15))}, {"depot_group", Value("SZ")}});
    d.pickup("S4", {{"pickup_date", Value(at(2012, 3, 5))}, {"depot_group", Value("BP")}});
    d.pickup("S5", {{"receiver", Value("  ")}, {"receiver_date", Value(at(2012, 3, 5, 11))}});
    d.pickup("S6", {{"receiver", Value("Átvevő")}, {"receiver_date", Value(at(2012, 3, 5, 12))}, {"deleted_record", Value(true)},
                    {"depot_group", Value("BP")}});
    auto numbers = [&](const Value &depot) {
        return column_of(call(d.conn(), "get_delivered_pickups", {Value("2012-03-05 00:00:00"), Value("2012-03-05 23:59:59"), depot, Value(0)}),
                         "tracking_number");
    };
    // deleted ones come too: the callers leave them out by deleted_record
    QCOMPARE(numbers(Value()), (QStringList{"S1", "S6", "S3"}));  // by the time of receipt or return
    QCOMPARE(numbers(Value("BP")), (QStringList{"S1", "S6"}));
}

void test_data_model_one::get_delivery_gives_a_couriers_day()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int courier = d.courier("Kiss");
    const int other = d.courier("Nagy");
    const QDateTime day = at(2012, 3, 5);
    // T2 is stored before T1 but must be listed after it, so the result cannot simply follow the
    // order of storing.
    d.pickup("T2", {{"prepared_for_delivery", Value(day)}, {"prepared_for_delivery_courier_id", Value(courier)}});
    d.pickup("T1", {{"prepared_for_delivery", Value(day)}, {"prepared_for_delivery_courier_id", Value(courier)},
                    {"receiver", Value("Átvette")}});
    d.pickup("T3", {{"prepared_for_delivery", Value(day.addDays(1))}, {"prepared_for_delivery_courier_id", Value(courier)}});
    d.pickup("T4", {{"prepared_for_delivery", Value(day)}, {"prepared_for_delivery_courier_id", Value(other)}});
    // T5 and T6 were both picked up by the courier on that day. T6 already has an arrival scan and
    // drops out, while T5 stays in the list.
    d.pickup("T5", {{"pickup_date", Value(day.addSecs(9 * 3600))}, {"pickup_courier_id", Value(courier)}});
    d.pickup("T6", {{"pickup_date", Value(day)}, {"pickup_courier_id", Value(courier)}, {"arrival_scan", Value(day.addSecs(3600))}});
    d.pickup("T7", {{"prepared_for_delivery", Value(day)}, {"prepared_for_delivery_courier_id", Value(courier)},
                    {"deleted_record", Value(true)}});
    for (const Value &when : {Value("2012-03-05"), Value("2012.03.05")}) {
        const auto r = call(d.conn(), "get_delivery", {when, Value(courier)});
        QCOMPARE(column_of(r, "tracking_number"), (QStringList{"T1", "T2", "T5"}));
        // The column felvetel tells the two sources of the list apart: 0 for shipments prepared
        // for delivery, 1 for the pickup T5.
        QCOMPARE(column_of(r, "felvetel"), (QStringList{"0", "0", "1"}));
    }
    // A null courier must be refused and not read as an open filter, unlike the null depot of
    // get_pickups.
    try {
        call(d.conn(), "get_delivery", {Value("2012-03-05"), Value()});
        QFAIL("a day without a courier was listed");
    } catch (const db::error &e) {
        QCOMPARE(e.what_kind(), db::error::kind::refused);
    }
}

void test_data_model_one::get_dispatches_takes_the_courier_first()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int customer = d.customer("Feladó");
    const int consignee = d.consignee(customer, "Címzett", 6720, "Szeged");
    const int courier = d.courier("Kiss");
    const int a = d.pickup("U1", {{"consignee_id", Value(consignee)}, {"receiver", Value("Átvevő")}});
    const int b = d.pickup("U2", {{"consignee_id", Value(consignee)}, {"delivery_live_return", Value(true)}});
    const QDateTime day = at(2012, 3, 5);
    auto dispatch = [&](int shipment, const QDateTime &when, int who) {
        d.insert("dispatch", {{"pickup_id", Value(shipment)}, {"dispatch_date", Value(when)}, {"dispatch_type", Value(1)},
                              {"courier_id", Value(who)}},
                 "dispatch_id");
    };
    // Five dispatches come down to two lines: the second print of U2 is folded into the first, the
    // one on the next day and the one of another courier are left out.
    dispatch(b, day, courier);  // listed first: live returns lead the list
    dispatch(a, day, courier);
    dispatch(b, day, courier);  // a second print of the same day
    dispatch(a, day.addDays(1), courier);
    dispatch(a, day, courier + 1);
    core::DataSession s;
    // The helper takes the day first while the procedure takes the courier first, as the direct
    // calls below do. The helper has to turn the two round.
    adapters::table_adapter ad(d.conn(), s, adapters::dispatches, adapters::dispatches_params(Value("2012-03-05"), Value(courier)));
    core::Cursor &c = ad.cursor();
    QCOMPARE(c.count(), 2);
    c.go_top();
    // U1 would lead by number and by key, so U2 in first place shows that the live return decides
    // the order.
    QCOMPARE(c.get("tracking_number").to_text(), QStringLiteral("U2"));
    QCOMPARE(c.get("name").to_text(), QStringLiteral("Címzett"));
    QCOMPARE(c.get("city").to_text(), QStringLiteral("Szeged"));
    QCOMPARE(c.get("delivery_live_return").to_bool(), true);
    c.skip();
    QCOMPARE(c.get("tracking_number").to_text(), QStringLiteral("U1"));
    QCOMPARE(c.get("receiver").to_text(), QStringLiteral("Átvevő"));
    // courier and day swapped is a different question: no courier has the id 2012
    QVERIFY(call(d.conn(), "get_dispatches", {Value(QString::number(courier + 100)), Value("2012-03-05")}).rows.empty());
    // Both parameters are required. A null in either place is an error and not an open filter.
    QVERIFY_THROWS_EXCEPTION(db::error, call(d.conn(), "get_dispatches", {Value(), Value("2012-03-05")}));
    QVERIFY_THROWS_EXCEPTION(db::error, call(d.conn(), "get_dispatches", {Value(courier), Value()}));
}

void test_data_model_one::get_phone_calls_and_exceptions()
{
    PAKRO_NEED_DATABASE();
    database d;
    const int customer = d.customer("Hívó Kft.");
    const int courier = d.courier("Kiss");
    const int user = d.insert("[user]", {{"login_id", Value("anna")}, {"name", Value("Diszpécser Anna")}}, "user_id");
    auto order = [&](columns c) { return d.insert("phone_call", c, "phone_call_id"); };
    // The courier, the user who assigned it and the tracking number are given as bare ids or
    // numbers here. The list must turn them into names and find the shipment V1.
    const int given = order({{"customer_id", Value(customer)}, {"pickup_date", Value(at(2012, 3, 5, 10))}, {"courier_id", Value(courier)},
                             {"courier_assigned_by", Value(user)}, {"assigned_by", Value(user)}, {"tracking_number", Value("V1")}});
    // This order has no pickup_date. It still belongs to 5 March, so the period must fall back on
    // calling_date.
    const int waiting = order({{"customer_id", Value(customer)}, {"calling_date", Value(at(2012, 3, 5, 9))}});
    order({{"customer_id", Value(customer)}, {"pickup_date", Value(at(2012, 3, 8))}});
    // The shipment is stored after the order that names it. The two are tied by the tracking
    // number alone, and the list is read once both exist.
    d.pickup("V1", {{"delivery_pickup_request", Value(true)}});

    const auto all = call(d.conn(), "get_phone_calls", {Value("2012-03-05"), Value("2012-03-05 23:59:59"), Value(0)});
    QCOMPARE(column_of(all, "phone_call_id"), (QStringList{QString::number(given), QString::number(waiting)}));
    QCOMPARE(column_of(all, "customer_name").first(), QStringLiteral("Hívó Kft."));
    QCOMPARE(column_of(all, "pickup_courier_name").first(), QStringLiteral("Kiss"));
    QCOMPARE(column_of(all, "courier_assigned_by_user_name").first(), QStringLiteral("Diszpécser Anna"));
    QCOMPARE(all.rows[0][static_cast<size_t>(all.column_index("delivery_pickup_request"))].to_bool(), true);
    // With a last argument of 1 the order that already has a courier and a tracking number is left
    // out, and the waiting one remains.
    const auto active = call(d.conn(), "get_phone_calls", {Value("2012-03-05"), Value("2012-03-05 23:59:59"), Value(1)});
    QCOMPARE(column_of(active, "phone_call_id"), QStringList{QString::number(waiting)});

    const int shipment = d.pickup("V2");
    d.conn().execute("INSERT INTO exception (exception_code, exception_date, pickup_id, courier_id) VALUES (?, ?, ?, ?)",
                     {Value("KI"), Value(at(2012, 3, 5, 12)), Value(shipment), Value(courier)});
    d.conn().execute("INSERT INTO exception (exception_code, exception_date, pickup_id, courier_id) VALUES (?, ?, ?, ?)",
                     {Value("KI"), Value(at(2012, 3, 7, 12)), Value(shipment), Value(courier)});
    core::DataSession s;
    // Start and end are the same bare day, and the exception at noon must still be found. The one
    // of 7 March falls outside.
    adapters::table_adapter e(d.conn(), s, adapters::exceptions, adapters::exceptions_params(Value("2012-03-05"), Value("2012-03-05")));
    QCOMPARE(e.cursor().count(), 1);
    e.cursor().go_top();
    QCOMPARE(e.cursor().get("courier_name").to_text(), QStringLiteral("Kiss"));
    QCOMPARE(e.cursor().get("edate").as_datetime(), at(2012, 3, 5, 12));
    QCOMPARE(e.cursor().get("tracking_number").to_text(), QStringLiteral("V2"));
}

// The view pickups needs md5() on every connection; PostgreSQL has it, and the
// SQLite backend is to register it. Skipped until it does.
void test_data_model_one::the_md5_function_of_the_backend()
{
    PAKRO_NEED_DATABASE();
    // The function is asked for on a plain test database without the schema, so a failure here
    // points at the backend and not at a view that uses md5().
    test::test_database t;
    // The text has accented letters, so the results agree only if the backend hashes its UTF-8
    // bytes. The answer must be in lower-case hexadecimal, as toHex() writes it.
    QCOMPARE(t.conn().query("SELECT md5('Kárász utca')").scalar().to_text(),
             QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("Kárász utca").toUtf8(), QCryptographicHash::Md5).toHex()));
}

// Starts the tests without a GUI. The moc file is included after it because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(test_data_model_one)
#include "test_data_model_one.moc"
