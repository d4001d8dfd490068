/*
 * Checks what the import rules write to the database for several file layouts, and what they leave
 * behind when a row fails. A test builds a file or workbook, reads it into the workstation's local
 * table through w.read, runs import_first, and then compares the stored shipments and consignees,
 * the message boxes and the rows still in the local table. Reading comes first because the import
 * works on that table; a row leaves it once stored, and a leftover row enables the retry. Hooks on
 * the connection refuse chosen statements or run code after a commit, which lets the tests stage
 * failures and a second workstation.
 */
#include "import_fixture.h"

using namespace import_test;
using icon = platform::messages::icon;
using platform::code_page;

namespace {

// Builds one RUMPA record of 13 fields joined by semicolons. The consignee name and the
// registration number are derived from the waybill number, so R1 gives "SZ-R1" and the rows stay
// distinguishable. The record ends in CR LF, so a test must set rules->crlf before reading it.
QByteArray rumpa_line(const QString &note, const QString &number, const QString &grams, const QString &cod, const QString &code)
{
    const QString text = QStringList{note, number, QStringLiteral("Címzett ") + number, QStringLiteral("Veszprém"),
                                     QStringLiteral("Fő utca 2."), QStringLiteral("8200"), QStringLiteral("x"), grams, cod,
                                     QStringLiteral("y"), QStringLiteral("SZ-") + number, code, QStringLiteral("30/999")}
                             .join(u';');
    // The text is encoded as Windows-1250 because the accented Hungarian letters must reach the
    // reader as the single bytes of that code page.
    return in_cp(text, code_page::windows1250) + "\r\n";
}

// A Holtan line: the header's 24 fields by name, the others empty.
QByteArray holtan_line(std::map<QString, QString> v)
{
    // The order of this list is the order of the columns in the file; moving a name shifts the
    // values under the wrong field.
    static const QStringList fields = {"fuvszam", "cim_id", "vevokod", "neve", "ceg", "varos", "cim", "irsz",
                                       "tel", "csomagdb", "suly", "datum", "utanvetjel", "utanvet", "megj", "szlaszam",
                                       "raklap", "vissz", "okmkez", "sztip", "spec", "depo", "aruertek", "ok"};
    QStringList pieces;
    // The map is taken by value, so operator[] may add an empty string for a field the caller left
    // out. The loop follows the field list and not the map, so a misspelt key in a test is dropped
    // silently and its column stays empty.
    for (const QString &f : fields)
        pieces << v[f];
    return in_cp(pieces.join(u';'), code_page::windows1250) + "\n";
}

// Converts the value to a date-time first and keeps the date part, so that a comparison does not
// depend on the time of day.
QDate day_of(const Value &v)
{
    return core::conform(v, core::type::T).as_datetime().date();
}

// The rows of the fee-failure list as the .xlsx holds them: waybill number and marker.
QStringList exported_rows(const QString &path, const QString &number, const QString &marker)
{
    // A cursor with two text columns of up to 50 characters receives the sheet, so the markers
    // come back as text whatever they stand for in the program's own table.
    core::Cursor c(QStringLiteral("lista"), core::Schema({{number, core::type::V(50)}, {marker, core::type::V(50)}}));
    const platform::sheet_read_result r = platform::read_worksheet(path, QStringLiteral("tmpTarifalasiProblema"),
                                                                   {number, marker}, c, {number, marker});
    // A failed read returns its error text as the one element, so the caller's QCOMPARE fails and
    // prints the reason instead of an empty list.
    if (!r.ok())
        return {r.error};
    QStringList out;
    // Each row becomes "number|marker", for example "F2|1", which lets a test compare the whole
    // list at once, including its order and the absence of other rows.
    for (int recno : c.visible_rows())
        out << c.value(recno, 0).to_text() + u'|' + c.value(recno, 1).to_text();
    return out;
}

} // namespace

