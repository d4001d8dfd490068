/*
 * Holds the values of one customer between the editor's pages and the cCustomer cursor, and loads,
 * checks, geocodes and saves them. The head office, the pickup and document days and the
 * coordinates are members of their own; the other columns live in fields_ and follow a table of
 * rules that says how each is loaded, set and written. open() comes first and either keeps the
 * values of a new customer or loads a stored one. save() checks the texts, adds a missing postal
 * code and geocodes, then updates the stored row or creates a customer inside one unit of work.
 * close() releases the cursors at the end.
 */
#include "customers/ugyfel_m_rules.h"

#include "adapters/table_adapter.h"
#include "core/decimal.h"
#include "db/filter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/utils.h"

#include <QDir>

namespace customers {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString customer_alias = QStringLiteral("cCustomer");
const QString postal_alias = QStringLiteral("cPostal_Code");
const QString hiba = QStringLiteral("HIBA");
const QString invalid_data = QStringLiteral("A megadott adatok érvénytelenek!");

const core::field_type coordinate_type = core::type::N(12, 8);

// Zero stands for "no position": NULL coordinates are loaded as zero, and load_row takes a zero
// ltd as not geocoded.
Value zero_coordinate()
{
    return Value(core::Decimal(0, 8));
}

platform::messages &msgs()
{
    return platform::current_messages();
}

// "47.50257300" as STR(x, 12, 8) writes it: 8 decimals, right-aligned in 12.
QString coordinate_text(const Value &v)
{
    // 47.50257300 has 11 characters, so one blank goes in front of it.
    return v.to_decimal().rounded(8).to_string().rightJustified(12, u' ');
}

// Keeps NULL apart from an empty text, which a plain to_text() would not do; copy_block relies on
// it.
Value as_text_or_null(const Value &v)
{
    return v.is_null() ? Value() : Value(v.to_text());
}

} // namespace

// Day i sits in bit i + 1 and bit 0 stays clear. Days 0 and 2 give 2 + 8 = 10; all seven give 254.
int day_mask(const day_boxes &days)
{
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        if (days[static_cast<size_t>(i)])
            mask |= 1 << (i + 1);
    return mask;
}

// The reverse of day_mask: 10 ticks days 0 and 2, and NULL ticks none. Bit 0 is ignored, so a
// stored 3 is written back as 2.
day_boxes days_of_mask(const Value &mask)
{
    day_boxes days{};
    const std::int64_t m = mask.is_null() ? 0 : mask.to_int();
    for (int i = 0; i < 7; ++i)
        days[static_cast<size_t>(i)] = (m >> (i + 1)) & 1;
    return days;
}

// How one column is shown and written.
struct ugyfel_m_rules::column_rule {
    // load_row, set_field and fill_row each switch on this kind. Their default branches pass a
    // value through, so a new kind without its own case there compiles and is treated as a plain
    // value.
    enum class kind {
        text,       // free text; an empty field over a NULL column leaves the NULL
        optional,   // a text whose empty field is NULL ("nincs megadva")
        number,     // a whole number; empty is NULL ("nincs megadva")
        flag,
        choice,     // the number of the chosen option
        date,       // stored as a date: the time of day is dropped
        ticked_1_2, // a box: 1 when ticked, 2 when not (customer_type_id)
        ticked_1_0, // a box: 1 when ticked, 0 when not (q47_waybill)
        as_loaded,  // not editable, written back as loaded
        shown,      // read-only, never written
    };
    QString column;
    kind k;
    // Read in load_row's default branch alone, so the date and ticked kinds take no notice of it.
    Value empty_shows;  // what a NULL shows (and a save writes); null: NULL stays
    // What new_values puts into the field for a new customer. It may differ from empty_shows:
    // pay_at_delivery_days shows 2 for a NULL but starts at 0.
    Value new_value;
};

