/*
 * Checks the reversal of issued invoices against a real database, from the question on screen down
 * to the rows, the counters and the printed pages. The helpers at the top issue an invoice through
 * szamlazas_rules and then reverse it through a second rules object, so both steps share nothing
 * but the fixture's database and the global services. Most tests issue first, clear or replace the
 * recorded output, call the reversal, and compare headers, detail lines, shipments and the counter
 * with what stood before. The last test skips the dialog layer and calls the reversal function
 * from two threads.
 */
#include "invoicing/szamla_storno.h"
#include "platform/test_report_tools.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace invoice_test;
using invoicing::szamlazas_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// Expected in three places: the new header's title column, the first printed page and the PDF
// copy.
const QString okirat = QStringLiteral("SZÁMLÁVAL EGY TEKINTET ALÁ ESŐ OKIRAT");

// The buyer's run with the given waybills listed, issued with Yes to its question.
Value issue(issue_fixture &f, const QStringList &numbers, int buyer = run_fixture::buyer)
{
    // Local to this call, so the boxes of issuing never mix with those a test collects about the
    // reversal.
    test::scripted_messages msgs;
    szamlazas_rules rules(f.ca());
    rules.open();
    // The buyer is taken before the waybills are added, and the shipments must carry the same
    // customer number; three_shipments passes one buyer to both.
    rules.take_buyer(buyer);
    for (const QString &n : numbers)
        rules.add_waybill(n);
    // The reply is queued only after the waybills are in, so it is there for the question of the
    // printing step and not for one raised earlier.
    msgs.script(answer::yes);
    // A refused issue gives an empty Value instead of a number. Callers compare the number at
    // once, so a failed setup shows before any reversal is tried.
    return rules.szamla_nyomtatasa() ? rules.kiallitott_szamla : Value();
}

// Three shipments of 10 000, 9 000 and 7 325 Ft on one invoice.
Value three_shipments(issue_fixture &f, std::vector<int> &ids, int buyer = run_fixture::buyer)
{
    // The fees differ, so a line matched with the wrong shipment shows up in the amounts; their
    // sum is 26 325.
    const char *fees[] = {"10000", "9000", "7325"};
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        const QString n = QStringLiteral("W%1").arg(i + 1);
        // The ids are appended to the caller's vector in the order W1, W2, W3 and the vector is
        // not cleared, so it has to come in empty.
        ids.push_back(f.add_shipment(n, {{"transportation_cost", money(fees[i])}, {"customer_id", Value(buyer)}}));
        numbers << n;
    }
    return issue(f, numbers, buyer);
}

// Reads one column of one invoice header. A column name cannot be a bound parameter, so it is
// pasted into the statement and must be a literal from the test; the number is bound.
Value header(issue_fixture &f, const char *column, const Value &number)
{
    return f.scalar(QStringLiteral("SELECT %1 FROM invoice_header WHERE invoice_header_id = ?").arg(QString::fromLatin1(column)),
                    {number});
}

QString question_for(int number)
{
    return QStringLiteral("Biztos, hogy sztornózod a(z) %1. számú számlát?").arg(number);
}

// "A számla stornírozása" on the number, answering `reply` to its question.
// The questions asked go to `questions` (each checked for its icon and
// buttons) and are left out of msgs, which then holds what followed.
bool reverse(issue_fixture &f, int number, test::scripted_messages &msgs, int *shown = nullptr, QStringList *questions = nullptr,
             answer reply = answer::yes)
{
    szamlazas_rules rules(f.ca());
    rules.open();
    // This field is both input and output: storno reads the number from it, and the tests expect 0
    // in it afterwards, whether the reversal succeeded or was refused.
    rules.szamlaszam = number;
    // Clearing first lets one msgs object serve several reversals in a test, each judged only by
    // its own boxes.
    msgs.clear();
    msgs.script(reply);
    const bool done = rules.storno();
    // The reply may still be unused here, as with an unknown number, where no question is asked.
    // Left in place it could answer a later one.
    msgs.unscript();
    if (shown)
        *shown = rules.szamlaszam;
    // The iterator moves on in only one branch: erase already returns the element after the
    // removed one, so an extra increment would skip a box.
    for (auto b = msgs.boxes.begin(); b != msgs.boxes.end();) {
        if (b->b != platform::messages::buttons::yes_no) {
            ++b;
            continue;
        }
        // A question with the wrong icon or with a title gets a "?! " prefix, so the caller's
        // comparison with the expected text fails without separate checks.
        if (questions)
            *questions << (b->i == icon::question && b->title.isEmpty() ? b->text : QStringLiteral("?! ") + b->text);
        b = msgs.boxes.erase(b);
    }
    return done;
}

} // namespace

