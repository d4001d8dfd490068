/*
 * Reads and writes the portal users, charge codes and contact persons of one customer through
 * named cursors of the catables session. The user part takes the customer from the editor's rules
 * and inserts from its three entry fields, then loads the list again. The other part needs open()
 * first, which fixes the customer for later additions. Its additions and deletions run against the
 * server, after which the cursor is read again and looked up anew before a row is made current.
 */
#include "customers/ugyfel_m_people.h"

#include "customers/ugyfel_m_rules.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/portal_password.h"

#include <algorithm>

namespace customers {

using core::Value;
using icon = platform::messages::icon;

namespace {

// These names are the keys under which the session finds the cursors; load() must fill the same
// name that users() looks up.
const QString users_cursor = QStringLiteral("OnlineUsers");
const QString codes_cursor = QStringLiteral("ccustomer_charge_code");
const QString contacts_cursor = QStringLiteral("ccustomer_contact");

void warn(const char *text)
{
    platform::current_messages().box(icon::warning, QString(), QString::fromUtf8(text));
}

} // namespace

// Both references are kept, so the catables object and the editor's rules must outlive this one.
ugyfel_m_online_rules::ugyfel_m_online_rules(services::catables &ca, ugyfel_m_rules &editor) : ca_(ca), editor_(editor) {}

void ugyfel_m_online_rules::load()
{
    // Closed before the test for a stored customer, so a new customer does not show the users of
    // the one before.
    ca_.close_table(users_cursor);
    if (editor_.customer_id() == 0)
        return;
    ca_.sql_query_to_cursor(QStringLiteral("SELECT contact_name, login_name, last_login_date FROM online_user "
                                           "WHERE customer_id = ? ORDER BY id"),
                            users_cursor, {Value(editor_.customer_id())});
}

core::Cursor *ugyfel_m_online_rules::users() const
{
    return ca_.session().find(users_cursor);
}

bool ugyfel_m_online_rules::can_add() const
{
    // An id of 0 means that no customer is stored yet, so a user row would have nothing to refer
    // to.
    return editor_.modositas() && editor_.customer_id() != 0;
}

ugyfel_m_online_rules::add_result ugyfel_m_online_rules::add()
{
    // Blanks go before the cut: 2 leading blanks and 50 letters keep all 50 letters.
    const QString name = teljes_nev.trimmed().left(50);
    const QString login = login_nev.trimmed().left(50);
    const QString password = jelszo.trimmed();
    if (editor_.customer_id() == 0)
        return add_result::nothing;
    if (name.isEmpty()) {
        warn("A teljes név nem lehet üres!");
        return add_result::name_missing;
    }
    if (login.isEmpty()) {
        warn("A login név nem lehet üres!");
        return add_result::login_missing;
    }
    // The length is that of the trimmed text: 6 characters and a trailing blank are refused, 7
    // characters pass.
    if (password.size() < 7) {
        warn("A jelszó legalább 7 karakter hosszú kell, hogy legyen!");
        return add_result::password_short;
    }
    // The unique index on login_name decides between two workstations.
    if (!ca_.execute_sql_command(QStringLiteral("INSERT INTO online_user (contact_name, login_name, password, customer_id) "
                                                "VALUES (?, ?, ?, ?)"),
                                 {Value(name), Value(login), Value(services::portal_password_form(password)),
                                  Value(editor_.customer_id())})) {
        warn("Az on-line felhasználót NEM sikerült hozzáadni!");
        return add_result::refused;
    }
    load();
    platform::current_messages().box(icon::information, QString(), QStringLiteral("Az on-line felhasználó sikeresen hozzáadva."));
    // ugyfel_m_rules::fill_row reads this flag and sets the active column at the next save.
    editor_.activate_customer = true;
    return add_result::added;
}

ugyfel_m_people_rules::ugyfel_m_people_rules(services::catables &ca) : ca_(ca) {}

void ugyfel_m_people_rules::open(int customer_id)
{
    // Kept because add() writes it into every new row; while it is 0, add() refuses.
    customer_id_ = customer_id;
    ca_.close_customer_charge_code();
    ca_.open_customer_charge_code(db::filter("where customer_id = ?", {Value(customer_id)}));
    ca_.close_customer_contact();
    ca_.open_customer_contact(db::filter("where customer_id = ?", {Value(customer_id)}));
    for (core::Cursor *c : {codes(), contacts()})
        if (c)
            c->go_top();
}

core::Cursor *ugyfel_m_people_rules::codes() const
{
    return ca_.session().find(codes_cursor);
}

core::Cursor *ugyfel_m_people_rules::contacts() const
{
    return ca_.session().find(contacts_cursor);
}

bool ugyfel_m_people_rules::delete_enabled() const
{
    const core::Cursor *c = codes();
    return c && c->count() > 0;
}

// The table name selects the cursor, the insert statement and the key column, so a third table
// would need its own branch in each choice.
bool ugyfel_m_people_rules::add(const QString &name, const QString &answer, const QString &column, int length)
{
    const QString text = answer.trimmed().left(length);
    const QString &alias = name == u"customer_charge_code" ? codes_cursor : contacts_cursor;
    core::Cursor *c = ca_.session().find(alias);
    if (text.isEmpty() || !c || customer_id_ == 0)
        return false;
    // An edit pending in the current row goes first, as when any other row becomes current.
    if (!c->flush_current())
        return false;
    // One insert with the values bound, the key read back in the same call; the
    // grid's cursor is not moved through a half-filled row on its way.
    const QString insert = name == u"customer_charge_code"
                               ? QStringLiteral("INSERT INTO customer_charge_code (customer_id, charge_code) VALUES (?, ?)")
                               : QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, ?)");
    const Value key = ca_.execute_sql_command_ex(insert, {Value(customer_id_), Value(text)});
    if (key.is_null())
        return false;
    // The cursor is looked up again after the refresh rather than used through the old pointer.
    ca_.refresh_and_reindex(name);
    if (core::Cursor *again = ca_.session().find(alias)) {
        // The key column is the table name with _id, for example customer_charge_code_id. The new
        // row is found by its key and not by its place; without a match the cursor stays where the
        // refresh left it.
        const int key_column = again->column_index(name + QStringLiteral("_id"));
        for (int recno : again->visible_rows())
            if (again->value(recno, key_column).to_int() == key.to_int())
                again->go_to(recno);
    }
    return true;
}

