/*
 * Fills the cCustomer cursor for a customer chooser and keeps the choice made in it. A search
 * builds its condition, stores the load as a closure in last_load_ and runs it, so that inactivate
 * can repeat what filled the list. The searches on the customer table alone go through base_filter
 * and load_customers, while the contact search writes its own SQL into the same cursor. init sets
 * the hint and makes the first load, choose sets the id that result gives back, and close gives up
 * the cursor.
 */
#include "customers/ugyfel_v_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QRegularExpression>

namespace customers {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString customer_cursor = QStringLiteral("cCustomer");
const QString fifty = QStringLiteral("TOP 50");

// Only a row limit of the form "TOP n" is taken; anything else counts as absent,
// so that a mistyped limit of a command cannot stop the loads.
bool is_row_limit(const QString &top)
{
    // One to nine digits are taken: "top 20" passes, "TOP" and "TOP 10 PERCENT" do not.
    static const QRegularExpression form(QStringLiteral(R"(^\s*top\s+\d{1,9}\s*$)"), QRegularExpression::CaseInsensitiveOption);
    return form.match(top).hasMatch();
}

} // namespace

const std::vector<QString> &ugyfel_v_rules::list_columns()
{
    // The grid's columns (name, city, postal code, street, contact, phone) and
    // what the rules and the facade's tags read of every row.
    static const std::vector<QString> names = {
        QStringLiteral("customer_id"), QStringLiteral("name"),         QStringLiteral("city"),
        QStringLiteral("postal_code"), QStringLiteral("street"),       QStringLiteral("contact"),
        QStringLiteral("phone"),       QStringLiteral("mobile_phone"), QStringLiteral("active"),
        QStringLiteral("q47"),         QStringLiteral("last_activity_date"), QStringLiteral("expense_incuring_id"),
    };
    return names;
}

ugyfel_v_rules::ugyfel_v_rules(services::catables &ca, options o) : ca_(ca), opts_(std::move(o))
{
    // Emptied here once, so that the later tests for an empty limit also cover a malformed one.
    if (!is_row_limit(opts_.top))
        opts_.top.clear();
}

QString ugyfel_v_rules::limit() const
{
    // The pattern allows outer spaces and the option keeps them, so " TOP 20 " is cut to "TOP 20"
    // here.
    return opts_.top.isEmpty() ? fifty : opts_.top.trimmed();
}

db::filter ugyfel_v_rules::base_filter() const
{
    // Works on a copy, so the conditions added by one load do not pile up in the caller's query.
    db::filter f = opts_.query.value_or(db::filter());
    // The brackets keep the OR inside its own condition when it is joined to others by AND; a null
    // active counts as active.
    f.and_where("(active = 1 or active is null)");
    // A null q47 counts as 0, so a customer with null or 0 is in the one list and a customer with
    // 1 in the other; osszes skips the split.
    if (!opts_.osszes) {
        if (opts_.azonnali)
            f.and_where("q47 = 1");
        else
            f.and_where("(q47 is null or q47 = 0)");
    }
    return f;
}

core::Cursor *ugyfel_v_rules::list() const
{
    return ca_.session().find(customer_cursor);
}

int ugyfel_v_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

ugyfel_v_rules::search_result ugyfel_v_rules::load_customers(db::filter where, const QString &row_limit, bool name_order)
{
    // The old cursor goes first, so that its rows cannot be taken for the result when the new open
    // fails.
    ca_.close_customer();
    ca_.open_table(QStringLiteral("customer"), std::move(where), row_limit, list_columns());
    core::Cursor *c = list();
    if (!c)
        return search_result::none;
    // The facade orders by its name tag; the first load shows the server's order.
    c->set_order(name_order ? QStringLiteral("name") : QString());
    c->go_top();
    return c->count() > 0 ? search_result::found : search_result::none;
}

