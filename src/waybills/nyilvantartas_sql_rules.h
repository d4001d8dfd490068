#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace services {
class catables;
}

namespace waybills {

// The rules of the shipment register "Küldemény nyilvántartás": the list of a
// period, of a number search or of the deleted waybills of a number, the last
// load's arguments (every reload after an action repeats them), the searches in
// the list, the button states, the current shipment's detail pages and
// "Adatszerkesztés". No widget here: the form shows what these hold.
//
// The list cursor is cpickups (the facade's) in the period and number views and
// a plain cursor of the same name in the deleted-waybill view; its record
// pointer is the register's current row.
class nyilvantartas_sql_rules {
public:
    enum class view { period, number, deleted };
    // The pages, in their order.
    enum class page { nyilvantartas = 0, csomagok, csomagtortenet, szamlatortenet, esemenyek, ertesitesek, terkep };

    explicit nyilvantartas_sql_rules(services::catables &ca);
    ~nyilvantartas_sql_rules();
    nyilvantartas_sql_rules(const nyilvantartas_sql_rules &) = delete;
    nyilvantartas_sql_rules &operator=(const nyilvantartas_sql_rules &) = delete;

    // The opening with pFuvarlevelszam: a text searches that number (trimmed),
    // anything else opens the period list. Runs the row change.
    void open(const core::Value &pFuvarlevelszam);
    // The unloading: every cursor of the register closed. An error there is
    // told ("Hiba történt az ablak bezárásakor!") and ends the program; false then.
    bool close();

    // Told after every load, before the row change: the list cursor was
    // replaced (or is gone) and the grid is to be built anew.
    std::function<void()> list_reloaded;
    // The waybill data form on the current row of cPickup, with its three flags
    // (new package, returns barred, pays cash); the form sets it with itself as
    // the parent, tests replace it.
    std::function<void(bool uj_csomag, bool visszaru_tiltas, bool kp)> open_waybill_form;
    // The shown rows of the list, as record numbers in the grid's order and
    // filters; without it, the cursor's rows in their order (and the
    // exchange-only restriction when it is in force).
    std::function<std::vector<int>()> present_rows;

    // ---- The list
    core::Cursor *list() const;
    view current_view() const { return view_; }
    // The number the register was opened with; "" for the period list.
    const QString &fuvarlevelszam() const { return fuvarlevelszam_; }
    // The current row's pickup_id; 0 without a current row.
    int current_pickup_id() const;
    // Makes the row of that shipment current; false (the pointer unchanged) when it is not listed.
    bool select_pickup(int pickup_id);
    // The shipment of the row after the current one in the present order; 0 when it is the last.
    int following_pickup_id() const;
    // Loads the list again with the arguments of its last load, in its view,
    // and makes that shipment current (the first row when it is gone, no row for 0);
    // then the row change. The corrections' reload.
    void reload(int pickup_id);

    struct column {
        const char *field;
        const char *header;
    };
    // The twenty list columns in their order.
    static const std::vector<column> &columns();
    // What the list loads for every row: the grid's columns and those the rules
    // read for each row (the looks, the exchange filter, the searches, the key).
    // The current row's other columns are read by key when it becomes current.
    static const std::vector<QString> &list_columns();
    // The fourth column's width after the fit.
    static constexpr int fourth_column_width = 68;
    // The characters the map page's sender box takes (an address, no column).
    static constexpr int max_map_address = 255;

    // The three looks of a row.
    enum class arrival { not_arrived, incomplete, complete };
    struct row_look {
        QColor foreground;
        QColor background;
    };
    static arrival arrival_state(const core::Cursor &c, int recno);
    static row_look look(arrival a);
    // The same rule with the cursor's columns looked up once, for a grid.
    static std::function<row_look(const core::Cursor &, int)> look_rule(const core::Cursor &c);

    // ---- "Szűrés"
    QDate from() const { return from_; }
    QDate until() const { return until_; }
    // Refused (false, nothing changes) when the period would cross.
    bool set_from(QDate d);
    bool set_until(QDate d);
    bool active_only = true;        // "Csak az aktív küldemények kellenek"
    bool replacements_only = false; // "Csak a cserecsomagos küldemények kellenek"
    // The exchange-only restriction that the last "Frissítés" put on the list.
    bool restricted() const { return last_.restricted; }
    static bool is_replacement(const core::Cursor &c, int recno);

    // The number box on Enter: the text it shows afterwards ("_" and what
    // follows cut off). An empty box does nothing; a number longer than the
    // column is refused with a message and searches nothing.
    QString number_entered(const QString &box_text);
    // "Frissítés".
    void frissites();

    // ---- "Keresés:" and "Következő"; the status texts they leave.
    bool search(const QString &text);
    bool search_next();
    const QString &search_status() const { return search_status_; }
    const QString &last_search() const { return last_search_; }

    // ---- Buttons, by the form's object names.
    static const std::vector<QString> &button_names();
    bool enabled(const QString &button) const;
    const std::map<QString, bool> &button_states() const { return buttons_; }

