/*
 * Checks the DBF writer and reader against each other, against stored fixture files and against
 * shapelib as an independent reader. The writing tests fill a Cursor, pass it to write_dbf with a
 * field list and compare the bytes, the values or the refusal. The reading tests take Visual
 * FoxPro and dBASE III tables, with and without memo files, and then tables spoiled on purpose,
 * which must come back as an error with no rows. Every test that writes does so in its own
 * temporary directory.
 */
#include "platform/codepage.h"
#include "platform/dbf.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <shapefil.h>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;
using platform::dbf_field;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(PAKRO_FIXTURES "/platform/dbf/") + name;
}

// A file that cannot be opened gives an empty array, just like an empty file.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parse result is dereferenced unchecked, so pass only well-formed numbers.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// Name, type, width and decimals. The widths add up to 150, so a record takes 151 bytes with its
// deletion flag. In a numeric field the sign and the decimal point use up width too: OSSZEG with 8
// and 2 goes up to 99999.99.
const std::vector<dbf_field> confirmation_fields = {
    {"CIM_ID", 'N', 5, 0}, {"FUVSZAM", 'C', 30, 0}, {"NEVE", 'C', 25, 0}, {"IRSZ", 'C', 4, 0},
    {"CSOMAGDB", 'N', 3, 0}, {"DATUM", 'D', 8, 0}, {"UTANVET", 'N', 10, 0}, {"ATVET_IDO", 'C', 6, 0},
    {"VEGLEGVISZ", 'L', 1, 0}, {"ATVETEGYEB", 'C', 50, 0}, {"OSSZEG", 'N', 8, 2},
};

// The cursor's columns come in another order than the fields, and it carries one
// the table does not take.
void fill_confirmations(Cursor &c)
{
    // The values are picked for their edges: -999999999 fills all ten places of UTANVET, -3.745
    // has one decimal more than OSSZEG keeps, the second remark has 62 characters for a field of
    // 50, and text, date, logical and number each occur as null.
    c.load({
        {Value("1234567890"), Value(133), Value(QString::fromUtf8("Kovács Árpád")), Value("1117"), Value(dec("2")),
         Value(QDate(2024, 3, 5)), Value(dec("12500")), Value("14:30:"), Value(true),
         Value(QString::fromUtf8("Árvíztűrő tükörfúrógép ŐŰőű")), Value(dec("1250.5")), Value("x")},
        {Value("987654321_2"), Value(133), Value(), Value("9021"), Value(dec("0.4")), Value(), Value(dec("0")), Value(),
         Value(false), Value(QString::fromUtf8("Ez a megjegyzés hosszabb, mint ötven karakter, ezért levágódik")),
         Value(dec("-3.745")), Value("y")},
        {Value("K-3"), Value(133), Value(QString::fromUtf8("Szőke Éva")), Value("4025"), Value(dec("999")),
         Value(QDate(1999, 12, 31)), Value(dec("-999999999")), Value(""), Value(), Value(""), Value(), Value("z")},
    });
}

// Wider than the file's fields on purpose, for example three decimals in OSSZEG, so that rounding
// and cutting are left to the writer and do not happen when the cursor is loaded.
Schema confirmation_schema()
{
    return Schema::parse("FUVSZAM V(40), CIM_ID I, NEVE V(40), IRSZ V(4), CSOMAGDB N(5,1), DATUM D, UTANVET N(12,0), "
                         "ATVET_IDO V(8), VEGLEGVISZ L, ATVETEGYEB V(100), OSSZEG N(10,3), EXTRA V(5)");
}

// Describes a field only as far as the header needs it; the width goes into a single byte, so it
// cannot exceed 255.
struct raw_field {
    QByteArray name;
    char type;
    int width;
};

