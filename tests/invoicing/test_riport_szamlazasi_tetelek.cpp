/*
 * Checks the feeder that collects delivered but not yet invoiced shipments from the server
 * database into a table of a local SQLite database, from which a report is printed. It takes a
 * period, a customer key and the business line in the globals, and returns the number of rows, or
 * -1 after a failure. The tests share one set of shipments, prepared on first use, while each has
 * an empty local database of its own. A test that adds a shipment therefore has to delete it
 * again.
 */
#include "db/connection_string.h"
#include "invoicing/riport_szamlazasi_tetelek.h"
#include "platform/report/engine.h"
#include "support/interposed_connection.h"
#include "szamlazas_fixture.h"

#include <QTest>

using namespace invoice_test;
using invoicing::riport_szamlazasi_tetelek;

namespace {

// The local database of the workstation in a folder of its own.
struct local_db {
    // Declared before the connection and so destroyed after it: the database file is closed by the
    // time its folder is removed.
    QTemporaryDir home;
    std::unique_ptr<db::Connection> conn;
    local_db()
    {
        db::connection_string cs;
        cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        cs.set(QStringLiteral("Data Source"), home.filePath(QStringLiteral("pakro.db")));
        conn = db::open(cs);
    }
    // The rows of the table by tracking number, each as its fields by name.
    std::map<QString, std::map<QString, Value>> rows()
    {
        std::map<QString, std::map<QString, Value>> out;
        // Values are matched to fields by position, so the table must have its columns in the
        // order of the schema. Each value is brought to the schema's type, as SQLite may hand it
        // back in another one.
        const core::Schema &s = invoicing::riport_szamlazasi_tetelek_schema();
        const db::result_set r = conn->query(QStringLiteral("SELECT * FROM riport_szamlazasi_tetelek"));
        for (const auto &row : r.rows) {
            std::map<QString, Value> fields;
            for (int i = 0; i < s.size(); ++i)
                fields[s.at(i).name.toLower()] = core::conform(row[static_cast<size_t>(i)], s.at(i).type, s.at(i).name);
            // Two rows with the same tracking number would end up as one entry here. The first
            // test also compares the returned row count, which would give such a pair away.
            out[fields[QStringLiteral("tracking_number")].to_text()] = fields;
        }
        return out;
    }
    // The map sorts by tracking number, so expected lists have to be written in that order and not
    // in the order of entry.
    QStringList numbers()
    {
        QStringList out;
        for (const auto &[number, fields] : rows())
            out << number;
        return out;
    }
};

// Like at(), but with a year, for the shipments of 2009. Without an hour it means 10 o'clock.
QDateTime moment(int y, int m, int d, int h = 10)
{
    return core::wall_clock(QDate(y, m, d), QTime(h, 0));
}

} // namespace

