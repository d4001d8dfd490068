/*
 * Carries one waybill from the open cPickup row into plain fields and back to the database, and
 * decides which controls can be used at which user level. open() fills fields_ from the row and
 * keeps a copy in shown_; the typed, chosen and clicked methods change fields_ or the row and set
 * change marks. mentes() checks the fields, records events for the marks, writes what differs from
 * shown_ and commits in one unit of work. Printing, fee calculation and invoicing save first and
 * stop when saved is false. close() ends an opening and drops what was not committed.
 */
#include "waybills/szallitolevel_adatai_sql_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "waybills/facade_print_tables.h"
#include "waybills/fuvarlevel_nyomtatas.h"
#include "waybills/szamla_generalas.h"

#include <algorithm>
#include <cstring>

namespace waybills {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString shipment_alias = QStringLiteral("cPickup");
const QString courier_alias = QStringLiteral("cCourier");
const QString delivery_courier_alias = QStringLiteral("deliverycourier");
const QString hiba = QStringLiteral("HIBA");
const QString save_failed = QStringLiteral("Nem sikerült a szállítólevél adatainak mentése!");

// The kind decides how states() treats a control. A display box is read-only from the start; on a
// locked waybill buttons and lists are disabled while the rest become read-only; and at level 1 or
// below lists escape the general disabling.
enum class kind { input, display, button, list };

struct control_def {
    QString name;
    kind k;
};

// Builds the object name of a tick's box from its column, so "fixed_cost" becomes
// "chk_fixed_cost". states() also spells out two of these names in full, so a change of the prefix
// has to be made there as well.
QString tick_name(const tick_def &t)
{
    return QStringLiteral("chk_") + QString::fromLatin1(t.column);
}

// The one list of controls, built on first use and then shared by control_names() and states(). A
// control has to be entered here to get a default state and to be reached by the loops that lock
// or disable the whole form.
const std::vector<control_def> &control_defs()
{
    static const std::vector<control_def> defs = [] {
        std::vector<control_def> d;
        auto add = [&](kind k, std::initializer_list<const char *> names) {
            for (const char *n : names)
                d.push_back({QString::fromLatin1(n), k});
        };
        add(kind::display, {"txtCimzettNev", "txtCimzettIrsz", "txtCimzettVaros"});
        add(kind::input, {"txtCimzettUtca", "txtCimzettTelefon", "txtCimzettFax", "txtCimzettEmail", "txtCimzettMobil",
                          "txtCimzettKapcsolat"});
        add(kind::button, {"cmdCimzettKeres", "cmdCimzettUj", "cmdCimzettMasol"});
        add(kind::display, {"txtFeladoNev", "txtFeladoIrsz", "txtFeladoVaros", "txtFeladoUtca"});
        add(kind::input, {"txtFeladoTelefon", "txtFeladoFax", "txtFeladoEmail", "txtFeladoMobil", "txtFeladoKapcsolat"});
        add(kind::button, {"cmdFeladoKeres", "cmdFeladoUj"});
        add(kind::display, {"txtHarmadikNev", "txtHarmadikVaros", "txtHarmadikUtca"});
        add(kind::button, {"cmdHarmadikKeres", "cmdHarmadikUj", "cmdHarmadikMasol"});
        add(kind::input, {"txtSzamlaNev", "edtSzamlaCim"});
        add(kind::input, {"txtDarabszam", "txtSuly", "txtTerfogatsuly", "txtMeretX", "txtMeretY", "txtMeretZ", "txtAruertek",
                          "txtUtanvet"});
        add(kind::display, {"txtMegadottSuly", "txtMegadottTerfogatsuly", "txtTenylegesDarab"});
        add(kind::input, {"optTipus1", "optTipus2", "optTipus3", "txtRaklapDarab"});
        add(kind::display, {"lblEur", "lblEgyedi"});
        add(kind::input, {"txtEur", "txtEgyedi"});
        for (int s = 1; s <= 16; ++s)
            d.push_back({QStringLiteral("optSzolg%1").arg(s), kind::input});
        add(kind::input, {"chkFelado", "chkCimzett", "chkHarmadikFel", "chkPartner"});
        add(kind::display, {"txtPartnerNev"});
        add(kind::button, {"cmdPartnerKeres"});
        add(kind::display, {"lblFuvardij"});
        add(kind::input, {"txtFuvardij"});
        add(kind::button, {"cmdFuvardijSzamitas"});
        // The tick boxes are taken from waybill_ticks(), so a tick added there gets its control
        // name and its state without a second entry here.
        for (const tick_def &t : waybill_ticks())
            d.push_back({tick_name(t), kind::input});
        add(kind::input, {"txtBizonylatszam", "txtMegjegyzes", "txtKoltseghely", "dtpFelvetel"});
        add(kind::display, {"txtFelvetelDatum"});
        add(kind::input, {"txtFelvetelTol", "txtFelvetelIg"});
        add(kind::list, {"cboFelvetelFutar"});
        add(kind::input, {"dtpKiszallitas"});
        add(kind::list, {"cboKiszallitoFutar"});
        add(kind::display, {"txtDepo", "txtFuvarlevelszam"});
        add(kind::input, {"txtKapcsolattarto", "txtAtvevo", "txtAtvetelDatum"});
        add(kind::button, {"cmdMaiDatum"});
        add(kind::input, {"txtCsereAtvevo", "txtCsereAtvetelDatum"});
        add(kind::button, {"cmdCsereMaiDatum"});
        add(kind::display, {"txtCsereVissza"});
        add(kind::input, {"txtVisszaruSzam", "txtVisszaruDb"});
        add(kind::button, {"cmdMentes", "cmdNyomtatas", "cmdSzamlaNyomtatas"});
        return d;
    }();
    return defs;
}

// The row keeps its dates as date and time, while the form's pickers give a bare day. The time
// part is set to 0:00 so that the same day picked twice compares as equal in put().
Value at_midnight(const QDate &d)
{
    return Value(core::wall_clock(d, QTime(0, 0)));
}

// Reads a day from a datetime, a date or a text. A null, a text that cannot be parsed or any other
// type gives an invalid QDate, which the callers test with isValid() before they use it.
QDate date_of(const Value &v)
{
    switch (v.type()) {
    case Value::kind::datetime: return v.as_datetime().date();
    case Value::kind::date: return v.as_date();
    case Value::kind::text: {
        const auto dt = core::parse_datetime(v.as_text());
        return dt ? dt->date() : QDate();
    }
    default: return QDate();
    }
}

QString text_of(const Value &v)
{
    return v.to_text().trimmed();
}

// Turns typed text into what the row stores: trimmed, and null instead of an empty text. A box
// holding only spaces therefore clears its column.
Value text_value(const QString &s)
{
    const QString t = s.trimmed();
    return t.isEmpty() ? Value() : Value(t);
}

bool is_number(const Value &v)
{
    return v.type() == Value::kind::integer || v.type() == Value::kind::decimal;
}

// Null and a text of spaces count as the same "no value". A number 0 is not blank, so same() tells
// 0 from null and a first 0 is still written over an empty column.
bool blank(const Value &v)
{
    return v.is_null() || (v.type() == Value::kind::text && v.as_text().trimmed().isEmpty());
}

// Equal as the row holds them: an empty text is no value, numbers compare by
// value whatever their scale, texts without their padding.
bool same(const Value &a, const Value &b)
{
    // The blank test comes first, so that a null and an empty text are equal and a blank never
    // reaches the number or text comparison. Example: null against "  " gives true, null against
    // "x" gives false.
    if (blank(a) || blank(b))
        return blank(a) && blank(b);
    // An integer 5 and a decimal 5.0 are equal here although their types differ. Without this a
    // value that was only reread with another scale would count as a change and be written.
    if (is_number(a) && is_number(b))
        return a.to_decimal() == b.to_decimal();
    if (a.type() == Value::kind::text && b.type() == Value::kind::text)
        return a.as_text().trimmed() == b.as_text().trimmed();
    // What is left must agree in type as well as in value: a text "5" and a number 5 are
    // different, and so are a date and a datetime of the same day.
    return a.type() == b.type() && a == b;
}

// Tests null before the conversion to a decimal. The save's required-value checks and the choice
// between measured and declared weight both rest on this, so for them 0 and "not given" mean the
// same.
bool zero_or_empty(const Value &v)
{
    return v.is_null() || v.to_decimal().is_zero();
}

// The weights shown with one decimal.
Value one_decimal(const Value &v)
{
    return v.is_null() ? v : Value(v.to_decimal().rounded(1));
}

} // namespace

// The position of a tick in this table is also its index in fields_.ticks and shown_.ticks. The
// two optional values after the column are read_only, which states() applies, and written, which
// decides whether write_columns() stores the tick. The array size must match the number of
// entries, since an entry left empty would have no column name for tick_index() to compare.
const std::array<tick_def, 30> &waybill_ticks()
{
    static const std::array<tick_def, 30> ticks = {{
        {"Időkapus", "delivery_guaranteed"},
        {"Okmány visszaforgatás", "delivery_document_handling"},
        {"Biztosítás", "delivery_insurance"},
        {"Kézbesítés bizalmasan", "delivery_confidential"},
        {"Értesítés", "delivery_notification"},
        {"Visszaáru", "delivery_return", true},
        {"Törékeny", "delivery_fragile"},
        {"Meghiusult árufelvétel", "delivery_pickup_failed"},
        {"Üzemanyagfelár", "delivery_fuel_surcharge"},
        {"Biztosítás plusz", "delivery_insurance_plus"},
        {"Fizetés visszautasítás", "delivery_pay_refused"},
        {"Távoleső felár", "delivery_distance_surcharge"},
        {"Email", "delivery_email_notification"},
        {"SMS", "delivery_sms_notification"},
        {"Csomagolási díj", "delivery_improper_packaging"},
        {"Végleg vissza", "delivery_final_return", true},
        {"Élő vissza", "delivery_live_return", true},
        {"Cserecsomag", "delivery_replacement_shipment"},
        {"Tételes kézbesítés", "delivery_one_by_one"},
        {"Beszedett utánvét", "delivery_pay_at_delivery"},
        {"Árufelvétel", "delivery_pickup_request"},
        {"Csereraklap", "delivery_pallet_replacement"},
        {"Nagyáruházi", "delivery_mall"},
        {"Tgk1", "delivery_truck1", true},
        {"Tgk2", "delivery_truck2", true},
        {"Fix", "fixed_cost"},
        {"Rejtett fel.", "shipper_hidden"},
        {"Online", "online", true, false},
        // the invoice link and its consolidation go with the invoice step of the save
        {"Számlázva", "szamlazva", false, false},
        {"Konszolid.", "invoice_is_consolidated", false, false},
    }};
    return ticks;
}

