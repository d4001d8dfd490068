/*
 * Tests the catables facade where it records logins and logouts and where it prices shipments. A
 * fixture puts the facade on an interposed connection, so a test can fail or delay a statement on
 * its way to the database, while checks read the database directly. Some tests run the real
 * procedures on a full schema; others put a spy in a procedure's place and look at the parameters
 * it was sent. The globals, the delivery options record and the procedure register are shared by
 * the whole program: init() resets the globals, tests call ResetValues() before filling the
 * options, and a spy puts the real procedures back when it goes.
 */
#include "db/procedures.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "server/test_fees_tariff.h"
#include "services/catables.h"
#include "services/delivery_options.h"
#include "services/globals.h"
#include "support/interposed_connection.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QTemporaryDir>
#include <QTest>

using core::Decimal;
using core::Value;
using services::catables;
using icon = platform::messages::icon;

namespace {

using test::interposed_connection;

// Member order matters: the interposed connection wraps the test database, and the facade refers
// to that connection, the session and the settings record, so each is built after what it uses and
// destroyed before it.
struct facade_fixture {
    test::test_database db;
    interposed_connection conn{db.conn()};
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    catables ca{conn, session, ini};
    test::scripted_messages messages;

    // Without the schema for the tests that answer every call with a stand-in.
    explicit facade_fixture(bool schema = true)
    {
        // Registers the real procedures, so a procedure_spy has to be made after the fixture. Made
        // earlier, it would be replaced here.
        server::register_procedures();
        if (schema)
            server::init_db(db.conn());
    }

    // Goes to the database directly and not through conn, so a before_statement hook neither sees
    // nor fails the test's own checks.
    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return db.conn().query(sql, params).scalar(); }

    // A 1 kg parcel from Budapest to Budapest whose base band, of a service of
    // its own, costs `price`.
    int next_service = 100;
    // Returns the new pickup_id. `more` carries extra pickup columns, such as fixed_cost or an
    // invoice, and the columns common to every shipment are added to it.
    Value shipment_costing(const char *price, const char *number, fees_example::columns more = {})
    {
        using namespace fees_example;
        // All shipments of a fixture share customer 70. next_service still standing at 100 marks
        // the first call, so the customer is inserted once.
        if (next_service == 100)
            insert(db.conn(), "customer", {{"customer_id", Value(70)}, {"postal_code", Value(1111)}, {"tariff_id", Value(1)}});
        // The first shipment gets service 100, the second 101 and so on. Two shipments in one test
        // therefore have separate bands, and their prices cannot mix.
        const int service = next_service++;
        // The 1 kg parcel falls between 0.1 and 10. The price is given in all three money places,
        // so the expected fee does not depend on which of them applies.
        band(db.conn(), "tariff_weight", owner{1, std::nullopt}, 2, service, "0.1", "10", money(price), money(price), money(price));
        const Value consignee = insert(db.conn(), "consignee", {{"customer_id", Value(70)}, {"postal_code", Value(1052)}}, "consignee_id");
        more.emplace_back("tracking_number", Value(number));
        more.emplace_back("customer_id", Value(70));
        more.emplace_back("consignee_id", consignee);
        more.emplace_back("shipment_type_id", Value(2));
        more.emplace_back("service_id", Value(service));
        more.emplace_back("shipment_weight", money("1"));
        return insert(db.conn(), "pickup", more, "pickup_id");
    }
    // Reads the column in the table, as opposed to the fee the facade returns. Several tests
    // expect the two to differ.
    Value stored_fee(const Value &id) { return scalar("SELECT transportation_cost FROM pickup WHERE pickup_id = ?", {id}); }
};

