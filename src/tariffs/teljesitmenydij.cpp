/*
 * Works out one subcontractor's courier cost for a period and returns the sum. Both entry points
 * lead to the same run: calculate reports each pass in message boxes, while export_lines shows
 * none and appends a line per item to the caller's cursor. The run makes up to three passes over
 * delivered stops, then one over telephone pickups, each keeping only the rows whose courier
 * belongs to the subcontractor. The passes share named cursors in the session and one
 * delivery-options record, so they must run one after another and close what they opened.
 */
#include "tariffs/teljesitmenydij.h"

#include "platform/messages.h"
#include "services/delivery_options.h"

#include <QStringList>

namespace tariffs {

using core::Decimal;
using core::Value;
using platform::current_messages;

namespace {

const QString hiba = QStringLiteral("HIBA");
// The alias under which get_delivery_records leaves its rows; select_stops tests for it and
// delivery_pass reads it, so it must match the name used there.
const QString stop_list = QStringLiteral("cDelivery");
const QString pickup_events = QStringLiteral("tmpTeljesitettArufelvetelek");
const QString pickup_fee = QStringLiteral("tmpDij");

// The day's events of telephone pickups given to a courier; a missing courier
// or shipment leaves its columns empty.
const QString pickup_events_sql = QStringLiteral(
    "SELECT ph.depot_group AS depo, c.name AS futar, ph.scan_date AS datum, p.tracking_number AS fuvarlevelszam, "
    "c.courier_id AS courier_id, ph.pickup_id AS pickup_id, ph.phone_call_id AS phone_call_id "
    "FROM package_history ph LEFT OUTER JOIN courier c ON c.courier_id = ph.courier_id "
    "LEFT OUTER JOIN pickup p ON p.pickup_id = ph.pickup_id "
    "WHERE ph.scan_type = 1 AND ph.scan_date >= ? AND ph.scan_date < ? ORDER BY ph.scan_date, ph.id");

// The subcontractor's fee of one pickup: of the twenty option flags only the
// twentieth, the pickup, is set.
const QString pickup_fee_sql = QStringLiteral(
    "SELECT dbo.get_courier_cost_delivery_options_by_values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) AS Dij");

// Builds 21 values in the order of the placeholders: the subcontractor, nineteen zeros, then the 1
// for the twentieth flag. Nothing in them depends on a single pickup, so pickup_pass builds them
// once before its loop.
std::vector<Value> pickup_fee_arguments(const Value &subcontractor_id)
{
    std::vector<Value> args = {subcontractor_id};
    for (int i = 1; i <= 20; ++i)
        args.emplace_back(i == 20 ? 1 : 0);
    return args;
}

// Midnight at the start of the day. Callers pair it with the midnight after the last day, compared
// with <, so that the whole last day falls inside the period.
Value day_start(QDate d)
{
    return Value(core::wall_clock(d, QTime(0, 0)));
}

// An absent fee becomes 0, so a line can still be written for it. The result is only for display
// and for the lines; totals are summed from the decimal fee itself.
int whole_forints(const Value &v)
{
    return v.is_null() ? 0 : static_cast<int>(v.to_decimal().to_int64());
}

QString amount_text(const Decimal &d)
{
    return services::catables::ToString(Value(d)).to_text();
}

// Shortens text to the width of its line_schema column, and keeps null as null instead of turning
// it into empty text.
Value cut(const Value &v, int length)
{
    return v.is_null() ? v : Value(v.to_text().left(length));
}

const core::Schema &stop_failure_schema()
{
    // Parsed once, on the first call. The rows delivery_pass pushes for its failure list follow
    // this column order, so the two must change together.
    static const core::Schema s = core::Schema::parse(
        QStringLiteral("dij I, tracking_number V(20), service_description V(30), shipment_type_description V(15)"));
    return s;
}

const core::Schema &pickup_failure_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral("dij I, fuvarlevelszam V(20), futar V(50)"));
    return s;
}

