/*
 * Hands scanned parcels to the chosen courier, starts the delivery-list program for that courier
 * and lists the day's deviations. Scanning and both print buttons first resolve the courier id
 * against the cCourier cursor and stop with a warning when it is not found there. A scan then goes
 * through the shared identifier rule, the waybill lookup and the written-back test before it
 * reaches the server. The panel_scan it returns tells the panel what to leave in the scan box.
 */
#include "depot/hand_over_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/command_registry.h"

namespace depot {

using core::Value;

namespace {

const QString choose_courier_first = QStringLiteral("Először jelöld ki a futárt a listából!");
const QString delivery_list_program = QStringLiteral("riport_kiszallitasi_lista");

} // namespace

// The flagged depot and courier columns show NULL as three blanks, so a parcel not yet handed over
// has a blank futarnak_kiadva instead of a null.
const std::vector<list_column> &deviation_columns()
{
    static const std::vector<list_column> columns = {
        {"fuvarlevelszam", "tracking_number"},
        {"csomagsorszam", "number"},
        {"depo", "shipment_depot", true},
        {"deponak_kiadva", "depot_move_depot_group", true},
        {"tervezett_futar", "shipment_planned_delivery_courier", true},
        {"futarnak_kiadva", "delivery_courier", true},
        {"EV", "delivery_live_return"},
        {"kiadas_datuma", "depot_move_start_date"},
    };
    return columns;
}

// The search covers the visible rows of cCourier, so a courier hidden by its filter gets the same
// warning as no choice at all. The name and depot group come back trimmed.
std::optional<hand_over_rules::courier> hand_over_rules::chosen(const Value &courier_id) const
{
    if (!courier_id.is_null()) {
        if (const core::Cursor *c = ca_.session().find(QStringLiteral("cCourier"))) {
            const int id = c->column_index(QStringLiteral("courier_id"));
            for (int recno : c->visible_rows())
                if (c->value(recno, id) == courier_id)
                    return courier{courier_id, c->value(recno, c->column_index(QStringLiteral("name"))).to_text().trimmed(),
                                   c->value(recno, c->column_index(QStringLiteral("depot_group"))).to_text().trimmed()};
        }
    }
    platform::current_messages().warning(QString(), choose_courier_first);
    return std::nullopt;
}

panel_scan hand_over_rules::scan(const QString &typed, const Value &courier_id, const QDate &day)
{
    // The result starts with the typed text, so an early return leaves the scan box as it was.
    panel_scan out{typed, {}, false};
    const std::optional<courier> c = chosen(courier_id);
    if (!c || typed.trimmed().isEmpty())
        return out;
    // A bare number counts as package 1, while "ABC_3" gives waybill ABC and package 3.
    const identifier id = take(typed, 1, out);
    if (id.refused)
        return out;
    naplo(QStringLiteral("Futárnak átadás indul..."));
    naplo(QStringLiteral("Fuvarlevélszám: ") + id.typed);
    const int known = ca_.waybill_exists(Value(id.waybill));
    if (known < 0) {
        // The lookup failed (its box has been shown): nothing is sent, the scan can be repeated.
        out.box = id.typed;
        return out;
    }
    // An unknown waybill is only reported here. The scan goes on and is still sent to the server.
    if (known == 0)
        unexpected();
    // Has to come before the server call, because a written-back shipment must not be changed. The
    // scan box is already emptied when this returns true.
    if (refused_as_written_back(id.waybill, out))
        return out;
    if (ca_.delivery_package_scan(Value(id.waybill), c->id, day_start(day), Value(services::globals().alk_kod), Value(id.package),
                                  Value(c->depot_group), Value(1))) {
        naplo(QStringLiteral("FÁ: ") + id.waybill + QStringLiteral(": OK"));
        out.box.clear();
        out.stored = true;
    } else {
        naplo(QStringLiteral("FÁ: ") + id.waybill + QStringLiteral(": Nem sikerült!!!"));
        // The whole identifier stays, so that another Enter hands over the same parcel.
        out.box = id.typed;
    }
    return out;
}

// For 5 March 2024, courier 12 and dpd set, the text is: do programs\riport_kiszallitasi_lista
// with '2024-03-05', 12, .F., .T. The arguments built in run_delivery_list() repeat these values
// in the same order, so the two must be changed together.
QString hand_over_rules::delivery_list_command(const QDate &day, const Value &courier_id, bool dpd)
{
    QString text = QStringLiteral("do programs\\%1 with '%2', %3")
                       .arg(delivery_list_program, day.toString(QStringLiteral("yyyy-MM-dd")), QString::number(courier_id.to_int()));
    if (dpd)
        text += QStringLiteral(", .F., .T.");
    return text;
}

// The day goes out twice, as an argument and as the globals fromdate and untildate, which form a
// one-day range. Those two dates keep their values after the call.
void hand_over_rules::run_delivery_list(const courier &c, const QDate &day, bool dpd)
{
    auto &g = services::globals();
    // couriername is the call's alone: released after it, however it ends.
    struct release_name {
        // A destructor does the clearing, so the name also goes when choose() throws.
        services::program_globals &g;
        ~release_name() { g.couriername.clear(); }
    } released{g};
    g.couriername = c.name;
    g.fromdate = day;
    g.untildate = day;
    ui::parsed_command command;
    command.verb = ui::parsed_command::what::program;
    command.name = delivery_list_program;
    command.args = {Value(day.toString(QStringLiteral("yyyy-MM-dd"))), Value(c.id.to_int())};
    // The typed counterparts of .F. and .T. in the command text. The plain list sends neither of
    // them.
    if (dpd) {
        command.args.emplace_back(false);
        command.args.emplace_back(true);
    }
    // A refusal (the program not there) gets the registry's box; the name goes all the same.
    (registry ? *registry : ui::commands()).choose(command, delivery_list_command(day, c.id, dpd));
}

void hand_over_rules::print(const Value &courier_id, const QDate &day)
{
    const std::optional<courier> c = chosen(courier_id);
    if (!c)
        return;
    naplo(QStringLiteral("Kiszállítási lista nyomtatása (") + QString::number(c->id.to_int()) + QStringLiteral(")..."));
    run_delivery_list(*c, day, false);
}

void hand_over_rules::dpd(const Value &courier_id, const QDate &day)
{
    const std::optional<courier> c = chosen(courier_id);
    if (!c)
        return;
    naplo(QStringLiteral("Kiszállítási exportálása DPD feladáshoz: ") + c->name + QStringLiteral("..."));
    run_delivery_list(*c, day, true);
    naplo(QStringLiteral("Kész."));
}

// NULLs are compared as empty text, so a parcel not handed over counts as a deviation: planned
// courier "Kiss" against a NULL delivery_courier gives 'Kiss' <> '' and the row is listed. Without
// coalesce the comparison would be NULL and the row would drop out. Depots are compared trimmed,
// couriers as they stand.
std::unique_ptr<core::Cursor> hand_over_rules::deviation_rows(const QDate &day)
{
    return select_packages(db::filter("where shipment_delivery_date = ? and trim(coalesce(shipment_depot, '')) = '1' "
                                      "and (trim(coalesce(shipment_depot, '')) <> trim(coalesce(depot_move_depot_group, '')) "
                                      "or coalesce(shipment_planned_delivery_courier, '') <> coalesce(delivery_courier, ''))",
                                      {day_start(day)}),
                           deviation_columns());
}

ui::list_outcome hand_over_rules::deviation_report(const QDate &day, bool to_spreadsheet)
{
    return output(deviation_rows(day), to_spreadsheet, QStringLiteral("Eltérés riport"));
}

} // namespace depot
