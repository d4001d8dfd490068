/*
 * Edits and saves the hand-over data of the current stop. The setters write into the shared cursor
 * row at once, and mentes or revert later sends or drops those edits through the table adapter.
 * The cursor is looked up anew on every access, so nothing is held that a close elsewhere could
 * leave dangling.
 */
#include "instant/atadas_berogzitese_rules.h"

#include "adapters/table_adapter.h"
#include "core/cursor.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace instant {

using core::Value;

bool atadas_berogzitese_rules::may_open() const
{
    const core::Cursor *c = row();
    return c && c->recno() >= 0 && !c->eof();
}

core::Cursor *atadas_berogzitese_rules::row() const
{
    if (!ca_.q47_pickup_detail_opened())
        return nullptr;
    return ca_.session().find(QStringLiteral("cq47_pickup_detail"));
}

// Without an open cursor the answer is NULL, the same as for an empty column.
Value atadas_berogzitese_rules::get(const char *column) const
{
    const core::Cursor *c = row();
    return c ? c->get(QString::fromLatin1(column)) : Value();
}

// Without a current row the write is skipped silently; may_open is the check to make beforehand.
void atadas_berogzitese_rules::set(const char *column, const Value &v)
{
    if (core::Cursor *c = row(); c && !c->eof())
        c->set(QString::fromLatin1(column), v);
}

void atadas_berogzitese_rules::set_receiver(const QString &text)
{
    set("receiver", Value(text.left(50)));
}

void atadas_berogzitese_rules::set_receiver_title(const QString &text)
{
    set("receiver_title", Value(text.left(50)));
}

void atadas_berogzitese_rules::set_receiver_date(const QDateTime &t)
{
    set("receiver_date", t.isValid() ? Value(t) : Value());
}

// Values outside the range are pulled to its nearest end: 120 000 is stored as 100 000.
void atadas_berogzitese_rules::set_extra_cost(int v)
{
    set("extra_cost", Value(std::clamp(v, 0, 100000)));
    recompute();
}

void atadas_berogzitese_rules::set_extra_cost_amount(int v)
{
    set("extra_cost_amount", Value(std::clamp(v, 0, 10000)));
    recompute();
}

void atadas_berogzitese_rules::recompute()
{
    const Value fee = get("extra_cost"), amount = get("extra_cost_amount");
    // A NULL factor counts as 0, so a fee of 500 without a quantity gives a total of 0. The
    // product is formed in 64 bits.
    const std::int64_t total = (fee.is_null() ? 0 : fee.to_int()) * (amount.is_null() ? 0 : amount.to_int());
    set("extra_cost_total", Value(total));
}

QDateTime atadas_berogzitese_rules::mai_datum()
{
    const QDateTime noon(services::globals().now().date(), QTime(12, 0));
    set_receiver_date(noon);
    return noon;
}

bool atadas_berogzitese_rules::mentes()
{
    adapters::table_adapter *a = ca_.poq47_pickup_detail();
    if (a && a->save(false, false))
        return true;
    // The message also appears when there is no adapter at all; only the revert needs one.
    if (a)
        a->revert(false);
    platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                     QStringLiteral("Az adatok nem menthetők (3)!"));
    return false;
}

void atadas_berogzitese_rules::revert()
{
    if (adapters::table_adapter *a = ca_.poq47_pickup_detail())
        a->revert(false);
}

} // namespace instant
