/*
 * Opens, indexes, saves and closes the program's cursors as the rows of a catalogue describe them,
 * and runs SQL for its callers. The open methods find their row and pass open_row a factory;
 * open_row makes the adapter, builds the tags and sets the slot's flag. close_row applies the
 * row's close rule and empties the slot again. Slots are keyed by the cursor's name in lower case
 * and own the adapters. The SQL services turn database errors into a message box and a null or
 * false result.
 */
#include "services/catables.h"

#include "adapters/list_tables.h"
#include "core/cursor_fill.h"
#include "db/dialect.h"
#include "platform/messages.h"
#include "server/schema.h"
#include "services/globals.h"

#include <QDebug>
#include <QRegularExpression>

namespace services {
namespace {

using platform::current_messages;
using icon = platform::messages::icon;

const QString hiba = QStringLiteral("HIBA");

QString line_field(const std::source_location &where)
{
    return QString::number(where.line()).rightJustified(10, u' ');
}

// Where an alias is open, its cursor; the selected cursor comes back afterwards.
class selection_keeper {
public:
    // Only the alias is kept. When nothing was selected it stays empty and the destructor leaves
    // the selection as it is.
    explicit selection_keeper(core::DataSession &s) : s_(s), before_(s.selected() ? s.selected()->alias() : QString()) {}
    ~selection_keeper()
    {
        if (!before_.isEmpty())
            s_.select(before_);
    }

private:
    core::DataSession &s_;
    QString before_;
};

} // namespace

catables::catables(db::Connection &conn, core::DataSession &session, settings_record &ini)
    : conn_(conn), session_(session), ini_(ini)
{
    // A default that only logs and returns; load_failed calls it for rows marked ends_program.
    end_program = [] { qCritical("A program a sikertelen letöltés miatt leáll."); };
}

catables::~catables()
{
    // An exception that leaves a destructor ends the program, so a failure during closing is only
    // logged.
    try {
        release();
    } catch (const std::exception &e) {
        qWarning().noquote() << "catables:" << e.what();
    }
}

void catables::release()
{
    close_tables();
}

// Creates the slot when the name has none yet, unlike find_slot, which only looks.
catables::slot &catables::slot_of(const catalogue_row &row)
{
    return slots_[QString::fromUtf8(row.name).toLower()];
}

const catables::slot *catables::find_slot(const QString &name) const
{
    auto it = slots_.find(name.toLower());
    return it == slots_.end() ? nullptr : &it->second;
}

// Answers from the flag, not from the session: a cursor that a screen closed itself still counts
// as opened until close_row or close_tables clears the flag.
bool catables::opened(const QString &name) const
{
    const slot *s = find_slot(name);
    return s && s->flag;
}

adapters::table_adapter *catables::holder(const QString &name) const
{
    const slot *s = find_slot(name);
    return s ? s->adapter.get() : nullptr;
}

void catables::load_failed(const catalogue_row &row, const QString &message)
{
    // The empty text replaces the wait message before the box appears.
    current_messages().passing(QString());
    QString text = QStringLiteral("A letöltés nem sikerült!");
    if (row.failure == failure_box::error_text)
        text += u'\n' + message;
    current_messages().box(icon::stop, hiba, text);
    // end_program may return, as the default does; the caller then goes on without the cursor.
    if (row.ends_program && end_program)
        end_program();
}

// With `only` empty, all tags of the row are built in the row's order. Otherwise they are built in
// the order of `only`, and a name the row does not have is passed over. The sequence matters when
// `order` is null: `only` = {b, a} makes a the active order.
void catables::build_tags(core::Cursor &c, const catalogue_row &row, const std::vector<const char *> &only, const char *order)
{
    const char *last = nullptr;
    auto build = [&](const tag_spec &t) {
        c.add_tag({QString::fromUtf8(t.name), t.key, t.descending});
        last = t.name;
    };
    if (only.empty()) {
        for (const auto &t : row.tags)
            build(t);
    } else {
        for (const char *name : only)
            for (const auto &t : row.tags)
                if (qstrcmp(t.name, name) == 0)
                    build(t);
    }
    // Without an order of its own, the last tag built is the order.
    const char *o = order ? order : last;
    c.set_order(o ? QString::fromUtf8(o) : QString());
    c.go_top();
}

// Does the work shared by all open methods. `make` is called at most once and before this returns,
// so it may capture the caller's locals by reference. `table` names another definition to load
// under the row's own alias.
void catables::open_row(const catalogue_row &row, const QString &wait_text,
                        const std::function<std::unique_ptr<adapters::table_adapter>(const adapters::table_def &)> &make,
                        const char *table)
{
    const QString alias = QString::fromUtf8(row.alias);
    // An open cursor is left as it is, so a new filter or period has no effect until the cursor
    // has been closed.
    if (session_.used(alias))
        return;
    current_messages().passing(wait_text);
    const adapters::table_def *def = adapters::find_table(QString::fromUtf8(table ? table : row.table));
    std::unique_ptr<adapters::table_adapter> adapter;
    try {
        // Thrown inside the try, so a missing definition is reported in the same way as a failed
        // load.
        if (!def)
            throw db::error(db::error::kind::not_found, QStringLiteral("Nincs ilyen tábla: %1").arg(QString::fromUtf8(row.table)));
        adapter = make(*def);
    } catch (const std::exception &e) {
        // db::error and value_error carry their text as a QString; for other exceptions what() is
        // read as UTF-8.
        const QString message = [&] {
            if (auto *d = dynamic_cast<const db::error *>(&e))
                return d->message();
            if (auto *v = dynamic_cast<const core::value_error *>(&e))
                return v->message();
            return QString::fromUtf8(e.what());
        }();
        if (unhandled_error)
            unhandled_error(message);
        load_failed(row, message);
        return;
    }
    // The slot is touched only after the adapter was made, so a failed load leaves flag and
    // adapter as they were.
    slot &s = slot_of(row);
    s.adapter = std::move(adapter);
    s.adapter->write_failed = automatic_write_failed;
    session_.select(alias);
    build_tags(s.adapter->cursor(), row, {}, row.order);
    s.flag = true;
    current_messages().passing(QString());
}

void catables::open_table(const QString &name, db::filter where, const QString &stop, const adapters::list_columns &narrow)
{
    const catalogue_row *row = find_row(name);
    // An unknown name is an error here, while close and reindex ignore it.
    if (!row)
        throw std::invalid_argument(("no such cursor: " + name).toStdString());
    QString wait = QString::fromUtf8(row->wait_text);
    if (name.compare(u"versions", Qt::CaseInsensitive) == 0 && !where.empty())
        wait = QStringLiteral("Frissítési rekord ") + where.clause() + QStringLiteral(" letöltése...");
    // The lambda captures by reference, which holds because open_row calls it before returning.
    open_row(*row, wait, [&](const adapters::table_def &def) {
        return std::make_unique<adapters::table_adapter>(conn_, session_, def, where, stop, QString::fromUtf8(row->alias), narrow);
    });
}

// A row that cannot be written keeps the cursor open, so its edits are not lost; close_tables
// drops such rows instead.
void catables::close(const QString &name)
{
    if (const catalogue_row *row = find_row(name))
        close_row(*row, core::DataSession::unwritten::keep_open);
}

// Closes one cursor if its rule says so. The rules differ when flag and session disagree: after a
// screen closed the cursor itself, the flag rules still run and release the adapter, while
// cursor_open does nothing and leaves the adapter to close_tables.
void catables::close_row(const catalogue_row &row, core::DataSession::unwritten if_unwritten)
{
    const QString alias = QString::fromUtf8(row.alias);
    slot &s = slot_of(row);
    const bool cursor_open = session_.used(alias);
    bool run = false;
    switch (row.close) {
    case close_rule::flag:
    case close_rule::flag_cursor_if_open:
    case close_rule::flag_release: run = s.flag; break;
    case close_rule::cursor_open: run = cursor_open; break;
    case close_rule::flag_or_cursor_open: run = s.flag || cursor_open; break;
    }
    if (!run)
        return;
    bool closed = true;
    if (row.close == close_rule::flag_or_cursor_open) {
        // close_alias restores the selected cursor and logs exceptions; the direct close in the
        // other branch does neither.
        closed = close_alias(alias, if_unwritten);
    } else if (cursor_open) {
        // The release would close it too; closing first lets a failed write keep the cursor.
        if (row.close != close_rule::flag_release)
            session_.select(alias);
        closed = session_.close(alias, if_unwritten);
    }
    // The close was refused and the cursor still stands: adapter and flag stay too, so that the
    // edits can be saved later.
    if (!closed && s.adapter && s.adapter->has_cursor())
        return;
    s.adapter.reset();
    s.flag = false;
}

// open_row gives this to each adapter as its write_failed handler. It only reports; the edits are
// not touched here.
void catables::automatic_write_failed(const QString &table, const QString &message)
{
    current_messages().box(icon::warning, hiba,
                           QStringLiteral("Hiba történt a(z) %1 tábla rekordjának mentésekor; a változtatás nincs a "
                                          "kiszolgálón. A hibaüzenet: \n").arg(table) +
                               message);
}

void catables::reindex(const QString &name)
{
    const catalogue_row *row = find_row(name);
    if (!row)
        return;
    const QString alias = QString::fromUtf8(row->alias);
    core::Cursor *c = session_.find(alias);
    if (!c)
        return;
    // The keeper must be made before the select below, or it would remember the wrong cursor.
    // Without it the reindexed cursor stays selected.
    std::optional<selection_keeper> keep;
    if (row->reindex_keeps_selection)
        keep.emplace(session_);
    session_.select(alias);
    c->drop_tags();
    // An empty reindex_tags builds all tags again. The order is reindex_order, else the row's
    // opening order, else the last tag built.
    build_tags(*c, *row, row->reindex_tags, row->reindex_order ? row->reindex_order : row->order);
    if (row->reindex_goes_top)
        c->go_top();
}

void catables::refresh(const QString &name)
{
    if (adapters::table_adapter *a = holder(name))
        a->refresh();
}

// Loads the rows again and rebuilds the tags. They are dropped before the refresh, so the reload
// runs without them, and reindex puts them back afterwards.
void catables::refresh_and_reindex(const QString &name)
{
    const catalogue_row *row = find_row(name);
    if (!row)
        return;
    const QString alias = QString::fromUtf8(row->alias);
    core::Cursor *c = session_.find(alias);
    if (!c)
        return;
    session_.select(alias);
    c->drop_tags();
    refresh(name);
    reindex(name);
    // The cursor is looked up again instead of using `c`, which was fetched before the reload.
    if (core::Cursor *again = session_.find(alias))
        again->go_top();
}

void catables::close_tables()
{
    // Everything closes here: a row that cannot be written is reported and dropped.
    for (const auto &row : catalogue())
        close_row(row, core::DataSession::unwritten::drop);
    // A cursor whose close tests the cursor leaves its adapter behind when a screen
    // closed the cursor itself: release those too, so nothing outlives this call.
    for (auto &[name, s] : slots_) {
        s.adapter.reset();
        s.flag = false;
    }
    close_ini();
}

// The result is true in every case; close_alias is the one that tells whether the cursor closed.
bool catables::close_table(const QString &alias)
{
    close_alias(alias, core::DataSession::unwritten::keep_open);
    return true;
}

bool catables::close_alias(const QString &alias, core::DataSession::unwritten if_unwritten)
{
    // Stays true when the close itself throws, so close_row then releases the adapter.
    bool closed = true;
    try {
        // The alias is copied before the close, because the selected cursor may be the one that
        // goes away.
        core::Cursor *before = session_.selected();
        const QString before_alias = before ? before->alias() : QString();
        closed = session_.close(alias, if_unwritten);
        if (!before_alias.isEmpty())
            session_.select(before_alias);
    } catch (const std::exception &e) {
        qWarning().noquote() << "close_table" << alias << e.what();
    }
    return closed;
}

void catables::open_ini()
{
    ini_.open();
}

void catables::save_ini()
{
    ini_.save();
}

void catables::close_ini()
{
    ini_.close();
}

// Null stands for no depot set. open_pickups and open_delivered pass this on as a function and not
// as a value, so a later call sees the setting of that moment.
Value catables::depot_group() const
{
    const auto &d = globals().alk_depo;
    if (!d || d->trimmed().isEmpty())
        return Value();
    return Value(d->trimmed());
}

// Three cases: without a filter a period around today, with the clause "ALL" in upper or lower
// case no restriction, and otherwise the given filter. `pickupra` matters only in the first case,
// where it picks the date column.
void catables::open_phone_call(std::optional<db::filter> szures, bool pickupra)
{
    const catalogue_row *row = find_row(QStringLiteral("phone_call"));
    db::filter f;
    if (!szures) {
        const QDate today = globals().today();
        // With today the 15th the period runs from the 8th 00:00:00 to the 22nd 23:59:59, both
        // ends included.
        std::vector<Value> period{Value(core::wall_clock(today.addDays(-7), QTime(0, 0))),
                                  Value(core::wall_clock(today.addDays(7), QTime(23, 59, 59)))};
        f = pickupra ? db::filter("where pickup_date between ? and ?", std::move(period))
                     : db::filter("where calling_date between ? and ?", std::move(period));
    } else if (szures->clause().trimmed().toUpper() != u"ALL") {
        f = *szures;
    }
    open_row(*row, QString::fromUtf8(row->wait_text), [&](const adapters::table_def &def) {
        return std::make_unique<adapters::table_adapter>(conn_, session_, def, f, QString(), QString::fromUtf8(row->alias));
    });
}

namespace {

// A list procedure's adapter under the catalogue row's alias.
auto list_maker(db::Connection &c, core::DataSession &s, const catalogue_row &row, adapters::list_params params,
                const adapters::list_columns &narrow = {})
{
    // Connection, session and row are held by reference and must outlive the lambda; the
    // parameters and the narrowed columns are copies.
    return [&c, &s, &row, params = std::move(params), narrow](const adapters::table_def &def) {
        return std::make_unique<adapters::table_adapter>(c, s, def, params, QString::fromUtf8(row.alias), narrow);
    };
}

} // namespace

void catables::open_phone_calls(const Value &dfrom, const Value &duntil, bool lactive)
{
    // Precondition of this and the other list methods: the catalogue holds a row of this name,
    // since the pointer is used at once.
    const catalogue_row &row = *find_row(QStringLiteral("phone_calls"));
    open_row(row, QString::fromUtf8(row.wait_text), list_maker(conn_, session_, row, adapters::phone_calls_params(dfrom, duntil, lactive)));
}

void catables::open_pickups(const Value &dfrom, const Value &duntil, bool lactive, const adapters::list_columns &narrow)
{
    const catalogue_row &row = *find_row(QStringLiteral("pickups"));
    open_row(row, QString::fromUtf8(row.wait_text),
             list_maker(conn_, session_, row, adapters::pickups_params(dfrom, duntil, [this] { return depot_group(); }, lactive),
                        narrow));
}

// Loads the definition "pickups2" under the alias of the pickups row. open_pickups, open_pickups2
// and open_pickups3 thus share one cursor and one slot: while one of them is open, the other two
// do nothing.
void catables::open_pickups2(const Value &ptracking_number)
{
    const catalogue_row &row = *find_row(QStringLiteral("pickups"));
    open_row(row, QStringLiteral("Küldemény letöltése..."),
             list_maker(conn_, session_, row, adapters::pickup_params(ptracking_number)), "pickups2");
}

void catables::open_pickups3(db::filter where, const QString &stop, const adapters::list_columns &narrow)
{
    const catalogue_row &row = *find_row(QStringLiteral("pickups"));
    open_row(row, QString::fromUtf8(row.wait_text),
             [&](const adapters::table_def &def) {
                 return std::make_unique<adapters::table_adapter>(conn_, session_, def, where, stop, QString::fromUtf8(row.alias),
                                                                  narrow);
             },
             "pickups3");
}

void catables::close_pickups()
{
    // Closes the cursor whichever of the three pickups methods opened it.
    close(QStringLiteral("pickups"));
}

void catables::open_users()
{
    open_table(QStringLiteral("users"));
}

void catables::open_pickup_scheduled()
{
    open_table(QStringLiteral("pickup_scheduled"));
}

void catables::open_exception_code()
{
    open_table(QStringLiteral("exception_code"));
}

void catables::open_exceptions(const Value &dfrom, const Value &duntil)
{
    const catalogue_row &row = *find_row(QStringLiteral("exceptions"));
    open_row(row, QString::fromUtf8(row.wait_text), list_maker(conn_, session_, row, adapters::exceptions_params(dfrom, duntil)));
}

void catables::open_delivered(const Value &dfrom, const Value &duntil, const adapters::list_columns &narrow)
{
    const catalogue_row &row = *find_row(QStringLiteral("delivered"));
    open_row(row, QString::fromUtf8(row.wait_text),
             list_maker(conn_, session_, row, adapters::delivered_params(dfrom, duntil, [this] { return depot_group(); }), narrow));
}

void catables::open_delivery(const Value &pdate, const Value &pcourier, const adapters::list_columns &narrow)
{
    const catalogue_row &row = *find_row(QStringLiteral("delivery"));
    open_row(row, QString::fromUtf8(row.wait_text), list_maker(conn_, session_, row, adapters::delivery_params(pdate, pcourier), narrow));
}

void catables::open_backup_log()
{
    const catalogue_row &row = *find_row(QStringLiteral("backup_log"));
    // This list takes no parameters, so its function returns an empty set of values.
    open_row(row, QString::fromUtf8(row.wait_text), list_maker(conn_, session_, row, [] { return std::vector<Value>{}; }));
}

void catables::open_dispatches(const Value &pdate, const Value &pcourier)
{
    const catalogue_row &row = *find_row(QStringLiteral("dispatches"));
    open_row(row, QString::fromUtf8(row.wait_text), list_maker(conn_, session_, row, adapters::dispatches_params(pdate, pcourier)));
}

void catables::open_daily_ops_delivery_report(const Value &pdate)
{
    const catalogue_row &row = *find_row(QStringLiteral("daily_ops_delivery_report"));
    open_row(row, QString::fromUtf8(row.wait_text),
             list_maker(conn_, session_, row, adapters::daily_ops_delivery_report_params(pdate)));
}

// SQL services

bool catables::execute_sql_command(const QString &pcommand, const std::vector<Value> &params, std::source_location where)
{
    try {
        const auto statements = db::split_statements(pcommand);
        // An error thrown inside leaves through in_transaction, so the statements that ran before
        // it do not stay either.
        db::in_transaction(conn_, [&] {
            size_t used = 0;
            for (const QString &st : statements) {
                // The parameters are one flat list, dealt out by the markers of each statement:
                // with two markers in the first and one in the second, the first gets values 1 and
                // 2 and the second gets value 3.
                const int n = db::count_markers(st);
                // Tested before the slice below, which would otherwise run past the end of the
                // list.
                if (used + static_cast<size_t>(n) > params.size())
                    throw db::error(db::error::kind::refused, QStringLiteral("Kevesebb paraméter érkezett, mint ahány jelölő áll a parancsban."));
                std::vector<Value> mine(params.begin() + static_cast<long>(used), params.begin() + static_cast<long>(used + n));
                used += static_cast<size_t>(n);
                conn_.execute(st, mine);
            }
            // Surplus values show only after the last statement; the throw takes back what has
            // run.
            if (used != params.size())
                throw db::error(db::error::kind::refused, QStringLiteral("Több paraméter érkezett, mint ahány jelölő áll a parancsban."));
        });
        return true;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("execute_sql_command HIBA"),
                               QStringLiteral("Hiba történt!\nLine: ") + line_field(where) + u'\n' + e.message());
        return false;
    }
}

