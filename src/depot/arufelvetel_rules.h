#pragma once

#include "core/cursor.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace depot {

// The rules of the telephone pickup orders' list "Árufelvétel (SQL)": the
// period's orders folded into one row per sender and pickup day (the work
// cursor tmpHivasok), the courier bookkeeping of every load, the note,
// deleting, taking back from the courier, the details, the export and the
// taking of new orders. No widget in it; the form binds it to its controls.
class arufelvetel_rules {
public:
    explicit arufelvetel_rules(services::catables &ca);
    ~arufelvetel_rules();
    arufelvetel_rules(const arufelvetel_rules &) = delete;
    arufelvetel_rules &operator=(const arufelvetel_rules &) = delete;

    // Level 1 (depot) is refused with its box; nothing is loaded then.
    static bool access_allowed();
    // "Részletek" from level 4 on.
    static bool details_allowed();

    QDate from_date;
    QDate until_date;
    bool only_active = true;   // "Csak az aktív küldemények kellenek", read at each load

    // "Frissítés": the orders of the period into tmpHivasok with the
    // bookkeeping; false when the list could not be downloaded.
    bool load();
    // The load's steps apart, as two workstations interleave them.
    bool read_orders();
    void count_pickups();
    void select_after_load();

    // tmpHivasok, one row per group in the order of its tag `customer`; nullptr before the first load.
    core::Cursor *list() const { return list_.get(); }
    // Whether a row is shown (the check box's filter of the last load).
    bool shown(int recno) const;
    // The shown rows in list order.
    std::vector<int> shown_rows() const;
    int online_count() const { return online_count_; }
    // The current row's order, 0 when there is none.
    int current_id() const;
    QString current_note() const;
    // "ID: " and the current order; with the count after a load.
    QString status_text(bool with_online_count) const;

    struct colours {
        QColor background;
        QColor foreground;
    };
    static colours row_colours(const core::Cursor &list, int recno);

    // "Mentés": the note into the group's first order, apostrophes as backquotes.
    bool save_note(const QString &text);
    // "Törlés": asks, deletes the order with its history in one unit of work and
    // loads the list again; false when the user said no.
    bool delete_current();
    // "Futárról lehúzni": asks, then takes every loaded order of the group back
    // from its courier, each with its history in one unit of work.
    bool take_back_current();
    // "Részletek": the loaded orders of the current group with every column of the list.
    std::unique_ptr<core::Cursor> details_of_current() const;

    // The export: a unique name proposed in the Documents folder; the chooser
    // answers the file (empty: nothing happens); every field of tmpHivasok of
    // the given rows is written as .xlsx and the file is opened.
    std::function<QString(const QString &proposed)> choose_export_file;
    QString proposed_export_file() const;
    bool export_rows(const std::vector<int> &recnos);

    // Taking an order. The choosers and the editor, which the form opens.
    std::function<int()> choose_customer;                           // ugyfel_v: customer_id or -1
    std::function<std::optional<int>(int house)> choose_shipper;    // cim_v on book 1: id, -1, or none when empty
    std::function<int(int house)> new_shipper;                      // cim_f on book 1: the new id or -1
    std::function<bool(int phone_call_id)> edit_order;              // the phone-order editor

    // "Ügyfél hív", "Ideiglenes ügyfél hív", "Új ideiglenes ügyfél hív": the new
    // order's id, or -1 when none was made.
    int customer_calls();
    int known_temporary_sender_calls();
    int new_temporary_sender_calls();
    // "Ügyfél keresés": the chooser for a look; its answer is not used.
    void look_up_customer();
    // dbo.insert_phone_call for the acting user: the new id, -1 after the box.
    int insert_phone_call();

    // Told before the work cursor goes (each load, closing), so that a grid lets go of it.
    std::function<void()> list_closing;

    // At closing: every cursor of the facade and the work cursor.
    void close();

private:
    void create_list();
    int append_row();
    QString group_key_of(const core::Cursor &orders) const;
    bool same_group(const core::Cursor &orders, int list_recno) const;
    int temporary_sender_order(int shipper_id);
    bool write_sender(int phone_call_id, const char *column, int id);

    services::catables &ca_;
    std::unique_ptr<core::Cursor> list_;
    int online_count_ = 0;
    int remembered_id_ = 0;
    bool filtered_ = false;
};

} // namespace depot
