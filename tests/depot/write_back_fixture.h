/*
 * Sets up one day of dispatches for the write-back tests and gives them short ways to look at the
 * result. write_back_day adds its shipments, codes and postal code to the base fixture, hands out
 * opened rules objects, and reads columns, events and row counts back through SQL. Two of its
 * methods make the database itself refuse changes, for the tests of failed saves. texts() reduces
 * the recorded message boxes to their texts.
 */
#pragma once

#include "delivery_list_fixture.h"
#include "depot/visszairas_rules.h"
#include "support/scripted_messages.h"

namespace write_back_test {

using core::Decimal;
using core::Value;
using delivery_test::at;

// Courier 7's dispatch list of 2024-03-05: the COD shipment C501 (15 000) and
// C502, both of customer 88, whose pickup place (postal code 1111) belongs to
// courier 8. The exception codes "ZA" (ÉV) and "VI" (VV).
struct write_back_day : delivery_test::delivery_day {
    int c501 = 0, c502 = 0;
    QDate list_day{2024, 3, 5};

    write_back_day()
    {
        auto &g = services::globals();
        // Level 2 is one that visszairas_rules::access_allowed() accepts.
        g.alk_jog = 2;
        // The clock stands still at 15:30 on the 5th, so a noon found in a test cannot be the
        // current time.
        g.clock = [] { return at(5, 15, 30); };
        insert("postal_code", {{"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"courier_id", Value(8)}}, "postal_code");
        insert("exception_code", {{"exception_code", Value("ZA")}, {"description", Value("Zárva")}, {"EV", Value(1)}, {"VV", Value(0)}},
               "exception_code");
        insert("exception_code",
               {{"exception_code", Value("VI")}, {"description", Value("Visszautasítva")}, {"EV", Value(0)}, {"VV", Value(1)}},
               "exception_code");
        // The special characters are there for the test that expects them escaped in the notice.
        const int to = consignee(QStringLiteral("Kis & Nagy <Bt>"));
        // 1500000 at scale 2 is 15000.00. C502 below gets no COD fields, so the tests have a
        // shipment of either kind.
        c501 = shipment("C501", to,
                        {{"delivery_pay_at_delivery", Value(1)},
                         {"shipment_pay_at_delivery_amount", Value(Decimal(1500000, 2))},
                         {"prepared_for_delivery", Value(at(5, 7, 30))}});
        c502 = shipment("C502", consignee(QStringLiteral("Szabó Éva")), {{"prepared_for_delivery", Value(at(5, 7, 30))}});
        // C501 goes in first, and the tests expect it as the first row of the courier's list.
        for (int id : {c501, c502})
            insert("dispatch", {{"pickup_id", Value(id)}, {"dispatch_date", Value(at(5))}, {"dispatch_type", Value(1)}, {"courier_id", Value(courier)}},
                   "dispatch_id");
    }
    // The globals outlive the fixture, so the real clock is put back for whatever runs next.
    ~write_back_day() { services::globals().clock = [] { return core::now(); }; }

    // Takes the catables as a parameter so that a test can play a second workstation on its own
    // connection; the overload below uses the fixture's own.
    std::unique_ptr<depot::visszairas_rules> rules(services::catables &on)
    {
        auto r = std::make_unique<depot::visszairas_rules>(on);
        r->open();
        // Set after open(), so that the list's day stands whatever open() does with the picker.
        r->picker_day = list_day;
        return r;
    }
    std::unique_ptr<depot::visszairas_rules> rules() { return rules(*ca); }

    // A column name cannot be a bound parameter, so it is put into the SQL text; the id is bound.
    // Pass literal column names.
    Value column(int pickup_id, const char *name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(name)), {Value(pickup_id)});
    }
    // The shipment's events as their scan codes, in the order stored.
    QStringList events(int pickup_id)
    {
        QStringList out;
        for (const auto &row : conn().query(QStringLiteral("SELECT scan_type FROM package_history WHERE pickup_id = ? ORDER BY id"),
                                            {Value(pickup_id)}).rows)
            out << row[0].to_text();
        return out;
    }
    // Counts the whole table, not the rows of one shipment.
    int count(const char *table) { return static_cast<int>(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).to_int()); }

    // Both shipments belong to this customer, so the wish holds for either of them.
    void wants_notice(const char *email)
    {
        conn().execute(QStringLiteral("UPDATE customer SET pickup_notification = 1, email = ? WHERE customer_id = ?"),
                       {Value(email), Value(customer)});
    }
    // The database refuses every change of a shipment.
    void refuse_shipment_updates()
    {
        // PostgreSQL needs a function for the trigger to call, while SQLite takes the body in
        // place. SQLite's ABORT undoes the failing statement but leaves the transaction open, so
        // the rollback is still up to the code under test.
        if (db.backend() == db::backend::postgres) {
            conn().execute(QStringLiteral("CREATE FUNCTION refuse_update() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN RAISE EXCEPTION 'tiltott módosítás'; END $$"));
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON pickup FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_update()"));
        } else {
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON pickup "
                                          "BEGIN SELECT RAISE(ABORT, 'tiltott módosítás'); END"));
        }
    }
    // The database refuses every exception row.
    void refuse_exception_rows()
    {
        // Inserts are what is refused here; updates of pickup still go through, so a save can fail
        // after changing the shipment.
        if (db.backend() == db::backend::postgres) {
            conn().execute(QStringLiteral("CREATE FUNCTION refuse_exception() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN RAISE EXCEPTION 'tiltott kivétel'; END $$"));
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_exception BEFORE INSERT ON exception FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_exception()"));
        } else {
            conn().execute(QStringLiteral("CREATE TRIGGER refuse_exception BEFORE INSERT ON exception "
                                          "BEGIN SELECT RAISE(ABORT, 'tiltott kivétel'); END"));
        }
    }
};

// Leaves out the titles; a test that cares about them reads m.boxes.
inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.text;
    return out;
}

} // namespace write_back_test
