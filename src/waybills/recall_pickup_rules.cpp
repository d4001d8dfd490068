/*
 * Decides whether a typed waybill number may be recalled from deletion, does it through stored
 * procedures and logs the result. entered() skips blank input and calls recall(), which stops at
 * the first step that fails: the number's fit, its existence, its deletion, the user's consent,
 * the procedure itself. Database errors become a message and false in called(), so the steps only
 * test a bool.
 */
#include "waybills/recall_pickup_rules.h"

#include "db/error.h"
#include "platform/messages.h"
#include "server/waybill_number.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "ui/base_form.h"

namespace waybills {

using core::Value;
using icon = platform::messages::icon;

namespace {

// A procedure's own failure: its text, without icon or title.
bool called(services::catables &ca, const char *name, std::vector<db::proc_param> &p)
{
    try {
        ca.connection().call_procedure(QString::fromLatin1(name), p);
        return true;
    } catch (const db::error &e) {
        platform::current_messages().box(icon::none, QString(), e.message());
        return false;
    }
}

} // namespace

bool recall_pickup_rules::access_allowed()
{
    return ui::alap::access_allowed(3);
}

bool recall_pickup_rules::recall(const QString &typed)
{
    auto &m = platform::current_messages();
    // The box takes an identifier as the procedures do (up to 32 characters,
    // a parcel suffix allowed); its number must fit the column.
    if (const QString why = services::text_refusal(QStringLiteral("Törölt fuvarlevél száma"), server::split_waybill(typed).number,
                                                   QStringLiteral("pickup"), QStringLiteral("tracking_number"));
        !why.isEmpty()) {
        m.warning(QString(), why);
        return false;
    }
    // -1: the lookup failed and has said so.
    const int id = ca_.waybill_exists(Value(typed));
    if (id < 0)
        return false;
    if (id == 0) {
        m.warning(QString(), QStringLiteral("A fuvarlevélszám nem létezik!"));
        return false;
    }
    std::vector<db::proc_param> who{db::proc_param(Value(typed)), db::proc_param(Value(), true)};
    if (!called(ca_, "dbo.waybill_deleted", who))
        return false;
    // The procedure fills the second parameter; null means the waybill is not deleted, otherwise
    // its text goes into the question as the one who deleted it.
    if (who[1].value.is_null()) {
        m.warning(QString(), QStringLiteral("A fuvarlevél nincs törölve!"));
        return false;
    }
    if (!m.ask(QString(), QStringLiteral("A fuvarlevelet törölte: ") + who[1].value.to_text() + u'\n' +
                              QStringLiteral("Tényleg vissza akarod állítani?")))
        return false;
    std::vector<db::proc_param> p{db::proc_param(Value(typed.trimmed()))};
    return called(ca_, "dbo.recall_pickup", p);
}

recall_pickup_rules::outcome recall_pickup_rules::entered(const QString &typed)
{
    const QString number = typed.trimmed();
    if (number.isEmpty())
        return outcome::nothing;
    const bool ok = recall(typed);
    // Answering no to the question is logged as a failure too. The log takes the trimmed number,
    // so " 123 " recalled gives "123: OK".
    log_ << number + (ok ? QStringLiteral(": OK") : QStringLiteral(": Nem sikerült!!!"));
    return ok ? outcome::recalled : outcome::failed;
}

} // namespace waybills
