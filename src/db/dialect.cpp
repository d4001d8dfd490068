/*
 * Adapts SQL text to the backend character by character, without parsing its grammar. scan cuts a
 * text into code and kept stretches, and rewrite_sql, split_statements, count_markers and
 * marker_column all build on it, so they agree on which "?" is a marker and which is plain text.
 * The LIKE helpers at the end stand apart and only escape typed text. Apart from constant tables
 * and expressions nothing is kept between calls.
 */
#include "db/dialect.h"
#include "db/filter.h"

#include <QRegularExpression>
#include <QSet>

namespace db {
namespace {

// Walks the text and hands every stretch outside quotes and comments to `code`,
// and every quoted or comment stretch to `keep`.
template <typename Code, typename Keep>
void scan(const QString &sql, Code code, Keep keep)
{
    // The stretches come in text order and together make up the whole text, so a caller can
    // rebuild it by appending both kinds. For "a = 'x;y' -- z" the calls are code "a = ", keep
    // "'x;y'", code " " and keep "-- z".
    const int n = static_cast<int>(sql.size());
    int i = 0;
    int start = 0;
    auto flush = [&](int end) {
        if (end > start)
            code(QStringView(sql).mid(start, end - start));
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            flush(i);
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote stays inside the stretch, so 'it''s' is kept as one piece.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Moves past the closing quote. A quote that is never closed runs to the end of the
            // text, and the limit keeps j from passing n.
            j = std::min(j + 1, n);
            keep(QStringView(sql).mid(i, j - i));
            i = start = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            flush(i);
            // The line end is left to the next code stretch, so the comment still ends there in
            // the rebuilt text.
            int j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            keep(QStringView(sql).mid(i, j - i));
            i = start = j;
        } else {
            ++i;
        }
    }
    flush(n);
}

} // namespace