void ugyfel_v_rules::init()
{
    ca_.close_customer();
    if (opts_.top.isEmpty())
        status_ = QStringLiteral("Ha nem írsz be szűrést, akkor most csak az utolsó 50 aktív ügyfeled nevét látod.");
    // Runs after the test on the limit and overrides it: with a query and no limit the hint speaks
    // of the first 50, not of the last 50 active.
    if (opts_.query)
        status_ = QStringLiteral("Ha nem írsz be szűrést, akkor most csak az első 50 ügyfeled nevét látod.");
    // The closure holds this, so the rules object must stay where it is while last_load_ is kept.
    // The filter is built anew at each run.
    last_load_ = [this] {
        db::filter f = base_filter();
        if (opts_.query)
            f.append("order by name");
        else
            f.append("order by last_activity_date desc nulls last");
        return load_customers(std::move(f), limit(), false);
    };
    last_load_();
}

void ugyfel_v_rules::status_tick()
{
    // clearing_ starts true and highlighted turns it off for good, so the timer does not wipe a
    // customer's code.
    if (clearing_)
        status_.clear();
}

void ugyfel_v_rules::highlighted(const Value &customer_id)
{
    clearing_ = false;
    status_ = QStringLiteral("Ügyfélkód: ") + customer_id.to_text();
}

ugyfel_v_rules::search_result ugyfel_v_rules::run_search(std::function<search_result()> load)
{
    // Stored before it runs, so a reload repeats this search even when it found nothing.
    last_load_ = std::move(load);
    const search_result r = last_load_();
    if (r == search_result::found)
        status_.clear();
    return r;
}

ugyfel_v_rules::search_result ugyfel_v_rules::search_name(const QString &text)
{
    // Both sides are compared in capitals: the typed text is turned here, the column by upper() in
    // the SQL.
    const QString typed = text.trimmed().toUpper();
    if (typed.isEmpty())
        return search_result::not_run;
    return run_search([this, typed] {
        db::filter f = base_filter();
        f.and_where("upper(name) like ? escape '\\'", {Value(db::like_begins(typed))});
        // With a condition of the caller the first names; without one the most
        // recently active, at most 50 whatever the caller's limit.
        if (opts_.query)
            f.append("order by name");
        else
            f.append("order by last_activity_date desc nulls last");
        return load_customers(std::move(f), opts_.query ? limit() : fifty, true);
    });
}

ugyfel_v_rules::search_result ugyfel_v_rules::search_code(qint64 customer_id)
{
    if (customer_id == 0)
        return search_result::not_run;
    return run_search([this, customer_id] {
        db::filter f = base_filter();
        f.and_where("customer_id = ?", {Value(customer_id)});
        return load_customers(std::move(f), limit(), true);
    });
}

ugyfel_v_rules::search_result ugyfel_v_rules::search_cost_bearer(qint64 expense_incuring_id)
{
    if (expense_incuring_id == 0)
        return search_result::not_run;
    return run_search([this, expense_incuring_id] {
        db::filter f = base_filter();
        f.and_where("expense_incuring_id = ?", {Value(expense_incuring_id)});
        return load_customers(std::move(f), limit(), true);
    });
}

ugyfel_v_rules::search_result ugyfel_v_rules::search_street(const QString &text)
{
    const QString typed = text.trimmed().toUpper();
    if (typed.isEmpty())
        return search_result::not_run;
    return run_search([this, typed] {
        db::filter f = base_filter();
        f.and_where("upper(street) like ? escape '\\'", {Value(db::like_begins(typed))});
        if (opts_.query)
            f.append("order by street");
        else
            f.append("order by street, last_activity_date desc nulls last");
        return load_customers(std::move(f), opts_.query ? limit() : fifty, true);
    });
}

