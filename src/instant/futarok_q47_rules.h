#pragma once

#include "core/cursor.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace instant {

// The columns of a courier that the editor shows and saves. A NULL value is a
// field shown empty and left untouched. The password is no field: neither
// window reads or writes it.
struct courier_fields {
    core::Value number, name, postal_code, city, street, morning, phone, mobile, private_phone, model,
        manufacturing_year, license_number, active, note;
    // None: the vehicle-type list shows no selection, and "Mentés" keeps the stored type.
    std::optional<core::Value> transportation_type_id;
};

// What the postal-code lookup asks of the window after a change of the code.
struct postal_lookup {
    std::optional<QString> city;      // the new text of "Helység:"
    bool offer_settlements = false;   // the settlement list in place of "Helység:", opened
    bool open_postal_list = false;    // the postal-code list (irsztmp), its first row selected, opened
    bool focus_street = false;        // the focus to "Utca, házszám:"
};

// The rules of the courier editor: the courier cursor, the grid's list
// `futarok`, the fields of the selected courier, "ÚJ", "Mentés" and the
// postal-code assistance. No widget in it.
class futarok_q47_rules {
public:
    explicit futarok_q47_rules(services::catables &ca);

    // Below level 2 the editor does not open, and says nothing.
    static bool access_allowed();

    // The couriers, the vehicle types, the grid, the postal codes (for 8200),
    // and the courier of the grid's first row selected.
    void open();

    // `futarok`: courier_id, number, name, jarmu, in key order.
    core::Cursor *grid() const;
    core::Cursor *couriers() const;

    struct vehicle_type {
        core::Value id;
        QString description;
    };
    const std::vector<vehicle_type> &vehicle_types() const { return vehicle_types_; }

    // A row of the grid became current: that courier is selected. False when
    // the courier is not (any more) in the cursor.
    bool select(const core::Value &courier_id);
    const core::Value &selected() const { return selected_; }
    // The selected courier's columns.
    courier_fields fields() const;

    // "ÚJ" with the name typed: an empty name adds nothing. The courier is
    // stored at once, the cursor reloaded and the new courier selected.
    bool add(const QString &name);

    // "Mentés": the fields into the selected courier, stored at once. A refusal
    // gives back every pending change of the cursor and says so.
    bool save(const courier_fields &f);

    // The lookup at every change of the postal-code value by the user.
    postal_lookup postal_code_changed(int value);
    // The postal-code list is being opened with this value in the spinner.
    void postal_list_opening(int value);
    // `irsztmp`: varos, irsz.
    core::Cursor *postal_list() const;
    int irsz_szuro() const { return irsz_szuro_; }
    // `aHelyseg`: the settlements offered when one code covers several.
    const QStringList &settlements() const { return aHelyseg_; }

    // Closes the cursors of the editor.
    void close();

private:
    void build_grid();
    void build_postal_list(std::optional<int> code);

    services::catables &ca_;
    std::vector<vehicle_type> vehicle_types_;
    core::Value selected_;
    QStringList aHelyseg_;
    int irsz_szuro_ = 8200;
};

// The rules of the courier chooser.
class futarok_q47_v_rules {
public:
    explicit futarok_q47_v_rules(services::catables &ca);

    enum class search_result { not_run, found, none };

    // Every courier, active or not.
    void open();
    core::Cursor *list() const;
    int count() const;

    // Enter in "Futárkód:": the couriers whose code is the whole text (in
    // capitals), by code; an empty box reloads nothing.
    search_result search(const QString &code);

    // "Rendben" or a double click on this courier; a null courier (an empty list) gives 0.
    void choose(const core::Value &courier_id);
    int result() const { return vissza_; }

    void close();

private:
    services::catables &ca_;
    int vissza_ = -1;
};

} // namespace instant
