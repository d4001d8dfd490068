/*
 * Checks the lookup that answers a typed waybill number with the text of its cash-on-delivery
 * trail, first on the rules object alone and then in the window with real key events. The tests
 * share one database, started before the first test and reset after the last, and insert their own
 * shipments through a fixture. The failing query uses a database of its own instead. Each test
 * ends by checking that the session has no cursor alias left open.
 */
#include "register_fixture.h"
#include "support/scripted_messages.h"
#include "waybills/utanvet_kereses.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using core::Value;
using register_test::at;
using register_test::fixture;
using waybills::utanvet_kereses_rules;

class test_utanvet_kereses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { register_test::start_database(); }
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // The three dot-padded lines, each ended by a carriage return; the number
    // is used as typed, so a package identifier is unknown.
    void the_trail_of_a_number_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Each label is padded with dots to 16 characters so that the values line up: Beszedve has
        // 8 letters and 8 dots, Visszaküldve 12 and 4, Átvéve 6 and 10.
        QTest::newRow("collected only") << "ABC"
                                        << "Beszedve........2024.03.05 14:30\rVisszaküldve....nincs adat\rÁtvéve..........nincs adat\r";
        QTest::newRow("no cash on delivery") << "NOCOD"
                                             << "Beszedve........nincs adat\rVisszaküldve....nincs adat\rÁtvéve..........nincs adat\r";
        QTest::newRow("the whole trail") << "ALL"
                                         << "Beszedve........2024.03.04 09:00\rVisszaküldve....2024.03.05 10:00\rÁtvéve..........2024.03.06 11:15\r";
        QTest::newRow("package identifier") << "ABC_1" << "Ismeretlen fuvarlevélszám!";
        // As a pattern AB% would match the shipment ABC, so the unknown-number answer shows that
        // the text is compared literally.
        QTest::newRow("a pattern is no pattern") << "AB%" << "Ismeretlen fuvarlevélszám!";
        QTest::newRow("unknown number") << "XYZ" << "Ismeretlen fuvarlevélszám!";
        // 21 letters are one more than the column takes, and the answer quotes both numbers.
        QTest::newRow("longer than the column") << QString(21, u'A')
                                                << "A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!";
    }
    void the_trail_of_a_number()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        fixture f;
        // All three shipments exist for every data row, so the unknown numbers are looked up in a
        // filled table. The arguments of at are day, hour and minute, here 2024.03.05 14:30.
        f.shipment("ABC", {{"pay_at_delivery_colletion_date", Value(at(5, 14, 30))}});
        f.shipment("NOCOD");
        // Three different dates, one for each line of the answer in the same order, so two swapped
        // columns would show.
        f.shipment("ALL", {{"pay_at_delivery_colletion_date", Value(at(4, 9))},
                           {"pay_at_delivery_money_tranfer_date", Value(at(5, 10))},
                           {"pay_at_delivery_money_acception_date", Value(core::wall_clock(QDate(2024, 3, 6), QTime(11, 15)))}});
        test::scripted_messages msgs;
        utanvet_kereses_rules r(f.a.ca);
        QCOMPARE(r.kereses(typed), expected);
        // An unknown or overlong number is told by the returned text alone, without a message box.
        QVERIFY(msgs.boxes.empty());
        QVERIFY(f.a.session.aliases().empty());
    }

    // A failed query says so in the result box, after the facade's box, and the form stays usable.
    void a_failed_query()
    {
        PAKRO_NEED_DATABASE();
        // No schema or shipment is set up here, and the lookup's query fails on it.
        test::test_database db;
        register_test::workstation a(db.connect());
        test::scripted_messages msgs;
        utanvet_kereses_rules r(a.ca);
        QCOMPARE(r.kereses(QStringLiteral("ABC")), QStringLiteral("Hiba a lekérdezés végrehajtása során!"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("sql_query_to_cursor HIBA"));
        QVERIFY(a.session.aliases().empty());
    }

    // On screen: the number typed, Enter searches, Esc closes.
    void the_form()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("ABC", {{"pay_at_delivery_colletion_date", Value(at(5, 14, 30))}});
        waybills::utanvet_kereses form(f.a.ca);
        QCOMPARE(form.windowTitle(), QStringLiteral("Utánvét keresés"));
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.txtFuvarlevelszam->toolTip(),
                 QStringLiteral("Minden egyéb szűréstől független keresés. Entert kell a keresés indításához nyomni."));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        form.txtFuvarlevelszam->setFocus();
        QTest::keyClicks(form.txtFuvarlevelszam, "ABC");
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        // The text box gives the carriage returns back as line feeds, and the one after the last
        // line is gone.
        QCOMPARE(form.edtEredmeny->toPlainText(),
                 QStringLiteral("Beszedve........2024.03.05 14:30\nVisszaküldve....nincs adat\nÁtvéve..........nincs adat"));
        QVERIFY(form.isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(f.a.session.aliases().empty());
    }
};

QTEST_MAIN(test_utanvet_kereses)
#include "test_utanvet_kereses.moc"
