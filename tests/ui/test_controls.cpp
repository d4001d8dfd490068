/*
 * Checks the basic controls, the line edits tied to a table column, and the pickup controls that
 * work on a session's cursors. The column tests take widths from the table definitions: a box
 * stops the typing at the column's width, while text_refusal judges a finished text and returns
 * the message to show. The pickup tests first create the cursor the control looks for, then build
 * the control, which reads its list from it or writes the chosen date into its current row. Tables
 * of data are used where one rule has several cases.
 */
#include "core/data_session.h"
#include "services/field_checks.h"
#include "ui/controls/column_box.h"
#include "ui/controls/mycontrols.h"
#include "ui/controls/pickup_controls.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QIntValidator>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <memory>

using core::Value;

// The test bodies stand inside the class; a slot ending in "_data" fills the table for the test
// that follows it.
class test_controls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeholders()
    {
        QCOMPARE(ui::mycheckbox().text(), QStringLiteral("Check1"));
        QCOMPARE(ui::mycommandbutton().text(), QStringLiteral("Command1"));
        QCOMPARE(ui::mylabel().text(), QStringLiteral("Label1"));
        ui::myoptiongroup options;
        // The option buttons are numbered from 1, as is the group's value, which starts at the
        // first one. The page tabs below count from 0.
        QCOMPARE(options.button(1)->text(), QStringLiteral("Option1"));
        QCOMPARE(options.button(2)->text(), QStringLiteral("Option2"));
        QCOMPARE(options.value(), 1);
        options.set_value(2);
        QCOMPARE(options.value(), 2);
        ui::mypageframe pages;
        QCOMPARE(pages.count(), 2);
        QCOMPARE(pages.tabText(0), QStringLiteral("Page1"));
        QCOMPARE(pages.tabText(1), QStringLiteral("Page2"));
    }

    void image_keeps_its_proportions()
    {
        ui::myimage image;
        image.resize(100, 100);
        QPixmap wide(200, 100);
        wide.fill(Qt::blue);
        image.set_picture(wide);
        // 200x100 into 100x100 is halved to 100x50; the 50 pixels left over are shared above and
        // below, so the top is at 25.
        QCOMPARE(image.picture_rect(), QRect(0, 25, 100, 50));
        image.resize(300, 60);
        // Now the height is the limit: 100 goes to 60, so 200 goes to 120, and (300 - 120) / 2
        // puts the left edge at 90.
        QCOMPARE(image.picture_rect(), QRect(90, 0, 120, 60));
    }

    void text_box_shows_null_as_blank()
    {
        ui::mytextbox box;
        box.set_value(Value());
        QCOMPARE(box.text(), QString());
        // The box looks empty, but value() still gives back null and not an empty text.
        QVERIFY(box.value().is_null());
        box.set_value(Value(core::Decimal(1250, 2)));
        // 1250 with two decimals is 12.50, shown with a decimal comma.
        QCOMPARE(box.text(), QStringLiteral("12,50"));
        box.setText(QStringLiteral("x"));
        // Once the text is changed, value() returns that text and no longer the decimal set
        // before.
        QCOMPARE(box.value(), Value(QStringLiteral("x")));
    }

    void text_box_menu_entries()
    {
        ui::mytextbox box;
        box.setText(QStringLiteral("alma körte"));
        // The caller owns the menu it gets.
        std::unique_ptr<QMenu> menu(box.build_context_menu());
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + u'|' + a->shortcut().toString());
        QCOMPARE(entries, QStringList({"Visszavonás|Ctrl+Z", "-", "Kivágás|Ctrl+X", "Másolás|Ctrl+C", "Beillesztés|Ctrl+V",
                                       "Törlés|", "-", "Minden kijelölése|Ctrl+A"}));
        // Separators count as actions too, so 2, 3 and 4 are cut, copy and paste.
        QVERIFY(!menu->actions()[2]->icon().isNull());
        QVERIFY(!menu->actions()[3]->icon().isNull());
        QVERIFY(!menu->actions()[4]->icon().isNull());
    }

    void text_box_menu_commands()
    {
        ui::mytextbox box;
        box.show();
        box.setText(QStringLiteral("alma"));
        // Builds a fresh menu for each command, because which entries are enabled depends on the
        // text, selection and clipboard of the moment. An entry that is not found triggers
        // nothing, and the check after the call shows it.
        auto run = [&box](const QString &entry) {
            std::unique_ptr<QMenu> menu(box.build_context_menu());
            for (QAction *a : menu->actions())
                if (a->text() == entry) {
                    QVERIFY2(a->isEnabled(), qPrintable(entry));
                    a->trigger();
                }
        };
        // The commands form a chain, each needing the state left by the one before: select all,
        // delete what is selected, then undo the deletion.
        run(QStringLiteral("Minden kijelölése"));
        QCOMPARE(box.selectedText(), QStringLiteral("alma"));
        run(QStringLiteral("Törlés"));
        QCOMPARE(box.text(), QString());
        run(QStringLiteral("Visszavonás"));
        QCOMPARE(box.text(), QStringLiteral("alma"));
        // Cutting the first two letters of "alma" puts "al" on the clipboard and leaves "ma";
        // pasting at the end, position 2, gives "maal".
        box.setSelection(0, 2);
        run(QStringLiteral("Kivágás"));
        QCOMPARE(box.text(), QStringLiteral("ma"));
        box.setCursorPosition(2);
        run(QStringLiteral("Beillesztés"));
        QCOMPARE(box.text(), QStringLiteral("maal"));
    }

    // A box stored in a column takes as many characters as the column, as the
    // definitions give it, and no NUL, whether typed or pasted.
    void a_column_box_takes_its_columns_width_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("width");
        QTest::newRow("V(50)") << "claim" << "contact_name" << 50;
        QTest::newRow("V(2)") << "claim_code" << "claim_code" << 2;
        QTest::newRow("by the server table's name") << "user" << "depot_group" << 3;
    }
    void a_column_box_takes_its_columns_width()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, width);
        // The byte arrays made by toUtf8 last only until the end of this statement, so the
        // pointers are good just for the call.
        QLineEdit *box = ui::column_box("txtProba", table.toUtf8().constData(), column.toUtf8().constData());
        std::unique_ptr<QLineEdit> owned(box);
        QCOMPARE(box->objectName(), QStringLiteral("txtProba"));
        QCOMPARE(box->maxLength(), width);
        QCOMPARE(box->property(ui::column_property).toString(), table + u'.' + column);
        // Types five characters more than fit; the surplus must be dropped and the first ones
        // kept.
        QTest::keyClicks(box, QString(width + 5, u'x'));
        QCOMPARE(box->text(), QString(width, u'x'));
        // However narrow its row, the box shows its column's short text whole.
        const int shown = std::min(width, ui::shown_at_least);
        // A column longer than shown_at_least is measured by that many characters only. The two
        // bounds hold the least width between that many nines and two nines more, with 20 pixels
        // to spare for the frame.
        QVERIFY(box->minimumWidth() > box->fontMetrics().horizontalAdvance(QString(shown, u'9')));
        QVERIFY(box->minimumWidth() < box->fontMetrics().horizontalAdvance(QString(shown + 2, u'9')) + 20);
    }

    // An editor in a list's cell takes the cell's width, not a box's least one.
    void a_cell_editor_takes_the_cells_width()
    {
        QTableView view;
        // The viewport owns the editor. The limit of 50 characters applies here too, but the
        // minimum width stays 0, so the cell decides the size.
        QLineEdit *editor = new QLineEdit(view.viewport());
        ui::limit_to_column(editor, "claim", "contact_name");
        QCOMPARE(editor->maxLength(), 50);
        QCOMPARE(editor->minimumWidth(), 0);
    }

    void a_column_box_drops_a_nul()
    {
        QLineEdit *box = ui::column_box("txtProba", "claim", "contact_phone");
        std::unique_ptr<QLineEdit> owned(box);
        // The NUL sits in the middle to show that only this character is dropped and the text is
        // not cut off there. Quotes and dashes are ordinary characters and stay.
        QGuiApplication::clipboard()->setText(QStringLiteral("06") + QChar(0) + QStringLiteral("' OR 1=1 --"));
        box->paste();
        QCOMPARE(box->text(), QStringLiteral("06' OR 1=1 --"));
        QVERIFY(box->hasAcceptableInput());
        // A box's own rule stays: digits only here.
        QLineEdit digits;
        // Set before limit_to_column, which must add its length limit without replacing this
        // validator: the "a" is refused, and maxLength still becomes 50.
        digits.setValidator(new QIntValidator(0, 99999, &digits));
        ui::limit_to_column(&digits, "claim_code", "description");
        QTest::keyClicks(&digits, QStringLiteral("12a3"));
        QCOMPARE(digits.text(), QStringLiteral("123"));
        QCOMPARE(digits.maxLength(), 50);
    }

    // Names that do not exist, a number and a text without a limit give no width to take. Such a
    // call is an error in the program, hence the logic_error.
    void a_box_over_no_text_column_is_a_mistake_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("unknown table") << "nincs" << "name";
        QTest::newRow("unknown column") << "claim" << "nincs";
        QTest::newRow("a number") << "claim" << "customer_id";
        QTest::newRow("unlimited text") << "claim" << "problem_statement";
    }
    void a_box_over_no_text_column_is_a_mistake()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QLineEdit box;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ui::limit_to_column(&box, table.toUtf8().constData(), column.toUtf8().constData()));
    }

    // What a rules class tells before a text reaches the server.
    void a_typed_text_against_its_column_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("told");
        // An empty answer means that the text is accepted; 50 characters just fit.
        QTest::newRow("fits") << "contact_name" << QString(50, u'x') << QString();
        // Each of these takes two units in a QString, so size() would be 100 here; the limit
        // counts 50 characters.
        QTest::newRow("a letter beyond 16 bits counts once") << "contact_name" << QString::fromUtf8("😀").repeated(50) << QString();
        QTest::newRow("one too many") << "contact_name" << QString(51, u'x')
                                      << "A(z) Telefonszáma mező legfeljebb 50 karakter lehet (most 51)!";
        QTest::newRow("a NUL") << "contact_name" << QStringLiteral("a") + QChar(0)
                               << "A(z) Telefonszáma mező szövegében NUL (0-s kódú) karakter áll; ilyen szöveget a program nem fogad el.";
        // No length is too much for this column, but the next row shows that a NUL is refused all
        // the same.
        QTest::newRow("unlimited text") << "problem_statement" << QString(100000, u'x') << QString();
        QTest::newRow("a NUL in unlimited text") << "problem_statement" << QStringLiteral("x") + QChar(0)
                                                 << "A(z) Telefonszáma mező szövegében NUL (0-s kódú) karakter áll; ilyen szöveget a program nem fogad el.";
    }
    void a_typed_text_against_its_column()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, told);
        // The label is passed with its colon, as it stands on a form, and the message shows it
        // without.
        QCOMPARE(services::text_refusal(QStringLiteral("Telefonszáma:"), text, QStringLiteral("claim"), column), told);
    }

    void pickup_hours_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("until");
        QTest::addColumn<QStringList>("items");
        // The last hour is included with all its quarters: 8 to 10 is three hours of four entries,
        // twelve in all, ending at 10:45.
        QTest::newRow("8 to 10") << 8 << 10
                                 << QStringList({"08:00", "08:15", "08:30", "08:45", "09:00", "09:15", "09:30", "09:45", "10:00",
                                                 "10:15", "10:30", "10:45"});
        QTest::newRow("one hour") << 17 << 17 << QStringList({"17:00", "17:15", "17:30", "17:45"});
        // A start after the end gives an empty list, not an error.
        QTest::newRow("reversed") << 10 << 8 << QStringList();
    }
    void pickup_hours()
    {
        QFETCH(int, from);
        QFETCH(int, until);
        QFETCH(QStringList, items);
        core::DataSession session;
        core::Cursor &ini = session.create(QStringLiteral("ini"), core::Schema::parse("pickupfrom I, pickupuntil I"));
        // The settings row must be there before the box is built, because nothing asks the box to
        // read it again.
        ini.append({Value(from), Value(until)});
        ui::cbmultipickuphours box(session);
        QVERIFY(!box.isEditable());
        QStringList got;
        for (int i = 0; i < box.count(); ++i)
            got << box.itemText(i);
        QCOMPARE(got, items);
    }

    void pickup_hours_without_the_settings_record()
    {
        core::DataSession session;
        // With no "ini" cursor in the session the box still comes up, only empty.
        ui::cbmultipickuphours box(session);
        QCOMPARE(box.count(), 0);
    }

    void pickup_date_writes_the_work_row()
    {
        core::DataSession session;
        core::Cursor &c = session.create(QStringLiteral("tmppickups"), core::Schema::parse("id I, pickupdate D"));
        // Two rows, so that the checks can show that only the current one is written.
        c.append({Value(1), Value()});
        c.append({Value(2), Value()});
        // Makes the first row current, which is where the first date has to go.
        c.go_top();
        QDialog form;
        auto *picker = new ui::pickupdateclass(session, &form);
        form.show();
        // Setting the date from code is enough to write it; no key press is needed.
        picker->setDate(QDate(2025, 4, 22));
        QCOMPARE(c.value(0, 1), Value(QDate(2025, 4, 22)));
        QVERIFY(c.value(1, 1).is_null());
        // The picker writes to the row that is current at the time of the change, so after this
        // move the second row gets the date and the first keeps its own.
        c.skip();
        picker->setDate(QDate(2025, 4, 23));
        QCOMPARE(c.value(1, 1), Value(QDate(2025, 4, 23)));
        QCOMPARE(c.value(0, 1), Value(QDate(2025, 4, 22)));

        // Escape pressed in the picker closes the dialog around it. The form was shown earlier,
        // otherwise this check would pass without the key.
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

// Supplies main and the application object that widgets and clipboard need. The moc output is
// included after it because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(test_controls)
#include "test_controls.moc"
