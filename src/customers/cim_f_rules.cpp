/*
 * Carries an address from opening to storing without any widget. init() loads the row of an edit,
 * or keeps the defaults for a new address, and opens the postal codes and the assist; the window
 * then changes fields() and calls save(), which checks them and either writes through the book's
 * cursor or inserts a row. vissza_ holds the key to report at each stage, and open_ tells whether
 * there is anything left to close.
 */
#include "customers/cim_f_rules.h"

#include "core/cursor.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace customers {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");

// An empty box is no value.
Value text_value(const QString &s)
{
    // A box of blanks alone counts as empty too: "  " gives a null value, " Pécs " gives "Pécs".
    const QString t = s.trimmed();
    return t.isEmpty() ? Value() : Value(t);
}

bool valid_email(const QString &email)
{
    return email.contains(u'@') && email.contains(u'.');
}

// The code of a new row: the insert procedures take none.
bool store_code(services::catables &ca, address_book book, int key, const Value &code)
{
    switch (book) {
    case address_book::consignee:
        return ca.execute_sql_command(QStringLiteral("UPDATE consignee SET code = ? WHERE consignee_id = ?"), {code, Value(key)});
    case address_book::shipper:
        return ca.execute_sql_command(QStringLiteral("UPDATE shipper SET code = ? WHERE shipper_id = ?"), {code, Value(key)});
    case address_book::third_party:
        return ca.execute_sql_command(QStringLiteral("UPDATE third_party SET code = ? WHERE third_party_id = ?"),
                                      {code, Value(key)});
    }
    return false;
}

} // namespace

cim_f_rules::cim_f_rules(services::catables &ca, address_book book, std::optional<int> id, std::optional<int> customer_id)
    : ca_(ca), book_(book), id_(id), customer_id_(customer_id), assist_(ca.session(), postal_code_assist::host::address_entry)
{
}

// Covers rules destroyed without done() having run; after an ordinary closing this does nothing.
cim_f_rules::~cim_f_rules()
{
    close();
}

bool cim_f_rules::init()
{
    // Set before anything is opened, so that close() will act even if the opening is broken off by
    // an exception.
    open_ = true;
    if (id_) {
        // A cursor that is already open may hold other rows, so it is closed and opened again on
        // this one key.
        close_book(ca_, book_);
        open_book(ca_, book_, key_filter(book_, *id_));
        core::Cursor *c = ca_.session().find(names_of(book_).alias);
        if (!c || c->count() == 0) {
            close_book(ca_, book_);
            // The postal codes and the assist are not open yet, so the later close() is to skip
            // them.
            open_ = false;
            return false;
        }
        c->go_top();
        // From here on an edit reports its own key, even if the user leaves without saving.
        vissza_ = *id_;
        auto t = [c](const char *column) { return c->get(QString::fromLatin1(column)).to_text().trimmed(); };
        fields_.city = t("city");
        fields_.contact = t("contact");
        fields_.email = t("email");
        fields_.fax = t("fax");
        fields_.mobile_phone = t("mobile_phone");
        fields_.name = t("name");
        fields_.phone = t("phone");
        fields_.street = t("street");
        // A null postal code is read as 0; the 8200 of address_fields stays only for a new
        // address.
        fields_.postal_code = static_cast<int>(c->get(QStringLiteral("postal_code")).to_int(0));
        fields_.code = t("code");
    }
    ca_.open_postal_code();
    assist_.open(fields_.postal_code);
    return true;
}

// Gives false so that a check can refuse and leave save() in one statement.
bool cim_f_rules::refuse(const QString &text, box b)
{
    platform::current_messages().box(icon::warning, QString(), text);
    focus_ = b;
    return false;
}

