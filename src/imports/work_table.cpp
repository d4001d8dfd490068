/*
 * Mirrors one local SQLite table in a core::Cursor, with rowids_ tying each cursor row to its
 * table row. The schema is read from the table itself on first use and kept, and load rebuilds
 * cursor and rowids together. Changes are written to the table first: set then updates the
 * cursor's row, while replace and remove load everything again. Row numbers, and references to the
 * cursor, hold only until the next load.
 */
#include "imports/work_table.h"

#include "db/dialect.h"

#include <QRegularExpression>
#include <QStringList>

namespace imports {

using core::Value;

core::field_type declared_type(const QString &declared)
{
    // Accepts a single word with an optional size and scale: "NUMERIC(10,2)" gives N(10, 2), and
    // "NUMERIC(8)" gives N(8, 0) because a missing capture reads as 0. Whatever doesn't match, or
    // a VARCHAR without a length, ends as M.
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const QRegularExpressionMatch m = sized.match(declared);
    const QString name = m.hasMatch() ? m.captured(1).toUpper() : QString();
    const int n = m.captured(2).toInt();
    const int s = m.captured(3).toInt();
    if (name == u"VARCHAR" && n > 0)
        return core::type::V(n);
    if (name == u"CHAR" && n > 0)
        return core::type::C(n);
    if ((name == u"NUMERIC" || name == u"DECIMAL") && n > 0)
        return core::type::N(n, s);
    if (name == u"INTEGER" || name == u"INT")
        return core::type::I;
    if (name == u"BOOLEAN")
        return core::type::L;
    if (name == u"DATE")
        return core::type::D;
    if (name == u"TIMESTAMP" || name == u"DATETIME")
        return core::type::T;
    return core::type::M;
}

work_table::work_table(db::Connection &local, QString table, QString alias)
    : local_(local), table_(std::move(table)), alias_(std::move(alias))
{
}

const core::Schema &work_table::schema()
{
    if (!schema_) {
        // cid order is the table's column order, which load, replace and blank_row all rely on. A
        // missing table yields no rows here and not an error, hence the explicit throw; nothing is
        // cached then, so a later call asks again.
        const db::result_set r = local_.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {Value(table_)});
        if (r.rows.empty())
            throw db::error(db::error::kind::not_found,
                            QStringLiteral("A helyi adatbázisban nincs %1 tábla (a program indításakor jön létre).").arg(table_));
        std::vector<core::column> columns;
        for (const auto &row : r.rows)
            columns.push_back({row[0].to_text().toLower(), declared_type(row[1].to_text())});
        schema_ = std::make_unique<core::Schema>(std::move(columns));
    }
    return *schema_;
}

core::Cursor &work_table::load()
{
    const core::Schema &s = schema();
    QStringList names;
    for (const core::column &c : s.columns())
        names << db::sql_name(c.name);
    // The rowid comes first, so field i of the schema is column i + 1 of the result. Ordering by
    // rowid keeps the cursor's rows and rowids_ in the same sequence.
    const db::result_set r = local_.query(
        QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(names.join(QStringLiteral(", ")), db::sql_name(table_)));
    cursor_ = std::make_unique<core::Cursor>(alias_, s);
    rowids_.clear();
    rowids_.reserve(r.rows.size());
    for (const auto &row : r.rows) {
        rowids_.push_back(row[0].to_int());
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(s.size()));
        for (int i = 0; i < s.size(); ++i) {
            const Value &v = row[static_cast<size_t>(i) + 1];
            // A row the upgrade's added column left empty reads as a blank.
            values.push_back(v.is_null() ? Value() : core::conform(v, s.at(i).type, s.at(i).name));
        }
        cursor_->load_row(std::move(values));
    }
    cursor_->finish_load();
    cursor_->go_top();
    return *cursor_;
}

void work_table::replace(const std::vector<std::vector<Value>> &rows)
{
    const core::Schema &s = schema();
    QStringList names, marks;
    for (const core::column &c : s.columns()) {
        names << db::sql_name(c.name);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(db::sql_name(table_), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Deleting and inserting share a transaction so that a failing insert doesn't leave the table
    // emptied or half filled. Each row must hold one value per column, in schema order.
    db::in_transaction(local_, [&] {
        local_.execute(QStringLiteral("DELETE FROM %1").arg(db::sql_name(table_)));
        for (const auto &row : rows)
            local_.execute(insert, row);
    });
    // Loading again is needed even though the rows are at hand, because the inserts gave them new
    // rowids.
    load();
}

// A row number out of range, or a call before load, is ignored without an error. Otherwise the
// cursor is moved to recno and not moved back here, which matters to a caller that is scanning it.
void work_table::set(int recno, const QString &field, const Value &v)
{
    if (!cursor_ || recno < 0 || recno >= static_cast<int>(rowids_.size()))
        return;
    const int column = cursor_->column_index(field);
    // The value is converted once, before either write, so table and cursor get the same one. If
    // the UPDATE throws, the cursor keeps its old value.
    const Value typed = core::conform(v, cursor_->schema().at(column).type, field);
    local_.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(db::sql_name(table_), db::sql_name(field)),
                   {typed, Value(rowids_[static_cast<size_t>(recno)])});
    if (cursor_->go_to(recno)) {
        cursor_->set(column, typed);
        cursor_->accept(recno);
    }
}

// Rows are deleted by rowid, so the numbers in recnos stay right while the loop runs, in whatever
// order they come. Afterwards they shift: with rowids 5, 6, 7, removing row 1 makes row 1 stand
// for rowid 7. Loading happens even for an empty list.
void work_table::remove(const std::vector<int> &recnos)
{
    if (cursor_ && !recnos.empty()) {
        db::in_transaction(local_, [&] {
            for (int recno : recnos)
                if (recno >= 0 && recno < static_cast<int>(rowids_.size()))
                    local_.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(db::sql_name(table_)),
                                   {Value(rowids_[static_cast<size_t>(recno)])});
        });
    }
    load();
}

std::vector<Value> work_table::blank_row()
{
    const core::Schema &s = schema();
    std::vector<Value> row;
    row.reserve(static_cast<size_t>(s.size()));
    for (const core::column &c : s.columns()) {
        switch (c.type.kind) {
        case core::field_kind::I: row.emplace_back(0); break;
        case core::field_kind::N: row.emplace_back(core::Decimal(0, c.type.scale)); break;
        case core::field_kind::L: row.emplace_back(false); break;
        case core::field_kind::V:
        case core::field_kind::M: row.emplace_back(QString()); break;
        // A CHAR field is blank when filled to its full length, so C(5) gets five spaces, while
        // VARCHAR and TEXT get an empty string.
        case core::field_kind::C: row.emplace_back(QString(c.type.length, u' ')); break;
        default: row.emplace_back(); break;
        }
    }
    return row;
}

} // namespace imports
