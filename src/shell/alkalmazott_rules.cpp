/*
 * Holds the checks and table writes behind three user screens: managing the users, adding one and
 * changing one's own password. They work on the cUsers cursor of the shared catables facade, whose
 * content depends on who opened it last, so the two open() methods close it and load the rows they
 * need. A save runs its checks first, then moves to a row or appends one, and hands its changes to
 * write_at_once, which saves the row or reverts it and returns the reason. The password class also
 * keeps state: open() reads the stored form, a matching check sets confirmed_, and without that
 * save() refuses. Messages are shown here, while the returned result names the field to focus.
 */
#include "shell/alkalmazott_rules.h"

#include "platform/messages.h"
#include "platform/password_hash.h"
#include "services/globals.h"
#include "services/user_password.h"

#include <functional>
#include <optional>
#include <stdexcept>

namespace shell {

using core::Value;
using icon = platform::messages::icon;

namespace {

// list() keeps levels strictly between 0 and this one, so a user at 99 does not appear in it.
constexpr int developer_level = 99;

platform::messages &msg()
{
    return platform::current_messages();
}

int acting_level()
{
    return services::globals().alk_jog;
}

void refuse_rights()
{
    msg().warning(QStringLiteral("HIBA"), QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"));
}

// The checks both forms make of the names, in their order after the password.
employee_save_result check_names(const employee_entry &e)
{
    if (e.login_id.trimmed().isEmpty()) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("A felhasználói név nem lehet üres!"));
        return {false, employee_field::login_id};
    }
    if (e.name.trimmed().isEmpty()) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("A név nem lehet üres!"));
        return {false, employee_field::name};
    }
    return {true, employee_field::none};
}

Value depot_value(const QString &typed)
{
    // Text of blanks alone counts as empty, which stands for all depots.
    return typed.trimmed().isEmpty() ? Value() : Value(typed);
}

// Changes the current row of cUsers and writes it at once. A refusal (of the
// server, or a value that does not fit its column) drops the change; its text
// comes back.
std::optional<QString> write_at_once(adapters::table_adapter &adapter, const std::function<void()> &change)
{
    std::optional<QString> failure;
    try {
        change();
        // A refused save is told by the return value and a value that does not fit by an
        // exception; both end in the one failure text.
        if (!adapter.save(false))
            failure = adapter.last_error();
    } catch (const core::value_error &err) {
        failure = err.message();
    } catch (const std::exception &err) {
        failure = QString::fromUtf8(err.what());
    }
    // Runs after either kind of failure, so a row with only some of its columns set does not stay
    // pending in the cursor.
    if (failure)
        adapter.revert(false);
    return failure;
}

} // namespace

const std::vector<level_option> &level_options()
{
    // Keep the levels ascending: may_give_level takes front() as the lowest and back() as the
    // highest.
    static const std::vector<level_option> options = {
        {1, QStringLiteral("Depó")},
        {2, QStringLiteral("Központi felhasználó")},
        {3, QStringLiteral("Központi menedzser")},
        {4, QStringLiteral("Igazgató")},
        {5, QStringLiteral("Vezérigazgató")},
    };
    return options;
}

bool may_give_level(int acting, int level)
{
    const int highest = level_options().back().level;
    if (level < level_options().front().level || level > highest)
        return false;
    // Acting level 3 may give 1 to 3, while 5 or 99 may give 1 to 5; 0 and 6 were already turned
    // away above.
    return acting >= highest || level <= acting;
}

bool may_change_user(int acting, int row_level)
{
    // Equal levels pass: a level 3 user may change another level 3 row, but not a level 4 one.
    return row_level <= acting;
}

alkalmazott_kezeles_rules::alkalmazott_kezeles_rules(services::catables &ca) : ca_(ca) {}

