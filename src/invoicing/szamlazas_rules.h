#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace services {
class catables;
}

namespace invoicing {

struct uj_szamla;
enum class szamla_nyomtatas_vege;

// The buyer's postal address block, as "Vevő kiválasztása" shows it.
struct vevo_adatok {
    QString nev, varos, utca, telefon, fax, email, mobil;
};

// The manual-item fields ("Megnevezés:", "SZJ szám: ", "Mért.egys.:",
// "Egységár:", "Mennyiség:") as typed; the extra cost line is made of them.
struct tetel_mezok {
    QString megnevezes, szj, me, egysegar, mennyiseg;
};

// Net, VAT and gross of one computed line.
struct sor_osszegek {
    core::Decimal netto, afa, brutto;
};

// The rules of "Számlázás": the buyer with the invoice settings derived from
// it, the work list tmpFuvarlevelszamok (adding, querying, removing, viewing,
// consolidating) and the totals with the surcharge rows, the extra cost line
// and VAT. No widget: the form shows this state and calls these steps; the
// issue of the invoice reads the same state.
class szamlazas_rules {
public:
    explicit szamlazas_rules(services::catables &ca);
    ~szamlazas_rules();
    szamlazas_rules(const szamlazas_rules &) = delete;
    szamlazas_rules &operator=(const szamlazas_rules &) = delete;

    // The opening's access check: a depot user (level 1) gets
    // "Ehhez nincs jogosultsága!" and false.
    static bool may_open();

    // The values of a fresh run: the write-back period from the first day of the
    // current month to today, the invoice-waybill date the next working day,
    // percentages empty, performance date today, the standard VAT rate.
    void open();
    // Closing: drops the work list and the item list, the VAT table back in its normal mode.
    void close();

    // The buyer.
    void forget_buyer();
    // Takes the customer of that code as the buyer with its business line,
    // payment terms, invoicing name and address and tariff group; false after
    // a message when it cannot be loaded.
    bool take_buyer(int customer_id);

    int customerid = 0;
    bool customerstored = false;
    bool zub = false;
    bool azonnali = false;
    int customer_postal_code = 0;
    int customer_payment_type = 2;
    bool kp = false;
    int haladek = 0;
    QDate fizhatido;
    QDate teljesites;
    QString customer_financial_name, customer_financial_address, customer_vat;
    int tariffid = 0;
    int consignee_id = -1;
    int row_id = -1;
    core::Value invoice_id, virtual_pickup_id;
    vevo_adatok vevo;
    QString tarifa_felirat;  // lblInfo1
    bool akcios = false;     // the warning image of a promotional-tariff buyer
    QString statusz;         // the status bar: invoicing name and address

    // The run's dates and the invoice's settings.
    QDate visszairas_tol, visszairas_ig;  // "Visszaírás intervalluma:"
    QDate fuvarlevel_datum;               // "Dátum:" of "Fuvarlevél létrehozása"
    bool fuvarlevel_letrehozasa = false;  // "Fuvarlevél létrehozása"
    QString megjegyzes;                   // "Megjegyzés:", the invoice's note

    // The work list.
    core::Cursor *munkalista() const { return work_.get(); }
    // Called with the new list when one is created and with nullptr just
    // before the list goes away, so that a grid can follow.
    std::function<void(core::Cursor *)> munkalista_csere;

    // Enter in "Új:": one waybill number, or a parcel identifier, typed or
    // scanned. False when the step ended early (nothing typed, an unknown
    // number, the typed items kept): the box keeps its text then.
    bool add_waybill(const QString &typed);
    // "Lekérdezés": the buyer's written-back, uninvoiced shipments of the
    // write-back period, through the add step in the server's order.
    void query_period();
    // "Eltávolít": the row of that record number (a surcharge row too).
    void remove_row(int recno);
    // Drops the list: list and summary cleared, "Konszolidálás" enabled.
    void drop_work_list();
    // "Tételek adatai" on the screen: the list takes the receiver-date and consignee order.
    void order_for_viewing();
    // "Tételek adatai" into a spreadsheet: every column; false after the message.
    bool export_work_list(const QString &path);

    QString lblTeljesites;  // "Teljesítés időszaka: ..."

    // Issuing. "Nyomtatás előtt képernyőn jelenítse meg a számlát".
    bool elonezet = false;
    // "A számla nyomtatása": the work list becomes an invoice in one unit of
    // work, printed after the commit; true when the invoice was issued.
    bool szamla_nyomtatasa();
    // The invoice waybill of "Fuvarlevél létrehozása", once the invoice is
    // issued: true when the waybill was made. Unset: none is made.
    std::function<bool(const core::Value &invoice_id)> szamlazasi_fuvarlevel;
    // The number of the last invoice issued here (null: none yet).
    core::Value kiallitott_szamla;
    // The invoice waybill of the issued invoice number, for the buyer's
    // invoice-waybill consignee; the default of szamlazasi_fuvarlevel.
    bool fuvarlevelletrehozasa(const QString &number);

    // "  Egyéb számlázási funkciók  ": the invoice of "Számlaszám:" (0 when
    // empty), which each of these steps sets back to 0.
    int szamlaszam = 0;
    // "A számla stornírozása": the invoice cancelled with its reversing
    // document in one unit of work, the document printed after the commit;
    // true when the invoice was reversed.
    bool storno();
    // "Másolat nyomtatása": true when the copy was printed.
    bool masolat_nyomtatasa();
    // "Másolat nyomtatása PDF-be": the file from the save dialog (empty: none chosen).
    bool masolat_pdf(const std::function<QString()> &choose_file);
    // "Számlamelléklet exportálása": the attachment into the chosen .xlsx file, then opened.
    bool melleklet_exportalasa(const std::function<QString()> &choose_file,
                               const std::function<void(const QString &)> &open_file);

