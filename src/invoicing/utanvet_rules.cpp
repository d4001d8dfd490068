/*
 * Keeps one session cursor of delivered cash-on-delivery shipments and runs the screen's work on
 * it: colours, filter, printing, marking and closing. load() fills the cursor from pickups, and
 * the later methods find it again by name, so they depend on a successful load(). Marks are
 * written to the pickup table first and copied into the cursor only when a row was really changed.
 * Closing takes two steps: lookup() remembers a row in found_, and save_acceptance() uses it up.
 * Outcomes reach the form through message boxes, the status text and the optional callbacks.
 */
#include "invoicing/utanvet_rules.h"

#include "db/error.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "ui/report/report_output.h"

#include <QDir>

namespace invoicing {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

// The cursor is created, found and closed under this name, and the layouts get it as their alias,
// so all of these must keep using the one constant.
const QString utanvet_rules::list_name = QStringLiteral("cPay_at_delivery");

namespace {

const QString hiba = QStringLiteral("HIBA");

// The spellings colletion, tranfer and acception are the real field names. The same strings stand
// in the SQL and in the calls that read and set columns, so a correction in one place alone would
// break the match.
const core::Schema &list_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "pay_at_delivery_selected L, customer_name V(100), consignee_name V(100), pickup_date T, tracking_number V(20), "
        "shipment_pay_at_delivery_amount N(10,2), pay_at_delivery_collected L, pay_at_delivery_colletion_date T, "
        "pay_at_delivery_collected_amount N(10,2), pay_at_delivery_money_transfered L, pay_at_delivery_money_tranfer_date T, "
        "pay_at_delivery_money_accepted L, pay_at_delivery_money_acception_date T, pickup_id I, shipper_name V(100), "
        "pay_at_delivery_mode_id I, bank_name V(50), bank_account_number V(30)"));
    return s;
}

// The delivered COD shipments whose acceptance is not recorded.
const QString list_where = QStringLiteral(
    " FROM pickups WHERE COALESCE(delivery_pay_at_delivery, 0) = 1 AND pay_at_delivery_money_acception_date IS NULL "
    "AND TRIM(COALESCE(receiver, '')) <> ''");

// The list's columns of the schema that it does not load for every row.
std::vector<int> left_out_columns()
{
    const core::Schema &s = list_schema();
    const std::vector<QString> &loaded = utanvet_rules::list_columns();
    std::vector<int> out;
    // The schema has 18 columns and list_columns() names 15 of them, so this gives the indexes 14,
    // 16 and 17: shipper_name, bank_name and bank_account_number. A column added only to the
    // schema lands here by itself and is then read row by row.
    for (int i = 0; i < s.size(); ++i)
        if (std::find(loaded.begin(), loaded.end(), s.at(i).name) == loaded.end())
            out.push_back(i);
    return out;
}

// The names go into the statement without quoting, so only fixed names from the schema or the grid
// table belong here.
QString names_of(const std::vector<QString> &names)
{
    QStringList out;
    for (const QString &n : names)
        out << n;
    return out.join(QStringLiteral(", "));
}

