/*
 * Supplies the decreed_day table and the statement that fills it with the moved days of 2012.
 * calendar_group() hands out two functions; on its first call the second has seed_sql() turn the
 * row list into one INSERT for SQLite and one for PostgreSQL, and kept() holds both texts.
 */
#include "server/objects/calendar.h"

#include <QStringList>

namespace server {

const adapters::table_def decreed_day = {
    .name = "decreed_day",
    .key = {"decreed_date"},
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::inline_,
    .columns = {
        {"decreed_date", adapters::type::D},
        {"working", adapters::type::L},
        {"description", adapters::type::V(100)},
    },
};

const std::vector<decreed_day_row> &decreed_days_2012()
{
    // Each moved day has two rows whose texts name each other's date: March 16 is a rest day,
    // worked off on March 24.
    static const std::vector<decreed_day_row> rows = {
        {QDate(2012, 3, 16), false, "ledolgozva március 24-én"},
        {QDate(2012, 3, 24), true, "március 16. helyett"},
        {QDate(2012, 4, 21), true, "április 30. helyett"},
        {QDate(2012, 4, 30), false, "ledolgozva április 21-én"},
        {QDate(2012, 10, 22), false, "ledolgozva október 27-én"},
        {QDate(2012, 10, 27), true, "október 22. helyett"},
        {QDate(2012, 11, 2), false, "ledolgozva november 10-én"},
        {QDate(2012, 11, 10), true, "november 2. helyett"},
        {QDate(2012, 12, 15), true, "december 24. helyett"},
        {QDate(2012, 12, 24), false, "ledolgozva december 15-én"},
    };
    return rows;
}

namespace {

// Inserts the days that are missing and leaves the rows the firm has edited.
QString seed_sql(bool postgres)
{
    QStringList values;
    for (const decreed_day_row &r : decreed_days_2012()) {
        const QString date = r.date.toString(Qt::ISODate);
        // March 16 starts as ('2012-03-16', 0, for SQLite and (DATE '2012-03-16', 0, for
        // PostgreSQL, which would otherwise type the VALUES column as text and refuse to compare
        // it with a date.
        values << QStringLiteral("(%1'%2', %3, '%4')")
                      .arg(postgres ? QStringLiteral("DATE ") : QString(), date)
                      .arg(r.working ? 1 : 0)
                      .arg(QString::fromUtf8(r.description));
    }
    // Both databases name the columns of a bare VALUES list column1, column2 and so on. Only the
    // date is tested, so a deleted seed day returns if this runs again.
    return QStringLiteral("INSERT INTO decreed_day (decreed_date, working, description) "
                          "SELECT v.column1, v.column2, v.column3 FROM (VALUES %1) AS v "
                          "WHERE NOT EXISTS (SELECT 1 FROM decreed_day d WHERE d.decreed_date = v.column1)")
        .arg(values.join(QStringLiteral(", ")));
}

const char *kept(const QString &sql)
{
    // Growth moves the QByteArray objects but not their heap text, so earlier pointers stay valid.
    static std::vector<QByteArray> store;
    store.push_back(sql.toUtf8());
    return store.back().constData();
}

} // namespace

schema_group calendar_group()
{
    return {
        "calendar",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {&decreed_day};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            static const std::vector<server_object> objects = {
                {server_object::kind::seed, "seed decreed_day",
                 {.sqlite = kept(seed_sql(false)), .postgres = kept(seed_sql(true))}},
            };
            return objects;
        },
    };
}

} // namespace server