// Finds a tick's index by its column name, so that code elsewhere does not depend on the order of
// the table. A name that is not in the table throws instead of returning a false index.
int tick_index(const char *column)
{
    const auto &t = waybill_ticks();
    for (size_t i = 0; i < t.size(); ++i)
        if (std::strcmp(t[i].column, column) == 0)
            return static_cast<int>(i);
    throw std::logic_error(std::string("no tick for ") + column);
}

namespace {
// These are worked out while the program starts, so a column renamed in the table but not here
// throws before any form is opened. The table is a static inside its function and is therefore
// built in time for these calls.
const int tick_final_return = tick_index("delivery_final_return");
const int tick_cod_collected = tick_index("delivery_pay_at_delivery");
const int tick_fixed = tick_index("fixed_cost");
const int tick_invoiced = tick_index("szamlazva");
const int tick_consolidated = tick_index("invoice_is_consolidated");
} // namespace

szallitolevel_adatai_sql_rules::szallitolevel_adatai_sql_rules(services::catables &ca) : ca_(ca)
{
    // The default printing, held in a replaceable function so that nyomtatas() does not depend on
    // the printer code. The tables object is declared first because the print object works on it
    // until the call ends.
    print_waybill = [this](const QString &number) {
        facade_print_tables tables(ca_);
        fuvarlevel_nyomtatas print(tables);
        print(false, number);
    };
}

szallitolevel_adatai_sql_rules::~szallitolevel_adatai_sql_rules() = default;

const std::vector<QString> &szallitolevel_adatai_sql_rules::control_names()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        for (const control_def &d : control_defs())
            n.push_back(d.name);
        return n;
    }();
    return names;
}

// Looks the cursor up afresh on each call instead of keeping a pointer, since the cursor belongs
// to the session and not to this object. A cursor standing at its end counts as no shipment, so
// callers need only one null test.
core::Cursor *szallitolevel_adatai_sql_rules::shipment() const
{
    core::Cursor *c = ca_.session().find(shipment_alias);
    return c && !c->eof() ? c : nullptr;
}

// Gives null when there is no shipment row, so a caller cannot tell a missing row from an empty
// column. Methods for which that matters test shipment() themselves first.
Value szallitolevel_adatai_sql_rules::row_value(const char *column) const
{
    core::Cursor *c = shipment();
    return c ? c->get(QString::fromLatin1(column)) : Value();
}

// The single gate through which edits reach the row. An equal value is not set again, so the
// column does not count as changed and the compared commit has nothing to check or write for it.
// Without a shipment row the call does nothing.
void szallitolevel_adatai_sql_rules::put(const char *column, const Value &v)
{
    core::Cursor *c = shipment();
    const QString name = QString::fromLatin1(column);
    if (c && !same(c->get(name), v))
        c->set(name, v);
}

// Service 15 is open only to the customers listed in the program globals; with an empty list
// nobody may use it. checks() applies this at the save, not when the service is chosen.
bool szallitolevel_adatai_sql_rules::may_use_service_15(int customer_id)
{
    const auto &allowed = services::globals().quv_customers;
    return std::find(allowed.begin(), allowed.end(), customer_id) != allowed.end();
}

// Volume divided by the divisor, with one decimal. Example: 60 x 40 x 50 is 120000, and with a
// divisor of 6000 the result is 20.0. A divisor of 0 gives null, which dimension_typed() takes as
// "leave the weight alone".
Value szallitolevel_adatai_sql_rules::dsuly(const Value &x, const Value &y, const Value &z, const core::Decimal &divisor)
{
    if (divisor.is_zero())
        return {};
    const core::Decimal volume = x.to_decimal() * y.to_decimal() * z.to_decimal();
    return Value(volume.divided(divisor, 1));
}

QString szallitolevel_adatai_sql_rules::partner_name_of(int customer_id)
{
    auto find_in = [customer_id](core::Cursor *c) -> QString {
        if (!c)
            return {};
        for (int r : c->visible_rows())
            if (c->value(r, c->column_index(QStringLiteral("customer_id"))).to_int(-1) == customer_id)
                return text_of(c->value(r, c->column_index(QStringLiteral("name"))));
        return {};
    };
    // A customer cursor that is already open belongs to someone else: it is searched as it is and
    // left open, even when it does not hold this customer and the name comes back empty. Only a
    // cursor opened here is closed again.
    if (core::Cursor *open = ca_.session().find(QStringLiteral("cCustomer")))
        return find_in(open);
    ca_.open_customer(db::filter("where customer_id = ?", {Value(customer_id)}));
    const QString name = find_in(ca_.session().find(QStringLiteral("cCustomer")));
    ca_.close_customer();
    return name;
}

// Replaces one party completely: its cursor is reopened on the single address row, its id and
// stored flag are set, and its fields are filled from that row. The cursor stays open afterwards
// because write_back_addresses() later saves the edited address through it.
void szallitolevel_adatai_sql_rules::load_party(party_book book, int id, bool at_opening)
{
    QString alias, key;
    party_fields *f = nullptr;
    switch (book) {
    case party_book::consignee:
        ca_.close_consignee();
        ca_.open_consignee(db::filter("where consignee_id = ?", {Value(id)}));
        alias = QStringLiteral("cConsignee");
        key = QStringLiteral("consignee_id");
        f = &fields_.consignee;
        consigneestored = true;
        consigneeid = id;
        break;
    case party_book::shipper:
        ca_.close_shipper();
        ca_.open_shipper(db::filter("where shipper_id = ?", {Value(id)}));
        alias = QStringLiteral("cshipper");
        key = QStringLiteral("shipper_id");
        f = &fields_.shipper;
        shipperstored = true;
        shipperid = id;
        break;
    case party_book::third_party:
        ca_.close_third_party();
        ca_.open_third_party(db::filter("where third_party_id = ?", {Value(id)}));
        alias = QStringLiteral("cthird_party");
        key = QStringLiteral("third_party_id");
        f = &fields_.third_party;
        third_partystored = true;
        third_partyid = id;
        break;
    }
    *f = {};
    // The fields were emptied before this search, so an address that is not found leaves blanks
    // and not the previous party's data. The stored flag is already set by then; for a consignee,
    // checks() still refuses the save because the name is empty.
    core::Cursor *c = ca_.session().find(alias);
    if (!c)
        return;
    c->go_top();
    while (!c->eof() && c->get(key).to_int(-1) != id)
        c->skip();
    if (c->eof())
        return;
    auto t = [c](const char *column) { return text_of(c->get(QString::fromLatin1(column))); };
    f->name = t("name");
    f->city = t("city");
    f->street = t("street");
    // A third party has only name, city and street on the form, so the remaining fields stay
    // empty.
    if (book == party_book::third_party)
        return;
    f->postal_code = t("postal_code");
    f->phone = t("phone");
    f->fax = t("fax");
    f->email = t("email");
    f->mobile = t("mobile_phone");
    f->contact = t("contact");
    // At opening, a contact stored in the waybill itself wins over the one in the address book,
    // because it was given for this shipment. When a party is newly chosen the address book's
    // contact is taken, as the row still holds the contact of the former party.
    if (at_opening) {
        const QString own = text_of(row_value(book == party_book::consignee ? "consignee_contact" : "shipper_contact"));
        if (!own.isEmpty())
            f->contact = own;
    }
}

// A chooser or an entry that was left without a new address may have closed
// the party's cursor or left its list there: the cursor holds the party's one
// row again, so that the save's write-back reaches that row and no other.
void szallitolevel_adatai_sql_rules::reopen_party_cursor(party_book book)
{
    // Closes the cursor in every case and reopens it only when a party is stored. With no party
    // stored the cursor stays closed, and write_back_addresses() then skips that address.
    switch (book) {
    case party_book::consignee:
        ca_.close_consignee();
        if (consigneestored)
            ca_.open_consignee(db::filter("where consignee_id = ?", {Value(consigneeid)}));
        return;
    case party_book::shipper:
        ca_.close_shipper();
        if (shipperstored)
            ca_.open_shipper(db::filter("where shipper_id = ?", {Value(shipperid)}));
        return;
    case party_book::third_party:
        ca_.close_third_party();
        if (third_partystored)
            ca_.open_third_party(db::filter("where third_party_id = ?", {Value(third_partyid)}));
        return;
    }
}

// A chosen (three-line billing address) or a created or copied address (one line).
void szallitolevel_adatai_sql_rules::take_party(party_book book, int id, bool one_line_billing)
{
    // The party is loaded first because the billing text and the pickup courier below are derived
    // from the fields that load_party() fills.
    load_party(book, id);
    if (book == party_book::consignee) {
        const party_fields &c = fields_.consignee;
        fields_.billing_name = c.name.trimmed();
        // For name X, street "Fő utca 1", city Győr and code 9021, the one-line form is "9021
        // Győr, Fő utca 1", while the other form has Győr, the street and 9021 on three lines
        // parted by carriage returns. Earlier billing text is replaced in both cases, whoever
        // pays.
        fields_.billing_address = one_line_billing
                                      ? c.postal_code + u' ' + c.city.trimmed() + QStringLiteral(", ") + c.street
                                      : c.city.trimmed() + u'\r' + c.street + u'\r' + c.postal_code;
    } else if (book == party_book::shipper) {
        // A postal code that is not a whole number becomes 0 here. When the district call reports
        // success, the courier is read back from the row, so courierid agrees with the row while
        // orig_courierid keeps the courier known at opening or at the last recorded change.
        shipper_postal_code = fields_.shipper.postal_code.toInt();
        // The pickup courier follows the pickup place; no change mark, so no event for it.
        if (ca_.FutarKorzetBeallitas(Value(shipper_postal_code)).to_bool())
            courierid = static_cast<int>(row_value("pickup_courier_id").to_int(0));
    }
}

