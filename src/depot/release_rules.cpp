/*
 * Releases scanned parcels to the chosen depot, prints the release list of a day and lists
 * deviations and scans. A depot has to be chosen first: scanning refuses to start without one, and
 * the list and the reports use it as their filter. A scan turns the waybill into a pickup id and
 * passes it to a stored procedure. Printing copies the day's shipments into a table of a local
 * database, reads them back and feeds them to the report engine. Database errors are caught and
 * shown, and the caller gets false.
 */
#include "depot/release_rules.h"

#include "platform/messages.h"
#include "platform/report/engine.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/report/report_output.h"

#include <algorithm>

namespace depot {

using core::Value;

namespace {

const QString figyelem = QStringLiteral("FIGYELEM");
const QString other_depot_text = QStringLiteral("A csomag nem ebbe a depóba lett előzetesen rögzítve!");
const QString release_table = QStringLiteral("deponak_kiadas");

// The work cursor and the rows read back share this schema. Its column order must match the CREATE
// TABLE and the positions 0, 1 and 2 used by the insert.
const core::Schema &release_schema()
{
    static const core::Schema s = core::Schema::parse("fuvarlevelszam V(32), darabszam I, suly N(10,3)");
    return s;
}

// A depot group that is a whole number, blanks aside; none for anything else.
std::optional<int> whole_depot(const Value &v)
{
    const QString t = v.to_text().trimmed();
    // The limit of three digits keeps the conversion within range: " 12 " gives 12, while "1A",
    // "-5" and "1234" give none.
    if (t.isEmpty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return t.toInt();
}

} // namespace

// Depot 0 is left out because ogDepo uses 0 for "none chosen". Groups "10", "2", "A" and "2" give
// 2 and 10.
std::vector<int> release_rules::depots_of(const core::Cursor &couriers)
{
    std::vector<int> out;
    const int col = couriers.column_index(QStringLiteral("depot_group"));
    for (int recno : couriers.visible_rows())
        if (const std::optional<int> d = whole_depot(couriers.value(recno, col)); d && *d > 0)
            out.push_back(*d);
    std::sort(out.begin(), out.end());
    // std::unique removes neighbouring duplicates only, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Both members must change together: scan() checks the number, while deviation_rows() filters by
// the label.
void release_rules::choose_depot(int depot)
{
    ogDepo = depot;
    lblDepo = QString::number(depot);
}

// The warnings about an unexpected parcel, several packages or another depot do not stop the scan.
// What decides whether anything is released is whether a pickup id was found.
panel_scan release_rules::scan(const QString &typed, const QDate &day)
{
    panel_scan out{typed, {}, false};
    if (ogDepo == 0) {
        platform::current_messages().warning(figyelem, QStringLiteral("Először jelöld ki a depót, utána szkenelj csak!"));
        return out;
    }
    if (typed.trimmed().isEmpty())
        return out;
    // A bare number comes back as package 0 and is turned into package 1 just before the release.
    const identifier id = take(typed, 0, out);
    if (id.refused)
        return out;
    naplo(QStringLiteral("Fuvarlevélszám: ") + id.typed + QStringLiteral("->") + depot_text());
    // Zero stands for "no pickup found" and skips the release further down.
    int pickup_id = 0;
    int shipment_depot = 0;
    if (refused_as_written_back(id.waybill, out))
        return out;
    const int known = ca_.waybill_exists(Value(id.waybill));
    if (known < 0) {
        // The lookup failed (its box has been shown): nothing is released, the scan can be repeated.
        out.box = id.typed;
        return out;
    }
    if (known == 0) {
        // The pickup id stays 0 on this path, so an unknown parcel is reported and logged but not
        // released.
        unexpected();
    } else {
        ca_.close_pickup();
        ca_.open_pickup(db::filter("where tracking_number = ?", {Value(id.waybill)}));
        if (ca_.pickup_opened() && ca_.popickup()->has_cursor()) {
            core::Cursor &p = ca_.popickup()->cursor();
            p.go_top();
            // Only the exact number: a lookup that matched it otherwise is no release.
            if (!p.eof() && p.get(QStringLiteral("tracking_number")).to_text() == id.waybill) {
                pickup_id = static_cast<int>(p.get(QStringLiteral("pickup_id")).to_int());
                naplo(QStringLiteral("Pickup_ID: ") + QString::number(pickup_id));
                // A bare number for a shipment of, say, 3 packages gives the warning, and the
                // release still goes on as package 1. A NULL shipment_packs is read as 0 and gives
                // no warning.
                if (!id.numbered && p.get(QStringLiteral("shipment_packs")).to_int(0) > 1) {
                    platform::current_messages().warning(
                        figyelem, QStringLiteral("A küldemény több csomagból áll, de egy csomagos fuvarlevélszámot adott meg!"));
                    naplo(QStringLiteral("Több csomagos küldemény egy csomagos fuvarlevélszámmal."));
                }
                const Value depot = p.get(QStringLiteral("depot_group"));
                // A NULL depot counts as 0. It can't equal the chosen depot, so the other-depot
                // warning follows.
                shipment_depot = depot.is_null() ? 0 : static_cast<int>(services::catables::ToInt(depot).to_int(0));
            }
        }
        // What is needed from the row has been copied into plain integers, so the cursor can go
        // before the checks that follow.
        ca_.close_pickup();
        // Also true when no matching pickup row was found, since shipment_depot is then still 0.
        if (shipment_depot != ogDepo) {
            platform::current_messages().warning(figyelem, other_depot_text);
            naplo(other_depot_text);
            naplo(QStringLiteral("Előzetesen megadott depó: ") + QString::number(shipment_depot));
        }
    }
    const int package = id.package == 0 ? 1 : id.package;
    if (pickup_id != 0) {
        if (depot_out(pickup_id, package, depot_text(), day)) {
            naplo(QStringLiteral("Sikeresen kiadva."));
            out.stored = true;
        } else {
            naplo(QStringLiteral("HIBA: a kiadás nem sikerült!!!"));
        }
    }
    // Emptied after a failed release as well, so the parcel has to be scanned again. A refused
    // identifier or a failed lookup has returned earlier with the text kept.
    out.box.clear();
    return out;
}

// The procedure's parameters carry no names here, so their order matters: pickup id, package
// number, depot, day at midnight. An error is logged and shown here, and the caller only adds its
// own log line.
bool release_rules::depot_out(int pickup_id, int number, const QString &depot, const QDate &day)
{
    std::vector<db::proc_param> p = {{Value(pickup_id)}, {Value(number)}, {Value(depot.trimmed())}, {day_start(day)}};
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.depot_out_package_scan"), p);
    } catch (const db::error &e) {
        naplo(e.message());
        platform::current_messages().box(platform::messages::icon::none, QString(), e.message());
        return false;
    }
    return true;
}

// Returns true only when the preview ran without a failure. An empty list, a database error and a
// report error each show their own message and give false.
bool release_rules::print(const QDate &day)
{
    ca_.close_pickups();
    ca_.open_pickups3(db::filter("where depot_move_date = ? and trim(depot_move_depot_group) = ? and depot_move_start = 1",
                                 {day_start(day), Value(depot_text())}));
    if (!ca_.pickups_opened() || !ca_.popickups()->has_cursor())
        return false;
    core::Cursor work(QStringLiteral("tmpKiadas"), release_schema());
    {
        // This reference points into the facade's cursor, and the block ends its life before
        // close_pickups() below.
        const core::Cursor &shipments = ca_.popickups()->cursor();
        const int live_return = shipments.column_index(QStringLiteral("delivery_live_return"));
        const int number = shipments.column_index(QStringLiteral("tracking_number"));
        const int packs = shipments.column_index(QStringLiteral("shipment_packs"));
        const int weight = shipments.column_index(QStringLiteral("shipment_weight"));
        std::vector<std::vector<Value>> rows;
        for (int recno : shipments.visible_rows())
            if (!shipments.value(recno, live_return).to_bool())
                rows.push_back({shipments.value(recno, number), shipments.value(recno, packs), shipments.value(recno, weight)});
        work.load(std::move(rows));
    }
    ca_.close_pickups();
    // Checked before the local database is touched, so an empty day leaves the table of the last
    // printed list as it was.
    if (work.count() == 0) {
        platform::current_messages().info(QString(), QStringLiteral("A feltételeknek egy rekord sem felelt meg!"));
        return false;
    }
    // The order set here fixes the order of the printed list: the rows are inserted by waybill
    // number and read back by rowid.
    work.add_tag({QStringLiteral("fuvarlevelszam"), core::key::column(QStringLiteral("fuvarlevelszam"))});
    work.set_order(QStringLiteral("fuvarlevelszam"));
    std::unique_ptr<core::Cursor> table;
    try {
        // Thrown so that a missing local database ends in the same message as a failed write.
        if (!local_database)
            throw db::error(db::error::kind::general, QStringLiteral("nincs helyi adatbázis"));
        const std::unique_ptr<db::Connection> local = local_database();
        write_release_table(*local, work);
        // The rows are loaded into a cursor of their own, which is still usable when the local
        // connection closes at the end of this block.
        table = release_list_rows(*local);
    } catch (const db::error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), QStringLiteral("A kiadási lista adatai nem írhatók: ") + e.message());
        return false;
    }
    if (!table)
        return false;
    namespace report = platform::report;
    auto &g = services::globals();
    // Set before program_variables() is called, so that the variables gathered for the layout can
    // include the depot.
    g.depo = depot_text();
    report::report_data data;
    // A plain pointer: table keeps ownership and has to live until the report has run.
    data.rows = table.get();
    data.vars = ui::report::program_variables();
    // The layout prints the day beside the depot.
    data.vars.set(QStringLiteral("kiadas_napja"), Value(day));
    bool printed = false;
    try {
        const report::document doc = report::run_report(g.reportpath, release_table, data);
        const report::print_result r = ui::report::output().print(doc, report::print_mode::preview);
        if (r.failed())
            platform::current_messages().warning(QStringLiteral("HIBA"), QStringLiteral("A kiadási lista nyomtatása nem sikerült.\n") + r.error);
        printed = !r.failed();
    } catch (const report::report_error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), QStringLiteral("A kiadási lista nem nyomtatható.\n") + e.message());
    }
    // Reached after a finished preview and after a report_error alike, so the depot does not
    // linger in the globals.
    g.depo.clear();
    return printed;
}

