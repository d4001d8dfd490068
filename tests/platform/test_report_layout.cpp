#include "platform/report/expression.h"
#include "platform/report/layout.h"
#include "platform/test_report_tools.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace platform::report;
using core::Value;

namespace {

const char *full_layout = R"json({
  "name": "minta",
  "page": {"size": "custom", "width": 100, "height": 150, "orientation": "landscape",
           "margins": {"left": 3, "top": 4, "right": 5, "bottom": 6}},
  "font": {"family": "DejaVu Sans", "size": 8},
  "groups": [{"name": "g", "expression": "sender", "new_page": true}],
  "bands": [
    {"kind": "page_header", "height": 7, "items": [
      {"type": "image", "x": 0, "y": 0, "width": 20, "height": 7, "expression": "logofajl", "align": "right"},
      {"type": "line", "x": 0, "y": 7, "width": 90, "height": 0, "line_width": 0.5}]},
    {"kind": "group_header", "group": "g", "height": 5, "print_when": "not empty(sender)", "items": [
      {"type": "text", "x": 1, "y": 1, "width": 30, "height": 4, "text": "Feladó", "font": {"size": 10, "bold": true}}]},
    {"kind": "detail", "height": 30, "items": [
      {"type": "field", "x": 0, "y": 0, "width": 50, "height": 5, "expression": "trim(name) + ', ' + city",
       "wrap": true, "stretch": true, "valign": "middle", "print_when": "packs > 1"},
      {"type": "box", "x": 0, "y": 6, "width": 50, "height": 10},
      {"type": "barcode", "x": 0, "y": 17, "width": 60, "height": 12, "expression": "tracking_number",
       "symbology": "code128", "human_readable": false}]}
  ]
})json";

QString refusal(const QByteArray &json)
{
    try {
        parse_layout(json, QStringLiteral("hibas"));
    } catch (const report_error &e) {
        return e.message();
    }
    return {};
}

} // namespace

