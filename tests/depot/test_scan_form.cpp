#include "depot/scan.h"
#include "station_fixture.h"
#include "support/scripted_messages.h"
#include "ui/combo_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using core::Value;
using depot_test::station_fixture;

namespace {

// Keys as a scanner sends them, each delivered to whatever has the focus when
// its turn comes (the window system queues them all at once).
void burst(const QString &keys)
{
    for (const QChar ch : keys) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        if (ch == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, ch.toLatin1());
    }
}

QStringList lines_of(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

} // namespace

class test_scan_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { depot_test::make_shared_database(); }
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    void the_station_form()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        for (const char *number : {"K7", "K8"})
            f.add_pickup(QString::fromLatin1(number), {{QStringLiteral("consignee_id"), Value(f.consignee)},
                                                       {QStringLiteral("shipment_type_id"), Value(2)}});
        f.add_pickup(QStringLiteral("R1"), {{QStringLiteral("shipment_type_id"), Value(3)}});
        f.add_pickup(QStringLiteral("W1"), {{QStringLiteral("receiver"), Value(QStringLiteral("Kiss Anna"))}});

        depot::scan form(f.ws.ca);
        form.arrival().set_hooks(&f.ws.hooks);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Csomag érkeztetés és futárnak átadás (SQL)"));
        QCOMPARE(QApplication::focusWidget(), form.txtCsomagErkeztetes);
        for (QDateEdit *d : {form.DeliDate, form.DepoDate, form.RaktDate}) {
            QCOMPARE(d->date(), QDate(2024, 3, 6));
            QCOMPARE(d->minimumDate(), QDate(2023, 3, 6));
        }
        QCOMPARE(form.Mytimer1->interval(), 10000);
        QVERIFY(form.Mytimer1->isActive());
        QVERIFY(!form.cmdErkeztetes->isEnabled());
        QVERIFY(form.chkFutarnakAtadassal->isChecked());
        // no settings record on this workstation: the scale cannot be started, its defaults show
        QVERIFY(!form.cmdOpenPort->isEnabled());
        QVERIFY(!form.cmdClosePort->isEnabled());
        QCOMPARE(form.Port->value(), 3);
        QVERIFY(form.optAD4406->isChecked());
        QCOMPARE(form.cbCourier->count(), 3);
        QCOMPARE(form.cbCourier2->count(), 3);
        // a courier chosen in a list is the panel's courier, its row the cursor's current one
        form.cbCourier->setFocus();
        QTest::keyClick(form.cbCourier, Qt::Key_Down);
        QCOMPARE(form.rules().courierid.to_int(), 15);
        QCOMPARE(f.ws.session.find(QStringLiteral("cCourier"))->get(QStringLiteral("courier_id")).to_int(), 15);
        form.cbCourier2->setFocus();
        QTest::keyClick(form.cbCourier2, Qt::Key_Down);
        QTest::keyClick(form.cbCourier2, Qt::Key_Down);
        QCOMPARE(form.rules().courierid2.to_int(), 30);
        QCOMPARE(form.rules().courierid.to_int(), 15);
        form.txtCsomagErkeztetes->setFocus();

        // Two parcels in one burst: the second's keys reach "Mentés" first and
        // are all kept, in order.
        burst(QStringLiteral("K7\rK8\r"));
        const QStringList log = lines_of(form.lstNaplo3);
        const qsizetype k7 = log.indexOf(QStringLiteral("Fuvarlevélszám: K7"));
        const qsizetype k8 = log.indexOf(QStringLiteral("Fuvarlevélszám: K8"));
        QVERIFY(k7 >= 0 && k8 > k7);
        QCOMPARE(form.lstNaplo3->currentRow(), form.lstNaplo3->count() - 1);
        QCOMPARE(form.txtCsomagErkeztetes->text(), QStringLiteral("K8"));
        QCOMPARE(form.lblSzamlalo->text(), QStringLiteral("2"));
        QCOMPARE(QApplication::focusWidget(), form.cmdErkeztetes);
        QVERIFY(form.cmdErkeztetes->isEnabled());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(arrival_scan) FROM pickup")), 0);

        // the next Enter saves the current parcel, and the scan box waits for the next one
        burst(QStringLiteral("\r"));
        QVERIFY(lines_of(form.lstNaplo3).contains(QStringLiteral("CSÉ: K8: OK")));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(arrival_scan) FROM pickup WHERE tracking_number = 'K8'")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(arrival_scan) FROM pickup")), 1);
        QCOMPARE(QApplication::focusWidget(), form.txtCsomagErkeztetes);
        QCOMPARE(form.txtCsomagErkeztetes->text(), QString());
        QVERIFY(!form.cmdErkeztetes->isEnabled());
        burst(QStringLiteral("K7\r"));

        // a refused parcel stays in the box, and the next scan replaces it
        burst(QStringLiteral("W1\rK8\r"));
        QCOMPARE(lines_of(form.lstNaplo3).last(), QStringLiteral("FÁ: K8: OK - 12"));
        QVERIFY(lines_of(form.lstNaplo3).contains(QStringLiteral("Visszaírt küldemény nem módosítható!!!")));
        QCOMPARE(form.txtCsomagErkeztetes->text(), QStringLiteral("K8"));

        // any other key in the scan box holds "Mentés" back until the next Enter
        form.txtCsomagErkeztetes->setFocus();
        QTest::keyClick(form.txtCsomagErkeztetes, Qt::Key_Left);
        QVERIFY(!form.cmdErkeztetes->isEnabled());
        QTest::mouseClick(form.lblSzamlalo, Qt::LeftButton);
        QCOMPARE(form.lblSzamlalo->text(), QStringLiteral("0"));

        // a pallet: the pallet options show, Enter on EUR goes on to the length
        form.txtCsomagErkeztetes->clear();
        QTest::keyClicks(form.txtCsomagErkeztetes, "R1");
        QTest::keyClick(form.txtCsomagErkeztetes, Qt::Key_Return);
        QVERIFY(form.optRaklapos->isChecked());
        QVERIFY(form.ogRaklapTipus->isVisible());
        QCOMPARE(QApplication::focusWidget(), form.optEUR);
        QTest::keyClick(form.optEUR, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.X);
        QTest::keyClicks(form.X, "10");
        QCOMPARE(form.arrival().x, 10);

        // Esc in a date picker closes the window, with every cursor of the station
        form.DepoDate->setFocus();
        QTest::keyClick(form.DepoDate, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        for (const char *alias : {"cCourier", "cCourier2", "tmpFutarok", "cPickup"})
            QVERIFY2(!f.ws.session.used(QString::fromLatin1(alias)), alias);
    }
};

QTEST_MAIN(test_scan_form)
#include "test_scan_form.moc"
