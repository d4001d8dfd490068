#include "core/value.h"

#include <QRegularExpression>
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
        return t == u"1" || t == u"true" || t == u"t" || t == u"i" || t == u".t.";
    }
    default: wrong_kind(type(), "logikai érték");
    }
}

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
    if (type() != o.type())
        return static_cast<int>(type()) <=> static_cast<int>(o.type());
    switch (type()) {
    case kind::null: return std::partial_ordering::equivalent;
    case kind::text: return QString::compare(as_text(), o.as_text()) <=> 0;
    case kind::boolean: return as_bool() <=> o.as_bool();
    case kind::date: return as_date().toJulianDay() <=> o.as_date().toJulianDay();
    case kind::datetime: return as_datetime().toMSecsSinceEpoch() <=> o.as_datetime().toMSecsSinceEpoch();
    default: return std::partial_ordering::unordered;
    }
}

QString iso_datetime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> parse_datetime(const QString &text)
{
    // yyyy-mm-dd[ hh:mm[:ss[.fff]]] and yyyy.mm.dd[ hh:mm[:ss]], with T or a blank between.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})[-.](\d{1,2})[-.](\d{1,2})\.?(?:[T ]+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    int ms = 0;
    if (!m.captured(7).isEmpty())
        ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

std::optional<QDate> parse_date(const QString &text)
{
    if (auto dt = parse_datetime(text))
        return dt->date();
    return std::nullopt;
}

Value conform(const Value &v, const field_type &t, const QString &column)
{
    if (v.is_null())
        return v;
    switch (t.kind) {
    case field_kind::I: {
        std::int64_t n;
        if (v.type() == Value::kind::decimal) {
            const Decimal &d = v.as_decimal();
            if (d.rounded(0) != d)
                throw value_error(column_prefix(column) + QStringLiteral("egész számot vár, nem %1.").arg(d.to_string()));
            n = d.to_int64();
        } else if (v.type() == Value::kind::text) {
            auto d = Decimal::parse(v.as_text());
            if (!d || d->rounded(0) != *d)
                throw value_error(column_prefix(column) + QStringLiteral("egész számot vár, nem \"%1\".").arg(v.as_text()));
            n = d->to_int64();
        } else {
            n = v.to_int();
        }
        if (n > std::numeric_limits<std::int32_t>::max() || n < std::numeric_limits<std::int32_t>::min())
            throw value_error(column_prefix(column) + QStringLiteral("a(z) %1 túl nagy szám ehhez a mezőhöz.").arg(n));
        return Value(n);
    }
    case field_kind::N: {
        Decimal d;
        if (v.type() == Value::kind::text) {
            auto p = Decimal::parse(v.as_text());
            if (!p)
                throw value_error(column_prefix(column) + QStringLiteral("számot vár, nem \"%1\".").arg(v.as_text()));
            d = *p;
        } else {
            d = v.to_decimal();
        }
        d = d.rounded(t.scale);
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
        if (t.kind != field_kind::M && s.size() > t.length) {
            // A fixed-width text may carry its own padding beyond the width only as blanks.
            if (t.kind == field_kind::C && s.left(t.length).size() == t.length && s.mid(t.length).trimmed().isEmpty())
                s.truncate(t.length);
            else
                throw value_error(column_prefix(column) + QStringLiteral("a szöveg legfeljebb %1 karakter lehet (most %2).")
                                                              .arg(t.length)
                                                              .arg(s.size()));
        }
        if (t.kind == field_kind::C && s.size() < t.length)
            s = s.leftJustified(t.length, u' ');
        return Value(std::move(s));
    }
    case field_kind::L:
        return Value(v.to_bool());
    case field_kind::D: {
        if (v.type() == Value::kind::date)
            return v;
        if (v.type() == Value::kind::datetime)
            return Value(v.as_datetime().date());
        if (v.type() == Value::kind::text) {
            if (auto d = parse_date(v.as_text()))
                return Value(*d);
        }
        throw value_error(column_prefix(column) + QStringLiteral("dátumot vár."));
    }
    case field_kind::T: {
        if (v.type() == Value::kind::datetime)
            return v;
        if (v.type() == Value::kind::date)
            return Value(QDateTime(v.as_date(), QTime(0, 0)));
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