// One row's columns that the list left out, read by its key (one statement,
// kept prepared by the connection); as the list loads them, each conformed to its column.
void fill_by_key(services::catables &ca, core::Cursor &c, int recno)
{
    // Both statics are built once, and the SELECT names its columns in the order of left_out. The
    // copy loop below pairs them by position, so the two must not be built from different lists.
    static const std::vector<int> left_out = left_out_columns();
    static const QString sql = [] {
        std::vector<QString> names;
        for (int i : left_out)
            names.push_back(list_schema().at(i).name);
        return QStringLiteral("SELECT ") + names_of(names) + QStringLiteral(" FROM pickups WHERE pickup_id = ?");
    }();
    const Value key = c.value(recno, c.column_index(QStringLiteral("pickup_id")));
    // Without a key there is nothing to ask for, and the left-out columns stay empty.
    if (key.is_null())
        return;
    db::result_set r;
    try {
        r = ca.connection().query(sql, {key});
    } catch (const db::error &e) {
        // The row's loaded columns stand; the others stay empty.
        current_messages().box(icon::warning, hiba, QString::fromUtf8("A küldemény adatai nem olvashatók.\n") + e.message());
        return;
    }
    // The shipment may have been removed since the list was loaded; its row then keeps what it
    // has.
    if (r.rows.empty())
        return;
    const core::Schema &s = c.schema();
    // Result column i belongs to schema index left_out[i]: the second one, bank_name, goes to
    // index 16. The double bound stops at the shorter of the two lists.
    for (size_t i = 0; i < left_out.size() && i < r.rows.front().size(); ++i) {
        const core::column &col = s.at(left_out[i]);
        c.set_loaded_value(recno, left_out[i], core::conform(r.rows.front()[i], col.type, col.name));
    }
}

// Flag and date are one statement, so no workstation ever leaves a mark without its moment.
const QString sent_back_sql = QStringLiteral(
    "UPDATE pickup SET pay_at_delivery_money_transfered = 1, pay_at_delivery_money_tranfer_date = ? WHERE pickup_id = ?");
// Takes three parameters in this order: the sent-back moment, the acceptance moment, the key.
// marked_update() passes the same moment twice.
const QString sent_back_and_accepted_sql = QStringLiteral(
    "UPDATE pickup SET pay_at_delivery_money_transfered = 1, pay_at_delivery_money_tranfer_date = ?, "
    "pay_at_delivery_money_accepted = 1, pay_at_delivery_money_acception_date = ? WHERE pickup_id = ?");
// Leaves the sent-back fields alone, because lookup() lets a shipment through to saving only when
// its sent-back flag is already set.
const QString accepted_sql = QStringLiteral(
    "UPDATE pickup SET pay_at_delivery_money_accepted = 1, pay_at_delivery_money_acception_date = ? WHERE pickup_id = ?");
// The condition is that of the list without the test on the acceptance date, so it also reaches
// accepted shipments, which load() does not fetch. Rows already collected get their date and
// amount set again from the delivery data.
const QString repair_sql = QStringLiteral(
    "UPDATE pickup SET pay_at_delivery_collected = 1, pay_at_delivery_colletion_date = receiver_date, "
    "pay_at_delivery_collected_amount = shipment_pay_at_delivery_amount "
    "WHERE COALESCE(delivery_pay_at_delivery, 0) = 1 AND TRIM(COALESCE(receiver, '')) <> ''");

// A mark that was never set can be NULL in the table; it counts as not set.
bool flag(const Value &v)
{
    return !v.is_null() && v.to_bool();
}

// One row's update; the number of rows it changed, -1 after the facade-like box.
long long run_update(services::catables &ca, const QString &sql, const std::vector<Value> &params)
{
    try {
        // Each call is a transaction of its own, so in a walk over many rows one failed update
        // does not undo the earlier ones. A result of 0 means that no row was changed; the callers
        // treat it as a failure, just like -1.
        return db::in_transaction(ca.connection(), [&] { return ca.connection().execute(sql, params).rows_affected; });
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("execute_sql_command HIBA"), QStringLiteral("Hiba történt!\n") + e.message());
        return -1;
    }
}

} // namespace

// Only a reference to ca is kept, so it must outlive this object. Nothing is loaded here; list()
// gives no cursor of this object's making until load() has run.
utanvet_rules::utanvet_rules(services::catables &ca, QString reports_folder) : ca_(ca), reports_(std::move(reports_folder))
{
    if (reports_.isEmpty())
        reports_ = QDir(services::globals().home).filePath(QStringLiteral("reports"));
}

utanvet_rules::~utanvet_rules() = default;

