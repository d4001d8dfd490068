/*
 * Turns numbers, amounts, dates and times into Hungarian text and reads typed numbers and dates
 * back, with the marks and formats taken from the environment constants. The show functions build
 * their text themselves and do not depend on the default locale. sets() changes that default,
 * which a widget takes up when it is made, so it belongs before the first form. The last two
 * functions supply the collation part of an ORDER BY.
 */
#include "shell/sets.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace shell {

void sets()
{
    QLocale hu(QLocale::Hungarian, QLocale::Hungary);
    hu.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(hu);
}

bool install_qt_translations(QCoreApplication &app)
{
    // The application owns the translator, which must live as long as it is installed; one that
    // fails to load is deleted at once.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString show_number(const core::Decimal &d, int decimals, bool grouping)
{
    const core::Decimal r = d.rounded(decimals).widened(decimals);
    QString text = r.to_string();
    const bool negative = text.startsWith(u'-');
    // The sign comes off first so that grouping counts digits alone; left on, "-123" would become
    // "-.123".
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    // Marks go in from the right, so an insertion does not shift the places still to come:
    // "1234567" gets one at 4, then one at 1, giving "1.234.567".
    if (grouping)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QChar(environment::digit_grouping));
    // A value that rounds to zero shows no minus: -0,4 with no decimals is "0".
    QString out = negative && !r.is_zero() ? QStringLiteral("-") + whole : whole;
    if (decimals > 0)
        out += QChar(environment::decimal_separator) + fraction.leftJustified(decimals, u'0');
    return out;
}

QString show_money(const core::Decimal &d, int decimals)
{
    return show_number(d, decimals, true) + QString::fromLatin1(environment::currency);
}

QString show_date(const QDate &d)
{
    return d.isValid() ? d.toString(QString::fromLatin1(environment::date_format)) : QString();
}

QString show_time(const QTime &t)
{
    return t.isValid() ? t.toString(QString::fromLatin1(environment::time_format)) : QString();
}

QString show_datetime(const QDateTime &dt)
{
    return dt.isValid() ? show_date(dt.date()) + u' ' + show_time(dt.time()) : QString();
}

std::optional<core::Decimal> read_number(const QString &text)
{
    QString t = text.trimmed();
    // The 2 cut off is the length of "Ft", the currency without its blank, so "12Ft" and "12 Ft"
    // both read as 12.
    if (t.endsWith(QString::fromLatin1(environment::currency).trimmed()))
        t = t.chopped(2).trimmed();
    // A group mark stands only between whole digits, three of them after each.
    const qsizetype comma = t.indexOf(QChar(environment::decimal_separator));
    QString whole = comma < 0 ? t : t.left(comma);
    const QString fraction = comma < 0 ? QString() : t.mid(comma + 1);
    if (whole.contains(QChar(environment::digit_grouping))) {
        const QStringList groups = whole.split(QChar(environment::digit_grouping));
        // The first group may have any length. "1.234" reads as 1234, while "1.5" is refused
        // rather than taken for one and a half.
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return std::nullopt;
        whole = groups.join(QString());
    }
    if (fraction.contains(QChar(environment::digit_grouping)) || fraction.contains(QChar(environment::decimal_separator)))
        return std::nullopt;
    const QString plain = comma < 0 ? whole : whole + u'.' + fraction;
    for (QChar ch : plain)
        if (!ch.isDigit() && ch != u'.' && ch != u'-')
            return std::nullopt;
    return core::Decimal::parse(plain);
}

std::optional<QDate> read_date(const QString &text)
{
    QString t = text.trimmed();
    if (t.endsWith(u'.'))
        t.chop(1);
    const QDate d = QDate::fromString(t, QString::fromLatin1(environment::date_format));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString hungarian_collation(db::Connection &c)
{
    if (c.kind() == db::backend::sqlite)
        return QStringLiteral("HU");
    // The bound name is bare, but the returned names carry double quotes, which PostgreSQL needs
    // for hyphens and capitals.
    const db::result_set r = c.query(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = ?"),
                                     {core::Value(QStringLiteral("hu-HU-x-icu"))});
    return r.rows.empty() ? QStringLiteral("\"C\"") : QStringLiteral("\"hu-HU-x-icu\"");
}

QString hungarian_order(db::Connection &c, const QString &expr)
{
    return expr + QStringLiteral(" COLLATE ") + hungarian_collation(c);
}

} // namespace shell
