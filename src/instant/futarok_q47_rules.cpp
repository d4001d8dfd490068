/*
 * Holds the data side of the courier editor and the courier chooser, working through named cursors
 * in the session of the shared tables object. The editor keeps an editable courier cursor, a
 * separate joined query for its grid, and a temporary list of postal codes. open() must come
 * first; select() then places the courier cursor, fields() reads from that record, and save()
 * writes to it. Changes to couriers go to the table and the grid query is run again, so callers
 * must attach their views anew. The chooser uses the same courier cursor, reopened with or without
 * a filter.
 */
#include "instant/futarok_q47_rules.h"

#include "core/collation.h"
#include "db/filter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace instant {

using core::Value;
using icon = platform::messages::icon;

namespace {

// Both classes below find the courier cursor under this one name, so closing it in the chooser
// closes it for the editor too.
const QString courier_cursor = QStringLiteral("cq47_courier");
const QString grid_cursor = QStringLiteral("futarok");
const QString postal_cursor = QStringLiteral("irsztmp");

// The columns "Mentés" writes, in the order of the fields.
struct field_column {
    const char *column;
    Value courier_fields::*field;
};
// fields() and save() both walk this table, so a column added here is read and written alike. The
// vehicle type is left out because save() writes it only when one was chosen.
const field_column saved_columns[] = {
    {"number", &courier_fields::number},
    {"name", &courier_fields::name},
    {"postal_code", &courier_fields::postal_code},
    {"city", &courier_fields::city},
    {"street", &courier_fields::street},
    {"morning", &courier_fields::morning},
    {"phone", &courier_fields::phone},
    {"mobile", &courier_fields::mobile},
    {"private_phone", &courier_fields::private_phone},
    {"model", &courier_fields::model},
    {"manufacturing_year", &courier_fields::manufacturing_year},
    {"license_number", &courier_fields::license_number},
    {"active", &courier_fields::active},
    {"note", &courier_fields::note},
};

// "Utca, házszám:" takes 100 characters; the column keeps the first 50.
constexpr int street_kept = 50;

} // namespace

futarok_q47_rules::futarok_q47_rules(services::catables &ca) : ca_(ca) {}

bool futarok_q47_rules::access_allowed()
{
    return services::globals().alk_jog >= 2;
}

core::Cursor *futarok_q47_rules::grid() const
{
    return ca_.session().find(grid_cursor);
}

core::Cursor *futarok_q47_rules::couriers() const
{
    return ca_.session().find(courier_cursor);
}

// build_postal_list() closes this cursor and creates a new one, so a pointer from here must not be
// kept across a rebuild. It is null when there is no such cursor.
core::Cursor *futarok_q47_rules::postal_list() const
{
    return ca_.session().find(postal_cursor);
}

// Opens the tables before what is built from them: the vehicle types are copied out, the grid
// query is run, and the postal list needs the postal code table. The first courier by courier_id
// is then selected, if there is one.
void futarok_q47_rules::open()
{
    ca_.open_q47_courier();
    ca_.open_q47_transportation_type();
    // Cleared first so that opening again does not list the types twice.
    vehicle_types_.clear();
    if (core::Cursor *t = ca_.session().find(QStringLiteral("cq47_transportation_type"))) {
        const int id = t->column_index(QStringLiteral("q47_transportation_type_id"));
        const int description = t->column_index(QStringLiteral("description"));
        for (int recno : t->visible_rows())
            vehicle_types_.push_back({t->value(recno, id), t->value(recno, description).to_text().trimmed()});
    }
    build_grid();
    aHelyseg_ = {QStringLiteral("Veszprém"), QStringLiteral("Veszprém - Hely"), QStringLiteral("Veszprém - Falu")};
    // The postal list starts with the rows of this code alone, until a lookup or the opening of
    // the list changes it.
    irsz_szuro_ = 8200;
    ca_.open_postal_code();
    build_postal_list(irsz_szuro_);
    if (core::Cursor *g = grid(); g && g->count() > 0) {
        g->go_top();
        select(g->get(QStringLiteral("courier_id")));
    }
}

void futarok_q47_rules::build_grid()
{
    // Couriers without a vehicle type stay in the list with an empty "Jármű".
    ca_.sql_query_to_cursor(QStringLiteral("SELECT c.courier_id AS courier_id, c.number AS number, c.name AS name, "
                                           "t.description AS jarmu FROM q47_courier c LEFT JOIN q47_transportation_type t "
                                           "ON t.q47_transportation_type_id = c.transportation_type_id ORDER BY c.courier_id"),
                            grid_cursor);
    if (core::Cursor *g = grid()) {
        // show_grid() and save() seek by courier_id, and add() takes the last row for the newest
        // courier; both rest on this order, which has to be set again after each query.
        g->add_tag({QStringLiteral("courier_id"), core::key::column(QStringLiteral("courier_id"))});
        g->set_order(QStringLiteral("courier_id"));
        g->go_top();
    }
}

