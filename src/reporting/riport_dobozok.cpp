/*
 * Runs the boxes of the report centre: a press reads its rows through the facade into a shared
 * cursor, reshapes them where the report needs it, and hands them to a print layout or a
 * spreadsheet. Live returns and handled documents take a detour through a local feed table, which
 * is emptied, refilled and opened again for the output. Destructors close the shared cursors and
 * reset the report variables set through press_value, so an early return needs no clean-up of its
 * own. In the work cursors the values of a row are appended by position, so a schema and its
 * append() call must be changed together.
 */
#include "reporting/riport_dobozok.h"

#include "db/error.h"
#include "platform/messages.h"
#include "reporting/feed_table.h"
#include "reporting/report_values.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/dialogs/list_output.h"

#include <algorithm>
#include <tuple>

namespace reporting {

using core::Cursor;
using core::Decimal;
using core::Value;
namespace type = core::type;

using namespace report_values;

namespace {

const QString egy_rekord_sem = QStringLiteral("A feltételeknek egy rekord sem felelt meg!");
const QString nincs_eredmeny = QStringLiteral("A lekérdezésnek nincs eredménye!");
const QString nem_hozott = QStringLiteral("A lekérdezés nem hozott eredményt!");
const QString sikertelen = QStringLiteral("A lekérdezés sikertelen volt!");

platform::messages &msg() { return platform::current_messages(); }

// A report variable for the duration of a press.
template <typename T> struct press_value {
    T &var;
    press_value(T &v, const T &value) : var(v) { var = value; }
    // An empty T() is put back, not the value found at the start, so two guards on one variable
    // must not be nested: the inner one would clear it for the outer. The guard has to live until
    // the output call has returned.
    ~press_value() { var = T(); }
};

// The same idea for the passing message: it is taken down when the scope ends, whichever way that
// happens.
struct passing_text {
    explicit passing_text(const QString &t) { msg().passing(t); }
    ~passing_text() { msg().passing(QString()); }
};

} // namespace

riport_dobozok::riport_dobozok(services::catables &ca, riportok_rules &centre, QWidget *parent)
    : ca_(ca), centre_(centre), parent_(parent)
{
}

// ---- Notification report ----

std::unique_ptr<Cursor> riport_dobozok::notification_rows(QDate day)
{
    // Returns a cursor of its own that no longer depends on cpickups, or null both when the list
    // cannot be opened and when no row qualifies; the caller tells the user the same in both
    // cases.
    closing done{ca_, {QStringLiteral("cpickups")}};
    ca_.close_pickups();
    // Both ends are inclusive, from 00:00:00 to 23:59:59 of the same day.
    ca_.open_pickups3(db::filter("where prepared_for_delivery >= ? and prepared_for_delivery <= ?", {start_of(day), end_of(day)}));
    Cursor *list = ca_.session().find(QStringLiteral("cpickups"));
    if (!list)
        return nullptr;
    const Cursor &s = *list;
    // Takes the source column's type when it has one, so texts keep their real width; the given
    // type is only the fallback.
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(s, QString::fromLatin1(c), otherwise); };
    auto work = std::make_unique<Cursor>(
        QStringLiteral("tmpErtesitesi"),
        core::Schema({{QStringLiteral("customer_name"), t("customer_name", type::V(100))},
                      {QStringLiteral("customer_phone"), t("customer_phone", type::V(30))},
                      {QStringLiteral("customer_mobile_phone"), t("customer_mobile_phone", type::V(30))},
                      {QStringLiteral("customer_email"), t("customer_email", type::V(100))},
                      {QStringLiteral("tracking_number"), t("tracking_number", type::V(30))},
                      {QStringLiteral("shipment_pay_at_delivery_amount"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                      {QStringLiteral("szolgaltatasok"), type::C(50)},
                      {QStringLiteral("consignee_name"), t("consignee_name", type::V(100))},
                      {QStringLiteral("consignee_postal_code"), t("consignee_postal_code", type::I)},
                      {QStringLiteral("consignee_city"), t("consignee_city", type::V(50))},
                      {QStringLiteral("consignee_street"), t("consignee_street", type::V(100))},
                      {QStringLiteral("consignee_phone"), t("consignee_phone", type::V(30))},
                      {QStringLiteral("SMS"), type::L},
                      {QStringLiteral("EMAIL"), type::L},
                      {QStringLiteral("TELEFON"), type::L},
                      {QStringLiteral("ertesitesi_mod"), type::C(60)},
                      {QStringLiteral("darab"), type::I}}));
    // The record number with its sort keys: the keys are worked out once here, and the full row is
    // read again by number after sorting.
    struct taken {
        int recno;
        QString mod, customer, consignee;
    };
    std::vector<taken> rows;
    for (const int recno : s.visible_rows()) {
        const core::row_view r(s, recno);
        auto f = [&](const char *c) { return field(r, s, QString::fromLatin1(c)); };
        // SMS or e-mail is what brings a row into the report. A row with only the phone
        // notification is skipped, while SMS with phone gives "SMS, Telefon".
        const bool sms = flag(f("delivery_sms_notification")), email = flag(f("delivery_email_notification"));
        if (flag(f("deleted_record")) || !(sms || email))
            continue;
        QStringList ways;
        if (sms)
            ways << QStringLiteral("SMS");
        if (email)
            ways << QStringLiteral("E-Mail");
        if (flag(f("delivery_notification")))
            ways << QStringLiteral("Telefon");
        rows.push_back({recno, ways.join(QStringLiteral(", ")), text(f("customer_name")), text(f("consignee_name"))});
    }
    if (rows.empty())
        return nullptr;
    // One key, descending: "SMS, E-Mail" before "E-Mail".
    std::stable_sort(rows.begin(), rows.end(), [](const taken &a, const taken &b) {
        // The swapped a and b turn all three parts round, so customers and consignees within one
        // mode also run backwards. Full ties keep the order of the list.
        return std::tie(b.mod, b.customer, b.consignee) < std::tie(a.mod, a.customer, a.consignee);
    });
    for (const taken &k : rows) {
        const core::row_view r(s, k.recno);
        auto f = [&](const char *c) { return field(r, s, QString::fromLatin1(c)); };
        // Szolgaltatasok_cPickups() is given no row, so the list has to stand on this record when
        // it is called below. Reading through r does not move the cursor.
        list->go_to(k.recno);
        // A missing amount is stored as zero, so the column holds a number in each row.
        const Value cod = f("shipment_pay_at_delivery_amount").is_null() ? Value(Decimal()) : f("shipment_pay_at_delivery_amount");
        work->append({f("customer_name"), f("customer_phone"), f("customer_mobile_phone"), f("customer_email"), f("tracking_number"), cod,
                      Value(ca_.Szolgaltatasok_cPickups()), f("consignee_name"), f("consignee_postal_code"), f("consignee_city"),
                      f("consignee_street"), f("consignee_phone"), Value(flag(f("delivery_sms_notification"))),
                      Value(flag(f("delivery_email_notification"))), Value(flag(f("delivery_notification"))), Value(k.mod), Value(1)});
    }
    // Appending leaves the position to the cursor; the report is to start from the first row.
    work->go_top();
    return work;
}

void riport_dobozok::notification_print(QDate day)
{
    const std::unique_ptr<Cursor> rows = notification_rows(day);
    if (!rows) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    // Set only once there is something to print, and kept until print_layout() has returned, so
    // the layout can read the day from dtol.
    press_value<QDate> d(services::globals().dtol, day);
    centre_.print_layout(QStringLiteral("ertesitesi_riport"), *rows);
}

// ---- Completed pickups ----

void riport_dobozok::completed_pickups_export(QDate day)
{
    // Declared before the cursor guard and therefore destroyed after it: the count stays in the
    // status line until the export has returned and the cursor is closed. The status callback may
    // be unset, hence the test.
    struct clear_status {
        riportok_rules &r;
        ~clear_status()
        {
            if (r.status)
                r.status(QString());
        }
    } cleared{centre_};
    const QString cursor = QStringLiteral("tmpTeljesitettArufelvetelek");
    closing done{ca_, {cursor}};
    const auto &g = services::globals();
    // The left joins keep a scan event whose courier, pickup or user is missing; its columns then
    // come out null instead of the event being lost.
    QString sql = QStringLiteral(
        "select ph.depot_group as depo, c.name as futar, ph.scan_date as datum, p.tracking_number as fuvarlevelszam, "
        "u.name as felhasznalo from package_history ph "
        "left join courier c on c.courier_id = ph.courier_id "
        "left join pickup p on p.pickup_id = ph.pickup_id "
        "left join [user] u on u.user_id = ph.user_id "
        "where ph.scan_type = 1 and ph.scan_date >= ? and ph.scan_date < ?");
    // The upper bound is the next day's midnight, exclusive, so an event at 23:59:59.5 still
    // belongs to the day. The parameters must stay in the order of the question marks, with the
    // depot group third.
    std::vector<Value> params{start_of(day), start_of(day.addDays(1))};
    if (g.alk_jog == 1) {
        // A depot user without a depot group gets none: an empty group matches no event.
        sql += QStringLiteral(" and rtrim(ph.depot_group) = ?");
        params.push_back(Value(g.alk_depo ? g.alk_depo->trimmed() : QString()));
    }
    if (!ca_.sql_query_to_cursor(sql, cursor, params))
        return;
    const Cursor *rows = ca_.session().find(cursor);
    if (!rows)
        return;
    // Told before the test for emptiness, so a count of 0 is on show together with the warning.
    if (centre_.status)
        centre_.status(QString::number(rows->count()) + QStringLiteral(" küldemény."));
    if (rows->count() == 0) {
        msg().warning(QStringLiteral("HIBA"), nem_hozott);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

// ---- Returned goods ----

std::unique_ptr<Cursor> riport_dobozok::returned_goods_rows(const report_period &p)
{
    // Builds the rows for both the export and the print of returned goods. The result is
    // independent of cdelivered, and null stands for an unreadable list as well as for no matching
    // row.
    closing done{ca_, {QStringLiteral("cdelivered")}};
    ca_.close_delivered();
    ca_.open_delivered(Value(p.from()), Value(p.until()));
    const Cursor *d = ca_.session().find(QStringLiteral("cdelivered"));
    if (!d)
        return nullptr;
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(*d, QString::fromLatin1(c), otherwise); };
    auto work = std::make_unique<Cursor>(
        QStringLiteral("tmpVisszaru"),
        core::Schema({{QStringLiteral("customer_id"), type::I},
                      {QStringLiteral("customer_name"), t("customer_name", type::V(100))},
                      {QStringLiteral("tracking_number"), t("tracking_number", type::V(30))},
                      {QStringLiteral("return_shipment_tracking_number"), t("return_shipment_tracking_number", type::V(30))},
                      {QStringLiteral("datum"), type::C(10)},
                      {QStringLiteral("atvet_datum"), type::C(10)},
                      {QStringLiteral("atvet_ido"), type::C(8)},
                      {QStringLiteral("consignee_name"), t("consignee_name", type::V(100))},
                      {QStringLiteral("consignee_postal_code"), t("consignee_postal_code", type::I)},
                      {QStringLiteral("consignee_city"), t("consignee_city", type::V(50))},
                      {QStringLiteral("consignee_street"), t("consignee_street", type::V(100))},
                      {QStringLiteral("shipment_packs"), t("shipment_packs", type::I)},
                      {QStringLiteral("return_shipment_packs"), t("return_shipment_packs", type::I)},
                      {QStringLiteral("registration_number"), t("registration_number", type::V(50))},
                      {QStringLiteral("note"), t("note", type::V(250))},
                      {QStringLiteral("darab"), type::I}}));
    for (const int recno : d->visible_rows()) {
        const core::row_view r(*d, recno);
        auto f = [&](const char *c) { return field(r, *d, QString::fromLatin1(c)); };
        // Without a chosen customer (0 or below) no row passes. The fallback -2 for a row without
        // a customer id can never equal a positive id, so such rows drop out too.
        if (customeridvisszaru <= 0 || f("customer_id").to_int(-2) != customeridvisszaru || flag(f("deleted_record")))
            continue;
        // One sign of a return is enough: a return tracking number, or a number of return packs
        // other than 0. An empty number with 1 pack is kept, an empty number with 0 packs is not.
        if (text(f("return_shipment_tracking_number")).isEmpty() && f("return_shipment_packs").to_int(0) == 0)
            continue;
        // The one receiver_date fills two text columns, its day and its time; both are empty while
        // the date is missing.
        work->append({f("customer_id"), f("customer_name"), f("tracking_number"), f("return_shipment_tracking_number"),
                      Value(dotted_day(f("pickup_date"))), Value(dotted_day(f("receiver_date"))), Value(clock_time(f("receiver_date"))),
                      f("consignee_name"), f("consignee_postal_code"), f("consignee_city"), f("consignee_street"), f("shipment_packs"),
                      f("return_shipment_packs"), f("registration_number"), f("note"), Value(1)});
    }
    // The values have been copied by now, so the source can go before the output starts. Neither d
    // nor a row view on it may be used below this line.
    ca_.close_delivered();
    if (work->count() == 0)
        return nullptr;
    work->go_top();
    return work;
}

void riport_dobozok::returned_goods_export(const report_period &p)
{
    const std::unique_ptr<Cursor> rows = returned_goods_rows(p);
    if (!rows) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

void riport_dobozok::returned_goods_print(const report_period &p)
{
    const std::unique_ptr<Cursor> rows = returned_goods_rows(p);
    if (!rows) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    auto &g = services::globals();
    // Two guards for the two ends of the period; the layout reads them from the globals while it
    // prints.
    press_value<QDate> from(g.dtol, p.first), until(g.dig, p.last);
    centre_.print_layout(QStringLiteral("visszaru_riport"), *rows);
}

// ---- Live returns ----

void riport_dobozok::riport_elovissza(std::optional<QDate> first, std::optional<QDate> last, int customer)
{
    // Fills the local feed table for the live returns, with customer 0 meaning all customers. It
    // returns nothing: live_returns_open() learns the result by opening the table afterwards.
    const QString feed = QString::fromLatin1(live_return_feed);
    const auto db = centre_.local();
    // Emptied before anything can go wrong, so that an early return below leaves an empty table
    // and not the rows of the previous press.
    if (db)
        feed_table::empty(*db, feed);
    closing done{ca_, {QStringLiteral("cpickups")}};
    // Takes down the progress text on each way out, including the early returns after
    // "Konvertálás...".
    struct clear_passing {
        ~clear_passing() { msg().passing(QString()); }
    } cleared;
    ca_.close_pickups();
    // One missing date is treated like two: the period is then ignored and the shipments not yet
    // received are read. With both dates the last day is included up to 23:59:59.
    if (!first || !last)
        ca_.open_pickups3(db::filter("where receiver_date is null and delivery_live_return = 1"));
    else
        ca_.open_pickups(Value(first->toString(QStringLiteral("yyyy-MM-dd"))),
                         Value(last->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")), true);
    Cursor *list = ca_.session().find(QStringLiteral("cpickups"));
    if (!list)
        return;
    msg().passing(QStringLiteral("Konvertálás..."));
    const Cursor &s = *list;
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(s, QString::fromLatin1(c), otherwise); };
    // Each of these types serves two columns, the payer's and the consignee's. The payer may also
    // be the customer or a third party, whose texts then go into a column of the consignee's type.
    const core::field_type name = t("consignee_name", type::V(100)), pc = t("consignee_postal_code", type::I),
                           city = t("consignee_city", type::V(50)), street = t("consignee_street", type::V(100)),
                           contact = t("consignee_contact", type::V(100));
    Cursor work(feed, core::Schema({{QStringLiteral("name"), name},
                                    {QStringLiteral("postal_code"), pc},
                                    {QStringLiteral("city"), city},
                                    {QStringLiteral("street"), street},
                                    {QStringLiteral("contact"), contact},
                                    {QStringLiteral("vat_id"), t("customer_vat_id", type::V(20))},
                                    {QStringLiteral("charge_code"), t("charge_code", type::V(20))},
                                    {QStringLiteral("tracking_number"), t("tracking_number", type::V(30))},
                                    {QStringLiteral("atvetel_datuma"), t("receiver_date", type::T)},
                                    {QStringLiteral("atvevo"), t("receiver", type::V(50))},
                                    {QStringLiteral("transportation_cost"), t("transportation_cost", type::N(12, 2))},
                                    {QStringLiteral("consignee_name"), name},
                                    {QStringLiteral("consignee_postal_code"), pc},
                                    {QStringLiteral("consignee_city"), city},
                                    {QStringLiteral("consignee_street"), street},
                                    {QStringLiteral("consignee_contact"), contact},
                                    {QStringLiteral("service_description"), t("service_description", type::V(50))},
                                    {QStringLiteral("shipment_type_description"), t("shipment_type_description", type::V(20))},
                                    {QStringLiteral("addicionalis_szolgaltatasok"), type::C(50)},
                                    {QStringLiteral("shipment_pay_at_delivery_amount"), t("shipment_pay_at_delivery_amount", type::N(12, 2))},
                                    {QStringLiteral("delivery_insurance_plus"), type::L},
                                    {QStringLiteral("shipment_value"), type::N(12, 2)},
                                    {QStringLiteral("shipment_weight"), t("shipment_weight", type::N(10, 2))},
                                    {QStringLiteral("shipment_weight_measured"), t("shipment_weight_measured", type::N(10, 2))},
                                    {QStringLiteral("expense_incuring_partner_name"), type::V(100)},
                                    {QStringLiteral("expense_incuring_partner_contact"), type::V(100)},
                                    {QStringLiteral("expense_incuring_partner_city"), type::V(50)},
                                    {QStringLiteral("expense_incuring_partner_street"), type::V(100)},
                                    {QStringLiteral("expense_incuring_partner_postal_code"), type::I},
                                    {QStringLiteral("f"), t("prepared_for_delivery_courier_name", type::V(50))},
                                    {QStringLiteral("d"), t("prepared_for_delivery_depot", type::V(3))},
                                    {QStringLiteral("elso_datum"), t("pickup_date", type::T)},
                                    {QStringLiteral("felado"), t("customer_name", type::V(100))},
                                    {QStringLiteral("megjegyzes"), t("note", type::V(250))},
                                    {QStringLiteral("receiver_date"), t("receiver_date", type::T)}}));
    struct taken {
        int recno;
        QString courier, day, tracking;
    };
    std::vector<taken> rows;
    for (const int recno : s.visible_rows()) {
        const core::row_view r(s, recno);
        auto f = [&](const char *c) { return field(r, s, QString::fromLatin1(c)); };
        // Tested for both ways of reading, because the dated call above passes no live return
        // condition.
        if (!flag(f("delivery_live_return")))
            continue;
        // A chosen customer matches as the sender or as the partner who bears the cost: for 12, a
        // row passes with customer_id 12 or with expense_incuring_partner_id 12. The fallback -2
        // keeps a missing id from matching an ordinary one.
        if (customer != 0 && f("customer_id").to_int(-2) != customer && f("expense_incuring_partner_id").to_int(-2) != customer)
            continue;
        // The day is kept as yyyy.MM.dd text, whose alphabetical order is also the order of time.
        // A row without a courier has an empty key and comes first.
        rows.push_back({recno, text(f("prepared_for_delivery_courier_name")), dotted_day(f("pickup_date")), text(f("tracking_number"))});
    }
    if (rows.empty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [](const taken &a, const taken &b) {
        return std::tie(a.courier, a.day, a.tracking) < std::tie(b.courier, b.day, b.tracking);
    });
    msg().passing(QStringLiteral("Adatok feldolgozása..."));
    for (const taken &k : rows) {
        const core::row_view r(s, k.recno);
        auto f = [&](const char *c) { return field(r, s, QString::fromLatin1(c)); };
        // Positions the shared list for Szolgaltatasok_cPickups(), as in notification_rows().
        list->go_to(k.recno);
        // The consignee goes before the sender when both flags are set; with neither, the third
        // party is the payer.
        const bool consignee = flag(f("expense_incuring_consignee")), sender = !consignee && flag(f("expense_incuring_shipper"));
        // Puts the payer's prefix before the column: payer("city") reads consignee_city,
        // customer_city or third_party_city. A column the list does not have gives null through
        // field().
        auto payer = [&](const char *column) {
            const QString c = QString::fromLatin1(column);
            return field(r, s, (consignee ? QStringLiteral("consignee_") : sender ? QStringLiteral("customer_") : QStringLiteral("third_party_")) + c);
        };
        const bool insured = flag(f("delivery_insurance_plus"));
        const bool partner = f("expense_incuring_partner_id").to_int(0) != 0;
        auto partner_text = [&](const char *c) { return partner ? f(c) : Value(QString()); };
        // The partner's postal code is a number and cannot be left as an empty text like the other
        // partner columns, so 9999 is written, both without a partner and for a partner whose code
        // is null.
        const Value partner_pc = partner && !f("expense_incuring_partner_postal_code").is_null() ? f("expense_incuring_partner_postal_code") : Value(9999);
        // Without a separate shipper (null or 0) the customer is shown as the sender, otherwise
        // the shipper's name.
        const bool own_sender = f("shipper_id").to_int(0) == 0;
        // The first five values are the payer's, matching the first five columns. The tax number
        // is filled only when the sender pays, the value of the shipment only when it is insured,
        // and receiver_date is written twice, under both of its names.
        work.append({payer("name"), payer("postal_code"), payer("city"), payer("street"), payer("contact"),
                     sender ? f("customer_vat_id") : Value(QString()), f("charge_code"), f("tracking_number"), f("receiver_date"),
                     f("receiver"), f("transportation_cost"), f("consignee_name"), f("consignee_postal_code"), f("consignee_city"),
                     f("consignee_street"), f("consignee_contact"), f("service_description"), f("shipment_type_description"),
                     Value(ca_.Szolgaltatasok_cPickups()), f("shipment_pay_at_delivery_amount"), Value(insured),
                     Value(insured ? amount(f("shipment_value")).rounded(2) : Decimal()), f("shipment_weight"),
                     f("shipment_weight_measured"), partner_text("expense_incuring_partner_name"),
                     partner_text("expense_incuring_partner_contact"), partner_text("expense_incuring_partner_city"),
                     partner_text("expense_incuring_partner_street"), partner_pc, f("prepared_for_delivery_courier_name"),
                     f("prepared_for_delivery_depot"), f("pickup_date"), own_sender ? f("customer_name") : f("shipper_name"), f("note"),
                     f("receiver_date")});
    }
    // The work rows hold copies, so the shared list can be closed before the slower writing of the
    // table.
    ca_.close_pickups();
    // Without a local database the run ends here, and live_returns_open() gives up for the same
    // reason.
    if (!db)
        return;
    try {
        feed_table::refill(*db, feed, work);
    } catch (const db::error &e) {
        // A row that cannot be stored ends the run with an empty table rather than a partial list.
        feed_table::empty(*db, feed);
        // The emptied table is still there afterwards, so live_returns_open() goes on to find no
        // rows in it and reports that as well.
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("Az élővissza riport nem készült el!\n") + e.message());
    }
}

// Refills the feed table and opens it. True promises at least one row with the cursor on the
// first; false ends the press, with a message from here only when the table is empty.
bool riport_dobozok::live_returns_open(bool date_filter, const report_period &p, std::unique_ptr<Cursor> &rows)
{
    // The dates are passed together or not at all, which is how riport_elovissza() tells a period
    // from the list of shipments not yet received.
    if (date_filter)
        riport_elovissza(p.first, p.last, customerid_elovissza);
    else
        riport_elovissza(std::nullopt, std::nullopt, customerid_elovissza);
    const auto db = centre_.local();
    if (!db)
        return false;
    try {
        rows = feed_table::open(*db, QString::fromLatin1(live_return_feed));
    } catch (const db::error &) {
        // An unreadable table is treated like a missing one and ends the press quietly.
        return false;
    }
    if (!rows)
        return false;
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return false;
    }
    rows->go_top();
    return true;
}

void riport_dobozok::live_returns_print(bool date_filter, const report_period &p)
{
    std::unique_ptr<Cursor> rows;
    if (live_returns_open(date_filter, p, rows))
        centre_.print_layout(QStringLiteral("elovissza_riport"), *rows);
}

void riport_dobozok::live_returns_export(bool date_filter, const report_period &p)
{
    std::unique_ptr<Cursor> rows;
    if (live_returns_open(date_filter, p, rows))
        ui::export_to_spreadsheet(*rows, parent_);
}

// ---- Open cases ----

const std::vector<QString> &riport_dobozok::open_cases_columns()
{
    // Built on the first call and kept, so the returned reference stays valid. The names serve
    // twice in open_cases_rows(): as the columns asked from the server and as the columns copied
    // into the sheet's rows. A column newly read there has to be added here, or its value is not
    // asked for.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char *c : {// the sheet's own
                              "tracking_number", "pickup_date", "insert_date", "exception_last", "exception_last_code",
                              "shipment_weight", "shipment_packs", "note", "registration_number", "service_description",
                              "shipment_type_description",
                              // what its further columns are made of
                              "shipper_id", "shipper_name", "delivery_replacement_reverse_shipment_date",
                              "prepared_for_delivery_courier_name", "shipment_pay_at_delivery_amount", "invoice_header_id",
                              "expense_incuring_consignee", "transportation_cost"})
            out.push_back(QString::fromLatin1(c));
        // Three prefixes with seven fields give 21 names. shipper_name is among them although it
        // is listed above; the flags in open_cases_rows() count it once.
        for (const char *party : {"consignee_", "customer_", "shipper_"})
            for (const char *c : {"name", "contact", "phone", "mobile_phone", "postal_code", "city", "street"})
                out.push_back(QString::fromLatin1(party) + QString::fromLatin1(c));
        // The service flags are needed because the text of szolgaltatasok is put together from
        // each row's own flags.
        for (const QString &flag : services::catables::service_columns())
            out.push_back(flag);
        return out;
    }();
    return names;
}

