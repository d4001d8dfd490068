#pragma once

#include "core/cursor.h"
#include "db/filter.h"

#include <QString>
#include <array>
#include <map>
#include <optional>

namespace services {
class catables;
}

namespace customers {

// The rules of the contact-person chooser: the contacts in cCustomer_Contact,
// the highlighted one (the cursor's current row), the delete, the new contact by
// name and the result. No widget in it.
class ugyfel_kontakt_v_rules {
public:
    ugyfel_kontakt_v_rules(services::catables &ca, std::optional<db::filter> query, std::optional<int> customer_id);

    // Closes cCustomer_Contact and loads it: the rows and order of the query,
    // every contact in key order without one. Highlights the first row, then the
    // first whose name begins with kontaktnev (letter case aside) while that
    // exists and is not empty.
    void open();

    core::Cursor *list() const;
    int count() const;
    // The highlighted contact's key, null when the list is empty.
    core::Value highlighted() const;
    // The highlighted contact's note, "" for none.
    QString note() const;
    // Visible position of the highlighted contact (0-based), -1 when none.
    int position() const;
    void highlight_position(int position);

    // "ÚJ" needs a customer to add to.
    bool can_add() const { return customer_id_.has_value(); }

    // The Delete key: asks, deletes the highlighted contact on the server, loads
    // the list again and highlights the same position (the last row when the
    // list got shorter). A refusal is told with the server's text. True when the
    // user said Yes.
    bool remove();
    // "ÚJ" with the input box's answer: a contact of the trimmed name (its first
    // 50 characters) for the chooser's customer, written at once; the list loaded
    // again with the first contact of that name highlighted. False when nothing
    // was added (blank answer, no customer, the server's refusal after its box).
    bool add(const QString &answer);

    // "Rendben", Enter or a double click: the highlighted contact is the result.
    void choose();
    int result() const { return vissza_; }

    // Closes cCustomer_Contact; the chooser's end.
    void close();

private:
    void load();

    services::catables &ca_;
    std::optional<db::filter> query_;
    std::optional<int> customer_id_;
    int vissza_ = -1;
};

// The rules of the contact editor "Ügyfél kapcsolattartó szerkesztés" on the
// current row of cCustomer_Contact. The fields hold their own copy: nothing
// reaches the row before "Mentés", so leaving with Esc changes nothing.
class ugyfel_kontakt_m_rules {
public:
    struct field_spec {
        const char *column;
        int length;
    };
    // In the order of the form: name, phone, fax, mobile, private phone, e-mail, note.
    static const std::array<field_spec, 7> &fields();

    explicit ugyfel_kontakt_m_rules(services::catables &ca);

    // A field's text: the row's value, NULL shown blank, or what was typed.
    QString value(const QString &column) const;
    void set_value(const QString &column, const QString &text);

    // "Mentés": the changed fields into the row (an emptied field becomes NULL),
    // the row written to the server by its key. On success "Az adatok elmentve."
    // and true; on failure the row's changes are undone, the server's text is
    // shown and false (the fields keep what was typed).
    bool save();

private:
    services::catables &ca_;
    std::map<QString, QString> loaded_;
    std::map<QString, QString> typed_;
};

} // namespace customers
