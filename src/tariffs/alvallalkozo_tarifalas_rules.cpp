/*
 * Loads, checks and saves the prices of one subcontractor. open() fills the base cursors and hands
 * the first subcontractor to choose(), which swaps the three price cursors and copies the
 * additional-service row into prices_. From then on set_price() changes that copy alone, and
 * save() carries it back into the row. The before_reload and after_reload callbacks bracket a
 * change of cursors, so that a form can let go of the old ones and attach to the new.
 */
#include "tariffs/alvallalkozo_tarifalas_rules.h"

#include "platform/messages.h"
#include "services/globals.h"
#include "tariffs/subcontractor_common.h"

namespace tariffs {

using core::Decimal;
using core::Value;
using platform::current_messages;

namespace {

const QString hiba = QStringLiteral("HIBA");

} // namespace

// The position in this table is also the index into prices_, and choose() and save() pair the two
// by it. A field that moves here therefore moves for whoever passes a field number to price(),
// set_price() or limit().
const std::array<option_price_field, 20> &option_price_fields()
{
    static const std::array<option_price_field, 20> fields = {{
        {"Árufelvétel", "delivery_pickup_request"},
        {"Beszedett utánvét", "delivery_pay_at_delivery"},
        {"Biztosítás", "delivery_insurance"},
        {"Biztosítás plusz", "delivery_insurance_plus"},
        {"Élő vissza", "delivery_live_return"},
        {"Email", "delivery_email_notification"},
        {"Értesítés", "delivery_notification"},
        {"Fizetés visszautasítás", "delivery_pay_refused"},
        {"Kézbesítés bizalmasan", "delivery_confidential"},
        {"Kézbesítés garantáltan", "delivery_guaranteed"},
        {"Meghiusult árufelvétel", "delivery_pickup_failed"},
        {"Csomagolási díj", "delivery_improper_packaging"},
        {"Okmány visszaforgatás", "delivery_document_handling"},
        {"SMS", "delivery_sms_notification"},
        {"Távoleső területi felár", "delivery_distance_surcharge"},
        {"Tételes kézbesítés", "delivery_one_by_one"},
        {"Törékeny", "delivery_fragile"},
        {"Üzemanyagfelár", "delivery_fuel_surcharge"},
        {"Végleg vissza", "delivery_final_return"},
        {"Visszaáru", "delivery_return"},
    }};
    return fields;
}

alvallalkozo_tarifalas_rules::alvallalkozo_tarifalas_rules(services::catables &ca) : ca_(ca) {}

alvallalkozo_tarifalas_rules::~alvallalkozo_tarifalas_rules() = default;

bool alvallalkozo_tarifalas_rules::access_allowed()
{
    return level_allowed(3, QStringLiteral("Ehhez a menüponthoz nincs jogosultsága!"));
}

// The order by name has to be set before go_top(), because it decides which subcontractor counts
// as the first one. With an empty list nothing is chosen and after_reload does not run.
void alvallalkozo_tarifalas_rules::open()
{
    ca_.open_subcontractor();
    ca_.open_service();
    ca_.open_shipment_type();
    core::Cursor *c = subcontractors();
    if (!c)
        return;
    c->set_order(QStringLiteral("name"));
    c->go_top();
    if (!c->eof())
        choose(c->get(QStringLiteral("subcontractor_id")));
}

void alvallalkozo_tarifalas_rules::close_prices()
{
    ca_.close_tariff_subcontractor_delivery_options();
    ca_.close_tariff_subcontractor_shipment_type();
    ca_.close_tariff_subcontractor_service_type();
}

// The callback comes first so that the grids are detached while their cursors still exist. The
// price cursors close before the lists they belong to.
void alvallalkozo_tarifalas_rules::close()
{
    if (before_reload)
        before_reload();
    close_prices();
    ca_.close_service();
    ca_.close_shipment_type();
    ca_.close_subcontractor();
}

// The cursor is looked up by its name at each call and no pointer is kept, since the cursors are
// closed and opened again during the life of this object. Callers test the result for null.
core::Cursor *alvallalkozo_tarifalas_rules::subcontractors() const
{
    return ca_.session().find(QStringLiteral("cSubcontractor"));
}

core::Cursor *alvallalkozo_tarifalas_rules::options_row() const
{
    return ca_.session().find(QStringLiteral("ctariff_subcontractor_delivery_options"));
}

core::Cursor *alvallalkozo_tarifalas_rules::shipment_type_prices() const
{
    return ca_.session().find(QStringLiteral("ctariff_subcontractor_shipment_type"));
}

core::Cursor *alvallalkozo_tarifalas_rules::service_prices() const
{
    return ca_.session().find(QStringLiteral("ctariff_subcontractor_service_type"));
}

// The order matters: the grids let go, the old cursors close, the server makes the missing rows,
// and only then are the rows read, so the new ones are among them. A null id stops after the
// closing, with blank prices and no price cursors opened.
void alvallalkozo_tarifalas_rules::choose(const Value &subcontractor_id)
{
    if (before_reload)
        before_reload();
    // Closing writes what was typed into the grids of the previous choice.
    close_prices();
    chosen_ = subcontractor_id;
    // Blanked before the loading, so that a subcontractor without a row does not show the prices
    // of the previous one.
    prices_.fill(Value());
    if (subcontractor_id.is_null()) {
        if (after_reload)
            after_reload();
        return;
    }
    try {
        // One unit of work on the server, under the subcontractor's lock: two
        // workstations choosing it at once leave one set of rows.
        std::vector<db::proc_param> p = {{subcontractor_id}};
        ca_.connection().call_procedure(QStringLiteral("dbo.create_subcontractor_tariff_rows"), p);
    } catch (const db::error &e) {
        // A failure is reported but does not end the choice: the rows that already exist are still
        // loaded below.
        current_messages().warning(hiba, QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + e.message());
        current_messages().warning(hiba, QStringLiteral("Nem sikerült az alvállalkozó addicionális díjainak létrehozása!"));
    }
    ca_.open_tariff_subcontractor_delivery_options(db::filter("where subcontractor_id = ? order by id", {subcontractor_id}));
    ca_.open_tariff_subcontractor_shipment_type(db::filter("where subcontractor_id = ? order by id", {subcontractor_id}));
    ca_.open_tariff_subcontractor_service_type(db::filter("where subcontractor_id = ? order by id", {subcontractor_id}));
    // The two cursors edited in grids get their write failures reported through this. The
    // additional-service row needs none here, because save() shows its own error.
    report_failed_writes(ca_.potariff_subcontractor_shipment_type());
    report_failed_writes(ca_.potariff_subcontractor_service_type());
    for (core::Cursor *c : {shipment_type_prices(), service_prices()})
        if (c)
            c->go_top();
    if (core::Cursor *o = options_row()) {
        o->go_top();
        if (!o->eof())
            for (size_t i = 0; i < prices_.size(); ++i)
                prices_[i] = o->get(QString::fromLatin1(option_price_fields()[i].column));
    }
    if (after_reload)
        after_reload();
}

Decimal alvallalkozo_tarifalas_rules::limit(int field)
{
    // Wrapping the name in QByteArray makes == compare the characters; two plain char pointers
    // would compare addresses.
    return QByteArray(option_price_fields()[static_cast<size_t>(field)].column) == "delivery_return" ? Decimal(50000, 0)
                                                                                                      : Decimal(9999999, 2);
}

// Widening to two decimals gives prices a uniform look: 1500 is shown as "1500,00" and 12.5 as
// "12,50".
QString alvallalkozo_tarifalas_rules::price_text(int field) const
{
    const Value &v = price(field);
    if (v.is_null())
        return QStringLiteral("Nincs megadva");
    return v.to_decimal().widened(2).to_string().replace(u'.', u',');
}

// Null and blank text both clear the price and count as success. Text goes through the parser,
// numbers are taken as they are, and a value of another kind leaves d empty and is refused. The
// slot is written only after the checks, so a refused value leaves the earlier price in place.
bool alvallalkozo_tarifalas_rules::set_price(int field, const Value &v)
{
    Value &slot = prices_[static_cast<size_t>(field)];
    if (v.is_null() || (v.type() == Value::kind::text && v.as_text().trimmed().isEmpty())) {
        slot = Value();
        return true;
    }
    std::optional<Decimal> d;
    if (v.type() == Value::kind::text)
        d = Decimal::parse(v.as_text());
    else if (v.type() == Value::kind::decimal || v.type() == Value::kind::integer)
        d = v.to_decimal();
    // The test for an empty d must stay first, since the others read through it. The last one
    // finds surplus decimals: 12.345 changes when rounded to two places and is refused, while 12.5
    // stays equal and is stored with two decimals.
    if (!d || d->is_negative() || *d > limit(field) || d->rounded(2) != *d)
        return false;
    slot = Value(d->widened(2).rounded(2));
    return true;
}

// Copies prices_ into the current subcontractor's row and commits it. On failure the row is
// reverted but prices_ is left alone, so what was typed is still there for another attempt.
bool alvallalkozo_tarifalas_rules::save()
{
    const QString failed = QStringLiteral("Hiba történt az addicionális szolgáltatások rekord mentésekor!\n");
    core::Cursor *o = options_row();
    adapters::table_adapter *a = ca_.potariff_subcontractor_delivery_options();
    // Without open cursors or a chosen subcontractor there is nothing to save into, and the
    // refusal carries no message.
    if (!o || !a || chosen_.is_null())
        return false;
    // choose() read the prices from the top row as well, so reading and writing meet in the same
    // row.
    o->go_top();
    if (o->eof()) {
        current_messages().warning(hiba, failed + QStringLiteral("Az alvállalkozónak nincs addicionális díj rekordja."));
        return false;
    }
    try {
        for (size_t i = 0; i < prices_.size(); ++i)
            o->set(QString::fromLatin1(option_price_fields()[i].column), prices_[i]);
    } catch (const core::value_error &e) {
        // Some columns may already be set when one is refused; the revert keeps a half-filled row
        // from being saved later.
        a->revert(true);
        current_messages().warning(hiba, failed + e.message());
        return false;
    }
    if (!a->save(true, true)) {
        // The text is taken before revert(), so the message does not depend on what the revert
        // leaves in the adapter.
        const QString message = a->last_error();
        a->revert(true);
        current_messages().warning(hiba, failed + message);
        return false;
    }
    current_messages().info(QString(), QStringLiteral("A mentés megtörtént."));
    return true;
}

} // namespace tariffs