// The stop's flags that passes 1 and 2 pass on, as (record field, stop column).
// Cash on delivery, the final return and the pickup request never go.
struct passed_flag {
    // A pointer to member lets one loop set every flag: delivery_pass writes o.*field from the
    // stop's column. A flag missing from the table stays as ResetValues left it.
    int services::delivery_options_class::*field;
    const char *column;
};
using opt = services::delivery_options_class;
const passed_flag passed_flags[] = {
    {&opt::delivery_insurance_plus, "delivery_insurance_plus"},
    {&opt::delivery_rshipment, "delivery_replacement_shipment"},
    {&opt::delivery_guaranteed, "delivery_guaranteed"},
    {&opt::delivery_document_handling, "delivery_document_handling"},
    {&opt::delivery_insurance, "delivery_insurance"},
    {&opt::delivery_confidential, "delivery_confidential"},
    {&opt::delivery_notification, "delivery_notification"},
    {&opt::delivery_return, "delivery_return"},
    {&opt::delivery_fragile, "delivery_fragile"},
    {&opt::delivery_one_by_one, "delivery_one_by_one"},
    {&opt::delivery_pickup_failed, "delivery_pickup_failed"},
    {&opt::delivery_fuel_surcharge, "delivery_fuel_surcharge"},
    {&opt::delivery_sms_notification, "delivery_sms_notification"},
    {&opt::delivery_improper_packaging, "delivery_improper_packaging"},
    {&opt::delivery_pay_refused, "delivery_pay_refused"},
    {&opt::delivery_distance_surcharge, "delivery_distance_surcharge"},
    {&opt::delivery_email_notification, "delivery_email_notification"},
    {&opt::delivery_live_return, "delivery_live_return"},
};

} // namespace

// What differs between the three delivery passes; delivery_pass itself is common to them. The
// initialisers in run are positional, so a new field or a changed order must be followed in all
// three.
struct teljesitmenydij::pass {
    const char *line_label;       // kalkulacio of the export
    const char *courier_column;   // the stop's courier in this pass
    bool bare_final_return;       // only the final-return flag goes
    const char *failure_text;
    const char *failure_title;
    const char *success_title;
};

namespace {

// Follows the number of stops in the box, hence the leading space; all three delivery passes use
// it.
const char *const delivery_success = " küldeménynél sikeresen kiszámítva a futárköltség. Hiba nem volt.";
const char *const final_return_failure = " küldeménynél nem lehetett kiszámítani a VV-s futárköltséget!";

} // namespace

teljesitmenydij::teljesitmenydij(services::catables &ca) : ca_(ca) {}

teljesitmenydij::~teljesitmenydij() = default;

const core::Schema &teljesitmenydij::line_schema()
{
    // Thirteen columns. delivery_pass and pickup_pass both append their values by position, so any
    // column added, removed or moved here has to be matched in both append calls.
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "kalkulacio V(10), dij I, fuvarlevelszam V(20), futar V(10), szolgaltatasok V(50), szallitasi_mod V(50), "
        "tipus V(20), darab I, suly N(12,2), pickup_id I, phone_call_id I, visszairas T, courier_id I"));
    return s;
}

Decimal teljesitmenydij::calculate(const Value &subcontractor_id, QDate day)
{
    // One day serves as both ends of both periods, and no line cursor is given because only the
    // export mode writes to it.
    return run(mode::calculation, subcontractor_id, day, day, day, day, nullptr);
}

Decimal teljesitmenydij::export_lines(const Value &subcontractor_id, QDate from, QDate until, QDate pickups_from,
                                      QDate pickups_until, core::Cursor &lines)
{
    return run(mode::export_lines, subcontractor_id, from, until, pickups_from, pickups_until, &lines);
}

// The total is the sum of what the passes return. In calculation mode a pass with a failure
// returns 0, yet the others still count: with passes worth 1000, 500 and 300 and a failure in the
// second, the result is 1300 plus the pickups.
Decimal teljesitmenydij::run(mode m, const Value &subcontractor_id, QDate from, QDate until, QDate pickups_from,
                             QDate pickups_until, core::Cursor *lines)
{
    static const pass delivered = {"Nem VV", "prepared_for_delivery_courier_id", false,
                                   " küldeménynél nem lehetett kiszámítani a futárköltséget!", "HIBA (Nem VV-s küldemények)",
                                   "Nem VV-s küldemények"};
    static const pass last_attempt = {"VV utolsó", "final_return_courier_id", false, final_return_failure,
                                      "HIBA (VV-s küldemények)", "VV-s küldemények, utolsó próba díjai"};
    static const pass final_return = {"VV", "prepared_for_delivery_courier_id", true, final_return_failure,
                                      "HIBA (VV-s küldemények)", "VV-s küldemények, VV díjai"};
    Decimal total(0, 2);
    if (select_stops(from, until, false))
        total += delivery_pass(m, delivered, subcontractor_id, lines);
    ca_.close_table(stop_list);
    // One selection serves two passes. A final-return stop is charged to the courier in
    // final_return_courier_id with its ordinary flags, and again to the one in
    // prepared_for_delivery_courier_id with the final-return flag alone. If both couriers are the
    // subcontractor's, the stop counts in both passes.
    if (select_stops(from, until, true)) {
        total += delivery_pass(m, last_attempt, subcontractor_id, lines);
        total += delivery_pass(m, final_return, subcontractor_id, lines);
    }
    ca_.close_table(stop_list);
    total += pickup_pass(m, subcontractor_id, pickups_from, pickups_until, lines);
    return total;
}