// Builds the rows of the open cases as the shared cursor cDelivery, which belongs to the session:
// the caller reads it through the pointer and closes it by its alias. Null means that nothing was
// found or the list could not be read.
Cursor *riport_dobozok::open_cases_rows(const report_period &p)
{
    const QString work_alias = QStringLiteral("cDelivery");
    // The previous result goes first, so a null return does not leave old rows under the alias.
    ca_.close_table(work_alias);
    closing done{ca_, {QStringLiteral("cpickups")}};
    ca_.close_pickups();
    // A case is open when it was entered in the period, has no receiver (null or empty text) and
    // is not marked as a final return, where null counts as unmarked.
    ca_.open_pickups3(db::filter("where insert_date >= ? and insert_date <= ? and (receiver is null or receiver = '') "
                                 "and (delivery_final_return is null or delivery_final_return = 0)",
                                 {start_of(p.first), end_of(p.last)}),
                      {}, open_cases_columns());
    const Cursor *list = ca_.session().find(QStringLiteral("cpickups"));
    if (!list || list->count() == 0)
        return nullptr;
    const Cursor &s = *list;
    // The work rows hold the loaded columns alone, in the list's order, and the
    // sheet's own after them: a row of the whole view would be mostly empty
    // cells that nothing reads.
    std::vector<bool> wanted(static_cast<size_t>(s.schema().size()), false);
    // Marks by position in the source, so a name given twice counts once and a name the source
    // does not have is passed over.
    auto want = [&](const QString &name) {
        if (const int i = s.column_index(name); i >= 0)
            wanted[static_cast<size_t>(i)] = true;
    };
    for (const QString &name : open_cases_columns())
        want(name);
    // Not among open_cases_columns(), but carried along when the list contains it.
    want(QStringLiteral("pickup_id"));
    // Entry i is the source position of work column i: if positions 2, 5 and 9 are wanted, they
    // become the columns 0, 1 and 2. The row loop copies by this table, so the loaded columns must
    // stay at the front of the schema.
    std::vector<int> loaded_columns;
    std::vector<core::column> cols;
    for (int i = 0; i < s.schema().size(); ++i)
        if (wanted[static_cast<size_t>(i)]) {
            loaded_columns.push_back(i);
            cols.push_back(s.schema().at(i));
        }
    // The computed columns go behind the loaded ones, which keeps the positions in loaded_columns
    // valid. Their widths are the limits that the left() calls below cut to.
    for (const core::column &c : std::initializer_list<core::column>{{QStringLiteral("nev"), type::V(50)},
                                                                       {QStringLiteral("cim"), type::V(160)},
                                                                       {QStringLiteral("kontakt"), type::V(50)},
                                                                       {QStringLiteral("telefonszam"), type::V(110)},
                                                                       {QStringLiteral("irsz"), type::N(4, 0)},
                                                                       {QStringLiteral("felado"), type::V(50)},
                                                                       {QStringLiteral("szolgaltatasok"), type::C(50)},
                                                                       {QStringLiteral("utanvet"), type::N(12, 2)},
                                                                       {QStringLiteral("fuvardij"), type::N(12, 2)},
                                                                       {QStringLiteral("kiszallito_futar"), type::C(10)}})
        if (s.schema().index_of(c.name) < 0)
            cols.push_back(c);
    const core::Schema schema(cols);
    const int width = schema.size();
    // Column positions looked up once per press, not once per row.
    auto at = [&](const QString &c) { return s.schema().index_of(c); };
    // Positions in the work schema, used below as plain indexes without a test, so a name asked
    // for here has to be a column of that schema.
    auto out = [&](const char *c) { return schema.index_of(QString::fromLatin1(c)); };
    struct party_cols {
        int name, contact, phone, mobile, postal_code, city, street;
    };
    // The seven columns of one party, found by prefix. A column the source does not have becomes
    // -1, which v_of() below turns into null.
    auto party = [&](const QString &prefix) {
        return party_cols{at(prefix + QStringLiteral("name")),        at(prefix + QStringLiteral("contact")),
                          at(prefix + QStringLiteral("phone")),       at(prefix + QStringLiteral("mobile_phone")),
                          at(prefix + QStringLiteral("postal_code")), at(prefix + QStringLiteral("city")),
                          at(prefix + QStringLiteral("street"))};
    };
    const party_cols consignee = party(QStringLiteral("consignee_")), customer = party(QStringLiteral("customer_")),
                     shipper_party = party(QStringLiteral("shipper_"));
    const int shipper_id = at(QStringLiteral("shipper_id")), shipper_name = at(QStringLiteral("shipper_name")),
              reverse = at(QStringLiteral("delivery_replacement_reverse_shipment_date")),
              courier = at(QStringLiteral("prepared_for_delivery_courier_name")),
              cod = at(QStringLiteral("shipment_pay_at_delivery_amount")), invoice = at(QStringLiteral("invoice_header_id")),
              consignee_pays = at(QStringLiteral("expense_incuring_consignee")), fee = at(QStringLiteral("transportation_cost"));
    const int o_nev = out("nev"), o_cim = out("cim"), o_kontakt = out("kontakt"), o_tel = out("telefonszam"), o_irsz = out("irsz"),
              o_felado = out("felado"), o_futar = out("kiszallito_futar"), o_utanvet = out("utanvet"), o_fuvardij = out("fuvardij"),
              o_services = out("szolgaltatasok");
    static const Value none;
    // Fetched once for the press; the fee is multiplied by it directly, so it is used as a factor
    // and not as a percentage.
    const Decimal vat = services::oafa().afa(3);
    // The postal code is kept as a plain number beside the values, so that sorting compares
    // integers and need not look into the cells.
    struct row {
        int irsz;
        std::vector<Value> values;
    };
    std::vector<row> rows;
    rows.reserve(static_cast<size_t>(s.count()));
    // The facade's service text of each row, from the row's own flags.
    const services::catables::service_text_of services_of(schema);
    for (const int recno : s.visible_rows()) {
        auto v_of = [&](int column) -> Value { return column < 0 ? none : s.value(recno, column); };
        // Starts with the full width of nulls, so the computed cells can be set by position in
        // whatever order.
        std::vector<Value> v(static_cast<size_t>(width));
        for (size_t i = 0; i < loaded_columns.size(); ++i)
            v[i] = s.value(recno, loaded_columns[i]);
        // Only null means that there is no separate shipper; then the customer stands in, both for
        // the sender's name and for the address of a reversed parcel.
        const bool has_shipper = !v_of(shipper_id).is_null();
        QString felado = text(has_shipper ? v_of(shipper_name) : v_of(customer.name));
        // The party to visit: the consignee, or the sender for a replacement parcel on its way back.
        const party_cols *who = &consignee, *where = &consignee;
        // A reverse date turns the parcel round: the consignee becomes the sender shown, and name,
        // address, contact and phones come from the shipper or, without one, from the customer.
        if (!v_of(reverse).is_null()) {
            felado = text(v_of(consignee.name));
            who = where = has_shipper ? &shipper_party : &customer;
        }
        // v_of() returns a temporary; binding it to a const reference keeps it alive to the end of
        // this pass of the loop.
        const Value &pc = v_of(where->postal_code);
        // A missing postal code becomes 0, so these rows come before the others after sorting.
        const int irsz = pc.is_null() ? 0 : static_cast<int>(pc.to_int(0));
        // Cut to the declared width of the column, here 50 characters; the texts below follow the
        // same rule with their own widths.
        v[static_cast<size_t>(o_nev)] = Value(text(v_of(who->name)).left(50));
        v[static_cast<size_t>(o_cim)] = Value(joined_address(pc, v_of(where->city), v_of(where->street)).left(160));
        v[static_cast<size_t>(o_kontakt)] = Value(text(v_of(who->contact)).left(50));
        v[static_cast<size_t>(o_tel)] = Value((text(v_of(who->phone)) + QStringLiteral(", ") + text(v_of(who->mobile))).left(110));
        v[static_cast<size_t>(o_irsz)] = Value(Decimal::from_int(irsz));
        v[static_cast<size_t>(o_felado)] = Value(felado.left(50));
        v[static_cast<size_t>(o_futar)] = Value(text(v_of(courier)).left(10));
        // A missing amount becomes 0.00, so the column can be added up.
        v[static_cast<size_t>(o_utanvet)] = Value(amount(v_of(cod)).rounded(2));
        const bool invoiced = v_of(invoice).to_int(0) != 0;
        // The fee is shown only when the consignee pays and an invoice exists; otherwise it is
        // 0.00. It is first rounded to a whole number and then given two decimals: with a factor
        // of 1.27, a fee of 1234.50 makes 1567.815, then 1568, stored as 1568.00.
        v[static_cast<size_t>(o_fuvardij)] = Value(flag(v_of(consignee_pays)) && invoiced ? (amount(v_of(fee)) * vat).rounded(0).rounded(2) : Decimal().rounded(2));
        // Reads the service flags from v itself, so it has to come after the loaded columns were
        // copied, and v must follow the schema that services_of was made with.
        v[static_cast<size_t>(o_services)] = Value(services_of(v));
        rows.push_back({irsz, std::move(v)});
    }
    // From here on list and s refer to a closed cursor; all that is still needed is in rows.
    ca_.close_pickups();
    // Ascending by postal code; rows with the same code keep the order in which the server sent
    // them.
    std::stable_sort(rows.begin(), rows.end(), [](const row &a, const row &b) { return a.irsz < b.irsz; });
    std::vector<std::vector<Value>> loaded;
    loaded.reserve(rows.size());
    // Drops the sort key and moves the cells instead of copying them, which leaves rows with empty
    // shells that are not read again.
    for (row &r : rows)
        loaded.push_back(std::move(r.values));
    Cursor &work = ca_.session().create(work_alias, schema);
    work.load(std::move(loaded));
    work.go_top();
    return &work;
}

