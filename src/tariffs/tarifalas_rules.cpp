/*
 * Keeps the state and logic of the tariff dialog apart from its widgets. It loads one set at a
 * time, a base set or a customer's, into cursors and page fields. open() starts with base set 1;
 * load_base_set() and choose_customer() then change the ids from which set_filter() builds the
 * loaders' query. A loader unbinds its grid, reopens the table, fills it where rows are due and
 * binds the grid again through callbacks. Grid actions commit at once, while prices_ and extras_
 * stay in memory until save() writes them in one unit of work.
 */
#include "tariffs/tarifalas_rules.h"

#include "platform/messages.h"
#include "tariffs/subcontractor_common.h"

#include <QStringList>

namespace tariffs {

using core::Cursor;
using core::Decimal;
using core::Value;
using platform::current_messages;

// One row per grid, looked up through info(). The flags steer the shared code: typed grids obey
// the page filter and carry three prices, extra grids have a step column in place of value_min and
// value_max.
struct tarifalas_rules::grid_info {
    const char *table;
    const char *alias;
    int page;
    bool typed;          // split by shipment type and service
    bool extra;          // a step and three prices above the top band
    const char *step;    // the step column of an extra table
    // Used while the grid shows fewer than two bands; from two bands on, new_row() takes the price
    // step from the bands themselves. The extra tables leave it at 0 because their prices are
    // copied unchanged.
    int single_add;      // what a new single-price band adds to the last price
    const char *new_failed;
    const char *delete_failed;
};

namespace {

const QString hiba = QStringLiteral("HIBA");

// The order in which a whole set is saved and deleted.
constexpr std::array<const char *, 11> save_order = {
    "tariff_delivery_options", "tariff_extra",     "tariff_insurance_plus", "tariff_pallet", "tariff_pallet_extra",
    "tariff_pay_at_delivery",  "tariff_rshipment", "tariff_tray",           "tariff_tray_extra", "tariff_weight",
    "tariff_weight_extra",
};

// The same names that load_weight(), load_pallet() and load_tray() pass on. An alias added there
// has to be added here too, or drop_base_copy() leaves the rows of the former base set behind.
const char *const copy_aliases[] = {"tmp_ctariff_weight", "tmp_ctariff_weight_extra", "tmp_ctariff_pallet",
                                    "tmp_ctariff_pallet_extra", "tmp_ctariff_tray", "tmp_ctariff_tray_extra"};

struct filter_list {
    const char *alias;
    bool types;   // shipment types, else services
    int only;     // the one type the list holds, 0: all
    int without;  // the type it leaves out, 0: none
};
constexpr filter_list filter_lists[] = {
    {"tmpCsomagtipus", true, 0, 0},  {"tmpSzolgaltatas", false, 0, 0},  {"tmpCsomagtipus3", true, 0, 3},
    {"tmpSzolgaltatas3", false, 0, 0}, {"tmpCsomagtipus2", true, 3, 0}, {"tmpSzolgaltatas2", false, 0, 0},
};

// Turns a page number into a slot of filters_: 4, 6 and 8 give 0, 1 and 2. For another page the
// result is -1, which callers must test before they index.
int filter_index(int page)
{
    return page == 4 ? 0 : page == 6 ? 1 : page == 8 ? 2 : -1;
}

// Sums and products where an empty operand makes an empty result.
Value plus(const Value &a, const Value &b)
{
    return a.is_null() || b.is_null() ? Value() : Value(a.to_decimal() + b.to_decimal());
}
Value minus(const Value &a, const Value &b)
{
    return a.is_null() || b.is_null() ? Value() : Value(a.to_decimal() - b.to_decimal());
}
Value twice(const Value &a)
{
    return a.is_null() ? Value() : Value(a.to_decimal() * Decimal(2, 0));
}

// The gap between neighbouring bands: a band that ends at 50000 is followed by one that starts at
// 50000.1, so the two do not share a value.
const Value tenth(Decimal(1, 1));

// A money or measure value typed into a field: empty text is empty; null when refused.
std::optional<Value> typed_amount(const Value &v, const Decimal &limit)
{
    // An empty value and a refused one are different results: an engaged optional holding an empty
    // Value means the field was cleared, nullopt means the input must not be stored.
    if (v.is_null() || (v.type() == Value::kind::text && v.as_text().trimmed().isEmpty()))
        return Value();
    std::optional<Decimal> d;
    if (v.type() == Value::kind::text)
        d = Decimal::parse(v.as_text());
    else if (v.type() == Value::kind::decimal || v.type() == Value::kind::integer)
        d = v.to_decimal();
    // Rounding to two decimals must not change the number, so 12.5 passes and 12.345 is refused
    // instead of being rounded silently. The limit itself is still accepted.
    if (!d || d->is_negative() || *d > limit || d->rounded(2) != *d)
        return std::nullopt;
    // Brings the accepted number to exactly two decimals, so 5 is kept as 5.00 whatever form it
    // was typed in.
    return Value(d->widened(2).rounded(2));
}

// Shows two decimals with a decimal comma, 300 as "300,00". The value must not be empty;
// price_text() and extra_text() test for that before they call.
QString amount_text(const Value &v)
{
    return v.to_decimal().widened(2).to_string().replace(u'.', u',');
}

// Keeps a cursor's row writes for one explicit commit while a grid action works.
class held_writes {
public:
    // Remembers whether writes were already held, so that a guard inside another one does not end
    // the outer hold when it goes. The cursor must outlive the guard; a null cursor makes it do
    // nothing.
    explicit held_writes(Cursor *c) : c_(c), was_(c && c->writes_held())
    {
        if (c_)
            c_->hold_writes(true);
    }
    ~held_writes()
    {
        if (c_)
            c_->hold_writes(was_);
    }
    held_writes(const held_writes &) = delete;
    held_writes &operator=(const held_writes &) = delete;

private:
    Cursor *c_;
    bool was_;
};

// A local cursor made with the rows of another that `keep` lets through.
void copy_cursor(core::DataSession &session, const Cursor &from, const QString &alias, const std::function<bool(int recno)> &keep)
{
    // Both callers close the old cursor of this alias before they come here. The new one takes
    // over the schema of the source, so column names found in one are also found in the other.
    Cursor &to = session.create(alias, from.schema());
    std::vector<std::vector<Value>> rows;
    // Reads by record number and leaves the pointer of the source where it is, so a grid that
    // follows the source does not jump during the copy.
    for (int recno : from.visible_rows()) {
        if (!keep(recno))
            continue;
        std::vector<Value> row;
        for (int c = 0; c < from.schema().size(); ++c)
            row.push_back(from.value(recno, c));
        rows.push_back(std::move(row));
    }
    to.load(std::move(rows));
    to.go_top();
}

} // namespace

// A grid follows its cursor's pointer and moves it: it stays out of the way
// while an action appends, changes and deletes rows.
class tarifalas_rules::grid_pause {
public:
    // Declare it before held_writes in the same scope. Destructors run in reverse order, so the
    // hold on the writes ends first and the grid comes back to a cursor in its usual state.
    grid_pause(const tarifalas_rules &r, tariff_grid g) : r_(r), g_(g)
    {
        if (r_.pause_grid)
            r_.pause_grid(g_, true);
    }
    ~grid_pause()
    {
        // A grid that was unbound in the meantime has no cursor to follow, so it is left alone.
        if (r_.pause_grid && r_.grid_bound(g_))
            r_.pause_grid(g_, false);
    }
    grid_pause(const grid_pause &) = delete;
    grid_pause &operator=(const grid_pause &) = delete;

private:
    const tarifalas_rules &r_;
    tariff_grid g_;
};

// The position of an entry is the field number used by prices_, price_text(), price_limit() and
// the boxes of page 1. Load and save both go through this list by column name, so an entry added
// here is read and written without further code, provided that the arrays grow with it.
const std::array<service_price_field, 25> &service_price_fields()
{
    static const std::array<service_price_field, 25> fields = {{
        {"delivery_guaranteed", "Időkapus", false, false},
        {"delivery_document_handling", "Okmány visszaforgatás", false, false},
        {"delivery_insurance", "Biztosítás", false, false},
        {"delivery_confidential", "Kézbesítés bizalmasan", false, false},
        {"delivery_notification", "Értesítés", false, false},
        {"delivery_return", "Visszaáru", false, true},
        {"delivery_fragile", "Törékeny", false, false},
        {"delivery_one_by_one", "Tételes kézbesítés", false, false},
        {"delivery_pickup_failed", "Meghiusult árufelvétel", false, false},
        {"delivery_pay_at_delivery", "Beszedett utánvét", false, false},
        {"delivery_insurance_plus", "Biztosítás plusz", false, false},
        {"delivery_fuel_surcharge", "Üzemanyagfelár", false, false},
        {"delivery_sms_notification", "SMS", false, false},
        {"delivery_improper_packaging", "Csomagolási díj", false, false},
        {"delivery_replacement_shipment", "Cserecsomag", true, false},
        {"delivery_pay_refused", "Fizetés visszautasítás", false, false},
        {"delivery_distance_surcharge", "Távoleső területi felár", false, false},
        {"delivery_email_notification", "Email", false, false},
        {"delivery_final_return", "Végleg vissza", false, false},
        {"delivery_live_return", "Élő vissza", false, false},
        {"delivery_pickup_request", "Árufelvétel", false, false},
        {"delivery_pallet_replacement", "Csereraklap", false, false},
        {"delivery_truck1", "Tgk1", false, false},
        {"delivery_truck2", "Tgk2", false, true},
        {"delivery_mall", "Nagyáruházi", false, true},
    }};
    return fields;
}

namespace {

// Stands in the order of extra_field, whose value is the index. The column "waiting" of the same
// table is not listed, so it gets its default when the row is made but is neither read into
// extras_ nor written by save().
constexpr std::array<const char *, extra_field_count> extra_columns = {
    "tariff_insurance_plus_extra_value", "tariff_insurance_plus_extra_price", "tariff_pay_at_delivery_extra_value",
    "tariff_pay_at_delivery_extra_price", "tariff_rshipment_extra_value",     "tariff_rshipment_extra_price",
    "shipment_value_minimum",             "shipment_value_percent",           "shipment_value_maximum",
};

} // namespace

const char *tarifalas_rules::extra_column(extra_field f)
{
    return extra_columns[static_cast<size_t>(f)];
}

const tarifalas_rules::grid_info &tarifalas_rules::info(tariff_grid g)
{
    // Rows stand in the order of tariff_grid, since the enum value is the index; a row out of
    // place would send a grid's actions to another table. Each alias is the table name with a "c"
    // in front, the same name that reopen_table() looks for.
    static const std::array<grid_info, tariff_grid_count> grids = {{
        {"tariff_insurance_plus", "ctariff_insurance_plus", 2, false, false, nullptr, 50,
         "Hiba történt az új biztosítás+ rekord létrehozásakor!", "Hiba történt a biztosítás+ rekord törlésekor!"},
        {"tariff_pay_at_delivery", "ctariff_pay_at_delivery", 3, false, false, nullptr, 20,
         "Hiba történt az új utánvét rekord létrehozásakor!", "Hiba történt az utánvét rekord törlésekor!"},
        {"tariff_rshipment", "ctariff_rshipment", 5, false, false, nullptr, 50,
         "Hiba történt az új cserecsomag rekord létrehozásakor!", "Hiba történt a cserecsomag rekord törlésekor!"},
        {"tariff_weight", "ctariff_weight", 4, true, false, nullptr, 200, "Hiba történt az új súly rekord létrehozásakor!",
         "Hiba történt a súly rekord törlésekor!"},
        {"tariff_weight_extra", "ctariff_weight_extra", 4, true, true, "n_kg", 0,
         "Hiba történt az új súly extra rekord létrehozásakor!", "Hiba történt a súly extra rekord törlésekor!"},
        {"tariff_tray", "ctariff_tray", 6, true, false, nullptr, 200, "Hiba történt az új raklap rekord létrehozásakor!",
         "Hiba történt a raklap rekord törlésekor!"},
        {"tariff_tray_extra", "ctariff_tray_extra", 6, true, true, "n_pcs", 0,
         "Hiba történt az új raklap extra rekord létrehozásakor!", "Hiba történt a raklap extra rekord törlésekor!"},
        {"tariff_pallet", "ctariff_pallet", 8, true, false, nullptr, 200, "Hiba történt az új raklap rekord létrehozásakor!",
         "Hiba történt a raklap rekord törlésekor!"},
        {"tariff_pallet_extra", "ctariff_pallet_extra", 8, true, true, "n_pcs", 0,
         "Hiba történt az új raklap extra rekord létrehozásakor!", "Hiba történt a raklap extra rekord törlésekor!"},
    }};
    return grids[static_cast<size_t>(g)];
}

tarifalas_rules::tarifalas_rules(services::catables &ca) : ca_(ca)
{
    pages_.fill(true);
}

tarifalas_rules::~tarifalas_rules() = default;

bool tarifalas_rules::access_allowed()
{
    return level_allowed(2, QStringLiteral("Ehhez nincs jogosultsága!"));
}

// Two grids can share a page: a band table and its extra table both give 4, 6 or 8, which is how
// one filter reaches both of them.
int tarifalas_rules::page_of(tariff_grid g)
{
    return info(g).page;
}

Cursor *tarifalas_rules::find(const char *alias) const
{
    return ca_.session().find(QString::fromLatin1(alias));
}

Cursor *tarifalas_rules::cursor(tariff_grid g) const
{
    return find(info(g).alias);
}

// Page numbers start at 1 and index pages_ directly, so slot 0 has no page. A number outside 1 to
// 9 counts as disabled.
bool tarifalas_rules::page_enabled(int page) const
{
    return page >= 1 && page <= 9 && pages_[static_cast<size_t>(page)];
}

db::filter tarifalas_rules::set_filter() const
{
    // By id: bands stand in the order they were made, and groups keep it.
    if (customerid_.is_null())
        return db::filter("where tariff_id = ? and customer_id is null order by id", {Value(tariffid_)});
    // The tariff_id is left out on purpose: a customer's rows are found by customer alone, even if
    // they were written under another kind of tariff. save() then stamps them with the present
    // one.
    return db::filter("where customer_id = ? order by id", {customerid_});
}

// Opening and closing

void tarifalas_rules::open()
{
    closed_ = false;
    // The base set comes first because its loaders make the copies from which a customer's empty
    // pallet and tray tables are filled later.
    load_base_set(1);
    ca_.open_service();
    ca_.open_shipment_type();
    // Needs the service and shipment type cursors opened just above. Without one of them the lists
    // that draw on it are not made.
    fill_filter_lists();
    // Page 8 starts with its type filter ticked on 3. This comes after the load because
    // apply_filter() skips grids that are not bound yet.
    pick_filter_type(8, Value(3));
}

void tarifalas_rules::close()
{
    // A second call does nothing, so more than one way of closing may end here; open() clears the
    // flag again.
    if (closed_)
        return;
    closed_ = true;
    // Grids are unbound before their cursors close, since a bound grid follows the cursor's
    // pointer and would be left holding a cursor that is gone.
    for (int g = 0; g < tariff_grid_count; ++g)
        unbind(static_cast<tariff_grid>(g));
    for (const char *t : {"tariff_delivery_options", "tariff_extra", "tariff_pay_at_delivery", "tariff_insurance_plus",
                          "tariff_rshipment", "tariff_weight_extra", "tariff_weight", "tariff_pallet_extra", "tariff_pallet",
                          "tariff_tray_extra", "tariff_tray"})
        ca_.close(QString::fromLatin1(t));
    ca_.close_service();
    ca_.close_shipment_type();
    drop_base_copy();
    for (const filter_list &l : filter_lists)
        ca_.session().close(QString::fromLatin1(l.alias));
}

// Builds the six lists anew from the two source cursors, closing the old ones first, so it can be
// called again after the sources have changed.
void tarifalas_rules::fill_filter_lists()
{
    Cursor *types = ca_.session().find(QStringLiteral("cShipment_Type"));
    Cursor *services = ca_.session().find(QStringLiteral("cService"));
    for (const filter_list &l : filter_lists) {
        const QString alias = QString::fromLatin1(l.alias);
        ca_.session().close(alias);
        Cursor *from = l.types ? types : services;
        if (!from)
            continue;
        const int id = from->column_index(l.types ? QStringLiteral("shipment_type_id") : QStringLiteral("service_id"));
        copy_cursor(ca_.session(), *from, alias, [&](int recno) {
            const auto type = from->value(recno, id).to_int();
            // A zero switches its test off. With only = 3 the list keeps just type 3, with without
            // = 3 it keeps the others, and with both at zero it is a full copy.
            return !(l.only && type != l.only) && !(l.without && type == l.without);
        });
    }
}

// Choosing the set

void tarifalas_rules::load_base_set(int tariff_id)
{
    name_text_ = tariff_id == 3 ? QStringLiteral("Akciós tarifa") : QStringLiteral("Alap tarifa");
    // The old copies go before the loaders run. If a load then fails, a customer finds no copy to
    // fill from, which copy_base_rows() accepts, and does not get rows of the former base set.
    drop_base_copy();
    // An empty customer id is the mark of a base set throughout the class: set_filter(),
    // locked_unit(), write_default() and load_group() all branch on it. It must therefore be
    // cleared before run_loaders().
    customerid_ = Value();
    // tariffid_ is stamped on new rows and changes with the customer, while tarifatipus_ goes on
    // telling which base set was loaded last. choose_customer() compares against the latter.
    tariffid_ = tarifatipus_ = tariff_id;
    tariff_type_id_ = 1;
    run_loaders(set_filter(), false);
    pages_.fill(true);
    code_label_ = QStringLiteral("Ügyfélkód: ");
    kind_label_.clear();
    marker_shown_ = false;
    delete_enabled_ = false;
    if (set_loaded)
        set_loaded();
}

// Returns false with the loaded set untouched if the id is negative or the customer cannot be
// read. Once the row is found, the state is replaced and the result is true, even if a single
// loader had a failure of its own to tell.
bool tarifalas_rules::choose_customer(int customer_id)
{
    if (customer_id < 0)
        return false;
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(customer_id)}));
    Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    if (!c)
        return false;
    c->go_top();
    if (c->eof()) {
        ca_.close_customer();
        current_messages().warning(QString(), QStringLiteral("A kiválasztott ügyfél nem található!"));
        return false;
    }
    // The three values are taken out here because the cursor they come from is closed before they
    // are used.
    const QString name = c->get(QStringLiteral("name")).to_text().trimmed();
    const Value kind_value = c->get(QStringLiteral("tariff_id"));
    const Value mode_value = c->get(QStringLiteral("tariff_type_id"));
    ca_.close_customer();
    // An empty tariff_id counts as 2, a customer with a tariff of their own, and an empty
    // tariff_type_id counts as 1.
    const int kind = kind_value.is_null() ? 2 : static_cast<int>(kind_value.to_int());
    const int mode = mode_value.is_null() ? 1 : static_cast<int>(mode_value.to_int());

    // The base set this customer builds on: kinds 1 and 2 use set 1, kind 3 uses set 3. With set 1
    // loaded, a customer of kind 3 first brings in set 3, so that missing pallet and tray rows are
    // copied from the promotional prices. Other kinds give 0 and keep the set that is there.
    const int needed = kind == 3 ? 3 : (kind == 1 || kind == 2) ? 1 : 0;
    if (needed != 0 && tarifatipus_ != needed)
        load_base_set(needed);

    // Must follow load_base_set(), which clears the customer id and overwrites the tariff ids, the
    // name and the labels. When that call was made, set_loaded has already fired once for the base
    // set and fires again below for the customer.
    customerid_ = Value(customer_id);
    tariffid_ = kind;
    tariff_type_id_ = mode;
    name_text_ = name;
    if (needed != 0) {
        kind_label_ = kind == 1   ? QStringLiteral("Alap tarifás ügyfél")
                      : kind == 2 ? QStringLiteral("Egyedi tarifás ügyfél")
                                  : QStringLiteral("Akciós tarifás ügyfél");
        marker_shown_ = kind == 3;
    }
    code_label_ = QStringLiteral("Ügyfélkód: ") + QString::number(customer_id);
    run_loaders(set_filter(), true);
    show_pages_by_mode();
    delete_enabled_ = true;
    if (set_loaded)
        set_loaded();
    return true;
}