bool utanvet_rules::may_open()
{
    // Level 1 is refused and level 2 passes. The message is shown here, so the caller only has to
    // stop on false.
    if (services::globals().alk_jog <= 1) {
        current_messages().box(icon::warning, QString(), QString::fromUtf8("Ehhez nincs jogosultsága!"));
        return false;
    }
    return true;
}

// Searched by name at each call instead of being held as a pointer, so a cursor closed by load(),
// repair() or close() is not used by mistake. row_colours() and marked_update() do not test the
// result and need a loaded list.
core::Cursor *utanvet_rules::list() const
{
    return ca_.session().find(list_name);
}

// The text is stored before the callback runs, so a handler that calls status() already gets the
// new one.
void utanvet_rules::set_status(const QString &text)
{
    status_ = text;
    if (status_changed)
        status_changed(text);
}

QString utanvet_rules::status() const
{
    return status_;
}

void utanvet_rules::notify()
{
    if (changed)
        changed();
}

// This table also decides what is loaded: list_columns() takes its fields from here, and load()
// puts them into the SELECT. A new entry therefore needs a column of the same name in
// list_schema() and in pickups. Only the tick column is editable.
const std::vector<utanvet_rules::column> &utanvet_rules::grid_columns()
{
    static const std::vector<column> c = {
        {"pay_at_delivery_selected", "Kijelölve", true},
        {"customer_name", "Feladó"},
        {"consignee_name", "Címzett"},
        {"pickup_date", "Felv.d."},
        {"tracking_number", "Fuvarlevélszám"},
        {"shipment_pay_at_delivery_amount", "Utánvét ö."},
        {"pay_at_delivery_collected", "Beszedve"},
        {"pay_at_delivery_colletion_date", "Besz.d"},
        {"pay_at_delivery_collected_amount", "Beszedett ö."},
        {"pay_at_delivery_money_transfered", "Visszaküldve"},
        {"pay_at_delivery_money_tranfer_date", "Vissz.d."},
        {"pay_at_delivery_money_accepted", "Ügyfél átv."},
        {"pay_at_delivery_money_acception_date", "Ü.átv.d."},
        {"pickup_id", "ID"},
    };
    return c;
}

const std::vector<QString> &utanvet_rules::list_columns()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const column &c : grid_columns())
            out.push_back(QString::fromLatin1(c.field));
        // The return mode has no grid column, yet filter_passes() and marked_update() read it for
        // row after row. Loading it with the list spares a query by key for each of them.
        out.push_back(QStringLiteral("pay_at_delivery_mode_id"));
        return out;
    }();
    return names;
}

