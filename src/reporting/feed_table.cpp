/*
 * Keeps a report's last result as a table in the local SQLite database and reads it back as a
 * cursor. refill() empties the old table first, then drops and rebuilds it from the cursor's
 * schema; open() rebuilds a cursor from the stored columns and rows.
 */
#include "reporting/feed_table.h"

#include "db/error.h"

#include <QStringList>

namespace reporting::feed_table {

namespace {

// Feed tables carry the result's own column names (accents and all), so every
// name is quoted; the names come from the program's queries, never from input.
QString quoted(const QString &name)
{
    // A quote inside the name is doubled, as SQL asks: a"b becomes "a""b".
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QString declared(const core::field_type &t)
{
    using core::field_kind;
    switch (t.kind) {
    case field_kind::I: return QStringLiteral("INTEGER");
    case field_kind::V: return QStringLiteral("VARCHAR(%1)").arg(t.length);
    case field_kind::C: return QStringLiteral("CHAR(%1)").arg(t.length);
    case field_kind::N: return QStringLiteral("NUMERIC(%1,%2)").arg(t.length).arg(t.scale);
    case field_kind::L: return QStringLiteral("BOOLEAN");
    case field_kind::T: return QStringLiteral("TIMESTAMP");
    case field_kind::D: return QStringLiteral("DATE");
    case field_kind::M: break;
    }
    // Reached by the kind that only breaks out of the switch, and by any value without a case.
    return QStringLiteral("TEXT");
}

bool exists(db::Connection &local, const QString &name)
{
    // The name is bound as a value here, so it is passed unquoted and must match the stored
    // spelling exactly, letter case included.
    return !local.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {core::Value(name)}).empty();
}

} // namespace

void empty(db::Connection &local, const QString &name)
{
    try {
        if (exists(local, name))
            local.execute(QStringLiteral("DELETE FROM ") + quoted(name));
    } catch (const db::error &) {
        // A table held by another program is skipped; the refill then makes it anew.
    }
}

void refill(db::Connection &local, const QString &name, const core::Cursor &rows)
{
    // Runs outside the unit of work below, so a rebuild that fails does not bring back rows
    // already deleted here.
    empty(local, name);
    if (rows.count() == 0)
        return;
    const core::Schema &s = rows.schema();
    QStringList defs, marks;
    for (const core::column &c : s.columns()) {
        defs << quoted(c.name) + u' ' + declared(c.type);
        marks << QStringLiteral("?");
    }
    db::in_transaction(local, [&] {
        local.execute(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(name));
        local.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), defs.join(QStringLiteral(", "))));
        // The statement names no columns, so the values must be bound in schema order, as the loop
        // below does.
        const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(name), marks.join(QStringLiteral(", ")));
        for (const int recno : rows.visible_rows()) {
            std::vector<core::Value> values;
            values.reserve(static_cast<size_t>(s.size()));
            for (int i = 0; i < s.size(); ++i)
                values.push_back(rows.value(recno, i));
            local.execute(insert, values);
        }
    });
}

std::unique_ptr<core::Cursor> open(db::Connection &local, const QString &name)
{
    if (!exists(local, name))
        return nullptr;
    // The table is filled row by row in cursor order, so ordering by rowid gives that order back.
    db::result_set r = local.query(QStringLiteral("SELECT * FROM ") + quoted(name) + QStringLiteral(" ORDER BY rowid"));
    std::vector<core::column> cols;
    for (const db::result_column &c : r.columns)
        cols.push_back({c.name, c.type.value_or(core::type::M)});
    auto out = std::make_unique<core::Cursor>(name, core::Schema(std::move(cols)));
    out->load(std::move(r.rows));
    return out;
}

} // namespace reporting::feed_table