void riport_dobozok::open_cases_export(const report_period &p)
{
    // open_cases_rows() leaves cDelivery open for this method to read, so the closing is done
    // here, after the export has returned.
    closing done{ca_, {QStringLiteral("cDelivery")}};
    const Cursor *rows = open_cases_rows(p);
    if (!rows)
        return;
    // The names set which columns the sheet gets and in what order. The loaded columns not named
    // here, such as the parties' separate fields, only served the computation.
    ui::export_to_spreadsheet(*rows, parent_,
                              {QStringLiteral("tracking_number"), QStringLiteral("pickup_date"), QStringLiteral("insert_date"),
                               QStringLiteral("exception_last"), QStringLiteral("exception_last_code"), QStringLiteral("kiszallito_futar"),
                               QStringLiteral("nev"), QStringLiteral("cim"), QStringLiteral("telefonszam"), QStringLiteral("kontakt"),
                               QStringLiteral("felado"), QStringLiteral("shipment_weight"), QStringLiteral("shipment_packs"),
                               QStringLiteral("utanvet"), QStringLiteral("fuvardij"), QStringLiteral("note"),
                               QStringLiteral("registration_number"), QStringLiteral("service_description"),
                               QStringLiteral("shipment_type_description"), QStringLiteral("szolgaltatasok")});
}