bool utanvet_rules::load()
{
    current_messages().passing(QString::fromUtf8("Utánvétes küldemények letöltése..."));
    // A reload replaces the former list, so row numbers taken before it no longer hold.
    ca_.session().close(list_name);
    core::Cursor &c = ca_.session().create(list_name, list_schema());
    // Set before the rows arrive. The lambda binds the services object itself, not this one, so it
    // does not depend on the lifetime of utanvet_rules.
    c.set_row_filler(left_out_columns(), [&ca = ca_](core::Cursor &cur, int recno) { fill_by_key(ca, cur, recno); });
    // Straight into the list's columns, each conformed to its type.
    if (!ca_.sql_query_to_cursor(QStringLiteral("SELECT ") + names_of(list_columns()) + list_where, c)) {
        // The half-made cursor is dropped, so that list() reports no list instead of an empty one.
        ca_.session().close(list_name);
        current_messages().passing(QString());
        current_messages().box(icon::warning, QString(), QString::fromUtf8("A letöltés nem sikerült!"));
        return false;
    }
    current_messages().passing(QString::fromUtf8("Indexelés..."));
    // The three orders have separate uses: trno for the seek in lookup(), felado for the printed
    // lists, alap for the screen. Methods that switch to another order set alap again before they
    // return.
    c.add_tag({QStringLiteral("trno"), core::key::column(QStringLiteral("tracking_number"))});
    c.add_tag({QStringLiteral("felado"), core::key::column(QStringLiteral("customer_name"))});
    const int picked = c.column_index(QStringLiteral("pickup_date"));
    const int sender = c.column_index(QStringLiteral("customer_name"));
    const int number = c.column_index(QStringLiteral("tracking_number"));
    // A shipment of 5 March 2024 from "Kiss Kft" gets the key "20240305", then "Kiss Kft" with 12
    // spaces, then its waybill number. The fixed widths keep the parts aligned, so date decides
    // first, then sender, then number.
    c.add_tag({QStringLiteral("alap"), [picked, sender, number](const core::row_view &r) {
                   // yyyymmdd, the sender's first 20 characters, the waybill number
                   const Value d = r[picked];
                   // Eight spaces stand for a missing date; a space sorts before the digits, so
                   // such rows come ahead of the dated ones.
                   QString key(8, u' ');
                   if (!d.is_null()) {
                       const QDate day = d.as_datetime().date();
                       int n = day.year() * 10000 + day.month() * 100 + day.day();
                       // Fills the digits from the right: for 20240305 position 7 gets 5, position
                       // 6 gets 0, and so on up to the first digit of the year.
                       for (int i = 7; i >= 0; --i, n /= 10)
                           key[i] = QChar(u'0' + n % 10);
                   }
                   key += core::left_characters(r[sender].to_text(), 20).leftJustified(20, u' ');
                   key += r[number].to_text().trimmed();
                   return Value(key);
               }});
    c.set_order(QStringLiteral("alap"));
    c.go_top();
    current_messages().passing(QString());
    // A row number found in the former list means nothing in the new one, so a save needs a new
    // lookup.
    found_ = -1;
    set_status(QString::number(c.count()) + QStringLiteral(" rekord."));
    notify();
    return true;
}

// Ages 0 and 1 are white, 2 and 3 yellow, 4 and 5 orange. The rest is dark red: 6 days or more, a
// missing date, and a pickup date after today, whose age is negative.
utanvet_rules::colours utanvet_rules::age_colours(const Value &pickup_date, const QDate &today)
{
    const colours dark_red{QColor(200, 0, 0), QColor(255, 255, 255)};
    if (pickup_date.is_null())
        return dark_red;
    // Only the calendar day counts: a pickup at 23:50 yesterday is one day old from midnight on.
    const QDate day = pickup_date.type() == Value::kind::date ? pickup_date.as_date() : pickup_date.as_datetime().date();
    const qint64 age = day.daysTo(today);
    if (age == 0 || age == 1)
        return {QColor(255, 255, 255), QColor(0, 0, 0)};
    if (age == 2 || age == 3)
        return {QColor(255, 255, 128), QColor(0, 0, 0)};
    if (age == 4 || age == 5)
        return {QColor(255, 128, 0), QColor(0, 0, 0)};
    return dark_red;
}

utanvet_rules::colours utanvet_rules::row_colours(int recno) const
{
    const core::Cursor *c = list();
    return age_colours(c->value(recno, c->column_index(QStringLiteral("pickup_date"))), services::globals().today());
}

// The conditions are joined by "and", and an empty box sets no condition. Without a list no row
// passes.
bool utanvet_rules::filter_passes(int recno) const
{
    const core::Cursor *c = list();
    if (!c)
        return false;
    auto field = [c, recno](const char *name) { return c->value(recno, c->column_index(QString::fromLatin1(name))); };
    if (mode_filter) {
        const Value m = field("pay_at_delivery_mode_id");
        // A row without a return mode fails whichever mode is chosen, although marked_update()
        // handles it like mode 1.
        if (m.is_null() || m.to_int() != mode)
            return false;
    }
    const QString number = tracking_filter.trimmed();
    // Only the row's text is turned to upper case here, so the filter must already hold upper
    // case, as filter_text() gives it. The match may be anywhere: "123" finds "AB1234".
    if (!number.isEmpty() && !field("tracking_number").to_text().toUpper().contains(number))
        return false;
    const QString sender = sender_filter.trimmed();
    if (!sender.isEmpty() && !field("customer_name").to_text().toUpper().contains(sender))
        return false;
    return true;
}

