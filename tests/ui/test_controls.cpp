#include "core/data_session.h"
#include "ui/controls/mycontrols.h"
#include "ui/controls/pickup_controls.h"

#include <QDialog>
#include <QMenu>
#include <QTest>

using core::Value;

class test_controls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeholders()
    {
        QCOMPARE(ui::mycheckbox().text(), QStringLiteral("Check1"));
        QCOMPARE(ui::mycommandbutton().text(), QStringLiteral("Command1"));
        QCOMPARE(ui::mylabel().text(), QStringLiteral("Label1"));
        ui::myoptiongroup options;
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
        QCOMPARE(image.picture_rect(), QRect(0, 25, 100, 50));
        image.resize(300, 60);
        QCOMPARE(image.picture_rect(), QRect(90, 0, 120, 60));
    }

    void text_box_shows_null_as_blank()
    {
        ui::mytextbox box;
        box.set_value(Value());
        QCOMPARE(box.text(), QString());
        QVERIFY(box.value().is_null());
        box.set_value(Value(core::Decimal(1250, 2)));
        QCOMPARE(box.text(), QStringLiteral("12,50"));
        box.setText(QStringLiteral("x"));
        QCOMPARE(box.value(), Value(QStringLiteral("x")));
    }

    void text_box_menu_entries()
    {
        ui::mytextbox box;
        box.setText(QStringLiteral("alma körte"));
        std::unique_ptr<QMenu> menu(box.build_context_menu());
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + u'|' + a->shortcut().toString());
        QCOMPARE(entries, QStringList({"Visszavonás|Ctrl+Z", "-", "Kivágás|Ctrl+X", "Másolás|Ctrl+C", "Beillesztés|Ctrl+V",
                                       "Törlés|", "-", "Minden kijelölése|Ctrl+A"}));
        QVERIFY(!menu->actions()[2]->icon().isNull());
        QVERIFY(!menu->actions()[3]->icon().isNull());
        QVERIFY(!menu->actions()[4]->icon().isNull());
    }

    void text_box_menu_commands()
    {
        ui::mytextbox box;
        box.show();
        box.setText(QStringLiteral("alma"));
        auto run = [&box](const QString &entry) {
            std::unique_ptr<QMenu> menu(box.build_context_menu());
            for (QAction *a : menu->actions())
                if (a->text() == entry) {
                    QVERIFY2(a->isEnabled(), qPrintable(entry));
                    a->trigger();
                }
        };
        run(QStringLiteral("Minden kijelölése"));
        QCOMPARE(box.selectedText(), QStringLiteral("alma"));
        run(QStringLiteral("Törlés"));
        QCOMPARE(box.text(), QString());
        run(QStringLiteral("Visszavonás"));
        QCOMPARE(box.text(), QStringLiteral("alma"));
        box.setSelection(0, 2);
        run(QStringLiteral("Kivágás"));
        QCOMPARE(box.text(), QStringLiteral("ma"));
        box.setCursorPosition(2);
        run(QStringLiteral("Beillesztés"));
        QCOMPARE(box.text(), QStringLiteral("maal"));
    }

    void pickup_hours_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("until");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("8 to 10") << 8 << 10
                                 << QStringList({"08:00", "08:15", "08:30", "08:45", "09:00", "09:15", "09:30", "09:45", "10:00",
                                                 "10:15", "10:30", "10:45"});
        QTest::newRow("one hour") << 17 << 17 << QStringList({"17:00", "17:15", "17:30", "17:45"});
        QTest::newRow("reversed") << 10 << 8 << QStringList();
    }
    void pickup_hours()
    {
        QFETCH(int, from);
        QFETCH(int, until);
        QFETCH(QStringList, items);
        core::DataSession session;
        core::Cursor &ini = session.create(QStringLiteral("ini"), core::Schema::parse("pickupfrom I, pickupuntil I"));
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
        ui::cbmultipickuphours box(session);
        QCOMPARE(box.count(), 0);
    }

    void pickup_date_writes_the_work_row()
    {
        core::DataSession session;
        core::Cursor &c = session.create(QStringLiteral("tmppickups"), core::Schema::parse("id I, pickupdate D"));
        c.append({Value(1), Value()});
        c.append({Value(2), Value()});
        c.go_top();
        QDialog form;
        auto *picker = new ui::pickupdateclass(session, &form);
        form.show();
        picker->setDate(QDate(2025, 4, 22));
        QCOMPARE(c.value(0, 1), Value(QDate(2025, 4, 22)));
        QVERIFY(c.value(1, 1).is_null());
        c.skip();
        picker->setDate(QDate(2025, 4, 23));
        QCOMPARE(c.value(1, 1), Value(QDate(2025, 4, 23)));
        QCOMPARE(c.value(0, 1), Value(QDate(2025, 4, 22)));

        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(test_controls)
#include "test_controls.moc"