// ---- Handled documents ----

void riport_dobozok::riport_kezelt_okmanyok(const QString &from, const QString &until, int customer)
{
    // Fills the local feed table with one customer's handled documents, in the same steps as
    // riport_elovissza(): empty the table, read, select, refill. handled_open() opens the table
    // afterwards to see the result.
    const QString feed = QString::fromLatin1(handled_feed);
    const auto db = centre_.local();
    // An early return or an empty selection then leaves no rows of an earlier customer behind.
    if (db)
        feed_table::empty(*db, feed);
    closing done{ca_, {QStringLiteral("cdelivered")}};
    ca_.close_delivered();
    ca_.open_delivered(Value(from), Value(until));
    const Cursor *d = ca_.session().find(QStringLiteral("cdelivered"));
    if (!d)
        return;
    auto t = [&](const char *c, core::field_type otherwise) { return type_in(*d, QString::fromLatin1(c), otherwise); };
    Cursor work(feed, core::Schema({{QStringLiteral("atvet_datum"), type::C(11)},
                                    {QStringLiteral("atvet_ido"), type::C(8)},
                                    {QStringLiteral("felado_ceg"), t("customer_name", type::V(100))},
                                    {QStringLiteral("fuvar_szam"), t("tracking_number", type::V(30))},
                                    {QStringLiteral("cimzett_nev"), t("consignee_name", type::V(100))},
                                    {QStringLiteral("cimzett_irszam"), t("consignee_postal_code", type::I)},
                                    {QStringLiteral("cimzett_varos"), t("consignee_city", type::V(50))},
                                    {QStringLiteral("cimzett_utca"), t("consignee_street", type::V(100))},
                                    {QStringLiteral("darab"), t("shipment_packs", type::I)},
                                    {QStringLiteral("bizonylatszam"), t("registration_number", type::V(50))},
                                    {QStringLiteral("atvevo_neve"), t("receiver", type::V(50))}}));
    for (const int recno : d->visible_rows()) {
        const core::row_view r(*d, recno);
        auto f = [&](const char *c) { return field(r, *d, QString::fromLatin1(c)); };
        // Here customer 0 selects nothing, while in the live returns it selects everybody. Deleted
        // records and shipments without document handling are left out too.
        if (customer == 0 || f("customer_id").to_int(-2) != customer || flag(f("deleted_record")) ||
            !flag(f("delivery_document_handling")))
            continue;
        // A shipment counts as finished when somebody received it or it went back for good; the
        // others are still under way.
        if (text(f("receiver")).isEmpty() && !flag(f("delivery_final_return")))
            continue;
        work.append({Value(dotted_day(f("receiver_date"))), Value(clock_time(f("receiver_date"))), f("customer_name"),
                     f("tracking_number"), f("consignee_name"), f("consignee_postal_code"), f("consignee_city"),
                     f("consignee_street"), f("shipment_packs"), f("registration_number"), f("receiver")});
    }
    ca_.close_delivered();
    // With nothing to store, the table simply stays as empty as it was made at the start.
    if (!db || work.count() == 0)
        return;
    try {
        feed_table::refill(*db, feed, work);
    } catch (const db::error &e) {
        // A refill that broke off must not leave a partial list for handled_open() to find.
        feed_table::empty(*db, feed);
        msg().warning(QStringLiteral("HIBA"), QStringLiteral("A kezelt okmányok listája nem készült el!\n") + e.message());
    }
}

