/*
 * Runs the steps that work on already stored invoices, paper copy, PDF copy and attachment export,
 * against a test database. A test stores headers, lines and shipments through copy_fixture, puts
 * an invoice number into rules.szamlaszam and calls one step of szamlazas_rules. It then compares
 * the return value, the messages, the recorded documents and the stored count with what the step
 * should leave behind. The rules set szamlaszam back to 0 after success and refusal alike, so it
 * has to be assigned again before a further call. The refusal rows share one fixture, while the
 * other tests build their own.
 */
#include "invoicing/szamla_melleklet.h"
#include "platform/test_report_tools.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"

#include <QFileInfo>
#include <QTest>

using namespace invoice_test;
using invoicing::szamlazas_rules;
using icon = platform::messages::icon;

namespace {

// Stored invoices with the project's layout: `add_invoice` makes a header
// with one line per (name, net) and the shipments it names billed on it.
struct copy_fixture : issue_fixture {
    // Inserts the header alone; lines are added with add_line. The given changes are appended
    // behind the defaults and replace nothing, so they should name columns that the defaults leave
    // out, as the calls in these tests do.
    Value add_invoice(int number, const columns &changes = {})
    {
        // The starting count of 2 is what the later checks build on: 3 after a paper copy, still 2
        // after a PDF, and 10 in total for the five invoices of the refusals.
        columns h = {{"invoice_header_id", Value(number)},
                     {"customer_id", Value(run_fixture::buyer)},
                     {"customer_name", Value("Hétpróba Kft.")},
                     {"report_file", Value(QStringLiteral(PAKRO_SOURCE_DIR "/reports/szamla"))},
                     {"printed_copies", Value(2)},
                     {"net_sum", money("2000")},
                     {"gross_sum", money("2540")},
                     {"zub", Value(false)}};
        for (const auto &c : changes)
            h.push_back(c);
        insert("invoice_header", h);
        return Value(number);
    }
    // Derives VAT and gross from the net at 27 percent in decimal arithmetic: 2000 gives 540 and
    // 2540, which agrees with the default sums of the header. The header sums are fixed, so other
    // nets do not change them.
    void add_line(int number, const char *name, const char *net, const columns &more = {})
    {
        columns l = {{"invoice_header_id", Value(number)},
                     {"name", Value(QString::fromUtf8(name))},
                     {"net_price", money(net)},
                     {"vat_value", Value(dec(net) * dec("0.27"))},
                     {"gross_price", Value(dec(net) * dec("1.27"))}};
        for (const auto &c : more)
            l.push_back(c);
        insert("invoice_detail", l);
    }
    // Asks the database itself, so the answer does not depend on what a cursor of the rules still
    // holds.
    Value printed_copies(int number)
    {
        return scalar("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = ?", {Value(number)});
    }
};

// Joins the texts of all pages, so that a search does not depend on the page a text was laid out
// on.
QString all_texts(const platform::report::document &d)
{
    QStringList out;
    for (int p = 0; p < static_cast<int>(d.pages.size()); ++p)
        out << test::page_texts(d, p);
    return out.join(u'\n');
}

} // namespace