// The chooser has three outcomes: no value means the user asked for a new address and leads to
// party_new(), -1 means nothing was chosen, and any other number is the chosen address. Without a
// chooser installed the result is -1, so nothing changes.
focus_target szallitolevel_adatai_sql_rules::party_find(party_book book)
{
    const std::optional<int> chosen = address_chooser ? address_chooser(book, customerid) : std::optional<int>(-1);
    if (!chosen)
        return party_new(book);
    // Even when nothing was chosen the cursor is put back, since it may have been used for the
    // list meanwhile. After a consignee is chosen the focus goes on to the piece count; for the
    // other parties it stays.
    if (*chosen == -1) {
        reopen_party_cursor(book);
        return focus_target::unchanged;
    }
    take_party(book, *chosen, false);
    return book == party_book::consignee ? focus_target::packs : focus_target::unchanged;
}

// Works like party_find() once an id is known, but the new address gives a one-line billing text.
// With no entry screen, or one that was left without an address, the result is -1 and the old
// party's cursor is restored.
focus_target szallitolevel_adatai_sql_rules::party_new(party_book book)
{
    const int created = address_entry ? address_entry(book, customerid) : -1;
    if (created == -1) {
        reopen_party_cursor(book);
        return focus_target::unchanged;
    }
    take_party(book, created, true);
    return book == party_book::consignee ? focus_target::packs : focus_target::unchanged;
}

// Makes a consignee or third party address out of a customer's record and then takes it like a
// newly entered one. There is no such copy for the shipper. The new address is owned by
// customerid, the waybill's customer, and not by the customer whose data is copied.
focus_target szallitolevel_adatai_sql_rules::party_copy(party_book book)
{
    if (book == party_book::shipper)
        return focus_target::unchanged;
    const int customer = customer_chooser ? customer_chooser() : -1;
    if (customer == -1)
        return focus_target::unchanged;
    // Any open customer cursor is closed first, so that the filtered one holds just the chosen
    // customer. The values are read before it is closed again below; after that the cursor pointer
    // must not be used.
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(customer)}));
    core::Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    const bool found = c && c->count() > 0;
    if (found)
        c->go_top();
    auto get = [&](const char *column) { return found ? c->get(QString::fromLatin1(column)) : Value(); };
    auto text = [&](const char *column) { return text_value(get(column).to_text()); };
    // A value longer than the procedure's parameter is refused by it, never cut here.
    const int key = found ? cim_felvetel(book, text("name"), text("contact"), text("city"), get("postal_code"), text("street"),
                                         text("phone"), text("fax"), text("mobile_phone"), text("email"), customerid)
                          : -1;
    ca_.close_customer();
    // A key of 0 or less means no address was created: the customer was not found or the insert
    // was refused. The party already on the form stays untouched.
    if (key <= 0)
        return focus_target::unchanged;
    take_party(book, key, true);
    return book == party_book::consignee ? focus_target::packs : focus_target::unchanged;
}

int szallitolevel_adatai_sql_rules::cim_felvetel(party_book book, const Value &name, const Value &contact, const Value &city,
                                                  const Value &postal_code, const Value &street, const Value &phone,
                                                  const Value &fax, const Value &mobile, const Value &email, int owner)
{
    // The party book's enum number is passed as the kind of address, so renumbering that enum
    // would file new addresses under another kind.
    return ca_.insert_address(Value(static_cast<int>(book)), Value(owner), name, contact, city, postal_code, street, phone, fax,
                              mobile, email, Value(false), Value(services::globals().now()));
}

// Changes only the partner's id and shown name. The tick that makes the partner pay is set
// separately, and checks() refuses that tick while no partner id is present.
void szallitolevel_adatai_sql_rules::partner_find()
{
    const int customer = customer_chooser ? customer_chooser() : -1;
    if (customer == -1)
        return;
    szerzodott_partner_id = customer;
    fields_.partner_name = partner_name_of(customer);
}

// Copies from the consignee cursor and not from the text boxes, so a street edited on the form but
// not yet saved is not in the billing address. With no consignee, or no row, the billing fields
// stay as they are.
void szallitolevel_adatai_sql_rules::billing_from_consignee()
{
    core::Cursor *c = ca_.session().find(QStringLiteral("cConsignee"));
    if (!consigneestored || !c || c->eof())
        return;
    auto t = [c](const char *column) { return text_of(c->get(QString::fromLatin1(column))); };
    fields_.billing_name = t("name");
    fields_.billing_address = t("city") + u'\r' + t("street") + u'\r' + t("postal_code");
}

// Fills the two courier lists. A user at level 1 or below who has a depot sees only that depot's
// active couriers; without a depot, or at a higher level, all active couriers are listed. A depot
// of spaces counts as none.
void szallitolevel_adatai_sql_rules::open_couriers()
{
    const services::program_globals &g = services::globals();
    ca_.close_courier();
    ca_.session().close(delivery_courier_alias);
    if (g.alk_jog <= 1 && g.alk_depo && !g.alk_depo->trimmed().isEmpty())
        ca_.open_courier(db::filter("where active = 1 and rtrim(depot_group) = ?", {Value(g.alk_depo->trimmed())}));
    else
        ca_.open_courier(db::filter("where active = 1"));
    core::Cursor *c = ca_.session().find(courier_alias);
    if (!c)
        return;
    c->set_order(QStringLiteral("name"));
    c->go_top();
    // The delivery list gets its own copy of the rows, because a cursor has one current position:
    // if both lists shared one, choosing a courier in the first would move the second. The rows
    // are copied after the name order is set, so the copy follows it.
    std::vector<std::vector<Value>> rows;
    for (int r : c->visible_rows()) {
        std::vector<Value> row;
        for (int col = 0; col < c->schema().size(); ++col)
            row.push_back(c->value(r, col));
        rows.push_back(std::move(row));
    }
    core::Cursor &copy = ca_.session().create(delivery_courier_alias, c->schema());
    copy.load(std::move(rows));
    copy.go_top();
}

// Walks through the rows without moving the cursor's current position, which the courier list may
// be showing. A null id, a missing cursor, an unknown courier or a blank depot all give null.
Value szallitolevel_adatai_sql_rules::courier_depot(const QString &alias, const Value &courier_id) const
{
    core::Cursor *c = ca_.session().find(alias);
    if (!c || courier_id.is_null())
        return {};
    const int id_col = c->column_index(QStringLiteral("courier_id"));
    const int depot_col = c->column_index(QStringLiteral("depot_group"));
    for (int r : c->visible_rows())
        if (c->value(r, id_col).to_int(-1) == courier_id.to_int())
            return text_value(c->value(r, depot_col).to_text());
    return {};
}

