/*
 * Checks how ui::program_style draws and sizes widgets: the focus frame of a button, the room that
 * date fields get, and cell editors it must leave alone. The cases build real widgets, show them
 * and wait for the window before measuring, because focus and layout are settled only then. The
 * first case checks that the application already runs with the style, which the drawing and sizing
 * cases count on.
 */
#include "ui/program_style.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Pixels of the button's picture in the highlight colour.
int highlighted(QPushButton &b)
{
    const QImage img = b.grab().toImage();
    // The Active group is named outright, so the colour looked for does not depend on the button's
    // state at the moment of the grab.
    const QRgb mark = b.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int n = 0;
    // The mask drops the alpha byte, so only red, green and blue are compared. Each match adds 1.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (mark & 0xffffff);
    return n;
}

} // namespace

class test_program_style : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_test_program_has_the_style()
    {
        QVERIFY(qobject_cast<ui::program_style *>(QApplication::style()));
    }

    void a_button_focused_by_the_program_shows_its_focus_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << QString();
        // Qt draws a widget that has a style sheet through a style of its own wrapped around the
        // real one, so the frame has to survive that path too.
        QTest::newRow("report box with a style sheet") << QStringLiteral("text-align: left");
    }

    // A screen puts the focus on its save button itself, no Tab involved:
    // the button shows a frame that the unfocused one has not.
    void a_button_focused_by_the_program_shows_its_focus()
    {
        QFETCH(QString, sheet);
        QDialog form;
        auto *save = new QPushButton(QStringLiteral("Mentés"), &form);
        auto *other = new QPushButton(QStringLiteral("Bezárás"), &form);
        // A dialog's push buttons are auto-default at first and would become the default button on
        // focus, with a changed look. Switched off, focus is the difference left between the two
        // pictures.
        save->setAutoDefault(false);
        other->setAutoDefault(false);
        save->setStyleSheet(sheet);
        auto *row = new QHBoxLayout(&form);
        row->addWidget(save);
        row->addWidget(other);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Showing the form may already have focused the save button, so the focus is moved away
        // before the first picture.
        other->setFocus(Qt::OtherFocusReason);
        QVERIFY(other->hasFocus());
        const int unfocused = highlighted(*save);
        save->setFocus(Qt::OtherFocusReason);
        QVERIFY(save->hasFocus());
        // A button of 80 by 24 must gain at least 2 * (80 + 24) = 208 highlighted pixels over its
        // unfocused picture.
        const int focused = highlighted(*save);
        // at least the frame's four sides, twice the pen
        QVERIFY2(focused >= 2 * (save->width() + save->height()) + unfocused,
                 qPrintable(QStringLiteral("%1 against %2").arg(focused).arg(unfocused)));
    }

    void date_boxes_take_their_whole_format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("widest");
        QTest::newRow("mask with time") << QStringLiteral("9999.99.99 99:99") << QStringLiteral("2026.12.28 03:48");
        QTest::newRow("mask of a day") << QStringLiteral("9999.99.99") << QStringLiteral("2026.12.28");
        QTest::newRow("moment with seconds") << QStringLiteral("yyyy.MM.dd HH:mm:ss") << QStringLiteral("2026.12.29 12:00:00");
    }

    // The box is as wide as its whole text at the least, whatever the font.
    void date_boxes_take_their_whole_format()
    {
        QFETCH(QString, format);
        QFETCH(QString, widest);
        // A fixed pixel width that suits 9 points would be too narrow at 14.
        for (int points : {9, 14}) {
            QWidget form;
            QFont font = form.font();
            font.setPointSize(points);
            form.setFont(font);
            auto *box = new QLineEdit(&form);
            auto *wide = new QLineEdit(&form);
            auto *row = new QHBoxLayout(&form);
            row->addWidget(box);
            // The neighbour's stretch takes the spare room, so the box gets no more than it
            // insists on.
            row->addWidget(wide, 100);
            // A leading 9 marks an input mask. Such a box gets no call to fit_date_box and must
            // come out wide enough without it.
            if (format.startsWith(u'9'))
                box->setInputMask(format);
            else
                ui::fit_date_box(box, format);
            form.resize(10, 10);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The text is set after the layout, so the width cannot have come from it.
            box->setText(widest);
            box->setCursorPosition(0);
            // everything shows from the first character: the text fits the box
            QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(widest) + 4,
                     qPrintable(QStringLiteral("%1 px for %2 px of text").arg(box->width()).arg(box->fontMetrics().horizontalAdvance(widest))));
        }
    }

    // A cell editor keeps its cell's width.
    void a_grid_cell_editor_is_left_as_the_grid_makes_it()
    {
        QTableView grid;
        // A view makes its cell editors children of its viewport, which is what sets this box
        // apart from one on a form.
        auto *editor = new QLineEdit(grid.viewport());
        editor->setInputMask(QStringLiteral("99999999.99"));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        editor->show();
        // Makes sure the style has had its chance to change the editor before the width is read.
        editor->ensurePolished();
        QCOMPARE(editor->minimumWidth(), 0);
    }

    void a_date_picker_takes_its_whole_format()
    {
        QWidget form;
        auto *picker = new QDateEdit(&form);
        picker->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
        picker->setCalendarPopup(true);
        auto *row = new QHBoxLayout(&form);
        row->addWidget(picker);
        row->addWidget(new QLineEdit(&form), 100);
        form.resize(120, 40);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(picker->width() >= ui::date_box_min_width(picker, QStringLiteral("yyyy.MM.dd")));
        // Strictly wider than the text, as the frame and the drop-down button need room as well.
        QVERIFY(picker->width() > picker->fontMetrics().horizontalAdvance(QStringLiteral("2026.12.28")));
    }
};

QTEST_MAIN(test_program_style)
#include "test_program_style.moc"