// Refills and opens the feed table. When it returns false, exists tells why: false for no local
// database or no table, true for a table that could not be read. An empty table still gives true,
// so the callers test the count themselves.
bool riport_dobozok::handled_open(const report_period &p, std::unique_ptr<Cursor> &rows, bool &exists)
{
    riport_kezelt_okmanyok(p.from(), p.until(), kezeltokmanyokugyfel);
    // Set before the first return, so the caller gets a definite answer without a local database
    // too.
    exists = false;
    const auto db = centre_.local();
    if (!db)
        return false;
    try {
        rows = feed_table::open(*db, QString::fromLatin1(handled_feed));
    } catch (const db::error &) {
        // Keeps handled_export() from saying that the query brought no result when the real
        // trouble was the reading.
        exists = true;
        return false;
    }
    exists = rows != nullptr;
    return exists;
}

void riport_dobozok::handled_export(const report_period &p)
{
    std::unique_ptr<Cursor> rows;
    bool exists = false;
    if (!handled_open(p, rows, exists)) {
        // Said only when there is no table at all; after a reading error the press ends without
        // this message.
        if (!exists)
            msg().warning(QString(), nem_hozott);
        return;
    }
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    rows->go_top();
    ui::export_to_spreadsheet(*rows, parent_);
}

// The title is set before the rows are fetched and the dates only once there is something to
// print. All three are emptied again when the press ends, on the early returns as well.
void riport_dobozok::handled_print(const report_period &p)
{
    auto &g = services::globals();
    press_value<QString> title(g.RiportCim, QStringLiteral("Kezelt okmányok"));
    std::unique_ptr<Cursor> rows;
    bool exists = false;
    if (!handled_open(p, rows, exists))
        return;
    if (rows->count() == 0) {
        msg().warning(QString(), nincs_eredmeny);
        return;
    }
    rows->go_top();
    press_value<QDate> from(g.dtol, p.first), until(g.dig, p.last);
    // The feed's name is also the name of the print layout, so renaming one means renaming the
    // other.
    centre_.print_layout(QString::fromLatin1(handled_feed), *rows);
}