// Prepares one editing session from the current cPickup row. Missing defaults are written into the
// row, everything shown is copied to fields_, and the copy in shown_ is taken last. Returns false,
// with a message, only when there is no row to edit.
bool szallitolevel_adatai_sql_rules::open(bool uj_csomag, bool visszaru_tiltas, bool kp_)
{
    services::program_globals &g = services::globals();
    pUjCsomag = uj_csomag;
    visszarutiltas = visszaru_tiltas;
    kp = kp_;
    const QDate today = g.today();
    fields_ = {};
    fields_.pickup_date = today;
    fields_.delivery_date = today;

    core::Cursor *c = shipment();
    if (!c) {
        platform::current_messages().box(icon::stop, hiba, QStringLiteral("A cPickup tábla nincs nyitva!"));
        // With no row there is nothing to lose, so saved is set to true. opened_ is not set, which
        // keeps this failed opening from giving close() something to undo.
        saved = true;
        return false;
    }
    auto get = [c](const char *column) { return c->get(QString::fromLatin1(column)); };
    // A stored day outside the pickers' range cannot be shown by them. In that case a warning
    // appears, the picker stays on today, and the row keeps its own date unless the user picks
    // another.
    auto fits = [](const QDate &d) { return d.isValid() && d >= earliest_date() && d <= latest_date(); };

    customerid = static_cast<int>(get("customer_id").to_int(0));
    zub = get("zub").to_bool();
    courierid = orig_courierid = static_cast<int>(get("pickup_courier_id").to_int(0));

    // A missing pickup date becomes today directly in the row and sets no change mark, so no event
    // 22 is recorded for it.
    if (get("pickup_date").is_null()) {
        c->set(QStringLiteral("pickup_date"), at_midnight(today));
    } else if (const QDate d = date_of(get("pickup_date")); fits(d)) {
        fields_.pickup_date = d;
    } else {
        platform::current_messages().warning(hiba, QStringLiteral("A felvételi dátum vezérlő beállítása nem sikerült!"));
    }
    // The date text is read from the row after the default was set. It therefore shows the stored
    // day even where the picker could not take it.
    if (const QDate stored = date_of(get("pickup_date")); stored.isValid())
        fields_.pickup_date_text = stored.toString(QStringLiteral("yyyy.MM.dd")) + u'.';

    // A missing delivery date is treated otherwise than the pickup date: the row stays null and
    // only the mark is set. The next save above level 1 then writes the day in the picker and
    // records event 23, even if the user did not touch it.
    if (get("delivery_date").is_null()) {
        marks.deliverydate_changed = true;
    } else if (const QDate d = date_of(get("delivery_date")); fits(d)) {
        fields_.delivery_date = d;
    } else {
        platform::current_messages().warning(hiba, QStringLiteral("A kiszállítási dátum vezérlő beállítása nem sikerült!"));
    }

    // A row that names no cost bearer is sender-paid; one bearer stays the only one.
    const bool any_bearer = get("expense_incuring_consignee").to_bool() || get("expense_incuring_shipper").to_bool() ||
                            get("expense_incuring_third_party").to_bool() || get("expense_incuring_partner").to_bool();
    // any_bearer was worked out before these nulls are replaced and has to stay that way. Example:
    // four nulls make the shipper true and the others false; a true consignee with a null shipper
    // makes the shipper false. A shipper stored as false is not changed, and checks() then asks
    // for a bearer.
    for (const char *column : {"expense_incuring_consignee", "expense_incuring_third_party", "expense_incuring_partner"})
        if (get(column).is_null())
            c->set(QString::fromLatin1(column), Value(false));
    if (get("expense_incuring_shipper").is_null())
        c->set(QStringLiteral("expense_incuring_shipper"), Value(!any_bearer));
    for (const char *column : {"shipment_value", "shipment_packs", "shipment_weight", "shipment_dweight",
                               "shipment_pay_at_delivery_amount"})
        if (get(column).is_null())
            c->set(QString::fromLatin1(column), Value(0));

    waybill_fields &f = fields_;
    f.packs = get("shipment_packs");
    // The measured weight is shown when there is one, otherwise the declared weight, otherwise
    // zero. Example: measured 0 and declared 12.34 show 12.3; measured 13.08 shows 13.1 whatever
    // was declared.
    auto measured_or_declared = [&](const char *measured, const char *declared) {
        const Value m = get(measured);
        if (!zero_or_empty(m))
            return one_decimal(m);
        const Value d = get(declared);
        return d.is_null() ? Value(core::Decimal(0, 1)) : one_decimal(d);
    };
    f.weight = measured_or_declared("shipment_weight_measured", "shipment_weight");
    f.dweight = measured_or_declared("shipment_dweight_measured", "shipment_dweight");
    f.declared_weight = one_decimal(get("shipment_weight"));
    f.declared_dweight = one_decimal(get("shipment_dweight"));
    f.measured_count = get("shipment_weight_measured_count");
    f.dimension_x = get("dimension_x");
    f.dimension_y = get("dimension_y");
    f.dimension_z = get("dimension_z");
    f.value = get("shipment_value");
    f.cod_amount = get("shipment_pay_at_delivery_amount");
    f.shipment_type = static_cast<int>(get("shipment_type_id").to_int(0));
    f.pallet_packs = get("pallet_packs");
    f.pallet_eur = get("pallet_eur");
    f.pallet_custom = get("pallet_custom");
    f.service = static_cast<int>(get("service_id").to_int(0));
    f.consignee_pays = get("expense_incuring_consignee").to_bool();
    f.shipper_pays = get("expense_incuring_shipper").to_bool();
    f.third_party_pays = get("expense_incuring_third_party").to_bool();
    f.partner_pays = get("expense_incuring_partner").to_bool();
    f.fee = get("transportation_cost").is_null() ? Value(0) : get("transportation_cost");
    const auto &ticks = waybill_ticks();
    // The invoiced tick is left out of the loop because it is not read from a column under its own
    // name: it follows from whether the row has an invoice number.
    for (size_t i = 0; i < ticks.size(); ++i)
        if (static_cast<int>(i) != tick_invoiced)
            f.ticks[i] = get(ticks[i].column).to_bool();
    szamlaszam = get("invoice_header_id");
    f.ticks[static_cast<size_t>(tick_invoiced)] = !szamlaszam.is_null();
    // The invoice number is kept twice: szamlaszam may be replaced by one the user enters, while
    // linked_ stays the number held by the row. write_invoice_link() compares the two.
    invoiced_ = !szamlaszam.is_null();
    linked_ = szamlaszam;
    // The billing name and address are loaded only when the consignee pays. Otherwise the boxes
    // start empty, and write_columns() leaves the stored values alone as long as that does not
    // change.
    if (f.consignee_pays) {
        f.billing_name = text_of(get("consignee_invoice_1"));
        f.billing_address = get("consignee_invoice_2").to_text().trimmed();
    }
    f.registration_number = text_of(get("registration_number"));
    f.note = text_of(get("note"));
    f.pickup_from = text_of(get("pickup_from"));
    f.pickup_until = text_of(get("pickup_until"));

    szerzodott_partner_id = static_cast<int>(get("expense_incuring_partner_id").to_int(0));
    if (szerzodott_partner_id > 0)
        f.partner_name = partner_name_of(szerzodott_partner_id);

    // The ids and flags are cleared before loading, so that nothing from a previous opening of the
    // same object survives when the new row names no such party.
    consigneestored = shipperstored = third_partystored = false;
    consigneeid = shipperid = third_partyid = 0;
    if (const int id = static_cast<int>(get("consignee_id").to_int(0)); id > 0)
        load_party(party_book::consignee, id, true);
    if (const int id = static_cast<int>(get("shipper_id").to_int(0)); id > 0)
        load_party(party_book::shipper, id, true);
    if (const int id = static_cast<int>(get("third_party_id").to_int(0)); id > 0)
        load_party(party_book::third_party, id, true);

    open_couriers();

    f.contact = text_of(get("contact"));
    f.tracking_number = text_of(get("tracking_number"));
    f.charge_code = text_of(get("charge_code"));
    f.return_tracking_number = text_of(get("return_shipment_tracking_number"));
    f.return_packs = get("return_shipment_packs");

    // Both values are fixed at opening. A receiver typed later does not lock the form while the
    // user is still working in it; below level 3 the lock applies from the next opening on.
    has_receiver_ = !text_of(get("receiver")).isEmpty();
    locked_ = g.alk_jog < 3 && (f.ticks[static_cast<size_t>(tick_final_return)] || has_receiver_);

    // shown_ must be copied after the last field is filled. Anything loaded later would differ
    // from the copy and be written as if the user had changed it.
    shown_ = fields_;
    shown_partner_id_ = szerzodott_partner_id;
    saved = false;
    opened_ = true;
    return true;
}

// Works out the state of all controls from scratch. The steps go from general to special and later
// ones override earlier ones, so their order matters. Names are looked up with operator[], which
// adds an entry for a misspelt name instead of reporting it.
std::map<QString, control_state> szallitolevel_adatai_sql_rules::states() const
{
    const int level = services::globals().alk_jog;
    const waybill_fields &f = fields_;
    std::map<QString, control_state> s;
    for (const control_def &d : control_defs())
        s[d.name] = {true, d.k == kind::display, true};
    for (const tick_def &t : waybill_ticks())
        if (t.read_only)
            s[tick_name(t)].read_only = true;
    for (int sv = 5; sv <= 16; ++sv)
        s[QStringLiteral("optSzolg%1").arg(sv)].visible = false;
    s[QStringLiteral("optSzolg8")].enabled = !visszarutiltas;
    s[QStringLiteral("txtRaklapDarab")].enabled = false;
    for (const char *n : {"lblEur", "txtEur", "lblEgyedi", "txtEgyedi"})
        s[QString::fromLatin1(n)].visible = f.shipment_type == 3;
    s[QStringLiteral("cmdFuvardijSzamitas")].enabled = !f.ticks[static_cast<size_t>(tick_fixed)] && !invoiced_;
    s[QStringLiteral("txtSzamlaNev")].read_only = !f.consignee_pays;
    s[QStringLiteral("edtSzamlaCim")].read_only = !f.consignee_pays;
    s[QStringLiteral("cmdSzamlaNyomtatas")].enabled = f.consignee_pays;
    s[QStringLiteral("cmdPartnerKeres")].enabled = f.partner_pays;

    // On a new package the couriers, the receipt data and the waybill number cannot be used yet,
    // whatever the level.
    if (pUjCsomag)
        for (const char *n : {"cboFelvetelFutar", "cboKiszallitoFutar", "txtAtvevo", "txtAtvetelDatum", "cmdMaiDatum",
                              "txtKapcsolattarto", "txtFuvarlevelszam", "txtCsereAtvevo", "txtCsereAtvetelDatum",
                              "cmdCsereMaiDatum"})
            s[QString::fromLatin1(n)].enabled = false;
    // The receiver and its date are corrected here, never entered (the delivery write-back enters them).
    if (has_receiver_) {
        s[QStringLiteral("cboFelvetelFutar")].enabled = false;
        s[QStringLiteral("cboKiszallitoFutar")].enabled = false;
    } else {
        for (const char *n : {"txtAtvevo", "txtAtvetelDatum", "cmdMaiDatum"})
            s[QString::fromLatin1(n)].enabled = false;
    }

    // At level 1 or below everything is switched off except the lists and the save and print
    // buttons, and the fee controls are hidden. The courier lists may still have been disabled by
    // the two steps above, and that is not undone here.
    if (level <= 1) {
        for (const control_def &d : control_defs())
            if (d.k != kind::list && d.name != QLatin1String("cmdNyomtatas") && d.name != QLatin1String("cmdMentes"))
                s[d.name].enabled = false;
        for (const char *n : {"lblFuvardij", "txtFuvardij", "cmdFuvardijSzamitas"})
            s[QString::fromLatin1(n)].visible = false;
    }
    if (level < 3) {
        s[QStringLiteral("chk_szamlazva")].read_only = true;
        s[QStringLiteral("chk_invoice_is_consolidated")].read_only = true;
        // Locked inputs become read-only rather than disabled, so their text can still be read and
        // copied. The save button is switched on again after the loop because the loop disables it
        // with the other buttons, the print button included.
        if (locked_) {
            for (const control_def &d : control_defs()) {
                if (d.k == kind::button || d.k == kind::list)
                    s[d.name].enabled = false;
                else
                    s[d.name].read_only = true;
            }
            s[QStringLiteral("cmdMentes")].enabled = true;
        }
    }
    // This comes last so that an issued invoice closes the fee for every level. invoiced_ is set
    // at opening from the row's invoice number, or later by szamla_nyomtatas().
    if (invoiced_) {
        s[QStringLiteral("txtFuvardij")].enabled = false;
        s[QStringLiteral("cmdFuvardijSzamitas")].enabled = false;
    }
    return s;
}