// A table built byte by byte, with one record of the given raw cells.
void write_raw_dbf(const QString &path, const std::vector<raw_field> &fields, const QByteArray &record)
{
    // A 32-byte header, 32 bytes for each field and one closing byte: 65 for one field, 97 for
    // two.
    const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = 0x30;  // Visual FoxPro
    out[1] = 124;
    out[2] = 5;
    out[3] = 6;
    qToLittleEndian<quint32>(1, out.data() + 4);
    qToLittleEndian<quint16>(static_cast<quint16>(header_length), out.data() + 8);
    // The extra byte is the deletion flag in front of the cells, so a 5-byte cell makes a 6-byte
    // record.
    qToLittleEndian<quint16>(static_cast<quint16>(1 + record.size()), out.data() + 10);
    // 0xC8 is 200, the code page mark that shapelib reports as LDID/200 for our own tables.
    out[29] = static_cast<char>(0xC8);
    for (const auto &f : fields) {
        QByteArray d(32, '\0');
        // Overwrites in place, so the descriptor stays 32 bytes long and the rest of the name is
        // zero-filled. Type and width sit at fixed offsets 11 and 16.
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        out += d;
    }
    out += '\r';
    // The leading space marks the record as not deleted; 0x1A ends the file.
    out += ' ' + record + '\x1a';
    QFile file(path);
    // QVERIFY leaves by a plain return, so this helper has to stay void. The file is closed when
    // the function returns, which puts the bytes on disk before a test reads them.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(out);
}

} // namespace

