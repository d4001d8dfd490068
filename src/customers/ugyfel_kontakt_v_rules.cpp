/*
 * Loads, searches, deletes and adds contact persons through the catables facade, and edits one of
 * them. Both classes meet in the cursor cCustomer_Contact, whose current row is the highlighted
 * contact and also the row the editor saves. Changes to the list go to the server first and then
 * through load(), which closes and reopens the cursor. The editor works on text copies instead and
 * touches the row only in save().
 */
#include "customers/ugyfel_kontakt_v_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace customers {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString contact_cursor = QStringLiteral("cCustomer_Contact");
const QString name_column = QStringLiteral("contact_name");

// NULL and an empty text look the same here; save() turns an empty text back into NULL.
QString shown(const Value &v)
{
    return v.is_null() ? QString() : v.to_text();
}

} // namespace

ugyfel_kontakt_v_rules::ugyfel_kontakt_v_rules(services::catables &ca, std::optional<db::filter> query,
                                               std::optional<int> customer_id)
    : ca_(ca), query_(std::move(query)), customer_id_(customer_id)
{
}

// Looked up by alias on each call, since load() closes and reopens the cursor and a pointer kept
// from before would be stale.
core::Cursor *ugyfel_kontakt_v_rules::list() const
{
    return ca_.session().find(contact_cursor);
}

int ugyfel_kontakt_v_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

void ugyfel_kontakt_v_rules::load()
{
    ca_.close_customer_contact();
    ca_.open_customer_contact(query_ ? *query_ : db::filter("order by customer_contact_id"));
    if (core::Cursor *c = list()) {
        // The facade orders by its key tag; the list keeps the order the caller asked of the server.
        c->set_order(QString());
        c->go_top();
    }
}

void ugyfel_kontakt_v_rules::open()
{
    load();
    core::Cursor *c = list();
    const services::program_globals &g = services::globals();
    // Both sides are upper-cased, so a wanted "kov" finds "Kovács". Without a match the highlight
    // stays on the first row, where load() put it.
    const QString wanted = g.kontaktnev.trimmed().toUpper();
    if (!c || !g.kontaktnev_exists || wanted.isEmpty())
        return;
    const int name = c->column_index(name_column);
    for (int recno : c->visible_rows())
        if (shown(c->value(recno, name)).toUpper().startsWith(wanted)) {
            c->go_to(recno);
            return;
        }
}

Value ugyfel_kontakt_v_rules::highlighted() const
{
    const core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return {};
    return c->get(QStringLiteral("customer_contact_id"));
}

QString ugyfel_kontakt_v_rules::note() const
{
    const core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return {};
    return shown(c->get(QStringLiteral("note")));
}

// Counts among the visible rows, not in record numbers: with visible records 4, 7 and 9 and the
// cursor on 7, the position is 1.
int ugyfel_kontakt_v_rules::position() const
{
    const core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return -1;
    const std::vector<int> rows = c->visible_rows();
    const auto at = std::find(rows.begin(), rows.end(), c->recno());
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}

void ugyfel_kontakt_v_rules::highlight_position(int position)
{
    core::Cursor *c = list();
    if (!c)
        return;
    const std::vector<int> rows = c->visible_rows();
    if (rows.empty())
        return;
    // The clamp matters after a delete: when position 2 of three rows is gone, two remain and the
    // highlight goes to 1.
    c->go_to(rows[static_cast<size_t>(std::clamp(position, 0, static_cast<int>(rows.size()) - 1))]);
}

bool ugyfel_kontakt_v_rules::remove()
{
    core::Cursor *c = list();
    if (!c || c->recno() < 0)
        return false;
    if (!platform::current_messages().ask(QString(), QStringLiteral("Töröljem ezt a rekordot?")))
        return false;
    // Taken before the delete, because the reload replaces the rows and their record numbers
    // cannot be relied on afterwards.
    const int at = position();
    c->delete_current();
    // A refusal is told by the facade with the server's text; a deletion kept
    // for a retry would reach the server unseen when the list is loaded again.
    if (!ca_.table_update(contact_cursor))
        c->revert_all();
    load();
    highlight_position(at);
    return true;
}

