#include "depot/visszairas.h"
#include "write_back_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

using namespace write_back_test;
using core::Value;

class test_visszairas_form : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { PAKRO_NEED_DATABASE(); }

    void a_delivery_saved_through_the_form()
    {
        write_back_day d;
        test::scripted_messages m;
        depot::visszairas form(*d.ca);
        QVERIFY(form.opened());
        form.show();
        QCOMPARE(form.cbCourier->count(), 2);
        form.delidate->setDate(d.list_day);
        const int kiss = form.cbCourier->findText(QStringLiteral("Kiss Péter"));
        form.cbCourier->setCurrentIndex(kiss);
        Q_EMIT form.cbCourier->activated(kiss);
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C501"));

        form.txtReceiver->setFocus();
        QTest::keyClicks(form.txtReceiver, QStringLiteral("T"));
        QTest::sendKeyEvent(QTest::Click, form.txtReceiver, Qt::Key_unknown, QString::fromUtf8("ó"), Qt::NoModifier);
        QTest::keyClicks(form.txtReceiver, QStringLiteral("th Anna"));
        QTest::mouseClick(form.cmdMaiDatum, Qt::LeftButton);
        QCOMPARE(form.txtReceiptdate->text(), QStringLiteral("2024.03.05 12:00:00"));
        QCOMPARE(form.txtReceiptdate->cursorPosition(), 8);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);

        QCOMPARE(texts(m), QStringList());
        QCOMPARE(d.column(d.c501, "receiver").to_text(), QStringLiteral("Tóth Anna"));
        QCOMPARE(d.column(d.c501, "receiver_date").as_datetime(), at(5, 12));
        QCOMPARE(d.events(d.c501), QStringList{QStringLiteral("12")});
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("A C501 fuvarlevél visszaírása sikeresen megtörtént."));
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C502"));
        QCOMPARE(form.focusWidget(), form.txtFuvarlevelszam);
    }

    void a_final_return_chosen_from_the_code_list()
    {
        write_back_day d;
        test::scripted_messages m;
        m.script(platform::messages::answer::yes);
        depot::visszairas form(*d.ca);
        form.show();
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("C501_1"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C501"));
        form.chkVV->click();
        QVERIFY(!form.chkEV->isEnabled());
        QCOMPARE(form.lstKivetelVV->topLevelItemCount(), 1);
        form.lstKivetelVV->setCurrentItem(form.lstKivetelVV->topLevelItem(0));
        QTest::keyClick(form.lstKivetelVV, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.cmdMentes);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);
        QCOMPARE(texts(m), QStringList{QStringLiteral("A küldemény utánvétes! Biztos, hogy VV-s a küldemény?")});
        QCOMPARE(d.events(d.c501), (QStringList{QStringLiteral("28"), QStringLiteral("12")}));
        QVERIFY(!form.chkVV->isChecked());
        QVERIFY(form.chkEV->isEnabled());
        QCOMPARE(form.lstKivetelVV->topLevelItemCount(), 0);
        QVERIFY(form.txtFuvarlevelszam->text().isEmpty());
    }
};

QTEST_MAIN(test_visszairas_form)
#include "test_visszairas_form.moc"
