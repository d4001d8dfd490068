#include "platform/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using core::Cursor;
using core::Decimal;
using core::Schema;
using core::Value;

namespace {

QString workbook(const QString &name)
{
    return QStringLiteral(PAKRO_FIXTURES "/platform/workbooks/") + name;
}

Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList waybill_headers = {"megrendelésszám", " CÍMZETT NEVE ", "CÍMZETT ISZ", "DARAB", "SÚLY", "FELADÁS",
                                     "UTÁNVÉT ÖSSZEGE (HUF)", "VISSZÁRU", "MEGJEGYZÉS"};
const QStringList waybill_fields = {"fuvarlevelszam", "ceg", "irsz", "db", "suly2", "feladas", "utanvet2", "visszaru", "megjegyzes"};

Schema waybill_schema()
{
    return Schema::parse("fuvarlevelszam V(20), ugyfelkod I, ceg V(30), irsz I, db I, suly2 N(10,2), feladas D, "
                         "utanvet2 N(12,0), visszaru V(10), megjegyzes V(100), ok L");
}

Schema export_schema()
{
    return Schema::parse("id I, kod C(8), nev V(60), osszeg N(12,2), suly N(8,3), aktiv L, nap D, ido T, megj M");
}

Value row_value(int i, int column)
{
    switch (column) {
    case 0: return Value(i);
    case 1: return Value(QStringLiteral("K%1").arg(i, 5, 10, QChar(u'0')));
    case 2: return i % 7 == 0 ? Value() : Value(QString::fromUtf8("Árvíztűrő tükörfúrógép %1 őű ŐŰ").arg(i));
    case 3: return Value(Decimal(static_cast<std::int64_t>(i) * 1234567 - 5000000, 2));
    case 4: return Value(Decimal(i * 37, 3));
    case 5: return Value(i % 2 == 0);
    case 6: return i % 5 == 0 ? Value() : Value(QDate(2012, 1, 1).addDays(i));
    case 7: return Value(QDateTime(QDate(2024, 3, 5), QTime(0, 0).addSecs(i * 7)));
    case 8: return Value(i % 3 == 0 ? QStringLiteral("00%1").arg(i) : QString::fromUtf8("több\nsoros \"idézet\" & <jel> %1").arg(i));
    }
    return {};
}

} // namespace

class test_spreadsheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
            for (int col = 0; col < schema.size(); ++col)
                row.push_back(core::conform(row_value(i, col), schema.at(col).type));
            out.load_row(std::move(row));
        }
        out.finish_load();
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QString::fromUtf8("kézbesítések.xlsx"));
        const auto w = platform::write_xlsx(path, out);
        QVERIFY2(w.ok(), qPrintable(w.error));
        QCOMPARE(w.rows, count);

        const auto sheets = platform::list_worksheets(path);
        QCOMPARE(sheets.names, QStringList{QString::fromUtf8("kézbesítések")});
        QStringList names;
        for (const auto &c : schema.columns())
            names << c.name;
        Cursor back("cback", schema);
        const auto r = platform::read_worksheet(path, sheets.names[0], names, back, names);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(r.refused.empty());
        QCOMPARE(r.appended, count);
        int i = 0;
        for (back.go_top(); !back.eof(); back.skip(), ++i) {
            for (int col = 0; col < schema.size(); ++col) {
                const Value expected = core::conform(row_value(i, col), schema.at(col).type);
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
        QVERIFY(!platform::read_worksheet(path, "Lista", {"osszeg"}, back, {"id"}).ok());

        const QByteArray before = read(path);
        const auto refused = platform::write_xlsx(path, c, {"nincs"});
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains("nincs"), qPrintable(refused.error));
        QCOMPARE(read(path), before);

        const auto no_folder = platform::write_xlsx(tmp.filePath("nincs/lista.xlsx"), c);
        QVERIFY(!no_folder.ok());
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lista.xlsx"});
    }
};

QTEST_GUILESS_MAIN(test_spreadsheet)
#include "test_spreadsheet.moc"