bool ugyfel_kontakt_v_rules::add(const QString &answer)
{
    // Trimmed before the cut, so leading blanks do not use up the 50 characters.
    const QString name = answer.trimmed().left(50);
    if (name.isEmpty() || !customer_id_)
        return false;
    const Value id = ca_.execute_sql_command_ex(
        QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, ?)"), {Value(*customer_id_), Value(name)});
    // A null key is the sign that nothing was inserted; the list is then left as it was, without a
    // reload.
    if (id.is_null())
        return false;
    load();
    core::Cursor *c = list();
    const int column = c->column_index(name_column);
    for (int recno : c->visible_rows())
        if (shown(c->value(recno, column)).trimmed() == name) {
            c->go_to(recno);
            break;
        }
    return true;
}

// With an empty list the key is null and the result keeps its value, which is -1 at the start.
void ugyfel_kontakt_v_rules::choose()
{
    const Value key = highlighted();
    if (!key.is_null())
        vissza_ = static_cast<int>(key.to_int(-1));
}

void ugyfel_kontakt_v_rules::close()
{
    ca_.close_customer_contact();
}

const std::array<ugyfel_kontakt_m_rules::field_spec, 7> &ugyfel_kontakt_m_rules::fields()
{
    static const std::array<field_spec, 7> f = {{
        {"contact_name", 50},
        {"phone", 50},
        {"fax", 50},
        {"mobile", 50},
        {"private_phone", 50},
        {"email", 150},
        {"note", 250},
    }};
    return f;
}

// Without a current row each field starts blank. Both maps get the same keys here, and set_value()
// ignores a column outside them.
ugyfel_kontakt_m_rules::ugyfel_kontakt_m_rules(services::catables &ca) : ca_(ca)
{
    const core::Cursor *c = ca_.session().find(contact_cursor);
    for (const field_spec &f : fields()) {
        const QString column = QString::fromLatin1(f.column);
        loaded_[column] = c && c->recno() >= 0 ? shown(c->get(column)) : QString();
    }
    typed_ = loaded_;
}

QString ugyfel_kontakt_m_rules::value(const QString &column) const
{
    const auto i = typed_.find(column);
    return i == typed_.end() ? QString() : i->second;
}

void ugyfel_kontakt_m_rules::set_value(const QString &column, const QString &text)
{
    if (typed_.count(column))
        typed_[column] = text;
}

bool ugyfel_kontakt_m_rules::save()
{
    core::Cursor *c = ca_.session().find(contact_cursor);
    adapters::table_adapter *adapter = ca_.pocustomer_contact();
    if (!c || c->recno() < 0 || !adapter)
        return false;
    const int recno = c->recno();
    for (const field_spec &f : fields()) {
        const QString column = QString::fromLatin1(f.column);
        // The cut text is kept in typed_ as well, so value() returns what was saved: 60 typed
        // characters of a phone become 50.
        const QString text = typed_[column] = typed_[column].left(f.length);
        // Compared with the loaded text, so an untouched field is not set on the row.
        if (text != loaded_[column])
            c->set(column, text.isEmpty() ? Value() : Value(text));
    }
    // The editor's save overwrites the row, found by its key alone.
    if (!adapter->save(false, true)) {
        // loaded_ stays unchanged on this path, so a second try finds the same differences and
        // sets them again.
        c->revert(recno);
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("Nem sikerült a kapcsolattartó adatainak mentése!\n") + adapter->last_error());
        return false;
    }
    // The saved texts become the new base, so a further save sets only what is typed after this
    // one.
    loaded_ = typed_;
    platform::current_messages().box(icon::information, QString(), QStringLiteral("Az adatok elmentve."));
    return true;
}

} // namespace customers
