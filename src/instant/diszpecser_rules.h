#pragma once

#include "core/value.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace core {
class Cursor;
}
namespace services {
class catables;
class geocoding_class;
}

namespace instant {

// The rules of the dispatcher "Diszpécser": the filters, the day's order list
// tmpPickups with its colours, the stop list cq47_pickup_detail and the actions
// on an order. No widget in it; the forms it opens are hooks.
class diszpecser_rules {
public:
    explicit diszpecser_rules(services::catables &ca) : ca_(ca) {}

    // Below level 2 "Ehhez nincs jogosultságod!" and false.
    static bool may_open();

    // Filters, read at the next reload.
    enum class selection { osszes, kiadatlanok, arajanlatok };
    QDate day;
    QString time_text;          // "hh:mm"; empty or the bare mask: the whole day
    QString courier_text;       // "Futár kód:"
    int courier_id = 0;         // > 0 filters; -1: the number matched no courier
    int customer_id = 0;        // "Partner kód:"; > 0 filters
    int order_number = 0;       // "Fuv.szám:"; > 0 filters
    QString contact_text;       // "Kontakt:"
    selection option = selection::osszes;

    // Opening: today and the list loaded.
    void open();
    void close();
    // "Frissítés": one bound query into tmpPickups, the first row current, its stops loaded.
    bool reload();
    core::Cursor *orders() const;
    core::Cursor *stops() const;
    // The stops of the current order, again.
    void load_stops();
    // The order whose stops are loaded; 0: none.
    int stops_for() const { return stops_for_; }
    // Makes the order of that number current when listed; false otherwise.
    bool go_to_order(int key);
    int current_order() const;

    void courier_changed(const QString &text);
    void courier_f5();
    void partner_f5();

    // The ten columns of the order list: captions and fields.
    static const char *const column_headers[10];
    static const char *const column_fields[10];
    struct cell_look {
        QColor background;
        bool strike_out = false;
    };
    cell_look cell_style(const core::Cursor &c, int recno, int column) const;

    // Actions; each reloads the list as the screen gives it.
    void open_current();
    void split_current();
    void new_order();
    void handover_current();
    // F3: true when the order was deleted.
    bool delete_current();
    // "Teljes térkép": the picture to show, or empty (hidden or nothing).
    QString teljes_terkep();
    bool map_shown = false;

    // Hooks: the order form (key or none, split flag; its result), the
    // hand-over form, the courier chooser and the customer chooser (-1 cancelled).
    std::function<int(std::optional<int> key, bool split)> order_form;
    // Set by the order form hook: the order that form stored last, 0 none
    // (after "Elfelejt" its result is -2 even when it stored one before).
    int stored_by_order_form = 0;
    std::function<void()> handover_form;
    std::function<int()> choose_courier;
    std::function<int()> choose_customer;
    services::geocoding_class *geocoder = nullptr;
    // Called when the lists changed behind the screen's back, and before a
    // cursor that a list shows is closed (true: the order list's too).
    std::function<void()> changed;
    std::function<void(bool orders_too)> releasing;

private:
    void notify();
    void release(bool orders_too);
    services::catables &ca_;
    int stops_for_ = 0;
};

} // namespace instant
