#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace services {
class catables;
}

namespace waybills {

// The rules of the exceptions form "Kivételek" of one shipment: its list, the
// new exception, the new code, the correction and the deletion. No widget here.
//
// The exceptions come from cException (only this shipment's rows are loaded
// when the form opens it), the codes from cException_code, the couriers from
// cCourier (the caller's, or opened here by the caller's rule). The list that
// the grid shows is the working cursor "ckivetelek_lista".
class kivetelek_rules {
public:
    enum class page { list = 1, empty = 2, new_exception = 3, correction = 4 };

    explicit kivetelek_rules(services::catables &ca);
    ~kivetelek_rules();
    kivetelek_rules(const kivetelek_rules &) = delete;
    kivetelek_rules &operator=(const kivetelek_rules &) = delete;

    // A number opens the form on that shipment; anything else is refused (false).
    bool open(const core::Value &pickup_id);
    // The form's end: the list's cursor and the cursors it opened closed, the
    // caller's selected cursor selected again.
    void close();

    int pickup_id() const { return pickup_id_; }
    page current_page() const { return page_; }
    bool delete_enabled() const { return delete_enabled_; }

    // The list's working cursor, oldest exception first.
    core::Cursor *list() const;
    static const QString list_alias;
    void load_list();

    // The drop-downs: codes with their descriptions, couriers by name.
    struct choice {
        core::Value value;
        QString text, second;
    };
    std::vector<choice> codes() const;
    std::vector<choice> couriers() const;

    // ---- Page 3
    void new_exception();
    QString code;          // the chosen code, "" for none
    QString notes;
    int courier = -1;      // the chosen courier, -1 for none
    // false when refused; on true the focus goes where focus_to says.
    enum class focus { none, code_list, courier_list, notes };
    focus save_exception();
    // The new code and its description; true when it was stored (and chosen).
    bool save_code(const QString &new_code, const QString &description);

    // ---- Page 4
    // false when the exception is not in the cursor.
    bool edit(int exception_id);
    QString time_text;             // "Időpont:"
    QString edit_notes;            // "Megjegyzés:"
    int edit_courier = -1;         // the drop-down's courier, -1 for none
    bool unassign_shown = false;   // "Futárról lehúzni"
    // "OK": false when the time is refused (the form stays on page 4).
    bool ok();
    void cancel();
    bool unassign();

    // "Törlés" on the list's exception.
    void remove(int exception_id);

    static QString time_shown(const core::Value &v);
    // The typed time: yyyy.mm.dd hh:mm[:ss] (or with "-"), invalid otherwise.
    static QDateTime parse_time(const QString &text);

private:
    bool find(int exception_id);
    bool write_exception(bool all_rows);
    bool apply_edits(bool take_courier);
    void mark_shipment();
    core::Cursor *exceptions() const;
    core::Cursor *exception_codes() const;

    services::catables &ca_;
    int pickup_id_ = 0;
    page page_ = page::list;
    bool delete_enabled_ = false;
    bool opened_exception_ = false, opened_code_ = false, opened_courier_ = false;
    QString caller_selected_;
    int editing_ = 0;
};

} // namespace waybills
