/*
 * Converts column types to their short notation and back. parse() accepts what notation() writes
 * for valid lengths, and also lower case, blanks around the parts and N without a scale.
 */
#include "core/field_type.h"

#include <QRegularExpression>

namespace core {

QString field_type::notation() const
{
    switch (kind) {
    case field_kind::I: return QStringLiteral("I");
    case field_kind::V: return QStringLiteral("V(%1)").arg(length);
    case field_kind::C: return QStringLiteral("C(%1)").arg(length);
    case field_kind::N: return QStringLiteral("N(%1,%2)").arg(length).arg(scale);
    case field_kind::L: return QStringLiteral("L");
    case field_kind::T: return QStringLiteral("T");
    case field_kind::D: return QStringLiteral("D");
    case field_kind::M: return QStringLiteral("M");
    }
    return {};
}

std::optional<field_type> field_type::parse(const QString &notation)
{
    // The scale group sits inside the optional parentheses, so a scale cannot appear without a
    // length; a group that took no part is captured as empty text.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([IVCNLTDM])\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(notation);
    if (!m.hasMatch())
        return std::nullopt;
    const QChar k = m.captured(1).toUpper()[0];
    const bool has_len = !m.captured(2).isEmpty();
    // Digits too many for an int convert to 0, which the len < 1 checks below refuse.
    const int len = m.captured(2).toInt();
    const bool has_scale = !m.captured(3).isEmpty();
    switch (k.unicode()) {
    case 'I': return has_len ? std::nullopt : std::optional(type::I);
    case 'L': return has_len ? std::nullopt : std::optional(type::L);
    case 'T': return has_len ? std::nullopt : std::optional(type::T);
    case 'D': return has_len ? std::nullopt : std::optional(type::D);
    case 'M': return has_len ? std::nullopt : std::optional(type::M);
    case 'V':
        if (!has_len || has_scale || len < 1) return std::nullopt;
        return type::V(len);
    case 'C':
        if (!has_len || has_scale || len < 1) return std::nullopt;
        return type::C(len);
    case 'N': {
        const int scale = has_scale ? m.captured(3).toInt() : 0;
        // 18 digits are what a Decimal's 64-bit mantissa holds for any value. The scale may equal
        // the precision: N(2,2) takes only values below 1 in magnitude.
        if (!has_len || len < 1 || len > 18 || scale > len) return std::nullopt;
        return type::N(len, scale);
    }
    }
    return std::nullopt;
}

} // namespace core
