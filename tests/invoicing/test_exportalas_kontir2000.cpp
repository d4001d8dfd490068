/*
 * Exercises the export of issued invoices to a text file of "^field" lines, first through the
 * rules object and at the end through the form. The usual path is to add invoices to the fixture,
 * load a period, export to a path in a temporary folder, and then read back the file, the log, the
 * status text and the recorded message boxes. Loading has to come before exporting, and the export
 * answers false with a message when a step is missing or a value cannot be written. The expected
 * texts depend on the fixture's clock standing at 2024-03-04 10:00.
 */
#include "invoicing/exportalas_kontir2000.h"
#include "szamlak_fixture.h"

#include "platform/file_replacement.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace register_test;
using invoicing::exportalas_kontir2000;
using invoicing::exportalas_kontir2000_rules;

namespace {

// Midnight of the given day. The export writes the date part alone, so 2025-11-28 00:00 comes out
// as 2025.11.28.
QDateTime on(int y, int m, int d)
{
    return core::wall_clock(QDate(y, m, d), QTime(0, 0));
}

// The example invoice of the accounting program's import: a transfer invoice of 27% VAT.
columns example_invoice()
{
    // The figures add up, 10000 + 2700 = 12700, and the gross sum equals the total. This invoice
    // therefore cannot show which of the two goes into s60; one_block_per_invoice uses 847 against
    // 845 for that.
    return {{"payment_type_id", Value(2)},
            {"gross_sum", money("12700")},
            {"total", money("12700")},
            {"net_sum", money("10000")},
            {"vat_category_3", Value(QStringLiteral("27%"))},
            {"vat_category_3_value", money("2700")},
            {"payment_deadline", Value(on(2025, 11, 28))}};
}

// Opened without text mode, so the CR LF pairs arrive untouched. A file that cannot be opened
// reads as empty, the same as an empty file; where absence matters, the tests ask QFile::exists
// instead.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts CR LF after the last line as well, which lets the results be joined with + without a
// separator. The conversion is Latin-1, so lines with accented letters are added by the caller as
// raw bytes.
QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

// Six of the seven header lines. The seventh, ^user, holds an accented letter and is added as
// bytes by the test that needs it. Date and time are fixed texts, so they match only while the
// fixture holds the clock still.
const QStringList header = {"^programname  Kontir 2000 Win32", "^version      2.0", "^codepage     W",
                            "^date         2024.03.04.", "^time         10:00:00", "^firmname     KOLUB"};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test but supplies the rows for the slot of the same name without the ending, which then
// runs once per row.
class test_exportalas_kontir2000 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_depot_user_is_refused()
    {
        // Has to exist before the call under test, since it collects the message boxes that the
        // call raises.
        test::scripted_messages msgs;
        services::globals().alk_jog = 1;
        QVERIFY(!exportalas_kontir2000_rules::may_open());
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Ehhez nincs jogosultsága!")});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::warning);
        // The globals belong to the whole process, so the value is put back for the tests that
        // follow.
        services::globals().alk_jog = 0;
    }

    // The whole file read back byte by byte: the seven header lines, one block,
    // code page 1250 without a byte-order mark, CR LF after the last line too.
    void the_file_is_written_byte_by_byte()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(1205, "Példa Bt", "12700", example_invoice());
        exportalas_kontir2000_rules r(f.ca());
        r.load(march(1), march(4));
        QCOMPARE(r.status(), QString::fromUtf8("Kiállított számlák száma: 1"));
        QTemporaryDir dir;
        const QString path = dir.filePath("kontir.txt");
        // The path is given with blanks around it. The file is then found under the bare path and
        // the log shows the bare path too, so export_to has to trim the name before using it.
        QVERIFY(r.export_to(QStringLiteral("  ") + path + QStringLiteral(" ")));

