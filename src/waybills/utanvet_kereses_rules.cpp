/*
 * Looks up one waybill number in the pickup table and turns three of its dates into a text block.
 * The number is checked against its column first, then queried into a work cursor, and the outcome
 * becomes either the dates or a one-line message. The text is both returned and kept in result_
 * until the next search.
 */
#include "waybills/utanvet_kereses_rules.h"

#include "services/catables.h"
#include "services/field_checks.h"
#include "services/utils.h"

namespace waybills {

namespace {

const QString work_alias = QStringLiteral("tmpUtanvetKereses");

// The order of the columns counts: kereses() reads them by position 0, 1 and 2 and sets its labels
// to match.
const QString trail_query = QStringLiteral(
    "SELECT pay_at_delivery_colletion_date, pay_at_delivery_money_tranfer_date, pay_at_delivery_money_acception_date "
    "FROM pickup WHERE tracking_number = ?");

QString moment(const core::Cursor &c, int column)
{
    const core::Value v = c.get(column);
    if (v.is_null())
        return QStringLiteral("nincs adat");
    return services::cutils::ToString(services::catables::ToDateTime(v)).to_text();
}

} // namespace

QString utanvet_kereses_rules::kereses(const QString &tracking_number)
{
    // A number the column cannot hold is on no shipment: the reason, not a query.
    if (const QString why = services::text_refusal(QStringLiteral("Fuvarlevélszám"), tracking_number, QStringLiteral("pickup"),
                                                   QStringLiteral("tracking_number"));
        !why.isEmpty()) {
        result_ = why;
        return result_;
    }
    // The number travels as a bound parameter, so quotes in it cannot change the statement.
    if (!ca_.sql_query_to_cursor(trail_query, work_alias, {core::Value(tracking_number)})) {
        result_ = QStringLiteral("Hiba a lekérdezés végrehajtása során!");
    } else if (core::Cursor *c = ca_.session().find(work_alias); !c || c->count() == 0) {
        result_ = QStringLiteral("Ismeretlen fuvarlevélszám!");
    } else {
        // Only the first row is read, even if several shipments carry the number.
        c->go_top();
        result_ = QStringLiteral("Beszedve........") + moment(*c, 0) + u'\r' + QStringLiteral("Visszaküldve....") + moment(*c, 1) +
                  u'\r' + QStringLiteral("Átvéve..........") + moment(*c, 2) + u'\r';
    }
    // Runs after a failed query and an empty result as well; by now the dates have been copied
    // into result_. Only the refusal above returns earlier, before a cursor was requested.
    ca_.close_table(work_alias);
    return result_;
}

} // namespace waybills