// Runs one statement and returns the new identity if it is an insert into a known table with an
// identity key. For other statements the result is null on success too, so null alone does not
// mean failure.
Value catables::execute_sql_command_ex(const QString &pcommand, const std::vector<Value> &params, std::source_location where)
{
    // The identity of the table that the insert names, as the server's RETURNING gives it.
    static const QRegularExpression insert_into(QStringLiteral(R"(^\s*INSERT\s+INTO\s+\[?(?:dbo\.)?([A-Za-z_][A-Za-z0-9_]*)\]?)"),
                                                QRegularExpression::CaseInsensitiveOption);
    try {
        QString sql = pcommand.trimmed();
        // Closing semicolons must go, or the RETURNING clause would be appended behind the end of
        // the statement.
        while (sql.endsWith(u';'))
            sql.chop(1);
        QString identity;
        // "INSERT INTO dbo.pickup (...)" captures pickup; the prefix and a square bracket are
        // skipped.
        if (auto m = insert_into.match(sql); m.hasMatch())
            if (const adapters::table_def *t = server::find_any_table(m.captured(1)))
                if (t->identity && !t->key.empty())
                    identity = QString::fromUtf8(t->key.front());
        // A RETURNING that the caller wrote is kept, and no second one is added.
        if (!identity.isEmpty() && !sql.contains(QStringLiteral("RETURNING"), Qt::CaseInsensitive))
            sql += QStringLiteral(" RETURNING ") + db::sql_name(identity);
        const db::exec_result r = db::in_transaction(conn_, [&] { return conn_.execute(sql, params); });
        return identity.isEmpty() ? Value() : r.new_id;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("execute_sql_command_ex HIBA"),
                               QStringLiteral("Line: ") + line_field(where) + u'\n' + e.message());
        return Value();
    }
}

