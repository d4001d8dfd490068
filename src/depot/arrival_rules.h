#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "depot/scan_rules.h"

#include <QString>
#include <functional>
#include <vector>

namespace depot {

class arrival_rules;

// What the scale, the label printer and the notice queue add to the arrival
// panel. The defaults do nothing.
class arrival_hooks {
public:
    virtual ~arrival_hooks() = default;
    // The routing label of the panel's current parcel: at the Enter of an
    // unexpected parcel and on "  Routing Label nyomtatás". Also called when the
    // panel has no current parcel (its waybill number is empty).
    virtual void routing_label(arrival_rules &) {}
    // The arrival e-mail of a saved known shipment that asks for one, while the
    // mailer has an SMTP host; then the arrival SMS when the shipment asks for one.
    virtual void sendmail(arrival_rules &) {}
    virtual void sendsms(arrival_rules &) {}
};

// The arrival panel ("  Csomag  érkeztetés  ") of the scan station: a scan
// proposes the parcel's measures and gives it its delivery courier (and, with
// the hand-over ticked, hands it over); "Mentés" stores the arrival with its
// event in one call, then the fee and the notices.
class arrival_rules {
public:
    explicit arrival_rules(scan_rules &station, arrival_hooks *hooks = nullptr);

    scan_rules &station() const { return station_; }
    void set_hooks(arrival_hooks *hooks) { hooks_ = hooks ? hooks : &no_hooks_; }

    // The controls' values, as the form shows them.
    QString scan_text;                                  // txtCsomagErkeztetes, up to 32 characters
    QString package_label;                              // lblCsomagSorszam
    core::Decimal weight = core::Decimal::from_int(1);  // txtWeight, kilograms with one decimal
    int darab = 1;                                      // txtDarab
    int x = 0, y = 0, z = 0;                            // the dimensions in centimetres
    int shipment_type = 1;                              // ogKuldemenyTipus: 1, 2, 3; 0 while none is chosen
    int pallet_type = 1;                                // ogRaklapTipus: 1 EUR, 2 custom
    bool futarnak_atadassal = true;                     // chkFutarnakAtadassal
    bool save_enabled = false;                          // cmdErkeztetes
    int szamlalo = 0;                                   // lblSzamlalo

    // The current parcel.
    QString fuvarlevelszam;
    int csomagsorszam = 0;
    int pickup_id = 0;            // 0 for an unexpected parcel
    int invoice_header_id = 0;    // 0 while the shipment is not invoiced
    bool email_kuldes = false;
    bool sms_kuldes = false;
    core::Value depo;             // null for an unexpected parcel
    // The weight box holds a scale reading that no save has used yet.
    bool suly_ok = false;

    static constexpr int max_identifier = max_scanned_identifier;
    static constexpr int max_count = 999;
    static constexpr int max_dimension = 9999;

    // The dimensional weight: length × width × height over the divisor of the
    // global settings, one decimal; 0 without a divisor.
    core::Decimal dsuly() const;
    // lblDSuly: the dimensional weight in whole kilograms and " Kg".
    QString dsuly_text() const;
    bool pallet_visible() const { return shipment_type == 3; }
    // The identifier that names the current parcel: the waybill number, and "_"
    // with the package number for a numbered package.
    QString current_identifier() const;

    // Where the keyboard goes after a step.
    enum class focus_target { none, scan_box, pallet_eur, save_button };

    // Enter in the scan box.
    focus_target enter();
    // Any other key in the scan box: "Mentés" waits for the next Enter.
    void other_key();
    // A printable key that reached "Mentés" or the pallet options: it begins a
    // new identifier in the scan box, replacing its text, so that no key of a
    // parcel scanned right after another is lost.
    void start_new_identifier(const QString &first_key);
    // "Mentés".
    focus_target save();
    // A scan in progress: text in the scan box, or a parcel not saved yet.
    bool scan_in_progress() const { return !scan_text.trimmed().isEmpty() || !fuvarlevelszam.isEmpty(); }
    // Esc during a scan: the parcel is let go unsaved (what its Enter stored
    // stays) and the box waits for the next scan.
    void drop_scan();
    // A click on the counter or on "Csomagszámláló nullázása".
    void reset_counter() { szamlalo = 0; }
    // "  Routing Label nyomtatás".
    void print_routing_label() { hooks_->routing_label(*this); }
    // A reading of the scale: it goes into the weight box and is kept by the next
    // scan instead of the shipment's stored weight.
    void scale_reading(const core::Decimal &kg);
    // A complete chunk of the scale: suly_ok is cleared, then every reading in
    // order sounds the bell, goes into the weight box and is logged; the last
    // one stays. A chunk without a reading leaves the box as it is.
    void scale_chunk(const std::vector<core::Decimal> &readings, int merleg_tipus);
    // The bell of a reading; the form rings the workstation's.
    std::function<void()> bell;

private:
    void log(const QString &text) { station_.naplozd3(text); }
    // A parcel let go before its save is never let go silently.
    void log_dropped();
    void unexpected_parcel();
    bool known_shipment(int key);
    void propose_measures(const core::Cursor &shipment);
    void assign_courier(core::Cursor &shipment);
    core::Value postal_code_of(const char *book, const core::Value &key);

    // The current parcel was taken by its Enter and waits for its save.
    bool unsaved_ = false;
    scan_rules &station_;
    arrival_hooks no_hooks_;
    arrival_hooks *hooks_;
};

} // namespace depot