class test_dbf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void written_table_matches_the_expected_bytes()
    {
        QTemporaryDir tmp;
        Cursor c("cvisszaig", confirmation_schema());
        fill_confirmations(c);
        const QString path = tmp.filePath("visszaig.dbf");
        // The date is passed in and not taken from the clock; otherwise the header would differ
        // from the stored file on any other day.
        const auto r = platform::write_dbf(path, confirmation_fields, c, QDate(2024, 3, 5));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.records, 3);
        QCOMPARE(read(path), read(fixture("visszaig_expected.dbf")));
        // The code page is marked in the header, so no .cpg file may appear beside the table.
        QVERIFY(!QFile::exists(tmp.filePath("visszaig.cpg")));
    }

    void shapelib_reads_the_accented_texts_back()
    {
        QTemporaryDir tmp;
        Cursor c("cvisszaig", confirmation_schema());
        fill_confirmations(c);
        const QString path = tmp.filePath("visszaig.dbf");
        QVERIFY(platform::write_dbf(path, confirmation_fields, c, QDate(2024, 3, 5)).ok());

        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
        QVERIFY(h);
        QCOMPARE(QByteArray(DBFGetCodePage(h)), QByteArray("LDID/200"));
        QCOMPARE(DBFGetRecordCount(h), 3);
        auto text = [&](int record, const char *field) {
            // The QByteArray copies the text at once, because shapelib reuses its buffer on the
            // next read.
            const auto d = platform::decode(QByteArray(DBFReadStringAttribute(h, record, DBFGetFieldIndex(h, field))),
                                            platform::code_page::windows1250);
            return d.text;
        };
        QCOMPARE(text(0, "NEVE"), QString::fromUtf8("Kovács Árpád"));
        QCOMPARE(text(0, "ATVETEGYEB"), QString::fromUtf8("Árvíztűrő tükörfúrógép ŐŰőű"));
        QCOMPARE(text(2, "NEVE"), QString::fromUtf8("Szőke Éva"));
        QCOMPARE(DBFReadIntegerAttribute(h, 2, DBFGetFieldIndex(h, "UTANVET")), -999999999);
        DBFClose(h);
    }

    void number_that_does_not_fit_is_refused_and_the_old_file_stays()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("out.dbf");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        Cursor c("c", Schema::parse("KOD V(10), OSSZEG N(12,2)"));
        // 99999.99 takes exactly the 8 places of OSSZEG, 100000.00 needs 9. The first record is
        // therefore good and the error has to name the second, counted from one.
        c.load({{Value("a"), Value(dec("99999.99"))}, {Value("b"), Value(dec("100000.00"))}});
        const auto r = platform::write_dbf(path, {{"KOD", 'C', 10, 0}, {"OSSZEG", 'N', 8, 2}}, c, QDate(2024, 1, 1));
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains("2. rekord") && r.error.contains("OSSZEG"), qPrintable(r.error));
        QCOMPARE(read(path), QByteArray("old"));
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show up.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.dbf"});
    }

    void text_outside_1250_is_refused()
    {
        QTemporaryDir tmp;
        Cursor c("c", Schema::parse("NEV V(20)"));
        c.load({{Value(QString::fromUtf8("Muñoz"))}});
        // A character without a place in 1250 fails the whole write and leaves no file; it is not
        // replaced by a substitute.
        const auto r = platform::write_dbf(tmp.filePath("x.dbf"), {{"NEV", 'C', 20, 0}}, c, QDate(2024, 1, 1));
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(QString::fromUtf8("ñ")), qPrintable(r.error));
        QVERIFY(!QFile::exists(tmp.filePath("x.dbf")));
    }

    void written_table_reads_back_through_our_reader()
    {
        QTemporaryDir tmp;
        Cursor c("cvisszaig", confirmation_schema());
        fill_confirmations(c);
        c.add_tag({"fuvszam", core::key::column("FUVSZAM")});
        // The writer follows the cursor's active order, which here gives the same sequence as the
        // rows were loaded in.
        c.set_order("fuvszam");
        const QString path = tmp.filePath("VISSZAIG.DBF");
        QVERIFY(platform::write_dbf(path, confirmation_fields, c, QDate(2024, 3, 5)).ok());
        const auto t = platform::read_dbf(path);
        QVERIFY2(t.ok(), qPrintable(t.error));
        // OSSZEG was written 8 wide and comes back as N(7,2), because the schema does not count
        // the place of the decimal point. Fields without decimals keep their width.
        QCOMPARE(t.schema.text(), QString("CIM_ID N(5,0), FUVSZAM C(30), NEVE C(25), IRSZ C(4), CSOMAGDB N(3,0), DATUM D, "
                                          "UTANVET N(10,0), ATVET_IDO C(6), VEGLEGVISZ L, ATVETEGYEB C(50), OSSZEG N(7,2)"));
        QCOMPARE(t.rows.size(), size_t(3));
        // In the cursor's order: 1234567890, 987654321_2, K-3.
        QCOMPARE(t.rows[1][1].as_text().trimmed(), QString("987654321_2"));
        // Character cells have no null in the file: the missing name comes back as blanks, whereas
        // an empty date and an empty logical come back as null.
        QVERIFY(t.rows[1][2].as_text().trimmed().isEmpty());
        QVERIFY(t.rows[1][5].is_null());
        // -3.745 was rounded to two decimals away from zero.
        QCOMPARE(t.rows[1][10], Value(dec("-3.75")));
        QCOMPARE(t.rows[0][6], Value(dec("12500")));
        QVERIFY(t.rows[2][8].is_null());
    }

    void reads_foxpro_and_dbase_tables_data()
    {
        // The schema text pins the names, types, widths and order of the columns together. The row
        // count leaves out records marked as deleted, so it can be lower than the number of
        // records in the file.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<int>("rows");
        QTest::newRow("visual foxpro with memo, 1250")
            << "manifest_vfp.dbf"
            << "CEL C(60), VERZIO C(12), MERET N(10,0), SULY N(7,2), KICSOMAGOL L, DATUM D, MEGJ M, DARAB I, IDO T, "
               "PENZ N(18,4), ARANY N(18,6)"
            << 3;
        QTest::newRow("dbase iii, 852") << "cimzett_852.dbf"
                                        << "VEVOKOD C(10), NEVE C(30), CEG C(40), VAROS C(25), UTCA C(40), IRSZ C(4), TEL C(20)" << 2;
        QTest::newRow("dbase iii with memo") << "notes_db3.dbf" << "KOD C(5), MEGJ M, MENNYI N(4,1)" << 3;
    }
    void reads_foxpro_and_dbase_tables()
    {
        QFETCH(QString, file);
        QFETCH(QString, schema);
        QFETCH(int, rows);
        const auto t = platform::read_dbf(fixture(file));
        QVERIFY2(t.ok(), qPrintable(t.error));
        QCOMPARE(t.schema.text(), schema);
        QCOMPARE(int(t.rows.size()), rows);
    }

    void foxpro_values()
    {
        const auto t = platform::read_dbf(fixture("manifest_vfp.dbf"));
        QVERIFY2(t.ok(), qPrintable(t.error));
        QCOMPARE(t.texts_code_page, std::optional(platform::code_page::windows1250));
        // Columns are addressed by position, in the order of the schema in the test above: 0 is
        // CEL, 6 the memo MEGJ, 8 the date and time IDO, 10 ARANY.
        const auto &first = t.rows[0];
        QCOMPARE(first[0].as_text().trimmed(), QString("\\pakro"));
        QCOMPARE(first[1].as_text().trimmed(), QString("3.3.1"));
        QCOMPARE(first[2], Value(1234567));
        QCOMPARE(first[3], Value(dec("12.50")));
        QCOMPARE(first[4], Value(true));
        QCOMPARE(first[5], Value(QDate(2024, 3, 5)));
        // The line break inside the memo has to survive as CR LF.
        QCOMPARE(first[6].as_text(), QString::fromUtf8("Árvíztűrő tükörfúrógép\r\nmásodik sor"));
        QCOMPARE(first[7], Value(42));
        QCOMPARE(first[8], Value(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15))));
        QCOMPARE(first[9], Value(dec("1234.5678")));
        QCOMPARE(first[10], Value(dec("2.25")));
        QCOMPARE(t.rows[1][0].as_text().trimmed(), QString::fromUtf8("\\reports\\szállítólevél.zip"));
        QCOMPARE(t.rows[1][3], Value(dec("-3.75")));
        // An empty date and an empty date-time are null, not some earliest day.
        QVERIFY(t.rows[1][5].is_null());
        QVERIFY(t.rows[1][8].is_null());
        QCOMPARE(t.rows[1][7], Value(-7));
        // The deleted third record is skipped; the fourth has a memo over several blocks.
        QCOMPARE(t.rows[2][0].as_text().trimmed(), QString::fromUtf8("\\ő.txt"));
        QCOMPARE(t.rows[2][6].as_text(), QString(700, u'x'));
        QCOMPARE(t.rows[2][9], Value(dec("-1")));

        // The rows fit a cursor of the table's schema as they are.
        Cursor c("cverzio", t.schema);
        c.load(t.rows);
        c.go_top();
        // The column is VERZIO in the table; the cursor finds it in lower case as well.
        QCOMPARE(c.get("verzio").as_text().trimmed(), QString("3.3.1"));
    }

    void dbase_852_and_memo_values()
    {
        const auto t = platform::read_dbf(fixture("cimzett_852.dbf"));
        QVERIFY2(t.ok(), qPrintable(t.error));
        // The reader reports the code page it decoded with, and the accented names below come out
        // right only if that was 852.
        QCOMPARE(t.texts_code_page, std::optional(platform::code_page::ibm852));
        QCOMPARE(t.rows[0][1].as_text().trimmed(), QString::fromUtf8("Kőműves Ödön"));
        QCOMPARE(t.rows[0][2].as_text().trimmed(), QString::fromUtf8("Űrhajó Kft."));
        QCOMPARE(t.rows[0][3].as_text().trimmed(), QString::fromUtf8("Győr"));

        const auto m = platform::read_dbf(fixture("notes_db3.dbf"));
        QVERIFY2(m.ok(), qPrintable(m.error));
        QCOMPARE(m.rows[0][1].as_text(), QString::fromUtf8("Első megjegyzés: őű"));
        // A record without a memo reads as empty text; the comparison does not tell a null QString
        // from an empty one.
        QCOMPARE(m.rows[1][1].as_text(), QString());
        // 600 characters do not fit into one 512-byte dBASE III block, so the reader has to go on
        // into the next.
        QCOMPARE(m.rows[2][1].as_text(), QString(600, u'y'));
        QCOMPARE(m.rows[1][2], Value(dec("-1.0")));
    }

    void crafted_tables_are_refused_data()
    {
        // The expected text is only a fragment of the message, enough to prove that the table was
        // refused for the intended reason and not for another fault in the crafted bytes.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a field name twice") << "duplicate" << QString::fromUtf8("kétszer");
        QTest::newRow("a double of 1e300") << "double" << QString::fromUtf8("nem fér el");
        QTest::newRow("a memo asking for 4 GB") << "memo" << QString::fromUtf8("memófájl sérült");
        QTest::newRow("a field beyond the record") << "wide" << QString::fromUtf8("sérült");
    }
    // Each used to let an exception escape the reader (or allocate 4 GB).
    void crafted_tables_are_refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("crafted.dbf");
        if (kind == u"duplicate") {
            write_raw_dbf(path, {{"NEV", 'C', 5}, {"NEV", 'C', 5}}, "abcdeabcde");
        } else if (kind == u"double") {
            QByteArray cell(8, '\0');
            const double huge = 1e300;
            // The cell holds the raw eight bytes of the double, in the byte order of the machine.
            // 1e300 has 301 digits before the decimal point, far more than a decimal column can
            // take.
            std::memcpy(cell.data(), &huge, 8);
            write_raw_dbf(path, {{"ARFOLYAM", 'B', 8}}, cell);
        } else if (kind == u"memo") {
            QByteArray block(4, '\0');
            // The memo cell holds a block number, not text: block 1 of the memo file.
            qToLittleEndian<quint32>(1, block.data());
            write_raw_dbf(path, {{"MEGJ", 'M', 4}}, block);
            // 612 bytes: the header, then one block claiming 0xFFFFFFF0 bytes.
            QByteArray memo(612, '\0');
            // The memo file is big-endian, unlike the table. With a block size of 512, block 1
            // starts at byte 512 and its length stands at 516, so only 92 bytes really follow the
            // 8-byte block header.
            qToBigEndian<quint16>(512, memo.data() + 6);
            qToBigEndian<quint32>(1, memo.data() + 512);
            qToBigEndian<quint32>(0xFFFFFFF0u, memo.data() + 516);
            // It needs the base name of the table, since that is how the reader finds the memo
            // file.
            QFile f(tmp.filePath("crafted.fpt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(memo);
        } else {
            write_raw_dbf(path, {{"NEV", 'C', 5}}, "abcde");
            QByteArray bytes = read(path);
            // 32 + 16 is the width byte of the first descriptor. The record length in the header
            // stays at 6, so the two contradict each other.
            bytes[32 + 16] = static_cast<char>(200);  // the field claims 200 bytes of a 6-byte record
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const auto t = platform::read_dbf(path);
        QVERIFY(!t.ok());
        QVERIFY2(t.error.contains(expected), qPrintable(t.error));
        // A refused table hands over no rows, not even those read before the error.
        QVERIFY(t.rows.empty());
    }

    void missing_memo_file_and_damaged_tables_are_reported()
    {
        QTemporaryDir tmp;
        // Only the table is copied, without its memo file, so the same table that reads well among
        // the fixtures has to fail here.
        QVERIFY(QFile::copy(fixture("notes_db3.dbf"), tmp.filePath("notes_db3.dbf")));
        const auto no_memo = platform::read_dbf(tmp.filePath("notes_db3.dbf"));
        QVERIFY(!no_memo.ok());
        QVERIFY2(no_memo.error.contains(QString::fromUtf8("memófájl")), qPrintable(no_memo.error));
        QVERIFY(no_memo.rows.empty());

        QFile junk(tmp.filePath("verzio.dbf"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // An error page saved under a .dbf name has to be refused by its content, as the extension
        // says nothing.
        junk.write("<html><body>404 Not Found</body></html>");
        junk.close();
        QVERIFY(!platform::read_dbf(junk.fileName()).ok());
        QVERIFY(!platform::read_dbf(tmp.filePath("nincs.dbf")).ok());
    }
};

// Nothing here needs a window, so this main makes do with a QCoreApplication and runs without a
// display.
QTEST_GUILESS_MAIN(test_dbf)
#include "test_dbf.moc"