const std::vector<ugyfel_m_rules::column_rule> &ugyfel_m_rules::rules()
{
    using k = column_rule::kind;
    // Built once, at the first call, and constant afterwards, so the pointers that rule_of hands
    // out stay valid. Every column listed is read from cCustomer by load_row, and all but the
    // shown ones are set by fill_row.
    static const std::vector<column_rule> list = [] {
        std::vector<column_rule> r = {
            // tab 1 besides the head office
            {QStringLiteral("contact"), k::text, {}, Value(QString())},
            {QStringLiteral("permament_pickup_fix_hour"), k::number, Value(-1), Value(-1)},
            {QStringLiteral("document_handling_everyday"), k::flag, Value(false), Value(false)},
            {QStringLiteral("customer_type_id"), k::ticked_1_2, {}, Value(false)},
            {QStringLiteral("visszaru_felveteli_tiltas"), k::flag, Value(false), Value(false)},
            {QStringLiteral("high_importance_customer"), k::flag, Value(false), Value(false)},
            {QStringLiteral("expense_incuring_id"), k::number, {}, {}},
            {QStringLiteral("import_code"), k::optional, {}, {}},
            {QStringLiteral("pickup_notification"), k::flag, Value(false), Value(false)},
            {QStringLiteral("pickup_notification_to_consignee"), k::flag, Value(false), Value(false)},
            {QStringLiteral("email_notification_pickup"), k::flag, Value(false), Value(false)},
            {QStringLiteral("sms_notification_number"), k::text, Value(QString()), Value(QString())},
            {QStringLiteral("charge_code_needed"), k::flag, Value(false), Value(false)},
            {QStringLiteral("q47_waybill"), k::ticked_1_0, {}, Value(false)},
            {QStringLiteral("q47_customer_id"), k::number, Value(0), {}},
            {QStringLiteral("color_code"), k::as_loaded, Value(0), Value(-1)},
            {QStringLiteral("zub"), k::as_loaded, Value(false), Value(false)},
            // tab 2
            {QStringLiteral("payment_type"), k::choice, {}, Value(1)},
            {QStringLiteral("payment_latency_days"), k::choice, Value(1), Value(1)},
            {QStringLiteral("bank_account_number"), k::text, {}, Value(QString())},
            {QStringLiteral("bank_account_number_alternate"), k::text, {}, Value(QString())},
            {QStringLiteral("bank_name"), k::text, {}, Value(QString())},
            {QStringLiteral("vat_id"), k::text, {}, Value(QString())},
            {QStringLiteral("pay_at_delivery_mode_id"), k::choice, Value(1), Value(1)},
            {QStringLiteral("pay_at_delivery_days"), k::number, Value(2), Value(0)},
            {QStringLiteral("tariff_id"), k::choice, Value(1), Value(1)},
            {QStringLiteral("owner"), k::number, {}, {}},
            {QStringLiteral("tariff_type_id"), k::choice, Value(1), Value(1)},
            {QStringLiteral("last_invoice_date"), k::shown, {}, {}},
            {QStringLiteral("invoicing_frequency"), k::number, Value(0), Value(0)},
            {QStringLiteral("invoice_attachment_waybills"), k::flag, Value(false), Value(false)},
            {QStringLiteral("invoice_attachment_excel"), k::flag, Value(false), Value(false)},
            {QStringLiteral("invoice_group_type_id"), k::choice, Value(1), Value(1)},
            {QStringLiteral("volume_discount"), k::flag, Value(false), Value(false)},
            // tab 3 besides its block
            {QStringLiteral("contract_number"), k::text, {}, Value(QString())},
            {QStringLiteral("contract_date"), k::date, {}, {}},
            {QStringLiteral("sales_executive_id"), k::number, {}, {}},
            {QStringLiteral("contract_active"), k::flag, {}, Value(false)},
            {QStringLiteral("visit_period_in_days"), k::number, {}, Value(0)},
            {QStringLiteral("last_visit_date"), k::date, {}, {}},
            {QStringLiteral("sales_visiting_mode_id"), k::choice, Value(1), Value(1)},
            // tab 6
            {QStringLiteral("insert_date"), k::shown, {}, {}},
            {QStringLiteral("inserted_by"), k::shown, {}, {}},
        };
        for (const char *approval : {"revised", "invoice_data_revised", "sales_data_revised", "online_data_revised"}) {
            const QString a = QString::fromLatin1(approval);
            const QString stem = a.left(a.size() - 1);  // "revise", "invoice_data_revise" ...
            // Each approval makes three columns, for example revised, revised_by and revise_date.
            // A NULL approval stays NULL until it is clicked.
            r.push_back({a, k::flag, {}, {}});
            r.push_back({a + QStringLiteral("_by"), k::number, {}, {}});
            r.push_back({stem + QStringLiteral("_date"), k::date, {}, {}});
        }
        // the address blocks of tabs 2 to 5
        for (int tab = 2; tab <= 5; ++tab)
            for (const char *suffix : block_suffixes()) {
                // Four tabs with nine suffixes give 36 columns, from invoice_name to
                // invoicewaybill_email; tab 4 yields postal_postal_code, which is a column of its
                // own beside the head office's postal_code.
                const QString column = block_prefix(tab) + QLatin1String(suffix);
                if (qstrcmp(suffix, "postal_code") == 0)
                    r.push_back({column, k::number, {}, Value(0)});
                else
                    r.push_back({column, k::text, {}, Value(QString())});
            }
        return r;
    }();
    return list;
}

