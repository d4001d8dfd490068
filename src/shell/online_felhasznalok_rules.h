#pragma once

#include "core/cursor.h"
#include "services/catables.h"

#include <QString>

namespace shell {

// "Online felhasználók kezelése": the customers' web-portal accounts
// (conline_user), filtered by a text or by a customer, with a new password and
// the activation of an account and its customer.
class online_felhasznalok_rules {
public:
    explicit online_felhasznalok_rules(services::catables &ca);

    // Below level 2 "Ehhez nincs jogosultságod!" and false; else every account is loaded.
    bool open();
    core::Cursor *accounts() const;

    // The list's row filter: the text filter or the customer filter, whichever came last.
    bool shown(const core::Cursor &c, int recno) const;
    // "Név vagy e-mail:": the accounts whose contact name, login name or e-mail
    // holds the trimmed text, letter case aside; an empty text shows all.
    void filter_by_text(const QString &typed);
    // "Ügyfélkód:": 0 (or nothing) shows all; another code must be an active
    // customer's ("Érvénytelen ügyfélkódot adott meg!" and no change otherwise).
    // True when the filter changed.
    bool filter_by_customer(const QString &typed);
    // A customer the chooser gave.
    void filter_by_customer_id(int customer_id);
    int customer_filter() const { return customer_; }

    // "Új jelszó" with the answer of the masked box: the portal's form of the
    // trimmed answer, written with every pending edit of the list. An empty
    // answer does nothing; the same password is refused. True when stored.
    bool new_password(int recno, const QString &answer);
    // "Aktiválás": the account's temporary password emptied and its customer
    // made active, one unit of work. True on success.
    bool activate(int recno);

    // Every cursor of the facade, writing the pending edits.
    void close();

private:
    enum class filter_kind { none, text, customer };

    services::catables &ca_;
    filter_kind filter_ = filter_kind::none;
    QString text_;
    int customer_ = 0;
};

} // namespace shell
