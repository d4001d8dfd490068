/*
 * Reads a "key=value;key=value" text into an ordered list of pairs and writes it back. parse walks
 * the text once and hands each pair to set, so a key that comes twice keeps its first place and
 * takes its last value. text and masked write the pairs in that order. The typed readers at the
 * end look up their key at each call, so a later set or remove shows at once.
 */
#include "db/connection_string.h"

#include <QStringList>
#include <algorithm>

namespace db {

std::optional<connection_string> connection_string::parse(const QString &text)
{
    connection_string cs;
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        // key up to '='
        int eq = text.indexOf(u'=', i);
        // Both searches start at the same place, so a ";" found before the "=" means that the "="
        // belongs to a later part: in "a;b=1" the part "a" is refused, while ";;b=1" only skips
        // two blank parts.
        int semi = text.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // a part without '=' is only allowed when blank
            const int end = semi < 0 ? n : semi;
            if (!text.mid(i, end - i).trimmed().isEmpty())
                return std::nullopt;
            i = end + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            return std::nullopt;
        i = eq + 1;
        while (i < n && text[i] == u' ')
            ++i;
        QString value;
        if (i < n && text[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'"') {
                    // Two quotes together stand for one inside the value, and a single one closes
                    // it: "a""b" reads as a"b.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                return std::nullopt;
            while (i < n && text[i] == u' ')
                ++i;
            if (i < n && text[i] != u';')
                return std::nullopt;
            // Steps over the ";". At the end of the text this makes i one more than n, which ends
            // the loop just as well.
            ++i;
        } else {
            // An unquoted value runs to the next ";", so a further "=" belongs to it: "k=a=b"
            // gives the value "a=b".
            const int end = text.indexOf(u';', i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        cs.set(key, value);
    }
    return cs;
}

QString connection_string::value(const QString &key) const
{
    for (const auto &[k, v] : items_)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool connection_string::has(const QString &key) const
{
    for (const auto &[k, v] : items_)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void connection_string::set(const QString &key, const QString &value)
{
    for (auto &[k, v] : items_)
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    items_.emplace_back(key, value);
}

void connection_string::remove(const QString &key)
{
    std::erase_if(items_, [&](const auto &p) { return p.first.compare(key, Qt::CaseInsensitive) == 0; });
}

namespace {

QString quoted_if_needed(const QString &v)
{
    const bool needs = v.contains(u';') || v.contains(u'=') || v.contains(u'"') || v.contains(u'\'') ||
                       (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()));
    if (!needs)
        return v;
    QString out = v;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer ones
    // would be doubled too.
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

bool is_password_key(const QString &k)
{
    return k.compare(u"Pwd", Qt::CaseInsensitive) == 0 || k.compare(u"Password", Qt::CaseInsensitive) == 0;
}

} // namespace

QString connection_string::text() const
{
    QStringList parts;
    for (const auto &[k, v] : items_)
        parts << k + u'=' + quoted_if_needed(v);
    return parts.join(u';');
}

QString connection_string::masked() const
{
    QStringList parts;
    for (const auto &[k, v] : items_)
        parts << k + u'=' + (is_password_key(k) ? QStringLiteral("***") : quoted_if_needed(v));
    return parts.join(u';');
}

std::optional<backend> connection_string::provider() const
{
    const QString p = value(QStringLiteral("Provider")).trimmed();
    if (p.compare(u"SQLite", Qt::CaseInsensitive) == 0)
        return backend::sqlite;
    if (p.compare(u"PostgreSQL", Qt::CaseInsensitive) == 0)
        return backend::postgres;
    return std::nullopt;
}

QString connection_string::host() const
{
    const QString ds = value(QStringLiteral("Data Source"));
    // The last comma divides host from port, here and in port(), so both must split at the same
    // place.
    const int comma = ds.lastIndexOf(u',');
    return (comma < 0 ? ds : ds.left(comma)).trimmed();
}

int connection_string::port() const
{
    const QString ds = value(QStringLiteral("Data Source"));
    const int comma = ds.lastIndexOf(u',');
    if (comma < 0)
        return 5432;
    bool ok = false;
    const int p = ds.mid(comma + 1).trimmed().toInt(&ok);
    // Text that is not a whole number, as in "HOST,abc", also gives 5432.
    return ok ? p : 5432;
}

bool connection_string::encrypt() const
{
    const QString e = value(QStringLiteral("Encrypt")).trimmed().toLower();
    // An absent or unknown value counts as yes; just these three words, in either case, turn
    // encryption off.
    return !(e == u"no" || e == u"false" || e == u"0");
}

int connection_string::lock_timeout_ms() const
{
    bool ok = false;
    const double seconds = value(QStringLiteral("Lock Timeout")).trimmed().toDouble(&ok);
    if (!ok || seconds < 0)
        return 10 * 1000;
    // The wait is capped at one day, 86400 s or 86400000 ms, which keeps the product inside an
    // int; 0.5 gives 500.
    return static_cast<int>(std::min(seconds, 24.0 * 3600) * 1000);
}

} // namespace db
