/*
 * Holds the list's filter and carries out the two account changes, a new password and the
 * activation, on the cursor named by alias. open() must succeed first, since accounts() is null
 * without that cursor and both changes then return false. Setting a filter only stores it; shown()
 * applies it record by record when the list asks. Changes are made in the cursor and reach the
 * server through table_update().
 */
#include "shell/online_felhasznalok_rules.h"

#include "platform/messages.h"
#include "services/globals.h"
#include "services/portal_password.h"

#include <limits>

namespace shell {

using core::Value;

namespace {

platform::messages &msg()
{
    return platform::current_messages();
}

const QString alias = QStringLiteral("conline_user");

} // namespace

online_felhasznalok_rules::online_felhasznalok_rules(services::catables &ca) : ca_(ca) {}

bool online_felhasznalok_rules::open()
{
    // Level 1 is refused before any table is touched; level 2 is enough.
    if (services::globals().alk_jog < 2) {
        msg().warning(QString(), QStringLiteral("Ehhez nincs jogosultságod!"));
        return false;
    }
    ca_.close_online_user();
    ca_.open_online_user();
    // The handler is set at each opening, on the adapter in use now. It captures nothing, so it
    // does not depend on how long this object lives.
    if (adapters::table_adapter *a = ca_.poonline_user()) {
        // An in-place edit is written when the row is left; a refusal is said.
        a->write_failed = [](const QString &, const QString &message) {
            msg().warning(QStringLiteral("HIBA"), QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
        };
    }
    return accounts() != nullptr;
}

core::Cursor *online_felhasznalok_rules::accounts() const
{
    // Looked up at each call and not kept, so closing and opening the table again leaves no stale
    // pointer here.
    return ca_.session().find(alias);
}

bool online_felhasznalok_rules::shown(const core::Cursor &c, int recno) const
{
    switch (filter_) {
    case filter_kind::none: return true;
    case filter_kind::customer:
        return c.value(recno, c.column_index(QStringLiteral("customer_id"))).to_int(-1) == customer_;
    case filter_kind::text:
        // One matching column is enough: "kov" finds an account whose login name is "Kovacs2",
        // whatever its contact name and e-mail are.
        for (const char *col : {"contact_name", "login_name", "email"})
            if (c.value(recno, c.column_index(QString::fromUtf8(col))).to_text().contains(text_, Qt::CaseInsensitive))
                return true;
        return false;
    }
    return true;
}

void online_felhasznalok_rules::filter_by_text(const QString &typed)
{
    // Trimmed first, so a text of spaces alone removes the filter instead of searching for spaces.
    text_ = typed.trimmed();
    filter_ = text_.isEmpty() ? filter_kind::none : filter_kind::text;
}

bool online_felhasznalok_rules::filter_by_customer(const QString &typed)
{
    const QString code = typed.trimmed();
    bool number = true;
    const qint64 id = code.isEmpty() ? 0 : code.toLongLong(&number);
    // A failed conversion also gives 0, so number has to be tested too: "000" shows all accounts,
    // while "12a" goes on to the warning.
    if (number && id == 0) {
        filter_ = filter_kind::none;
        return true;
    }
    bool found = false;
    // The upper limit keeps the cast to int below exact: 3000000000 fits in qint64 but is refused
    // here without a query.
    if (number && id > 0 && id <= std::numeric_limits<int>::max()) {
        // A customer whose active field is NULL counts as active.
        const Value n = ca_.execute_scalar_sql_command(
            QStringLiteral("SELECT count(*) FROM customer WHERE customer_id = ? AND (active = 1 OR active IS NULL)"),
            {Value(id)});
        found = n.to_int() > 0;
    }
    if (!found) {
        msg().warning(QString(), QStringLiteral("Érvénytelen ügyfélkódot adott meg!"));
        return false;
    }
    filter_by_customer_id(static_cast<int>(id));
    return true;
}

void online_felhasznalok_rules::filter_by_customer_id(int customer_id)
{
    customer_ = customer_id;
    filter_ = filter_kind::customer;
}

bool online_felhasznalok_rules::new_password(int recno, const QString &answer)
{
    core::Cursor *c = accounts();
    // go_to() comes last, so the cursor moves only for a usable answer; get() and set() below then
    // work on that record.
    if (!c || recno < 0 || answer.trimmed().isEmpty() || !c->go_to(recno))
        return false;
    const QString digest = services::portal_password_form(answer);
    // The stored text is compared without surrounding spaces and letter case, so neither makes an
    // equal digest look like a new password.
    if (c->get(QStringLiteral("password")).to_text().trimmed().compare(digest, Qt::CaseInsensitive) == 0) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("Azonos a most megadott jelszó a régivel!"));
        return false;
    }
    c->set(QStringLiteral("password"), Value(digest));
    if (!ca_.table_update(alias))
        return false;
    msg().info(QString(), QStringLiteral("A jelszó módosítva."));
    return true;
}

bool online_felhasznalok_rules::activate(int recno)
{
    core::Cursor *c = accounts();
    if (!c || recno < 0 || !c->go_to(recno))
        return false;
    const Value customer = c->get(QStringLiteral("customer_id"));
    const Value old_tmp = c->get(QStringLiteral("tmp_password"));
    c->set(QStringLiteral("tmp_password"), Value(QString()));
    // The account and its customer together: neither is active without the other.
    ca_.begin_work();
    if (!ca_.execute_sql_command(QStringLiteral("UPDATE customer SET active = 1 WHERE customer_id = ?"), {customer})) {
        ca_.rollback_work();
        // The rollback undoes the server's side only; the value in the cursor is put back by hand,
        // or a later table_update() would write the emptied one.
        if (c->go_to(recno))
            c->set(QStringLiteral("tmp_password"), old_tmp);
        return false;
    }
    if (!ca_.table_update(alias)) {
        ca_.rollback_work();
        return false;
    }
    if (!ca_.commit_work()) {
        // What table_update took as written is not on the server: read it again.
        ca_.refresh(QStringLiteral("online_user"));
        return false;
    }
    msg().info(QString(), QStringLiteral("Az aktiválás sikeresen megtörtént."));
    return true;
}

void online_felhasznalok_rules::close()
{
    // The grid showing accounts() must be detached before this call.
    ca_.close_tables();
}

} // namespace shell