// The loaders return nothing, so one that fails leaves its own page unbound or unfilled and the
// rest still run. The flag only decides when load_rshipment() takes its turn.
void tarifalas_rules::run_loaders(const db::filter &f, bool customer_order)
{
    load_delivery_options(f);
    load_insurance_plus(f);
    if (customer_order)
        load_rshipment(f);
    load_tariff_extra(f);
    load_pay_at_delivery(f);
    load_weight(f);
    if (!customer_order)
        load_rshipment(f);
    load_pallet(f);
    load_tray(f);
}

// The mode governs pages 4, 6, 7 and 8; the others stay enabled. Mode 1 leaves page 4 of these
// four, mode 2 page 6, mode 3 page 7, and mode 4 leaves both 4 and 8. A mode not named here acts
// like 1.
void tarifalas_rules::show_pages_by_mode()
{
    pages_.fill(true);
    const int mode = tariff_type_id_;
    pages_[4] = mode != 2 && mode != 3;
    pages_[6] = mode == 2;
    pages_[7] = mode == 3;
    pages_[8] = mode == 4;
}

// The loaders

bool tarifalas_rules::reopen_table(const char *table, const db::filter &f)
{
    const QString name = QString::fromLatin1(table);
    // Closed first so that the table is opened again with the new filter and not left with the
    // rows of the former set.
    ca_.close(name);
    ca_.open_table(name, f);
    Cursor *c = ca_.session().find(QStringLiteral("c") + name);
    if (!c)
        return false;   // the facade has told the download failure
    report_failed_writes(ca_.holder(name));
    c->go_top();
    return true;
}

