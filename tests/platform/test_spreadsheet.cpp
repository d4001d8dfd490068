/*
 * Exercises the worksheet reader and writer with fixture workbooks, with archives built here
 * through libzip and with .xls files altered byte by byte. The reader finds columns by their
 * header text and appends rows to a Cursor; one bad row is refused with its number while the rest
 * go in, but a fault in the file, sheet or headers fails the whole read and appends nothing. The
 * writer is checked by reading its workbook back. Slots ending in _data fill the table for the
 * slot of the same name, and QTest runs that slot once for each row.
 */
#include "platform/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <sys/resource.h>
#include <zip.h>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;

namespace {

// PAKRO_FIXTURES must be a string literal, as it is joined to the next one while compiling.
QString workbook(const QString &name)
{
    return QStringLiteral(PAKRO_FIXTURES "/platform/workbooks/") + name;
}

// text must be a valid decimal number, as the parsed result is dereferenced at once.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pairs with waybill_fields by position: the header at index i feeds the field at index i, so both
// lists must keep the same length and order.
const QStringList waybill_headers = {"megrendelésszám", " CÍMZETT NEVE ", "CÍMZETT ISZ", "DARAB", "SÚLY", "FELADÁS",
                                     "UTÁNVÉT ÖSSZEGE (HUF)", "VISSZÁRU", "MEGJEGYZÉS"};
const QStringList waybill_fields = {"fuvarlevelszam", "ceg", "irsz", "db", "suly2", "feladas", "utanvet2", "visszaru", "megjegyzes"};

// ugyfelkod and ok are fed by no header; ugyfelkod sits between two imported fields and must stay
// null, which shows that fields are found by name and not by position.
Schema waybill_schema()
{
    return Schema::parse("fuvarlevelszam V(20), ugyfelkod I, ceg V(30), irsz I, db I, suly2 N(10,2), feladas D, "
                         "utanvet2 N(12,0), visszaru V(10), megjegyzes V(100), ok L");
}

// Nine columns that go with cases 0 to 8 of row_value, in the same order.
Schema export_schema()
{
    return Schema::parse("id I, kod C(8), nev V(60), osszeg N(12,2), suly N(8,3), aktiv L, nap D, ido T, megj M");
}

// The same i and column give the same value each time, so a test can work out the expected values
// again instead of keeping the written rows. A column outside 0 to 8 gives null.
Value row_value(int i, int column)
{
    switch (column) {
    case 0: return Value(i);
    case 1: return Value(QStringLiteral("K%1").arg(i, 5, 10, QChar(u'0')));
    // Null in every seventh row, row 0 included, so that empty cells are written and read too.
    case 2: return i % 7 == 0 ? Value() : Value(QString::fromUtf8("Árvíztűrő tükörfúrógép %1 őű ŐŰ").arg(i));
    // Row 1 gives 1234567 - 5000000 = -3765433, with two decimals -37654.33; rows 0 to 4 are
    // negative. Row 9999 gives 12339435433, too much for 32 bits, hence the cast before the
    // multiplication.
    case 3: return Value(Decimal(static_cast<std::int64_t>(i) * 1234567 - 5000000, 2));
    case 4: return Value(Decimal(i * 37, 3));
    case 5: return Value(i % 2 == 0);
    case 6: return i % 5 == 0 ? Value() : Value(QDate(2012, 1, 1).addDays(i));
    // Row 9999 is 69993 seconds after midnight, 19:26:33, so the time does not wrap within 10000
    // rows.
    case 7: return Value(QDateTime(QDate(2024, 3, 5), QTime(0, 0).addSecs(i * 7)));
    // Text such as 003 must keep its zeros and not turn into a number. The other form has a line
    // break, quotes, an ampersand and angle brackets, which need care in XML.
    case 8: return Value(i % 3 == 0 ? QStringLiteral("00%1").arg(i) : QString::fromUtf8("több\nsoros \"idézet\" & <jel> %1").arg(i));
    }
    return {};
}

// An .xlsx of one sheet ("Munka1") whose cells are the given XML.
QByteArray xlsx_with(const QString &path, const QByteArray &sheet_data)
{
    // The workbook part names the sheet and gives it rId1, the relationships turn rId1 into a
    // path, and that path holds the cells; the three must agree. The buffers are not copied by
    // zip_source_buffer, so parts must live until zip_close, which reads them.
    const std::vector<std::pair<QByteArray, QByteArray>> parts = {
        {"xl/workbook.xml", R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                            R"(<sheets><sheet name="Munka1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheet_data + "</sheetData></worksheet>"},
    };
    int err = 0;
    // ZIP_TRUNCATE empties an archive already at path, so a test can call this twice for one file.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto &[name, data] : parts)
        zip_file_add(z, name.constData(), zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0), 0);
    zip_close(z);
    return read(path);
}

