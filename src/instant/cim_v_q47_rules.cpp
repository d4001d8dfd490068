/*
 * Searches, corrects, geocodes and deletes entries of the address book through one shared cursor.
 * Edits wait in that cursor, and write_pending is the gate that sends them: a new search, a choice
 * and closing all pass through it and stop if the server refuses. Geocoding only adds to the
 * waiting edits, while a deletion is sent at once along with them.
 */
#include "instant/cim_v_q47_rules.h"

#include "core/decimal.h"
#include "db/filter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/ogeocode.h"
#include "services/utils.h"

namespace instant {

using core::Value;

namespace {

const QString address_cursor = QStringLiteral("cq47_address");

// Text that is not a number gives no value. Otherwise it is cut to 8 decimals by rounding:
// 47.4979121234 becomes 47.49791212.
std::optional<Value> coordinate(const Value &answer)
{
    const auto d = core::Decimal::parse(answer.to_text());
    if (!d)
        return std::nullopt;
    return Value(d->rounded(8));
}

} // namespace

cim_v_q47_rules::cim_v_q47_rules(services::catables &ca, Value customer_id) : ca_(ca), customer_id_(std::move(customer_id)) {}

cim_v_q47_rules::~cim_v_q47_rules() = default;

core::Cursor *cim_v_q47_rules::list() const
{
    return ca_.session().find(address_cursor);
}

int cim_v_q47_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

// True means that nothing is left waiting, which includes the case of no open cursor. Callers may
// close or reopen the cursor only after a true answer.
bool cim_v_q47_rules::write_pending()
{
    core::Cursor *c = list();
    if (!c || !c->has_pending())
        return true;
    // The facade's save: all or nothing, given back and told on a refusal.
    return ca_.table_update(address_cursor);
}

bool cim_v_q47_rules::search(const boxes &b)
{
    // Must come first, because the cursor is closed further down and unsaved corrections would go
    // with it.
    if (!write_pending())
        return false;
    // Letters compare without regard to case: SQLite's LIKE folds them itself
    // (and a scan of the whole book without upper() is the faster one), on
    // PostgreSQL both sides go in capitals.
    const bool folding_like = ca_.connection().kind() == db::backend::sqlite;
    db::filter f;
    // Boxes that are empty or hold only spaces add no condition; the filled ones are joined with
    // "and".
    if (const QString t = b.nev.trimmed().toUpper(); !t.isEmpty()) {
        if (folding_like)
            f.and_where("nev like ? escape '\\'", {Value(db::like_begins(t))});
        else
            f.and_where("upper(nev) like ? escape '\\'", {Value(db::like_begins(t))});
    }
    if (const QString t = b.cim.trimmed().toUpper(); !t.isEmpty()) {
        if (folding_like)
            f.and_where("cim like ? escape '\\'", {Value(db::like_contains(t))});
        else
            f.and_where("upper(cim) like ? escape '\\'", {Value(db::like_contains(t))});
    }
    // The postal code must match in full, so "10" finds only 10 and not 1051. Text that is not a
    // number gets a condition that is never true and so an empty list.
    if (const QString t = b.irsz.trimmed(); !t.isEmpty()) {
        bool ok = false;
        const int n = t.toInt(&ok);
        if (ok && n >= 0)
            f.and_where("irsz = ?", {Value(n)});
        else
            f.and_where("1 = 0");
    }
    // No order is asked of the server: which 200 of a larger match come back is its choice.
    ca_.close_q47_address();
    // The filter is moved into the call and must not be used after this line.
    ca_.open_q47_address(std::move(f), QStringLiteral("TOP 200"));
    core::Cursor *c = list();
    // Still true, because the search itself was not held back; the form then detaches its grid.
    if (!c)
        return true;
    // The sorting is done here on the rows that arrived, since the server was asked for no order.
    c->add_tag({QStringLiteral("nev"), core::key::column(QStringLiteral("nev"))});
    c->set_order(QStringLiteral("nev"));
    c->go_top();
    return true;
}

bool cim_v_q47_rules::choose()
{
    core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return false;
    // The key is taken before the save, so the result is the row the user stood on, whatever the
    // save does to the cursor.
    const Value key = c->get(QStringLiteral("q47_address_id"));
    if (!write_pending())
        return false;
    vissza_ = static_cast<int>(key.to_int(-1));
    return true;
}

// Builds the search text from postal code and address: 1051 and "Fo utca 1" give "1051 Fo utca 1".
// A postal code of NULL or 0 is left out.
QString cim_v_q47_rules::geocoding_text() const
{
    core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return {};
    const Value irsz = c->get(QStringLiteral("irsz"));
    QString text;
    if (!irsz.is_null() && irsz.to_int() != 0)
        text = irsz.to_text() + u' ';
    text += c->get(QStringLiteral("cim")).to_text().trimmed();
    return services::cutils::ToASCII(text);
}

// Puts the found position into the current row as a pending edit. It reaches the server with the
// next write, not here.
bool cim_v_q47_rules::geocode()
{
    core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return false;
    services::geocoding_class &g = services::ogeocode();
    g.ResetValues();
    g.cim = geocoding_text();
    platform::messages &m = platform::current_messages();
    m.passing(g.cim);
    bool done = false;
    if (g.Geocode()) {
        const auto lat = coordinate(g.lat);
        const auto lng = coordinate(g.lng);
        const int ltd_col = c->column_index(QStringLiteral("ltd"));
        const int lng_col = c->column_index(QStringLiteral("lng"));
        try {
            // A position that the columns cannot hold counts as no answer.
            if (lat && lng) {
                // Both values are checked before either is set. conform throws for a value the
                // column cannot take, so the row never ends up with a new latitude beside an old
                // longitude.
                core::conform(*lat, c->schema().at(ltd_col).type);
                core::conform(*lng, c->schema().at(lng_col).type);
                c->set(ltd_col, *lat);
                c->set(lng_col, *lng);
                done = true;
            }
        } catch (const core::value_error &) {
        }
    }
    // Reached after a failed lookup or a refused value as well, because the catch above swallows
    // the error and leaves done false.
    m.passing(QString());
    return done;
}

bool cim_v_q47_rules::delete_current()
{
    core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return false;
    // Asked before anything changes, so a refusal leaves the row and the other pending edits as
    // they were.
    if (!platform::current_messages().ask(QString(), QStringLiteral("Biztos, hogy törölni akarod?")))
        return false;
    c->delete_current();
    // The deletion and every other pending change reach the server together.
    if (!ca_.table_update(address_cursor))
        return false;
    // If the cursor still stands on the deleted row, or on none, it goes to the first one, so that
    // the next action has a row to work on where one remains.
    if (c->recno() < 0 || c->state(c->recno()) == core::Cursor::row_state::deleted)
        c->go_top();
    return true;
}

// On a refused write the cursor stays open, so the caller can keep its window and list.
bool cim_v_q47_rules::close()
{
    if (!write_pending())
        return false;
    ca_.close_q47_address();
    return true;
}

} // namespace instant