class test_szamla_masolat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt runs this after each data row too, so report variables set by one row cannot reach the
    // next.
    void cleanup() { services::globals().clear_report_variables(); }
    // Releases the shared fixture once the last test is over. Where the refusals were skipped it
    // is still null and the reset does nothing.
    void cleanupTestCase() { shared_.reset(); }

    void a_copy_prints_with_its_title_data()
    {
        QTest::addColumn<bool>("special");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::newRow("an invoice") << false << QString() << QStringLiteral("SZÁMLA");
        QTest::newRow("a special invoice") << true << QStringLiteral("HELYESBÍTŐ SZÁMLA") << QStringLiteral("HELYESBÍTŐ SZÁMLA");
        // A special invoice whose title is null falls back to this heading; a stored title is
        // printed as it stands.
        QTest::newRow("a special invoice without its title") << true << QString() << QStringLiteral("MÓDOSÍTÓ SZÁMLA");
    }
    void a_copy_prints_with_its_title()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, special);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        copy_fixture f;
        // An empty string in the data row stands for a title that was never stored and goes into
        // the header as null.
        f.add_invoice(40, {{"special_invoice", Value(special)}, {"invoice_title", stored.isEmpty() ? Value() : Value(stored)}});
        f.add_line(40, "közúti áruszállítás K1", "2000");
        // Both recorders are in place before the rules run, because the checks below read the
        // printed documents and the messages from them.
        test::recording_report_output printed;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.szamlaszam = 40;
        QVERIFY(rules.masolat_nyomtatasa());
        QCOMPARE(rules.szamlaszam, 0);
        QCOMPARE(printed.documents.size(), size_t(1));
        const QString text = all_texts(printed.documents.front());
        QVERIFY2(text.contains(title), qPrintable(text));
        // The check above is not enough for a plain invoice: "SZÁMLA" is also part of "MÓDOSÍTÓ
        // SZÁMLA", so the wrong heading would pass it.
        if (!special)
            QVERIFY(!text.contains(QStringLiteral("MÓDOSÍTÓ")));
        // One paper copy raises the stored count by one, from 2 to 3.
        QCOMPARE(f.printed_copies(40).to_int(), 3);
        // The step has to close the header and detail cursors it worked with; a cursor left behind
        // would still be found in the session by its name.
        QVERIFY(f.ca().session().find(QStringLiteral("cinvoice_header")) == nullptr);
        QVERIFY(f.ca().session().find(QStringLiteral("cinvoice_detail")) == nullptr);
        QCOMPARE(texts(msgs), QStringList());
    }

    // A PDF copy writes the file and leaves the count; no file chosen, nothing happens.
    void a_pdf_copy()
    {
        PAKRO_NEED_DATABASE();
        copy_fixture f;
        f.add_invoice(41);
        f.add_line(41, "közúti áruszállítás K1", "2000");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("masolat.pdf"));
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.szamlaszam = 41;
        // An empty file name means that the user chose nothing. The step returns false, and the
        // number is cleared all the same, which is why it is set again before the second call.
        QVERIFY(!rules.masolat_pdf([] { return QString(); }));
        QCOMPARE(rules.szamlaszam, 0);
        QVERIFY(!QFileInfo::exists(file));
        rules.szamlaszam = 41;
        QVERIFY(rules.masolat_pdf([&] { return file; }));
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(f.printed_copies(41).to_int(), 2);
        // The list covers both calls, so this single message also shows that the call without a
        // file stayed silent.
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A PDF-be exportálás befejeződött.")});
    }

    // What a copy refuses, and an invoice without lines, in every step of the frame.
    void refusals_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("step");  // 0 copy, 1 PDF, 2 attachment
        QTest::addColumn<QString>("text");
        // The copy rows expect a second line with the number of the reversing invoice after this
        // text; the PDF row expects this text alone.
        const QString cancelled_copy = QStringLiteral("Nem lehet másolatot készíteni, mert a számla már stornírozva lett!");
        // Number 99 is never inserted. The other numbers, 50 and 52 to 55, are the invoices that
        // refusals() stores on its first row.
        QTest::newRow("copy, unknown") << 99 << 0 << QStringLiteral("Ismeretlen számlaszám!");
        QTest::newRow("copy, cancelled") << 50 << 0 << cancelled_copy + QStringLiteral("\rA stornó számla sorszáma: 51");
        QTest::newRow("copy, cancelled without its document")
            << 52 << 0 << cancelled_copy + QStringLiteral("\rA stornó számla sorszáma: ismeretlen.");
        // An empty text means that the step refuses without showing a message.
        QTest::newRow("copy, no lines") << 53 << 0 << QString();
        QTest::newRow("PDF, unknown") << 99 << 1 << QStringLiteral("Ismeretlen számlaszám!");
        QTest::newRow("PDF, cancelled") << 50 << 1 << cancelled_copy;
        QTest::newRow("attachment, unknown") << 99 << 2 << QStringLiteral("Ismeretlen számlaszám!");
        QTest::newRow("attachment, cancelled")
            << 50 << 2 << QStringLiteral("Nem lehet mellékletet készíteni, mert a számla már stornírozva lett!");
        QTest::newRow("attachment, no lines") << 53 << 2 << QString();
        QTest::newRow("attachment, special")
            << 54 << 2 << QStringLiteral("Nem lehet mellékletet készíteni, mert a számla típusa módosító számla!");
        // Invoice 55 has a line but no shipment billed on it, so it gets past the silent refusal
        // of an invoice without lines and ends at the empty query.
        QTest::newRow("attachment, no shipment")
            << 55 << 2 << QStringLiteral("A feltételeknek egy rekord sem felelt meg a 'pickups' lekérdezésből!");
    }
    void refusals()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, number);
        QFETCH(int, step);
        QFETCH(QString, text);
        // Built on the first row and kept for the rest, which works because a refused step must
        // not change the stored invoices. It comes after the database check, so a run without a
        // database does not try to build it.
        if (!shared_) {
            shared_ = std::make_unique<copy_fixture>();
            copy_fixture *shared = shared_.get();
            // No header 51 is added here; the number in the message comes from this column.
            // Invoice 52 leaves the column out and gets "ismeretlen" in its place.
            shared->add_invoice(50, {{"storno", Value(true)}, {"new_invoice_header_id", Value(51)}});
            shared->add_line(50, "közúti áruszállítás K1", "2000");
            shared->add_invoice(52, {{"storno", Value(true)}});
            shared->add_line(52, "közúti áruszállítás K1", "2000");
            shared->add_invoice(53);
            shared->add_invoice(54, {{"special_invoice", Value(true)}});
            shared->add_line(54, "Javítás", "-500");
            shared->add_invoice(55);
            shared->add_line(55, "Kezelési díj", "700");
        }
        // The fixture outlives the row, but cleanup() clears the report variables after each one,
        // so the scene is set again every time.
        run_fixture::set_the_scene();
        copy_fixture &f = *shared_;
        test::recording_report_output printed;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.szamlaszam = number;
        bool chosen = false;
        // Records whether a file name was asked for, since a refusal has to come before the user
        // is bothered with choosing. The path lies in a folder that should not exist, so even a
        // wrong call would leave no file.
        const auto choose = [&] {
            chosen = true;
            return QStringLiteral("/nonexistent/never.pdf");
        };
        const bool done = step == 0   ? rules.masolat_nyomtatasa()
                          : step == 1 ? rules.masolat_pdf(choose)
                                      : rules.melleklet_exportalasa(choose, [](const QString &) {});
        QVERIFY(!done);
        QVERIFY(!chosen);
        QCOMPARE(rules.szamlaszam, 0);
        QCOMPARE(texts(msgs), text.isEmpty() ? QStringList() : QStringList{text});
        QVERIFY(printed.documents.empty());
        // Five invoices with a count of 2 each make 10. A refused step that still counted a copy
        // would change the sum.
        QCOMPARE(f.count("SELECT sum(printed_copies) FROM invoice_header"), 10);
    }

    // The attachment's rows: a final return, a consolidated pair, the fuel and discount lines.
    void the_attachment_rows()
    {
        PAKRO_NEED_DATABASE();
        copy_fixture f;
        f.add_invoice(60);
        // A1 is the returned shipment: with no receiver and the final return flag set, its row
        // must read "VÉGLEG VISSZA" and "V09".
        const int a = f.add_shipment(QStringLiteral("A1"), {{"invoice_header_id", Value(60)},
                                                            {"receiver", Value()},
                                                            {"delivery_final_return", Value(true)},
                                                            {"shipment_pay_at_delivery_amount", money("5000")},
                                                            {"pickup_date", Value(at(2, 28, 9, 30))},
                                                            {"registration_number", Value("REG-1")}});
        f.add_shipment(QStringLiteral("B1"), {{"invoice_header_id", Value(60)}, {"receiver_date", Value(at(3, 1, 14, 5))}});
        f.add_shipment(QStringLiteral("B2"), {{"invoice_header_id", Value(60)}});
        // Weight 2 and rest 5 must come out as 2.5 in the attachment. This line carries both the
        // shipment's id and its tracking number, those of B1 and B2 the tracking number alone.
        f.add_line(60, "közúti áruszállítás A1", "2000", {{"tracking_number", Value("A1")}, {"pickup_id", Value(a)},
                                                         {"packs", Value(1)}, {"weight", Value(2)}, {"rest", Value(5)}});
        // The consolidated pair is charged on its first line: B1 holds the 3 packs, the weight 7
        // and the fee 3100, while B2 follows with zeros and must still get a row of its own.
        f.add_line(60, "közúti áruszállítás B1", "3100", {{"tracking_number", Value("B1")}, {"packs", Value(3)},
                                                         {"weight", Value(7)}, {"rest", Value(0)}});
        f.add_line(60, "közúti áruszállítás B2", "0", {{"tracking_number", Value("B2")}, {"packs", Value(0)},
                                                      {"weight", Value(0)}, {"rest", Value(0)}});
        f.add_line(60, "Üzemanyag felár: 10%", "510");
        f.add_line(60, "Kedvezmény: 5%", "-255");

        // The test opens the detail cursor itself for the direct call of szamla_melleklet and
        // closes it again before the same invoice goes through the rules.
        f.ca().open_invoice_detail(db::filter("where invoice_header_id = ?", {Value(60)}));
        const std::unique_ptr<core::Cursor> m = invoicing::szamla_melleklet(f.ca(), Value(60));
        QVERIFY(m);
        QCOMPARE(m->count(), 5);
        // The query behind the rows must not leave its cursor in the session.
        QVERIFY(f.ca().session().find(QStringLiteral("cpickups")) == nullptr);
        QCOMPARE(m->schema().at(0).name, QStringLiteral("sorszam"));
        QCOMPARE(m->schema().size(), 31);
        QCOMPARE(m->schema().at(30).name, QStringLiteral("bruttó"));
        // Maps a position among the visible rows to the record behind it, and a column name to its
        // index.
        auto cell = [&](int row, const char *column) {
            return m->value(m->visible_rows()[static_cast<size_t>(row)], m->column_index(QString::fromUtf8(column)));
        };
        // Turns null into an empty string and trims the padding, so that the comparisons below
        // need not tell these cases apart.
        auto text = [&](int row, const char *column) { return cell(row, column).is_null() ? QString() : cell(row, column).to_text().trimmed(); };

        QCOMPARE(text(0, "fuvar_szam"), QStringLiteral("A1"));
        QCOMPARE(text(0, "visszaru"), QStringLiteral("1"));
        QCOMPARE(text(0, "sztorno"), QStringLiteral("True"));
        QCOMPARE(text(0, "atvet_egyeb"), QStringLiteral("VÉGLEG VISSZA"));
        QCOMPARE(text(0, "kod"), QStringLiteral("V09"));
        QCOMPARE(text(0, "datum"), QStringLiteral("2024.02.28"));
        QCOMPARE(text(0, "bizonylatszam"), QStringLiteral("REG-1"));
        QCOMPARE(text(0, "felado_ceg"), QStringLiteral("Hétpróba Kft."));
        QCOMPARE(cell(0, "utanvet_ft").to_decimal(), dec("5000"));
        QCOMPARE(cell(0, "suly").to_decimal(), dec("2.5"));
        QCOMPARE(cell(0, "szlaszam").to_int(), 60);
        QCOMPARE(cell(0, "felado_azon").to_int(), run_fixture::buyer);

        QCOMPARE(text(1, "fuvar_szam"), QStringLiteral("B1"));
        QCOMPARE(text(1, "sztorno"), QStringLiteral("False"));
        QCOMPARE(text(1, "atvet_egyeb"), QString());
        // The single receiver_date of B1, March 1 at 14:05, is split into a date column and a time
        // column.
        QCOMPARE(text(1, "atvet_datum"), QStringLiteral("2024.03.01"));
        QCOMPARE(text(1, "atvet_ido"), QStringLiteral("14:05"));
        QCOMPARE(text(1, "cimzett_nev"), QStringLiteral("Kovács Péter"));
        QCOMPARE(cell(1, "darab").to_int(), 3);
        QCOMPARE(cell(1, "suly").to_decimal(), dec("7"));
        QCOMPARE(cell(1, "fuvardij").to_decimal(), dec("3100"));
        QCOMPARE(text(2, "fuvar_szam"), QStringLiteral("B2"));
        QCOMPARE(cell(2, "darab").to_int(), 0);
        QCOMPARE(cell(2, "suly").to_decimal(), dec("0"));
        QCOMPARE(cell(2, "fuvardij").to_decimal(), dec("0"));

        // Surcharge and discount belong to no shipment. Columns 1 to 27 must be blank for them,
        // which leaves the serial number in column 0 and the amounts in columns 28 to 30.
        for (int row : {3, 4}) {
            for (int c = 1; c < 28; ++c)
                QVERIFY2(m->value(m->visible_rows()[static_cast<size_t>(row)], c).is_null() ||
                             m->value(m->visible_rows()[static_cast<size_t>(row)], c).to_text().trimmed().isEmpty(),
                         qPrintable(m->schema().at(c).name));
            QVERIFY(!cell(row, "sorszam").is_null());
        }
        QCOMPARE(cell(3, "nettó").to_decimal(), dec("510"));
        // The discount keeps its sign: -255 with 27 percent VAT is -323.85.
        QCOMPARE(cell(4, "bruttó").to_decimal(), dec("-323.85"));
        QVERIFY(cell(0, "sorszam").to_int() < cell(4, "sorszam").to_int());
        f.ca().close_invoice_detail();

        // Through the frame: written as .xlsx, then opened.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("melleklet.xlsx"));
        QString opened;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.szamlaszam = 60;
        QVERIFY(rules.melleklet_exportalasa([&] { return file; }, [&](const QString &p) { opened = p; }));
        QCOMPARE(opened, file);
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(rules.szamlaszam, 0);

        rules.szamlaszam = 60;
        // The target folder does not exist, so writing fails. The second callback would add "!" to
        // the path, so an unchanged value of opened proves that a failed export opens nothing.
        QVERIFY(!rules.melleklet_exportalasa([&] { return dir.filePath(QStringLiteral("nincs/ilyen/mappa.xlsx")); },
                                             [&](const QString &p) { opened = p + QStringLiteral("!"); }));
        // The message of the failure is the only one, so the successful export before it showed
        // none.
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Az exportálás nem sikerült!")});
        QCOMPARE(opened, file);
    }

private:
    std::unique_ptr<copy_fixture> shared_;  // the invoices of the refusals' rows
};

QTEST_MAIN(test_szamla_masolat)
#include "test_szamla_masolat.moc"
