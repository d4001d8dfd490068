/*
 * Tests the issue of an invoice, from the work list or typed items to the stored rows and the
 * print. A run opens the rules, takes a buyer and lists waybills; szamla_nyomtatasa then asks its
 * question, draws the next number from the counter of the buyer's line, stores header and lines,
 * stamps the shipments with their events and prints. A failure before the print has to leave
 * nothing behind, the counter included, while a failed print leaves the invoice standing. The last
 * test calls szamla_keszites directly from many connections at once.
 */
#include "invoicing/szamla_keszites.h"
#include "platform/test_report_tools.h"
#include "services/utils.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"

#include <QTest>
#include <mutex>
#include <thread>

using namespace invoice_test;
using invoicing::szamlazas_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;
using platform::report::print_mode;
using platform::report::print_result;

// Makes Decimal known to Qt's meta-type system, which carries the Decimal columns of
// the_amount_payable_data to QFETCH. The macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(Decimal)

namespace {

// A run of the buyer with the given waybills listed (each a shipment of 2 000 Ft).
struct run {
    // Built on the fixture's ca(), so a run is declared after its fixture and is destroyed before
    // it.
    szamlazas_rules rules;
    explicit run(issue_fixture &f, int buyer = run_fixture::buyer) : rules(f.ca())
    {
        // The rules are opened before a buyer is taken. The result of take_buyer is not looked at
        // here, so a buyer that was not taken shows up only in a later check.
        rules.open();
        rules.take_buyer(buyer);
    }
    void list(const QStringList &numbers)
    {
        // The numbers go in one by one, and the work list puts the newest on top: W100 then W101
        // gives an invoice that begins with W101.
        for (const QString &n : numbers)
            rules.add_waybill(n);
    }
    // "A számla nyomtatása" with Yes to its question.
    bool issue(test::scripted_messages &msgs)
    {
        // The answer is queued first because the question comes up inside the call. Tests that
        // expect a refusal before the question call szamla_nyomtatasa themselves, so that no Yes
        // is left waiting.
        msgs.script(answer::yes);
        return rules.szamla_nyomtatasa();
    }
};

QString header_text(const QString &column, issue_fixture &f, const Value &number)
{
    // A column name cannot be a bound parameter, so it is put into the text; the number is bound.
    return f.scalar(QStringLiteral("SELECT %1 FROM invoice_header WHERE invoice_header_id = ?").arg(column), {number}).to_text();
}

struct line {
    // The members stand in the order of the SELECT in lines_of, which fills them by position, so
    // the two change together. Most stay Value so that a test can tell null from zero, as for the
    // pickup_id of a discount line.
    QString name, gid;
    Value amount, net, vat, gross, vat_category, weight, rest, pickup_id;
};

std::vector<line> lines_of(issue_fixture &f, const Value &number)
{
    std::vector<line> out;
    // Ordered by the detail key, which gives the order in which the lines were stored; the tests
    // address them by index. A null gid becomes an empty string.
    const db::result_set r = f.conn().query(
        "SELECT name, gid, amount, net_price, vat_value, gross_price, vat_category, weight, rest, pickup_id "
        "FROM invoice_detail WHERE invoice_header_id = ? ORDER BY invoice_detail_id",
        {number});
    for (const auto &row : r.rows)
        out.push_back({row[0].to_text(), row[1].is_null() ? QString() : row[1].to_text(), row[2], row[3], row[4], row[5],
                       row[6], row[7], row[8], row[9]});
    return out;
}

QString all_texts(const platform::report::document &d)
{
    QStringList out;
    // The pages are joined into one text, so a test can look for a phrase without knowing its
    // page.
    for (int p = 0; p < static_cast<int>(d.pages.size()); ++p)
        out << test::page_texts(d, p);
    return out.join(u'\n');
}

// Boxes for threads: counts what it is shown, answers OK.
class quiet_messages : public platform::messages {
public:
    // The object installs itself and takes itself out again, so it has to outlive the threads
    // whose boxes it receives.
    quiet_messages() { platform::install_messages(this); }
    ~quiet_messages() override { platform::install_messages(nullptr); }
    answer box(icon, const QString &, const QString &text, buttons) override
    {
        // The threads share this one object, and appending to a QStringList from several of them
        // needs the lock.
        std::lock_guard lock(m_);
        texts << text;
        return answer::ok;
    }
    void passing(const QString &) override {}
    // Goes through box, which takes the lock. Locking m_ here as well would block, since a
    // std::mutex cannot be taken twice by one thread.
    void timed(icon, const QString &, const QString &text, int) override { box(icon::none, {}, text, buttons::ok); }
    // Read without the lock, so a test looks at it only after its threads are joined.
    QStringList texts;

private:
    std::mutex m_;
};

} // namespace

