/*
 * Keeps the charge codes of one customer, or of every customer, in a session cursor and works out
 * what the chooser returns. open(), filter() and remove() go through load(), which closes the
 * cursor, opens it again and goes to the first row, so a Cursor pointer taken earlier must not be
 * used afterwards. vissza_ stays -1 until add() or choose() sets it, and close() leaves it as it
 * is.
 */
#include "customers/ugyfel_koltsegkod_v_rules.h"

#include "platform/messages.h"
#include "services/catables.h"

namespace customers {

using core::Value;

namespace {

const QString code_cursor = QStringLiteral("cCustomer_Charge_Code");

} // namespace

ugyfel_koltsegkod_v_rules::ugyfel_koltsegkod_v_rules(services::catables &ca, std::optional<int> customer_id)
    : ca_(ca), customer_id_(customer_id)
{
}

core::Cursor *ugyfel_koltsegkod_v_rules::list() const
{
    return ca_.session().find(code_cursor);
}

int ugyfel_koltsegkod_v_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

Value ugyfel_koltsegkod_v_rules::highlighted() const
{
    const core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return {};
    return c->get(QStringLiteral("customer_charge_code_id"));
}

db::filter ugyfel_koltsegkod_v_rules::base_filter() const
{
    db::filter f;
    if (customer_id_)
        f.and_where("customer_id = ?", {Value(*customer_id_)});
    return f;
}

void ugyfel_koltsegkod_v_rules::load(const db::filter &where, bool server_order)
{
    // Kept without the order by, because load() appends that each time and remove() passes this
    // filter back in.
    last_filter_ = where;
    db::filter ordered = where;
    ordered.append("order by charge_code, customer_charge_code_id");
    ca_.close_customer_charge_code();
    ca_.open_customer_charge_code(std::move(ordered));
    core::Cursor *c = list();
    if (!c)
        return;
    // The facade orders by its key tag, which a filter keeps.
    if (server_order)
        c->set_order(QString());
    c->go_top();
}

void ugyfel_koltsegkod_v_rules::open()
{
    load(base_filter(), true);
    torles_ = count() > 0;
}

ugyfel_koltsegkod_v_rules::filter_result ugyfel_koltsegkod_v_rules::filter(const QString &text)
{
    const QString typed = text.trimmed().toUpper();
    if (typed.isEmpty())
        return filter_result::not_run;
    db::filter f = base_filter();
    f.and_where("upper(charge_code) like ? escape '\\'", {Value(db::like_contains(typed))});
    // false leaves the facade's key order in place, so the matches are not re-sorted by name.
    load(f, false);
    return count() > 0 ? filter_result::found : filter_result::none;
}

bool ugyfel_koltsegkod_v_rules::add(const QString &answer)
{
    // Trimming comes first, so blanks in front do not use up the 20 characters: two blanks and 21
    // letters give the first 20 letters.
    const QString name = answer.trimmed().left(20);
    if (name.isEmpty() || !customer_id_)
        return false;
    const Value id = ca_.execute_sql_command_ex(
        QStringLiteral("INSERT INTO customer_charge_code (customer_id, charge_code) VALUES (?, ?)"), {Value(*customer_id_), Value(name)});
    vissza_ = id.is_null() ? 0 : static_cast<int>(id.to_int(0));
    return true;
}

bool ugyfel_koltsegkod_v_rules::remove()
{
    core::Cursor *c = list();
    // torles_ can still be true after a filter that found nothing, so the row itself is tested
    // before the question is asked.
    if (!c || c->recno() < 0)
        return false;
    if (!platform::current_messages().ask(QString(), QStringLiteral("Biztos, hogy törölni akarod?")))
        return false;
    c->delete_current();
    if (!ca_.table_update(code_cursor)) {
        // Told by the facade; a deletion kept for a retry would reach the
        // server unseen when the cursor closes, so it goes here.
        c->revert_all();
        return false;
    }
    load(last_filter_, true);
    torles_ = count() > 0;
    return true;
}

void ugyfel_koltsegkod_v_rules::choose()
{
    const Value key = highlighted();
    // Without a highlighted row the result stays as it was.
    if (!key.is_null())
        vissza_ = static_cast<int>(key.to_int(-1));
}

void ugyfel_koltsegkod_v_rules::close()
{
    ca_.close_customer_charge_code();
}

} // namespace customers
