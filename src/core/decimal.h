#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace core {

// A result or an input that a Decimal cannot hold (more than 18 digits of
// mantissa, a scale outside 0..18); the message is Hungarian.
class decimal_overflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// An exact decimal number: an integer mantissa over a power of ten. Money and
// measures never pass through double, so sums stay exact to the last digit.
// What it cannot hold it refuses with decimal_overflow, never wraps.
class Decimal {
public:
    static constexpr int max_scale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t mantissa, int scale) : mantissa_(mantissa), scale_(checked_scale(scale)) {}
    static Decimal from_int(std::int64_t v) { return Decimal(v, 0); }

    // Accepts "-12", "412.565", "0,30" (decimal comma) and surrounding blanks;
    // nothing else. Returns nullopt for text that is not a number.
    static std::optional<Decimal> parse(const QString &text);
    // For values that arrive as binary floating point (SQLite REAL): read through
    // 15 significant digits, the precision a double holds, then keep that text's digits.
    static Decimal from_double(double v);
    // The same reading straight to a column's scale (the rounding rule below);
    // the fast path of every NUMERIC read from SQLite.
    static Decimal from_double(double v, int scale);

    std::int64_t mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

    // The one rounding rule of the program: a half goes away from zero
    // (412.565 -> 412.57, -0.5 -> -1), as PostgreSQL's numeric does.
    Decimal rounded(int scale) const;
    // The same value written with more decimals; never loses a digit.
    Decimal widened(int scale) const;
    // Digits before the decimal point (0 for |x| < 1).
    int integer_digits() const;

    Decimal operator-() const;
    Decimal operator+(const Decimal &o) const;
    Decimal operator-(const Decimal &o) const;
    Decimal operator*(const Decimal &o) const;
    // Quotient rounded to the given scale by the rule above.
    Decimal divided(const Decimal &o, int scale) const;
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }

    std::strong_ordering operator<=>(const Decimal &o) const;
    bool operator==(const Decimal &o) const { return (*this <=> o) == 0; }

    bool is_zero() const { return mantissa_ == 0; }
    bool is_negative() const { return mantissa_ < 0; }
    // With a decimal point and exactly scale() decimals: "0.30", "-12", "412.57".
    QString to_string() const;
    // Only for display and charts, never for arithmetic.
    double to_double() const;
    // Rounds to a whole number by the rule above.
    std::int64_t to_int64() const;

private:
    static constexpr int checked_scale(int scale)
    {
        if (scale < 0 || scale > max_scale)
            throw decimal_overflow("A szám tizedesjegyeinek száma 0 és 18 között lehet.");
        return scale;
    }

    std::int64_t mantissa_ = 0;
    int scale_ = 0;
};

} // namespace core
