/*
 * Gathers the rows of the report operations and prints them through a layout or writes them to a
 * sheet or DBF file. The usual path opens a server list through ca_, finds its cursor in the
 * session, copies the wanted rows into a work cursor and closes the list. Other operations run a
 * registered program or pass rows through a table in the local database. Chosen customers are
 * members kept between presses, while titles and courier names go into the program globals before
 * a layout or program runs. load_couriers has to run before an operation that looks up a courier's
 * name.
 */
#include "reporting/riportok_rules.h"

#include "db/error.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "platform/spreadsheet.h"
#include "reporting/feed_table.h"
#include "reporting/report_values.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/command_registry.h"
#include "ui/dialogs/list_output.h"
#include "ui/report/report_output.h"

#include <QHash>
#include <unordered_map>

namespace reporting {

using core::Cursor;
using core::Decimal;
using core::Value;
namespace type = core::type;

using namespace report_values;

namespace {

const QString nincs_eredmeny = QStringLiteral("A lekérdezésnek nincs eredménye!");
const QString egy_rekord_sem = QStringLiteral("A feltételeknek egy rekord sem felelt meg!");
const QString nem_lett_eredmeny = QStringLiteral("A lekérdezésnek nem lett eredménye!");
const QString nem_nyomtathato = QStringLiteral("A lista nem nyomtatható!");
const QString nincs_futar = QStringLiteral("Először jelöld ki a futárt a listából!");

platform::messages &msg() { return platform::current_messages(); }

QDate day_of(const Value &v) { return moment(v).date(); }
// Rounds to whole numbers for the DBF's fields without decimals: a weight of 2.6 goes out as 3.
Value whole(const Value &v) { return Value(amount(v).rounded(0)); }

// A source cursor's columns by name, each looked up once per press: the lists run to tens of thousands of rows.
class columns_of {
public:
    // Keeps a reference only, so the cursor has to stay open for as long as the object is used.
    explicit columns_of(const Cursor &c) : c_(c) {}
    // A column the source lacks gives an empty value instead of an error. Its negative index is
    // kept in the map too, so the miss is not looked up again.
    Value operator()(int recno, const char *name) const
    {
        static const Value none;
        auto it = at_.find(name);
        if (it == at_.end())
            it = at_.emplace(name, c_.schema().index_of(QString::fromLatin1(name))).first;
        return it->second < 0 ? none : c_.value(recno, it->second);
    }

private:
    const Cursor &c_;
    // Keyed by the pointer, not by the text: names have to be string literals, which outlive the
    // object. Two literals with the same text may take two entries, which costs one more lookup
    // and changes nothing else.
    mutable std::unordered_map<const char *, int> at_;
};

// A report variable that lives as long as the press.
struct public_text {
    QString &var;
    // The destructor empties the variable and does not put back what stood there before, so two of
    // these on the same variable must not be nested.
    public_text(QString &v, const QString &value) : var(v) { var = value; }
    ~public_text() { var.clear(); }
};

// Copies the schema and the visible rows only. Filtered-out rows stay behind, and tags are not
// carried over, so the caller adds its own order.
std::unique_ptr<Cursor> copy_of(const Cursor &c, const QString &alias)
{
    auto out = std::make_unique<Cursor>(alias, c.schema());
    std::vector<std::vector<Value>> rows;
    for (const int recno : c.visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < c.schema().size(); ++i)
            row.push_back(c.value(recno, i));
        rows.push_back(std::move(row));
    }
    out->load(std::move(rows));
    return out;
}

} // namespace

// The bounds are texts that take in whole days at both ends: a period of 5 March alone runs from
// 00:00:00 to 23:59:59 of that day.
QString report_period::from() const { return first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"); }
QString report_period::until() const { return last.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"); }

riportok_rules::riportok_rules(services::catables &ca, QWidget *parent) : ca_(ca), parent_(parent) {}

riportok_rules::~riportok_rules() = default;

// Today, yesterday and ninety days back: for 1 July that is 1 July, 30 June and 2 April.
riportok_rules::start_dates riportok_rules::opening_dates(QDate today) { return {today, today.addDays(-1), today.addDays(-90)}; }

// Loads the active couriers for the delivery list and makes a second, independent copy for the
// settlement box. With alk_jog 1 and a depot set, only couriers of that depot group are loaded; an
// absent or blank depot falls back to all active couriers.
void riportok_rules::load_couriers()
{
    const auto &g = services::globals();
    const QString depot = g.alk_depo ? g.alk_depo->trimmed() : QString();
    ca_.close_courier();
    if (g.alk_jog == 1 && !depot.isEmpty())
        ca_.open_courier(db::filter("where active = 1 and upper(trim(depot_group)) = upper(?)", {Value(depot)}));
    else
        ca_.open_courier(db::filter("where active = 1"));
    Cursor *c = couriers();
    if (!c)
        return;
    c->set_order(QStringLiteral("name"));
    // The copy has its own row position and order, so moving in one list leaves the other alone.
    // The tag is added before the order is set, since the copy comes without one.
    settlement_couriers_ = copy_of(*c, QStringLiteral("tmpKiszallitoFutarok"));
    settlement_couriers_->add_tag({QStringLiteral("name"), core::key::column(QStringLiteral("name"))});
    settlement_couriers_->set_order(QStringLiteral("name"));
}

// Looked up in the session on each call, and null while the list is not open. The pointer belongs
// to the session and must not be kept across close_courier.
Cursor *riportok_rules::couriers() const { return ca_.session().find(QStringLiteral("cCourier")); }

void riportok_rules::close_window()
{
    ca_.close_courier();
    settlement_couriers_.reset();
}

// Turns a chosen key into the stored customer number and returns the name to show. Number and name
// are set together: with a null key, with -1, or with a key that finds no customer, property is 0
// and the name empty. So a cancelled choice also removes the earlier one.
QString riportok_rules::choose_customer(int &property, const Value &chosen_key)
{
    property = 0;
    if (chosen_key.is_null() || chosen_key.to_int() == -1)
        return {};
    closing done{ca_, {QStringLiteral("cCustomer")}};
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(chosen_key.to_int())}));
    const Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    if (!c || c->count() == 0)
        return {};
    property = static_cast<int>(c->get(QStringLiteral("customer_id")).to_int());
    return text(c->get(QStringLiteral("name")));
}

