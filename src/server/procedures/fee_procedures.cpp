/*
 * Prices parcels for SQL callers: each procedure checks its parameter count, copies its positional
 * parameters into a consignment or courier_stop, and hands that to the pricing functions of
 * fee_rules.cpp. The price goes into the last parameter. A tariff rule that cannot price puts its
 * negative code there instead of throwing, while a wrong count or an unreadable value throws a
 * refused db::error.
 */
#include "db/procedures.h"
#include "server/procedures/fee_rules.h"
#include "server/procedures/register.h"
#include "server/procedures/session_procedures.h"

namespace server {
namespace {

using params = std::vector<db::proc_param>;

void expect_parameters(const char *procedure, const params &p, size_t count)
{
    // Must run before any p[i] is read: the procedures index by position without a bounds check of
    // their own.
    if (p.size() != count)
        throw db::error(db::error::kind::refused, QStringLiteral("A(z) dbo.%1 eljárás %2 paramétert vár, %3 érkezett.")
                                                      .arg(QString::fromLatin1(procedure))
                                                      .arg(count)
                                                      .arg(p.size()));
}

bool flag_set(const Value &v)
{
    // NULL counts as not set; any nonzero number, negative ones included, counts as set.
    return !v.is_null() && v.to_int() != 0;
}

// A parameter that is no number is the caller's fault, told in the server's words.
template <typename F>
auto reading_parameters(const char *procedure, F &&f) -> decltype(f())
{
    try {
        // Only core::value_error is reworded below; other exceptions pass through unchanged.
        return f();
    } catch (const core::value_error &e) {
        throw db::error(db::error::kind::refused,
                        QStringLiteral("A(z) dbo.%1 eljárás paramétere hibás: %2").arg(QString::fromLatin1(procedure), e.message()));
    }
}

db::proc_result get_transportation_cost(db::Connection &c, params &p)
{
    expect_parameters("get_transportation_cost", p, 2);
    reading_parameters("get_transportation_cost", [&] {
        const std::optional<consignment> k = stored_consignment(c, p[0].value);
        // An unknown pickup gives NULL, which differs from a pricing failure: a payer with no
        // customer row gives -10.00.
        p[1].value = k ? Value(transportation_cost(c, *k)) : Value();
    });
    return {};
}

db::proc_result get_transportation_cost_by_values(db::Connection &c, params &p)
{
    expect_parameters("get_transportation_cost_by_values", p, 35);
    reading_parameters("get_transportation_cost_by_values", [&] {
        consignment k;
        k.shipment_type_id = p[0].value;
        k.service_id = p[1].value;
        k.pickup_postal_code = p[2].value;
        k.consignee_postal_code = p[3].value;
        k.payer = p[4].value;
        k.packs = p[5].value;
        k.weight = p[6].value.to_decimal();
        k.shipment_value = p[7].value.to_decimal();
        k.pay_at_delivery_amount = p[8].value.to_decimal();
        // Flags follow the order of fee_flags(): its 25 entries take positions 9 to 33, which
        // leaves 34 for the fee.
        for (size_t i = 0; i < k.flags.size(); ++i)
            k.flags[i] = flag_set(p[9 + i].value);
        p[34].value = transportation_cost(c, k);
    });
    return {};
}

db::proc_result get_courier_cost_by_values(db::Connection &c, params &p)
{
    expect_parameters("get_courier_cost_by_values", p, 26);
    reading_parameters("get_courier_cost_by_values", [&] {
        courier_stop s;
        s.shipment_type_id = p[0].value;
        s.service_id = p[1].value;
        s.courier_id = p[2].value;
        // Position 3 is not read, so the flags start at 4; they must end by 24, since 25 receives
        // the cost.
        for (size_t i = 0; i < s.flags.size(); ++i)
            s.flags[i] = flag_set(p[4 + i].value);
        p[25].value = courier_cost(c, s);
    });
    return {};
}

} // namespace

void register_fee_procedures()
{
    db::register_procedure(QStringLiteral("get_transportation_cost"), get_transportation_cost, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_transportation_cost_by_values"), get_transportation_cost_by_values, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_courier_cost_by_values"), get_courier_cost_by_values, db::procedure_access::reads);
    // PostgreSQL holds this function in the schema (the sessions group); SQLite runs it from here.
    db::register_sql_function(QStringLiteral("get_courier_cost_delivery_options_by_values"),
                              static_cast<int>(pickup_function_columns().size()) + 1,
                              [](db::Connection &c, const std::vector<Value> &args) {
                                  // The subcontractor id comes first, then 20 flags in the order
                                  // of pickup_function_columns(), 21 arguments in all. That order
                                  // is not the one of fee_flags(): pay at delivery is tenth here
                                  // and first there.
                                  return reading_parameters("get_courier_cost_delivery_options_by_values",
                                                            [&] { return pickup_function_value(c, args); });
                              });
    register_session_procedures();
}

} // namespace server
