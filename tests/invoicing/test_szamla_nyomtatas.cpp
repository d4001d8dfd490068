/*
 * Prints stored invoices through szamla_nyomtatas, to a PDF or to a recording printer, and checks
 * the text, the messages and the stored count of copies. print_fixture creates the two invoice
 * tables, stores invoice 501 and sets the globals that the print reads; a workstation then opens
 * header and lines, which has to happen before the print is called. Tests that need other stored
 * values update the row before opening it, because the cursors hold what was read at that moment.
 * The layout lookup is tested on its own with a temporary folder and needs no database.
 */
#include "adapters/invoice_tables.h"
#include "invoicing/szamla_nyomtatas.h"
#include "platform/test_report_tools.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using invoicing::szamla_nyomtatas;
using invoicing::szamla_nyomtatas_vege;
using platform::report::print_mode;
using platform::report::print_result;

namespace {

// Stands for one client program with its own session, settings and cursors on a given connection,
// so two of them can work on the same database side by side.
struct workstation {
    // The order of the members matters: ini is built from session and home, and ca from session
    // and ini, so those have to be declared first.
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca;

    explicit workstation(db::Connection &conn) : ca(conn, session, ini) {}

    // The caller's side of the print: header and lines of one invoice open.
    void open_invoice(int number)
    {
        ca.open_invoice_header(db::filter("where invoice_header_id = ?", {Value(number)}));
        ca.open_invoice_detail(db::filter("where invoice_header_id = ?", {Value(number)}));
    }
    // The cursor is looked up by name and dereferenced at once, so open_invoice must have run
    // before.
    core::Cursor &header() { return *session.find(QStringLiteral("cinvoice_header")); }
};

// The invoice 501 of the one-line kind (fee 100) in the project's own report
// folder, with a logo that exists.
struct print_fixture {
    // Declared before the workstation, so it is destroyed after it: the workstation's cursors use
    // the connection that belongs to this database.
    test::test_database db;
    QTemporaryDir files;
    QString logo;
    std::unique_ptr<workstation> here;

    // The steps depend on each other: the tables must exist before the insert, the logo must be
    // saved before a print looks for it, and reportpath must be set before add_invoice receives a
    // path made from it.
    print_fixture()
    {
        server::create_tables(db.conn(), {&adapters::invoice_header, &adapters::invoice_detail});
        logo = files.filePath(QStringLiteral("logo.png"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        img.save(logo);
        auto &g = services::globals();
        // Ends with a slash because names are appended directly. The invoice gets
        // ".../reports/szamla" without an extension, and the print finds szamla.json from that.
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        g.logofajl = logo;
        g.sregnev1 = QStringLiteral("Pakró Futárszolgálat Kft.");
        add_invoice(501, Value(1), g.reportpath + QStringLiteral("szamla"));
        here = std::make_unique<workstation>(db.conn());
    }
    // The logo path points into the temporary folder of this fixture, which is removed right after
    // this body, so the global must not keep it.
    ~print_fixture() { services::globals().logofajl.clear(); }

    // Stores a header with a single matching line. Net 100 and VAT 27 make a gross of 127, while
    // the payable total is 125, so even the default invoice has a rounding of -2.
    void add_invoice(int number, const Value &copies, const QString &report_file)
    {
        // The five placeholders are, in order, the number, the count of copies, the issuer text,
        // the layout and the bank; the value list at the end has to keep that order.
        db.conn().execute(
            "INSERT INTO invoice_header (invoice_header_id, pickup_id, tracking_number, creation_date, actual_date, "
            "payment_deadline, payment_type_id, customer_name, customer_address, printed_copies, header_text, "
            "report_file, net_sum, vat_category_3_value, vat_sum, gross_sum, total, bank, registration_name, "
            "vat_category_1, vat_category_2, vat_category_3) "
            "VALUES (?, 77, 'ABC123', '2024-03-04 00:00:00', '2024-03-04 00:00:00', '2024-03-04 00:00:00', 1, "
            "'Címzett Bt.', '6720 Szeged, Kárász u. 5.', ?, ?, ?, 100, 27, 27, 127, 125, ?, "
            "'Pakró Futárszolgálat Kft.', '18%', '25%', '27%')",
            {Value(number), copies,
             Value(QStringLiteral("1097 Budapest, Raktár utca 1.\r\rAdószám: 12345678-2-43\r\rTel.: 06 1 555 1234")),
             Value(report_file), Value(QStringLiteral("OTP 11700000-12345678\r"))});
        db.conn().execute(
            "INSERT INTO invoice_detail (invoice_header_id, name, gid, amount, unit, net_price_per_unit, net_price, "
            "vat_category, vat_value, gross_price, tracking_number, pickup_id) "
            "VALUES (?, 'közúti áruszállítás ABC123', '4941', 1, '', 100, 100, 27, 27, 127, 'ABC123', 77)",
            {Value(number)});
    }

    // Reads the count from the database and not from the open header. It is null where no count is
    // kept.
    Value stored_copies(int number = 501)
    {
        return db.conn().query("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = ?", {Value(number)}).scalar();
    }
};

// Joins the texts of all pages, so that a search does not depend on the page.
QString all_texts(const platform::report::document &d)
{
    QStringList out;
    for (int p = 0; p < static_cast<int>(d.pages.size()); ++p)
        out << test::page_texts(d, p);
    return out.join(u'\n');
}

} // namespace

class test_szamla_nyomtatas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row as well, so titles and other report variables do not carry over.
    void cleanup() { services::globals().clear_report_variables(); }

