/*
 * Builds a column list from text or from a vector, with a lower-case name index beside it. Both
 * ways end in the constructor, which refuses names that differ only in case, so an index found by
 * name is unambiguous.
 */
#include "core/schema.h"

#include <QStringList>
#include <stdexcept>

namespace core {

Schema::Schema(std::vector<column> columns) : columns_(std::move(columns))
{
    for (int i = 0; i < size(); ++i) {
        const QString key = columns_[static_cast<size_t>(i)].name.toLower();
        if (by_name_.contains(key))
            throw std::invalid_argument("duplicate column " + key.toStdString());
        by_name_.insert(key, i);
    }
}

Schema Schema::parse(const QString &text)
{
    std::vector<column> cols;
    // Split on commas outside parentheses: "N(10,2)" holds one.
    int depth = 0;
    QString current;
    QStringList entries;
    for (QChar c : text) {
        if (c == u'(') ++depth;
        if (c == u')') --depth;
        if (c == u',' && depth == 0) {
            entries << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last entry has no comma after it. A blank tail is dropped, so empty text gives an empty
    // schema and a trailing comma is accepted, while a blank entry between commas throws below.
    if (!current.trimmed().isEmpty())
        entries << current;
    for (const QString &entry : entries) {
        const QString e = entry.trimmed();
        // The first blank ends the name; the rest, blanks included, goes to the type parser.
        const int blank = e.indexOf(u' ');
        if (blank < 0)
            throw std::invalid_argument("bad schema entry: " + e.toStdString());
        auto t = field_type::parse(e.mid(blank + 1));
        if (!t)
            throw std::invalid_argument("bad column type: " + e.toStdString());
        cols.push_back({e.left(blank), *t});
    }
    return Schema(std::move(cols));
}

int Schema::index_of(const QString &name) const
{
    return by_name_.value(name.toLower(), -1);
}

QString Schema::text() const
{
    QStringList parts;
    for (const auto &c : columns_)
        parts << c.name + u' ' + c.type.notation();
    return parts.join(QStringLiteral(", "));
}

} // namespace core