void release_rules::write_release_table(db::Connection &local, const core::Cursor &rows)
{
    // A table left by an older program may be other than ours: it goes first, and a failure there is no matter.
    try {
        local.execute(QStringLiteral("DROP TABLE IF EXISTS deponak_kiadas"));
    } catch (const db::error &) {
    }
    // The table and its rows are created in one transaction, so a failed insert is not meant to
    // leave a partly filled list behind. The drop above stays outside it, because its failure is
    // ignored.
    db::in_transaction(local, [&] {
        local.execute(QStringLiteral("CREATE TABLE deponak_kiadas (fuvarlevelszam VARCHAR(32), darabszam INTEGER, suly NUMERIC(10,3))"));
        for (int recno : rows.visible_rows())
            local.execute(QStringLiteral("INSERT INTO deponak_kiadas (fuvarlevelszam, darabszam, suly) VALUES (?, ?, ?)"),
                           {rows.value(recno, 0), rows.value(recno, 1), rows.value(recno, 2)});
    });
}

// Gives null when the table does not exist, which print() treats as nothing to print.
std::unique_ptr<core::Cursor> release_rules::release_list_rows(db::Connection &local) const
{
    const db::result_set exists = local.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), {Value(release_table)});
    if (exists.empty())
        return nullptr;
    auto c = std::make_unique<core::Cursor>(release_table, release_schema());
    // In a freshly filled table the rowid grows with every insert, so this returns the order in
    // which the rows were written.
    const db::result_set rows = local.query(QStringLiteral("SELECT fuvarlevelszam, darabszam, suly FROM deponak_kiadas ORDER BY rowid"));
    std::vector<std::vector<Value>> loaded;
    for (const auto &r : rows.rows) {
        std::vector<Value> row;
        // SQLite does not hold a column to its declared type: a weight of 2.000 in a NUMERIC
        // column can come back as the integer 2. Conforming each value restores the types of the
        // release schema.
        for (int i = 0; i < release_schema().size(); ++i)
            row.push_back(core::conform(r[static_cast<size_t>(i)], release_schema().at(i).type, release_schema().at(i).name));
        loaded.push_back(std::move(row));
    }
    c->load(std::move(loaded));
    return c;
}

