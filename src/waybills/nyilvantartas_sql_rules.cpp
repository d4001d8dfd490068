/*
 * Keeps a list of shipments in a session cursor and derives everything a window shows about the
 * current one: box texts, ticks, button states and the detail pages. The list comes from a period,
 * a number search or the deleted records, and load() is the one place that fills it, keeping its
 * arguments so that reload() can repeat the request. Callers of load() place the cursor and then
 * call row_changed(), which fills details_, sets the buttons and loads the active page, in that
 * order, since the map page reads its addresses from details_. The window joins in through
 * optional callbacks such as list_reloaded and present_rows. The cursors are shared by name and
 * the geocoder is one common object, so a page must close or reset them before reuse.
 */
#include "waybills/nyilvantartas_sql_rules.h"

#include "adapters/list_tables.h"
#include "db/error.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/utils.h"
#include "waybills/szallitolevel_adatai_sql.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace waybills {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString list_alias = QStringLiteral("cpickups");
// load() creates the deleted rows under this name while list() looks up list_alias; the two differ
// only in the case of one letter.
const QString deleted_alias = QStringLiteral("cPickups");
// This cursor and the next are opened here by name with plain queries, so close() and
// empty_pages() have to close them by name too.
const QString events_alias = QStringLiteral("cPackage_History");
const QString notices_alias = QStringLiteral("cNotification_History");
// Used by the number search alone; a period is loaded without this limit.
const QString row_limit = QStringLiteral("TOP 100");

// Every event of a shipment with its partners looked up by outer joins, so that
// an event without a package, courier, exception or user is still listed.
const QString events_query = QStringLiteral(
    "SELECT p.tracking_number, pk.number, st.description, h.scan_date, h.weight, h.shipment_packs, c.name AS courier_name, "
    "h.depot_group, h.insert_date, ec.exception_code, h.phone_call_id, u.name AS user_name, h.note "
    "FROM package_history h "
    "LEFT JOIN pickup p ON p.pickup_id = h.pickup_id "
    "LEFT JOIN package pk ON pk.package_id = h.package_id "
    "LEFT JOIN scan_type st ON st.scan_type_id = h.scan_type "
    "LEFT JOIN courier c ON c.courier_id = h.courier_id "
    "LEFT JOIN exception e ON e.exception_id = h.exception_id "
    "LEFT JOIN exception_code ec ON ec.exception_code = e.exception_code "
    "LEFT JOIN [user] u ON u.user_id = h.user_id "
    "WHERE h.pickup_id = ? ORDER BY h.insert_date, h.scan_date, h.id");

// Newest first; id decides between notices of the same insert_date, so the order stays the same
// from one load to the next.
const QString notices_query =
    QStringLiteral("SELECT * FROM notification_log WHERE pickup_id = ? ORDER BY insert_date DESC, id DESC");

// The server's LIKE of the register compares without regard to case, on both backends.
const QString number_count_query =
    QStringLiteral("SELECT COUNT(*) FROM pickups WHERE UPPER(tracking_number) LIKE ? ESCAPE '\\'");
// The number must match in full here, unlike the living waybills, where a part of it is enough.
// Records without deleted_by are not counted.
const QString deleted_count_query =
    QStringLiteral("SELECT COUNT(*) FROM deleted_shipment_records WHERE tracking_number = ? AND deleted_by IS NOT NULL");
// Of several deletions of one number, the latest is told.
const QString deleted_by_query =
    QStringLiteral("SELECT TOP 1 u.name FROM deleted_shipment_records d LEFT JOIN [user] u ON u.user_id = d.deleted_by "
                   "WHERE d.tracking_number = ? AND d.deleted_by IS NOT NULL ORDER BY d.id DESC");
// Has the same condition and order as deleted_by_query, so the name and the date told to the user
// come from the same record. Change the two together.
const QString deleted_at_query =
    QStringLiteral("SELECT TOP 1 d.insert_date FROM deleted_shipment_records d "
                   "WHERE d.tracking_number = ? AND d.deleted_by IS NOT NULL ORDER BY d.id DESC");

// Tells whether a field has nothing to show: NULL, or a text of blanks. A number 0 or a false
// counts as filled; for keys, where 0 means no link, use empty_key().
bool empty_value(const Value &v)
{
    if (v.is_null())
        return true;
    if (v.type() == Value::kind::text)
        return v.as_text().trimmed().isEmpty();
    return false;
}

bool empty_key(const Value &v)
{
    // NULL is tested first, so to_int() without a default is reached only by a filled value.
    return v.is_null() || v.to_int() == 0;
}

// Turns a value of any kind into text without outer blanks; NULL becomes an empty string, so
// callers need no test of their own.
QString trimmed(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// The program's display text: decimal comma, yyyy.mm.dd, yyyy.mm.dd hh:mm; "" for NULL.
QString shown(const Value &v)
{
    return services::cutils::ToString(v, false, true, true).to_text();
}

// Drops the time of a datetime before formatting: 2024.03.05 14:30 is shown as 2024.03.05. Any
// other kind, NULL included, goes through shown() as it is.
QString date_only(const Value &v)
{
    if (v.type() == Value::kind::datetime)
        return shown(Value(v.as_datetime().date()));
    return shown(v);
}

// Swaps the decimal point for the comma of the display: 12.5 becomes "12,5". No thousands
// separator is added.
QString with_comma(const core::Decimal &d)
{
    QString s = d.to_string();
    s.replace(u'.', u',');
    return s;
}

// Rounds first and formats after, so 12.34 with scale 1 gives "12,3". NULL gives an empty text,
// not a zero.
QString decimals(const Value &v, int scale)
{
    if (v.is_null())
        return {};
    return with_comma(v.to_decimal().rounded(scale));
}

// For boxes that must not stay blank: NULL reads "0" whatever the scale, and other values are
// formatted by decimals().
QString zero_when_empty(const Value &v, int scale = 0)
{
    return v.is_null() ? QStringLiteral("0") : decimals(v, scale);
}

// A line of the history text: the label's colon in column 42, the value from column 44.
QString history_line(const QString &label, const QString &value = {})
{
    // rightJustified() pads on the left and does not cut, so a label longer than 42 characters
    // would push its value out of the common column.
    QString line = label.rightJustified(42, u' ');
    // The separating blank is added only with a value, so a bare label ends at its colon.
    if (!value.isEmpty())
        line += u' ' + value;
    return line;
}

QString history_item(const QString &text)
{
    // 43 blanks put the text in column 44, right under the values written by history_line().
    return QString(43, u' ') + text;
}

// Joins with single blanks and leaves out empty parts, so a missing date or name gives no leading
// or double blank.
QString joined(std::initializer_list<QString> parts)
{
    QStringList out;
    for (const QString &p : parts)
        if (!p.isEmpty())
            out << p;
    return out.join(u' ');
}

// A package weight with five integer digits and two decimals: "00012,50".
QString padded_weight(const Value &v)
{
    if (v.is_null())
        return {};
    // After rounding to two decimals the mantissa counts hundredths: 12.5 has 1250, which splits
    // into 1250 / 100 = 12 and 1250 % 100 = 50.
    const core::Decimal d = v.to_decimal().rounded(2);
    // The sign is taken off before the division, because the remainder of a negative number is
    // negative too and would spoil the padding. -12.5 comes out as "-00012,50".
    const std::int64_t m = d.mantissa() < 0 ? -d.mantissa() : d.mantissa();
    return QStringLiteral("%1%2,%3")
        .arg(d.mantissa() < 0 ? QStringLiteral("-") : QString())
        .arg(m / 100, 5, 10, QLatin1Char('0'))
        .arg(m % 100, 2, 10, QLatin1Char('0'));
}

// A negative result means that the schema has no such column; cell() and current() rely on this.
int column_of(const core::Cursor &c, const char *name)
{
    return c.schema().index_of(QString::fromLatin1(name));
}

// Reads a missing column as an empty Value, so the same rules can run on lists with different
// schemas.
Value cell(const core::Cursor &c, int recno, int col)
{
    static const Value none;
    return col < 0 ? none : c.value(recno, col);
}

} // namespace

