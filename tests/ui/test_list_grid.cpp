/*
 * Tests the list grid against a small in-memory cursor: its model, header, filters, sorting,
 * search, saved layout, templates and export. Before each test init() opens a session, fills the
 * citems cursor and points the grid's settings at a temporary file; a test then attaches the
 * cursor to a grid and works through the API or through simulated input. Results are mostly read
 * as the ids of the shown rows, in shown order. Layouts and templates are stored under the screen
 * name given to the grid and the user code in services::globals().alk_kod, so tests change either
 * to see what is shared. cleanup() drops the session and its cursors after the test's own grids
 * are gone.
 */
#include "core/data_session.h"
#include "platform/spreadsheet.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using core::Decimal;
using core::Value;
using ui::grid_column;
using ui::list_grid;

namespace {

// Raw form of a test row. The amount is text so that it is parsed into an exact Decimal, and a
// null name or an invalid day becomes a null Value in the cursor.
struct item {
    int id;
    const char *name;
    const char *amount;
    QDate day;
    bool active;
};

// Record numbers start at 0, so an item's recno is its id minus 1. The expectations below lean on
// the repeats and gaps here: ids 1 and 3 share an amount, 2 and 6 share a day, 5 has no day and 6
// has no name.
const item items[] = {
    {1, "Csiga Bt.", "1200.50", QDate(2024, 1, 10), true},
    {2, "cukor kft", "99.99", QDate(2024, 1, 15), false},
    {3, "Dió Zrt.", "1200.50", QDate(2024, 2, 1), true},
    {4, "Ábel és Társa", "-5", QDate(2023, 12, 31), true},
    {5, "Győri Ősz", "0", QDate(), false},
    {6, nullptr, "10", QDate(2024, 1, 15), true},
};

// Values go in by position, so their order must match the schema id, name, amount, day, active.
// The cursor is left on recno 0, which is where a grid attached afterwards opens.
void fill(core::Cursor &c)
{
    for (const item &i : items)
        c.append({Value(i.id), i.name ? Value(QString::fromUtf8(i.name)) : Value(), Value(*Decimal::parse(QLatin1String(i.amount))),
                  i.day.isValid() ? Value(i.day) : Value(), Value(i.active)});
    c.go_top();
}

// The bool after the caption makes a column editable; id and day leave it out. The trailing space
// in "Összeg " is kept in the header, yet the export test finds the column as "Összeg".
std::vector<grid_column> columns()
{
    return {{"id", "Azonosító"}, {"name", "Név", true}, {"amount", "Összeg ", true, Qt::AlignRight | Qt::AlignVCenter},
            {"day", "Nap"}, {"active", "Aktív", true}};
}

// Follows the model's list of shown record numbers, so the result reflects both filter and sort
// order. The id is read from cursor field 0, which stays right when the grid's columns are
// rearranged.
QList<int> shown_ids(const list_grid &g)
{
    QList<int> out;
    for (int recno : g.model()->shown())
        out << static_cast<int>(g.model()->cursor()->value(recno, 0).as_int());
    return out;
}

// Works out the click point from the section's current place, so a logical column is hit wherever
// it has been moved. The small vertical offset lands on the caption at the top of the header.
void click_header(list_grid &g, int logical)
{
    ui::filter_header *h = g.header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(logical) + 5, 5));
}

} // namespace

class test_list_grid : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Owns the cursors; c and the references returned by create() are borrowed from it and must
    // not be used once the session is reset or that cursor is closed.
    std::unique_ptr<core::DataSession> session;
    core::Cursor *c = nullptr;

