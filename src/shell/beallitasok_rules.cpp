/*
 * Does the data work behind the settings screen on session cursors: exception codes, postal codes
 * with couriers and depots, towns with distances. beallitasok_rules::open() checks the user's
 * level, loads the lists and holds their writes, so edits wait in the cursors until a button saves
 * them or close() writes them back. The page classes look their cursors up by alias at each call
 * instead of keeping pointers, because release() closes those tables. close() works only after a
 * successful open(), and its order matters: settings put in force, lists written, tables released,
 * settings recorded.
 */
#include "shell/beallitasok_rules.h"

#include "core/collation.h"
#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/globals.h"
#include "shell/sets.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <map>

namespace shell {

using core::Value;
using platform::current_messages;

namespace {

const QString hiba = QStringLiteral("HIBA");

// A null count is shown as zero, so the status sentences stay complete when the query yields no
// value.
QString counted(const Value &n)
{
    return show_number(n.is_null() ? core::Decimal() : n.to_decimal(), 0);
}

} // namespace

// Page 1

core::Cursor *kivetel_kodok_rules::codes() const
{
    return ca_.session().find(QStringLiteral("cException_code"));
}

// Adds the code and leaves the pointer on its row. The trim comes before the length check, so " ab
// " passes as two characters; an empty answer returns false without a message.
bool kivetel_kodok_rules::add_code(const QString &answer)
{
    const QString code = answer.trimmed();
    core::Cursor *c = codes();
    if (code.isEmpty() || !c)
        return false;
    if (code.size() > 2) {
        current_messages().warning(QStringLiteral("Új kivétel"),
                                   QStringLiteral("A kivétel kódja legfeljebb két karakter lehet: ") + code);
        return false;
    }
    // The values carry no column names, so their order must match the cursor's columns.
    c->append({Value(QString(50, u' ')), Value(code), Value(false), Value(false)});
    // The facade tells a refusal (a code that exists) and drops the pending changes.
    if (!ca_.table_update(QStringLiteral("cException_code")))
        return false;
    // The seek goes by the active order, so exccode is switched in for it and the earlier order
    // put back afterwards. The record number is taken in between, and the last go_to lands on the
    // new row whatever the switch did to the pointer.
    const QString order = c->order();
    c->set_order(QStringLiteral("exccode"));
    c->seek(Value(code));
    const int at = c->recno();
    c->set_order(order);
    c->go_to(at);
    return true;
}

// Page 2

iranyitoszamok_rules::iranyitoszamok_rules(services::catables &ca) : ca_(ca)
{
    // Default opener; export_to() checks it before the call, so it may be replaced or left empty.
    open_file = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

core::Cursor *iranyitoszamok_rules::codes() const
{
    return ca_.session().find(QStringLiteral("cPostal_Code"));
}

// The drop-down's own copy built by open(), not cCourier itself.
core::Cursor *iranyitoszamok_rules::couriers_by_name() const
{
    return ca_.session().find(QString::fromLatin1(couriers_alias));
}

// The choice is remembered even when the list is not open, because search_next() reads it to
// decide whether to switch the order.
void iranyitoszamok_rules::set_sorting(sorting s)
{
    sorting_ = s;
    if (core::Cursor *c = codes())
        c->set_order(s == sorting::town ? QStringLiteral("city") : QStringLiteral("irsz"));
}

// position is an index into the visible rows, not a record number: 5 starts at the sixth row. A
// negative one counts as 0, and one past the end finds nothing. The match is on any part of the
// town name with case folded, and the pointer stays put without a hit.
bool iranyitoszamok_rules::find_from(int position, const QString &text)
{
    core::Cursor *c = codes();
    if (!c)
        return false;
    const QString wanted = core::fold_case(text);
    const int city = c->column_index(QStringLiteral("city"));
    const std::vector<int> rows = c->visible_rows();
    for (size_t i = static_cast<size_t>(std::max(0, position)); i < rows.size(); ++i)
        if (core::fold_case(c->value(rows[i], city).to_text()).contains(wanted)) {
            c->go_to(rows[i]);
            return true;
        }
    return false;
}

bool iranyitoszamok_rules::search(const QString &text)
{
    const QString wanted = text.trimmed();
    core::Cursor *c = codes();
    if (wanted.isEmpty() || !c)
        return false;
    // The order is set before the search, since find_from() takes the first hit in the order the
    // rows are listed.
    set_sorting(sorting::town);
    if (find_from(0, wanted))
        return true;
    current_messages().warning(QString(), QStringLiteral("Nincs találat!"));
    // A failed first search goes back to the top, while search_next() leaves the pointer on the
    // last hit.
    c->go_top();
    return false;
}

bool iranyitoszamok_rules::search_next(const QString &text)
{
    const QString wanted = text.trimmed();
    core::Cursor *c = codes();
    if (wanted.isEmpty() || !c)
        return false;
    if (sorting_ != sorting::town)
        set_sorting(sorting::town);
    // The position is worked out after the order switch, as the same record may sit elsewhere by
    // town. With the pointer on the third row (index 2) the search goes on from index 3; if its
    // row is not visible, it starts from 0.
    const std::vector<int> rows = c->visible_rows();
    const auto at = std::find(rows.begin(), rows.end(), c->recno());
    const int next = at == rows.end() ? 0 : static_cast<int>(at - rows.begin()) + 1;
    if (find_from(next, wanted))
        return true;
    current_messages().warning(QString(), QStringLiteral("Nincs több találat!"));
    return false;
}

// Counts the database table, not the loaded list, so rows still waiting to be written are not
// included.
QString iranyitoszamok_rules::status_text() const
{
    return counted(ca_.execute_scalar_sql_command(QStringLiteral("SELECT COUNT(*) FROM postal_code"))) +
           QStringLiteral(" postai irányítószám.");
}

bool iranyitoszamok_rules::export_to(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    QString file = path.trimmed();
    // Only a missing or different suffix gets the extension: "lista" becomes "lista.xlsx" and
    // "lista.csv" becomes "lista.csv.xlsx", while "LISTA.XLSX" stays as it is.
    if (QFileInfo(file).suffix().compare(u"xlsx", Qt::CaseInsensitive) != 0)
        file += QStringLiteral(".xlsx");
    const QString alias = QString::fromLatin1(export_alias);
    platform::spreadsheet_write_result written;
    // The left join keeps postal codes that have no courier; their name cell is simply empty.
    if (ca_.sql_query_to_cursor(QStringLiteral("SELECT p.postal_code, p.city, c.name FROM postal_code p "
                                               "LEFT JOIN couriers c ON c.courier_id = p.courier_id "
                                               "ORDER BY p.postal_code"),
                                alias)) {
        written = platform::write_xlsx(file, *ca_.session().find(alias),
                                       {QStringLiteral("postal_code"), QStringLiteral("city"), QStringLiteral("name")},
                                       QStringLiteral("irsz"));
    } else {
        written.error = QStringLiteral("A lekérdezés nem sikerült.");
    }
    // The temporary cursor is closed before the result is checked, so it goes away on failure too.
    ca_.close_table(alias);
    if (!written.ok()) {
        current_messages().warning(QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return false;
    }
    if (open_file)
        open_file(file);
    return true;
}

// Returns the typed code, or shows the message and returns nothing. Empty text and "12a" fail in
// toInt, and "0999" is read as 999 and falls below the range.
std::optional<int> iranyitoszamok_rules::new_code(const QString &answer)
{
    bool ok = false;
    const int code = answer.trimmed().toInt(&ok);
    if (ok && code >= 1000 && code <= 9999)
        return code;
    // Code 0 would mean every town to the postal-code assist.
    current_messages().warning(QStringLiteral("Új irányítószám"),
                               QStringLiteral("Az irányítószám 1000 és 9999 közötti egész szám legyen!"));
    return std::nullopt;
}

// Unlike edits in the grid, a new code is saved at once, without waiting for the screen to close.
// An empty town is refused without a message.
bool iranyitoszamok_rules::add_postal_code(int code, const QString &town)
{
    core::Cursor *c = codes();
    adapters::table_adapter *a = ca_.popostal_code();
    if (!c || !a || town.isEmpty())
        return false;
    try {
        // The last two columns start as null, so the new code has neither courier nor depot yet.
        c->append({Value(code), Value(town), Value(), Value()});
    } catch (const core::value_error &e) {
        current_messages().warning(hiba, e.message());
        return false;
    }
    if (!a->save(true, false)) {
        current_messages().warning(hiba, a->last_error());
        // The refused row is reverted so that it does not stay pending and come up again at the
        // write-back in close().
        a->revert(true);
        return false;
    }
    const int code_col = c->column_index(QStringLiteral("postal_code"));
    for (int recno : c->visible_rows())
        if (c->value(recno, code_col).to_int() == code)
            c->go_to(recno);
    return true;
}

// With nothing chosen, the first row of the drop-down's list is taken, which open() has put in
// name order. The result is null only when there is no courier to offer, and assign_range() tests
// for that.
Value iranyitoszamok_rules::range_courier(const Value &chosen) const
{
    if (!chosen.is_null())
        return chosen;
    core::Cursor *list = couriers_by_name();
    if (!list)
        return {};
    const std::vector<int> rows = list->visible_rows();
    return rows.empty() ? Value() : list->value(rows.front(), list->column_index(QStringLiteral("courier_id")));
}

// Sets the courier, the depot or both on each listed code from from to to, both ends included, and
// returns how many rows were saved. A reversed range gives 0 without a message.
int iranyitoszamok_rules::assign_range(int from, int to, range_target what, const Value &courier_id, const QString &depot)
{
    core::Cursor *c = codes();
    adapters::table_adapter *a = ca_.popostal_code();
    if (!c || !a || from > to)
        return 0;
    // A depot-only assignment needs no courier, so a null one is refused just for the other two
    // targets.
    if (what != range_target::depot && courier_id.is_null()) {
        current_messages().warning(hiba, QStringLiteral("Nincs kiválasztható aktív futár!"));
        return 0;
    }
    const int code_col = c->column_index(QStringLiteral("postal_code"));
    // The rows are collected by code first, so the range works whatever order the grid is in. Null
    // codes are left out, and of duplicate codes only the first visible row is kept.
    std::map<std::int64_t, int> by_code;
    for (int recno : c->visible_rows())
        if (const Value &v = c->value(recno, code_col); !v.is_null())
            by_code.emplace(v.to_int(), recno);
    const int keep = c->recno();
    // The former hold state is remembered because the screen normally holds writes already.
    // Holding here keeps the courier and depot changes of a row together for the single save
    // below.
    const bool held = c->writes_held();
    c->hold_writes(true);
    int written = 0;
    // Gaps in the range are skipped: for 2000 to 2100 with codes 1999, 2000, 2050 and 2101, the
    // loop starts at 2000, handles 2050, stops at 2101 and returns 2.
    for (auto it = by_code.lower_bound(from); it != by_code.end() && it->first <= to; ++it) {
        try {
            // A grid over the list may move the pointer when a value changes: each set finds its row again.
            if (what != range_target::depot && c->go_to(it->second))
                c->set(QStringLiteral("courier_id"), courier_id);
            if (what != range_target::courier && c->go_to(it->second))
                c->set(QStringLiteral("depot_group"), Value(depot));
        } catch (const core::value_error &e) {
            current_messages().warning(hiba, e.message());
            a->revert(true);
            break;
        }
        // Each code on its own: a refusal keeps what was written before it.
        if (!a->save(true, false)) {
            current_messages().warning(hiba, a->last_error());
            a->revert(true);
            break;
        }
        ++written;
    }
    // Reached after a break as well, so the hold state and the pointer are restored even when a
    // row was refused.
    c->hold_writes(held);
    if (keep >= 0)
        c->go_to(keep);
    return written;
}

// Page 3

core::Cursor *telepulesek_rules::towns() const
{
    return ca_.session().find(QStringLiteral("cvaros"));
}

core::Cursor *telepulesek_rules::distances() const
{
    return ca_.session().find(QString::fromLatin1(distances_alias));
}

// Reads the distances of the town under the pointer, so the pointer must be placed before the
// call. With no current town the parameter is null, which equals nothing in SQL, and the list
// comes out empty.
bool telepulesek_rules::load_distances()
{
    const core::Cursor *t = towns();
    const Value town = t && !t->eof() ? t->get(QStringLiteral("helyseg_id")) : Value();
    // The list is read at every row change: the collation is looked up once.
    if (order_.isEmpty()) {
        try {
            // If the lookup fails, the plain column name is stored instead; order_ is then no
            // longer empty, so the failing lookup is not repeated at each row change.
            order_ = hungarian_order(ca_.connection(), QStringLiteral("v.megnevezes"));
        } catch (const db::error &) {
            order_ = QStringLiteral("v.megnevezes");
        }
    }
    return ca_.sql_query_to_cursor(QStringLiteral("SELECT v.megnevezes, t.km FROM tavolsag t "
                                                  "LEFT JOIN varos v ON v.helyseg_id = t.hova "
                                                  "WHERE t.honnan = ? ORDER BY ") +
                                       order_,
                                   QString::fromLatin1(distances_alias), {town});
}

// With the filter on, only towns without a postal code pass, and both null and 0 count as none.
// The cursor itself is not filtered, so code that walks its rows has to ask here.
bool telepulesek_rules::shown(const core::Cursor &c, int recno) const
{
    if (!missing_only_)
        return true;
    const Value &irsz = c.value(recno, c.column_index(QStringLiteral("irsz")));
    return irsz.is_null() || irsz.to_int() == 0;
}

// The whole name must match, apart from case and outer spaces: "szeged" finds Szeged, "szeg" does
// not. Towns hidden by the missing-only filter are passed over.
bool telepulesek_rules::search(const QString &text)
{
    const QString wanted = core::fold_case(text.trimmed());
    core::Cursor *c = towns();
    if (wanted.isEmpty() || !c)
        return false;
    const int name = c->column_index(QStringLiteral("megnevezes"));
    for (int recno : c->visible_rows())
        if (shown(*c, recno) && core::fold_case(c->value(recno, name).to_text().trimmed()) == wanted) {
            c->go_to(recno);
            // The pointer has moved to another town, so the distance list must be read again to
            // match it.
            load_distances();
            return true;
        }
    current_messages().warning(QString(), QStringLiteral("Nincs találat!"));
    return false;
}

// Counts the loaded rows that pass the filter, whereas status_text() asks the database for the
// full totals.
QString telepulesek_rules::count_text() const
{
    int n = 0;
    if (const core::Cursor *c = towns())
        for (int recno : c->visible_rows())
            n += shown(*c, recno) ? 1 : 0;
    return QString::number(n) + QStringLiteral(" rekord");
}

QString telepulesek_rules::status_text() const
{
    return counted(ca_.execute_scalar_sql_command(QStringLiteral("SELECT COUNT(*) FROM varos"))) +
           QStringLiteral(" település és ") +
           counted(ca_.execute_scalar_sql_command(QStringLiteral("SELECT COUNT(*) FROM tavolsag"))) +
           QStringLiteral(" rekord található a távolsági mátrixban.");
}

// The screen

beallitasok_rules::beallitasok_rules(services::catables &ca, std::array<smtp_preset, 3> presets)
    : ca_(ca), exception_codes_(ca), postal_codes_(ca), towns_(ca), other_(ca, std::move(presets))
{
}

bool beallitasok_rules::allowed()
{
    return services::globals().alk_jog >= 2;
}

// Returns true only when all the lists are loaded. On any earlier return opened_ stays false,
// which makes close() do nothing.
bool beallitasok_rules::open()
{
    if (!allowed())
        return false;
    // The lists are written when the screen closes (or by the page's buttons), not row by row.
    auto hold = [&](const char *alias) {
        core::Cursor *c = ca_.session().find(QString::fromLatin1(alias));
        if (c)
            c->hold_writes(true);
        else
            release();  // a list failed to load (the facade has told it): nothing stays open
        return c != nullptr;
    };
    ca_.open_exception_code();
    ca_.open_postal_code();
    ca_.open_courier();
    // The test stops at the first missing list, so release() runs once and no later list is
    // touched after it.
    if (!hold("cException_code") || !hold("cPostal_Code") || !hold("cCourier"))
        return false;
    // The grid's courier list is alphabetical; the range drop-down has a copy of its own,
    // so that a pick in the grid does not move it.
    core::Cursor &couriers = *ca_.session().find(QStringLiteral("cCourier"));
    couriers.set_order(QStringLiteral("name"));
    const QString copy_alias = QString::fromLatin1(iranyitoszamok_rules::couriers_alias);
    // A copy left under this alias is closed first, so that the new one starts empty with the
    // current couriers.
    ca_.close_table(copy_alias);
    core::Cursor &copy = ca_.session().create(copy_alias, core::Schema::parse(QStringLiteral("courier_id I, name V(50)")));
    std::vector<std::vector<Value>> rows;
    const int id = couriers.column_index(QStringLiteral("courier_id"));
    const int name = couriers.column_index(QStringLiteral("name"));
    for (int recno : couriers.visible_rows())
        rows.push_back({couriers.value(recno, id), couriers.value(recno, name)});
    copy.load(std::move(rows));
    copy.add_tag({QStringLiteral("name"), core::key::column(QStringLiteral("name"))});
    copy.set_order(QStringLiteral("name"));
    copy.go_top();
    couriers.go_top();

    // Unreadable settings do not stop the opening: the user gets the message and the lists still
    // load.
    try {
        ca_.open_ini();
    } catch (const services::settings_error &e) {
        current_messages().warning(hiba, e.message());
    }
    // A null zub counts as 0, so such rows belong to the workstations where the flag is off. If
    // several rows match, go_top() below settles on the one with the lowest id.
    ca_.open_global_settings(db::filter("where coalesce(zub, 0) = ? order by id", {Value(services::globals().zub ? 1 : 0)}));
    if (!hold("cglobal_settings"))
        return false;
    ca_.session().find(QStringLiteral("cglobal_settings"))->go_top();

    ca_.open_varos();
    if (!hold("cvaros"))
        return false;
    // The pointer is placed first because load_distances() reads the town it stands on.
    towns_.towns()->go_top();
    towns_.load_distances();
    opened_ = true;
    return true;
}

// Pages are numbered from zero, so 1 is the postal codes and 2 the towns; the other pages have no
// text.
QString beallitasok_rules::status_text(int page) const
{
    switch (page) {
    case 1: return postal_codes_.status_text();
    case 2: return towns_.status_text();
    default: return {};
    }
}

void beallitasok_rules::close()
{
    if (!opened_)
        return;
    // Cleared before the work begins, so a second call returns at once and nothing is written
    // twice.
    opened_ = false;
    other_.put_in_force();
    // A refused write-back shows the facade's box; the server's row stays as it was.
    for (const char *alias : {"cException_code", "cPostal_Code", "cvaros", "cglobal_settings"})
        if (ca_.session().find(QString::fromLatin1(alias)))
            ca_.table_update(QString::fromLatin1(alias));
    release();
    other_.record_in_force();
}

// Also runs from a half-finished open(), when some of these aliases have not been created yet. An
// exception from closing the tables becomes a message, so close() still gets to record_in_force().
void beallitasok_rules::release()
{
    for (const char *alias : {iranyitoszamok_rules::couriers_alias, telepulesek_rules::distances_alias,
                              iranyitoszamok_rules::export_alias})
        ca_.close_table(QString::fromLatin1(alias));
    try {
        ca_.close_tables();
    } catch (const std::exception &e) {
        current_messages().warning(hiba, QString::fromUtf8(e.what()));
    }
}

} // namespace shell