// Does not notify; the callers do that afterwards, so the grid is redrawn once with the final
// state. The chosen mode is kept, only its switch goes off.
void utanvet_rules::lift_filter()
{
    mode_filter = false;
    tracking_filter.clear();
    sender_filter.clear();
}

// Rows go out in the cursor's current order, so the caller sets the order first. True means
// printed and nothing else: a print that neither failed nor was completed gives false without a
// box.
bool utanvet_rules::run_layout(const QString &name, const std::function<bool(const core::row_view &)> &filter)
{
    namespace report = platform::report;
    report::report_data data;
    data.rows = list();
    data.alias = list_name;
    data.filter = filter;
    data.vars = ui::report::program_variables();
    try {
        const report::document doc = report::run_report(reports_, name, data);
        const report::print_result r = ui::report::output().print(doc, report::print_mode::printer_dialog);
        if (r.failed()) {
            current_messages().box(icon::warning, hiba, QString::fromUtf8("A nyomtatás nem sikerült.\n") + r.error);
            return false;
        }
        return r.state == report::print_result::status::printed;
    } catch (const report::report_error &e) {
        current_messages().box(icon::warning, hiba, QString::fromUtf8("A lista nem nyomtatható.\n") + e.message());
        return false;
    }
}

bool utanvet_rules::marked_update(int recno, const QDateTime &t0)
{
    core::Cursor &c = *list();
    const Value mode_id = c.value(recno, c.column_index(QStringLiteral("pay_at_delivery_mode_id")));
    // With mode 1, or none, sending back also counts as acceptance, and both marks are made at
    // once. In other modes the shipment stays open until lookup() and save_acceptance() close it.
    const bool accept = mode_id.is_null() || mode_id.to_int() == 1;
    const Value key = c.value(recno, c.column_index(QStringLiteral("pickup_id")));
    const long long n = accept ? run_update(ca_, sent_back_and_accepted_sql, {Value(t0), Value(t0), key})
                               : run_update(ca_, sent_back_sql, {Value(t0), key});
    // The cursor is left as it was, tick included, so the row can be tried again and the list does
    // not show a mark that the table lacks.
    if (n <= 0)
        return false;
    c.go_to(recno);
    c.set(QStringLiteral("pay_at_delivery_money_transfered"), Value(true));
    c.set(QStringLiteral("pay_at_delivery_money_tranfer_date"), Value(t0));
    if (accept) {
        c.set(QStringLiteral("pay_at_delivery_money_accepted"), Value(true));
        c.set(QStringLiteral("pay_at_delivery_money_acception_date"), Value(t0));
    }
    // Unticked once done, so the next printing does not take the row again.
    c.set(QStringLiteral("pay_at_delivery_selected"), Value(false));
    c.accept(recno);
    return true;
}

