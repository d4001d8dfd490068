#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "instant/arazas_q47.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace services {
class catables;
class geocoding_class;
}

namespace instant {

// The customer values the order form reads from the view customers.
struct q47_customer {
    int customer_id = 0;
    QString name;
    int postal_code = 0;
    QString city, street, phone, email;
    core::Decimal ltd, lng;
    bool charge_code_needed = false;
    int payment_type = 1;
    int payment_latency_days = 1;
    bool volume_discount = false;

    // "city, street"
    QString short_address() const;
    // "name, postal code short address"
    QString customer_line() const;
};

// One entry of a list: key and caption.
struct list_entry {
    int id = 0;
    QString text;
};

// The header boxes of "Megrendelések" as the form shows them.
struct megrendeles_header {
    QString orderer_number;     // "Megrendelő:" as typed
    QString orderer_line;       // the read-only box beside it
    QString contact;            // "Kontakt személy:"
    QString phone;              // "Telefon:"
    QString email, sms;         // "E-mail:", "SMS:"
    bool email_confirm = false; // "Visszaigazolás:"
    QString cost_bearer;        // "Költségviselő:"
    QString cost_bearer_line;
    QString email_cost_bearer;  // "E-mail ért./ktg.viselő:"
    bool email_cost_bearer_check = false;
    QString courier_code;       // "Futár kód:"
    QString courier_name;
    QDateTime requested;        // "Kért kiszállás dátuma:"
    QDateTime felvetel;         // "Felvétel dátuma:"
    QDate befejezes;            // "Befejezés:"
    QString receiver, receiver_title;  // "Átvevő:", "Beosztás:"
    QDateTime receiver_date;    // "Átvétel dátuma:" (invalid: empty)
    bool sos = false, fixed_price = false, bridge = false, document_return = false;
    core::Decimal other_expense, other_fee, pay_at_delivery;  // "Egyéb költség:", "Egyéb díj:", "Utánvét:"
    QString original_tracking_number;
    QString note;               // "Megjegyzés:"
    core::Decimal total;        // "Végösszeg:"
    core::Decimal net;          // "Kedvezmény nélküli"
    QString discount_label;
    QString inserted_by, modified_by;  // "Létrehozta:", "Módosította:"
    QString fuvarszam;          // "Fuvarszám:"
    int vehicle_index = -1;     // selected entry of each list; -1: none shown
    int pickup_type_index = -1;
    int payment_index = -1;
};

// Which buttons are enabled.
struct megrendeles_buttons {
    bool rogzites = false;  // both "Rögzítés" buttons
    bool storno = false;
    bool arazas = false;
    bool terkep = false, teljes_terkep = false, koltsegkod = false, beszuras = false, ez_legyen = false;
};

// The rules of the instant order form megrendelesek_q47: its state, the
// working cursor tmpMeg, the look-ups of the header boxes and the stop cells,
// loading an order and pricing it. No widget in it; the choosers are hooks.
class megrendelesek_q47_rules {
public:
    explicit megrendelesek_q47_rules(services::catables &ca);
    ~megrendelesek_q47_rules();
    megrendelesek_q47_rules(const megrendelesek_q47_rules &) = delete;
    megrendelesek_q47_rules &operator=(const megrendelesek_q47_rules &) = delete;

    // Below level 2 "Ehhez nincs jogosultságod!" and false: no form.
    static bool may_open();
    services::catables &ca() const { return ca_; }
    // Opening steps 1 to 5 and, with a key, the load (and the detach of a split).
    void open(std::optional<int> pKod = std::nullopt, bool pSzetbont = false);
    // Removes kontaktnev and closes the form's cursors.
    void close();

    // Chooser hooks: each returns the chosen key or -1; the form sets them.
    std::function<int()> choose_q47_customer;               // ugyfel_v_q47
    std::function<int(int customer_id)> choose_contact;     // ugyfel_kontakt_v on that customer's contacts
    std::function<int()> choose_instant_customer;           // ugyfel_v in instant-line mode
    std::function<int()> choose_courier;                    // futarok_q47_v
    std::function<core::Value(const core::Value &orderer)> choose_address;  // cim_v_q47
    std::function<int(int customer_id)> choose_charge_code; // ugyfel_koltsegkod_v
    // The map service of pricing; ogeocode() unless a test gives another.
    services::geocoding_class *geocoder = nullptr;

    // Customer look-ups, each a fresh filtered open and close. A number that is
    // one customer's customer_id and another's q47_customer_id takes the
    // customer_id match.
    std::optional<q47_customer> find_customer(const core::Value &number);
    std::optional<q47_customer> customer_by_id(int customer_id);

