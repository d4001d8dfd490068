/*
 * Turns the text of an expression into a tree of nodes and computes its value for a given row,
 * page and set of totals. A lexer with one token of lookahead feeds a recursive-descent parser,
 * bind resolves the names in the tree to columns, other cursors or variables, and evaluation then
 * walks the tree recursively. The order parse, bind, evaluate matters, because a name node holds
 * no usable column or variable until it is bound. Sums and counts are not added up here: their
 * totals arrive in the eval_state and are found by slot number. Syntax errors, unknown names and
 * values that cannot be computed are reported as report_error with the expression's text in the
 * message.
 */
#include "platform/report/expression.h"

#include "core/collation.h"
#include "platform/report/layout.h"

#include <array>
#include <limits>

namespace platform::report {

using core::Decimal;
using core::Value;

// The name is folded to lower case here and in find alike, so Total and TOTAL are one variable.
// Changing one side alone would make stored names impossible to find.
void variables::set(const QString &name, Value v)
{
    values_.insert(name.toLower(), std::move(v));
}

// Returns a pointer to the stored value itself, or null for an unknown name. Bound nodes keep this
// pointer, so the entry must stay in place for as long as they are evaluated.
const Value *variables::find(const QString &name) const
{
    auto it = values_.constFind(name.toLower());
    return it == values_.constEnd() ? nullptr : &it.value();
}

namespace {

// Drops blanks at the end only: "  ab  " becomes "  ab". Leading blanks remain, so they still
// count in comparisons and in printed text.
QString right_trimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return n == s.size() ? s : s.left(n);
}

enum class op {
    literal, field, other_field, variable, neg, not_, and_, or_, add, sub, mul, div, eq, ne, lt, le, gt, ge, call
};

// A new function needs an entry here, a row in the functions table and a case in impl::call.
enum class fn { text, trim, upper, left, number, money, date, datetime, time, iif, empty, nvl, sum, count, page, pages };

// The argument limits are inclusive and are checked while parsing, so impl::call can index its
// arguments without checking their number again.
struct function_info {
    const char *name;
    fn f;
    int min_args, max_args;
};

// These are the only names that can be called. They must be written in lower case, because the
// parser lowers the identifier before comparing it. The array's size is spelt out, so a new row
// means raising it too.
constexpr std::array<function_info, 16> functions = {{
    {"text", fn::text, 1, 1},       {"trim", fn::trim, 1, 1},     {"upper", fn::upper, 1, 1},
    {"left", fn::left, 2, 2},       {"number", fn::number, 1, 2}, {"money", fn::money, 1, 1},
    {"date", fn::date, 1, 1},       {"datetime", fn::datetime, 1, 1}, {"time", fn::time, 1, 1},
    {"iif", fn::iif, 3, 3},         {"empty", fn::empty, 1, 1},   {"nvl", fn::nvl, 2, 2},
    {"sum", fn::sum, 1, 1},         {"count", fn::count, 0, 0},   {"page", fn::page, 0, 0},
    {"pages", fn::pages, 0, 0},
}};

// Children are indexes into impl::nodes, not pointers, so they stay right when the vector grows
// and when the whole impl is copied. An index of -1 means no child.
struct node {
    op o = op::literal;
    op parsed = op::literal;  // o as parsed; binding may turn a name into a variable
    Value value;
    QString name;       // field, variable or function name as written
    QString qualifier;  // alias of alias.field
    int a = -1, b = -1;
    std::vector<int> args;
    fn f = fn::text;
    int column = -1;  // bound field
    int source = -1;  // bound other cursor
    // Points into the variables of the bound scope and is not owned. It has a meaning only while o
    // is op::variable.
    const Value *var = nullptr;
};

struct token {
    enum kind { end, number, string, ident, punct } k = end;
    QString text;
    // Counted from 0; syntax_error adds 1 for the reader.
    int pos = 0;
};

QString syntax_error(const QString &text, int pos, const QString &what)
{
    return QStringLiteral("Hibás kifejezés: „%1” (%2. karakter: %3).").arg(text).arg(pos + 1).arg(what);
}

// Holds the current token ready, so peek can be called repeatedly and take hands it out and reads
// the next. The text is kept by reference and must outlive the lexer. As reading runs one token
// ahead, a bad character is reported as soon as the token before it is taken.
class lexer {
public:
    explicit lexer(const QString &t) : t_(t) { advance(); }
    const token &peek() const { return cur_; }
    token take()
    {
        token r = cur_;
        advance();
        return r;
    }

private:
    void advance()
    {
        while (i_ < t_.size() && t_.at(i_).isSpace())
            ++i_;
        // Resetting first means that reaching the end of the text simply leaves an end token, with
        // its position just past the last character.
        cur_ = token{};
        cur_.pos = static_cast<int>(i_);
        if (i_ >= t_.size())
            return;
        const QChar c = t_.at(i_);
        if (c.isDigit()) {
            qsizetype j = i_;
            while (j < t_.size() && t_.at(j).isDigit())
                ++j;
            // The point belongs to the number only if a digit follows it: "1.5" is one token,
            // while "1." gives the number 1 and then a separate point. A minus sign is never part
            // of a number; parse_unary deals with it.
            if (j + 1 < t_.size() && t_.at(j) == u'.' && t_.at(j + 1).isDigit()) {
                ++j;
                while (j < t_.size() && t_.at(j).isDigit())
                    ++j;
            }
            cur_.k = token::number;
            cur_.text = t_.mid(i_, j - i_);
            i_ = j;
            return;
        }
        // Letters are judged by Unicode, so accented names work. Digits may follow but not lead,
        // since a leading digit has already been read as a number.
        if (c.isLetter() || c == u'_') {
            qsizetype j = i_;
            while (j < t_.size() && (t_.at(j).isLetterOrNumber() || t_.at(j) == u'_'))
                ++j;
            cur_.k = token::ident;
            cur_.text = t_.mid(i_, j - i_);
            i_ = j;
            return;
        }
        // Either quote opens a text and only the same one closes it, so the other kind may stand
        // inside unchanged.
        if (c == u'\'' || c == u'"') {
            QString s;
            qsizetype j = i_ + 1;
            for (;;) {
                // The position reported is that of the opening quote, as the end of the text would
                // not show which one was left open.
                if (j >= t_.size())
                    throw report_error(syntax_error(t_, static_cast<int>(i_), QStringLiteral("lezáratlan szöveg")));
                // A doubled quote stands for one: 'it''s' gives it's. The loop skips both
                // characters and goes on; a single quote ends the text.
                if (t_.at(j) == c) {
                    if (j + 1 < t_.size() && t_.at(j + 1) == c) {
                        s += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                s += t_.at(j++);
            }
            cur_.k = token::string;
            cur_.text = s;
            i_ = j + 1;
            return;
        }
        static const QString twos[] = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                       QStringLiteral(">=")};
        // The two-character signs are tried before the single ones; otherwise "<=" would be read
        // as "<" followed by "=", and the parser would find no operand after the "<".
        for (const QString &p : twos) {
            if (t_.mid(i_, 2) == p) {
                cur_.k = token::punct;
                cur_.text = p;
                i_ += 2;
                return;
            }
        }
        if (QStringLiteral("()+-*/=<>,.").contains(c)) {
            cur_.k = token::punct;
            cur_.text = c;
            ++i_;
            return;
        }
        throw report_error(syntax_error(t_, static_cast<int>(i_), QStringLiteral("váratlan jel: ") + c));
    }

    const QString &t_;
    qsizetype i_ = 0;
    token cur_;
};

} // namespace

struct expression::impl {
    QString text;
    std::vector<node> nodes;
    int root = -1;
    // Holds the indexes of the sum and count nodes in the order they were parsed. aggregate_slots
    // runs parallel to it, entry for entry, and parse gives it the same length.
    std::vector<int> aggregate_nodes;
    std::vector<int> aggregate_slots;
    bool page_count = false;
    // Not owned: the scope and the cursors in others must live as long as the expression is
    // evaluated. A copied expression shares them.
    const name_scope *scope = nullptr;
    std::vector<const core::Cursor *> others;

