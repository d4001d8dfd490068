/*
 * Checks the per-sender sums of the morning and noon delivery reports against a database holding
 * one prepared day. The fixture writes customers and shipments, gives the report code a function
 * that opens a local SQLite file, and turns rows into text so that whole results compare in one
 * step. One test reads the sums directly, one runs both report programs and looks at the tables
 * they fill and the previews they open, and one takes a source table away to make the read fail.
 * Settings and report variables sit in process-wide globals, so the fixture sets them first and
 * clears the report variables at the end.
 */
#include "delivery_list_fixture.h"
#include "depot/riport_reggeli.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"

#include <QTest>

using core::Decimal;
using core::Value;
using delivery_test::at;
using kind = depot::riport_reggeli_deli::kind;

namespace {

// Shipments handed over for delivery on 2024-03-05: two customers named
// "Alfa Kft" (one delivered, one not), an inactive customer, one whose active
// flag is empty, a live return, one of the other business line and one of
// another day.
struct report_day : delivery_test::delivery_day {
    QTemporaryDir local_home;
    QDate report_day_{2024, 3, 5};

    report_day()
    {
        auto &g = services::globals();
        // With zub off, Z1 must stay out of every sum, although it has a receiver and falls on the
        // right day.
        g.zub = false;
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
        // The fixture's own customer gets the same name as customer 89, so sums grouped by
        // customer number would show two Alfa Kft rows instead of one.
        conn().execute(QStringLiteral("UPDATE customer SET name = 'Alfa Kft', active = 1 WHERE customer_id = ?"), {Value(customer)});
        customer_named(89, "Alfa Kft", Value(1));
        customer_named(90, "Béta Bt", Value(0));
        customer_named(91, "Gamma Zrt", Value());
        const int to = consignee(QStringLiteral("Címzett"));
        handed("A1", customer, to, {{"receiver", Value("Tóth Anna")}});
        handed("A2", 89, to, {{"shipment_packs", Value(3)}, {"shipment_pay_at_delivery_amount", Value(Decimal(250050, 2))}});
        handed("B1", 90, to, {{"receiver", Value("Kis Ede")}});
        handed("G1", 91, to, {{"receiver", Value("Nagy Ida")}});
        handed("L1", customer, to, {{"delivery_live_return", Value(1)}});
        handed("Z1", customer, to, {{"zub", Value(1)}, {"receiver", Value("Zub")}});
        handed("O1", customer, to, {{"prepared_for_delivery", Value(at(6, 8))}, {"receiver", Value("Más nap")}});
    }
    ~report_day() { services::globals().clear_report_variables(); }

    void customer_named(int id, const char *name, const Value &active)
    {
        insert("customer", {{"customer_id", Value(id)}, {"name", Value(name)}, {"active", active}, {"postal_code", Value(1111)}},
               "customer_id");
    }
    // Columns in more win over the defaults: A2 counts 3 packs instead of 1 but keeps the weight
    // 1.250 and the fee 1200.00.
    void handed(const char *number, int who, int to, const delivery_test::columns &more)
    {
        shipment(number, to,
                 with({{"customer_id", Value(who)},
                       {"prepared_for_delivery", Value(at(5, 7, 45))},
                       {"shipment_packs", Value(1)},
                       {"shipment_weight", Value(Decimal(1250, 3))},
                       {"transportation_cost", Value(Decimal(120000, 2))}},
                      more));
    }
    // Each call opens a new connection to the same file, so a test can read back what the program
    // wrote through a connection of its own.
    std::unique_ptr<db::Connection> open_local()
    {
        db::connection_string cs;
        cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        cs.set(QStringLiteral("Data Source"), local_home.filePath(QStringLiteral("adatok.db")));
        return db::open(cs);
    }
    // The opener keeps a pointer to this fixture, so the program must not outlive it.
    depot::riport_reggeli_deli program() { return depot::riport_reggeli_deli(*ca, [this] { return open_local(); }); }

    // The rows as "sender|count|packs|weight|COD|fee".
    static QStringList lines(const std::vector<depot::riport_reggeli_deli::sender_row> &rows)
    {
        // Rounding and widening to a fixed scale makes equal amounts give equal text, such as
        // 1.250 or 0.00.
        QStringList out;
        for (const auto &r : rows)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(r.felado)
                       .arg(r.cimszam)
                       .arg(r.csomagszam)
                       .arg(r.suly.rounded(3).widened(3).to_string(), r.utanvet.rounded(2).widened(2).to_string(), r.fuvardij.rounded(2).widened(2).to_string());
        return out;
    }
    QStringList table_lines(const QString &table)
    {
        QStringList out;
        // The rows are sorted by sender, so the expected lists do not depend on the order of
        // insertion; the empty name comes first.
        const auto local = open_local();
        for (const auto &r : local->query(QStringLiteral("SELECT \"FELADÓ\", \"CÍMSZÁM\", \"CSOMAGSZÁM\" FROM ") + table +
                                          QStringLiteral(" ORDER BY \"FELADÓ\""))
                                 .rows)
            out << r[0].to_text() + u'|' + r[1].to_text() + u'|' + r[2].to_text();
        return out;
    }
};

} // namespace