// Null for a column without a rule, such as name or city, which are members; set_field and
// approval_clicked then do nothing.
const ugyfel_m_rules::column_rule *ugyfel_m_rules::rule_of(const QString &column)
{
    for (const column_rule &r : rules())
        if (r.column == column)
            return &r;
    return nullptr;
}

QString ugyfel_m_rules::block_prefix(int tab)
{
    switch (tab) {
    case 2: return QStringLiteral("invoice_");
    case 3: return QStringLiteral("sales_");
    case 4: return QStringLiteral("postal_");
    case 5: return QStringLiteral("invoicewaybill_");
    // The empty prefix tells copy_block that the tab has no address block.
    default: return {};
    }
}

const std::array<const char *, 9> &ugyfel_m_rules::block_suffixes()
{
    // The order is a contract with copy_block, which fills its array for tab 2 by position: the
    // postal code is third and the mobile phone eighth.
    static const std::array<const char *, 9> s = {"name",   "contact", "postal_code",  "city", "street",
                                                  "phone", "fax",     "mobile_phone", "email"};
    return s;
}

ugyfel_m_rules::ugyfel_m_rules(services::catables &ca)
    : ca_(ca), assist_(ca.session(), postal_code_assist::host::customer_editor)
{
    // Every ruled column has its entry in fields_ from the start, even when open() loads no
    // customer.
    new_values();
}

ugyfel_m_rules::~ugyfel_m_rules() = default;

core::Cursor *ugyfel_m_rules::customer_cursor() const
{
    return ca_.session().find(customer_alias);
}

void ugyfel_m_rules::new_values()
{
    nev.clear();
    // A new customer starts with this postal code and the town that goes with it; open() hands the
    // code to the assist.
    irsz = Value(8200);
    telepules = QStringLiteral("Veszprém");
    utca_hsz.clear();
    telefonszam.clear();
    fax.clear();
    email.clear();
    hrsz.clear();
    ltd = zero_coordinate();
    lng = zero_coordinate();
    geokodolva = false;
    pickup_days = {};
    document_days = {};
    fields_.clear();
    for (const column_rule &r : rules())
        fields_[r.column] = r.new_value;
}

void ugyfel_m_rules::load_invoice_groups()
{
    invoice_groups_.clear();
    const QString tmp = QStringLiteral("tmpinvoice_group_type");
    // A failed query leaves the list empty and does not stop the opening. The descriptions are
    // kept without their ids, in id order, so a position in the list is all that links them to a
    // group.
    if (ca_.sql_query_to_cursor(
            QStringLiteral("SELECT invoice_group_type_id, description FROM invoice_group_type ORDER BY invoice_group_type_id"), tmp)) {
        if (core::Cursor *c = ca_.session().find(tmp)) {
            const int col = c->column_index(QStringLiteral("description"));
            for (int recno : c->visible_rows())
                invoice_groups_ << c->value(recno, col).to_text().trimmed();
        }
    }
    ca_.close_table(tmp);
}

bool ugyfel_m_rules::open(std::optional<int> ukod)
{
    caption_ = QStringLiteral("Ügyfél adatainak rögzítése") + QStringLiteral(" (SQL)");
    document_days = {};
    map_ = map_state::empty;
    load_invoice_groups();
    ltd = zero_coordinate();
    lng = zero_coordinate();
    ca_.open_postal_code();
    // A customer that cannot be loaded ends the opening before the assist is opened.
    if (ukod && !load_customer(*ukod))
        return false;
    // Comes after the load, so the assist starts from the customer's own postal code; a NULL code
    // is passed as 0.
    assist_.open(static_cast<int>(irsz.to_int(0)));
    return true;
}

