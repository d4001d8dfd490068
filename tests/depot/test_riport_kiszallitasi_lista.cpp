/*
 * Drives a courier's daily delivery list against a real database, from loading the run through
 * merging, printing and dispatch rows to the xlsx export and parcel staging. The database tests
 * seed a day through the delivery_day fixture, then either call prepare, merge and print or stage
 * one by one to look at the cursors in between, or call run for the whole chain. Message boxes and
 * printed documents land in recorders, which have to exist before the run whose output they
 * collect. Several tests depend on the order rows are seeded in, on a cursor's current row, or on
 * a transaction held open across threads.
 */
#include "app/screens.h"
#include "core/consolidation_key.h"
#include "depot/delivery_list_fixture.h"
#include "platform/report/layout.h"
#include "platform/report/pdf.h"
#include "platform/spreadsheet.h"
#include "platform/test_report_tools.h"
#include "server/procedures/register.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "support/xlsx_header_row.h"

#include "db/procedures.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace delivery_test;
using riport = depot::riport_kiszallitasi_lista;

namespace {

// The text of a printed document as pdftotext reads it from its PDF.
QString printed_text(const platform::report::document &d, const QString &folder)
{
    // The name is fixed, so a second call with the same folder works on the same file; a caller
    // that needs two texts at once needs two folders.
    const QString pdf = QDir(folder).filePath(QStringLiteral("lista.pdf"));
    platform::report::write_pdf(d, pdf);
    QString all;
    // pdf_pages gives a count and pdf_text takes page numbers from 1, unlike page_texts below,
    // which takes them from 0.
    for (int page = 1; page <= test::pdf_pages(pdf); ++page)
        all += test::pdf_text(pdf, page);
    return all;
}

// Collects the placed texts page by page without going through a PDF. The result is a list, so
// contains() on it asks for a whole text: "F1" does not match a longer text that merely has F1 in
// it, while contains() on printed_text's string matches any part.
QStringList texts_of(const platform::report::document &d)
{
    QStringList out;
    for (int p = 0; p < static_cast<int>(d.pages.size()); ++p)
        out << test::page_texts(d, p);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test itself: it fills the table for the slot of the same name, which then runs once per
// row and reads its values with QFETCH.
class test_riport_kiszallitasi_lista : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Five seeded shipments must come out as three merged stops, while the dispatch rows stay per
    // shipment and leave out the pickup.
    void shipments_to_one_stop_merge_and_delivery_stops_get_dispatch_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        const int to = f.consignee(QStringLiteral("Béla Bolt"));
        // A201 goes in before A200 on purpose: the merged stop must still take its number and the
        // order of its texts from A200. Decimal(2250, 3) is 2.250, the digits followed by the
        // scale.
        f.shipment("A201", to, {{"shipment_packs", Value(2)}, {"shipment_weight", Value(Decimal(2250, 3))}, {"registration_number", Value("R8")}});
        f.shipment("A200", to, {{"shipment_packs", Value(1)}, {"shipment_weight", Value(Decimal(1500, 3))}, {"registration_number", Value(" R7 ")}});
        // another pickup date: a stop of its own
        f.shipment("A300", to, {{"pickup_date", Value(at(5, 9))}, {"shipment_packs", Value(1)}});
        // a pickup at the consignee (the return leg of an exchange) with a delivery of the same key
        f.shipment("B100", to, {{"pickup_date", Value(at(6, 9))}, {"shipment_packs", Value(1)}});
        f.pickup_stop("B101", to, at(6, 9), {{"shipment_packs", Value(4)}, {"delivery_replacement_reverse_shipment_date", Value(at(6))}});

        riport program = f.program();
        auto tmp = program.prepare(f.args());
        QVERIFY(tmp);
        // Prepare does not merge, so the two shipments for one address and the delivery and pickup
        // pair are still separate rows here.
        QCOMPARE(tmp->count(), 5);
        QCOMPARE(column(*tmp, "felvet"), (QStringList{"Leadás", "Leadás", "Leadás", "Leadás", "Felvétel"}));
        // Prepare downloads through the shared session cursor cdelivery and must close it again,
        // or a later caller would find this run under that name.
        QVERIFY(!f.session.find(QStringLiteral("cdelivery")));
        tmp->go_top();
        // The key holds the address, the pickup time, and the service and parcel kind. A300
        // differs from A200 in the pickup time, the 5th instead of the 4th, and that alone keeps
        // it out of the merged stop.
        QCOMPARE(tmp->get("konsz_hash").as_text(),
                 core::address_consolidation_key("88", QString::fromUtf8("1117, Budapest, Fehérvári út 10."), "2024.03.04 09:00",
                                                 QString::fromUtf8("Normál"), "Csomag"));
        auto merged = riport::merge(*tmp);
        // The stops are A200 with A201, A300 alone, and B100 with B101. The last pair shows that
        // the key ignores whether a row is a delivery or a pickup.
        QCOMPARE(merged->count(), 3);
        QCOMPARE(merged->schema().size(), 54);
        QStringList fl = column(*merged, "fl");
        // Sorting removes the merged order from this check; the order of the list has its own test
        // further down.
        fl.sort();
        QCOMPARE(fl, (QStringList{"*A200* *A201*", "*A300*", "*B100* *B101*"}));
        // The values below are checked just for the row that matches. The comparison of fl above
        // has already proved that this row exists, so the loop cannot pass by finding nothing.
        for (merged->go_top(); !merged->eof(); merged->skip()) {
            if (merged->get("fl").as_text() != QStringLiteral("*A200* *A201*"))
                continue;
            QCOMPARE(merged->get("tracking_number"), Value("A200"));
            // Sums over the two shipments: packs 1 + 2 = 3, weight 1.500 + 2.250 = 3.750, which
            // equals Decimal(375, 2).
            QCOMPARE(merged->get("shipment_packs").to_int(), 3);
            QCOMPARE(merged->get("shipment_weight").to_decimal(), Decimal(375, 2));
            // The seeded " R7 " loses its blanks before joining, and the parts follow the tracking
            // numbers, not the order of insertion.
            QCOMPARE(merged->get("registration_number").as_text(), QStringLiteral("R7, R8"));
            QCOMPARE(merged->get("cim").as_text(), QString::fromUtf8("1117, Budapest, Fehérvári út 10."));
            QCOMPARE(merged->get("telefonszam").as_text(), QStringLiteral("1/222, 30/222"));
            QCOMPARE(merged->get("felado").as_text(), QStringLiteral("Alfa Kft."));
            QCOMPARE(merged->get("pickup_date"), Value(QDate(2024, 3, 4)));
            // Counts the stop, not its shipments: two were merged here and the value is still 1. A
            // separator row has 0.
            QCOMPARE(merged->get("konsz_count").to_int(), 1);
        }

        // Created after the direct prepare and merge calls, so it holds what run prints and
        // nothing else.
        test::recording_report_output printed;
        program.run(f.text_day(), Value(delivery_day::courier));
        // B101 is missing because it is a pickup. A200 and A201 have a row each although they
        // print as one stop.
        QCOMPARE(f.dispatches(), (QStringList{"A200:1", "A201:1", "A300:1", "B100:1"}));
        QCOMPARE(printed.documents.size(), size_t(3));
        QVERIFY(std::all_of(printed.modes.begin(), printed.modes.end(),
                            [](auto mode) { return mode == platform::report::print_mode::preview; }));
        // Reads the text back from a written PDF, so accented letters have to survive the font
        // encoding as well. B101 is expected on the list even though it got no dispatch row.
        const QString list = printed_text(printed.documents[0], f.home.path());
        for (const char *t : {"Kiszállítási lista", "Kiss Péter", "2024.03.06", "Béla Bolt", "1117, Budapest, Fehérvári út 10.", "R7, R8", "A200",
                              "A201", "B101"})
            QVERIFY2(list.contains(QString::fromUtf8(t)), t);
        // Run has to leave the global report title and the session as it found them, since both
        // outlive the program.
        QVERIFY(services::globals().RiportCim.isEmpty());
        QVERIFY(m.boxes.empty());
        QVERIFY(!f.session.find(QStringLiteral("cdelivery")));
    }

