#pragma once

#include "core/cursor.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace depot {

// The rules of the phone-order editor "Szerkesztés": one telephone order's
// pickup courier, pickup day, time window, contact and note. The caller's
// current row of tmpHivasok gives the caller's data and takes the saved values.
class arufelvetel_szerkesztes_rules {
public:
    // `list` may be null (no list row to show or update).
    arufelvetel_szerkesztes_rules(services::catables &ca, int phone_call_id, core::Cursor *list);
    ~arufelvetel_szerkesztes_rules();
    arufelvetel_szerkesztes_rules(const arufelvetel_szerkesztes_rules &) = delete;
    arufelvetel_szerkesztes_rules &operator=(const arufelvetel_szerkesztes_rules &) = delete;

    // Loads the order and the active couriers; false when a download failed.
    bool open();

    struct courier {
        int id = 0;
        QString name;
        QString depot_group;
    };
    // The active couriers by name.
    std::vector<courier> couriers;

    // The caller's data and the two user names, from the list row.
    QString name, postal_code, city, street, phone, mobile_phone, assigned_by_user_name, courier_assigned_by_user_name;

    // The order's fields; empty while the order does not exist.
    bool order_found = false;
    QString depot_group;
    QDate pickup_date;            // the picker's day
    bool has_pickup_date = false; // false: the picker is hidden behind the placeholder
    QString pickup_from, pickup_until, contact, note;
    QString assigned_text, courier_assigned_text;  // yyyy.mm.dd hh:mm, empty when not set
    bool permament = false, online = false;
    // The courier of the list, none when the order has none or it is not active.
    std::optional<int> selected_courier;

    // A courier picked in the list: its depot group into the hidden box.
    void pick_courier(int courier_id);
    // A click on the placeholder: the picker shows up.
    void reveal_pickup_date();
    void set_pickup_date(const QDate &day);
    bool courier_picked() const { return ujfelvevofutar_; }
    bool pickup_date_changed() const { return pickupdate_changed_; }

    // "Mentés és vissza": true once the order (and, with a picked courier, its
    // history) is stored; false after the box, the dialog stays open.
    bool save();
    bool result() const { return result_; }
    // The box a refused save points to: a typed text too long for its column.
    enum class field { none, from, until, contact, note };
    field refused_at() const { return refused_at_; }

    // At every closing: cPhone_call and cCourier.
    void close();

    // A time box's text as stored: "" for an empty box (also the mask's bare ":").
    static QString time_text(const QString &box);

private:
    services::catables &ca_;
    int id_;
    core::Cursor *list_;
    core::Value courier_at_opening_;
    bool ujfelvevofutar_ = false;
    bool pickupdate_changed_ = false;
    bool result_ = false;
    field refused_at_ = field::none;
};

} // namespace depot
