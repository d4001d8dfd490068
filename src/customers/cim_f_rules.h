#pragma once

#include "customers/address_books.h"
#include "customers/postal_code_assist.h"

#include <QString>

namespace customers {

// The boxes of the address entry, as typed.
struct address_fields {
    QString name, contact, city, street, phone, fax, mobile_phone, email, code;
    int postal_code = 8200;
    bool operator==(const address_fields &) const = default;
};

// The rules of the address entry: the opening, the checks, the creation
// through the book's insert procedure or the edit through its cursor, the
// result and what the closing closes. No widget in it.
class cim_f_rules {
public:
    // The box a refused save puts the focus in.
    enum class box { none, name, city, street, email };

    cim_f_rules(services::catables &ca, address_book book, std::optional<int> id, std::optional<int> customer_id);
    ~cim_f_rules();
    cim_f_rules(const cim_f_rules &) = delete;
    cim_f_rules &operator=(const cim_f_rules &) = delete;

    // The opening: an edit loads its row (false, with the book's cursor
    // closed, when no row has the key); the postal codes are loaded and the
    // assist built for the code shown.
    bool init();

    address_fields &fields() { return fields_; }
    const address_fields &fields() const { return fields_; }
    postal_code_assist &assist() { return assist_; }
    bool editing() const { return id_.has_value(); }

    // "Mentés": the checks in order, then the edit or the creation. True when
    // the form is to close; otherwise a message has been shown and, for a
    // refused check, focus() names the box.
    bool save();
    box focus() const { return focus_; }

    // The new key after a creation, the edited key, or -1.
    int result() const { return vissza_; }

    // Closes the book's cursor, cPostal_Code and irsztmp; runs once.
    void close();

private:
    bool refuse(const QString &text, box b);
    bool save_edit();
    bool save_new();

    services::catables &ca_;
    address_book book_;
    std::optional<int> id_;
    std::optional<int> customer_id_;
    address_fields fields_;
    postal_code_assist assist_;
    int vissza_ = -1;
    box focus_ = box::none;
    bool open_ = false;
};

} // namespace customers