// Moves the courier cursor to the given key and remembers it. A null key changes nothing, while a
// key that is not found clears the selection, so that fields() gives blanks and save() refuses.
bool futarok_q47_rules::select(const Value &courier_id)
{
    core::Cursor *c = couriers();
    if (!c || courier_id.is_null())
        return false;
    // seek() compares with the key of the current order, so the order by id has to be set before
    // it.
    c->set_order(QStringLiteral("id"));
    if (!c->seek(courier_id)) {
        selected_ = Value();
        return false;
    }
    selected_ = courier_id;
    return true;
}

// Reads the record where select() left the cursor, without moving it. With no selection or no
// current record the result is empty.
courier_fields futarok_q47_rules::fields() const
{
    courier_fields f;
    core::Cursor *c = couriers();
    if (!c || selected_.is_null() || c->recno() < 0)
        return f;
    for (const field_column &s : saved_columns)
        f.*s.field = c->get(QString::fromLatin1(s.column));
    // A null type is left unset rather than passed on as a null value, so the form can test the
    // optional alone.
    const Value type = c->get(QStringLiteral("transportation_type_id"));
    if (!type.is_null())
        f.transportation_type_id = type;
    return f;
}

// Creates an active courier that has just a name and selects it. An empty name is refused before
// any record is appended.
bool futarok_q47_rules::add(const QString &name)
{
    core::Cursor *c = couriers();
    if (!c || name.isEmpty())
        return false;
    c->append_blank();
    try {
        c->set(QStringLiteral("name"), Value(name));
        c->set(QStringLiteral("active"), Value(true));
    } catch (const core::value_error &e) {
        // The blank record is already in the cursor, so a refused value has to take it out again.
        c->revert(c->recno());
        platform::current_messages().box(icon::warning, QString(), e.message());
        return false;
    }
    if (!ca_.table_update(courier_cursor))
        return false;
    ca_.refresh(QStringLiteral("q47_courier"));
    ca_.reindex_q47_courier();
    // The grid is a query on the table, so it can show the new courier only after table_update()
    // has succeeded.
    build_grid();
    // The new courier has the highest key: the last row of the grid.
    if (core::Cursor *g = grid(); g && g->count() > 0) {
        g->go_bottom();
        select(g->get(QStringLiteral("courier_id")));
    }
    return true;
}

// Writes the fields to the selected courier and reports the outcome itself, so the caller needs no
// message of its own. The courier is selected again first, because the values go to whichever
// record the cursor stands on.
bool futarok_q47_rules::save(const courier_fields &f)
{
    core::Cursor *c = couriers();
    if (!c || selected_.is_null() || !select(selected_))
        return false;
    // A copy, because a failing select() clears selected_ while the key is still needed to find
    // the row in the new grid.
    const Value saved = selected_;
    QString failure;
    try {
        for (const field_column &s : saved_columns) {
            Value v = f.*s.field;
            // Text alone is cut, so a null street stays null. A street of 60 characters is stored
            // as its first 50.
            if (s.field == &courier_fields::street && v.type() == Value::kind::text)
                v = Value(v.as_text().left(street_kept));
            c->set(QString::fromLatin1(s.column), v);
        }
        // With no type chosen the stored one is kept, not cleared.
        if (f.transportation_type_id)
            c->set(QStringLiteral("transportation_type_id"), *f.transportation_type_id);
        if (!ca_.poq47_courier()->save(false, false))
            failure = ca_.poq47_courier()->last_error();
    } catch (const core::value_error &e) {
        failure = e.message();
    }
    // A value refused by a column and a failed save both end here. The revert drops the pending
    // values from the cursor, while the form keeps what was typed.
    if (!failure.isEmpty()) {
        ca_.poq47_courier()->revert(true);
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("Nem sikerült a futár adatainak mentése!\n") + failure);
        return false;
    }
    // The code, name or vehicle in the grid may have changed, so the query runs again and its
    // cursor is put back on the same courier.
    build_grid();
    if (core::Cursor *g = grid()) {
        g->set_order(QStringLiteral("courier_id"));
        if (!g->seek(saved))
            g->go_top();
    }
    select(saved);
    platform::current_messages().box(icon::information, QString(), QStringLiteral("Az adatok elmentve."));
    return true;
}

