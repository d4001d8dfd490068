/*
 * Prints waybills from a filled database and reads back what comes out: PDF pages and barcodes,
 * captured documents and message boxes. Each test builds a shipment_fixture, which creates the
 * tables, inserts one shipment with its parties and sets the program's globals, then hands its
 * catables to the print tables. From there a test either inspects the gathered feed through
 * feed(), or calls the print object, whose pages end in recording_output. The globals belong to
 * the process, not to the fixture, so a value the constructor does not set again has to be put
 * back by the test that changes it.
 */
#include "adapters/order_tables.h"
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"
#include "platform/report/output.h"
#include "platform/test_report_tools.h"
#include "server/schema.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "waybills/facade_print_tables.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using platform::report::print_mode;
using platform::report::print_result;

namespace {

// Takes the pages the program prints, in place of printers and the preview.
class recording_output : public platform::report::report_output {
public:
    // Registers itself for the whole process, so it must be built before the first print. The
    // destructor installs nullptr, not the output that was there before, so two of these must not
    // overlap.
    recording_output() { platform::report::install_report_output(this); }
    ~recording_output() override { platform::report::install_report_output(nullptr); }
    // The document is recorded whatever the answer is, so documents counts the prints that got
    // this far, including cancelled and failed ones.
    print_result print(const platform::report::document &d, print_mode mode) override
    {
        // Stores a copy, since the tests read the pages after print() has returned.
        documents.push_back(d);
        modes.push_back(mode);
        return answer;
    }
    std::vector<platform::report::document> documents;
    std::vector<print_mode> modes;
    // Left at its default this counts as a successful print: no box follows. Tests assign another
    // status before printing, and {} sets it back.
    print_result answer;
};

// The order of the members is part of the design. ini is built from session and home, and ca from
// db, session and ini, so each must be declared after what it uses; destruction then runs the
// other way round.
struct shipment_fixture {
    test::test_database db;
    core::DataSession session;
    QTemporaryDir home;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    int customer = 0, consignee = 0, kovacs = 0, szabo = 0, pickup = 0;

    shipment_fixture()
    {
        db::Connection &c = db.conn();
        // third_party is created but gets no row here; the_third_party() adds the one it needs.
        server::create_tables(c, {&adapters::pickup, &adapters::customer, &adapters::shipper, &adapters::consignee,
                                  &adapters::third_party, &adapters::courier, &adapters::postal_code});
        // Carries both a mobile and a landline number, so that parties() can blank the mobile and
        // see what is left of the contact line.
        customer = id(c.execute(
            "INSERT INTO customer (name, contact, mobile_phone, phone, postal_code, city, street, email, active) "
            "VALUES ('Feladó Kft.', 'Kiss Anna', '+36 30 111 2222', '06 1 111 1111', 1111, 'Budapest', 'Fő utca 1.', "
            "'felado@pelda.hu', 1) RETURNING customer_id"));
        // Postal code 6720 decides the area code, because the postal_code table below assigns it
        // to a courier.
        consignee = id(c.execute(
            "INSERT INTO consignee (name, contact, phone, postal_code, city, street, email, customer_id) "
            "VALUES ('Címzett Bt.', 'Tóth Ödön', '06 62 333 444', 6720, 'Szeged', 'Kárász u. 5.', 'cimzett@pelda.hu', ?) "
            "RETURNING consignee_id",
            {Value(customer)}));
        // Kovács gets no postal code, so his name can reach a waybill only through a handover.
        kovacs = id(c.execute("INSERT INTO courier (name, active) VALUES ('Kovács Péter', 1) RETURNING courier_id"));
        szabo = id(c.execute("INSERT INTO courier (name, active) VALUES ('Szabó Anna', 1) RETURNING courier_id"));
        c.execute("INSERT INTO postal_code (postal_code, city, courier_id) VALUES (6720, 'Szeged', ?)", {Value(szabo)});
        // Both ids are positive, so their sum plus 100 is larger than either and names no courier:
        // ids 1 and 2 would give 103. area_code() uses this row for the courier that does not
        // exist.
        c.execute("INSERT INTO postal_code (postal_code, city, courier_id) VALUES (7100, 'Szekszárd', ?)",
                  {Value(szabo + kovacs + 100)});
        // The contact here differs from the customer's own contact, Kiss Anna, so a test can tell
        // which of the two a field was filled from. The third party, the handover and the return
        // date are left out, and tests set them when they need them.
        pickup = id(c.execute(
            "INSERT INTO pickup (tracking_number, customer_id, consignee_id, contact, shipment_packs, shipment_weight, "
            "transportation_cost, delivery_insurance, expense_incuring_consignee, pickup_date, service_id, "
            "shipment_type_id, note) "
            "VALUES ('ABC', ?, ?, 'Nagy Béla', 3, 12.5, 2500, 1, 1, '2024-03-05 00:00:00', 3, 2, 'Hátsó bejárat') "
            "RETURNING pickup_id",
            {Value(customer), Value(consignee)}));
        auto &g = services::globals();
        // The real layouts of the source tree are used. One test points this at an empty
        // directory, and the next fixture sets it right again.
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
        // A user who is not among the preview users, so prints go to the printer dialog unless a
        // test changes the number.
        g.alk_kod = 7;
        g.sregnev1 = QStringLiteral("Pakró Futárszolgálat Kft.");
        g.sregcim1 = QStringLiteral("1097 Budapest, Raktár utca 1.");
    }