// Exactly one of the four bearers stays set for 0 to 3; for instance 2 clears the others and sets
// the third party. Any other number clears all four, which checks() refuses.
void szallitolevel_adatai_sql_rules::cost_bearer_clicked(int which)
{
    fields_.shipper_pays = which == 0;
    fields_.consignee_pays = which == 1;
    fields_.third_party_pays = which == 2;
    fields_.partner_pays = which == 3;
}

// The collected tick follows the amount: 1500 sets it, 0 or an emptied box clears it. A tick the
// user set by hand is therefore replaced as soon as an amount is typed.
void szallitolevel_adatai_sql_rules::cod_amount_typed(const Value &amount)
{
    fields_.cod_amount = amount;
    fields_.ticks[static_cast<size_t>(tick_cod_collected)] = !zero_or_empty(amount);
}

// Stores one side and works out the dimensional weight again from all three, replacing a weight
// typed earlier. An axis outside 0 to 2 is moved to the nearest valid one, so 5 changes z. While
// one side is 0 the product, and so the weight, is 0.
void szallitolevel_adatai_sql_rules::dimension_typed(int axis, const Value &cm)
{
    Value *dims[] = {&fields_.dimension_x, &fields_.dimension_y, &fields_.dimension_z};
    *dims[std::clamp(axis, 0, 2)] = cm;
    // A divisor of 0 or none leaves the field as it is.
    const Value d = dsuly(fields_.dimension_x, fields_.dimension_y, fields_.dimension_z,
                          services::globals().dimenzionalissulyoszto);
    if (!d.is_null())
        fields_.dweight = d;
}

void szallitolevel_adatai_sql_rules::dweight_typed(const Value &kg)
{
    fields_.dweight = kg;
}

void szallitolevel_adatai_sql_rules::shipment_type_chosen(int type)
{
    fields_.shipment_type = type;
}

// The mark is set by the choice itself, even if the same service is chosen again. The save then
// records event 26, while write_columns() writes the service only if it really differs.
void szallitolevel_adatai_sql_rules::service_chosen(int service)
{
    fields_.service = service;
    marks.ogkiszallitas_changed = true;
}

void szallitolevel_adatai_sql_rules::fee_typed(const Value &fee)
{
    fields_.fee = fee;
    marks.transportation_cost_changed = true;
}

void szallitolevel_adatai_sql_rules::fix_clicked(bool on)
{
    fields_.ticks[static_cast<size_t>(tick_fixed)] = on;
}

// Unlike most fields, the courier goes straight into the row, so a level 1 save commits it too.
// Until the shipment has an arrival scan its depot is that of the pickup courier; after that the
// depot is left to delivery_courier_chosen().
void szallitolevel_adatai_sql_rules::pickup_courier_chosen(const Value &courier_id)
{
    courierid = static_cast<int>(courier_id.to_int(0));
    marks.pickup_courier_changed = true;
    put("pickup_courier_id", courier_id);
    if (row_value("arrival_scan").is_null())
        put("depot_group", courier_depot(courier_alias, courier_id));
}

// The counterpart of pickup_courier_chosen(): the delivery courier decides the depot only once
// there is an arrival scan, so for one shipment just one of the two methods changes it. The depot
// is looked up in the delivery list's own cursor.
void szallitolevel_adatai_sql_rules::delivery_courier_chosen(const Value &courier_id)
{
    marks.delivery_courier_changed = true;
    put("delivery_courier_id", courier_id);
    if (!row_value("arrival_scan").is_null())
        put("depot_group", courier_depot(delivery_courier_alias, courier_id));
}

void szallitolevel_adatai_sql_rules::pickup_date_typed(const QDate &d)
{
    fields_.pickup_date = d;
    marks.pickupdate_changed = true;
}

void szallitolevel_adatai_sql_rules::delivery_date_typed(const QDate &d)
{
    fields_.delivery_date = d;
    marks.deliverydate_changed = true;
}

// Goes straight into the row, so restore_row() and close() also cover it. The mark is not handled
// by record_events(); it leads to event 12 when the form is saved and closed through
// mentes_es_bezaras().
void szallitolevel_adatai_sql_rules::receiver_typed(const QString &text)
{
    put("receiver", text_value(text));
    marks.receiver_changed = true;
}

void szallitolevel_adatai_sql_rules::receiver_date_typed(const Value &when)
{
    put("receiver_date", when);
    marks.receive_date_changed = true;
}

void szallitolevel_adatai_sql_rules::replacement_receiver_typed(const QString &text)
{
    put("delivery_replacement_receiver", text_value(text));
}

void szallitolevel_adatai_sql_rules::replacement_receiver_date_typed(const Value &when)
{
    put("delivery_replacement_receiver_date", when);
}

void szallitolevel_adatai_sql_rules::mai_datum()
{
    put("receiver_date", at_midnight(services::globals().today()));
}

void szallitolevel_adatai_sql_rules::csere_mai_datum()
{
    put("delivery_replacement_receiver_date", at_midnight(services::globals().today()));
}

// Shows the reason and remembers where the focus belongs. The return value is always false, so
// that a check can be written as a single return statement.
bool szallitolevel_adatai_sql_rules::refuse(const QString &text, focus_target f)
{
    platform::current_messages().box(icon::warning, QString(), text);
    focus_ = f;
    return false;
}

// Stops at the first failing rule, so the user sees one message at a time, and the focus goes with
// it. Nothing has been written when this runs, so a refusal needs no rollback.
bool szallitolevel_adatai_sql_rules::checks()
{
    const waybill_fields &f = fields_;
    if (f.shipment_type < 1 || f.shipment_type > 3)
        return refuse(QStringLiteral("A küldemény típusát be kell állítani!"), focus_target::unchanged);
    if (!consigneestored)
        return refuse(QStringLiteral("Válassz címzettet először!"), focus_target::consignee_button);
    // A consignee row without a name (the invoice run keeps such a record) is no address to deliver to.
    if (f.consignee.name.trimmed().isEmpty())
        return refuse(QStringLiteral("A címzettnek nincs neve! Válassz olyan címzettet, akinek van neve."),
                      focus_target::consignee_button);
    if (f.service == 0)
        return refuse(QStringLiteral("Válassz kiszállítási szolgáltatást!"), focus_target::first_service);
    if (!f.shipper_pays && !f.consignee_pays && !f.third_party_pays && !f.partner_pays)
        return refuse(QStringLiteral("Költségviselő opciót ki kell jelölni!"), focus_target::consignee_tick);
    if (f.partner_pays && szerzodott_partner_id <= 0)
        return refuse(QStringLiteral("A szerződött költségviselő partnert ki kell választani!"), focus_target::partner_button);
    if (zero_or_empty(f.weight))
        return refuse(QStringLiteral("A súly megadása kötelező!"), focus_target::weight);
    if (zero_or_empty(f.packs))
        return refuse(QStringLiteral("A darabszám megadása kötelező!"), focus_target::packs);
    if (f.third_party_pays && !third_partystored)
        return refuse(QStringLiteral("Válassz harmadik félt először!"), focus_target::third_party_button);
    if (f.consignee_pays && (f.billing_name.trimmed().isEmpty() || f.billing_address.trimmed().isEmpty()))
        return refuse(QStringLiteral("A címzett fizet, ezért a számlázási címet kötelező megadni!"), focus_target::billing_name);
    // A missing or zero fee is refused only when the consignee pays, or when the shipper pays and
    // kp is set. In the other cases a waybill can be saved with fee 0.
    if (zero_or_empty(f.fee) && (f.consignee_pays || (f.shipper_pays && kp)))
        return refuse(QStringLiteral("A fuvardíjat kötelező megadni!"), focus_target::fee);
    if (f.service == 15 && !may_use_service_15(customerid))
        return refuse(QStringLiteral("Ezt a szállítási módot ez az ügyfél nem használhatja!"), focus_target::first_service);
    // The length checks come last, after the required values are known to be present.
    return texts_fit();
}

