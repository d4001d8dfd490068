#pragma once

#include "core/cursor.h"

#include <QString>

namespace services {
class catables;
}

namespace instant {

// The rules of the instant line's address book: the search into cq47_address,
// the write-back of corrections, the geocoding, the deletion and the result.
// No widget in it.
class cim_v_q47_rules {
public:
    cim_v_q47_rules(services::catables &ca, core::Value customer_id);
    ~cim_v_q47_rules();
    cim_v_q47_rules(const cim_v_q47_rules &) = delete;
    cim_v_q47_rules &operator=(const cim_v_q47_rules &) = delete;

    // The texts of the three search boxes.
    struct boxes {
        QString nev;   // "Név:": the name begins with it
        QString cim;   // "Cím:": the address holds it
        QString irsz;  // "Ir.szám:": digits, the postal code equals them
    };

    // Writes the corrections still pending, then loads at most 200 matching
    // entries sorted by name, the first one current. When the server refuses
    // the write, its message is shown, the corrections are given back and the
    // list stays as it was: false.
    bool search(const boxes &b);

    // cq47_address; nullptr when it is not open.
    core::Cursor *list() const;
    int count() const;
    // "Törlés" is offered only while the list holds entries.
    bool deletion_enabled() const { return count() > 0; }

    // "Kiválasztás" or Enter in the grid: the current entry, once the pending
    // corrections are written. False when there is no entry or the write was refused.
    bool choose();

    // "Geokódolás" of the current entry: its postal code (left out when empty
    // or 0) and trimmed address without accents to the map service; on a single
    // answer its coordinates with 8 decimals go into ltd and lng, written when
    // the row is left. A failure changes nothing and tells nothing.
    bool geocode();
    // The address text that geocode() sends for the current entry.
    QString geocoding_text() const;

    // "Törlés": asks, then deletes the current entry together with every
    // pending correction in one save. A refusal shows the server's message and
    // keeps the rows (pending corrections are given back).
    bool delete_current();

    // Writes what is pending and closes the cursor; false, with the cursor
    // kept, when the write was refused.
    bool close();

    int result() const { return vissza_; }
    const core::Value &customer_id() const { return customer_id_; }

private:
    bool write_pending();

    services::catables &ca_;
    core::Value customer_id_;
    int vissza_ = -1;
};

} // namespace instant
