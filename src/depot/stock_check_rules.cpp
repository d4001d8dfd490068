/*
 * Records that a parcel was found in the depot on a given day, and lists the parcels whose check,
 * weighing and handing out do not agree. A scan passes a chain of tests, each of which can end it,
 * before the check is sent to the server. The lists are built by rows() as package filters for one
 * day, and report() passes them on to the output with their titles.
 */
#include "depot/stock_check_rules.h"

#include "depot/hand_over_rules.h"
#include "platform/messages.h"
#include "services/catables.h"

namespace depot {

using core::Value;

panel_scan stock_check_rules::scan(const QString &typed, const Value &courier_id, const QDate &day)
{
    panel_scan out{typed, {}, false};
    if (courier_id.is_null()) {
        platform::current_messages().warning(QString(), QStringLiteral("Először jelöld ki a futárt a listából!"));
        return out;
    }
    if (typed.trimmed().isEmpty())
        return out;
    const identifier id = take(typed, 1, out);
    if (id.refused)
        return out;
    // This box keeps the whole identifier.
    out.box = id.typed;
    naplo(QStringLiteral("Raktári ellenőrzés indul..."));
    naplo(QStringLiteral("Fuvarlevélszám: ") + id.typed);
    const int known = ca_.waybill_exists(Value(id.waybill));
    if (known < 0)
        return out;   // the lookup failed (its box has been shown): nothing is sent
    // An unknown waybill is reported but does not end the scan: the check is still sent.
    if (known == 0)
        unexpected();
    if (refused_as_written_back(id.waybill, out))
        return out;
    if (ca_.warehouse_check(Value(id.typed), courier_id, day_start(day))) {
        naplo(id.typed + QStringLiteral(": OK"));
        out.box.clear();
        out.stored = true;
    } else {
        naplo(id.typed + QStringLiteral(": Nem sikerült!!!"));
    }
    return out;
}

std::unique_ptr<core::Cursor> stock_check_rules::rows(list which, const QDate &day)
{
    const Value d = day_start(day);
    switch (which) {
    case list::checked_not_given:
        return select_packages(db::filter("where warehouse_check = ? and depot_move_date is null and delivery_courier is null", {d}),
                               deviation_columns());
    case list::weighed_not_checked:
        // "warehouse_check is null" leaves out parcels checked on any day, not just on this one.
        // The day is matched against the delivery date, whereas the first list matches it against
        // the check itself.
        return select_packages(db::filter("where weight is not null and warehouse_check is null and shipment_delivery_date = ?", {d}),
                               deviation_columns());
    case list::not_weighed:
        return select_packages(db::filter("where weight is null and shipment_delivery_date = ?", {d}), deviation_columns());
    }
    return nullptr;
}

ui::list_outcome stock_check_rules::report(list which, const QDate &day, bool to_spreadsheet)
{
    // Indexed by the enum value, so the titles must keep the order of `list`.
    static const QString titles[] = {QStringLiteral("Eltérés riport 1."), QStringLiteral("Eltérés riport 2."),
                                     QStringLiteral("Hiány riport 3.")};
    return output(rows(which, day), to_spreadsheet, titles[static_cast<int>(which)]);
}

} // namespace depot
