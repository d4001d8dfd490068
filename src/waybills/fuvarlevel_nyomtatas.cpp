/*
 * Prints a waybill by copying the shipment's data into three small cursors and running the report
 * "szallitolevel" on them: waybills has one row per package, reg and customer have one row each
 * for the two parties. operator() leads the work: sources opens or checks the tables, gather
 * builds the cursors, and print lays out the document, writes the PDF if asked and sends it to the
 * output. gather depends on sources having found cPickup on the right row. Tables opened for the
 * run are closed at its end, while a caller's own cursors stay open.
 */
#include "waybills/fuvarlevel_nyomtatas.h"

#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"
#include "core/collation.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "platform/report/pdf.h"
#include "services/globals.h"
#include "ui/report/report_output.h"

#include <algorithm>

namespace waybills {

using core::Value;

namespace {

const QString hiba = QStringLiteral("HIBA");

// The width of the waybill number column, which the barcode text must fit.
constexpr int barcode_text_width = 20;

// The column order is a contract with the list of values in gather, which is matched to it by
// position: a column added or moved here needs the same change there. The width of tracking_number
// is the one that barcode_text_width repeats, so these two change together as well.
const core::Schema &waybills_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "delivery_guaranteed L, delivery_document_handling L, delivery_insurance L, delivery_confidential L, "
        "delivery_notification L, delivery_return L, delivery_fragile L, consignee_invoice_1 V(50), "
        "consignee_invoice_2 V(180), tracking_number V(20), trno V(20), kuldemeny_boritek L, kuldemeny_darabszam I, "
        "kuldemeny_suly N(10,3), kuldemeny_terfogatsuly N(10,3), kuldemeny_tartalom V(50), kuldemeny_aruertek N(10,2), "
        "kuldemeny_utanvet_osszege N(10,2), koltsegek_fuvardij N(10,2), id V(11), megjegyzes V(100), "
        "koltsegviselo_felado L, koltsegviselo_cimzett L, koltsegviselo_harmadik_fel L, koltsegviselo_keszpenz L, "
        "koltsegviselo_atutalas L, harmadik_fel_neve C(50), harmadik_fel_cim C(150), harmadik_fel_telefon V(50), "
        "area_code V(5), service_id I, shipment_type_id I, dimension_x I, dimension_y I, dimension_z I, "
        "registration_number V(50), pickup_date V(10), pickup_from V(5), pickup_until V(5), cserecsomag T, "
        "shipper_hidden L, prepared_for_delivery_courier_id I"));
    return s;
}

// Filled by position from the one_row call at the end of gather, so the order here and there must
// agree.
const core::Schema &reg_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "nev V(100), cim V(200), telefonszam V(50), felado_neve V(50), ugyintezo V(110), postal_code I, city V(50), "
        "street V(100), contact V(50), email V(50)"));
    return s;
}

// The postal code stands here twice, as the text postalcode and as the number postal_code, and
// gather supplies both. The order is again that of the one_row call.
const core::Schema &customer_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "name V(100), postalcode V(11), city V(50), street V(100), phone V(50), contact V(50), postal_code I, "
        "email V(50)"));
    return s;
}

// Only the end is trimmed; leading blanks stay part of the text. isSpace also covers tabs and line
// breaks, not just the padding of fixed-width columns.
QString right_trimmed(const Value &v)
{
    QString s = v.to_text();
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    s.truncate(n);
    return s;
}

// A party as the waybill shows it.
struct party {
    QString name, phone, contact, mobile, city, street, email;
    Value postal_code;
    // Postal code 1117, city Budapest and street "Fő utca 1" give "1117 Budapest, Fő utca 1". The
    // blank and the comma are put in even when a part is empty.
    QString address() const { return postal_code.to_text() + u' ' + city + QStringLiteral(", ") + street; }
};