// Gives the first column of the first row. A null can be a stored null or a failure; only the
// failure shows a box.
Value catables::execute_scalar_sql_command(const QString &pcommand, const std::vector<Value> &params)
{
    try {
        const db::result_set r = conn_.query(pcommand, params);
        if (r.rows.empty() || r.columns.empty())
            throw db::error(db::error::kind::not_found, QStringLiteral("A lekérdezés nem adott vissza sort."));
        return r.rows.front().front();
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("execute_scalar_sql_command HIBA"), e.message());
        return Value();
    }
}

// Runs a query and puts its rows into a new cursor of the given name. The structure is worked out
// first, then the rows are fitted to it, and only then is the old cursor replaced.
bool catables::sql_query_to_cursor(const QString &psql, const QString &pcursorname, const std::vector<Value> &params)
{
    try {
        db::result_set r = conn_.query(psql, params);
        std::vector<core::column> cols;
        for (size_t i = 0; i < r.columns.size(); ++i) {
            // Text is the fallback, and it stays for an expression column that holds nothing but
            // nulls or has no rows.
            core::field_type t = core::type::M;
            if (r.columns[i].type) {
                t = *r.columns[i].type;
            } else {
                // An expression column: its type from the first value it holds.
                for (const auto &row : r.rows) {
                    const Value &v = row[i];
                    if (v.is_null())
                        continue;
                    switch (v.type()) {
                    case Value::kind::integer: t = core::type::I; break;
                    // At least two decimals: a first value of 1.5 gives N(18,2), 0.1234 gives
                    // N(18,4). Later values are conformed to this type and do not widen it.
                    case Value::kind::decimal: t = core::type::N(18, std::max(v.as_decimal().scale(), 2)); break;
                    case Value::kind::boolean: t = core::type::L; break;
                    case Value::kind::date: t = core::type::D; break;
                    case Value::kind::datetime: t = core::type::T; break;
                    default: t = core::type::M; break;
                    }
                    break;
                }
            }
            QString name = r.columns[i].name;
            // PostgreSQL calls an unnamed expression "?column?". The replacement counts from 1, so
            // the third column becomes exp_3.
            if (name.isEmpty() || name == u"?column?")
                name = QStringLiteral("exp_%1").arg(i + 1);
            cols.push_back({name, t});
        }
        std::vector<std::vector<Value>> rows;
        rows.reserve(r.rows.size());
        for (auto &row : r.rows) {
            // Must run before `cols` is moved into the schema below.
            for (size_t i = 0; i < cols.size(); ++i)
                row[i] = core::conform(row[i], cols[i].type, cols[i].name);
            rows.push_back(std::move(row));
        }
        // The old cursor is closed only now, so a failed query or a value that does not fit leaves
        // it in place.
        session_.close(pcursorname);
        core::Cursor &c = session_.create(pcursorname, core::Schema(std::move(cols)));
        c.load(std::move(rows));
        c.go_top();
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("sql_query_to_cursor HIBA"), e.message());
    } catch (const core::value_error &e) {
        current_messages().box(icon::warning, QStringLiteral("sql_query_to_cursor HIBA"), e.message());
    }
    return session_.used(pcursorname);
}