bool ugyfel_m_rules::load_customer(int ukod)
{
    customer_id_ = ukod;
    modositas_ = true;
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(ukod)}));
    core::Cursor *c = customer_cursor();
    if (!c)
        return false;  // the facade has told it and ends the program
    c->go_top();
    // The key is compared as well as eof, so a row of another customer is not taken for the one
    // asked for. A missing row puts the editor back into new mode with id 0.
    if (c->eof() || c->get(QStringLiteral("customer_id")).to_int(-1) != ukod) {
        msgs().box(icon::warning, hiba, QStringLiteral("Nincs %1 azonosítójú ügyfél, így nem szerkeszthető.").arg(ukod));
        customer_id_ = 0;
        modositas_ = false;
        return false;
    }
    caption_ = QStringLiteral("Cím módosítás");
    load_row(*c);
    return true;
}

void ugyfel_m_rules::load_row(const core::Cursor &c)
{
    using k = column_rule::kind;
    auto text = [&](const char *column) { return c.get(QString::fromLatin1(column)).to_text(); };
    nev = text("name");
    irsz = c.get(QStringLiteral("postal_code"));
    telepules = text("city");
    utca_hsz = text("street");
    telefonszam = text("phone");
    fax = text("fax");
    email = text("email");
    hrsz = text("mobile_phone");
    pickup_days = days_of_mask(c.get(QStringLiteral("permament_pickup_days")));
    document_days = days_of_mask(c.get(QStringLiteral("document_handling_days")));
    // Runs through the same rules as fill_row, so a value changed on the way in here goes out
    // changed at the next save.
    for (const column_rule &r : rules()) {
        Value v = c.get(r.column);
        switch (r.k) {
        // Only 1 ticks the box; NULL and 2 both show it empty, and fill_row then writes 2.
        case k::ticked_1_2: v = Value(!v.is_null() && v.to_int() == 1); break;
        // Any value but 0 ticks the box: a stored 3 shows as ticked and is written back as 1.
        case k::ticked_1_0: v = Value(!v.is_null() && v.to_int() != 0); break;
        case k::date:
            if (v.type() == Value::kind::datetime)
                v = Value(v.as_datetime().date());
            break;
        default:
            // A NULL payment_latency_days becomes 1 here, for example, while a NULL owner has no
            // replacement and stays NULL.
            if (v.is_null() && !r.empty_shows.is_null())
                v = r.empty_shows;
            break;
        }
        fields_[r.column] = v;
    }
    const Value stored_ltd = c.get(QStringLiteral("ltd"));
    const Value stored_lng = c.get(QStringLiteral("lng"));
    ltd = stored_ltd.is_null() ? zero_coordinate() : stored_ltd;
    lng = stored_lng.is_null() ? zero_coordinate() : stored_lng;
    // A stored position counts as geocoded, so save() does not ask the geocoding service again.
    // The latitude alone decides.
    if (!ltd.to_decimal().is_zero()) {
        coordinate_label_ = coordinate_text(ltd) + QStringLiteral(", ") + coordinate_text(lng);
        geokodolva = true;
    }
}

// Gives a null value for an unknown column rather than failing. The reference points into fields_,
// so a caller that needs the old value after a change must copy it, as check_cost_bearer does.
const Value &ugyfel_m_rules::field(const QString &column) const
{
    static const Value none;
    const auto it = fields_.find(column);
    return it == fields_.end() ? none : it->second;
}

