#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace platform::report {

// The report variables of one run by name (letter case does not count):
// couriername, RiportCim, fromdate ... as the caller sets them for the run.
class variables {
public:
    void set(const QString &name, core::Value v);
    const core::Value *find(const QString &name) const;
    bool empty() const { return values_.isEmpty(); }

private:
    QHash<QString, core::Value> values_;  // by lower-case name
};

// What the names of an expression can mean in one run: the fields of the row
// the run is on (bare names), the fields of the current rows of the other
// cursors (alias.field) and the report variables.
struct name_scope {
    const core::Cursor *main = nullptr;
    QString main_alias;
    std::vector<std::pair<QString, const core::Cursor *>> others;
    const variables *vars = nullptr;
};

// Where an evaluation stands: the main cursor's physical row (-1 before the
// first and in a run without rows), the page numbers and the running sums.
struct eval_state {
    int row = -1;
    int page = 0;
    int pages = 0;
    const std::vector<core::Value> *aggregates = nullptr;
};

// The small expression language of the layouts, and nothing more: literals
// ('text', "text", 12, 3.5, true, false), field names, alias.field, report
// variables, + - * /, comparisons (= <> != < <= > >=), and, or, not, brackets,
// and the functions text, trim, upper, left, number, money, date, datetime,
// time, iif, empty, nvl, sum, count, page and pages. A layout cannot call
// anything else, so it cannot run code.
class expression {
public:
    expression();
    ~expression();
    expression(const expression &);
    expression &operator=(const expression &);
    expression(expression &&) noexcept;
    expression &operator=(expression &&) noexcept;

    // Throws report_error for a malformed text or a function the language lacks.
    static expression parse(const QString &text);

    bool empty() const;
    const QString &text() const;
    bool uses_page_count() const;

    // Resolves the names against a run's cursors and variables; throws
    // report_error for a name that is none of them.
    void bind(const name_scope &scope);
    // Value on the state's row; the expression must be bound. Throws
    // report_error for values that cannot be combined ("a" * 2).
    core::Value eval(const eval_state &s) const;
    bool test(const eval_state &s) const;  // empty: true

    // The sum() and count() calls, for the engine to keep their running values:
    // it gives each a slot of eval_state::aggregates and feeds it row by row.
    int aggregate_count() const;
    bool aggregate_is_count(int i) const;
    void set_aggregate_slot(int i, int slot);
    int aggregate_slot(int i) const;
    core::Value aggregate_argument(int i, const eval_state &s) const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

// A value in the program's display forms: decimal comma, dates as yyyy.mm.dd,
// date-times as yyyy.mm.dd hh:mm, flags as I and H, fixed-width texts without
// their padding, null as "".
QString display_text(const core::Value &v);
// A number with the given decimals (the half going away from zero), "." between
// thousands and "," before the decimals: 1234567.891 with 2 gives "1.234.567,89".
QString format_number(const core::Decimal &v, int decimals);

} // namespace platform::report
