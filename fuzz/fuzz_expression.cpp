/*
 * Parses the input as an expression, binds it to a fixed row and two variables, then evaluates it
 * both as displayed text and as a condition. The row, variables and scope are built on the first
 * input and reused by later ones, while the expression and its state are new each time. A
 * report_error at any step is an accepted outcome.
 */
#include "fuzz_support.h"
#include "core/cursor.h"

#include <memory>
#include "platform/report/expression.h"
#include "platform/report/layout.h"

// A layout expression, bound to a row and evaluated as a value and as a condition.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::report;
    static const std::unique_ptr<core::Cursor> rows = [] {
        auto c = std::make_unique<core::Cursor>(QStringLiteral("t"),
                       core::Schema::parse(QStringLiteral("name V(20), amount N(10,2), big N(18,0), day D, moment T, flag L, packs I, code C(5)")));
        c->load({{core::Value("árvíztűrő"), core::Value(core::Decimal(127050, 2)), core::Value(core::Decimal(INT64_MAX, 0)),
                 core::Value(QDate(2024, 3, 5)), core::Value(core::wall_clock(QDate(2024, 3, 5), QTime(7, 8))), core::Value(true),
                 core::Value(3), core::Value("AB   ")}});
        return c;
    }();
    static variables vars = [] {
        variables v;
        v.set(QStringLiteral("fromdate"), core::Value(QDate(2024, 3, 1)));
        v.set(QStringLiteral("RiportCim"), core::Value("Lista"));
        return v;
    }();
    // scope is given pointers to rows and vars, so these are static as well and stand before it.
    static const name_scope scope{rows.get(), QStringLiteral("t"), {}, &vars};
    try {
        expression e = expression::parse(fuzz::text(data, size));
        e.bind(scope);
        eval_state st;
        st.row = 0;
        st.page = 1;
        st.pages = 2;
        (void)display_text(e.eval(st));
        (void)e.test(st);
    } catch (const report_error &) {
    }
    return 0;
}