// The stops of the shipments written back in the period, not deleted; the final
// returns or the others. False when no shipment was found (no cDelivery then).
bool teljesitmenydij::select_stops(QDate from, QDate until, bool final_returns)
{
    // The end is exclusive: for a single day, 5 March, the range runs from 5 March 00:00 up to but
    // not including 6 March 00:00, so a receipt at 23:59:59 is still in.
    const Value start = day_start(from), end = day_start(until.addDays(1));
    db::filter where("where receiver_date >= ? and receiver_date < ? and receiver is not null and trim(receiver) <> '' "
                     "and (deleted_record = 0 or deleted_record is null)",
                     {start, end});
    // A null flag counts as not being a final return, so such stops land in the first selection
    // rather than in neither.
    if (final_returns)
        where.and_where("delivery_final_return = 1");
    else
        where.and_where("(delivery_final_return = 0 or delivery_final_return is null)");
    ca_.get_delivery_records(std::move(where));
    return ca_.session().used(stop_list);
}

// Maps courier id to name for the subcontractor. It leaves cCourier open, and the caller has to
// close it. Without the cursor the map is empty, so no row matches and the pass finds nothing to
// charge.
std::map<qint64, QString> teljesitmenydij::open_couriers(const Value &subcontractor_id)
{
    // Another screen's cCourier would keep its own rows: this pass needs the subcontractor's.
    ca_.close_courier();
    ca_.open_courier(db::filter("where subcontractor_id = ?", {subcontractor_id}));
    std::map<qint64, QString> couriers;
    if (core::Cursor *c = ca_.session().find(QStringLiteral("cCourier"))) {
        const int id = c->column_index(QStringLiteral("courier_id"));
        const int name = c->column_index(QStringLiteral("name"));
        for (int recno : c->visible_rows())
            if (!c->value(recno, id).is_null())
                couriers.emplace(c->value(recno, id).to_int(), c->value(recno, name).to_text());
    }
    return couriers;
}

void teljesitmenydij::tell_status(const QString &text)
{
    // The callback is optional; calling an empty std::function would throw.
    if (status)
        status(text);
}

void teljesitmenydij::progress(int done, int total)
{
    // Hundredths of a per cent, a half upwards.
    const qint64 h = total > 0 ? (static_cast<qint64>(done) * 10000 * 2 + total) / (2 * static_cast<qint64>(total)) : 0;
    tell_status(QStringLiteral("%1,%2% kalkulálva...").arg(h / 100).arg(h % 100, 2, 10, QLatin1Char('0')));
}