private Q_SLOTS:
    void init()
    {
        // One settings file per test function keeps a layout saved in one test from shaping the
        // grid in another. The rows of a data-driven test share a file, since the function name is
        // the same for them.
        list_grid::set_store_file(dir.filePath(QStringLiteral("grids-%1.ini").arg(QTest::currentTestFunction())));
        services::globals().alk_kod = 7;
        session = std::make_unique<core::DataSession>();
        c = &session->create(QStringLiteral("citems"), core::Schema::parse("id I, name V(20), amount N(10,2), day D, active L"));
        fill(*c);
    }
    void cleanup() { session.reset(); }

    void shows_the_cursor_as_text()
    {
        list_grid g(QStringLiteral("teszt"));
        g.attach(*c, columns());
        auto *m = g.model();
        QCOMPARE(m->rowCount(), 6);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Összeg "));
        QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("1200,50"));
        QCOMPARE(m->data(m->index(3, 2)).toString(), QStringLiteral("-5,00"));
        QCOMPARE(m->data(m->index(0, 3)).toString(), QStringLiteral("2024.01.10"));
        QCOMPARE(m->data(m->index(4, 3)).toString(), QString());
        QCOMPARE(m->data(m->index(5, 1)).toString(), QString());
        QCOMPARE(m->data(m->index(0, 4), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(m->flags(m->index(0, 4)) & Qt::ItemIsUserCheckable);
        // A column that names a field absent from the cursor is refused with an exception instead
        // of being shown empty.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, g.attach(*c, {{"nincs", "X"}}));
    }

    // A filter without an operator searches the displayed text, ignoring case. One that starts
    // with =, <>, <, <=, > or >= compares by the column's type.
    void column_filters_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("contains, any case") << 1 << "CU" << QList<int>{2};
        QTest::newRow("accented any case") << 1 << "ősz" << QList<int>{5};
        // Matches the displayed "1200,50"; the same digits with a decimal point would not be found
        // in that text.
        QTest::newRow("contains in number text") << 2 << "0,5" << QList<int>{1, 3};
        // Compared as a number, so 1200,5 equals 1200.50 although the texts differ. The next row
        // shows that a decimal point is accepted as well.
        QTest::newRow("equals number") << 2 << "=1200,5" << QList<int>{1, 3};
        QTest::newRow("greater number") << 2 << ">99.99" << QList<int>{1, 3};
        QTest::newRow("at most") << 2 << "<=0" << QList<int>{4, 5};
        QTest::newRow("not equal") << 2 << "<>1200,50" << QList<int>{2, 4, 5, 6};
        // Id 5 has no day and is left out. Id 4, on 2023-12-31, is too early, while the 15th
        // itself counts.
        QTest::newRow("date from") << 3 << ">=2024.01.15" << QList<int>{2, 3, 6};
        QTest::newRow("date equals") << 3 << "=2024-01-15" << QList<int>{2, 6};
        QTest::newRow("date text") << 3 << "2024.01" << QList<int>{1, 2, 6};
        QTest::newRow("text equals") << 1 << "=dió zrt." << QList<int>{3};
        // Comparison follows the alphabet, not character codes: Ábel sorts with A and comes before
        // d, Dió comes after it. The row without a name does not match.
        QTest::newRow("text before") << 1 << "<d" << QList<int>{1, 2, 4};
        QTest::newRow("flag") << 4 << "I" << QList<int>{1, 3, 4, 6};
        // Blanks alone do not filter, but the header box still keeps them as typed, as the last
        // check of the test confirms.
        QTest::newRow("blank filter") << 1 << "  " << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void column_filters()
    {
        QFETCH(int, column);
        QFETCH(QString, filter);
        QFETCH(QList<int>, ids);
        list_grid g(QStringLiteral("teszt"));
        g.attach(*c, columns());
        g.set_column_filter(column, filter);
        QCOMPARE(shown_ids(g), ids);
        QCOMPARE(g.header()->filter_edit(column)->text(), filter);
    }

    void typed_filters_and_the_screens_own_filter_combine()
    {
        list_grid g(QStringLiteral("teszt"));
        g.show();
        g.attach(*c, columns());
        // The screen's own filter gets the cursor and a record number and must read that record
        // directly, since the cursor's current row is not the one being tested. Field 4 is the
        // active flag.
        g.model()->set_row_filter([](const core::Cursor &cur, int recno) { return cur.value(recno, 4).to_bool(); });
        QCOMPARE(shown_ids(g), (QList<int>{1, 3, 4, 6}));
        // Both filters have to pass. Of the active ids 1, 3, 4 and 6, the amounts 1200.50,
        // 1200.50, -5 and 10 leave 1 and 3 above 1000.
        QTest::keyClicks(g.header()->filter_edit(2), ">1000");
        QCOMPARE(shown_ids(g), (QList<int>{1, 3}));
        QVERIFY(g.model()->filtered(2));
        QCOMPARE(g.model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Szűrés: >1000"));
        QVERIFY(!g.model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isNull());
        QVERIFY(g.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
        // Clears what was typed in the header but leaves the screen's own filter, so the inactive
        // rows stay out until that one is replaced by an empty function.
        g.clear_filters();
        QCOMPARE(g.header()->filter_edit(2)->text(), QString());
        QCOMPARE(shown_ids(g), (QList<int>{1, 3, 4, 6}));
        g.model()->set_row_filter({});
        QCOMPARE(g.model()->rowCount(), 6);
    }

    void header_clicks_sort_up_down_and_off()
    {
        list_grid g(QStringLiteral("teszt"));
        g.resize(600, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.attach(*c, columns());
        // Repeated clicks on one header cycle through ascending, descending and unsorted; the
        // third brings back the cursor's own order and hides the indicator.
        click_header(g, 1);
        QCOMPARE(shown_ids(g), (QList<int>{6, 4, 2, 1, 3, 5}));  // empty first; c before cs (Hungarian), Á with A
        QVERIFY(g.header()->isSortIndicatorShown());
        QCOMPARE(g.header()->sortIndicatorOrder(), Qt::AscendingOrder);
        click_header(g, 1);
        QCOMPARE(shown_ids(g), (QList<int>{5, 3, 1, 2, 4, 6}));
        QCOMPARE(g.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        click_header(g, 1);
        QCOMPARE(shown_ids(g), (QList<int>{1, 2, 3, 4, 5, 6}));
        QVERIFY(!g.header()->isSortIndicatorShown());

        click_header(g, 2);
        // Amounts run -5, 0, 10, 99.99, 1200.50, 1200.50. The equal ones, ids 1 and 3, stay in
        // cursor order.
        QCOMPARE(shown_ids(g), (QList<int>{4, 5, 6, 2, 1, 3}));

        ui::list_grid_features off;
        off.sorting = false;
        // Switching sorting off has to undo the sort in force as well as make later header clicks
        // do nothing.
        g.set_features(off);
        QCOMPARE(shown_ids(g), (QList<int>{1, 2, 3, 4, 5, 6}));
        click_header(g, 1);
        QCOMPARE(shown_ids(g), (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    void the_grid_moves_the_cursor_and_keeps_its_row()
    {
        list_grid g(QStringLiteral("teszt"));
        g.show();
        // Positioned before attaching, because the grid takes its first current row from the
        // cursor. After that, selecting a row in the grid moves the cursor.
        c->go_to(4);
        g.attach(*c, columns());
        QCOMPARE(g.current_recno(), 4);
        QSignalSpy moved(&g, &list_grid::current_row_changed);
        QVERIFY(g.select_recno(2));
        QCOMPARE(c->recno(), 2);
        QCOMPARE(moved.last().at(0).toInt(), 2);
        // Leaves recnos 0 and 2 shown, so the current row 2 survives. The next filter, "99",
        // leaves recno 1 alone, and the selection and the cursor both move there.
        g.set_column_filter(2, "1200");
        QCOMPARE(g.current_recno(), 2);
        g.set_column_filter(2, "99");
        QCOMPARE(g.current_recno(), 1);
        QCOMPARE(c->recno(), 1);
        g.set_column_filter(2, "nincs ilyen");
        QCOMPARE(g.current_recno(), -1);

        // Another cursor in the same grid opens on its own current row.
        g.set_column_filter(2, QString());
        // Puts the grid on a row other than the new cursor's, so a row number carried over from
        // the old cursor would show up as 4 instead of 2.
        g.select_recno(4);
        core::Cursor &other = session->create(QStringLiteral("cother"), c->schema());
        fill(other);
        other.go_to(2);
        g.attach(other, columns());
        QCOMPARE(g.current_recno(), 2);
        QCOMPARE(other.recno(), 2);
    }

    void edits_go_into_the_cursor()
    {
        // Must exist before the failing edit, as it records the message box that the edit raises
        // and the test then counts.
        test::scripted_messages messages;
        list_grid g(QStringLiteral("teszt"));
        g.show();
        g.attach(*c, columns());
        auto *m = g.model();
        // The field has two decimals, so 12,345 is rounded up and stored as 1235 / 100, shown as
        // 12,35.
        QVERIFY(m->setData(m->index(1, 2), QStringLiteral("12,345")));
        QCOMPARE(c->value(1, 2), Value(Decimal(1235, 2)));
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("12,35"));
        QVERIFY(m->setData(m->index(1, 4), int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(c->value(1, 4), Value(true));
        // Emptying an amount stores null and not zero.
        QVERIFY(m->setData(m->index(1, 2), QString()));
        QVERIFY(c->value(1, 2).is_null());

        // The name field is V(20) and this text is longer. The edit is refused as a whole with a
        // warning and nothing is cut to fit, so the old name remains.
        QVERIFY(!m->setData(m->index(0, 1), QStringLiteral("Egy nagyon hosszú cégnév, ami nem fér el")));
        QCOMPARE(c->value(0, 1), Value(QStringLiteral("Csiga Bt.")));
        QCOMPARE(messages.boxes.size(), size_t(1));
        QCOMPARE(messages.boxes[0].i, platform::messages::icon::warning);
        QVERIFY(!m->setData(m->index(0, 0), QStringLiteral("9")));
    }

    void search_finds_rows_from_the_top_and_onwards()
    {
        list_grid g(QStringLiteral("teszt"));
        g.show();
        g.attach(*c, columns());
        // search() starts from the top, while search_next() goes on from the current row without
        // wrapping. "1200,50" is in recnos 0 and 2, so the third attempt fails, sets the status
        // text and leaves the current row at 2.
        QVERIFY(g.search(QStringLiteral("1200,50")));
        QCOMPARE(g.current_recno(), 0);
        QVERIFY(g.search_next());
        QCOMPARE(g.current_recno(), 2);
        QVERIFY(!g.search_next());
        QCOMPARE(g.search_status()->text(), QStringLiteral("Nincs találat!"));
        QCOMPARE(g.current_recno(), 2);
        QVERIFY(g.search(QStringLiteral("győri")));
        QCOMPARE(g.current_recno(), 4);
        // A successful search has to clear the message left by the failed one before it.
        QVERIFY(g.search_status()->text().isEmpty());
        QVERIFY(!g.search(QStringLiteral("zzz")));
    }

    // The search and filter boxes are stored nowhere, yet take a bounded text
    // without NUL like every other box.
    void search_and_filter_boxes_are_limited()
    {
        list_grid g(QStringLiteral("teszt"));
        g.show();
        g.attach(*c, columns());
        const QList<QLineEdit *> boxes = g.findChildren<QLineEdit *>();
        QVERIFY(boxes.size() >= 2);
        for (QLineEdit *e : boxes) {
            QCOMPARE(e->maxLength(), ui::search_text_limit);
            e->clear();
            // The NUL is dropped from the middle and the letters after it are kept, so the text is
            // neither refused nor cut at that point.
            e->insert(QStringLiteral("gy") + QChar(0) + QStringLiteral("őri"));
            QCOMPARE(e->text(), QStringLiteral("győri"));
        }
    }

    void column_layout_is_kept_per_screen_and_user()
    {
        {
            list_grid g(QStringLiteral("nyilvantartas"));
            g.show();
            g.attach(*c, columns());
            // moveSection() takes visual positions, whereas resizeSection() and
            // set_column_visible() here take logical columns. Day moves to the front, name gets
            // 173 pixels and id is hidden; leaving the block destroys the grid, and the next one
            // must find that layout.
            g.header()->moveSection(3, 0);
            g.header()->resizeSection(1, 173);
            g.set_column_visible(0, false);
        }
        {
            list_grid g(QStringLiteral("nyilvantartas"));
            g.show();
            g.attach(*c, columns());
            QCOMPARE(g.header()->visualIndex(3), 0);
            QCOMPARE(g.header()->sectionSize(1), 173);
            QVERIFY(g.header()->isSectionHidden(0));
            // Hiding a column has to take its filter box along, since the box is a separate widget
            // in the header.
            QVERIFY(!g.header()->filter_edit(0)->isVisible());
        }
        // Another user code on the same screen starts from the default order, with day in position
        // 3. Further down, another screen name under the first user does the same.
        services::globals().alk_kod = 8;
        {
            list_grid g(QStringLiteral("nyilvantartas"));
            g.show();
            g.attach(*c, columns());
            QCOMPARE(g.header()->visualIndex(3), 3);
            QVERIFY(!g.header()->isSectionHidden(0));
        }
        services::globals().alk_kod = 7;
        {
            list_grid g(QStringLiteral("masik_kepernyo"));
            g.show();
            g.attach(*c, columns());
            QCOMPARE(g.header()->visualIndex(3), 3);
        }
        {
            ui::list_grid_features f;
            // Without keep_layout the grid neither reads nor writes the store. Day stays in
            // position 3 despite the saved layout, and moving the last column leaves no trace in
            // the grid opened afterwards. The features are set before attach(), where a layout
            // would be applied.
            f.keep_layout = false;
            list_grid g(QStringLiteral("nyilvantartas"));
            g.set_features(f);
            g.show();
            g.attach(*c, columns());
            QCOMPARE(g.header()->visualIndex(3), 3);
            g.header()->moveSection(4, 0);
        }
        list_grid g(QStringLiteral("nyilvantartas"));
        g.show();
        g.attach(*c, columns());
        QCOMPARE(g.header()->visualIndex(3), 0);
        QCOMPARE(g.header()->visualIndex(4), 4);
    }

    // Widths saved while the grid stood empty (or narrower than a caption, as
    // older stores hold them) yield to the fit of the rows; the user's stay.
    void saved_widths_never_cut_captions_or_fitted_cells()
    {
        core::Cursor &empty = session->create(QStringLiteral("cempty"), c->schema());
        {
            list_grid g(QStringLiteral("ugyfel_v"));
            g.show();
            // The grid leaves its block while empty, so the widths saved for ugyfel_v were fitted
            // to captions without any cells.
            g.attach(empty, columns());
        }
        {
            // The block makes QSettings write the file before the grids below read it. In an entry
            // the third part is the width; a fifth part of 1 marks a width set by the user, and
            // the regi entries have no fifth part.
            QSettings store(list_grid::store_file(), QSettings::IniFormat);
            store.setValue(QStringLiteral("regi/7/columns"),
                           QStringList{"id|0|6|0", "name|1|9|0", "amount|2|400|0", "day|3|12|0", "active|4|12|0"});
            store.setValue(QStringLiteral("uj/7/columns"),
                           QStringList{"id|0|6|0|1", "name|1|9|0|1", "amount|2|140|0|1", "day|3|12|0|0", "active|4|12|0|1"});
        }
        for (const char *screen : {"ugyfel_v", "regi", "uj"}) {
            list_grid g(QString::fromLatin1(screen));
            g.resize(300, 200);
            g.show();
            g.attach(*c, columns());
            for (int i = 0; i < g.model()->columnCount(); ++i) {
                // The caption is a lower limit in each case, even for a width the user set: the
                // stored 6 for id has to be raised.
                QVERIFY2(g.header()->sectionSize(i) >= g.header()->sectionSizeHint(i), qPrintable(QStringLiteral("%1 %2").arg(screen).arg(i)));
                // Cells are not a lower limit for uj, because there the user's widths count and
                // may be narrower than the content.
                if (qstrcmp(screen, "uj") != 0)
                    QVERIFY2(g.header()->sectionSize(i) >= static_cast<QAbstractItemView *>(g.view())->sizeHintForColumn(i),
                             qPrintable(QStringLiteral("%1 %2").arg(screen).arg(i)));
            }
            // A width wider than the fit, and one the user chose, are kept.
            if (qstrcmp(screen, "regi") == 0)
                QCOMPARE(g.header()->sectionSize(2), 400);
            if (qstrcmp(screen, "uj") == 0)
                QCOMPARE(g.header()->sectionSize(2), 140);
        }
        // The grid shown empty, then filled: the cells are fitted, not the captions alone.
        list_grid g(QStringLiteral("elobb_ures"));
        g.resize(300, 200);
        g.show();
        g.attach(empty, columns());
        // Attached a second time with rows, so widths taken from the captions during the first
        // attach must be fitted again.
        g.attach(*c, columns());
        QVERIFY(g.header()->sectionSize(1) >= static_cast<QAbstractItemView *>(g.view())->sizeHintForColumn(1));
    }

    // Width left right of the columns goes to the widest text column, and back
    // when the window narrows.
    void spare_width_goes_to_the_widest_text_column()
    {
        list_grid g(QStringLiteral("utanvet"));
        g.resize(1200, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.attach(*c, columns());
        // The cast is there because Qt's table and tree views redeclare sizeHintForColumn() as
        // protected, while it is public in QAbstractItemView.
        const int fitted = static_cast<QAbstractItemView *>(g.view())->sizeHintForColumn(1);
        auto used = [&] {
            int sum = 0;
            for (int i = 0; i < g.model()->columnCount(); ++i)
                sum += g.header()->isSectionHidden(i) ? 0 : g.header()->sectionSize(i);
            return sum;
        };
        // The visible sections must fill the viewport exactly, with neither a gap nor a scroll
        // range. Name is the column that grows, here by more than 500 pixels over its fit.
        QCOMPARE(used(), g.view()->viewport()->width());
        QVERIFY(g.header()->sectionSize(1) > fitted + 500);
        g.resize(1600, 300);
        QApplication::processEvents();
        QCOMPARE(used(), g.view()->viewport()->width());
        g.resize(200, 300);
        // Lets the pending resize and any follow-up work finish before widths are read. At 200
        // pixels the columns no longer fit, so name returns to about its fitted width and does not
        // shrink below it.
        QApplication::processEvents();
        QVERIFY(g.header()->sectionSize(1) >= fitted);
        QVERIFY(g.header()->sectionSize(1) < fitted + 50);
        // The spare width is not saved as the user's.
        g.resize(1200, 300);
        QApplication::processEvents();
        g.save_layout();
        QSettings store(list_grid::store_file(), QSettings::IniFormat);
        const QStringList saved = store.value(QStringLiteral("utanvet/7/columns")).toStringList();
        // Saved at 1200 pixels, while name is stretched. Its entry still has to end in 0, not
        // user-set; otherwise the stretched width would be restored as a choice of the user.
        QVERIFY(saved.size() == 5 && saved[1].endsWith(QStringLiteral("|0")));
    }

    void attaching_again_keeps_filters_layout_and_sort()
    {
        list_grid g(QStringLiteral("szamlak"));
        g.show();
        g.attach(*c, columns());
        g.set_column_filter(4, "I");
        g.model()->sort_by(2, ui::sort_state::descending);
        g.header()->resizeSection(2, 151);
        auto wider = columns();
        wider.insert(wider.begin(), grid_column{"day", "Dátum"});
        // After the insert the order is day, id, name, amount, day, active, and index 4 is the old
        // day column. Five columns remain with amount moved from 2 to 3, so the sort and the width
        // of 151 must follow the field and not the index.
        wider.erase(wider.begin() + 4);
        g.attach(*c, wider);
        QCOMPARE(g.model()->columnCount(), 5);
        QCOMPARE(g.column_filter(4), QStringLiteral("I"));
        QCOMPARE(g.header()->filter_edit(4)->text(), QStringLiteral("I"));
        QCOMPARE(g.model()->sort_column(), 3);
        QCOMPARE(g.header()->sectionSize(3), 151);
        // Active rows by descending amount: 1200.50, 1200.50, 10, -5. Equal amounts keep cursor
        // order here too, so 1 comes before 3.
        QCOMPARE(shown_ids(g), (QList<int>{1, 3, 6, 4}));

        // Rows loaded again (a refresh) keep the filter.
        c->append({Value(7), Value(QStringLiteral("Új")), Value(Decimal(5000, 0)), Value(), Value(true)});
        QCOMPARE(shown_ids(g), (QList<int>{7, 1, 3, 6, 4}));
    }

    void header_menu_follows_the_features()
    {
        core::Cursor &wide = session->create(QStringLiteral("cwide"), core::Schema::parse(
            "c1 I, c2 I, c3 I, c4 I, c5 I, c6 I, c7 I, c8 I, c9 I, c10 I, c11 I, c12 I, c13 I"));
        std::vector<grid_column> cols;
        for (int i = 1; i <= 13; ++i)
            cols.push_back({QStringLiteral("c%1").arg(i), QStringLiteral("Oszlop %1").arg(i)});
        list_grid g(QStringLiteral("telefonos"));
        g.show();
        g.attach(wide, cols);
        // The menu has the grid as parent but is owned here. It is declared after the grid and so
        // destroyed first, which takes it off the parent's child list and avoids a second delete.
        std::unique_ptr<QMenu> menu(g.build_header_menu(&g));
        QStringList entries, columns_listed;
        bool in_columns = false;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator()) {
                // The column entries follow a separator titled "Oszlopok"; a separator with
                // another text ends that section again.
                in_columns = a->text() == u"Oszlopok";
                continue;
            }
            (in_columns ? columns_listed : entries) << a->text();
        }
        QCOMPARE(entries, QStringList({"Keresés...", "Szűrők törlése", "Szűrősablonok", "Excel export"}));
        QCOMPARE(columns_listed.size(), list_grid::chooser_limit);
        QCOMPARE(columns_listed.first(), QStringLiteral("Oszlop 1"));
        // actions() returns a list by value, so it is kept in a variable to give find_if a begin
        // and an end from the same list. Toggling an entry of a shown column hides that column.
        const QList<QAction *> actions = menu->actions();
        QAction *third = *std::find_if(actions.begin(), actions.end(), [](QAction *a) { return a->text() == u"Oszlop 3"; });
        third->toggle();
        QVERIFY(g.header()->isSectionHidden(2));

        ui::list_grid_features f;
        f.search = f.column_chooser = f.templates = f.export_xlsx = false;
        g.set_features(f);
        std::unique_ptr<QMenu> plain(g.build_header_menu(&g));
        QStringList left;
        for (QAction *a : plain->actions())
            left << a->text();
        // Clearing filters belongs to the filters feature, which is still on, so it alone survives
        // the four switches.
        QCOMPARE(left, QStringList({"Szűrők törlése"}));

        f.filters = false;
        g.set_features(f);
        QVERIFY(!g.header()->filter_edit(0)->isVisible());
        QVERIFY(!g.header()->filters_shown());
    }

    void the_last_column_stays_shown()
    {
        list_grid g(QStringLiteral("teszt"));
        g.attach(*c, {{"id", "A"}, {"name", "B"}});
        g.set_column_visible(0, false);
        // This request is ignored because column 0 is already hidden, and a grid with no visible
        // column would leave no header to bring one back from.
        g.set_column_visible(1, false);
        QVERIFY(g.header()->isSectionHidden(0));
        QVERIFY(!g.header()->isSectionHidden(1));
    }

    void export_writes_what_the_grid_shows()
    {
        list_grid g(QStringLiteral("teszt"));
        g.show();
        g.attach(*c, columns());
        // The four steps before the export set up each thing the file must reflect: the filter,
        // the sort, the moved column and the hidden one.
        g.set_column_filter(4, "I");
        g.model()->sort_by(2, ui::sort_state::ascending);
        g.header()->moveSection(2, 0);
        g.set_column_visible(3, false);
        const QString path = dir.filePath(QStringLiteral("lista.xlsx"));
        QString error;
        QVERIFY2(g.export_visible(path, &error), qPrintable(error));

        core::DataSession s;
        // Fields follow the exported order, with amount first after the move, so index 1 is the id
        // when the rows are read back.
        core::Cursor &back = s.create(QStringLiteral("back"), core::Schema::parse("amount N(10,2), id I, name V(20), active L"));
        const auto r = platform::read_worksheet(path, QStringLiteral("lista"), {"Összeg", "Azonosító", "Név", "Aktív"}, back,
                                                {"amount", "id", "name", "active"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.appended, 4);
        QList<int> ids;
        for (back.go_top(); !back.eof(); back.skip())
            ids << static_cast<int>(back.get(1).as_int());
        // The active rows by ascending amount: -5, 10, 1200.50, 1200.50.
        QCOMPARE(ids, (QList<int>{4, 6, 1, 3}));
        back.go_top();
        QCOMPARE(back.get(0), Value(Decimal(-500, 2)));
        QCOMPARE(back.get(2).as_text(), QString::fromUtf8("Ábel és Társa"));
        // The hidden day column must not be in the sheet, so asking for its caption has to fail.
        const auto missing = platform::read_worksheet(path, QStringLiteral("lista"), {"Nap"}, back, {"id"});
        QVERIFY(!missing.ok());
    }

    void a_screen_may_replace_the_export()
    {
        list_grid g(QStringLiteral("teszt"));
        g.attach(*c, columns());
        int calls = 0;
        // With a handler set, run_export() calls it once and leaves the export to the screen.
        g.set_export_handler([&calls] { ++calls; });
        g.run_export();
        QCOMPARE(calls, 1);
    }

    void filter_templates_per_screen_and_user()
    {
        list_grid g(QStringLiteral("szamlak"));
        g.attach(*c, columns());
        g.set_column_filter(2, ">100");
        g.set_column_filter(4, "I");
        // The slash in the name matters: QSettings treats it as a group separator, so a name used
        // as a key unchanged would not come back whole from templates().
        g.save_template(QStringLiteral("Nagy összegű / aktív"));
        g.clear_filters();
        QCOMPARE(g.model()->rowCount(), 6);
        QCOMPARE(g.templates(), QStringList{QStringLiteral("Nagy összegű / aktív")});
        QVERIFY(g.apply_template(QStringLiteral("Nagy összegű / aktív")));
        QCOMPARE(shown_ids(g), (QList<int>{1, 3}));
        QCOMPARE(g.header()->filter_edit(2)->text(), QStringLiteral(">100"));
        QVERIFY(!g.apply_template(QStringLiteral("nincs")));

        list_grid other(QStringLiteral("befizetesek"));
        other.attach(*c, columns());
        QVERIFY(other.templates().isEmpty());
        // The user code is read on each call and not kept from construction, so the same grid
        // object sees the other user's empty list at once.
        services::globals().alk_kod = 9;
        QVERIFY(g.templates().isEmpty());
        services::globals().alk_kod = 7;
        g.remove_template(QStringLiteral("Nagy összegű / aktív"));
        QVERIFY(g.templates().isEmpty());
    }

    void closing_the_cursor_empties_the_grid()
    {
        // Held by pointer so that the test can destroy the grid at a chosen moment, before the
        // session ends.
        auto g = std::make_unique<list_grid>(QStringLiteral("teszt"));
        g->show();
        g->attach(*c, columns());
        // Closes the cursor under an attached grid, which must let go of it and show no rows. From
        // here on c dangles, hence the new reference below.
        session->close(QStringLiteral("citems"));
        QCOMPARE(g->model()->rowCount(), 0);
        QVERIFY(!g->model()->cursor());
        QCOMPARE(g->current_recno(), -1);

        core::Cursor &again = session->create(QStringLiteral("citems"), core::Schema::parse("id I, name V(20), amount N(10,2), day D, active L"));
        fill(again);
        again.go_to(3);
        g->attach(again, columns());
        QCOMPARE(g->model()->rowCount(), 6);
        QCOMPARE(g->current_recno(), 3);
        // The opposite order to the one above: the grid goes first, and closing the cursor
        // afterwards must not reach into the destroyed grid.
        g.reset();
        session->close(QStringLiteral("citems"));
    }
};

QTEST_MAIN(test_list_grid)
#include "test_list_grid.moc"
