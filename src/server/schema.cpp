/*
 * Turns table definitions into SQL for SQLite or PostgreSQL and brings a database up to them.
 * init_db does it in one transaction: tables first, then the groups' objects, and last the version
 * row. ensure_table compares the definition with the columns the database has, then creates the
 * table or adds what is missing; it does not drop or retype a column. New tables and added columns
 * both go through column_sql, so a column gets the same type and checks either way.
 */
#include "server/schema.h"

#include "adapters/table_def.h"
#include "db/dialect.h"

#include <QSet>
#include <QStringList>

namespace server {
namespace {

using adapters::table_def;
using core::field_kind;
using db::backend;

// Raised whenever the generated schema changes shape.
constexpr int current_schema_version = 1;

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a field kind is added. The TEXT at the end is reached only by a value outside the listed kinds.
QString column_type(const core::field_type &t, backend b)
{
    switch (t.kind) {
    case field_kind::I: return QStringLiteral("INTEGER");
    case field_kind::V: return QStringLiteral("VARCHAR(%1)").arg(t.length);
    case field_kind::C: return QStringLiteral("CHAR(%1)").arg(t.length);
    case field_kind::N: return QStringLiteral("NUMERIC(%1,%2)").arg(t.precision()).arg(t.scale);
    // Flags are 0/1 integers on both, so "active = 1" filters work everywhere; the
    // SQLite name BOOLEAN lets a reader tell them from counts.
    case field_kind::L: return b == backend::sqlite ? QStringLiteral("BOOLEAN") : QStringLiteral("SMALLINT");
    case field_kind::T: return QStringLiteral("TIMESTAMP");
    case field_kind::D: return QStringLiteral("DATE");
    case field_kind::M: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// SQLite keeps whatever it is given; these checks make it refuse what the
// server types would refuse on PostgreSQL.
QString column_checks(const QString &name, const core::field_type &t, backend b)
{
    // A null passes each of these checks, because SQL refuses a row only when a CHECK is false,
    // not when it is unknown.
    switch (t.kind) {
    case field_kind::V:
    case field_kind::C:
        if (b == backend::sqlite)
            return QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(t.length);
        return {};
    case field_kind::N:
        // The bound is on the digits before the point: precision 10 and scale 2 give abs(x) < 1e8,
        // so 99999999.99 is the largest value of that scale. Surplus decimals are not refused
        // here.
        if (b == backend::sqlite)
            return QStringLiteral(" CHECK (abs(%1) < 1e%2)").arg(name).arg(t.precision() - t.scale);
        return {};
    // Needed on both backends, since SMALLINT on PostgreSQL would take 2 or -1 as well.
    case field_kind::L: return QStringLiteral(" CHECK (%1 IN (0, 1))").arg(name);
    case field_kind::I:
        // SQLite integers have 64 bits; this is the 32-bit range of INTEGER on PostgreSQL.
        if (b == backend::sqlite)
            return QStringLiteral(" CHECK (%1 BETWEEN -2147483648 AND 2147483647)").arg(name);
        return {};
    default: return {};
    }
}

QString column_sql(const adapters::column_def &c, backend b)
{
    const QString name = db::sql_name(QString::fromUtf8(c.name));
    return name + u' ' + column_type(c.type, b) + column_checks(name, c.type, b);
}

// Only the first key column can be the identity, and its name must match the key entry exactly,
// case included.
bool is_identity_column(const table_def &t, const adapters::column_def &c)
{
    return t.identity && !t.key.empty() && qstrcmp(t.key.front(), c.name) == 0;
}

// Names come back in lower case, ready for the comparison in ensure_table. An empty result means
// that the table does not exist.
std::vector<QString> existing_columns(db::Connection &c, const QString &table)
{
    std::vector<QString> out;
    if (c.kind() == backend::sqlite) {
        const auto r = c.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {core::Value(table)});
        for (const auto &row : r.rows)
            out.push_back(row[0].to_text().toLower());
    } else {
        // The comparison with information_schema is exact and PostgreSQL folds unquoted names to
        // lower case, hence the lowered table name.
        const auto r = c.query(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                              "WHERE table_schema = current_schema() AND table_name = ?"),
                               {core::Value(table.toLower())});
        for (const auto &row : r.rows)
            out.push_back(row[0].to_text().toLower());
    }
    return out;
}

void ensure_table(db::Connection &c, const table_def &t)
{
    if (!t.server_table)
        return;
    const QString table = t.table();
    const auto have = existing_columns(c, table);
    if (have.empty()) {
        c.execute_script(create_table_sql(t, c.kind()));
        return;
    }
    const QSet<QString> present(have.begin(), have.end());
    for (const auto &col : t.columns) {
        if (present.contains(QString::fromUtf8(col.name).toLower()))
            continue;
        // An added column gets its type and checks only; primary key and identity are written by
        // create_table_sql alone.
        c.execute_script(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(db::sql_name(table), column_sql(col, c.kind())));
    }
}

void apply_object(db::Connection &c, const server_object &o)
{
    const backend b = c.kind();
    const QString sql = o.sql.for_backend(b);
    // No SQL for this backend means the object does not exist there, so nothing is dropped either.
    if (sql.isEmpty())
        return;
    const QString name = QString::fromUtf8(o.name ? o.name : "");
    switch (o.what) {
    case server_object::kind::view:
        // CASCADE also drops the views built on this one. Such a view must therefore stand later
        // in the object order, so that the same run creates it again.
        c.execute_script(b == backend::postgres ? QStringLiteral("DROP VIEW IF EXISTS %1 CASCADE").arg(name)
                                                : QStringLiteral("DROP VIEW IF EXISTS %1").arg(name));
        break;
    case server_object::kind::trigger:
        if (b == backend::postgres)
            c.execute_script(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, db::sql_name(QString::fromUtf8(o.on_table))));
        else
            c.execute_script(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
        break;
    default: break;
    }
    try {
        c.execute_script(sql);
    } catch (const db::error &e) {
        // Puts the object's name before the message and keeps kind, statement and SQLSTATE, so
        // callers can still tell errors apart.
        throw db::error(e.what_kind(), QStringLiteral("%1: %2").arg(name, e.message()), e.statement(), e.sqlstate());
    }
}

} // namespace

// The backend's own text wins; `both` is used only where that pointer is null. With neither set
// the result is empty and apply_object skips the object.
QString dialect_sql::for_backend(db::backend b) const
{
    const char *s = b == db::backend::sqlite ? sqlite : postgres;
    if (!s)
        s = both;
    return s ? QString::fromUtf8(s) : QString();
}

// The catalogue is searched first, so it wins over a server-only table of the same name. Null when
// neither has the table.
const adapters::table_def *find_any_table(const QString &table)
{
    for (const table_def *t : adapters::all_tables())
        if (t->server_table && t->table().compare(table, Qt::CaseInsensitive) == 0)
            return t;
    for (const auto &g : schema_groups())
        if (g.server_only_tables)
            for (const table_def *t : g.server_only_tables())
                if (t->table().compare(table, Qt::CaseInsensitive) == 0)
                    return t;
    return nullptr;
}

int schema_version()
{
    return current_schema_version;
}

QString create_table_sql(const table_def &t, db::backend b)
{
    QStringList cols;
    bool identity_done = false;
    for (const auto &c : t.columns) {
        if (is_identity_column(t, c)) {
            const QString name = db::sql_name(QString::fromUtf8(c.name));
            // SQLite accepts AUTOINCREMENT only directly after INTEGER PRIMARY KEY. BY DEFAULT
            // lets an insert on PostgreSQL bring its own id.
            cols << (b == backend::sqlite ? name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                                          : name + QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
            identity_done = true;
        } else {
            cols << column_sql(c, b);
        }
    }
    // The identity column already carries PRIMARY KEY, and a table can have only one such clause.
    if (!identity_done && !t.key.empty()) {
        QStringList keys;
        for (const char *k : t.key)
            keys << db::sql_name(QString::fromUtf8(k));
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    }
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(db::sql_name(t.table()), cols.join(QStringLiteral(",\n  ")));
}

void create_tables(db::Connection &c, const std::vector<const table_def *> &tables)
{
    db::in_transaction(c, [&] {
        for (const table_def *t : tables)
            ensure_table(c, *t);
    });
}

void init_db(db::Connection &c)
{
    db::in_transaction(c, [&] {
        c.execute_script(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        for (const table_def *t : adapters::all_tables())
            ensure_table(c, *t);
        for (const auto &g : schema_groups())
            if (g.server_only_tables)
                for (const table_def *t : g.server_only_tables())
                    ensure_table(c, *t);
        // A second pass over the groups: by now the tables of all groups exist, so an object may
        // use a table of a later group.
        for (const auto &g : schema_groups())
            if (g.objects)
                for (const auto &o : g.objects())
                    apply_object(c, o);
        const auto r = c.query(QStringLiteral("SELECT version FROM schema_version"));
        // The table holds one row: inserted on the first run, raised when lower, and left alone
        // when equal or higher.
        if (r.rows.empty())
            c.execute(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {core::Value(current_schema_version)});
        else if (r.scalar().to_int() < current_schema_version)
            c.execute(QStringLiteral("UPDATE schema_version SET version = ?"), {core::Value(current_schema_version)});
    });
}

} // namespace server