// Reads the current row, so the caller positions the cursor first. It serves customers, shippers,
// consignees and third parties alike, which therefore have to share these column names.
party party_of(const core::Cursor &c)
{
    auto text = [&](const char *col) { return right_trimmed(c.get(QString::fromLatin1(col))); };
    party p;
    p.name = text("name");
    p.phone = text("phone");
    p.contact = text("contact");
    p.mobile = text("mobile_phone");
    p.city = text("city");
    p.street = text("street");
    p.email = text("email");
    p.postal_code = c.get(QStringLiteral("postal_code"));
    return p;
}

// Puts the cursor on the row whose key column holds the id; false when none does.
bool find_row(core::Cursor &c, const QString &key, const Value &id)
{
    // The rows are compared by record number without moving the cursor, so its position changes
    // only on a match.
    const int col = c.column_index(key);
    for (int recno : c.visible_rows())
        if (c.value(recno, col) == id)
            return c.go_to(recno);
    return false;
}

// The values are read by index without a size check, so there must be at least one for each column
// of the schema, in the same order. Each is fitted to the type of its column before the row is
// loaded.
std::unique_ptr<core::Cursor> one_row(const QString &alias, const core::Schema &schema, std::vector<Value> values)
{
    auto c = std::make_unique<core::Cursor>(alias, schema);
    std::vector<Value> row;
    row.reserve(values.size());
    for (int i = 0; i < schema.size(); ++i)
        row.push_back(core::conform(values[static_cast<size_t>(i)], schema.at(i).type, schema.at(i).name));
    c->load({std::move(row)});
    return c;
}

} // namespace

fuvarlevel_nyomtatas::fuvarlevel_nyomtatas(print_tables &tables) : t_(tables) {}

// With open_tables the cursors are loaded here, and after a true result the caller has to close
// them. Without it, cPickup must already stand on the row of this number, and the party cursors
// are used as the caller left them.
bool fuvarlevel_nyomtatas::sources(bool open_tables, const QString &number)
{
    core::DataSession &s = t_.session();
    auto not_found = [&] {
        platform::current_messages().warning(hiba, QStringLiteral("A fuvarlevélszám nem található!'\n") + number);
    };
    if (open_tables) {
        t_.open_pickup(db::filter("where tracking_number = ?", {Value(number.trimmed())}));
        core::Cursor *pickup = s.find(QStringLiteral("cPickup"));
        // Both numbers are trimmed before they are compared, so padding or a typed blank does not
        // make them differ.
        if (!pickup || right_trimmed(pickup->get(QStringLiteral("tracking_number"))).trimmed() != number.trimmed()) {
            not_found();
            // Only cPickup has been opened by now, and operator() does not call close_sources
            // after a false result, so it is closed here.
            t_.close_pickup();
            return false;
        }
        const Value shipper_id = pickup->get(QStringLiteral("shipper_id"));
        // A positive shipper_id means that the shipper is the sender, otherwise the customer is.
        // gather makes the same choice when it looks for the cursor, so the two conditions must
        // change together.
        if (shipper_id.to_int() > 0)
            t_.open_shipper(db::filter("where shipper_id = ?", {shipper_id}));
        else
            t_.open_customer(db::filter("where customer_id = ?", {pickup->get(QStringLiteral("customer_id"))}));
        t_.open_consignee(db::filter("where consignee_id = ?", {pickup->get(QStringLiteral("consignee_id"))}));
        const Value third = pickup->get(QStringLiteral("third_party_id"));
        if (third.to_int() != 0)
            t_.open_third_party(db::filter("where third_party_id = ?", {third}));
        return true;
    }
    core::Cursor *pickup = s.find(QStringLiteral("cPickup"));
    if (!pickup) {
        platform::current_messages().warning(hiba, QStringLiteral("Nincs adatforrás a fuvarlevél nyomtatáshoz!!!"));
        return false;
    }
    if (right_trimmed(pickup->get(QStringLiteral("tracking_number"))).trimmed() != number.trimmed()) {
        not_found();
        return false;
    }
    return true;
}

