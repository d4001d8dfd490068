#pragma once

#include "core/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace core {

// Takes a result's cells as a server's C API reads them, without a Value per
// cell: a backend calls columns() once, then for every row each column once
// (in any order) and end_row().
class cell_sink {
public:
    virtual ~cell_sink() = default;
    virtual void columns(const std::vector<QString> &names) = 0;
    virtual void null(int column) = 0;
    virtual void integer(int column, std::int64_t v) = 0;
    virtual void boolean(int column, bool v) = 0;
    virtual void decimal(int column, const Decimal &v) = 0;
    // UTF-8 bytes, valid until the call returns.
    virtual void text(int column, const char *utf8, qsizetype bytes) = 0;
    virtual void date(int column, QDate v) = 0;
    // A date as its Julian day, a zone-less date-time as milliseconds since
    // 1970 read as UTC: what the common forms give without a QDate or QDateTime.
    virtual void date_days(int column, std::int64_t julian_day) { date(column, QDate::fromJulianDay(julian_day)); }
    virtual void datetime_ms(int column, std::int64_t utc_ms) { value(column, Value(QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::UTC))); }
    // Whatever else the backend read (date-times, texts it could not read as the declared type).
    virtual void value(int column, Value &&v) = 0;
    virtual void end_row() = 0;
};

} // namespace core
