#pragma once

// The common forms of dates and date-times that the backends give as text,
// read straight from their bytes; anything else (nullopt) goes the long way
// through core::parse_datetime, which reads these forms alike.

#include <QDate>
#include <QDateTime>
#include <optional>

namespace db::cell_read {

inline int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9)
            return -1;
        v = v * 10 + static_cast<int>(d);
    }
    return v;
}

// "yyyy-MM-dd".
inline std::optional<QDate> iso_date(const char *p, int len)
{
    if (len != 10 || p[4] != '-' || p[7] != '-')
        return std::nullopt;
    const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm:ss.f..." (the
// fraction read to milliseconds, further digits dropped), zone-less.
inline std::optional<QDateTime> iso_datetime(const char *p, int len)
{
    if (len == 10) {
        if (auto d = iso_date(p, len))
            return QDateTime(*d, QTime(0, 0), Qt::UTC);
        return std::nullopt;
    }
    if (len < 19 || (p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    const auto d = iso_date(p, 10);
    const int hh = digits(p + 11, 2), mi = digits(p + 14, 2), ss = digits(p + 17, 2);
    if (!d || hh < 0 || mi < 0 || ss < 0)
        return std::nullopt;
    int ms = 0;
    if (len > 19) {
        if (p[19] != '.' || len == 20)
            return std::nullopt;
        int scale = 100;
        for (int i = 20; i < len; ++i) {
            const unsigned digit = static_cast<unsigned char>(p[i]) - '0';
            if (digit > 9)
                return std::nullopt;
            ms += static_cast<int>(digit) * scale;
            scale /= 10;
        }
    }
    const QTime time(hh, mi, ss, ms);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(*d, time, Qt::UTC);
}

} // namespace db::cell_read