// Expects cPickup on the shipment's row, as sources leaves it. The feed owns its cursors, so print
// does not read the source tables. An empty result means that the barcode text was too long and
// the user has been told.
std::optional<waybill_feed> fuvarlevel_nyomtatas::gather(const QString &number)
{
    core::DataSession &s = t_.session();
    core::Cursor &pickup = *s.find(QStringLiteral("cPickup"));
    auto p = [&](const char *col) { return pickup.get(QString::fromLatin1(col)); };
    const QString trno = right_trimmed(p("tracking_number"));

    const int packs_raw = static_cast<int>(p("shipment_packs").to_int(1));
    // The number of copies is at least one, while the printed count stays as stored: a stored 0
    // gives one copy that shows 0.
    const int packs = std::max(packs_raw, 1);
    // The last copy has the longest suffix, so checking it covers the others. A number of 16
    // characters with 9 packs gives 16 + 4 = 20 and still fits; with 12 packs it gives 16 + 5 = 21
    // and is refused.
    const QString longest = packs > 1 ? QStringLiteral("*%1_%2*").arg(trno).arg(packs) : QStringLiteral("*%1*").arg(trno);
    if (longest.size() > barcode_text_width) {
        platform::current_messages().warning(
            hiba, QStringLiteral("A fuvarlevél nem nyomtatható: a(z) „%1” vonalkódszöveg %2 karakter, legfeljebb %3 fér el.")
                      .arg(longest)
                      .arg(longest.size())
                      .arg(barcode_text_width));
        return std::nullopt;
    }

    // The sender: the shipper when the shipment names one, else its customer.
    party sender;
    // If no matching row is found, the sender stays an empty party and the waybill is printed with
    // those fields blank. The consignee below is treated the same way.
    bool have_sender = false;
    const Value shipper_id = p("shipper_id");
    core::Cursor *sender_cursor = shipper_id.to_int() > 0 ? s.find(QStringLiteral("cShipper")) : s.find(QStringLiteral("cCustomer"));
    if (sender_cursor && (shipper_id.to_int() > 0 ? find_row(*sender_cursor, QStringLiteral("shipper_id"), shipper_id)
                                                  : find_row(*sender_cursor, QStringLiteral("customer_id"), p("customer_id")))) {
        sender = party_of(*sender_cursor);
        have_sender = true;
    }
    party consignee;
    bool have_consignee = false;
    if (core::Cursor *c = s.find(QStringLiteral("cConsignee")); c && find_row(*c, QStringLiteral("consignee_id"), p("consignee_id"))) {
        consignee = party_of(*c);
        have_consignee = true;
    }

    QString third_name, third_address, third_phone;
    if (p("third_party_id").to_int() != 0) {
        if (core::Cursor *c = s.find(QStringLiteral("cThird_Party")); c && !c->eof()) {
            const party t = party_of(*c);
            // Fixed-width columns of the layout's feed: longer texts are shortened to them.
            third_name = t.name.left(50);
            third_address = t.address().left(150);
            third_phone = t.phone.left(50);
        }
    }

    // The area code follows the consignee as stored, before any exchange swap.
    QString area;
    const Value courier = p("prepared_for_delivery_courier_id");
    // A courier already assigned to the delivery decides the area code; otherwise it is the
    // courier of the consignee's postal code. Without a consignee the parameter is null, which
    // equals no postal code in SQL, so the query finds no courier.
    const Value name = courier.is_null()
                           ? t_.execute_scalar_sql_command(
                                 QStringLiteral("select c.name from postal_code p join courier c on c.courier_id = p.courier_id "
                                                "where p.postal_code = ?"),
                                 {have_consignee ? consignee.postal_code : Value()})
                           : t_.execute_scalar_sql_command(QStringLiteral("select name from courier where courier_id = ?"),
                                                           {courier});
    // Five characters is the width of area_code in waybills_schema.
    area = right_trimmed(name).left(5);

    const Value reverse = p("delivery_replacement_reverse_shipment_date");
    // A missing date becomes 1900-01-01, the mark for "no exchange" that the test further down
    // compares with. The two places must use the same day.
    const Value cserecsomag = reverse.is_null() ? Value(core::wall_clock(QDate(1900, 1, 1), QTime(0, 0))) : reverse;

    // What the copies have in common. The empty value in the place of tracking_number keeps the
    // later entries in line with their columns, and trno carries the plain number without
    // asterisks or suffix.
    std::vector<Value> base = {
        Value(p("delivery_guaranteed").to_bool()),
        Value(p("delivery_document_handling").to_bool()),
        Value(p("delivery_insurance").to_bool()),
        Value(p("delivery_confidential").to_bool()),
        Value(p("delivery_notification").to_bool()),
        Value(p("delivery_return").to_bool()),
        Value(p("delivery_fragile").to_bool()),
        p("consignee_invoice_1"),
        p("consignee_invoice_2"),
        Value(),  // tracking_number, per copy below
        Value(trno),
        Value(p("shipment_envelope").to_bool()),
        Value(packs_raw),
        p("shipment_weight"),
        p("shipment_dweight"),
        p("shipment_content"),
        p("shipment_value"),
        p("shipment_pay_at_delivery_amount"),
        p("transportation_cost"),
        Value(p("pickup_id").to_text()),
        p("note"),
        Value(p("expense_incuring_shipper").to_bool()),
        Value(p("expense_incuring_consignee").to_bool()),
        Value(p("expense_incuring_third_party").to_bool()),
        Value(p("expense_incuring_cash").to_bool()),
        Value(p("expense_incuring_money_transfer").to_bool()),
        Value(third_name),
        Value(third_address),
        Value(third_phone),
        Value(area),
        p("service_id"),
        p("shipment_type_id"),
        p("dimension_x"),
        p("dimension_y"),
        p("dimension_z"),
        p("registration_number"),
        Value(p("pickup_date").is_null() ? QString() : p("pickup_date").as_date().toString(QStringLiteral("yyyy.MM.dd"))),
        p("pickup_from"),
        p("pickup_until"),
        cserecsomag,
        p("shipper_hidden"),
        courier,
    };
    const core::Schema &ws = waybills_schema();
    const int tn = ws.index_of(QStringLiteral("tracking_number"));
    // Done once, before the copies are made from base. tracking_number is left out because it is
    // still empty here; its text is known to fit from the length check above.
    for (int i = 0; i < ws.size(); ++i)
        if (i != tn)
            base[static_cast<size_t>(i)] = core::conform(base[static_cast<size_t>(i)], ws.at(i).type, ws.at(i).name);

    waybill_feed feed;
    feed.waybills = std::make_unique<core::Cursor>(QStringLiteral("waybills"), ws);
    std::vector<std::vector<Value>> copies;
    for (int i = 1; i <= packs; ++i) {
        std::vector<Value> row = base;
        // Number AB123 with 3 packs gives "*AB123_1*", "*AB123_2*" and "*AB123_3*"; with a single
        // pack it is just "*AB123*".
        const QString text = packs > 1 ? QStringLiteral("*%1_%2*").arg(trno).arg(i) : QStringLiteral("*%1*").arg(trno);
        row[static_cast<size_t>(tn)] = Value(text);
        copies.push_back(std::move(row));
    }
    feed.waybills->load(std::move(copies));

    const bool exchange = cserecsomag.as_datetime().date() != QDate(1900, 1, 1);
    party reg_party = have_sender ? sender : party{};
    party customer_party = have_consignee ? consignee : party{};
    QString felado_neve = right_trimmed(p("contact"));
    QString ugyintezo = reg_party.contact + QStringLiteral(", ") + reg_party.mobile;
    // In an exchange the parties trade places: the consignee goes to reg and the sender to
    // customer. The two contact texts were made for the original sender, so they are emptied
    // rather than printed beside the consignee's data.
    if (exchange) {
        std::swap(reg_party, customer_party);
        felado_neve.clear();
        ugyintezo.clear();
    }
    feed.reg = one_row(QStringLiteral("reg"), reg_schema(),
                       {Value(reg_party.name), Value(reg_party.address()), Value(reg_party.phone), Value(felado_neve),
                        Value(ugyintezo), reg_party.postal_code, Value(reg_party.city), Value(reg_party.street),
                        Value(reg_party.contact), Value(reg_party.email)});
    feed.customer = one_row(QStringLiteral("customer"), customer_schema(),
                            {Value(customer_party.name), Value(customer_party.postal_code.to_text()),
                             Value(customer_party.city), Value(customer_party.street), Value(customer_party.phone),
                             Value(customer_party.contact), customer_party.postal_code, Value(customer_party.email)});
    return feed;
}