bool tarifalas_rules::reopen(tariff_grid g, const db::filter &f)
{
    // Has to come before the cursor is closed in reopen_table(). If the reopening fails, the grid
    // stays unbound, and the grid actions and the filter then pass it over.
    unbind(g);
    return reopen_table(info(g).table, f);
}

// Fetches the rows again under the filter they were opened with, keeping the table open. A failed
// download is told to the user, and the index and the pointer are still put in order afterwards.
// Record numbers taken before this call should not be used after it.
void tarifalas_rules::reread(const char *table)
{
    const QString name = QString::fromLatin1(table);
    adapters::table_adapter *a = ca_.holder(name);
    if (!a || !a->has_cursor())
        return;
    try {
        a->refresh();
    } catch (const db::error &e) {
        current_messages().box(platform::messages::icon::stop, hiba, QStringLiteral("A letöltés nem sikerült!\n") + e.message());
    }
    ca_.reindex(name);
    a->cursor().go_top();
}

// One unit of work under the lock of the set: the customer's row, or for a
// base set the table itself, so that the test of a missing row and its insert
// are not interleaved with another workstation's (PostgreSQL's read committed
// lets two bare NOT EXISTS inserts through; SQLite's write transaction already
// holds the file).
std::optional<QString> tarifalas_rules::locked_unit(const char *table, const std::function<void(db::Connection &)> &work)
{
    db::Connection &c = ca_.connection();
    try {
        // The lock lasts until the transaction ends, so the test inside the work and the insert
        // that depends on it see the same state.
        db::in_transaction(c, [&] {
            if (customerid_.is_null()) {
                // This lock mode conflicts with itself and with the locks that inserts take, while
                // plain reads go on. A base set has no customer row that could be locked instead.
                if (c.kind() == db::backend::postgres)
                    c.execute(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(QString::fromLatin1(table)));
            } else if (c.query(QStringLiteral("SELECT customer_id FROM customer WHERE customer_id = ?") + c.for_update(), {customerid_})
                           .rows.empty()) {
                // Leaves the transaction before the work runs and is turned into the returned
                // message by the catch below, so callers see a missing customer like any other
                // database error.
                throw db::error(db::error::kind::not_found,
                                QStringLiteral("Nincs %1 kódú ügyfél.").arg(customerid_.to_int()));
            }
            work(c);
        });
        // An empty result means success; otherwise the string is the error text, which callers
        // pass to refuse().
        return std::nullopt;
    } catch (const db::error &e) {
        return e.message();
    }
}