class test_report_layout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_written_layout_reads_back_the_same()
    {
        const layout l = parse_layout(full_layout, QStringLiteral("minta"));
        QCOMPARE(l.page.sheet_width(), 150.0);
        QCOMPARE(l.bands.size(), size_t(3));
        QCOMPARE(l.bands[1].items[0].font->size, 10.0);
        QCOMPARE(l.bands[1].items[0].font->family, QStringLiteral("DejaVu Sans"));
        QVERIFY(l.bands[1].items[0].font->bold);

        const layout again = parse_layout(layout_json(l), QStringLiteral("minta"));
        QVERIFY(again == l);

        QTemporaryDir dir;
        const QString path = layout_file(dir.path(), QStringLiteral("minta"));
        save_layout(l, path);
        const layout loaded = load_layout(path);
        QVERIFY(loaded == l);
        QCOMPARE(loaded.folder, QFileInfo(dir.path()).absoluteFilePath());
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QByteArray("{bands: ") << "nem olvasható";
        QTest::newRow("unknown key") << QByteArray(R"j({"bandz": []})j") << "ismeretlen kulcs: „bandz”";
        QTest::newRow("function outside the language")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5, "items": [
                 {"type": "field", "x": 0, "y": 0, "width": 5, "height": 5, "expression": "system('rm -rf /')"}]}]})j")
            << "nem engedett függvényt hív: system";
        QTest::newRow("method call syntax")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5, "print_when": "name.length()"}]})j")
            << "Hibás kifejezés";
        QTest::newRow("unclosed text")
            << QByteArray("{\"bands\": [{\"kind\": \"detail\", \"height\": 5, \"print_when\": \"name = 'x\"}]}")
            << "lezáratlan szöveg";
        QTest::newRow("wrong argument count")
            << QByteArray(R"j({"groups": [{"name": "g", "expression": "left(name)"}]})j") << "left függvény 2 argumentumot vár";
        QTest::newRow("unknown band") << QByteArray(R"j({"bands": [{"kind": "footer", "height": 5}]})j")
                                      << "ismeretlen sávfajta";
        QTest::newRow("group band without its group")
            << QByteArray(R"j({"bands": [{"kind": "group_header", "group": "x", "height": 5}]})j") << "nincs ilyen nevű csoport";
        QTest::newRow("unknown item")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5, "items": [{"type": "script", "x": 0}]}]})j")
            << "ismeretlen elemfajta";
        QTest::newRow("field without expression")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5, "items": [{"type": "field", "x": 0, "y": 0, "width": 5, "height": 5}]}]})j")
            << "hiányzik a kifejezés";
        QTest::newRow("image file outside its folder")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5, "items": [{"type": "image", "x": 0, "y": 0, "width": 5, "height": 5, "file": "../../etc/x.png"}]}]})j")
            << "az elrendezés mappájában";
        QTest::newRow("negative size")
            << QByteArray(R"j({"bands": [{"kind": "detail", "height": -5}]})j") << "nem lehet negatív";
        QTest::newRow("custom size without measures") << QByteArray(R"j({"page": {"size": "custom"}})j")
                                                      << "szélesség és magasság kell";
        QTest::newRow("margins fill the sheet")
            << QByteArray(R"j({"page": {"size": "A6", "margins": {"left": 60, "right": 60}}})j") << "nem hagynak helyet";
        QTest::newRow("labels that do not fit")
            << QByteArray(R"j({"page": {"size": "A6"}, "labels": {"across": 20, "down": 1}})j") << "nem férnek el";
        QTest::newRow("label sheet with a header")
            << QByteArray(R"j({"labels": {"across": 2, "down": 2}, "bands": [{"kind": "page_header", "height": 5}]})j")
            << "csak részletsáv";
        QTest::newRow("label content wider than a label")
            << QByteArray(R"j({"page": {"size": "A6"}, "labels": {"across": 3, "down": 2}, "bands": [{"kind": "detail", "height": 5,
                 "items": [{"type": "field", "x": 2, "y": 2, "width": 60, "height": 5, "expression": "name"}]}]})j")
            << "nem fér el a címkén";
        // These overflowed the stack of the parser or of the evaluation.
        QTest::newRow("thousands of nots")
            << (R"j({"bands": [{"kind": "detail", "height": 5, "print_when": ")j" + QByteArray("not ").repeated(16000) + R"j(1"}]})j")
            << "túl mélyen";
        QTest::newRow("thousands of minuses")
            << (R"j({"bands": [{"kind": "detail", "height": 5, "print_when": ")j" + QByteArray("-").repeated(30000) + R"j(1"}]})j")
            << "túl mélyen";
        QTest::newRow("a sum of thousands")
            << (R"j({"bands": [{"kind": "detail", "height": 5, "print_when": "1)j" + QByteArray("+1").repeated(30000) + R"j("}]})j")
            << "túl hosszú";
        QTest::newRow("band twice") << QByteArray(R"j({"bands": [{"kind": "detail", "height": 5}, {"kind": "detail", "height": 5}]})j")
                                    << "kétszer";
    }
    void refusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        const QString m = refusal(json);
        QVERIFY2(m.contains(message), qPrintable(m));
        QVERIFY2(m.startsWith(QStringLiteral("A(z) „hibas” elrendezés")), qPrintable(m));
    }

    // A layout missing from the report folder is read from the program's own
    // layouts; one in the report folder wins; one found nowhere names itself.
    void a_missing_layout_comes_from_the_shipped_ones()
    {
        QTemporaryDir work, shipped;
        layout own = parse_layout(R"json({"bands": []})json", QStringLiteral("minta"));
        own.name = QStringLiteral("szallitott");
        save_layout(own, QDir(shipped.path()).filePath(QStringLiteral("minta.json")));
        set_shipped_layout_folders({shipped.path()});
        const QString wanted = layout_file(QDir(work.path()).filePath(QStringLiteral("reports")), QStringLiteral("minta"));
        QCOMPARE(load_layout(wanted).name, QStringLiteral("szallitott"));
        own.name = QStringLiteral("sajat");
        save_layout(own, wanted);
        QCOMPARE(load_layout(wanted).name, QStringLiteral("sajat"));
        try {
            load_layout(layout_file(work.path(), QStringLiteral("nincs")));
            QFAIL("a layout found nowhere was read");
        } catch (const report_error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("„nincs” elrendezés nem található")), qPrintable(e.message()));
        }
        set_shipped_layout_folders({});
    }

    void layout_names_stay_in_their_folder()
    {
        QCOMPARE(layout_file(QStringLiteral("/r"), QStringLiteral("szallitolevel")), QStringLiteral("/r/szallitolevel.json"));
        for (const char *bad : {"../szallitolevel", "a/b", "..", ".", "", "a\\b"})
            QVERIFY_THROWS_EXCEPTION(report_error, layout_file(QStringLiteral("/r"), QString::fromUtf8(bad)));
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field in display form") << "weight" << "1234,500";
        QTest::newRow("number with thousands") << "number(weight, 2)" << "1.234,50";
        QTest::newRow("negative number") << "number(0 - amount, 0)" << "-1.271";
        QTest::newRow("money rounds half up") << "money(amount)" << "1.271 Ft";
        QTest::newRow("date form") << "date(day)" << "2024.03.05";
        QTest::newRow("date-time form") << "datetime(moment)" << "2024.03.05 07:08";
        QTest::newRow("time form") << "time(moment)" << "07:08";
        QTest::newRow("padded text joined") << "trim(code) + '|' + code + '|'" << "AB|AB   |";
        QTest::newRow("flag") << "iif(flag, 'X', '-')" << "X";
        QTest::newRow("flag shown") << "flag" << "I";
        QTest::newRow("not and or") << "iif(not flag or packs = 3, 'igen', 'nem')" << "igen";
        QTest::newRow("comparison of texts ignores padding") << "iif(code = 'AB', 1, 0)" << "1";
        QTest::newRow("arithmetic") << "packs * 2 + 1" << "7";
        QTest::newRow("decimal arithmetic is exact") << "amount + 0.1" << "1270,60";
        QTest::newRow("division") << "number(packs / 4, 2)" << "0,75";
        QTest::newRow("division by zero is empty") << "packs / 0" << "";
        QTest::newRow("null is empty") << "nothing" << "";
        QTest::newRow("nvl") << "nvl(nothing, 'nincs')" << "nincs";
        QTest::newRow("empty of null") << "iif(empty(nothing), 'üres', 'van')" << "üres";
        QTest::newRow("left and upper") << "upper(left(name, 3))" << "ÁRV";
        QTest::newRow("variable") << "RIPORTCIM + ': ' + text(fromdate)" << "Lista: 2024.03.01";
        QTest::newRow("date plus days") << "date(day + 30)" << "2024.04.04";
        QTest::newRow("keywords in any case") << "iif(TRUE AND Flag, 'a', 'b')" << "a";
        QTest::newRow("doubled quote") << "'a''b' + \"c\"\"d\"" << "a'bc\"d";
    }
    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        auto rows = test::rows_cursor(
            QStringLiteral("t"),
            QStringLiteral("weight N(10,3), amount N(10,2), day D, moment T, code C(5), flag L, packs I, nothing V(5), name V(20)"),
            {{Value(core::Decimal(1234500, 3)), Value(core::Decimal(127050, 2)), Value(QDate(2024, 3, 5)),
              Value(core::wall_clock(QDate(2024, 3, 5), QTime(7, 8, 9))), Value("AB   "), Value(true), Value(3), Value(),
              Value("árvíztűrő")}});
        variables vars;
        vars.set(QStringLiteral("RiportCim"), Value("Lista"));
        vars.set(QStringLiteral("fromdate"), Value(QDate(2024, 3, 1)));
        name_scope scope{rows.get(), QStringLiteral("t"), {}, &vars};
        expression e = expression::parse(text);
        e.bind(scope);
        eval_state st;
        st.row = 0;
        QCOMPARE(display_text(e.eval(st)), shown);
    }

    void values_that_cannot_be_combined_are_refused()
    {
        auto rows = test::rows_cursor(QStringLiteral("t"), QStringLiteral("name V(20)"), {{Value("abc")}});
        name_scope scope{rows.get(), QStringLiteral("t"), {}, nullptr};
        expression e = expression::parse(QStringLiteral("name * 2"));
        e.bind(scope);
        eval_state st;
        st.row = 0;
        try {
            e.eval(st);
            QFAIL("a text was multiplied");
        } catch (const report_error &err) {
            QVERIFY2(err.message().contains(QStringLiteral("nem számolható ki")), qPrintable(err.message()));
        }
    }

    void data_a_layout_cannot_use_is_its_error_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("as_condition");  // print_when: expression::test
        QTest::newRow("a date as print_when") << "day" << true;
        QTest::newRow("a date-time as print_when") << "moment" << true;
        QTest::newRow("a date in iif") << "iif(day, 1, 2)" << false;
        QTest::newRow("negating the smallest integer") << "-(0 - 9223372036854775807 - 1)" << false;
        QTest::newRow("a quotient beyond 64 bits") << "9223372036854775807 / 0.000000000000000001" << false;
    }
    // These used to escape as value_error or decimal_overflow and end the program.
    void data_a_layout_cannot_use_is_its_error()
    {
        QFETCH(QString, text);
        QFETCH(bool, as_condition);
        auto rows = test::rows_cursor(QStringLiteral("t"), QStringLiteral("day D, moment T"),
                                      {{Value(QDate(2024, 3, 5)), Value(core::wall_clock(QDate(2024, 3, 5), QTime(7, 8)))}});
        name_scope scope{rows.get(), QStringLiteral("t"), {}, nullptr};
        expression e = expression::parse(text);
        e.bind(scope);
        eval_state st;
        st.row = 0;
        try {
            if (as_condition)
                e.test(st);
            else
                e.eval(st);
            QFAIL("the value was taken");
        } catch (const report_error &err) {
            QVERIFY2(err.message().contains(QStringLiteral("nem számolható ki")), qPrintable(err.message()));
        }
    }

    void the_shipped_layouts_are_valid()
    {
        for (const char *name : {"szallitolevel", "cim_nyomtatas"}) {
            const QString path = layout_file(QStringLiteral(PAKRO_SOURCE_DIR "/reports"), QString::fromLatin1(name));
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const layout l = load_layout(path);
            QCOMPARE(l.font.family, QStringLiteral("DejaVu Sans"));
        }
    }

    // A static text (a column header, a caption) is clipped at its box: every
    // one of every shipped layout fits, measured as the engine measures.
    void the_shipped_texts_fit_their_boxes()
    {
        constexpr double dpi = 1200.0, px_per_mm = dpi / 25.4;
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(dpi / 0.0254));
        device.setDotsPerMeterY(qRound(dpi / 0.0254));
        QStringList clipped;
        const QDir folder(QStringLiteral(PAKRO_SOURCE_DIR "/reports"));
        const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString &file : files) {
            const layout l = load_layout(folder.filePath(file));
            for (const band &b : l.bands)
                for (const item &it : b.items) {
                    // a field of one quoted constant is a caption as well
                    static const QRegularExpression constant(QStringLiteral("^'([^']*)'$"));
                    const QRegularExpressionMatch quoted = constant.match(it.expression.trimmed());
                    const QString text = it.kind == item_kind::text                       ? it.text
                                         : it.kind == item_kind::field && quoted.hasMatch() ? quoted.captured(1)
                                                                                            : QString();
                    if (text.isEmpty())
                        continue;
                    const font_spec spec = it.font.value_or(l.font);
                    QFont f(spec.family);
                    f.setPointSizeF(spec.size);
                    f.setBold(spec.bold);
                    f.setItalic(spec.italic);
                    f.setHintingPreference(QFont::PreferNoHinting);
                    f.setStyleStrategy(QFont::PreferOutline);
                    const QFontMetricsF fm(f, &device);
                    const int flags = it.wrap ? Qt::TextWordWrap : 0;
                    const QRectF need = fm.boundingRect(QRectF(0, 0, it.width * px_per_mm, 1e7), flags, text);
                    const double width = need.width() / px_per_mm, height = need.height() / px_per_mm;
                    if (width > it.width + 1e-6 || (!it.stretch && height > it.height + 1e-6))
                        clipped << QStringLiteral("%1: „%2” needs %3 x %4 mm, has %5 x %6")
                                       .arg(file, text)
                                       .arg(width, 0, 'f', 1)
                                       .arg(height, 0, 'f', 1)
                                       .arg(it.width)
                                       .arg(it.height);
                }
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(test_report_layout)
#include "test_report_layout.moc"