class test_szamla_keszites : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { services::globals().clear_report_variables(); }

    void the_amount_payable_data()
    {
        // gross is the input. total is what payable_of makes of it, to the nearest 5 for cash and
        // to whole forints otherwise; gross_sum goes to whole forints in both cases.
        QTest::addColumn<bool>("cash");
        QTest::addColumn<Decimal>("gross");
        QTest::addColumn<Decimal>("total");
        QTest::addColumn<Decimal>("gross_sum");
        // 33432.75 / 5 = 6686.55, which goes to 6687, and 6687 * 5 = 33435. The whole-forint sum
        // is 33433, so the two differ by 2.
        QTest::newRow("cash, up to the next 5") << true << dec("33432.75") << dec("33435") << dec("33433");
        // 10002.50 / 5 = 2000.5, an exact half that goes up to 2001 and so to 10005; the
        // whole-forint sum also takes its half up, to 10003.
        QTest::newRow("cash, a half of 5 goes up") << true << dec("10002.50") << dec("10005") << dec("10003");
        // 12001.20 / 5 = 2400.24, which goes down to 2400 and so to 12000, less than the
        // whole-forint sum of 12001.
        QTest::newRow("cash, down to 5") << true << dec("12001.20") << dec("12000") << dec("12001");
        QTest::newRow("transfer, whole forints") << false << dec("33432.75") << dec("33433") << dec("33433");
        // Already whole and a multiple of 5, so it has to come through unchanged with its sign.
        QTest::newRow("cash, a modifying invoice") << true << dec("-2540.00") << dec("-2540") << dec("-2540");
    }
    void the_amount_payable()
    {
        QFETCH(bool, cash);
        QFETCH(Decimal, gross);
        QFETCH(Decimal, total);
        QFETCH(Decimal, gross_sum);
        QCOMPARE(invoicing::payable_of(gross, cash), total);
        QCOMPARE(invoicing::gross_sum_of(gross), gross_sum);
    }

    // The whole issue of a run: header, lines in their order, stamps with
    // their events, the buyer's date, then the print of two copies.
    void a_run_becomes_an_invoice()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        // W100 keeps the fixture's price of 2 000 and W101 costs 1 000, which makes the 3 000 of
        // the sums below. The weight 8.3 has a fraction so that its split on the invoice line can
        // be seen.
        const int w100 = f.add_shipment(QStringLiteral("W100"), {{"shipment_weight", money("8.3")}});
        const int w101 = f.add_shipment(QStringLiteral("W101"), {{"transportation_cost", money("1000")}});
        f.conn().execute("UPDATE global_settings SET invoice_id = 4711 WHERE zub = 0");
        // The clock stands still at a known second, because the header's pickup_id is made from
        // it: 2024-03-04 10:15:30 becomes 20240304101530.
        services::globals().clock = [] { return at(3, 4, 10, 15, 30); };

        run r(f);
        r.list({QStringLiteral("W100"), QStringLiteral("W101")});
        r.rules.set_engedmeny(dec("2.5"));
        r.rules.set_uzemanyagfelar(dec("12.5"));
        r.rules.megjegyzes = QStringLiteral("Köszönjük!");
        QVERIFY(r.issue(msgs));
        // The question is the one box of a successful issue; a warning on the way would make this
        // list longer.
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Biztos, hogy elkészítsem a számlát?")});

        const Value number(4712);
        QCOMPARE(r.rules.kiallitott_szamla.to_int(), 4712);
        // The counter of the buyer's line moves from 4711 to the number just used, and that of the
        // other line stays where it was.
        QCOMPARE(f.counter(0).to_int(), 4712);
        QCOMPARE(f.counter(1).to_int(), 0);
        // 3 000 + fuel 375 = 3 375, discount 84.375; VAT 27 %.
        QCOMPARE(header_text("pickup_id", f, number), QStringLiteral("20240304101530"));
        QCOMPARE(header_text("customer_name", f, number), QStringLiteral("Hétpróba Kft."));
        // The stored texts separate their lines with a carriage return, not a line feed.
        QCOMPARE(header_text("customer_address", f, number), QStringLiteral("Budapest\rFő utca 7.\r1111"));
        QCOMPARE(header_text("customer_financial_name", f, number), QStringLiteral("Hétpróba Kft. Pénzügy"));
        QCOMPARE(header_text("header_text", f, number),
                 QStringLiteral("1097 Budapest\rRaktár utca 1.\rAdószám: 12345670-2-43\rEU: HU12345670\r"));
        QCOMPARE(header_text("bank", f, number), QStringLiteral("OTP 11700000-10\rK&H 10400000-20"));
        QCOMPARE(header_text("registration_name", f, number), QStringLiteral("Pakró Futárszolgálat Kft."));
        QCOMPARE(header_text("report_file", f, number), QStringLiteral(PAKRO_SOURCE_DIR "/reports/szamla"));
        QCOMPARE(header_text("invoice_note", f, number), QStringLiteral("Köszönjük!"));
        // 3 375 less 84.38, the discount rounded to two places, is 3 290.62.
        QCOMPARE(f.scalar("SELECT net_sum FROM invoice_header WHERE invoice_header_id = 4712").to_decimal(), dec("3290.62"));
        // 3 290.625 * 1.27 = 4 179.09, in whole forints 4 179. The total is the same because this
        // buyer does not pay cash; to the nearest 5 it would be 4 180.
        QCOMPARE(f.scalar("SELECT gross_sum FROM invoice_header WHERE invoice_header_id = 4712").to_decimal(), dec("4179"));
        QCOMPARE(f.scalar("SELECT total FROM invoice_header WHERE invoice_header_id = 4712").to_decimal(), dec("4179"));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE invoice_title IS NULL AND special_invoice = 0 "
                         "AND division_id = 1 AND zub = 0 AND payment_type_id = 2"),
                 1);

        const std::vector<line> lines = lines_of(f, number);
        QCOMPARE(lines.size(), size_t(4));
        // Shipments come first, the newest on top, then the fuel surcharge and last the discount.
        // A consolidated run has another order.
        QCOMPARE(lines[0].name, QStringLiteral("közúti áruszállítás W101"));
        QCOMPARE(lines[1].name, QStringLiteral("közúti áruszállítás W100"));
        QCOMPARE(lines[1].gid, QStringLiteral("4941"));
        QCOMPARE(lines[1].amount.to_decimal(), dec("1"));
        // The weight 8.3 is stored in two columns: 8 in weight and 3 in rest.
        QCOMPARE(lines[1].weight.to_int(), 8);
        QCOMPARE(lines[1].rest.to_int(), 3);
        QCOMPARE(lines[1].pickup_id.to_int(), w100);
        QCOMPARE(lines[1].vat_category.to_int(), 27);
        QCOMPARE(lines[2].name, QStringLiteral("Üzemanyag felár: 12,5%"));
        QCOMPARE(lines[2].net.to_decimal(), dec("375"));
        QCOMPARE(lines[3].name, QStringLiteral("Kedvezmény: 2,5%"));
        // 84.375 * 1.27 = 107.15625, stored as a negative amount of two decimals. The discount
        // belongs to no shipment, so its pickup_id and weight are null and not 0.
        QCOMPARE(lines[3].gross.to_decimal(), dec("-107.16"));
        QVERIFY(lines[3].pickup_id.is_null());
        QVERIFY(lines[3].weight.is_null());

        for (int id : {w100, w101}) {
            QCOMPARE(f.pickup_invoice(id).to_int(), 4712);
            QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE pickup_id = ? AND scan_type = 34 AND note = ?",
                             {Value(id), Value(QStringLiteral("Számlaszám: 4712"))}),
                     1);
        }
        // Together with the loop above this proves one event for each shipment and none for
        // anything else.
        QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE scan_type = 34"), 2);
        QVERIFY(!f.scalar("SELECT last_invoice_date FROM customer WHERE customer_id = 7").is_null());
        // A finished issue takes the work list away, so the same shipments cannot be issued again
        // by a second press.
        QVERIFY(!r.rules.munkalista());
        QVERIFY(f.ca().session().find(QStringLiteral("cinvoice_header")) == nullptr);

        // The first print gives the copy too.
        QCOMPARE(printed.documents.size(), size_t(2));
        QCOMPARE(printed.modes.front(), print_mode::default_printer);
        QVERIFY(all_texts(printed.documents.front()).contains(QStringLiteral("SZÁMLA")));
        QVERIFY(all_texts(printed.documents.front()).contains(QStringLiteral("közúti áruszállítás W100")));
        QCOMPARE(f.scalar("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = 4712").to_int(), 2);
    }

    // After a consolidation the surcharge lines (blank key) come first and the
    // members' shipments are marked as billed on a consolidated invoice; a
    // shipment outside every group is not marked.
    void a_consolidated_run()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        // C1 and C2 weigh 2 + 3 = 5.0, the top of the first band, priced 1500.
        f.weight_bands({{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}});
        const int first = f.add_shipment(QStringLiteral("C1"), {{"shipment_weight", money("2")}});
        const int second = f.add_shipment(QStringLiteral("C2"), {{"shipment_weight", money("3")}});
        // Another receiver date keeps C3 out of the group of C1 and C2, so it is billed on the
        // same invoice without the mark.
        const int alone = f.add_shipment(QStringLiteral("C3"), {{"receiver_date", Value(at(3, 2))}});
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        r.list({QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")});
        r.rules.set_uzemanyagfelar(dec("10"));
        r.rules.konszolidalas();
        QVERIFY(r.rules.konszolidalhato);
        QVERIFY(r.issue(msgs));
        const std::vector<line> lines = lines_of(f, Value(1));
        QCOMPARE(lines.size(), size_t(4));
        QCOMPARE(lines[0].name, QStringLiteral("Üzemanyag felár: 10,0%"));
        QCOMPARE(lines[1].name, QStringLiteral("közúti áruszállítás C1"));
        // The price of the group stands on its first member; C2 keeps a line of its own at 0, so
        // each shipment can still be found on the invoice.
        QCOMPARE(lines[1].net.to_decimal(), dec("1500"));
        QCOMPARE(lines[2].net.to_decimal(), dec("0"));
        QCOMPARE(lines[3].name, QStringLiteral("közúti áruszállítás C3"));
        for (auto [id, marked] : {std::pair{first, 1}, {second, 1}, {alone, 0}}) {
            QCOMPARE(f.pickup_invoice(id).to_int(), 1);
            // A shipment that was never marked may hold null here, which COALESCE turns into the 0
            // expected for C3.
            QCOMPARE(f.scalar("SELECT COALESCE(invoice_is_consolidated, 0) FROM pickup WHERE pickup_id = ?", {Value(id)}).to_int(),
                     std::int64_t(marked));
        }
    }

    // "Nyomtatás előtt ..." sends it to the preview; a print that fails leaves
    // the invoice issued and its shipments stamped.
    void the_print_follows_the_issue_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("copies");
        QTest::newRow("the preview") << true << false << 2;
        QTest::newRow("a failed print") << false << true << 1;
    }
    void the_print_follows_the_issue()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, preview);
        QFETCH(bool, fails);
        QFETCH(int, copies);
        issue_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printed;
        // Queued before the issue, since the print runs inside szamla_nyomtatasa. One answer is
        // queued, so it is the first print that fails.
        if (fails)
            printed.answers.push_back({print_result::status::failed, QStringLiteral("Nincs papír.")});
        const int w = f.add_shipment(QStringLiteral("P1"));
        run r(f);
        r.list({QStringLiteral("P1")});
        r.rules.elonezet = preview;
        QVERIFY(r.issue(msgs));
        QCOMPARE(printed.modes.front(), preview ? print_mode::preview : print_mode::default_printer);
        // Holds in both rows: the invoice is stored before the print, and a failed print takes no
        // stamp back.
        QCOMPARE(f.pickup_invoice(w).to_int(), 1);
        QCOMPARE(f.scalar("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = 1").to_int(), copies);
        if (fails)
            QVERIFY(texts(msgs).join(u'\n').contains(QStringLiteral("Nincs papír.")));
    }

    // A failure at any step rolls the whole issue back, the counter included;
    // the work list stays and nothing is printed.
    void a_failed_step_stores_nothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("shipments");
        QTest::addColumn<QString>("message");
        // The condition is true for any row, so the first insert of a header is refused.
        QTest::newRow("the header") << "invoice_header" << "INSERT" << "1 = 1" << 3
                                    << "Hiba történt az új számlafejléc generálásakor!\n";
        // The trigger counts the lines already stored under the same number: once 499 are there,
        // the next one is refused. The rollback then has hundreds of lines to remove, not just
        // one.
        QTest::newRow("the 500th line of 999")
            << "invoice_detail" << "INSERT"
            << "(SELECT count(*) FROM invoice_detail WHERE invoice_header_id = NEW.invoice_header_id) >= 499" << 999
            << "Hiba történt az új számla adatsorának generálásakor!\n";
        // Header and lines are already written when the stamps begin, so this row checks that they
        // go too. The message names number 1, which was drawn but is given back.
        QTest::newRow("a stamp") << "pickup" << "UPDATE" << "NEW.tracking_number = 'F2'" << 3
                                 << "Nem sikerult tarolni a szamlaszamot a kuldemenyhez.\nA szamla sorszama: 1\n";
    }
    void a_failed_step_stores_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, table);
        QFETCH(QString, when);
        QFETCH(QString, condition);
        QFETCH(int, shipments);
        QFETCH(QString, message);
        issue_fixture f;
        for (int i = 1; i <= shipments; ++i)
            f.add_shipment(QStringLiteral("F%1").arg(i));
        // The byte arrays are temporaries that live to the end of this statement, so the pointers
        // hold for the length of the call and no longer.
        f.refuse(table.toLatin1().constData(), when.toLatin1().constData(), condition.toLatin1().constData());
        const Value before = f.scalar("SELECT last_invoice_date FROM customer WHERE customer_id = 7");
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        // Lists by period instead of by number, which brings in all the shipments at once; the
        // next line makes sure that none is missing before the failure is tried.
        r.rules.query_period();
        QCOMPARE(r.rules.munkalista()->visible_rows().size(), size_t(shipments));
        // Kept to compare with the list after the failure, order included.
        const QStringList listed = numbers(r.rules.munkalista());

        QVERIFY(!r.issue(msgs));
        const QStringList shown = texts(msgs);
        // The refusal may show more than one box, so the expected message is looked for among them
        // and has to begin one of them.
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [&](const QString &t) { return t.startsWith(message); }),
                 qPrintable(shown.join(u'|')));
        QVERIFY(shown.join(u'|').contains(QStringLiteral("a próba visszautasította")));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail"), 0);
        // A shipment without an invoice may hold null or 0, so both count as not stamped.
        QCOMPARE(f.count("SELECT count(*) FROM pickup WHERE invoice_header_id IS NOT NULL AND invoice_header_id <> 0"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE scan_type = 34"), 0);
        // Compares whether a date is there, not which one: a buyer without an invoice date must
        // still have none.
        QCOMPARE(f.scalar("SELECT last_invoice_date FROM customer WHERE customer_id = 7").is_null(), before.is_null());
        QCOMPARE(f.counter(0).to_int(), 0);
        QCOMPARE(numbers(r.rules.munkalista()), listed);
        QVERIFY(printed.documents.empty());

        // Mended, the next issue takes the number that was not used.
        f.conn().execute(QStringLiteral("DROP TRIGGER refuse_%1%2").arg(table, f.conn().kind() == db::backend::postgres ? QStringLiteral(" ON ") + table : QString()));
        // The work list survived the failure, so the issue is repeated without listing anything
        // again. It gets number 1 because the rollback put the counter back to 0.
        QVERIFY(r.issue(msgs));
        QCOMPARE(r.rules.kiallitott_szamla.to_int(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_detail WHERE invoice_header_id = 1"), shipments);
    }

    // Lines already stored under the number just drawn belong to no invoice of
    // this issue: the issue is refused, not written over them.
    void lines_under_the_new_number_refuse_the_issue()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        f.add_shipment(QStringLiteral("L1"));
        // The counter is at 0, so the next issue draws number 1 and finds this line already there.
        f.conn().execute("INSERT INTO invoice_detail (invoice_header_id, name) VALUES (1, 'régi sor')");
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        r.list({QStringLiteral("L1")});
        QVERIFY(!r.issue(msgs));
        QVERIFY(texts(msgs).contains(QStringLiteral("A számlának már létezik rögzített adatsora! Ez baj?!?")));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 0);
        // The number goes back with the refusal, so the next attempt would draw 1 again and meet
        // the same line.
        QCOMPARE(f.counter(0).to_int(), 0);
        QVERIFY(printed.documents.empty());
    }

    // Two workstations list one shipment: the first invoice bills it, the
    // second issue is refused whole. Listing it again on purpose bills it anew.
    void a_shipment_is_billed_once()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        const int w = f.add_shipment(QStringLiteral("K1"));
        f.add_shipment(QStringLiteral("K2"));
        auto other_conn = f.db.connect();
        // The second workstation has its own connection and its own ca, as another machine would.
        // It is declared after the connection it uses, so it is destroyed first.
        workstation there(*other_conn);
        test::scripted_messages msgs;
        test::recording_report_output printed;

        run first(f);
        szamlazas_rules second(*there.ca);
        second.open();
        second.take_buyer(run_fixture::buyer);
        // Both lists are filled before either invoice is issued, so K1 is still free when the
        // second one takes it and no warning comes up then.
        first.list({QStringLiteral("K1")});
        second.add_waybill(QStringLiteral("K2"));
        second.add_waybill(QStringLiteral("K1"));

        QVERIFY(first.issue(msgs));
        msgs.clear();
        msgs.script(answer::yes);
        // Refused although K2 is still free: one shipment billed meanwhile stops the whole
        // invoice. The checks below find no row stamped with number 2 and the counter still at 1.
        QVERIFY(!second.szamla_nyomtatasa());
        QVERIFY(texts(msgs).contains(QStringLiteral("A(z) K1 fuvarlevélhez időközben számla készült (1)! A számla nem készült el.")));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM pickup WHERE invoice_header_id = 2"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM package_history WHERE scan_type = 34"), 1);
        QCOMPARE(f.counter(0).to_int(), 1);
        // The list stays as it was, newest on top, so the user can take K1 out and issue the rest.
        QCOMPARE(numbers(second.munkalista()), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));

        // After the warning of an invoiced shipment, billing it again is the user's choice.
        second.drop_work_list();
        msgs.clear();
        second.add_waybill(QStringLiteral("K1"));
        QVERIFY(texts(msgs).contains(QStringLiteral("A fuvarlevélhez már készült számla az alábbi sorszámmal: 1")));
        msgs.clear();
        msgs.script(answer::yes);
        QVERIFY(second.szamla_nyomtatasa());
        // The stamp moves from invoice 1 to invoice 2; the shipment holds only the latest number.
        QCOMPARE(f.pickup_invoice(w).to_int(), 2);
    }

    // The other line's buyer: its texts, layout and counter; the user's own
    // identity afterwards.
    void a_buyer_of_the_other_line()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        // Each line has its own counter row: 900 on this one gives 901, while the other stays at
        // 0.
        f.conn().execute("UPDATE global_settings SET invoice_id = 900 WHERE zub = 1");
        f.add_shipment(QStringLiteral("Z1"), {{"customer_id", Value(issue_fixture::other_line_buyer)},
                                              {"transportation_cost", money("10000")}});
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f, issue_fixture::other_line_buyer);
        r.list({QStringLiteral("Z1")});
        QVERIFY(r.issue(msgs));
        const Value number(901);
        QCOMPARE(r.rules.kiallitott_szamla.to_int(), 901);
        QCOMPARE(f.counter(0).to_int(), 0);
        QCOMPARE(header_text("registration_name", f, number), QStringLiteral("Pakró Expressz Zrt."));
        QVERIFY(header_text("header_text", f, number).contains(QStringLiteral("Raktár utca 2.")));
        QCOMPARE(header_text("bank", f, number), QStringLiteral("OTP 11700000-11\rK&H 10400000-21"));
        // Cash: 12 700 gross to the nearest 5.
        QCOMPARE(f.scalar("SELECT total FROM invoice_header WHERE invoice_header_id = 901").to_decimal(), dec("12700"));
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE invoice_header_id = 901 AND zub = 1 AND payment_type_id = 1"), 1);
        // The issue puts the other line's texts on the invoice, but the user's own registration
        // name has to be back in the globals afterwards, or the next invoice would carry the wrong
        // one.
        QCOMPARE(services::globals().sregnev1, QStringLiteral("Pakró Futárszolgálat Kft."));
    }

    // A note that the invoice cannot take stops either print before its
    // question, and names the note.
    void a_note_too_long_issues_nothing()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        f.add_shipment(QStringLiteral("M1"));
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        r.list({QStringLiteral("M1")});
        // One character over the limit of 250; the second half of the test uses exactly 250, which
        // has to pass and be stored uncut.
        r.rules.megjegyzes = QString(251, u'm');
        msgs.clear();
        // Called without a scripted Yes, because the refusal has to come before the question.
        QVERIFY(!r.rules.szamla_nyomtatasa());
        QCOMPARE(texts(msgs), QStringList{"A(z) Megjegyzés mező legfeljebb 250 karakter lehet (most 251)!"});
        QCOMPARE(r.rules.elutasitott_mezo, szamlazas_rules::tetel_mezo::megjegyzes);
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header"), 0);
        r.rules.megjegyzes = QString(250, u'm');
        msgs.clear();
        QVERIFY(r.issue(msgs));
        // A successful issue also clears the rejected field that the earlier refusal had set.
        QCOMPARE(r.rules.elutasitott_mezo, szamlazas_rules::tetel_mezo::nincs);
        QCOMPARE(f.scalar("SELECT invoice_note FROM invoice_header").to_text(), QString(250, u'm'));
    }

    // An issue with nothing to bill does nothing.
    void nothing_to_bill_issues_nothing()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        f.add_shipment(QStringLiteral("N1"), {{"transportation_cost", money("0")}});
        test::scripted_messages msgs;
        run r(f);
        // First case: a buyer is taken but nothing is listed.
        QVERIFY(!r.rules.szamla_nyomtatasa());
        r.list({QStringLiteral("N1")});
        // Drops whatever the listing showed, so that the check below sees only the issue. A
        // shipment priced 0 leaves nothing to bill, and that ends the issue silently, before its
        // question.
        msgs.clear();
        QVERIFY(!r.rules.szamla_nyomtatasa());
        QVERIFY(msgs.boxes.empty());
        // Without a buyer the refusal is no longer silent. The counter check that follows covers
        // all three attempts.
        r.rules.forget_buyer();
        QVERIFY(!r.rules.szamla_nyomtatasa());
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Nem választottál még vevőt!")});
        QCOMPARE(f.counter(0).to_int(), 0);
    }

    // Typed items: the checks in order, the newest first, the line amounts, and
    // an invoice that touches no shipment.
    void items_are_checked_in_order_data()
    {
        QTest::addColumn<QStringList>("fields");  // name, SZJ, quantity, unit price
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QStringList{"", "1", "1", "1"} << "A megnevezés nem lehet üres!";
        // This row also has a quantity of 0, and the next one a price of 0 as well. The message
        // shown therefore proves which check comes first.
        QTest::newRow("no SZJ") << QStringList{"Posta", "", "0", "1"} << "Az SZJ szám nem lehet üres!";
        QTest::newRow("no quantity") << QStringList{"Posta", "6411", "0", "0"} << "A mennyiség nem lehet 0!";
        // The quantity of -2 passes its check and the price is the one refused: a negative
        // quantity is allowed, zero is not.
        QTest::newRow("no price") << QStringList{"Posta", "6411", "-2", "0"} << "Az egységár nem lehet 0!";
        // What the invoice's line cannot take (name 50, unit and SZJ 10).
        QTest::newRow("a name too long") << QStringList{QString(51, u'n'), "6411", "1", "1"}
                                         << "A(z) Megnevezés mező legfeljebb 50 karakter lehet (most 51)!";
        // The word has 11 letters but 12 bytes in UTF-8, so the 11 in the message shows that
        // characters are counted.
        QTest::newRow("a unit too long") << QStringList{"Posta", "6411", "1", "1", "darabonként"}
                                         << "A(z) Mért.egys. mező legfeljebb 10 karakter lehet (most 11)!";
        QTest::newRow("an SZJ too long") << QStringList{"Posta", "6411.11.111", "1", "1"}
                                         << "A(z) SZJ szám mező legfeljebb 10 karakter lehet (most 11)!";
    }
    void items_are_checked_in_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        test::scripted_messages msgs;
        run_fixture::set_the_scene();
        // The checks read no table: the facade needs only a connection.
        test::test_database db;
        workstation here(db.conn());
        services::catables &ca = *here.ca;
        szamlazas_rules rules(ca);
        // The rows give name, SZJ, quantity, price and perhaps a unit, while mezok takes name,
        // SZJ, unit, price, quantity; hence the changed order. A row without a unit gets "db".
        rules.mezok = {fields[0], fields[1], fields.value(4, QStringLiteral("db")), fields[3], fields[2]};
        rules.hozzaad();
        QCOMPARE(texts(msgs), QStringList{message});
        // A refused item must not reach the list, whether the list was never made or is there and
        // empty.
        QVERIFY(!rules.tetelek() || rules.tetelek()->visible_rows().empty());
    }

    void an_item_invoice()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        const int w = f.add_shipment(QStringLiteral("T1"));
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        auto add = [&](const char *name, const char *quantity, const char *price, int rate) {
            // The rate is set before the item is added, because it applies to the item that
            // hozzaad takes in.
            r.rules.set_afa_kulcs(rate);
            r.rules.mezok = {QString::fromUtf8(name), QStringLiteral("6411"), QStringLiteral("db"), QString::fromLatin1(price),
                             QString::fromLatin1(quantity)};
            QCOMPARE(r.rules.hozzaad(), szamlazas_rules::tetel_mezo::megnevezes);
        };
        // A work list emptied by hand gives way to the items without a question.
        r.list({QStringLiteral("T1")});
        // Removing the one row leaves an empty work list, not a missing one; the first item then
        // replaces it and munkalista() is null.
        r.rules.remove_row(r.rules.munkalista()->visible_rows().front());
        msgs.clear();
        add("Első", "-2", "1000", 3);
        QVERIFY(msgs.boxes.empty());
        QVERIFY(!r.rules.munkalista());
        add("Második", "1", "100", 1);
        add("Harmadik", "3", "10.50", 3);
        QVERIFY(r.rules.modositoszamla);
        QCOMPARE(r.rules.tetel, 3);
        QCOMPARE(r.rules.afa1, dec("18"));
        // -2 * 1000 * 0.27 = -540 and 3 * 10.50 * 0.27 = 8.505, together -531.495. The running sum
        // keeps its third decimal.
        QCOMPARE(r.rules.afa3, dec("-531.495"));
        // Record numbers start at 0 in the order of entry, so 1 is "Második" although the list
        // shows the newest first.
        r.rules.remove_item(1);  // the second, by its record number
        QCOMPARE(r.rules.tetel, 2);
        add("Negyedik", "1", "200", 4);

        msgs.script(answer::yes);
        // The title given here is stored as invoice_title and printed; an invoice from the work
        // list leaves that column null.
        QVERIFY(r.rules.tetel_szamla_nyomtatasa(QStringLiteral("MÓDOSÍTÓ SZÁMLA")));
        const Value number(1);
        const std::vector<line> lines = lines_of(f, number);
        QCOMPARE(lines.size(), size_t(3));
        // The newest item comes first, and the removed one leaves no gap.
        QCOMPARE(lines[0].name, QStringLiteral("Negyedik"));
        QCOMPARE(lines[1].name, QStringLiteral("Harmadik"));
        QCOMPARE(lines[1].vat.to_decimal(), dec("8.51"));  // 8.505
        QCOMPARE(lines[1].gross.to_decimal(), dec("40.01"));
        QCOMPARE(lines[2].name, QStringLiteral("Első"));
        QCOMPARE(lines[2].gid, QStringLiteral("6411"));
        QCOMPARE(lines[2].amount.to_decimal(), dec("-2"));
        QCOMPARE(lines[2].net.to_decimal(), dec("-2000"));
        QCOMPARE(lines[2].vat.to_decimal(), dec("-540"));
        QCOMPARE(lines[2].gross.to_decimal(), dec("-2540"));
        QCOMPARE(lines[2].vat_category.to_int(), 27);
        QCOMPARE(lines[0].vat_category.to_int(), 0);
        QVERIFY(lines[2].pickup_id.is_null());
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE special_invoice = 1 AND invoice_title = 'MÓDOSÍTÓ SZÁMLA'"), 1);
        // 200 + 31.50 - 2000 = -1768.50; the removed item's 100 is not in it.
        QCOMPARE(f.scalar("SELECT net_sum FROM invoice_header").to_decimal(), dec("-1768.50"));
        // The header rounds the running sum, -531.495 to -531.50. Adding the rounded lines, -540 +
        // 8.51, would give -531.49.
        QCOMPARE(f.scalar("SELECT vat_category_3_value FROM invoice_header").to_decimal(), dec("-531.50"));
        // The 18 of the removed item has to leave its rate's sum again.
        QCOMPARE(f.scalar("SELECT vat_category_1_value FROM invoice_header").to_decimal(), dec("0"));
        QVERIFY(!r.rules.tetelek());
        // T1 was listed and taken off before the items came, so it must stay unbilled, null or 0.
        QVERIFY(f.pickup_invoice(w).is_null() || f.pickup_invoice(w).to_int() == 0);
        QCOMPARE(f.count("SELECT count(*) FROM package_history"), 0);
        QVERIFY(!f.scalar("SELECT last_invoice_date FROM customer WHERE customer_id = 7").is_null());
        QCOMPARE(printed.documents.size(), size_t(2));
        QVERIFY(all_texts(printed.documents.front()).contains(QStringLiteral("MÓDOSÍTÓ SZÁMLA")));
    }

    // Two issues in one second on one clock: both stand, numbered one after the other.
    void two_issues_in_one_second()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        f.add_shipment(QStringLiteral("S1"));
        f.add_shipment(QStringLiteral("S2"));
        test::scripted_messages msgs;
        test::recording_report_output printed;
        run r(f);
        for (const char *n : {"S1", "S2"}) {
            // A new list can start at once, because the issue before it dropped the old one.
            r.list({QString::fromLatin1(n)});
            QVERIFY(r.issue(msgs));
        }
        // The clock does not move, so both headers get the same pickup_id, 20240304100000. That
        // value therefore cannot serve as a unique key; the invoice number tells the two apart.
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE pickup_id = 20240304100000 "
                         "AND invoice_header_id IN (1, 2)"),
                 2);
    }

    // Eight workstations, each with its own clock, issue side by side.
    void eight_workstations_issue_side_by_side()
    {
        PAKRO_NEED_DATABASE();
        issue_fixture f;
        if (f.conn().kind() != db::backend::postgres)
            QSKIP("the workstations' race needs the shared server");
        constexpr int stations = 8, each = 25;
        std::vector<int> shipments;
        // All 200 shipments are made before the first thread starts, so the threads only read this
        // vector.
        for (int i = 0; i < stations * each; ++i)
            shipments.push_back(f.add_shipment(QStringLiteral("R%1").arg(i)));
        quiet_messages quiet;
        std::vector<std::thread> threads;
        // One counter for each station, written by its own thread alone. The threads make no QTest
        // checks themselves; the main thread compares the counts once they are done.
        std::vector<int> issued(stations, 0);
        for (int s = 0; s < stations; ++s) {
            threads.emplace_back([&, s, conn = f.db.connect()] {
                workstation ws(*conn);
                for (int k = 0; k < each; ++k) {
                    // Each station has a block of its own, station 0 the indexes 0 to 24 and
                    // station 1 those from 25 to 49, so no two bill the same shipment and the race
                    // is for the invoice number alone.
                    const int pickup_id = shipments[static_cast<size_t>(s * each + k)];
                    invoicing::uj_szamla sz;
                    sz.customer_id = Value(run_fixture::buyer);
                    sz.customer_name = QStringLiteral("Hétpróba Kft.");
                    // The minute is the station's number and the second is 0 or 1 by turns, so the
                    // 25 invoices of a station share two moments, 13 on the first and 12 on the
                    // second.
                    sz.moment = at(3, 4, 10, s, k % 2);  // two issues in each second of a clock
                    sz.actual_date = sz.payment_deadline = sz.moment.date();
                    // Net and gross are both 2000, equal to the single line below, so the header
                    // agrees with its lines without any VAT.
                    sz.net_sum = sz.brutto = dec("2000");
                    invoicing::szamla_sor l;
                    l.name = Value(QStringLiteral("közúti áruszállítás"));
                    l.net_price = l.gross_price = Value(dec("2000"));
                    l.pickup_id = Value(pickup_id);
                    sz.lines.push_back(l);
                    sz.stamps.push_back({Value(pickup_id), QString(), Value(), false});
                    if (invoicing::szamla_keszites(*ws.ca, sz).ok)
                        ++issued[static_cast<size_t>(s)];
                    ws.ca->close_tables();
                }
            });
        }
        // Joined before the checks, since the threads still use the local vectors and the fixture
        // by reference.
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(quiet.texts, QStringList());
        QCOMPARE(issued, std::vector<int>(stations, each));
        // 200 different numbers with 1 as the smallest and 200 as the largest leave room for
        // neither a gap nor a duplicate, and the counter has to end on the last of them.
        QCOMPARE(f.count("SELECT count(DISTINCT invoice_header_id) FROM invoice_header"), stations * each);
        QCOMPARE(f.count("SELECT min(invoice_header_id) FROM invoice_header"), 1);
        QCOMPARE(f.count("SELECT max(invoice_header_id) FROM invoice_header"), stations * each);
        QCOMPARE(f.counter(0).to_int(), stations * each);
        QCOMPARE(f.counter(1).to_int(), 0);
        // Every header whole: its line, and its shipment stamped with it.
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header h WHERE (SELECT count(*) FROM invoice_detail d "
                         "WHERE d.invoice_header_id = h.invoice_header_id) = 1 AND (SELECT count(*) FROM pickup p "
                         "WHERE p.invoice_header_id = h.invoice_header_id) = 1"),
                 stations * each);
    }
};

QTEST_MAIN(test_szamla_keszites)
#include "test_szamla_keszites.moc"