// Fills the list with the rows of one code in table order, or, without a code, with all rows
// sorted by city. The list is created even if the postal code table is not open; it is then empty.
void futarok_q47_rules::build_postal_list(std::optional<int> code)
{
    core::Cursor *codes = ca_.session().find(QStringLiteral("cPostal_Code"));
    std::vector<std::vector<Value>> rows;
    if (codes) {
        const int postal = codes->column_index(QStringLiteral("postal_code"));
        const int city = codes->column_index(QStringLiteral("city"));
        for (int recno : codes->visible_rows()) {
            const Value &irsz = codes->value(recno, postal);
            // A null code counts as -1, which the postal code box, with its range from 0, cannot
            // ask for.
            if (!code || irsz.to_int(-1) == *code)
                rows.push_back({codes->value(recno, city), irsz});
        }
    }
    if (!code)
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            return core::hungarian_compare(a[0].to_text(), b[0].to_text()) < 0;
        });
    // The old list goes first, since the new one takes the same name.
    ca_.session().close(postal_cursor);
    core::Cursor &list = ca_.session().create(
        postal_cursor, core::Schema({{QStringLiteral("varos"), core::type::V(100)}, {QStringLiteral("irsz"), core::type::I}}));
    list.load(std::move(rows));
    list.go_top();
}

// Looks the code up and tells the form what to do next. One match with a plain name gives the city
// and sends the focus to the street; several matches give the first city and open the list.
// Without a match, 0 offers all codes and 1 to 1999 gives Budapest, so 1999 fills the city but
// 2000 leaves it alone.
postal_lookup futarok_q47_rules::postal_code_changed(int value)
{
    postal_lookup out;
    core::Cursor *codes = ca_.session().find(QStringLiteral("cPostal_Code"));
    std::vector<QString> cities;
    if (codes) {
        const int postal = codes->column_index(QStringLiteral("postal_code"));
        const int city = codes->column_index(QStringLiteral("city"));
        for (int recno : codes->visible_rows())
            if (codes->value(recno, postal).to_int(-1) == value)
                cities.push_back(codes->value(recno, city).to_text());
    }
    if (!cities.empty()) {
        out.city = cities.front();
        irsz_szuro_ = value;
        build_postal_list(value);
        if (cities.size() > 1) {
            out.open_postal_list = true;
        } else if (cities.front().contains(u',')) {
            // One record can name several settlements: "A, B,,C" gives A, B and C, with blanks
            // trimmed and empty pieces dropped. If no name is left, nothing is offered.
            QStringList names;
            for (const QString &piece : cities.front().split(u','))
                if (const QString name = piece.trimmed(); !name.isEmpty())
                    names << name;
            aHelyseg_ = names;
            out.offer_settlements = !names.isEmpty();
        } else {
            out.focus_street = true;
        }
        return out;
    }
    if (value == 0) {
        irsz_szuro_ = 0;
        build_postal_list(std::nullopt);
        out.open_postal_list = true;
    } else if (value > 0 && value < 2000) {
        out.city = QStringLiteral("Budapest");
    }
    return out;
}

// Rebuilds for 0 alone; with another number the list stays as the last lookup left it.
void futarok_q47_rules::postal_list_opening(int value)
{
    if (value == 0) {
        irsz_szuro_ = 0;
        build_postal_list(std::nullopt);
    }
}

void futarok_q47_rules::close()
{
    ca_.close_q47_courier();
    ca_.close_q47_transportation_type();
    ca_.close_postal_code();
    ca_.close_table(grid_cursor);
    ca_.close_table(postal_cursor);
}

futarok_q47_v_rules::futarok_q47_v_rules(services::catables &ca) : ca_(ca) {}

void futarok_q47_v_rules::open()
{
    // The callers close their own courier cursor around the chooser; a cursor
    // left open would keep the caller's rows instead of every courier.
    ca_.close_q47_courier();
    ca_.open_q47_courier();
    if (core::Cursor *c = list())
        c->go_top();
}

core::Cursor *futarok_q47_v_rules::list() const
{
    return ca_.session().find(courier_cursor);
}

// Gives 0 when the cursor is not open, so callers need no null check.
int futarok_q47_v_rules::count() const
{
    const core::Cursor *c = list();
    return c ? c->count() : 0;
}

// The code is trimmed and put in capitals to match upper(number), so " ab1 " searches for AB1.
// not_run means the list was left as it was; after the other two results the cursor is a new one
// and has to be attached again.
futarok_q47_v_rules::search_result futarok_q47_v_rules::search(const QString &code)
{
    const QString typed = code.trimmed().toUpper();
    if (typed.isEmpty())
        return search_result::not_run;
    ca_.close_q47_courier();
    // The whole code: the beginning of a code finds nothing.
    ca_.open_q47_courier(db::filter("where upper(number) = ? order by number", {Value(typed)}));
    core::Cursor *c = list();
    if (!c || c->count() == 0)
        return search_result::none;
    c->go_top();
    return search_result::found;
}

// No choice and a null key both come back as 0.
void futarok_q47_v_rules::choose(const Value &courier_id)
{
    vissza_ = courier_id.is_null() ? 0 : static_cast<int>(courier_id.to_int(0));
}

void futarok_q47_v_rules::close()
{
    ca_.close_q47_courier();
}

} // namespace instant
