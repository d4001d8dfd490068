/*
 * Loads the customer list and the highlighted customer's contacts into two named cursors, and
 * holds the choice. The opening list, the box search and the contact search all fill the same
 * customer cursor and end in finish_load(), which highlights the first row or clears what belonged
 * to the former one. Deactivating writes to the server and then searches again with the boxes. The
 * window reads the cursors, the status text and the result from here after a call.
 */
#include "instant/ugyfel_v_q47_rules.h"

#include "db/filter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace instant {

using core::Value;
using icon = platform::messages::icon;

namespace {

// The contact search must name its cursor exactly so, because list() finds the rows by this name
// whichever load made them.
const QString customer_cursor = QStringLiteral("cCustomer");
const QString contact_cursor = QStringLiteral("ccustomer_contact");

// The digits of a number box; none when it holds anything else.
std::optional<qint64> number_of(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // toLongLong() would accept a sign, so "-5" and "+5" are refused by their first character.
    // Blank text and "12a" already fail in the conversion.
    if (!ok || t.startsWith(u'-') || t.startsWith(u'+'))
        return std::nullopt;
    return n;
}

} // namespace

const std::vector<QString> &ugyfel_v_q47_rules::list_columns()
{
    // The list's seven columns and what the searches and the rules read of every row.
    static const std::vector<QString> names = {
        QStringLiteral("customer_id"), QStringLiteral("q47_customer_id"), QStringLiteral("name"),
        QStringLiteral("city"),        QStringLiteral("postal_code"),     QStringLiteral("street"),
        QStringLiteral("contact"),     QStringLiteral("phone"),           QStringLiteral("mobile_phone"),
        QStringLiteral("fax"),         QStringLiteral("active"),          QStringLiteral("last_activity_date"),
        QStringLiteral("q47"),
    };
    return names;
}

ugyfel_v_q47_rules::ugyfel_v_q47_rules(services::catables &ca) : ca_(ca) {}

// Looked up by name at each call, since a search closes the cursor and opens another; a pointer
// kept from before a search must not be used after it.
core::Cursor *ugyfel_v_q47_rules::list() const
{
    return ca_.session().find(customer_cursor);
}

int ugyfel_v_q47_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

core::Cursor *ugyfel_v_q47_rules::contacts() const
{
    return ca_.session().find(contact_cursor);
}

void ugyfel_v_q47_rules::open()
{
    ca_.close_customer();
    ca_.close_customer_contact();
    // Customers without an activity date go last, so they cannot push recently active ones out of
    // the fifteen.
    ca_.open_table(QStringLiteral("customer"),
                   db::filter("where q47 = 1 and (active = 1 or active is null) order by last_activity_date desc nulls last"),
                   QStringLiteral("TOP 15"), list_columns());
    // The facade orders by name; the opening list keeps the server's order.
    if (core::Cursor *c = list())
        c->set_order(QString());
    finish_load();
}

// Common end of the loads. Without rows the status and contacts of the former highlight are
// cleared, so nothing on the window belongs to a customer no longer listed.
ugyfel_v_q47_rules::search_result ugyfel_v_q47_rules::finish_load()
{
    core::Cursor *c = list();
    if (!c || c->count() == 0) {
        status_.clear();
        ca_.close_customer_contact();
        return search_result::none;
    }
    c->go_top();
    highlighted(c->get(QStringLiteral("customer_id")));
    return search_result::found;
}

ugyfel_v_q47_rules::search_result ugyfel_v_q47_rules::search(const boxes &b)
{
    // A contact text that is not blank wins alone: the other six boxes are then ignored.
    const QString contact = b.kapcsolattarto.trimmed();
    if (!contact.isEmpty())
        return contact_search(contact);
    return box_search(b);
}

ugyfel_v_q47_rules::search_result ugyfel_v_q47_rules::search_from_contact_box(const boxes &b)
{
    // Stored before the search, also when it then finds nothing.
    services::globals().kontaktnev = b.kapcsolattarto.trimmed();
    return search(b);
}

ugyfel_v_q47_rules::search_result ugyfel_v_q47_rules::box_search(const boxes &b)
{
    // Conditions are added with "and", and a blank box adds none. With all boxes blank the whole
    // line's customers are listed, limited to active ones until osszes_ is set.
    db::filter f("where q47 = 1");
    if (!osszes_)
        f.and_where("(active = 1 or active is null)");
    // Texts compare in capitals on both backends; "%", "_" and "\" match only themselves.
    auto upper = [](const QString &t) { return t.trimmed().toUpper(); };
    if (!b.kod.trimmed().isEmpty()) {
        if (const auto n = number_of(b.kod))
            f.and_where("(customer_id = ? or q47_customer_id = ?)", {Value(*n), Value(*n)});
        else
            f.and_where("1 = 0");
    }
    if (const QString t = upper(b.nev); !t.isEmpty())
        f.and_where("upper(name) like ? escape '\\'", {Value(db::like_begins(t))});
    if (const QString t = upper(b.varos); !t.isEmpty())
        f.and_where("upper(city) like ? escape '\\'", {Value(db::like_begins(t))});
    if (!b.irsz.trimmed().isEmpty()) {
        if (const auto n = number_of(b.irsz))
            f.and_where("postal_code = ?", {Value(*n)});
        else
            f.and_where("1 = 0");
    }
    if (const QString t = upper(b.utca); !t.isEmpty())
        f.and_where("upper(street) like ? escape '\\'", {Value(db::like_contains(t))});
    if (const QString t = upper(b.telefon); !t.isEmpty()) {
        // One pattern is compared with three columns, so it is passed three times, once for each
        // "?".
        const Value p(db::like_contains(t));
        f.and_where("(upper(phone) like ? escape '\\' or upper(mobile_phone) like ? escape '\\' "
                    "or upper(fax) like ? escape '\\')",
                    {p, p, p});
    }
    f.append("order by name");
    ca_.close_customer();
    ca_.open_table(QStringLiteral("customer"), std::move(f), {}, list_columns());
    if (core::Cursor *c = list())
        c->set_order(QStringLiteral("name"));
    return finish_load();
}

