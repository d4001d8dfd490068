/*
 * Builds report pages from JSON layouts and cursors and checks them at two levels. Most tests call
 * build_document and look at the texts and rectangles on the finished pages; some go on to
 * write_pdf and read texts and barcodes back from the file. A run takes a report_data, which
 * borrows its cursors by pointer and adds variables and an optional filter, so the cursors must
 * outlive it. Layout, data and font problems, like a failed write, arrive as report_error.
 */
#include "platform/report/engine.h"
#include "platform/report/pdf.h"
#include "platform/test_report_tools.h"

#include <QTemporaryDir>
#include <QTest>

using namespace platform::report;
using core::Value;

namespace {

// The name given here only identifies the layout; the tests do not look at it.
layout parse(const char *json)
{
    return parse_layout(QByteArray(json), QStringLiteral("teszt"));
}

// A page per row: the detail band fills an A6 sheet inside its margins.
const char *barcode_pages = R"json({
  "page": {"size": "A6", "margins": {"left": 5, "top": 5, "right": 5, "bottom": 5}},
  "bands": [{"kind": "detail", "height": 138, "items": [
    {"type": "field", "x": 0, "y": 0, "width": 95, "height": 6, "expression": "trno"},
    {"type": "barcode", "x": 0, "y": 10, "width": 95, "height": 20, "expression": "tracking_number"},
    {"type": "barcode", "x": 0, "y": 40, "width": 95, "height": 15, "expression": "code", "symbology": "code128"}
  ]}]
})json";

// Has one band of each kind used with a group. The group footer and the summary apply the same
// sum() and count(), once over the group and once over the whole run, and the page footer needs
// the total number of pages.
const char *grouped = R"json({
  "page": {"size": "A4", "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "groups": [{"name": "sender", "expression": "sender"}],
  "bands": [
    {"kind": "title", "height": 10, "items": [{"type": "field", "x": 0, "y": 0, "width": 100, "height": 8, "expression": "'Cím: ' + RiportCim"}]},
    {"kind": "page_header", "height": 8, "items": [{"type": "text", "x": 0, "y": 0, "width": 50, "height": 6, "text": "Fejléc"}]},
    {"kind": "group_header", "group": "sender", "height": 8, "items": [{"type": "field", "x": 0, "y": 0, "width": 100, "height": 6, "expression": "'Feladó: ' + sender"}]},
    {"kind": "detail", "height": 6, "items": [
      {"type": "field", "x": 0, "y": 0, "width": 60, "height": 6, "expression": "tracking_number"},
      {"type": "field", "x": 60, "y": 0, "width": 40, "height": 6, "expression": "number(weight, 2)"}]},
    {"kind": "group_footer", "group": "sender", "height": 8, "items": [{"type": "field", "x": 0, "y": 0, "width": 100, "height": 6, "expression": "'Össz: ' + number(sum(weight), 2) + ' / ' + text(count())"}]},
    {"kind": "page_footer", "height": 8, "items": [{"type": "field", "x": 0, "y": 0, "width": 100, "height": 6, "expression": "text(page()) + '/' + text(pages())"}]},
    {"kind": "summary", "height": 8, "items": [{"type": "field", "x": 0, "y": 0, "width": 100, "height": 6, "expression": "'Mind: ' + money(sum(weight)) + ', ' + text(count()) + ' db'"}]}
  ]
})json";

// The label size is worked out, not stored: (210 - 10 - 10 - 10) / 2 gives 90 mm across and (297 -
// 20 - 17) / 3 gives about 86.67 mm down. The detail band's height of 0 plays no part in this.
const char *labels = R"json({
  "page": {"size": "A4", "margins": {"left": 10, "top": 20, "right": 10, "bottom": 17}},
  "labels": {"across": 2, "down": 3, "column_gap": 10, "row_gap": 0},
  "bands": [{"kind": "detail", "height": 0, "items": [
    {"type": "field", "x": 5, "y": 5, "width": 80, "height": 6, "expression": "name"}]}]
})json";

// Weights are unscaled digits with three decimals, so 1500 means 1.5 and prints as "1,50". The
// rows are already in order of sender, which keeps each group in one piece.
std::unique_ptr<core::Cursor> shipments()
{
    auto c = test::rows_cursor(QStringLiteral("rows"), QStringLiteral("tracking_number V(20), sender V(50), weight N(10,3)"),
                               {});
    c->load({
        {Value("A1"), Value("Alfa Kft."), Value(core::Decimal(1500, 3))},
        {Value("A2"), Value("Alfa Kft."), Value(core::Decimal(2250, 3))},
        {Value("B1"), Value("Béta Bt."), Value(core::Decimal(10000, 3))},
    });
    return c;
}

} // namespace