bool utanvet_rules::print_receipts(const QDate &day)
{
    core::Cursor *c = list();
    if (!c)
        return false;
    auto &g = services::globals();
    // Sent-back marks carry midnight of the chosen day. print_summary() looks for exactly this
    // moment, so a time of day stored here would make the rows vanish from the summary.
    const QDateTime t0 = core::wall_clock(day, QTime(0, 0));
    const int selected = c->column_index(QStringLiteral("pay_at_delivery_selected"));
    const int collected = c->column_index(QStringLiteral("pay_at_delivery_collected"));
    const int accepted = c->column_index(QStringLiteral("pay_at_delivery_money_accepted"));
    g.from_date = day;
    // From here on each return goes through finish(), which puts back the order, the global date,
    // the status and the filter whatever the outcome.
    auto finish = [&](bool result) {
        // Receipt printing leaves the list unfiltered; the boxes filter again at their next change.
        lift_filter();
        c->set_order(QStringLiteral("alap"));
        g.from_date = QDate();
        set_status(QString::number(c->count()) + QStringLiteral(" rekord."));
        notify();
        return result;
    };

    // Every ticked row counts here, also those the filter hides.
    set_status(QString::fromUtf8("Ellenőrzés..."));
    const std::vector<int> rows = c->visible_rows();
    int uncollected = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (flag(c->value(rows[i], selected)) && !flag(c->value(rows[i], collected)))
            ++uncollected;
        if (progress)
            progress(static_cast<int>(i + 1), static_cast<int>(rows.size()));
    }
    // A single uncollected row stops the whole run before anything is printed or marked.
    if (uncollected > 0) {
        current_messages().box(icon::warning, hiba,
                               QString::fromUtf8("Olyan tételeket is kijelöltél, amelyeknél még nem lett beszedve az utánvét összege!"));
        return finish(false);
    }

    c->set_order(QStringLiteral("felado"));
    // The accepted flag is tested because rows closed by save_acceptance() stay in the list until
    // the next load.
    auto to_print = [=](const core::row_view &r) { return flag(r[selected]) && !flag(r[accepted]); };
    bool any = false;
    for (int recno : c->visible_rows())
        any = any || to_print(core::row_view(*c, recno));
    // Checked before printing, so that the printer dialog does not come up for an empty receipt.
    if (!any) {
        current_messages().box(icon::warning, QString(), QString::fromUtf8("Nincs kijelölt rekord!"));
        return finish(false);
    }
    // Two copies; marking follows only what reached the printer.
    for (int copy = 0; copy < 2; ++copy)
        if (!run_layout(QStringLiteral("atveteli_elismerveny"), to_print))
            return finish(false);
    // On No the ticks remain and nothing is stored, so the same receipts can be printed again.
    if (!current_messages().ask(QStringLiteral("Fontos"),
                                QString::fromUtf8("A nyomtatás sikeresen befejeződött, beállíthatom a visszaküldve állapotot?")))
        return finish(false);

    c->set_order(QStringLiteral("alap"));
    // The row numbers are taken before the first mark, so moving the cursor and changing its rows
    // does not disturb the walk.
    const std::vector<int> walk = c->visible_rows();
    const int number = c->column_index(QStringLiteral("tracking_number"));
    QStringList failed;
    int done = 0;
    int marked = 0;
    for (int recno : walk) {
        if (flag(c->value(recno, selected))) {
            if (marked_update(recno, t0))
                ++marked;
            else
                failed << c->value(recno, number).to_text().trimmed();
        }
        if (progress)
            progress(++done, static_cast<int>(walk.size()));
    }
    if (!failed.isEmpty())
        current_messages().box(icon::warning, QString(),
                               QString::fromUtf8("Nem sikerült %1 rekord mentése!\n").arg(failed.size()) + failed.join(u'\n'));
    // One success is enough for true: with 5 ticked rows and 2 failures the box lists 2 waybill
    // numbers and the result is still true.
    return finish(marked > 0);
}

void utanvet_rules::print_summary(const QDate &day)
{
    core::Cursor *c = list();
    if (!c)
        return;
    auto &g = services::globals();
    // These two globals keep the day after the printing, unlike from_date, which print_receipts()
    // clears.
    g.dtol = day;
    g.fromdate = day;
    const QDateTime t0 = core::wall_clock(day, QTime(0, 0));
    const int sent = c->column_index(QStringLiteral("pay_at_delivery_money_tranfer_date"));
    c->set_order(QStringLiteral("felado"));
    run_layout(QStringLiteral("utanveteles_lista_osszesitett"), [this, sent, t0](const core::row_view &r) {
        const Value &v = r[sent];
        // The moment must equal midnight of the day, as print_receipts() stores it. The screen's
        // filter applies too and is left in force afterwards.
        return !v.is_null() && v.as_datetime() == t0 && filter_passes(r.row());
    });
    c->set_order(QStringLiteral("alap"));
    notify();
}