// ---------------------------------------------------------------- columns and looks

const std::vector<nyilvantartas_sql_rules::column> &nyilvantartas_sql_rules::columns()
{
    // list_columns() is built from these field names, so a column added here is asked for when the
    // list is opened as well.
    static const std::vector<column> c = {
        {"tracking_number", "Fuvarlevélszám"},
        {"pickup_courier_name", "Felvevő futár"},
        {"delivery_courier_name", "Kiszáll.futár"},
        {"customer_name", "Feladó neve"},
        {"consignee_name", "Címzett neve"},
        {"consignee_postal_code", "Irsz"},
        {"consignee_city", "Település"},
        {"consignee_street", "Cím"},
        {"consignee_contact", "Kapcsolattartó"},
        {"consignee_phone", "Telefon"},
        {"shipment_packs", "Darab"},
        {"shipment_weight", "Súly"},
        {"registration_number", "Bizonylatszám"},
        {"shipment_pay_at_delivery_amount", "Utánvét"},
        {"pickup_date", "Felvétel"},
        {"pickup_from", "Tól"},
        {"pickup_until", "Ig"},
        {"delivery_date", "Kiszállítás"},
        {"service_description", "Száll.mód"},
        {"prepared_for_delivery_courier_name", "Futárnak átadva"},
    };
    return c;
}

const std::vector<QString> &nyilvantartas_sql_rules::list_columns()
{
    // Built once, at the first call: the shown columns and after them seven that the rules need.
    // pickup_id serves the selection of rows, arrival_scan and the measured count the colours, the
    // replacement flag the filter, and note and the two names the search.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const column &c : columns())
            out.push_back(QString::fromLatin1(c.field));
        for (const char *rule : {"pickup_id", "arrival_scan", "shipment_weight_measured_count", "delivery_replacement_shipment",
                                 "note", "third_party_name", "shipper_name"})
            out.push_back(QString::fromLatin1(rule));
        return out;
    }();
    return names;
}

namespace {

// Compares the package count with the number weighed and looks at the arrival scan. With 3
// packages and 2 weighed the result is incomplete; with 3 and 3 it depends on the scan alone; a
// single package without a scan is not_arrived whether weighed or not.
nyilvantartas_sql_rules::arrival state_of(const Value &arrival_scan, const Value &packs_value, const Value &weighed_value)
{
    using arrival = nyilvantartas_sql_rules::arrival;
    const std::int64_t packs = packs_value.to_int(0);
    const std::int64_t weighed = weighed_value.to_int(0);
    const bool arrived = !arrival_scan.is_null();
    // Stands before the arrival test on purpose: a shipment of several packages with a differing
    // weighed count is incomplete even when arrival_scan is NULL.
    if (packs > 1 && packs != weighed)
        return arrival::incomplete;
    if (!arrived)
        return arrival::not_arrived;
    // Only shipments with an arrival scan get here. A single package scanned but not weighed (1
    // against 0) is still incomplete.
    return packs != weighed ? arrival::incomplete : arrival::complete;
}

} // namespace

// Looks up its three columns by name at each call, which suits a single row; for drawing a whole
// list look_rule() does the lookup once.
nyilvantartas_sql_rules::arrival nyilvantartas_sql_rules::arrival_state(const core::Cursor &c, int recno)
{
    return state_of(cell(c, recno, column_of(c, "arrival_scan")), cell(c, recno, column_of(c, "shipment_packs")),
                    cell(c, recno, column_of(c, "shipment_weight_measured_count")));
}

nyilvantartas_sql_rules::row_look nyilvantartas_sql_rules::look(arrival a)
{
    const QColor blue(128, 128, 255);
    switch (a) {
    case arrival::not_arrived: return {QColor(255, 255, 255), blue};
    case arrival::incomplete: return {QColor(0, 0, 0), blue};
    // Left to the return after the switch, so that the function has a result on every path, also
    // for a value outside the enumerators.
    case arrival::complete: break;
    }
    return {QColor(0, 0, 0), QColor(255, 255, 255)};
}

// Finds the column positions once and returns a function that only reads cells. It keeps the
// positions and not the cursor, so it must be made again when the list is opened with another
// schema.
std::function<nyilvantartas_sql_rules::row_look(const core::Cursor &, int)> nyilvantartas_sql_rules::look_rule(const core::Cursor &c)
{
    const int scan = column_of(c, "arrival_scan"), packs = column_of(c, "shipment_packs"),
              weighed = column_of(c, "shipment_weight_measured_count");
    // Indexed below by the numeric value of the state, so the array has to follow the order of the
    // enumerators and grow with them.
    const row_look looks[] = {look(arrival::not_arrived), look(arrival::incomplete), look(arrival::complete)};
    return [=](const core::Cursor &cur, int recno) {
        return looks[static_cast<int>(state_of(cell(cur, recno, scan), cell(cur, recno, packs), cell(cur, recno, weighed)))];
    };
}

// The test by which rows_in_order() narrows a restricted period list.
bool nyilvantartas_sql_rules::is_replacement(const core::Cursor &c, int recno)
{
    return cell(c, recno, column_of(c, "delivery_replacement_shipment")).to_bool();
}

// ---------------------------------------------------------------- opening and closing

nyilvantartas_sql_rules::nyilvantartas_sql_rules(services::catables &ca) : ca_(ca)
{
    // A default that can be replaced from outside; adatszerkesztes() calls whatever is set and
    // skips the step when it is empty. The lambda holds this, so it must not outlive the object or
    // be carried over to a copy.
    open_waybill_form = [this](bool uj, bool tiltas, bool kp) { szallitolevel_adatai_sql(ca_, nullptr, uj, tiltas, kp); };
    // Enters every known name into the map, since enabled() takes a missing name for a disabled
    // button.
    for (const QString &b : button_names())
        buttons_[b] = true;
}

nyilvantartas_sql_rules::~nyilvantartas_sql_rules() = default;