// Each failure is told here in its own box and not passed on to operator(). Without a laid-out
// document there is nothing to write or print, so that failure ends the method.
void fuvarlevel_nyomtatas::print(const waybill_feed &feed, bool to_pdf, const QString &pdf_file)
{
    namespace report = platform::report;
    services::program_globals &g = services::globals();
    report::report_data data;
    // These are plain pointers into the feed, which must therefore outlive the report run;
    // operator() holds it until print returns.
    data.rows = feed.waybills.get();
    data.others = {{QStringLiteral("reg"), feed.reg.get()}, {QStringLiteral("customer"), feed.customer.get()}};
    data.vars = ui::report::program_variables();
    report::document doc;
    try {
        doc = report::run_report(g.reportpath, QStringLiteral("szallitolevel"), data);
    } catch (const report::report_error &e) {
        platform::current_messages().warning(hiba, QStringLiteral("A fuvarlevél nem nyomtatható.\n") + e.message());
        return;
    }
    if (to_pdf) {
        try {
            report::write_pdf(doc, pdf_file);
        } catch (const report::report_error &e) {
            // A failed PDF does not end the method: the document is still sent to the output
            // below, as it is after a successful one.
            platform::current_messages().warning(hiba, e.message());
        }
    }
    // Users listed in preview_users get the preview, others the printer dialog. The choice depends
    // on the logged-in user alone, not on to_pdf.
    const bool preview = std::find(g.preview_users.begin(), g.preview_users.end(), g.alk_kod) != g.preview_users.end();
    const report::print_result r =
        ui::report::output().print(doc, preview ? report::print_mode::preview : report::print_mode::printer_dialog);
    // The output reports failure in its result, so it has to be tested here; the catch blocks
    // above do not cover it.
    if (r.failed())
        platform::current_messages().warning(hiba, QStringLiteral("A fuvarlevél nyomtatása nem sikerült.\n") + r.error);
}

