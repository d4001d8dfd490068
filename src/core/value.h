#pragma once

#include "core/decimal.h"
#include "core/field_type.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>

namespace core {

// One cell: null, integer, exact decimal, text, flag, date or date-time.
QDateTime wall_clock(const QDateTime &dt);

class Value {
public:
    enum class kind { null, integer, decimal, text, boolean, date, datetime };

    Value() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T v) : v_(static_cast<std::int64_t>(v)) {}
    Value(Decimal v) : v_(v) {}
    Value(QString v) : v_(std::move(v)) {}
    Value(const char *v) : v_(QString::fromUtf8(v)) {}
    Value(bool v) : v_(v) {}
    Value(QDate v) : v_(v) {}
    // Date-times are wall-clock values without a zone (as the server's datetime
    // columns are): kept with the UTC spec, so that no local-time rule shifts a
    // stored moment or costs a time-zone lookup.
    Value(const QDateTime &v) : v_(wall_clock(v)) {}

    kind type() const { return static_cast<kind>(v_.index()); }
    bool is_null() const { return v_.index() == 0; }

    // Strict accessors: they throw value_error when the value is of another kind.
    std::int64_t as_int() const;
    const Decimal &as_decimal() const;
    const QString &as_text() const;
    bool as_bool() const;
    QDate as_date() const;
    const QDateTime &as_datetime() const;

    // Lenient readings for callers that accept any numeric or textual form.
    std::int64_t to_int(std::int64_t if_null = 0) const;
    Decimal to_decimal() const;
    bool to_bool() const;
    // Plain text with '.' as the decimal point and ISO dates; null gives "".
    QString to_text() const;

    bool operator==(const Value &o) const;
    // Orders null first, then by value; values of different kinds order by kind.
    std::partial_ordering compare(const Value &o) const;

private:
    std::variant<std::monostate, std::int64_t, Decimal, QString, bool, QDate, QDateTime> v_;
};

// A value refused by a column's type (too long, too many digits, not a number ...);
// the message is Hungarian and fit to show.
class value_error : public std::runtime_error {
public:
    explicit value_error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Characters as the servers count them for V(n) and C(n): code points, so
// that a character beyond the 16-bit range ("😀") counts once.
qsizetype text_length(QStringView s);
// The first n characters of s in the same count; never splits a pair.
QString left_characters(const QString &s, qsizetype n);

// Brings a value into a column's type: C(n) is padded to n, N(p,s) rounded to s
// decimals by Decimal::rounded, texts of numbers and dates are read. A value that
// does not fit (a text over n characters, a number over p-s integer digits, an
// integer out of 32 bits) is refused with value_error, never cut. `column` names
// the column in the message.
Value conform(const Value &v, const field_type &t, const QString &column = {});

// The same date and time of day, zone-less (see Value). now() is the local wall clock.
QDateTime wall_clock(const QDateTime &dt);
QDateTime wall_clock(QDate d, QTime t);
QDateTime now();

// Date-times in the program's storage form: "yyyy-MM-dd HH:mm:ss".
QString iso_datetime(const QDateTime &dt);
std::optional<QDateTime> parse_datetime(const QString &text);
std::optional<QDate> parse_date(const QString &text);

} // namespace core

Q_DECLARE_METATYPE(core::Value)
