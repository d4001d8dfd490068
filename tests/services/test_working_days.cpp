/*
 * Compares working-day answers with decreed days kept in a PostgreSQL table and with the holiday
 * rules computed by year. initTestCase seeds the shared database and loads it once into the shared
 * u, which the slots after it question by date. The slot that adds rows for 2024 loads them into a
 * cutils of its own, so u goes on answering from the 2012 seed. The last slot needs no table: it
 * checks Easter, the holiday lists and the decreed days a new cutils already knows.
 */
#include "server/objects/calendar.h"
#include "server/schema.h"
#include "services/globals.h"
#include "services/utils.h"
#include "support/test_database.h"

#include <QTest>

using services::cutils;
using services::working_calendar;

namespace {

// Text that is not an ISO date gives an invalid QDate and no error, so a mistyped literal shows up
// only in a comparison.
QDate d(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

class test_working_days : public QObject {
    Q_OBJECT

    std::unique_ptr<test::test_database> db;
    // Its calendar is read from the table once, in initTestCase; rows inserted later do not reach
    // it without another load.
    cutils u;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the remaining slots too, so none of them meets an empty db
        // pointer.
        if (test::test_database::unavailable())
            QSKIP("PAKRO_TEST_PG is not set: no PostgreSQL server for this run");
        db = std::make_unique<test::test_database>();
        // Called twice on purpose: the second call has to find the seed in place and add nothing,
        // which the next slot checks by counting rows.
        server::init_db(db->conn());
        server::init_db(db->conn());
        // A new cutils already knows the 2012 decreed days. Emptying them first means that the
        // 2012 answers below can come only from the table.
        u.calendar().set_decreed_days({});
        u.calendar().load(db->conn());
    }

    void the_table_is_seeded_with_2012_once()
    {
        // The order by date makes rows 0 and 1 the two earliest days of the seed: the free Friday
        // 16 March and the Saturday 24 March worked in exchange.
        const auto rows = db->conn().query(QStringLiteral("SELECT decreed_date, working FROM decreed_day ORDER BY decreed_date"));
        QCOMPARE(rows.rows.size(), server::decreed_days_2012().size());
        QCOMPARE(rows.rows[0][0].as_date(), d("2012-03-16"));
        QCOMPARE(rows.rows[0][1].to_bool(), false);
        QCOMPARE(rows.rows[1][0].as_date(), d("2012-03-24"));
        QCOMPARE(rows.rows[1][1].to_bool(), true);
    }

    // The pairs differ by one rule at a time. 24 December is free in 2012 by decree and worked in
    // 2024 without one; Good Friday is worked in 2012 and 2013 but free in 2017. The rows up to
    // 2031 show that the fixed holidays are computed and need no table entry.
    void working_day_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("working");
        QTest::newRow("working Saturday 2012-03-24") << d("2012-03-24") << true;
        QTest::newRow("bridge Friday 2012-03-16") << d("2012-03-16") << false;
        QTest::newRow("bridge Monday 2012-12-24") << d("2012-12-24") << false;
        QTest::newRow("Saturday 2012-03-17") << d("2012-03-17") << false;
        QTest::newRow("Good Friday 2012 worked") << d("2012-04-06") << true;
        QTest::newRow("Christmas 2024") << d("2024-12-25") << false;
        QTest::newRow("Christmas Eve 2024 undecreed") << d("2024-12-24") << true;
        QTest::newRow("New Year 2013") << d("2013-01-01") << false;
        QTest::newRow("15 March 2013") << d("2013-03-15") << false;
        QTest::newRow("Easter Monday 2013") << d("2013-04-01") << false;
        QTest::newRow("Good Friday 2013") << d("2013-03-29") << true;
        QTest::newRow("Good Friday 2017") << d("2017-04-14") << false;
        QTest::newRow("Whit Monday 2025") << d("2025-06-09") << false;
        QTest::newRow("20 August 2025") << d("2025-08-20") << false;
        QTest::newRow("23 October 2026") << d("2026-10-23") << false;
        QTest::newRow("1 November 2030") << d("2030-11-01") << false;
        QTest::newRow("1 May 2031") << d("2031-05-01") << false;
        QTest::newRow("26 December 2029") << d("2029-12-26") << false;
        QTest::newRow("ordinary Tuesday 2025") << d("2025-04-22") << true;
        QTest::newRow("Sunday 2025") << d("2025-04-27") << false;
    }
    void working_day()
    {
        QFETCH(QDate, date);
        QFETCH(bool, working);
        QCOMPARE(u.Munkanap(date), working);
    }