// Converts the value by the column's kind before storing it. Every false is returned before the
// assignment, so a refused value leaves the field as it was.
bool ugyfel_m_rules::set_field(const QString &column, const Value &v)
{
    using k = column_rule::kind;
    const column_rule *r = rule_of(column);
    if (!r || r->k == k::as_loaded || r->k == k::shown)
        return false;
    Value value = v;
    // Null and a text of blanks count as blank: number, date, choice and optional fields then
    // become NULL, while a text field keeps the blanks as typed.
    const bool blank = v.is_null() || (v.type() == Value::kind::text && v.as_text().trimmed().isEmpty());
    switch (r->k) {
    case k::number:
        if (blank)
            value = Value();
        else if (v.type() == Value::kind::text)
            value = services::cutils::ToInt(v);
        try {
            // Also limits numbers that did not come as text: one that does not fit the integer
            // type is refused here and not at the save.
            value = core::conform(value, core::type::I, column);
        } catch (const core::value_error &) {
            return false;
        }
        break;
    case k::date:
        if (blank) {
            value = Value();
        } else if (v.type() == Value::kind::text) {
            const auto d = core::parse_date(v.as_text());
            if (!d)
                return false;
            value = Value(*d);
        }
        break;
    case k::text:
        value = v.is_null() ? Value(QString()) : Value(v.to_text());
        break;
    case k::optional:
        value = blank ? Value() : Value(v.to_text());
        break;
    case k::flag:
    case k::ticked_1_2:
    case k::ticked_1_0:
        value = Value(v.to_bool());
        break;
    case k::choice:
        value = blank ? Value() : Value(v.to_int());
        break;
    default:
        break;
    }
    // Compared before the assignment, since afterwards both sides would be equal. The tariff
    // warning thus appears for a real change and not when the same choice is set again.
    const bool changed = !(field(column) == value);
    fields_[column] = value;
    if (changed && column == u"tariff_id")
        msgs().box(icon::warning, QStringLiteral("FONTOS"), QStringLiteral("A tarifálásba be kell lépned és egyszer menteni kell!"));
    return true;
}

// An empty field passes. A code that no customer has, or a query that fails, empties the field and
// returns false, so an unchecked code does not stay behind to be saved.
bool ugyfel_m_rules::check_cost_bearer()
{
    const QString column = QStringLiteral("expense_incuring_id");
    const Value id = field(column);
    if (id.is_null())
        return true;
    try {
        const Value n = ca_.connection().query(QStringLiteral("SELECT count(*) FROM customer WHERE customer_id = ?"), {id}).scalar();
        if (n.to_int() == 1)
            return true;
        msgs().box(icon::warning, hiba, QStringLiteral("Ismeretlen ügyfélkódot adott meg!"));
    } catch (const db::error &e) {
        msgs().box(icon::warning, hiba, e.message());
    }
    fields_[column] = Value();
    return false;
}

void ugyfel_m_rules::approval_clicked(const QString &approval_column, bool ticked)
{
    const column_rule *r = rule_of(approval_column);
    // The ending test keeps out the ruled columns revised_by and revise_date, which belong to an
    // approval but are not one.
    if (!r || !approval_column.endsWith(QLatin1String("revised")))
        return;
    fields_[approval_column] = Value(ticked);
    // User and time are stamped for unticking as well, so they tell who changed the approval last.
    fields_[approval_column + QStringLiteral("_by")] = Value(services::globals().alk_kod);
    // The column name loses its last letter: invoice_data_revised leads to
    // invoice_data_revise_date. The time is put through ToDate when fill_row writes it.
    fields_[approval_column.left(approval_column.size() - 1) + QStringLiteral("_date")] = Value(services::globals().now());
}

// Each block is copied from the tab before it: 2 from the head office on tab 1, 3 from 2, 4 from 3
// and 5 from 4. Values go straight into fields_, without set_field, because they have been
// converted already.
void ugyfel_m_rules::copy_block(int tab)
{
    const QString to = block_prefix(tab);
    if (to.isEmpty())
        return;
    const auto &suffixes = block_suffixes();
    std::array<Value, 9> from;
    if (tab == 2) {
        // Must follow the order of block_suffixes; hrsz stands in the place of mobile_phone.
        from = {Value(nev), field(QStringLiteral("contact")), irsz, Value(telepules), Value(utca_hsz),
                Value(telefonszam), Value(fax), Value(hrsz), Value(email)};
    } else {
        const QString prefix = block_prefix(tab - 1);
        for (size_t i = 0; i < suffixes.size(); ++i)
            from[i] = field(prefix + QLatin1String(suffixes[i]));
    }
    for (size_t i = 0; i < suffixes.size(); ++i) {
        const QString column = to + QLatin1String(suffixes[i]);
        // An empty text of tab 1 is an empty text here too.
        fields_[column] = qstrcmp(suffixes[i], "postal_code") == 0 ? from[i] : as_text_or_null(from[i]);
    }
}

