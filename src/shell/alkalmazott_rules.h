#pragma once

#include "core/cursor.h"
#include "services/catables.h"

#include <QString>
#include <vector>

namespace shell {

// The access levels that the employee forms offer, with their captions.
struct level_option {
    int level;
    QString caption;
};
// "Depó" (1) to "Vezérigazgató" (5); the new-employee form offers the first four.
const std::vector<level_option> &level_options();
constexpr int highest_new_employee_level = 4;

// Who may do what to whom. Nobody lifts a user above his own level: a level
// may be given up to the acting user's own (level 5 and above give any offered
// level), and a user above the acting user's level is not changed at all, his
// password included, or the acting user could log in as him.
bool may_give_level(int acting_level, int level);
bool may_change_user(int acting_level, int row_level);

// What the management form types for the chosen row.
struct employee_entry {
    QString login_id;
    QString name;
    QString depot_group;  // empty: all depots
    QString password;     // empty: the old one stays
    int level = 1;
};

// Which field a refused save sends the focus to.
enum class employee_field { none, login_id, name, password, level };

struct employee_save_result {
    bool saved = false;
    employee_field focus = employee_field::none;
};

// The employee management "Alkalmazott kezelés": the users of levels 1 to 98
// in login-name order over the facade's cUsers, saved one row at a time.
class alkalmazott_kezeles_rules {
public:
    explicit alkalmazott_kezeles_rules(services::catables &ca);

    // Below level 2 the timed notice and false; else the users list is loaded.
    bool open();
    // The rows the list shows (cUsers record numbers), in login-name order.
    std::vector<int> list() const;
    core::Cursor *users() const;

    employee_entry row(int recno) const;
    int user_id(int recno) const;
    int level(int recno) const;
    // A row the acting user may save, re-password or delete.
    bool editable(int recno) const;

    // "Mentés" on a row: checks, then the row is written at once.
    employee_save_result save(int recno, const employee_entry &e);
    // "Törlés": asks, then "!" before the login name and level 0, written at
    // once. True when the row was disabled.
    bool remove(int recno);
    // The list again from the server (after a new employee).
    void reload();
    // Every cursor of the facade.
    void close();

private:
    services::catables &ca_;
};

// The new employee "alkalmazott_felvetel": one row appended to cUsers and
// written at once.
class alkalmazott_felvetel_rules {
public:
    explicit alkalmazott_felvetel_rules(services::catables &ca);

    // The checks in the form's order, then the row; on success the users list
    // is reloaded and re-indexed and the success notice shown.
    employee_save_result save(const employee_entry &e);

private:
    services::catables &ca_;
};

// The own password "Jelszó módosítás": only the logged-in user's row is read.
class jelszo_modositas_rules {
public:
    explicit jelszo_modositas_rules(services::catables &ca);

    // False when the logged-in user has no row (the form does not open).
    bool open();
    QString user_name() const;
    // The stored form to check the current password against (off the UI thread).
    QString stored_password() const { return stored_; }

    // The login's rule: the trimmed password against the stored form, salted or
    // an older MD5 entry. Slow.
    static bool matches(const QString &stored, const QString &typed);
    // A check's result for the typed current password: a match confirms it for
    // the rest of the form's life.
    void checked(const QString &stored, bool matched);
    // The check done here and now (slow).
    bool confirm(const QString &typed);
    bool confirmed() const { return confirmed_; }

    // "Mentés" after a change of a new box.
    bool save_allowed(const QString &changed, const QString &new1, const QString &new2) const;
    // Stores the new password when it is confirmed and both boxes, trimmed,
    // agree; shows the success or failure box. True when stored.
    bool save(const QString &new1, const QString &new2);
    void close();

private:
    services::catables &ca_;
    QString stored_;
    bool confirmed_ = false;
};

} // namespace shell
