/*
 * Describes the local SQLite tables as data, turns the descriptions into SQL and keeps the local
 * error log. The functions that build CREATE and ALTER texts only return them; running them is
 * left to the caller, except for the log, which is created and extended here on every write. A
 * column is built differently on the two paths: a created one may get NOT NULL with a default, an
 * added one gets its name and type alone.
 */
#include "shell/local_tables.h"

#include "db/dialect.h"
#include "services/globals.h"

#include <QStringList>

namespace shell {
namespace {

using core::type::C;
using core::type::D;
using core::type::I;
using core::type::L;
using core::type::M;
using core::type::N;
using core::type::T;
using core::type::V;
using core::Value;

// SQLite takes only an affinity from these names and does not enforce the lengths, so VARCHAR(50)
// accepts a longer text.
QString sql_type(const core::field_type &t)
{
    switch (t.kind) {
    case core::field_kind::I: return QStringLiteral("INTEGER");
    case core::field_kind::V: return QStringLiteral("VARCHAR(%1)").arg(t.length);
    case core::field_kind::C: return QStringLiteral("CHAR(%1)").arg(t.length);
    case core::field_kind::N: return QStringLiteral("NUMERIC(%1,%2)").arg(t.precision()).arg(t.scale);
    case core::field_kind::L: return QStringLiteral("BOOLEAN");
    case core::field_kind::T: return QStringLiteral("TIMESTAMP");
    case core::field_kind::D: return QStringLiteral("DATE");
    case core::field_kind::M: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// An empty answer means that the type has no blank value: dates and times then get neither NOT
// NULL nor a default in created_column.
QString blank_of(const core::field_type &t)
{
    switch (t.kind) {
    case core::field_kind::I:
    case core::field_kind::N:
    case core::field_kind::L: return QStringLiteral("0");
    case core::field_kind::V:
    case core::field_kind::C:
    case core::field_kind::M: return QStringLiteral("''");
    default: return {};
    }
}

// Builds one column of a CREATE TABLE. A V(50) column becomes VARCHAR(50) NOT NULL DEFAULT '', an
// N(10, 2) column NUMERIC(10,2) NOT NULL DEFAULT 0, and a D column just DATE.
QString created_column(const local_column &c)
{
    const QString name = db::sql_name(QString::fromUtf8(c.name));
    // SQLite accepts AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY, so the
    // type and default of the description are not used.
    if (c.autonumber)
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    QString sql = name + u' ' + sql_type(c.type);
    // default_sql goes into the statement as it stands: a text needs its own quotes, and an
    // expression its own parentheses, as SQLite demands for a default that is not a constant.
    const QString def = c.default_sql ? QString::fromUtf8(c.default_sql) : blank_of(c.type);
    if (!def.isEmpty())
        sql += QStringLiteral(" NOT NULL DEFAULT ") + def;
    return sql;
}

} // namespace

const std::vector<local_table> &staging_tables()
{
    // Within a column the values are name, type, default and autonumber, so `id` has no default
    // and numbers itself. The `true` after the last two column lists is the table's
    // clear_stray_files.
    static const std::vector<local_table> tables = {
        {"importalas_varnik",
         {{"divizio", V(50)}, {"kiszallitas_azonosito", V(20)}, {"kiszallitas_tipusa", V(10)}, {"iranyitoszam", C(4)},
          {"varos", V(50)}, {"cim", V(50)}, {"vevokod", V(10)}, {"vevonev0", V(50)}, {"vevonev1", V(50)},
          {"telefonszam", V(20)}, {"utanvet_flag", I}, {"utanvet_osszeg", I}, {"csomagszam", I}, {"suly", N(10, 2)},
          {"okmanykezeles_flag", I}, {"egyeb_okmanyszam", V(50)}, {"megjegyzes", V(100)}}},
        {"importalas",
         {{"id", I, nullptr, true},
          {"fajl", M},
          {"datum", T, "(datetime('now', 'localtime'))"},
          {"feldolgozva", L},
          {"alkkod", I},
          {"sema", V(20)}}},
        {"importalas_rumpa",
         {{"valami0", V(50)}, {"fuvarleveleszam", V(20)}, {"cimzett", V(100)}, {"varos", V(50)}, {"utca", V(100)},
          {"iranyitoszam", V(4)}, {"valami1", V(50)}, {"gramm", V(10)}, {"utanvet", V(10)}, {"valami2", V(50)},
          {"szamlaszam", V(20)}, {"valami3", V(50)}, {"telefonszam", V(50)}}},
        {"importalas_holtan",
         {{"fuvszam", V(20)}, {"cim_id", V(10)}, {"vevokod", V(15)}, {"neve", V(50)}, {"ceg", V(50)}, {"varos", V(50)},
          {"cim", V(100)}, {"irsz", V(4)}, {"tel", V(50)}, {"csomagdb", V(10)}, {"suly", V(10)}, {"datum", V(11)},
          {"utanvetjel", V(5)}, {"utanvet", V(10)}, {"megj", V(100)}, {"szlaszam", V(15)}, {"raklap", V(5)},
          {"vissz", V(5)}, {"okmkez", V(5)}, {"sztip", V(3)}, {"spec", V(100)}, {"depo", V(100)}, {"aruertek", V(10)},
          {"ok", V(10)}}},
        {"importalas_cimzett",
         {{"name", V(100)}, {"contact", V(50)}, {"city", V(50)}, {"postal_code", V(10)}, {"street", V(100)},
          {"phone", V(50)}, {"fax", V(50)}, {"mobile_phone", V(50)}, {"email", V(50)}, {"code", V(10)}, {"ok", L}},
         true},
        {"importalas_fuvarlevel",
         {{"fuvarlevelszam", V(20)}, {"ugyfelkod", I}, {"szolgaltatas", I}, {"feladas", D}, {"kezbesites", D},
          {"csomagtipus", I}, {"db", I}, {"suly", I}, {"megjegyzes", V(100)}, {"ceg", V(100)},
          {"kapcsolattarto", V(50)}, {"irsz", I}, {"helyseg", V(50)}, {"utca", V(100)}, {"ok", L}, {"tarifalva", L}},
         true},
    };
    return tables;
}

const std::vector<std::vector<local_column>> &fuvarlevel_groups()
{
    // The first column marks its whole group (telefon, email, referencia, suly2), so it must stay
    // first and its name must not occur in the base table or another group. The numbered names
    // keep apart columns that would otherwise clash in the one table.
    static const std::vector<std::vector<local_column>> groups = {
        {{"telefon", V(50)}, {"mobil", V(50)}, {"utanvet", V(15)}},
        {{"email", V(100)}, {"sms", V(50)}, {"csomagolas", V(15)}},
        {{"referencia", V(50)}, {"raklap", I}, {"utanvet3", V(10)}, {"raklap_merete", V(50)}, {"emelofalas", V(10)},
         {"okmanykezeles", V(10)}, {"csere_raklap", V(10)}},
        // The columns that the partner couriers' sheets fill (weight in
        // kilograms, return of goods, cash on delivery in forint).
        {{"suly2", N(10, 2)}, {"visszaru", V(10)}, {"utanvet2", N(12, 2)}},
    };
    return groups;
}

bool local_table_exists(db::Connection &local, const QString &table)
{
    // Both sides are lowered, so the table is found whatever case it was created in. SQLite's
    // lower changes ASCII letters only, which is enough for the names listed above.
    const auto r = local.query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"),
                               {Value(table.toLower())});
    return r.scalar().to_int() > 0;
}

std::vector<QString> local_table_columns(db::Connection &local, const QString &table)
{
    std::vector<QString> out;
    const auto r = local.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {Value(table)});
    for (const auto &row : r.rows)
        out.push_back(row[0].to_text().toLower());
    return out;
}

// There is no IF NOT EXISTS, so running the statement on an existing table fails;
// local_table_exists answers that beforehand.
QString create_local_table_sql(const local_table &t)
{
    QStringList cols;
    for (const local_column &c : t.columns)
        cols << created_column(c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(db::sql_name(QString::fromUtf8(t.name)), cols.join(QStringLiteral(", ")));
}

// The default_sql and autonumber of the description are ignored here. SQLite refuses to add a NOT
// NULL column without a non-null default, and existing rows simply read null in the new one.
QString added_column_sql(const QString &table, const local_column &c)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
        .arg(db::sql_name(table), db::sql_name(QString::fromUtf8(c.name)), sql_type(c.type));
}

void ensure_local_log(db::Connection &local)
{
    if (!local_table_exists(local, QStringLiteral("bug")))
        local.execute(QStringLiteral("CREATE TABLE bug (datum TIMESTAMP, muvelet VARCHAR(10), megjegyzes TEXT, "
                                     "szamlalo INTEGER, alkalmazot INTEGER)"));
    // A table just created has five columns too, so new and old logs gain `verzio` by the same
    // step. Afterwards the count is six and later calls change nothing.
    if (local_table_columns(local, QStringLiteral("bug")).size() == 5)
        local.execute(added_column_sql(QStringLiteral("bug"), {"verzio", V(50)}));
}

void log_local_error(db::Connection &local, const QString &muvelet, const QString &megjegyzes)
{
    ensure_local_log(local);
    const auto &g = services::globals();
    // Read once, so that the update and the insert would store the same time.
    const Value now(g.now());
    db::in_transaction(local, [&] {
        // A null count is taken as 0 and becomes 1. The user and version are not touched, so they
        // stay those of the first occurrence.
        const db::exec_result r = local.execute(
            QStringLiteral("UPDATE bug SET datum = ?, szamlalo = COALESCE(szamlalo, 0) + 1 "
                           "WHERE trim(muvelet) = ? AND trim(megjegyzes) = ?"),
            {now, Value(muvelet.trimmed()), Value(megjegyzes.trimmed())});
        // No row updated means a new error: the first call inserts a count of 1, the second finds
        // that row and makes it 2. The transaction holds both statements together.
        if (r.rows_affected == 0)
            local.execute(QStringLiteral("INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, alkalmazot, verzio) "
                                         "VALUES (?, ?, ?, 1, ?, ?)"),
                          {now, Value(muvelet.trimmed()), Value(megjegyzes.trimmed()), Value(g.alk_kod), Value(g.verzioszam)});
    });
}

} // namespace shell