// Needs cDelivery open, so run calls it only after select_stops returned true. It first lists the
// subcontractor's stops, then prices them one by one, and finally either appends lines or reports.
// An empty list is no failure: calculation mode then reports 0 stops.
Decimal teljesitmenydij::delivery_pass(mode m, const pass &p, const Value &subcontractor_id, core::Cursor *lines)
{
    const std::map<qint64, QString> couriers = open_couriers(subcontractor_id);
    core::Cursor *stops = ca_.session().find(stop_list);
    struct work {
        int recno;
        qint64 courier;
        QString courier_name;
        int dij = 0;
    };
    std::vector<work> list;
    const core::Schema &s = stops->schema();
    auto col = [&](const char *name) { return s.index_of(QString::fromLatin1(name)); };
    const int courier_col = col(p.courier_column);
    for (int recno : stops->visible_rows()) {
        const Value &courier = stops->value(recno, courier_col);
        // A stop without a courier for this pass belongs to nobody here and is left out without
        // counting as a failure.
        if (courier.is_null())
            continue;
        if (auto it = couriers.find(courier.to_int()); it != couriers.end())
            list.push_back({recno, it->first, it->second});
    }

    const int type_col = col("shipment_type_id"), service_col = col("service_id"), packs_col = col("shipment_packs");
    // Column positions are looked up once, before the loop, instead of by name for each stop and
    // flag.
    std::vector<std::pair<int services::delivery_options_class::*, int>> flag_cols;
    for (const passed_flag &f : passed_flags)
        flag_cols.emplace_back(f.field, col(f.column));
    // A reference to a record shared beyond this method, not a local copy: what the loop writes
    // stays in it afterwards.
    services::delivery_options_class &o = services::odeliveryoptions();

    Decimal partial(0, 2);
    int failures = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        progress(static_cast<int>(i), static_cast<int>(list.size()));
        work &w = list[i];
        // Must come before the fields are set, or the previous stop's flags would carry over into
        // this fee. The bare final-return pass relies on it most, as it sets a single flag.
        o.ResetValues();
        o.shipment_type_id = static_cast<int>(stops->value(w.recno, type_col).to_int(0));
        o.service_id = static_cast<int>(stops->value(w.recno, service_col).to_int(0));
        o.courier_id = static_cast<int>(w.courier);
        o.packs = static_cast<int>(stops->value(w.recno, packs_col).to_int(0));
        if (p.bare_final_return)
            o.delivery_final_return = 1;
        else
            for (const auto &[field, column] : flag_cols)
                o.*field = services::delivery_options_class::flag_of(stops->value(w.recno, column));
        const Value fee = ca_.Futarkoltseg_ertek_szerint(o);
        // Null or negative means the fee could not be worked out. A fee of 0 is a valid result
        // here, whereas pickup_pass treats it as a failure.
        if (fee.is_null() || fee.to_decimal().is_negative())
            ++failures;
        else
            partial += fee.to_decimal();
        // Lines carry whole amounts while partial keeps the fraction: two fees of 100.40 give two
        // lines of 100 but a sum of 200.80.
        w.dij = whole_forints(fee);
    }
    tell_status(QString());

    // The export shows no boxes and does not drop the pass for a failure. A failed stop still gets
    // its line, with its negative amount or 0 for null, but adds nothing to the returned sum.
    if (m == mode::export_lines) {
        const int number = col("tracking_number"), services = col("szolgaltatasok"), service = col("service_description"),
                  type = col("shipment_type_description"), measured = col("shipment_weight_measured"),
                  pickup = col("pickup_id"), received = col("receiver_date");
        for (const work &w : list) {
            auto v = [&](int c) { return stops->value(w.recno, c); };
            // Values in line_schema order. The receipt time goes into visszairas, and
            // phone_call_id and courier_id are filled with 0 for deliveries.
            lines->append({Value(QString::fromUtf8(p.line_label)), Value(w.dij), v(number), cut(Value(w.courier_name), 10),
                           cut(v(services), 50), v(service), v(type), v(packs_col), v(measured), v(pickup), Value(0),
                           v(received), Value(0)});
        }
        ca_.close_courier();
        return partial;
    }
    ca_.close_courier();

    // In calculation mode a single failure voids the pass: with 99 good stops and one bad, the box
    // names 1 and the pass returns 0, not the sum of the 99.
    if (failures > 0) {
        current_messages().warning(QString::fromUtf8(p.failure_title), QString::number(failures) + QString::fromUtf8(p.failure_text));
        // The cursor lives only until the end of this block, so show_failures has to finish with
        // it before returning.
        core::Cursor failed(QStringLiteral("tmpHibasKiszallitasok"), stop_failure_schema());
        std::vector<std::vector<Value>> rows;
        const int number = col("tracking_number"), service = col("service_description"),
                  type = col("shipment_type_description");
        for (const work &w : list)
            if (w.dij < 0)
                rows.push_back({Value(w.dij), stops->value(w.recno, number), stops->value(w.recno, service),
                                stops->value(w.recno, type)});
        failed.load(std::move(rows));
        // The list takes only negative amounts, while a null fee is counted as a failure with dij
        // 0. The list can therefore be empty, and then only the box appears.
        if (show_failures && failed.count() > 0)
            show_failures(QString::fromUtf8(p.failure_title), failed);
        return Decimal(0, 2);
    }
    current_messages().info(QString::fromUtf8(p.success_title), QString::number(list.size()) + QString::fromUtf8(delivery_success) +
                                                                    QStringLiteral("\rÖsszesen: ") + amount_text(partial) +
                                                                    QStringLiteral(" Ft"));
    return partial;
}

