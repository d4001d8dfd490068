/*
 * Drives the modal dialogs and the calendar window as a user would: each test builds a dialog on
 * the stack, mostly shows it without blocking, sends key or mouse events and then reads the result
 * back from the same object. Slots whose name ends in _data supply the rows for the slot of the
 * same name without that ending. The calendar tests also touch the toolbar returned by ui::tbar(),
 * which outlives a single dialog. Qt Test runs slots in declaration order, so the test that
 * creates the toolbar has to dispose of it before the one that expects none.
 */
#include "services/working_days.h"
#include "ui/dialogs/input_form.h"
#include "ui/dialogs/kimenet_valasztas.h"
#include "ui/dialogs/naptar.h"

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>

using core::Value;

class test_dialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void input_form_shows_its_texts_through_to_string()
    {
        ui::InputForm f(Value(QStringLiteral("Adja meg a keresett fuvarlevélszámot")), Value(QStringLiteral("    Rendben   ")),
                        Value(QStringLiteral("Fuvarlevélszám: ")), Value(QString()));
        QCOMPARE(f.windowTitle(), QStringLiteral("Adja meg a keresett fuvarlevélszámot"));
        QCOMPARE(f.button()->text(), QStringLiteral("    Rendben   "));
        QCOMPARE(f.question()->text(), QStringLiteral("Fuvarlevélszám: "));
        QVERIFY(f.isModal());
        QVERIFY(!(f.windowFlags() & Qt::WindowMinMaxButtonsHint));

        // Non-text values are turned into display text: Decimal(1250, 2) is 1250 / 100 and appears
        // with a decimal comma as 12,50. Empty values become empty strings, and the result stays
        // null as long as the form has not been left.
        ui::InputForm n(Value(12), Value(core::Decimal(1250, 2)), Value(), Value());
        QCOMPARE(n.windowTitle(), QStringLiteral("12"));
        QCOMPARE(n.button()->text(), QStringLiteral("12,50"));
        QCOMPARE(n.question()->text(), QString());
        QCOMPARE(n.box()->text(), QString());
        QVERIFY(n.retval().is_null());
    }

    // Combines an untouched and a filled box with both ways out. The typed text doubles as the
    // expected result, so no separate column holds one.
    void input_form_returns_the_box_on_every_way_out_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("untouched, Esc") << QString() << true;
        QTest::newRow("untouched, button") << QString() << false;
        QTest::newRow("typed, button") << QStringLiteral("ABC123") << false;
        QTest::newRow("typed, Esc") << QStringLiteral("XY_2") << true;
    }
    void input_form_returns_the_box_on_every_way_out()
    {
        QFETCH(QString, typed);
        QFETCH(bool, by_escape);
        ui::InputForm f(Value(QStringLiteral("Adja meg a fuvarszámot")), Value(QStringLiteral("    Rendben   ")),
                        Value(QStringLiteral("Fuvarszám: ")), Value(QString()));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::keyClicks(f.box(), typed);
        if (by_escape)
            QTest::keyClick(&f, Qt::Key_Escape);
        else
            QTest::mouseClick(f.button(), Qt::LeftButton);
        QVERIFY(!f.isVisible());
        // The kind is compared as well as the content, so an untouched box must give an empty text
        // and not the null that the form holds before it closes.
        QCOMPARE(f.retval().type(), Value::kind::text);
        QCOMPARE(f.retval().as_text(), typed);
    }

    void input_form_takes_accented_letters()
    {
        ui::InputForm f(Value(QStringLiteral("x")), Value(QStringLiteral("ok")), Value(QStringLiteral("Név: ")), Value(QString()));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // QTest::keyClicks maps characters to Latin-1 key codes, which have no ő. The event
        // therefore carries the letter as its text, with an unknown key code.
        QTest::sendKeyEvent(QTest::Click, f.box(), Qt::Key_unknown, QString::fromUtf8("ő"), Qt::NoModifier);
        QTest::keyClick(f.box(), Qt::Key_Return);
        QCOMPARE(f.retval().as_text(), QString::fromUtf8("ő"));
    }

    void output_choice_focuses_the_preselection_data()
    {
        QTest::addColumn<Value>("preselection");
        QTest::addColumn<int>("focused");
        QTest::newRow("1") << Value(1) << 1;
        QTest::newRow("2") << Value(2) << 2;
        QTest::newRow("3") << Value(3) << 3;
        // A text "2" does not count as the number 2: focus falls back to the first button, as it
        // does with no preselection.
        QTest::newRow("text") << Value(QStringLiteral("2")) << 1;
        QTest::newRow("none") << Value() << 1;
    }
    void output_choice_focuses_the_preselection()
    {
        QFETCH(Value, preselection);
        QFETCH(int, focused);
        ui::kimenet_valasztas d(Value(QString()), Value(QStringLiteral("bármi")), preselection);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QPushButton *expected = focused == 1 ? d.screen_button() : focused == 2 ? d.printer_button() : d.excel_button();
        QCOMPARE(d.focusWidget(), expected);
        QCOMPARE(d.question()->text(), QStringLiteral("Hova menjen a kimenet?"));

        // Closing without a button gives the preselection back as given.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        // The value returns with its own type, so the text "2" comes back as text even though the
        // first button had focus. A null preselection is the exception and comes back as false.
        if (preselection.is_null())
            QCOMPARE(d.retval(), Value(false));
        else
            QCOMPARE(d.retval(), preselection);
    }

    void output_choice_buttons()
    {
        for (int output = 1; output <= 3; ++output) {
            // The preselection stays 2 in each pass, so results 1 and 3 can come from nothing but
            // the clicked button.
            ui::kimenet_valasztas d(Value(QStringLiteral("Lista")), Value(), Value(2));
            QCOMPARE(d.windowTitle(), QStringLiteral("Lista"));
            d.show();
            QPushButton *b = output == 1 ? d.screen_button() : output == 2 ? d.printer_button() : d.excel_button();
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(d.retval(), Value(output));
        }
        // A numeric title is dropped here, while InputForm turns 12 into the title "12".
        ui::kimenet_valasztas d(Value(5), Value(), Value(2));
        QCOMPARE(d.windowTitle(), QString());
        QCOMPARE(d.screen_button()->text(), QStringLiteral("Képe&rnyőre"));
        QCOMPARE(d.printer_button()->text(), QStringLiteral("&Nyomtatóra"));
        QCOMPARE(d.excel_button()->text(), QStringLiteral("&Excelbe"));
        d.show();
        // Alt shortcuts reach a button only in an active window, hence the wait before the key.
        // Alt+E matches the & in "&Excelbe" and gives 3; the retrying compare lets events run
        // until the result arrives.
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.focusWidget(), Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(d.retval(), Value(3));
    }

    void calendar_pages_come_from_the_calendar()
    {
        services::working_calendar cal;
        QMainWindow window;
        ui::create_toolbar(window);
        window.show();
        QVERIFY(ui::tbar()->isVisible());
        {
            // The block ends the form's life before the toolbar is checked again. Inside it the
            // toolbar is hidden and disabled from construction on, even before show(). The date's
            // year takes the middle tab: 2025 gives 2024, 2025 and 2026.
            ui::NAPTAR form(cal, QDate(2025, 4, 17));
            QCOMPARE(form.windowTitle(), QStringLiteral("Naptár"));
            QCOMPARE(form.pages()->count(), 3);
            QCOMPARE(form.pages()->tabText(0), QStringLiteral("2024"));
            QCOMPARE(form.pages()->tabText(1), QStringLiteral("2025"));
            QCOMPARE(form.pages()->tabText(2), QStringLiteral("2026"));
            QCOMPARE(form.pages()->currentIndex(), 1);
            QCOMPARE(form.close_button()->text(), QStringLiteral("Bezárá&s"));
            QVERIFY(!ui::tbar()->buttons_enabled());
            QVERIFY(!ui::tbar()->cmdNyilvantartas()->isEnabled());
            QVERIFY(!ui::tbar()->isVisible());
            auto *text = form.pages()->widget(1)->findChild<QPlainTextEdit *>();
            QVERIFY(text);
            QVERIFY(text->toPlainText().contains(QStringLiteral("április 18. (péntek): Nagypéntek")));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(!form.grab().isNull());
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
        QVERIFY(ui::tbar()->buttons_enabled());
        QVERIFY(ui::tbar()->cmdNyilvantartas()->isEnabled());
        QVERIFY(ui::tbar()->isVisible());
        // calendar_without_a_toolbar_opens_and_closes relies on tbar() being null again.
        ui::dispose_toolbar();
    }

    void calendar_lists_holidays_and_moved_days()
    {
        services::working_calendar cal;
        const QString y2012 = ui::NAPTAR::days_off_text(cal, 2012);
        const QStringList lines = y2012.split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("Munkaszüneti napok:"));
        QVERIFY(lines.contains(QStringLiteral("március 15. (csütörtök): Nemzeti ünnep (1848-as forradalom)")));
        QVERIFY(lines.contains(QStringLiteral("április 9. (hétfő): Húsvéthétfő")));
        QVERIFY(!y2012.contains(QStringLiteral("Nagypéntek")));
        const qsizetype moved = lines.indexOf(QStringLiteral("Áthelyezett munkanapok:"));
        QVERIFY(moved > 0);
        // Counts the lines after the heading. The swap checked below takes two of them, the
        // Saturday worked and the Friday off, each naming the other date.
        QCOMPARE(lines.size() - moved - 1, 10);
        QVERIFY(lines.contains(QStringLiteral("2012.03.24. szombat: munkanap (március 16. helyett)")));
        QVERIFY(lines.contains(QStringLiteral("2012.03.16. péntek: pihenőnap (ledolgozva március 24-én)")));

        const QStringList y2013 = ui::NAPTAR::days_off_text(cal, 2013).split(u'\n');
        // A trailing newline would make the last piece empty, so this also pins that the text ends
        // without one.
        QCOMPARE(y2013.last(), QStringLiteral("nincs"));
    }

    void calendar_without_a_toolbar_opens_and_closes()
    {
        QVERIFY(!ui::tbar());
        services::working_calendar cal;
        ui::NAPTAR form(cal, QDate(2012, 1, 1));
        form.show();
        QTest::mouseClick(form.close_button(), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.pages()->tabText(form.pages()->currentIndex()), QStringLiteral("2012"));
    }
};

QTEST_MAIN(test_dialogs)
#include "test_dialogs.moc"
