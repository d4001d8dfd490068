/*
 * Drives the import screen's read step end to end: a test writes or picks a partner's file, lets
 * the workstation of a fresh fixture read it under one layout, then queries the local work tables.
 * What the user would see is checked as well, through the recorded message boxes, the status texts
 * and whether the import may be started. Text layouts, workbooks and DBF address files go through
 * the same read call, so the tests differ mainly in how the input is built and which table is
 * queried. Each test makes its own fixture, while the database behind them is shared and released
 * once at the end.
 */
#include "import_fixture.h"

#include "platform/dbf.h"

using namespace import_test;
using icon = platform::messages::icon;
using platform::code_page;

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A slot whose name ends in _data only fills a table; the slot of the same name
// without the ending then runs once per row of it, and QFETCH takes the values by column name and
// exact type.
class test_importalas_olvasas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test, so the program-wide set-up is not repeated for each data
    // row.
    void initTestCase() { set_up_program(); }
    // Runs once after the last test, since the database is shared by the fixtures and no single
    // test may release it.
    void cleanupTestCase() { shared_database().reset(); }

    void a_read_is_refused_before_anything_is_read_data()
    {
        // The layout travels as an int because a plain int needs no metatype registration and can
        // also hold -1, which stands for no choice. The test casts it back.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("with_file");
        QTest::addColumn<bool>("with_customer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no layout") << -1 << true << true << "Válassz sémát!";
        QTest::newRow("no file") << int(layout::varnik) << false << true << "Válassz fájlt!";
        QTest::newRow("Varnik without customer") << int(layout::varnik) << true << false << "Válassz ügyfelet!";
        QTest::newRow("Holtan without customer") << int(layout::holtan) << true << false << "Válassz ügyfelet!";
        QTest::newRow("Cimzett.DBF without customer") << int(layout::cimzett_dbf) << true << false << "Válassz ügyfelet!";
        QTest::newRow("Zenobi without customer") << int(layout::zenobi) << true << false << "Válassz ügyfelet!";
        // An empty message marks the case where the read has to succeed. It is the counterpart of
        // the four rows above it: no customer is given here either, but this layout does without
        // one.
        QTest::newRow("RUMPA needs none") << int(layout::rumpa) << true << false << "";
    }
    // The three checks come before the audit row; the file's absence is silent.
    void a_read_is_refused_before_anything_is_read()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, chosen);
        QFETCH(bool, with_file);
        QFETCH(bool, with_customer);
        QFETCH(QString, message);
        // A new fixture for each data row is what lets the audit counts below be absolute, 1 after
        // an accepted read and 0 after a refused one.
        import_fixture f;
        workstation &w = *f.ws;
        const QString path = w.file(QStringLiteral("a.csv"), in_cp(QStringLiteral("x;A1;Név"), code_page::windows1250));
        // An empty path means that no file was chosen, and customer 0 that no customer was. The
        // file itself exists in every case, so a refusal can only come from the choices.
        const bool read = w.read(static_cast<layout>(chosen), with_file ? path : QString(), with_customer ? f.alfa : 0);
        if (message.isEmpty()) {
            QVERIFY(read);
            QCOMPARE(w.rows_of(QStringLiteral("importalas")), 1);
            return;
        }
        QVERIFY(!read);
        // Comparing the whole list also proves that one box appeared and no second one followed,
        // so the checks stop at the first failure.
        QCOMPARE(f.box_texts(), QStringList{message});
        QCOMPARE(f.msgs.boxes.front().i, icon::warning);
        QVERIFY(f.msgs.boxes.front().title.isEmpty());
        QCOMPARE(w.rows_of(QStringLiteral("importalas")), 0);

        // The box of the refusal above has to go first, or the check for silence below would find
        // it.
        f.msgs.clear();
        // A path that is given but leads to no file differs from an empty path: the read returns
        // false without a message and without an audit row. The layout needs no customer, so that
        // check cannot be what stops it.
        QVERIFY(!w.read(layout::rumpa, QDir(w.home.path()).filePath(QStringLiteral("nincs.csv"))));
        QVERIFY(f.msgs.boxes.empty());
        QCOMPARE(w.rows_of(QStringLiteral("importalas")), 0);
    }

    // Code page 852, the line ends either way, the status texts and the audit row.
    void a_varnik_file_is_decoded_and_cut_into_lines_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<bool>("crlf");
        QTest::addColumn<QString>("note_end");
        QTest::newRow("LF") << QByteArray("\n") << false << "g";
        // With the option off, lines are cut at the LF alone, so the CR stays behind as the last
        // character of the last field, the note. In the other two cases the note ends in the g of
        // "szöveg".
        QTest::newRow("CR LF read unticked") << QByteArray("\r\n") << false << "\r";
        QTest::newRow("CR LF read ticked") << QByteArray("\r\n") << true << "g";
    }
    void a_varnik_file_is_decoded_and_cut_into_lines()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QByteArray, end);
        QFETCH(bool, crlf);
        QFETCH(QString, note_end);
        import_fixture f;
        workstation &w = *f.ws;
        // Twelve lines give the progress texts known values: the first is 1/12, or 8.33, shown as
        // 8%, and the last is 100%. The figures are padded, to three places in the percentage and
        // to five in the final count.
        std::vector<varnik_line> lines(12);
        for (int i = 0; i < 12; ++i) {
            lines[static_cast<size_t>(i)].number = QStringLiteral("VA%1").arg(i + 1);
            lines[static_cast<size_t>(i)].note = QStringLiteral("sok szöveg");
        }
        QByteArray bytes = varnik_file(lines, end.constData());
        // The name of the first line as its bytes stand: í ö ü ó in 852.
        bytes.replace(in_cp(QStringLiteral("Címzett Kft."), code_page::ibm852), QByteArray("\xA1\x94\x81\xA2"));
        QStringList statuses;
        // The callback writes to a local list by reference, so it is valid only within this test.
        // It is set before the read because the first status text comes at the very start.
        w.rules->status = [&](const QString &t) { statuses << t; };
        w.rules->crlf = crlf;
        QVERIFY(w.read(layout::varnik, w.file(QStringLiteral("varnik.txt"), bytes), f.alfa));

        // The expected name goes back to the raw bytes A1 94 81 A2, not to text encoded by the
        // test's own helper, so a wrong table shared by encoder and decoder could not cancel
        // itself out. It also fails if the replacement above found nothing to replace.
        QCOMPARE(w.column(QStringLiteral("importalas_varnik"), QStringLiteral("vevonev0")).front(), QStringLiteral("íöüó"));
        const QStringList notes = w.column(QStringLiteral("importalas_varnik"), QStringLiteral("megjegyzes"));
        QCOMPARE(notes.size(), 12);
        for (const QString &n : notes)
            QVERIFY2(n.endsWith(note_end), qPrintable(n));
        // Only the first and last texts are pinned to their places; those between may come in any
        // number, as long as the ones named here are among them.
        QCOMPARE(statuses.first(), QStringLiteral("Fájl importálása..."));
        QVERIFY(statuses.contains(QStringLiteral("Betöltés a memóriába...")));
        QVERIFY(statuses.contains(QStringLiteral("Feldolgozás:   8%")));
        QVERIFY(statuses.contains(QStringLiteral("Feldolgozás: 100%")));
        QCOMPARE(statuses.last(), QStringLiteral("   12 rekord beolvasva"));
        QVERIFY(w.rules->import_enabled());
        QVERIFY(f.msgs.boxes.empty());

        // The audit row keeps the decoded content of the file, not its path, which is why fajl
        // begins with the first data line. After a read alone, feldolgozva is still 0.
        const db::result_set audit = w.local->query(QStringLiteral("SELECT fajl, alkkod, sema, feldolgozva FROM importalas"));
        QCOMPARE(audit.rows.size(), size_t(1));
        QVERIFY(audit.rows[0][0].to_text().startsWith(QStringLiteral("D1;VA1;24H;8200;Veszprém;Fő utca 1.;V1;íöüó;")));
        QCOMPARE(audit.rows[0][1].to_int(), 7);
        QCOMPARE(audit.rows[0][2].to_text(), QStringLiteral("Varnik"));
        QCOMPARE(audit.rows[0][3].to_int(), 0);
    }

    // Pieces by ";" only, extra ones dropped, missing ones blank, free texts cut,
    // empty lines skipped; Holtan's header line is not a row; the audit row's
    // layout text is cut to its 20 characters.
    void pieces_fill_the_fields_in_order()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        const QString long_note = QString(120, u'x');
        // The first row has 26 pieces. The 24th, "régi", lands in the ok column, so the two after
        // it are the surplus. The note is the 15th piece, and the comma in "1,5" must not split
        // anything. The second row stops after two pieces, which leaves varos and ok blank.
        const QString text = QStringLiteral("fuvszam;cim_id;vevokod\n"
                                            "H1;c1;V7;Neve;Cég;Győr;Fő út 1.;9021;1/1;2;1,5;2024.03.04;TRUE;5000;") +
                             long_note + QStringLiteral(";SZ1;;;;24H;GAR;depo;100;régi;többlet;még\n\nH2;c2\n");
        QVERIFY(w.read(layout::holtan, w.file(QStringLiteral("holtan.csv"), in_cp(text, code_page::windows1250)), f.alfa));
        QCOMPARE(w.column(QStringLiteral("importalas_holtan"), QStringLiteral("fuvszam")), (QStringList{"H1", "H2"}));
        // The note goes in with 120 characters and comes out with 100: a long free text is
        // shortened, whereas a waybill number that is too long gets its whole line refused, as the
        // test of bad lines shows.
        QCOMPARE(w.column(QStringLiteral("importalas_holtan"), QStringLiteral("megj")).front(), QString(100, u'x'));
        QCOMPARE(w.column(QStringLiteral("importalas_holtan"), QStringLiteral("ok")), (QStringList{"régi", ""}));
        QCOMPARE(w.column(QStringLiteral("importalas_holtan"), QStringLiteral("varos")), (QStringList{"Győr", ""}));
        QCOMPARE(w.column(QStringLiteral("importalas"), QStringLiteral("sema")), QStringList{"Holtan / Feromin / G"});

        // Only the header: no rows, and the import may still be started.
        QVERIFY(w.read(layout::holtan, w.file(QStringLiteral("fejlec.csv"), QByteArray("fuvszam;cim_id\n")), f.alfa));
        // The two rows of the earlier read are gone too, so the table is emptied even when the new
        // file brings nothing to put in it.
        QCOMPARE(w.rows_of(QStringLiteral("importalas_holtan")), 0);
        QVERIFY(w.rules->import_enabled());
    }

    void bad_lines_are_refused_and_reported_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("reasons");  // one part of each line's reason
        varnik_line v;
        QByteArray varnik;
        for (int i = 1; i <= 8; ++i) {
            v.number = QStringLiteral("VN%1").arg(i);
            v.packs = i == 3 ? QStringLiteral("2x") : QStringLiteral("1");
            if (i == 7)
                v.number = QString(25, u'7');
            varnik += in_cp(v.text(), code_page::ibm852) + "\n";
        }
        QTest::newRow("Varnik: a count that is no number, a waybill number too long")
            << int(layout::varnik) << varnik << QStringList{"VN1", "VN2", "VN4", "VN5", "VN6", "VN8"}
            << QStringList{"A(z) 3. sor: A(z) csomagszam mező", "A(z) 7. sor: A(z) kiszallitas_azonosito mező"};
        // Byte 98 is unassigned in Windows-1250. It spoils just the line it stands in, so decoding
        // must not fail for the file as a whole.
        QTest::newRow("RUMPA: a byte that code page 1250 has no character for")
            << int(layout::rumpa) << QByteArray("m;R1;N\n;R2;N\x98v\n;R3;N\n") << QStringList{"R1", "R3"}
            << QStringList{"A(z) 2. sor: "};
        // The length of 31 is given because the array would otherwise end at the NUL. It has to be
        // recounted whenever the literal changes: 7 bytes, then 18, then 6. Positions in the
        // reason count from 1 within the line: ";R2" takes bytes 1 to 3, so the NUL is the 4th.
        QTest::newRow("RUMPA: a NUL byte inside a waybill number")
            << int(layout::rumpa) << QByteArray("m;R1;N\n;R2\0' OR 1=1 --;N\n;R3;N\n", 31) << QStringList{"R1", "R3"}
            << QStringList{"A(z) 2. sor: A(z) 4. bájt NUL"};
        QTest::newRow("RUMPA: grams that are no number")
            << int(layout::rumpa) << QByteArray("m;R1;N;V;U;1117;x;12a0\nm;R2;N;V;U;1117;x;1200\n") << QStringList{"R2"}
            << QStringList{"A(z) 1. sor: A(z) gramm mező"};
        QTest::newRow("Holtan: a day that is no day")
            << int(layout::holtan) << QByteArray("fejlec\nH1;;;;;;;;;;;2024.13.40\nH2;;;;;;;;;;;2024.03.05 08:00\n")
            << QStringList{"H2"} << QStringList{"A(z) 2. sor: A(z) datum mező"};
    }
    // The other lines are read; one warning lists the refused ones with their reasons.
    void bad_lines_are_refused_and_reported()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, chosen);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, reasons);
        import_fixture f;
        workstation &w = *f.ws;
        // The read counts as successful although lines were refused; the user learns of them only
        // from the warning.
        QVERIFY(w.read(static_cast<layout>(chosen), w.file(QStringLiteral("rossz.csv"), bytes), f.alfa));
        const imports::layout_info *l = imports::layout_of(static_cast<layout>(chosen));
        // Each layout's table names its waybill number column differently, so the column has to be
        // chosen along with the table.
        const QString number_field = chosen == int(layout::varnik)  ? QStringLiteral("kiszallitas_azonosito")
                                     : chosen == int(layout::rumpa) ? QStringLiteral("fuvarleveleszam")
                                                                    : QStringLiteral("fuvszam");
        QCOMPARE(w.column(QString::fromUtf8(l->table), number_field), kept);
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QCOMPARE(f.msgs.boxes.front().i, icon::warning);
        // The first line of the text is a heading, so reason i stands on line i + 1. Two refused
        // lines still share one box.
        const QStringList lines = f.msgs.boxes.front().text.split(u'\n');
        QCOMPARE(lines.size(), reasons.size() + 1);
        for (int i = 0; i < reasons.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(reasons[i]), qPrintable(lines[i + 1]));
    }

    // A second read of a layout replaces the rows of the first.
    void a_read_replaces_the_rows_left_from_the_last()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // Lines with only two pieces are enough here, as missing fields are left blank.
        QVERIFY(w.read(layout::rumpa, w.file(QStringLiteral("1.csv"), QByteArray("m;R1\nm;R2\n"))));
        QVERIFY(w.read(layout::rumpa, w.file(QStringLiteral("2.csv"), QByteArray("m;R3\n"))));
        QCOMPARE(w.column(QStringLiteral("importalas_rumpa"), QStringLiteral("fuvarleveleszam")), QStringList{"R3"});
        // The grid has to follow the table: one row, not the two of the first read nor all three
        // together.
        QCOMPARE(w.rules->grid_rows()->count(), 1);
    }

    void tarvo_rows_are_completed_data()
    {
        QTest::addColumn<QString>("awb");
        QTest::addColumn<int>("grams");
        QTest::addColumn<QString>("number");  // empty: the row is gone
        QTest::addColumn<int>("kg");
        // The last three characters of the number are cut off, so "1234567890" becomes "1234567".
        // The weight is rounded to the nearest kilogram, with 1499 g giving 1 and 1500 g giving 2.
        QTest::newRow("1499 g") << "1234567890" << 1499 << "1234567" << 1;
        QTest::newRow("1500 g") << "1234567891" << 1500 << "1234567" << 2;
        // The shortest number that survives the cut has four characters. Below half a kilogram the
        // weight becomes 0 and the row is still kept.
        QTest::newRow("499 g") << "ABCD" << 499 << "A" << 0;
        // Nothing is left after the cut, and a row without a number is dropped.
        QTest::newRow("three characters") << "123" << 1000 << "" << 0;
        // The length matters only after the cut: 23 characters less three are 20, and the row is
        // kept. Checking the length before cutting would lose it.
        QTest::newRow("23 characters fit after the cut") << QString(20, u'9') + QStringLiteral("abc") << 1000 << QString(20, u'9') << 1;
    }
    // The customer of the setting, today and the next working day, 24-hour
    // service, the first shipment type, the weight in whole kilograms.
    void tarvo_rows_are_completed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, awb);
        QFETCH(int, grams);
        QFETCH(QString, number);
        QFETCH(int, kg);
        import_fixture f;
        workstation &w = *f.ws;
        const QString path = workbook(QDir(w.home.path()).filePath(QStringLiteral("tarvo.xlsx")),
                                      {"KVD AWB", "NEV", "KONTAKT SZEMELY", "CIM", "IRANYITO SZAM", "VAROS", "TELEFON", "MOBIL",
                                       "DB", "G", "RAMBURS"},
                                      {{Value(awb), Value("Vevő"), Value("Kontakt"), Value("Út 1."), Value(1117), Value("Budapest"),
                                        Value("1/1"), Value("30/1"), Value(2), Value(grams), Value("1500")}});
        // No customer is passed, so the one found in ugyfelkod below can only come from the
        // setting.
        QVERIFY(w.read(layout::tarvo, path));
        const db::result_set r = w.local->query(QStringLiteral(
            "SELECT fuvarlevelszam, suly, ugyfelkod, szolgaltatas, csomagtipus, feladas, kezbesites, utanvet FROM importalas_fuvarlevel"));
        // The test has to end here for a dropped row, since there is no first row to look at.
        if (number.isEmpty()) {
            QVERIFY(r.rows.empty());
            return;
        }
        QCOMPARE(r.rows.size(), size_t(1));
        const auto &row = r.rows.front();
        QCOMPARE(row[0].to_text(), number);
        QCOMPARE(row[1].to_int(), kg);
        QCOMPARE(row[2].to_int(), f.beta);
        QCOMPARE(row[3].to_int(), 3);
        QCOMPARE(row[4].to_int(), 1);
        // The dates are constants, so today has to be the fixture's day and not that of the real
        // clock. 5 March 2024 was a Tuesday, which makes the next working day the 6th. Comparing
        // optionals makes an unreadable date fail as well.
        QCOMPARE(core::parse_date(row[5].to_text()), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(core::parse_date(row[6].to_text()), std::optional<QDate>(QDate(2024, 3, 6)));
        QCOMPARE(row[7].to_text(), QStringLiteral("1500"));
    }

    // The partner's own workbook (Excel 97-2003): its sheet "Sheet1", not the first one.
    void a_tarvo_workbook_is_read_from_its_sheet()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        QVERIFY(w.read(layout::tarvo, QStringLiteral(PAKRO_FIXTURES "/imports/tarvo.xls")));
        // Without an order the database may return rows in any sequence; rowid gives the order in
        // which they were inserted.
        const db::result_set r = w.local->query(
            QStringLiteral("SELECT fuvarlevelszam, ceg, irsz, db, suly, mobil FROM importalas_fuvarlevel ORDER BY rowid"));
        QCOMPARE(r.rows.size(), size_t(2));
        QCOMPARE(r.rows[0][0].to_text(), QStringLiteral("9876543"));
        QCOMPARE(r.rows[0][1].to_text(), QStringLiteral("Kovács Árpád"));
        QCOMPARE(r.rows[0][2].to_int(), 8200);
        QCOMPARE(r.rows[0][3].to_int(), 2);
        QCOMPARE(r.rows[0][4].to_int(), 1);
        QCOMPARE(r.rows[1][0].to_text(), QStringLiteral("1234567"));
        QCOMPARE(r.rows[1][4].to_int(), 2);
        QCOMPARE(r.rows[1][5].to_text(), QStringLiteral("30/222"));
        QVERIFY(f.msgs.boxes.empty());
    }

    // Without the setting, or without the sheet "Sheet1", nothing is read.
    void a_tarvo_read_needs_its_setting_and_its_sheet()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        const QStringList headers = {"KVD AWB", "NEV", "KONTAKT SZEMELY", "CIM", "IRANYITO SZAM", "VAROS", "TELEFON", "MOBIL",
                                     "DB", "G", "RAMBURS"};
        const std::vector<std::vector<Value>> rows = {{Value("1234567890"), Value("V"), Value("K"), Value("U"), Value(1117),
                                                       Value("B"), Value(""), Value(""), Value(1), Value(100), Value("")}};
        // The headings and the row are the same as in the good workbook further down, and only the
        // sheet name differs. Where the helper gets no sheet name, its default is one that the
        // read accepts.
        const QString other = workbook(QDir(w.home.path()).filePath(QStringLiteral("masik.xlsx")), headers, rows, QStringLiteral("Munka1"));
        QVERIFY(!w.read(layout::tarvo, other));
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QCOMPARE(f.msgs.boxes.front().title, QStringLiteral("HIBA"));
        QVERIFY2(f.msgs.boxes.front().text.contains(QStringLiteral("Sheet1")), qPrintable(f.msgs.boxes.front().text));
        QVERIFY(!w.rules->import_enabled());

        // The sheet is right this time, so the missing setting is the only reason left for a
        // refusal. The setting lives in the shared database, not among the workstation's local
        // tables.
        f.db.conn().execute(QStringLiteral("UPDATE global_settings SET tarvo_customer_id = NULL"));
        f.msgs.clear();
        const QString good = workbook(QDir(w.home.path()).filePath(QStringLiteral("tarvo.xlsx")), headers, rows);
        QVERIFY(!w.read(layout::tarvo, good));
        QCOMPARE(f.msgs.boxes.size(), size_t(1));
        QVERIFY(f.msgs.boxes.front().text.startsWith(QStringLiteral("Nincs beállítva, melyik ügyfélhez kerülnek a Tarvo")));
        // Two failed reads leave one audit row between them, unlike the refusals over a missing
        // choice, which leave none.
        QCOMPARE(w.rows_of(QStringLiteral("importalas")), 1);
    }

    // The prefix before the order number, the chosen customer, the weight in
    // whole kilograms (halves up); rows without an order number stay.
    void zenobi_rows_are_completed()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        // The spaces around 4711 have to go before the prefix is put in front, giving "ZE4711".
        // The weights use a decimal comma and sit on both sides of the half: 2,5 becomes 3 and
        // 2,49 becomes 2.
        const QString path = workbook(QDir(w.home.path()).filePath(QStringLiteral("zenobi.xlsx")),
                                      {"MEGRENDELÉSSZÁM", "CÍMZETT NEVE", "CÍMZETT UTCA", "CÍMZETT HELYSÉG", "CÍMZETT ISZ", "DARAB",
                                       "SÚLY", "VISSZÁRU", "UTÁNVÉT ÖSSZEGE (HUF)", "FELADÓ NEVE"},
                                      {{Value(" 4711 "), Value("Vevő"), Value("Út 1."), Value("Budapest"), Value(1117), Value(1),
                                        Value("2,5"), Value("igen"), Value("3000"), Value("Feladó Feri")},
                                       {Value(""), Value("Másik"), Value("Út 2."), Value("Budapest"), Value(1117), Value(1),
                                        Value("2,49"), Value(""), Value(""), Value("Feladó Feri")}});
        QVERIFY(w.read(layout::zenobi, path, f.gamma));
        const db::result_set r = w.local->query(
            QStringLiteral("SELECT fuvarlevelszam, ugyfelkod, suly, suly2, szolgaltatas, csomagtipus FROM importalas_fuvarlevel ORDER BY rowid"));
        QCOMPARE(r.rows.size(), size_t(2));
        QCOMPARE(r.rows[0][0].to_text(), QStringLiteral("ZE4711"));
        QCOMPARE(r.rows[0][1].to_int(), f.gamma);
        QCOMPARE(r.rows[0][2].to_int(), 3);
        // An empty order number leaves the bare prefix. This differs from the Tarvo layout, where
        // a row left without a number is dropped.
        QCOMPARE(r.rows[1][0].to_text(), QStringLiteral("ZE"));
        QCOMPARE(r.rows[1][2].to_int(), 2);
        QCOMPARE(r.rows[1][4].to_int(), 3);
        QCOMPARE(r.rows[1][5].to_int(), 1);

        // The same workbook and customer were accepted just before, so the refusal below can only
        // come from the missing prefix.
        f.db.conn().execute(QStringLiteral("UPDATE global_settings SET zenobi_prefix = NULL"));
        f.msgs.clear();
        QVERIFY(!w.read(layout::zenobi, path, f.gamma));
        QVERIFY(f.msgs.boxes.front().text.startsWith(QStringLiteral("Nincs beállítva a Zenobi")));
    }

    // The address sheet and the firm's own waybill sheet, which needs no customer;
    // a file that is no workbook leaves the work table as it was.
    void address_and_waybill_sheets_are_read()
    {
        PAKRO_NEED_DATABASE();
        import_fixture f;
        workstation &w = *f.ws;
        const QString cimzett = workbook(QDir(w.home.path()).filePath(QStringLiteral("cimzett.xlsx")),
                                         {"NAME", "CONTACT", "CITY", "POSTAL_CODE", "STREET", "PHONE", "FAX", "MOBILE_PHONE",
                                          "EMAIL", "CODE"},
                                         {{Value("Első"), Value("K1"), Value("Győr"), Value("9021"), Value("Fő u. 1."), Value("1"),
                                           Value(""), Value(""), Value("a@b.hu"), Value("C1")},
                                          {Value("Második"), Value(""), Value("Pécs"), Value("7621"), Value("Fő u. 2."), Value(""),
                                           Value(""), Value(""), Value(""), Value("C2")}});
        QVERIFY(w.read(layout::cimzett_xls, cimzett, f.alfa));
        QCOMPARE(w.column(QStringLiteral("importalas_cimzett"), QStringLiteral("name")), (QStringList{"Első", "Második"}));
        QCOMPARE(w.column(QStringLiteral("importalas_cimzett"), QStringLiteral("code")), (QStringList{"C1", "C2"}));
        QVERIFY(w.rules->fit_columns());

        f.msgs.clear();
        // The name ends in .xls but the content is plain text, so opening it as a workbook fails.
        QVERIFY(!w.read(layout::cimzett_xls, w.file(QStringLiteral("nem.xls"), QByteArray("ez nem munkafüzet")), f.alfa));
        QCOMPARE(f.box_texts(), QStringList{"Az excel fájlban nem lehet megállapítani a munkalapok számát!"});
        QCOMPARE(f.msgs.boxes.front().title, QStringLiteral("HIBA"));
        // The two rows of the earlier read are still there, so the table may be emptied only after
        // the workbook has been opened. Clearing it sooner would cost the user those rows because
        // of a bad file.
        QCOMPARE(w.rows_of(QStringLiteral("importalas_cimzett")), 2);

        const QString own = workbook(QDir(w.home.path()).filePath(QStringLiteral("fuvarlevelek.xlsx")),
                                     {"FUVARLEVELSZAM", "UGYFELKOD", "SZOLGALTATAS", "FELADAS", "KEZBESITES", "CSOMAGTIPUS", "DB",
                                      "SULY", "MEGJEGYZES", "CEG", "KAPCSOLATTARTO", "IRSZ", "HELYSEG", "UTCA", "EMAIL", "SMS",
                                      "CSOMAGOLAS"},
                                     {{Value("F1"), Value(f.beta), Value(2), Value("2024.03.05"), Value("2024.03.06"), Value(2),
                                       Value(1), Value(3), Value("jegyzet"), Value("Cég"), Value("Kapcs"), Value(1117),
                                       Value("Budapest"), Value("Út 3."), Value("x@y.hu"), Value("30/123"), Value("X")}});
        // The customer comes from the sheet's own UGYFELKOD column, so none is passed.
        QVERIFY(w.read(layout::fuvarlevelek_xls, own));
        const db::result_set r =
            w.local->query(QStringLiteral("SELECT fuvarlevelszam, ugyfelkod, feladas, sms, ok FROM importalas_fuvarlevel"));
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][1].to_int(), f.beta);
        QCOMPARE(core::parse_date(r.rows[0][2].to_text()), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(r.rows[0][3].to_text(), QStringLiteral("30/123"));
        QCOMPARE(r.rows[0][4].to_int(), 0);
        // The answer depends on the layout last read: true after the address sheet above, false
        // for waybills.
        QVERIFY(!w.rules->fit_columns());
    }

    void address_table_files_are_read_data()
    {
        QTest::addColumn<QString>("file");  // empty: written here in code page 1250
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("contacts");
        // The second record has a blank contact, which must arrive as an empty text while the row
        // is kept.
        QTest::newRow("code page 852") << QStringLiteral(PAKRO_FIXTURES "/platform/dbf/cimzett_852.dbf")
                                       << QStringList{"Űrhajó Kft.", "Árpád Bt."} << QStringList{"Kőműves Ödön", ""};
        QTest::newRow("code page 1250") << QString() << QStringList{"Őrség Kft."} << QStringList{"Tűz Éva"};
    }
    // Each record becomes an address row; the status bar shows each firm's name.
    void address_table_files_are_read()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(QStringList, contacts);
        import_fixture f;
        workstation &w = *f.ws;
        if (file.isEmpty()) {
            // The fields cross over on the way in: ceg becomes name and neve becomes contact,
            // which is why the expected name is the firm and the contact is the person.
            core::Cursor rows(QStringLiteral("cimek"),
                              core::Schema::parse(QStringLiteral("vevokod C(10), neve C(30), ceg C(40), varos C(25), utca C(40), "
                                                                 "irsz C(4), tel C(20)")));
            rows.append({Value("V9"), Value("Tűz Éva"), Value("Őrség Kft."), Value("Őriszentpéter"), Value("Fő út 9."),
                         Value("9941"), Value("94/111")});
            std::vector<platform::dbf_field> fields;
            // Type C is fixed for every field, which fits only because the schema above has
            // nothing but character columns. A numeric or date column added there would need its
            // own type here.
            for (const core::column &c : rows.schema().columns())
                fields.push_back({c.name.toUpper(), 'C', c.type.length, 0});
            // The fetched variable is a local copy, so it can take the new path, and from here on
            // both cases run the same steps.
            file = QDir(w.home.path()).filePath(QStringLiteral("cimzett.dbf"));
            QVERIFY(platform::write_dbf(file, fields, rows, QDate(2024, 3, 5)).ok());
        }
        QStringList statuses;
        w.rules->status = [&](const QString &t) { statuses << t; };
        QVERIFY(w.read(layout::cimzett_dbf, file, f.alfa));
        QCOMPARE(w.column(QStringLiteral("importalas_cimzett"), QStringLiteral("name")), names);
        QCOMPARE(w.column(QStringLiteral("importalas_cimzett"), QStringLiteral("contact")), contacts);
        // The whole status text has to equal the name, because contains on a string list compares
        // complete entries.
        for (const QString &n : names)
            QVERIFY(statuses.contains(n));
        QVERIFY(f.msgs.boxes.empty());
    }
};

// Supplies main. The moc output is included after it because the class is defined in this source
// file and not in a header, and the generated code needs the full definition.
QTEST_MAIN(test_importalas_olvasas)
#include "test_importalas_olvasas.moc"