// What the server or an address row would refuse ("value too long") is told
// here, at the box it was typed in, before anything is written.
bool szallitolevel_adatai_sql_rules::texts_fit()
{
    const waybill_fields &f = fields_;
    // These two texts are kept in the row and not in fields_. They are copied into locals because
    // the table below holds references, which must stay valid until the loop has ended.
    const QString receiver = row_value("receiver").to_text(), replacement = row_value("delivery_replacement_receiver").to_text();
    // Each entry pairs a text with the column it will be stored in and the box it was typed in.
    // Both contacts appear twice because the save writes them to the waybill and to the address
    // row, and the narrower column decides.
    const struct {
        const char *caption;
        const QString &text;
        const char *table, *column, *box;
    } typed[] = {
        {"Címzett utca", f.consignee.street, "consignee", "street", "txtCimzettUtca"},
        {"Címzett telefonszám", f.consignee.phone, "consignee", "phone", "txtCimzettTelefon"},
        {"Címzett fax", f.consignee.fax, "consignee", "fax", "txtCimzettFax"},
        {"Címzett e-mail", f.consignee.email, "consignee", "email", "txtCimzettEmail"},
        {"Címzett mobil", f.consignee.mobile, "consignee", "mobile_phone", "txtCimzettMobil"},
        {"Címzett kapcsolattartó", f.consignee.contact, "pickup", "consignee_contact", "txtCimzettKapcsolat"},
        {"Címzett kapcsolattartó", f.consignee.contact, "consignee", "contact", "txtCimzettKapcsolat"},
        {"Felvételi hely telefonszám", f.shipper.phone, "shipper", "phone", "txtFeladoTelefon"},
        {"Felvételi hely fax", f.shipper.fax, "shipper", "fax", "txtFeladoFax"},
        {"Felvételi hely e-mail", f.shipper.email, "shipper", "email", "txtFeladoEmail"},
        {"Felvételi hely mobil", f.shipper.mobile, "shipper", "mobile_phone", "txtFeladoMobil"},
        {"Felvételi hely kapcsolattartó", f.shipper.contact, "pickup", "shipper_contact", "txtFeladoKapcsolat"},
        {"Felvételi hely kapcsolattartó", f.shipper.contact, "shipper", "contact", "txtFeladoKapcsolat"},
        {"Számlázási név", f.billing_name, "pickup", "consignee_invoice_1", "txtSzamlaNev"},
        {"Számlázási cím", f.billing_address, "pickup", "consignee_invoice_2", "edtSzamlaCim"},
        {"Bizonylatszám", f.registration_number, "pickup", "registration_number", "txtBizonylatszam"},
        {"Megjegyzés", f.note, "pickup", "note", "txtMegjegyzes"},
        {"Költséghely", f.charge_code, "pickup", "charge_code", "txtKoltseghely"},
        {"Felvételi idő (tól)", f.pickup_from, "pickup", "pickup_from", "txtFelvetelTol"},
        {"Felvételi idő (ig)", f.pickup_until, "pickup", "pickup_until", "txtFelvetelIg"},
        {"Kapcsolat tartó", f.contact, "pickup", "contact", "txtKapcsolattarto"},
        {"Átvevő", receiver, "pickup", "receiver", "txtAtvevo"},
        {"Cserecsomag átvevő", replacement, "pickup", "delivery_replacement_receiver", "txtCsereAtvevo"},
        {"Visszáru fuvarlevélszám", f.return_tracking_number, "pickup", "return_shipment_tracking_number", "txtVisszaruSzam"},
    };
    for (const auto &t : typed) {
        // Written as the save writes it: trimmed.
        if (const QString why = services::text_refusal(QString::fromUtf8(t.caption), t.text.trimmed(), QString::fromLatin1(t.table),
                                                       QString::fromLatin1(t.column));
            !why.isEmpty()) {
            // The name of the box has to be kept beside the focus target, since text_box alone
            // does not say which of the boxes is meant.
            focus_box_ = t.box;
            return refuse(why, focus_target::text_box);
        }
    }
    return true;
}

// Hands the existing records over to the new pickup courier. Only the scans of type 1 that still
// carry the former courier are changed. With an empty tracking number the parameter is null, which
// matches no phone_call row. It runs inside the save's unit of work, so a failure here is undone
// with the rest.
bool szallitolevel_adatai_sql_rules::move_pickup_courier(QString &failure)
{
    const services::program_globals &g = services::globals();
    try {
        db::Connection &conn = ca_.connection();
        conn.execute(QStringLiteral("UPDATE package_history SET courier_id = ? WHERE pickup_id = ? AND scan_type = 1 AND courier_id = ?"),
                     {Value(courierid), row_value("pickup_id"), Value(orig_courierid)});
        conn.execute(QStringLiteral("UPDATE phone_call SET courier_id = ?, courier_assigned_by = ?, courier_assigned_date = ? "
                                    "WHERE tracking_number = ?"),
                     {Value(courierid), Value(g.alk_kod), Value(g.now()), text_value(fields_.tracking_number)});
    } catch (const db::error &e) {
        failure = e.message();
        return false;
    }
    return true;
}

bool szallitolevel_adatai_sql_rules::record(int code, QString &failure)
{
    // The facade has shown the server's text when it returns -1.
    if (ca_.add_package_scan(row_value("pickup_id"), Value(code), Value(services::globals().now()), {}, {}, {}, {}, {}) >= 0)
        return true;
    // A negative result is turned into a text with the event code, so that the save's own message
    // says which step failed.
    failure = QStringLiteral("A(z) %1 kódú esemény nem rögzíthető.").arg(code);
    return false;
}

// Records one event for each mark and stops at the first failure, which makes mentes() roll
// everything back. The marks are not cleared here: they must survive a failed save so that a retry
// records the same events again.
bool szallitolevel_adatai_sql_rules::record_events(QString &failure)
{
    // The older records are moved to the new courier first, and only if that worked is event 20
    // added. Either failure leaves its text in the same variable.
    if (marks.pickup_courier_changed && !(move_pickup_courier(failure) && record(20, failure)))
        return false;
    if (marks.delivery_courier_changed && !record(21, failure))
        return false;
    // The two dates are written here and not in write_columns(). A date reaches the row only with
    // its mark set, and it has to be there before the commit at the end of the save.
    if (marks.pickupdate_changed) {
        put("pickup_date", at_midnight(fields_.pickup_date));
        if (!record(22, failure))
            return false;
    }
    if (marks.deliverydate_changed) {
        put("delivery_date", at_midnight(fields_.delivery_date));
        if (!record(23, failure))
            return false;
    }
    if (marks.transportation_cost_changed && !record(25, failure))
        return false;
    if (marks.ogkiszallitas_changed && !record(26, failure))
        return false;
    return true;
}

// Only what the form changed since the row was loaded or last saved is
// written: a column that another workstation changed meanwhile stays theirs
// unless this form changed it too (the compared commit then refuses).
void szallitolevel_adatai_sql_rules::write_columns()
{
    // Two comparisons protect a column: the first against shown_, to see whether this form changed
    // it, and the second in put(), against the row. Example: a note shown as "A" and now "A " is
    // equal after trimming, so the column is not touched.
    const waybill_fields &f = fields_;
    const waybill_fields &s = shown_;
    auto text = [&](const char *column, const QString &now, const QString &was) {
        if (now.trimmed() != was.trimmed())
            put(column, text_value(now));
    };
    auto value = [&](const char *column, const Value &now, const Value &was) {
        if (!same(now, was))
            put(column, now);
    };
    auto flag = [&](const char *column, bool now, bool was) {
        if (now != was)
            put(column, Value(now));
    };

    text("pickup_from", f.pickup_from, s.pickup_from);
    text("pickup_until", f.pickup_until, s.pickup_until);
    if (f.service != s.service)
        put("service_id", Value(f.service));
    if (f.shipment_type != s.shipment_type)
        put("shipment_type_id", Value(f.shipment_type));
    value("pallet_packs", f.pallet_packs, s.pallet_packs);
    text("note", f.note, s.note);
    flag("expense_incuring_consignee", f.consignee_pays, s.consignee_pays);
    flag("expense_incuring_shipper", f.shipper_pays, s.shipper_pays);
    flag("expense_incuring_third_party", f.third_party_pays, s.third_party_pays);
    flag("expense_incuring_partner", f.partner_pays, s.partner_pays);
    if (szerzodott_partner_id != shown_partner_id_)
        put("expense_incuring_partner_id", szerzodott_partner_id > 0 ? Value(szerzodott_partner_id) : Value());
    value("shipment_value", f.value, s.value);
    value("shipment_packs", f.packs, s.packs);
    // The first weights saved are the customer's declaration; every save stores the measured ones.
    if (zero_or_empty(row_value("shipment_weight")))
        put("shipment_weight", f.weight);
    if (zero_or_empty(row_value("shipment_dweight")))
        put("shipment_dweight", f.dweight);
    value("shipment_weight_measured", f.weight, s.weight);
    value("shipment_dweight_measured", f.dweight, s.dweight);
    value("shipment_pay_at_delivery_amount", f.cod_amount, s.cod_amount);
    text("registration_number", f.registration_number, s.registration_number);
    value("dimension_x", f.dimension_x, s.dimension_x);
    value("dimension_y", f.dimension_y, s.dimension_y);
    value("dimension_z", f.dimension_z, s.dimension_z);
    text("contact", f.contact, s.contact);
    text("tracking_number", f.tracking_number, s.tracking_number);
    text("charge_code", f.charge_code, s.charge_code);
    const auto &ticks = waybill_ticks();
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i].written)
            flag(ticks[i].column, f.ticks[i], s.ticks[i]);
    // The two pallet numbers belong to shipment type 3, for which states() shows their boxes. For
    // other types the stored numbers are left as they are, not cleared.
    if (f.shipment_type == 3) {
        value("pallet_custom", f.pallet_custom, s.pallet_custom);
        value("pallet_eur", f.pallet_eur, s.pallet_eur);
    }
    if (consigneestored) {
        // The comparison must come before the id is put, because afterwards the row already names
        // the new consignee. For another consignee the contact is written even when its text
        // equals the one shown, since the row's own contact still belongs to the former consignee.
        const bool other_consignee = row_value("consignee_id").to_int(0) != consigneeid;
        put("consignee_id", Value(consigneeid));
        if (other_consignee || f.consignee.contact.trimmed() != s.consignee.contact.trimmed())
            put("consignee_contact", text_value(f.consignee.contact));
    }
    // The billing columns are written only while the consignee pays. When another bearer is
    // chosen, the stored name and address stay in the row.
    if (f.consignee_pays) {
        text("consignee_invoice_1", f.billing_name, s.billing_name);
        text("consignee_invoice_2", f.billing_address, s.billing_address);
    }
    text("return_shipment_tracking_number", f.return_tracking_number, s.return_tracking_number);
    value("return_shipment_packs", f.return_packs, s.return_packs);
}

