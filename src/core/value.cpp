/*
 * Reads typed values and fits them to column types. The as_ getters demand the stored kind, the
 * to_ methods convert between kinds, and conform() builds on both to turn a value into what a
 * column holds or to throw an error. Dates and times are parsed by hand and kept as wall-clock
 * readings labelled UTC, so comparing or storing them involves no time zone shift. Lengths are
 * counted in characters, not in UTF-16 units.
 */
#include "core/value.h"

#include <limits>

namespace core {
namespace {

const char *kind_name(Value::kind k)
{
    switch (k) {
    case Value::kind::null: return "null";
    case Value::kind::integer: return "egész szám";
    case Value::kind::decimal: return "szám";
    case Value::kind::text: return "szöveg";
    case Value::kind::boolean: return "logikai érték";
    case Value::kind::date: return "dátum";
    case Value::kind::datetime: return "időpont";
    }
    return "?";
}

// Being noreturn, it can end the getters and conversions below without a dummy return value.
[[noreturn]] void wrong_kind(Value::kind have, const char *want)
{
    throw value_error(QStringLiteral("Hibás adattípus: %1 helyett %2.").arg(QString::fromUtf8(kind_name(have)), QString::fromUtf8(want)));
}

QString column_prefix(const QString &column)
{
    return column.isEmpty() ? QString() : QStringLiteral("A(z) %1 mező: ").arg(column);
}

} // namespace

std::int64_t Value::as_int() const
{
    if (auto p = std::get_if<std::int64_t>(&v_))
        return *p;
    wrong_kind(type(), "egész szám");
}

const Decimal &Value::as_decimal() const
{
    if (auto p = std::get_if<Decimal>(&v_))
        return *p;
    wrong_kind(type(), "szám");
}

const QString &Value::as_text() const
{
    if (auto p = std::get_if<QString>(&v_))
        return *p;
    wrong_kind(type(), "szöveg");
}

bool Value::as_bool() const
{
    if (auto p = std::get_if<bool>(&v_))
        return *p;
    wrong_kind(type(), "logikai érték");
}

// Unlike the other as_ getters it reads a second kind: a datetime gives its date and loses the
// time.
QDate Value::as_date() const
{
    if (auto p = std::get_if<QDate>(&v_))
        return *p;
    if (auto p = std::get_if<QDateTime>(&v_))
        return p->date();
    wrong_kind(type(), "dátum");
}

const QDateTime &Value::as_datetime() const
{
    if (auto p = std::get_if<QDateTime>(&v_))
        return *p;
    wrong_kind(type(), "időpont");
}

// if_null also stands in for text that is not a number. Fractions are rounded, so 2.5 gives 3, and
// dates throw.
std::int64_t Value::to_int(std::int64_t if_null) const
{
    switch (type()) {
    case kind::null: return if_null;
    case kind::integer: return as_int();
    case kind::decimal: return as_decimal().to_int64();
    case kind::boolean: return as_bool() ? 1 : 0;
    case kind::text: {
        if (auto d = Decimal::parse(as_text()))
            return d->to_int64();
        return if_null;
    }
    default: wrong_kind(type(), "egész szám");
    }
}

// Null counts as zero, but unlike in to_int() unreadable text throws, so a bad amount does not
// slip into a sum as 0.
Decimal Value::to_decimal() const
{
    switch (type()) {
    case kind::null: return Decimal();
    case kind::integer: return Decimal::from_int(as_int());
    case kind::decimal: return as_decimal();
    case kind::boolean: return Decimal::from_int(as_bool() ? 1 : 0);
    case kind::text: {
        if (auto d = Decimal::parse(as_text()))
            return *d;
        wrong_kind(type(), "szám");
    }
    default: wrong_kind(type(), "szám");
    }
}

bool Value::to_bool() const
{
    switch (type()) {
    case kind::null: return false;
    case kind::boolean: return as_bool();
    case kind::integer: return as_int() != 0;
    case kind::decimal: return !as_decimal().is_zero();
    case kind::text: {
        const QString t = as_text().trimmed().toLower();
        // Text outside this list is false, even "2", although the integer 2 is true.
        return t == u"1" || t == u"true" || t == u"t" || t == u"i" || t == u".t.";
    }
    default: wrong_kind(type(), "logikai érték");
    }
}

// Null becomes an empty string, a decimal keeps its trailing zeros ("0.30"), and booleans are
// written as digits that to_bool() reads back.
QString Value::to_text() const
{
    switch (type()) {
    case kind::null: return {};
    case kind::integer: return QString::number(as_int());
    case kind::decimal: return as_decimal().to_string();
    case kind::text: return as_text();
    case kind::boolean: return as_bool() ? QStringLiteral("1") : QStringLiteral("0");
    case kind::date: return as_date().toString(Qt::ISODate);
    case kind::datetime: return iso_datetime(as_datetime());
    }
    return {};
}

bool Value::operator==(const Value &o) const
{
    // Other pairs of different kinds are unequal, even when their text would match: the text "3"
    // is not the integer 3.
    if (type() != o.type()) {
        // An integer and a decimal of the same amount are the same value.
        const bool numeric_a = type() == kind::integer || type() == kind::decimal;
        const bool numeric_b = o.type() == kind::integer || o.type() == kind::decimal;
        return numeric_a && numeric_b && to_decimal() == o.to_decimal();
    }
    return compare(o) == std::partial_ordering::equivalent;
}

std::partial_ordering Value::compare(const Value &o) const
{
    const bool numeric_a = type() == kind::integer || type() == kind::decimal;
    const bool numeric_b = o.type() == kind::integer || o.type() == kind::decimal;
    if (numeric_a && numeric_b)
        return to_decimal() <=> o.to_decimal();
    // Values of different kinds are ranked by the number of their kind, which gives mixed values a
    // fixed order instead of an error.
    if (type() != o.type())
        return static_cast<int>(type()) <=> static_cast<int>(o.type());
    switch (type()) {
    case kind::null: return std::partial_ordering::equivalent;
    // Compares by code unit, with regard to case and without locale rules.
    case kind::text: return QString::compare(as_text(), o.as_text()) <=> 0;
    case kind::boolean: return as_bool() <=> o.as_bool();
    case kind::date: return as_date().toJulianDay() <=> o.as_date().toJulianDay();
    // Milliseconds count here although iso_datetime() does not write them, so two times with the
    // same text can differ.
    case kind::datetime: return as_datetime().toMSecsSinceEpoch() <=> o.as_datetime().toMSecsSinceEpoch();
    // Integers and decimals have already returned above, so no kind handled by this class's
    // getters ends here.
    default: return std::partial_ordering::unordered;
    }
}

QString iso_datetime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Relabels the reading without converting it: 14:30 local becomes 14:30 UTC. UTC has no daylight
// saving gaps, so each reading exists exactly once. A value already in UTC passes unchanged, which
// makes a repeated call harmless.
QDateTime wall_clock(const QDateTime &dt)
{
    if (!dt.isValid() || dt.timeSpec() == Qt::UTC)
        return dt;
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

QDateTime wall_clock(QDate d, QTime t)
{
    return QDateTime(d, t, Qt::UTC);
}

QDateTime now()
{
    return wall_clock(QDateTime::currentDateTime());
}

namespace {

// Reads n digits at p; -1 when one is missing.
int digits(QStringView s, qsizetype p, int n)
{
    // Running past the end counts as a missing digit, so callers need not check the remaining
    // length first.
    if (p + n > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[p + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// 1 or 2 digits; advances p.
int short_number(QStringView s, qsizetype &p)
{
    // Takes at most two digits: of "123" it reads 12 and leaves the 3, which the caller then
    // refuses as a separator. On -1, p has not moved.
    int v = digits(s, p, 1);
    if (v < 0)
        return -1;
    ++p;
    const int second = digits(s, p, 1);
    if (second >= 0) {
        v = v * 10 + second;
        ++p;
    }
    return v;
}

} // namespace

// Walks the text once with p: each part must match where p stands, moves it on, or ends the parse
// with nullopt.
std::optional<QDateTime> parse_datetime(const QString &text)
{
    // yyyy-mm-dd[ hh:mm[:ss[.fff]]] and yyyy.mm.dd[.][ hh:mm[:ss]], T or blanks between.
    QStringView s = QStringView(text).trimmed();
    qsizetype p = 0;
    const int y = digits(s, p, 4);
    if (y < 0)
        return std::nullopt;
    p += 4;
    if (p >= s.size() || (s[p] != u'-' && s[p] != u'.'))
        return std::nullopt;
    // The second separator must equal the first, so "2024-05.06" is refused.
    const QChar sep = s[p++];
    const int m = short_number(s, p);
    if (m < 0 || p >= s.size() || s[p] != sep)
        return std::nullopt;
    ++p;
    const int d = short_number(s, p);
    if (d < 0)
        return std::nullopt;
    // A closing point after the day belongs to the dotted form only: "2024.05.06." is read,
    // "2024-05-06." is not.
    if (p < s.size() && s[p] == u'.' && sep == u'.')
        ++p;
    // The digits alone allow month 13 or 30 February; the validity test refuses them.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    if (p == s.size())
        return wall_clock(date, QTime(0, 0));
    // Requires one separator before the loop skips a whole run of them.
    if (s[p] != u' ' && s[p] != u'T')
        return std::nullopt;
    while (p < s.size() && (s[p] == u' ' || s[p] == u'T'))
        ++p;
    const int hh = short_number(s, p);
    if (hh < 0 || p >= s.size() || s[p] != u':')
        return std::nullopt;
    ++p;
    // Minutes and seconds need two digits, while the hour may have one: "9:05" is read, "9:5" is
    // not.
    const int mi = digits(s, p, 2);
    if (mi < 0)
        return std::nullopt;
    p += 2;
    int ss = 0, ms = 0;
    if (p < s.size() && s[p] == u':') {
        ++p;
        ss = digits(s, p, 2);
        if (ss < 0)
            return std::nullopt;
        p += 2;
        if (p < s.size() && s[p] == u'.') {
            ++p;
            // Weights of 100, 10 and 1 turn the fraction into milliseconds: ".5" is 500 and ".12"
            // is 120. From the fourth digit on the weight is 0, so ".1239" is cut to 123, not
            // rounded.
            int scale = 100;
            bool any = false;
            while (p < s.size() && s[p].isDigit()) {
                ms += (s[p].unicode() - u'0') * scale;
                scale /= 10;
                ++p;
                any = true;
            }
            if (!any)
                return std::nullopt;
        }
    }
    // Anything left over, such as a zone suffix, makes the whole text unreadable instead of being
    // ignored.
    if (p != s.size())
        return std::nullopt;
    const QTime time(hh, mi, ss, ms);
    if (!time.isValid())
        return std::nullopt;
    return wall_clock(date, time);
}

std::optional<QDate> parse_date(const QString &text)
{
    // A time in the text must still be well formed, though only the date is kept.
    if (auto dt = parse_datetime(text))
        return dt->date();
    return std::nullopt;
}

qsizetype text_length(QStringView s)
{
    // Starts from the UTF-16 units and takes one off for each surrogate pair; a lone surrogate
    // counts as one character.
    qsizetype n = s.size();
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    }
    return n;
}

QString left_characters(const QString &s, qsizetype n)
{
    // Counts units while stepping by characters, so the cut does not fall inside a surrogate pair.
    // Text shorter than n comes back whole.
    qsizetype units = 0;
    for (qsizetype taken = 0; taken < n && units < s.size(); ++taken)
        units += units + 1 < s.size() && s[units].isHighSurrogate() && s[units + 1].isLowSurrogate() ? 2 : 1;
    return s.left(units);
}

Value conform(const Value &v, const field_type &t, const QString &column)
{
    // Null fits every column type here; whether a column may be null is not decided by this
    // function.
    if (v.is_null())
        return v;
    switch (t.kind) {
    case field_kind::I: {
        std::int64_t n;
        if (v.type() == Value::kind::decimal) {
            const Decimal &d = v.as_decimal();
            // Comparison ignores scale, so 3.00 passes as a whole number and 3.5 is refused
            // instead of being rounded.
            if (d.rounded(0) != d)
                throw value_error(column_prefix(column) + QStringLiteral("egész számot vár, nem %1.").arg(d.to_string()));
            n = d.to_int64();
        } else if (v.type() == Value::kind::text) {
            auto d = Decimal::parse(v.as_text());
            if (!d || d->rounded(0) != *d)
                throw value_error(column_prefix(column) + QStringLiteral("egész számot vár, nem \"%1\".").arg(v.as_text()));
            n = d->to_int64();
        } else {
            // Integers pass as they are and booleans become 1 or 0; date kinds throw in to_int().
            n = v.to_int();
        }
        // The value stays in 64 bits, but the column takes only the 32-bit range.
        if (n > std::numeric_limits<std::int32_t>::max() || n < std::numeric_limits<std::int32_t>::min())
            throw value_error(column_prefix(column) + QStringLiteral("a(z) %1 túl nagy szám ehhez a mezőhöz.").arg(n));
        return Value(n);
    }
    case field_kind::N: {
        Decimal d;
        if (v.type() == Value::kind::text) {
            // Parsed here and not through to_decimal(), so that the error can name the column and
            // quote the text.
            auto p = Decimal::parse(v.as_text());
            if (!p)
                throw value_error(column_prefix(column) + QStringLiteral("számot vár, nem \"%1\".").arg(v.as_text()));
            d = *p;
        } else {
            d = v.to_decimal();
        }
        const Decimal given = d;
        try {
            // Rounding to more decimals than given widens the number and can overflow: 10 at scale
            // 18 needs a mantissa of 10^19.
            d = d.rounded(t.scale);
        } catch (const decimal_overflow &) {
            throw value_error(column_prefix(column) + QStringLiteral("a(z) %1 nem fér el a mező %2 tizedesjegyén.")
                                                          .arg(given.to_string())
                                                          .arg(t.scale));
        }
        // Has to follow the rounding, which can add a digit: in N(4,2), 99.995 becomes 100.00,
        // whose three integer digits exceed the two allowed, while 99.994 becomes 99.99 and fits.
        if (d.integer_digits() > t.precision() - t.scale)
            throw value_error(column_prefix(column) + QStringLiteral("a(z) %1 nem fér el (legfeljebb %2 egész jegy).")
                                                          .arg(d.to_string())
                                                          .arg(t.precision() - t.scale));
        return Value(d);
    }
    case field_kind::V:
    case field_kind::C:
    case field_kind::M: {
        QString s = v.type() == Value::kind::text ? v.as_text() : v.to_text();
        // M has no length, so it skips both the limit and the padding.
        if (t.kind == field_kind::M)
            return Value(std::move(s));
        qsizetype length = text_length(s);
        if (length > t.length) {
            // A fixed-width text may carry its own padding beyond the width only as blanks.
            const QString kept = left_characters(s, t.length);
            // In C(3), "ab" with three blanks after it is cut to "ab" and one blank, since only
            // blanks are lost. V refuses the same text.
            if (t.kind == field_kind::C && QStringView(s).mid(kept.size()).trimmed().isEmpty()) {
                s = kept;
                length = t.length;
            } else {
                throw value_error(column_prefix(column) + QStringLiteral("a szöveg legfeljebb %1 karakter lehet (most %2).")
                                                              .arg(t.length)
                                                              .arg(length));
            }
        }
        // Pads by characters, so a C value leaves here with exactly the column's width: "ab" in
        // C(5) gets three blanks.
        if (t.kind == field_kind::C && length < t.length)
            s += QString(t.length - length, u' ');
        return Value(std::move(s));
    }
    case field_kind::L:
        // Text that to_bool() does not recognise is stored as false, not refused; date kinds
        // throw.
        return Value(v.to_bool());
    case field_kind::D: {
        if (v.type() == Value::kind::date)
            return v;
        // The time part is dropped silently, for a datetime as well as for text that carries a
        // time.
        if (v.type() == Value::kind::datetime)
            return Value(v.as_datetime().date());
        if (v.type() == Value::kind::text) {
            if (auto d = parse_date(v.as_text()))
                return Value(*d);
        }
        throw value_error(column_prefix(column) + QStringLiteral("dátumot vár."));
    }
    case field_kind::T: {
        // An existing datetime passes as it is, with its milliseconds and its time zone label; a
        // bare date becomes midnight.
        if (v.type() == Value::kind::datetime)
            return v;
        if (v.type() == Value::kind::date)
            return Value(wall_clock(v.as_date(), QTime(0, 0)));
        if (v.type() == Value::kind::text) {
            if (auto d = parse_datetime(v.as_text()))
                return Value(*d);
        }
        throw value_error(column_prefix(column) + QStringLiteral("időpontot vár."));
    }
    }
    return v;
}

} // namespace core