// Starts either with the list of a period or, when a number is given, with a search that goes from
// the living waybills to the deleted ones and falls back to the period when both fail. Each path
// ends with a placed cursor and a row_changed().
void nyilvantartas_sql_rules::open(const Value &pFuvarlevelszam)
{
    // A parameter that is not text counts as no number at all, and so does a text of blanks.
    fuvarlevelszam_ = pFuvarlevelszam.type() == Value::kind::text ? pFuvarlevelszam.as_text().trimmed() : QString();
    // Set before the branch because the fallback after an unsuccessful search loads the period
    // too.
    from_ = ca_.ElozoMunkanap();
    until_ = ca_.KovetkezoMunkanap();
    view_ = view::period;
    if (fuvarlevelszam_.isEmpty()) {
        load_period(false);
        // A period opens on its last row, while a search opens on its first one.
        if (core::Cursor *c = list())
            c->go_bottom();
    } else {
        // The old rows go before the queries and messages below, and the callback lets the window
        // notice at once that its cursor is closed.
        close_lists();
        if (list_reloaded)
            list_reloaded();
        // The text is upper-cased here because the query applies UPPER() to the column; both sides
        // have to be folded alike for the LIKE to match.
        const Value count = ca_.execute_scalar_sql_command(number_count_query,
                                                           {Value(db::like_contains(fuvarlevelszam_.toUpper()))});
        if (count.to_int(0) > 0) {
            load_number(fuvarlevelszam_);
        } else {
            auto &m = platform::current_messages();
            m.warning(QString(), QStringLiteral("Nincs találat, a keresés folytatódik a törölt fuvarlevelek között."));
            // Asks for the whole number, so a fragment that would find a living waybill does not
            // find a deleted one.
            const Value deleted = ca_.execute_scalar_sql_command(deleted_count_query, {Value(fuvarlevelszam_)});
            if (deleted.to_int(0) > 0) {
                load_deleted(fuvarlevelszam_);
                // Two separate queries, which agree because both take the record with the highest
                // id among those having a deleted_by.
                const Value name = ca_.execute_scalar_sql_command(deleted_by_query, {Value(fuvarlevelszam_)});
                const Value at = ca_.execute_scalar_sql_command(deleted_at_query, {Value(fuvarlevelszam_)});
                m.info(QString(), QStringLiteral("A rekordot törölte: ") + trimmed(name) + u'\n' + QStringLiteral("Törlés dátuma: ") +
                                      shown(services::catables::ToDateTime(at)));
            } else {
                m.warning(QString(), QStringLiteral("A törölt rekordok között sincs találat!"));
                // Forgets the number, so that the object is in the same state as if it had been
                // opened without one.
                fuvarlevelszam_.clear();
                load_period(false);
            }
        }
        if (core::Cursor *c = list())
            c->go_top();
    }
    set_base_state();
    // Comes after the cursor has been placed, since everything it fills is read from the current
    // row.
    row_changed();
}

// Returns true when every cursor could be closed. The first failure ends the closing, warns the
// user, calls end_program if there is one and returns false; the exception does not leave the
// method.
bool nyilvantartas_sql_rules::close()
{
    try {
        ca_.close_pickups();
        ca_.close_package();
        ca_.close_invoice_detail();
        ca_.close_package_history();
        for (const QString &alias : {events_alias, notices_alias, deleted_alias})
            ca_.close_table(alias);
        return true;
    } catch (const std::exception &e) {
        platform::current_messages().warning(QString(), QStringLiteral("Hiba történt az ablak bezárásakor!\n") +
                                                            QString::fromLocal8Bit(e.what()));
        if (ca_.end_program)
            ca_.end_program();
        return false;
    }
}

// ---------------------------------------------------------------- loading

core::Cursor *nyilvantartas_sql_rules::list() const
{
    // Looked up by name at each call because load() closes the cursor and opens another. Don't
    // keep the pointer across a load; it is null while no list is open.
    return ca_.session().find(list_alias);
}

// Closes both kinds of list, as the next load may be of another kind than the last.
void nyilvantartas_sql_rules::close_lists()
{
    ca_.close_pickups();
    ca_.close_table(deleted_alias);
}

// Replaces the list by the one described in the arguments and reports it through list_reloaded. It
// neither places the cursor nor refreshes the details; the callers do both.
void nyilvantartas_sql_rules::load(const load_args &a)
{
    close_lists();
    switch (a.kind) {
    case view::period:
        ca_.open_pickups(Value(a.from_text), Value(a.until_text), a.active, list_columns());
        break;
    case view::number: {
        // The same folding and pattern as in number_count_query, so a number counted by open() is
        // also found here.
        db::filter where("where upper(tracking_number) like ? escape '\\'", {Value(db::like_contains(a.number.toUpper()))});
        // At most 100 rows are asked for, so the list can be shorter than the count that open()
        // received.
        ca_.open_pickups3(std::move(where), row_limit, list_columns());
        break;
    }
    case view::deleted: {
        std::vector<db::proc_param> p{db::proc_param(Value(a.number))};
        try {
            const db::proc_result r = ca_.connection().call_procedure(QStringLiteral("dbo.get_deleted_pickups"), p);
            // The procedure's rows are poured into the schema of the ordinary list, so that code
            // reading columns by name works on deleted waybills as well.
            const core::Schema schema = adapters::pickups3.schema();
            // Maps the position of a result column to its position in the schema, with a negative
            // number for columns the schema lacks. If result column 2 is the schema's column 0,
            // target[2] is 0.
            std::vector<int> target;
            for (const auto &col : r.rows.columns)
                target.push_back(schema.index_of(col.name));
            std::vector<std::vector<Value>> rows;
            rows.reserve(r.rows.rows.size());
            for (const auto &row : r.rows.rows) {
                // One Value for each schema column; those missing from the result keep this
                // initial empty Value.
                std::vector<Value> values(static_cast<size_t>(schema.size()));
                // Bounded by both the row and the map, so a row shorter or longer than the column
                // list is not read beyond its end.
                for (size_t i = 0; i < row.size() && i < target.size(); ++i)
                    if (target[i] >= 0)
                        values[static_cast<size_t>(target[i])] =
                            core::conform(row[i], schema.at(target[i]).type, schema.at(target[i]).name);
                rows.push_back(std::move(values));
            }
            // The cursor is created only when all rows have been converted, so a failure on the
            // way leaves no half-filled list behind.
            ca_.session().create(deleted_alias, schema).load(std::move(rows));
        } catch (const std::exception &e) {
            // A database error carries its own message as QString; other exceptions offer only
            // what(), which is read in the local 8-bit encoding.
            const auto *db_error = dynamic_cast<const db::error *>(&e);
            platform::current_messages().warning(QStringLiteral("HIBA"), db_error ? db_error->message() : QString::fromLocal8Bit(e.what()));
        }
        break;
    }
    }
    // When reload() calls, a is last_ itself, so last_ must not be altered earlier in this method.
    // An exception from the openings above skips this line and the former request stays
    // remembered. A failed deleted query was caught and does get here.
    last_ = a;
    view_ = a.kind;
    // Called last, so the callback already sees the new cursor and the new view_.
    if (list_reloaded)
        list_reloaded();
}

void nyilvantartas_sql_rules::load_period(bool restricted)
{
    load_args a;
    a.kind = view::period;
    a.from_text = from_.toString(QStringLiteral("yyyy-MM-dd"));
    // The end day counts in full: an until_ of 2024-05-31 is sent as "2024-05-31 23:59:59".
    a.until_text = until_.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    a.active = active_only;
    // Not passed on to the server; rows_in_order() uses it to hide rows after the loading.
    a.restricted = restricted;
    load(a);
}

bool nyilvantartas_sql_rules::load_number(const QString &number)
{
    load_args a;
    a.kind = view::number;
    a.number = number;
    load(a);
    // False for an empty result as well as for a missing cursor.
    return list() && list()->count() > 0;
}

bool nyilvantartas_sql_rules::load_deleted(const QString &number)
{
    load_args a;
    a.kind = view::deleted;
    a.number = number;
    load(a);
    // Also false when the procedure failed, because load() reports that error itself and leaves no
    // list.
    return list() && list()->count() > 0;
}

// Repeats the last request and tries to stand on the given shipment again. If it is no longer
// listed, the first row is taken; an id of 0 asks for no current row at all.
void nyilvantartas_sql_rules::reload(int pickup_id)
{
    load(last_);
    if (core::Cursor *c = list()) {
        if (pickup_id == 0) {
            c->go_bottom();
            // One step past the last row puts the cursor at its end, where current() returns empty
            // values and row_changed() blanks the page.
            c->skip(1);
        } else if (!select_pickup(pickup_id)) {
            // Taken from rows_in_order() so that the row is the first one in the order shown,
            // which need not be the first of the cursor.
            const std::vector<int> rows = rows_in_order();
            if (!rows.empty())
                c->go_to(rows.front());
        }
    }
    row_changed();
}

