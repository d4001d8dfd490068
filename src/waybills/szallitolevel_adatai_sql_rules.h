#pragma once

#include "core/value.h"

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace core {
class Cursor;
}
namespace services {
class catables;
}

namespace waybills {

// One tick of "Kiegészítő szolgáltatások, egyéb": its caption and the column it shows.
struct tick_def {
    const char *caption;
    const char *column;
    bool read_only = false;   // always read-only (the write-back screen or the program sets it)
    bool written = true;      // the save writes it among the option columns
};

// The ticks in the order of the box: the 25 option columns, then "Fix",
// "Rejtett fel.", "Online", "Számlázva" and "Konszolid.".
const std::array<tick_def, 30> &waybill_ticks();
int tick_index(const char *column);

// The address-book parties of a waybill, by their book number.
enum class party_book { consignee = 0, shipper = 1, third_party = 2 };

// The fields of a party box as shown; the third party shows name, city and street only.
struct party_fields {
    QString name, postal_code, city, street, phone, fax, email, mobile, contact;
    bool operator==(const party_fields &) const = default;
};

// What the form's controls hold, apart from the controls bound to the row (the
// couriers, the depot group, the receiver with its date, the replacement
// receiver with its dates), which write straight into the buffered cPickup row.
// Numbers are null while their field is empty.
struct waybill_fields {
    party_fields consignee, shipper, third_party;
    QString billing_name, billing_address;   // consignee_invoice_1 and _2
    QString partner_name;

    core::Value packs, weight, dweight, dimension_x, dimension_y, dimension_z, value, cod_amount, fee;
    core::Value declared_weight, declared_dweight, measured_count;  // shown only
    int shipment_type = 0;
    core::Value pallet_packs, pallet_eur, pallet_custom;
    int service = 0;                       // 0: none chosen

    bool shipper_pays = false, consignee_pays = false, third_party_pays = false, partner_pays = false;
    std::array<bool, 30> ticks{};          // by waybill_ticks()

    QString registration_number, note, charge_code;
    QDate pickup_date, delivery_date;
    QString pickup_date_text;              // the stored pickup date, "yyyy.MM.dd."
    QString pickup_from, pickup_until;
    QString contact, tracking_number, return_tracking_number;
    core::Value return_packs;

    bool operator==(const waybill_fields &) const = default;
};

// How a control may be used, as the access rules decide.
struct control_state {
    bool enabled = true;
    bool read_only = false;
    bool visible = true;
    bool operator==(const control_state &) const = default;
};

// Where a refused save puts the focus.
enum class focus_target {
    unchanged, consignee_button, first_service, consignee_tick, partner_button, weight, packs,
    third_party_button, billing_name, fee,
    text_box,   // the typed text that does not fit its column: focus_box() names it
};

// The rules of the waybill data form "Fuvarlevél adatainak kitöltése (SQL)" on
// the current row of cPickup, which the caller owns: the opening, the access
// states of the controls, the rules that follow the user's edits, the save
// `mentes` and the buttons built on it. No widget in here; the form shows
// fields() and states() and tells these rules what the user did.
class szallitolevel_adatai_sql_rules {
public:
    explicit szallitolevel_adatai_sql_rules(services::catables &ca);
    ~szallitolevel_adatai_sql_rules();
    szallitolevel_adatai_sql_rules(const szallitolevel_adatai_sql_rules &) = delete;
    szallitolevel_adatai_sql_rules &operator=(const szallitolevel_adatai_sql_rules &) = delete;

    // The widest range the date fields take.
    static QDate earliest_date() { return QDate(1900, 1, 1); }
    static QDate latest_date() { return QDate(9999, 12, 31); }

    // The opening with the three flags; false (after "A cPickup tábla nincs
    // nyitva!") when there is no shipment row to edit: no form then.
    bool open(bool uj_csomag, bool visszaru_tiltas, bool kp);
    // Closes what the opening opened: the party cursors, cCourier and
    // deliverycourier. Buffered edits that no save committed are dropped, so
    // that the caller's closing of cPickup writes nothing of them.
    void close();

    waybill_fields &fields() { return fields_; }
    const waybill_fields &fields() const { return fields_; }
    // The state of every control by its object name, as the access rules give it now.
    std::map<QString, control_state> states() const;
    // The control names, in the order of the screen.
    static const std::vector<QString> &control_names();

    // A field of the shipment row as buffered (the bound controls show these).
    core::Value row_value(const char *column) const;
    core::Cursor *shipment() const;

    // Form state.
    bool pUjCsomag = false;
    bool visszarutiltas = false;
    bool kp = false;
    int customerid = 0;
    bool zub = false;
    int courierid = 0;
    int orig_courierid = 0;
    bool consigneestored = false;
    int consigneeid = 0;
    bool shipperstored = false;
    int shipperid = 0;
    bool third_partystored = false;
    int third_partyid = 0;
    int shipper_postal_code = 0;
    int szerzodott_partner_id = 0;
    core::Value szamlaszam;
    bool saved = false;
    struct change_marks {
        bool pickup_courier_changed = false;
        bool delivery_courier_changed = false;
        bool pickupdate_changed = false;
        bool deliverydate_changed = false;
        bool transportation_cost_changed = false;
        bool ogkiszallitas_changed = false;
        bool receiver_changed = false;
        bool receive_date_changed = false;
    } marks;

    // The shipment had an invoice at opening or got one from the invoice button;
    // the fee stays locked while it has.
    bool invoiced() const { return invoiced_; }
    void set_invoiced(bool on) { invoiced_ = on; }

    // A party's address row loaded into its cursor by key, its fields filled and
    // the party marked chosen. At the opening the consignee's and the shipper's
    // contact is the shipment's own when it has one.
    void load_party(party_book book, int id, bool at_opening = false);