QString ugyfel_m_rules::geocoding_address() const
{
    auto part = [](const Value &v) { return services::cutils::ToString(v, false, true, true).to_text(); };
    // 8200, Veszprém and Fő u. 1 give "8200 Veszprém, Fő u. 1" before ToASCII. The same text is
    // shown as the address label until an answer replaces it.
    const QString text = part(irsz) + u' ' + part(Value(telepules)) + QStringLiteral(", ") + part(Value(utca_hsz));
    return services::cutils::ToASCII(text);
}

QString ugyfel_m_rules::map_file()
{
    const QString temp = qEnvironmentVariable("TEMP");
    // The name is fixed, so a later picture goes to the same path as the one before; Qt's
    // temporary folder serves when TEMP is not set.
    return QDir(temp.isEmpty() ? QDir::tempPath() : temp).filePath(QStringLiteral("felado.png"));
}

// Failure is not reported to the caller: geokodolva stays false, the earlier coordinates remain,
// and save() goes on. The catch at the end keeps errors of the service or of the conversion from
// stopping the save.
void ugyfel_m_rules::geocode()
{
    try {
        services::geocoding_class &g = services::ogeocode();
        g.ResetValues();
        map_ = map_state::placeholder;
        address_label_ = geocoding_address();
        g.cim = address_label_;
        if (!g.Geocode()) {
            geokodolva = false;
            return;
        }
        // The answer arrives as text, so both parts must parse as decimals before either is used.
        const auto la = core::Decimal::parse(g.lat.to_text());
        const auto ln = core::Decimal::parse(g.lng.to_text());
        if (!la || !ln) {
            geokodolva = false;
            return;
        }
        // A position the columns cannot hold counts as no answer.
        const Value new_ltd = core::conform(Value(la->rounded(8)), coordinate_type);
        const Value new_lng = core::conform(Value(ln->rounded(8)), coordinate_type);
        // Assigned after both conversions have succeeded, so a longitude that does not fit cannot
        // leave a new latitude beside an old longitude.
        ltd = new_ltd;
        lng = new_lng;
        geokodolva = true;
        address_label_ = g.formazott_cim;
        coordinate_label_ = g.lat.to_text() + QStringLiteral(", ") + g.lng.to_text();
        // The position is already accepted here; when this returns false, the placeholder stays
        // and geokodolva remains true.
        if (g.GetStaticMap(map_file(), 420, 325))
            map_ = map_state::picture;
    } catch (const std::exception &) {
        geokodolva = false;
    }
}

void ugyfel_m_rules::postal_code_present()
{
    core::Cursor *c = ca_.session().find(postal_alias);
    if (!c || irsz.is_null())
        return;
    // Codes outside the field's range (0 opens the town list) are never added to the table.
    const std::int64_t code = irsz.to_int();
    // 999 and 10000 are left out, 1000 and 9999 are still taken.
    if (code < 1000 || code > 9999)
        return;
    if (assist_.known(static_cast<int>(code)))
        return;
    try {
        // save() calls this before begin_work, so a customer insert that is rolled back later does
        // not take the new postal code with it.
        ca_.connection().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (?, ?)"),
                                 {Value(code), Value(telepules)});
    } catch (const std::exception &) {
        return;  // the save goes on without it
    }
    // Brings the added code into the open cursor, where it was not yet present.
    ca_.refresh(QStringLiteral("postal_code"));
}

// Returns the new customer's id, or -1 when the call failed or gave no id. The row holds the basic
// data only; write_back completes it in the same unit of work.
int ugyfel_m_rules::insert_customer()
{
    // @street takes 50 characters; the write-back stores the whole street.
    std::vector<db::proc_param> p = {
        Value(nev),         field(QStringLiteral("contact")), Value(telepules), irsz,
        Value(core::left_characters(utca_hsz, 50)), Value(telefonszam), Value(fax), Value(hrsz),
        Value(email),       Value(false), field(QStringLiteral("payment_type")), Value(false),
        Value(),            Value(),      Value(),          Value(),
        {Value(), true},
    };
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.insert_customer"), p);
    } catch (const std::exception &e) {
        // A database error carries its own message; other exceptions give the text of what().
        const auto *d = dynamic_cast<const db::error *>(&e);
        msgs().box(icon::none, QString(), d ? d->message() : QString::fromUtf8(e.what()));
        return -1;
    }
    // The last parameter brings back the id, so it must stay at the end of the list.
    return static_cast<int>(p.back().value.to_int(-1));
}