// Searches for the number typed and returns the text that the box should hold afterwards. Blank
// input comes back unchanged and starts no search.
QString nyilvantartas_sql_rules::number_entered(const QString &box_text)
{
    QString text = box_text;
    if (text.trimmed().isEmpty())
        return box_text;
    // Searched for, the text would end at the NUL and list every waybill.
    if (text.contains(QChar(0))) {
        platform::current_messages().warning(QString(), db::nul_text_message(QStringLiteral("Fuvarlevélszám mező")));
        // No search follows; the text without the NUL goes back to the box to be entered again.
        return text.remove(QChar(0));
    }
    // Everything from the first underscore on is dropped: "12345_2" is searched for as "12345". An
    // entry starting with an underscore becomes empty and ends without a search.
    if (const qsizetype cut = text.indexOf(u'_'); cut >= 0)
        text = text.left(cut);
    text = text.trimmed();
    if (text.isEmpty())
        return text;
    // No number is longer than the column: said so, instead of an empty list.
    if (const QString why = services::text_refusal(QStringLiteral("Fuvarlevélszám"), text, QStringLiteral("pickup"),
                                                   QStringLiteral("tracking_number"));
        !why.isEmpty()) {
        // The refused text is returned as typed, so the user can shorten it; the list stays as it
        // was.
        platform::current_messages().warning(QString(), why);
        return text;
    }
    // The deleted-waybill view is left as well: its plain cursor goes with the facade's.
    if (!load_number(text))
        platform::current_messages().warning(QString(), QStringLiteral("A keresésnek üres lett az eredménye!"));
    if (core::Cursor *c = list())
        c->go_top();
    // Needed for an empty result too, as it clears the boxes of the shipment seen before.
    row_changed();
    return text;
}

void nyilvantartas_sql_rules::frissites()
{
    // Read before the list is closed, because afterwards there is no current row to ask.
    const int remembered = current_pickup_id();
    close_lists();
    set_base_state();
    // Returns to the period from any view, a number search or the deleted waybills included, and
    // takes over the present setting of replacements_only.
    load_period(replacements_only);
    if (core::Cursor *c = list()) {
        const std::vector<int> rows = rows_in_order();
        // The first row is the fallback: select_pickup() moves the cursor only when it finds the
        // id, so a shipment gone from the list leaves it here.
        if (!rows.empty())
            c->go_to(rows.front());
        if (remembered)
            select_pickup(remembered);
    }
    row_changed();
}

// Refuses an invalid date or one after until_ and keeps the former value; the same day is allowed
// and gives a period of one day. Nothing is loaded until the next refresh.
bool nyilvantartas_sql_rules::set_from(QDate d)
{
    if (!d.isValid() || (until_.isValid() && d > until_))
        return false;
    from_ = d;
    return true;
}

// The mirror of set_from(). As each end is checked against the other, a move from May 1-5 to May
// 10-15 must set the end first, or set_from() refuses May 10.
bool nyilvantartas_sql_rules::set_until(QDate d)
{
    if (!d.isValid() || (from_.isValid() && d < from_))
        return false;
    until_ = d;
    return true;
}

// ---------------------------------------------------------------- rows

std::vector<int> nyilvantartas_sql_rules::rows_in_order() const
{
    // The window's own order has priority, and is taken as it comes: the replacement filter below
    // is then not applied here.
    if (present_rows)
        return present_rows();
    core::Cursor *c = list();
    if (!c)
        return {};
    std::vector<int> rows = c->visible_rows();
    // The filter belongs to the period list; results of a number search and deleted waybills are
    // shown whole.
    if (last_.restricted && view_ == view::period)
        std::erase_if(rows, [c](int recno) { return !is_replacement(*c, recno); });
    return rows;
}