bool cim_f_rules::save()
{
    // Clears the box of an earlier refusal; otherwise a later failure in storing would move the
    // focus to it.
    focus_ = box::none;
    const address_fields &f = fields_;
    if (f.name.trimmed().isEmpty())
        return refuse(QStringLiteral("A név megadása kötelező!"), box::name);
    if (f.city.trimmed().isEmpty())
        return refuse(QStringLiteral("A település megadása kötelező!"), box::city);
    if (f.street.trimmed().isEmpty())
        return refuse(QStringLiteral("A cím megadása kötelező!"), box::street);
    if (const QString e = f.email.trimmed(); !e.isEmpty() && !valid_email(e))
        return refuse(QStringLiteral("Az email cím érvénytelen!"), box::email);
    return editing() ? save_edit() : save_new();
}

bool cim_f_rules::save_edit()
{
    core::Cursor *c = ca_.session().find(names_of(book_).alias);
    adapters::table_adapter *holder = book_holder(ca_, book_);
    // Without a cursor, an adapter or a current row there is nothing to write to, and the edit
    // fails with the same message as a refused save.
    bool ok = c && holder && !c->eof();
    if (ok) {
        const address_fields &f = fields_;
        try {
            c->set(QStringLiteral("city"), text_value(f.city));
            c->set(QStringLiteral("contact"), text_value(f.contact));
            c->set(QStringLiteral("email"), text_value(f.email));
            c->set(QStringLiteral("fax"), text_value(f.fax));
            c->set(QStringLiteral("mobile_phone"), text_value(f.mobile_phone));
            c->set(QStringLiteral("name"), text_value(f.name));
            c->set(QStringLiteral("phone"), text_value(f.phone));
            c->set(QStringLiteral("street"), text_value(f.street));
            // Written as a number, so 0 is stored as 0, while an empty text box becomes null.
            c->set(QStringLiteral("postal_code"), Value(f.postal_code));
            c->set(QStringLiteral("code"), text_value(f.code));
            ok = holder->save(false, false);
        } catch (const core::value_error &) {
            ok = false;
        }
        // Reached when a value is refused by its column or the save fails. The typed texts remain
        // in fields_, so the user can correct them and save again.
        if (!ok)
            holder->revert(false);
    }
    if (!ok) {
        platform::current_messages().box(icon::warning, hiba, QStringLiteral("Az adatok nem menthetők!"));
        return false;
    }
    return true;
}

bool cim_f_rules::save_new()
{
    const address_fields &f = fields_;
    const Value code = text_value(f.code);
    // The insert and the code's update form one unit: if the code cannot be stored, the new row is
    // rolled back with it.
    ca_.begin_work();
    // The book goes in as its enumerator's number, so renumbering address_book would change what
    // is inserted. The name needs no null case, since save() has refused an empty one.
    const int key = ca_.insert_address(Value(static_cast<int>(book_)), customer_id_ ? Value(*customer_id_) : Value(),
                                       Value(f.name.trimmed()), text_value(f.contact), text_value(f.city), Value(f.postal_code),
                                       text_value(f.street), text_value(f.phone), text_value(f.fax), text_value(f.mobile_phone),
                                       text_value(f.email), Value(false), Value(services::globals().now()));
    // A code typed for a new address is stored with it, in the same unit of work.
    const bool ok = key > 0 && (code.is_null() || store_code(ca_, book_, key, code));
    // A key of 0 or below means that no row was created. An empty code needs no update and counts
    // as success.
    if (!ok) {
        ca_.rollback_work();
        vissza_ = -1;
        return false;
    }
    if (!ca_.commit_work()) {
        vissza_ = -1;
        return false;
    }
    // The new key is reported only once the commit has succeeded.
    vissza_ = key;
    return true;
}

void cim_f_rules::close()
{
    if (!open_)
        return;
    // Cleared first, so the destructor's call after done() returns at once. The book's cursor is
    // closed for a new address too, although init() did not open it then.
    open_ = false;
    assist_.close();
    ca_.close_postal_code();
    close_book(ca_, book_);
}

} // namespace customers
