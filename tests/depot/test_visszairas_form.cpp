/*
 * Drives the depot::visszairas window with simulated typing, clicks and focus changes, then
 * compares both the widgets and the database. write_back_day supplies the shipments and the
 * catables the form is built on, and scripted_messages answers the questions and records the
 * texts. Where the focus lands is part of the expected result, since the form has to be workable
 * by keyboard alone. It is read through the form's focusWidget(), which names the focused child
 * even when the window is not active.
 */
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
        // The day is set before the courier, so that the choice finds the dispatches of the 5th.
        form.delidate->setDate(d.list_day);
        const int kiss = form.cbCourier->findText(QStringLiteral("Kiss Péter"));
        form.cbCourier->setCurrentIndex(kiss);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        Q_EMIT form.cbCourier->activated(kiss);
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C501"));

        form.txtReceiver->setFocus();
        QTest::keyClicks(form.txtReceiver, QStringLiteral("T"));
        // The accented letter goes in as an event that carries its text without a key code;
        // keyClicks types the plain letters around it.
        QTest::sendKeyEvent(QTest::Click, form.txtReceiver, Qt::Key_unknown, QString::fromUtf8("ó"), Qt::NoModifier);
        QTest::keyClicks(form.txtReceiver, QStringLiteral("th Anna"));
        QTest::mouseClick(form.cmdMaiDatum, Qt::LeftButton);
        QCOMPARE(form.txtReceiptdate->text(), QStringLiteral("2024.03.05 12:00:00"));
        // The cursor stands in front of the day: the year and month with their dots, 2024.03.,
        // take eight characters.
        QCOMPARE(form.txtReceiptdate->cursorPosition(), 8);
        QTest::mouseClick(form.cmdMentes, Qt::LeftButton);

        QCOMPARE(texts(m), QStringList());
        QCOMPARE(d.column(d.c501, "receiver").to_text(), QStringLiteral("Tóth Anna"));
        QCOMPARE(d.column(d.c501, "receiver_date").as_datetime(), at(5, 12));
        QCOMPARE(d.events(d.c501), QStringList{QStringLiteral("12")});
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("A C501 fuvarlevél visszaírása sikeresen megtörtént."));
        // The stored shipment gives way to the next one on the courier's list, and the focus
        // returns to the number box.
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C502"));
        QCOMPARE(form.focusWidget(), form.txtFuvarlevelszam);
    }

    // The final return by way of the code list: Return in the list takes the current code and
    // moves on to the save button. The scripted yes answers the COD question that the save then
    // asks.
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
        // The two kinds of return exclude each other: ÉV is disabled while VV is ticked and free
        // again after the save.
        QVERIFY(!form.chkEV->isEnabled());
        // The fixture has two codes, ZA and VI, but just VI carries the VV flag.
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
        // No courier was chosen here, and the box is left empty, where the first test moved on to
        // C502.
        QVERIFY(form.txtFuvarlevelszam->text().isEmpty());
    }

    // At the depot's desk: a number and Enter, the receiver, then Enter on the
    // focused "Mentés" (the buttons are no dialog defaults, so Enter in a box
    // presses none of them).
    void the_keys_alone_write_a_delivery_back()
    {
        write_back_day d;
        test::scripted_messages m;
        depot::visszairas form(*d.ca);
        form.show();
        // A scanned parcel of a number longer than the column stays whole in
        // the box and is refused there, with the focus kept for the next scan.
        form.txtFuvarlevelszam->setFocus();
        const QString scanned = QString(21, u'C') + QStringLiteral("_2");
        QTest::keyClicks(form.txtFuvarlevelszam, scanned);
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(texts(m), QStringList{QStringLiteral("A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!")});
        QCOMPARE(form.txtFuvarlevelszam->text(), scanned);
        QCOMPARE(form.focusWidget(), form.txtFuvarlevelszam);
        // Drops the refusal just checked, so that the empty list expected after the save speaks
        // for the steps from here on.
        m.boxes.clear();
        // The refused scan is still in the box; with it selected, the typing replaces it instead
        // of adding to it.
        form.txtFuvarlevelszam->selectAll();
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("C502"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.txtReceiver);
        // The keys go to whichever box has the focus, as they would at the desk. The two checks
        // that follow show that the name landed in the receiver box and left the number alone.
        QTest::keyClicks(form.focusWidget(), QStringLiteral("Nagy Ede"));
        QCOMPARE(form.txtFuvarlevelszam->text(), QStringLiteral("C502"));
        QCOMPARE(form.txtReceiver->text(), QStringLiteral("Nagy Ede"));
        QTest::keyClick(form.txtReceiver, Qt::Key_Return);
        // Enter in the receiver box must not save, so there is no event yet.
        QVERIFY(d.events(d.c502).isEmpty());

        form.cmdMentes->setFocus();
        QTest::keyClick(form.focusWidget(), Qt::Key_Return);
        QCOMPARE(texts(m), QStringList());
        QCOMPARE(d.column(d.c502, "receiver").to_text(), QStringLiteral("Nagy Ede"));
        QCOMPARE(d.events(d.c502), QStringList{QStringLiteral("12")});
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("A C502 fuvarlevél visszaírása sikeresen megtörtént."));
        QCOMPARE(form.focusWidget(), form.txtFuvarlevelszam);

        // an unknown number keeps the focus in the number box
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("X999"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.txtFuvarlevelszam);
    }

    // A final return by keyboard from start to end: Space ticks VV and takes the focus to the code
    // list, Down makes a code current, Return leads on to the save button.
    void enter_on_mentes_after_the_code_list_saves()
    {
        write_back_day d;
        test::scripted_messages m;
        m.script(platform::messages::answer::yes);
        depot::visszairas form(*d.ca);
        form.show();
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("C501"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QTest::keyClick(form.chkVV, Qt::Key_Space);
        QVERIFY(form.chkVV->isChecked());
        QCOMPARE(form.focusWidget(), form.lstKivetelVV);
        QTest::keyClick(form.lstKivetelVV, Qt::Key_Down);
        QVERIFY(form.lstKivetelVV->currentItem());
        QTest::keyClick(form.lstKivetelVV, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.cmdMentes);
        // Qt has a key of its own for Enter on the keypad, Key_Enter beside Key_Return, and the
        // button has to take it too.
        QTest::keyClick(form.cmdMentes, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(texts(m), QStringList{QStringLiteral("A küldemény utánvétes! Biztos, hogy VV-s a küldemény?")});
        QCOMPARE(d.events(d.c501), (QStringList{QStringLiteral("28"), QStringLiteral("12")}));
    }

    void the_moment_boxes_show_their_whole_text()
    {
        write_back_day d;
        test::scripted_messages m;
        depot::visszairas form(*d.ca);
        // A small window squeezes the layout, which is when a box might cut its text.
        form.resize(400, 300);
        form.show();
        // The widths mean something once the window has been laid out and shown, so the test waits
        // for that.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, QStringLiteral("C501"));
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        const QString moment = form.txtReceiptdate->text();
        QCOMPARE(moment.size(), 19);
        // delidate is measured against the first 10 characters, the bare date 2024.03.05, and the
        // two moment boxes against the full 19. The replacement box is measured with the receipt's
        // text, whatever it holds itself.
        for (QWidget *box : std::initializer_list<QWidget *>{form.txtReceiptdate, form.txtCserecsomagAtveltelDatuma, form.delidate})
            QVERIFY2(box->width() > box->fontMetrics().horizontalAdvance(moment.left(box == form.delidate ? 10 : 19)),
                     qPrintable(box->objectName()));
    }
};

QTEST_MAIN(test_visszairas_form)
#include "test_visszairas_form.moc"
