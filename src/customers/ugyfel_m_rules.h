#pragma once

#include "core/cursor.h"
#include "core/value.h"
#include "customers/postal_code_assist.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>

namespace services {
class catables;
}

namespace customers {

// The seven day boxes of a day mask, Monday first.
using day_boxes = std::array<bool, 7>;
// Bit 1 for Monday up to bit 7 for Sunday; bit 0 stays clear (Monday and Sunday: 130).
int day_mask(const day_boxes &days);
// The boxes of a stored mask; null gives no day.
day_boxes days_of_mask(const core::Value &mask);

// The rules of the customer editor (the form ugyfel_m): the values of its pages,
// the mapping of each to its customer column, the opening, the checks, the
// approvals, the copy buttons, the geocoding of the head office and the save.
// No widget in it; the form shows field() and reports the user's changes.
class ugyfel_m_rules {
public:
    enum class save_result {
        saved,         // vissza holds the customer: the editor closes
        name_missing,  // told; the focus goes to the name
        too_long,      // told; the focus goes to the box of refused_column()
        stayed,        // told; the editor stays open with what was typed
    };
    // What the map image beside the coordinates holds.
    enum class map_state { empty, placeholder, picture };

    explicit ugyfel_m_rules(services::catables &ca);
    ~ugyfel_m_rules();
    ugyfel_m_rules(const ugyfel_m_rules &) = delete;
    ugyfel_m_rules &operator=(const ugyfel_m_rules &) = delete;

    // The opening: with `ukod` that customer, without it a new one. False after
    // a message when `ukod` names no customer (the form is not to be shown then);
    // a failed load ends the program through the facade and gives false as well.
    bool open(std::optional<int> ukod);

    const QString &caption() const { return caption_; }
    bool modositas() const { return modositas_; }
    int customer_id() const { return customer_id_; }
    int vissza() const { return vissza_; }
    const QString &status() const { return status_; }
    // The captions of "Számlázás típusa:", one per invoice_group_type row in id order.
    const QStringList &invoice_group_options() const { return invoice_groups_; }

    // The postal-code assist of the head office, built for the code at the opening.
    postal_code_assist &assist() { return assist_; }

    // The head office of tab 1, bound to its fields.
    QString nev, telepules, utca_hsz, telefonszam, fax, email, hrsz;
    core::Value irsz;
    core::Value ltd, lng;  // N(12,8)
    bool geokodolva = false;
    // A web-portal user was added while the editor was open: the save sets active.
    bool activate_customer = false;
    day_boxes pickup_days{};    // permament_pickup_days
    day_boxes document_days{};  // document_handling_days

    // Every other column the pages show, by its column name, as its field shows
    // it: texts, whole numbers (null for "nincs megadva"), flags, the number of
    // the chosen option, dates; customer_type_id and q47_waybill as the flag of
    // their box. The columns shown read-only (last_invoice_date, insert_date,
    // inserted_by) are here too.
    const core::Value &field(const QString &column) const;
    // A change that the user made. Texts of number fields become their leading
    // whole number (empty: null), texts of date fields are read as yyyy.mm.dd.
    // False when the value does not fit the field (nothing changes then). Every
    // change of tariff_id brings the warning "A tarifálásba be kell lépned ...".
    bool set_field(const QString &column, const core::Value &v);

    // The cost bearer's check when its field is left: true when it is empty or
    // names one customer; otherwise told, emptied, false (the focus stays).
    bool check_cost_bearer();

    // A click on an approval box (revised, invoice_data_revised,
    // sales_data_revised or online_data_revised), ticking or unticking: the
    // logged-in user and the moment become its approver and date.
    void approval_clicked(const QString &approval_column, bool ticked);

    // "adatok másolása az előző lapról" of tab 2 to 5: the nine values of the
    // tab before into this tab's address block, blanks included.
    void copy_block(int tab);
    // The column prefix of a tab's address block ("invoice_" ... "invoicewaybill_").
    static QString block_prefix(int tab);
    static const std::array<const char *, 9> &block_suffixes();

    // "Geokódolás": the head office to coordinates, the formatted address and
    // the map file. A failure keeps the coordinates and says nothing.
    void geocode();
    // The address as sent: postal code, blank, city, ", ", street, accents removed.
    QString geocoding_address() const;
    const QString &address_label() const { return address_label_; }
    const QString &coordinate_label() const { return coordinate_label_; }
    map_state map() const { return map_; }
    // "felado.png" in the folder that TEMP names (the system's temporary folder without it).
    static QString map_file();

    // "Mentés".
    save_result save();
    // The head-office column whose text the last save refused as too long.
    const QString &refused_column() const { return refused_column_; }
    // What insert_customer's text parameters take (the columns take more).
    static constexpr int procedure_width = 50;
    // The rows read back when the new customer's id did not come back (a plain table view).
    std::function<void(core::Cursor &rows)> show_rows;

    // The editor's end, however it closes: the assist's values and the cursors
    // the editor uses are released, whoever opened them.
    void close();

private:
    struct column_rule;
    static const std::vector<column_rule> &rules();
    static const column_rule *rule_of(const QString &column);
    void load_invoice_groups();
    void new_values();
    bool load_customer(int ukod);
    void load_row(const core::Cursor &c);
    void postal_code_present();
    // The head office and the contact against their columns and, for a new
    // customer, against the procedure's parameters; false after the message.
    bool head_office_fits();
    int insert_customer();
    // Sets every written column on the current cCustomer row; false after the box.
    bool fill_row(core::Cursor &c);
    bool write_back(core::Cursor &c);
    void refused(const QString &server_text);
    core::Cursor *customer_cursor() const;

    services::catables &ca_;
    postal_code_assist assist_;
    QString caption_;
    QString status_;
    bool modositas_ = false;
    int customer_id_ = 0;
    int vissza_ = -1;
    QStringList invoice_groups_;
    std::map<QString, core::Value> fields_;
    QString address_label_;
    QString refused_column_;
    QString coordinate_label_;
    map_state map_ = map_state::empty;
};

} // namespace customers