void tarifalas_rules::refuse(const QString &failed, const QString &server) const
{
    current_messages().warning(hiba, failed + u'\n' + server);
}

// Makes sure the open table has at least one row for this set. The names and values are SQL text
// put into the statement, so they must be literals from this code and match in number and order.
// Returns false if the table is not open or the insert failed, and the loader then stops.
bool tarifalas_rules::write_default(const char *table, const char *columns, const char *values, const char *failed)
{
    const QString name = QString::fromLatin1(table);
    Cursor *c = ca_.session().find(QStringLiteral("c") + name);
    if (!c)
        return false;
    if (c->count() > 0)
        return true;
    const bool base = customerid_.is_null();
    const QString sql = QStringLiteral("INSERT INTO %1 (tariff_id, customer_id, %2) SELECT CAST(? AS INTEGER), CAST(? AS INTEGER), %3 "
                                       "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4)")
                            .arg(name, QString::fromLatin1(columns), QString::fromLatin1(values),
                                 base ? QStringLiteral("customer_id IS NULL AND tariff_id = ?") : QStringLiteral("customer_id = ?"));
    // The order follows the markers: the two inserted ids, then the key of the NOT EXISTS test,
    // which is the tariff id for a base set and the customer id otherwise.
    const std::vector<Value> params = {Value(tariffid_), customerid_, base ? Value(tariffid_) : customerid_};
    // An insert that touches no row is no error: another workstation has made the row since the
    // table was read, and the reread below brings it in.
    if (auto error = locked_unit(table, [&](db::Connection &conn) { conn.execute(sql, params); })) {
        if (adapters::table_adapter *a = ca_.holder(name))
            a->revert(true);
        refuse(QString::fromUtf8(failed), *error);
        return false;
    }
    // Read again: the row comes with the key the server gave it.
    reread(table);
    return true;
}

void tarifalas_rules::load_delivery_options(const db::filter &f)
{
    if (!reopen_table("tariff_delivery_options", f))
        return;
    // The values pair with the columns by position, so delivery_document_handling starts at 300
    // and delivery_pickup_request at 1000. The price columns not named are left to the table's own
    // defaults.
    if (!write_default("tariff_delivery_options",
                       "delivery_document_handling, delivery_sms_notification, delivery_pickup_request, "
                       "delivery_confidential, delivery_notification, delivery_email_notification",
                       "300, 150, 1000, 500, 150, 150", "Hiba történt az új addicionális szolgáltatások rekord létrehozásakor!"))
        return;
    Cursor *c = find("ctariff_delivery_options");
    c->go_top();
    const auto &fields = service_price_fields();
    // Replaces all the fields of page 1, including typed values not yet saved. fields_loaded then
    // lets the page draw them again.
    for (size_t i = 0; i < fields.size(); ++i)
        prices_[i] = c->get(QString::fromLatin1(fields[i].column));
    if (fields_loaded)
        fields_loaded();
}

