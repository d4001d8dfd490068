#include "depot/scan.h"
#include "depot/scan_panels.h"
#include "station_fixture.h"
#include "support/scripted_messages.h"
#include "ui/combo_boxes.h"
#include "ui/scan_key_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <memory>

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
        else if (ch == u'\x1b')
            QTest::keyClick(w, Qt::Key_Escape);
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

// A station on the screen with the shipments the burst tests scan: K8 with
// a courier by its postal code, M3 of three parcels, W1 written back; U1 is
// a number the office does not know.
struct burst_station {
    station_fixture f;
    test::scripted_messages msgs;
    std::unique_ptr<depot::scan> form;
    burst_station()
    {
        f.add_pickup(QStringLiteral("K8"), {{QStringLiteral("consignee_id"), Value(f.consignee)},
                                            {QStringLiteral("shipment_type_id"), Value(2)}});
        f.add_pickup(QStringLiteral("M3"), {{QStringLiteral("shipment_packs"), Value(3)}});
        f.add_pickup(QStringLiteral("W1"), {{QStringLiteral("receiver"), Value(QStringLiteral("Kiss Anna"))}});
        form = std::make_unique<depot::scan>(f.ws.ca);
        form->arrival().set_hooks(&f.ws.hooks);
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the station did not become active");
    }
    ~burst_station()
    {
        msgs.while_open = nullptr;
        form.reset();
    }
    // `first` and its Enter, and the scanner's next keys arriving while the
    // box that Enter opens is on the screen.
    void scan_behind_box(const QString &first, const QString &next)
    {
        bool sent = false;
        msgs.while_open = [&sent, next](const test::scripted_messages::shown &) {
            if (!sent) {
                sent = true;
                burst(next);
            }
        };
        burst(first);
        QVERIFY(sent);
        QTRY_VERIFY(!form->key_guard().holding());
        msgs.while_open = nullptr;
    }
};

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
        // the scale's settings named, each box as wide as its longest value
        for (QWidget *box : {static_cast<QWidget *>(form.Port), static_cast<QWidget *>(form.PortParameters),
                             static_cast<QWidget *>(form.RThreshold), static_cast<QWidget *>(form.SThreshold)}) {
            auto *label = form.findChild<QLabel *>(box->objectName() + QStringLiteral("Felirat"));
            QVERIFY2(label && label->buddy() == box && !label->text().isEmpty(), qPrintable(box->objectName()));
        }
        QVERIFY(form.PortParameters->width() > form.PortParameters->fontMetrics().horizontalAdvance(QStringLiteral("115200,n,8,1")));
        QVERIFY(form.txtWeight->font().pointSizeF() > form.txtDarab->font().pointSizeF());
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
        // the first, replaced unsaved, is named in the log
        QCOMPARE(log.indexOf(QStringLiteral("Mentés nélkül elvetve: K7")), k8 - 1);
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

        // Esc in a date picker of an idle panel asks first; on Yes the window
        // closes, with every cursor of the station
        form.DepoDate->setFocus();
        msgs.clear();
        msgs.script(platform::messages::answer::yes);
        QTest::keyClick(form.DepoDate, Qt::Key_Escape);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, depot::scan::close_question);
        QVERIFY(!form.isVisible());
        for (const char *alias : {"cCourier", "cCourier2", "tmpFutarok", "cPickup"})
            QVERIFY2(!f.ws.session.used(QString::fromLatin1(alias)), alias);
    }

    // Two scans as one burst of keys, the first opening a box: the box takes
    // none of the second's keys, and both scans are recorded.
    void two_scans_behind_a_box_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("stored");
        const QString unexpected = QStringLiteral("Váratlan csomag!");
        const QString several = QStringLiteral("A küldemény több csomagból áll, de egy csomagos fuvarlevélszámot adott meg!");
        const QString written_back = QStringLiteral("Visszaírt küldemény nem módosítható!!!");
        const QString k8 = QStringLiteral("SELECT COUNT(*) FROM package k JOIN pickup p ON p.pickup_id = k.pickup_id WHERE p.tracking_number = 'K8' AND ");
        QTest::newRow("arrival, unexpected") << 0 << "U1" << unexpected
                                             << QStringList{"Fuvarlevélszám: U1", "Mentés nélkül elvetve: U1", "Fuvarlevélszám: K8", "FÁ: K8: OK - 12"}
                                             << QString();
        QTest::newRow("arrival, several parcels") << 0 << "M3" << several
                                                  << QStringList{"Fuvarlevélszám: M3", "Mentés nélkül elvetve: M3", "Fuvarlevélszám: K8",
                                                                 "FÁ: K8: OK - 12"}
                                                  << QString();
        QTest::newRow("arrival, written back") << 0 << "W1" << written_back
                                               << QStringList{"Fuvarlevélszám: W1", written_back, "Fuvarlevélszám: K8", "FÁ: K8: OK - 12"}
                                               << QString();
        QTest::newRow("hand-over, unexpected") << 1 << "U1" << unexpected << QStringList{"FÁ: U1: OK", "FÁ: K8: OK"}
                                               << k8 + "k.prepared_for_delivery_courier_id = 15";
        QTest::newRow("hand-over, written back") << 1 << "W1" << written_back << QStringList{written_back, "FÁ: K8: OK"}
                                                 << k8 + "k.prepared_for_delivery_courier_id = 15";
        QTest::newRow("release, unexpected") << 2 << "U1" << unexpected
                                             << QStringList{"Fuvarlevélszám: U1->3", "Váratlan csomag", "Fuvarlevélszám: K8->3", "Sikeresen kiadva."}
                                             << k8 + "k.depot_move_depot_group = '3'";
        QTest::newRow("release, several parcels") << 2 << "M3" << several
                                                  << QStringList{"Több csomagos küldemény egy csomagos fuvarlevélszámmal.",
                                                                 "Fuvarlevélszám: K8->3", "Sikeresen kiadva."}
                                                  << k8 + "k.depot_move_depot_group = '3'";
        QTest::newRow("release, written back") << 2 << "W1" << written_back << QStringList{written_back, "Fuvarlevélszám: K8->3", "Sikeresen kiadva."}
                                               << k8 + "k.depot_move_depot_group = '3'";
        QTest::newRow("stock check, unexpected") << 3 << "U1" << unexpected << QStringList{"U1: OK", "K8: OK"}
                                                 << k8 + "k.warehouse_check IS NOT NULL";
        QTest::newRow("stock check, written back") << 3 << "W1" << written_back << QStringList{written_back, "K8: OK"}
                                                   << k8 + "k.warehouse_check IS NOT NULL";
    }
    void two_scans_behind_a_box()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, panel);
        QFETCH(QString, first);
        QFETCH(QString, box);
        QFETCH(QStringList, lines);
        QFETCH(QString, stored);
        burst_station s;
        depot::scan &form = *s.form;
        depot::scan_panels &p = form.panels();
        QLineEdit *scan_box = std::array<QLineEdit *, 4>{form.txtCsomagErkeztetes, p.txtFutarnakAtadas, p.txtDeponakKiadas,
                                                         p.txtRaktariEllenorzes}[panel];
        QListWidget *log = std::array<QListWidget *, 4>{form.lstNaplo3, form.lstNaplo1, form.lstNaplo2, form.lstNaplo4}[panel];
        if (panel == 1 || panel == 3) {
            QComboBox *list = panel == 1 ? static_cast<QComboBox *>(form.cbCourier) : static_cast<QComboBox *>(form.cbCourier2);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);   // Antal Ödön, 15
        } else if (panel == 2) {
            p.ogDepo->setFocus();
            QTest::keyClick(p.ogDepo, Qt::Key_Down);   // depot 3
            QCOMPARE(p.release.ogDepo, 3);
        }
        // the panel's F-key puts the focus into its scan box
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Qt::Key_F5 + panel));
        QCOMPARE(QApplication::focusWidget(), scan_box);

        s.scan_behind_box(first + u'\r', QStringLiteral("K8\r"));
        QVERIFY(std::any_of(s.msgs.boxes.begin(), s.msgs.boxes.end(), [&](const auto &b) { return b.text == box; }));
        const QStringList got = lines_of(log);
        qsizetype at = 0;
        for (const QString &line : lines) {
            at = got.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" | ") + got.join(QStringLiteral(" / "))));
        }
        if (panel == 0) {
            QCOMPARE(form.lblSzamlalo->text(), QStringLiteral("2"));
            QCOMPARE(QApplication::focusWidget(), form.cmdErkeztetes);
            burst(QStringLiteral("\r"));   // the second parcel saves
            QCOMPARE(s.f.count(QStringLiteral("SELECT COUNT(arrival_scan) FROM pickup WHERE tracking_number = 'K8'")), 1);
        } else {
            QCOMPARE(s.f.count(stored), 1);
            QCOMPARE(scan_box->text(), QString());
        }
        QVERIFY(form.isVisible());
    }

    // Esc drops the scan in progress and keeps the station; on an idle
    // station it asks, and a scan that comes meanwhile keeps the station open.
    void esc_on_the_station()
    {
        PAKRO_NEED_DATABASE();
        burst_station s;
        depot::scan &form = *s.form;
        form.txtCsomagErkeztetes->setFocus();
        burst(QStringLiteral("K8\r"));
        QCOMPARE(QApplication::focusWidget(), form.cmdErkeztetes);
        QVERIFY(form.cmdErkeztetes->isEnabled());
        QTest::keyClick(form.cmdErkeztetes, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QVERIFY(s.msgs.boxes.empty());
        QCOMPARE(QApplication::focusWidget(), form.txtCsomagErkeztetes);
        QCOMPARE(form.txtCsomagErkeztetes->text(), QString());
        QVERIFY(!form.cmdErkeztetes->isEnabled());
        QCOMPARE(lines_of(form.lstNaplo3).last(), QStringLiteral("Mentés nélkül elvetve: K8"));
        QCOMPARE(s.f.count(QStringLiteral("SELECT COUNT(arrival_scan) FROM pickup")), 0);

        // typed, not yet scanned: the same
        QTest::keyClicks(form.txtCsomagErkeztetes, "K7");
        QTest::keyClick(form.txtCsomagErkeztetes, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(form.txtCsomagErkeztetes->text(), QString());
        // and in another panel, its own box only
        form.panels().txtFutarnakAtadas->setFocus();
        QTest::keyClicks(form.panels().txtFutarnakAtadas, "K7");
        QTest::keyClick(form.panels().txtFutarnakAtadas, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(form.panels().txtFutarnakAtadas->text(), QString());
        QCOMPARE(QApplication::focusWidget(), form.panels().txtFutarnakAtadas);
        QVERIFY(s.msgs.boxes.empty());

        // idle: the question; No keeps the station
        QTest::keyClick(form.panels().txtFutarnakAtadas, Qt::Key_Escape);
        QCOMPARE(s.msgs.boxes.size(), size_t(1));
        QCOMPARE(s.msgs.boxes[0].text, depot::scan::close_question);
        QCOMPARE(s.msgs.boxes[0].b, platform::messages::buttons::yes_no);
        QVERIFY(form.isVisible());

        // a scan while the question is open: Yes or not, the station stays and takes it
        form.txtCsomagErkeztetes->setFocus();
        s.msgs.script(platform::messages::answer::yes);
        s.scan_behind_box(QStringLiteral("\x1b"), QStringLiteral("K8\r"));
        QVERIFY(form.isVisible());
        QCOMPARE(lines_of(form.lstNaplo3).last(), QStringLiteral("FÁ: K8: OK - 12"));

        // the frame titles' access keys lead to each panel's first field
        for (const auto &[key, field] : {std::pair{Qt::Key_F, static_cast<QWidget *>(form.DeliDate)},
                                         std::pair{Qt::Key_D, static_cast<QWidget *>(form.DepoDate)},
                                         std::pair{Qt::Key_K, static_cast<QWidget *>(form.RaktDate)},
                                         std::pair{Qt::Key_C, static_cast<QWidget *>(form.txtCsomagErkeztetes)}}) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), field);
        }
        QVERIFY(form.pnlFutarnakAtadas->title().contains(QStringLiteral("(F6)")));
    }
};

QTEST_MAIN(test_scan_form)
#include "test_scan_form.moc"