// The shipments are expensive to set up and are read by all tests, so they are made once and kept
// in f_ until the last test is over.
class test_riport_szamlazasi_tetelek : public QObject {
    Q_OBJECT
    std::unique_ptr<run_fixture> f_;
    // The first call builds and fills the fixture; later calls return the same one. Tests go
    // through here and never through f_, because the scene and the globals have to be set anew
    // each time.
    run_fixture &f()
    {
        if (!f_) {
            f_ = std::make_unique<run_fixture>();
            try {
                prepare(*f_);
            } catch (const db::error &e) {
                // The message is printed before the exception travels on, so the test log shows
                // what the database objected to.
                qWarning("%s", qPrintable(e.message()));
                throw;
            }
        }
        // Runs on every call and not just the first, as an earlier test may have changed the
        // globals, zub among them.
        run_fixture::set_the_scene();
        services::globals().zub = false;
        return *f_;
    }
    // Shipments of every kind that the feeder must take or leave.
    static void prepare(run_fixture &fx)
    {
        // Entered on 2024-02-28 on the other business line unless told otherwise.
        struct entered {
            run_fixture &f;
            Value insert(const char *table, const columns &values, const char *key = nullptr) { return f.insert(table, values, key); }
            db::Connection &conn() { return f.conn(); }
            void add_shipment(const char *number, columns changes = {})
            {
                // A default is added just when the caller gave no value, otherwise the column
                // would appear twice in the insert. The names are C strings, so they are compared
                // by content and not by address.
                if (std::none_of(changes.begin(), changes.end(), [](const auto &c) { return std::strcmp(c.first, "insert_date") == 0; }))
                    changes.emplace_back("insert_date", Value(at(2, 28)));
                if (std::none_of(changes.begin(), changes.end(), [](const auto &c) { return std::strcmp(c.first, "zub") == 0; }))
                    changes.emplace_back("zub", Value(0));
                f.add_shipment(QString::fromLatin1(number), changes);
            }
        } f{fx};
        f.conn().execute(QStringLiteral("UPDATE customer SET vat_id = ? WHERE customer_id = ?"),
                         {Value(QStringLiteral("12345678-2-42")), Value(run_fixture::buyer)});
        const int third = static_cast<int>(f.insert("third_party", {{"name", Value("Harmadik Kft")}, {"postal_code", Value(6000)}},
                                                    "third_party_id")
                                               .to_int());
        f.add_shipment("SHIPPER", {{"expense_incuring_shipper", Value(1)}, {"charge_code", Value("K-1")}});
        // Both payer flags are set. The consignee has to win: the report is expected to show
        // Kovács Péter for this shipment and not the customer.
        f.add_shipment("CONSIGNEE", {{"expense_incuring_consignee", Value(1)}, {"expense_incuring_shipper", Value(1)}});
        f.add_shipment("THIRD", {{"third_party_id", Value(third)}});
        // This shipment and the next differ in the insurance flag: with it the value of 30000 is
        // reported, without it the 50000 is reported as 0.
        f.add_shipment("PLUS", {{"expense_incuring_shipper", Value(1)}, {"delivery_insurance_plus", Value(1)},
                                {"shipment_value", money("30000")}});
        f.add_shipment("NOPLUS", {{"expense_incuring_shipper", Value(1)}, {"shipment_value", money("50000")}});
        // OLD and FIRSTDAY lie on the two sides of a fixed limit on the entry date. 23 o'clock on
        // 2009-09-29 is left out and midnight of 2009-09-30 is taken, though both were delivered
        // on the same day.
        f.add_shipment("OLD", {{"insert_date", Value(moment(2009, 9, 29, 23))}, {"receiver_date", Value(moment(2009, 10, 2))}});
        f.add_shipment("FIRSTDAY", {{"insert_date", Value(moment(2009, 9, 30, 0))}, {"receiver_date", Value(moment(2009, 10, 2))}});
        // Its entry date is within the limit, but the delivery date in January 2009 keeps it out,
        // so the two dates are tested separately.
        f.add_shipment("EARLY", {{"insert_date", Value(moment(2009, 9, 30))}, {"receiver_date", Value(moment(2009, 1, 31, 23))}});
        // LATE and TOMORROW are one second apart around the end of 2024-03-04, the day of the
        // scene. Even when no dates are given, deliveries after that day are left out.
        f.add_shipment("LATE", {{"receiver_date", Value(at(3, 4, 23, 59, 59))}});
        f.add_shipment("TOMORROW", {{"receiver_date", Value(at(3, 5, 0))}});
        f.add_shipment("UNDELIVERED", {{"receiver_date", Value()}});
        f.add_shipment("OTHERLINE", {{"zub", Value(1)}});
        f.insert("invoice_header", {{"invoice_header_id", Value(5)}, {"customer_name", Value("Hétpróba Kft.")}, {"zub", Value(0)}});
        // Already on an invoice, and so not to be billed again.
        f.add_shipment("INVOICED", {{"invoice_header_id", Value(5)}});
        // Belongs to customer 8 but is paid for by the partner, so it must turn up when the
        // partner's key is asked for.
        f.add_shipment("CHILD", {{"customer_id", Value(8)}, {"expense_incuring_partner", Value(1)},
                                 {"expense_incuring_partner_id", Value(run_fixture::partner)}});
        f.add_shipment("OWN42", {{"customer_id", Value(run_fixture::partner)}});
    }

private Q_SLOTS:
    void cleanupTestCase() { f_.reset(); }