        // In code page 1250 the byte f3 is ó. It is written as an escape so that the expected
        // bytes do not depend on any conversion in the test itself.
        QByteArray expected = crlf(header) + "^user         Programoz\xf3\r\n";
        // s05 and s10 are the month and the day of the payment deadline: 2025-11-28 gives 11 and
        // 28. The same date stands in full in afadat with a closing dot, and in s85 further down
        // without one.
        expected += crlf({"^startrecord", "^type  3", "^field s05       11", "^field s10       28", "^field s20       K",
                          "^field s25       311", "^field s27       911", "^field s30       467",
                          "^field afadat    2025.11.28.", "^field s35       1205"});
        // A hex escape runs on as long as hex digits follow. It ends here because l is not one; a
        // name with a letter from a to f after the accent would need the literal split in two.
        expected += "^field s75       P\xe9lda Bt\r\n";
        // Amounts have a decimal comma, two decimals and no thousands separator: 12700 becomes
        // 12700,00. The rate 27% is written in the same way, as 27,00.
        expected += crlf({"^field afagyujt  25", "^field s55       27,00", "^field s60       12700,00",
                          "^field s65       10000,00", "^field s70       2700,00", "^field s85       2025.11.28",
                          "^endrecord"});
        QCOMPARE(read_all(path), expected);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Az exportálás befejeződött.")});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::information);
        // The log gathers the entries of the load and of the export, with CR LF between them and
        // none after the last. The status text, by contrast, is empty again once the export is
        // over.
        QCOMPARE(r.log(), QString::fromUtf8("Kiállított számlák száma: 1\r\nExportálás indítása.\r\nFájl neve: ") + path +
                              QString::fromUtf8("\r\n1 rekord exportálva."));
        QCOMPARE(r.status(), QString());
    }

    void one_block_per_invoice_data()
    {
        // The amounts of a row need not add up, because the block takes each from its own column.
        // The tax value is 2700 in all rows, so s70 stays the same while the net sum and the
        // caption change.
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("payment_type");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("s55");  // empty: no s55 line
        QTest::addColumn<QString>("s60");
        QTest::addColumn<QString>("s65");
        QTest::addColumn<QString>("s70");
        // A rate of 18% and a missing caption both lead to a block without an s55 line, while 25%
        // and 27% get one.
        QTest::newRow("18% has no s55") << "18%" << 2 << "10000" << "" << "847,00" << "10000,00" << "2700,00";
        QTest::newRow("empty caption") << "" << 2 << "10000" << "" << "847,00" << "10000,00" << "2700,00";
        QTest::newRow("25%") << "25%" << 2 << "10000" << "25,00" << "847,00" << "10000,00" << "2700,00";
        // Payment type 1 puts the total, 845, into s60, where the other rows with type 2 get 847,
        // the sum handed to add_invoice. The net sum 667.5 also shows that a single decimal is
        // filled up to two.
        QTest::newRow("cash takes the rounded total") << "27%" << 1 << "667.5" << "27,00" << "845,00" << "667,50" << "2700,00";
        // The minus sign of the net sum is kept in front of the number. The other two amounts are
        // positive in the test data and stay so.
        QTest::newRow("storno is negative") << "27%" << 2 << "-100" << "27,00" << "847,00" << "-100,00" << "2700,00";
    }
    void one_block_per_invoice()
    {
        QFETCH(QString, category);
        QFETCH(int, payment_type);
        QFETCH(QString, net);
        QFETCH(QString, s55);
        QFETCH(QString, s60);
        QFETCH(QString, s65);
        QFETCH(QString, s70);
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        // The gross sum 847 and the total 845 differ on purpose, so that s60 tells which one was
        // used. An empty category is stored as null, not as an empty text.
        f.add_invoice(471, "Kis Kft", "847",
                      {{"payment_type_id", Value(payment_type)},
                       {"total", money("845")},
                       {"net_sum", Value(*Decimal::parse(net))},
                       {"vat_category_3", category.isEmpty() ? Value() : Value(category)},
                       {"vat_category_3_value", money("2700")},
                       {"payment_deadline", Value(on(2024, 3, 5))}});
        exportalas_kontir2000_rules r(f.ca());
        r.load(march(1), march(4));
        // The block is made from the row on which the loaded list stands. With one invoice loaded,
        // no positioning is needed first.
        const QStringList block = exportalas_kontir2000_rules::invoice_block(*r.invoices());
        // Twelve lines up to afagyujt and five from s60 on make 17; s55, when present, stands
        // between them and makes 18.
        QCOMPARE(block.size(), s55.isEmpty() ? 17 : 18);
        QStringList expected = {"^startrecord", "^type  3", "^field s05       03", "^field s10       05",
                                "^field s20       K", "^field s25       311", "^field s27       911",
                                "^field s30       467", "^field afadat    2024.03.05.", "^field s35       471",
                                "^field s75       Kis Kft", "^field afagyujt  25"};
        if (!s55.isEmpty())
            expected << "^field s55       " + s55;
        expected << "^field s60       " + s60 << "^field s65       " + s65 << "^field s70       " + s70
                 << "^field s85       2024.03.05" << "^endrecord";
        QCOMPARE(block, expected);
    }

    // Only the user's business line, within the period or without a creation
    // date; the file keeps the name order.
    void the_load_takes_the_period_and_the_line()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        // Names and numbers run in different orders, so the result shows which one sorts the file.
        // Of the five invoices, 12 falls out by its date in February and 13 by its zub value. The
        // others come as Alfa, Delta, Zeta, that is 11, 14, 10.
        f.add_invoice(10, "Zeta Kft", "100");
        f.add_invoice(11, "Alfa Kft", "100", {{"creation_date", Value()}});
        f.add_invoice(12, "Beta Kft", "100", {{"creation_date", Value(at(2, 20))}});
        f.add_invoice(13, "Gamma Kft", "100", {{"zub", Value(0)}});
        // Created at 23 o'clock on the last day of the period: the end date covers its whole day
        // and not just its midnight.
        f.add_invoice(14, "Delta Kft", "100", {{"creation_date", Value(at(3, 4, 23))}});
        exportalas_kontir2000_rules r(f.ca());
        r.load(march(1), march(4));
        QCOMPARE(r.status(), QString::fromUtf8("Kiállított számlák száma: 3"));
        QTemporaryDir dir;
        const QString path = dir.filePath("k.txt");
        QVERIFY(r.export_to(path));
        const QList<QByteArray> lines = read_all(path).split('\n');
        QStringList numbers;
        // Splitting at the line feed leaves the carriage return on each piece, hence the trim. The
        // value starts at position 17: ten characters of "^field s35" and seven blanks.
        for (const QByteArray &l : lines)
            if (l.startsWith("^field s35"))
                numbers << QString::fromLatin1(l.mid(17).trimmed());
        QCOMPARE(numbers, (QStringList{"11", "14", "10"}));
        QCOMPARE(lines.size(), 7 + 3 * 17 + 1);  // 17 lines a block: no VAT caption; the last CR LF ends in an empty piece
    }

    void the_preconditions_are_told_in_order()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        exportalas_kontir2000_rules r(f.ca());
        // Nothing is loaded and the name is blank, and a single call reports both in this order.
        // The first message does not cut the second check short, and a name of blanks counts as no
        // name.
        QVERIFY(!r.export_to(QStringLiteral("  ")));
        QCOMPARE(texts(msgs), (QStringList{QString::fromUtf8("Először le kell tölteni az adatokat!"),
                                           QString::fromUtf8("Meg kell adni az exportálandó fájl nevét!")}));
        msgs.boxes.clear();
        // A load that finds no invoice still counts as a load, so the next refusal is about having
        // nothing to export. It comes before the file is created.
        r.load(march(1), march(4));
        QTemporaryDir dir;
        QVERIFY(!r.export_to(dir.filePath("k.txt")));
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Nincs exportálható adat!")});
        QVERIFY(!QFile::exists(dir.filePath("k.txt")));
    }

    // A value the file cannot carry half way through the run leaves the earlier
    // file as it was and names the invoice.
    void a_failure_leaves_the_earlier_file_data()
    {
        // The accented Hungarian letters all exist in code page 1250, so in the first row it is
        // the two Chinese characters that fail. In the second row the characters can be encoded,
        // but a line break inside a value would split its "^field" line in two.
        QTest::addColumn<QString>("name");
        QTest::newRow("not in code page 1250") << QString::fromUtf8("Árvíztűrő 漢字 Kft");
        QTest::newRow("line break") << QStringLiteral("Sor\r\ntörés Kft");
    }
    void a_failure_leaves_the_earlier_file()
    {
        QFETCH(QString, name);
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(1, "Alfa Kft", "100");
        f.add_invoice(2, name.toUtf8().constData(), "100");
        f.add_invoice(3, "Zeta Kft", "100");
        QTemporaryDir dir;
        const QString path = dir.filePath("k.txt");
        // Known contents in the target make it visible if a failed run empties, shortens or
        // replaces the file.
        QVERIFY(platform::write_whole_file(path, "earlier\r\n"));
        exportalas_kontir2000_rules r(f.ca());
        r.load(march(1), march(4));
        QVERIFY(!r.export_to(path));
        QCOMPARE(read_all(path), QByteArray("earlier\r\n"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(msgs.boxes[0].text.startsWith(QString::fromUtf8("Nem sikerült a megadott fájlt létrehozni!")));
        // The box names the number of the offending invoice, so the user can find it among the
        // loaded ones.
        QVERIFY2(msgs.boxes[0].text.contains(QString::fromUtf8("A(z) 2 számú számla")), qPrintable(msgs.boxes[0].text));
        QVERIFY(r.log().contains(QString::fromUtf8("Nem sikerült a megadott fájlt létrehozni!")));
        QVERIFY(!r.log().contains(QStringLiteral("rekord exportálva")));
        // No half-written or temporary file may stay beside the target either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"k.txt"});
    }

    void a_folder_that_cannot_be_written_is_told()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(1, "Alfa Kft", "100");
        exportalas_kontir2000_rules r(f.ca());
        r.load(march(1), march(4));
        QTemporaryDir dir;
        // Two levels of the path do not exist. The export does not create folders; it reports the
        // same failure text as for a value it cannot write.
        QVERIFY(!r.export_to(dir.filePath("nincs/ilyen/k.txt")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.startsWith(QString::fromUtf8("Nem sikerült a megadott fájlt létrehozni!")));
    }

    void set_exported_checks_its_key_and_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        exportalas_kontir2000_rules r(f.ca());
        // The test adds no invoice, yet the key 42 is accepted without a message. A true answer
        // therefore says nothing about such a row existing; a null key is what gets refused, with
        // a message.
        QVERIFY(r.set_exported(Value(42)));
        QVERIFY(msgs.boxes.empty());
        QVERIFY(!r.set_exported(Value()));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::none);
        QVERIFY(!msgs.boxes[0].text.isEmpty());
    }

    // The form's main path: load, choose the file, export; test mode shows its label.
    void the_form_loads_and_exports()
    {
        PAKRO_NEED_DATABASE();
        register_fixture f;
        test::scripted_messages msgs;
        f.add_invoice(1205, "Példa Bt", "12700", example_invoice());
        QTemporaryDir dir;
        const QString path = dir.filePath("kontir.txt");
        exportalas_kontir2000 form(f.ca());
        // The form calls this hook for the file name, so the test gives the answer in place of a
        // user choosing a file.
        form.choose_file = [&path] { return path; };
        form.show();
        form.activateWindow();
        // Keyboard focus is reported only for an active window, and the focus check below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The period offered runs from 90 days before today up to today: with the clock at
        // 2024-03-04 it starts on 2023-12-05.
        QCOMPARE(form.fromdate->date(), QDate(2024, 3, 4).addDays(-90));
        QCOMPARE(form.untildate->date(), QDate(2024, 3, 4));
        QCOMPARE(form.txtFajlnev->maxLength(), 4096);  // a path, as long as the system opens
        QTest::mouseClick(form.cmdExportal, Qt::LeftButton);
        QCOMPARE(texts(msgs), (QStringList{QString::fromUtf8("Először le kell tölteni az adatokat!"),
                                           QString::fromUtf8("Meg kell adni az exportálandó fájl nevét!")}));
        msgs.boxes.clear();
        form.fromdate->setFocus();
        // Return in the first date moves on to the second one, as Tab would.
        QTest::keyClick(form.fromdate, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.untildate));
        QTest::mouseClick(form.cmdLetoltes, Qt::LeftButton);
        QCOMPARE(form.naplo->toPlainText(), QString::fromUtf8("Kiállított számlák száma: 1"));
        QTest::mouseClick(form.cmdFajlnev, Qt::LeftButton);
        QCOMPARE(form.txtFajlnev->text(), path);
        QTest::mouseDClick(form.picture, Qt::LeftButton);
        QVERIFY(form.lblTeszt->isVisible());
        // Test mode was switched on by the double click above, and the export still writes the
        // real file to the chosen path.
        QTest::mouseClick(form.cmdExportal, Qt::LeftButton);
        QCOMPARE(texts(msgs), QStringList{QString::fromUtf8("Az exportálás befejeződött.")});
        QVERIFY(read_all(path).contains("^field s35       1205\r\n"));
        QVERIFY(form.naplo->toPlainText().endsWith(QStringLiteral("1 rekord exportálva.")));
        // Closing the form must also close the invoice_header cursor that it opened through the
        // fixture's data access object.
        form.reject();
        QVERIFY(!f.ca().opened(QStringLiteral("invoice_header")));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(test_exportalas_kontir2000)
#include "test_exportalas_kontir2000.moc"