bool ugyfel_m_people_rules::add_code(const QString &answer)
{
    return add(QStringLiteral("customer_charge_code"), answer, QStringLiteral("charge_code"), 20);
}

bool ugyfel_m_people_rules::add_contact(const QString &answer)
{
    return add(QStringLiteral("customer_contact"), answer, QStringLiteral("contact_name"), 50);
}

bool ugyfel_m_people_rules::remove_code()
{
    core::Cursor *c = codes();
    if (!c || c->recno() < 0)
        return false;
    if (!platform::current_messages().ask(QString(), QStringLiteral("Biztos, hogy törölni akarod?")))
        return false;
    // The place among the visible rows is remembered, because the row is gone after the re-read.
    const std::vector<int> before = c->visible_rows();
    const int at = static_cast<int>(std::find(before.begin(), before.end(), c->recno()) - before.begin());
    c->delete_current();
    if (!ca_.table_update(c->alias())) {
        // Told by the facade; a deletion kept for a retry would reach the server unseen later.
        c->revert_all();
        return false;
    }
    ca_.refresh_and_reindex(QStringLiteral("customer_charge_code"));
    if (core::Cursor *again = codes()) {
        const std::vector<int> rows = again->visible_rows();
        // The following row moves into the freed place and becomes current. With 5 rows and the
        // last deleted, at is 4 and is clamped to 3, the new last row.
        if (!rows.empty())
            again->go_to(rows[static_cast<size_t>(std::clamp(at, 0, static_cast<int>(rows.size()) - 1))]);
    }
    return true;
}

bool ugyfel_m_people_rules::write_pending()
{
    bool ok = true;
    // Both cursors are tried even when the first is refused, so one bad row does not hold back the
    // other edit.
    for (core::Cursor *c : {codes(), contacts()})
        if (c && !c->flush_current())
            ok = false;
    return ok;
}

} // namespace customers
