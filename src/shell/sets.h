#pragma once

#include "core/decimal.h"
#include "db/connection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace shell {

// How this program shows, reads and compares values, the same for the whole run:
// decimal comma, "." between thousands, " Ft" after an amount, dates as
// yyyy.mm.dd, a 24-hour clock without seconds, Monday as the first day of the
// week. Texts compare exactly with trailing blanks ignored, rows marked deleted
// are hidden and a failed index lookup leaves no current row: the local table
// engine (core::Cursor, core::texts_equal) keeps these rules itself.
namespace environment {
inline constexpr char16_t decimal_separator = u',';
inline constexpr char16_t digit_grouping = u'.';
inline constexpr const char *currency = " Ft";
inline constexpr const char *date_format = "yyyy.MM.dd";
inline constexpr const char *time_format = "HH:mm";
inline constexpr Qt::DayOfWeek first_day_of_week = Qt::Monday;
} // namespace environment

// The environment program: makes the Hungarian locale the default of every
// widget (calendars start on Monday, date editors read yyyy.mm.dd).
void sets();

// Loads Qt's own Hungarian texts (qtbase_hu: the file, print and colour dialogs,
// the standard buttons) into the application; false when they are not installed.
bool install_qt_translations(QCoreApplication &app);

// A number rounded to `decimals` places (half away from zero): "1.234,50".
QString show_number(const core::Decimal &d, int decimals, bool grouping = true);
// An amount with the currency: "1.234,50 Ft".
QString show_money(const core::Decimal &d, int decimals = 0);
QString show_date(const QDate &d);
QString show_time(const QTime &t);
QString show_datetime(const QDateTime &dt);
// A typed number in the shown form ("1.234,5", "-12", "3,25"); none when it is not one.
std::optional<core::Decimal> read_number(const QString &text);
// A typed date in the shown form ("2024.03.05", a trailing "." allowed); none when it is not one.
std::optional<QDate> read_date(const QString &text);

// The collation a statement names to order texts the Hungarian way on this
// connection: SQLite's "HU" (registered by the backend), PostgreSQL's ICU
// collation, or the server's byte order ("C") where that collation is missing.
QString hungarian_collation(db::Connection &c);
// expr COLLATE <hungarian_collation>
QString hungarian_order(db::Connection &c, const QString &expr);

} // namespace shell