// Selects the day's parcels of the chosen depot that either belong to another depot or have no
// start date yet. For depot 5, a parcel planned for 3 is listed, and one planned for 5 is listed
// only while its start date is NULL. Depot 1 is exempt from the start-date rule. A parcel with a
// NULL depot_move_depot_group drops out, because NULL = ? is not true, while a NULL
// delivery_live_return counts as 0 and stays in.
std::unique_ptr<core::Cursor> release_rules::deviation_rows(const QDate &day)
{
    static const std::vector<list_column> columns = {
        {"fuvarlevelszam", "tracking_number"}, {"csomagsorszam", "number"},           {"depo", "shipment_depot"},
        {"depo_kiadva", "depot_move_depot_group"}, {"EV", "delivery_live_return"}, {"kiadas_datuma", "depot_move_start_date"},
    };
    // The filter tests the delivery date in both of its branches, so the same value is bound
    // twice.
    const Value d = day_start(day);
    return select_packages(
        db::filter("where ((shipment_delivery_date = ? "
                   "and trim(coalesce(shipment_depot, '')) <> trim(coalesce(depot_move_depot_group, ''))) "
                   "or (shipment_delivery_date = ? and depot_move_start_date is null "
                   "and trim(coalesce(depot_move_depot_group, '')) <> '1')) "
                   "and trim(depot_move_depot_group) = ? and coalesce(delivery_live_return, 0) <> 1 "
                   "and shipment_prepared_for_delivery is not null",
                   {d, d, Value(lblDepo.trimmed())}),
        columns);
}