// Tests of the import rules without the form. Waybill numbers such as VA1 recur from test to test
// and the tables are counted whole, so each database test builds its own import_fixture and
// depends on finding no shipments or consignees of another test.
class test_importalas_import : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { set_up_program(); }
    void cleanupTestCase() { shared_database().reset(); }

    void varnik_rows_become_shipments_data()
    {
        // The column names must match the QFETCH names in the test of the same name without
        // "_data", and the types must match too.
        QTest::addColumn<QString>("code");
        QTest::addColumn<Value>("service");
        QTest::newRow("24H") << "24H" << Value(3);
        QTest::newRow("lower case 12h") << "12h" << Value(2);
        // Case and surrounding blanks do not count in a service code: "12h" still gives 2 and "
        // 08H " still gives 1.
        QTest::newRow("08H with blanks") << " 08H " << Value(1);
        // The null Value is the expected service_id: a code that is not recognised stores no
        // service, but the row is still imported.
        QTest::newRow("unknown code keeps the server's service") << "XYZ" << Value();
    }
    void varnik_rows_become_shipments()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, code);
        QFETCH(Value, service);
        import_fixture f;
        workstation &w = *f.ws;
        // Just the fields under test are set here. The other expected values below, such as the
        // registration number, the weight and the dates, come from what varnik_line and
        // varnik_file supply.
        varnik_line l;
        l.number = QStringLiteral("VA1");
        l.service = code;
        l.name = QStringLiteral("  Címzett Kft. ");
        l.cod_flag = QStringLiteral("1");
        l.cod = QStringLiteral("5000");
        l.doc_flag = QStringLiteral("1");
        QVERIFY(w.read(layout::varnik, w.file(QStringLiteral("v.txt"), varnik_file({l})), f.alfa));
        // Reading shows boxes of its own, so they are cleared before the import; otherwise the
        // exact comparison at the end would include them.
        f.msgs.clear();
        w.rules->import_first();

        const auto s = f.shipment(QStringLiteral("VA1"), {"customer_id", "service_id", "shipment_type_id", "consignee_id",
                                                           "delivery_pay_at_delivery", "shipment_pay_at_delivery_amount",
                                                           "delivery_document_handling", "registration_number", "delivery_courier_id",
                                                           "depot_group", "delivery_date", "pickup_date", "shipment_weight",
                                                           "shipment_packs", "note", "contact"});
        QCOMPARE(s.size(), size_t(16));
        QCOMPARE(s.at("customer_id").to_int(), f.alfa);
        QCOMPARE(s.at("service_id"), service);
        QCOMPARE(s.at("shipment_type_id").to_int(), 2);
        QVERIFY(s.at("delivery_pay_at_delivery").to_bool());
        QCOMPARE(s.at("shipment_pay_at_delivery_amount").to_decimal(), core::Decimal::from_int(5000));
        QVERIFY(s.at("delivery_document_handling").to_bool());
        QCOMPARE(s.at("registration_number").to_text(), QStringLiteral("SZ-1"));
        // The courier and the depot group are not set in the line; they go with the consignee's
        // postal code, 8200 in this test.
        QCOMPARE(s.at("delivery_courier_id").to_int(), 5);
        QCOMPARE(s.at("depot_group").to_text().trimmed(), QStringLiteral("VP"));
        // Delivery falls on the day after pickup: 5 March 2024 is a Tuesday, so the result is
        // Wednesday the 6th. The Holtan test covers a pickup before a weekend.
        QCOMPARE(day_of(s.at("delivery_date")), QDate(2024, 3, 6));
        QCOMPARE(day_of(s.at("pickup_date")), QDate(2024, 3, 5));
        // The decimal is given as digits and scale, so (25, 1) means 2.5.
        QCOMPARE(s.at("shipment_weight").to_decimal(), core::Decimal(25, 1));
        QCOMPARE(s.at("note").to_text(), QStringLiteral("Megjegyzés"));
        QCOMPARE(s.at("contact").to_text(), QStringLiteral("Kiss Anna"));
        const db::result_set a = f.db.conn().query(
            QStringLiteral("SELECT customer_id, name, contact, postal_code, city, street, phone FROM consignee WHERE consignee_id = ?"),
            {s.at("consignee_id")});
        QCOMPARE(a.rows.size(), size_t(1));
        QCOMPARE(a.rows[0][0].to_int(), f.alfa);
        // The name was given with two blanks in front and one behind; it must be stored without
        // them.
        QCOMPARE(a.rows[0][1].to_text(), QStringLiteral("Címzett Kft."));
        QCOMPARE(a.rows[0][3].to_int(), 8200);

        // The unknown code adds one box before the closing one and does not lower the count, so
        // the XYZ row expects two boxes and a total of 1.
        QStringList expected;
        if (service.is_null())
            expected << QStringLiteral("Ismeretlen szolgáltatáskód: XYZ");
        expected << QStringLiteral("Az importálási műveletnek vége.\nImportált rekordok száma: 1");
        QCOMPARE(f.box_texts(), expected);
        // A stored row is removed from the local table. With nothing left, neither a first import
        // nor a retry may be offered.
        QCOMPARE(w.rows_of(QStringLiteral("importalas_varnik")), 0);
        QVERIFY(!w.rules->retry_enabled());
        QVERIFY(!w.rules->import_enabled());
    }

    // Rows by client code, each customer looked up once; a code that names no
    // customer leaves its row in place without a word.
    void rumpa_rows_are_booked_by_client_code()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // Five rows cover the cases of the client code: A twice, B once, Z which belongs to no
        // customer, and one empty. The weights are in grams and chosen around the rounding limits.
        const QByteArray file = rumpa_line(QStringLiteral(" megj "), QStringLiteral("R1"), QStringLiteral("1350"), QStringLiteral("2500"), QStringLiteral("A")) +
                                rumpa_line(QString(), QStringLiteral("R2"), QStringLiteral("1349"), QStringLiteral("0"), QStringLiteral("B")) +
                                rumpa_line(QString(), QStringLiteral("R3"), QStringLiteral("1250"), QString(), QStringLiteral("A")) +
                                rumpa_line(QString(), QStringLiteral("R4"), QStringLiteral("1000"), QString(), QStringLiteral("Z")) +
                                rumpa_line(QString(), QStringLiteral("R5"), QStringLiteral("1000"), QString(), QString());
        // The line ending is used by the read, so this has to be set before it and not merely
        // before the import.
        w.rules->crlf = true;
        QVERIFY(w.read(layout::rumpa, w.file(QStringLiteral("r.csv"), file)));
        f.msgs.clear();
        // Forgets the statements issued while reading, so that the count below covers the import
        // alone.
        w.conn.statements.clear();
        w.rules->import_first();

        // Five rows cost three lookups, for A, B and Z: the second A reuses the first answer, and
        // the empty code needs none.
        QCOMPARE(w.conn.count_of(QStringLiteral("import_code")), 3);
        const QStringList cols = {"customer_id", "shipment_weight", "service_id", "charge_code", "delivery_pay_at_delivery",
                                  "shipment_pay_at_delivery_amount", "registration_number", "note", "delivery_courier_id"};
        const auto r1 = f.shipment(QStringLiteral("R1"), cols), r2 = f.shipment(QStringLiteral("R2"), cols),
                   r3 = f.shipment(QStringLiteral("R3"), cols);
        QCOMPARE(r1.at("customer_id").to_int(), f.alfa);
        QCOMPARE(r2.at("customer_id").to_int(), f.beta);
        QCOMPARE(r3.at("customer_id").to_int(), f.alfa);
        // Grams become kilograms with one decimal, halves rounded up: 1350 gives 1.35 and then
        // 1.4, and 1250 gives 1.3. 1349 must give 1.3, which shows that the rounding is done once;
        // going through 1.35 first would give 1.4.
        QCOMPARE(r1.at("shipment_weight").to_decimal(), core::Decimal(14, 1));
        QCOMPARE(r2.at("shipment_weight").to_decimal(), core::Decimal(13, 1));
        QCOMPARE(r3.at("shipment_weight").to_decimal(), core::Decimal(13, 1));
        QCOMPARE(r1.at("service_id").to_int(), 2);
        QCOMPARE(r1.at("charge_code").to_text(), QStringLiteral("A"));
        QVERIFY(r1.at("delivery_pay_at_delivery").to_bool());
        QCOMPARE(r1.at("shipment_pay_at_delivery_amount").to_decimal(), core::Decimal::from_int(2500));
        // An amount of "0" must leave the pay-at-delivery flag off; a nonzero amount, such as the
        // 2500 of R1, turns it on.
        QVERIFY(!r2.at("delivery_pay_at_delivery").to_bool());
        QCOMPARE(r1.at("registration_number").to_text(), QStringLiteral("SZ-R1"));
        // The note keeps its outer blanks in this layout, unlike the Holtan note, which is trimmed
        // before use.
        QCOMPARE(r1.at("note").to_text(), QStringLiteral(" megj "));
        QCOMPARE(r1.at("delivery_courier_id").to_int(), 5);

        QCOMPARE(f.box_texts(), QStringList{"Az importálási műveletnek vége.\nImportált rekordok száma: 3"});
        // The unknown and the empty code stay behind without a box and without entering the count,
        // so the enabled retry is the sign that something was left.
        QCOMPARE(w.column(QStringLiteral("importalas_rumpa"), QStringLiteral("fuvarleveleszam")), (QStringList{"R4", "R5"}));
        QVERIFY(w.rules->retry_enabled());
        // The rules' own customer ends as beta although R3, the last row of the file to be booked,
        // belongs to alfa. After a RUMPA run this value must not be read as the customer of the
        // last row.
        QCOMPARE(w.rules->customerid(), f.beta);
        // One address for each booked row; R4 and R5 must not have created any.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 3);
    }

    // The note, the option code, the "TRUE" fields, pallets and the day after
    // the pickup day; a pickup request goes from a shipper to the customer's own
    // consignee record, made once and found again by the next import.
    void holtan_rows_carry_their_options()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // The first line is a header and is skipped on reading, so its content does not matter. H1
        // carries nearly all the options, H2 is a pickup request, H3 has few fields, and H4 has an
        // unknown service and an unknown option code.
        const QByteArray file =
            QByteArray("fuvszam;cim_id;...\n") +
            holtan_line({{"fuvszam", "H1"}, {"vevokod", "V7"}, {"ceg", "Cél Kft."}, {"neve", "Kiss"}, {"irsz", "8200"},
                         {"csomagdb", "2"}, {"suly", "1,5"}, {"datum", "2024.03.08"}, {"utanvetjel", "true"}, {"utanvet", "5000"},
                         {"megj", " hátsó kapu "}, {"szlaszam", "SZ9"}, {"raklap", "TRUE"}, {"vissz", " TRUE"},
                         {"okmkez", "TRUE"}, {"sztip", "24H"}, {"spec", "GAR"}, {"aruertek", "12000"}}) +
            holtan_line({{"fuvszam", "H2"}, {"vevokod", "V8"}, {"ceg", "Feladó Bt."}, {"irsz", "1117"}, {"sztip", "aru"},
                         {"spec", "b+"}, {"megj", "hozd"}}) +
            holtan_line({{"fuvszam", "H3"}, {"vevokod", "V9"}, {"ceg", "Harmadik"}, {"irsz", "8200"}, {"sztip", "12H"}}) +
            holtan_line({{"fuvszam", "H4"}, {"vevokod", "V9"}, {"ceg", "Negyedik"}, {"irsz", "8200"}, {"sztip", "xx"}, {"spec", "QQ"}});
        QVERIFY(w.read(layout::holtan, w.file(QStringLiteral("h.csv"), file), f.alfa));
        f.msgs.clear();
        w.rules->import_first();

        const QStringList cols = {"note", "delivery_guaranteed", "delivery_pay_at_delivery", "shipment_pay_at_delivery_amount",
                                  "delivery_document_handling", "shipment_type_id", "delivery_return", "shipment_value",
                                  "delivery_date", "service_id", "consignee_id", "shipper_id", "delivery_courier_id",
                                  "pickup_courier_id", "delivery_pickup_request", "delivery_insurance_plus", "shipment_packs",
                                  "registration_number"};
        const auto h1 = f.shipment(QStringLiteral("H1"), cols), h2 = f.shipment(QStringLiteral("H2"), cols),
                   h3 = f.shipment(QStringLiteral("H3"), cols), h4 = f.shipment(QStringLiteral("H4"), cols);
        // The note is put together as option code, client code and trimmed remark, separated by ",
        // ". For H1 that is "GAR", then "Vevőkód: V7", then "hátsó kapu".
        QCOMPARE(h1.at("note").to_text(), QStringLiteral("GAR, Vevőkód: V7, hátsó kapu"));
        QVERIFY(h1.at("delivery_guaranteed").to_bool());
        QVERIFY(h1.at("delivery_pay_at_delivery").to_bool());
        QCOMPARE(h1.at("shipment_pay_at_delivery_amount").to_decimal(), core::Decimal::from_int(5000));
        QVERIFY(h1.at("delivery_document_handling").to_bool());
        // The pallet field turns the shipment type into 3. Flags are accepted in lower case and
        // with a leading blank, as the "true" and " TRUE" of this row show.
        QCOMPARE(h1.at("shipment_type_id").to_int(), 3);
        QVERIFY(h1.at("delivery_return").to_bool());
        QCOMPARE(h1.at("shipment_value").to_decimal(), core::Decimal::from_int(12000));
        // The pickup day 8 March 2024 is a Friday, so the next delivery day is Monday the 11th and
        // not Saturday the 9th.
        QCOMPARE(day_of(h1.at("delivery_date")), QDate(2024, 3, 11));
        QCOMPARE(h1.at("service_id").to_int(), 3);
        QCOMPARE(h1.at("delivery_courier_id").to_int(), 5);
        QCOMPARE(h1.at("shipment_packs").to_int(), 2);
        QCOMPARE(h1.at("registration_number").to_text(), QStringLiteral("SZ9"));

        // The count helper returns the first value of the result as an integer, so it serves here
        // to fetch a key. The customer's own consignee record is recognised by its code, which is
        // the customer's id written as text.
        const int own = f.count(QStringLiteral("SELECT consignee_id FROM consignee WHERE customer_id = ? AND code = ?"),
                                {Value(f.alfa), Value(QString::number(f.alfa))});
        QVERIFY(own > 0);
        // The type "aru" reverses the direction: the firm named in the row becomes the shipper,
        // and the goods go to the customer's own record. That is why the pickup courier is filled
        // from postal code 1117 and the delivery courier stays null.
        QCOMPARE(h2.at("consignee_id").to_int(), own);
        QCOMPARE(f.count(QStringLiteral("SELECT customer_id FROM shipper WHERE shipper_id = ?"), {h2.at("shipper_id")}), f.alfa);
        QCOMPARE(h2.at("pickup_courier_id").to_int(), 6);
        QVERIFY(h2.at("delivery_courier_id").is_null());
        QVERIFY(h2.at("delivery_pickup_request").to_bool());
        // The option code "b+" sets this flag, even in lower case. Like "GAR" it is also repeated
        // in the note, spelt as in the file.
        QVERIFY(h2.at("delivery_insurance_plus").to_bool());
        QCOMPARE(h2.at("service_id").to_int(), 3);
        QCOMPARE(h2.at("note").to_text(), QStringLiteral("b+, Vevőkód: V8, hozd"));
        // Without an option code the note starts at the client code, and the separator after it
        // stays even when the remark is empty.
        QCOMPARE(h3.at("note").to_text(), QStringLiteral("Vevőkód: V9, "));
        QCOMPARE(h3.at("service_id").to_int(), 2);
        // H3 leaves its date field empty, so this delivery day cannot have been worked out from
        // the row.
        QCOMPARE(day_of(h3.at("delivery_date")), QDate(2024, 3, 6));
        QVERIFY(h4.at("service_id").is_null());
        // Unknown codes are reported in upper case, so "xx" appears as "XX". H4 is nevertheless
        // stored and counted, which makes the total 4.
        QCOMPARE(f.box_texts(), (QStringList{"Ismeretlen szolgáltatáskód: XX", "Ismeretlen addicionális szolgáltatáskód: QQ",
                                             "Az importálási műveletnek vége.\nImportált rekordok száma: 4"}));

        // The next import of the customer finds the record again.
        QVERIFY(w.read(layout::holtan, w.file(QStringLiteral("h2.csv"), QByteArray("fejlec\n") +
                                                                             holtan_line({{"fuvszam", "H5"}, {"ceg", "Más"},
                                                                                          {"irsz", "1117"}, {"sztip", "ARU"}})),
                       f.alfa));
        // H5 is another pickup request for the same customer, this time spelt "ARU". It must reuse
        // the record made for H2, so exactly one consignee keeps that code.
        w.rules->import_first();
        QCOMPARE(f.shipment(QStringLiteral("H5"), {"consignee_id"}).at("consignee_id").to_int(), own);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee WHERE code = ?"), {Value(QString::number(f.alfa))}), 1);
    }

    void a_refused_write_back_takes_the_whole_row_back_data()
    {
        // Storing a row issues two UPDATE pickup statements: first the completion, then the
        // courier and the fee. VA1 takes numbers 1 and 2, so 3 and 4 are the two of VA2, each with
        // its own error message.
        QTest::addColumn<int>("refused_update");  // which UPDATE of the shipments is refused
        QTest::addColumn<QString>("message");
        QTest::newRow("the completion") << 3 << "Hiba történt a VA2 fuvarlevélszám mellékadatainak mentésekor!\nelutasítva";
        QTest::newRow("the courier and fee") << 4 << "Hiba történt a VA2 fuvarlevélszám kiszállítási futár és fuvardíj mentésekor!\nelutasítva";
    }
    // Neither the address nor the shipment of the row stays; the row does, and
    // the next run imports it once.
    void a_refused_write_back_takes_the_whole_row_back()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, refused_update);
        QFETCH(QString, message);
        import_fixture f;
        workstation &w = *f.ws;
        std::vector<varnik_line> lines(3);
        for (int i = 0; i < 3; ++i)
            lines[static_cast<size_t>(i)].number = QStringLiteral("VA%1").arg(i + 1);
        QVERIFY(w.read(layout::varnik, w.file(QStringLiteral("v.txt"), varnik_file(lines)), f.alfa));
        int updates = 0;
        // The hook sees each statement before it runs; a text refuses it and becomes the last line
        // of the box, while an empty string lets it through. The test is for equality, so one
        // statement fails and VA3 is not affected.
        w.conn.refuse = [&](const QString &sql, const std::vector<Value> &) {
            if (sql.startsWith(QStringLiteral("UPDATE pickup"), Qt::CaseInsensitive) && ++updates == refused_update)
                return QStringLiteral("elutasítva");
            return QString();
        };
        f.msgs.clear();
        w.rules->import_first();
        // The failure of VA2 does not stop the run: VA3 is still imported, and the closing box
        // reports 2.
        QCOMPARE(f.box_texts(), (QStringList{message, "Az importálási műveletnek vége.\nImportált rekordok száma: 2"}));
        QCOMPARE(f.msgs.boxes.front().title, QStringLiteral("HIBA"));
        // An UPDATE can be refused only after the shipment was inserted, so a count of 0 shows
        // that the insert was undone together with the address. The two consignees belong to VA1
        // and VA3.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup WHERE tracking_number = 'VA2'")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 2);
        QCOMPARE(w.column(QStringLiteral("importalas_varnik"), QStringLiteral("kiszallitas_azonosito")), QStringList{"VA2"});
        // In this layout divizio also carries the marker of an imported row, so the untouched "D1"
        // shows that the row left behind was not marked as done.
        QCOMPARE(w.column(QStringLiteral("importalas_varnik"), QStringLiteral("divizio")), QStringList{"D1"});
        QVERIFY(w.rules->retry_enabled());

        w.conn.refuse = {};
        f.msgs.clear();
        // The retry takes just the rows still in the local table, so VA1 and VA3 are not sent
        // again and the count in the box is 1.
        w.rules->import_remaining();
        QCOMPARE(f.box_texts(), QStringList{"Az importálási műveletnek vége.\nImportált rekordok száma: 1"});
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup WHERE tracking_number = 'VA2'")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 3);
        // The join finds all three shipments, so each of them refers to a consignee that really
        // exists, the retried one included.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup p JOIN consignee c ON c.consignee_id = p.consignee_id")), 3);
        QCOMPARE(w.rows_of(QStringLiteral("importalas_varnik")), 0);
        QVERIFY(!w.rules->retry_enabled());
    }

    // The second import of one file meets its own waybill numbers: its rows
    // are refused, stay, and leave no second address.
    void the_same_file_twice_makes_no_second_shipment()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        std::vector<varnik_line> lines(2);
        lines[0].number = QStringLiteral("VA1");
        lines[1].number = QStringLiteral("VA2");
        const QString path = w.file(QStringLiteral("v.txt"), varnik_file(lines));
        QVERIFY(w.read(layout::varnik, path, f.alfa));
        w.rules->import_first();
        // The first import emptied the local table, so the file is read again. Its rows are the
        // same, but their numbers are now taken in the database.
        QVERIFY(w.read(layout::varnik, path, f.alfa));
        f.msgs.clear();
        w.rules->import_first();
        // One box for each of the two refused rows, and then the closing one with a count of 0.
        QCOMPARE(f.msgs.boxes.size(), size_t(3));
        QVERIFY2(f.msgs.boxes[0].text.contains(QStringLiteral("VA1")), qPrintable(f.msgs.boxes[0].text));
        QCOMPARE(f.msgs.boxes[2].text, QStringLiteral("Az importálási műveletnek vége.\nImportált rekordok száma: 0"));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup")), 2);
        // The address is part of the same unit of work as the shipment. If it were kept when the
        // number is refused, there would be four consignees here.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 2);
        QCOMPARE(w.rows_of(QStringLiteral("importalas_varnik")), 2);
        QVERIFY(w.rules->retry_enabled());
    }

    // A refused fee is no failure: the row is counted and leaves the table, and
    // the list offered as .xlsx holds it alone, marked with the star.
    void a_refused_fee_marks_the_row_and_lists_it()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        std::vector<varnik_line> lines(3);
        for (int i = 0; i < 3; ++i)
            lines[static_cast<size_t>(i)].number = QStringLiteral("VA%1").arg(i + 1);
        QVERIFY(w.read(layout::varnik, w.file(QStringLiteral("v.txt"), varnik_file(lines)), f.alfa));
        // This list names the waybills whose fee calculation is to fail, so VA1 and VA3 get a fee
        // and VA2 does not.
        unpriced_numbers() = {QStringLiteral("VA2")};
        w.rules->tarifalassal = true;
        f.msgs.clear();
        w.rules->import_first();
        // The warning about missing fees comes before the closing box, and the closing count still
        // includes VA2.
        QCOMPARE(f.box_texts(), (QStringList{"Nem sikerült az összes importált rekordot tarifálni!\n"
                                             "A nem tarifálható rekordokról Excel-be exportálhat most egy listát.",
                                             "Az importálási műveletnek vége.\nImportált rekordok száma: 3"}));
        QCOMPARE(f.msgs.boxes.front().i, icon::warning);
        QCOMPARE(f.msgs.boxes.back().i, icon::information);
        // Digits with scale 2: 123450 means 1234.50.
        QCOMPARE(f.shipment(QStringLiteral("VA1"), {"transportation_cost"}).at("transportation_cost").to_decimal(),
                 core::Decimal(123450, 2));
        // VA2 has no fee, but the courier stored in the same step must still be there.
        QCOMPARE(f.shipment(QStringLiteral("VA2"), {"delivery_courier_id"}).at("delivery_courier_id").to_int(), 5);
        QCOMPARE(w.rows_of(QStringLiteral("importalas_varnik")), 0);
        // The marker column of this layout is divizio: "==ok==" stands for an imported row, and
        // the added star for one without a fee. The exported file is the place to check this,
        // because the row has already left the local table.
        QCOMPARE(exported_rows(w.exported, QStringLiteral("kiszallitas_azonosito"), QStringLiteral("divizio")),
                 QStringList{"VA2|==ok==*"});
    }

    // Zenobi rows imported within one second get shipments of their own, each
    // numbered by the prefix and its own key.
    void zenobi_rows_are_numbered_by_their_keys()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        std::vector<std::vector<Value>> rows;
        // Only the first row has "igen" as the return flag and an amount of 3000, so the checks
        // below can tell a value taken from the row from one set for the whole layout. The weight
        // uses a decimal comma.
        for (int i = 1; i <= 3; ++i)
            rows.push_back({Value(QStringLiteral("471%1").arg(i)), Value("Vevő"), Value("Út 1."), Value("Budapest"), Value(1117),
                            Value(1), Value("1,2"), Value(i == 1 ? "igen" : ""), Value(i == 1 ? "3000" : "0"), Value("Feladó Feri")});
        const QString path = workbook(QDir(w.home.path()).filePath(QStringLiteral("zenobi.xlsx")),
                                      {"MEGRENDELÉSSZÁM", "CÍMZETT NEVE", "CÍMZETT UTCA", "CÍMZETT HELYSÉG", "CÍMZETT ISZ", "DARAB",
                                       "SÚLY", "VISSZÁRU", "UTÁNVÉT ÖSSZEGE (HUF)", "FELADÓ NEVE"},
                                      rows);
        QVERIFY(w.read(layout::zenobi, path, f.gamma));
        f.msgs.clear();
        w.rules->import_first();
        // This layout's closing box speaks of "fuvarlevelek", where the text layouts say
        // "rekordok".
        QCOMPARE(f.box_texts(), QStringList{"Az importálási műveletnek vége.\nImportált fuvarlevelek száma: 3"});
        // Sorting by registration number brings the rows back in file order, ZE4711 to ZE4713,
        // which the loop index relies on.
        const db::result_set r = f.db.conn().query(
            QStringLiteral("SELECT pickup_id, tracking_number, registration_number, note, delivery_document_handling, "
                           "delivery_pay_at_delivery, shipment_pay_at_delivery_amount, delivery_return, customer_id, "
                           "pickup_courier_id, consignee_contact FROM pickup ORDER BY registration_number"));
        QCOMPARE(r.rows.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            const auto &row = r.rows[static_cast<size_t>(i)];
            // The tracking number is "ZE" followed by the shipment's own primary key, so rows
            // stored within the same second cannot collide. The order number of the sheet goes to
            // the registration number instead, as the next check shows.
            QCOMPARE(row[1].to_text(), QStringLiteral("ZE") + row[0].to_text());
            QCOMPARE(row[2].to_text(), QStringLiteral("ZE471%1").arg(i + 1));
            QCOMPARE(row[3].to_text(), QStringLiteral(" Feladó Feri"));
            // Document handling is on for each row although the sheet has no column for it; the
            // pay-at-delivery and return flags follow the row.
            QVERIFY(row[4].to_bool());
            QCOMPARE(row[5].to_bool(), i == 0);
            QCOMPARE(row[7].to_bool(), i == 0);
            QCOMPARE(row[8].to_int(), f.gamma);
            QCOMPARE(row[9].to_int(), 6);
            QCOMPARE(row[10].to_text(), QStringLiteral("Feladó Feri"));
        }
        QCOMPARE(r.rows[0][6].to_decimal(), core::Decimal::from_int(3000));
    }

    // The firm's own sheet: notices from the SMS number and e-mail address made
    // safe, packaging only for a capital X, the pickup courier of the consignee's
    // postal code; with fees asked for, the rows not imported are listed too.
    void own_waybill_sheet_rows_become_shipments()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // The values must stand in the order of the 17 headings given to workbook below. There the
        // e-mail address comes before the SMS number, the reverse of the parameters here.
        auto row = [&](const char *number, const QString &firm, const char *sms, const char *email, const char *packaging) {
            return std::vector<Value>{Value(number), Value(f.beta), Value(2), Value("2024.03.05"), Value("2024.03.07"), Value(2),
                                      Value(3), Value(4), Value("jegyzet"), Value(firm), Value("Kapcs"), Value(1117),
                                      Value("Budapest"), Value("Út 3."), Value(email), Value(sms), Value(packaging)};
        };
        // F1 tests apostrophes and a capital X with a blank behind it, F2 empty notice fields and
        // a small x, and F3 a firm name of 60 characters, which is too long to be stored.
        const QString path = workbook(QDir(w.home.path()).filePath(QStringLiteral("fuvarlevelek.xlsx")),
                                      {"FUVARLEVELSZAM", "UGYFELKOD", "SZOLGALTATAS", "FELADAS", "KEZBESITES", "CSOMAGTIPUS", "DB",
                                       "SULY", "MEGJEGYZES", "CEG", "KAPCSOLATTARTO", "IRSZ", "HELYSEG", "UTCA", "EMAIL", "SMS",
                                       "CSOMAGOLAS"},
                                      {row("F1", QStringLiteral("Cég"), "30/1'23", "a'b@c.hu", "X "),
                                       row("F2", QStringLiteral("Cég"), "", "", "x"),
                                       row("F3", QString(60, u'n'), "", "", "")});
        // No customer is passed, because each row brings its own in the UGYFELKOD column.
        QVERIFY(w.read(layout::fuvarlevelek_xls, path));
        unpriced_numbers() = {QStringLiteral("F2")};
        w.rules->tarifalassal = true;
        f.msgs.clear();
        w.rules->import_first();

        const QStringList cols = {"delivery_sms_notification", "delivery_email_notification", "delivery_improper_packaging",
                                  "pickup_courier_id", "delivery_courier_id", "depot_group", "service_id", "shipment_type_id",
                                  "delivery_date", "consignee_contact", "consignee_id", "customer_id", "transportation_cost"};
        const auto f1 = f.shipment(QStringLiteral("F1"), cols), f2 = f.shipment(QStringLiteral("F2"), cols);
        QVERIFY(f1.at("delivery_sms_notification").to_bool());
        QVERIFY(f1.at("delivery_email_notification").to_bool());
        QVERIFY(f1.at("delivery_improper_packaging").to_bool());
        // F1 and F2 show the rule: the blank after the capital X is ignored, but the case is not.
        QVERIFY(!f2.at("delivery_improper_packaging").to_bool());
        QVERIFY(!f2.at("delivery_sms_notification").to_bool());
        QCOMPARE(f1.at("pickup_courier_id").to_int(), 6);
        // For this sheet the postal code 1117 yields a pickup courier and the depot group BP,
        // while the delivery courier stays null.
        QVERIFY(f1.at("delivery_courier_id").is_null());
        QCOMPARE(f1.at("depot_group").to_text().trimmed(), QStringLiteral("BP"));
        QCOMPARE(f1.at("service_id").to_int(), 2);
        QCOMPARE(day_of(f1.at("delivery_date")), QDate(2024, 3, 7));
        QCOMPARE(f1.at("consignee_contact").to_text(), QStringLiteral("Kapcs"));
        QCOMPARE(f1.at("customer_id").to_int(), f.beta);
        QCOMPARE(f1.at("transportation_cost").to_decimal(), core::Decimal(123450, 2));
        const db::result_set a = f.db.conn().query(QStringLiteral("SELECT mobile_phone, email FROM consignee WHERE consignee_id = ?"),
                                                   {f1.at("consignee_id")});
        // An apostrophe is stored as a backtick, so "30/1'23" becomes "30/1`23"; the same is done
        // to the e-mail address.
        QCOMPARE(a.rows[0][0].to_text().trimmed(), QStringLiteral("30/1`23"));
        QCOMPARE(a.rows[0][1].to_text().trimmed(), QStringLiteral("a`b@c.hu"));

        // The boxes come in the order of the work: the refused address of F3, then the warning
        // about fees, then the total without F3.
        QCOMPARE(f.msgs.boxes.size(), size_t(3));
        QVERIFY(f.msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt a F3 fuvarlevélszámú küldemény címének mentésekor!\n")));
        QCOMPARE(f.msgs.boxes[1].text, QStringLiteral("Nem sikerült az összes importált fuvarlevelet tarifálni!\n"
                                                      "A nem tarifálható fuvarlevelekről Excel-be exportálhat most egy listát."));
        QCOMPARE(f.msgs.boxes[2].text, QStringLiteral("Az importálási műveletnek vége.\nImportált fuvarlevelek száma: 2"));
        // The marker separates two cases: 1 is a waybill imported without a fee, 0 is one not
        // imported. F1 succeeded in both respects and is not listed.
        QCOMPARE(exported_rows(w.exported, QStringLiteral("fuvarlevelszam"), QStringLiteral("ok")),
                 (QStringList{"F2|1", "F3|0"}));
        QCOMPARE(w.column(QStringLiteral("importalas_fuvarlevel"), QStringLiteral("fuvarlevelszam")), QStringList{"F3"});
        // F3 failed while its address was being saved, so just the addresses of F1 and F2 exist.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 2);
    }

    // An address sheet of three rows: the share done after each row; a row
    // whose address is refused stays alone in the table.
    void address_rows_become_consignees()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // The middle row has the 60-character name that the database refuses, so the rows on both
        // sides of it show that the run goes on after a failure. The third row leaves the postal
        // code blank.
        const QString path = workbook(QDir(w.home.path()).filePath(QStringLiteral("cimzett.xlsx")),
                                      {"NAME", "CONTACT", "CITY", "POSTAL_CODE", "STREET", "PHONE", "FAX", "MOBILE_PHONE", "EMAIL",
                                       "CODE"},
                                      {{Value(" Első "), Value("K1"), Value("Győr"), Value("9021"), Value("Fő u. 1."), Value("1"),
                                        Value(""), Value(""), Value("a@b.hu"), Value("C1")},
                                       {Value(QString(60, u'n')), Value(""), Value("Pécs"), Value("7621"), Value(""), Value(""),
                                        Value(""), Value(""), Value(""), Value("C2")},
                                       {Value("Harmadik"), Value(""), Value("Pécs"), Value(""), Value(""), Value(""), Value(""),
                                        Value(""), Value(""), Value("C3")}});
        QVERIFY(w.read(layout::cimzett_xls, path, f.alfa));
        QStringList statuses;
        // The handler is installed after the read, so the list holds just the texts of the import.
        w.rules->status = [&](const QString &t) { statuses << t; };
        f.msgs.clear();
        w.rules->import_first();
        // The share is rounded to whole percents: 1 of 3 gives 33, 2 of 3 gives 67. The refused
        // second row counts as done too, and the last, empty text clears the display.
        QCOMPARE(statuses, (QStringList{"33%", "67%", "100%", ""}));
        QCOMPARE(f.msgs.boxes.size(), size_t(2));
        // A refused address in this layout is reported without the "Hiba történt" opening that the
        // waybill layouts put before the error.
        QVERIFY(!f.msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt")));
        QCOMPARE(f.msgs.boxes[1].text, QStringLiteral("Az importálási műveletnek vége.\nImportált rekordok száma: 2"));
        QCOMPARE(f.msgs.boxes[1].i, icon::information);
        const db::result_set r =
            f.db.conn().query(QStringLiteral("SELECT name, postal_code, email, customer_id FROM consignee ORDER BY consignee_id"));
        QCOMPARE(r.rows.size(), size_t(2));
        QCOMPARE(r.rows[0][0].to_text(), QStringLiteral("Első"));
        QCOMPARE(r.rows[0][1].to_int(), 9021);
        QCOMPARE(r.rows[0][3].to_int(), f.alfa);
        // A blank postal code must be stored as null and not as 0.
        QVERIFY(r.rows[1][1].is_null());
        QCOMPARE(w.column(QStringLiteral("importalas_cimzett"), QStringLiteral("code")), QStringList{"C2"});
        // The grid must show the same single leftover row as the local table, since the user
        // retries what is seen there.
        QCOMPARE(w.rules->grid_rows()->count(), 1);
        QVERIFY(w.rules->retry_enabled());
    }

    // Two workstations import one RUMPA file at once: each number is stored
    // once, and each keeps the rows the other got first.
    void two_workstations_import_one_file()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &a = *f.ws;
        // The second workstation must have a local table and a connection of its own; the two
        // share just the database behind them.
        std::unique_ptr<workstation> other = f.another();
        workstation &b = *other;
        QByteArray file;
        for (int i = 1; i <= 4; ++i)
            file += rumpa_line(QString(), QStringLiteral("R%1").arg(i), QStringLiteral("1000"), QString(), i % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        b.rules->crlf = a.rules->crlf = true;
        QVERIFY(a.read(layout::rumpa, a.file(QStringLiteral("r.csv"), file)));
        // Both read the file before either imports, so each starts with the same four rows and
        // neither can know what the other will store.
        QVERIFY(b.read(layout::rumpa, b.file(QStringLiteral("r.csv"), file)));
        // The other workstation runs its whole import between this one's first and second row.
        a.conn.after_commit = [&] { b.rules->import_first(); };
        // The first commit stores R1, and the hook then runs the whole import of b inside this
        // call. There R1 is refused and R2 to R4 are stored, so when a goes on, it finds those
        // three numbers taken.
        a.rules->import_first();

        // Four shipments with four distinct numbers mean that no row was lost and none stored
        // twice; four consignees mean that the refused attempts on both sides left no address.
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM pickup")), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT count(DISTINCT tracking_number) FROM pickup")), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM consignee")), 4);
        const QStringList left_a = a.column(QStringLiteral("importalas_rumpa"), QStringLiteral("fuvarleveleszam"));
        const QStringList left_b = b.column(QStringLiteral("importalas_rumpa"), QStringLiteral("fuvarleveleszam"));
        // Every number was refused on exactly one side: b keeps R1, and a keeps the other three.
        // The sum and the loop together show that the two leftovers do not overlap.
        QCOMPARE(left_a.size() + left_b.size(), 4);
        QCOMPARE(left_b, QStringList{"R1"});
        for (const QString &n : left_a)
            QVERIFY(!left_b.contains(n));
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the generated .moc must be included here or
// the program will not link.
QTEST_MAIN(test_importalas_import)
#include "test_importalas_import.moc"