ugyfel_v_q47_rules::search_result ugyfel_v_q47_rules::contact_search(const QString &text)
{
    ca_.close_customer();
    QString sql = QStringLiteral(
        "SELECT c.customer_id AS customer_id, c.name AS name, c.city AS city, c.postal_code AS postal_code, "
        "c.street AS street, c.contact AS contact, c.phone AS phone, c.mobile_phone AS mobile_phone "
        "FROM customer c WHERE c.q47 = 1");
    if (!osszes_)
        sql += QStringLiteral(" AND (c.active = 1 OR c.active IS NULL)");
    // EXISTS keeps a customer with several matching contacts to one row, where a join would repeat
    // it.
    sql += QStringLiteral(" AND (upper(c.contact) LIKE ? ESCAPE '\\' OR EXISTS (SELECT 1 FROM customer_contact k "
                          "WHERE k.customer_id = c.customer_id AND upper(k.contact_name) LIKE ? ESCAPE '\\')) "
                          "ORDER BY c.name");
    const Value pattern(db::like_contains(text.toUpper()));
    if (ca_.sql_query_to_cursor(sql, customer_cursor, {pattern, pattern})) {
        if (core::Cursor *c = list()) {
            // the same name order as the box search's
            c->add_tag({QStringLiteral("name"), core::key::column(QStringLiteral("name"))});
            c->set_order(QStringLiteral("name"));
            if (c->count() == 0)
                platform::current_messages().box(icon::warning, QString(), QStringLiteral("Ilyen kapcsolattartó egy ügyfélnél sincs!"));
        }
    }
    return finish_load();
}

// The former contacts are closed first, so a null customer leaves none open.
void ugyfel_v_q47_rules::highlighted(const Value &customer_id)
{
    status_ = QStringLiteral("Ügyfélkód: ") + customer_id.to_text();
    ca_.close_customer_contact();
    if (!customer_id.is_null())
        ca_.open_customer_contact(db::filter("where customer_id = ?", {customer_id}));
}

Value ugyfel_v_q47_rules::customer_at(int position) const
{
    const core::Cursor *c = list();
    if (!c || position < 0)
        return {};
    // A position counts visible rows in list order, while the cursor's values go by record number.
    // With visible rows 4, 0, 2 the position 1 means record 0.
    const std::vector<int> rows = c->visible_rows();
    if (position >= static_cast<int>(rows.size()))
        return {};
    return c->value(rows[static_cast<size_t>(position)], c->column_index(QStringLiteral("customer_id")));
}

// The id is taken before the question and the write, because the search that follows replaces the
// list. Without text in the boxes that search lists by name, not by last activity as the opening
// list does.
int ugyfel_v_q47_rules::deactivate(int position, const boxes &b)
{
    const Value customer_id = customer_at(position);
    if (customer_id.is_null())
        return -1;
    if (!platform::current_messages().ask(QString(), QStringLiteral("Inaktiváljam ezt az ügyfelet?")))
        return -1;
    // A refused write has shown the server's message; the list stays as it was.
    if (!ca_.execute_sql_command(QStringLiteral("UPDATE customer SET active = 0 WHERE customer_id = ?"), {customer_id}))
        return -1;
    if (search(b) == search_result::none)
        return -1;
    // If the last of five rows (position 4) drops out, four remain and min(4, 3) highlights
    // position 3. When deactivated customers are listed too, the row may stay and the position is
    // simply kept.
    const int at = std::min(position, count() - 1);
    core::Cursor *c = list();
    c->go_to(c->visible_rows()[static_cast<size_t>(at)]);
    highlighted(customer_at(at));
    return at;
}

bool ugyfel_v_q47_rules::choose(const Value &customer_id)
{
    if (customer_id.is_null())
        return false;
    // A value that gives no integer becomes -1, which callers read as cancelled.
    vissza_ = static_cast<int>(customer_id.to_int(-1));
    return true;
}

bool ugyfel_v_q47_rules::choose_with_edit(const Value &customer_id)
{
    // The result is stored before the editor runs, and customer_id is not needed after the cursors
    // close: the editor gets the stored number.
    if (!choose(customer_id))
        return false;
    close();
    if (open_editor)
        open_editor(vissza_, azonnali_);
    return true;
}

void ugyfel_v_q47_rules::close()
{
    ca_.close_customer();
    ca_.close_customer_contact();
}

void maintenance_loop(const std::function<int()> &choose, const std::function<void(int customer_id)> &edit)
{
    // A cancel at the first chooser ends the loop without an edit. The id is compared with -1
    // alone, so any other number goes to the editor.
    for (int id = choose(); id != -1; id = choose())
        edit(id);
}

} // namespace instant
