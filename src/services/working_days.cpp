/*
 * Decides whether a date is a working day from three sources in a fixed order: the decreed days
 * held in memory, the weekday, then the public holidays. The decreed days are the sole state; the
 * constructor fills them with a built-in list, and load() replaces that list with the server's
 * rows. The holidays are computed from the year, the movable ones by their distance from Easter
 * Sunday. The searches for a neighbouring working day step one day at a time through the same
 * decision, so a decree changes their result as well.
 */
#include "services/working_days.h"

#include "server/objects/calendar.h"

#include <algorithm>

namespace services {

working_calendar::working_calendar()
{
    std::vector<decreed_day> days;
    for (const server::decreed_day_row &r : server::decreed_days_2012())
        days.push_back({r.date, r.working, QString::fromUtf8(r.description)});
    set_decreed_days(days);
}

// The rows are gathered in a local list and handed over at the end, so an exception on the way
// leaves the earlier decreed days in force. A date may arrive as a date, a date-time or text; a
// row that yields no valid date is skipped.
void working_calendar::load(db::Connection &conn)
{
    const db::result_set rs =
        conn.query(QStringLiteral("SELECT decreed_date, working, description FROM decreed_day ORDER BY decreed_date"));
    std::vector<decreed_day> days;
    for (const auto &row : rs.rows) {
        QDate date;
        if (row[0].type() == core::Value::kind::date || row[0].type() == core::Value::kind::datetime)
            date = row[0].as_date();
        else if (auto d = core::parse_date(row[0].to_text()))
            date = *d;
        if (!date.isValid())
            continue;
        days.push_back({date, row[1].to_bool(), row[2].to_text()});
    }
    set_decreed_days(days);
}

void working_calendar::set_decreed_days(const std::vector<decreed_day> &days)
{
    // The old days are dropped first, so nothing is merged. When a date occurs twice in the list,
    // the later entry wins.
    decreed_.clear();
    for (const decreed_day &d : days)
        decreed_[d.date] = d;
}

QDate working_calendar::easter_sunday(int year)
{
    // The Gregorian computus (Meeus/Jones/Butcher).
    const int a = year % 19;
    // Integer division throughout. For 2012: a=17, b=20, c=12, d=5, e=0, f=1, g=6, h=17, i=3, k=0,
    // l=0, m=0; 17+114=131 gives month 131/31=4 and day 131%31+1=8, that is 8 April.
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

std::vector<public_holiday> working_calendar::public_holidays(int year)
{
    const QDate easter = easter_sunday(year);
    std::vector<public_holiday> out = {
        {QDate(year, 1, 1), QStringLiteral("Újév")},
        {QDate(year, 3, 15), QStringLiteral("Nemzeti ünnep (1848-as forradalom)")},
        {easter, QStringLiteral("Húsvétvasárnap")},
        {easter.addDays(1), QStringLiteral("Húsvéthétfő")},
        {QDate(year, 5, 1), QStringLiteral("A munka ünnepe")},
        {easter.addDays(49), QStringLiteral("Pünkösdvasárnap")},
        {easter.addDays(50), QStringLiteral("Pünkösdhétfő")},
        {QDate(year, 8, 20), QStringLiteral("Az államalapítás ünnepe")},
        {QDate(year, 10, 23), QStringLiteral("Nemzeti ünnep (1956-os forradalom)")},
        {QDate(year, 11, 1), QStringLiteral("Mindenszentek")},
        {QDate(year, 12, 25), QStringLiteral("Karácsony")},
        {QDate(year, 12, 26), QStringLiteral("Karácsony másnapja")},
    };
    if (year >= 2017)
        out.push_back({easter.addDays(-2), QStringLiteral("Nagypéntek")});
    // Good Friday is appended last and the Easter days stand among fixed dates, so the list needs
    // sorting.
    std::sort(out.begin(), out.end(), [](const public_holiday &a, const public_holiday &b) { return a.date < b.date; });
    return out;
}

bool working_calendar::is_public_holiday(QDate d)
{
    // Month and day as one number, 23 October being 1023. The fixed dates and the Easter distances
    // repeat those of public_holidays(), so a change to one belongs in both.
    const int md = d.month() * 100 + d.day();
    switch (md) {
    case 101: case 315: case 501: case 820: case 1023: case 1101: case 1225: case 1226: return true;
    default: break;
    }
    const qint64 from_easter = easter_sunday(d.year()).daysTo(d);
    return from_easter == 0 || from_easter == 1 || from_easter == 49 || from_easter == 50 ||
           (from_easter == -2 && d.year() >= 2017);
}

bool working_calendar::is_working_day(QDate d) const
{
    // The decree has to be asked first: a working Saturday would otherwise fail the weekend test
    // below.
    if (auto it = decreed_.find(d); it != decreed_.end())
        return it->second.working;
    if (d.dayOfWeek() >= 6)
        return false;
    return !is_public_holiday(d);
}

QDate working_calendar::previous_working_day(QDate d) const
{
    QDate x = d.addDays(-1);
    while (!is_working_day(x))
        x = x.addDays(-1);
    return x;
}

QDate working_calendar::next_working_day(QDate d) const
{
    // Starts on the day after d, so d is not a result. With no decree on these days, 13 April 2017
    // gives 18 April: Good Friday, the weekend and Easter Monday are passed over.
    QDate x = d.addDays(1);
    while (!is_working_day(x))
        x = x.addDays(1);
    return x;
}

std::vector<decreed_day> working_calendar::decreed_days(int year) const
{
    std::vector<decreed_day> out;
    // The map is ordered by date, so the year's days are one run, starting at the first key not
    // before 1 January.
    for (auto it = decreed_.lower_bound(QDate(year, 1, 1)); it != decreed_.end() && it->first.year() == year; ++it)
        out.push_back(it->second);
    return out;
}

} // namespace services
