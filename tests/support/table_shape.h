#pragma once

#include "adapters/table_def.h"

#include <QSet>
#include <QStringList>
#include <QTest>

namespace test {

inline QStringList names_of(const std::vector<int> &indexes, const adapters::table_def &t)
{
    QStringList out;
    for (int i : indexes)
        out << QString::fromUtf8(t.columns[static_cast<size_t>(i)].name);
    return out;
}

inline QStringList unwritten(const adapters::table_def &t)
{
    QStringList out;
    for (const auto &c : t.columns)
        if (!c.written)
            out << QString::fromUtf8(c.name);
    return out;
}

// A definition against the numbers its table's description states: column
// count, key, identity, the columns a save does not write, match rule, variant,
// the table that receives the writes, and no column named twice.
inline void check_table_shape(const adapters::table_def *t, const QString &name, const QString &table, int columns,
                              const QStringList &key, bool identity, const QStringList &not_written,
                              adapters::match_rule match, adapters::variant build)
{
    QVERIFY2(t, qPrintable(name));
    QCOMPARE(int(t->columns.size()), columns);
    QCOMPARE(names_of(t->key_columns(), *t), key);
    QCOMPARE(t->identity, identity);
    QCOMPARE(unwritten(*t), not_written);
    QCOMPARE(int(t->written_columns().size()), columns - int(not_written.size()));
    QVERIFY(t->match == match);
    QVERIFY(t->build == build);
    QVERIFY(t->server_table);
    QCOMPARE(t->table(), table);
    QSet<QString> seen;
    for (const auto &c : t->columns) {
        const QString n = QString::fromUtf8(c.name).toLower();
        QVERIFY2(!seen.contains(n), c.name);
        seen.insert(n);
    }
}

} // namespace test