void tarifalas_rules::load_tariff_extra(const db::filter &f)
{
    if (!reopen_table("tariff_extra", f))
        return;
    // The three shipment_value columns are not given here and are left to the table's defaults,
    // though they are read into extras_ below with the others.
    if (!write_default("tariff_extra",
                       "tariff_pay_at_delivery_extra_value, tariff_pay_at_delivery_extra_price, "
                       "tariff_insurance_plus_extra_value, tariff_insurance_plus_extra_price, waiting, "
                       "tariff_rshipment_extra_value, tariff_rshipment_extra_price",
                       "10000, 20, 10000, 50, 2000, 100000, 0", "Hiba történt az új extra rekord létrehozásakor!"))
        return;
    Cursor *c = find("ctariff_extra");
    c->go_top();
    for (size_t i = 0; i < extra_columns.size(); ++i)
        extras_[i] = c->get(QString::fromLatin1(extra_columns[i]));
    if (fields_loaded)
        fields_loaded();
}

void tarifalas_rules::load_insurance_plus(const db::filter &f)
{
    if (reopen(tariff_grid::insurance_plus, f) &&
        write_default("tariff_insurance_plus", "value_min, value_max, price", "0, 50000, 0",
                      "Hiba történt az új biztosítás+ rekord létrehozásakor!"))
        bound(tariff_grid::insurance_plus);
}

void tarifalas_rules::load_pay_at_delivery(const db::filter &f)
{
    // The first band runs from 0 to 50000 at 400. A new_row() on it then gives 50000.1 to 100000
    // at 420, from the single_add of 20.
    if (reopen(tariff_grid::pay_at_delivery, f) &&
        write_default("tariff_pay_at_delivery", "value_min, value_max, price", "0, 50000, 400",
                      "Hiba történt az új utánvét rekord létrehozásakor!"))
        bound(tariff_grid::pay_at_delivery);
}

void tarifalas_rules::load_rshipment(const db::filter &f)
{
    if (reopen(tariff_grid::rshipment, f) &&
        write_default("tariff_rshipment", "value_min, value_max, price", "0, 50000, 0",
                      "Hiba történt az új cserecsomag rekord létrehozásakor!"))
        bound(tariff_grid::rshipment);
}

void tarifalas_rules::load_weight(const db::filter &f)
{
    load_group(f, tariff_grid::weight, tariff_grid::weight_extra, "tmp_ctariff_weight", "tmp_ctariff_weight_extra");
}

void tarifalas_rules::load_pallet(const db::filter &f)
{
    load_group(f, tariff_grid::pallet, tariff_grid::pallet_extra, "tmp_ctariff_pallet", "tmp_ctariff_pallet_extra");
}

void tarifalas_rules::load_tray(const db::filter &f)
{
    load_group(f, tariff_grid::tray, tariff_grid::tray_extra, "tmp_ctariff_tray", "tmp_ctariff_tray_extra");
}

// The weight, pallet and carton loaders: a base set fills the base-set copy; a
// customer set without pallet or carton rows gets the copy's (a customer's
// weight page starts empty).
void tarifalas_rules::load_group(const db::filter &f, tariff_grid bands, tariff_grid extra, const char *band_copy,
                                 const char *extra_copy)
{
    // Both tables must be open before either grid is bound. If one fails, both grids of the page
    // stay unbound and the page shows no half of a pair.
    if (!reopen(bands, f) || !reopen(extra, f))
        return;
    if (customerid_.is_null()) {
        keep_base_copy(bands, band_copy);
        // A failed copy leaves before the binding, so the user gets the message and an unbound
        // page. The band table is tried first, and its failure keeps the extra table from being
        // filled alone.
        keep_base_copy(extra, extra_copy);
    } else if (bands != tariff_grid::weight && (!copy_base_rows(bands, band_copy) || !copy_base_rows(extra, extra_copy))) {
        return;
    }
    ca_.open_service();
    ca_.open_shipment_type();
    bound(bands);
    bound(extra);
    // Comes after both bound() calls because unbound grids are skipped. The filter of the page
    // outlives a change of set, so the new rows must be brought under it.
    apply_filter(page_of(bands));
}

void tarifalas_rules::keep_base_copy(tariff_grid g, const char *copy_alias)
{
    const QString alias = QString::fromLatin1(copy_alias);
    ca_.session().close(alias);
    if (Cursor *from = cursor(g))
        copy_cursor(ca_.session(), *from, alias, [](int) { return true; });
}

void tarifalas_rules::drop_base_copy()
{
    for (const char *alias : copy_aliases)
        ca_.session().close(QString::fromLatin1(alias));
}

// Returns true also when there is nothing to do: the customer has rows already, or the base copy
// is missing or empty. Only a failed write gives false. Bands and extras are decided apart, so a
// customer with bands but no extras still gets the extras.
bool tarifalas_rules::copy_base_rows(tariff_grid g, const char *copy_alias)
{
    const grid_info &gi = info(g);
    Cursor *c = cursor(g);
    Cursor *from = find(copy_alias);
    if (!c || c->count() > 0 || !from || from->count() == 0)
        return true;
    // The column order fixes the order of the casts, the markers and the parameters below. The two
    // ids must stay in front, since the numeric casts start at index 2.
    QStringList columns = {QStringLiteral("shipment_type_id"), QStringLiteral("service_id")};
    if (gi.extra)
        columns << QString::fromLatin1(gi.step);
    else
        columns << QStringLiteral("value_min") << QStringLiteral("value_max");
    columns << QStringLiteral("price_bpbp") << QStringLiteral("price") << QStringLiteral("price_vv");
    // Typed markers: a bare marker in a select list would reach PostgreSQL as text.
    QStringList casts = {QStringLiteral("CAST(? AS INTEGER)"), QStringLiteral("CAST(? AS INTEGER)")};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (qsizetype i = 2; i < columns.size(); ++i) {
        const core::field_type &t = c->schema().at(c->column_index(columns[i])).type;
        // Precision and scale come from the target column, so the cast neither widens nor cuts the
        // value compared with what the table holds.
        casts << QStringLiteral("CAST(? AS NUMERIC(%1,%2))").arg(t.precision()).arg(t.scale);
        marks << QStringLiteral("?");
    }
    const QString table = QString::fromLatin1(gi.table);
    const QString list = columns.join(QStringLiteral(", "));
    // The first row goes in only while the customer has none in this table; the
    // others follow it under the same lock.
    const QString first = QStringLiteral("INSERT INTO %1 (tariff_id, customer_id, %2) SELECT CAST(? AS INTEGER), CAST(? AS INTEGER), %3 "
                                         "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE customer_id = ?)")
                              .arg(table, list, casts.join(QStringLiteral(", ")));
    const QString next = QStringLiteral("INSERT INTO %1 (tariff_id, customer_id, %2) VALUES (?, ?, %3)")
                             .arg(table, list, marks.join(QStringLiteral(", ")));
    std::vector<int> source_columns;
    for (const QString &col : columns)
        source_columns.push_back(from->column_index(col));
    // Taken before the transaction starts. For a pallet table with three base rows the unit runs
    // the guarded insert once and the plain one twice.
    const std::vector<int> rows = from->visible_rows();
    auto error = locked_unit(gi.table, [&](db::Connection &conn) {
        bool is_first = true;
        for (int recno : rows) {
            std::vector<Value> params = {Value(tariffid_), customerid_};
            for (int col : source_columns)
                params.push_back(from->value(recno, col));
            if (is_first) {
                params.push_back(customerid_);
                // No row touched means that the NOT EXISTS test failed. Going on would add the
                // remaining rows to a set that is already complete, so the work ends without an
                // error and the reread shows what the other workstation wrote.
                if (conn.execute(first, params).rows_affected == 0)
                    return;   // another workstation has made them meanwhile
                is_first = false;
            } else {
                conn.execute(next, params);
            }
        }
    });
    if (error) {
        if (adapters::table_adapter *a = ca_.holder(table))
            a->revert(true);
        refuse(QString::fromUtf8(gi.extra ? "Hiba történt az új raklap extra rekord létrehozásakor!"
                                          : "Hiba történt az új raklap rekord létrehozásakor!"),
               *error);
        return false;
    }
    reread(gi.table);
    return true;
}

