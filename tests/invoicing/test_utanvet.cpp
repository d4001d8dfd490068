/*
 * Checks the rules for cash-on-delivery money without a form: which shipments are listed, how the
 * list is filtered and coloured, and how rows are marked as sent back to the sender or accepted.
 * The usual path is load, tick rows in the list's cursor, then print_receipts, which prints, asks
 * one question and, after a yes, writes the marks; closing a single shipment goes through lookup
 * and then save_acceptance. Results are compared in two places, since the loaded list and the
 * pickup table can differ: field reads the first and stored the second. Answers to questions and
 * print results are queued before the call that uses them.
 */
#include "core/collation.h"
#include "invoicing/utanvet_rules.h"
#include "support/recording_report_output.h"
#include "szamlazas_fixture.h"

#include <QTest>

using namespace invoice_test;
using invoicing::utanvet_rules;
using platform::messages;

namespace {

// Builds expected moments with the same wall_clock call that stored uses on what it reads, so the
// two can be compared directly. The hour defaults to midnight, which is what the marks made by
// print_receipts carry.
QDateTime moment(int y, int m, int d, int h = 0)
{
    return core::wall_clock(QDate(y, m, d), QTime(h, 0));
}

// Customers by return mode: 7 has none, 20 the bank (1), 21 cash taken back (2).
struct cod_fixture : run_fixture {
    // These two customers make the return modes distinguishable: shipments of 20 are expected to
    // be accepted as soon as they are sent back, those of 21 are not.
    cod_fixture()
    {
        add_customer(20, {{"name", Value("Bank Kft")}, {"pay_at_delivery_mode_id", Value(1)}});
        add_customer(21, {{"name", Value("Kassza Bt")}, {"pay_at_delivery_mode_id", Value(2)}});
    }
    // A delivered and collected COD shipment of 5 000 Ft picked up on 2024-03-01.
    int add_cod(const char *number, columns more = {})
    {
        columns row = {{"delivery_pay_at_delivery", Value(1)},
                       {"shipment_pay_at_delivery_amount", money("5000")},
                       {"pay_at_delivery_collected", Value(1)},
                       {"pay_at_delivery_collected_amount", money("5000")},
                       {"pickup_date", Value(at(3, 1))},
                       {"zub", Value(0)}};
        // Columns given by the caller go after the defaults, so a column may occur twice in the
        // row. The tests count on the later one winning: {"pay_at_delivery_collected", Value()}
        // must turn the collected default into a null.
        for (auto &m : more)
            row.push_back(m);
        return add_shipment(QString::fromLatin1(number), row);
    }
    // Reads the marks straight from the table, past the loaded list. The result is in the order
    // sent-back flag, its moment, accepted flag, its moment, so [0] is the first flag and [3] the
    // acceptance moment. A number that is not in the table gives an empty vector, which must not
    // be indexed.
    std::vector<Value> stored(const char *number)
    {
        const auto r = conn().query(QStringLiteral("SELECT pay_at_delivery_money_transfered, pay_at_delivery_money_tranfer_date, "
                                                   "pay_at_delivery_money_accepted, pay_at_delivery_money_acception_date "
                                                   "FROM pickup WHERE tracking_number = ?"),
                                    {Value(QString::fromLatin1(number))});
        if (r.rows.empty())
            return {};
        // Flags as 0/1 and moments as they were written, whatever the backend hands back.
        const auto &row = r.rows.front();
        auto moment_of = [](const Value &v) { return v.is_null() ? Value() : Value(core::wall_clock(*core::parse_datetime(v.to_text()))); };
        return {Value(row[0].to_int(0)), moment_of(row[1]), Value(row[2].to_int(0)), moment_of(row[3])};
    }
};

// Returns the waybill numbers in the cursor's own order, so it can be used to check the sorting.
// The filters of the rules are not applied here; a test that needs them asks filter_passes row by
// row.
QStringList listed(const utanvet_rules &r)
{
    QStringList out;
    core::Cursor *c = r.list();
    for (int recno : c->visible_rows())
        out << c->value(recno, c->column_index(QStringLiteral("tracking_number"))).to_text();
    return out;
}

// Gives the record number of the first listed row with this waybill number, or -1 when there is
// none.
int recno_of(const utanvet_rules &r, const QString &number)
{
    core::Cursor *c = r.list();
    for (int recno : c->visible_rows())
        if (c->value(recno, c->column_index(QStringLiteral("tracking_number"))).to_text() == number)
            return recno;
    return -1;
}

// Reads by record number, so the row does not have to be the current one. There is no check for
// -1: use it just for waybills that are on the list.
Value field(const utanvet_rules &r, const QString &number, const char *column)
{
    core::Cursor *c = r.list();
    return c->value(recno_of(r, number), c->column_index(QString::fromLatin1(column)));
}

// Ticks rows as a user would, in the loaded list. Afterwards the current row is the last one
// ticked.
void tick(utanvet_rules &r, const QStringList &numbers)
{
    core::Cursor *c = r.list();
    for (const QString &n : numbers) {
        // A failed QVERIFY leaves just this helper: the test is marked as failed but its remaining
        // lines still run.
        QVERIFY(c->go_to(recno_of(r, n)));
        c->set(QStringLiteral("pay_at_delivery_selected"), Value(true));
        c->accept(c->recno());
    }
}

const QString reports = QStringLiteral(PAKRO_SOURCE_DIR "/reports");

} // namespace