// A stand-in for a server procedure that keeps what it was sent and answers `result`.
struct procedure_spy {
    // Counts every call, while `sent` holds the parameters of the latest one.
    int calls = 0;
    std::vector<Value> sent;
    Value result;
    // The default answer is 100 with two decimals, that is 1.00. The registered function keeps a
    // pointer to this object, so the spy must stay where it is and live as long as the procedure
    // can be called.
    explicit procedure_spy(const char *name, Value answer = Value(Decimal(100, 2))) : result(std::move(answer))
    {
        db::register_procedure(QString::fromLatin1(name), [this](db::Connection &, std::vector<db::proc_param> &p) {
            ++calls;
            sent.clear();
            // Values are copied before the answer is written, so an output parameter appears in
            // `sent` as it came in and counts towards its size.
            for (const auto &x : p)
                sent.push_back(x.value);
            // The answer goes into the last parameter if that is an output one. A procedure
            // without an output there leaves `result` unused.
            if (!p.empty() && p.back().out)
                p.back().value = result;
            return db::proc_result{};
        });
    }
    // Registers the real procedures again, so that no entry points to the destroyed spy. This
    // undoes other spies as well, so two of them must not overlap if the later one is still
    // needed.
    ~procedure_spy() { server::register_procedures(); }
};

// Turns a fee into text with two decimals, so that amounts, codes and null compare in one way: -1
// gives "-1.00" and a null gives "null".
const QString money_text(const Value &v)
{
    return v.is_null() ? QStringLiteral("null") : v.to_decimal().rounded(2).to_string();
}

} // namespace