bool ugyfel_m_rules::fill_row(core::Cursor &c)
{
    using k = column_rule::kind;
    // An empty text over a NULL column leaves the NULL: only what the user gave is written.
    auto set_text = [&](const QString &column, const QString &text) {
        // An empty fax over a NULL leaves the NULL, but over a stored number it writes the empty
        // text, so clearing a field works.
        if (text.isEmpty() && c.get(column).is_null())
            return;
        c.set(column, Value(text));
    };
    try {
        set_text(QStringLiteral("name"), nev);
        c.set(QStringLiteral("postal_code"), irsz);
        set_text(QStringLiteral("city"), telepules);
        set_text(QStringLiteral("street"), utca_hsz);
        set_text(QStringLiteral("phone"), telefonszam);
        set_text(QStringLiteral("fax"), fax);
        set_text(QStringLiteral("email"), email);
        set_text(QStringLiteral("mobile_phone"), hrsz);
        // Both masks are written at each save, so a NULL mask becomes 0 when no day is ticked.
        c.set(QStringLiteral("permament_pickup_days"), Value(day_mask(pickup_days)));
        c.set(QStringLiteral("document_handling_days"), Value(day_mask(document_days)));
        for (const column_rule &r : rules()) {
            const Value &v = field(r.column);
            switch (r.k) {
            case k::shown: break;
            case k::text:
                // A NULL that was loaded or copied by copy_block goes back as NULL and does not
                // turn into an empty text.
                if (v.is_null())
                    c.set(r.column, v);
                else
                    set_text(r.column, v.to_text());
                break;
            case k::ticked_1_2: c.set(r.column, Value(v.to_bool() ? 1 : 2)); break;
            case k::ticked_1_0: c.set(r.column, Value(v.to_bool() ? 1 : 0)); break;
            case k::date: c.set(r.column, v.is_null() ? v : services::cutils::ToDate(v)); break;
            default: c.set(r.column, v); break;
            }
        }
        c.set(QStringLiteral("last_activity_date"), Value(services::globals().now()));
        c.set(QStringLiteral("ltd"), ltd);
        c.set(QStringLiteral("lng"), lng);
        // The flag can turn the customer active but not inactive; without it the column is left
        // alone.
        if (activate_customer)
            c.set(QStringLiteral("active"), Value(true));
    } catch (const core::value_error &e) {
        // The row may be partly filled at this point, so the caller has to revert it; save() does
        // so on both of its paths.
        refused(e.message());
        return false;
    }
    return true;
}

void ugyfel_m_rules::refused(const QString &server_text)
{
    msgs().box(icon::warning, QStringLiteral("Hiba"), invalid_data);
    msgs().box(icon::warning, QStringLiteral("Hiba"), server_text);
}

// Shared by the update and by the completion of a new row. The adapter works on the cursor's
// current row, so the callers position it and undo the changes when this returns false.
bool ugyfel_m_rules::write_back(core::Cursor &c)
{
    if (!fill_row(c))
        return false;
    adapters::table_adapter *a = ca_.pocustomer();
    if (!a)
        return false;
    // Found by customer_id; only the columns whose value differs from the loaded one are sent.
    if (a->save(true, false))
        return true;
    refused(a->last_error());
    return false;
}

bool ugyfel_m_rules::head_office_fits()
{
    // Held in a local because the table below keeps references to its texts, which must live
    // through the loop.
    const QString contact = field(QStringLiteral("contact")).to_text();
    // The street goes to the procedure cut to its width; the write-back stores it whole.
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
        bool to_procedure;
    } typed[] = {
        {"Név:", nev, "name", true},
        {"Kapcsolattartó:", contact, "contact", true},
        {"Helység:", telepules, "city", true},
        {"Utca, házszám:", utca_hsz, "street", false},
        {"Telefonszám:", telefonszam, "phone", true},
        {"Fax:", fax, "fax", true},
        {"E-mail:", email, "email", true},
        {"Mobil:", hrsz, "mobile_phone", true},
    };
    for (const auto &t : typed) {
        const QString caption = QString::fromUtf8(t.caption);
        QString why = services::text_refusal(caption, t.text, QStringLiteral("customer"), QString::fromLatin1(t.column));
        // The procedure's width matters for a new customer alone, since a stored one is saved
        // without insert_customer. The street is exempt because it is cut to 50 characters there.
        if (why.isEmpty() && t.to_procedure && !modositas_)
            why = services::text_refusal(caption, t.text, procedure_width);
        if (!why.isEmpty()) {
            msgs().box(icon::warning, hiba, why);
            // The check stops at the first text that does not fit and keeps its column name;
            // save() clears it at its start, so it speaks of the latest attempt.
            refused_column_ = QString::fromLatin1(t.column);
            return false;
        }
    }
    return true;
}