// Prices each pickup event of the subcontractor's couriers with the same query. A failed or empty
// event query returns 0, as does a period with no event for these couriers; export mode stays
// silent in these cases.
Decimal teljesitmenydij::pickup_pass(mode m, const Value &subcontractor_id, QDate from, QDate until, core::Cursor *lines)
{
    const bool telling = m == mode::calculation;
    ca_.close_table(pickup_events);
    if (!ca_.sql_query_to_cursor(pickup_events_sql, pickup_events, {day_start(from), day_start(until.addDays(1))}))
        return Decimal(0, 2);
    core::Cursor *events = ca_.session().find(pickup_events);
    if (events->count() == 0) {
        ca_.close_table(pickup_events);
        if (telling)
            current_messages().warning(hiba, QStringLiteral("A lekérdezés nem hozott eredményt!!!"));
        return Decimal(0, 2);
    }

    const std::map<qint64, QString> couriers = open_couriers(subcontractor_id);
    // Only the map is needed from here on, so cCourier can go at once; delivery_pass keeps it open
    // until its fees are calculated.
    ca_.close_courier();
    const core::Schema &s = events->schema();
    const int courier_col = s.index_of(QStringLiteral("courier_id")), number_col = s.index_of(QStringLiteral("fuvarlevelszam")),
              name_col = s.index_of(QStringLiteral("futar")), pickup_col = s.index_of(QStringLiteral("pickup_id")),
              call_col = s.index_of(QStringLiteral("phone_call_id"));
    struct work {
        int recno;
        int dij = 0;        // the fee paid: a positive result, else 0
        int result = 0;     // what came, for the export's line
        bool failed = false;
    };
    std::vector<work> list;
    for (int recno : events->visible_rows()) {
        // The event query is not limited to the subcontractor, so events of other couriers, or of
        // none, are dropped here.
        const Value &courier = events->value(recno, courier_col);
        if (!courier.is_null() && couriers.count(courier.to_int()))
            list.push_back({recno});
    }
    if (list.empty()) {
        ca_.close_table(pickup_events);
        if (telling)
            current_messages().warning(hiba, QStringLiteral("A lekérdezés nem hozott eredményt!"));
        return Decimal(0, 2);
    }

    Decimal partial(0, 2);
    int failures = 0;
    const std::vector<Value> args = pickup_fee_arguments(subcontractor_id);
    for (size_t i = 0; i < list.size(); ++i) {
        progress(static_cast<int>(i), static_cast<int>(list.size()));
        work &w = list[i];
        // Stays null when the query fails or brings no row, which the test below counts as a
        // failure.
        Value fee;
        if (ca_.sql_query_to_cursor(pickup_fee_sql, pickup_fee, args)) {
            core::Cursor *one = ca_.session().find(pickup_fee);
            one->go_top();
            if (!one->eof())
                fee = one->get(0);
        }
        // Closed in every round, whether or not the query succeeded, so that a fee can't be taken
        // from the previous pickup's result.
        ca_.close_table(pickup_fee);
        w.result = whole_forints(fee);
        // Only a positive fee is paid. A result of -2 leaves dij at 0 and marks the pickup as
        // failed, while result keeps -2 for the export line.
        if (!fee.is_null() && fee.to_decimal() > Decimal()) {
            w.dij = w.result;
            partial += fee.to_decimal();
        } else {
            w.failed = true;
            ++failures;
        }
    }
    tell_status(QString());

    if (!telling) {
        for (const work &w : list) {
            auto v = [&](int c) { return events->value(w.recno, c); };
            const QString na = QStringLiteral("N/A");
            // Same column order as in delivery_pass. A pickup has no service, type or receipt time
            // here, so those hold N/A or null, the count is fixed at 1 and the weight at 0.
            lines->append({Value("ÁF"), Value(w.result), v(number_col), cut(v(name_col), 10), Value(na), Value(na), Value(na),
                           Value(1), Value(Decimal(0, 2)), v(pickup_col), v(call_col), Value(), v(courier_col)});
        }
        ca_.close_table(pickup_events);
        return partial;
    }

    // What the calculation returns: the full sum, or 0 as soon as one pickup failed, the same rule
    // as in delivery_pass.
    Decimal added = partial;
    if (failures > 0) {
        current_messages().warning(hiba, QString::number(failures) +
                                             QStringLiteral(" küldeménynél nem lehetett kiszámítani az árufelvétel díját!"));
        core::Cursor failed(QStringLiteral("tmpHibasArufelvetelek"), pickup_failure_schema());
        std::vector<std::vector<Value>> rows;
        for (const work &w : list)
            if (w.failed)
                rows.push_back({Value(w.dij), events->value(w.recno, number_col), events->value(w.recno, name_col)});
        failed.load(std::move(rows));
        // No check for an empty list is needed: each counted failure also set the flag that
        // selects its row.
        if (show_failures)
            show_failures(hiba, failed);
        added = Decimal(0, 2);
    } else {
        current_messages().info(QString(), QString::number(list.size()) +
                                               QStringLiteral(" küldeménynél sikeresen kiszámítva az árufelvétel díja. Hiba nem volt.") +
                                               QStringLiteral("\rÖsszesen: ") + amount_text(partial) + QStringLiteral(" Ft"));
    }
    // Closed only now because the failure list above still reads its numbers and names from the
    // events.
    ca_.close_table(pickup_events);
    return added;
}

} // namespace tariffs