class test_session_and_fees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. The fixed clock, 8:30 on 6 May 2024, makes the
    // recorded times exact values to compare with.
    void init()
    {
        auto &g = services::globals();
        g.clear_login();
        g.workstation = QStringLiteral("GEP-7 # anna");
        g.verzioszam = QStringLiteral("3.3.0");
        g.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(8, 30)); };
    }
    // The clock is global, so the real one is put back after the last test.
    void cleanupTestCase() { services::globals().clock = [] { return core::now(); }; }

    // With no user code set, login and logout return 0 without calling the procedure. Once there
    // is a user, six values go out in a fixed order: workstation, version, alk_kod, alk_jog, the
    // clock's time, and a flag that is true for login and false for logout.
    void login_before_anyone_logged_in_sends_nothing()
    {
        PAKRO_NEED_DATABASE();
        // No schema is needed, as the spy answers in place of the procedure.
        facade_fixture f(false);
        procedure_spy spy("LoginTo");
        QCOMPARE(f.ca.login(), 0);
        QCOMPARE(f.ca.logout(), 0);
        QCOMPARE(spy.calls, 0);

        services::globals().alk_kod = 7;
        services::globals().alk_jog = 3;
        QCOMPARE(f.ca.login(), 1);
        QCOMPARE(spy.calls, 1);
        QCOMPARE(spy.sent.size(), size_t(6));
        QCOMPARE(spy.sent[0].to_text(), QStringLiteral("GEP-7 # anna"));
        QCOMPARE(spy.sent[1].to_text(), QStringLiteral("3.3.0"));
        QCOMPARE(spy.sent[2].to_int(), 7);
        QCOMPARE(spy.sent[3].to_int(), 3);
        QCOMPARE(spy.sent[4].as_datetime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
        // The type is checked apart from the value, since the flag has to be sent as a boolean and
        // not as a number.
        QCOMPARE(spy.sent[5].type(), Value::kind::boolean);
        QVERIFY(spy.sent[5].as_bool());
        f.ca.logout();
        QVERIFY(!spy.sent[5].as_bool());
    }

    // The same calls through the real procedure, checked in the tables.
    void login_and_logout_record_the_session()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        // Login does not send the user's name. The name expected below comes from this row, found
        // by the user code 7.
        fees_example::insert(f.db.conn(), "[user]", {{"user_id", Value(7)}, {"login_id", Value("anna")}, {"name", Value("Kiss Anna")}});
        auto &g = services::globals();
        g.alk_kod = 7;
        g.alk_jog = 3;
        QCOMPARE(f.ca.login(), 1);
        db::result_set r = f.db.conn().query("SELECT gep_nev, verzio, name, datum, aktiv FROM logins");
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][0].to_text(), QStringLiteral("GEP-7 # anna"));
        QCOMPARE(r.rows[0][1].to_text(), QStringLiteral("3.3.0"));
        QCOMPARE(r.rows[0][2].to_text(), QStringLiteral("Kiss Anna"));
        QCOMPARE(r.rows[0][3].as_datetime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
        QCOMPARE(r.rows[0][4].to_int(), 1);

        // Moving the clock on tells the two times apart: logout must keep the login time of 8:30
        // and put 16:45 into logout_datum of the same row.
        g.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(16, 45)); };
        QCOMPARE(f.ca.logout(), 1);
        r = f.db.conn().query("SELECT aktiv, datum, logout_datum FROM login_to");
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][0].to_int(), 0);
        QCOMPARE(r.rows[0][1].as_datetime(), QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
        QCOMPARE(r.rows[0][2].as_datetime(), QDateTime(QDate(2024, 5, 6), QTime(16, 45)));

        // A logout whose login is gone is still recorded, as a closed session.
        f.db.conn().execute("DELETE FROM login_to");
        QCOMPARE(f.ca.logout(), 1);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM logins WHERE aktiv = 0").to_int(), 1);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM logins WHERE aktiv = 1").to_int(), 0);
    }

    // Unlike the fee calls, a failing login or logout returns 0 and shows no message.
    void login_failure_is_silent()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        // Without a user code both calls would return 0 before sending anything, and the failing
        // connection would not be tried.
        services::globals().alk_kod = 7;
        f.conn.before_statement = [](const QString &) { throw db::error(db::error::kind::connection, "a kapcsolat megszakadt"); };
        QCOMPARE(f.ca.login(), 0);
        QCOMPARE(f.ca.logout(), 0);
        QVERIFY(f.messages.boxes.empty());
    }

    // `price` is the exact fee of the band and `stored` is what the table must hold after rounding
    // to a whole amount. The zero row makes sure that a fee of 0 is stored and not taken for a
    // missing one.
    void stored_fee_is_rounded_and_the_exact_fee_returned_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("stored");
        QTest::newRow("412.56") << "412.56" << "413.00";
        QTest::newRow("412.50, a half upwards") << "412.50" << "413.00";
        QTest::newRow("412.49") << "412.49" << "412.00";
        QTest::newRow("0 is a fee too") << "0" << "0.00";
    }
    // FuvardijMentessel returns the exact fee and stores the rounded one: 412.56 comes back while
    // 413.00 is in the table. Fuvardij afterwards still gives 412.56, so it calculates the fee and
    // does not read the stored one.
    void stored_fee_is_rounded_and_the_exact_fee_returned()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, price);
        QFETCH(QString, stored);
        facade_fixture f;
        const Value id = f.shipment_costing(price.toLatin1(), "F1");
        // The price goes through the same rounding to two decimals as money_text, so that "0" is
        // compared as "0.00".
        QCOMPARE(money_text(f.ca.FuvardijMentessel(id)), Decimal::parse(price)->rounded(2).to_string());
        QCOMPARE(money_text(f.stored_fee(id)), stored);
        QCOMPARE(money_text(f.ca.Fuvardij(id)), Decimal::parse(price)->rounded(2).to_string());
        QVERIFY(f.messages.boxes.empty());
    }

    // A fixed fee and an invoice each protect the stored amount. The calculated 412.56 is returned
    // in both cases, but 999 and 500 stay in the table.
    void fixed_or_invoiced_fee_is_kept()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        const Value fixed = f.shipment_costing("412.56", "FIX1", {{"fixed_cost", Value(true)}, {"transportation_cost", fees_example::money("999")}});
        const Value invoiced = f.shipment_costing("412.56", "SZ1", {{"invoice_header_id", Value(5)}, {"transportation_cost", fees_example::money("500")}});
        QCOMPARE(money_text(f.ca.FuvardijMentessel(fixed)), QStringLiteral("412.56"));
        QCOMPARE(money_text(f.ca.FuvardijMentessel(invoiced)), QStringLiteral("412.56"));
        QCOMPARE(money_text(f.stored_fee(fixed)), QStringLiteral("999.00"));
        QCOMPARE(money_text(f.stored_fee(invoiced)), QStringLiteral("500.00"));
    }

    // Another workstation fixes the fee after the procedure has priced the
    // shipment and before the facade's update reaches the server.
    void fee_fixed_meanwhile_on_another_workstation_is_kept()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        const Value id = f.shipment_costing("412.56", "RACE1", {{"transportation_cost", fees_example::money("100")}});
        auto other = f.db.connect();
        // Lets the hook act once, and shows at the end that it did run. Without that check the
        // test could pass with no race at all.
        bool interposed = false;
        // The change is made over a second connection at the moment the facade's UPDATE is about
        // to go out. Anything the facade read earlier is out of date by then, so the 999 survives
        // only if the UPDATE itself tests whether the fee is fixed.
        f.conn.before_statement = [&](const QString &sql) {
            if (!interposed && sql.startsWith(QStringLiteral("UPDATE pickup"))) {
                interposed = true;
                other->execute("UPDATE pickup SET fixed_cost = 1, transportation_cost = 999 WHERE pickup_id = ?", {id});
            }
        };
        QCOMPARE(money_text(f.ca.FuvardijMentessel(id)), QStringLiteral("412.56"));
        QVERIFY(interposed);
        QCOMPARE(money_text(f.stored_fee(id)), QStringLiteral("999.00"));
    }

    void error_code_is_returned_and_nothing_stored()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        const Value id = f.shipment_costing("412.56", "NOBAND", {{"transportation_cost", fees_example::money("100")}});
        // With the other shipment type the procedure answers the code -20 instead of a fee. The
        // facade hands the code on but must not store it, so the earlier 100 stays.
        f.db.conn().execute("UPDATE pickup SET shipment_type_id = 1 WHERE pickup_id = ?", {id});
        QCOMPARE(money_text(f.ca.FuvardijMentessel(id)), QStringLiteral("-20.00"));
        QCOMPARE(money_text(f.stored_fee(id)), QStringLiteral("100.00"));
        // A shipment that does not exist gives null, which is neither a code nor a fee, and shows
        // no message.
        QCOMPARE(money_text(f.ca.FuvardijMentessel(Value(424242))), QStringLiteral("null"));
        QVERIFY(f.messages.boxes.empty());
    }

    void failed_store_is_told_and_the_fee_returned()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        const Value id = f.shipment_costing("412.56", "NOSTORE", {{"transportation_cost", fees_example::money("100")}});
        // Fails the storing statement alone. The pricing before it succeeds, so the fee can still
        // be returned, together with a warning that holds the server's text.
        f.conn.before_statement = [](const QString &sql) {
            if (sql.startsWith(QStringLiteral("UPDATE pickup")))
                throw db::error(db::error::kind::refused, "A küldemény zárolva van.");
        };
        QCOMPARE(money_text(f.ca.FuvardijMentessel(id)), QStringLiteral("412.56"));
        QCOMPARE(f.messages.boxes.size(), size_t(1));
        QCOMPARE(f.messages.boxes[0].i, icon::warning);
        QVERIFY(f.messages.boxes[0].text.contains(QStringLiteral("A küldemény zárolva van.")));
        QCOMPARE(money_text(f.stored_fee(id)), QStringLiteral("100.00"));
    }

    // Here every statement fails, so there is no fee to return. Each of the four fee calls gives
    // -1 and shows the server's text alone, without icon or title.
    void failed_call_shows_the_text_and_gives_minus_one()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        const Value id = f.shipment_costing("412.56", "DOWN", {{"transportation_cost", fees_example::money("100")}});
        f.conn.before_statement = [](const QString &) { throw db::error(db::error::kind::connection, "A kiszolgáló nem érhető el."); };
        auto &o = services::odeliveryoptions();
        o.ResetValues();
        o.pickup_postal_code = 1117;
        o.consignee_postal_code = 1052;
        // Decimal takes the digits and the number of decimals: 10 with one decimal is 1.0.
        o.weight = Decimal(10, 1);
        const std::vector<Value> results = {f.ca.FuvardijMentessel(id), f.ca.Fuvardij(id),
                                            f.ca.Fuvardij_ertek_szerint(services::odeliveryoptions()),
                                            f.ca.Futarkoltseg_ertek_szerint(services::odeliveryoptions())};
        for (const Value &r : results)
            QCOMPARE(money_text(r), QStringLiteral("-1.00"));
        QCOMPARE(f.messages.boxes.size(), size_t(4));
        for (const auto &b : f.messages.boxes) {
            QCOMPARE(b.i, icon::none);
            QCOMPARE(b.title, QString());
            QCOMPARE(b.text, QStringLiteral("A kiszolgáló nem érhető el."));
        }
        f.conn.before_statement = nullptr;
        QCOMPARE(money_text(f.stored_fee(id)), QStringLiteral("100.00"));
    }

    // Makes a row for each of the flags, named as flags() names it, so a failure tells which flag
    // went to the wrong place.
    void fee_by_values_sends_the_record_in_order_data()
    {
        QTest::addColumn<int>("flag");
        services::delivery_options_class o;
        const auto flags = o.flags();
        for (int i = 0; i < services::delivery_options_class::flag_count; ++i)
            QTest::newRow(flags[static_cast<size_t>(i)].first) << i;
    }
    // The procedure takes its parameters by position, so the order is what is checked: nine values
    // at 0 to 8, the 25 flags at 9 to 33 and the output parameter at 34, which makes 35.
    void fee_by_values_sends_the_record_in_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, flag);
        facade_fixture f(false);
        procedure_spy spy("get_transportation_cost_by_values", Value(Decimal(123456, 2)));
        auto &o = services::odeliveryoptions();
        // Set before ResetValues() to stand for what an earlier caller left in the shared record.
        // delivery_truck2 must go out as 0 in every row but its own.
        o.customer_id = Value(42);
        o.delivery_truck2 = 1;
        o.ResetValues();
        o.shipment_type_id = 2;
        o.service_id = 3;
        o.pickup_postal_code = 1117;
        o.consignee_postal_code = 6720;
        o.packs = 4;
        o.weight = Decimal(125, 1);
        o.shipment_value = Decimal(1000000, 2);
        o.pay_at_delivery_amount = Decimal(2500000, 2);
        // Set the one flag of this row through its name, as a caller does.
        const char *name = o.flags()[static_cast<size_t>(flag)].first;
        // Lists the fields in the order flags() is expected to have. The flag is set through the
        // field and read back through flags(), so a difference between the two orders fails before
        // anything is sent.
        int *fields[] = {&o.delivery_pay_at_delivery, &o.delivery_insurance_plus, &o.delivery_rshipment, &o.delivery_guaranteed,
                         &o.delivery_document_handling, &o.delivery_insurance, &o.delivery_confidential, &o.delivery_notification,
                         &o.delivery_return, &o.delivery_fragile, &o.delivery_one_by_one, &o.delivery_pickup_failed,
                         &o.delivery_fuel_surcharge, &o.delivery_sms_notification, &o.delivery_improper_packaging,
                         &o.delivery_pay_refused, &o.delivery_distance_surcharge, &o.delivery_email_notification,
                         &o.delivery_final_return, &o.delivery_live_return, &o.delivery_pickup_request,
                         &o.delivery_pallet_replacement, &o.delivery_mall, &o.delivery_truck1, &o.delivery_truck2};
        *fields[flag] = 1;
        QCOMPARE(o.flags()[static_cast<size_t>(flag)].second, 1);

        QCOMPARE(money_text(f.ca.Fuvardij_ertek_szerint(o)), QStringLiteral("1234.56"));
        QCOMPARE(spy.sent.size(), size_t(35));
        QCOMPARE(spy.sent[0].to_int(), 2);
        QCOMPARE(spy.sent[1].to_int(), 3);
        QCOMPARE(spy.sent[2].to_int(), 1117);
        QCOMPARE(spy.sent[3].to_int(), 6720);
        QVERIFY(spy.sent[4].is_null());
        QCOMPARE(spy.sent[5].to_int(), 4);
        QCOMPARE(spy.sent[6].to_decimal().to_string(), QStringLiteral("12.5"));
        QCOMPARE(spy.sent[7].to_decimal().to_string(), QStringLiteral("10000.00"));
        QCOMPARE(spy.sent[8].to_decimal().to_string(), QStringLiteral("25000.00"));
        // With flag 3, position 12 must be 1 and the other 24 must be 0. A flag sent twice or
        // shifted by one place fails here.
        for (int i = 0; i < 25; ++i)
            QVERIFY2(spy.sent[static_cast<size_t>(9 + i)].to_int() == (i == flag ? 1 : 0), name);
    }

    // The courier procedure takes four values, 21 flags and the output parameter, 26 in all.
    void courier_cost_sends_exactly_21_flags()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f(false);
        procedure_spy spy("get_courier_cost_by_values", Value(Decimal(52000, 2)));
        auto &o = services::odeliveryoptions();
        o.ResetValues();
        o.shipment_type_id = 2;
        o.service_id = 3;
        o.courier_id = 9;
        o.packs = 3;
        o.customer_id = Value(42);
        o.pickup_postal_code = 1117;
        // These are the last four of the 25 flags and have no place in this call. They are set to
        // 1 so that one slipping in would show among the zeros at 4 to 24.
        o.delivery_pallet_replacement = o.delivery_mall = o.delivery_truck1 = o.delivery_truck2 = 1;
        QCOMPARE(money_text(f.ca.Futarkoltseg_ertek_szerint(o)), QStringLiteral("520.00"));
        QCOMPARE(spy.sent.size(), size_t(26));
        QCOMPARE(spy.sent[0].to_int(), 2);
        QCOMPARE(spy.sent[1].to_int(), 3);
        QCOMPARE(spy.sent[2].to_int(), 9);
        QCOMPARE(spy.sent[3].to_int(), 3);
        for (size_t i = 4; i < 25; ++i)
            QCOMPARE(spy.sent[i].to_int(), 0);

        // The first and the twenty-first flag, which must land at both ends of the range, 4 and
        // 24.
        o.delivery_pay_at_delivery = o.delivery_pickup_request = 1;
        f.ca.Futarkoltseg_ertek_szerint(o);
        QCOMPARE(spy.sent.size(), size_t(26));
        QCOMPARE(spy.sent[4].to_int(), 1);
        QCOMPARE(spy.sent[24].to_int(), 1);
    }

    // Null and negative codes from the procedures are passed on as they are, and no message is
    // shown for them.
    void null_and_codes_come_back_unchanged()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f(false);
        {
            // The inner block ends this spy before the next one is made, because its destructor
            // registers the real procedures again and would remove a spy already in place.
            procedure_spy spy("get_courier_cost_by_values", Value());
            QVERIFY(f.ca.Futarkoltseg_ertek_szerint(services::odeliveryoptions()).is_null());
        }
        procedure_spy spy("get_transportation_cost_by_values", Value(Decimal(-2100, 2)));
        QCOMPARE(money_text(f.ca.Fuvardij_ertek_szerint(services::odeliveryoptions())), QStringLiteral("-21.00"));
        QVERIFY(f.messages.boxes.empty());
    }

    // The values go to the real procedure here, over the example tariff: one pack of 22.0 kg from
    // 1117 to 6720 must cost 3350.00.
    void fee_by_values_over_the_real_tariff()
    {
        PAKRO_NEED_DATABASE();
        facade_fixture f;
        fees_example::write(f.db.conn());
        auto &o = services::odeliveryoptions();
        o.ResetValues();
        o.shipment_type_id = 2;
        o.service_id = 3;
        o.pickup_postal_code = 1117;
        o.consignee_postal_code = 6720;
        o.packs = 1;
        o.weight = Decimal(220, 1);
        QCOMPARE(money_text(f.ca.Fuvardij_ertek_szerint(o)), QStringLiteral("3350.00"));
    }
};

QTEST_GUILESS_MAIN(test_session_and_fees)
#include "test_session_and_fees.moc"