ugyfel_v_rules::search_result ugyfel_v_rules::search_contact(const QString &text)
{
    const QString typed = text.trimmed().toUpper();
    if (typed.isEmpty())
        return search_result::not_run;
    services::program_globals &g = services::globals();
    // The shared name keeps the user's own capitals; only the search text is turned to upper case.
    if (g.kontaktnev_exists)
        g.kontaktnev = text.trimmed();
    // Does not go through run_search, so the status line stays as it is. A reload that finds
    // nothing shows the warning again.
    last_load_ = [this, typed] {
        ca_.close_customer();
        // One row per customer name and last activity, whatever the number of
        // its matching contacts; the caller's condition applies to the customer
        // rows alone, so its column names need no table prefix.
        QString sql = QStringLiteral(
            "SELECT MAX(c.customer_id) AS customer_id, c.name AS name, MAX(c.city) AS city, "
            "MAX(c.postal_code) AS postal_code, MAX(c.street) AS street, MAX(c.contact) AS contact, "
            "MAX(c.phone) AS phone, MAX(c.mobile_phone) AS mobile_phone, MAX(k.contact_name) AS contact_name, "
            "c.last_activity_date AS last_activity_date FROM ");
        std::vector<Value> params;
        if (opts_.query) {
            // The caller's clause stands before the contact's marker in the SQL, so its values
            // must come first in params: with two of them the typed text is bound third.
            sql += QStringLiteral("(SELECT * FROM customer ") + opts_.query->clause() + QStringLiteral(") c");
            params = opts_.query->params();
        } else {
            sql += QStringLiteral("customer c");
        }
        sql += QStringLiteral(" JOIN customer_contact k ON k.customer_id = c.customer_id "
                              "WHERE upper(k.contact_name) LIKE ? ESCAPE '\\'");
        params.push_back(Value(db::like_contains(typed)));
        if (!opts_.osszes)
            sql += opts_.azonnali ? QStringLiteral(" AND c.q47 = 1") : QStringLiteral(" AND (c.q47 IS NULL OR c.q47 = 0)");
        // A customer with two matching contacts gives one row; the columns outside the grouping
        // need MAX for that.
        sql += QStringLiteral(" GROUP BY c.name, c.last_activity_date ORDER BY c.name");
        if (!ca_.sql_query_to_cursor(sql, customer_cursor, params) || count() == 0) {
            platform::current_messages().box(icon::warning, QString(), QStringLiteral("Ilyen kapcsolattartó egy ügyfélnél sincs!"));
            return search_result::none;
        }
        return search_result::found;
    };
    return last_load_();
}

bool ugyfel_v_rules::inactivate(const Value &customer_id, const QString &name_box)
{
    if (customer_id.is_null())
        return false;
    if (!platform::current_messages().ask(QString(), QStringLiteral("Inaktiváljam ezt az ügyfelet?")))
        return false;
    // A failed write has shown its box; the reload then lists the customer again.
    ca_.execute_sql_command(QStringLiteral("UPDATE customer SET active = 0 WHERE customer_id = ?"), {customer_id});
    // Text in the name box wins over the last load: after a street search with a name still typed,
    // the list comes back as a name search, which then becomes the load to repeat.
    if (!name_box.trimmed().isEmpty())
        search_name(name_box);
    else if (last_load_)
        last_load_();
    return true;
}

void ugyfel_v_rules::choose(const Value &customer_id)
{
    // -1 is also the starting value of vissza_ and stands for no customer.
    vissza_ = static_cast<int>(customer_id.to_int(-1));
}

void ugyfel_v_rules::choose_with_edit(const Value &customer_id)
{
    // The id is copied into vissza_ before the cursor closes, and the editor gets it from there.
    choose(customer_id);
    ca_.close_customer();
    if (open_editor)
        open_editor(vissza_, opts_.azonnali);
}

void ugyfel_v_rules::close()
{
    ca_.close_customer();
}

void customer_maintenance_loop(const std::function<int()> &choose, const std::function<void(int customer_id)> &edit)
{
    // With the answers 5, 8 and -1 it edits 5 and 8 and then ends; a first answer of -1 edits
    // nothing.
    for (int id = choose(); id != -1; id = choose())
        edit(id);
}

} // namespace customers
