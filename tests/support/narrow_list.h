#pragma once

#include "core/cursor.h"
#include "db/connection.h"
#include "db/dialect.h"

#include <QRegularExpression>
#include <QTest>
#include <map>

namespace test {

// A list loaded narrow against a wide query of the same rows: the same keys,
// and every column of every listed row (read from the list, so the columns it
// left out come by key) equal to the wide row of that key. With `same_order`
// the list shows the rows in the wide query's order. Reports through QVERIFY;
// the caller checks QTest::currentTestFailed().
inline void compare_with_wide(const core::Cursor &c, const db::result_set &wide, const QString &key, bool same_order)
{
    const std::vector<int> rows = c.visible_rows();
    QCOMPARE(rows.size(), wide.rows.size());
    const core::Schema &s = c.schema();
    const int key_col = c.column_index(key);
    const int wide_key = wide.column_index(key);
    QVERIFY(key_col >= 0 && wide_key >= 0);
    std::map<std::int64_t, size_t> by_key;
    for (size_t i = 0; i < wide.rows.size(); ++i)
        by_key[wide.rows[i][static_cast<size_t>(wide_key)].to_int()] = i;
    for (size_t at = 0; at < rows.size(); ++at) {
        const auto found = by_key.find(c.value(rows[at], key_col).to_int());
        QVERIFY2(found != by_key.end(), "a listed row the wide query has not");
        if (same_order)
            QCOMPARE(found->second, at);
        const std::vector<core::Value> &w = wide.rows[found->second];
        for (int col = 0; col < s.size(); ++col) {
            const core::Value expected = core::conform(w[static_cast<size_t>(wide.column_index(s.at(col).name))], s.at(col).type);
            QVERIFY2(c.value(rows[at], col) == expected, qPrintable(s.at(col).name));
        }
    }
}

// The plan of a statement as the backend runs it, one line per step. On
// PostgreSQL sorting is avoided where the planner can: a Sort step left in the
// plan means no index gives the statement's order.
inline QString plan_of(db::Connection &c, const QString &sql, const std::vector<core::Value> &params)
{
    const bool postgres = c.kind() == db::backend::postgres;
    if (postgres)
        c.execute(QStringLiteral("SET enable_sort = off"), {});
    // The row limit in the backend's words; the markers stay the connection's.
    QString statement = db::rewrite_sql(sql, c.kind());
    statement.replace(QRegularExpression(QStringLiteral(R"(\$\d+)")), QStringLiteral("?"));
    QString plan;
    for (const auto &row :
         c.query(QStringLiteral("EXPLAIN ") + (postgres ? QString() : QStringLiteral("QUERY PLAN ")) + statement, params).rows)
        plan += row.back().to_text() + u'\n';
    if (postgres)
        c.execute(QStringLiteral("RESET enable_sort"), {});
    return plan;
}

// Whether the plan sorts the rows itself instead of reading them in an index's order.
inline bool plan_sorts(const QString &plan)
{
    return plan.contains(QStringLiteral("TEMP B-TREE")) || plan.contains(QStringLiteral("Sort"));
}

} // namespace test