    // The party buttons of the three books: "Keresés" opens the address-book
    // chooser (the address entry instead when the book is empty), "Új" the
    // address entry, "Ügyfélből" copies a chosen customer into the book (not
    // for the shipper). A chosen or created address is loaded; a consignee
    // fills the billing data and sends the focus to the packs, a shipper sets
    // the pickup courier and depot group of its postal code. A cancel or a
    // failed creation changes nothing. Returns where the focus goes.
    focus_target party_find(party_book book);
    focus_target party_new(party_book book);
    focus_target party_copy(party_book book);
    // The chooser beside "Szerződött partner:": its name and key.
    void partner_find();
    // A click on the title "Címzett számlázási adatai": the loaded consignee's billing data.
    void billing_from_consignee();
    // A new address of the book from a customer's values, owned by `owner`;
    // its key, or -1 after the server's message.
    int cim_felvetel(party_book book, const core::Value &name, const core::Value &contact, const core::Value &city,
                     const core::Value &postal_code, const core::Value &street, const core::Value &phone,
                     const core::Value &fax, const core::Value &mobile, const core::Value &email, int owner);

    // The screens behind the party buttons; the form sets them, tests script them.
    // The chooser: a key, -1 when cancelled, nullopt when the customer has no address in the book.
    std::function<std::optional<int>(party_book book, int customer_id)> address_chooser;
    // The entry for a new address: its key, or -1.
    std::function<int(party_book book, int customer_id)> address_entry;
    // The customer chooser: a customer_id, or -1.
    std::function<int()> customer_chooser;

    // What the user did.
    void cost_bearer_clicked(int which);   // 0 "Feladó", 1 "Címzett", 2 "Harmadik fél", 3 "Szerződött partner:"
    void cod_amount_typed(const core::Value &amount);
    void dimension_typed(int axis, const core::Value &cm);  // 0 length, 1 width, 2 height
    void dweight_typed(const core::Value &kg);
    void shipment_type_chosen(int type);
    void service_chosen(int service);
    void fee_typed(const core::Value &fee);
    void fix_clicked(bool on);
    void pickup_courier_chosen(const core::Value &courier_id);
    void delivery_courier_chosen(const core::Value &courier_id);
    void pickup_date_typed(const QDate &d);
    void delivery_date_typed(const QDate &d);
    void receiver_typed(const QString &text);
    void receiver_date_typed(const core::Value &when);
    void replacement_receiver_typed(const QString &text);
    void replacement_receiver_date_typed(const core::Value &when);
    // "Mai dátum" beside the receipt date and beside the replacement's.
    void mai_datum();
    void csere_mai_datum();

    // The dimensional weight of the dimensions: length × width × height divided
    // by the divisor, one decimal; null when the divisor is 0 or empty.
    static core::Value dsuly(const core::Value &x, const core::Value &y, const core::Value &z, const core::Decimal &divisor);

    // The customers that may use service 15.
    static bool may_use_service_15(int customer_id);

    // The save; `saved` tells whether the row was committed. A refused check
    // leaves its focus in focus().
    void mentes();
    focus_target focus() const { return focus_; }
    // The control that focus_target::text_box means.
    const char *focus_box() const { return focus_box_; }
    // "Mentés és bezárás" (also Esc): true when the form is to close.
    bool mentes_es_bezaras();
    // "Fuvarlevél nyomtatás".
    void nyomtatas();
    // "Számítás": 1 into the fee, the save, then the server's fee of the saved
    // shipment into the field; the next save stores it.
    void fuvardij_szamitas();
    // "Számla nyomtatás": the save, then the shipment's one-line cash invoice
    // issued or found, linked, printed and recorded; the fee locked afterwards.
    void szamla_nyomtatas();
    // The user ticked or unticked "Számlázva" (level 3 and above): a tick
    // without a remembered number asks for one and checks that it exists.
    void szamlazva_clicked(bool on);
    // The input box of the invoice number (prompt, title); an empty answer is
    // none. The form asks through InputForm; tests replace it.
    std::function<QString(const QString &prompt, const QString &title)> ask_invoice_number;
    // The window's own close command: refused while the last save failed or none ran.
    bool may_close() const { return saved; }

    // The waybill print on the loaded cursors; tests replace it.
    std::function<void(const QString &tracking_number)> print_waybill;

private:
    bool checks();
    // Every typed text against the column it is written to (length, NUL).
    bool texts_fit();
    bool refuse(const QString &text, focus_target f);
    bool move_pickup_courier(QString &failure);
    bool record(int code, QString &failure);
    bool record_events(QString &failure);
    void write_columns();
    bool write_fee(QString &failure);
    bool write_invoice_link(QString &failure);
    bool write_shipper(QString &failure);
    void write_back_addresses();
    bool commit_shipment(QString &failure);
    void after_commit();
    void restore_row(const std::vector<core::Value> &values, const std::vector<core::Value> &loaded);
    void put(const char *column, const core::Value &v);
    void open_couriers();
    QString partner_name_of(int customer_id);
    void take_party(party_book book, int id, bool one_line_billing);
    void reopen_party_cursor(party_book book);
    core::Value courier_depot(const QString &alias, const core::Value &courier_id) const;

    services::catables &ca_;
    waybill_fields fields_;
    waybill_fields shown_;   // the fields as the row last stood on the server: a save writes what differs
    int shown_partner_id_ = 0;
    bool invoiced_ = false;
    core::Value linked_;  // the invoice link as the server row holds it since the opening or the last save
    bool has_receiver_ = false;
    bool locked_ = false;
    bool opened_ = false;
    focus_target focus_ = focus_target::unchanged;
    const char *focus_box_ = "";
};

} // namespace waybills