// Runs a registered program with its arguments and tells whether that program exists. Without a
// registry of its own the class uses the global one.
bool riportok_rules::run_program(const QString &name, std::vector<Value> args)
{
    ui::command_registry &r = registry ? *registry : ui::commands();
    ui::parsed_command command;
    command.verb = ui::parsed_command::what::program;
    command.name = name;
    QStringList shown;
    // This text is for the message only: texts and dates go in quotes, other values bare. It has
    // to be made before args is moved into the command.
    for (const Value &a : args)
        shown << (a.type() == Value::kind::text || a.type() == Value::kind::date ? u'\'' + a.to_text() + u'\'' : a.to_text());
    command.args = std::move(args);
    // Asked before choose runs, so the result says whether the program was there at the time of
    // the call, not whether it succeeded.
    const bool built = r.built(ui::command_kind::program, name);
    // A program not there yet gets the registry's box, named as a menu would name it.
    r.choose(command, QStringLiteral("do programs\\%1 with %2").arg(name, shown.join(QStringLiteral(", "))));
    return built;
}

// Gives the caller a connection of its own on each call. Null means that no local database is set
// or that opening it failed; in the second case the user has already seen the error, so callers
// can simply stop.
std::unique_ptr<db::Connection> riportok_rules::local() const
{
    if (!local_database)
        return nullptr;
    try {
        return local_database();
    } catch (const db::error &e) {
        msg().warning(QStringLiteral("HIBA"), e.message());
        return nullptr;
    }
}

// Prints in preview mode and returns true when the engine reports no failure. reports_folder, if
// set, takes precedence over the program-wide folder. The program variables go in with the rows,
// so titles and names have to be set beforehand.
bool riportok_rules::print_layout(const QString &layout, const Cursor &rows)
{
    namespace report = platform::report;
    report::report_data data;
    data.rows = &rows;
    data.vars = ui::report::program_variables();
    const QString folder = reports_folder.isEmpty() ? services::globals().reportpath : reports_folder;
    return !ui::report::print_layout(folder, layout, data, report::print_mode::preview).failed();
}

void riportok_rules::show_status(const QString &t) const
{
    if (status)
        status(t);
}

// Searches the open courier list first, then the settlement copy, and gives the first match.
// Nothing is returned for a courier in neither, which the callers treat the same as no courier
// chosen.
std::optional<QString> riportok_rules::courier_name(int courier) const
{
    for (const Cursor *c : {static_cast<const Cursor *>(couriers()), static_cast<const Cursor *>(settlement_couriers_.get())}) {
        if (!c)
            continue;
        for (const int recno : c->visible_rows())
            if (c->value(recno, c->column_index(QStringLiteral("courier_id"))).to_int() == courier)
                return text(c->value(recno, c->column_index(QStringLiteral("name"))));
    }
    return std::nullopt;
}

void riportok_rules::morning_print(QDate day, bool ev)
{
    // The title variable is set for the length of the run and emptied when title goes out of
    // scope, so run_program has to stay inside that scope.
    public_text title(services::globals().RiportCim, QStringLiteral("REGGELI RIPORT"));
    run_program(QStringLiteral("riport_reggeli"), {Value(day), Value(ev ? 1 : 0)});
}

void riportok_rules::noon_print(QDate day)
{
    public_text title(services::globals().RiportCim, QStringLiteral("DÉLI RIPORT"));
    run_program(QStringLiteral("riport_deli"), {Value(day)});
}