// Fills a cursor that already exists and keeps its structure: result columns are matched to its
// columns by name, not by position.
bool catables::sql_query_to_cursor(const QString &psql, core::Cursor &into, const std::vector<Value> &params)
{
    try {
        core::cursor_fill fill(into, core::cursor_fill::columns_by::name, core::cursor_fill::check::conformed);
        conn_.query_into(psql, params, fill);
        fill.finish();
        into.go_top();
        return true;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("sql_query_to_cursor HIBA"), e.message());
    } catch (const core::value_error &e) {
        current_messages().box(icon::warning, QStringLiteral("sql_query_to_cursor HIBA"), e.message());
    }
    return false;
}

// Saves the edits of the cursor with this alias and tells whether that worked. The search goes by
// the adapter's alias, because the slots are keyed by catalogue name and the two can differ.
// Without a matching open cursor the result is false and no box appears.
bool catables::table_update(const QString &stable)
{
    adapters::table_adapter *adapter = nullptr;
    for (auto &[name, s] : slots_)
        if (s.adapter && s.adapter->has_cursor() && s.adapter->alias().compare(stable, Qt::CaseInsensitive) == 0)
            adapter = s.adapter.get();
    if (!adapter)
        return false;
    // One transaction: a refused row leaves none of this save on the server.
    if (adapter->save(true, true))
        return true;
    // Read before the revert, so that the box shows the error of the save whatever the revert
    // does.
    const QString message = adapter->last_error();
    // A lost connection or another workstation's lock refused nothing: the
    // edits stay, so that saving again (after the reconnect, or once the lock
    // is free) stores them.
    const auto kind = adapter->last_error_kind();
    // For other kinds of error the server refused the data, so the edits are taken back before the
    // user is told.
    if (kind != db::error::kind::connection && kind != db::error::kind::busy)
        adapter->revert(true);
    current_messages().box(icon::warning, hiba, QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
    return false;
}

// Draws the next number from the settings row with the smallest id whose zub matches `peps`, a
// null zub counting as 0. A counter of 41 returns 42, and a null counter returns 1. Inside an open
// transaction the increment is undone by a rollback.
Value catables::GetNextInvoiceId(bool peps, std::source_location where)
{
    try {
        // One statement increments and reads back: no two workstations get one number.
        const db::result_set r = conn_.query(
            QStringLiteral("UPDATE global_settings SET invoice_id = COALESCE(invoice_id, 0) + 1 "
                           "WHERE id = (SELECT min(id) FROM global_settings WHERE COALESCE(zub, 0) = ?) RETURNING invoice_id"),
            {Value(peps ? 1 : 0)});
        // No row updated means that no settings row matches; the caller gets a box and null
        // instead of a number.
        if (r.rows.empty())
            throw db::error(db::error::kind::not_found,
                            QStringLiteral("Nincs globális beállítás a(z) %1 üzletághoz.").arg(peps ? 1 : 0));
        return r.scalar();
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("GetNextInvoiceId HIBA"),
                               QStringLiteral("Line: ") + line_field(where) + u'\n' + e.message());
        return Value();
    }
}

// Errors of the begin go to the caller as exceptions, while commit_work and rollback_work catch
// theirs.
void catables::begin_work()
{
    conn_.begin();
}

// After false nothing has been rolled back here; that is left to the caller, through
// rollback_work.
bool catables::commit_work()
{
    try {
        conn_.commit();
        return true;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, QStringLiteral("A művelet nem menthető: ") + e.message());
        return false;
    }
}

// A failed rollback goes to the log only: no box, and no result for the caller.
void catables::rollback_work()
{
    try {
        conn_.rollback();
    } catch (const db::error &e) {
        qWarning().noquote() << "rollback:" << e.message();
    }
}

} // namespace services