class test_riport_reggeli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and each data row, so the check stands here
    // once for the whole class.
    void init() { PAKRO_NEED_DATABASE(); }

    void sums_per_sender_data()
    {
        QTest::addColumn<bool>("noon");
        QTest::addColumn<bool>("live_returns");
        QTest::addColumn<QStringList>("expected");
        // Alfa Kft adds up A1, A2 and L1: 1 + 3 + 1 packs, 3 x 1.250 kg and 3 x 1200.00 in fees.
        // The nameless row is B1: in the morning an inactive customer loses its name, while an
        // empty active flag keeps Gamma Zrt.
        QTest::newRow("morning with live returns")
            << false << true
            << QStringList{"|1|1|1.250|0.00|1200.00", "Alfa Kft|3|5|3.750|2500.50|3600.00", "Gamma Zrt|1|1|1.250|0.00|1200.00"};
        // Without L1, Alfa Kft falls by one shipment, one pack, 1.250 kg and 1200.00.
        QTest::newRow("morning without live returns")
            << false << false
            << QStringList{"|1|1|1.250|0.00|1200.00", "Alfa Kft|2|4|2.500|2500.50|2400.00", "Gamma Zrt|1|1|1.250|0.00|1200.00"};
        // Only shipments with a receiver count at noon, so A2 and L1 drop out even with live
        // returns asked for. The inactive Béta Bt keeps its name here, and Gamma Zrt is missing
        // although G1 has a receiver.
        QTest::newRow("noon") << true << true
                              << QStringList{"Alfa Kft|1|1|1.250|0.00|1200.00", "Béta Bt|1|1|1.250|0.00|1200.00"};
    }
    void sums_per_sender()
    {
        QFETCH(bool, noon);
        QFETCH(bool, live_returns);
        QFETCH(QStringList, expected);
        report_day d;
        test::scripted_messages m;
        const auto rows = d.program().sums(noon ? kind::noon : kind::morning, d.report_day_, live_returns);
        // An empty result stands for a failed read, so it has to be ruled out before the rows are
        // used.
        QVERIFY(rows);
        QCOMPARE(report_day::lines(*rows), expected);
        QVERIFY(m.passing_texts.contains(QStringLiteral("Fuvarlevelek letöltése...")));
        QVERIFY(m.passing_texts.contains(QStringLiteral("Ügyfelek letöltése...")));
    }

    void programs_fill_their_tables_and_preview()
    {
        report_day d;
        test::scripted_messages m;
        test::recording_report_output out;
        services::globals().RiportCim = QStringLiteral("REGGELI RIPORT");
        // The 0 leaves the live return out, hence 2 shipments and 4 packs for Alfa Kft.
        d.program().riport_reggeli(Value(QDate(2024, 3, 5)), Value(0));
        QCOMPARE(d.table_lines(QStringLiteral("reggeli_riport")), (QStringList{"|1|1", "Alfa Kft|2|4", "Gamma Zrt|1|1"}));
        QCOMPARE(out.documents.size(), size_t(1));
        QCOMPARE(out.modes.front(), platform::report::print_mode::preview);
        // No valid date may stay in dtol once the program has run.
        QVERIFY(!services::globals().dtol.isValid());

        // The day may also come as text; the morning program got a QDate.
        d.program().riport_deli(Value(QStringLiteral("2024-03-05")));
        QCOMPARE(d.table_lines(QStringLiteral("deli_riport")), (QStringList{"Alfa Kft|1|1", "Béta Bt|1|1"}));
        QCOMPARE(out.documents.size(), size_t(2));
        QCOMPARE(texts_of(m), QStringList());

        // A day without shipments empties the table and opens no preview.
        d.program().riport_reggeli(Value(QDate(2024, 3, 9)), Value(1));
        // The three rows of the first run would still be here if the program stopped before
        // emptying the table.
        QCOMPARE(d.table_lines(QStringLiteral("reggeli_riport")), QStringList());
        QCOMPARE(out.documents.size(), size_t(2));
    }

    void failed_read_ends_the_program()
    {
        report_day d;
        test::scripted_messages m;
        // With the view dropped and the table renamed, neither pickups nor pickup can be read any
        // more.
        d.conn().execute(QStringLiteral("DROP VIEW IF EXISTS pickups"));
        d.conn().execute(QStringLiteral("ALTER TABLE pickup RENAME TO pickup_gone"));
        // The failure has to show in three ways: no result, one ended program and a single error
        // box.
        QVERIFY(!d.program().sums(kind::morning, d.report_day_, true));
        QCOMPARE(d.ended, 1);
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes.front().text.startsWith(QStringLiteral("A letöltés nem sikerült!")));
    }

private:
    // Comparing texts instead of a count makes an unexpected box show its message in the test
    // output.
    static QStringList texts_of(const test::scripted_messages &m)
    {
        QStringList out;
        for (const auto &b : m.boxes)
            out << b.text;
        return out;
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(test_riport_reggeli)
#include "test_riport_reggeli.moc"
