/*
 * Does decimal arithmetic on a 64-bit mantissa and a count of decimals, with 128-bit
 * intermediates. Operands are brought to a common scale or shifted by powers of ten, computed in
 * the wide type and passed through narrow(), which throws instead of wrapping. Rounding to fewer
 * decimals goes through divide_rounded(), except in the fast reading of a double, which applies
 * the same rule itself. Comparison stays in the wide type and needs no narrowing.
 */
#include "core/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace core {
namespace {

using wide = __int128;

// 10^38 is the largest power that __int128 holds.
wide pow10(int n)
{
    if (n < 0 || n > 38)
        throw decimal_overflow("A szám túl nagy.");
    wide r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

std::int64_t narrow(wide v)
{
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
        throw decimal_overflow("A szám túl nagy.");
    return static_cast<std::int64_t>(v);
}

// Divides rounding a half away from zero.
wide divide_rounded(wide num, wide den)
{
    // With the sign moved to the numerator, the half test and the rounding direction depend on num
    // alone.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    wide q = num / den;
    wide r = num % den;
    if (r < 0)
        r = -r;
    // The quotient is truncated toward zero, so rounding moves it one step outward: -5 / 10 gives
    // q = 0 and r = 5, and 10 >= 10 makes it -1.
    if (r * 2 >= den)
        q += (num < 0) ? -1 : 1;
    return q;
}

} // namespace

std::optional<Decimal> Decimal::parse(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        i = 1;
    }
    wide mantissa = 0;
    int scale = 0;
    bool seen_point = false;
    int digits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' || c == u',') {
            if (seen_point)
                return std::nullopt;
            seen_point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (seen_point) {
            if (scale == max_scale)
                continue; // beyond what any column holds; dropped digits are below 1e-18
            ++scale;
        }
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        // Leading zeros count too. The cap keeps the mantissa far inside __int128, so the
        // multiplication above cannot overflow before narrow() checks the 64-bit range.
        if (++digits > 36)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    // Text is input, not a computation: a number too large for the mantissa is reported as
    // unreadable instead of thrown.
    try {
        return Decimal(narrow(negative ? -mantissa : mantissa), scale);
    } catch (const decimal_overflow &) {
        return std::nullopt;
    }
}

Decimal Decimal::from_double(double v)
{
    if (!std::isfinite(v))
        throw decimal_overflow("A szám nem véges.");
    const int exp10 = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // From 1e19 on no mantissa holds it, and its digits would not fit the reading below.
    if (exp10 > 18)
        throw decimal_overflow("A szám túl nagy.");
    // One digit before the point plus 14 after it makes 15: 412.565 has exp10 = 2 and is printed
    // with 12 decimals. Small values stop at 18 decimals and so show fewer significant digits.
    int decimals = std::clamp(14 - exp10, 0, max_scale);
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n <= 0 || n >= static_cast<int>(sizeof buf))
        throw decimal_overflow("A szám nem olvasható.");
    // Reads the printed text back: "412.565000000000" becomes 412565000000000 at scale 12, and the
    // loop below shortens it to 412565 at scale 3.
    wide mantissa = 0;
    int scale = 0;
    bool point = false;
    bool negative = false;
    for (int i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            point = true;
        } else {
            mantissa = mantissa * 10 + (c - '0');
            if (point)
                ++scale;
        }
    }
    // Trailing zeros carry no information; keep the shortest exact form.
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    return Decimal(narrow(negative ? -mantissa : mantissa), scale);
}

Decimal Decimal::from_double(double v, int scale)
{
    static constexpr double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double a = std::fabs(v);
    // Whatever the table or the digit budget cannot cover takes the slower way through text, which
    // also throws for NaN and infinity.
    if (!std::isfinite(v) || scale < 0 || scale > 12 || a >= 1e12)
        return from_double(v).rounded(scale);
    int int_digits = 0;
    while (int_digits < 12 && a >= p10[int_digits])
        ++int_digits;
    // Digits of the 15 left after the integer part and the wanted decimals: 412.565 at scale 2
    // leaves 15 - 3 - 2 = 10, so a fraction within 5e-11 of 0.5 counts as a half.
    const int spare = 15 - int_digits - scale;
    if (spare <= 0)
        return from_double(v).rounded(scale);
    const double r = v * p10[scale];
    const double fl = std::floor(r);
    const double frac = r - fl;
    // A half within the double's 15 digits is a half: it goes away from zero.
    const double tolerance = 0.5 / p10[spare];
    double m;
    // floor() goes down for negatives too, so away from zero means fl itself there: -0.5 at scale
    // 0 has fl = -1 and gives -1, while 0.5 has fl = 0 and gives 1.
    if (std::fabs(frac - 0.5) <= tolerance)
        m = r >= 0 ? fl + 1 : fl;
    else
        m = frac < 0.5 ? fl : fl + 1;
    // At least one spare digit means at most 14 digits in m, so the cast fits.
    return Decimal(static_cast<std::int64_t>(m), scale);
}

