/*
 * Builds the data on which subcontractor fees are tested and can stand between the program and its
 * price procedure. Constructing subcontractors first sets process-wide globals and the clock, then
 * inserts companies, couriers, prices and a sender, whose ids the helpers and tests put into
 * further rows. courier_cost_spy works apart from that data: for its lifetime it replaces a
 * registered procedure, keeps the arguments of the calls, and passes them on unless a test decides
 * otherwise.
 */
#pragma once

#include "db/procedures.h"
#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace subcontractor_test {

using namespace shipment_test;
using core::Decimal;

// The text must be one that Decimal::parse accepts, because the result is dereferenced at once.
inline Value money(const char *text)
{
    return Value(*Decimal::parse(QString::fromLatin1(text)));
}

// The working day of the tests: 5 March 2024; "today" is 20 March.
inline QDate day(int d = 5)
{
    return QDate(2024, 3, d);
}

// Two subcontractors with their couriers and Alfa's price list: a parcel (type 2)
// 150, service 3 at 50.25, an SMS 20, a final return 300, a pickup 250, and
// prices for cash on delivery and a pickup request that a delivery pass must
// never ask for.
struct subcontractors : facade {
    int alfa = 0, gamma = 0;
    int kovacsne = 0, ketto = 0, gamma_courier = 0;
    int customer = 0;

    // The globals outlive this object, so the destructor puts the running clock back. Until then
    // "today" cannot move, however long a test takes.
    subcontractors()
    {
        auto &g = services::globals();
        g.alk_jog = 3;
        g.alk_kod = 7;
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 0)); };
        alfa = insert("subcontractor", {{"name", Value("Alfa Kft")}, {"area_cost", Value(1000)}, {"network_cost", Value(500)}},
                      "subcontractor_id");
        gamma = insert("subcontractor", {{"name", Value("Gamma Zrt")}}, "subcontractor_id");
        kovacsne = insert("courier", {{"name", Value("Kovácsné Nagy Ilona")}, {"active", Value(1)}, {"subcontractor_id", Value(alfa)}},
                          "courier_id");
        // inactive couriers are paid like active ones
        ketto = insert("courier", {{"name", Value("Futár Kettő")}, {"active", Value(0)}, {"subcontractor_id", Value(alfa)}},
                       "courier_id");
        gamma_courier = insert("courier", {{"name", Value("Gamma Futár")}, {"active", Value(1)}, {"subcontractor_id", Value(gamma)}},
                               "courier_id");
        // Both companies get the same prices, so a parcel with service 3 comes to 150 + 50.25 =
        // 200.25 for either of them.
        for (int sub : {alfa, gamma}) {
            insert("tariff_subcontractor_shipment_type",
                   {{"subcontractor_id", Value(sub)}, {"shipment_type_id", Value(2)}, {"price", money("150")}}, "id");
            insert("tariff_subcontractor_service_type",
                   {{"subcontractor_id", Value(sub)}, {"service_type_id", Value(3)}, {"price", money("50.25")}}, "id");
            insert("tariff_subcontractor_delivery_options",
                   {{"subcontractor_id", Value(sub)},
                    {"delivery_sms_notification", money("20")},
                    {"delivery_final_return", money("300")},
                    {"delivery_pickup_request", money("250")},
                    {"delivery_pay_at_delivery", money("9000")}},
                   "id");
        }
        customer = insert("customer", {{"name", Value("Feladó Kft.")}, {"postal_code", Value(1111)}, {"city", Value("Budapest")},
                                       {"street", Value("Fő utca 1.")}},
                          "customer_id");
    }
    ~subcontractors() { services::globals().clock = [] { return core::now(); }; }

    // The two columns are appended to the caller's, so more must not name subcontractor_id or
    // cost_date itself.
    int cost_row(int sub, const Value &date, columns more = {})
    {
        more.emplace_back("subcontractor_id", Value(sub));
        more.emplace_back("cost_date", date);
        return insert("subcontractor_cost", more, "subcontractor_cost_id");
    }
    int consignee(const char *name, int postal_code)
    {
        return insert("consignee", {{"customer_id", Value(customer)}, {"name", Value(name)}, {"postal_code", Value(postal_code)},
                                    {"city", Value("Szeged")}, {"street", Value("Kárász utca 5.")}},
                      "consignee_id");
    }
    // A shipment written back on the day at 14:00 by the courier, parcel (2) with service 3.
    int delivered(const char *number, int to, int courier, columns more = {}, int on = 5)
    {
        more.emplace_back("tracking_number", Value(number));
        more.emplace_back("customer_id", Value(customer));
        more.emplace_back("consignee_id", Value(to));
        // Picked up the day before the delivery: with the default on = 5 the pickup falls on the
        // 4th and the receiver date on the 5th.
        more.emplace_back("pickup_date", Value(at(on - 1)));
        more.emplace_back("prepared_for_delivery_courier_id", Value(courier));
        // Looks at the column names and not at the values, so a test that passes receiver with an
        // empty Value gets a row without a receiver instead of the default. The whole name is
        // compared, so receiver_date does not count as receiver.
        bool has_receiver = false, has_date = false, has_type = false;
        for (const auto &[k, v] : more) {
            has_receiver = has_receiver || QByteArray(k) == "receiver";
            has_date = has_date || QByteArray(k) == "receiver_date";
            has_type = has_type || QByteArray(k) == "shipment_type_id";
        }
        if (!has_receiver)
            more.emplace_back("receiver", Value("Átvevő"));
        if (!has_date)
            more.emplace_back("receiver_date", Value(at(on, 14)));
        if (!has_type)
            more.emplace_back("shipment_type_id", Value(2));
        // The service is added without such a test, so more must not contain service_id.
        more.emplace_back("service_id", Value(3));
        return insert("pickup", more, "pickup_id");
    }
    // A telephone pickup given to a courier (scan type 1).
    int pickup_event(int courier, const QDateTime &when, const Value &pickup_id = {}, const Value &phone_call_id = {},
                     int scan_type = 1)
    {
        // With the defaults the event belongs to neither a pickup row nor a phone call, and both
        // columns are null.
        return insert("package_history",
                      {{"pickup_id", pickup_id}, {"scan_type", Value(scan_type)}, {"scan_date", Value(when)},
                       {"courier_id", Value(courier)}, {"depot_group", Value("BUD")}, {"phone_call_id", phone_call_id}},
                      "id");
    }
    // Writes straight to the table, past the rules object and its cursors.
    void set_fee(int cost_id, int fee)
    {
        conn().execute("UPDATE subcontractor_cost SET courier_performance_based_cost = ? WHERE subcontractor_cost_id = ?",
                       {Value(fee), Value(cost_id)});
    }
    Value stored_fee(int cost_id)
    {
        return scalar("SELECT courier_performance_based_cost FROM subcontractor_cost WHERE subcontractor_cost_id = ?", {Value(cost_id)});
    }
};

