/*
 * Checks what ui::list_output does with a cursor of rows: the message when there are none, the
 * export to an .xlsx file and the window that shows them on screen. The list cases set up
 * scripted_messages before the call, and recording_shell except where the program's own window is
 * wanted. They then compare what these recorded with the returned list_outcome. An exported file
 * is also read back, so its contents count and not just the outcome. The last case looks at the
 * check box that goes with the choice.
 */
#include "platform/spreadsheet.h"
#include "platform/zip_extract.h"
#include "support/recording_list_output.h"
#include "support/scripted_messages.h"
#include "support/xlsx_header_row.h"
#include "ui/dialogs/list_output.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

using core::Value;
using test::recording_shell;

namespace {

// tmpKiadas as the deviation lists fill it, with a Hungarian text and a NULL.
std::unique_ptr<core::Cursor> deviation_rows(int n)
{
    // The order of the columns matters: the header row is compared with it later. depo is three
    // characters wide and "Győ" fills it, though it takes four bytes in UTF-8, so a width counted
    // in bytes would be too small.
    auto c = std::make_unique<core::Cursor>(QStringLiteral("tmpKiadas"),
                                            core::Schema::parse("fuvarlevelszam V(32), csomagsorszam I, depo C(3), EV L"));
    std::vector<std::vector<Value>> rows;
    // Row 2, for example, becomes "M302", 2, "Győ" and NULL. With n = 0 the loop does nothing and
    // an empty set is loaded.
    for (int i = 1; i <= n; ++i)
        rows.push_back({Value(QStringLiteral("M30%1").arg(i)), Value(i), Value(QString::fromUtf8("Győ")), Value()});
    c->load(std::move(rows));
    return c;
}

} // namespace

