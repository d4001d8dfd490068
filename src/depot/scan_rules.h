#pragma once

#include "core/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace services {
class catables;
}

namespace depot {

// The four panels of the scan station, each with its own scan box and log.
enum class scan_panel { arrival = 0, hand_over = 1, release = 2, stock_check = 3 };

// A scanned identifier read by the "_" rule: the waybill number before the
// first "_", the package number after it.
struct scanned_identifier {
    QString identifier;  // trimmed; in the arrival panel every blank became "_"
    QString waybill;     // the text before the first "_", or the whole identifier
    int package = 0;     // the leading digits after "_" (0 without digits); the panel's default without "_"
    bool numbered = false;  // the identifier holds "_"
};

// The package number a bare waybill number stands for: the shipment as a whole
// (0) on arrival and at a release (which takes 0 as parcel 1), parcel 1 at a
// hand-over and a stock check.
int bare_package(scan_panel p);
scanned_identifier split_identifier(const QString &typed, scan_panel p);

// The characters a scanned identifier may hold. The scan boxes take twice as
// many, so that a longer scan reaches the rules and is refused there whole
// instead of being cut by its box into another number.
inline constexpr int max_scanned_identifier = 32;
inline constexpr int scan_box_room = 2 * max_scanned_identifier;
// Why a scanned identifier is not taken: longer than an identifier may be;
// empty when it is taken. (A waybill number longer than the shipment's column
// is refused by the server's look-up, in the same words as its insert.)
QString scan_refusal(const QString &identifier);

// The box title of an unexpected parcel, a row of blanks.
inline const QString blank_title = QStringLiteral("          ");

// The scale's port settings as the workstation settings record holds them;
// the defaults stand until the record has been read.
struct scale_port_values {
    int comport = 3;
    QString comsettings;
    int comrthreshold = 1;
    int comsthreshold = 1;
    int merleg_tipus = 1;
    QString comdevice;   // a device path that overrides the port number; empty: none
};

// The rules of the scan station that its panels share: opening and closing, the
// working dates with the turn at 03:00, the courier lists, the logs, the
// written-back test and the delivery date. No widget: the form binds to it.
class scan_rules {
public:
    explicit scan_rules(services::catables &ca);
    ~scan_rules();
    scan_rules(const scan_rules &) = delete;
    scan_rules &operator=(const scan_rules &) = delete;

    services::catables &ca() const { return ca_; }

    // The opening: the scale's settings, the courier lists tmpFutarok, cCourier
    // and cCourier2, the working dates and their ranges.
    void open();
    // The closing: every cursor of the facade, tmpFutarok and cCourier2.
    void close();

    // The dates the 03:00 rule gives at this moment: today from 00:00 to the end
    // of the minute 03:00 on any day but Monday, else the next working day.
    QDate working_date_at(const QDateTime &now) const;
    // Mytimer1's tick: in the minute 03:00, once per opening, all three dates
    // move to the next working day and the user is told. True when they moved.
    bool tick();

    QDate DeliDate;
    QDate DepoDate;
    QDate RaktDate;
    // The range every date picker accepts: one year either side of the delivery
    // date set at opening (29 February gives 28 February).
    QDate date_minimum;
    QDate date_maximum;
    bool harom_oras_valtas_volt = false;

    // The day of DeliDate at 00:00:00.
    core::Value get_delivery_date() const;

    // The chosen couriers of the hand-over (cbCourier) and stock-check
    // (cbCourier2) lists; null while none is chosen.
    core::Value courierid;
    core::Value courierid2;

    // The scale's settings from the settings record; "Start" stays disabled
    // when the record could not be read.
    scale_port_values scale_settings;
    bool scale_start_enabled = false;

    // Appends a line to the hand-over log, or to the release log when second.
    void naplozd(const QString &text, bool second = false);
    // Appends a line to the arrival log, or to the stock-check log when second.
    void naplozd3(const QString &text, bool second = false);
    const QStringList &log(scan_panel p) const { return logs_[static_cast<size_t>(p)]; }
    // Told of every new log line (the form shows and selects it).
    std::function<void(scan_panel, const QString &)> logged;

    // True when the shipment of the waybill number has been delivered (its
    // receiver is not blank); false when not, when no shipment has the number
    // and when the read failed (the facade has shown its box).
    bool visszairt(const QString &waybill);

    // Reads the scale's settings from the settings record again (at opening and
    // after the settings dialog).
    void read_scale_settings();

private:
    void load_couriers();
    void append(scan_panel p, const QString &text);

    services::catables &ca_;
    std::array<QStringList, 4> logs_;
};

} // namespace depot