bool alkalmazott_kezeles_rules::open()
{
    // Tested before the cursor is touched, so a refused open leaves cUsers as it was.
    if (acting_level() < 2) {
        msg().timed(icon::warning, QStringLiteral("Figyelmeztetés"), QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"), 10);
        return false;
    }
    // Every row, as the list shows them; a cUsers narrowed by another opener would hide some.
    ca_.close_users();
    ca_.open_users();
    return ca_.users_opened();
}

core::Cursor *alkalmazott_kezeles_rules::users() const
{
    // Looked up afresh at each call, because closing and reopening the users could leave a kept
    // pointer stale. The callers test for null.
    return ca_.session().find(QStringLiteral("cUsers"));
}

std::vector<int> alkalmazott_kezeles_rules::list() const
{
    std::vector<int> out;
    core::Cursor *c = users();
    if (!c)
        return out;
    const int level_col = c->column_index(QStringLiteral("access_level"));
    for (int recno : c->visible_rows()) {
        const Value &v = c->value(recno, level_col);
        const qint64 l = v.to_int();
        // remove() writes level 0, so disabled users drop out here, together with rows that have
        // no level.
        if (!v.is_null() && l > 0 && l < developer_level)
            out.push_back(recno);
    }
    return out;
}

employee_entry alkalmazott_kezeles_rules::row(int recno) const
{
    employee_entry e;
    core::Cursor *c = users();
    // Without a cursor or a row the caller gets the default entry: empty texts and level 1.
    if (!c || recno < 0)
        return e;
    auto text = [&](const char *col) { return c->value(recno, c->column_index(QString::fromUtf8(col))).to_text(); };
    e.login_id = text("login_id").trimmed();
    e.name = text("name").trimmed();
    e.depot_group = text("depot_group").trimmed();
    e.level = level(recno);
    // The password stays empty, which save() takes as no change, so an entry read here and saved
    // back keeps the stored one.
    return e;
}

int alkalmazott_kezeles_rules::user_id(int recno) const
{
    core::Cursor *c = users();
    return c && recno >= 0 ? static_cast<int>(c->value(recno, c->column_index(QStringLiteral("user_id"))).to_int()) : 0;
}

int alkalmazott_kezeles_rules::level(int recno) const
{
    core::Cursor *c = users();
    // Without a cursor or a row this gives 0, which may_change_user could let through; editable()
    // therefore tests both conditions first.
    return c && recno >= 0 ? static_cast<int>(c->value(recno, c->column_index(QStringLiteral("access_level"))).to_int()) : 0;
}

bool alkalmazott_kezeles_rules::editable(int recno) const
{
    return users() && recno >= 0 && may_change_user(acting_level(), level(recno));
}

employee_save_result alkalmazott_kezeles_rules::save(int recno, const employee_entry &e)
{
    core::Cursor *c = users();
    adapters::table_adapter *adapter = ca_.pousers();
    if (!c || !adapter || recno < 0)
        return {};
    if (employee_save_result r = check_names(e); !r.saved)
        return r;
    // Two separate rights: the row's present level and the level to be given. For acting level 3,
    // a level 4 row fails the first test, and raising a level 2 row to 4 fails the second.
    if (!editable(recno) || !may_give_level(acting_level(), e.level)) {
        refuse_rights();
        return {false, employee_field::level};
    }
    // The set() calls below act on the current row, so the cursor has to stand on recno first.
    if (!c->go_to(recno))
        return {};
    const auto failure = write_at_once(*adapter, [&] {
        c->set(QStringLiteral("login_id"), Value(e.login_id.trimmed()));
        c->set(QStringLiteral("name"), Value(e.name.trimmed()));
        c->set(QStringLiteral("access_level"), Value(e.level));
        c->set(QStringLiteral("depot_group"), depot_value(e.depot_group));
        if (!e.password.trimmed().isEmpty())
            c->set(QStringLiteral("password_hash"), Value(services::stored_password_form(e.password)));
    });
    if (failure) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!") + *failure);
        return {};
    }
    msg().info(QString(), QStringLiteral("Az alkalmazott adatai elmentve"));
    return {true, employee_field::none};
}

bool alkalmazott_kezeles_rules::remove(int recno)
{
    core::Cursor *c = users();
    adapters::table_adapter *adapter = ca_.pousers();
    if (!c || !adapter || recno < 0)
        return false;
    if (!editable(recno)) {
        refuse_rights();
        return false;
    }
    // Read before the write, because the change itself alters the login name.
    const QString login = row(recno).login_id;
    if (msg().box(icon::question, QStringLiteral("Figyelem!"),
                  QStringLiteral("Biztos, hogy töröljem a ") + login + QStringLiteral(" felhasználót?"),
                  platform::messages::buttons::yes_no) != platform::messages::answer::yes)
        return false;
    if (!c->go_to(recno))
        return false;
    const auto failure = write_at_once(*adapter, [&] {
        // The row stays in the table: "depo1" becomes "!depo1" at level 0, and list() then leaves
        // it out.
        c->set(QStringLiteral("login_id"), Value(u'!' + login));
        c->set(QStringLiteral("access_level"), Value(0));
    });
    if (failure) {
        msg().warning(QStringLiteral("Fontos"), QStringLiteral("A kijelölt felhasználót nem szabad törölni!\n") + *failure);
        return false;
    }
    return true;
}

void alkalmazott_kezeles_rules::reload()
{
    if (ca_.users_opened())
        ca_.refresh_and_reindex(QStringLiteral("users"));
    else
        ca_.open_users();
}

void alkalmazott_kezeles_rules::close()
{
    ca_.close_tables();
}

alkalmazott_felvetel_rules::alkalmazott_felvetel_rules(services::catables &ca) : ca_(ca) {}