class test_utanvet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Needs no database, as may_open is static and is decided here by alk_jog alone: 1 is refused
    // with a warning, 2 is let in.
    void a_depot_user_is_refused()
    {
        test::scripted_messages msgs;
        services::globals().alk_jog = 1;
        QVERIFY(!utanvet_rules::may_open());
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Ehhez nincs jogosultsága!")});
        QCOMPARE(msgs.boxes[0].i, messages::icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        services::globals().alk_jog = 2;
        QVERIFY(utanvet_rules::may_open());
    }

    // The colour changes every two days: 0 and 1 are white, 2 and 3 yellow, 4 and 5 orange, from 6
    // on red with white text. A pickup date in the future or a missing one falls outside these
    // bands and is shown like the oldest.
    void the_age_colours_data()
    {
        QTest::addColumn<int>("days");  // -99: no pickup date
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const QColor white(255, 255, 255), black(0, 0, 0), red(200, 0, 0);
        QTest::newRow("today") << 0 << white << black;
        QTest::newRow("yesterday") << 1 << white << black;
        QTest::newRow("2") << 2 << QColor(255, 255, 128) << black;
        QTest::newRow("3") << 3 << QColor(255, 255, 128) << black;
        QTest::newRow("4") << 4 << QColor(255, 128, 0) << black;
        QTest::newRow("5") << 5 << QColor(255, 128, 0) << black;
        QTest::newRow("6") << 6 << red << white;
        QTest::newRow("tomorrow") << -1 << red << white;
        QTest::newRow("no pickup date") << -99 << red << white;
    }
    void the_age_colours()
    {
        QFETCH(int, days);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        const QDate today(2024, 3, 4);
        // The pickup is put at 23:30 to show that calendar days are counted, not hours: with days
        // = 1 it lies half an hour before today's midnight and still has to count as one day. With
        // days = -1 the date is 5 March, and -99 becomes an empty value.
        const Value picked = days == -99 ? Value() : Value(core::wall_clock(today.addDays(-days), QTime(23, 30)));
        const auto c = utanvet_rules::age_colours(picked, today);
        QCOMPARE(c.background, background);
        QCOMPARE(c.text, text);
    }

    // Both business lines, delivered COD shipments only, accepted ones left out.
    void the_list_and_its_filter()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        f.add_cod("AB100", {{"customer_id", Value(21)}});
        // zub = 1 against the default 0 puts one shipment on the other business line; both lines
        // must be listed.
        f.add_cod("ab200x", {{"zub", Value(1)}});
        f.add_cod("CD300", {{"customer_id", Value(20)}, {"pickup_date", Value(at(2, 28))}});
        f.add_cod("ACCEPTED", {{"pay_at_delivery_money_acception_date", Value(at(3, 2))}});
        // A receiver made of blanks counts as no receiver, so this shipment is not regarded as
        // delivered and stays off the list.
        f.add_cod("UNDELIVERED", {{"receiver", Value("  ")}});
        f.add_shipment("NOCOD");
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        QCOMPARE(r.status(), QStringLiteral("3 rekord."));
        // CD300 is first because of its 28 February pickup; the other two share 1 March, so the
        // sender's name decides between them.
        QCOMPARE(listed(r), (QStringList{"CD300", "ab200x", "AB100"}));  // by pickup day, then sender

        auto shown = [&r] {
            QStringList out;
            for (const QString &n : listed(r))
                if (r.filter_passes(recno_of(r, n)))
                    out << n;
            return out;
        };
        // filter_text turns the typed text into capitals, and the row ab200x must match too, so
        // case plays no part on either side.
        r.tracking_filter = utanvet_rules::filter_text(QStringLiteral("ab"));
        QCOMPARE(r.tracking_filter, QStringLiteral("AB"));
        QCOMPARE(shown(), (QStringList{"ab200x", "AB100"}));
        // The filters add up: the tracking filter is still set, and of its two rows just the one
        // sent by Kassza Bt remains. The blank typed at the end must do no harm.
        r.sender_filter = utanvet_rules::filter_text(QStringLiteral("kassza "));
        QCOMPARE(shown(), QStringList{"AB100"});
        r.tracking_filter.clear();
        r.sender_filter.clear();
        // Mode 1 belongs to customer 20, the sender of CD300. Mode 3 belongs to no customer of
        // this fixture, so the list must come out empty instead of falling back to everything.
        r.mode_filter = true;
        r.mode = 1;
        QCOMPARE(shown(), QStringList{"CD300"});
        r.mode = 3;
        QCOMPARE(shown(), QStringList());
        QVERIFY(msgs.boxes.empty());
    }

    // The list loads only its grid's and rules' columns, yet holds the same
    // shipments with the same values as the whole view, in the order alap:
    // every column of every row, read from the list, equals a wide query's.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        f.add_customer(30, {{"name", Value("Árvíztűrő Tükörfúrógép Kereskedelmi Kft")}, {"pay_at_delivery_mode_id", Value(3)},
                            {"bank_name", Value("OTP Bank")}, {"bank_account_number", Value("11700000-12345678")}});
        const Value shipper = f.insert("shipper", {{"customer_id", Value(30)}, {"name", Value("Raktár Bt")}}, "shipper_id");
        const int customers[] = {7, 20, 21, 30};
        for (int i = 0; i < 320; ++i) {
            // 37 and 320 have no common divisor, so the 320 numbers are all different but not in
            // the order of insertion: i = 1 gives N1037 and i = 9 gives N1013. A list that simply
            // kept the order of insertion would fail the sorting check.
            const QByteArray number = QByteArray("N") + QByteArray::number(1000 + (i * 37) % 320);
            // Different divisors for the optional values mix missing dates, senders, shipper
            // names, flags and receivers in many combinations. Every 17th row has no pickup date,
            // which exercises the blank part of the sort key.
            columns more = {{"customer_id", Value(customers[i % 4])},
                            {"pickup_date", i % 17 == 0 ? Value() : Value(at(2, 1 + i % 27, 8 + i % 9))},
                            {"shipment_pay_at_delivery_amount", Value(core::Decimal(100000 + i * 101, 2))},
                            {"pay_at_delivery_selected", Value(i % 7 == 0 ? 1 : 0)}};
            if (i % 5 == 0)
                more.push_back({"shipper_id", shipper});
            if (i % 3 == 0)
                more.push_back({"pay_at_delivery_collected", Value()});
            // The flag and its date are set under the same condition, so no row starts out marked
            // as sent back without a moment.
            if (i % 4 == 1)
                more.push_back({"pay_at_delivery_money_transfered", Value(1)});
            if (i % 4 == 1)
                more.push_back({"pay_at_delivery_money_tranfer_date", Value(at(3, 2, 12))});
            if (i % 11 == 0)
                more.push_back({"receiver", Value()});
            f.add_cod(number.constData(), more);
        }
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        const core::Cursor *c = r.list();
        const core::Schema &s = c->schema();
        // These columns are part of the list's schema but are not loaded with it. The comparison
        // further down runs over the whole schema, so it covers their values too.
        for (const char *other : {"shipper_name", "bank_name", "bank_account_number"})
            QVERIFY(!c->column_loaded(c->column_index(QString::fromLatin1(other))));
        // Repeats the list's own conditions on the full view: cash on delivery, not yet accepted,
        // receiver not blank. If the rule for what is listed changes, this query has to change
        // with it.
        QVERIFY(f.ca().sql_query_to_cursor(QStringLiteral("SELECT * FROM pickups WHERE COALESCE(delivery_pay_at_delivery, 0) = 1 "
                                                          "AND pay_at_delivery_money_acception_date IS NULL "
                                                          "AND TRIM(COALESCE(receiver, '')) <> ''"),
                                           QStringLiteral("wide_cod")));
        const core::Cursor *wide = f.ca().session().find(QStringLiteral("wide_cod"));
        // The wide query has no ORDER BY, so its rows are found by pickup_id and not by position.
        std::map<std::int64_t, int> by_key;
        for (int recno : wide->visible_rows())
            by_key[wide->value(recno, wide->column_index(QStringLiteral("pickup_id"))).to_int()] = recno;
        const std::vector<int> rows = c->visible_rows();
        QCOMPARE(rows.size(), by_key.size());
        // Rows with i divisible by 11 have no receiver; there are 30 of them, which leaves 290 of
        // the 320. The bound keeps the test from passing on a list that is nearly empty.
        QVERIFY(rows.size() > 250);
        QString previous;
        for (int recno : rows) {
            // at() throws on an id that the wide query did not return. Together with the equal row
            // counts this catches both extra and missing shipments.
            const int w = by_key.at(c->value(recno, c->column_index(QStringLiteral("pickup_id"))).to_int());
            for (int col = 0; col < s.size(); ++col) {
                // The wide query may hand a value back in another type than the list's schema
                // declares, so it is converted to that type before the two are compared.
                const Value expected = core::conform(wide->value(w, wide->column_index(s.at(col).name)), s.at(col).type, s.at(col).name);
                QVERIFY2(c->value(recno, col) == expected, qPrintable(s.at(col).name));
            }
            // pickup day, the sender's first 20 characters, the waybill number
            const Value day = c->value(recno, c->column_index(QStringLiteral("pickup_date")));
            // Each part is padded to a fixed width, 8 for the day and 20 for the sender, so that
            // comparing the joined keys compares them part by part. A missing date becomes eight
            // blanks and sorts first. The long sender name is cut to "Árvíztűrő Tükörfúróg".
            const QString key = (day.is_null() ? QString() : day.as_datetime().date().toString(QStringLiteral("yyyyMMdd"))).leftJustified(8) +
                                core::left_characters(c->value(recno, c->column_index(QStringLiteral("customer_name"))).to_text(), 20)
                                    .leftJustified(20) +
                                c->value(recno, c->column_index(QStringLiteral("tracking_number"))).to_text().trimmed();
            // Neighbouring keys are compared with the Hungarian collation because a plain
            // comparison of character codes would put accented names elsewhere. Equal keys are
            // accepted, and the first row has nothing before it to be compared with.
            QVERIFY2(previous.isEmpty() || core::hungarian_compare(previous, key) <= 0, qPrintable(key));
            previous = key;
        }
        QVERIFY(msgs.boxes.empty());
    }

    // A column the list does not load (the sender's bank, which the receipt
    // prints) is there for the current row and follows a row change, also
    // after the row was marked.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        f.add_customer(31, {{"name", Value("Egy Kft")}, {"pay_at_delivery_mode_id", Value(2)}, {"bank_name", Value("Első Bank")},
                            {"bank_account_number", Value("10000000-11111111")}});
        f.add_customer(32, {{"name", Value("Kettő Kft")}, {"pay_at_delivery_mode_id", Value(2)}, {"bank_name", Value("Második Bank")},
                            {"bank_account_number", Value("20000000-22222222")}});
        f.add_cod("ONE", {{"customer_id", Value(31)}});
        f.add_cod("TWO", {{"customer_id", Value(32)}});
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        core::Cursor *c = r.list();
        QVERIFY(!c->column_loaded(c->column_index(QStringLiteral("bank_name"))));
        // The value is read on ONE first and then on TWO, so a detail value kept from the previous
        // row would show up as the wrong bank.
        QVERIFY(c->go_to(recno_of(r, QStringLiteral("ONE"))));
        QCOMPARE(c->get(QStringLiteral("bank_name")).to_text(), QString::fromUtf8("Első Bank"));
        QVERIFY(c->go_to(recno_of(r, QStringLiteral("TWO"))));
        QCOMPARE(c->get(QStringLiteral("bank_name")).to_text(), QString::fromUtf8("Második Bank"));
        QCOMPARE(c->get(QStringLiteral("bank_account_number")).to_text(), QStringLiteral("20000000-22222222"));

        tick(r, {"TWO"});
        msgs.script(messages::answer::yes);
        QVERIFY(r.print_receipts(QDate(2024, 5, 6)));
        QStringList text;
        // The pages hold drawing operations of several kinds; just the text ones are collected, to
        // be searched for the account numbers.
        for (const auto &page : printed.documents.at(0).pages)
            for (const auto &op : page.ops)
                if (const auto *t = std::get_if<platform::report::text_op>(&op))
                    text << t->text;
        // TWO is the one ticked row, so its account number must be printed and that of ONE must
        // not. This also shows that ticking the row did not lose its detail values.
        QVERIFY2(text.join(u'|').contains(QStringLiteral("20000000-22222222")), qPrintable(text.join(u'|')));
        QVERIFY(!text.join(u'|').contains(QStringLiteral("10000000-11111111")));
        QCOMPARE(field(r, "TWO", "bank_name").to_text(), QString::fromUtf8("Második Bank"));
        QCOMPARE(field(r, "TWO", "pay_at_delivery_money_tranfer_date"), Value(moment(2024, 5, 6)));
        // ONE is neither ticked nor the row last moved to; its detail value must still be its own
        // when it is read by record number.
        QCOMPARE(field(r, "ONE", "bank_account_number").to_text(), QStringLiteral("10000000-11111111"));
    }

    void nothing_is_printed_when_the_checks_fail()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        f.add_cod("A1");
        // The null replaces the collected flag that add_cod sets by default, which makes B2 the
        // row that must block the printing.
        f.add_cod("B2", {{"pay_at_delivery_collected", Value()}});
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        // Nothing is ticked yet, so the call stops at its first check. No answer is scripted in
        // this test because the question after printing must not be reached.
        QVERIFY(!r.print_receipts(QDate(2024, 3, 4)));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Nincs kijelölt rekord!")});
        msgs.boxes.clear();

        tick(r, {"A1", "B2"});
        r.tracking_filter = QStringLiteral("A1");  // B2 is hidden, yet it counts
        QVERIFY(!r.print_receipts(QDate(2024, 3, 4)));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Olyan tételeket is kijelöltél, amelyeknél még nem lett beszedve az utánvét összege!")});
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(printed.documents.empty());
        // A1 by itself would have passed the checks, but one bad row stops the whole batch, so it
        // must not be marked either.
        QCOMPARE(f.stored("A1")[0].to_int(), 0);
    }

    // Mode 2 is only sent back; mode 1 and no mode are accepted at the same moment.
    void marking_sends_back_and_accepts()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        f.add_cod("BANK", {{"customer_id", Value(20)}});
        f.add_cod("CASH", {{"customer_id", Value(21)}});
        f.add_cod("NONE");
        f.add_cod("LEFT");
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        tick(r, {"BANK", "CASH", "NONE"});
        msgs.script(messages::answer::yes);
        QVERIFY(r.print_receipts(QDate(2024, 5, 6)));
        QCOMPARE(printed.documents.size(), size_t(2));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("A nyomtatás sikeresen befejeződött, beállíthatom a visszaküldve állapotot?")});
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("Fontos"));
        const QDateTime t0 = moment(2024, 5, 6);
        // The four values are sent-back flag, its moment, accepted flag, its moment. CASH is sent
        // back and stays open, while BANK and NONE get the same midnight in both places. LEFT was
        // not ticked and must be untouched.
        QCOMPARE(f.stored("CASH"), (std::vector<Value>{Value(1), Value(t0), Value(0), Value()}));
        QCOMPARE(f.stored("BANK"), (std::vector<Value>{Value(1), Value(t0), Value(1), Value(t0)}));
        QCOMPARE(f.stored("NONE"), (std::vector<Value>{Value(1), Value(t0), Value(1), Value(t0)}));
        QCOMPARE(f.stored("LEFT")[0].to_int(), 0);
        // The loaded list has to follow the table without a new load: the ticks are gone and the
        // new moments can be read from the rows.
        for (const char *n : {"BANK", "CASH", "NONE"})
            QCOMPARE(field(r, QString::fromLatin1(n), "pay_at_delivery_selected").to_bool(), false);
        QCOMPARE(field(r, "CASH", "pay_at_delivery_money_tranfer_date"), Value(t0));
        QCOMPARE(field(r, "CASH", "pay_at_delivery_money_accepted").to_bool(), false);
        QCOMPARE(field(r, "BANK", "pay_at_delivery_money_acception_date"), Value(t0));
        // The global start date must be empty once the printing is done, so that no later report
        // finds a date left there.
        QCOMPARE(services::globals().from_date, QDate());

        // The summary of that day: only rows sent back at that exact moment.
        printed.documents.clear();
        r.print_summary(QDate(2024, 5, 6));
        QCOMPARE(printed.documents.size(), size_t(1));
        QStringList text;
        for (const auto &page : printed.documents[0].pages)
            for (const auto &op : page.ops)
                if (const auto *t = std::get_if<platform::report::text_op>(&op))
                    text << t->text;
        QVERIFY(text.contains(QStringLiteral("CASH")));
        QVERIFY(!text.contains(QStringLiteral("LEFT")));
        // BANK, CASH and NONE were sent back at midnight of 6 May, which makes three shipments
        // whatever their return mode.
        QVERIFY2(text.contains(QString::fromUtf8("Összesen: 3 küldemény")), qPrintable(text.join(u'|')));
    }

    void a_print_that_did_not_reach_the_printer_marks_nothing_data()
    {
        // The status travels through the data table as an int and is cast back in the test. A
        // cancelled print brings no message, a failed one brings a single message with the
        // printer's text.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("boxes");
        QTest::newRow("cancelled") << int(platform::report::print_result::status::cancelled) << 0;
        QTest::newRow("failed") << int(platform::report::print_result::status::failed) << 1;
    }
    void a_print_that_did_not_reach_the_printer_marks_nothing()
    {
        QFETCH(int, state);
        QFETCH(int, boxes);
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        // Queued before the print, as the recorder hands it back as the result. The same text is
        // given in both cases, yet it may be shown just for the failure.
        printed.answers.push_back({static_cast<platform::report::print_result::status>(state), QStringLiteral("nincs papír")});
        f.add_cod("A1");
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        tick(r, {"A1"});
        QVERIFY(!r.print_receipts(QDate(2024, 5, 6)));
        QCOMPARE(int(msgs.boxes.size()), boxes);
        if (boxes)
            QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("nincs papír")));
        QCOMPARE(f.stored("A1")[0].to_int(), 0);
        // The tick remains, so the same selection can be printed again without ticking it anew.
        QCOMPARE(field(r, "A1", "pay_at_delivery_selected").to_bool(), true);
    }

    // A row whose statement changes nothing (gone from the server) stays ticked
    // and unchanged and is named; the others are marked.
    void failed_rows_stay_ticked_and_are_named()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        for (const char *n : {"R1", "R2", "R3", "R4", "R5"})
            f.add_cod(n);
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        tick(r, {"R1", "R2", "R3", "R4", "R5"});
        // Deleted behind the back of the loaded list: R2 and R4 can still be ticked and printed,
        // but their updates then find no row to change.
        f.conn().execute(QStringLiteral("DELETE FROM pickup WHERE tracking_number IN (?, ?)"), {Value("R2"), Value("R4")});
        msgs.script(messages::answer::yes);
        // The result is true although two rows could not be saved. It tells that the receipts were
        // printed and the marking was carried out, not that each row was stored.
        QVERIFY(r.print_receipts(QDate(2024, 5, 6)));
        // back() is used because the question about marking is the earlier box; the failure list
        // comes after it, with one waybill number on each line.
        QCOMPARE(msgs.boxes.back().text, QString::fromUtf8("Nem sikerült 2 rekord mentése!\nR2\nR4"));
        QCOMPARE(msgs.boxes.back().title, QString());
        for (const char *n : {"R1", "R3", "R5"}) {
            QCOMPARE(field(r, QString::fromLatin1(n), "pay_at_delivery_selected").to_bool(), false);
            QCOMPARE(f.stored(n)[0].to_int(), 1);
        }
        for (const char *n : {"R2", "R4"}) {
            QCOMPARE(field(r, QString::fromLatin1(n), "pay_at_delivery_selected").to_bool(), true);
            QVERIFY(field(r, QString::fromLatin1(n), "pay_at_delivery_money_tranfer_date").is_null());
        }
    }

    // Two workstations marking overlapping sets: every mark carries its moment.
    void two_workstations_leave_no_mark_without_its_moment()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        // The names are compared as text, so W1 and W2 go to customer 20, whose money is accepted
        // at once, and W3 and W4 to customer 21, whose money is just sent back. Each kind has one
        // waybill in the overlap, W2 and W3.
        for (const char *n : {"W1", "W2", "W3", "W4"})
            f.add_cod(n, {{"customer_id", Value(std::string(n) < "W3" ? 20 : 21)}});
        // The second workstation has its own session on the same database, so the two lists know
        // nothing of each other's changes.
        workstation other(f.conn());
        utanvet_rules a(f.ca(), reports);
        utanvet_rules b(*other.ca, reports);
        // Both lists are loaded before either one marks anything. When b prints, its copies of W2
        // and W3 are therefore out of date.
        QVERIFY(a.load());
        QVERIFY(b.load());
        tick(a, {"W1", "W2", "W3"});
        tick(b, {"W2", "W3", "W4"});
        // One answer for each of the two print_receipts calls, used up in that order.
        msgs.script(messages::answer::yes);
        msgs.script(messages::answer::yes);
        QVERIFY(a.print_receipts(QDate(2024, 5, 6)));
        QVERIFY(b.print_receipts(QDate(2024, 5, 7)));
        // Counts rows with a flag but no moment, for sending back and for acceptance alike; there
        // must be none.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM pickup WHERE (pay_at_delivery_money_transfered = 1 AND "
                                         "pay_at_delivery_money_tranfer_date IS NULL) OR (pay_at_delivery_money_accepted = 1 "
                                         "AND pay_at_delivery_money_acception_date IS NULL)"))
                     .to_int(),
                 0);
        // The sets {W1, W2, W3} and {W2, W3, W4} together make four shipments, so the overlap must
        // neither lose a mark nor stop the second workstation.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM pickup WHERE pay_at_delivery_money_transfered = 1")).to_int(), 4);
    }

    void closing_records_the_acceptance()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        services::globals().clock = [] { return moment(2024, 3, 11, 9); };  // a Monday
        f.add_cod("SENT", {{"customer_id", Value(21)}, {"pay_at_delivery_money_transfered", Value(1)},
                           {"pay_at_delivery_money_tranfer_date", Value(moment(2024, 3, 8))}});
        f.add_cod("OPEN", {{"pay_at_delivery_collected", Value()}});
        f.add_cod("COLLECTED");
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        // The proposal is noon of the previous working day: from Monday 11 March it steps back
        // over the weekend to Friday 8 March.
        QCOMPARE(r.proposed_acceptance(), moment(2024, 3, 8, 12));

        // Each lookup stops at a different check, in this order: the number is not on the list,
        // the money has not been collected, the money has not been sent back. After a refusal
        // there is nothing that could be saved.
        QVERIFY(!r.lookup(QStringLiteral("NINCS")));
        QVERIFY(!r.lookup(QStringLiteral("OPEN")));
        QVERIFY(!r.lookup(QStringLiteral("COLLECTED")));
        QVERIFY(!r.can_save());
        QCOMPARE(texts(msgs), (QStringList{QString::fromUtf8("Ismeretlen fuvarlevélszám!!!"),
                                           QString::fromUtf8("Az utánvét összege még nem érkezett be!"),
                                           QString::fromUtf8("Az utánvét összege még nem lett visszaküldve a feladónak!")}));
        msgs.boxes.clear();

        // The blanks around the number are ignored. A successful lookup also makes the found row
        // the current one, which is why the next check can read it with get.
        QVERIFY(r.lookup(QStringLiteral(" SENT ")));
        QVERIFY(r.can_save());
        QCOMPARE(r.list()->get(QStringLiteral("tracking_number")).to_text(), QStringLiteral("SENT"));
        QVERIFY(r.save_acceptance(moment(2024, 3, 8, 12)));
        QCOMPARE(r.status(), QStringLiteral("SENT sikeresen lezárva."));
        QCOMPARE(f.stored("SENT")[3], Value(moment(2024, 3, 8, 12)));
        // One lookup allows one save; the next acceptance needs a new lookup, even for the same
        // waybill.
        QVERIFY(!r.can_save());

        // The closed shipment can still be found because the loaded list keeps it. It is then
        // deleted from the table, so the save finds no row and must report the failure instead of
        // success.
        QVERIFY(r.lookup(QStringLiteral("SENT")));
        f.conn().execute(QStringLiteral("DELETE FROM pickup WHERE tracking_number = ?"), {Value("SENT")});
        QVERIFY(!r.save_acceptance(moment(2024, 3, 9, 12)));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Az adatokat nem sikerült tárolni!")});
        QVERIFY(msgs.boxes.empty() == false && msgs.boxes[0].title == QStringLiteral("HIBA"));
    }

    void the_repair_collects_every_delivered_cod_shipment()
    {
        PAKRO_NEED_DATABASE();
        cod_fixture f;
        test::scripted_messages msgs;
        // Both the flag and the amount are set to null, because the 5000 that add_cod writes by
        // default would hide whether the repair filled the amount in.
        f.add_cod("OPEN", {{"pay_at_delivery_collected", Value()}, {"pay_at_delivery_collected_amount", Value()},
                           {"shipment_pay_at_delivery_amount", money("1234.50")}, {"zub", Value(1)}});
        f.add_cod("UNDELIVERED", {{"pay_at_delivery_collected", Value()}, {"receiver", Value()}});
        utanvet_rules r(f.ca(), reports);
        QVERIFY(r.load());
        QVERIFY(r.repair());
        QCOMPARE(field(r, "OPEN", "pay_at_delivery_collected").to_bool(), true);
        // The collected amount is taken from the shipment's own amount, 1234.50, and the
        // collection date from its pickup date, the default 1 March.
        QCOMPARE(field(r, "OPEN", "pay_at_delivery_collected_amount").to_decimal(), dec("1234.50"));
        QCOMPARE(field(r, "OPEN", "pay_at_delivery_colletion_date"), Value(at(3, 1)));
        // Without a receiver this shipment is not on the list, so it is read from the table. Its
        // flag was stored as null, and COALESCE makes an untouched row come out as 0.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COALESCE(pay_at_delivery_collected, 0) FROM pickup WHERE tracking_number = ?"),
                          {Value("UNDELIVERED")})
                     .to_int(),
                 0);
    }
};

QTEST_MAIN(test_utanvet)
#include "test_utanvet.moc"