// QTest fills a table from the slot ending in _data, then runs the slot of the same name once for
// each row of it.
class test_list_output : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void no_row_tells_so_and_asks_nothing_data()
    {
        QTest::addColumn<bool>("to_spreadsheet");
        QTest::newRow("Excelbe") << true;
        QTest::newRow("screen") << false;
    }
    void no_row_tells_so_and_asks_nothing()
    {
        QFETCH(bool, to_spreadsheet);
        test::scripted_messages m;
        recording_shell shell;
        auto rows = deviation_rows(0);
        // The result is the same for both targets, so an empty cursor must be noticed before a
        // file name is asked for or a window opened.
        QCOMPARE(ui::list_output(*rows, to_spreadsheet), ui::list_outcome::no_rows);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::information);
        QCOMPARE(m.boxes[0].title, QString());
        QCOMPARE(m.boxes[0].text, QString::fromUtf8("A feltételeknek egy rekord sem felelt meg!"));
        QCOMPARE(shell.asked, 0);
        QVERIFY(shell.browsed.isEmpty());
    }

    void to_spreadsheet_data()
    {
        QTest::addColumn<QString>("file");   // under the test's folder; empty: no file chosen
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("warned");
        QTest::newRow("written and opened") << "elteres.xlsx" << int(ui::list_outcome::exported) << false;
        QTest::newRow("no file chosen") << "" << int(ui::list_outcome::cancelled) << false;
        QTest::newRow("unwritable") << "nincs/elteres.xlsx" << int(ui::list_outcome::export_failed) << true;
    }
    void to_spreadsheet()
    {
        QFETCH(QString, file);
        QFETCH(int, outcome);
        QFETCH(bool, warned);
        test::scripted_messages m;
        recording_shell shell;
        QTemporaryDir dir;
        // filePath with an empty name would give the folder itself, so the cancelled case needs an
        // empty string of its own.
        shell.answer = file.isEmpty() ? QString() : dir.filePath(file);
        auto rows = deviation_rows(2);

        QCOMPARE(int(ui::list_output(*rows, true)), outcome);
        QCOMPARE(shell.asked, 1);
        QVERIFY(shell.browsed.isEmpty());
        // Only a failed write is reported. Cancelling is the user's own choice and stays silent.
        if (warned) {
            QCOMPARE(m.boxes.size(), size_t(1));
            QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
            QCOMPARE(m.boxes[0].title, QString());
            QCOMPARE(m.boxes[0].text, QString::fromUtf8("Az exportálás nem sikerült!"));
        } else {
            QVERIFY(m.boxes.empty());
        }
        // Folders are listed too, so neither a partial file nor a newly made "nincs" may be left
        // behind.
        if (outcome != int(ui::list_outcome::exported)) {
            QVERIFY(shell.opened.isEmpty());
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        QCOMPARE(shell.opened, QStringList{shell.answer});
        // EV keeps its heading although all its values are NULL. The read below leaves it out.
        QCOMPARE(test::xlsx_header_row(shell.answer), QStringList({"fuvarlevelszam", "csomagsorszam", "depo", "EV"}));
        // The cursor's names differ from the sheet's on purpose: the two lists given to
        // read_worksheet pair them by position, "fuvarlevelszam" with "n" and so on.
        core::Cursor back(QStringLiteral("back"), core::Schema::parse("n V(32), s I, d V(3)"));
        const auto r = platform::read_worksheet(shell.answer, QStringLiteral("elteres"), {"fuvarlevelszam", "csomagsorszam", "depo"},
                                                back, {"n", "s", "d"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.appended, 2);
        back.go_bottom();
        QCOMPARE(back.get("n"), Value("M302"));
        QCOMPARE(back.get("s"), Value(2));
        QCOMPARE(back.get("d"), Value(QString::fromUtf8("Győ")));
    }

    void on_screen_the_browse_window_shows_the_rows_read_only()
    {
        test::scripted_messages m;
        auto rows = deviation_rows(3);
        {
            // The recording shell lives only in this block, so that the second call below reaches
            // the real window.
            recording_shell shell;
            QCOMPARE(ui::list_output(*rows, false), ui::list_outcome::browsed);
            QCOMPARE(shell.browsed, QStringList{"tmpKiadas"});
            QCOMPARE(shell.browsed_rows, std::vector<int>{3});
            QCOMPARE(shell.asked, 0);
        }

        // The program's own window: a grid of every column, no editing.
        QTemporaryDir dir;
        ui::list_grid::set_store_file(dir.filePath(QStringLiteral("grids.ini")));
        // Values that a correct window cannot give: if the timer finds no window or no grid, the
        // checks below fail.
        int shown_rows = -1, shown_columns = -1;
        bool editable = true;
        QString title;
        // list_output does not return while its modal window is open, so the look at it is queued
        // first and runs inside that window's event loop.
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            title = w->windowTitle();
            if (auto *grid = w->findChild<ui::list_grid *>()) {
                shown_rows = grid->model()->rowCount();
                shown_columns = grid->model()->columnCount();
                // Editing could come from the view's triggers or from the model's flags. Either
                // one is enough to set this.
                editable = grid->view()->editTriggers() != QAbstractItemView::NoEditTriggers
                           || (grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
            }
            // Closes the window. Without it the call below would go on waiting.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QCOMPARE(ui::list_output(*rows, false, nullptr, QString::fromUtf8("Eltérés riport")), ui::list_outcome::browsed);
        QCOMPARE(title, QString::fromUtf8("Eltérés riport"));
        QCOMPARE(shown_rows, 3);
        QCOMPARE(shown_columns, 4);
        QVERIFY(!editable);
        QVERIFY(m.boxes.empty());
    }

    void the_check_box_is_ticked_with_its_tooltip()
    {
        QWidget parent;
        QCheckBox *box = ui::spreadsheet_check_box(&parent);
        QCOMPARE(box->text(), QStringLiteral("Excelbe"));
        QVERIFY(box->isChecked());
        QCOMPARE(box->toolTip(), QString::fromUtf8("Az eltérés riport Excelbe menjen vagy csak a képernyőn jelenjen meg"));
    }
};

QTEST_MAIN(test_list_output)
#include "test_list_output.moc"