ui::list_outcome release_rules::deviation_report(const QDate &day, bool to_spreadsheet)
{
    return output(deviation_rows(day), to_spreadsheet, QStringLiteral("Eltérés riport"));
}

// The range is half open: for 5 March it runs from 00:00 that day up to, but not including, 00:00
// on 6 March. A scan at 23:59:59.9 is therefore still in the list.
std::unique_ptr<core::Cursor> release_rules::scans_of(const QDate &day, bool chosen_depot_only)
{
    static const std::vector<list_column> columns = {
        {"fuvarlevelszam", "tracking_number"},     {"csomagsorszam", "number"},
        {"depo", "shipment_depot"},                {"depo_kiadva", "depot_move_depot_group"},
        {"kiadas_datuma", "depot_move_start_date"},
    };
    // The whole day, the fractions of its last second too.
    db::filter where("where depot_move_start_date >= ? and depot_move_start_date < ?", {day_start(day), day_start(day.addDays(1))});
    // Without this condition the list covers the releases of every depot on that day.
    if (chosen_depot_only)
        where.and_where("trim(depot_move_depot_group) = ?", {Value(depot_text())});
    return select_packages(std::move(where), columns);
}

ui::list_outcome release_rules::todays_scans(const QDate &day)
{
    // Answering yes limits the list to the chosen depot. The false passed on below means no
    // spreadsheet.
    const bool by_depot = platform::current_messages().ask(QString(), QStringLiteral("Depó szűréssel kéred?"));
    return output(scans_of(day, by_depot), false, QStringLiteral("Mai kiadások"));
}

} // namespace depot