Decimal Decimal::rounded(int scale) const
{
    // The result has exactly the requested scale, even when that adds zeros: 3 rounded to 2 is
    // 3.00.
    if (scale >= scale_)
        return widened(scale);
    return Decimal(narrow(divide_rounded(mantissa_, pow10(scale_ - scale))), scale);
}

Decimal Decimal::widened(int scale) const
{
    if (scale <= scale_)
        return *this;
    return Decimal(narrow(wide(mantissa_) * pow10(scale - scale_)), scale);
}

int Decimal::integer_digits() const
{
    // Widened before negation, because the smallest 64-bit value has no positive counterpart in 64
    // bits.
    wide v = mantissa_ < 0 ? -wide(mantissa_) : wide(mantissa_);
    v /= pow10(scale_);
    int n = 0;
    while (v > 0) {
        ++n;
        v /= 10;
    }
    return n;
}

Decimal Decimal::operator-() const
{
    if (mantissa_ == std::numeric_limits<std::int64_t>::min())
        throw decimal_overflow("A szám túl nagy.");
    return Decimal(-mantissa_, scale_);
}

Decimal Decimal::operator+(const Decimal &o) const
{
    // Widening is range-checked as well, so adding 10 to a number with 18 decimals throws: 10 *
    // 10^18 exceeds the mantissa.
    const int s = std::max(scale_, o.scale_);
    return Decimal(narrow(wide(widened(s).mantissa_) + o.widened(s).mantissa_), s);
}

Decimal Decimal::operator-(const Decimal &o) const
{
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal &o) const
{
    // Two 64-bit mantissas always fit in 128 bits when multiplied; only the final narrow() can
    // refuse the product.
    wide m = wide(mantissa_) * o.mantissa_;
    int s = scale_ + o.scale_;
    // Keep the product exact while it fits; shed only decimals beyond max_scale.
    if (s > max_scale) {
        m = divide_rounded(m, pow10(s - max_scale));
        s = max_scale;
    }
    return Decimal(narrow(m), s);
}

Decimal Decimal::divided(const Decimal &o, int scale) const
{
    if (o.mantissa_ == 0)
        throw std::domain_error("Nullával való osztás.");
    checked_scale(scale);
    // this / o = (m1 / 10^s1) / (m2 / 10^s2); scaled to 10^scale. A numerator
    // beyond __int128 over a 64-bit divisor would not fit the result either.
    const int shift = scale + o.scale_ - scale_;
    wide num = mantissa_;
    wide den = o.mantissa_;
    if (shift >= 0) {
        // For 2 / 3 at scale 2 the shift is 2: 200 / 3 leaves 66 and remainder 2, which rounds to
        // 67, or 0.67.
        if (__builtin_mul_overflow(num, pow10(shift), &num))
            throw decimal_overflow("A szám túl nagy.");
    } else {
        // Enlarging the divisor instead of cutting the numerator first keeps it to a single
        // rounding: 1.25 / 1 at scale 1 is 125 / 10, rounded to 1.3.
        den *= pow10(-shift);
    }
    return Decimal(narrow(divide_rounded(num, den)), scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal &o) const
{
    const int s = std::max(scale_, o.scale_);
    // The scales differ by at most 18, so both products fit and comparing does not throw; 0.3 and
    // 0.30 come out equal.
    const wide a = wide(mantissa_) * pow10(s - scale_);
    const wide b = wide(o.mantissa_) * pow10(s - o.scale_);
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

QString Decimal::to_string() const
{
    const bool negative = mantissa_ < 0;
    // Unsigned subtraction gives the right magnitude even for the smallest 64-bit value, where
    // plain negation would overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(mantissa_)
                                                  : static_cast<unsigned long long>(mantissa_);
    QString digits = QString::number(magnitude);
    if (scale_ > 0) {
        // Pads so that one digit remains before the point: mantissa 5 at scale 2 becomes "005",
        // then "0.05".
        if (digits.size() <= scale_)
            digits = QString(scale_ - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - scale_, u'.');
    }
    return negative ? u'-' + digits : digits;
}

double Decimal::to_double() const
{
    return static_cast<double>(mantissa_) / static_cast<double>(pow10(scale_));
}

std::int64_t Decimal::to_int64() const
{
    return rounded(0).mantissa_;
}

} // namespace core
