#pragma once

#include "customers/address_books.h"

#include <QString>

namespace core {
class Cursor;
}

namespace customers {

// The rules of the address-book chooser: the first load, the search into the
// book's cursor and the result. No widget in it. Consignees without a name are
// never listed.
class cim_v_rules {
public:
    // Each load takes at most this many addresses.
    static constexpr int row_limit = 200;

    cim_v_rules(services::catables &ca, address_book book, std::optional<int> customer_id);

    // The first load: at most 200 addresses, the most recently used first,
    // listed by name. False when none came: the form is not shown.
    bool init();

    // Every change of a box: the addresses whose name, street and city begin
    // with the trimmed texts (an empty box takes no part, letter case aside),
    // at most 200, listed by name.
    void search(const QString &nev, const QString &utca, const QString &telepules);

    const QString &caption() const { return names_of(book_).caption; }
    address_book book() const { return book_; }
    // The book's cursor as the list shows it; nullptr when it is not open.
    core::Cursor *list() const;
    int count() const;
    // The key of a record of the list.
    int key_of(int recno) const;

    // "Kiválasztás" on this address: the result is its key and the book's cursor closes.
    void choose(int key);
    // Escape or the close box: -1; the cursor keeps its rows.
    void cancel() { vissza_ = -1; }

    // The key, -1, or nullopt when init() found no address.
    std::optional<int> result() const { return shown_ ? std::optional<int>(vissza_) : std::nullopt; }

private:
    db::filter owner() const;
    void load(db::filter where);

    services::catables &ca_;
    address_book book_;
    std::optional<int> customer_id_;
    int vissza_ = -1;
    bool shown_ = false;
};

} // namespace customers
