/*
 * Checks how the report window opens for different users and how it reacts to keys, courier
 * selection and the customer chooser. Each test creates a centre first and then a window on its
 * ca, so the window is destroyed before the fixture it uses. Actions go through real widgets, and
 * results are read from the widgets, from rules() and from the messages collected by the fixture.
 * User rights and the toolbar are global, so the tests that touch them must mind the order of
 * setup and cleanup.
 */
#include "reporting/report_centre_fixture.h"
#include "reporting/riportok.h"
#include "ui/toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace report_centre_test;

class test_riportok_form : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Unlike initTestCase, this runs before each test function, so the database requirement is
    // checked anew every time.
    void init() { PAKRO_NEED_DATABASE(); }

    void opening_for_an_office_user()
    {
        centre f;
        reporting::riportok w(*f.ca);
        QCOMPARE(w.windowTitle(), QStringLiteral("Riportok"));
        QCOMPARE(w.ReggeliDate->date(), f.day);
        QCOMPARE(w.DeliDate->date(), f.day.addDays(-1));
        QCOMPARE(w.DeliveryDate->date(), f.day);
        // The unbilled period opens as the 90 days up to the fixture's day, while the other dates
        // here start on that day or the day before.
        QCOMPARE(w.SzamlazatlanDatumTol->date(), f.day.addDays(-90));
        QCOMPARE(w.SzamlazatlanDatumIg->date(), f.day);
        QCOMPARE(w.AktualisUVDatumTol->date(), f.day);
        QVERIFY(w.chkEV->isChecked());
        QCOMPARE(w.cbCourier->count(), 2);
        // Index -1 means that two couriers are listed but none is preselected.
        QCOMPARE(w.cbCourier->currentIndex(), -1);
        QCOMPARE(w.cbDeliveryCourier->count(), 2);
        QVERIFY(w.cmdKintlevosegiExcelbe->isEnabled());
        QVERIFY(w.pageframe->isTabEnabled(0));
        QCOMPARE(w.findChild<QGroupBox *>()->title().left(2), QStringLiteral("  "));
        // The delivery list takes the chosen courier.
        w.cbCourier->setCurrentIndex(1);
        // Selecting a row must pass on the courier's id, 8, and not the list index, 1.
        QCOMPARE(w.rules().courierid, 8);
    }

    void a_depot_user_gets_the_settlement_box_alone()
    {
        centre f;
        services::globals().alk_jog = 1;
        services::globals().alk_depo = QStringLiteral("BP");
        reporting::riportok w(*f.ca);
        // The depot is cleared right after construction, before any check, because a failing check
        // returns from the test and would leave the global set. It also shows that the
        // restrictions below are settled while the window is being constructed.
        services::globals().alk_depo.reset();
        w.show();
        // Pages 0 and 2 are closed to this user, so the window has to open on page 1.
        QCOMPARE(w.pageframe->currentIndex(), 1);
        QVERIFY(!w.pageframe->isTabEnabled(0));
        QVERIFY(!w.pageframe->isTabEnabled(2));
        // The element type is spelled out because the members are pointers to different widget
        // classes and no common type could be deduced. isEnabled() also takes disabled parents
        // into account, so it gives the effective state.
        for (QWidget *c : std::initializer_list<QWidget *>{w.ReceiverDateFrom, w.ReceiverDateUntil, w.cbDeliveryCourier,
                                                           w.cmdElszamolasRiportExcel, w.cmdElszamolasRiportNyomtatas, w.cmdRendben})
            QVERIFY(c->isEnabled());
        for (QWidget *c : std::initializer_list<QWidget *>{w.SzamlazatlanDatumTol, w.cmdRiport_szamlazasi_tetelek_Exportalas,
                                                           w.cmdCimzettFizetExportalas, w.cmdKintlevosegiExcelbe, w.cmdKintlevosegiUgyfel,
                                                           w.UtanvetBelsoListaDatum, w.cmdUtanvetKezelesExportalas, w.cmdAktualisUV})
            QVERIFY(!c->isEnabled());
        // The office user sees two couriers in this list; with depot BP only one remains.
        QCOMPARE(w.cbDeliveryCourier->count(), 1);
        QCOMPARE(w.cbDeliveryCourier->itemText(0), QStringLiteral("Kiss Péter"));
    }

    // Enter moves on without pressing; Esc closes, and the toolbar comes back.
    void keys_in_the_date_pickers()
    {
        centre f;
        QMainWindow main;
        // The toolbar must exist before the window, whose opening disables its buttons.
        ui::create_toolbar(main);
        {
            // The inner block destroys the window before its parent main and before the toolbar is
            // disposed of.
            reporting::riportok w(*f.ca, &main);
            QVERIFY(!ui::tbar()->buttons_enabled());
            w.show();
            // hasFocus() is true only in an active window, so the test waits for exposure and
            // activates the window before sending keys.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.activateWindow();
            w.fromdate_k->setFocus();
            QTest::keyClick(w.fromdate_k, Qt::Key_Return);
            QVERIFY(w.untildate_k->hasFocus());
            QTest::keyClick(w.untildate_k, Qt::Key_Return);
            QVERIFY(w.cmdKezbesitesekExcel->hasFocus());
            QVERIFY(f.messages.boxes.empty());  // the button did not run
            QCOMPARE(f.shell.asked, 0);
            w.DeliveryDate->setFocus();
            // Key_Enter is the keypad key and Key_Return the main one; both must move the focus
            // on.
            QTest::keyClick(w.DeliveryDate, Qt::Key_Enter);
            QVERIFY(w.cbCourier->hasFocus());
            QVERIFY(w.isVisible());
            QTest::keyClick(w.ReggeliDate, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
            // The window object still exists here, so it is closing, not destruction, that enables
            // the toolbar again.
            QVERIFY(ui::tbar()->buttons_enabled());
            QVERIFY(!f.session.find(QStringLiteral("cCourier")));
        }
        ui::dispose_toolbar();
    }

    void customer_choice_through_the_chooser()
    {
        centre f;
        reporting::riportok w(*f.ca);
        int answer = f.alfa;
        // The answer is captured by reference, so changing the variable changes what the next
        // click receives.
        w.customer_chooser = [&] { return answer; };
        QTest::mouseClick(w.cmdUgyfelValasztas, Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(w.rules().customerid, int(f.alfa));
        // A chooser result of -1 clears the earlier choice: the name is emptied and the id goes
        // back to 0.
        answer = -1;
        QTest::mouseClick(w.cmdUgyfelValasztas, Qt::LeftButton);
        QVERIFY(w.txtName->text().isEmpty());
        QCOMPARE(w.rules().customerid, 0);
        QVERIFY(f.left_open().isEmpty());
    }

    void settlement_without_a_courier()
    {
        centre f;
        reporting::riportok w(*f.ca);
        QTest::mouseClick(w.cmdElszamolasRiportExcel, Qt::LeftButton);
        QCOMPARE(f.texts(), QStringList{QStringLiteral("Először jelöld ki a futárt a listából!")});
        // Earlier messages are dropped so that texts() holds only those of the second click.
        f.messages.clear();
        w.cbDeliveryCourier->setCurrentIndex(0);
        QTest::mouseClick(w.cmdElszamolasRiportExcel, Qt::LeftButton);
        // With a courier chosen the first check passes, and the message now comes from a query
        // that found no rows.
        QCOMPARE(f.texts(), QStringList{QStringLiteral("A lekérdezésnek egy rekord sem felelt meg!")});
    }
};

QTEST_MAIN(test_riportok_form)
#include "test_riportok_form.moc"