class test_report_engine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The waybill's case: each identifier between asterisks becomes a Code 39
    // Full ASCII barcode ("_" included) that a reader decodes at 300 dpi.
    void barcodes_are_read_back_from_the_pdf()
    {
        // The surrounding asterisks are Code 39's start and stop signs and do not come back in the
        // decoded text: "*ABC_1*" is read as "ABC_1". The underscore has no sign of its own in
        // Code 39 and is written as a pair of signs.
        auto rows = test::rows_cursor(QStringLiteral("waybills"), QStringLiteral("tracking_number V(20), trno V(20), code V(20)"),
                                      {{Value("*ABC_1*"), Value("ABC"), Value("K-77x")},
                                       {Value("*ABC_2*"), Value("ABC"), Value("K-78x")},
                                       {Value("*ABC_3*"), Value("ABC"), Value("K-79x")}});
        report_data data;
        // A borrowed pointer: rows keeps ownership and has to live until build_document returns.
        data.rows = rows.get();
        const document d = build_document(parse(barcode_pages), data);
        QCOMPARE(d.pages.size(), size_t(3));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        write_pdf(d, pdf);
        QCOMPARE(test::pdf_pages(pdf), 3);
        // Pages of the PDF count from 1, which ties the values to the row: page 1 must hold ABC_1
        // and K-77x, since 76 + 1 is 77.
        for (int page = 1; page <= 3; ++page) {
            QVERIFY(test::pdf_text(pdf, page).contains(QStringLiteral("ABC")));
            const QStringList codes = test::pdf_barcodes(pdf, page, dir.path());
            QVERIFY2(codes.contains(QStringLiteral("ABC_%1").arg(page)), qPrintable(codes.join(u',')));
            QVERIFY2(codes.contains(QStringLiteral("K-%1x").arg(76 + page)), qPrintable(codes.join(u',')));
        }
    }

    // The delivery list's case: one field holding several "*…*" groups.
    void several_identifiers_in_one_field_stack_up()
    {
        // The band is 10 mm high and its item 15 mm, so the stack can only fit if the band grows
        // with its content.
        const char *json = R"json({
          "page": {"size": "A5", "margins": {"left": 5, "top": 5, "right": 5, "bottom": 5}},
          "bands": [
            {"kind": "detail", "height": 10, "items": [
              {"type": "barcode", "x": 0, "y": 0, "width": 80, "height": 15, "expression": "fl", "human_readable": false}]},
            {"kind": "summary", "height": 6, "items": [{"type": "text", "x": 0, "y": 0, "width": 40, "height": 6, "text": "VÉGE"}]}]
        })json";
        auto rows = test::rows_cursor(QStringLiteral("cDelivery"), QStringLiteral("fl M"),
                                      {{Value("*X100* *X200* *X300*")}});
        report_data data;
        data.rows = rows.get();
        const document d = build_document(parse(json), data);
        // Three barcodes of 15 mm with gaps push the summary down below them.
        QVERIFY(test::text_rect(d, 0, QStringLiteral("VÉGE")).top() >= 5 + 3 * 15 + 2 * 2 - 0.01);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        write_pdf(d, pdf);
        QStringList codes = test::pdf_barcodes(pdf, 1, dir.path());
        // The reader may find the barcodes in any order, so they are sorted before the comparison.
        codes.sort();
        QCOMPARE(codes, QStringList({"X100", "X200", "X300"}));
    }

    void barcode_refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // The underscore takes two signs, so the 21 characters become 22, and 24 with start and
        // stop: too many for a width of 60 mm.
        QTest::newRow("too long for its place") << "*ABCDEFGHIJKLMNOPQR_12*" << "nem fér el vonalkódként";
        QTest::newRow("unmatched asterisk") << "*ABC_1" << "nincs lezárva";
        QTest::newRow("text outside the asterisks") << "x *ABC*" << "csillagon kívüli";
        QTest::newRow("not ASCII") << "*ŐZ1*" << "nem írható karaktert";
    }
    // A barcode that cannot be printed whole stops the run before any page exists.
    void barcode_refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        const char *json = R"json({"page": {"size": "A6"}, "bands": [{"kind": "detail", "height": 30, "items": [
            {"type": "barcode", "x": 0, "y": 0, "width": 60, "height": 20, "expression": "tracking_number"}]}]})json";
        // A good row comes first, so the refusal has to stop a run that already had something to
        // print.
        auto rows = test::rows_cursor(QStringLiteral("w"), QStringLiteral("tracking_number V(30)"),
                                      {{Value("*OK1*")}, {Value(field)}});
        report_data data;
        data.rows = rows.get();
        try {
            build_document(parse(json), data);
            // Reached only if nothing was thrown; it is what keeps a silently accepted barcode
            // from passing the test.
            QFAIL("the run was not refused");
        } catch (const report_error &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Bands in their order, a group with its sums, page numbers of the whole run,
    // page breaks that leave room for the page footer.
    void bands_groups_and_pages()
    {
        auto rows = shipments();
        report_data data;
        data.rows = rows.get();
        // Set under the same name that the title's expression uses; it belongs to the run, not to
        // a row.
        data.vars.set(QStringLiteral("RiportCim"), Value("Napi lista"));
        const document d = build_document(parse(grouped), data);
        QCOMPARE(d.pages.size(), size_t(1));
        // The order shows how a group closes: Alfa's footer with 1.50 + 2.25 = 3.75 comes before
        // Béta's header. The summary adds 10.00 to reach 13.75, and money() rounds that to 14.
        QCOMPARE(test::page_texts(d, 0),
                 QStringList({"Cím: Napi lista", "Fejléc", "Feladó: Alfa Kft.", "A1", "1,50", "A2", "2,25",
                              "Össz: 3,75 / 2", "Feladó: Béta Bt.", "B1", "10,00", "Össz: 10,00 / 1",
                              "Mind: 14 Ft, 3 db", "1/1"}));
        // The footer stands at the bottom of the page however few rows there are: 297 less the 10
        // mm margin and its own 8 mm puts its top at 279 mm.
        QCOMPARE(test::text_rect(d, 0, QStringLiteral("1/1")).top(), 297.0 - 10 - 8);

        // Enough rows for three pages: each page gets its header and its footer.
        auto many = test::rows_cursor(QStringLiteral("rows"), QStringLiteral("tracking_number V(20), sender V(50), weight N(10,3)"), {});
        // The page has 277 mm inside its margins, 8 of them for the footer. Title, page header and
        // group header leave 243 mm on the first page, room for 40 rows of 6 mm; a later page has
        // at most 261 mm, or 43 rows. So 100 rows need a third page.
        for (int i = 0; i < 100; ++i)
            many->append({Value(QStringLiteral("T%1").arg(i)), Value("Alfa Kft."), Value(core::Decimal(1000, 3))});
        // Only the rows are exchanged; the variable set above stays in data for the second run.
        data.rows = many.get();
        const document big = build_document(parse(grouped), data);
        QCOMPARE(big.pages.size(), size_t(3));
        for (int p = 0; p < 3; ++p) {
            const QStringList texts = test::page_texts(big, p);
            QCOMPARE(texts.count(QStringLiteral("Fejléc")), 1);
            // The first page already says "1/3", so the page count must be known before the footer
            // texts are final.
            QCOMPARE(texts.last(), QStringLiteral("%1/3").arg(p + 1));
            for (const auto &op : big.pages[static_cast<size_t>(p)].ops)
                if (const auto *t = std::get_if<text_op>(&op); t && t->text.startsWith(u'T'))
                    QVERIFY(t->rect.bottom() <= 297.0 - 10 - 8 + 1e-6);
        }
        // The group runs over three pages, so its sum must survive the page breaks: 100 rows of
        // 1.000 give 100,00.
        QVERIFY(test::page_texts(big, 2).contains(QStringLiteral("Össz: 100,00 / 100")));
        QCOMPARE(test::page_texts(big, 0).count(QStringLiteral("Cím: Napi lista")), 1);
        QCOMPARE(test::page_texts(big, 1).count(QStringLiteral("Cím: Napi lista")), 0);
    }

    // A run whose rows are all filtered away (or that has none) still prints.
    void a_run_over_zero_rows_prints_its_frame()
    {
        auto rows = shipments();
        report_data data;
        data.rows = rows.get();
        data.filter = [](const core::row_view &) { return false; };
        // Written in lower case although the layout says RiportCim, so variable names must be
        // found without regard to case.
        data.vars.set(QStringLiteral("riportcim"), Value("Üres"));
        const document d = build_document(parse(grouped), data);
        QCOMPARE(d.pages.size(), size_t(1));
        // Without a row no group ever opens, so its header and footer are absent, while the sums
        // in the summary print as zero.
        QCOMPARE(test::page_texts(d, 0), QStringList({"Cím: Üres", "Fejléc", "Mind: 0 Ft, 0 db", "1/1"}));
    }

    void the_filter_picks_rows_and_the_same_layout_runs_again()
    {
        const layout l = parse(grouped);
        auto rows = shipments();
        report_data data;
        data.rows = rows.get();
        data.vars.set(QStringLiteral("RiportCim"), Value("X"));
        // Keeps the one row whose sender starts with 'B'. The filter sees the row itself, before
        // it reaches groups and sums.
        data.filter = [](const core::row_view &r) { return r["sender"].as_text().startsWith(u'B'); };
        const document first = build_document(l, data);
        // The second run uses the same layout and the same cursor, so the first may leave neither
        // sums behind nor the cursor at its end.
        const document second = build_document(l, data);
        QCOMPARE(test::page_texts(first, 0), test::page_texts(second, 0));
        QVERIFY(test::page_texts(first, 0).contains(QStringLiteral("B1")));
        QVERIFY(!test::page_texts(first, 0).contains(QStringLiteral("A1")));
    }

    // Labels fill the sheet left to right, then down, then the next sheet.
    void labels_across_and_down()
    {
        auto rows = test::rows_cursor(QStringLiteral("prntUgyfelek"), QStringLiteral("name V(100)"), {});
        // A sheet holds 2 times 3 labels, so the seventh is the smallest number that needs a
        // second one.
        for (int i = 1; i <= 7; ++i)
            rows->append({Value(QStringLiteral("Ügyfél %1").arg(i))});
        report_data data;
        data.rows = rows.get();
        const layout l = parse(labels);
        QCOMPARE(l.label_width(), 90.0);
        QCOMPARE(l.label_height(), 86.666666666666671);
        const document d = build_document(l, data);
        QCOMPARE(d.pages.size(), size_t(2));
        QCOMPARE(test::page_texts(d, 0).size(), 6);
        QCOMPARE(test::page_texts(d, 1), QStringList({"Ügyfél 7"}));
        // Item positions count from the label's own corner: 10 + 5 and 20 + 5 give (15, 25). The
        // second label starts one width and one gap further, at 10 + 90 + 10 + 5 = 115. The third
        // is back at 15, one row lower.
        QCOMPARE(test::text_rect(d, 0, QStringLiteral("Ügyfél 1")).topLeft(), QPointF(15, 25));
        QCOMPARE(test::text_rect(d, 0, QStringLiteral("Ügyfél 2")).topLeft(), QPointF(115, 25));
        QCOMPARE(test::text_rect(d, 0, QStringLiteral("Ügyfél 3")).topLeft().x(), 15.0);
        // The sixth label is in the third row, two label heights below the first; with a row gap
        // of 0 nothing else is added.
        QVERIFY(qAbs(test::text_rect(d, 0, QStringLiteral("Ügyfél 6")).top() - (25 + 2 * 86.666666666666671)) < 1e-9);

        // Loading an empty list replaces the seven rows, and a run without labels still yields one
        // sheet.
        rows->load({});
        QCOMPARE(build_document(l, data).pages.size(), size_t(1));
    }

    // Fields of other cursors' current rows, variables, and a text that wraps
    // and pushes the rest of the page down.
    void other_cursors_variables_and_stretching_text()
    {
        const char *json = R"json({
          "page": {"size": "A5", "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
          "bands": [
            {"kind": "detail", "height": 6, "items": [
              {"type": "field", "x": 0, "y": 0, "width": 30, "height": 5, "expression": "reg.nev", "wrap": true, "stretch": true},
              {"type": "field", "x": 40, "y": 0, "width": 60, "height": 5, "expression": "customer.name + ' (' + couriername + ')'"}]},
            {"kind": "summary", "height": 6, "items": [{"type": "text", "x": 0, "y": 0, "width": 40, "height": 5, "text": "Aláírás: ő ű"}]}]
        })json";
        auto main = test::rows_cursor(QStringLiteral("waybills"), QStringLiteral("trno V(20)"), {{Value("1")}});
        auto reg = test::rows_cursor(QStringLiteral("reg"), QStringLiteral("nev V(100)"),
                                     {{Value("Nagyon hosszú nevű feladó cég Korlátolt Felelősségű Társaság")}});
        auto customer = test::rows_cursor(QStringLiteral("customer"), QStringLiteral("name V(100)"), {{Value("Címzett Zrt.")}});
        // Fields of the other cursors are read from the row they stand on, so both must be placed
        // on a row before the run. The main cursor needs no such call, as the run steps through it
        // itself.
        reg->go_top();
        customer->go_top();
        report_data data;
        data.rows = main.get();
        // The name given here is the prefix used in expressions, as in reg.nev. These pointers are
        // borrowed too.
        data.others = {{QStringLiteral("reg"), reg.get()}, {QStringLiteral("customer"), customer.get()}};
        data.vars.set(QStringLiteral("couriername"), Value("Kovács Péter"));
        const document d = build_document(parse(json), data);
        QVERIFY(test::page_texts(d, 0).contains(QStringLiteral("Címzett Zrt. (Kovács Péter)")));
        const QRectF name = test::text_rect(d, 0, QStringLiteral("Nagyon hosszú nevű feladó cég Korlátolt Felelősségű Társaság"));
        // The field is laid out 5 mm high; more than 10 shows that the text wrapped to several
        // lines within 30 mm and that the item grew with it.
        QVERIFY(name.height() > 10);
        // The summary must start below the grown text and not at the band's nominal 6 mm.
        QVERIFY(test::text_rect(d, 0, QStringLiteral("Aláírás: ő ű")).top() >= name.bottom() - 1e-6);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("hu.pdf"));
        write_pdf(d, pdf);
        // Reading the letters ő and ű back shows that the PDF keeps them as text, not only as
        // shapes.
        QVERIFY(test::pdf_text(pdf, 1).contains(QStringLiteral("Aláírás: ő ű")));
    }

    // Texts stored with CR or CR LF between their lines print them one under the other.
    void stored_line_breaks_break_lines()
    {
        // No page is described here, so the layout relies on the default page.
        const char *json = R"json({
          "bands": [{"kind": "detail", "height": 5, "items": [
            {"type": "field", "x": 0, "y": 0, "width": 100, "height": 4, "expression": "block", "stretch": true}]}]
        })json";
        auto rows = test::rows_cursor(QStringLiteral("rows"), QStringLiteral("block V(100)"),
                                      {{Value("1097 Budapest\rAdószám: 1\r\nTel.: 2")}});
        report_data data;
        data.rows = rows.get();
        const document d = build_document(parse(json), data);
        // Both the single CR and the CR LF pair become one line feed, so the pair does not produce
        // an empty line.
        const QString three = QStringLiteral("1097 Budapest\nAdószám: 1\nTel.: 2");
        QCOMPARE(test::page_texts(d, 0), QStringList{three});
        // Three lines in an item 4 mm high have to stretch it to more than twice its height.
        QVERIFY(test::text_rect(d, 0, three).height() > 8);
    }

    void names_are_checked_before_the_run()
    {
        // trno exists in the cursor and nincs_ilyen does not; the message must name the unknown
        // one.
        const char *json = R"json({"bands": [{"kind": "detail", "height": 6, "items": [
            {"type": "field", "x": 0, "y": 0, "width": 30, "height": 5, "expression": "trno + nincs_ilyen"}]}]})json";
        auto main = test::rows_cursor(QStringLiteral("waybills"), QStringLiteral("trno V(20)"), {{Value("1")}});
        report_data data;
        data.rows = main.get();
        try {
            build_document(parse(json), data);
            QFAIL("an unknown name was accepted");
        } catch (const report_error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("ismeretlen mezőre vagy változóra hivatkozik: nincs_ilyen")),
                     qPrintable(e.message()));
        }
    }

    void a_font_that_is_not_installed_is_refused()
    {
        const char *json = R"json({"font": {"family": "Nincs Ilyen Betű", "size": 9},
            "bands": [{"kind": "detail", "height": 6, "items": [{"type": "text", "x": 0, "y": 0, "width": 30, "height": 5, "text": "x"}]}]})json";
        report_data data;
        // Qt would quietly use another family in place of a missing one, which changes text
        // widths; the run has to stop instead. No rows are set, as the font alone must cause the
        // refusal.
        QVERIFY_THROWS_EXCEPTION(report_error, build_document(parse(json), data));
    }

    void a_pdf_that_cannot_be_written_is_reported()
    {
        QTemporaryDir dir;
        auto rows = shipments();
        report_data data;
        data.rows = rows.get();
        data.vars.set(QStringLiteral("RiportCim"), Value("x"));
        // Building lies outside the try block, so only the failure of write_pdf can satisfy the
        // check below.
        const document d = build_document(parse(grouped), data);
        try {
            write_pdf(d, dir.filePath(QStringLiteral("nincs/ilyen/mappa/x.pdf")));
            QFAIL("the write was reported as done");
        } catch (const report_error &e) {
            // The beginning of the message shows that the error comes from writing the file, as
            // layout errors use the same exception type.
            QVERIFY2(e.message().startsWith(QStringLiteral("A PDF fájl")), qPrintable(e.message()));
        }
    }
};

// Measuring text with fonts needs a GUI application object, so the guiless variant would not do
// here.
QTEST_MAIN(test_report_engine)
#include "test_report_engine.moc"