bool utanvet_rules::lookup(const QString &typed)
{
    // Cleared first, so that each early return below leaves can_save() false, even if an earlier
    // lookup had succeeded.
    found_ = -1;
    core::Cursor *c = list();
    const QString number = typed.trimmed();
    if (!c)
        return false;
    if (const QString why = services::text_refusal(QString::fromUtf8("Fuvarlevélszám"), number, QStringLiteral("pickup"),
                                                   QStringLiteral("tracking_number"));
        !why.isEmpty()) {
        current_messages().box(icon::warning, hiba, why);
        return false;
    }
    // Seeking moves the cursor, so the current row is kept and restored when the number is
    // unknown.
    const int keep = c->recno();
    c->set_order(QStringLiteral("trno"));
    // An empty number is not sought and ends in the box for unknown numbers.
    const bool hit = !number.isEmpty() && c->seek(Value(number));
    const int recno = hit ? c->recno() : -1;
    c->set_order(QStringLiteral("alap"));
    if (!hit) {
        if (keep >= 0)
            c->go_to(keep);
        current_messages().box(icon::warning, hiba, QString::fromUtf8("Ismeretlen fuvarlevélszám!!!"));
        notify();
        return false;
    }
    // The cursor stays on the shipment even if one of the next two checks refuses it, so the user
    // sees which row the message is about.
    c->go_to(recno);
    notify();
    if (!flag(c->get(QStringLiteral("pay_at_delivery_collected")))) {
        current_messages().box(icon::warning, hiba, QString::fromUtf8("Az utánvét összege még nem érkezett be!"));
        return false;
    }
    if (!flag(c->get(QStringLiteral("pay_at_delivery_money_transfered")))) {
        current_messages().box(icon::warning, QString(),
                               QString::fromUtf8("Az utánvét összege még nem lett visszaküldve a feladónak!"));
        return false;
    }
    // Set only when the money has both come in and been sent back; this is what allows
    // save_acceptance() to run.
    found_ = recno;
    found_number_ = number;
    return true;
}

QDateTime utanvet_rules::proposed_acceptance() const
{
    return core::wall_clock(ca_.ElozoMunkanap(services::globals().today()), QTime(12, 0));
}

bool utanvet_rules::save_acceptance(const QDateTime &when)
{
    core::Cursor *c = list();
    if (!c || found_ < 0)
        return false;
    const int recno = found_;
    // Used up before the update, so one lookup allows one attempt; after a failure the number must
    // be looked up again.
    found_ = -1;
    const Value key = c->value(recno, c->column_index(QStringLiteral("pickup_id")));
    // An invalid moment counts as 0 changed rows, which leads to the failure box without touching
    // the table.
    const long long n = when.isValid() ? run_update(ca_, accepted_sql, {Value(when), key}) : 0;
    if (n <= 0) {
        current_messages().box(icon::warning, hiba, QString::fromUtf8("Az adatokat nem sikerült tárolni!"));
        notify();
        return false;
    }
    c->go_to(recno);
    c->set(QStringLiteral("pay_at_delivery_money_accepted"), Value(true));
    c->set(QStringLiteral("pay_at_delivery_money_acception_date"), Value(when));
    c->accept(recno);
    set_status(found_number_ + QStringLiteral(" sikeresen lezárva."));
    notify();
    return true;
}

bool utanvet_rules::repair()
{
    ca_.execute_sql_command(repair_sql);
    ca_.session().close(list_name);
    // Lifted before load(), because load() notifies at its end and the grid should then show the
    // new rows unfiltered.
    lift_filter();
    return load();
}

void utanvet_rules::close()
{
    ca_.session().close(list_name);
}

} // namespace invoicing