    // Header.
    void orderer_changed(const QString &text);
    void orderer_f5();
    void orderer_enter();
    // "Kontakt személy:" F5; true when the focus is to go to the orderer number.
    bool contact_f5();
    void cost_bearer_changed(const QString &text);
    void cost_bearer_f5();
    void courier_changed(const QString &text);
    void courier_f5();
    void email_edited(const QString &text);
    void email_cost_bearer_edited(const QString &text);
    static bool filled(const QString &text) { return !text.trimmed().isEmpty(); }
    // A "9999.99.99 99:99" box's value; none for an empty or invalid one.
    static std::optional<QDateTime> parse_date_time(const QString &text);
    static std::optional<QDate> parse_date(const QString &text);

    // Stops.
    core::Cursor &tmpMeg() { return *tmpmeg_; }
    void first_record();
    // The row-appending rule: a current row of position 0 becomes the next stop of type 2.
    // True when it did so.
    bool number_appended_row();
    void append_stop();
    void partner_changed(const core::Value &number);
    // F5 in Partner, Név, Irsz., Utca: the line's address book.
    void stop_address_book();
    // F6 there: the customer chooser in instant-line mode.
    void stop_customer();
    // A key typed in "Utca": codes 49 to 256 mark the stop changed and clear its Partner.
    void utca_key(int code);
    // The character code of a typed character as the workstation's code page
    // 1250 numbers it (ő is 245), so that every Hungarian letter marks; a
    // character outside that page counts as a letter (256) when it is one.
    static int key_code(QChar c);
    void charge_code_f5();

    // Loads the order of that key (betolt).
    void betolt(int key);

    // "Árazás".
    void arazas();
    // The orderer's transportation_cost of the server's current month; 0 after the facade's box.
    core::Decimal month_turnover();

    // Saving and reworking the route (the buttons of the form).
    // Where the form is to put the focus after the last of these actions.
    enum class focus_to { none, charge_code_column, contact, orderer, arazas, requested, partner_cell, feladat_column, grid };
    focus_to focus_request = focus_to::none;
    // "Rögzítés": the checks, then one unit of work. quiet_ok leaves out
    // "A rögzítés OK." (the copy), never a warning or an error. True when saved.
    bool rogzites(bool quiet_ok = false);
    // "Stornó" and "Elfelejt": true when the form is to close with vissza -2.
    bool storno();
    bool elfelejt();
    // "Bemásolás": asks for an order number through input_value and saves the copy.
    void bemasolas();
    // "Beszúrás", delete_record: true when they changed the stops.
    bool beszuras();
    bool delete_record();
    void koltsegkod_all();
    void ez_legyen_a_megrendelo();
    void megrendelot_letrehoz();
    // "Térkép" on the current stop through terkep_hook.
    void terkep();
    // "Teljes térkép": the markers text of the route ("%7C..."), accents stripped.
    QString route_markers() const;
    // Shows or hides the route image; the file when it is to be shown, else empty.
    QString teljes_terkep();
    bool route_image_shown = false;

    // Hooks of the save buttons; the form sets them.
    std::function<QString(const QString &caption, const QString &button, const QString &label, const QString &start)> input_value;
    std::function<int()> create_customer;                    // ugyfel_m on a new customer: its key or <= 0
    std::function<QString(const QString &address)> terkep_hook;  // the map form: "lat,lng" or ""

    // State (the properties of the form).
    int pickup_id = 0;
    int vissza = 0;
    // The key of the order this form last stored (committed), 0 while none.
    int stored_key = 0;
    core::Value customer_id;    // the orderer's number as typed
    int new_customer_id = 0;    // resolved; 0: none
    QString customer_name, customer_address;
    int customer_postal_code = 0;
    core::Decimal ltd, lng;
    bool charge_code_needed = false;
    int customer_payment_type = 1;
    int customer_payment_latency_days = 1;
    bool customer_volume_discount = false;
    int contact_id = -1;
    QString contact_name;
    int courier_id = -1;
    int kedvezmeny = 0;

    megrendeles_header header;
    megrendeles_buttons buttons;
    std::vector<list_entry> vehicle_types, pickup_types, payment_types;

    // Called after the rules changed the stops or the header behind the form's back.
    std::function<void()> changed;

private:
    void take_orderer(const std::optional<q47_customer> &c);
    void take_contact(int contact_key);
    void take_stop_customer(const std::optional<q47_customer> &c, const core::Value &number);
    void enable_route_buttons();
    void notify();
    bool save_in_unit(bool &header_inserted, std::vector<std::pair<int, int>> &new_keys);
    void address_book_entry(int position, const QString &name, int postal_code, const QString &address,
                            const core::Decimal &lat, const core::Decimal &lng);
    static int index_of(const std::vector<list_entry> &list, const core::Value &id);

    services::catables &ca_;
    std::unique_ptr<core::Cursor> tmpmeg_;
    int saved_key_ = 0;  // the header key of the save under way
    std::vector<std::array<core::Decimal, 9>> vehicle_prices_;
};

} // namespace instant