    // Evaluation and binding recurse along the tree: a bounded tree keeps
    // them well within the stack whatever a layout file holds.
    static constexpr size_t max_nodes = 1000;
    // Depth grows with parentheses, function arguments, "not" and unary minus. A long chain such
    // as 1+1+1 does not raise it, yet it still builds a tree that leans to the left, which is why
    // the number of nodes is limited as well: 500 terms make 999 nodes.
    static constexpr int max_depth = 64;

    // Returns the new node's index. Operands are added before the node that uses them. The push
    // may move the vector, so no reference to a node may be held across a call. The operator is
    // saved in parsed so that bind can start afresh each time.
    int add(node n)
    {
        if (nodes.size() >= max_nodes)
            throw report_error(syntax_error(text, 0, QStringLiteral("túl hosszú kifejezés")));
        n.parsed = n.o;
        nodes.push_back(std::move(n));
        return static_cast<int>(nodes.size()) - 1;
    }

    [[noreturn]] void fail(const token &t, const QString &what) const { throw report_error(syntax_error(text, t.pos, what)); }

    bool is_punct(const lexer &lx, const char *p) const
    {
        return lx.peek().k == token::punct && lx.peek().text == QLatin1String(p);
    }
    bool is_keyword(const lexer &lx, const char *w) const
    {
        return lx.peek().k == token::ident && lx.peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // The parse functions call each other from the loosest operator to the tightest: or, and, not,
    // comparison, sum, product, unary minus, primary. Each returns the index of the subtree it has
    // read and leaves the first token it cannot use for its caller.
    int parse_or(lexer &lx, int depth)
    {
        int l = parse_and(lx, depth);
        while (is_keyword(lx, "or")) {
            lx.take();
            int r = parse_and(lx, depth);
            l = add({.o = op::or_, .a = l, .b = r});
        }
        return l;
    }
    int parse_and(lexer &lx, int depth)
    {
        int l = parse_not(lx, depth);
        while (is_keyword(lx, "and")) {
            lx.take();
            int r = parse_not(lx, depth);
            l = add({.o = op::and_, .a = l, .b = r});
        }
        return l;
    }
    // "not" binds more loosely than a comparison, so "not a = b" means not (a = b). The depth is
    // tested here as well as in parse_primary, because a run of "not" recurses without reaching
    // that function.
    int parse_not(lexer &lx, int depth)
    {
        if (is_keyword(lx, "not")) {
            if (depth > max_depth)
                fail(lx.peek(), QStringLiteral("túl mélyen egymásba ágyazott kifejezés"));
            lx.take();
            int a = parse_not(lx, depth + 1);
            return add({.o = op::not_, .a = a});
        }
        return parse_compare(lx, depth);
    }
    // Takes at most one comparison. In "a < b < c" the second "<" is left over, and the caller
    // refuses it as a surplus or as a missing bracket.
    int parse_compare(lexer &lx, int depth)
    {
        int l = parse_sum(lx, depth);
        static const std::pair<const char *, op> ops[] = {{"=", op::eq},  {"<>", op::ne}, {"!=", op::ne},
                                                          {"<=", op::le}, {">=", op::ge}, {"<", op::lt},
                                                          {">", op::gt}};
        for (const auto &[p, o] : ops) {
            if (is_punct(lx, p)) {
                lx.take();
                int r = parse_sum(lx, depth);
                return add({.o = o, .a = l, .b = r});
            }
        }
        return l;
    }
    // Looping rather than recursing on the right makes the operators group from the left: 8 - 3 -
    // 2 is (8 - 3) - 2 = 3, not 7.
    int parse_sum(lexer &lx, int depth)
    {
        int l = parse_product(lx, depth);
        while (is_punct(lx, "+") || is_punct(lx, "-")) {
            const op o = lx.take().text == u"+" ? op::add : op::sub;
            int r = parse_product(lx, depth);
            l = add({.o = o, .a = l, .b = r});
        }
        return l;
    }
    int parse_product(lexer &lx, int depth)
    {
        int l = parse_unary(lx, depth);
        while (is_punct(lx, "*") || is_punct(lx, "/")) {
            const op o = lx.take().text == u"*" ? op::mul : op::div;
            int r = parse_unary(lx, depth);
            l = add({.o = o, .a = l, .b = r});
        }
        return l;
    }
    // Minus binds more tightly than multiplication and may follow another operator, as in 2 * -3.
    // Repeated signs recurse, so the depth is checked before each one is taken.
    int parse_unary(lexer &lx, int depth)
    {
        if (is_punct(lx, "-")) {
            if (depth > max_depth)
                fail(lx.peek(), QStringLiteral("túl mélyen egymásba ágyazott kifejezés"));
            lx.take();
            int a = parse_unary(lx, depth + 1);
            return add({.o = op::neg, .a = a});
        }
        return parse_primary(lx, depth);
    }
    int parse_primary(lexer &lx, int depth)
    {
        if (depth > max_depth)
            fail(lx.peek(), QStringLiteral("túl mélyen egymásba ágyazott kifejezés"));
        const token t = lx.take();
        switch (t.k) {
        case token::end: fail(t, QStringLiteral("hiányzó érték"));
        case token::number: {
            if (!t.text.contains(u'.'))
                return add({.o = op::literal, .value = Value(t.text.toLongLong())});
            auto d = Decimal::parse(t.text);
            if (!d)
                fail(t, QStringLiteral("hibás szám"));
            return add({.o = op::literal, .value = Value(*d)});
        }
        case token::string: return add({.o = op::literal, .value = Value(t.text)});
        case token::punct:
            // Brackets add no node of their own; the inner tree is returned as it is and only the
            // depth goes up.
            if (t.text == u"(") {
                int e = parse_or(lx, depth + 1);
                if (!is_punct(lx, ")"))
                    fail(lx.peek(), QStringLiteral("hiányzó „)”"));
                lx.take();
                return e;
            }
            fail(t, QStringLiteral("váratlan jel: ") + t.text);
        case token::ident: break;
        }
        const QString lower = t.text.toLower();
        // These two words are literals in any case of letters, so a field with such a name can be
        // reached only with its alias in front.
        if (lower == u"true" || lower == u"false")
            return add({.o = op::literal, .value = Value(lower == u"true")});
        // A keyword that gets this far stands where a value is needed, as in "1 + and", and must
        // not be taken for a field name.
        if (lower == u"and" || lower == u"or" || lower == u"not")
            fail(t, QStringLiteral("váratlan szó: ") + t.text);
        if (is_punct(lx, "(")) {
            lx.take();
            const function_info *info = nullptr;
            for (const auto &f : functions)
                if (lower == QLatin1String(f.name))
                    info = &f;
            if (!info)
                throw report_error(
                    QStringLiteral("A kifejezés („%1”) nem engedett függvényt hív: %2.").arg(text, t.text));
            // The node is built apart and added only after its arguments, because parsing them
            // appends to the same vector.
            node n{.o = op::call, .name = t.text, .f = info->f};
            // An empty list is accepted here and judged by the argument count below. After a comma
            // another argument is required, so "left(a,)" fails in parse_primary.
            if (!is_punct(lx, ")")) {
                for (;;) {
                    n.args.push_back(parse_or(lx, depth + 1));
                    if (is_punct(lx, ",")) {
                        lx.take();
                        continue;
                    }
                    break;
                }
            }
            if (!is_punct(lx, ")"))
                fail(lx.peek(), QStringLiteral("hiányzó „)”"));
            lx.take();
            const int argc = static_cast<int>(n.args.size());
            if (argc < info->min_args || argc > info->max_args)
                throw report_error(QStringLiteral("A(z) %1 függvény %2 argumentumot vár („%3”).")
                                       .arg(t.text)
                                       .arg(info->min_args == info->max_args
                                                ? QString::number(info->min_args)
                                                : QStringLiteral("%1–%2").arg(info->min_args).arg(info->max_args))
                                       .arg(text));
            // Recorded while parsing, so uses_page_count can answer before binding, and says yes
            // even if pages() stands in a branch that is not evaluated.
            if (info->f == fn::pages)
                page_count = true;
            // A total inside another is refused at any depth, for example sum(1 + nvl(sum(x), 0)),
            // since the argument is itself evaluated to form the total.
            const bool aggregate = info->f == fn::sum || info->f == fn::count;
            if (aggregate) {
                for (int arg : n.args)
                    if (contains_aggregate(arg))
                        throw report_error(
                            QStringLiteral("A kifejezésben („%1”) összegzés nem állhat összegzésen belül.").arg(text));
            }
            const int id = add(std::move(n));
            if (aggregate)
                aggregate_nodes.push_back(id);
            return id;
        }
        // Only one qualifier is read: in "a.b.c" the last point is left over and refused. After
        // the point any identifier will do, keywords included.
        if (is_punct(lx, ".")) {
            lx.take();
            const token f = lx.take();
            if (f.k != token::ident)
                fail(f, QStringLiteral("mezőnév kell a pont után"));
            return add({.o = op::other_field, .name = f.text, .qualifier = t.text});
        }
        return add({.o = op::field, .name = t.text});
    }

    bool contains_aggregate(int id) const
    {
        const node &n = nodes[static_cast<size_t>(id)];
        if (n.o == op::call && (n.f == fn::sum || n.f == fn::count))
            return true;
        for (int c : {n.a, n.b})
            if (c >= 0 && contains_aggregate(c))
                return true;
        for (int c : n.args)
            if (contains_aggregate(c))
                return true;
        return false;
    }

    [[noreturn]] void runtime_fail(const QString &why) const
    {
        throw report_error(QStringLiteral("A kifejezés („%1”) nem számolható ki: %2.").arg(text, why));
    }

    // A value that the layout's data cannot give (a date as a condition, a
    // number beyond what a Decimal holds) is the layout's error, never an
    // escaping one.
    template <typename F>
    auto guarded(F &&f) const -> decltype(f())
    {
        // Each handler ends in runtime_fail, which does not return, so a result is delivered or a
        // report_error leaves.
        try {
            return f();
        } catch (const core::value_error &e) {
            runtime_fail(e.message());
        } catch (const core::decimal_overflow &) {
            runtime_fail(QStringLiteral("túl nagy szám"));
        } catch (const std::domain_error &) {
            runtime_fail(QStringLiteral("nullával való osztás"));
        }
    }

    // Booleans are left out on purpose: as_number converts them, but they take no part in the
    // integer path or in the numeric comparison.
    static bool numeric(const Value &v)
    {
        return v.type() == Value::kind::integer || v.type() == Value::kind::decimal;
    }

    // Null and blank text count as zero, and other text must be readable as a Decimal. Anything
    // else, a date for instance, is refused with the value shown in the message.
    Decimal as_number(const Value &v) const
    {
        if (v.is_null())
            return Decimal();
        if (numeric(v) || v.type() == Value::kind::boolean)
            return v.to_decimal();
        if (v.type() == Value::kind::text) {
            if (v.as_text().trimmed().isEmpty())
                return Decimal();
            if (auto d = Decimal::parse(v.as_text()))
                return *d;
        }
        runtime_fail(QStringLiteral("„%1” nem szám").arg(display_text(v)));
    }

    // Wider than a test for null: zero, false, blank text and an invalid date are empty too.
    // compare relies on this when one side is null.
    static bool is_empty(const Value &v)
    {
        switch (v.type()) {
        case Value::kind::null: return true;
        case Value::kind::text: return v.as_text().trimmed().isEmpty();
        case Value::kind::integer: return v.as_int() == 0;
        case Value::kind::decimal: return v.as_decimal().is_zero();
        case Value::kind::boolean: return !v.as_bool();
        case Value::kind::date: return !v.as_date().isValid();
        case Value::kind::datetime: return !v.as_datetime().isValid();
        }
        return true;
    }

    // Only the sign of the result has a meaning, as QString::compare may return more than 1 or
    // less than -1. For two texts, blanks at the end do not count, so "ab" equals "ab  ", but
    // letter case does.
    int compare(const Value &x, const Value &y) const
    {
        if (x.type() == Value::kind::text && y.type() == Value::kind::text) {
            const QString a = right_trimmed(x.as_text()), b = right_trimmed(y.as_text());
            return QString::compare(a, b);
        }
        // Null stands for zero beside a number, so null = 0 holds and null < 1 holds. Two nulls
        // also end here and are equal.
        if ((x.is_null() || numeric(x)) && (y.is_null() || numeric(y)))
            return as_number(x) < as_number(y) ? -1 : (as_number(y) < as_number(x) ? 1 : 0);
        // Exactly one side is null now. It equals any empty value, such as a blank text or false,
        // and sorts before everything else.
        if (x.is_null() || y.is_null()) {
            const bool xe = is_empty(x), ye = is_empty(y);
            return xe && ye ? 0 : (xe ? -1 : 1);
        }
        const auto o = x.compare(y);
        return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }

    Value arithmetic(op o, const Value &x, const Value &y) const
    {
        // This must come before the numeric cases: one text operand is enough to join, so '1' + 2
        // gives "12", while '1' * 2 is computed as numbers. Null adds nothing to the joined text.
        if (o == op::add && (x.type() == Value::kind::text || y.type() == Value::kind::text)) {
            // Texts join as they stand (blanks of a literal count); other values in their display form.
            auto part = [](const Value &v) { return v.type() == Value::kind::text ? v.as_text() : display_text(v); };
            return Value(part(x) + part(y));
        }
        // A number added to a date counts as days. The date must be on the left; in the other
        // order it reaches as_number and is refused.
        if (o == op::add && (x.type() == Value::kind::date || x.type() == Value::kind::datetime) && numeric(y)) {
            if (x.type() == Value::kind::date)
                return Value(x.as_date().addDays(y.to_int()));
            return Value(x.as_datetime().addDays(y.to_int()));
        }
        // Only two nulls give null. A single one counts as zero further down, so null + 5 is 5.
        if (x.is_null() && y.is_null())
            return Value();
        // Integers stay integers while the result fits 64 bits; on overflow the same operands are
        // computed again as Decimal. Division is kept out so that 7 / 2 gives 3.5 and not 3.
        if (x.type() == Value::kind::integer && y.type() == Value::kind::integer && o != op::div) {
            const std::int64_t a = x.as_int(), b = y.as_int();
            std::int64_t r = 0;
            bool overflow = false;
            switch (o) {
            case op::add: overflow = __builtin_add_overflow(a, b, &r); break;
            case op::sub: overflow = __builtin_sub_overflow(a, b, &r); break;
            default: overflow = __builtin_mul_overflow(a, b, &r); break;
            }
            if (!overflow)
                return Value(r);
        }
        const Decimal a = as_number(x), b = as_number(y);
        try {
            switch (o) {
            case op::add: return Value(a + b);
            case op::sub: return Value(a - b);
            case op::mul: return Value(a * b);
            default:
                // Division by zero yields null, which prints as nothing, instead of stopping the
                // report.
                if (b.is_zero())
                    return Value();
                // The quotient gets four places more than the larger operand scale, which is taken
                // as at least 2, up to max_scale. For 10 / 4 both scales are 0, so 2 + 4 = 6
                // places are asked for.
                return Value(a.divided(b, std::min(Decimal::max_scale, std::max({a.scale(), b.scale(), 2}) + 4)));
            }
        } catch (const core::decimal_overflow &) {
            runtime_fail(QStringLiteral("túl nagy szám"));
        }
    }

    // Needs a bound tree, since columns, sources and variable pointers are used here without a
    // check.
    Value eval(int id, const eval_state &s) const
    {
        const node &n = nodes[static_cast<size_t>(id)];
        switch (n.o) {
        case op::literal: return n.value;
        case op::field:
            // Without a current row, or without a main cursor, a field is null rather than an
            // error, so the same expression can be evaluated outside the rows.
            if (s.row < 0 || !scope || !scope->main)
                return Value();
            return scope->main->value(s.row, n.column);
        // Another cursor is read at its own current row; s.row applies to the main cursor only.
        case op::other_field: return others[static_cast<size_t>(n.source)]->get(n.column);
        case op::variable: return *n.var;
        case op::neg: {
            const Value v = eval(n.a, s);
            if (v.is_null())
                return v;
            // The smallest 64-bit integer has no positive counterpart, so negating it as an
            // integer would overflow; it goes through Decimal instead.
            if (v.type() == Value::kind::integer && v.as_int() != std::numeric_limits<std::int64_t>::min())
                return Value(-v.as_int());
            return Value(-as_number(v));
        }
        case op::not_: return Value(!eval(n.a, s).to_bool());
        // The right side is evaluated only if the left one leaves the answer open, so a condition
        // can shield a later part that would fail. The same holds for "or".
        case op::and_: return Value(eval(n.a, s).to_bool() && eval(n.b, s).to_bool());
        case op::or_: return Value(eval(n.a, s).to_bool() || eval(n.b, s).to_bool());
        case op::add:
        case op::sub:
        case op::mul:
        case op::div: return arithmetic(n.o, eval(n.a, s), eval(n.b, s));
        case op::eq: return Value(compare(eval(n.a, s), eval(n.b, s)) == 0);
        case op::ne: return Value(compare(eval(n.a, s), eval(n.b, s)) != 0);
        case op::lt: return Value(compare(eval(n.a, s), eval(n.b, s)) < 0);
        case op::le: return Value(compare(eval(n.a, s), eval(n.b, s)) <= 0);
        case op::gt: return Value(compare(eval(n.a, s), eval(n.b, s)) > 0);
        case op::ge: return Value(compare(eval(n.a, s), eval(n.b, s)) >= 0);
        case op::call: return call(id, n, s);
        }
        return Value();
    }

    Value call(int id, const node &n, const eval_state &s) const
    {
        // Arguments are evaluated on request, not in advance. That is why iif computes only the
        // branch it chooses, and nvl its second argument only when the first is null.
        auto arg = [&](int i) { return eval(n.args[static_cast<size_t>(i)], s); };
        switch (n.f) {
        case fn::text: return Value(display_text(arg(0)));
        case fn::trim: return Value(display_text(arg(0)).trimmed());
        case fn::upper: return Value(display_text(arg(0)).toUpper());
        // A negative length is raised to 0, because QString::left would return the whole text for
        // it. The characters are counted in the display form, whose trailing blanks are already
        // gone.
        case fn::left: return Value(display_text(arg(0)).left(std::max<qsizetype>(0, as_number(arg(1)).to_int64())));
        case fn::number: {
            const Value v = arg(0);
            // Null has to be caught before as_number, which would turn it into 0: a missing value
            // prints as nothing, a real zero as "0".
            if (v.is_null())
                return Value(QString());
            const Decimal d = as_number(v);
            // Without a second argument the number keeps the scale it has. The clamp holds a
            // requested count between 0 and max_scale.
            const int decimals = n.args.size() > 1 ? static_cast<int>(as_number(arg(1)).to_int64()) : d.scale();
            return Value(format_number(d, std::clamp(decimals, 0, Decimal::max_scale)));
        }
        case fn::money: {
            const Value v = arg(0);
            if (v.is_null())
                return Value(QString());
            // Rounded to whole units and grouped: 1234567 prints as "1.234.567 Ft".
            return Value(format_number(as_number(v), 0) + QStringLiteral(" Ft"));
        }
        case fn::date:
        case fn::datetime:
        case fn::time: {
            const Value v = arg(0);
            QDateTime dt;
            if (v.type() == Value::kind::date)
                dt = QDateTime(v.as_date(), QTime(0, 0));
            else if (v.type() == Value::kind::datetime)
                dt = v.as_datetime();
            else if (v.type() == Value::kind::text && !v.as_text().trimmed().isEmpty()) {
                // Text is tried as a date with a time first and as a plain date second, which then
                // counts as midnight.
                if (auto p = core::parse_datetime(v.as_text()))
                    dt = *p;
                else if (auto d = core::parse_date(v.as_text()))
                    dt = QDateTime(*d, QTime(0, 0));
                else
                    runtime_fail(QStringLiteral("„%1” nem dátum").arg(v.as_text()));
            } else if (!v.is_null())
                runtime_fail(QStringLiteral("„%1” nem dátum").arg(display_text(v)));
            // A null argument has left dt invalid, as does an invalid stored date; both print as
            // empty text.
            if (!dt.isValid())
                return Value(QString());
            if (n.f == fn::date)
                return Value(dt.date().toString(QStringLiteral("yyyy.MM.dd")));
            if (n.f == fn::time)
                return Value(dt.time().toString(QStringLiteral("HH:mm")));
            return Value(dt.toString(QStringLiteral("yyyy.MM.dd HH:mm")));
        }
        case fn::iif: return arg(0).to_bool() ? arg(1) : arg(2);
        case fn::empty: return Value(is_empty(arg(0)));
        // Replaces null alone. A zero or a blank text is kept, although empty() would call it
        // empty.
        case fn::nvl: {
            Value v = arg(0);
            return v.is_null() ? arg(1) : v;
        }
        case fn::sum:
        case fn::count: {
            // The node's index leads to its position among the aggregates, and that to the slot of
            // its total. A slot still at -1, or one beyond the totals passed in, gives null.
            for (size_t i = 0; i < aggregate_nodes.size(); ++i) {
                if (aggregate_nodes[i] == id) {
                    const int slot = aggregate_slots[i];
                    if (slot < 0 || !s.aggregates || slot >= static_cast<int>(s.aggregates->size()))
                        return Value();
                    return (*s.aggregates)[static_cast<size_t>(slot)];
                }
            }
            return Value();
        }
        case fn::page: return Value(s.page);
        case fn::pages: return Value(s.pages);
        }
        return Value();
    }

    // Restoring the parsed operator lets one expression be bound again to another scope: a name
    // that was a variable last time may be a column now.
    void bind(int id, const name_scope &sc)
    {
        node &n = nodes[static_cast<size_t>(id)];
        n.o = n.parsed;
        for (int c : {n.a, n.b})
            if (c >= 0)
                bind(c, sc);
        for (int c : n.args)
            bind(c, sc);
        if (n.o == op::field) {
            // A column of the main cursor hides a variable of the same name. Columns of other
            // cursors are never searched for a bare name; they need their alias.
            if (sc.main) {
                const int col = sc.main->schema().index_of(n.name);
                if (col >= 0) {
                    n.column = col;
                    return;
                }
            }
            if (sc.vars) {
                if (const Value *v = sc.vars->find(n.name)) {
                    n.o = op::variable;
                    n.var = v;
                    return;
                }
            }
            throw report_error(
                QStringLiteral("A kifejezés („%1”) ismeretlen mezőre vagy változóra hivatkozik: %2.").arg(text, n.name));
        }
        if (n.o == op::other_field) {
            const core::Cursor *c = nullptr;
            // The main alias is tried first, then the others in their order, and the first match
            // wins, so a repeated alias never reaches the later cursor.
            if (sc.main && n.qualifier.compare(sc.main_alias, Qt::CaseInsensitive) == 0)
                c = sc.main;
            for (const auto &[alias, cur] : sc.others)
                if (!c && n.qualifier.compare(alias, Qt::CaseInsensitive) == 0)
                    c = cur;
            const int col = c ? c->schema().index_of(n.name) : -1;
            if (col < 0)
                throw report_error(QStringLiteral("A kifejezés („%1”) ismeretlen mezőre vagy változóra hivatkozik: %2.%3.")
                                       .arg(text, n.qualifier, n.name));
            // A qualified name that leads to the main cursor becomes an ordinary field, so it
            // follows s.row during evaluation and not the cursor's own current row.
            if (c == sc.main) {
                n.o = op::field;
                n.column = col;
                return;
            }
            n.column = col;
            // Each reference adds its own entry, even when two name the same cursor; the index is
            // valid until the next bind clears the list.
            n.source = static_cast<int>(others.size());
            others.push_back(c);
        }
    }
};

expression::expression() : d_(std::make_unique<impl>()) {}
expression::~expression() = default;
// The tree is copied, so slots and bindings can then be changed separately, while the scope,
// cursors and variables pointed to remain shared.
expression::expression(const expression &o) : d_(std::make_unique<impl>(*o.d_)) {}
expression &expression::operator=(const expression &o)
{
    if (this != &o)
        d_ = std::make_unique<impl>(*o.d_);
    return *this;
}
// Moving leaves the source without an impl. It may be destroyed or assigned to, but its other
// methods would follow a null pointer.
expression::expression(expression &&o) noexcept = default;
expression &expression::operator=(expression &&o) noexcept = default;

// Blank text is accepted and gives an expression without a root, which evaluates to null and tests
// as true.
expression expression::parse(const QString &text)
{
    expression e;
    e.d_->text = text;
    if (text.trimmed().isEmpty())
        return e;
    lexer lx(text);
    e.d_->root = e.d_->parse_or(lx, 0);
    // parse_or stops at the first token it cannot use, so "1 2" would pass as 1 if the rest were
    // not checked.
    if (lx.peek().k != token::end)
        e.d_->fail(lx.peek(), QStringLiteral("fölösleges folytatás: ") + lx.peek().text);
    // -1 marks a slot as not yet given; until set_aggregate_slot is called such a total evaluates
    // to null.
    e.d_->aggregate_slots.assign(e.d_->aggregate_nodes.size(), -1);
    return e;
}

bool expression::empty() const { return d_->root < 0; }
const QString &expression::text() const { return d_->text; }
bool expression::uses_page_count() const { return d_->page_count; }

// Keeps the address of the scope, not a copy. If a name is unknown the exception leaves the tree
// partly bound, so it must be bound successfully before it is evaluated.
void expression::bind(const name_scope &scope)
{
    d_->scope = &scope;
    d_->others.clear();
    if (d_->root >= 0)
        d_->bind(d_->root, scope);
}

Value expression::eval(const eval_state &s) const
{
    if (d_->root < 0)
        return Value();
    return d_->guarded([&] { return d_->eval(d_->root, s); });
}

// An empty condition is true, so leaving it out excludes nothing. The conversion to a truth value
// runs inside guarded too, so a value unfit as a condition ends as a report_error.
bool expression::test(const eval_state &s) const
{
    return d_->root < 0 || d_->guarded([&] { return d_->eval(d_->root, s).to_bool(); });
}

int expression::aggregate_count() const { return static_cast<int>(d_->aggregate_nodes.size()); }

// Only sum and count nodes are listed, so false means sum. Here and in the methods below, i must
// be from 0 to aggregate_count() - 1; it is not checked.
bool expression::aggregate_is_count(int i) const
{
    return d_->nodes[static_cast<size_t>(d_->aggregate_nodes[static_cast<size_t>(i)])].f == fn::count;
}

void expression::set_aggregate_slot(int i, int slot) { d_->aggregate_slots[static_cast<size_t>(i)] = slot; }
int expression::aggregate_slot(int i) const { return d_->aggregate_slots[static_cast<size_t>(i)]; }

// Gives what one row contributes to a total. count has no argument and yields null. For sum, null
// stays null instead of becoming 0, so a missing value can be told from a zero; numbers pass
// unchanged and other values go through as_number.
Value expression::aggregate_argument(int i, const eval_state &s) const
{
    const node &n = d_->nodes[static_cast<size_t>(d_->aggregate_nodes[static_cast<size_t>(i)])];
    if (n.args.empty())
        return Value();
    return d_->guarded([&] {
        const Value v = d_->eval(n.args.front(), s);
        if (v.is_null())
            return v;
        if (impl::numeric(v))
            return v;
        return Value(d_->as_number(v));
    });
}

QString format_number(const Decimal &v, int decimals)
{
    const Decimal r = v.rounded(decimals);
    QString digits = r.to_string();
    bool negative = digits.startsWith(u'-');
    // The sign is taken off so that it is not counted as a digit when the groups are formed.
    if (negative)
        digits.remove(0, 1);
    QString whole = digits, frac;
    const qsizetype point = digits.indexOf(u'.');
    if (point >= 0) {
        whole = digits.left(point);
        frac = digits.mid(point + 1);
    }
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A point goes in wherever a multiple of three digits remains: for 1234567 that is before
        // the 2nd and the 5th digit, giving 1.234.567. Excluding the first position keeps 123456
        // from starting with a point.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole.at(i);
    }
    // The test uses the rounded value, so a small negative number that rounds to zero prints
    // without a minus sign.
    if (negative && !r.is_zero())
        grouped.prepend(u'-');
    if (decimals > 0) {
        // Fills up with zeros to the requested width: 1234.5 with two decimals prints as
        // "1.234,50".
        frac = frac.leftJustified(decimals, u'0');
        grouped += u',' + frac;
    }
    return grouped;
}

// The plain form used for joining, for text() and for messages. Unlike format_number it neither
// groups nor rounds, so the decimal 1234.5 becomes "1234,5". Text loses its trailing blanks, which
// is why arithmetic joins texts without it.
QString display_text(const Value &v)
{
    switch (v.type()) {
    case Value::kind::null: return {};
    case Value::kind::integer: return QString::number(v.as_int());
    case Value::kind::decimal: return v.as_decimal().to_string().replace(u'.', u',');
    case Value::kind::text: return right_trimmed(v.as_text());
    case Value::kind::boolean: return v.as_bool() ? QStringLiteral("I") : QStringLiteral("H");
    case Value::kind::date: return v.as_date().toString(QStringLiteral("yyyy.MM.dd"));
    case Value::kind::datetime: return v.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    }
    return {};
}

} // namespace platform::report
