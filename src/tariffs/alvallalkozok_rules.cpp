/*
 * Does the data work of the daily cost sheet. The current record of the subcontractor cursor is
 * the shared state: the selected id and the two fees are read from it, and the cost rows are
 * loaded for it by load_costs(). A change of subcontractor or filter therefore moves the cursor or
 * sets a flag and then reloads, with before_reload and after_reload around the exchange.
 * Calculation and export both hand the fee work to fee_ and put a single day's total into the
 * current cost row. open() has to come before the other calls.
 */
#include "tariffs/alvallalkozok_rules.h"

#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/globals.h"
#include "tariffs/subcontractor_common.h"

namespace tariffs {

using core::Decimal;
using core::Value;
using platform::current_messages;

namespace {

const QString hiba = QStringLiteral("HIBA");
// The amounts that sum_text() adds up for a cost row; a column left out here is missing from the
// total.
const char *const amount_columns[] = {"area_cost",     "network_cost",  "courier_daily_cost", "courier_performance_based_cost",
                                      "extra_cost_1",  "extra_cost_2",  "extra_cost_3",       "extra_cost_4"};

QString trimmed_name(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

} // namespace

// The callbacks of fee_ are passed on through lambdas that look at this object's own callbacks
// when they are called. The form can therefore set them after construction, and one that is not
// set is skipped.
alvallalkozok_rules::alvallalkozok_rules(services::catables &ca) : ca_(ca), fee_(ca)
{
    fee_.status = [this](const QString &text) { tell_status(text); };
    fee_.show_failures = [this](const QString &title, core::Cursor &rows) {
        if (show_failures)
            show_failures(title, rows);
    };
}

alvallalkozok_rules::~alvallalkozok_rules() = default;

bool alvallalkozok_rules::access_allowed()
{
    return level_allowed(2, QStringLiteral("Ehhez nincs jogosultsága!"));
}

// The cursor is ordered and put on its first record before load_costs(), which loads the costs of
// the current record. The export interval starts as the month so far: on 17 March it runs from 1
// March to 17 March.
void alvallalkozok_rules::open()
{
    ca_.open_subcontractor();
    watch_writes(QStringLiteral("subcontractor"));
    if (core::Cursor *c = subcontractors()) {
        c->set_order(QStringLiteral("name"));
        c->go_top();
    }
    const QDate today = services::globals().today();
    fromdate = QDate(today.year(), today.month(), 1);
    untildate = today;
    load_costs();
}

void alvallalkozok_rules::close()
{
    if (before_reload)
        before_reload();
    ca_.close_subcontractor_cost();
    ca_.close_subcontractor();
}

core::Cursor *alvallalkozok_rules::subcontractors() const
{
    return ca_.session().find(QStringLiteral("cSubcontractor"));
}

core::Cursor *alvallalkozok_rules::costs() const
{
    return ca_.session().find(QStringLiteral("cSubcontractor_cost"));
}

// A negative record number means there is no current record; the result is then null, and callers
// take that as nothing selected.
Value alvallalkozok_rules::selected() const
{
    core::Cursor *c = subcontractors();
    return c && c->recno() >= 0 ? c->get(QStringLiteral("subcontractor_id")) : Value();
}

// Moves the cursor to the subcontractor with this id and loads its costs. An id that is not among
// the visible rows changes nothing and loads nothing.
void alvallalkozok_rules::select(const Value &subcontractor_id)
{
    core::Cursor *c = subcontractors();
    if (!c)
        return;
    const int id = c->column_index(QStringLiteral("subcontractor_id"));
    for (int recno : c->visible_rows())
        if (c->value(recno, id) == subcontractor_id) {
            // Leaving the previous subcontractor writes its fee edits.
            c->go_to(recno);
            load_costs();
            return;
        }
}

void alvallalkozok_rules::set_show_sealed(bool on)
{
    show_sealed_ = on;
    load_costs();
}

// Both flags move together. Switching this off therefore returns to the unsealed rows, whatever
// the sealed filter was before.
void alvallalkozok_rules::set_show_all(bool on)
{
    show_all_ = on;
    show_sealed_ = on;
    load_costs();
}

void alvallalkozok_rules::watch_writes(const QString &name)
{
    report_failed_writes(ca_.holder(name));
}

void alvallalkozok_rules::tell_status(const QString &text)
{
    if (status)
        status(text);
}

// Replaces the cost cursor according to the selection and the two flags. The grid lets go first,
// then the old cursor closes, and after_reload runs at the end even when nothing is selected, so
// the form can follow an empty result too.
void alvallalkozok_rules::load_costs()
{
    if (before_reload)
        before_reload();
    ca_.close_subcontractor_cost();
    const Value subcontractor = selected();
    if (!subcontractor.is_null()) {
        // Without show_all_ the filter is an equality: the sealed flag shows the sealed rows
        // alone, not in addition to the others. A row whose mark is null counts as 0 and appears
        // among the unsealed ones.
        if (show_all_)
            ca_.open_subcontractor_cost(db::filter("where subcontractor_id = ?", {subcontractor}));
        else
            ca_.open_subcontractor_cost(
                db::filter("where subcontractor_id = ? and coalesce(sealed, 0) = ?", {subcontractor, Value(show_sealed_ ? 1 : 0)}));
        watch_writes(QStringLiteral("subcontractor_cost"));
        if (core::Cursor *c = costs())
            c->go_top();
    }
    tell_status(sum_text());
    if (after_reload)
        after_reload();
}

Value alvallalkozok_rules::area_cost() const
{
    core::Cursor *c = subcontractors();
    return c && c->recno() >= 0 ? c->get(QStringLiteral("area_cost")) : Value();
}

Value alvallalkozok_rules::network_cost() const
{
    core::Cursor *c = subcontractors();
    return c && c->recno() >= 0 ? c->get(QStringLiteral("network_cost")) : Value();
}

// An equal value is not set again, so typing the same fee makes no edit in the record. With no
// current record the call does nothing.
void alvallalkozok_rules::set_area_cost(const Value &v)
{
    core::Cursor *c = subcontractors();
    if (c && c->recno() >= 0 && !(c->get(QStringLiteral("area_cost")) == v))
        c->set(QStringLiteral("area_cost"), v);
}

void alvallalkozok_rules::set_network_cost(const Value &v)
{
    core::Cursor *c = subcontractors();
    if (c && c->recno() >= 0 && !(c->get(QStringLiteral("network_cost")) == v))
        c->set(QStringLiteral("network_cost"), v);
}

// Adds up the visible cost rows. A row with an empty amount is left out as a whole: 1000 and 500
// beside a null add nothing, not 1500. With no rows the text is empty, which clears the status bar
// when it is passed on.
QString alvallalkozok_rules::sum_text() const
{
    core::Cursor *c = costs();
    if (!c || c->count() == 0)
        return {};
    std::vector<int> cols;
    for (const char *name : amount_columns)
        cols.push_back(c->column_index(QString::fromLatin1(name)));
    // Eight amounts a row over many rows can exceed a 32-bit int, so both sums are kept in 64
    // bits.
    qint64 sum = 0;
    for (int recno : c->visible_rows()) {
        qint64 row = 0;
        bool whole = true;
        for (int col : cols) {
            const Value &v = c->value(recno, col);
            if (v.is_null()) {
                whole = false;
                break;
            }
            row += v.to_int();
        }
        if (whole)
            sum += row;
    }
    return QStringLiteral("Összesen: ") + services::catables::ToString(Value(sum)).to_text() + QStringLiteral(" Ft");
}

// Brings the total up to date after edits in the grid. An empty total clears the status and opens
// no box.
void alvallalkozok_rules::szumma()
{
    const QString text = sum_text();
    tell_status(text);
    if (!text.isEmpty())
        current_messages().info(QStringLiteral("Info"), text);
}

// Makes the subcontractor of that trimmed name current; false when there is none.
bool alvallalkozok_rules::locate_subcontractor(const QString &name)
{
    core::Cursor *c = subcontractors();
    if (!c)
        return false;
    const int col = c->column_index(QStringLiteral("name"));
    for (int recno : c->visible_rows())
        if (trimmed_name(c->value(recno, col)) == name)
            return c->go_to(recno);
    return false;
}

// Checks the name against the loaded list, lets the server insert it, reads the list again and
// makes the new subcontractor current. False means the new one did not become current, and the
// user has been told why unless the subcontractor cursor is not open.
bool alvallalkozok_rules::add_subcontractor(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        current_messages().warning(hiba, QStringLiteral("Az új név nem lehet üres!"));
        return false;
    }
    core::Cursor *c = subcontractors();
    if (!c)
        return false;
    const QString exists = QStringLiteral("Az új név már szerepel az alvállalkozók között!");
    // Names are compared exactly apart from blanks at the ends, so "Abc" does not match "ABC"
    // here. Such a pair goes on to the server, whose answer decides.
    const int col = c->column_index(QStringLiteral("name"));
    for (int recno : c->visible_rows())
        if (trimmed_name(c->value(recno, col)) == name) {
            current_messages().warning(hiba, exists);
            return false;
        }
    try {
        // The server tests and inserts under one lock: another workstation may
        // have added the name since this list was loaded.
        std::vector<db::proc_param> p = {{Value(name)}, {Value(), true}};
        ca_.connection().call_procedure(QStringLiteral("dbo.insert_subcontractor"), p);
        // The second parameter is filled by the procedure; zero means that the name was already
        // there.
        if (p[1].value.to_int() == 0) {
            current_messages().warning(hiba, exists);
            return false;
        }
        // The pending edit of the current record is flushed before refresh() reads the table
        // again. The index is then rebuilt and the order by name set once more.
        c->flush_current();
        ca_.posubcontractor()->refresh();
        ca_.reindex_subcontractor();
        c->set_order(QStringLiteral("name"));
    } catch (const db::error &e) {
        current_messages().warning(hiba, QStringLiteral("Az új rekord beszúrása nem sikerült. A hibaüzenet: \n") + e.message());
        return false;
    }
    // The row is searched for by name, because a record number from before the refresh need not
    // fit the new rows.
    if (!locate_subcontractor(name)) {
        current_messages().warning(hiba, QStringLiteral("Nem sikerült az új név hozzáadása!"));
        return false;
    }
    load_costs();
    return true;
}

// Inserts a cost row dated today at midnight, with the subcontractor's two current fees as its
// starting amounts, and loads the rows again. True means that the server made the row.
bool alvallalkozok_rules::new_cost_row()
{
    core::Cursor *c = costs();
    const Value subcontractor = selected();
    if (!c || subcontractor.is_null())
        return false;
    try {
        std::vector<db::proc_param> p = {{subcontractor},
                                         {Value(core::wall_clock(services::globals().today(), QTime(0, 0)))},
                                         {area_cost()},
                                         {network_cost()},
                                         {Value(), true}};
        ca_.connection().call_procedure(QStringLiteral("dbo.insert_subcontractor_cost"), p);
    } catch (const db::error &e) {
        current_messages().warning(hiba, e.message());
        return false;
    } catch (const core::value_error &e) {
        ca_.posubcontractor_cost()->revert(true);
        current_messages().warning(hiba, QStringLiteral("Nem sikerült az új rekord beszúrása!\n") + e.message());
        return false;
    }
    // The row already exists on the server at this point, so a failed refresh is reported but does
    // not turn the result into false.
    try {
        c->flush_current();
        ca_.posubcontractor_cost()->refresh();
    } catch (const db::error &e) {
        current_messages().warning(hiba, e.message());
    }
    ca_.reindex_subcontractor_cost();
    // The cursor is looked up again after the refresh and reindexing; the earlier pointer is not
    // relied on.
    if (core::Cursor *again = costs())
        again->go_bottom();
    if (after_reload)
        after_reload();
    return true;
}

// Writes into whichever cost row is current, so the callers first return to the row the fee was
// worked out for. It updates the table at once and does not wait for the row to be left.
void alvallalkozok_rules::store_fee(const Decimal &total)
{
    core::Cursor *c = costs();
    if (!c || c->recno() < 0)
        return;
    c->set(QStringLiteral("courier_performance_based_cost"), Value(total.to_int64()));
    ca_.table_update(QStringLiteral("cSubcontractor_cost"));
    if (after_reload)
        after_reload();
}

// Works out the fee for the day and subcontractor of the current cost row and stores it there. A
// row without a date is refused before the pass starts.
void alvallalkozok_rules::calculate()
{
    core::Cursor *c = costs();
    if (!c || selected().is_null() || c->recno() < 0)
        return;
    // Remembered because the cursor may stand elsewhere after the pass; without the return below
    // the total could land in another day's row.
    const int recno = c->recno();
    const Value day = c->get(QStringLiteral("cost_date"));
    if (day.is_null()) {
        current_messages().warning(hiba, QStringLiteral("Érvénytelen dátum a költségsorban!"));
        return;
    }
    const Decimal total = fee_.calculate(c->get(QStringLiteral("subcontractor_id")), day.as_date());
    // The empty text removes the last progress message of the pass.
    tell_status(QString());
    if (c->recno() != recno)
        c->go_to(recno);
    store_fee(total);
}

// Asks whether to use the interval or the single day of the current cost row, collects the fee
// lines, and writes them to a workbook the user names.
void alvallalkozok_rules::export_costs()
{
    core::Cursor *c = costs();
    const Value subcontractor = selected();
    if (!c || subcontractor.is_null())
        return;
    const bool interval = current_messages().box(platform::messages::icon::question, QString(),
                                                 QStringLiteral("Időintervallumra szűrjek?"),
                                                 platform::messages::buttons::yes_no) == platform::messages::answer::yes;
    QDate from = fromdate, until = untildate;
    const int recno = c->recno();
    if (!interval) {
        const Value day = recno >= 0 ? c->get(QStringLiteral("cost_date")) : Value();
        // A single day is an interval with equal ends: a row dated 5 May gives 5 May for both. No
        // current row or an empty date gives an invalid QDate, which the next check refuses.
        from = until = day.is_null() ? QDate() : day.as_date();
    }
    if (!from.isValid() || !until.isValid()) {
        current_messages().warning(hiba, QStringLiteral("Érvénytelen dátum a költségsorban!"));
        return;
    }
    core::Cursor lines(QStringLiteral("tmpE"), teljesitmenydij::line_schema());
    // An interval's fees are not one day's cost: its pickups are those of the
    // interval and its total goes into no cost row.
    const Decimal total = fee_.export_lines(subcontractor, from, until, from, until, lines);
    tell_status(QString());
    // The day's total is stored before the file is chosen, so it stays in the cost row even when
    // the user cancels the export or the writing fails.
    if (!interval) {
        if (c->recno() != recno)
            c->go_to(recno);
        store_fee(total);
    }
    // With no lines, or no callback to ask for a file, the export ends here without a message.
    if (lines.count() == 0 || !choose_export_file)
        return;
    QString path = choose_export_file();
    if (path.isEmpty())
        return;
    // The test ignores case: "may.XLSX" is kept as it is, while "may" becomes "may.xlsx".
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    if (!platform::write_xlsx(path, lines).ok()) {
        current_messages().warning(QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return;
    }
    if (open_file)
        open_file(path);
}

} // namespace tariffs