employee_save_result alkalmazott_felvetel_rules::save(const employee_entry &e)
{
    // A new user needs a password, whereas a blank one in the management save means that the old
    // one stays.
    if (e.password.trimmed().isEmpty()) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("A jelszó nem lehet üres!"));
        return {false, employee_field::password};
    }
    if (employee_save_result r = check_names(e); !r.saved)
        return r;
    // The cap of 4 holds even for an acting level 5, who may give level 5 only through the
    // management save.
    if (e.level > highest_new_employee_level || !may_give_level(acting_level(), e.level)) {
        refuse_rights();
        return {false, employee_field::level};
    }
    if (!ca_.users_opened())
        ca_.open_users();
    core::Cursor *c = ca_.session().find(QStringLiteral("cUsers"));
    adapters::table_adapter *adapter = ca_.pousers();
    if (!c || !adapter)
        return {};
    const auto failure = write_at_once(*adapter, [&] {
        // Built before append_blank(), so that no blank row has been added yet if this throws.
        const QString stored = services::stored_password_form(e.password);
        c->append_blank();
        c->set(QStringLiteral("login_id"), Value(e.login_id.trimmed()));
        c->set(QStringLiteral("name"), Value(e.name.trimmed()));
        c->set(QStringLiteral("access_level"), Value(e.level));
        c->set(QStringLiteral("password_hash"), Value(stored));
        c->set(QStringLiteral("depot_group"), depot_value(e.depot_group.toUpper()));
        c->set(QStringLiteral("zub"), Value(false));
    });
    if (failure) {
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!\n") + *failure);
        return {};
    }
    ca_.refresh_and_reindex(QStringLiteral("users"));
    msg().info(QString(), QStringLiteral("Az alkalmazott adatai elmentve"));
    return {true, employee_field::none};
}

jelszo_modositas_rules::jelszo_modositas_rules(services::catables &ca) : ca_(ca) {}

bool jelszo_modositas_rules::open()
{
    const int id = services::globals().alk_kod;
    if (id == 0)
        return false;
    // Only the own row: the others' stored passwords have no business here.
    ca_.close_users();
    ca_.open_table(QStringLiteral("users"), db::filter("where user_id = ?", {Value(id)}));
    core::Cursor *c = ca_.session().find(QStringLiteral("cUsers"));
    // Anything but exactly one row counts as failure, and the narrowed cursor is closed again.
    if (!c || c->count() != 1) {
        ca_.close_users();
        return false;
    }
    c->go_top();
    // checked() compares with this trimmed copy, so a caller has to hand back the text of
    // stored_password() unchanged.
    stored_ = c->get(QStringLiteral("password_hash")).to_text().trimmed();
    return true;
}

QString jelszo_modositas_rules::user_name() const
{
    core::Cursor *c = ca_.session().find(QStringLiteral("cUsers"));
    return c ? c->get(QStringLiteral("name")).to_text().trimmed() : QString();
}

bool jelszo_modositas_rules::matches(const QString &stored, const QString &typed)
{
    return platform::password_hash::verify(stored, typed.trimmed());
}

void jelszo_modositas_rules::checked(const QString &stored, bool matched)
{
    // A check run off the UI thread can finish late: its result counts only if the stored form it
    // was run against is still the current one. After save() has replaced stored_, a result for
    // the old form is dropped. A failed check does not take back an earlier confirmation.
    if (matched && !stored_.isEmpty() && stored == stored_)
        confirmed_ = true;
}

bool jelszo_modositas_rules::confirm(const QString &typed)
{
    if (!typed.isEmpty())
        checked(stored_, matches(stored_, typed));
    return confirmed_;
}

bool jelszo_modositas_rules::save_allowed(const QString &changed, const QString &new1, const QString &new2) const
{
    return confirmed_ && !changed.trimmed().isEmpty() && new1 == new2;
}

bool jelszo_modositas_rules::save(const QString &new1, const QString &new2)
{
    const QString password = new1.trimmed();
    // Tests everything again itself, so it does not depend on save_allowed() having been asked.
    if (!confirmed_ || password.isEmpty() || password != new2.trimmed())
        return false;
    core::Cursor *c = ca_.session().find(QStringLiteral("cUsers"));
    adapters::table_adapter *adapter = ca_.pousers();
    if (!c || !adapter)
        return false;
    // open() accepted the cursor only with a single row, so the first row is the user's own.
    c->go_top();
    QString form;
    const auto failure = write_at_once(*adapter, [&] {
        form = services::stored_password_form(password);
        c->set(QStringLiteral("password_hash"), Value(form));
    });
    if (failure) {
        msg().error(QStringLiteral("HIBA"), QStringLiteral("A jelszót nem sikerült tárolni!!!"));
        return false;
    }
    // Set only after a successful write, so later checks run against the new password.
    stored_ = form;
    msg().info(QString(), QStringLiteral("A jelszó sikeresen megváltoztatva."));
    return true;
}

void jelszo_modositas_rules::close()
{
    // The cursor was narrowed to one row, so it is closed rather than left for a screen that needs
    // the whole list.
    ca_.close_users();
}

} // namespace shell