// Exports a local table as it stands; nothing is refreshed here, so its content is what the last
// fill left.
void riportok_rules::export_feed(const QString &table)
{
    const auto db = local();
    if (!db)
        return;
    const std::unique_ptr<Cursor> rows = feed_table::open(*db, table);
    if (!rows)
        return;
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

// Lists the shipments prepared for delivery on the day that have a receiver, with the sender's
// name looked up from the customer list. With nothing to export it ends without a message, also
// when shipments were found but no sender matched.
void riportok_rules::noon_details(QDate day)
{
    closing done{ca_, {QStringLiteral("cPickup"), QStringLiteral("cCustomer")}};
    ca_.close_pickup();
    ca_.open_pickup(db::filter("where receiver is not null and prepared_for_delivery >= ? and prepared_for_delivery <= ?",
                               {start_of(day), end_of(day)}));
    const Cursor *shipments = ca_.session().find(QStringLiteral("cPickup"));
    if (!shipments || shipments->count() == 0)
        return;
    ca_.close_customer();
    ca_.open_customer(db::filter("where active is not null"));
    const Cursor *customers = ca_.session().find(QStringLiteral("cCustomer"));
    if (!customers)
        return;
    // Names go into a hash by customer number, so each shipment costs one lookup instead of a pass
    // through the customers.
    QHash<qint64, QString> names;
    for (const int recno : customers->visible_rows())
        names.insert(customers->value(recno, customers->column_index(QStringLiteral("customer_id"))).to_int(),
                     text(customers->value(recno, customers->column_index(QStringLiteral("name")))));
    const Cursor &s = *shipments;
    Cursor work(QStringLiteral("tmpDeliReszletek"),
                core::Schema({{QStringLiteral("Feladó"), type::V(100)},
                              {QStringLiteral("Fuvarlevélszám"), type_in(s, QStringLiteral("tracking_number"), type::V(30))},
                              {QStringLiteral("Kiszállítás_dátuma"), type::C(10)},
                              {QStringLiteral("Átvétel_időpontja"), type::C(19)},
                              {QStringLiteral("Csomagszám"), type_in(s, QStringLiteral("shipment_packs"), type::N(10, 0))},
                              {QStringLiteral("Súly"), type_in(s, QStringLiteral("shipment_weight"), type::N(10, 2))},
                              {QStringLiteral("Utánvét"), type_in(s, QStringLiteral("shipment_pay_at_delivery_amount"), type::N(12, 2))},
                              {QStringLiteral("Fuvardíj"), type_in(s, QStringLiteral("transportation_cost"), type::N(12, 2))},
                              {QStringLiteral("CímzettFizet"), type::L}}));
    for (const int recno : s.visible_rows()) {
        const core::row_view r(s, recno);
        const auto sender = names.find(r[QStringLiteral("customer_id")].to_int());
        // A shipment without a customer, or with one outside the customers loaded above, is left
        // out: it would have no sender name to show. The null check stands apart from the lookup,
        // because a null number could turn into a real key.
        if (r[QStringLiteral("customer_id")].is_null() || sender == names.end())
            continue;
        const Value received = r[QStringLiteral("receiver_date")];
        work.append({Value(*sender), r[QStringLiteral("tracking_number")], Value(dotted_day(r[QStringLiteral("prepared_for_delivery")])),
                     Value(moment(received).isValid() ? moment(received).toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")) : QString()),
                     r[QStringLiteral("shipment_packs")], r[QStringLiteral("shipment_weight")],
                     r[QStringLiteral("shipment_pay_at_delivery_amount")], r[QStringLiteral("transportation_cost")],
                     Value(flag(r[QStringLiteral("expense_incuring_consignee")]))});
    }
    // Both lists stay open until here because the loop reads through s; work holds its own values.
    ca_.close_pickup();
    ca_.close_customer();
    if (work.count() > 0)
        ui::export_to_spreadsheet(work, parent_);
}

// Needs a courier in courierid; 0, or a number that is not in the courier lists, ends with a
// message. The period globals keep the day after the run, while the courier's name is emptied.
void riportok_rules::delivery_list(QDate day, bool to_sheet)
{
    const std::optional<QString> name = courierid ? courier_name(courierid) : std::nullopt;
    if (!name) {
        msg().warning(QString(), nincs_futar);
        return;
    }
    auto &g = services::globals();
    public_text courier(g.couriername, *name);
    g.fromdate = g.untildate = day;
    run_program(QStringLiteral("riport_kiszallitasi_lista"),
                {Value(day.toString(QStringLiteral("yyyy-MM-dd"))), Value(courierid), Value(to_sheet)});
}

namespace {

// Decides which delivered rows go into the sheet and the DBF file. Customer 0 lets all customers
// through; otherwise the number must stand in customer_id or expense_incuring_partner_id: for
// customer 7 a row with 3 in the first and 7 in the second counts. Deleted rows drop out, and the
// rest need a receiver's name or a final return.
bool selected_delivery(const columns_of &f, int recno, int customer)
{
    if (customer != 0 && f(recno, "customer_id").to_int(-2) != customer && f(recno, "expense_incuring_partner_id").to_int(-2) != customer)
        return false;
    if (flag(f(recno, "deleted_record")))
        return false;
    return !text(f(recno, "receiver")).isEmpty() || flag(f(recno, "delivery_final_return"));
}

} // namespace

// Builds the sheet from the delivered list, or returns null when no row passes selected_delivery.
// The schema and the value list further down match by position, so a column has to be added in
// both at the same place.
std::unique_ptr<Cursor> riportok_rules::delivered_sheet_rows(const Cursor &d) const
{
    // Columns copied unchanged take their type from the source, so that load needs no conversion;
    // the second argument is the type to use where the source has none to offer.
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(d, QString::fromLatin1(c), otherwise); };
    auto work = std::make_unique<Cursor>(
        QStringLiteral("tmpKezbesitettek"),
        core::Schema({{QStringLiteral("felado_azon"), type::I},
                      {QStringLiteral("fuvar_szam"), t("tracking_number", type::V(30))},
                      {QStringLiteral("szlaszam"), t("invoice_header_id", type::I)},
                      {QStringLiteral("datum"), type::C(10)},
                      {QStringLiteral("atvet_datum"), type::C(10)},
                      {QStringLiteral("atvet_ido"), type::C(8)},
                      {QStringLiteral("atvet_nev"), t("receiver", type::V(50))},
                      {QStringLiteral("atvet_ft"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                      {QStringLiteral("cimzett_ceg"), t("consignee_contact", type::V(100))},
                      {QStringLiteral("cimzett_nev"), t("consignee_name", type::V(100))},
                      {QStringLiteral("cimzett_irszam"), t("consignee_postal_code", type::I)},
                      {QStringLiteral("cimzett_varos"), t("consignee_city", type::V(50))},
                      {QStringLiteral("cimzett_utca"), t("consignee_street", type::V(100))},
                      {QStringLiteral("cimzett_tel"), type::V(61)},
                      {QStringLiteral("darab"), t("shipment_packs", type::N(10, 0))},
                      {QStringLiteral("suly"), t("shipment_weight_measured", type::N(10, 2))},
                      {QStringLiteral("visszaru"), type::C(1)},
                      {QStringLiteral("utanvet_ft"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                      {QStringLiteral("sztorno"), type::V(5)},
                      {QStringLiteral("atvet_egyeb"), type::V(13)},
                      {QStringLiteral("felado_ceg"), t("customer_name", type::V(100))},
                      {QStringLiteral("kod"), type::C(3)},
                      {QStringLiteral("bizonylatszam"), t("registration_number", type::V(50))},
                      {QStringLiteral("fuvardij"), t("transportation_cost", type::N(12, 2))},
                      {QStringLiteral("kuldemeny_erteke"), t("shipment_value", type::N(12, 2))},
                      {QStringLiteral("Arufelvetel_telepules"), type::V(50)}}));
    const columns_of col(d);
    std::vector<std::vector<Value>> rows;
    for (const int recno : d.visible_rows()) {
        if (!selected_delivery(col, recno, customerid))
            continue;
        auto f = [&](const char *c) -> Value { return col(recno, c); };
        // One flag drives several columns: a final return writes 1, True, VÉGLEG VISSZA and V09,
        // any other row a blank, False and two empty texts.
        const bool final_return = flag(f("delivery_final_return"));
        const QString phone = text(f("consignee_phone")) + u' ' + text(f("consignee_mobile_phone"));
        // The pickup town is the shipper's when the shipment names one, else the customer's.
        const Value town = f("shipper_id").is_null() ? f("customer_city") : f("shipper_city");
        rows.push_back({f("customer_id"), f("tracking_number"), f("invoice_header_id"), Value(dotted_day(f("pickup_date"))),
                      Value(dotted_day(f("receiver_date"))), Value(clock_time(f("receiver_date"))), f("receiver"),
                      f("shipment_pay_at_delivery_amount"), f("consignee_contact"), f("consignee_name"), f("consignee_postal_code"),
                      f("consignee_city"), f("consignee_street"), Value(phone), f("shipment_packs"), f("shipment_weight_measured"),
                      Value(final_return ? QStringLiteral("1") : QStringLiteral(" ")), f("shipment_pay_at_delivery_amount"),
                      Value(final_return ? QStringLiteral("True") : QStringLiteral("False")),
                      Value(final_return ? QStringLiteral("VÉGLEG VISSZA") : QString()), f("customer_name"),
                      Value(final_return ? QStringLiteral("V09") : QString()), f("registration_number"), f("transportation_cost"),
                      f("shipment_value"), town});
    }
    // Every value is already of its column's type: the rows go in without a check each.
    work->load(std::move(rows));
    if (work->count() == 0)
        return nullptr;
    work->go_top();
    return work;
}

// Layout of the DBF file. Its order is also the order in which confirmation_rows pushes its
// values, so a field can't be moved here alone.
const std::vector<platform::dbf_field> &riportok_rules::confirmation_fields()
{
    static const std::vector<platform::dbf_field> fields = {
        {"CIM_ID", 'N', 5, 0},     {"FUVSZAM", 'C', 30, 0},   {"NEVE", 'C', 25, 0},       {"CEG", 'C', 35, 0},
        {"VAROS", 'C', 25, 0},     {"UTCA", 'C', 25, 0},      {"IRSZ", 'C', 4, 0},        {"TEL", 'C', 20, 0},
        {"CSOMAGDB", 'N', 3, 0},   {"SULY", 'N', 5, 0},       {"DATUM", 'D', 8, 0},       {"UTANVET", 'N', 10, 0},
        {"ATVET_NEVE", 'C', 20, 0}, {"ATVET_DAT", 'D', 8, 0}, {"ATVET_IDO", 'C', 6, 0},   {"ATVET_FT", 'N', 7, 0},
        {"VEGLEGVISZ", 'L', 1, 0}, {"VISSZARU", 'N', 3, 0},   {"ATVETEGYEB", 'C', 50, 0}, {"SZLASZAM", 'C', 25, 0},
        {"KOD", 'C', 3, 0},
    };
    return fields;
}

// Same selection as the sheet, shaped for the DBF fields: amounts, weights and counts are rounded
// to whole numbers, and invalid dates become null.
std::unique_ptr<Cursor> riportok_rules::confirmation_rows(const Cursor &d) const
{
    // The work rows hold the values as they are; the file writer cuts texts to
    // width and refuses a number too wide for its field, with the reason.
    std::vector<core::column> cols;
    for (const platform::dbf_field &f : confirmation_fields()) {
        // Text fields stay type M, so nothing is cut here; numbers get 18 digits whatever the
        // field's width, which leaves the width check to the file writer.
        core::field_type t = type::M;
        if (f.type == 'N')
            t = type::N(18, 0);
        else if (f.type == 'D')
            t = type::D;
        else if (f.type == 'L')
            t = type::L;
        cols.push_back({f.name, t});
    }
    auto work = std::make_unique<Cursor>(QStringLiteral("visszaig"), core::Schema(std::move(cols)));
    const columns_of col(d);
    std::vector<std::vector<Value>> rows;
    for (const int recno : d.visible_rows()) {
        if (!selected_delivery(col, recno, customerid))
            continue;
        auto f = [&](const char *c) -> Value { return col(recno, c); };
        auto date_or_null = [](const Value &v) { return moment(v).isValid() ? Value(day_of(v)) : Value(); };
        const bool final_return = flag(f("delivery_final_return"));
        const Value cod = whole(f("shipment_pay_at_delivery_amount"));
        rows.push_back({Value(Decimal::from_int(133)), Value(text(f("tracking_number"))), Value(text(f("consignee_contact"))),
                      Value(text(f("consignee_name"))), Value(text(f("consignee_city"))), Value(text(f("consignee_street"))),
                      Value(text(f("consignee_postal_code"))), Value(text(f("consignee_phone"))), whole(f("shipment_packs")),
                      whole(f("shipment_weight_measured")), date_or_null(f("pickup_date")), cod, Value(text(f("receiver"))),
                      date_or_null(f("receiver_date")), Value(clock_time(f("receiver_date")).left(6)), cod, Value(final_return),
                      whole(f("delivery_return_amount")), Value(text(f("note"))), Value(text(f("registration_number"))),
                      Value(final_return ? QStringLiteral("V09") : QString())});
    }
    work->load(std::move(rows));
    if (work->count() == 0)
        return nullptr;
    work->go_top();
    return work;
}

// The columns asked from the server for both delivered exports. A name used by selected_delivery
// or by the two builders but left out here raises no error: columns_of gives an empty value, and
// the column comes out blank.
const std::vector<QString> &riportok_rules::delivered_columns()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char *c : {// the selection
                              "customer_id", "expense_incuring_partner_id", "deleted_record", "receiver", "delivery_final_return",
                              // the sheet and the file
                              "tracking_number", "invoice_header_id", "pickup_date", "receiver_date",
                              "shipment_pay_at_delivery_amount", "consignee_contact", "consignee_name", "consignee_postal_code",
                              "consignee_city", "consignee_street", "consignee_phone", "consignee_mobile_phone", "shipment_packs",
                              "shipment_weight_measured", "customer_name", "registration_number", "transportation_cost",
                              "shipment_value", "shipper_id", "customer_city", "shipper_city", "delivery_return_amount", "note"})
            out.push_back(QString::fromLatin1(c));
        return out;
    }();
    return names;
}

// Returns the session's own cursor, valid until close_delivered, or null when there is none after
// opening. The callers copy their rows out before they close it.
const Cursor *riportok_rules::delivered_list(const report_period &p, const std::vector<QString> &narrow)
{
    // A list left open would be taken as it stands: the period's list is loaded anew.
    ca_.close_delivered();
    ca_.open_delivered(Value(p.from()), Value(p.until()), narrow);
    return ca_.session().find(QStringLiteral("cdelivered"));
}

void riportok_rules::delivered_excel(const report_period &p)
{
    closing done{ca_, {QStringLiteral("cdelivered")}};
    const Cursor *d = delivered_list(p, delivered_columns());
    if (!d)
        return;
    const std::unique_ptr<Cursor> rows = delivered_sheet_rows(*d);
    // The rows are copies by now, so the server list can go before a message or dialog keeps the
    // user waiting; d is not to be used from here on.
    ca_.close_delivered();
    if (!rows) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

// Asks for a file name only when there are rows to write. A cancelled dialog, or no file chooser
// installed, ends without a message; after a successful write the same rows are shown in a browse
// window.
void riportok_rules::delivered_dbf(const report_period &p)
{
    closing done{ca_, {QStringLiteral("cdelivered")}};
    const Cursor *d = delivered_list(p, delivered_columns());
    if (!d)
        return;
    const std::unique_ptr<Cursor> rows = confirmation_rows(*d);
    ca_.close_delivered();
    if (!rows) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    const QString path = choose_dbf_file ? choose_dbf_file() : QString();
    if (path.isEmpty())
        return;
    // Written straight to the chosen file, which is replaced only when the whole table was written.
    const platform::dbf_write_result r = platform::write_dbf(path, confirmation_fields(), *rows, services::globals().today());
    if (!r.ok()) {
        msg().warning(QString(), QStringLiteral("Az exportálás nem sikerült!\n") + r.error);
        return;
    }
    msg().info(QStringLiteral("Rekordok száma: ") + QString::number(r.records), QStringLiteral("Az exportálás DBF fájlba sikeresen lefutott."));
    ui::current_list_output_shell().browse(*rows, QStringLiteral("visszaig"), parent_);
}

// One constant names the program that is run, the local table that is read back and the layout
// that is printed. The rows come from the table and not from the program's result, so the program
// has to run first.
void riportok_rules::uninvoiced_print(const report_period &p)
{
    run_program(QString::fromLatin1(uninvoiced_feed), {Value(p.first), Value(p.last), Value(customerid_szamlazatlan)});
    const auto db = local();
    if (!db)
        return;
    std::unique_ptr<Cursor> rows;
    try {
        rows = feed_table::open(*db, QString::fromLatin1(uninvoiced_feed));
    } catch (const db::error &) {
    }
    if (!rows)
        return;
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    rows->go_top();
    print_layout(QString::fromLatin1(uninvoiced_feed), *rows);
}

// Picks the address that counts as the delivery place. Without a reverse shipment date it is the
// consignee's. With one it is the shipper's if the shipment names a shipper, otherwise the
// customer's.
riportok_rules::place riportok_rules::delivery_place(const Cursor &c, int recno)
{
    const core::row_view r(c, recno);
    auto v = [&](const char *name) { return field(r, c, QString::fromLatin1(name)); };
    if (v("delivery_replacement_reverse_shipment_date").is_null())
        return {text(v("consignee_name")), joined_address(v("consignee_postal_code"), v("consignee_city"), v("consignee_street")),
                text(v("consignee_contact"))};
    if (!v("shipper_id").is_null())
        return {text(v("shipper_name")), joined_address(v("shipper_postal_code"), v("shipper_city"), v("shipper_street")),
                text(v("shipper_contact"))};
    return {text(v("customer_name")), joined_address(v("customer_postal_code"), v("customer_city"), v("customer_street")),
            text(v("customer_contact"))};
}

// Exports received shipments without an invoice, the invoice number being null or 0, each with
// three added columns from delivery_place.
void riportok_rules::uninvoiced_export(const report_period &p)
{
    closing done{ca_, {QStringLiteral("cpickups")}};
    // Being a local object, it blanks the status line on every way out, after the export has
    // finished as well.
    struct clear_status {
        const riportok_rules &r;
        ~clear_status() { r.show_status(QString()); }
    } cleared{*this};
    // Customer 0 switches the customer condition off inside the query, which is why the value is
    // bound three times: once for the test against 0 and once for each customer column.
    const Value customer(customerid_szamlazatlan);
    ca_.close_pickups();
    ca_.open_pickups3(db::filter("where insert_date >= ? and receiver_date >= ? and receiver_date <= ? "
                                 "and (invoice_header_id is null or invoice_header_id = 0) "
                                 "and (? = 0 or customer_id = ? or coalesce(expense_incuring_partner_id, -1) = ?) "
                                 "order by pickup_id",
                                 {start_of(QDate(2009, 9, 30)), start_of(p.first), end_of(p.last), customer, customer, customer}));
    const Cursor *found = ca_.session().find(QStringLiteral("cpickups"));
    if (!found)
        return;
    // The work list takes over all the source columns and appends nev, cim and kontakt; each row
    // below is made in the same order, source values first.
    std::vector<core::column> cols = found->schema().columns();
    cols.push_back({QStringLiteral("nev"), type::V(50)});
    cols.push_back({QStringLiteral("cim"), type::V(160)});
    cols.push_back({QStringLiteral("kontakt"), type::V(50)});
    Cursor work(QStringLiteral("tmpSzamlazatlanok"), core::Schema(std::move(cols)));
    for (const int recno : found->visible_rows()) {
        const core::row_view r(*found, recno);
        std::vector<Value> row;
        for (int i = 0; i < found->schema().size(); ++i)
            row.push_back(r[i]);
        const place at = delivery_place(*found, recno);
        // Cut to the column widths declared above, 50, 160 and 50, so a long address can't overrun
        // its column.
        row.insert(row.end(), {Value(at.nev.left(50)), Value(at.cim.left(160)), Value(at.kontakt.left(50))});
        work.append(row);
    }
    show_status(QString::number(work.count()) + QStringLiteral(" küldemény."));
    ca_.close_pickups();
    if (work.count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    work.go_top();
    ui::export_to_spreadsheet(work, parent_,
                              {QStringLiteral("expense_incuring_partner_id"), QStringLiteral("customer_id"), QStringLiteral("customer_name"),
                               QStringLiteral("tracking_number"), QStringLiteral("transportation_cost"), QStringLiteral("pickup_date"),
                               QStringLiteral("receiver_date"), QStringLiteral("shipment_weight_measured_count"),
                               QStringLiteral("shipment_weight_measured"), QStringLiteral("registration_number"),
                               QStringLiteral("shipment_pay_at_delivery_amount"), QStringLiteral("shipment_value"), QStringLiteral("nev"),
                               QStringLiteral("cim"), QStringLiteral("kontakt"), QStringLiteral("shipment_type_description"),
                               QStringLiteral("service_description"), QStringLiteral("delivery_final_return")});
}

// Opens cDelivery with the courier's received, undeleted shipments and leaves it open for the
// caller. On true the cursor exists and has rows, so callers dereference it without a check; on
// false the user has already been told.
bool riportok_rules::settlement_records(const report_period &p, int courier)
{
    ca_.get_delivery_records(db::filter("where receiver_date >= ? and receiver_date <= ? and receiver is not null and trim(receiver) <> '' "
                                        "and prepared_for_delivery_courier_id = ? and coalesce(deleted_record, 0) <> 1",
                                        {start_of(p.first), end_of(p.last), Value(courier)}));
    const Cursor *c = ca_.session().find(QStringLiteral("cDelivery"));
    if (!c || c->count() == 0) {
        msg().info(QString(), QStringLiteral("A lekérdezésnek egy rekord sem felelt meg!"));
        return false;
    }
    return true;
}

// The period goes into the globals first and stays there, even if no courier is found; the
// courier's name and the title last only for this call.
void riportok_rules::settlement_print(const report_period &p, int courier)
{
    auto &g = services::globals();
    g.fromdate = p.first;
    g.untildate = p.last;
    const std::optional<QString> name = courier ? courier_name(courier) : std::nullopt;
    if (!name) {
        msg().warning(QString(), nincs_futar);
        return;
    }
    public_text courier_var(g.couriername, *name);
    closing done{ca_, {QStringLiteral("cDelivery")}};
    if (!settlement_records(p, courier))
        return;
    // Set only now that there are rows, and before print_layout, which passes the program
    // variables to the layout.
    public_text title(g.RiportCim, QStringLiteral("Elszámolás riport"));
    Cursor &c = *ca_.session().find(QStringLiteral("cDelivery"));
    c.go_top();
    print_layout(QStringLiteral("kiszallitasi_lista"), c);
}

// Writes the same selection as settlement_print, but straight to an xlsx file in a fixed column
// order. It sets neither the period globals nor a title.
void riportok_rules::settlement_export(const report_period &p, int courier)
{
    const std::optional<QString> name = courier ? courier_name(courier) : std::nullopt;
    if (!name) {
        msg().warning(QString(), nincs_futar);
        return;
    }
    public_text courier_var(services::globals().couriername, *name);
    closing done{ca_, {QStringLiteral("cDelivery")}};
    if (!settlement_records(p, courier))
        return;
    const Cursor &c = *ca_.session().find(QStringLiteral("cDelivery"));
    ui::list_output_shell &shell = ui::current_list_output_shell();
    // The file is asked for only after rows were found; a cancelled dialog gives an empty path and
    // ends quietly.
    const QString path = shell.choose_export_file(parent_);
    if (path.isEmpty())
        return;
    const platform::spreadsheet_write_result r = platform::write_xlsx(
        path, c,
        {QStringLiteral("tracking_number"), QStringLiteral("nev"), QStringLiteral("cim"), QStringLiteral("telefonszam"),
         QStringLiteral("kontakt"), QStringLiteral("felado"), QStringLiteral("receiver_date"), QStringLiteral("receiver"),
         QStringLiteral("shipment_weight"), QStringLiteral("shipment_packs"), QStringLiteral("utanvet2"), QStringLiteral("fuvardij2"),
         QStringLiteral("note"), QStringLiteral("registration_number"), QStringLiteral("service_description"),
         QStringLiteral("shipment_type_description"), QStringLiteral("szolgaltatasok")});
    // Two boxes on failure: first that the export failed, then the writer's reason. The file is
    // opened only after a successful write.
    if (!r.ok()) {
        msg().warning(QString(), QStringLiteral("Az exportálás nem sikerült!"));
        msg().warning(QString(), r.error);
        return;
    }
    shell.open_file(path);
}

// Exports the day's deliveries that are marked for the consignee to pay and not yet invoiced. Here
// the day is matched on delivery_date, not on receiver_date as in uninvoiced_export.
void riportok_rules::consignee_pays_export(QDate day)
{
    closing done{ca_, {QStringLiteral("cpickups")}};
    struct clear_status {
        const riportok_rules &r;
        ~clear_status() { r.show_status(QString()); }
    } cleared{*this};
    ca_.close_pickups();
    ca_.open_pickups3(db::filter("where delivery_date >= ? and delivery_date <= ? "
                                 "and (invoice_header_id is null or invoice_header_id = 0) "
                                 "and coalesce(expense_incuring_consignee, 0) = 1 order by pickup_id",
                                 {start_of(day), end_of(day)}));
    Cursor *found = ca_.session().find(QStringLiteral("cpickups"));
    if (!found)
        return;
    show_status(QString::number(found->count()) + QStringLiteral(" küldemény."));
    if (found->count() == 0) {
        msg().info(QString(), QStringLiteral("A lekérdezésnek üres lett az eredménye!"));
        return;
    }
    found->go_top();
    ui::export_to_spreadsheet(*found, parent_,
                              {QStringLiteral("customer_name"), QStringLiteral("tracking_number"), QStringLiteral("transportation_cost"),
                               QStringLiteral("pickup_date"), QStringLiteral("delivery_date"), QStringLiteral("zub")});
}

void riportok_rules::receivables_export()
{
    // The server's ageing list, as it defines its columns.
    std::vector<db::proc_param> params;
    // A customer is passed to the stored procedure only when one is chosen; with customerid_ki 0
    // the call goes out without parameters.
    if (customerid_ki != 0)
        params.push_back(db::proc_param(Value(customerid_ki)));
    std::unique_ptr<Cursor> c;
    try {
        db::proc_result r = ca_.connection().call_procedure(QStringLiteral("dbo.invoice_aging_report"), params);
        std::vector<core::column> cols;
        // The columns come from the procedure's answer, so a column added on the server needs no
        // change here. One without a known type becomes M.
        for (const db::result_column &rc : r.rows.columns)
            cols.push_back({rc.name, rc.type.value_or(type::M)});
        c = std::make_unique<Cursor>(QStringLiteral("tmpKintlevoseg"), core::Schema(std::move(cols)));
        c->load(std::move(r.rows.rows));
    } catch (const db::error &e) {
        msg().warning(QStringLiteral("sql_query_to_cursor HIBA"), e.message());
    }
    if (!c) {
        msg().info(QString(), QStringLiteral("A lekérdezés sikertelen volt!"));
        return;
    }
    if (c->count() == 0) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    c->go_top();
    ui::export_to_spreadsheet(*c, parent_);
}

// Every name read by internal_list_rows has to be here, as a missing one would come back as an
// empty value: without zub, for instance, the comparison in the filter would no longer see the
// real flag.
const std::vector<QString> &riportok_rules::internal_list_columns()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char *c : {// the selection
                              "deleted_record", "shipment_pay_at_delivery_amount", "receiver", "delivery_final_return", "zub",
                              // the list
                              "customer_id", "customer_name", "tracking_number", "registration_number", "pay_at_delivery_mode"})
            out.push_back(QString::fromLatin1(c));
        return out;
    }();
    return names;
}

// Keeps rows with an amount above 0 that are not deleted, have a receiver or a final return, and
// whose zub flag equals the program-wide one.
std::unique_ptr<Cursor> riportok_rules::internal_list_rows(const Cursor &d) const
{
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(d, QString::fromLatin1(c), otherwise); };
    auto work = std::make_unique<Cursor>(
        QString::fromLatin1(cod_feed),
        core::Schema({{QStringLiteral("felado_azon"), t("customer_id", type::I)},
                      {QStringLiteral("felado_neve"), t("customer_name", type::V(100))},
                      {QStringLiteral("fuvar_szam"), t("tracking_number", type::V(30))},
                      {QStringLiteral("bizonylatszam"), t("registration_number", type::V(50))},
                      {QStringLiteral("atvet_ft"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                      {QStringLiteral("utanvet_vissza"), t("pay_at_delivery_mode", type::I)},
                      {QStringLiteral("zub"), t("zub", type::L)}}));
    const bool zub = services::globals().zub;
    const columns_of col(d);
    for (const int recno : d.visible_rows()) {
        auto f = [&](const char *c) -> Value { return col(recno, c); };
        if (flag(f("deleted_record")) || amount(f("shipment_pay_at_delivery_amount")) <= Decimal() ||
            (text(f("receiver")).isEmpty() && !flag(f("delivery_final_return"))) || flag(f("zub")) != zub)
            continue;
        work->append({f("customer_id"), f("customer_name"), f("tracking_number"), f("registration_number"),
                      f("shipment_pay_at_delivery_amount"), f("pay_at_delivery_mode"), f("zub")});
    }
    // The tag sorts the list by sender name; it has to exist before set_order can name it.
    work->add_tag({QStringLiteral("felado_neve"), core::key::column(QStringLiteral("felado_neve"))});
    work->set_order(QStringLiteral("felado_neve"));
    return work;
}

// Rebuilds the cod_feed table in the local database. True means it was refilled; both callers read
// the table back instead of relying on the result.
bool riportok_rules::build_internal_list(const report_period &p)
{
    closing done{ca_, {QStringLiteral("cdelivered")}};
    // The table is emptied before the server is asked, so a stop anywhere before refill leaves it
    // empty and not with the rows of an earlier press.
    const auto db = local();
    if (db)
        feed_table::empty(*db, QString::fromLatin1(cod_feed));
    const Cursor *d = delivered_list(p, internal_list_columns());
    if (!d)
        return false;
    const std::unique_ptr<Cursor> rows = internal_list_rows(*d);
    Cursor &work = *rows;
    ca_.close_delivered();
    if (work.count() == 0) {
        msg().warning(QString(), nem_lett_eredmeny);
        return false;
    }
    // Without a local database the list is still read and counted, so an empty result is reported;
    // only the storing is skipped.
    if (!db)
        return false;
    try {
        feed_table::refill(*db, QString::fromLatin1(cod_feed), work);
    } catch (const db::error &e) {
        msg().warning(QStringLiteral("HIBA"), e.message());
        return false;
    }
    return true;
}

// Goes on whatever build_internal_list returned: the table is opened on a connection of its own,
// and an empty one gives the no-result message.
void riportok_rules::internal_list_export(QDate day)
{
    build_internal_list(report_period::day(day));
    const auto db = local();
    if (!db)
        return;
    const std::unique_ptr<Cursor> rows = feed_table::open(*db, QString::fromLatin1(cod_feed));
    if (!rows)
        return;
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

void riportok_rules::internal_list_print(QDate day)
{
    auto &g = services::globals();
    public_text title(g.RiportCim, QStringLiteral("Utánvét kezelés belső listája"));
    // dtol carries the day during the print; released sets it back to an invalid date on every way
    // out, much as public_text empties the title.
    g.dtol = day;
    struct release_day {
        services::program_globals &g;
        ~release_day() { g.dtol = QDate(); }
    } released{g};
    build_internal_list(report_period::day(day));
    const auto db = local();
    const std::unique_ptr<Cursor> rows = db ? feed_table::open(*db, QString::fromLatin1(cod_feed)) : nullptr;
    if (!rows) {
        msg().warning(QString(), nem_nyomtathato);
        return;
    }
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    rows->go_top();
    if (!print_layout(QStringLiteral("utanvetkezeles_belso_riport"), *rows))
        msg().warning(QString(), nem_nyomtathato);
}

const std::vector<QString> &riportok_rules::cod_handling_columns()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char *c : {// the selection
                              "customer_id", "deleted_record", "shipment_pay_at_delivery_amount", "receiver", "delivery_final_return",
                              // the sheet
                              "tracking_number", "registration_number", "consignee_name", "consignee_postal_code", "consignee_city",
                              "consignee_street", "receiver_date", "zub"})
            out.push_back(QString::fromLatin1(c));
        return out;
    }();
    return names;
}

