#pragma once

// The example tariff of docs/fees.md, written into a fresh database, for the fee
// tests of the server and of the facade.

#include "db/connection.h"

#include <QStringList>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace fees_example {

using core::Decimal;
using core::Value;
using columns = std::vector<std::pair<const char *, Value>>;

inline Value money(const char *text)
{
    return Value(*Decimal::parse(QString::fromLatin1(text)));
}

inline Value insert(db::Connection &c, const char *table, const columns &values, const char *key = nullptr)
{
    QStringList names, marks;
    std::vector<Value> params;
    for (const auto &[name, v] : values) {
        names << QString::fromUtf8(name);
        marks << QStringLiteral("?");
        params.push_back(v);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QString::fromUtf8(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (key)
        sql += QStringLiteral(" RETURNING ") + QString::fromUtf8(key);
    return c.execute(sql, params).new_id;
}

// Who the rows belong to: a base tariff (no customer) or a customer's own.
struct owner {
    int tariff_id;
    std::optional<int> customer;
    columns with(std::initializer_list<std::pair<const char *, Value>> more) const
    {
        columns all;
        all.reserve(more.size() + 2);
        all.insert(all.end(), more.begin(), more.end());
        all.emplace_back("tariff_id", Value(tariff_id));
        all.emplace_back("customer_id", Value());
        if (customer)
            all.back().second = Value(*customer);
        return all;
    }
};

inline void band(db::Connection &c, const char *table, const owner &o, int type, int service, const char *from,
                 const char *to, const Value &bpbp, const Value &bpv, const Value &vv)
{
    insert(c, table, o.with({{"shipment_type_id", Value(type)}, {"service_id", Value(service)}, {"value_min", money(from)},
                             {"value_max", money(to)}, {"price_bpbp", bpbp}, {"price", bpv}, {"price_vv", vv}}));
}

inline void step(db::Connection &c, const char *table, const char *step_column, const owner &o, int type, int service,
                 const char *size, const char *bpbp, const char *bpv, const char *vv)
{
    insert(c, table, o.with({{"shipment_type_id", Value(type)}, {"service_id", Value(service)}, {step_column, money(size)},
                             {"price_bpbp", money(bpbp)}, {"price", money(bpv)}, {"price_vv", money(vv)}}));
}

inline void value_band(db::Connection &c, const char *table, const owner &o, const char *from, const char *to, const char *price)
{
    insert(c, table, o.with({{"value_min", money(from)}, {"value_max", money(to)}, {"price", money(price)}}));
}

// A base set as the document's example has it; `weight_prices` are the three
// weight bands' BP-BP, BP-V and V-V prices of type 2, service 3.
inline void base_set(db::Connection &c, int tariff_id, const std::vector<std::array<const char *, 3>> &weight_prices)
{
    const owner o{tariff_id, std::nullopt};
    const char *bounds[3][2] = {{"0.1", "1.0"}, {"1.1", "5.0"}, {"5.1", "10.0"}};
    for (int i = 0; i < 3; ++i)
        band(c, "tariff_weight", o, 2, 3, bounds[i][0], bounds[i][1], money(weight_prices[i][0]), money(weight_prices[i][1]),
             money(weight_prices[i][2]));
    step(c, "tariff_weight_extra", "n_kg", o, 2, 3, "5", "300", "350", "400");
    band(c, "tariff_tray", o, 2, 3, "1", "5", money("1800"), money("2000"), money("2200"));
    band(c, "tariff_tray", o, 2, 3, "5.1", "10", money("3000"), money("3300"), money("3600"));
    step(c, "tariff_tray_extra", "n_pcs", o, 2, 3, "5", "500", "600", "700");
    band(c, "tariff_pallet", o, 3, 3, "1", "1", money("15000"), money("18000"), money("20000"));
    band(c, "tariff_pallet", o, 3, 3, "1.1", "3", money("28000"), money("33000"), money("37000"));
    step(c, "tariff_pallet_extra", "n_pcs", o, 3, 3, "1", "9000", "10000", "11000");
    value_band(c, "tariff_pay_at_delivery", o, "0", "50000", "400");
    value_band(c, "tariff_insurance_plus", o, "0", "50000", "0");
    value_band(c, "tariff_insurance_plus", o, "50000.1", "100000", "500");
    value_band(c, "tariff_rshipment", o, "0.1", "5", "800");
    value_band(c, "tariff_rshipment", o, "5.1", "20", "1200");
    insert(c, "tariff_extra",
           o.with({{"tariff_pay_at_delivery_extra_value", money("10000")}, {"tariff_pay_at_delivery_extra_price", money("20")},
                   {"tariff_insurance_plus_extra_value", money("10000")}, {"tariff_insurance_plus_extra_price", money("50")},
                   {"waiting", money("2000")}, {"tariff_rshipment_extra_value", money("5")},
                   {"tariff_rshipment_extra_price", money("200")}, {"shipment_value_minimum", money("800")},
                   {"shipment_value_percent", money("1.5")}, {"shipment_value_maximum", money("5000")}}));
    insert(c, "tariff_delivery_options",
           o.with({{"delivery_sms_notification", money("150")}, {"delivery_confidential", money("500")},
                   {"delivery_document_handling", money("300")}, {"delivery_pickup_request", money("1000")},
                   {"delivery_notification", money("150")}, {"delivery_email_notification", money("150")}}));
}

inline Value customer(db::Connection &c, int id, const Value &tariff_kind, const Value &tariff_mode, int postal_code = 1111,
                      const Value &cost_bearer = {})
{
    return insert(c, "customer",
                  {{"customer_id", Value(id)}, {"name", Value(QStringLiteral("Ügyfél %1").arg(id))},
                   {"postal_code", Value(postal_code)}, {"tariff_id", tariff_kind}, {"tariff_type_id", tariff_mode},
                   {"expense_incuring_id", cost_bearer}},
                  "customer_id");
}

// The payers of the cases: their ids say what they are.
enum payer_id {
    own_set = 42,          // kind 2, own weight bands and SMS price, nothing else of its own
    own_set_empty = 43,    // kind empty (2), no rows of its own: every table falls back
    base_weight = 50,      // kind 1, mode 1
    promotional = 51,      // kind 3
    base_carton = 52,      // mode 2
    base_value = 53,       // mode 3
    base_pallet = 54,      // mode 4
    unknown_kind = 55,     // kind 7
    no_such_customer = 999,
};

// The whole example: both base sets, customer 42's own rows, the payers above,
// and the groups that show the band errors (base set, type 2): service 2 has a
// gap and no steps, service 14 has a band without its V-V price.
inline void write(db::Connection &c)
{
    base_set(c, 1, {{"1000", "1200", "1400"}, {"1500", "1700", "1900"}, {"2000", "2300", "2600"}});
    base_set(c, 3, {{"800", "950", "1100"}, {"1200", "1350", "1500"}, {"1600", "1800", "2000"}});
    const owner base{1, std::nullopt};
    band(c, "tariff_weight", base, 2, 2, "0.1", "1.0", money("1000"), money("1200"), money("1400"));
    band(c, "tariff_weight", base, 2, 2, "2.1", "5.0", money("1500"), money("1700"), money("1900"));
    band(c, "tariff_weight", base, 2, 14, "0.1", "10.0", money("1000"), money("1200"), Value());

    customer(c, own_set, Value(2), Value(1));
    customer(c, own_set_empty, Value(), Value());
    customer(c, base_weight, Value(1), Value(1));
    customer(c, promotional, Value(3), Value(1));
    customer(c, base_carton, Value(1), Value(2));
    customer(c, base_value, Value(1), Value(3));
    customer(c, base_pallet, Value(1), Value(4));
    customer(c, unknown_kind, Value(7), Value(1));

    const owner own{2, own_set};
    band(c, "tariff_weight", own, 2, 3, "0.1", "2.0", money("900"), money("1100"), money("1300"));
    band(c, "tariff_weight", own, 2, 3, "2.1", "10.0", money("1400"), money("1600"), money("1800"));
    insert(c, "tariff_delivery_options", own.with({{"delivery_sms_notification", money("100")}}));
}

} // namespace fees_example