// Gives the index within rows, not the record number. The result is -1 when there is no list or
// the current row is not among them, for example because it is filtered away.
int nyilvantartas_sql_rules::position_of_current(const std::vector<int> &rows) const
{
    core::Cursor *c = list();
    if (!c)
        return -1;
    const auto it = std::find(rows.begin(), rows.end(), c->recno());
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Reads a field of the current row by name. No list, a cursor at either end and an unknown column
// all give an empty Value, so a mistyped name passes without an error.
Value nyilvantartas_sql_rules::current(const char *name) const
{
    core::Cursor *c = list();
    if (!c || c->eof() || c->bof())
        return {};
    const int col = column_of(*c, name);
    return col < 0 ? Value() : c->get(col);
}

int nyilvantartas_sql_rules::current_pickup_id() const
{
    // 0 stands for no current shipment; the callers test for it.
    return static_cast<int>(current("pickup_id").to_int(0));
}

// Looks only among the rows listed by rows_in_order(), so a hidden shipment cannot become current.
// If the id is 0 or not found, the cursor stays where it was.
bool nyilvantartas_sql_rules::select_pickup(int pickup_id)
{
    core::Cursor *c = list();
    if (!c || pickup_id == 0)
        return false;
    const int col = column_of(*c, "pickup_id");
    for (int recno : rows_in_order())
        if (c->value(recno, col).to_int(0) == pickup_id)
            return c->go_to(recno);
    return false;
}

// Gives the id of the row below the current one without moving the cursor, and 0 at the last row.
// With rows {7, 3, 9} and record 3 current, at is 1 and the id of record 9 is returned.
int nyilvantartas_sql_rules::following_pickup_id() const
{
    core::Cursor *c = list();
    if (!c)
        return 0;
    const std::vector<int> rows = rows_in_order();
    const int at = position_of_current(rows);
    if (at < 0 || at + 1 >= static_cast<int>(rows.size()))
        return 0;
    return static_cast<int>(c->value(rows[static_cast<size_t>(at + 1)], column_of(*c, "pickup_id")).to_int(0));
}

// ---------------------------------------------------------------- searches

int nyilvantartas_sql_rules::find_from(const std::vector<int> &rows, int start) const
{
    // Walks the rows from position start and returns the record number of the first hit, or -1.
    // The waybill number has to match in full, while in the other fields a part is enough; case
    // does not matter in either.
    core::Cursor *c = list();
    if (!c || last_search_.isEmpty())
        return -1;
    const int number = column_of(*c, "tracking_number");
    const int texts[] = {column_of(*c, "note"), column_of(*c, "customer_name"), column_of(*c, "consignee_name"),
                         column_of(*c, "third_party_name"), column_of(*c, "shipper_name")};
    // A negative start is taken as 0.
    for (size_t i = static_cast<size_t>(std::max(0, start)); i < rows.size(); ++i) {
        const int recno = rows[i];
        // cell() returns by value; binding the result to a const reference keeps it alive until
        // the end of this pass.
        const Value &n = cell(*c, recno, number);
        if (n.type() == Value::kind::text) {
            QStringView v(n.as_text());
            // Only trailing blanks are ignored, so "AB12  " in the list equals a search for
            // "AB12", but a leading blank prevents the match.
            while (!v.isEmpty() && v.back() == u' ')
                v.chop(1);
            if (v.compare(last_search_, Qt::CaseInsensitive) == 0)
                return recno;
        }
        for (int col : texts) {
            const Value &t = cell(*c, recno, col);
            if (t.type() == Value::kind::text && t.as_text().contains(last_search_, Qt::CaseInsensitive))
                return recno;
        }
    }
    return -1;
}

// Turns the result of find_from() into a move of the cursor. On a miss only the status text
// changes and the current row stays; on a hit the details follow and the status is cleared.
bool nyilvantartas_sql_rules::found(int recno)
{
    if (recno < 0) {
        search_status_ = QStringLiteral("Nincs találat!");
        return false;
    }
    // list() is not null here, since find_from() returns a record number only when it had a list.
    list()->go_to(recno);
    row_changed();
    search_status_.clear();
    return true;
}

bool nyilvantartas_sql_rules::search(const QString &text)
{
    // Kept for search_next(). A blank text is kept as well, finds nothing and gives the status of
    // a miss.
    last_search_ = text.trimmed().toUpper();
    return found(find_from(rows_in_order(), 0));
}

bool nyilvantartas_sql_rules::search_next()
{
    // Without an earlier search nothing happens, and the status text is left alone too.
    if (last_search_.isEmpty())
        return false;
    const std::vector<int> rows = rows_in_order();
    // Starts one row below the current one. If that row is not listed, -1 + 1 makes the search
    // begin at the top. It does not wrap around, so after the last hit the result is false.
    return found(find_from(rows, position_of_current(rows) + 1));
}

// ---------------------------------------------------------------- buttons

const std::vector<QString> &nyilvantartas_sql_rules::button_names()
{
    // These texts are the keys of buttons_, and set_row_states() compares with them literally, so
    // a renaming has to be carried through there.
    static const std::vector<QString> names = {
        QStringLiteral("cmdKilepes"),           QStringLiteral("cmdFrissites"),         QStringLiteral("cmdKovetkezo"),
        QStringLiteral("cmdAdatszerkesztes"),   QStringLiteral("cmdFeladoCsere"),       QStringLiteral("cmdVisszairasTorlese"),
        QStringLiteral("cmdVVTorlese"),         QStringLiteral("cmdVeglegTorles"),      QStringLiteral("cmdUtanvetKereses"),
        QStringLiteral("cmdFelvevoFutarTorles"), QStringLiteral("cmdKiszallitoFutarTorles"), QStringLiteral("cmdAtadasTorles"),
    };
    return names;
}

// An unknown name counts as disabled.
bool nyilvantartas_sql_rules::enabled(const QString &button) const
{
    const auto it = buttons_.find(button);
    return it != buttons_.end() && it->second;
}

void nyilvantartas_sql_rules::set_base_state()
{
    for (const QString &b : button_names())
        buttons_[b] = true;
    // The one button that depends on the user's level alone: it needs an alk_jog of at least 4.
    buttons_[QStringLiteral("cmdVeglegTorles")] = services::globals().alk_jog >= 4;
}

// Computes the buttons anew for the current row. Deleted waybills leave two buttons; otherwise the
// base state is narrowed by the row's fields and the user's level.
void nyilvantartas_sql_rules::set_row_states()
{
    if (view_ == view::deleted) {
        for (auto &[name, on] : buttons_)
            on = name == u"cmdKilepes" || name == u"cmdFrissites";
        return;
    }
    // Starts from the full set, because the previous row may have switched buttons off.
    set_base_state();
    const bool final_return = current("delivery_final_return").to_bool();
    buttons_[QStringLiteral("cmdVVTorlese")] = final_return;
    // Below level 3, a shipment with a final return or a filled receiver keeps just four buttons.
    // This runs last and so also switches off cmdVVTorlese, which was set above; at level 3 or
    // more the block has no effect.
    if (services::globals().alk_jog < 3 && (final_return || !empty_value(current("receiver")))) {
        for (auto &[name, on] : buttons_)
            on = name == u"cmdKilepes" || name == u"cmdFrissites" || name == u"cmdKovetkezo" || name == u"cmdAdatszerkesztes";
    }
}

// ---------------------------------------------------------------- row change and page 1

QString nyilvantartas_sql_rules::details::text(const QString &name) const
{
    const auto it = texts.find(name);
    // An unknown box name gives an empty text and no error, and ticked() answers false in the same
    // way.
    return it == texts.end() ? QString() : it->second;
}

bool nyilvantartas_sql_rules::details::ticked(const QString &name) const
{
    const auto it = ticks.find(name);
    return it != ticks.end() && it->second;
}

const std::vector<nyilvantartas_sql_rules::option_box> &nyilvantartas_sql_rules::option_boxes()
{
    // Ties each box to the yes/no column that ticks it. chkSzamlazva has no such column:
    // fill_details() skips its nullptr and derives the tick from invoice_header_id.
    static const std::vector<option_box> boxes = {
        {"chkIdokapus", "Időkapus", "delivery_guaranteed"},
        {"chkOkmany", "Okmány visszaforgatás", "delivery_document_handling"},
        {"chkVisszaaru", "Visszaáru", "delivery_return"},
        {"chkTorekeny", "Törékeny", "delivery_fragile"},
        {"chkBiztositas", "Biztosítás", "delivery_insurance"},
        {"chkBiztositasPlusz", "Biztosítás+", "delivery_insurance_plus"},
        {"chkBizalmas", "Kézbesítés bizalmasan", "delivery_confidential"},
        {"chkErtesites", "Értesítés", "delivery_notification"},
        {"chkEmail", "Email", "delivery_email_notification"},
        {"chkSms", "SMS", "delivery_sms_notification"},
        {"chkArufelvetel", "Árufelvétel", "delivery_pickup_request"},
        {"chkMeghiusult", "Meghiusult árufelvétel", "delivery_pickup_failed"},
        {"chkUzemanyag", "Üzemanyagfelár", "delivery_fuel_surcharge"},
        {"chkFizetesVisszautasitas", "Fizetés visszautasítás", "delivery_pay_refused"},
        {"chkTavoleso", "Távoleső területi felár", "delivery_distance_surcharge"},
        {"chkCsomagolasi", "Csomagolási díj", "delivery_improper_packaging"},
        {"chkVeglegVissza", "Végleg vissza", "delivery_final_return"},
        {"chkEloVissza", "Élő vissza", "delivery_live_return"},
        {"chkCserecsomag", "Cserecsomag", "delivery_replacement_shipment"},
        {"chkTeteles", "Tételes kézbesítés", "delivery_one_by_one"},
        {"chkBeszedett", "Beszedett utánvét", "delivery_pay_at_delivery"},
        {"chkCsereraklap", "Csereraklap", "delivery_pallet_replacement"},
        {"chkNagyaruhazi", "Nagyáruházi", "delivery_mall"},
        {"chkTgk1", "Tgk1", "delivery_truck1"},
        {"chkTgk2", "Tgk2", "delivery_truck2"},
        {"chkOnline", "Online", "online"},
        {"chkRejtett", "Rejtett fel.", "shipper_hidden"},
        {"chkSzamlazva", "Számlázva", nullptr},
        {"chkKonszolidalt", "Konszolid.", "invoice_is_consolidated"},
        {"chkKivetel", "Kivétel rögzítve", "exception"},
        {"chkFix", "Fix", "fixed_cost"},
    };
    return boxes;
}

void nyilvantartas_sql_rules::row_changed()
{
    // Decided once per change; fill_details() and load_active_page() work from this stored answer.
    row_shown_ = current_row_shown();
    // Run without a row too, so that every box name exists in the maps. Empty values still yield a
    // "0" in some boxes and zeros in the ids line, which is why the block below clears them.
    fill_details();
    if (!row_shown_) {
        // No row is current (nothing found, filtered away, an empty list): the
        // boxes and pages show nothing rather than the shipment seen before.
        for (auto &[name, text] : details_.texts)
            text.clear();
        for (auto &[name, on] : details_.ticks)
            on = false;
        for (auto &[name, tip] : details_.tooltips)
            tip.clear();
        details_.ids.clear();
    }
    set_row_states();
    // Has to follow fill_details(), because load_map() builds its addresses from details_.
    load_active_page();
}

// A row can be current in the cursor and still be filtered out of the window; with present_rows
// set, such a row counts as not shown.
bool nyilvantartas_sql_rules::current_row_shown() const
{
    core::Cursor *c = list();
    if (!c || c->eof() || c->bof())
        return false;
    if (!present_rows)
        return true;
    const std::vector<int> rows = present_rows();
    return std::find(rows.begin(), rows.end(), c->recno()) != rows.end();
}

// Closes the cursors of all pages and not only of the active one, so that no page keeps the data
// of an earlier shipment.
void nyilvantartas_sql_rules::empty_pages()
{
    ca_.close_package();
    ca_.close_invoice_detail();
    ca_.close_table(events_alias);
    ca_.close_table(notices_alias);
    history_.clear();
    map_ = map_view();
}

// Collects everything in a local object and moves it into details_ at the end, so an exception
// halfway leaves the earlier contents whole.
void nyilvantartas_sql_rules::fill_details()
{
    details d;
    auto text = [&](const char *name, const QString &value) { d.texts[QString::fromLatin1(name)] = value; };
    auto tick = [&](const char *name, bool on) { d.ticks[QString::fromLatin1(name)] = on; };
    // Gives empty values when no row is shown, even if the cursor still stands on a filtered row.
    auto col = [&](const char *name) { return row_shown_ ? current(name) : Value(); };

    // The sender block: the separate shipper when there is one, else the customer.
    const bool own_shipper = !empty_key(col("shipper_id"));
    // The prefix selects the set of columns: party("city") reads shipper_city or customer_city.
    const char *p = own_shipper ? "shipper_" : "customer_";
    auto party = [&](const char *c) { return col((QByteArray(p) + c).constData()); };
    text("txtFeladoNev", trimmed(party("name")));
    text("txtFeladoIrsz", trimmed(party("postal_code")));
    text("txtFeladoVaros", trimmed(party("city")));
    text("txtFeladoUtca", trimmed(party("street")));
    text("txtFeladoTelefon", trimmed(party("phone")));
    text("txtFeladoFax", trimmed(party("fax")));
    text("txtFeladoEmail", trimmed(party("email")));
    text("txtFeladoMobil", trimmed(party("mobile_phone")));
    // The order of preference depends on the sender: a separate shipper's own contact comes before
    // the shipment's, while for a customer the shipment's contact comes before the customer's.
    const Value contact = col("contact");
    if (own_shipper)
        text("txtFeladoUgyintezo", trimmed(empty_value(col("shipper_contact")) ? contact : col("shipper_contact")));
    else
        text("txtFeladoUgyintezo", trimmed(empty_value(contact) ? col("customer_contact") : contact));

    text("txtCimzettNev", trimmed(col("consignee_name")));
    text("txtCimzettIrsz", trimmed(col("consignee_postal_code")));
    text("txtCimzettVaros", trimmed(col("consignee_city")));
    text("txtCimzettUtca", trimmed(col("consignee_street")));
    text("txtCimzettTelefon", trimmed(col("consignee_phone")));
    text("txtCimzettFax", trimmed(col("consignee_fax")));
    text("txtCimzettEmail", trimmed(col("consignee_email")));
    text("txtCimzettMobil", trimmed(col("consignee_mobile_phone")));
    text("txtCimzettUgyintezo", trimmed(col("consignee_contact")));

    // Also governs the two invoice lines below, which stay empty unless the consignee bears the
    // cost.
    const bool consignee_pays = col("expense_incuring_consignee").to_bool();
    tick("chkKvFelado", col("expense_incuring_shipper").to_bool());
    tick("chkKvCimzett", consignee_pays);
    tick("chkKvHarmadik", col("expense_incuring_third_party").to_bool());
    tick("chkKvPartner", col("expense_incuring_partner").to_bool());
    text("txtSzamlazasi1", consignee_pays ? trimmed(col("consignee_invoice_1")) : QString());
    text("txtSzamlazasi2", consignee_pays ? trimmed(col("consignee_invoice_2")) : QString());

    text("txtDarabszam", shown(col("shipment_packs")));
    text("txtDarabszamMert", shown(col("shipment_weight_measured_count")));
    text("txtSuly", decimals(col("shipment_weight"), 1));
    text("txtSulyMert", decimals(col("shipment_weight_measured"), 1));
    text("txtTerfogatsuly", decimals(col("shipment_dweight"), 1));
    text("txtTerfogatsulyMert", decimals(col("shipment_dweight_measured"), 1));
    text("txtAruertek", decimals(col("shipment_value"), 0));
    text("txtUtanvet", decimals(col("shipment_pay_at_delivery_amount"), 0));
    // Level 1 alone does not see the fee; its box is left empty, whereas for other levels a NULL
    // fee reads "0".
    d.fee_shown = services::globals().alk_jog != 1;
    text("txtFuvardij", d.fee_shown ? zero_when_empty(col("transportation_cost")) : QString());
    text("txtBizonylatszam", trimmed(col("registration_number")));
    text("txtMeretX", zero_when_empty(col("dimension_x")));
    text("txtMeretY", zero_when_empty(col("dimension_y")));
    text("txtMeretZ", zero_when_empty(col("dimension_z")));
    // The three options exclude each other; a type other than 1, 2 or 3 leaves all of them off.
    const Value type = col("shipment_type_id");
    tick("optKiscsomag", type.to_int(0) == 1);
    tick("optCsomag", type.to_int(0) == 2);
    tick("optRaklapos", type.to_int(0) == 3);
    // With 2 in pallet_eur and 1 in pallet_custom the caption is "Raklapos (2,1)"; for other types
    // it stays unset.
    if (type.to_int(0) == 3)
        d.pallet_caption = QStringLiteral("Raklapos (") + shown(col("pallet_eur")) + u',' + shown(col("pallet_custom")) + u')';

    const std::int64_t service = col("service_id").to_int(0);
    // At most one of the four is ticked, and none when service_id lies outside 1 to 4.
    for (int i = 1; i <= 4; ++i)
        d.ticks[QStringLiteral("optSzolg%1").arg(i)] = service == i;

    for (const option_box &b : option_boxes())
        if (b.column)
            tick(b.name, col(b.column).to_bool());
    // A key of 0 counts as not invoiced, just like NULL. The tooltip shows the key itself.
    const Value invoice = col("invoice_header_id");
    tick("chkSzamlazva", !empty_key(invoice));
    d.tooltips[QStringLiteral("chkSzamlazva")] = invoice.is_null() ? QString() : invoice.to_text();
    // Reads the tick made by the loop over option_boxes() above, so it must stay below that loop.
    d.tooltips[QStringLiteral("chkEmail")] = d.ticked(QStringLiteral("chkEmail")) ? trimmed(col("consignee_email")) : QString();
    text("txtMegjegyzes", trimmed(col("note")));

    text("txtHarmadikNev", trimmed(col("third_party_name")));
    text("txtHarmadikVaros", trimmed(col("third_party_city")));
    text("txtHarmadikUtca", trimmed(col("third_party_street")));

    text("txtFelvevoFutar", trimmed(col("pickup_courier_name")));
    text("txtKiszallitoFutar", trimmed(col("delivery_courier_name")));
    text("txtFelvetelDatuma", date_only(col("pickup_date")));
    text("txtKiszallitasDatuma", date_only(col("delivery_date")));
    text("txtAtvevo", trimmed(col("receiver")));
    text("txtAtvetelDatuma", date_only(col("receiver_date")));
    // Shown with its time, unlike the neighbouring dates, which are cut to the day.
    text("txtAtadva", shown(col("prepared_for_delivery")));
    text("txtAtadvaFutar", trimmed(col("prepared_for_delivery_courier_name")));
    text("txtCsereAtvevo", trimmed(col("delivery_replacement_receiver")));
    text("txtCsereAtvetelDatuma", date_only(col("delivery_replacement_receiver_date")));

    d.ids = QStringLiteral("id: %1, ügyfél id: %2, költségviselő id: %3")
                .arg(col("pickup_id").to_int(0))
                .arg(col("customer_id").to_int(0))
                .arg(col("expense_incuring_partner_id").to_int(0));
    details_ = std::move(d);
}

// ---------------------------------------------------------------- pages 2 to 6

void nyilvantartas_sql_rules::load_active_page()
{
    // Without this test the pages would query for a row that the window does not show.
    if (!row_shown_) {
        empty_pages();
        return;
    }
    // Only the page in view is loaded, which spares queries on each step through the list; after a
    // change of active_page this has to be called again. The first page needs nothing more, as
    // fill_details() has served it.
    switch (active_page) {
    case page::nyilvantartas: break;
    case page::csomagok: load_packages(); break;
    case page::csomagtortenet: history_text(); break;
    case page::szamlatortenet: load_invoice_lines(); break;
    case page::esemenyek: load_events(); break;
    case page::ertesitesek: load_notices(); break;
    case page::terkep: load_map(); break;
    }
}

// Null for pages that have no cursor, and also while the cursor of a page is not open, as with a
// shipment without an invoice.
core::Cursor *nyilvantartas_sql_rules::page_cursor(page p) const
{
    switch (p) {
    case page::csomagok: return ca_.session().find(QStringLiteral("cpackage"));
    case page::szamlatortenet: return ca_.session().find(QStringLiteral("cinvoice_detail"));
    case page::esemenyek: return ca_.session().find(events_alias);
    case page::ertesitesek: return ca_.session().find(notices_alias);
    default: return nullptr;
    }
}

void nyilvantartas_sql_rules::load_packages()
{
    ca_.close_package();
    ca_.open_package(db::filter("where pickup_id = ?", {Value(current_pickup_id())}));
}

void nyilvantartas_sql_rules::load_invoice_lines()
{
    ca_.close_invoice_detail();
    const Value invoice = current("invoice_header_id");
    // With no invoice the cursor simply stays closed; a query with key 0 is avoided.
    if (!empty_key(invoice))
        ca_.open_invoice_detail(db::filter("where invoice_header_id = ?", {Value(invoice.to_int())}));
}

void nyilvantartas_sql_rules::load_events()
{
    ca_.close_table(events_alias);
    ca_.sql_query_to_cursor(events_query, events_alias, {Value(current_pickup_id())});
}

const std::vector<nyilvantartas_sql_rules::column> &nyilvantartas_sql_rules::event_columns()
{
    // The fields repeat the result columns of events_query, with its aliases courier_name and
    // user_name, so a change of the query has to be followed here.
    static const std::vector<column> c = {
        {"tracking_number", "fuvarlevélszám"},
        {"number", "csomag sorszáma"},
        {"description", "scan típus"},
        {"scan_date", "scan dátum"},
        {"weight", "súly"},
        {"shipment_packs", "összes csomagszám"},
        {"courier_name", "futár"},
        {"depot_group", "depó"},
        {"insert_date", "pontos dátum"},
        {"exception_code", "kivételkód"},
        {"phone_call_id", "árufelvételi azonosító"},
        {"user_name", "alkalmazott neve"},
        {"note", "megjegyzés"},
    };
    return c;
}

void nyilvantartas_sql_rules::load_notices()
{
    ca_.close_table(notices_alias);
    ca_.sql_query_to_cursor(notices_query, notices_alias, {Value(current_pickup_id())});
}

// Builds the text from the current row, and with further queries for packages and exceptions where
// needed. The result is also stored in history_, so load_active_page() can ignore the return
// value.
QString nyilvantartas_sql_rules::history_text()
{
    QStringList lines;
    const int id = current_pickup_id();
    const Value packs = current("shipment_packs");
    lines << history_line(QStringLiteral("A küldemény fuvarlevélszáma:"), trimmed(current("tracking_number")));
    lines << history_line(QStringLiteral("Rekord létrehozásának időpontja:"), shown(current("insert_date")));
    lines << history_line(QStringLiteral("Küldeményfelvétel dátuma:"), date_only(current("pickup_date")));
    lines << history_line(QStringLiteral("Csomagok száma:"), QString::number(packs.to_int(0)));
    // For fewer than two packages the shipment's own fields suffice. An unknown (NULL) count takes
    // the other branch, which lists what the package table holds.
    if (!packs.is_null() && packs.to_int() < 2) {
        lines << history_line(QStringLiteral("Központba érkezés időpontja:"), shown(current("arrival_scan")));
        const Value measured = current("shipment_weight_measured");
        lines << history_line(QStringLiteral("Mért súly:"),
                              measured.is_null() ? QString() : decimals(measured, 2).trimmed() + QStringLiteral(" Kg"));
    } else {
        struct arrived {
            std::int64_t number;
            Value scanned, weight;
        };
        std::vector<arrived> packages;
        // The cursor is the same one that the packages page uses and may hold all packages; here
        // it is reopened with a narrower filter.
        ca_.close_package();
        ca_.open_package(db::filter("where pickup_id = ? and last_scan_type = 3", {Value(id)}));
        if (core::Cursor *c = ca_.session().find(QStringLiteral("cpackage"))) {
            const int number = column_of(*c, "number"), scanned = column_of(*c, "last_scan_date"), weight = column_of(*c, "weight");
            for (int recno : c->visible_rows())
                packages.push_back({c->value(recno, number).to_int(0), c->value(recno, scanned), c->value(recno, weight)});
        }
        // The values have been copied into packages, so the cursor can go. load_packages() opens
        // it again in full when its page is shown.
        ca_.close_package();
        // Both lists below use this one order, so times and weights appear in the same sequence of
        // package numbers.
        std::stable_sort(packages.begin(), packages.end(), [](const arrived &a, const arrived &b) { return a.number < b.number; });
        // Pads the number to three digits: package 7 starts its line with "007.: ". The trimmed()
        // below removes the last blank when no value follows.
        auto numbered = [](std::int64_t n) { return QStringLiteral("%1.: ").arg(n, 3, 10, QLatin1Char('0')); };
        lines << history_line(QStringLiteral("Csomagok központba érkezésének időpontjai:"));
        for (const arrived &a : packages)
            lines << history_item((numbered(a.number) + shown(a.scanned)).trimmed());
        lines << history_line(QStringLiteral("Mért súlyok:"));
        for (const arrived &a : packages)
            lines << history_item(
                (numbered(a.number) + (a.weight.is_null() ? QString() : padded_weight(a.weight) + QStringLiteral(" Kg"))).trimmed());
    }
    if (current("delivery_replacement_shipment").to_bool()) {
        lines << history_line(QStringLiteral("Cserecsomag megbízó által átvéve:"),
                              joined({shown(current("delivery_replacement_receiver_date")),
                                      trimmed(current("delivery_replacement_receiver"))}));
        lines << history_line(QStringLiteral("Cserecsomag visszaküldéshez futár kérése:"),
                              date_only(current("delivery_replacement_reverse_shipment_date")));
    }
    lines << history_line(QStringLiteral("Tervezett kiszállítás dátuma:"), date_only(current("delivery_date")));
    lines << history_line(QStringLiteral("Futárnak átadás időpontja:"), date_only(current("prepared_for_delivery")));
    // Spares the query for shipments where no last exception is noted.
    if (!current("exception_last").is_null()) {
        struct exception_row {
            Value at;
            std::int64_t id;
            QString code, notes;
        };
        std::vector<exception_row> exceptions;
        ca_.close_exception();
        ca_.open_exception(db::filter("where pickup_id = ?", {Value(id)}));
        if (core::Cursor *c = ca_.session().find(QStringLiteral("cException"))) {
            const int at = column_of(*c, "exception_date"), key = column_of(*c, "exception_id"), code = column_of(*c, "exception_code"),
                      notes = column_of(*c, "notes");
            for (int recno : c->visible_rows())
                exceptions.push_back({c->value(recno, at), c->value(recno, key).to_int(0), trimmed(c->value(recno, code)),
                                      trimmed(c->value(recno, notes))});
        }
        ca_.close_exception();
        // By time, and by exception_id where the times are equal, so the order does not depend on
        // how the server returned the rows.
        std::stable_sort(exceptions.begin(), exceptions.end(), [](const exception_row &a, const exception_row &b) {
            const auto order = a.at.compare(b.at);
            return order != 0 ? order < 0 : a.id < b.id;
        });
        lines << history_line(QStringLiteral("Kivételek:"));
        for (const exception_row &e : exceptions)
            lines << history_item(shown(e.at) + QStringLiteral(": ") + e.code +
                                  (e.notes.isEmpty() ? QString() : QStringLiteral(" (") + e.notes + u')'));
    }
    lines << history_line(QStringLiteral("Ügyfélnek kézbesítve:"), joined({shown(current("receiver_date")), trimmed(current("receiver"))}));
    history_ = lines.join(QStringLiteral("\r\n"));
    return history_;
}

// ---------------------------------------------------------------- page 7

QString nyilvantartas_sql_rules::map_file(const char *name)
{
    // The path is the same for every shipment, so a window cannot tell a new picture from the old
    // one by its name.
    return QDir::temp().filePath(QString::fromLatin1(name));
}

// Reads the boxes and not the cursor, so it needs a fill_details() first and follows its choice
// between shipper and customer. The form is "1051 Budapest, Fő utca 1.".
QString nyilvantartas_sql_rules::sender_address() const
{
    return details_.text(QStringLiteral("txtFeladoIrsz")) + u' ' + details_.text(QStringLiteral("txtFeladoVaros")) +
           QStringLiteral(", ") + details_.text(QStringLiteral("txtFeladoUtca"));
}

QString nyilvantartas_sql_rules::consignee_address() const
{
    return details_.text(QStringLiteral("txtCimzettIrsz")) + u' ' + details_.text(QStringLiteral("txtCimzettVaros")) +
           QStringLiteral(", ") + details_.text(QStringLiteral("txtCimzettUtca"));
}

// Geocodes the sender, then the consignee, and puts coordinates, pictures and the distance into
// map_. The geocoder is shared and is left holding both addresses, which lekerdez() needs later.
void nyilvantartas_sql_rules::load_map()
{
    services::geocoding_class &g = services::ogeocode();
    g.ResetValues();
    map_ = map_view();
    const QString sender = sender_address(), consignee = consignee_address();
    map_.sender_tooltip = sender;
    // A first text in case the geocoding brings no result; formazott_cim replaces it on success.
    map_.sender = services::cutils::ToASCII(sender);
    map_.consignee_tooltip = consignee;
    map_.consignee = services::cutils::ToASCII(consignee);
    g.cim = sender;
    g.cim2 = consignee;
    try {
        if (g.Geocode()) {
            map_.sender_coordinates = g.lat.to_text() + QStringLiteral(", ") + g.lng.to_text();
            map_.sender = g.formazott_cim;
            // The second Geocode() writes lat and lng again, so the sender's point is put aside
            // first for the distance.
            g.lat2 = g.lat;
            g.lng2 = g.lng;
            const QString file = map_file("felado.png");
            // The picture is accepted only if the call succeeded and the file is really there;
            // otherwise the path stays empty.
            if (g.GetStaticMap(file, 360, 288) && QFile::exists(file))
                map_.sender_picture = file;
        }
        g.cim = consignee;
        if (g.Geocode()) {
            map_.consignee_coordinates = g.lat.to_text() + QStringLiteral(", ") + g.lng.to_text();
            map_.consignee = g.formazott_cim;
            const QString file = map_file("cimzett.png");
            if (g.GetStaticMap(file, 360, 288) && QFile::exists(file))
                map_.consignee_picture = file;
        }
        map_.straight_distance =
            shown(Value(core::Decimal::from_double(g.GetDistanceByCoordinates(), 2))) + QStringLiteral(" km");
        // cim held the consignee for the second geocoding; the sender is put back so that a later
        // road distance starts from there.
        g.cim = sender;
    } catch (const std::exception &) {
        // A failing step ends the filling; what was filled stays.
    }
}

// Asks for the road distance between the addresses left in the shared geocoder, so load_map() must
// have run before. If the request fails, the two texts stay as they were.
void nyilvantartas_sql_rules::lekerdez()
{
    services::geocoding_class &g = services::ogeocode();
    if (g.distancematrix()) {
        map_.road_distance = g.tavolsag;
        map_.time = g.ido;
    }
}

void nyilvantartas_sql_rules::geocode_sender_again(const QString &typed)
{
    services::geocoding_class &g = services::ogeocode();
    // The road distance still asks for the consignee after the new geocoding.
    const QString consignee = g.cim2;
    // cim2 was saved above and is put back below, so the reset cannot take the consignee away.
    g.ResetValues();
    g.cim = services::cutils::ToASCII(typed.trimmed());
    g.cim2 = consignee;
    if (!g.Geocode())
        return;
    map_.sender_coordinates = g.lat.to_text() + QStringLiteral(", ") + g.lng.to_text();
    map_.sender = g.formazott_cim;
    const QString file = map_file("felado.png");
    // Set to an empty path on failure, because map_ is not renewed here and would otherwise pair
    // the old picture with the new address.
    map_.sender_picture = g.GetStaticMap(file, 360, 288) && QFile::exists(file) ? file : QString();
}

// ---------------------------------------------------------------- "Adatszerkesztés"

void nyilvantartas_sql_rules::adatszerkesztes()
{
    const int id = current_pickup_id();
    if (!id || view_ == view::deleted)
        return;
    // Both flags are read from the list row now, before the form and the reload can change what is
    // current.
    const bool tiltas = current("visszaru_felveteli_tiltas").to_bool();
    const bool kp = current("payment_type").to_int(0) == 1;
    ca_.close_pickup();
    // The shipment is read afresh by its key, since the list may be older than the state on the
    // server.
    ca_.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
    core::Cursor *row = ca_.session().find(QStringLiteral("cPickup"));
    if (!row || row->count() == 0) {
        ca_.close_pickup();
        platform::current_messages().warning(QStringLiteral("HIBA"),
                                             QStringLiteral("A küldemény már nem található a szerveren, a lista frissül."));
        // The id is normally missing from the new list as well, in which case reload() settles on
        // the first row.
        reload(id);
        return;
    }
    row->go_top();
    if (open_waybill_form)
        open_waybill_form(false, tiltas, kp);
    ca_.close_pickup();
    // Done whether or not anything was saved, as the form reports nothing back; the id keeps the
    // user on the same shipment.
    reload(id);
}

} // namespace waybills
