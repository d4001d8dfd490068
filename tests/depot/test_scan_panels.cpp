#include "depot/panel_fixture.h"
#include "depot/scan_panels.h"
#include "platform/test_report_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace panel_test;

namespace {

// The station's side of the three panels: their boxes with a log each, the
// dates and a default button that Enter in a scan box must not press.
struct station_window {
    QDialog window;
    QGroupBox *boxes[3] = {};
    QListWidget *logs[3] = {};
    QDateEdit *dates[3] = {};
    QPushButton *rendben = nullptr;
    std::unique_ptr<depot::scan_panels> controls;
    Value courier, courier2;

    explicit station_window(panels &f)
    {
        auto *layout = new QVBoxLayout(&window);
        for (int i = 0; i < 3; ++i) {
            boxes[i] = new QGroupBox(&window);
            dates[i] = new QDateEdit(day(), boxes[i]);
            logs[i] = new QListWidget(boxes[i]);
            auto *v = new QVBoxLayout(boxes[i]);
            v->addWidget(dates[i]);
            v->addWidget(logs[i], 1);
            layout->addWidget(boxes[i]);
        }
        rendben = new QPushButton(QStringLiteral("Rendben"), &window);
        rendben->setDefault(true);
        QObject::connect(rendben, &QPushButton::clicked, &window, &QDialog::accept);
        layout->addWidget(rendben);
        controls = std::make_unique<depot::scan_panels>(
            *f.ca, depot::scan_panels::hosts{boxes[0], boxes[1], boxes[2], dates[0], dates[1], dates[2]}, &window);
        controls->courierid = [this] { return courier; };
        controls->courierid2 = [this] { return courier2; };
        auto to = [](QListWidget *l) { return [l](const QString &t) { l->addItem(t); }; };
        controls->set_logs(to(logs[0]), to(logs[1]), to(logs[2]));
        controls->set_written_back([](const QString &) { return false; });
        controls->release.local_database = [&f] { return f.open_local(); };
        window.show();
        // Focus moves only within the active window.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the station window did not become active");
    }
};

QStringList lines(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

void scan(QLineEdit *box, const char *typed)
{
    box->setFocus();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class test_scan_panels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hand_over_panel()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        station_window s(f);
        depot::scan_panels &p = *s.controls;
        QCOMPARE(p.txtFutarnakAtadas->maxLength(), 32);
        QCOMPARE(p.cmdDPD->toolTip(), QString::fromUtf8("Exportálás a DPD-s feladáshoz"));
        QVERIFY(p.chkFutarElteresExcelbe->isChecked());

        scan(p.txtFutarnakAtadas, "M300_2");
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | Először jelöld ki a futárt a listából!")});
        QCOMPARE(p.txtFutarnakAtadas->text(), QStringLiteral("M300_2"));
        m.clear();

        s.courier = Value(7);
        QTest::keyClick(p.txtFutarnakAtadas, Qt::Key_Return);
        QVERIFY(m.boxes.empty());
        QVERIFY(s.window.isVisible());   // Enter was the scan's, not the default button's
        QCOMPARE(p.txtFutarnakAtadas->text(), QString());
        QCOMPARE(p.lblFutarnakCsomagSorszam->text(), QStringLiteral("2"));
        QCOMPARE(lines(s.logs[0]).last(), QString::fromUtf8("FÁ: M300: OK"));
        QCOMPARE(f.package_row("M300", 2, "k.prepared_for_delivery_courier_id")[0].to_int(), 7);

        recording_shell shell;
        p.chkFutarElteresExcelbe->setChecked(false);
        QTest::mouseClick(p.cmdFutarElteresRiport, Qt::LeftButton);
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | A feltételeknek egy rekord sem felelt meg!")});
        QCOMPARE(shell.asked, 0);
    }

    void release_panel()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        recording_output printed;
        panels f;
        f.shipment("R400", Value("2"), 1);
        station_window s(f);
        depot::scan_panels &p = *s.controls;
        p.offer_depots(f.ca->pocourier()->cursor());
        QCOMPARE(p.ogDepo->count(), 2);
        QCOMPARE(p.ogDepo->currentIndex(), -1);
        QCOMPARE(p.lblDepo->text(), QStringLiteral("2"));

        scan(p.txtDeponakKiadas, "R400");
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8("FIGYELEM | Először jelöld ki a depót, utána szkenelj csak!")});
        m.clear();

        p.ogDepo->setFocus();
        QTest::keyClick(p.ogDepo, Qt::Key_Down);   // the first depot, 1
        QTest::keyClick(p.ogDepo, Qt::Key_Down);   // then 2
        QCOMPARE(p.lblDepo->text(), QStringLiteral("2"));
        QCOMPARE(p.release.ogDepo, 2);
        QVERIFY(p.txtDeponakKiadas->hasFocus());
        QTest::keyClick(p.txtDeponakKiadas, Qt::Key_Return);
        QVERIFY(m.boxes.empty());
        QCOMPARE(p.txtDeponakKiadas->text(), QString());
        QCOMPARE(lines(s.logs[1]).last(), QStringLiteral("Sikeresen kiadva."));

        QTest::mouseClick(p.cmdDepoKiadasiListaNyomtatasa, Qt::LeftButton);
        QCOMPARE(printed.documents.size(), size_t(1));
        QVERIFY(test::page_texts(printed.documents.front(), 0).contains(QString::fromUtf8("Depó: 2")));

        // "i" goes by the server's clock of the scan.
        s.dates[1]->setDate(f.scalar("SELECT depot_move_start_date FROM pickup WHERE tracking_number = 'R400'").as_datetime().date());
        recording_shell shell;
        m.script(platform::messages::answer::no);
        QTest::mouseClick(p.cmdMaiScan, Qt::LeftButton);
        QCOMPARE(shell.browsed_rows, std::vector<int>{1});
    }

    void stock_check_panel()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2, {{"delivery_date", Value(midnight())}});
        station_window s(f);
        depot::scan_panels &p = *s.controls;
        s.courier2 = Value(8);
        QCOMPARE(p.cmdHianyRiport->toolTip(), QString::fromUtf8("Mérlegelés sem történt meg! A kijelölt futárra nem szűr."));

        scan(p.txtRaktariEllenorzes, "M300_2");
        QVERIFY(m.boxes.empty());
        QCOMPARE(p.txtRaktariEllenorzes->text(), QString());
        QCOMPARE(lines(s.logs[2]), QStringList({QString::fromUtf8("Többcsomagos küldemény: 2"), QString::fromUtf8("Raktári ellenőrzés indul..."),
                                                QString::fromUtf8("Fuvarlevélszám: M300_2"), "M300_2: OK"}));

        recording_shell shell;
        QTemporaryDir dir;
        shell.answer = dir.filePath(QStringLiteral("hiany.xlsx"));
        QTest::mouseClick(p.cmdHianyRiport, Qt::LeftButton);
        QCOMPARE(shell.opened, QStringList{shell.answer});
        QVERIFY(QFile::exists(shell.answer));
        p.chkRaktarElteresExcelbe->setChecked(false);
        QTest::mouseClick(p.cmdRaktariEllenorzesRiport1, Qt::LeftButton);
        QCOMPARE(shell.browsed, QStringList{QStringLiteral("Eltérés riport 1.")});
        QCOMPARE(shell.browsed_rows, std::vector<int>{1});
    }
};

QTEST_MAIN(test_scan_panels)
#include "test_scan_panels.moc"