    // The PDF carries the invoice itself; it is no print, so the count stays.
    void pdf_of_the_invoice_data()
    {
        QTest::addColumn<Value>("title_argument");
        QTest::addColumn<QString>("title");
        // The value false stands for "no title" and gives the default heading; a string is printed
        // as given.
        QTest::newRow("no title given") << Value(false) << QStringLiteral("SZÁMLA");
        QTest::newRow("a stored title") << Value(QStringLiteral("SZÁMLÁVAL EGY TEKINTET ALÁ ESŐ OKIRAT"))
                                        << QStringLiteral("SZÁMLÁVAL EGY TEKINTET ALÁ ESŐ OKIRAT");
    }
    void pdf_of_the_invoice()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, title_argument);
        QFETCH(QString, title);
        print_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        f.here->open_invoice(501);
        const QString pdf = f.files.filePath(QStringLiteral("501.pdf"));

        // With a PDF path the call ends in pdf_kesz and must touch neither the printer nor the
        // count, as the checks at the end of this test confirm.
        QCOMPARE(szamla_nyomtatas(f.here->ca, false, Value(false), true, pdf, Value(false), title_argument),
                 szamla_nyomtatas_vege::pdf_kesz);

        const QString text = test::pdf_text(pdf, 1);
        QVERIFY2(text.contains(title), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Sorszám: 501")));
        QVERIFY(text.contains(QStringLiteral("közúti áruszállítás ABC123")));
        QVERIFY(text.contains(QStringLiteral("Címzett Bt.")));
        // The issuer block keeps its stored lines apart.
        const QStringList lines = text.split(u'\n');
        // Gives the first line that holds the part, or an empty string. The issuer text is stored
        // with double carriage returns between address, tax number and phone, and these must not
        // run together in the PDF.
        auto line_of = [&](const QString &part) {
            for (const QString &l : lines)
                if (l.contains(part))
                    return l;
            return QString();
        };
        QVERIFY(!line_of(QStringLiteral("1097 Budapest, Raktár utca 1.")).contains(QStringLiteral("Adószám")));
        QVERIFY(!line_of(QStringLiteral("Adószám: 12345678-2-43")).contains(QStringLiteral("Tel.")));
        QVERIFY(!line_of(QStringLiteral("Tel.: 06 1 555 1234")).isEmpty());
        // Net and VAT are printed with two decimals, gross and payable total as whole amounts.
        QVERIFY(text.contains(QStringLiteral("100,00 Ft")));
        QVERIFY(text.contains(QStringLiteral("27,00 Ft")));
        QVERIFY(text.contains(QStringLiteral("127 Ft")));
        QVERIFY(text.contains(QStringLiteral("125 Ft")));
        // Only a reversing document names an original invoice.
        QVERIFY(!text.contains(QStringLiteral("Az eredeti számla")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.front().text, QStringLiteral("A PDF-be exportálás befejeződött."));
        QCOMPARE(msgs.boxes.front().i, platform::messages::icon::information);
        // The message about the finished export closes by itself after 5 seconds.
        QCOMPARE(msgs.timed_seconds, std::vector<int>{5});
        QVERIFY(printers.documents.empty());
        QCOMPARE(f.stored_copies().to_int(), 1);
        // The document type set for the print must not stay in the globals, where the next
        // document would find it.
        QVERIFY(services::globals().szamlatipus.isEmpty());
    }

    // Where the printed gross or payable amount differs from net plus VAT, the
    // rounding stands on a line of its own above the amount it leads to; the
    // amounts themselves print as they are stored.
    void the_totals_show_their_rounding_data()
    {
        QTest::addColumn<QStringList>("stored");  // net, VAT, gross, total, payment type
        QTest::addColumn<QStringList>("lines");   // from the net total to the payable one
        // Both roundings appear here: 750 + 202.50 is 952.50, so 0.50 leads to the gross of 953,
        // and another 2.00 leads to the payable 955.
        QTest::newRow("one-line cash invoice") << QStringList{"750", "202.50", "953", "955", "1"}
                                               << QStringList{"Nettó összesen: 750,00 Ft", "ÁFA összesen: 202,50 Ft",
                                                              "Kerekítés: 0,50 Ft", "Bruttó összesen: 953 Ft",
                                                              "Kerekítés: 2,00 Ft", "Fizetendő: 955 Ft"};
        // Net and VAT already add up to 127, so there is no rounding line above the gross, just
        // the -2.00 above the payable amount.
        QTest::newRow("cash, whole gross") << QStringList{"100", "27", "127", "125", "1"}
                                           << QStringList{"Nettó összesen: 100,00 Ft", "ÁFA összesen: 27,00 Ft",
                                                          "Bruttó összesen: 127 Ft", "Kerekítés: -2,00 Ft", "Fizetendő: 125 Ft"};
        // The sum 128.27 is printed as 128, hence -0.27. The payable amount equals the gross, so
        // no second rounding line follows.
        QTest::newRow("transfer, gross rounded") << QStringList{"101", "27.27", "128", "128", "2"}
                                                 << QStringList{"Nettó összesen: 101,00 Ft", "ÁFA összesen: 27,27 Ft",
                                                                "Kerekítés: -0,27 Ft", "Bruttó összesen: 128 Ft",
                                                                "Fizetendő: 128 Ft"};
        QTest::newRow("transfer, nothing rounded") << QStringList{"500", "135", "635", "635", "2"}
                                                   << QStringList{"Nettó összesen: 500,00 Ft", "ÁFA összesen: 135,00 Ft",
                                                                  "Bruttó összesen: 635 Ft", "Fizetendő: 635 Ft"};
        // Mirrors the first row: the sum is -952.50 and the gross -953, so the rounding lines turn
        // negative as well.
        QTest::newRow("reversing document") << QStringList{"-750", "-202.50", "-953", "-955", "1"}
                                            << QStringList{"Nettó összesen: -750,00 Ft", "ÁFA összesen: -202,50 Ft",
                                                           "Kerekítés: -0,50 Ft", "Bruttó összesen: -953 Ft",
                                                           "Kerekítés: -2,00 Ft", "Fizetendő: -955 Ft"};
    }
    void the_totals_show_their_rounding()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QStringList, stored);
        QFETCH(QStringList, lines);
        print_fixture f;
        // The result of the parse is used unchecked, so the stored amounts in the rows must be
        // valid numbers with a decimal point.
        auto amount = [](const QString &t) { return Value(*core::Decimal::parse(t)); };
        // Runs before open_invoice, since the header cursor would otherwise hold the old sums. The
        // VAT amount is used twice, for its category and for the VAT total.
        f.db.conn().execute("UPDATE invoice_header SET net_sum = ?, vat_category_3_value = ?, vat_sum = ?, gross_sum = ?, "
                            "total = ?, payment_type_id = ? WHERE invoice_header_id = 501",
                            {amount(stored[0]), amount(stored[1]), amount(stored[1]), amount(stored[2]), amount(stored[3]),
                             Value(stored[4].toInt())});
        test::scripted_messages msgs;
        f.here->open_invoice(501);
        const QString pdf = f.files.filePath(QStringLiteral("501.pdf"));
        QCOMPARE(szamla_nyomtatas(f.here->ca, false, Value(false), true, pdf), szamla_nyomtatas_vege::pdf_kesz);

