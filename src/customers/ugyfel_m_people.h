#pragma once

#include "core/cursor.h"

#include <QString>

namespace services {
class catables;
}

namespace customers {

class ugyfel_m_rules;

// The "On-line" frame of the customer editor's tab 6: the customer's web-portal
// users (the cursor OnlineUsers) and the addition of one. No widget in it.
class ugyfel_m_online_rules {
public:
    enum class add_result {
        nothing,           // no stored customer: nothing happens
        name_missing,      // told
        login_missing,     // told
        password_short,    // told
        added,             // written, listed again, told; the next save activates the customer
        refused,           // the server refused the row (a login name in use); told
    };

    ugyfel_m_online_rules(services::catables &ca, ugyfel_m_rules &editor);

    // The users of the editor's stored customer into OnlineUsers, in the order
    // of their creation; a new customer has none and the cursor stays closed.
    void load();
    core::Cursor *users() const;
    // "Új hozzáadása" is enabled only for a stored customer.
    bool can_add() const;

    // The three entry fields; they keep their contents after an addition.
    QString teljes_nev, login_nev, jelszo;

    // "Új hozzáadása": checks the trimmed values, then writes one online_user row
    // (the password as the portal's digest form, never shown nor logged).
    add_result add();

private:
    services::catables &ca_;
    ugyfel_m_rules &editor_;
};

// Tab 7 "Költségkódok, kapcsolattartók": the customer's charge codes and
// contact persons in the cursors cCustomer_Charge_Code and cCustomer_Contact,
// which write an edited row when another row becomes current and when they
// close. Additions and deletions reach the server at once; "Mégse" of the
// editor undoes none of it. No widget in it.
class ugyfel_m_people_rules {
public:
    explicit ugyfel_m_people_rules(services::catables &ca);

    // Both cursors with the rows of the customer, in key order.
    void open(int customer_id);
    core::Cursor *codes() const;
    core::Cursor *contacts() const;
    // "Törlés" while a charge code remains.
    bool delete_enabled() const;

    // "Új költségkód" and "Új kapcsolattartó" with the input box's answer: a
    // blank answer adds nothing (false); otherwise a row of the trimmed answer
    // (its first 20 or 50 characters) is written at once, the cursor is read
    // again and the new row is current. A refusal is told by the facade (false).
    bool add_code(const QString &answer);
    bool add_contact(const QString &answer);
    // "Törlés": asks, deletes the current charge code through table_update (a
    // refusal is told and keeps the row), reads the codes again. True when deleted.
    bool remove_code();

    // Writes an edit still pending in either cursor (the editor's end); false
    // when the server refused one (told by the facade, the edit stays in the cursor).
    bool write_pending();

private:
    bool add(const QString &name, const QString &answer, const QString &column, int length);

    services::catables &ca_;
    int customer_id_ = 0;
};

} // namespace customers