    void without_dates_it_takes_every_unbilled_delivery()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        // Null dates leave the period open and the customer key 0 means all customers.
        const int n = riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(0));
        const QStringList expected = {"CHILD", "CONSIGNEE", "FIRSTDAY", "LATE", "NOPLUS", "OWN42", "PLUS", "SHIPPER", "THIRD"};
        QCOMPARE(local.numbers(), expected);
        QCOMPARE(n, int(expected.size()));
        QVERIFY(msgs.boxes.empty());
        // The feeder closes its working cursor, and the last progress text is empty, so nothing
        // stays on the screen after the run.
        QVERIFY(!fx.ca().opened(QStringLiteral("pickups")));
        QCOMPARE(msgs.passing_texts.back(), QString());
    }

    void the_payer_block_and_the_fields()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(QDate(2024, 3, 1)), Value(QDate(2024, 3, 4)), Value(0));
        auto rows = local.rows();
        QCOMPARE(rows["SHIPPER"]["name"].to_text(), QString::fromUtf8("Hétpróba Kft."));
        QCOMPARE(rows["SHIPPER"]["vat_id"].to_text(), QStringLiteral("12345678-2-42"));
        QCOMPARE(rows["SHIPPER"]["charge_code"].to_text(), QStringLiteral("K-1"));
        QCOMPARE(rows["SHIPPER"]["transportation_cost"].to_decimal(), dec("2000"));
        // The payer block follows whoever pays: the consignee's name and address stand here. The
        // tax number is filled for the customer alone and is empty for a consignee or a third
        // party.
        QCOMPARE(rows["CONSIGNEE"]["name"].to_text(), QString::fromUtf8("Kovács Péter"));
        QCOMPARE(rows["CONSIGNEE"]["postal_code"].to_int(), 1111);
        QCOMPARE(rows["CONSIGNEE"]["street"].to_text(), QString::fromUtf8("Fő utca 1."));
        QCOMPARE(rows["CONSIGNEE"]["vat_id"].to_text(), QString());
        QCOMPARE(rows["THIRD"]["name"].to_text(), QStringLiteral("Harmadik Kft"));
        QCOMPARE(rows["THIRD"]["postal_code"].to_int(), 6000);
        QCOMPARE(rows["THIRD"]["vat_id"].to_text(), QString());
        QCOMPARE(rows["PLUS"]["shipment_value"].to_decimal(), dec("30000"));
        QCOMPARE(rows["NOPLUS"]["shipment_value"].to_decimal(), dec("0"));
        QCOMPARE(rows["PLUS"]["delivery_insurance_plus"].to_bool(), true);
        QVERIFY(rows["PLUS"]["addicionalis_szolgaltatasok"].to_text().contains(QLatin1Char(' ')));
        // Without a paying partner the postal code is 9999 and the name empty; with one, both come
        // from the partner's record.
        QCOMPARE(rows["SHIPPER"]["expense_incuring_partner_postal_code"].to_int(), 9999);
        QCOMPARE(rows["SHIPPER"]["expense_incuring_partner_name"].to_text(), QString());
        QCOMPARE(rows["CHILD"]["expense_incuring_partner_name"].to_text(), QStringLiteral("Partner Bt."));
        QCOMPARE(rows["CHILD"]["expense_incuring_partner_postal_code"].to_int(), 1111);
        // Delivered in 2009, so the period in March leaves it out. count() is used because the []
        // of a map would create the missing entry.
        QCOMPARE(rows.count("FIRSTDAY"), size_t(0));
        QCOMPARE(int(invoicing::riport_szamlazasi_tetelek_schema().size()), 50);
    }

    // The shipped layout prints the table: one payer block a group, the fees summed.
    void the_layout_prints_the_table()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(QDate(2024, 3, 1)), Value(QDate(2024, 3, 4)), Value(0));
        const core::Schema &s = invoicing::riport_szamlazasi_tetelek_schema();
        core::Cursor rows(QStringLiteral("riport_szamlazasi_tetelek"), s);
        // Sorted by payer name, so that the rows of one payer stand together and form a single
        // group in the layout.
        const db::result_set r = local.conn->query(QStringLiteral("SELECT * FROM riport_szamlazasi_tetelek ORDER BY name"));
        for (const auto &row : r.rows) {
            std::vector<Value> v;
            for (int i = 0; i < s.size(); ++i)
                v.push_back(core::conform(row[static_cast<size_t>(i)], s.at(i).type, s.at(i).name));
            rows.load_row(std::move(v));
        }
        rows.finish_load();
        // The report reads the rows through a pointer, so the cursor has to live until the
        // document is made.
        const auto doc = platform::report::run_report(QStringLiteral(PAKRO_SOURCE_DIR "/reports"),
                                                      QStringLiteral("riport_szamlazasi_tetelek"), {.rows = &rows});
        QStringList printed;
        for (const auto &page : doc.pages)
            for (const auto &op : page.ops)
                if (const auto *t = std::get_if<platform::report::text_op>(&op))
                    printed << t->text;
        QVERIFY(printed.contains(QStringLiteral("SHIPPER")));
        // Eight shipments: the nine of an open period without FIRSTDAY, which was delivered before
        // March 2024.
        QVERIFY2(printed.contains(QString::fromUtf8("Összesen: 8 küldemény")), qPrintable(printed.join(u'|')));
    }

    // A customer key takes its own shipments and those it pays for as partner.
    void a_customer_takes_its_partner_shipments()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        // OWN42 has the partner as its customer. CHILD has another customer and comes in through
        // the partner that pays for it.
        riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(run_fixture::partner));
        QCOMPARE(local.numbers(), (QStringList{"CHILD", "OWN42"}));
    }

    // Nothing qualifies: the earlier table keeps its structure and is emptied.
    void an_empty_period_empties_the_table()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        // The first run fills the table so that the second has something to remove. The count
        // query would fail if the table were dropped instead of emptied.
        QCOMPARE(riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(0)), 9);
        QCOMPARE(riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(QDate(2020, 1, 1)), Value(QDate(2020, 1, 2)), Value(0)), 0);
        QCOMPARE(local.conn->query(QStringLiteral("SELECT count(*) FROM riport_szamlazasi_tetelek")).scalar().to_int(), 0);
        QVERIFY(msgs.boxes.empty());
    }

    // A shipment as the server's insert_pickup makes it has no business-line
    // flag: it counts as the line without the flag, on both backends.
    void a_shipment_without_a_flag_belongs_to_the_plain_line()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        const int id = fx.ca().insert_pickup(Value(run_fixture::buyer), Value(), Value(), Value(QStringLiteral("NOFLAG")),
                                             Value(), Value(), Value(), Value(), Value(), Value(), Value(1));
        QVERIFY(id > 0);
        // Adds the entry date, the consignee, the receiver, the delivery date and the payer, so
        // that the missing flag is the one thing left to decide about the shipment.
        fx.conn().execute(QStringLiteral("UPDATE pickup SET insert_date = ?, consignee_id = ?, receiver = 'Átvevő', "
                                         "receiver_date = ?, expense_incuring_shipper = 1 WHERE pickup_id = ?"),
                          {Value(at(2, 28)), Value(fx.kovacs), Value(at(3, 1)), Value(id)});
        // Confirms that the flag really is null and was not filled by a default, as otherwise the
        // test would prove nothing.
        QVERIFY(fx.scalar(QStringLiteral("SELECT zub FROM pickup WHERE pickup_id = ?"), {Value(id)}).is_null());
        local_db local;
        riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(0));
        QVERIFY2(local.numbers().contains(QStringLiteral("NOFLAG")), qPrintable(local.numbers().join(u' ')));
        // On the other line the shipment without a flag must not appear. The result also shows
        // that a run replaces the rows of the one before instead of adding to them.
        services::globals().zub = true;
        riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(0));
        services::globals().zub = false;
        QCOMPARE(local.numbers(), QStringList{"OTHERLINE"});
        // The shipments are shared, and this one would raise the count of nine that other tests
        // expect. Its packages are deleted before the pickup they refer to.
        fx.conn().execute(QStringLiteral("DELETE FROM package WHERE pickup_id = ?"), {Value(id)});
        fx.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(id)});
        QVERIFY(msgs.boxes.empty());
    }

    // A row that cannot be written is reported and no shorter list is left
    // behind: the earlier rows are gone too, as the list would be out of date.
    void a_failed_insert_is_reported()
    {
        PAKRO_NEED_DATABASE();
        run_fixture &fx = f();
        test::scripted_messages msgs;
        local_db local;
        // Nine rows are in place first, so the empty table at the end shows that the old list was
        // removed as well.
        QCOMPARE(riport_szamlazasi_tetelek(fx.ca(), *local.conn, Value(), Value(), Value(0)), 9);
        test::interposed_connection failing(*local.conn);
        int inserts = 0;
        // Lets two inserts through and fails the third, so the run breaks off with rows already
        // written and not at its very start.
        failing.before_statement = [&inserts](const QString &sql) {
            if (sql.startsWith(QStringLiteral("INSERT")) && ++inserts == 3)
                throw db::error(db::error::kind::general, QStringLiteral("betelt a lemez"));
        };
        QCOMPARE(riport_szamlazasi_tetelek(fx.ca(), failing, Value(), Value(), Value(0)), -1);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY2(msgs.boxes[0].text.contains(QStringLiteral("betelt a lemez")), qPrintable(msgs.boxes[0].text));
        // Read through the real connection underneath, past the failing wrapper. Neither the two
        // new rows nor the nine earlier ones may remain, and the working cursor has to be closed
        // on this path too.
        QVERIFY(local.numbers().isEmpty());
        QVERIFY(!fx.ca().opened(QStringLiteral("pickups")));
    }
};

QTEST_MAIN(test_riport_szamlazasi_tetelek)
#include "test_riport_szamlazasi_tetelek.moc"