    // Takes the key from the RETURNING clause. It is static so that a test can use it for rows it
    // inserts itself.
    static int id(const db::exec_result &r) { return static_cast<int>(r.new_id.to_int()); }
    // The fixture's one shipment.
    void set(const QString &assignment, const std::vector<Value> &params = {})
    {
        // There is no WHERE, so every pickup row changes; that is right only while the fixture
        // holds a single one. The assignment goes into the SQL as text, which lets copies() pass
        // NULL, while other values go through the parameters. Call it before the cursors are
        // opened, so that they read the changed row.
        db.conn().execute(QStringLiteral("UPDATE pickup SET %1").arg(assignment), params);
    }

    // The protocol of the waybill form: the shipment and its parties are open.
    waybills::waybill_feed feed(waybills::print_tables &t, const QString &number = QStringLiteral("ABC"))
    {
        // Nothing is closed here: the cursors stay open in the session, and a later print(false,
        // ...) in the same test works from them.
        t.open_pickup(db::filter("where tracking_number = ?", {Value(number)}));
        t.open_customer(db::filter("where customer_id = ?", {Value(customer)}));
        t.open_consignee(db::filter("where consignee_id = ?", {Value(consignee)}));
        // gather() gives no feed when its checks refuse the shipment. The throw ends the test
        // there instead of letting it read an empty optional.
        std::optional<waybills::waybill_feed> f = waybills::fuvarlevel_nyomtatas(t).gather(number);
        if (!f)
            throw std::runtime_error("no feed");
        // Moved out, because returning *f as it stands would copy the feed.
        return std::move(*f);
    }
};

// Reads the cursor's current row. Trimming makes padding irrelevant, but it also hides trailing
// blanks, so a test that cares about them must read the value directly. QString() equals an empty
// text, so comparing with it checks for emptiness and not for null.
QString field(const core::Cursor &c, const char *column)
{
    return c.get(QString::fromLatin1(column)).to_text().trimmed();
}

} // namespace