QString rewrite_sql(const QString &sql, backend b)
{
    // Anchored to the start of the text: "SELECT TOP 5 a FROM t" becomes "SELECT a FROM t LIMIT
    // 5", while a TOP in a subquery stays as it is.
    static const QRegularExpression top(QStringLiteral(R"(^(\s*SELECT\s+)TOP\s+(\d+)\s+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    QString limit;
    if (auto m = top.match(text); m.hasMatch()) {
        limit = m.captured(2);
        text = m.captured(1) + text.mid(m.capturedEnd(0));
    }
    // The name may not begin with a digit, so a subscript such as a[1] is not taken for a
    // bracketed name.
    static const QRegularExpression bracket(QStringLiteral(R"(\[([A-Za-z_][A-Za-z0-9_]*)\])"));
    static const QRegularExpression dbo(QStringLiteral(R"(\bdbo\.)"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(text.size() + 16);
    int marker = 0;
    scan(
        text,
        [&](QStringView code) {
            QString part = code.toString();
            part.replace(bracket, QStringLiteral("\"\\1\""));
            part.replace(dbo, QString());
            if (b == backend::postgres) {
                QString numbered;
                numbered.reserve(part.size() + 8);
                for (QChar c : part) {
                    // marker lives outside the callback, so the numbers run on over quoted
                    // stretches: "a = ? and b = 'x?' and c = ?" gets $1 and $2, in the order in
                    // which the values are bound.
                    if (c == u'?')
                        numbered += u'$' + QString::number(++marker);
                    else
                        numbered += c;
                }
                part = numbered;
            }
            out += part;
        },
        [&](QStringView kept) { out += kept; });
    if (!limit.isEmpty()) {
        // A closing ";" has to go first, or LIMIT would land behind the end of the statement.
        while (out.endsWith(u' ') || out.endsWith(u'\n') || out.endsWith(u';'))
            out.chop(1);
        out += QStringLiteral(" LIMIT ") + limit;
    }
    return out;
}

QString sql_name(const QString &name)
{
    // The words are held in lower case and looked up that way: "Order" comes back as "order" in
    // quotes, while a name not listed keeps its case.
    static const QSet<QString> reserved = {
        QStringLiteral("user"),   QStringLiteral("order"),  QStringLiteral("group"),  QStringLiteral("from"),
        QStringLiteral("to"),     QStringLiteral("desc"),   QStringLiteral("limit"),  QStringLiteral("offset"),
        QStringLiteral("table"),  QStringLiteral("select"), QStringLiteral("where"),  QStringLiteral("default"),
        QStringLiteral("check"),  QStringLiteral("primary"), QStringLiteral("references"), QStringLiteral("end"),
        QStringLiteral("when"),   QStringLiteral("then"),   QStringLiteral("case"),   QStringLiteral("key"),
        QStringLiteral("index"),  QStringLiteral("values"), QStringLiteral("column"), QStringLiteral("all"),
        QStringLiteral("and"),    QStringLiteral("or"),     QStringLiteral("not"),    QStringLiteral("null"),
        QStringLiteral("is"),     QStringLiteral("in"),     QStringLiteral("as"),     QStringLiteral("on"),
        QStringLiteral("by"),     QStringLiteral("having"), QStringLiteral("union"),  QStringLiteral("distinct"),
        QStringLiteral("both"),   QStringLiteral("current_date"), QStringLiteral("current_user"),
        QStringLiteral("session_user"), QStringLiteral("unique"), QStringLiteral("grant"), QStringLiteral("create"),
    };
    const QString lower = name.toLower();
    return reserved.contains(lower) ? u'"' + lower + u'"' : name;
}

std::vector<QString> split_statements(const QString &sql)
{
    // current gathers both kinds of stretch, and just a ";" in code ends a statement. "a; ;b"
    // gives "a" and "b"; the last one needs no ";".
    std::vector<QString> out;
    QString current;
    scan(
        sql,
        [&](QStringView code) {
            for (QChar c : code) {
                if (c == u';') {
                    if (!current.trimmed().isEmpty())
                        out.push_back(current.trimmed());
                    current.clear();
                } else {
                    current += c;
                }
            }
        },
        [&](QStringView kept) { current += kept; });
    if (!current.trimmed().isEmpty())
        out.push_back(current.trimmed());
    return out;
}

int count_markers(const QString &sql)
{
    int n = 0;
    scan(
        sql, [&](QStringView code) { n += static_cast<int>(code.count(u'?')); }, [](QStringView) {});
    return n;
}

QString marker_column(const QString &sql, int index)
{
    // Quotes and comments become blanks, so that only code is looked at.
    QString code;
    code.reserve(sql.size());
    scan(
        sql, [&](QStringView c) { code += c; }, [&](QStringView kept) { code += QString(kept.size(), u' '); });
    qsizetype at = -1;
    // seen is the position of the marker last found, so index 0 stops at the first "?". Too few
    // markers give an empty name.
    for (int seen = -1; seen < index;) {
        at = code.indexOf(u'?', at + 1);
        if (at < 0)
            return {};
        ++seen;
    }
    auto is_name = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'"'; };
    auto bare = [](QString name) {
        name.remove(u'"');
        return name.mid(name.lastIndexOf(u'.') + 1).toLower();
    };
    // From here i moves left from the marker and rests on the last character not yet accounted
    // for.
    qsizetype i = at - 1;
    auto skip_blanks = [&] {
        while (i >= 0 && code[i].isSpace())
            --i;
    };
    skip_blanks();
    // A function around the marker ("lower(?)"): what stands before the function.
    if (i >= 0 && code[i] == u'(') {
        qsizetype j = i - 1;
        while (j >= 0 && code[j].isSpace())
            --j;
        const qsizetype fn_end = j;
        while (j >= 0 && (code[j].isLetterOrNumber() || code[j] == u'_'))
            --j;
        const QString fn = code.mid(j + 1, fn_end - j).toLower();
        // In "name = lower(?)" i goes back to the "=" before the function. The bracket of VALUES
        // or IN opens a list and not a call, so there i stays on it.
        if (fn_end > j && fn != u"values" && fn != u"in") {
            i = j;
            skip_blanks();
        }
    }
    // An operator or LIKE before the marker: the name before that.
    qsizetype op_end = i;
    while (i >= 0 && QStringLiteral("=<>!").contains(code[i]))
        --i;
    if (i == op_end) {
        static const QRegularExpression like(QStringLiteral(R"(\bI?LIKE$)"), QRegularExpression::CaseInsensitiveOption);
        const auto m = like.match(QStringView(code).left(i + 1));
        if (m.hasMatch())
            i = m.capturedStart(0) - 1;
    }
    // i has moved only if an operator or LIKE was found. The answer then comes from the left side
    // alone, and the insert search below is not tried.
    if (i < op_end) {
        skip_blanks();
        // "lower(name) = ...": the name inside.
        if (i >= 0 && code[i] == u')') {
            --i;
            skip_blanks();
        }
        const qsizetype end = i + 1;
        while (i >= 0 && is_name(code[i]))
            --i;
        if (end > i + 1)
            return bare(code.mid(i + 1, end - i - 1));
        return {};
    }
    // A value of an insert: its place in the VALUES list names its column.
    static const QRegularExpression insert(QStringLiteral(R"(\bINSERT\s+INTO\s+[\w."\[\]]+\s*\(([^()]*)\)\s*VALUES\s*\()"),
                                           QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch found;
    // Of several inserts in the text, the last one whose VALUES list opens before the marker
    // counts.
    for (auto it = insert.globalMatch(code); it.hasNext();) {
        auto m = it.next();
        if (m.capturedEnd(0) > at)
            break;
        found = m;
    }
    if (!found.hasMatch())
        return {};
    // Commas inside a nested call do not count: for "(a, b) VALUES (f(1, 2), ?)" place is 1, so
    // the column is b. A bracket that closes the list itself before the marker means that the
    // marker lies outside it.
    int depth = 0, place = 0;
    for (qsizetype j = found.capturedEnd(0); j < at; ++j) {
        const QChar c = code[j];
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return {};
        else if (c == u',' && depth == 0)
            ++place;
    }
    const QStringList columns = found.captured(1).split(u',');
    return place < columns.size() ? bare(columns[place].trimmed()) : QString();
}

} // namespace db

namespace db {

namespace {
QString like_escaped(const QString &typed)
{
    QString out;
    out.reserve(typed.size() + 2);
    for (const QChar c : typed) {
        // The backslash is escaped too, or a typed one would act on the character after it. "50%"
        // becomes "50\%".
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}
} // namespace

// Only the added "%" is a wildcard; an empty text gives "%" alone, which matches every text.
QString like_begins(const QString &typed) { return like_escaped(typed) + u'%'; }

QString like_contains(const QString &typed) { return u'%' + like_escaped(typed) + u'%'; }

} // namespace db