// Only remembers the period; the filtering itself happens when the chooser asks
// handled_chooser_condition() for its condition.
void riport_dobozok::handled_filter(const report_period &p)
{
    passing_text shown(QStringLiteral("Ügyfelek szűrése..."));
    handled_period_ = p;
}

// Once handled_filter() has stored a period, that one is used and the dates in the boxes are
// ignored; before that the boxes decide. The customers offered have at least one shipment received
// in the period with document handling, where null counts as no.
db::filter riport_dobozok::handled_chooser_condition(const report_period &box_dates) const
{
    const report_period p = handled_period_.value_or(box_dates);
    return db::filter("where customer_id in (select s.customer_id from pickup s where s.receiver_date >= ? and s.receiver_date <= ? "
                      "and coalesce(s.delivery_document_handling, 0) = 1)",
                      {start_of(p.first), end_of(p.last)});
}

void riport_dobozok::dpd_staging(QDate day)
{
    const int courier = centre_.courierid;
    // The optional separates a courier not found from one whose name is empty: the second may go
    // on, the first gets the message. Courier 0 means no choice and skips the search.
    std::optional<QString> name;
    if (courier != 0)
        if (const Cursor *c = centre_.couriers())
            for (const int recno : c->visible_rows())
                if (c->value(recno, c->column_index(QStringLiteral("courier_id"))).to_int() == courier)
                    name = text(c->value(recno, c->column_index(QStringLiteral("name"))));
    if (!name) {
        msg().warning(QString(), QStringLiteral("Először jelöld ki a futárt a listából!"));
        return;
    }
    auto &g = services::globals();
    // The name is emptied again at the end of the press, while fromdate and untildate are plain
    // assignments and keep the day afterwards.
    press_value<QString> courier_name(g.couriername, *name);
    g.fromdate = g.untildate = day;
    centre_.run_program(QStringLiteral("riport_kiszallitasi_lista"),
                        {Value(day.toString(QStringLiteral("yyyy-MM-dd"))), Value(courier), Value(false), Value(true)});
}

