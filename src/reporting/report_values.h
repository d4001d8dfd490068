#pragma once
// Small helpers the report centre's boxes share: values of a source row as the
// reports show them, and the shared cursors a press opened, closed however it ends.
#include "core/cursor.h"
#include "core/value.h"
#include "services/catables.h"

#include <QDateTime>
#include <QStringList>

namespace reporting::report_values {

inline core::Value start_of(QDate d) { return core::Value(core::wall_clock(d, QTime(0, 0))); }
inline core::Value end_of(QDate d) { return core::Value(core::wall_clock(d, QTime(23, 59, 59))); }

inline QDateTime moment(const core::Value &v)
{
    if (v.type() == core::Value::kind::datetime)
        return v.as_datetime();
    if (v.type() == core::Value::kind::date)
        return QDateTime(v.as_date(), QTime(0, 0));
    return {};
}

// Digits put together by hand: a long sheet formats two of these per row, and
// the locale's formatter costs more than the row's other values together.
inline QString digits_joined(std::initializer_list<std::pair<int, int>> parts, char16_t separator)
{
    QString out;
    out.reserve(10);
    for (const auto &[number, width] : parts) {
        if (!out.isEmpty())
            out += separator;
        for (int w = width - 1, n = number; w >= 0; --w) {
            int d = n;
            for (int k = 0; k < w; ++k)
                d /= 10;
            out += QChar(u'0' + d % 10);
        }
    }
    return out;
}

inline QString dotted_day(const core::Value &v)
{
    const QDateTime m = moment(v);
    if (!m.isValid())
        return {};
    const QDate d = m.date();
    if (d.year() < 1 || d.year() > 9999)
        return m.toString(QStringLiteral("yyyy.MM.dd"));
    return digits_joined({{d.year(), 4}, {d.month(), 2}, {d.day(), 2}}, u'.');
}

inline QString clock_time(const core::Value &v)
{
    const QDateTime m = moment(v);
    if (!m.isValid())
        return {};
    const QTime t = m.time();
    return digits_joined({{t.hour(), 2}, {t.minute(), 2}, {t.second(), 2}}, u':');
}

inline QString text(const core::Value &v) { return v.is_null() ? QString() : v.to_text().trimmed(); }
inline bool flag(const core::Value &v) { return !v.is_null() && v.to_bool(); }
inline core::Decimal amount(const core::Value &v) { return v.is_null() ? core::Decimal() : v.to_decimal(); }

// A column of the source as the work cursor takes it: its own type where the source has it.
inline core::field_type type_in(const core::Cursor &src, const QString &column, core::field_type otherwise)
{
    const int i = src.schema().index_of(column);
    return i < 0 ? otherwise : src.schema().at(i).type;
}

// A column of a source row; null where the source has no such column.
inline core::Value field(const core::row_view &r, const core::Cursor &src, const QString &column)
{
    static const core::Value none;
    return src.schema().index_of(column) < 0 ? none : r[column];
}

// Closes the shared cursors a press opened, however it ends.
struct closing {
    services::catables &ca;
    QStringList aliases;
    ~closing()
    {
        for (const QString &a : aliases)
            ca.close_table(a);
    }
};

inline QString joined_address(const core::Value &postal_code, const core::Value &city, const core::Value &street)
{
    QString out = text(postal_code);
    for (const core::Value *part : {&city, &street}) {
        const QString t = text(*part);
        if (!t.isEmpty())
            out += QStringLiteral(", ") + t;
    }
    return out;
}

} // namespace reporting::report_values