// A changed fee reaches the row only while the server row is uninvoiced: the
// row is locked for the rest of the save's unit of work and tested there, so
// that the fee of an invoice issued meanwhile on another workstation stays as
// invoiced (the invoice locks the row too); the commit then compares the fee
// as it does every changed column.
bool szallitolevel_adatai_sql_rules::write_fee(QString &failure)
{
    // An unchanged fee needs neither the lock nor the query, so the common save does not wait for
    // another workstation here.
    if (same(fields_.fee, shown_.fee))
        return true;
    try {
        db::Connection &conn = ca_.connection();
        // The link is read from the server and not from the row in memory, which may be older than
        // an invoice issued meanwhile. The row lock lasts until the unit of work ends, so no
        // invoice can slip in between this test and the commit.
        const Value link =
            conn.query(QStringLiteral("SELECT invoice_header_id FROM pickup WHERE pickup_id = ?") + conn.for_update(),
                       {row_value("pickup_id")})
                .scalar();
        if (!link.is_null() && link.to_int() != 0) {
            failure = QStringLiteral("A fuvardíj nem módosítható: a küldeményt közben számlázták (számlaszám: %1).")
                          .arg(link.to_text());
            return false;
        }
    } catch (const db::error &e) {
        failure = e.message();
        return false;
    }
    // The fee is put into the row only after the test has passed; commit_shipment() then sends it
    // to the server with the other changes.
    put("transportation_cost", fields_.fee);
    return true;
}

// The invoice link, level 3 and above. Only what the user changed on this form
// is written: a tick left as it was never unlinks, so that a form opened before
// another workstation issued the invoice keeps that invoice's link.
bool szallitolevel_adatai_sql_rules::write_invoice_link(QString &failure)
{
    if (services::globals().alk_jog < 3)
        return true;
    const bool ticked = fields_.ticks[static_cast<size_t>(tick_invoiced)];
    const bool number = !szamlaszam.is_null() && szamlaszam.to_int() != 0;
    const bool was_linked = !linked_.is_null() && linked_.to_int() != 0;
    // With linked_ null, a tick with number 345 stores 345. With linked_ 120 and the tick removed,
    // the link becomes null and the invoice's header and detail rows let go of this shipment. A
    // tick without a number, or with the number already linked, changes nothing.
    if (ticked && number && !same(szamlaszam, linked_)) {
        put("invoice_header_id", szamlaszam);
    } else if (!ticked && was_linked) {
        put("invoice_header_id", Value());
        try {
            const Value id = row_value("pickup_id");
            ca_.connection().execute(QStringLiteral("UPDATE invoice_header SET pickup_id = NULL WHERE pickup_id = ?"), {id});
            ca_.connection().execute(QStringLiteral("UPDATE invoice_detail SET pickup_id = NULL WHERE pickup_id = ?"), {id});
        } catch (const db::error &e) {
            failure = e.message();
            return false;
        }
    }
    // The consolidation tick is written here because its table entry keeps it out of
    // write_columns(). It is thus stored only at level 3 and above, and only when changed.
    const bool consolidated = fields_.ticks[static_cast<size_t>(tick_consolidated)];
    if (consolidated != shown_.ticks[static_cast<size_t>(tick_consolidated)])
        put("invoice_is_consolidated", Value(consolidated));
    return true;
}

bool szallitolevel_adatai_sql_rules::write_shipper(QString &failure)
{
    if (shipperstored) {
        // The phone call that led to this waybill has to name the new shipper too. The test
        // compares with the id still in the row, so this must run before shipper_id is put below.
        if (row_value("shipper_id").to_int(0) != shipperid) {
            try {
                ca_.connection().execute(QStringLiteral("UPDATE phone_call SET shipper_id = ? WHERE tracking_number = ?"),
                                         {Value(shipperid), text_value(fields_.tracking_number)});
            } catch (const db::error &e) {
                failure = e.message();
                return false;
            }
        }
        // As with the consignee, the change of party is noted before the id is overwritten, so
        // that the waybill's contact does not stay that of the former shipper.
        const bool other_shipper = row_value("shipper_id").to_int(0) != shipperid;
        put("shipper_id", Value(shipperid));
        if (other_shipper || fields_.shipper.contact.trimmed() != shown_.shipper.contact.trimmed())
            put("shipper_contact", text_value(fields_.shipper.contact));
    }
    if (third_partystored)
        put("third_party_id", Value(third_partyid));
    return true;
}

// Sends the row's changed columns to the server with the compared save, which refuses when another
// workstation has changed the same column. The adapter's error text is handed on, so that mentes()
// can show it after the rollback.
bool szallitolevel_adatai_sql_rules::commit_shipment(QString &failure)
{
    adapters::table_adapter *a = ca_.popickup();
    if (!a || !a->has_cursor()) {
        failure = QStringLiteral("A cPickup tábla nincs nyitva!");
        return false;
    }
    if (a->save_compared(false))
        return true;
    failure = a->last_error();
    return false;
}

// Each address row on its own, after the shipment stands: a refused one is
// told and reverted, and the shipment stays saved.
void szallitolevel_adatai_sql_rules::write_back_addresses()
{
    struct address {
        bool wanted;
        QString alias, key, failure_text, title;
        int id;
        const party_fields &f;
        adapters::table_adapter *holder;
        bool street;
    };
    // The two addresses differ in the street: the shipper's street is a display box, so only the
    // consignee's street is written back. Names, cities and postal codes cannot be edited on the
    // form and are left out for both.
    const address rows[] = {
        {shipperstored, QStringLiteral("cshipper"), QStringLiteral("shipper_id"),
         QStringLiteral("A feladó adatait nem sikerült frissíteni!"), QString::number(shipperid), shipperid, fields_.shipper,
         ca_.poshipper(), false},
        {true, QStringLiteral("cConsignee"), QStringLiteral("consignee_id"), QStringLiteral("A címzett adatait nem sikerült frissíteni!"),
         hiba, consigneeid, fields_.consignee, ca_.poconsignee(), true},
    };
    for (const address &r : rows) {
        core::Cursor *c = ca_.session().find(r.alias);
        if (!r.wanted || !c || !r.holder || c->eof())
            continue;
        // Only fields that differ are set, so an address that was not edited has no changes for
        // its adapter to save.
        auto set = [c](const char *column, const QString &text) {
            const QString name = QString::fromLatin1(column);
            if (!same(c->get(name), text_value(text)))
                c->set(name, text_value(text));
        };
        try {
            set("contact", r.f.contact);
            set("phone", r.f.phone);
            set("fax", r.f.fax);
            set("mobile_phone", r.f.mobile);
            set("email", r.f.email);
            if (r.street)
                set("street", r.f.street);
        } catch (const core::value_error &e) {
            // A value that the cursor refuses ends the work on this address only. The revert also
            // takes back the fields set before it, so the address is not left half changed, and
            // the loop goes on with the next one.
            r.holder->revert(false);
            platform::current_messages().warning(r.title, r.failure_text + u'\n' + e.message());
            continue;
        }
        if (!r.holder->save(false, false)) {
            const QString message = r.holder->last_error();
            r.holder->revert(false);
            platform::current_messages().warning(r.title, r.failure_text + u'\n' + message);
        }
    }
}

void szallitolevel_adatai_sql_rules::after_commit()
{
    // The events of this save are recorded: a later save of the same opening records only what changes after it.
    if (marks.pickup_courier_changed)
        orig_courierid = courierid;
    // The receiver marks are not cleared with the others, because their event is recorded later,
    // by mentes_es_bezaras().
    marks.pickup_courier_changed = marks.delivery_courier_changed = false;
    marks.pickupdate_changed = marks.deliverydate_changed = false;
    marks.transportation_cost_changed = marks.ogkiszallitas_changed = false;
    fields_.declared_weight = one_decimal(row_value("shipment_weight"));
    // linked_ takes over what the row now holds. If the save removed the link, szamlaszam is
    // emptied too, so that ticking the box again asks for a number instead of linking the old one.
    linked_ = row_value("invoice_header_id");
    if (linked_.is_null())
        szamlaszam = Value();
    fields_.declared_dweight = one_decimal(row_value("shipment_dweight"));
    if (const QDate stored = date_of(row_value("pickup_date")); stored.isValid())
        fields_.pickup_date_text = stored.toString(QStringLiteral("yyyy.MM.dd")) + u'.';
    // The new basis for comparison is taken after the fields above are refreshed. From here on a
    // second save writes only what changes after this point.
    shown_ = fields_;
    shown_partner_id_ = szerzodott_partner_id;
}

void szallitolevel_adatai_sql_rules::restore_row(const std::vector<Value> &values, const std::vector<Value> &loaded)
{
    core::Cursor *c = shipment();
    if (!c)
        return;
    // The loaded values are put back first, for every column, and the edits are set on top of
    // them. In the other order the edits would be lost or would no longer count as changes.
    // Example: a note loaded as "a" and edited to "b" is "b" again and still waits to be written.
    const int recno = c->recno();
    for (int col = 0; col < c->schema().size(); ++col)
        c->set_loaded_value(recno, col, loaded[static_cast<size_t>(col)]);
    // The comparison is the strict one and not same(), so that the row comes back exactly as it
    // was, including a difference between null and an empty text.
    for (int col = 0; col < c->schema().size(); ++col)
        if (!(values[static_cast<size_t>(col)].type() == loaded[static_cast<size_t>(col)].type() &&
              values[static_cast<size_t>(col)] == loaded[static_cast<size_t>(col)]))
            c->set(col, values[static_cast<size_t>(col)]);
}