    // The run loads only the columns the program relies on, yet its work
    // cursor and its merged list hold the same rows with the same values in
    // the same order as from the whole run, on a day of a few hundred stops.
    void the_narrow_run_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        const Value shipper = Value(f.insert("shipper", {{"customer_id", Value(delivery_day::customer)}, {"name", Value("Raktár Bt")},
                                                         {"postal_code", Value(2040)}, {"city", Value("Budaörs")},
                                                         {"street", Value("Ipari út 2.")}, {"phone", Value("23/444")}},
                                             "shipper_id"));
        std::vector<int> to;
        // Every thirteenth consignee has no postal code, and the others get distinct ones from
        // 1000 to 1119, because 7 and 120 share no factor. For i = 20 it is 1000 + 140 % 120 =
        // 1020.
        for (int i = 0; i < 60; ++i)
            to.push_back(f.consignee(QStringLiteral("Címzett %1").arg(i), i % 13 == 0 ? Value() : Value(1000 + (i * 7) % 120)));
        for (int i = 0; i < 300; ++i) {
            // 89 and 300 share no factor, so this yields 300 different numbers, N5000 to N5299, in
            // scrambled order: i = 1 gives N5089 and i = 4 gives 356 % 300, so N5056. Insertion
            // order therefore says nothing about the expected order.
            const QByteArray number = QByteArray("N") + QByteArray::number(5000 + (i * 89) % 300);
            // The flags repeat at different periods so that many combinations turn up. The amount
            // is non-zero exactly where its flag is set: i = 3 gives 2500.03 with the flag, i = 4
            // gives zero without it.
            columns more = {{"shipment_packs", Value(1 + i % 4)},
                            {"shipment_weight", Value(Decimal(1000 + i * 37, 3))},
                            {"shipment_pay_at_delivery_amount", Value(Decimal(i % 3 ? 0 : 250000 + i, 2))},
                            {"delivery_pay_at_delivery", Value(i % 3 == 0 ? 1 : 0)},
                            {"delivery_return", Value(i % 10 == 0 ? 1 : 0)},
                            {"delivery_live_return", Value(i % 17 == 0 ? 1 : 0)},
                            {"expense_incuring_consignee", Value(i % 4 == 0 ? 1 : 0)},
                            {"invoice_header_id", i % 8 == 0 ? Value(4711) : Value()},
                            {"transportation_cost", Value(Decimal(1000 + i, 0))},
                            {"registration_number", Value(QStringLiteral("R%1").arg(i))},
                            {"note", Value(QStringLiteral("megjegyzés %1").arg(i))}};
            if (i % 5 == 0)
                more.push_back({"shipper_id", shipper});
            if (i % 9 == 0)
                more.push_back({"shipment_type_id", Value(3)});
            // Every seventh stop is a pickup with an hour between 8 and 15. The index i % 60 hands
            // five shipments to each consignee, which gives merge something to join.
            if (i % 7 == 0)
                f.pickup_stop(number.constData(), to[static_cast<size_t>(i % 60)], at(6, 8 + i % 8), more);
            else
                f.shipment(number.constData(), to[static_cast<size_t>(i % 60)], more);
        }
        riport program = f.program();
        // An empty column list asks for the whole run; leaving the argument out, as on the next
        // call, gives the program's own narrow selection.
        auto wide = program.prepare(f.args(), {});
        auto narrow = program.prepare(f.args());
        QVERIFY(wide && narrow);
        QCOMPARE(narrow->schema().size(), wide->schema().size());
        // Proves that the second cursor really is narrow. If it had loaded everything, the
        // comparison below would hold without testing anything. The schema keeps its full size
        // either way.
        QVERIFY(!narrow->column_loaded(narrow->column_index(QStringLiteral("consignee_fax"))));
        // Compares row by row in visible order and over the whole schema, so the columns the
        // narrow run left out are read too and must give the same values. The least argument stops
        // two empty or short cursors from passing as equal.
        auto same = [](core::Cursor &a, core::Cursor &b, int least) {
            QCOMPARE(b.count(), a.count());
            QVERIFY(a.count() >= least);
            const std::vector<int> ra = a.visible_rows(), rb = b.visible_rows();
            for (size_t i = 0; i < ra.size(); ++i)
                for (int c = 0; c < a.schema().size(); ++c)
                    QVERIFY2(a.value(ra[i], c) == b.value(rb[i], c), qPrintable(a.schema().at(c).name));
        };
        // A failed QVERIFY or QCOMPARE inside the lambda returns from the lambda alone, so the
        // test has to ask for the failure itself before going on.
        same(*wide, *narrow, 300);
        if (QTest::currentTestFailed())
            return;
        // Shipments of one consignee share a postal code and some have none, so this order is full
        // of ties. Both cursors must settle them alike, and merge below works from this order.
        wide->set_order(QStringLiteral("irsz"));
        narrow->set_order(QStringLiteral("irsz"));
        same(*wide, *narrow, 300);
        if (QTest::currentTestFailed())
            return;
        auto merged_wide = riport::merge(*wide);
        auto merged_narrow = riport::merge(*narrow);
        same(*merged_wide, *merged_narrow, 100);
        QVERIFY(m.boxes.empty());
    }

    // A column the run does not load is there for the current stop, in the
    // downloaded run and in the work cursor, and follows a row change.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        delivery_day f;
        f.shipment("F1", f.consignee(QStringLiteral("Első")), {{"shipment_value", Value(Decimal(111100, 2))}});
        f.shipment("F2", f.consignee(QStringLiteral("Második")), {{"shipment_value", Value(Decimal(222200, 2))}});
        // Opens the download directly, with the same columns the program asks for, to look at the
        // session cursor that prepare would close before returning.
        f.ca->open_delivery(f.text_day(), Value(delivery_day::courier), riport::run_columns());
        core::Cursor *run = f.session.find(QStringLiteral("cdelivery"));
        QVERIFY(run);
        // Without this check the reads below could be served from a loaded column and would not
        // show that a missing one is fetched.
        QVERIFY(!run->column_loaded(run->column_index(QStringLiteral("shipment_value"))));
        // Goes to F2 first and then back to F1, so a detail value kept from the previous row would
        // show up as 222200 where 111100 hundredths is expected.
        QVERIFY(run->seek(Value("F2")));
        QCOMPARE(run->get(QStringLiteral("shipment_value")).to_decimal(), Decimal(222200, 2));
        QVERIFY(run->seek(Value("F1")));
        QCOMPARE(run->get(QStringLiteral("shipment_value")).to_decimal(), Decimal(111100, 2));
        // Closed by hand because it was opened by hand; prepare below then starts from a session
        // without a cdelivery of its own.
        f.ca->close_delivery();

        auto tmp = f.program().prepare(f.args());
        QVERIFY(tmp);
        // The work cursor passes the gap on instead of filling it: the value is looked up when the
        // row is read, here after go_top and again after skip.
        QVERIFY(!tmp->column_loaded(tmp->column_index(QStringLiteral("shipment_value"))));
        tmp->go_top();
        QCOMPARE(tmp->get(QStringLiteral("tracking_number")), Value("F1"));
        QCOMPARE(tmp->get(QStringLiteral("shipment_value")).to_decimal(), Decimal(111100, 2));
        tmp->skip();
        QCOMPARE(tmp->get(QStringLiteral("shipment_value")).to_decimal(), Decimal(222200, 2));
        QCOMPARE(tmp->get(QStringLiteral("nev")).to_text(), QString::fromUtf8("Második"));
    }

    // A fresh workstation has no reports/ of its own: the shipped layouts print,
    // a firm's copy in the working folder wins, and a layout found nowhere is a
    // box naming it while the run says it did not print.
    void layouts_come_from_the_working_folder_else_from_the_program()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        f.shipment("A200", f.consignee(QStringLiteral("Béla Bolt")), {{"shipment_packs", Value(1)}});
        // Works on copies of the three layouts, since a later step takes one away and the source
        // tree must stay as it is.
        QTemporaryDir shipped;
        for (const char *name : {"kiszallitasi_lista", "atveteli_elismerveny_kiszallitasihoz", "raklap_elismerveny_kiszallitasihoz"})
            QVERIFY(QFile::copy(QStringLiteral(PAKRO_SOURCE_DIR "/reports/%1.json").arg(QLatin1String(name)),
                                shipped.filePath(QStringLiteral("%1.json").arg(QLatin1String(name)))));
        platform::report::set_shipped_layout_folders({shipped.path()});
        // The folder list is global to the process, so it has to be reset even when a failed check
        // returns early. Being declared after shipped, this object is destroyed first, and the
        // list is emptied before the temporary folder goes.
        struct forget {
            ~forget() { platform::report::set_shipped_layout_folders({}); }
        } forget_folders;
        const QString reports = QDir(f.home.path()).filePath(QStringLiteral("reports"));

        {
            test::recording_report_output printed;
            // Built by hand to pass a reports folder of the test's choosing, one into which
            // nothing has been saved yet.
            riport program(*f.ca, nullptr, reports);
            auto tmp = program.prepare(f.args());
            QVERIFY(tmp);
            QVERIFY(program.print(*riport::merge(*tmp)));
            QCOMPARE(printed.documents.size(), size_t(3));
            QVERIFY(texts_of(printed.documents[0]).contains(QStringLiteral("Kiszállítási lista")));
            QVERIFY(m.boxes.empty());
        }
        {
            auto own = platform::report::load_layout(shipped.filePath(QStringLiteral("kiszallitasi_lista.json")));
            // The changed name ends up on the printed document, which tells the firm's copy from
            // the shipped one although their file names are equal.
            own.name = QStringLiteral("sajat_lista");
            platform::report::save_layout(own, QDir(reports).filePath(QStringLiteral("kiszallitasi_lista.json")));
            test::recording_report_output printed;
            riport program(*f.ca, nullptr, reports);
            auto tmp = program.prepare(f.args());
            QVERIFY(program.print(*riport::merge(*tmp)));
            QCOMPARE(printed.documents.size(), size_t(3));
            QCOMPARE(printed.documents[0].name, QStringLiteral("sajat_lista"));
            // The search goes layout by layout: the folder now holds one file, and the other
            // layouts still come from the shipped set.
            QCOMPARE(printed.documents[1].name, QStringLiteral("atveteli_elismerveny_kiszallitasihoz"));
        }
        {
            // The working folder holds just the delivery list, so after this rename the
            // acknowledgement exists in neither place.
            QVERIFY(QFile::rename(shipped.filePath(QStringLiteral("atveteli_elismerveny_kiszallitasihoz.json")),
                                  shipped.filePath(QStringLiteral("atnevezett.json"))));
            test::recording_report_output printed;
            riport program(*f.ca, nullptr, reports);
            auto tmp = program.prepare(f.args());
            QVERIFY(!program.print(*riport::merge(*tmp)));
            // A missing layout does not stop the rest: the list and the pallet sheet still print,
            // one box appears, and print returns false.
            QCOMPARE(printed.documents.size(), size_t(2));
            QCOMPARE(m.boxes.size(), size_t(1));
            QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
            QVERIFY2(m.boxes[0].text.contains(QStringLiteral("„atveteli_elismerveny_kiszallitasihoz”")), qPrintable(m.boxes[0].text));
            QVERIFY2(m.boxes[0].text.contains(QStringLiteral("nem található")), qPrintable(m.boxes[0].text));
        }
    }

    // Checks which amounts survive the merge and which stops reach the second and third document
    // because of them.
    void fees_are_gross_and_the_acknowledgement_takes_money_stops()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        // The common base of three stops that differ in one thing each: F1 has an invoice header,
        // F2 has none, F3 has an amount to collect on delivery.
        const columns paid = {{"expense_incuring_consignee", Value(1)}, {"transportation_cost", Value(Decimal(50, 0))}};
        f.shipment("F1", f.consignee("Számlás"), delivery_day::with(paid, {{"invoice_header_id", Value(5)}}));
        f.shipment("F2", f.consignee("Számlátlan"), paid);
        f.shipment("F3", f.consignee("Utánvétes"), delivery_day::with(paid, {{"shipment_pay_at_delivery_amount", Value(Decimal(1000, 0))},
                                                                            {"delivery_pay_at_delivery", Value(1)}}));
        // merged: the amount without its flag drops out of the stop's total
        const int both = f.consignee("Kettős");
        f.shipment("G1", both, {{"shipment_pay_at_delivery_amount", Value(Decimal(700, 0))}, {"delivery_pay_at_delivery", Value(1)}});
        f.shipment("G2", both, {{"shipment_pay_at_delivery_amount", Value(Decimal(300, 0))}});
        f.shipment("P1", f.consignee("Raklapos"), {{"delivery_pallet_replacement", Value(1)}, {"shipment_packs", Value(2)}});

        riport program = f.program();
        auto tmp = program.prepare(f.args());
        auto merged = riport::merge(*tmp);
        QMap<QString, Decimal> fee, cash;
        // The maps are keyed by the merged row's tracking number, which is the first number of the
        // stop; G1 and G2 are therefore found under G1.
        for (merged->go_top(); !merged->eof(); merged->skip()) {
            const QString n = merged->get("tracking_number").as_text();
            fee[n] = merged->get("transportation_cost").to_decimal();
            cash[n] = merged->get("shipment_pay_at_delivery_amount").to_decimal();
        }
        // A net cost of 50 becomes 64 gross on the invoiced stop. F2 has the same cost and the
        // same payer but no invoice header, and its fee is zero.
        QCOMPARE(fee["F1"], Decimal(64, 0));
        QCOMPARE(fee["F2"], Decimal());
        // 700 and not 1000, because the 300 of G2 has no pay-at-delivery flag.
        QCOMPARE(cash["G1"], Decimal(700, 0));

        test::recording_report_output printed;
        program.run(f.text_day(), Value(delivery_day::courier));
        QCOMPARE(printed.documents.size(), size_t(3));
        // The second document takes stops where money changes hands: F1 for its fee, F3 and G1 for
        // their amounts. F2 has nothing to pay and P1 just exchanges pallets, so both stay off it.
        const QStringList ack = texts_of(printed.documents[1]);
        QVERIFY(ack.contains("F1"));
        QVERIFY(!ack.contains("F2"));
        QVERIFY(ack.contains("F3"));
        QVERIFY(ack.contains("G1"));
        QVERIFY(!ack.contains("P1"));
        // The third document goes by the pallet exchange flag, not by money, so P1 is on it and F1
        // is not.
        const QStringList pallets = texts_of(printed.documents[2]);
        QVERIFY(pallets.contains("P1"));
        QVERIFY(!pallets.contains("F1"));
        QVERIFY(m.boxes.empty());
    }

    void list_order_puts_live_returns_first_and_separators_after_return_goods()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        f.shipment("L1", f.consignee("Budai", Value(1011)));
        f.shipment("L2", f.consignee("Nincs irányítószám", Value()));
        f.shipment("L3", f.consignee("Győri", Value(9400), "Sopron"), {{"delivery_live_return", Value(1)}, {"delivery_return", Value(1)}});
        f.shipment("L4", f.consignee("Áruvissza", Value(1011), "Budapest", "Corvin tér 1."), {{"delivery_return", Value(1)}});
        auto tmp = f.program().prepare(f.args());
        QCOMPARE(column(*tmp, "nev").size(), 4);
        // Merge reads the work cursor in its current order, so the order has to be set before the
        // call. L3 leads as a live return despite its 9400, then L2 without a postal code, then
        // the two stops at 1011.
        tmp->set_order("irsz");
        QCOMPARE(column(*tmp, "tracking_number"), (QStringList{"L3", "L2", "L4", "L1"}));
        auto merged = riport::merge(*tmp);
        // Four stops give six rows: L3 and L4 have return goods, and a separator with ures set
        // follows each of them.
        QCOMPARE(column(*merged, "nev"), (QStringList{"Győri", "Győri", "Nincs irányítószám", "Áruvissza", "Áruvissza", "Budai"}));
        QCOMPARE(column(*merged, "ures"), (QStringList{"0", "1", "0", "0", "1", "0"}));
        // The missing postal code of L2 arrives as 0, which also explains its place ahead of 1011.
        QCOMPARE(column(*merged, "irsz"), (QStringList{"9400", "9400", "0", "1011", "1011", "1011"}));
        merged->go_top();
        // The second row is the separator behind L3. It repeats the stop's name, postal code and
        // live return flag, but has no tracking number, an empty fl and a count of 0, so it adds
        // nothing to the number of stops.
        merged->skip();
        QCOMPARE(merged->get("delivery_live_return"), Value(true));
        QCOMPARE(merged->get("konsz_count").to_int(), 0);
        QCOMPARE(merged->get("fl").as_text(), QString());
        QVERIFY(merged->get("tracking_number").is_null());
    }

    // The four combinations of stop kind and leg. The name and address are those of the party
    // visited: the consignee for a plain delivery or a return-leg pickup, the customer for the
    // other two. The felado column is the customer except on a return-leg delivery, where the
    // goods come from the consignee.
    void computed_columns_follow_the_stop_kind_data()
    {
        QTest::addColumn<bool>("pickup");
        QTest::addColumn<bool>("return_leg");
        QTest::addColumn<QString>("nev");
        QTest::addColumn<QString>("felado");
        QTest::addColumn<QString>("cim");
        QTest::newRow("delivery") << false << false << "Címzett" << "Alfa Kft." << "6720, Szeged, Kárász utca 5.";
        QTest::newRow("delivery on the return leg") << false << true << "Alfa Kft." << "Címzett" << "1111, Budapest, Fő utca 1.";
        QTest::newRow("pickup") << true << false << "Alfa Kft." << "Alfa Kft." << "1111, Budapest, Fő utca 1.";
        QTest::newRow("pickup on the return leg") << true << true << "Címzett" << "Alfa Kft." << "6720, Szeged, Kárász utca 5.";
    }
    void computed_columns_follow_the_stop_kind()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, pickup);
        QFETCH(bool, return_leg);
        QFETCH(QString, nev);
        QFETCH(QString, felado);
        QFETCH(QString, cim);
        test::scripted_messages m;
        delivery_day f;
        const int to = f.consignee("Címzett", Value(6720), "Szeged", "Kárász utca 5.");
        // The ban on picking up return goods is a setting of the customer, not of the shipment,
        // yet it must lead the remark of the stop.
        f.conn().execute("UPDATE customer SET visszaru_felveteli_tiltas = 1 WHERE customer_id = ?", {Value(delivery_day::customer)});
        // A reverse shipment date marks the return leg, and null means the outward one. The blanks
        // around the note are there to be trimmed.
        const columns more = {{"shipment_type_id", Value(3)}, {"shipment_packs", Value(2)}, {"note", Value("  hátsó kapu ")},
                              {"delivery_replacement_reverse_shipment_date", return_leg ? Value(at(5)) : Value()}};
        if (pickup)
            f.pickup_stop("S1", to, at(6, 10), more);
        else
            f.shipment("S1", to, more);
        auto tmp = f.program().prepare(f.args());
        QVERIFY(tmp);
        // No go_top here: prepare has to hand the cursor over standing on a row, and this day has
        // just one.
        QCOMPARE(tmp->get("nev").as_text(), nev);
        QCOMPARE(tmp->get("felado").as_text(), felado);
        QCOMPARE(tmp->get("cim").as_text(), cim);
        // The postal code also stands at the head of the full address, so its first four
        // characters serve as the expected value, 6720 or 1111.
        QCOMPARE(tmp->get("cim_irsz").as_text(), cim.left(4));
        // Three parts in a fixed order: the customer's ban, the pack text for this shipment type
        // with the count of 2, and the trimmed note.
        QCOMPARE(tmp->get("megj").as_text(), QString::fromUtf8("VISSZÁRU FELVÉTEL TILTOTT! 2 raklap x ? csomag, hátsó kapu"));
        QCOMPARE(tmp->get("felvet").as_text(), pickup ? QStringLiteral("Felvétel") : QStringLiteral("Leadás"));
    }

    void printing_again_replaces_the_days_dispatch_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::recording_report_output printed;
        delivery_day f;
        const int to = f.consignee("Béla Bolt");
        const int one = f.shipment("D1", to);
        f.shipment("D2", f.consignee("Másik"));
        // another day and another courier keep theirs
        f.conn().execute("INSERT INTO dispatch (pickup_id, dispatch_date, dispatch_type, courier_id) VALUES (?, ?, 1, ?), (?, ?, 1, ?)",
                         {Value(one), Value(at(5)), Value(delivery_day::courier), Value(one), Value(at(6)), Value(8)});
        // another caller's list of another day, left open, does not stand in for this one
        f.ca->open_delivery(Value("2024-03-05"), Value(delivery_day::courier));
        f.program().run(f.text_day(), Value(delivery_day::courier));
        f.program().run(f.text_day(), Value(delivery_day::courier));
        // D1 appears twice because dispatches() is not limited to the day: once from the 5th and
        // once from this run. D2 appears once after two runs, so the second replaced the rows of
        // the first.
        QCOMPARE(f.dispatches(), (QStringList{"D1:1", "D1:1", "D2:1"}));  // the 5th's row stays
        // D2 now belongs to courier 8. The next run deletes the first courier's rows for the day
        // and writes D1 back, and D2 drops out of his list.
        f.conn().execute("UPDATE pickup SET prepared_for_delivery_courier_id = 8 WHERE tracking_number = 'D2'");
        f.program().run(f.text_day(), Value(delivery_day::courier));
        QCOMPARE(f.dispatches(), (QStringList{"D1:1", "D1:1"}));
        // Still the seeded row alone: handing D2 over writes no dispatch row for courier 8 until
        // his own list is printed.
        QCOMPARE(f.dispatches(8), (QStringList{"D1:1"}));
        // Three runs with three documents each.
        QCOMPARE(printed.documents.size(), size_t(9));

        // a courier without stops: no layout, no message, his rows stay
        f.insert("courier", {{"courier_id", Value(10)}, {"name", Value("Üres")}, {"active", Value(1)}}, "courier_id");
        f.conn().execute("INSERT INTO dispatch (pickup_id, dispatch_date, dispatch_type, courier_id) VALUES (?, ?, 1, 10)",
                         {Value(one), Value(at(6))});
        m.clear();
        f.program().run(f.text_day(), Value(10));
        // With no stops the run ends before the delete, otherwise this row would be gone.
        QCOMPARE(f.dispatches(10), (QStringList{"D1:1"}));
        QCOMPARE(printed.documents.size(), size_t(9));
        QVERIFY(m.boxes.empty());
        QVERIFY(!f.session.find(QStringLiteral("cdelivery")));
    }

    // Deleting the old rows and writing the new ones must be one transaction, completed before
    // anything prints; a refusal in the middle has to bring the old rows back.
    void a_refused_dispatch_row_keeps_the_old_rows_and_prints_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::recording_report_output printed;
        delivery_day f;
        f.shipment("E1", f.consignee("Egy"));
        f.shipment("E2", f.consignee("Kettő"));
        f.shipment("E3", f.consignee("Három"));
        f.program().run(f.text_day(), Value(delivery_day::courier));
        QCOMPARE(f.dispatches().size(), 3);
        // Drops the three documents of the first run, so that what is found later can come from
        // the refused run alone.
        printed.documents.clear();
        // Takes E3 off this courier's day. A successful second run would leave E1 and E2, so
        // finding E3 afterwards proves that the delete was undone.
        f.conn().execute("UPDATE pickup SET prepared_for_delivery_courier_id = 8 WHERE tracking_number = 'E3'");

        // the server refuses the second row of the run
        const db::procedure_fn original = *db::find_procedure(QStringLiteral("insert_dispatch"));
        // The counter is shared so that copies of the callable made by the registry still count
        // together.
        auto calls = std::make_shared<int>(0);
        db::register_procedure(QStringLiteral("insert_dispatch"), [original, calls](db::Connection &c, std::vector<db::proc_param> &p) {
            // The first insert goes through to the real procedure and the second throws, so the
            // run has both a delete and an insert to undo.
            if (++*calls == 2)
                throw db::error(db::error::kind::refused, QStringLiteral("A futár napja le van zárva."));
            return original(c, p);
        });
        f.program().run(f.text_day(), Value(delivery_day::courier));
        // Puts the real procedures back for the tests that follow. It stands ahead of the checks
        // because a failing check returns at once and would leave the throwing one registered.
        server::register_procedures();
        QCOMPARE(f.dispatches(), (QStringList{"E1:1", "E2:1", "E3:1"}));
        QVERIFY(printed.documents.empty());
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.contains(QString::fromUtf8("A futár napja le van zárva.")));
    }

    void two_workstations_printing_one_day_leave_one_row_per_stop()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        const int a = f.shipment("W1", f.consignee("Egy"));
        const int b = f.shipment("W2", f.consignee("Kettő"));
        // The same delete and inserts on whichever connection is passed, so that the two stations
        // differ in nothing but their connection.
        auto replace = [&](db::Connection &c) {
            std::vector<db::proc_param> del = {Value(delivery_day::courier), Value(f.day)};
            c.call_procedure(QStringLiteral("dbo.delete_dispatches"), del);
            for (int id : {a, b}) {
                std::vector<db::proc_param> p = {Value(id), Value(f.day), Value(1), Value(delivery_day::courier)};
                c.call_procedure(QStringLiteral("dbo.insert_dispatch"), p);
            }
        };
        // the first station holds its unit open while the second starts the same replacement
        f.conn().begin();
        replace(f.conn());
        std::atomic<bool> done{false};
        // The second station needs a connection of its own, as its transaction must be separate
        // from the one held open here. It should block inside replace until the first commits.
        std::thread other([&] {
            auto c = f.db.connect();
            db::in_transaction(*c, [&] { replace(*c); });
            done = true;
        });
        // Time enough for an unblocked replacement to finish; if done is already true after it,
        // the second station did not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Read before the commit, which releases the other thread. The result is checked after
        // join, since a QVERIFY that returned earlier would destroy a joinable std::thread and end
        // the process.
        const bool waited = !done;
        f.conn().commit();
        other.join();
        QVERIFY(waited);
        // The second station deletes what the first has committed and writes its own two rows.
        // Without the wait both sets could remain, four rows in place of two.
        QCOMPARE(f.dispatches(), (QStringList{"W1:1", "W2:1"}));
    }

    void the_export_writes_the_run_unmerged_and_touches_no_dispatch_row()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::recording_report_output printed;
        export_shell shell;
        delivery_day f;
        const int to = f.consignee("Béla Bolt");
        f.shipment("X2", to, {{"shipment_packs", Value(2)}});
        f.shipment("X1", to, {{"shipment_packs", Value(1)}, {"delivery_document_handling", Value(1)}});
        // X1 already has a dispatch row and X2 has none. An export that wrote dispatch rows would
        // add X2, and one that deleted them would lose X1.
        f.conn().execute("INSERT INTO dispatch (pickup_id, dispatch_date, dispatch_type, courier_id) SELECT pickup_id, ?, 1, ? FROM pickup "
                         "WHERE tracking_number = 'X1'",
                         {Value(at(6)), Value(delivery_day::courier)});
        // The path the export is given when it asks where to save, so it has to be set before run.
        // The shell also records which file was opened at the end.
        shell.answer = QDir(f.home.path()).filePath(QStringLiteral("lista.xlsx"));
        f.program().run(f.text_day(), Value(delivery_day::courier), true);
        QCOMPARE(shell.opened, QStringList{shell.answer});
        QVERIFY(printed.documents.empty());
        QCOMPARE(f.dispatches(), QStringList{"X1:1"});

        // Both the names and their order are part of the check against the sheet's first row.
        const QStringList headers = {"tracking_number", "felvet", "pickup_date", "nev", "kontakt", "cim_irsz", "cim_helyseg", "cim_utca",
                                     "felado", "megj", "shipment_packs", "shipment_weight", "delivery_document_handling",
                                     "shipment_pay_at_delivery_amount", "va"};
        // The fields have the same names as the headers, so the written sheet can be read back
        // into typed columns and checked by value.
        core::Cursor back(QStringLiteral("back"), core::Schema::parse(QStringLiteral(
                                                      "tracking_number V(20), felvet V(20), pickup_date T, nev V(50), kontakt V(50), cim_irsz V(4), "
                                                      "cim_helyseg V(50), cim_utca V(100), felado V(50), megj V(254), shipment_packs I, "
                                                      "shipment_weight N(12,3), delivery_document_handling L, shipment_pay_at_delivery_amount N(12,2), va L")));
        QCOMPARE(test::xlsx_header_row(shell.answer), headers);
        const auto sheets = platform::list_worksheets(shell.answer);
        QVERIFY(sheets.ok());
        const auto read = platform::read_worksheet(shell.answer, sheets.names.value(0), headers, back, headers);
        QVERIFY2(read.ok(), qPrintable(read.error));
        // Two rows for one address: the export skips the merge. They come sorted by tracking
        // number although X2 was seeded first.
        QCOMPARE(column(back, "tracking_number"), (QStringList{"X1", "X2"}));
        QCOMPARE(column(back, "cim_helyseg"), (QStringList{"Budapest", "Budapest"}));
        QCOMPARE(column(back, "felvet"), (QStringList{"Leadás", "Leadás"}));
        QCOMPARE(column(back, "shipment_packs"), (QStringList{"1", "2"}));
        QVERIFY(m.boxes.empty());
    }

    void menu_commands_run_the_print_and_the_staging()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::recording_report_output printed;
        delivery_day f;
        f.shipment("C1", f.consignee("Egy"));
        ui::command_registry r;
        app::register_depot_screens(r);
        r.set_context({f.ca.get(), nullptr});
        QString reason;
        // The text has to match a registered menu command, and its day and courier must be those
        // the fixture seeds, or no dispatch row would appear.
        QVERIFY2(r.run(QStringLiteral("do programs\\riport_kiszallitasi_lista with '2024-03-06', 7"), &reason), qPrintable(reason));
        QCOMPARE(f.dispatches(), QStringList{"C1:1"});
        // The two further arguments are run's export and staging switches. Staging writes C1 to
        // dpd_parcel and leaves the dispatch rows from the print above unchanged.
        QVERIFY(r.run(QStringLiteral("do programs\\riport_kiszallitasi_lista with '2024-03-06', 7, .F., .T."), &reason));
        QCOMPARE(f.scalar("SELECT parcel_reference FROM dpd_parcel").to_text(), QStringLiteral("C1"));
        QCOMPARE(f.dispatches(), QStringList{"C1:1"});
    }

    void arguments_that_are_no_day_or_no_courier_load_nothing_data()
    {
        QTest::addColumn<Value>("day");
        QTest::addColumn<Value>("courier");
        // The first row has the right form but no such month, and the second is a real day in the
        // wrong form; the day must be both valid and written as yyyy-MM-dd.
        QTest::newRow("no such day") << Value("2024-13-40") << Value(7);
        QTest::newRow("another form") << Value("2024.03.06") << Value(7);
        QTest::newRow("no day") << Value() << Value(7);
        QTest::newRow("courier as text") << Value("2024-03-06") << Value("Kiss");
        QTest::newRow("no courier") << Value("2024-03-06") << Value();
    }
    void arguments_that_are_no_day_or_no_courier_load_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, day);
        QFETCH(Value, courier);
        test::scripted_messages m;
        test::recording_report_output printed;
        delivery_day f;
        f.shipment("Z1", f.consignee("Egy"));
        f.program().run(day, courier);
        QCOMPARE(f.ended, 0);
        // The download message is absent, so the arguments are turned down before any loading
        // starts, with a single warning box.
        QVERIFY(!m.passing_texts.contains(QString::fromUtf8("Küldemények letöltése...")));
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
        QVERIFY(f.dispatches().isEmpty());
        QVERIFY(printed.documents.empty());
    }

    void product_codes_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("cod");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<bool>("return_goods");
        QTest::addColumn<QString>("code");
        // A number starting with K000 gives D even for service 2, which otherwise gives E12. K100
        // in the last row shows that a K alone is not enough. The suffixes keep the order COD,
        // DOCRET, SWAP.
        QTest::newRow("K000 number") << 2 << "K0001" << 0 << false << false << "D";
        QTest::newRow("service 2") << 2 << "B77" << 1200 << true << false << "E12-COD-DOCRET";
        QTest::newRow("other service") << 1 << "B77" << 0 << true << true << "D-DOCRET-SWAP";
        QTest::newRow("longest") << 2 << "K100" << 1 << true << true << "E12-COD-DOCRET-SWAP";
    }
    // Product_code is computed from its arguments alone, so this test needs neither the fixture
    // nor a database.
    void product_codes()
    {
        QFETCH(int, service);
        QFETCH(QString, number);
        QFETCH(int, cod);
        QFETCH(bool, documents);
        QFETCH(bool, return_goods);
        QFETCH(QString, code);
        QCOMPARE(riport::product_code(service, number, Decimal(cod, 0), documents, return_goods), code);
    }

    void staging_writes_each_shipment_once()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::recording_report_output printed;
        delivery_day f;
        // The real current date is needed because who_prints depends on whether a pickup falls on
        // today; the fixture's fixed day would give the other value.
        f.day = QDate::currentDate();
        f.insert("courier", {{"courier_id", Value(9)}, {"name", Value("Hosszúnevű Futár")}, {"active", Value(1)}}, "courier_id");
        services::globals().couriername = QStringLiteral("Hosszúnevű Futár");
        const QDateTime today(f.day, QTime(10, 0));
        // The apostrophe is deliberate: it must arrive in the parcel row as a backtick.
        const int to = f.consignee(QString::fromUtf8("Kovács's Bt"));
        const columns mine = {{"prepared_for_delivery", Value(today)}, {"prepared_for_delivery_courier_id", Value(9)}};
        f.shipment("B77", to, delivery_day::with(mine, {{"service_id", Value(2)}, {"shipment_pay_at_delivery_amount", Value(Decimal(1200, 0))},
                                                          {"delivery_document_handling", Value(1)}, {"shipment_weight", Value(Decimal(1250, 3))}}));
        f.pickup_stop("P9", to, today, {{"pickup_courier_id", Value(9)}, {"note", Value("hívja előtte")}});
        // The empty town makes N1 unfit for staging. It is named in the warning and gets no row.
        f.shipment("N1", f.consignee("Városa nincs", Value(1111), ""), mine);

        f.program().run(Value(f.day.toString("yyyy-MM-dd")), Value(9), false, true);
        QVERIFY(printed.documents.empty());
        QCOMPARE(m.boxes.size(), size_t(2));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::information);
        QCOMPARE(m.boxes[0].title, QString());
        // The counts describe the run, not the rows written: N1 is among the two deliveries
        // although the table ends up with two rows in total, B77 and P9.
        QCOMPARE(m.boxes[0].text, QString::fromUtf8("1 felvétel, 2 kiszállítás exportálva."));
        QCOMPARE(m.boxes[1].i, platform::messages::icon::warning);
        QVERIFY(m.boxes[1].text.contains("N1"));
        QVERIFY(m.passing_texts.contains(QString::fromUtf8("Indexelés...")));

        // The column list goes into the statement as text and the number is bound, so the indexes
        // used below follow the order of names in cols.
        auto row = [&](const char *number, const char *cols) {
            return f.conn().query(QStringLiteral("SELECT %1 FROM dpd_parcel WHERE parcel_reference = ?").arg(QString::fromLatin1(cols)),
                                  {Value(number)});
        };
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM dpd_parcel").to_int(), 2);
        const auto d = row("B77", "parcel_type, cod_value, cod_reference, delta_service, who_prints, address_name1, pickup_date, "
                                  "collect_name, collect_postal_code, collect_phone, shipment_date, courier_name, inserted_by, parcel_weight, "
                                  "postal_code, phone_number, address_name2");
        QCOMPARE(d.rows.size(), size_t(1));
        const auto &v = d.rows[0];
        QCOMPARE(v[0].to_text(), QStringLiteral("E12-COD-DOCRET"));
        QCOMPARE(v[1].to_decimal(), Decimal(1200, 0));
        QCOMPARE(v[2].to_text(), QString::fromUtf8("utánvét"));
        QCOMPARE(v[3].to_text(), QStringLiteral("N"));
        QCOMPARE(v[4].to_text(), QStringLiteral("F"));
        QCOMPARE(v[5].to_text(), QString::fromUtf8("Kovács`s Bt"));
        // Pickup date and collect fields belong to pickups and stay null for a delivery.
        for (int i : {6, 7, 8, 9})
            QVERIFY(v[static_cast<size_t>(i)].is_null());
        QCOMPARE(v[10].to_text(), f.day.toString("yyyy.MM.dd"));
        QCOMPARE(v[11].to_text(), QString::fromUtf8("Hosszúnevű"));
        QCOMPARE(v[12].to_int(), 3);
        // The weight keeps one decimal, so 1.250 becomes 1.3.
        QCOMPARE(v[13].to_decimal(), Decimal(13, 1));
        QCOMPARE(v[14].to_int(), 1117);
        // A delivery takes the first of the consignee's phone numbers; the pickup further down
        // keeps both, joined by a comma.
        QCOMPARE(v[15].to_text(), QStringLiteral("1/222"));
        QCOMPARE(v[16].to_text(), QString::fromUtf8("Nagy Béla"));

        const auto p = row("P9", "parcel_type, delta_service, who_prints, pickup_date, collect_name, collect_street, collect_city, "
                                 "collect_postal_code, collect_country, collect_phone, collect_contact, collect_remark, cod_value");
        QCOMPARE(p.rows.size(), size_t(1));
        const auto &w = p.rows[0];
        QCOMPARE(w[0].to_text(), QStringLiteral("D"));
        QCOMPARE(w[1].to_text(), QStringLiteral("I"));
        QCOMPARE(w[2].to_text(), QStringLiteral("X"));
        QCOMPARE(w[3].to_text(), f.day.toString("yyyy.MM.dd"));
        QCOMPARE(w[4].to_text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(w[5].to_text(), QString::fromUtf8("Fő utca 1."));
        QCOMPARE(w[6].to_text(), QStringLiteral("Budapest"));
        QCOMPARE(w[7].to_int(), 1111);
        QCOMPARE(w[8].to_text(), QStringLiteral("H"));
        QCOMPARE(w[9].to_text(), QStringLiteral("1/111, 30/111"));
        QCOMPARE(w[10].to_text(), QStringLiteral("Alfa Anna"));
        QCOMPARE(w[11].to_text(), QString::fromUtf8("hívja előtte"));
        // Nothing is collected in cash at a pickup, so the amount is null and not zero.
        QVERIFY(w[12].is_null());

        // again: nothing new, the same counts
        m.clear();
        f.program().run(Value(f.day.toString("yyyy-MM-dd")), Value(9), false, true);
        // A shipment already in the table is skipped, yet the box repeats the same numbers, as
        // they are counted from the run.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM dpd_parcel").to_int(), 2);
        QCOMPARE(m.boxes.size(), size_t(2));
        QCOMPARE(m.boxes[0].text, QString::fromUtf8("1 felvétel, 2 kiszállítás exportálva."));
    }

    void a_pickup_on_another_day_is_printed_by_the_depot()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        // One day ahead is the sole difference that matters against P9 above, and it turns
        // who_prints from X into F while delta_service stays I.
        f.day = QDate::currentDate().addDays(1);
        f.pickup_stop("P1", f.consignee("Egy"), QDateTime(f.day, QTime(9, 0)));
        riport program = f.program();
        auto tmp = program.prepare(f.args());
        QVERIFY(tmp);
        // Called without run, so staging can be checked without the summary box.
        program.stage(*tmp, f.args());
        QCOMPARE(f.scalar("SELECT who_prints FROM dpd_parcel").to_text(), QStringLiteral("F"));
        QCOMPARE(f.scalar("SELECT delta_service FROM dpd_parcel").to_text(), QStringLiteral("I"));
    }

    void two_workstations_staging_at_once_leave_one_row_per_shipment()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        delivery_day f;
        f.shipment("S1", f.consignee("Egy"));
        f.shipment("S2", f.consignee("Kettő"));
        riport first = f.program();
        auto tmp = first.prepare(f.args());
        QVERIFY(tmp);

        // the second workstation, on its own connection
        auto conn = f.db.connect();
        // A full second workstation: its own session, home folder, settings and services, so that
        // nothing but the database is shared with the first.
        core::DataSession session;
        QTemporaryDir home;
        services::settings_record ini{session, home.path()};
        services::catables ca(*conn, session, ini);
        riport second(ca, nullptr, QStringLiteral(PAKRO_SOURCE_DIR "/reports"));
        // Prepared before either side writes, so both hold S1 and S2 as still to be staged. The
        // check for an existing row must therefore happen while writing, not while preparing.
        auto theirs = second.prepare(f.args());
        QVERIFY(theirs);

        // An outer unit keeps the first station's rows uncommitted, and the second has to wait for
        // them before it can tell that they exist.
        f.ca->begin_work();
        first.stage(*tmp, f.args());
        std::atomic<bool> done{false};
        std::thread other([&] {
            second.stage(*theirs, f.args());
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const bool waited = !done;
        QVERIFY(f.ca->commit_work());
        other.join();
        QVERIFY(waited);
        // Once released, the second station finds both parcels there and adds nothing; without the
        // wait there could be four rows.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM dpd_parcel").to_int(), 2);
        // Fails on the first box and puts its text in the test log, which a bare check for
        // emptiness would not show.
        for (const auto &b : m.boxes)
            QVERIFY2(false, qPrintable(b.text));
    }
};

QTEST_MAIN(test_riport_kiszallitasi_lista)
#include "test_riport_kiszallitasi_lista.moc"