// ---- Sales page ----

void riport_dobozok::online_customers(online_list which)
{
    // The switch turns the chosen list into three settings: the tariff, the first day and whether
    // only customers without delivery options are wanted. unpriced_base, for example, gives tariff
    // 1, from 2009-03-01, with the options null. all_promo leaves first invalid, which later means
    // no limit on the date.
    const QDate today = services::globals().today();
    QDate first;
    int tariff = 3;
    bool unpriced = false;
    switch (which) {
    case online_list::today_promo: first = today; break;
    case online_list::all_promo: break;
    case online_list::unpriced_promo: first = QDate(2009, 3, 1); unpriced = true; break;
    case online_list::unpriced_base: first = QDate(2009, 3, 1); unpriced = true; tariff = 1; break;
    case online_list::today_base: first = today; tariff = 1; break;
    }
    // A customer without a tariff counts as tariff 1, so it turns up in the base lists and not in
    // the promo ones.
    db::filter f("where coalesce(online, 0) = 1 and coalesce(tariff_id, 1) = ?", {Value(tariff)});
    // An invalid first day adds no condition; otherwise the period runs to the end of today.
    if (first.isValid())
        f.and_where("insert_date >= ? and insert_date <= ?", {start_of(first), end_of(today)});
    if (unpriced)
        f.and_where("tariff_delivery_options_id is null");
    closing done{ca_, {QStringLiteral("ccustomers")}};
    ca_.close_table(QStringLiteral("ccustomers"));
    // The filter is given away here and must not be used below.
    ca_.open_customers(std::move(f));
    const Cursor *rows = ca_.session().find(QStringLiteral("ccustomers"));
    if (!rows)
        return;
    if (rows->count() == 0) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

// Common end of the three queries below: run, test, export, close. A failed query and an empty
// result get different messages, and params must follow the order of the question marks in sql.
void riport_dobozok::server_list(const QString &sql, const std::vector<Value> &params)
{
    const QString cursor = QStringLiteral("tmpUgyfelek");
    closing done{ca_, {cursor}};
    if (!ca_.sql_query_to_cursor(sql, cursor, params)) {
        msg().info(QString(), sikertelen);
        return;
    }
    const Cursor *rows = ca_.session().find(cursor);
    if (!rows || rows->count() == 0) {
        msg().info(QString(), egy_rekord_sem);
        return;
    }
    ui::export_to_spreadsheet(*rows, parent_);
}

// One row for each customer and shipment type, so a customer with two types has two rows.
// Shipments without a type are gathered under an empty description. The 3 in the ordering is the
// third selected column, the description.
void riport_dobozok::turnover(const report_period &p)
{
    server_list(QStringLiteral("select p.customer_id as id, c.name as \"Ugyfelnev\", coalesce(st.description, '') as description, "
                               "sum(p.transportation_cost) as \"Fuvardij\", sum(p.shipment_packs) as \"Csomag\", "
                               "count(*) as \"Kuldemeny\" from pickup p join customer c on c.customer_id = p.customer_id "
                               "left join shipment_type st on st.shipment_type_id = p.shipment_type_id "
                               "where p.insert_date >= ? and p.insert_date <= ? "
                               "group by p.customer_id, c.name, coalesce(st.description, '') order by c.name, 3"),
                {start_of(p.first), end_of(p.last)});
}

// The left join keeps customers who have never sent anything; their last_shipment is null.
void riport_dobozok::last_shipments()
{
    server_list(QStringLiteral("select c.customer_id, c.name, max(p.insert_date) as last_shipment from customer c "
                               "left join pickup p on p.customer_id = c.customer_id group by c.customer_id, c.name order by c.name"),
                {});
}

// The counting of days is left to the server's utolso_31_nap_aktiv_ugyfelei. The limit is strict:
// a customer at 14 days is not listed, one at 15 is.
void riport_dobozok::idle_customers()
{
    server_list(QStringLiteral("select id, \"Ugyfelnev\", \"UtolsoKuldemeny\" from utolso_31_nap_aktiv_ugyfelei "
                               "where napja > 14 order by \"Ugyfelnev\""),
                {});
}

// Turns the daily sums into a table of 31 days by 12 months in history_. True means that the table
// was filled by this call; once loaded, later calls return false at once, while a failed load
// leaves vangrafikon unset and may be tried again.
bool riport_dobozok::load_chart()
{
    if (vangrafikon)
        return false;
    const QString cursor = QStringLiteral("history");
    closing done{ca_, {cursor}};
    if (!ca_.sql_query_to_cursor(QStringLiteral("select year, month, day, shipments from daily_shipments_sum where year = 2013"), cursor))
        return false;
    const Cursor *read = ca_.session().find(cursor);
    if (!read)
        return false;
    // The order is the link to the numbers: the month n of the query goes into the n-th of these
    // columns, after nap.
    static const char *const months[] = {"januar", "februar", "marcius", "aprilis", "majus", "junius",
                                         "julius", "augusztus", "szeptember", "oktober", "november", "december"};
    std::vector<core::column> cols{{QStringLiteral("nap"), type::I}};
    for (const char *m : months)
        cols.push_back({QString::fromLatin1(m), type::I});
    // Starts from zeros, so days without a row show 0, and so do days that do not exist, such as
    // 31 February.
    std::vector<std::vector<qint64>> table(31, std::vector<qint64>(12, 0));
    for (const int recno : read->visible_rows()) {
        const core::row_view r(*read, recno);
        const qint64 day = r[QStringLiteral("day")].to_int(0), month = r[QStringLiteral("month")].to_int(0);
        // A null day or month is read as 0 and skipped here with other values out of range,
        // because both are used as indexes right below.
        if (day < 1 || day > 31 || month < 1 || month > 12)
            continue;
        // Day 5 of month 3 lands in table[4][2]. Several rows for one day are added together.
        table[static_cast<size_t>(day - 1)][static_cast<size_t>(month - 1)] += r[QStringLiteral("shipments")].to_int(0);
    }
    // This cursor has the alias of the one read above but is kept by the object, so it remains
    // after the shared cursor is closed at the end of the call.
    history_ = std::make_unique<Cursor>(cursor, core::Schema(std::move(cols)));
    for (int d = 0; d < 31; ++d) {
        std::vector<Value> row;
        row.reserve(13);
        // The day comes first and the twelve months after it, 13 cells as in the schema.
        row.emplace_back(d + 1);
        for (const qint64 n : table[static_cast<size_t>(d)])
            row.emplace_back(static_cast<int>(n));
        history_->append(row);
    }
    history_->go_top();
    // Set last, so that only a completely filled table counts as loaded.
    vangrafikon = true;
    return true;
}

} // namespace reporting