// Clears the flag before the callback, so code that runs from there already finds grid_bound()
// false.
void tarifalas_rules::unbind(tariff_grid g)
{
    bound_[static_cast<size_t>(g)] = false;
    if (unbind_grid)
        unbind_grid(g);
}

void tarifalas_rules::bound(tariff_grid g)
{
    // Without a cursor the grid stays unbound. The flag is set before the callback, so the grid
    // already counts as bound while it is being set up.
    if (!cursor(g))
        return;
    bound_[static_cast<size_t>(g)] = true;
    if (bind_grid)
        bind_grid(g);
}

// Page fields

QString tarifalas_rules::price_text(int field) const
{
    const Value &v = price(field);
    return v.is_null() ? QStringLiteral("Nincs megadva") : amount_text(v);
}

Decimal tarifalas_rules::price_limit(int field)
{
    // Scale 2 puts the general limit at 99999.99; fields marked half_limit stop at 50000.
    return service_price_fields()[static_cast<size_t>(field)].half_limit ? Decimal(50000, 0) : Decimal(9999999, 2);
}

std::optional<Value> tarifalas_rules::typed_price(int field, const Value &v)
{
    return typed_amount(v, price_limit(field));
}

// Changes memory only; the database sees the value in save(). On a refusal the former price stays,
// and empty input clears it.
bool tarifalas_rules::set_price(int field, const Value &v)
{
    const auto amount = typed_price(field, v);
    if (!amount)
        return false;
    prices_[static_cast<size_t>(field)] = *amount;
    return true;
}

QString tarifalas_rules::extra_text(extra_field f) const
{
    const Value &v = extra(f);
    return v.is_null() ? QString() : amount_text(v);
}

bool tarifalas_rules::set_extra(extra_field f, const Value &v)
{
    // The limit is 99999999.99, the same for the nine fields.
    const auto amount = typed_amount(v, Decimal(9999999999, 2));
    if (!amount)
        return false;
    extras_[static_cast<size_t>(f)] = *amount;
    return true;
}

// Checks text typed into a grid cell. On success only out is set, on refusal only refusal, so the
// caller must look at the result first. With two decimals 12345678.50 is accepted, while 1.005 and
// a number with nine integer digits are refused.
bool tarifalas_rules::grid_number(const QString &text, int decimals, Value &out, QString &refusal)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        out = Value();
        return true;
    }
    const auto d = Decimal::parse(t);
    if (!d || d->is_negative() || d->integer_digits() > 8 || d->rounded(decimals) != *d) {
        refusal = QStringLiteral("A(z) \"%1\" nem írható be: a mező legfeljebb 8 egész és %2 tizedes jegyű, nem negatív számot fogad.")
                      .arg(t)
                      .arg(decimals);
        return false;
    }
    out = Value(d->rounded(decimals));
    return true;
}

// Filters

const grid_filter &tarifalas_rules::filter(int page) const
{
    // Pages without a filter share this empty one, so callers such as shown() need no special case
    // for them.
    static const grid_filter none;
    const int i = filter_index(page);
    return i < 0 ? none : filters_[static_cast<size_t>(i)];
}

// Choosing a value also ticks the filter. An empty id or a page without a filter is ignored and
// leaves the former choice in force.
void tarifalas_rules::pick_filter_type(int page, const Value &id)
{
    const int i = filter_index(page);
    if (i < 0 || id.is_null())
        return;
    filters_[static_cast<size_t>(i)].type_ticked = true;
    filters_[static_cast<size_t>(i)].type = id;
    apply_filter(page);
}

void tarifalas_rules::pick_filter_service(int page, const Value &id)
{
    const int i = filter_index(page);
    if (i < 0 || id.is_null())
        return;
    filters_[static_cast<size_t>(i)].service_ticked = true;
    filters_[static_cast<size_t>(i)].service = id;
    apply_filter(page);
}

void tarifalas_rules::clear_filter_type(int page)
{
    const int i = filter_index(page);
    // A page whose type is fixed keeps its filter; unticking it there has no effect.
    if (i < 0 || filter_type_fixed(page))
        return;
    filters_[static_cast<size_t>(i)].type_ticked = false;
    filters_[static_cast<size_t>(i)].type = Value();
    apply_filter(page);
}

void tarifalas_rules::clear_filter_service(int page)
{
    const int i = filter_index(page);
    if (i < 0)
        return;
    filters_[static_cast<size_t>(i)].service_ticked = false;
    filters_[static_cast<size_t>(i)].service = Value();
    apply_filter(page);
}

// Tells whether the page's filter lets a row through. The filter does not hide rows in the cursor
// itself, so code that acts on what the user sees must go through here or through shown_rows().
bool tarifalas_rules::shown(tariff_grid g, int recno) const
{
    const grid_info &gi = info(g);
    if (!gi.typed)
        return true;
    const Cursor *c = cursor(g);
    if (!c)
        return false;
    const grid_filter &f = filter(gi.page);
    // Both filters must agree when both are ticked. A row with no type or service does not match a
    // ticked filter, as an empty id is never stored as the choice.
    if (f.type_ticked && !(c->value(recno, c->column_index(QStringLiteral("shipment_type_id"))) == f.type))
        return false;
    if (f.service_ticked && !(c->value(recno, c->column_index(QStringLiteral("service_id"))) == f.service))
        return false;
    return true;
}