// The one save on which closing, printing, fee calculation and invoicing are built; its result is
// read from saved. That is false from the first line until the commit has succeeded, so each early
// return counts as not saved.
void szallitolevel_adatai_sql_rules::mentes()
{
    saved = false;
    focus_ = focus_target::unchanged;
    core::Cursor *c = shipment();
    if (!c) {
        platform::current_messages().warning(hiba, save_failed + u'\n' + QStringLiteral("A cPickup tábla nincs nyitva!"));
        return;
    }
    // Level 1 commits only what the bound controls and the opening put into the row.
    const bool full = services::globals().alk_jog > 1;
    if (full && !checks())
        return;

    // The row as it stood before this save: a failure gives it back whole, so
    // that a retry writes the same again.
    std::vector<Value> values, loaded;
    // Both the present and the loaded value of each column are kept. The first alone would restore
    // the contents but not the knowledge of which columns are changed.
    const int recno = c->recno();
    for (int col = 0; col < c->schema().size(); ++col) {
        values.push_back(c->value(recno, col));
        loaded.push_back(c->old_value(recno, col));
    }

    QString failure;
    // From here to the commit or rollback the events, the direct updates and the shipment row
    // stand or fall together. The checks have already run, so no unit of work is open while the
    // user reads a refusal.
    ca_.begin_work();
    bool ok = true;
    try {
        if (full) {
            ok = record_events(failure);
            if (ok) {
                write_columns();
                ok = write_fee(failure) && write_invoice_link(failure) && write_shipper(failure);
            }
        }
        ok = ok && commit_shipment(failure);
    } catch (const core::value_error &e) {
        failure = e.message();
        ok = false;
    }
    bool committed = false;
    if (ok) {
        committed = ca_.commit_work();
    } else {
        // The rollback comes before the message, so that the unit of work with its row locks does
        // not stay open while the box waits for an answer.
        ca_.rollback_work();
        platform::current_messages().warning(hiba, save_failed + u'\n' + failure);
    }
    // Reached both after a rollback and when the commit itself failed. The database then holds
    // nothing of this save, so the row in memory is set back to match. The fields and marks are
    // left alone for a retry.
    if (!committed) {
        restore_row(values, loaded);
        return;
    }
    if (full) {
        // after_commit() runs first because it copies the committed state. The addresses come
        // after it, outside the unit of work, where their failure can no longer undo the shipment.
        after_commit();
        write_back_addresses();
    }
    saved = true;
}

// Returns true when the window may close: after a successful save, or when the user gives up and
// confirms leaving. Answering yes to the first question saves again; answering no to both goes
// back to the form.
bool szallitolevel_adatai_sql_rules::mentes_es_bezaras()
{
    platform::messages &m = platform::current_messages();
    for (;;) {
        mentes();
        if (saved) {
            // A receiver and a receipt date changed together give a single event 12. It is
            // recorded after the commit, so its result does not hold back the closing, and the
            // marks are cleared in any case.
            if (marks.receiver_changed || marks.receive_date_changed) {
                QString failure;
                record(12, failure);
                marks.receiver_changed = marks.receive_date_changed = false;
            }
            return true;
        }
        if (m.box(icon::question, QString(), QStringLiteral("Megpróbáljuk újra a mentést?"),
                  platform::messages::buttons::yes_no) == platform::messages::answer::yes)
            continue;
        return m.box(icon::none, QString(), QStringLiteral("Ki akar lépni a szállítólevél szerkesztésből?"),
                     platform::messages::buttons::yes_no) == platform::messages::answer::yes;
    }
}

// Saves first because the printed waybill is found by its tracking number and must show what is on
// the form. If the save fails or is refused, nothing is printed.
void szallitolevel_adatai_sql_rules::nyomtatas()
{
    mentes();
    if (!saved)
        return;
    // The parties the row names, loaded where they are not, and the customer for a sender without shipper.
    struct source {
        const char *key;
        QString alias;
        std::function<void(const Value &)> open;
        std::function<void()> close;
    };
    const source sources[] = {
        {"consignee_id", QStringLiteral("cConsignee"),
         [this](const Value &id) { ca_.open_consignee(db::filter("where consignee_id = ?", {id})); },
         [this] { ca_.close_consignee(); }},
        {"shipper_id", QStringLiteral("cshipper"),
         [this](const Value &id) { ca_.open_shipper(db::filter("where shipper_id = ?", {id})); }, [this] { ca_.close_shipper(); }},
        {"third_party_id", QStringLiteral("cthird_party"),
         [this](const Value &id) { ca_.open_third_party(db::filter("where third_party_id = ?", {id})); },
         [this] { ca_.close_third_party(); }},
        {"customer_id", QStringLiteral("cCustomer"),
         [this](const Value &id) { ca_.open_customer(db::filter("where customer_id = ?", {id})); }, [this] { ca_.close_customer(); }},
    };
    // Only cursors that were not in use are opened here, and only those are closed afterwards. The
    // parties loaded for the form keep their cursors, which a later save still needs for the
    // addresses.
    std::vector<const source *> opened;
    for (const source &s : sources) {
        const Value id = row_value(s.key);
        if (id.to_int(0) > 0 && !ca_.session().used(s.alias)) {
            s.open(id);
            opened.push_back(&s);
        }
    }
    if (print_waybill)
        print_waybill(text_of(row_value("tracking_number")));
    for (const source *s : opened)
        s->close();
}

void szallitolevel_adatai_sql_rules::fuvardij_szamitas()
{
    // With a fee other than 0 the save's fee check passes.
    fields_.fee = Value(1);
    // The fee is calculated from the shipment's pickup_id after a successful save, so the weights
    // and the service on the form have to be stored before the call.
    mentes();
    if (!saved)
        return;
    const Value fee = ca_.Fuvardij(row_value("pickup_id"));
    if (fee.is_null()) {
        platform::current_messages().warning(hiba, QStringLiteral("A küldemény nem található a szerveren, a fuvardíj nem számolható."));
        return;
    }
    const core::Decimal d = fee.to_decimal();
    // -1 is a call that failed: the facade has shown the server's text.
    if (d == core::Decimal::from_int(-1))
        return;
    // Other negative numbers are error codes and are shown as such. They must be caught before the
    // assignment below, or a code would land in the fee box.
    if (d.is_negative()) {
        platform::current_messages().warning(hiba, QStringLiteral("Hibakód: ") + QString::number(d.to_int64()));
        return;
    }
    // The field holds whole forints.
    fields_.fee = Value(d.rounded(0));
}

void szallitolevel_adatai_sql_rules::szamla_nyomtatas()
{
    mentes();
    if (!saved)
        return;
    // The invoice is made from the saved shipment, so it has to come after the save. If it is not
    // issued, the flags and the row stay as the save left them.
    const szamla_generalas_eredmeny r = szamla_kiallitas(ca_, static_cast<int>(row_value("pickup_id").to_int()), customerid, zub);
    if (!r.ok())
        return;
    // All places that know about the invoice are brought in line: invoiced_ closes the fee
    // controls, linked_ and szamlaszam agree, and the tick is set in shown_ as well. The next save
    // therefore sees no change in the link and leaves it alone.
    invoiced_ = true;
    szamlaszam = r.szamlaszam;
    linked_ = r.szamlaszam;
    fields_.ticks[static_cast<size_t>(tick_invoiced)] = true;
    shown_.ticks[static_cast<size_t>(tick_invoiced)] = true;
    // The unit of work stored the link: the row shows it as the server holds it.
    if (core::Cursor *c = shipment()) {
        const int column = c->column_index(QStringLiteral("invoice_header_id"));
        // The number is set as a loaded value and not as an edit, so the next compared commit does
        // not take it for a change. It is first converted to the column's type, as a value read
        // from the server would have.
        c->set_loaded_value(c->recno(), column, core::conform(r.szamlaszam, c->schema().at(column).type));
    }
}

namespace {

// The leading whole number of a typed text, 0 when it begins with none.
qint64 leading_number(const QString &typed)
{
    const QString t = typed.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    const qsizetype digits = i;
    // At most 18 digits are taken, which fits a 64-bit number for any digits. Examples: "123/4"
    // gives 123, "-5x" gives -5, and "x7" or a lone "-" gives 0.
    while (i < t.size() && t[i].isDigit() && i - digits < 18)
        ++i;
    return i > digits ? t.left(i).toLongLong() : 0;
}

} // namespace

// Unticking only changes the field; the link itself is removed by write_invoice_link() at the
// save. Ticking asks for a number unless one is already known, so a tick removed and set again
// before saving keeps the same invoice.
void szallitolevel_adatai_sql_rules::szamlazva_clicked(bool on)
{
    fields_.ticks[static_cast<size_t>(tick_invoiced)] = on;
    if (!on || (!szamlaszam.is_null() && szamlaszam.to_int() != 0))
        return;
    // Without a question function installed the answer is empty and is treated as if the user had
    // given no number.
    const QString answer =
        ask_invoice_number ? ask_invoice_number(QStringLiteral("Számla sorszáma: "), QStringLiteral("Pakro")).trimmed() : QString();
    const qint64 number = leading_number(answer);
    // No number given: the tick stays and the save keeps the row's link as it is.
    if (answer.isEmpty() || number == 0)
        return;
    try {
        const Value found = ca_.connection()
                                .query(QStringLiteral("SELECT count(*) FROM invoice_header WHERE invoice_header_id = ?"),
                                       {Value(number)})
                                .scalar();
        // A number is accepted only if exactly one invoice has it. An unknown number and a failed
        // query both show a message and end at the last line, which takes the tick back.
        if (found.to_int() == 1) {
            szamlaszam = Value(number);
            return;
        }
        platform::current_messages().warning(hiba, QStringLiteral("Nem létező számlaszámot adtál meg!"));
    } catch (const db::error &e) {
        platform::current_messages().warning(hiba, e.message());
    }
    fields_.ticks[static_cast<size_t>(tick_invoiced)] = false;
}

// May be called repeatedly: after the first call opened_ is false and nothing more happens, so
// cursors opened later by others are not closed by a late second call.
void szallitolevel_adatai_sql_rules::close()
{
    if (!opened_)
        return;
    opened_ = false;
    // What no save committed goes, so that the caller's closing of cPickup does not write it.
    if (core::Cursor *c = shipment())
        c->revert(c->recno());
    // The revert above comes first, while the row can still be reached. The party and courier
    // cursors were opened for this form and end with it, while cPickup belongs to the caller and
    // stays open.
    ca_.close_consignee();
    ca_.close_shipper();
    ca_.close_third_party();
    ca_.close_courier();
    ca_.session().close(delivery_courier_alias);
}

} // namespace waybills