// Records every call of the courier-cost procedure and lets a test decide a
// stop's answer: a failed call (thrown) or no value; the others go to the real rule.
struct courier_cost_spy {
    struct call {
        int type, service, courier, packs;
        std::vector<int> flags;   // the 21 flags in the procedure's order
        int flag(int i) const { return flags[static_cast<size_t>(i)]; }
    };
    // real hands the call on to the original, fail throws a db::error, and none returns normally
    // but leaves the output value empty.
    enum class answer { real, fail, none };
    db::procedure_fn original;
    std::vector<call> calls;
    std::function<answer(const call &)> decide = [](const call &) { return answer::real; };

    // Flag positions of the procedure.
    static constexpr int pay_at_delivery = 0, sms = 13, final_return = 18, pickup_request = 20;

    courier_cost_spy()
    {
        // The original has to be fetched before the name is registered again; afterwards the
        // lookup would give the spy, which would call itself without end. The lambda holds a
        // pointer to this object, so the spy must stay where it was built until its destructor
        // restores the original.
        original = *db::find_procedure(QStringLiteral("get_courier_cost_by_values"));
        db::register_procedure(QStringLiteral("get_courier_cost_by_values"), [this](db::Connection &c, std::vector<db::proc_param> &p) {
            call k{static_cast<int>(p[0].value.to_int()), static_cast<int>(p[1].value.to_int()), static_cast<int>(p[2].value.to_int()),
                   static_cast<int>(p[3].value.to_int()), {}};
            // Parameters 0 to 3 are type, service, courier and packs, 4 to 24 the flags, and 25
            // the output. Flag i is therefore parameter i + 4: sms, flag 13, comes from p[17].
            for (size_t i = 4; i < 25; ++i)
                k.flags.push_back(static_cast<int>(p[i].value.to_int()));
            // Recorded before the answer is chosen, so calls that are made to fail are counted
            // too.
            calls.push_back(k);
            switch (decide(k)) {
            case answer::fail: throw db::error(db::error::kind::general, QStringLiteral("a kapcsolat megszakadt"));
            case answer::none: p[25].value = Value(); return db::proc_result{};
            case answer::real: break;
            }
            return original(c, p);
        });
    }
    ~courier_cost_spy() { db::register_procedure(QStringLiteral("get_courier_cost_by_values"), original); }
};

// One line per message box in the order they are kept; a box without a title gives a line that
// begins with " | ".
inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.title + " | " + b.text;
    return out;
}

} // namespace subcontractor_test
