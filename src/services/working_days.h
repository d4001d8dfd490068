#pragma once

#include "db/connection.h"

#include <QDate>
#include <QString>
#include <map>
#include <vector>

namespace services {

struct public_holiday {
    QDate date;
    QString name;
};

struct decreed_day {
    QDate date;
    bool working = false;  // a working Saturday; false: a bridge day off
    QString description;
};

// The Hungarian working-day calendar of every year: Saturdays and Sundays and
// the public holidays are free, unless a decree moved the day (the server table
// decreed_day). Until load() it knows the decreed days of 2012.
class working_calendar {
public:
    working_calendar();

    // Replaces the decreed days by the rows of the server table.
    void load(db::Connection &conn);
    void set_decreed_days(const std::vector<decreed_day> &days);

    bool is_working_day(QDate d) const;
    // The nearest working day before or after d; d itself never.
    QDate previous_working_day(QDate d) const;
    QDate next_working_day(QDate d) const;

    // The public holidays of a year in date order, with their Hungarian names.
    static std::vector<public_holiday> public_holidays(int year);
    static bool is_public_holiday(QDate d);
    static QDate easter_sunday(int year);
    // The decreed days of a year in date order.
    std::vector<decreed_day> decreed_days(int year) const;

private:
    std::map<QDate, decreed_day> decreed_;
};

} // namespace services