// Gives record numbers in cursor order, which is the order of the ids after a load. new_row()
// relies on that when it takes the last entry as the top band.
std::vector<int> tarifalas_rules::shown_rows(tariff_grid g) const
{
    std::vector<int> out;
    if (const Cursor *c = cursor(g))
        for (int recno : c->visible_rows())
            if (shown(g, recno))
                out.push_back(recno);
    return out;
}

void tarifalas_rules::apply_filter(int page)
{
    for (int i = 0; i < tariff_grid_count; ++i) {
        const auto g = static_cast<tariff_grid>(i);
        if (info(g).page != page || !grid_bound(g))
            continue;
        // The current row stays one that the grid shows, so "Törlés" never hits a hidden row.
        if (Cursor *c = cursor(g); c && (c->recno() < 0 || !shown(g, c->recno()))) {
            // If the filter leaves no row, the pointer stays where it was; delete_row() therefore
            // tests again whether the current row is among the shown ones.
            const auto rows = shown_rows(g);
            if (!rows.empty())
                c->go_to(rows.front());
        }
        if (redraw_grid)
            redraw_grid(g);
    }
}

// Grid actions

bool tarifalas_rules::commit_grid(tariff_grid g, const QString &failed)
{
    adapters::table_adapter *a = ca_.holder(QString::fromLatin1(info(g).table));
    if (!a)
        return false;
    if (a->save(true, false))
        return true;
    // Fetched before the revert, so that undoing the changes cannot replace the message of the
    // failed save.
    const QString message = a->last_error();
    a->revert(true);
    refuse(failed, message);
    if (redraw_grid)
        redraw_grid(g);
    return false;
}

// The reread brings in the key the server gave. Sorted by id the new row is the last one, so the
// pointer goes to the end of the shown rows.
void tarifalas_rules::after_new_rows(tariff_grid g)
{
    reread(info(g).table);
    if (Cursor *c = cursor(g)) {
        const auto rows = shown_rows(g);
        if (!rows.empty())
            c->go_to(rows.back());
    }
    if (redraw_grid)
        redraw_grid(g);
}

// Appends a row derived from the bands the filter shows, commits it and moves to it. Returns false
// if the grid is not bound, a value does not fit its column or the commit fails.
bool tarifalas_rules::new_row(tariff_grid g)
{
    const grid_info &gi = info(g);
    Cursor *c = cursor(g);
    if (!c || !grid_bound(g))
        return false;
    const auto rows = shown_rows(g);
    const std::optional<int> last = rows.empty() ? std::nullopt : std::optional<int>(rows.back());
    const std::optional<int> before = rows.size() < 2 ? std::nullopt : std::optional<int>(rows[rows.size() - 2]);
    // Gives an empty value if there is no such row. Together with plus(), minus() and twice() this
    // lets an empty grid yield a row with empty limits and prices and not fail.
    auto of = [&](const std::optional<int> &row, const char *column) {
        return row ? c->value(*row, c->column_index(QString::fromLatin1(column))) : Value();
    };

    std::vector<std::pair<const char *, Value>> values = {{"tariff_id", Value(tariffid_)}, {"customer_id", customerid_}};
    const std::vector<const char *> prices = gi.typed ? std::vector<const char *>{"price_bpbp", "price", "price_vv"}
                                                      : std::vector<const char *>{"price"};
    if (gi.extra) {
        // A new extra row always starts with a step of 5; its prices repeat those of the last
        // shown row.
        values.emplace_back(gi.step, Value(5));
        for (const char *p : prices)
            values.emplace_back(p, of(last, p));
    } else {
        const Value low = of(last, "value_min"), high = of(last, "value_max");
        values.emplace_back("value_min", plus(high, tenth));
        // Two shown bands give the width and the price step; one doubles the top and adds a fixed amount.
        if (before) {
            // The new band is as wide as the last one. After 50000.1 to 100000 it starts at
            // 100000.1 and ends at 100000 + 49999.9 + 0.1 = 150000.
            values.emplace_back("value_max", plus(plus(high, minus(high, low)), tenth));
            for (const char *p : prices)
                values.emplace_back(p, minus(twice(of(last, p)), of(before, p)));
        } else {
            // A single band 0 to 50000 is followed by 50000.1 to 100000, and a price of 400 in a
            // grid that adds 20 becomes 420.
            values.emplace_back("value_max", twice(high));
            for (const char *p : prices)
                values.emplace_back(p, plus(of(last, p), Value(gi.single_add)));
        }
    }
    if (gi.typed) {
        const grid_filter &f = filter(gi.page);
        // A ticked filter wins over the last row, so that the new row is visible under it. With no
        // filter and no shown row the type stays empty.
        values.emplace_back("shipment_type_id", f.type_ticked ? f.type : of(last, "shipment_type_id"));
        Value service = f.service_ticked ? f.service : of(last, "service_id");
        // An empty or zero service is replaced by 3, which covers the first row of a grid that has
        // no service filter.
        if (service.is_null() || service.to_int() == 0)
            service = Value(3);
        values.emplace_back("service_id", service);
    }

    // Columns without a value stay empty, among them the id, which the reread after the commit
    // fills in.
    std::vector<Value> row(static_cast<size_t>(c->schema().size()));
    for (const auto &[column, v] : values)
        row[static_cast<size_t>(c->column_index(QString::fromLatin1(column)))] = v;
    // The pause and the hold come before the append, so the grid does not follow the half-finished
    // step and the row reaches the database in commit_grid().
    const grid_pause pause(*this, g);
    held_writes hold(c);
    try {
        c->append(row);
    } catch (const core::value_error &e) {
        // Nothing was appended: an extrapolated value does not fit its column.
        refuse(QString::fromUtf8(gi.new_failed), e.message());
        return false;
    }
    if (!commit_grid(g, QString::fromUtf8(gi.new_failed)))
        return false;
    after_new_rows(g);
    return true;
}

// Deletes the current row if the filter shows it and the table has more than one, then moves to a
// neighbour. If nothing may be deleted, the commit still runs and the result is true.
bool tarifalas_rules::delete_row(tariff_grid g)
{
    const grid_info &gi = info(g);
    Cursor *c = cursor(g);
    if (!c || !grid_bound(g))
        return false;
    const grid_pause pause(*this, g);
    held_writes hold(c);
    std::vector<int> rows = shown_rows(g);
    const int current = c->recno();
    const auto at = std::find(rows.begin(), rows.end(), current);
    std::optional<int> next;
    // Never the table's last row, whatever the filter shows.
    if (c->count() > 1 && at != rows.end()) {
        const auto position = at - rows.begin();
        rows.erase(at);
        // Takes the row that moves up into the gap, or the new last one. Of three rows, deleting
        // the second (position 1) leads to the former third; deleting the third (position 2) is
        // cut to 1 and leads to the second.
        if (!rows.empty())
            next = rows[static_cast<size_t>(std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(rows.size()) - 1))];
        c->delete_current();
    }
    // Committed in any case: the grid's pending edits go with it.
    if (!commit_grid(g, QString::fromUtf8(gi.delete_failed)))
        return false;
    // The number was taken before the commit and is used after it, so no reread may come in
    // between.
    if (next)
        c->go_to(*next);
    if (redraw_grid)
        redraw_grid(g);
    return true;
}

