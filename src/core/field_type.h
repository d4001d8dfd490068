#pragma once

#include <QString>
#include <optional>

namespace core {

// The column notation of the data model: I, V(n), C(n), N(p,s), L, T, D, M.
enum class field_kind { I, V, C, N, L, T, D, M };

struct field_type {
    field_kind kind = field_kind::M;
    int length = 0;    // V and C: characters; N: precision
    int scale = 0;     // N only

    int precision() const { return length; }
    bool is_text() const { return kind == field_kind::V || kind == field_kind::C || kind == field_kind::M; }
    // "V(100)", "N(10,2)", "I" ...
    QString notation() const;
    static std::optional<field_type> parse(const QString &notation);
    bool operator==(const field_type &) const = default;
};

namespace type {
inline constexpr field_type I{field_kind::I};
inline constexpr field_type L{field_kind::L};
inline constexpr field_type T{field_kind::T};
inline constexpr field_type D{field_kind::D};
inline constexpr field_type M{field_kind::M};
constexpr field_type V(int n) { return {field_kind::V, n, 0}; }
constexpr field_type C(int n) { return {field_kind::C, n, 0}; }
constexpr field_type N(int p, int s) { return {field_kind::N, p, s}; }
} // namespace type

} // namespace core