// Unlike the internal list this one is for a single customer: with utanvetkezelesugyfel 0 no row
// passes and the export reports no result. The zub flag does not filter here; it is only carried
// along as a column.
std::unique_ptr<Cursor> riportok_rules::cod_handling_rows(const Cursor &d) const
{
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(d, QString::fromLatin1(c), otherwise); };
    auto work = std::make_unique<Cursor>(
        QStringLiteral("tmpKezbesitesek"),
        core::Schema({{QStringLiteral("fuvarlevelszam"), t("tracking_number", type::V(30))},
                      {QStringLiteral("bizonylatszam"), t("registration_number", type::V(50))},
                      {QStringLiteral("cimzett_neve"), t("consignee_name", type::V(100))},
                      {QStringLiteral("irsz"), t("consignee_postal_code", type::I)},
                      {QStringLiteral("varos"), t("consignee_city", type::V(50))},
                      {QStringLiteral("utca"), t("consignee_street", type::V(100))},
                      {QStringLiteral("osszeg"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                      {QStringLiteral("beszedes_datuma"), type::C(11)},
                      {QStringLiteral("zub"), t("zub", type::L)}}));
    const columns_of col(d);
    for (const int recno : d.visible_rows()) {
        auto f = [&](const char *c) -> Value { return col(recno, c); };
        if (utanvetkezelesugyfel == 0 || f("customer_id").to_int(-2) != utanvetkezelesugyfel || flag(f("deleted_record")) ||
            amount(f("shipment_pay_at_delivery_amount")) <= Decimal() ||
            (text(f("receiver")).isEmpty() && !flag(f("delivery_final_return"))))
            continue;
        work->append({f("tracking_number"), f("registration_number"), f("consignee_name"), f("consignee_postal_code"),
                      f("consignee_city"), f("consignee_street"), f("shipment_pay_at_delivery_amount"),
                      Value(dotted_day(f("receiver_date"))), f("zub")});
    }
    return work;
}

void riportok_rules::cod_handling_export(const report_period &p)
{
    closing done{ca_, {QStringLiteral("cdelivered")}};
    const Cursor *d = delivered_list(p, cod_handling_columns());
    if (!d)
        return;
    const std::unique_ptr<Cursor> rows = cod_handling_rows(*d);
    Cursor &work = *rows;
    ca_.close_delivered();
    if (work.count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    work.go_top();
    ui::export_to_spreadsheet(work, parent_);
}

// Lists the payouts that fall due in the period, stores them in the cod_feed table and reads them
// back to browse, export or print. It shares that table with the internal list, so each of the two
// replaces the other's rows.
void riportok_rules::payouts(const report_period &p)
{
    const QString cursor = QStringLiteral("tmpKezbesitettek");
    closing done{ca_, {cursor}};
    const auto db = local();
    if (db)
        feed_table::empty(*db, QString::fromLatin1(cod_feed));
    // The payout moment is the receipt plus the sender's agreed days (2 when not agreed); the
    // candidates are narrowed on the server by the widest agreement, the exact moment is counted here.
    const bool made = ca_.sql_query_to_cursor(
        QStringLiteral("select customer_id, customer_name, tracking_number, registration_number, shipment_pay_at_delivery_amount, "
                       "pay_at_delivery_mode, pay_at_delivery_days, receiver_date, zub, deleted_record from pickups "
                       "where receiver_date is not null and receiver_date <= ? "
                       "and coalesce(shipment_pay_at_delivery_amount, 0) > 0 "
                       "and ((receiver is not null and trim(receiver) <> '') or delivery_final_return = 1) "
                       "order by customer_name, pickup_id"),
        cursor, {end_of(p.last)});
    // A failed query leaves found null. The work list is then made with the fallback types and
    // stays empty, so the function ends with the same message as for no rows.
    Cursor *found = made ? ca_.session().find(cursor) : nullptr;
    // Both ends are moments, the last one at 23:59:59, so a payout on the last day counts whatever
    // its time of day.
    const QDateTime from = core::wall_clock(p.first, QTime(0, 0)), until = core::wall_clock(p.last, QTime(23, 59, 59));
    Cursor work(QString::fromLatin1(cod_feed),
                core::Schema({{QStringLiteral("felado_azon"), type::I},
                              {QStringLiteral("felado_neve"), found ? type_in(*found, QStringLiteral("customer_name"), type::V(100)) : type::V(100)},
                              {QStringLiteral("fuvar_szam"), found ? type_in(*found, QStringLiteral("tracking_number"), type::V(30)) : type::V(30)},
                              {QStringLiteral("bizonylatszam"), found ? type_in(*found, QStringLiteral("registration_number"), type::V(50)) : type::V(50)},
                              {QStringLiteral("atvet_ft"), found ? type_in(*found, QStringLiteral("shipment_pay_at_delivery_amount"), type::N(12, 2)) : type::N(12, 2)},
                              {QStringLiteral("utanvet_vissza"), found ? type_in(*found, QStringLiteral("pay_at_delivery_mode"), type::I) : type::I},
                              {QStringLiteral("napok"), type::I},
                              {QStringLiteral("kezbesites_datuma"), type::T},
                              {QStringLiteral("zub"), found ? type_in(*found, QStringLiteral("zub"), type::L) : type::L}}));
    if (found) {
        for (const int recno : found->visible_rows()) {
            const core::row_view r(*found, recno);
            // A deleted shipment's cash goes back to its sender with the shipment: it is no payout.
            if (flag(r[QStringLiteral("deleted_record")]))
                continue;
            const Value days_value = r[QStringLiteral("pay_at_delivery_days")];
            // Null means 2 days, while a stored 0 means the same day. Received on the 10th at
            // 14:30 with no agreement, a shipment is due on the 12th at 14:30; for a period of the
            // 12th alone it counts, for the 11th alone it does not.
            const int days = days_value.is_null() ? 2 : static_cast<int>(days_value.to_int());
            const QDateTime due = moment(r[QStringLiteral("receiver_date")]).addDays(days);
            if (due < from || due > until)
                continue;
            work.append({r[QStringLiteral("customer_id")], r[QStringLiteral("customer_name")], r[QStringLiteral("tracking_number")],
                         r[QStringLiteral("registration_number")], r[QStringLiteral("shipment_pay_at_delivery_amount")],
                         r[QStringLiteral("pay_at_delivery_mode")], Value(days), r[QStringLiteral("receiver_date")], r[QStringLiteral("zub")]});
        }
    }
    ca_.close_table(cursor);
    if (work.count() == 0) {
        msg().warning(QString(), nem_lett_eredmeny);
        return;
    }
    if (!db)
        return;
    msg().passing(QStringLiteral("Adatok helyi tárolása..."));
    try {
        feed_table::refill(*db, QString::fromLatin1(cod_feed), work);
    } catch (const db::error &e) {
        msg().warning(QStringLiteral("HIBA"), e.message());
        return;
    }
    // The output uses what was stored, read back through the same connection, and not work itself.
    const std::unique_ptr<Cursor> rows = feed_table::open(*db, QString::fromLatin1(cod_feed));
    if (!rows)
        return;
    // 1 browses, 3 exports, and all other answers print; without a chooser the default 2 prints as
    // well.
    const int output = choose_output ? choose_output() : 2;
    if (output == 1) {
        ui::current_list_output_shell().browse(*rows, QString::fromLatin1(cod_feed), parent_);
    } else if (output == 3) {
        ui::export_to_spreadsheet(*rows, parent_);
    } else {
        public_text title(services::globals().RiportCim, QStringLiteral("Aktuális utánvétkezelési lista"));
        rows->go_top();
        if (!print_layout(QStringLiteral("utanvetkezeles_belso_riport"), *rows))
            msg().warning(QString(), nem_nyomtathato);
    }
}

} // namespace reporting