// Only rows that the filter shows are changed, and all of them go into one commit. An empty
// price_bpbp empties the other two prices as well.
bool tarifalas_rules::copy_bp_prices()
{
    Cursor *c = cursor(tariff_grid::weight);
    if (!c || !grid_bound(tariff_grid::weight))
        return false;
    if (!current_messages().ask(QString(), QStringLiteral("Biztos vagy benne? A BP-BP árral fogom felülírni a másik két árat!")))
        return false;
    const grid_pause pause(*this, tariff_grid::weight);
    {
        // The inner block ends the hold before after_new_rows() reads the table again, while the
        // pause lasts until the method returns.
        held_writes hold(c);
        // The row list is made once before the loop, so moving the pointer and setting prices does
        // not disturb it.
        for (int recno : shown_rows(tariff_grid::weight)) {
            c->go_to(recno);
            const Value bp = c->get(QStringLiteral("price_bpbp"));
            c->set(QStringLiteral("price"), bp);
            c->set(QStringLiteral("price_vv"), bp);
        }
        if (!commit_grid(tariff_grid::weight, QStringLiteral("Hiba történt a rekordok mentésekor!")))
            return false;
    }
    after_new_rows(tariff_grid::weight);
    return true;
}

// The whole set

bool tarifalas_rules::save()
{
    struct step {
        const char *failed;
        std::vector<std::pair<const char *, Value>> values;
    };
    std::vector<std::pair<const char *, Value>> options = {{"tariff_id", Value(tariffid_)}};
    const auto &fields = service_price_fields();
    for (size_t i = 0; i < fields.size(); ++i)
        options.emplace_back(fields[i].column, prices_[i]);
    auto x = [&](extra_field f) { return std::pair<const char *, Value>{extra_columns[static_cast<size_t>(f)], extra(f)}; };
    // The first step goes to tariff_delivery_options and the other four to the single row of
    // tariff_extra. A new step for another table would need the choice by index in the loop
    // changed too.
    const std::vector<step> steps = {
        {"Hiba történt az addicionális szolgáltatások rekord mentésekor!", options},
        {"Hiba történt az extra biztosítás+ rekord mentésekor!",
         {{"tariff_id", Value(tariffid_)}, x(extra_field::insurance_plus_value), x(extra_field::insurance_plus_price)}},
        {"Hiba történt az extra utánvét rekord mentésekor!", {x(extra_field::pay_at_delivery_value), x(extra_field::pay_at_delivery_price)}},
        {"Hiba történt az extra cserecsomag rekord mentésekor!", {x(extra_field::rshipment_value), x(extra_field::rshipment_price)}},
        {"Hiba történt az érték szerint mentésekor!",
         {x(extra_field::value_minimum), x(extra_field::value_percent), x(extra_field::value_maximum)}},
    };

    // After a rollback the one-row cursors hold what the server has again; the
    // fields keep what was typed.
    auto undone = [&] {
        // The rollback must come before the rereads; inside the open transaction they would read
        // back the values just written.
        ca_.rollback_work();
        reread("tariff_delivery_options");
        reread("tariff_extra");
    };
    ca_.begin_work();
    for (size_t s = 0; s < steps.size(); ++s) {
        const QString failed = QString::fromUtf8(steps[s].failed);
        const char *table = s == 0 ? "tariff_delivery_options" : "tariff_extra";
        Cursor *c = find(s == 0 ? "ctariff_delivery_options" : "ctariff_extra");
        adapters::table_adapter *a = ca_.holder(QString::fromLatin1(table));
        if (!c || !a) {
            undone();
            refuse(failed, QStringLiteral("A tábla nincs megnyitva."));
            return false;
        }
        c->go_top();
        if (c->eof()) {
            undone();
            refuse(failed, QStringLiteral("A tarifának nincs ilyen rekordja."));
            return false;
        }
        try {
            // Copies the fields into the row the cursor stands on. A value that does not fit its
            // column throws, possibly after others have been set, hence the revert in the handler.
            for (const auto &[column, v] : steps[s].values)
                c->set(QString::fromLatin1(column), v);
        } catch (const core::value_error &e) {
            a->revert(true);
            undone();
            refuse(failed, e.message());
            return false;
        }
        if (!a->save(true, false)) {
            const QString message = a->last_error();
            a->revert(true);
            undone();
            refuse(failed, message);
            return false;
        }
    }
    // A base set has no customer: these touch no row then.
    for (const char *table : save_order)
        if (!ca_.execute_sql_command(QStringLiteral("UPDATE %1 SET tariff_id = ? WHERE customer_id = ?").arg(QString::fromLatin1(table)),
                                     {Value(tariffid_), customerid_})) {
            // The earlier steps have already been written inside this unit, so they have to be
            // rolled back here too.
            undone();
            return false;
        }
    if (!ca_.commit_work()) {
        reread("tariff_delivery_options");
        reread("tariff_extra");
        return false;
    }
    current_messages().info(QString(), QStringLiteral("A mentés megtörtént."));
    return true;
}

// Returns false without a change if a base set is loaded or the user says no. After a yes, base
// set 1 is on the pages whatever becomes of the deletion. Choosing the customer again later writes
// default rows anew.
bool tarifalas_rules::delete_customer_tariff()
{
    // Copied because load_base_set() below clears customerid_, and the deletion still needs the
    // id.
    const Value customer = customerid_;
    if (customer.is_null())
        return false;
    if (!current_messages().ask(QString(), QStringLiteral("Biztos, hogy törölni akarod a kiválasztott ügyfél tarifálását?")))
        return false;
    // Loaded before the deletion, so that no grid or cursor still holds the customer's rows while
    // they are removed.
    load_base_set(1);
    // One unit of work: a failing table leaves every row of the set in place.
    ca_.begin_work();
    for (const char *table : save_order)
        if (!ca_.execute_sql_command(QStringLiteral("DELETE FROM %1 WHERE customer_id = ?").arg(QString::fromLatin1(table)), {customer})) {
            ca_.rollback_work();
            return false;
        }
    if (!ca_.commit_work())
        return false;
    current_messages().info(QString(), QStringLiteral("A törlés befejezve."));
    return true;
}

} // namespace tariffs
