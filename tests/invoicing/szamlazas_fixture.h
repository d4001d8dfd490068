#pragma once

#include "core/decimal.h"
#include "invoicing/munkalista.h"
#include "invoicing/szamlazas_rules.h"
#include "server/procedures/register.h"
#include "server/test_fees_tariff.h"
#include "server/schema.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/delivery_options.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace invoice_test {

using core::Decimal;
using core::Value;
using fees_example::columns;
using fees_example::money;

inline Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

inline QDateTime at(int month, int day, int hour = 10, int minute = 0, int second = 0)
{
    return core::wall_clock(QDate(2024, month, day), QTime(hour, minute, second));
}

// One workstation: a facade over its own connection and session.
struct workstation {
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    int ended = 0;

    explicit workstation(db::Connection &conn)
    {
        ca = std::make_unique<services::catables>(conn, session, ini);
        ca->end_program = [this] { ++ended; };
    }
};

// A database with the whole schema and the server procedures; the clock on
// Monday 2024-03-04; the buyer 7 (bank transfer, base tariff) in Budapest with
// its consignee Kovács Péter, customer 42 (a partner), and customer 8 whose
// invoices its parent 9 pays. Every shipment added is written back on
// 2024-03-01 unless told otherwise.
struct run_fixture {
    test::test_database db;
    std::unique_ptr<workstation> here;
    int kovacs = 0;

    static constexpr int buyer = 7;
    static constexpr int partner = 42;

    run_fixture()
    {
        server::register_procedures();
        server::init_db(db.conn());
        here = std::make_unique<workstation>(db.conn());
        set_the_scene();

        add_customer(buyer, {{"name", Value("Hétpróba Kft.")}, {"payment_type", Value(2)}, {"tariff_id", Value(1)}});
        add_customer(partner, {{"name", Value("Partner Bt.")}, {"payment_type", Value(2)}, {"tariff_id", Value(1)}});
        add_customer(9, {{"name", Value("Anyacég Zrt.")}, {"tariff_id", Value(1)}});
        add_customer(8, {{"name", Value("Leány Kft.")}, {"expense_incuring_id", Value(9)}, {"tariff_id", Value(1)}});
        kovacs = add_consignee(buyer, "Kovács Péter", Value(1111), "Budapest", "Fő utca 1.");
    }
    ~run_fixture()
    {
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.alk_jog = 0;
        g.alk_kod = 0;
        services::oafa().Inicializalas(false);
    }

    // The clock, the login and the shared records as every test starts with them.
    static void set_the_scene()
    {
        auto &g = services::globals();
        g.clock = [] { return at(3, 4, 10); };
        g.alk_jog = 2;
        g.alk_kod = 1;
        services::oafa().Inicializalas(false);
        services::odeliveryoptions().ResetValues();
    }

    services::catables &ca() { return *here->ca; }
    db::Connection &conn() { return db.conn(); }

    Value insert(const char *table, const columns &values, const char *key = nullptr)
    {
        return fees_example::insert(conn(), table, values, key);
    }

    void add_customer(int id, columns more)
    {
        more.emplace_back("customer_id", Value(id));
        more.emplace_back("active", Value(true));
        more.emplace_back("postal_code", Value(1111));
        insert("customer", more);
    }

    int add_consignee(int customer, const char *name, const Value &postal_code, const Value &city, const Value &street)
    {
        return static_cast<int>(insert("consignee",
                                       {{"customer_id", Value(customer)},
                                        {"name", Value(QString::fromUtf8(name))},
                                        {"postal_code", postal_code},
                                        {"city", city},
                                        {"street", street}},
                                       "consignee_id")
                                    .to_int());
    }

    // A written-back shipment of the buyer to Kovács Péter: 1 pack, 1 kg,
    // parcel, ordinary delivery, 2 000 Ft; `changes` replaces or adds columns.
    int add_shipment(const QString &number, const columns &changes = {})
    {
        std::map<std::string, Value> row = {
            {"tracking_number", Value(number)},
            {"customer_id", Value(buyer)},
            {"consignee_id", Value(kovacs)},
            {"receiver", Value("Átvevő")},
            {"receiver_date", Value(at(3, 1))},
            {"transportation_cost", money("2000")},
            {"shipment_packs", Value(1)},
            {"shipment_weight", money("1.0")},
            {"shipment_type_id", Value(2)},
            {"service_id", Value(3)},
        };
        for (const auto &[name, v] : changes)
            row[name] = v;
        columns all;
        for (const auto &[name, v] : row)
            all.emplace_back(name.c_str(), v);
        return static_cast<int>(insert("pickup", all, "pickup_id").to_int());
    }

    // The base tariff's weight bands of parcels by ordinary delivery, BP-BP
    // prices; cash on delivery up to 50 000 at 400, SMS at 150.
    void weight_bands(const std::vector<std::array<const char *, 3>> &bands)
    {
        for (const auto &[from, to, price] : bands)
            insert("tariff_weight", {{"tariff_id", Value(1)},
                                     {"customer_id", Value()},
                                     {"shipment_type_id", Value(2)},
                                     {"service_id", Value(3)},
                                     {"value_min", money(from)},
                                     {"value_max", money(to)},
                                     {"price_bpbp", money(price)},
                                     {"price", money(price)},
                                     {"price_vv", money(price)}});
        insert("tariff_pay_at_delivery", {{"tariff_id", Value(1)},
                                          {"customer_id", Value()},
                                          {"value_min", money("0")},
                                          {"value_max", money("50000")},
                                          {"price", money("400")}});
        insert("tariff_delivery_options",
               {{"tariff_id", Value(1)}, {"customer_id", Value()}, {"delivery_sms_notification", money("150")}});
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }
};

// One database for the rows of a table of cases (a fresh schema costs most of a
// second on PostgreSQL); each row adds shipments of its own numbers.
class shared_run {
public:
    // `prepare` runs once, when the database is made.
    explicit shared_run(std::function<void(run_fixture &)> prepare = {}) : prepare_(std::move(prepare)) {}
    run_fixture &get()
    {
        if (!f_) {
            f_ = std::make_unique<run_fixture>();
            if (prepare_)
                prepare_(*f_);
        }
        run_fixture::set_the_scene();
        return *f_;
    }
    QString fresh(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++numbered_); }
    void reset() { f_.reset(); }

private:
    std::function<void(run_fixture &)> prepare_;
    std::unique_ptr<run_fixture> f_;
    int numbered_ = 0;
};

// The waybill numbers of a work list in its current order.
inline QStringList numbers(const core::Cursor *list)
{
    QStringList out;
    if (!list)
        return out;
    for (int recno : list->visible_rows())
        out << list->value(recno, invoicing::munkalista::field().fuvarlevelszam).to_text().trimmed();
    return out;
}

// The row of a waybill number, -1 when it is not listed.
inline int row_of(const core::Cursor *list, const QString &number)
{
    if (!list)
        return -1;
    for (int recno : list->visible_rows())
        if (list->value(recno, invoicing::munkalista::field().fuvarlevelszam).to_text().trimmed() == number)
            return recno;
    return -1;
}

inline Value cell(const core::Cursor *list, int recno, const char *column)
{
    return list->value(recno, list->column_index(QString::fromLatin1(column)));
}

inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.text;
    return out;
}

} // namespace invoice_test