// Qt Test runs the private slots one by one. Each test builds its own fixture, so numbers such as
// 1, 101 or 501 follow from that test's counter alone.
class test_szamla_storno : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function, failed ones included. The report variables
    // live in the process-wide globals and would otherwise reach the next test.
    void cleanup() { services::globals().clear_report_variables(); }

    // The whole reversal of a run's invoice: the mark, the release, the negated
    // document under the line's next number with its lines in order, its print.
    void a_run_invoice_is_reversed()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        // With the counter at 100 the invoice becomes 101 and its reversal 102, numbers that
        // cannot be mistaken for a row count or a flag.
        f.conn().execute("UPDATE global_settings SET invoice_id = 100 WHERE zub = 0");
        std::vector<int> ids;
        test::recording_report_output printed;
        QCOMPARE(three_shipments(f, ids).to_int(), 101);
        // Drops the pages printed at issue, so the count further down covers the reversal alone.
        printed.documents.clear();
        // Set after the issue, so that dates taken fresh from the clock would differ from the
        // invoice's own; the date comparison below relies on this.
        services::globals().clock = [] { return at(3, 8, 14); };

        test::scripted_messages msgs;
        // -1 is neither an invoice number nor the expected 0, so a 0 later on must have been
        // written by reverse.
        int shown = -1;
        QStringList asked;
        QVERIFY(reverse(f, 101, msgs, &shown, &asked));
        QCOMPARE(shown, 0);
        QCOMPARE(asked, QStringList{question_for(101)});
        // The question has already been moved to asked, so the one box left is the success
        // message.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A számla sikeresen stornírozva."));
        QCOMPARE(msgs.boxes.back().i, icon::information);
        QCOMPARE(msgs.timed_seconds, std::vector<int>{5});

        const Value old(101), neu(102);
        QCOMPARE(header(f, "storno", old).to_int(), 1);
        QVERIFY(header(f, "pickup_id", old).is_null());
        // The two headers point at each other: 101 names 102 here, and 102 names 101 in
        // prev_invoice_header_id.
        QCOMPARE(header(f, "new_invoice_header_id", old).to_int(), 102);
        QCOMPARE(f.counter(0).to_int(), 102);
        for (int id : ids) {
            QVERIFY(f.pickup_invoice(id).is_null());
            QVERIFY(f.scalar("SELECT invoice_is_consolidated FROM pickup WHERE pickup_id = ?", {Value(id)}).is_null());
        }
        // The old detail lines stay but lose their shipment, which releases the shipments for a
        // new invoice.
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE invoice_header_id = 101 AND pickup_id IS NOT NULL"), 0);

        // The net is -(10000 + 9000 + 7325) = -26325 and the VAT is 27% of it, -7107.75. Together
        // they make -33432.75, and the gross is expected in whole forints: -33433.
        QCOMPARE(header(f, "net_sum", neu).to_decimal(), dec("-26325.00"));
        QCOMPARE(header(f, "vat_sum", neu).to_decimal(), dec("-7107.75"));
        QCOMPARE(header(f, "gross_sum", neu).to_decimal(), dec("-33433"));
        QCOMPARE(header(f, "total", neu).to_decimal(), dec("-33433"));
        QCOMPARE(header(f, "invoice_title", neu).to_text(), okirat);
        QCOMPARE(header(f, "special_invoice", neu).to_int(), 1);
        // The new document must not carry the mark itself, or it would count as already reversed.
        QVERIFY(header(f, "storno", neu).is_null());
        QCOMPARE(header(f, "prev_invoice_header_id", neu).to_int(), 101);
        QVERIFY(header(f, "pickup_id", neu).is_null());
        QCOMPARE(header(f, "customer_name", neu).to_text(), QStringLiteral("Hétpróba Kft."));
        QCOMPARE(header(f, "report_file", neu).to_text(), QStringLiteral(PAKRO_SOURCE_DIR "/reports/szamla"));
        // All three dates are those of the original invoice, not the moment of reversal.
        for (const char *date : {"creation_date", "actual_date", "payment_deadline"})
            QCOMPARE(header(f, date, neu).as_datetime(), header(f, date, old).as_datetime());
        // Printed twice as a first print: the count is 2.
        QCOMPARE(header(f, "printed_copies", neu).to_int(), 2);
        QCOMPARE(printed.documents.size(), size_t(2));
        QVERIFY(test::page_texts(printed.documents.front(), 0).join(u' ').contains(okirat));

        // Pairs each new line with the old one of the same name, so the names must differ within
        // the invoice: a repeated name would give more than three rows. row[1] is the new net
        // price and row[5] the old one.
        const db::result_set lines = f.conn().query(
            "SELECT n.name, n.net_price, n.vat_value, n.gross_price, n.net_price_per_unit, o.net_price, n.pickup_id "
            "FROM invoice_detail n JOIN invoice_detail o ON o.invoice_header_id = 101 AND o.name = n.name "
            "WHERE n.invoice_header_id = 102 ORDER BY n.invoice_detail_id");
        QCOMPARE(lines.rows.size(), size_t(3));
        QStringList names;
        for (const auto &row : lines.rows) {
            names << row[0].to_text();
            QCOMPARE(row[1].to_decimal(), -row[5].to_decimal());
            QVERIFY(row[2].to_decimal() < Decimal());
            QVERIFY(row[3].to_decimal() < Decimal());
            QVERIFY(row[4].to_decimal() < Decimal());
            QVERIFY(row[6].is_null());
        }
        // The join above shows that the lines match but not that they kept their order, so the old
        // names are read separately in insertion order and compared as a list.
        const db::result_set old_names =
            f.conn().query("SELECT name FROM invoice_detail WHERE invoice_header_id = 101 ORDER BY invoice_detail_id");
        QCOMPARE(names, (QStringList{old_names.rows[0][0].to_text(), old_names.rows[1][0].to_text(), old_names.rows[2][0].to_text()}));
        // The reversal of a run's invoice writes no event of this type, unlike the one-line
        // invoice in the next test.
        QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE scan_type = 35"), 0);

        // On paper the reversing document carries its title and names the invoice it reverses.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("102.pdf"));
        szamlazas_rules copy(f.ca());
        copy.open();
        copy.szamlaszam = 102;
        QVERIFY(copy.masolat_pdf([&] { return pdf; }));
        const QString text = test::pdf_text(pdf, 1);
        QVERIFY2(text.contains(okirat), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Sorszám: 102")));
        QVERIFY2(text.contains(QStringLiteral("Az eredeti számla sorszáma: 101")), qPrintable(text));

        // The shipments can be invoiced again.
        szamlazas_rules again(f.ca());
        // A fresh rules object reads the work list from the database, so finding all three
        // shipments proves the release was stored.
        again.open();
        QVERIFY(again.take_buyer(run_fixture::buyer));
        again.query_period();
        QCOMPARE(numbers(again.munkalista()).size(), 3);
    }

    // The one-line invoice of the waybill form names its shipment: it gets both events.
    void a_one_line_invoice_gets_its_events()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        const int w = f.add_shipment(QStringLiteral("E1"));
        // The header is inserted by hand with number 500 and without touching the counter. The
        // reversing document therefore becomes 1, not 501.
        f.insert("invoice_header", {{"invoice_header_id", Value(500)}, {"pickup_id", Value(w)}, {"customer_id", Value(7)},
                                    {"net_sum", money("2000")}, {"gross_sum", money("2540")}, {"printed_copies", Value(2)},
                                    {"zub", Value(false)}});
        f.insert("invoice_detail", {{"invoice_header_id", Value(500)}, {"name", Value("közúti áruszállítás E1")},
                                    {"net_price", money("2000")}, {"tracking_number", Value("E1")}, {"pickup_id", Value(w)}});
        // Completes the link in both directions: the invoice names the shipment and the shipment
        // names the invoice, and the reversal has to undo both.
        f.conn().execute("UPDATE pickup SET invoice_header_id = 500 WHERE pickup_id = ?", {Value(w)});
        test::recording_report_output printed;
        test::scripted_messages msgs;
        QVERIFY(reverse(f, 500, msgs));
        const db::result_set events =
            f.conn().query("SELECT note FROM package_history WHERE pickup_id = ? AND scan_type = 35 ORDER BY id", {Value(w)});
        // Two events in order of id: first the reversed invoice with 500, then the reversing
        // document with its new number 1.
        QCOMPARE(events.rows.size(), size_t(2));
        QCOMPARE(events.rows[0][0].to_text(), QStringLiteral("Er.Számla: 500"));
        QCOMPARE(events.rows[1][0].to_text(), QStringLiteral("St.Számla: 1"));
        QVERIFY(f.pickup_invoice(w).is_null());
        QVERIFY(header(f, "pickup_id", Value(500)).is_null());
    }

    // A refused third line of the document: nothing of the reversal stays.
    void a_refused_line_keeps_the_invoice_issued()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        std::vector<int> ids;
        test::recording_report_output printed;
        const Value number = three_shipments(f, ids);
        QCOMPARE(number.to_int(), 1);
        // Sorted downwards, the first row is the invoice's last line. It is looked up because the
        // lines may run from W1 to W3 or the other way round.
        const QString third = f.scalar("SELECT tracking_number FROM invoice_detail WHERE invoice_header_id = 1 "
                                       "ORDER BY invoice_detail_id DESC")
                                  .to_text();
        // Only the negated lines have a net price below zero, so the condition hits the reversal
        // alone. Choosing the last line means that the header and two lines have gone in before
        // the refusal, which leaves something to roll back.
        f.refuse("invoice_detail", "INSERT",
                 third == u"W1" ? "NEW.net_price < 0 AND NEW.tracking_number = 'W1'"
                                : "NEW.net_price < 0 AND NEW.tracking_number = 'W3'");
        printed.documents.clear();
        test::scripted_messages msgs;
        int shown = -1;
        QVERIFY(!reverse(f, 1, msgs, &shown));
        QCOMPARE(shown, 0);
        // The first box is the general warning, the second carries the database's own text.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A számlát nem sikerült stornírozni."));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QVERIFY(msgs.boxes[1].text.contains(QStringLiteral("a próba visszautasította")));
        QCOMPARE(header(f, "storno", number).to_int(0), 0);
        QVERIFY(header(f, "new_invoice_header_id", number).is_null());
        QVERIFY(!header(f, "pickup_id", number).is_null());
        for (int id : ids)
            QCOMPARE(f.pickup_invoice(id).to_int(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE invoice_header_id = 1 AND pickup_id IS NULL"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE invoice_header_id <> 1"), 0);
        // The number drawn is given back with the rest: the document would have been 2, yet the
        // counter stands at 1 again and no gap is left.
        QCOMPARE(f.counter(0).to_int(), 1);
        QVERIFY(printed.documents.empty());
    }

    // An invoice of the other business line takes its document's number from that line.
    void the_other_line_draws_its_own_number()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        f.conn().execute("UPDATE global_settings SET invoice_id = 100 WHERE zub = 0");
        // The two counters start far apart, so a number drawn from the wrong line would be 101 and
        // not 502.
        f.conn().execute("UPDATE global_settings SET invoice_id = 500 WHERE zub = 1");
        std::vector<int> ids;
        test::recording_report_output printed;
        QCOMPARE(three_shipments(f, ids, issue_fixture::other_line_buyer).to_int(), 501);
        test::scripted_messages msgs;
        QVERIFY(reverse(f, 501, msgs));
        QCOMPARE(header(f, "new_invoice_header_id", Value(501)).to_int(), 502);
        QCOMPARE(header(f, "zub", Value(502)).to_int(), 1);
        QCOMPARE(f.counter(1).to_int(), 502);
        // The counter of the first line has not moved, neither at issue nor at reversal.
        QCOMPARE(f.counter(0).to_int(), 100);
    }

    // Goes through an unknown number, an invoice already reversed and a mark without a successor,
    // then reverses the reversing document. The steps build on each other: the counter goes from 1
    // to 2 and finally gives number 3.
    void refusals_change_nothing()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        std::vector<int> ids;
        test::recording_report_output printed;
        QCOMPARE(three_shipments(f, ids).to_int(), 1);
        test::scripted_messages msgs;
        int shown = -1;

        QStringList asked;
        QVERIFY(!reverse(f, 77, msgs, &shown, &asked));
        QCOMPARE(shown, 0);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Ismeretlen számlaszám!")});
        // The refusal comes before the question, so the user is never asked to confirm something
        // that cannot be done.
        QCOMPARE(asked, QStringList());
        QCOMPARE(msgs.timed_seconds, std::vector<int>{5});
        QCOMPARE(f.counter(0).to_int(), 1);

        // The question list is left out of this successful call on purpose of the later check:
        // asked collects from the refused calls only and must still be empty.
        QVERIFY(reverse(f, 1, msgs));
        QVERIFY(!reverse(f, 1, msgs, &shown, &asked));
        QCOMPARE(shown, 0);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A számla már stornírozva lett! A stornírozott számla sorszáma: 2")});
        QCOMPARE(asked, QStringList());
        // The counter shows 2 from the one successful reversal; the refused second attempt drew
        // nothing.
        QCOMPARE(f.counter(0).to_int(), 2);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 2);

        // A mark without a document, as older rows may have it.
        f.conn().execute("UPDATE invoice_header SET new_invoice_header_id = NULL WHERE invoice_header_id = 1");
        QVERIFY(!reverse(f, 1, msgs));
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A számla már stornírozva lett! A stornírozott számla sorszáma: ismeretlen.")});

        // The reversing document itself can be reversed: the signs turn back.
        QVERIFY(reverse(f, 2, msgs));
        // Document 2 holds -26325, and negating it again gives +26325 under number 3.
        QCOMPARE(header(f, "net_sum", Value(3)).to_decimal(), dec("26325.00"));
        QCOMPARE(header(f, "prev_invoice_header_id", Value(3)).to_int(), 2);
    }

    // The question comes before anything is drawn: any answer but Yes leaves
    // the invoice, its shipments, the counter and the printer as they were.
    void no_to_the_question_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        std::vector<int> ids;
        test::recording_report_output printed;
        QCOMPARE(three_shipments(f, ids).to_int(), 1);
        printed.documents.clear();
        // A snapshot of every column, so a change in the mark, the links or the copy count would
        // show in the comparison after the loop.
        const db::result_set before = f.conn().query("SELECT * FROM invoice_header ORDER BY invoice_header_id");
        test::scripted_messages msgs;
        int shown = -1;
        QStringList asked;
        for (answer reply : {answer::no, answer::cancel}) {
            QVERIFY(!reverse(f, 1, msgs, &shown, &asked, reply));
            QCOMPARE(shown, 0);
            QCOMPARE(texts(msgs), QStringList());
        }
        // One question for each of the two answers: the refusal comes from the reply and not from
        // an earlier check.
        QCOMPARE(asked, (QStringList{question_for(1), question_for(1)}));
        QVERIFY(printed.documents.empty());
        QCOMPARE(f.counter(0).to_int(), 1);
        QVERIFY(f.conn().query("SELECT * FROM invoice_header ORDER BY invoice_header_id").rows == before.rows);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail"), 3);
        for (int id : ids)
            QCOMPARE(f.pickup_invoice(id).to_int(), 1);
    }

    // Two workstations reverse one invoice at once: one document, and the other is told its number.
    void two_workstations_reverse_at_once()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        std::vector<int> ids;
        {
            // The recorder lives only as long as the issue and is gone before the threads start.
            test::recording_report_output printed;
            QCOMPARE(three_shipments(f, ids).to_int(), 1);
        }
        test::scripted_messages msgs;  // the facade's boxes, should any come
        // Sized in advance, so each thread writes its own element without a lock and the vector
        // never reallocates under them.
        std::vector<invoicing::szamla_storno_eredmeny> results(2);
        std::vector<std::thread> threads;
        // The connection is opened in the capture, on the main thread, and then belongs to that
        // thread's lambda, so it outlives the workstation built on it.
        for (int s = 0; s < 2; ++s)
            threads.emplace_back([&, s, conn = f.db.connect()] {
                workstation ws(*conn);
                // Called directly and not through the rules object, so no question stands between
                // the two threads and the database.
                results[static_cast<size_t>(s)] = invoicing::szamla_storno(*ws.ca, Value(1), QStringLiteral("szamla"));
            });
        // Both threads are joined before any comparison. QCOMPARE returns from the function on
        // failure, and destroying a thread still joinable would end the process.
        for (std::thread &t : threads)
            t.join();
        using allapot = invoicing::szamla_storno_eredmeny::allapot;
        // Either thread may win, so done is the index of the winner and 1 - done that of the
        // loser. If neither had succeeded, done would be 1 and the next comparison would fail.
        const int done = results[0].vege == allapot::stornozva ? 0 : 1;
        QCOMPARE(results[static_cast<size_t>(done)].vege, allapot::stornozva);
        QCOMPARE(results[static_cast<size_t>(1 - done)].vege, allapot::mar_stornozva);
        // The loser gets the number the winner's document received: the invoice is 1, so the
        // document is 2.
        QCOMPARE(results[static_cast<size_t>(1 - done)].korabbi_storno.to_int(), 2);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE prev_invoice_header_id = 1"), 1);
        QCOMPARE(f.counter(0).to_int(), 2);
        QCOMPARE(texts(msgs), QStringList());
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// here, after the class definition.
QTEST_MAIN(test_szamla_storno)
#include "test_szamla_storno.moc"