// Qt runs each private slot as a test and feeds it the rows of the slot with the same name plus
// _data. Each test or row builds its own fixture, so database changes are not carried over through
// it.
class test_fuvarlevel_nyomtatas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three packages: three copies, each with its package's barcode and the bare number.
    void one_copy_per_package_in_the_pdf()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        waybills::facade_print_tables tables(f.ca);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("ABC.pdf"));
        waybills::fuvarlevel_nyomtatas print(tables);
        // The first argument asks the print to open and close its own cursors; the last two ask
        // for a PDF and name its file.
        print(true, QStringLiteral("ABC"), true, pdf);

        // The message may be evaluated even when the check passes, so front() is read only if
        // there is a box.
        QVERIFY2(msgs.boxes.empty(), msgs.boxes.empty() ? "" : qPrintable(msgs.boxes.front().text));
        QCOMPARE(test::pdf_pages(pdf), 3);
        // The PDF helpers count pages from 1, which matches the barcode suffix; page_texts() in
        // the tests below counts from 0.
        for (int page = 1; page <= 3; ++page) {
            const QString text = test::pdf_text(pdf, page);
            QVERIFY(text.contains(QStringLiteral("ABC")));
            QVERIFY(text.contains(QStringLiteral("Címzett Bt.")));
            QVERIFY(text.contains(QStringLiteral("Feladó Kft.")));
            // The area code: nobody has been handed the shipment, so it comes from the courier of
            // the consignee's postal code.
            QVERIFY(text.contains(QStringLiteral("Szabó")));
            // The barcode reads back without the asterisks that the feed puts around its text.
            QCOMPARE(test::pdf_barcodes(pdf, page, dir.path()), QStringList{QStringLiteral("ABC_%1").arg(page)});
        }
        // Written, then printed: the same pages through the printer dialog.
        QCOMPARE(out.documents.size(), size_t(1));
        QCOMPARE(out.modes.front(), print_mode::printer_dialog);
        QCOMPARE(out.documents.front().pages.size(), size_t(3));
        // The program opened the shipment and its parties, and closes them again.
        QVERIFY(f.session.aliases().empty());
    }

    // NULL, 0 and 1 packages all give one copy with the plain number. With 3 the copies are
    // numbered from _1 to _3.
    void copies_data()
    {
        QTest::addColumn<QString>("packs");
        QTest::addColumn<QStringList>("barcodes");
        QTest::newRow("empty") << "NULL" << QStringList{"*ABC*"};
        QTest::newRow("zero") << "0" << QStringList{"*ABC*"};
        QTest::newRow("one") << "1" << QStringList{"*ABC*"};
        QTest::newRow("three") << "3" << QStringList{"*ABC_1*", "*ABC_2*", "*ABC_3*"};
    }
    void copies()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, packs);
        QFETCH(QStringList, barcodes);
        shipment_fixture f;
        test::scripted_messages msgs;
        // The row's text becomes part of the SQL, so "NULL" arrives as a real null and not as a
        // word.
        f.set(QStringLiteral("shipment_packs = ") + packs);
        waybills::facade_print_tables tables(f.ca);
        const waybills::waybill_feed feed = f.feed(tables);
        QStringList texts;
        for (int recno : feed.waybills->visible_rows()) {
            // Here tracking_number is the barcode text and differs from copy to copy, while trno
            // keeps the bare number on all of them.
            texts << feed.waybills->value(recno, feed.waybills->column_index("tracking_number")).as_text();
            QCOMPARE(feed.waybills->value(recno, feed.waybills->column_index("trno")).as_text(), QStringLiteral("ABC"));
            // 12500 with three decimals is 12.500, the fixture's 12.5. Each copy shows the weight
            // of the whole shipment, not a share of it.
            QCOMPARE(feed.waybills->value(recno, feed.waybills->column_index("kuldemeny_suly")), Value(core::Decimal(12500, 3)));
        }
        QCOMPARE(texts, barcodes);
        // A missing count is shown as 1 but a zero stays 0, although both print one copy.
        QCOMPARE(field(*feed.waybills, "kuldemeny_darabszam"), packs == "NULL" ? QStringLiteral("1") : packs);

        // The printed copies read back: one page per barcode, each with the bare number.
        recording_output out;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("w.pdf"));
        waybills::fuvarlevel_nyomtatas print(tables);
        // Prints from the cursors that feed() left open above, hence false.
        print(false, QStringLiteral("ABC"), true, pdf);
        QCOMPARE(test::pdf_pages(pdf), static_cast<int>(barcodes.size()));
        for (int page = 1; page <= barcodes.size(); ++page) {
            QString expected = barcodes[page - 1];
            // Cuts the asterisks off: "*ABC_1*" has 7 characters, and mid(1, 5) leaves "ABC_1".
            expected = expected.mid(1, expected.size() - 2);
            QCOMPARE(test::pdf_barcodes(pdf, page, dir.path()), QStringList{expected});
            // The underscore counts as a word character, so \b fails on "ABC_1". The pattern
            // matches only when the bare number stands beside the label.
            QVERIFY(test::pdf_text(pdf, page).contains(QRegularExpression(QStringLiteral("Fuvarlevélszám:\\s+ABC\\b"))));
        }
    }

    // The expected areas are the first five characters of the courier's name: "Kovács Péter" gives
    // "Kovác" and "Szabó Anna" gives "Szabó".
    void area_code_data()
    {
        QTest::addColumn<QString>("postal_code");
        QTest::addColumn<bool>("handed_over");
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("messages");
        QTest::newRow("the postal code's courier") << "6720" << false << "Szabó" << 0;
        // 6720 belongs to Szabó, so this row shows that the courier who was handed the shipment
        // comes before the one of the postal code.
        QTest::newRow("handed over to a courier") << "6720" << true << "Kovác" << 0;
        // This row and the next end alike, with an empty area and one message, yet the feed is
        // still made; feed() would throw otherwise.
        QTest::newRow("postal code naming no existing courier") << "7100" << false << "" << 1;
        QTest::newRow("postal code without a row") << "9999" << false << "" << 1;
    }
    void area_code()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, postal_code);
        QFETCH(bool, handed_over);
        QFETCH(QString, area);
        QFETCH(int, messages);
        shipment_fixture f;
        test::scripted_messages msgs;
        f.db.conn().execute("UPDATE consignee SET postal_code = ? WHERE consignee_id = ?",
                            {Value(postal_code.toInt()), Value(f.consignee)});
        if (handed_over)
            f.set(QStringLiteral("prepared_for_delivery_courier_id = ?"), {Value(f.kovacs)});
        waybills::facade_print_tables tables(f.ca);
        const waybills::waybill_feed feed = f.feed(tables);
        QCOMPARE(field(*feed.waybills, "area_code"), area);
        QCOMPARE(static_cast<int>(msgs.boxes.size()), messages);
    }

    // In the feed, reg holds the sender and customer holds the addressee, so feed.customer is
    // filled from the consignee table.
    void parties()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        f.db.conn().execute("UPDATE customer SET mobile_phone = NULL WHERE customer_id = ?", {Value(f.customer)});
        waybills::facade_print_tables tables(f.ca);
        const waybills::waybill_feed feed = f.feed(tables);
        QCOMPARE(field(*feed.reg, "nev"), QStringLiteral("Feladó Kft."));
        QCOMPARE(field(*feed.reg, "cim"), QStringLiteral("1111 Budapest, Fő utca 1."));
        QCOMPARE(field(*feed.reg, "felado_neve"), QStringLiteral("Nagy Béla"));
        // Read without field(), which would trim the blank at the end. With no mobile number the
        // line stops after its separator.
        QCOMPARE(feed.reg->get("ugyintezo").as_text(), QStringLiteral("Kiss Anna, "));
        QCOMPARE(field(*feed.customer, "name"), QStringLiteral("Címzett Bt."));
        QCOMPARE(field(*feed.customer, "postalcode"), QStringLiteral("6720"));
        // postal_code keeps the number, while postalcode above carries the same value as text.
        QCOMPARE(feed.customer->get("postal_code"), Value(6720));
        QCOMPARE(field(*feed.waybills, "pickup_date"), QStringLiteral("2024.03.05"));
        QCOMPARE(field(*feed.waybills, "id"), QString::number(f.pickup));
        // The shipment has no return date, and the feed gives 1 January 1900 in its place.
        QCOMPARE(feed.waybills->get("cserecsomag").as_datetime().date(), QDate(1900, 1, 1));
        QCOMPARE(feed.waybills->get("delivery_insurance"), Value(true));
        // The fixture never sets this column, and the feed still gives a plain false.
        QCOMPARE(feed.waybills->get("delivery_fragile"), Value(false));
        QCOMPARE(field(*feed.waybills, "harmadik_fel_neve"), QString());
    }

    // The return leg of an exchange: the consignee stands as sender, without
    // the sender's contact lines; the area code still follows the consignee.
    void an_exchange_swaps_sender_and_consignee()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        // Setting this date is all it takes to turn the shipment into an exchange.
        f.set(QStringLiteral("delivery_replacement_reverse_shipment_date = '2024-03-08 00:00:00'"));
        waybills::facade_print_tables tables(f.ca);
        const waybills::waybill_feed feed = f.feed(tables);
        QCOMPARE(field(*feed.reg, "nev"), QStringLiteral("Címzett Bt."));
        QCOMPARE(field(*feed.reg, "cim"), QStringLiteral("6720 Szeged, Kárász u. 5."));
        QCOMPARE(field(*feed.reg, "telefonszam"), QStringLiteral("06 62 333 444"));
        QCOMPARE(field(*feed.reg, "contact"), QStringLiteral("Tóth Ödön"));
        // The pickup still names Nagy Béla and the customer Kiss Anna, but neither may appear once
        // the consignee stands as sender.
        QCOMPARE(field(*feed.reg, "felado_neve"), QString());
        QCOMPARE(field(*feed.reg, "ugyintezo"), QString());
        QCOMPARE(field(*feed.customer, "name"), QStringLiteral("Feladó Kft."));
        QCOMPARE(field(*feed.customer, "postalcode"), QStringLiteral("1111"));
        QCOMPARE(field(*feed.customer, "phone"), QStringLiteral("06 1 111 1111"));
        QCOMPARE(field(*feed.customer, "email"), QStringLiteral("felado@pelda.hu"));
        // Postal code 1111 has no row in the postal_code table, so an area code taken from the new
        // addressee would come out empty.
        QCOMPARE(field(*feed.waybills, "area_code"), QStringLiteral("Szabó"));

        recording_output out;
        waybills::fuvarlevel_nyomtatas print(tables);
        print(false, QStringLiteral("ABC"));
        QCOMPARE(out.documents.size(), size_t(1));
        QVERIFY(test::page_texts(out.documents.front(), 0).contains(QStringLiteral("CSERECSOMAG – a visszaút napja: 2024.03.08")));
    }

    void the_third_party()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        const int third = shipment_fixture::id(f.db.conn().execute(
            "INSERT INTO third_party (name, phone, postal_code, city, street) "
            "VALUES ('Fizető Zrt.', '06 1 999', 1051, 'Budapest', 'Nádor u. 2.') RETURNING third_party_id"));
        f.set(QStringLiteral("third_party_id = ?"), {Value(third)});
        recording_output out;
        waybills::facade_print_tables tables(f.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        print(true, QStringLiteral("ABC"));
        QCOMPARE(out.documents.size(), size_t(1));
        const QStringList texts = test::page_texts(out.documents.front(), 0);
        QVERIFY(texts.contains(QStringLiteral("Fizető Zrt.")));
        QVERIFY(texts.contains(QStringLiteral("1051 Budapest, Nádor u. 2.")));
        QVERIFY(texts.contains(QStringLiteral("Telefon: 06 1 999")));
    }

    void preview_users_get_the_preview()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        waybills::facade_print_tables tables(f.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        // 499 and 500 are on the list of preview users and 501 is not, so the loop covers both
        // outcomes.
        for (int user : {499, 500, 501}) {
            services::globals().alk_kod = user;
            print(true, QStringLiteral("ABC"));
        }
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(out.modes, (std::vector<print_mode>{print_mode::preview, print_mode::preview, print_mode::printer_dialog}));
        // Replaces the whole list. User 501 is still set from the loop, so the same user now gets
        // the preview.
        services::globals().preview_users = {501};
        print(true, QStringLiteral("ABC"));
        QCOMPARE(out.modes.back(), print_mode::preview);
        // The fixture does not set this list, so it is put back by hand for the tests that follow.
        services::globals().preview_users = {499, 500};
    }

    void failures_are_told_and_a_cancel_is_not()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        waybills::facade_print_tables tables(f.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        // A cancelled print ends without a message, since the user chose it.
        out.answer = {print_result::status::cancelled, {}};
        print(true, QStringLiteral("ABC"));
        QVERIFY(msgs.boxes.empty());
        out.answer = {print_result::status::failed, QStringLiteral("A nyomtató hibát jelzett.")};
        print(true, QStringLiteral("ABC"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.front().title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes.front().text.contains(QStringLiteral("A nyomtató hibát jelzett.")));

        // A PDF that cannot be written is told, and the waybill is printed all the same.
        msgs.clear();
        out.answer = {};
        QTemporaryDir dir;
        // The folders nincs/ilyen do not exist under the temporary directory, so the file cannot
        // be created.
        print(true, QStringLiteral("ABC"), true, dir.filePath(QStringLiteral("nincs/ilyen/ABC.pdf")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes.front().text.startsWith(QStringLiteral("A PDF fájl")));
        // Three so far: the cancelled, the failed and this one. The print below adds none, because
        // it stops before it reaches the output.
        QCOMPARE(out.documents.size(), size_t(3));

        // A layout that is missing stops the print with its reason.
        msgs.clear();
        // The temporary directory holds no layouts, so the message has to name the one that was
        // looked for.
        services::globals().reportpath = dir.path();
        print(true, QStringLiteral("ABC"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes.front().text.contains(QStringLiteral("szallitolevel")));
        QCOMPARE(out.documents.size(), size_t(3));
        QVERIFY(f.session.aliases().empty());
    }

    void the_sources_checks_end_the_print()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        waybills::facade_print_tables tables(f.ca);
        waybills::fuvarlevel_nyomtatas print(tables);

        // The print opens cPickup itself, finds no row for the number and must close the cursor
        // again before it returns.
        print(true, QStringLiteral("XYZ"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes.back().i, platform::messages::icon::warning);
        QCOMPARE(msgs.boxes.back().title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A fuvarlevélszám nem található!'\nXYZ"));
        QVERIFY(!f.session.used(QStringLiteral("cPickup")));

        // No cursor is open and false forbids opening one, so there is nothing to print from. The
        // boxes are not cleared between these steps, so back() reads the newest.
        print(false, QStringLiteral("ABC"));
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("Nincs adatforrás a fuvarlevél nyomtatáshoz!!!"));

        // Now the caller supplies the cursor, but it holds only ABC, so ABD is refused although a
        // source is there.
        tables.open_pickup(db::filter("where tracking_number = ?", {Value("ABC")}));
        print(false, QStringLiteral("ABD"));
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A fuvarlevélszám nem található!'\nABD"));
        // The caller's cursor stays open for the caller to close.
        QVERIFY(f.session.used(QStringLiteral("cPickup")));
        QVERIFY(out.documents.empty());
    }

    // A number whose barcode text would not fit the 20 characters is refused, never cut.
    void a_barcode_text_too_long_is_refused()
    {
        PAKRO_NEED_DATABASE();
        shipment_fixture f;
        test::scripted_messages msgs;
        recording_output out;
        // 17 digits with the fixture's three packages make "*" + 17 + "_3" + "*", which is 21
        // characters, one more than fits.
        f.set(QStringLiteral("tracking_number = '12345678901234567'"));
        waybills::facade_print_tables tables(f.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        print(true, QStringLiteral("12345678901234567"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        // The message quotes the text of the last copy, which carries the highest number.
        QVERIFY2(msgs.boxes.front().text.contains(QStringLiteral("*12345678901234567_3*")), qPrintable(msgs.boxes.front().text));
        QVERIFY(out.documents.empty());
        // The same number with one package fits: "*" + 17 + "*".
        msgs.clear();
        f.set(QStringLiteral("shipment_packs = 1"));
        print(true, QStringLiteral("12345678901234567"));
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(out.documents.size(), size_t(1));
    }
};

// Generates main(), which runs the slots. The .moc include below it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(test_fuvarlevel_nyomtatas)
#include "test_fuvarlevel_nyomtatas.moc"