// Closes the five cursors without asking which of them sources opened. A run loads either the
// shipper or the customer, and a third party only when one is named, so the close calls must cope
// with a cursor that this run did not open.
void fuvarlevel_nyomtatas::close_sources()
{
    t_.close_pickup();
    t_.close_customer();
    t_.close_consignee();
    t_.close_shipper();
    t_.close_third_party();
}

void fuvarlevel_nyomtatas::operator()(bool open_tables, const QString &number, bool to_pdf, const QString &pdf_file)
{
    bool found = false;
    try {
        found = sources(open_tables, number);
    } catch (const db::error &) {
        // The opener has told the failed load; what was opened is closed again.
        if (open_tables)
            close_sources();
        return;
    }
    // sources has already shown its message and closed what it opened.
    if (!found)
        return;
    // A value that cannot be used stops the run here with a box, whether it turns up in gather or
    // in print.
    try {
        if (std::optional<waybill_feed> feed = gather(number))
            print(*feed, to_pdf, pdf_file);
    } catch (const core::value_error &e) {
        platform::current_messages().warning(hiba, QStringLiteral("A fuvarlevél nem nyomtatható.\n") + e.message());
    }
    // Reached after a print, after a refusal by gather and after a value_error alike, so the run
    // does not leave its tables open in any of these cases.
    if (open_tables)
        close_sources();
}

} // namespace waybills