ugyfel_m_rules::save_result ugyfel_m_rules::save()
{
    refused_column_.clear();
    if (nev.trimmed().isEmpty()) {
        msgs().box(icon::warning, hiba, QStringLiteral("Az ügyfél neve nem lehet üres!"));
        return save_result::name_missing;
    }
    // Nothing is written, not even a new postal code, before the texts fit.
    if (!head_office_fits())
        return save_result::too_long;
    postal_code_present();
    // No network call inside a unit of work: the head office is geocoded first.
    if (!geokodolva)
        geocode();

    if (modositas_) {
        core::Cursor *c = customer_cursor();
        if (!c)
            return save_result::stayed;
        if (!write_back(*c)) {
            // The row goes back to what the server holds; the typed values stay on the pages.
            if (adapters::table_adapter *a = ca_.pocustomer())
                a->revert(true);
            // Set on failure too, since the stored customer exists whether or not this save
            // succeeded.
            vissza_ = customer_id_;
            return save_result::stayed;
        }
        vissza_ = customer_id_;
        return save_result::saved;
    }

    // A new customer is created and completed in one unit of work: a failure
    // leaves no customer behind and the editor in new mode with its values.
    auto undo = [this] {
        // The rollback comes first, then the pending row is dropped and the cursor closed, so
        // nothing is left that could be written later for a customer that does not exist.
        ca_.rollback_work();
        if (adapters::table_adapter *a = ca_.pocustomer())
            a->revert(true);
        ca_.close_customer();
    };
    ca_.begin_work();
    // Closed before the insert so that the cursor can be opened again with the filter of the new
    // id.
    ca_.close_customer();
    const int id = insert_customer();
    if (id >= 0)
        ca_.open_customer(db::filter("where customer_id = ?", {Value(id)}));
    status_ = QString::number(id);
    if (id < 0) {
        msgs().box(icon::warning, QStringLiteral("Hiba"), invalid_data);
        undo();
        return save_result::stayed;
    }
    core::Cursor *c = customer_cursor();
    if (!c) {
        undo();
        return save_result::stayed;
    }
    c->go_top();
    const Value back = c->eof() ? Value() : c->get(QStringLiteral("customer_id"));
    // The row is read back and its key compared before it is filled in; an empty cursor gives -1,
    // which cannot equal the id, as that is at least 0 here.
    if (back.to_int(-1) != id) {
        msgs().box(icon::warning, QStringLiteral("Hiba"),
                   QStringLiteral("Az új ügyfél adatait nem lehetett elmenteni (") + QString::number(id) + QStringLiteral("<>") +
                       back.to_text() + QStringLiteral(")!"));
        // The callback is optional and runs before undo(), while the cursor is still open.
        if (show_rows)
            show_rows(*c);
        undo();
        return save_result::stayed;
    }
    if (!write_back(*c)) {
        undo();
        return save_result::stayed;
    }
    if (!ca_.commit_work()) {
        undo();  // the facade has told it and rolled the unit back
        return save_result::stayed;
    }
    // The id is taken over after the commit, so until then the editor still counts as holding no
    // stored customer and a new attempt starts from the insert.
    customer_id_ = id;
    vissza_ = id;
    return save_result::saved;
}

void ugyfel_m_rules::close()
{
    // The assist's values and list, and every cursor of the pages, also a caller's.
    assist_.close();
    ca_.close_table(QStringLiteral("irsztmp"));
    ca_.close_customer();
    ca_.close_postal_code();
    ca_.close_table(QStringLiteral("OnlineUsers"));
    ca_.close_customer_charge_code();
    ca_.close_customer_contact();
}

} // namespace customers
