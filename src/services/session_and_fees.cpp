#include "platform/messages.h"
#include "services/catables.h"
#include "services/delivery_options.h"
#include "services/globals.h"

namespace services {
namespace {

using platform::current_messages;
using icon = platform::messages::icon;

// LoginTo's parameters are varchar(64) and varchar(10): the server takes that much of each text.
int record_session(db::Connection &conn, bool active)
{
    const program_globals &g = globals();
    if (g.alk_kod == 0)
        return 0;
    std::vector<db::proc_param> p = {
        Value(g.workstation.left(64)), Value(g.verzioszam.left(10)), Value(g.alk_kod),
        Value(g.alk_jog),              Value(g.now()),                Value(active),
    };
    try {
        conn.call_procedure(QStringLiteral("dbo.LoginTo"), p);
        return 1;
    } catch (const db::error &) {
        return 0;
    } catch (const core::value_error &) {
        return 0;
    }
}

// Runs a fee or cost procedure whose last parameter is the result; a failed call
// shows the server's text in a plain box and gives -1.
Value fee_call(db::Connection &conn, const QString &name, std::vector<db::proc_param> &p)
{
    try {
        conn.call_procedure(name, p);
        const Value &result = p.back().value;
        return result.is_null() ? Value() : Value(result.to_decimal().rounded(2));
    } catch (const db::error &e) {
        current_messages().box(icon::none, QString(), e.message());
    } catch (const core::value_error &e) {
        current_messages().box(icon::none, QString(), e.message());
    }
    return Value(core::Decimal(-100, 2));
}

} // namespace

int catables::login()
{
    return record_session(conn_, true);
}

int catables::logout()
{
    return record_session(conn_, false);
}

Value catables::Fuvardij(const Value &pickup_id)
{
    std::vector<db::proc_param> p = {db::proc_param(pickup_id), db::proc_param(Value(), true)};
    return fee_call(conn_, QStringLiteral("dbo.get_transportation_cost"), p);
}

Value catables::FuvardijMentessel(const Value &pickup_id)
{
    const Value fee = Fuvardij(pickup_id);
    if (fee.is_null() || fee.to_decimal() < core::Decimal())
        return fee;
    try {
        // The tests and the change are one statement: a fee fixed by hand, or an
        // invoice issued, on another workstation a moment ago still holds.
        conn_.execute(QStringLiteral("UPDATE pickup SET transportation_cost = ? WHERE pickup_id = ? "
                                     "AND (fixed_cost IS NULL OR fixed_cost = 0) "
                                     "AND (invoice_header_id IS NULL OR invoice_header_id = 0)"),
                      {Value(fee.to_decimal().rounded(0)), pickup_id});
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("HIBA"),
                               QStringLiteral("A fuvardíj nem menthető a küldeményre:\n") + e.message());
    }
    return fee;
}

// GCC 12 with optimisation reports each alternative of the parameters' variant as maybe
// uninitialized where the flags' temporaries are moved into the vector: the move
// reads only the alternative that the index names, and each temporary was just
// made holding an integer, so the other branches never run (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Value catables::Fuvardij_ertek_szerint(const delivery_options_class &options)
{
    std::vector<db::proc_param> p;
    p.reserve(9 + delivery_options_class::flag_count + 1);
    p.emplace_back(options.shipment_type_id);
    p.emplace_back(options.service_id);
    p.emplace_back(options.pickup_postal_code);
    p.emplace_back(options.consignee_postal_code);
    p.emplace_back(options.customer_id);
    p.emplace_back(options.packs);
    p.emplace_back(options.weight);
    p.emplace_back(options.shipment_value);
    p.emplace_back(options.pay_at_delivery_amount);
    for (const auto &[name, value] : options.flags())
        p.emplace_back(value);
    p.emplace_back(Value(), true);
    return fee_call(conn_, QStringLiteral("dbo.get_transportation_cost_by_values"), p);
}

Value catables::Futarkoltseg_ertek_szerint(const delivery_options_class &options)
{
    std::vector<db::proc_param> p;
    p.reserve(4 + delivery_options_class::courier_cost_flag_count + 1);
    p.emplace_back(options.shipment_type_id);
    p.emplace_back(options.service_id);
    p.emplace_back(options.courier_id);
    p.emplace_back(options.packs);
    const auto flags = options.flags();
    for (int i = 0; i < delivery_options_class::courier_cost_flag_count; ++i)
        p.emplace_back(flags[static_cast<size_t>(i)].second);
    p.emplace_back(Value(), true);
    return fee_call(conn_, QStringLiteral("dbo.get_courier_cost_by_values"), p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace services