    // ---- The row change: the detail boxes and page 1 of the current row, and the button states.
    void row_changed();
    struct details {
        std::map<QString, QString> texts;    // value boxes by object name
        std::map<QString, bool> ticks;       // check boxes and options by object name
        std::map<QString, QString> tooltips; // tooltips that follow the row
        QString pallet_caption = QStringLiteral("Raklapos");
        QString ids;                         // "id: …, ügyfél id: …, költségviselő id: …"
        bool fee_shown = true;               // not to level 1
        QString text(const QString &name) const;
        bool ticked(const QString &name) const;
    };
    const details &detail() const { return details_; }
    // The last row change found a current row among the shown ones.
    bool row_shown() const { return row_shown_; }
    // The check boxes of "Kiegészítő szolgáltatások, egyéb", in their order.
    struct option_box {
        const char *name;
        const char *caption;
        const char *column;  // nullptr: set by its own rule
    };
    static const std::vector<option_box> &option_boxes();

    // ---- Pages 2 to 7: loaded when turned to and on each row change while active.
    page active_page = page::nyilvantartas;
    // Loads the active page (nothing for page 1).
    void load_active_page();
    // Page 2: cpackage with the shipment's packages.
    void load_packages();
    // Page 3: the history text.
    QString history_text();
    const QString &history() const { return history_; }
    // Page 4: cinvoice_detail with the lines of the shipment's invoice; closed without one.
    void load_invoice_lines();
    // Page 5: cPackage_History with the shipment's events.
    void load_events();
    // The labels of page 5's columns, by the query's column names.
    static const std::vector<column> &event_columns();
    // Page 6: cNotification_History with the shipment's notices, latest first.
    void load_notices();
    // The cursor a page shows; nullptr when not loaded.
    core::Cursor *page_cursor(page p) const;

    // Page 7.
    struct map_view {
        QString sender, sender_tooltip, consignee, consignee_tooltip;
        QString sender_coordinates, consignee_coordinates;
        QString sender_picture, consignee_picture;  // the map files; empty: the placeholder
        QString straight_distance, road_distance, time;
    };
    void load_map();
    // "Lekérdez": the road distance from the sender to the consignee.
    void lekerdez();
    // The double click on the sender's map: the text now in "Feladó:" geocoded again.
    void geocode_sender_again(const QString &typed);
    const map_view &map() const { return map_; }
    // Where the map pictures go: the temporary folder.
    static QString map_file(const char *name);

    // ---- "Adatszerkesztés": the row in cPickup, the waybill data form, then
    // the list reloaded with the same shipment current.
    void adatszerkesztes();

    // The view's base state (the opening, "Frissítés"); public for the corrections.
    void set_base_state();

    // ---- The corrections of the current shipment's handling. Each asks first
    // and runs as one unit of work: the row's commit, its event and the commands
    // that go with it stand or fall together. cPickup is closed after each.
    // The customer chooser of "Feladó csere" (the chosen customer_id, -1 or 0
    // for none); tests replace it.
    std::function<int()> choose_customer;
    void felado_csere();
    void visszairas_torlese();
    void felvevo_futar_torlese();
    void kiszallito_futar_torlese();
    void atadas_torlese();
    void vv_torlese();
    // false when the first question was answered No: nothing more happens, not
    // even the focus rule.
    bool vegleg_torles();

    // "Kivételek": the exceptions form of the current shipment, with the
    // couriers that may be chosen loaded for it and closed afterwards; then the
    // list is reloaded on the same shipment. The form is the caller's to set.
    std::function<void(int pickup_id)> open_exceptions;
    bool kivetelek_enabled() const;
    void kivetelek();

private:
    struct load_args {
        view kind = view::period;
        QString from_text, until_text;
        bool active = true;
        bool restricted = false;
        QString number;
    };
    void close_lists();
    void load(const load_args &a);
    void load_period(bool restricted);
    bool load_number(const QString &number);
    bool load_deleted(const QString &number);
    std::vector<int> rows_in_order() const;
    int position_of_current(const std::vector<int> &rows) const;
    int find_from(const std::vector<int> &rows, int start) const;
    bool found(int recno);
    void set_row_states();
    void fill_details();
    bool current_row_shown() const;
    void empty_pages();
    QString sender_address() const;
    QString consignee_address() const;
    core::Value current(const char *column) const;
    // The corrections' steps. A step may put its own failure text in its second argument.
    using row_change = std::function<void(core::Cursor &row)>;
    using row_step = std::function<bool(core::Cursor &row, QString &failure)>;
    bool correct_row(int pickup_id, const row_change &change, const row_step &then, bool through_table_update = false);
    core::Cursor *open_row(int pickup_id);
    bool commit_row(QString &error);
    void discard_row();
    bool record_event(int pickup_id, int code);

    services::catables &ca_;
    view view_ = view::period;
    QString fuvarlevelszam_;
    QDate from_, until_;
    load_args last_;
    QString last_search_;
    QString search_status_;
    std::map<QString, bool> buttons_;
    details details_;
    QString history_;
    bool row_shown_ = false;
    map_view map_;
};

} // namespace waybills
