#pragma once

#include "core/value.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace db {

// A piece of clause text. It can only be made from a string literal (or a
// constexpr array) of the program's own code: the constructor is consteval and
// reads every character, so text typed at run time can never become a clause;
// values travel bound to the "?" markers. A statement separator or a comment
// in the literal is a compile error.
class clause_text {
public:
    // No clause.
    consteval clause_text() : text_(""), size_(0) {}
    template <std::size_t N>
    consteval clause_text(const char (&s)[N]) : text_(s), size_(N - 1)
    {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (s[i] == ';')
                throw "a filter clause may not hold a statement separator";
            if (i + 2 < N && ((s[i] == '-' && s[i + 1] == '-') || (s[i] == '/' && s[i + 1] == '*')))
                throw "a filter clause may not hold a comment";
        }
    }

    QString text() const { return QString::fromUtf8(text_, static_cast<qsizetype>(size_)); }
    bool empty() const { return size_ == 0; }

private:
    const char *text_;
    std::size_t size_;
};

// A filter as the openers take it: the clause with its own keywords and "?"
// markers ("where customer_id = ? ORDER BY name"), and the values bound to the
// markers in order. A clause is composed from literal pieces only.
class filter {
public:
    filter() = default;
    filter(clause_text c, std::vector<core::Value> p = {}) : clause_(c.text()), params_(std::move(p)) {}

    // Appends a literal piece with its values: " " + piece.
    filter &append(clause_text piece, std::vector<core::Value> p = {})
    {
        const QString t = piece.text();
        if (!clause_.isEmpty() && !t.isEmpty())
            clause_ += u' ';
        clause_ += t;
        for (auto &v : p)
            params_.push_back(std::move(v));
        return *this;
    }

    // Adds a condition: "where c" for the first one, " and c" after it.
    filter &and_where(clause_text condition, std::vector<core::Value> p = {})
    {
        clause_ += clause_.trimmed().isEmpty() ? QStringLiteral("where ") : QStringLiteral(" and ");
        clause_ += condition.text();
        for (auto &v : p)
            params_.push_back(std::move(v));
        return *this;
    }

    const QString &clause() const { return clause_; }
    const std::vector<core::Value> &params() const { return params_; }
    bool empty() const { return clause_.trimmed().isEmpty(); }

private:
    QString clause_;
    std::vector<core::Value> params_;
};

// LIKE patterns for typed text: "%", "_" and the escape character "\" of the
// text are escaped, so they match only themselves. Use them with the clause
// "... like ? escape '\\'" on both backends.
QString like_begins(const QString &typed);
QString like_contains(const QString &typed);

} // namespace db