        // Collects the lines from the net total up to and including the payable one. Runs of
        // spaces from the layout are collapsed and blank lines dropped, so an unexpected rounding
        // line fails the comparison just as a missing one does.
        QStringList printed;
        bool inside = false;
        for (QString line : test::pdf_text(pdf, 1).split(u'\n')) {
            line = line.simplified();
            inside = inside || line.startsWith(QStringLiteral("Nettó összesen:"));
            if (inside && !line.isEmpty())
                printed << line;
            if (line.startsWith(QStringLiteral("Fizetendő:")))
                break;
        }
        QCOMPARE(printed, lines);
    }

    // The stored count decides the copy, and only a print that was done counts.
    void copies_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("answer");  // print_result::status
        QTest::addColumn<int>("prints");
        QTest::addColumn<Value>("after");
        QTest::addColumn<bool>("error_box");
        using st = print_result::status;
        // A stored count of 1 means not yet printed: the run makes two documents but raises the
        // count by one, to 2.
        QTest::newRow("first print: two") << Value(1) << false << int(st::printed) << 2 << Value(2) << false;
        QTest::newRow("a later print: one") << Value(2) << false << int(st::printed) << 1 << Value(3) << false;
        QTest::newRow("through the preview") << Value(1) << true << int(st::printed) << 2 << Value(2) << false;
        // Where the count is null, one document is printed and the null stays; it is not turned
        // into a number.
        QTest::newRow("no count kept") << Value() << false << int(st::printed) << 1 << Value() << false;
        // The first of the two documents is cancelled, so the second is not sent and the count
        // stays at 1. A failed print ends the same way, but with an error box.
        QTest::newRow("dialog cancelled") << Value(1) << true << int(st::cancelled) << 1 << Value(1) << false;
        QTest::newRow("printer failed") << Value(1) << false << int(st::failed) << 1 << Value(1) << true;
    }
    void copies()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, stored);
        QFETCH(bool, preview);
        QFETCH(int, answer);
        QFETCH(int, prints);
        QFETCH(Value, after);
        QFETCH(bool, error_box);
        print_fixture f;
        f.db.conn().execute("UPDATE invoice_header SET printed_copies = ?", {stored});
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // One answer is queued and it meets the first document of the run. The text about the
        // paper jam shows up in the failed row alone.
        printers.answers.push_back({static_cast<print_result::status>(answer), QStringLiteral("Papírelakadás")});
        f.here->open_invoice(501);

        szamla_nyomtatas(f.here->ca, preview);

        QCOMPARE(static_cast<int>(printers.documents.size()), prints);
        for (print_mode m : printers.modes)
            QCOMPARE(m, preview ? print_mode::preview : print_mode::default_printer);
        QCOMPARE(f.stored_copies(), after);
        // The open header has to show the new count too, and without a pending change, since a
        // later save of the row could otherwise write the count again.
        QCOMPARE(f.here->header().get(QStringLiteral("printed_copies")), after);
        QVERIFY(!f.here->header().has_pending());
        QCOMPARE(msgs.boxes.size(), size_t(error_box ? 1 : 0));
        if (error_box) {
            const QString text = msgs.boxes.front().text;
            QCOMPARE(msgs.boxes.front().title, QStringLiteral("HIBA"));
            // The box names the printer's error, a line number and the layout file. The line
            // number is not compared, so the test checks the text around it.
            QVERIFY(text.startsWith(QStringLiteral("Hiba történt a számla nyomtatásakor!\nPapírelakadás\n")));
            QVERIFY(text.contains(QStringLiteral(". sor\nRiport fájl: '")));
            QVERIFY(text.endsWith(QStringLiteral("reports/szamla.json'")));
        }
        QVERIFY(all_texts(printers.documents.front()).contains(QStringLiteral("SZÁMLA")));
    }

    // Two workstations print the same new invoice, the second from a header it
    // read before the first printed: the server's count decides, not the row.
    void two_workstations_count_both_prints()
    {
        PAKRO_NEED_DATABASE();
        print_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // Declared before the second workstation and so destroyed after it, as that one works on
        // this connection.
        auto other_conn = f.db.connect();
        workstation there(*other_conn);
        // Both headers are read while the count is still 1; the second one is out of date as soon
        // as the first workstation has printed.
        f.here->open_invoice(501);
        there.open_invoice(501);

        szamla_nyomtatas(f.here->ca, false);
        QCOMPARE(printers.documents.size(), size_t(2));
        // The header of this workstation still says 1, which would mean two more documents and a
        // stored count of 2. The server already says 2, so one document is printed, the count
        // becomes 3 and the open header takes it over.
        szamla_nyomtatas(there.ca, false);
        QCOMPARE(printers.documents.size(), size_t(3));
        QCOMPARE(f.stored_copies().to_int(), 3);
        QCOMPARE(there.header().get(QStringLiteral("printed_copies")).to_int(), 3);
        QVERIFY(msgs.boxes.empty());
    }

    void missing_logo_prints_nothing()
    {
        PAKRO_NEED_DATABASE();
        print_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // Set after the fixture is built, because its constructor stores the path of the existing
        // logo.
        services::globals().logofajl = f.files.filePath(QStringLiteral("nincs.png"));
        f.here->open_invoice(501);

        QCOMPARE(szamla_nyomtatas(f.here->ca, false), szamla_nyomtatas_vege::hiba);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.front().i, platform::messages::icon::warning);
        QCOMPARE(msgs.boxes.front().title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes.front().text,
                 QStringLiteral("A szükséges logo fájl nem található: ") + f.files.filePath(QStringLiteral("nincs.png")));
        QVERIFY(printers.documents.empty());
        QCOMPARE(f.stored_copies().to_int(), 1);
    }

    // A stored layout name leads only into the local report folder.
    void layout_of_the_header_data()
    {
        QTest::addColumn<QString>("report_file");
        QTest::addColumn<QString>("layout");  // in the report folder; empty: refused
        // The sign @ is replaced by the temporary report folder when the row runs, as its path is
        // not known here.
        QTest::newRow("ours") << QStringLiteral("@/szamla") << QStringLiteral("szamla.json");
        QTest::newRow("ours, with its extension") << QStringLiteral("@/szamla.json") << QStringLiteral("szamla.json");
        // Of a foreign path the file name alone is used: the folder is dropped, SZAMLA_ANGOL
        // becomes lower case and .frx gives way to .json, which leads to the local
        // szamla_angol.json.
        QTest::newRow("another workstation's folder")
            << QStringLiteral("C:\\Pakro\\Riportok\\SZAMLA_ANGOL.frx") << QStringLiteral("szamla_angol.json");
        QTest::newRow("another folder of this machine") << QStringLiteral("/srv/regi/szamla.frx") << QStringLiteral("szamla.json");
        QTest::newRow("no such local layout") << QStringLiteral("/srv/regi/szamla_x.frx") << QString();
        // The file szamla_kulso.json does exist one level up, so an empty result shows that the
        // lookup does not follow the path out of the folder.
        QTest::newRow("climbing out of the folder") << QStringLiteral("@/../szamla_kulso") << QString();
        QTest::newRow("no layout name") << QStringLiteral("/srv/regi/egyeb.json") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void layout_of_the_header()
    {
        QFETCH(QString, report_file);
        QFETCH(QString, layout);
        QTemporaryDir root;
        // The report folder is a subfolder, so that the file placed outside of it still lies in
        // the temporary root and is removed with it.
        QDir(root.path()).mkdir(QStringLiteral("riportok"));
        const QString folder = root.filePath(QStringLiteral("riportok"));
        // Empty files are enough, since the lookup is checked by the path it returns and no layout
        // is read.
        for (const char *name : {"szamla.json", "szamla_angol.json", "../szamla_kulso.json"}) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        report_file.replace(QStringLiteral("@"), folder);
        // The folder is passed with a trailing slash, the same form as reportpath in the globals.
        const QString got = invoicing::szamla_layout_file(report_file, folder + u'/');
        QCOMPARE(got.isEmpty() ? QString() : QFileInfo(got).fileName(), layout);
        // The matching name is not enough, since a file of that name could lie elsewhere; the
        // result must also be directly in the report folder.
        if (!layout.isEmpty())
            QCOMPARE(QFileInfo(got).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }

    // A header whose layout lies elsewhere is not opened: the print error, no count.
    void layout_outside_the_folder_is_refused()
    {
        PAKRO_NEED_DATABASE();
        print_fixture f;
        test::scripted_messages msgs;
        test::recording_report_output printers;
        // The name itself looks like a layout, but the local folder has no szamla_x.json, so there
        // is nothing to fall back to.
        f.db.conn().execute("UPDATE invoice_header SET report_file = '/tmp/masik/szamla_x'");
        f.here->open_invoice(501);

        QCOMPARE(szamla_nyomtatas(f.here->ca, false), szamla_nyomtatas_vege::hiba);
        QVERIFY(printers.documents.empty());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes.front().text.startsWith(QStringLiteral("Hiba történt a számla nyomtatásakor!\n")));
        // With no layout found, the box quotes the stored name unchanged; when the printer fails
        // it shows the resolved .json file instead.
        QVERIFY(msgs.boxes.front().text.endsWith(QStringLiteral("Riport fájl: '/tmp/masik/szamla_x'")));
        QCOMPARE(f.stored_copies().to_int(), 1);
    }
};

QTEST_MAIN(test_szamla_nyomtatas)
#include "test_szamla_nyomtatas.moc"
