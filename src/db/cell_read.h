#pragma once

// The common forms of dates and date-times that the backends give as text,
// read straight from their bytes; anything else (nullopt) goes the long way
// through core::parse_datetime, which reads these forms alike.

#include <QDate>
#include <QDateTime>
#include <cstdint>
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

// The milliseconds of a "yyyy-MM-dd hh:mm:ss[.fff...]" text of `len` bytes
// (0 without a fraction; digits beyond the third are read and dropped).
inline std::optional<int> fraction_ms(const char *p, int len)
{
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
    return ms;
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
    const auto ms = fraction_ms(p, len);
    if (!ms)
        return std::nullopt;
    const QTime time(hh, mi, ss, *ms);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(*d, time, Qt::UTC);
}

// Days from 1970-01-01 of a proleptic Gregorian date (year 1 on), without a QDate.
inline std::int64_t days_from_civil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The Julian day 1970-01-01 is.
constexpr std::int64_t julian_of_1970 = 2440588;

// "yyyy-MM-dd" as days from 1970 (what iso_date reads, year 1 on).
inline std::optional<std::int64_t> iso_date_days(const char *p, int len)
{
    if (len != 10 || p[4] != '-' || p[7] != '-')
        return std::nullopt;
    const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return std::nullopt;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > month_days[m - 1] + (m == 2 && leap))
        return std::nullopt;
    return days_from_civil(y, m, d);
}

// What iso_datetime reads, as milliseconds since 1970 read as UTC.
inline std::optional<std::int64_t> iso_datetime_ms(const char *p, int len)
{
    if (len != 10 && (len < 19 || (p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':'))
        return std::nullopt;
    const auto days = iso_date_days(p, 10);
    if (!days)
        return std::nullopt;
    if (len == 10)
        return *days * 86400000;
    const int hh = digits(p + 11, 2), mi = digits(p + 14, 2), ss = digits(p + 17, 2);
    if (hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59)
        return std::nullopt;
    const auto ms = fraction_ms(p, len);
    if (!ms)
        return std::nullopt;
    return *days * 86400000 + ((hh * 60 + mi) * 60 + ss) * 1000 + *ms;
}

} // namespace db::cell_read