    // Each search steps over whatever is not worked. Back from Monday 2012-03-19 it passes the
    // weekend, the bridge day of the 16th and the holiday of the 15th, and stops at the 14th. On
    // from 2012-12-21 it passes 22 to 26 December and stops at the 27th. Back from 2012-03-26 it
    // stops at Saturday the 24th, which is decreed as worked.
    void neighbours_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("previous");
        QTest::addColumn<QDate>("next");
        QTest::newRow("2012-03-19 Monday") << d("2012-03-19") << d("2012-03-14") << d("2012-03-20");
        QTest::newRow("2012-03-26") << d("2012-03-26") << d("2012-03-24") << d("2012-03-27");
        QTest::newRow("2012-04-10") << d("2012-04-10") << d("2012-04-06") << d("2012-04-11");
        QTest::newRow("2012-03-14") << d("2012-03-14") << d("2012-03-13") << d("2012-03-19");
        QTest::newRow("2012-12-21") << d("2012-12-21") << d("2012-12-20") << d("2012-12-27");
        QTest::newRow("2012-10-31") << d("2012-10-31") << d("2012-10-30") << d("2012-11-05");
        QTest::newRow("2025-04-17 Easter") << d("2025-04-17") << d("2025-04-16") << d("2025-04-22");
        QTest::newRow("Friday 2013") << d("2013-06-07") << d("2013-06-06") << d("2013-06-10");
        QTest::newRow("Christmas 2024") << d("2024-12-24") << d("2024-12-23") << d("2024-12-27");
    }
    void neighbours()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, previous);
        QFETCH(QDate, next);
        QCOMPARE(u.ElozoMunkanap(date), previous);
        QCOMPARE(u.KovetkezoMunkanap(date), next);
    }

    void decreed_days_of_other_years_come_from_the_table()
    {
        // One row of each kind: a Saturday turned into a working day and a Tuesday turned into a
        // rest day.
        db->conn().execute(QStringLiteral("INSERT INTO decreed_day (decreed_date, working, description) VALUES (?, ?, ?), (?, ?, ?)"),
                           {core::Value(d("2024-12-07")), core::Value(1), core::Value(QStringLiteral("Munkanap")),
                            core::Value(d("2024-12-24")), core::Value(0), core::Value(QStringLiteral("Pihenőnap"))});
        cutils fresh;
        // The row is in the table already, yet the day still counts as worked, because the
        // calendar has not been loaded.
        QVERIFY(fresh.Munkanap(d("2024-12-24")));
        fresh.calendar().load(db->conn());
        QVERIFY(fresh.Munkanap(d("2024-12-07")));
        QVERIFY(!fresh.Munkanap(d("2024-12-24")));
        // The 24th is free by the new row and the 25th and 26th are holidays, so the answer is the
        // 27th.
        QCOMPARE(fresh.KovetkezoMunkanap(d("2024-12-23")), d("2024-12-27"));
        QCOMPARE(fresh.ElozoMunkanap(d("2024-12-09")), d("2024-12-07"));
        QVERIFY(!fresh.Munkanap(d("2012-03-16")));
        QCOMPARE(fresh.calendar().decreed_days(2024).size(), size_t(2));
    }

    void without_a_date_the_rules_take_today()
    {
        auto &g = services::globals();
        const auto saved = g.clock;
        // The clock belongs to the whole process, so it is put back at the end. The fixed day is
        // the Thursday before Easter 2025, whose neighbours are also in the data rows above.
        g.clock = [] { return core::wall_clock(QDate(2025, 4, 17), QTime(10, 0)); };
        QVERIFY(u.Munkanap());
        QCOMPARE(u.KovetkezoMunkanap(), d("2025-04-22"));
        QCOMPARE(u.ElozoMunkanap(), d("2025-04-16"));
        g.clock = saved;
    }

    void easter_and_the_holiday_list()
    {
        QCOMPARE(working_calendar::easter_sunday(2012), d("2012-04-08"));
        QCOMPARE(working_calendar::easter_sunday(2000), d("2000-04-23"));
        QCOMPARE(working_calendar::easter_sunday(2024), d("2024-03-31"));
        QCOMPARE(working_calendar::easter_sunday(2038), d("2038-04-25"));
        const auto h2012 = working_calendar::public_holidays(2012);
        // Easter Sunday and Whit Sunday are in the list, which gives 12 for 2012. 2024 has Good
        // Friday as a thirteenth, at index 2 after 1 January and 15 March.
        QCOMPARE(h2012.size(), size_t(12));
        const auto h2024 = working_calendar::public_holidays(2024);
        QCOMPARE(h2024.size(), size_t(13));
        QCOMPARE(h2024[2].date, d("2024-03-29"));
        QCOMPARE(h2024[2].name, QStringLiteral("Nagypéntek"));
        QVERIFY(std::is_sorted(h2024.begin(), h2024.end(), [](auto &a, auto &b) { return a.date < b.date; }));
        // 2012's listed free days are exactly its weekday holidays and bridge days.
        cutils builtin;
        // Collects the free days from Monday to Friday (Qt counts Monday as 1) out of a calendar
        // that was never loaded. The 14 expected dates are nine holidays and five bridge days; 1
        // January 2012 is missing because it was a Sunday.
        QList<QDate> free_weekdays;
        for (QDate x = d("2012-01-01"); x.year() == 2012; x = x.addDays(1))
            if (x.dayOfWeek() < 6 && !builtin.Munkanap(x))
                free_weekdays << x;
        QCOMPARE(free_weekdays, QList<QDate>({d("2012-03-15"), d("2012-03-16"), d("2012-04-09"), d("2012-04-30"),
                                              d("2012-05-01"), d("2012-05-28"), d("2012-08-20"), d("2012-10-22"),
                                              d("2012-10-23"), d("2012-11-01"), d("2012-11-02"), d("2012-12-24"),
                                              d("2012-12-25"), d("2012-12-26")}));
    }
};

QTEST_GUILESS_MAIN(test_working_days)
#include "test_working_days.moc"