// Every entry of an archive claims to unpack to `size` bytes.
void claim_size(const QString &path, quint32 size)
{
    // The unpacked size stands twice in a zip file: 24 bytes into an entry's record in the central
    // directory and 22 bytes into its local header. Both are overwritten so that they agree; the
    // packed data stays as it was.
    QByteArray bytes = read(path);
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x01\x02", at)) >= 0; at += 4)
        qToLittleEndian(size, bytes.data() + at + 24);
    for (qsizetype at = 0; (at = bytes.indexOf("PK\x03\x04", at)) >= 0; at += 4)
        qToLittleEndian(size, bytes.data() + at + 22);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A sheet part that libzip reads as it packs it: the head, `padding` blanks,
// the tail; the test never holds the padding.
struct streamed_part {
    QByteArray head, tail;
    qint64 padding = 0;
    // How far libzip has read, counted over head, padding and tail together.
    qint64 at = 0;
    // Must be set up with zip_error_init before the source is used.
    zip_error_t error;
    qint64 size() const { return head.size() + padding + tail.size(); }
};

// libzip calls this once for each step of reading the source, with cmd telling the step and user
// the streamed_part. The part must live until zip_close has returned.
zip_int64_t streamed_read(void *user, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *p = static_cast<streamed_part *>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: p->at = 0; return 0;
    case ZIP_SOURCE_READ: {
        char *out = static_cast<char *>(data);
        qint64 n = 0;
        const qint64 want = static_cast<qint64>(len);
        const qint64 tail_from = p->head.size() + p->padding;
        // A round copies from one region only, and the loop goes on over the border into the next.
        // With a head of 10, padding of 100, tail of 5 and len 50, the first call gives 10 head
        // bytes and 40 blanks, the second 50 blanks, the third 10 blanks and the tail, 15 in all,
        // and the fourth 0, which means the end.
        while (n < want && p->at < p->size()) {
            qint64 k = 0;
            if (p->at < p->head.size()) {
                k = std::min(want - n, p->head.size() - p->at);
                memcpy(out + n, p->head.constData() + p->at, static_cast<size_t>(k));
            } else if (p->at < tail_from) {
                k = std::min(want - n, tail_from - p->at);
                memset(out + n, ' ', static_cast<size_t>(k));
            } else {
                // at counts from the start of the whole part, so tail_from is taken off to index
                // the tail.
                k = std::min(want - n, p->size() - p->at);
                memcpy(out + n, p->tail.constData() + (p->at - tail_from), static_cast<size_t>(k));
            }
            n += k;
            p->at += k;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(p->size());
        // A field of the stat counts only when its bit is set in valid.
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&p->error, data, len);
    // Nothing to free: the part belongs to the test that made it.
    case ZIP_SOURCE_FREE: return 0;
    // Seeking is not offered, so libzip can only read forward. The -1 ends the argument list.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                              ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

// The largest resident size the process has had, in bytes.
qint64 peak_resident()
{
    // ru_maxrss is in kilobytes on Linux. It is a high-water mark that never falls, so a
    // difference of two calls shows only growth beyond the earlier peak.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<qint64>(u.ru_maxrss) * 1024;
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class test_spreadsheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Also fills the tables of the two reading tests below, so that .xls and .xlsx must give the
    // same results.
    void lists_the_worksheets_in_order_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "import.xls";
        QTest::newRow("xlsx") << "import.xlsx";
    }
    void lists_the_worksheets_in_order()
    {
        QFETCH(QString, file);
        const auto list = platform::list_worksheets(workbook(file));
        QVERIFY2(list.ok(), qPrintable(list.error));
        QCOMPARE(list.names, (QStringList{QString::fromUtf8("Címzettek"), "Sheet1", QString::fromUtf8("Üres")}));
    }

    void reads_rows_by_header_names_data() { lists_the_worksheets_in_order_data(); }
    void reads_rows_by_header_names()
    {
        QFETCH(QString, file);
        Cursor c("fuvarlevel", waybill_schema());
        const auto r = platform::read_worksheet(workbook(file), QString::fromUtf8("Címzettek"), waybill_headers, c, waybill_fields);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.appended, 3);
        // Refused rows are reported and left out, so the count grows by the appended rows only.
        QCOMPARE(c.count(), 3);
        // Row 4 is empty; row 5's name is too long for its field, row 6 counts "sok" packages.
        QCOMPARE(r.refused.size(), size_t(2));
        QCOMPARE(r.refused[0].row, 5);
        QVERIFY2(r.refused[0].message.contains("ceg"), qPrintable(r.refused[0].message));
        QCOMPARE(r.refused[1].row, 6);
        QVERIFY2(r.refused[1].message.contains("db"), qPrintable(r.refused[1].message));

        c.go_top();
        QCOMPARE(c.get("fuvarlevelszam"), Value("ZN-0001"));
        QCOMPARE(c.get("ceg"), Value(QString::fromUtf8("Kőműves Ödön")));
        QCOMPARE(c.get("irsz"), Value(9021));
        QCOMPARE(c.get("db"), Value(2));
        QCOMPARE(c.get("suly2"), Value(dec("2.35")));
        QCOMPARE(c.get("feladas"), Value(QDate(2024, 3, 5)));
        QCOMPARE(c.get("utanvet2"), Value(dec("12500")));
        QCOMPARE(c.get("visszaru"), Value("IGEN"));
        QCOMPARE(c.get("megjegyzes"), Value(QString::fromUtf8("Árvíztűrő tükörfúrógép")));
        QVERIFY(c.get("ugyfelkod").is_null());
        c.skip();
        QCOMPARE(c.get("ceg"), Value(QString::fromUtf8("Űrhajó Kft.")));
        QCOMPARE(c.get("irsz"), Value(1117));
        QCOMPARE(c.get("suly2"), Value(dec("0.50")));
        QCOMPARE(c.get("feladas"), Value(QDate(1999, 12, 31)));
        QVERIFY(c.get("utanvet2").is_null());
        QVERIFY(c.get("megjegyzes").is_null());
        c.skip();
        QCOMPARE(c.get("fuvarlevelszam"), Value("ZN-0005"));
        QCOMPARE(c.get("suly2"), Value(dec("12.35")));
        QCOMPARE(c.get("feladas"), Value(QDate(2024, 1, 15)));
        // This row holds 0 where the row before holds null: zero and no value are kept apart.
        QCOMPARE(c.get("utanvet2"), Value(dec("0")));
    }

    void numbers_dates_and_flags_into_other_types_data() { lists_the_worksheets_in_order_data(); }
    void numbers_dates_and_flags_into_other_types()
    {
        QFETCH(QString, file);
        Cursor c("fuvarlevel", Schema::parse("awb V(20), nev V(50), gramm I, ido T, fizetve L"));
        const auto r = platform::read_worksheet(workbook(file), "Sheet1", {"KVD AWB", "NEV", "G", QString::fromUtf8("IDŐPONT"), "FIZETVE"},
                                                c, {"awb", "nev", "gramm", "ido", "fizetve"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.appended, 1);
        c.go_top();
        QCOMPARE(c.get("awb"), Value("123456789012"));
        QCOMPARE(c.get("nev"), Value(QString::fromUtf8("Tóth Ágnes")));
        QCOMPARE(c.get("gramm"), Value(1499));
        QCOMPARE(c.get("ido"), Value(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15))));
        QCOMPARE(c.get("fizetve"), Value(true));
    }

    void errors_append_nothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing header") << "import.xlsx" << QString::fromUtf8("Címzettek") << "IRSZ" << "\"IRSZ\"";
        QTest::newRow("missing header xls") << "import.xls" << QString::fromUtf8("Címzettek") << "IRSZ" << "\"IRSZ\"";
        QTest::newRow("missing sheet") << "import.xlsx" << "Munka1" << "DARAB" << "Munka1";
        QTest::newRow("missing sheet xls") << "import.xls" << "Munka1" << "DARAB" << "Munka1";
        QTest::newRow("empty sheet") << "import.xlsx" << QString::fromUtf8("Üres") << "DARAB" << QString::fromUtf8("üres");
        QTest::newRow("not a workbook") << "import.fods" << "Sheet1" << "DARAB" << "Excel";
        QTest::newRow("no such file") << "nincs.xlsx" << "Sheet1" << "DARAB" << "nincs.xlsx";
    }
    void crafted_xlsx_files_are_refused_data()
    {
        QTest::addColumn<QByteArray>("cells");
        // 0 leaves the sizes in the archive as they are.
        QTest::addColumn<quint32>("claimed_size");
        QTest::addColumn<QString>("expected");
        const QByteArray header = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>DARAB</t></is></c></row>)";
        // Each used to write out of bounds, ask for hundreds of millions of cells, or allocate the claim.
        QTest::newRow("ten letters") << header + R"(<row r="2"><c r="AAAAAAAAAA2"><v>1</v></c></row>)" << 0u
                                     << QString::fromUtf8("cellahivatkozás");
        // Read as a base-26 number ZZZZZZ is column 321272406.
        QTest::newRow("ZZZZZZ") << header + R"(<row r="2"><c r="ZZZZZZ2"><v>1</v></c></row>)" << 0u << QString::fromUtf8("cellahivatkozás");
        // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column of a sheet, so XFE is 16385.
        QTest::newRow("one past XFD") << header + R"(<row r="2"><c r="XFE2"><v>1</v></c></row>)" << 0u << QString::fromUtf8("cellahivatkozás");
        QTest::newRow("row beyond the sheet") << header + R"(<row r="2000000"><c r="A2000000"><v>1</v></c></row>)" << 0u
                                              << QString::fromUtf8("sorszám");
        QTest::newRow("2 GB claimed") << header << 2000000000u << "Excel";
    }
    void crafted_xlsx_files_are_refused()
    {
        QFETCH(QByteArray, cells);
        QFETCH(quint32, claimed_size);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("crafted.xlsx");
        xlsx_with(path, cells);
        if (claimed_size)
            claim_size(path, claimed_size);
        Cursor c("fuvarlevel", waybill_schema());
        const auto r = platform::read_worksheet(path, "Munka1", {"DARAB"}, c, {"db"});
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        QCOMPARE(c.count(), 0);
        // The last column of a sheet still reads.
        xlsx_with(path, R"(<row r="1"><c r="XFD1" t="inlineStr"><is><t>DARAB</t></is></c></row><row r="2"><c r="XFD2"><v>7</v></c></row>)");
        // Guards the limit from the other side, with the same cursor, which is still empty.
        QVERIFY2(platform::read_worksheet(path, "Munka1", {"DARAB"}, c, {"db"}).ok(), "XFD refused");
        QCOMPARE(c.count(), 1);
    }

    // A 300 MB sheet that packs to a few hundred KB, its one row first: the
    // sheet's XML is read as it inflates, never held whole, so reading it
    // costs what a row costs, not what the sheet does.
    void a_huge_sheet_is_read_without_holding_it()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.xlsx");
        streamed_part sheet;
        sheet.head = R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>DARAB</t></is></c></row>)"
                     R"(<row r="2"><c r="A2"><v>7</v></c></row>)";
        sheet.tail = "</sheetData></worksheet>";
        // Blanks between the last row and the closing tags, 314572800 of them; the end of the
        // sheet lies behind them all.
        sheet.padding = 300LL * 1024 * 1024;
        zip_error_init(&sheet.error);
        const QByteArray workbook_xml = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                        R"(<sheets><sheet name="Munka1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
        const QByteArray rels = R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        QVERIFY(z);
        zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, workbook_xml.constData(), static_cast<zip_uint64_t>(workbook_xml.size()), 0), 0);
        zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.constData(), static_cast<zip_uint64_t>(rels.size()), 0), 0);
        const zip_int64_t part = zip_file_add(z, "xl/worksheets/sheet1.xml", zip_source_function(z, streamed_read, &sheet), 0);
        QVERIFY(part >= 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(part), ZIP_CM_DEFLATE, 1);
        QCOMPARE(zip_close(z), 0);
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);

        // Taken after zip_close, so the memory used for packing is already in the peak.
        const qint64 before = peak_resident();
        Cursor c("fuvarlevel", waybill_schema());
        const auto r = platform::read_worksheet(path, "Munka1", {"DARAB"}, c, {"db"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.appended, 1);
        QCOMPARE(c.get("db").to_int(), 7);
        const qint64 grown = peak_resident() - before;
        // The limit of 64 MB is well under the 300 MB the sheet would take if held whole; the
        // shift by 20 turns bytes into MB.
        QVERIFY2(grown < 64LL * 1024 * 1024, qPrintable(QString::number(grown >> 20) + " MB"));
    }

    void crafted_xls_files_are_refused_data()
    {
        // at and bytes say where to overwrite and with what; cut, when not 0, is the length the
        // file is shortened to.
        QTest::addColumn<int>("at");      // -1: cut the file there
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cut");
        // Offsets are searched for in the fixture, so they follow it when it changes.
        const QByteArray sound = read(workbook("import.xls"));
        const int bof = static_cast<int>(sound.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06", 6)));
        const int sheet = static_cast<int>(sound.indexOf(QByteArray("\x85\x00", 2)));
        const int entry = static_cast<int>(sound.indexOf(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16)));
        // A pattern that is not found gives -1; the rows below would then alter the wrong place.
        QVERIFY(bof > 0 && sheet > bof && entry > 0);
        const QByteArray bof_record("\x09\x08\x10\x00\x00\x06", 6);
        const int last_sheet = static_cast<int>(sound.lastIndexOf(bof_record));
        const int end_before = static_cast<int>(sound.lastIndexOf(QByteArray("\x0a\x00\x00\x00", 4), last_sheet));
        QVERIFY(end_before > bof);
        // Without the EOF FreeXL reads the next sheet's dimensions into this one and loses its cells.
        QTest::newRow("a sheet that runs on into the next") << end_before << QByteArray("\x00\x00", 2) << 0;
        const QByteArray label("\xfd\x00\x0a\x00", 4);
        const int first_label = static_cast<int>(sound.indexOf(label));
        // The next record starts 14 bytes after the first: 4 of head and 10 of body. So
        // first_label + 18 is the start of the second body, and the 4 bytes copied there from
        // first_label + 4 make both records name the same cell.
        QVERIFY(first_label > 0 && sound.mid(first_label + 14, 4) == label);
        // FreeXL keeps the text of a cell that comes twice for ever.
        QTest::newRow("a cell twice") << first_label + 18 << sound.mid(first_label + 4, 4) << 0;
        // FreeXL 1.0.6 converts such a name beyond its buffer.
        QTest::newRow("directory name longer than its field") << entry + 64 << QByteArray("\xfe\x00", 2) << 0;
        QTest::newRow("allocation table larger than the file") << 44 << QByteArray("\xff\xff\x00\x00", 4) << 0;
        QTest::newRow("directory beyond the file") << 48 << QByteArray("\x00\x00\x00\x7f", 4) << 0;
        QTest::newRow("unknown sector size") << 30 << QByteArray("\x20\x00", 2) << 0;
        QTest::newRow("cut short") << 0 << QByteArray() << 3000;
        QTest::newRow("record longer than its stream") << bof + 2 << QByteArray("\xff\x1f", 2) << 0;
        QTest::newRow("sheet beyond the stream") << sheet + 4 << QByteArray("\x00\x00\x00\x7f", 4) << 0;
    }
    // FreeXL trusts such files and reads beyond its buffers: it never gets them.
    void crafted_xls_files_are_refused()
    {
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        QFETCH(int, cut);
        QByteArray file = read(workbook("import.xls"));
        // As many bytes go in as come out, so the offsets after them stay valid.
        file.replace(at, bytes.size(), bytes);
        if (cut)
            file.truncate(cut);
        QTemporaryDir dir;
        const QString path = dir.filePath("crafted.xls");
        write_bytes(path, file);
        const auto sheets = platform::list_worksheets(path);
        QVERIFY2(sheets.error.contains(QString::fromUtf8("szerkezete hibás")), qPrintable(sheets.error));
        Cursor c("fuvarlevel", waybill_schema());
        const auto r = platform::read_worksheet(path, QString::fromUtf8("Címzettek"), {"DARAB"}, c, {"db"});
        QVERIFY2(r.error.contains(QString::fromUtf8("szerkezete hibás")), qPrintable(r.error));
    }

    void errors_append_nothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QString, header);
        QFETCH(QString, expected);
        Cursor c("fuvarlevel", waybill_schema());
        const auto r = platform::read_worksheet(workbook(file), sheet, {"DARAB", header}, c, {"db", "irsz"});
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        QCOMPARE(c.count(), 0);
        QCOMPARE(platform::list_worksheets(workbook("import.fods")).ok(), false);
    }

    void written_workbook_reopens_with_the_same_values()
    {
        const Schema schema = export_schema();
        Cursor out("cexport", schema);
        const int count = 10000;
        for (int i = 0; i < count; ++i) {
            std::vector<Value> row;
            // conform brings a value into the form of its column type, and the comparison below
            // does the same to the expected one.
            for (int col = 0; col < schema.size(); ++col)
                row.push_back(core::conform(row_value(i, col), schema.at(col).type));
            out.load_row(std::move(row));
        }
        // Ends the load_row calls; the cursor is written only after it.
        out.finish_load();
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QString::fromUtf8("kézbesítések.xlsx"));
        const auto w = platform::write_xlsx(path, out);
        QVERIFY2(w.ok(), qPrintable(w.error));
        QCOMPARE(w.rows, count);

        const auto sheets = platform::list_worksheets(path);
        // No sheet name was given, so the sheet is named after the file without its extension.
        QCOMPARE(sheets.names, QStringList{QString::fromUtf8("kézbesítések")});
        QStringList names;
        for (const auto &c : schema.columns())
            names << c.name;
        Cursor back("cback", schema);
        // names serves as headers and as fields, as the column names are written as the headers.
        const auto r = platform::read_worksheet(path, sheets.names[0], names, back, names);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(r.refused.empty());
        QCOMPARE(r.appended, count);
        int i = 0;
        for (back.go_top(); !back.eof(); back.skip(), ++i) {
            for (int col = 0; col < schema.size(); ++col) {
                const Value expected = core::conform(row_value(i, col), schema.at(col).type);
                // Stops at the first of 90000 values that differs and tells its row and column.
                if (!(back.get(col) == expected))
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 instead of %4")
                                         .arg(i)
                                         .arg(schema.at(col).name, back.get(col).to_text(), expected.to_text())));
            }
        }
        QCOMPARE(i, count);
    }

    void chosen_columns_in_their_order_and_the_old_file_kept_on_failure()
    {
        Cursor c("cexport", export_schema());
        c.load({{Value(2), Value("B       "), Value("Bé"), Value(dec("1.50")), Value(), Value(true), Value(), Value(), Value()},
                {Value(1), Value("A       "), Value("Á"), Value(dec("-2.00")), Value(), Value(false), Value(), Value(), Value()}});
        c.add_tag({"id", core::key::column("id")});
        // The rows were loaded with id 2 first; under this order the file must begin with id 1.
        c.set_order("id");
        QTemporaryDir tmp;
        const QString path = tmp.filePath("lista.xlsx");
        QVERIFY(platform::write_xlsx(path, c, {"nev", "id"}, "Lista").ok());
        Cursor back("cback", Schema::parse("nev V(10), id I"));
        const auto r = platform::read_worksheet(path, "Lista", {"nev", "id"}, back, {"nev", "id"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        back.go_top();
        QCOMPARE(back.get("nev"), Value(QString::fromUtf8("Á")));
        back.skip();
        QCOMPARE(back.get("id"), Value(2));
        // osszeg was not among the chosen columns, so it must be missing in the file.
        QVERIFY(!platform::read_worksheet(path, "Lista", {"osszeg"}, back, {"id"}).ok());

        const QByteArray before = read(path);
        const auto refused = platform::write_xlsx(path, c, {"nincs"});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains("nincs"), qPrintable(refused.error));
        QCOMPARE(read(path), before);

        const auto no_folder = platform::write_xlsx(tmp.filePath("nincs/lista.xlsx"), c);
        QVERIFY(!no_folder.ok());
        // Hidden files are listed too, so a temporary file left by a failed write would show up.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lista.xlsx"});
    }
};

QTEST_GUILESS_MAIN(test_spreadsheet)
#include "test_spreadsheet.moc"
