/*
 * Merges work-list rows that belong to one consignment into a single priced row. The rows are read
 * in key order, so neighbours with equal keys form a group, and a group of two or more is summed
 * and priced by the server through one shared options object. The outcome is all or nothing: when
 * all groups get a fee, the sums go onto each first member and zeros onto the rest; otherwise the
 * rows stay as they were and a report names the groups that failed. The new values are built and
 * converted in full before the first one is written.
 */
#include "invoicing/munkalista.h"
#include "invoicing/szamlazas_rules.h"
#include "platform/messages.h"
#include "platform/report/expression.h"
#include "services/catables.h"
#include "services/delivery_options.h"

#include <stdexcept>

namespace invoicing {

using core::Decimal;
using core::Value;
using platform::current_messages;
using services::delivery_options_class;
namespace ml = munkalista;

namespace {

// The 24 option parameters of a group's fee request and the work-list flag each
// is the union of. Cash on delivery is not among them: the group's sum decides it.
struct option_source {
    // Pointer to the request's int member, so that one loop in price() can set any of the options.
    int delivery_options_class::*parameter;
    const char *flag;
};
// The parameter and the flag do not have to share a name: delivery_rshipment is fed from
// delivery_replacement_shipment. Since member() refuses rows with the replacement or the pickup
// request flag, those two parameters keep their reset value for a group.
constexpr option_source group_options[] = {
    {&delivery_options_class::delivery_insurance_plus, "delivery_insurance_plus"},
    {&delivery_options_class::delivery_rshipment, "delivery_replacement_shipment"},
    {&delivery_options_class::delivery_guaranteed, "delivery_guaranteed"},
    {&delivery_options_class::delivery_document_handling, "delivery_document_handling"},
    {&delivery_options_class::delivery_insurance, "delivery_insurance"},
    {&delivery_options_class::delivery_confidential, "delivery_confidential"},
    {&delivery_options_class::delivery_notification, "delivery_notification"},
    {&delivery_options_class::delivery_return, "delivery_return"},
    {&delivery_options_class::delivery_fragile, "delivery_fragile"},
    {&delivery_options_class::delivery_one_by_one, "delivery_one_by_one"},
    {&delivery_options_class::delivery_pickup_failed, "delivery_pickup_failed"},
    {&delivery_options_class::delivery_fuel_surcharge, "delivery_fuel_surcharge"},
    {&delivery_options_class::delivery_sms_notification, "delivery_sms_notification"},
    {&delivery_options_class::delivery_improper_packaging, "delivery_improper_packaging"},
    {&delivery_options_class::delivery_pay_refused, "delivery_pay_refused"},
    {&delivery_options_class::delivery_distance_surcharge, "delivery_distance_surcharge"},
    {&delivery_options_class::delivery_email_notification, "delivery_email_notification"},
    {&delivery_options_class::delivery_final_return, "delivery_final_return"},
    {&delivery_options_class::delivery_live_return, "delivery_live_return"},
    {&delivery_options_class::delivery_pickup_request, "delivery_pickup_request"},
    {&delivery_options_class::delivery_pallet_replacement, "delivery_pallet_replacement"},
    {&delivery_options_class::delivery_mall, "delivery_mall"},
    {&delivery_options_class::delivery_truck1, "delivery_truck1"},
    {&delivery_options_class::delivery_truck2, "delivery_truck2"},
};

// Service type whose rows member() keeps out of consolidation.
constexpr int return_goods_service = 8;

// One consignment of two or more rows: its members in key order (among equal
// keys in the order added) and their sums.
struct group {
    // Trimmed indexkulcs shared by the members.
    QString key;
    // Record numbers in the cursor. The front one is the head: it supplies the common request
    // values and later carries the sums.
    std::vector<int> members;
    std::int64_t packs = 0;
    Decimal weight{0, 1};
    Decimal value{0, 2};
    Decimal cod{0, 2};
    Decimal additional{0, 2};
    // Set once the server has returned a usable fee; until then fee is just its initial zero.
    bool priced = false;
    Decimal fee{0, 2};
};

// Tells whether a row may be merged at all. Surcharge rows have to be refused here because
// surcharge_row leaves their key blank, so two of them would otherwise look like one consignment.
// Rows with a fixed cost keep the fee they have.
bool member(const core::Cursor &c, int recno)
{
    const ml::fields &f = ml::field();
    return !ml::is_surcharge(c, recno) && !ml::flag(c, recno, f.delivery_replacement_shipment) &&
           !ml::flag(c, recno, f.delivery_pickup_request) && c.value(recno, f.service_type_id).to_int() != return_goods_service &&
           !ml::flag(c, recno, f.fixed_cost);
}

// Adds the row to the running sums: members with 2 and 3 packs weighing 4.5 and 1.5 give 5 packs
// and 6.0. The sums are taken before any row is rewritten, so they come from the original values.
void add_member(group &g, const core::Cursor &c, int recno)
{
    const ml::fields &f = ml::field();
    g.members.push_back(recno);
    g.packs += c.value(recno, f.packs).to_int();
    g.weight += c.value(recno, f.weight).to_decimal();
    g.value += c.value(recno, f.shipment_value).to_decimal();
    g.cod += c.value(recno, f.shipment_pay_at_delivery_amount).to_decimal();
    g.additional += c.value(recno, f.addicionalis_dij).to_decimal();
}

// The group's fee as the server gives it: 0 or more, a negative error code, or null.
Value price(services::catables &ca, const core::Cursor &c, const group &g)
{
    const ml::fields &f = ml::field();
    delivery_options_class &o = services::odeliveryoptions();
    // The options object is shared, so without the reset the options of the previous group would
    // leak into this request.
    o.ResetValues();
    for (const option_source &s : group_options) {
        const int column = ml::schema().index_of(QString::fromLatin1(s.flag));
        // One member with the flag is enough to request the option for the whole group, hence the
        // break at the first hit.
        for (int recno : g.members) {
            if (ml::flag(c, recno, column)) {
                o.*(s.parameter) = 1;
                break;
            }
        }
    }
    // The key covers service, shipment type, payer and the consignee's name and address, so the
    // first member can speak for the group in these. The pickup postal code is not part of the
    // key; the first member's is used.
    const int first = g.members.front();
    o.shipment_type_id = static_cast<int>(c.value(first, f.shipment_type_id).to_int());
    o.service_id = static_cast<int>(c.value(first, f.service_type_id).to_int());
    o.pickup_postal_code = static_cast<int>(c.value(first, f.felvetel_irsz).to_int());
    o.consignee_postal_code = static_cast<int>(c.value(first, f.cimzett_irsz).to_int());
    o.customer_id = Value(c.value(first, f.expense_id).to_int());
    o.packs = static_cast<int>(g.packs);
    o.weight = g.weight;
    o.shipment_value = g.value;
    o.pay_at_delivery_amount = g.cod;
    // Tested on the sum: members with 0 and 5000 to collect make a request with cash on delivery,
    // while a zero sum leaves the option as reset.
    if (!g.cod.is_zero())
        o.delivery_pay_at_delivery = 1;
    return ca.Fuvardij_ertek_szerint(o);
}

QString money(const Decimal &d)
{
    return platform::report::format_number(d, 2);
}

// Trimmed so that blanks around the waybill number do not get into the report lines.
QString number_of(const core::Cursor &c, int recno)
{
    return c.value(recno, ml::field().fuvarlevelszam).to_text().trimmed();
}

// One cell to be written, already brought into its field's type, so that a
// value that does not fit stops the run before anything is written.
struct cell {
    // Conversion takes place here, while the list is being built, so a core::value_error surfaces
    // in rewritten_cells and not halfway through the writing.
    cell(int r, int c, const Value &v)
        : recno(r), column(c), value(core::conform(v, ml::schema().at(c).type, ml::schema().at(c).name))
    {
    }
    int recno;
    int column;
    Value value;
};

// What a successful run writes: the group values on each first member, the
// group's fee on it and zeros on the others, every member marked.
std::vector<cell> rewritten_cells(const std::vector<group> &groups, const Decimal &fraction)
{
    const ml::fields &f = ml::field();
    const Decimal zero(0, 2);
    std::vector<cell> cells;
    for (const group &g : groups) {
        const int first = g.members.front();
        // The fields ending in _konsz are set on the head alone; the other members keep what they
        // had there. The field addicionalis_dij itself is not rewritten on any row, just its sum
        // is stored.
        cells.emplace_back(first, f.fuvardij_konsz, Value(g.fee));
        cells.emplace_back(first, f.packs_konsz, Value(g.packs));
        cells.emplace_back(first, f.weight_konsz, Value(g.weight));
        cells.emplace_back(first, f.shipment_value_konsz, Value(g.value));
        cells.emplace_back(first, f.shipment_PADA_konsz, Value(g.cod));
        cells.emplace_back(first, f.addicionalis_dij_konsz, Value(g.additional));
        // Tax is computed once from the group fee, not summed from the rows: a fee of 1000.00 at a
        // fraction of 0.27 gives 270.00 and a gross of 1270.00.
        const Decimal vat = (g.fee * fraction).rounded(2);
        for (int recno : g.members) {
            // Zeros on the other members keep column totals right: three members priced together
            // at 2500 become 2500, 0 and 0, which still add up to the group's fee.
            const bool head = recno == first;
            cells.emplace_back(recno, f.fuvardij, Value(head ? g.fee : zero));
            cells.emplace_back(recno, f.afa, Value(head ? vat : zero));
            cells.emplace_back(recno, f.brutto, Value(head ? g.fee + vat : zero));
            cells.emplace_back(recno, f.packs, Value(head ? g.packs : 0));
            cells.emplace_back(recno, f.weight, Value(head ? g.weight : Decimal(0, 1)));
            cells.emplace_back(recno, f.shipment_value, Value(head ? g.value : zero));
            cells.emplace_back(recno, f.shipment_pay_at_delivery_amount, Value(head ? g.cod : zero));
            cells.emplace_back(recno, f.konszolidalt, Value(true));
        }
    }
    return cells;
}

} // namespace

// Runs the consolidation in four steps: collect the groups, price them, then either rewrite the
// rows or report the failures. Without a loaded work list it does nothing.
void szamlazas_rules::konszolidalas()
{
    if (!work_)
        return;
    core::Cursor &c = *work_;
    const ml::fields &f = ml::field();
    // Cleared first, so that every later exit except the successful one leaves it false.
    konszolidalhato = false;
    // Grouping compares a row with the open group alone, so equal keys must be neighbours; this
    // order brings them together.
    c.set_order(QStringLiteral("konsz"));

    current_messages().passing(QStringLiteral("Konszolidálás..."));
    std::vector<group> groups;
    std::optional<group> open_group;
    // Keeps the open group if it has at least two members and drops it otherwise, which leaves a
    // lone row untouched. The reset after the move makes sure that a moved-from group is not used
    // again.
    auto close_group = [&] {
        if (open_group && open_group->members.size() >= 2)
            groups.push_back(std::move(*open_group));
        open_group.reset();
    };
    for (int recno : c.visible_rows()) {
        // A refused row is passed over without closing the open group, so it does not split the
        // members around it.
        if (!member(c, recno))
            continue;
        const QString key = c.value(recno, f.indexkulcs).to_text().trimmed();
        if (!open_group || open_group->key != key) {
            close_group();
            open_group = group{.key = key};
        }
        add_member(*open_group, c, recno);
    }
    // The last group has no following key to close it.
    close_group();
    current_messages().passing(QString());

    // Nothing to merge: the normal order is restored and txtKonsz keeps its text.
    if (groups.empty()) {
        c.set_order(QStringLiteral("sorszam"));
        return;
    }

    current_messages().passing(QStringLiteral("A konszolidált tételek tarifálása..."));
    bool every_group_priced = true;
    // Pricing goes on after a failure, so that the report can name all groups without a fee and
    // not just the first.
    for (group &g : groups) {
        const Value fee = price(ca_, c, g);
        // A zero fee counts as priced; null and negative results do not.
        if (!fee.is_null() && !fee.to_decimal().is_negative()) {
            g.priced = true;
            g.fee = fee.to_decimal();
        } else {
            every_group_priced = false;
        }
    }
    current_messages().passing(QString());

    const QString cr = QStringLiteral("\r");
    if (every_group_priced) {
        const Decimal fraction = vat_fraction(afa_kulcs_);
        QString report = QStringLiteral("Minden konszolidalhato tetel tarifalhato.") + cr +
                         QStringLiteral("Konszolidalt elemek szama: %1").arg(groups.size()) + cr +
                         QStringLiteral("Fuvardijak valtozasai:") + cr;
        std::vector<cell> cells;
        // The whole list is built before the cursor is touched, so a value that does not fit its
        // field leaves the rows unchanged.
        try {
            cells = rewritten_cells(groups, fraction);
        } catch (const core::value_error &e) {
            current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), e.message());
            c.set_order(QStringLiteral("sorszam"));
            return;
        }
        // The old fees are summed here because the writing loop below overwrites fuvardij; after
        // it, the "before" figure could no longer be computed.
        for (const group &g : groups) {
            Decimal before(0, 2);
            for (int recno : g.members)
                before += c.value(recno, f.fuvardij).to_decimal();
            // The call with four texts fills %1 to %4 in one pass and leaves %5 for the member
            // count.
            report += QStringLiteral("Fuvarlevélszám: %1, Fuvardij: %2 -> %3 (Suly: %4 Kg) (%5->1)")
                          .arg(number_of(c, g.members.front()), money(before), money(g.fee),
                               platform::report::format_number(g.weight, 1))
                          .arg(g.members.size()) +
                      cr;
        }
        // Setting a field acts on the current record, so the cursor is moved for each cell. None
        // of the written fields is the key that the current order is built on.
        for (const cell &x : cells) {
            c.go_to(x.recno);
            c.set(x.column, x.value);
        }
        txtKonsz = report;
        konszolidalhato = true;
        // Turned off on success alone; after a failed pricing it keeps its value.
        konszolidalas_enabled = false;
        recompute();
        return;
    }

    QString report = QStringLiteral("HIBA: nem minden konszolidalhato tetel tarifalhato!") + cr +
                     QStringLiteral("Konszolidalhato elemek szama: %1").arg(groups.size()) + cr + QStringLiteral("Problemak:") + cr;
    // An exception while asking again is shown in a box, and the lines gathered up to then still
    // reach txtKonsz.
    try {
        for (const group &g : groups) {
            if (g.priced)
                continue;
            const int first = g.members.front();
            report += QStringLiteral("Problemas Pickup_ID: ") + c.value(first, ml::field().pickup_id).to_text() + cr;
            // The first pass kept no error code, so the group is priced once more to get it. If
            // this call gives no negative code, the fee, blank for null, and all waybill numbers
            // of the group are listed instead.
            const Value again = price(ca_, c, g);
            if (!again.is_null() && again.to_decimal().is_negative()) {
                report += QStringLiteral("Fuvarlevelszam: %1, Tarifalasi hibakod: %2").arg(number_of(c, first)).arg(again.to_decimal().to_int64()) + cr;
            } else {
                report += QStringLiteral("Fuvardij: ") + (again.is_null() ? QString() : QString::number(again.to_decimal().to_int64())) + cr;
                for (int recno : g.members)
                    report += QStringLiteral("Fuvarlevelszam: ") + number_of(c, recno) + cr;
            }
        }
    } catch (const std::exception &e) {
        current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), QString::fromUtf8(e.what()));
    }
    txtKonsz = report;
    c.set_order(QStringLiteral("sorszam"));
}

} // namespace invoicing