    // Typed items (the item list Tetelek).
    core::Cursor *tetelek() const { return items_.get(); }
    // The field a refused "Hozzáad" puts the cursor into, and the note, which
    // a print refuses when it does not fit the invoice (elutasitott_mezo).
    enum class tetel_mezo { nincs, megnevezes, me, szj, mennyiseg, egysegar, megjegyzes };
    // The field that the last print refused (told), nincs when it refused none.
    tetel_mezo elutasitott_mezo = tetel_mezo::nincs;
    // "Hozzáad": the fields of mezok at the item rate; the field to go to
    // (megnevezes after an item was added, nincs when the user kept the work list).
    tetel_mezo hozzaad();
    // "Eltávolít" on the item list: the item of that record number.
    void remove_item(int recno);
    // "Módosító számla nyomtatása" and "Normál számla nyomtatása": the item
    // invoice with the title "MÓDOSÍTÓ SZÁMLA" or "SZÁMLA"; true when issued.
    bool tetel_szamla_nyomtatasa(const QString &title);
    // Called with the new item list when one is created and with nullptr just
    // before it goes away, so that a grid can follow.
    std::function<void(core::Cursor *)> tetelek_csere;
    // The item list, empty, created when the first typed item comes.
    core::Cursor &create_item_list();
    void drop_item_list();
    bool modositoszamla = false;

    // Totals, surcharges and VAT.
    // "Számol".
    void recompute();
    QString txtSzamla;  // the summary box, lines separated by carriage returns

    // The VAT rate (1 to 4) of both selectors, which follow each other.
    int afa_kulcs() const { return afa_kulcs_; }
    void set_afa_kulcs(int rate);
    // The caption of a rate in the VAT table ("27%") and its fraction (0.27).
    static QString afa_felirat(int rate);
    core::Decimal vat_fraction(int rate) const;
    // "BE" (true) and "KI" (false) of "  20%-os ÁFA kulcs  ".
    void set_afa_special(bool on);
    bool afa_special() const { return afa_special_; }

    // "Engedmény:" and "Üzemanyagfelár:"; 0 is the empty spinner.
    void set_engedmeny(const core::Decimal &percent);
    void set_uzemanyagfelar(const core::Decimal &percent);
    const core::Decimal &engedmeny() const { return engedmeny_; }
    const core::Decimal &uzemanyagfelar() const { return uzemanyagfelar_; }
    bool kedvezmeny = false;
    bool uzemanyag = false;

    // "Extra költségsor".
    void set_extra_koltsegsor(bool on);
    bool extra_koltsegsor() const { return extra_; }
    tetel_mezok mezok;
    // The extra cost line at the VAT rate; none when a field cannot be computed.
    std::optional<sor_osszegek> extra_line() const;

    core::Decimal netto, afa, afa1, afa2, afa3, brutto, total;
    int tetel = 0;

    // Consolidation.
    void konszolidalas();
    bool konszolidalhato = false;
    bool konszolidalas_enabled = true;
    QString txtKonsz;

    // For development.
    // The fixed waybill numbers of "Teszt adatok".
    static const QStringList &teszt_fuvarlevelek();
    // "Fuvarlevelei": the buyer's last 100 waybill numbers, newest first.
    QStringList last_waybills();

private:
    bool items_may_go();
    // The note against the invoice's column: false after the message, the note named.
    bool note_fits();
    // False when the work list is full and the shipment was refused for it;
    // `more_follow`: the query goes on after it, which the message says it does not.
    bool take_shipment(const core::Cursor &shipment, bool more_follow = false);
    void after_add();
    void update_period_label();
    void bring_surcharge_rows_in_line();
    int find_surcharge_row(bool discount) const;
    void add_surcharge_row(bool discount);
    void replace_work_list(std::unique_ptr<core::Cursor> list);
    bool issue(uj_szamla &szamla, const QString &title);
    bool work_list_invoice(uj_szamla &szamla);
    // The header of "Számlaszám:" loaded afresh, null after "Ismeretlen számlaszám!".
    core::Cursor *load_invoice();
    // The lines of the loaded invoice; null when it has none.
    core::Cursor *load_lines();
    // The loaded invoice printed as a copy: a special invoice with its stored title.
    szamla_nyomtatas_vege print_copy(bool to_pdf, const QString &pdf);
    void item_invoice(uj_szamla &szamla);

    services::catables &ca_;
    std::unique_ptr<core::Cursor> work_;
    std::unique_ptr<core::Cursor> items_;
    int items_held_ = 0;  // items added since the list was made, removed ones included
    int rows_held_ = 0;  // rows the work list has held, removed and surcharge rows included
    // The invoice number each listed shipment had when it was listed (by pickup_id).
    std::map<std::int64_t, core::Value> listed_invoice_;
    int afa_kulcs_ = 3;
    bool afa_special_ = false;
    core::Decimal engedmeny_{0, 2};
    core::Decimal uzemanyagfelar_{0, 2};
    bool extra_ = false;
};

} // namespace invoicing
