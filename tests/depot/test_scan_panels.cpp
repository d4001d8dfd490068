/*
 * Drives the scan station's window with key presses and mouse clicks and checks what a depot
 * worker would get from it. A test loads shipments into the fixture, opens the window on them,
 * chooses a courier or depot and then sends a number and Return to a panel's scan box. The outcome
 * is read back from the message boxes, the panel's log list, the text left in the box and, in some
 * tests, the stored package row. Report buttons are checked through recording objects that keep
 * what was printed, opened or browsed.
 */
#include "depot/panel_fixture.h"
#include "depot/scan.h"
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
#include "ui/combo_boxes.h"
#include "ui/command_registry.h"

using namespace panel_test;

namespace {

// The scan station over the panels' facade, its clock on Tuesday 2024-03-05
// 10:00 so that every panel's date is Wednesday 2024-03-06; or on the real
// clock, where a list goes by the server's clock of the scans.
struct station_window {
    // Members are initialised in the order they are declared, so this copy is taken before at()
    // replaces the clock for the window below. With the two swapped, the fixed clock would be
    // saved and later put back as if it were the real one.
    std::function<QDateTime()> was = services::globals().clock;
    depot::scan window;

    // Called from the initialiser of window, because the clock has to be set before the
    // depot::scan constructor runs; the constructor body would be too late for dates filled in
    // there.
    static services::catables &at(panels &f, bool real_clock)
    {
        if (!real_clock)
            services::globals().clock = [] { return core::wall_clock(QDate(2024, 3, 5), QTime(10, 0)); };
        return *f.ca;
    }
    explicit station_window(panels &f, bool real_clock = false) : window(at(f, real_clock))
    {
        // The lambda holds the fixture by reference, so the panels object must outlive this
        // window.
        window.panels().release.local_database = [&f] { return f.open_local(); };
        window.show();
        // Focus moves only within the active window.
        window.activateWindow();
        // A failed wait gives only a warning here; the test goes on, and its later focus checks
        // may then fail for this reason.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the station window did not become active");
    }
    // A destructor's body runs before the members are destroyed, so the window still exists when
    // the old clock comes back.
    ~station_window() { services::globals().clock = was; }

    // Picks the n-th courier of a courier list by keyboard, as the user does.
    static void pick(QComboBox *list, int n)
    {
        // The presses count from the list's current row, so n means the n-th courier only while
        // none is chosen yet.
        list->setFocus();
        for (int i = 0; i < n; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }
};

QStringList lines(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Types into the box without clearing it first. The keys go to the box itself and not to the
// focused widget, so Return reaches it in any case.
void scan(QLineEdit *box, const char *typed)
{
    box->setFocus();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

// Each test declares its messages and fixture before the window. Locals are destroyed in reverse
// order, so the window goes first, while what it works on is still there.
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
        depot::scan_panels &p = s.window.panels();
        // Room beyond an identifier, so that a longer scan is refused, not cut (below).
        QCOMPARE(p.txtFutarnakAtadas->maxLength(), depot::scan_box_room);
        QCOMPARE(p.cmdDPD->toolTip(), QString::fromUtf8("Exportálás a DPD-s feladáshoz"));
        QVERIFY(p.chkFutarElteresExcelbe->isChecked());

        // With no courier chosen the scan is refused and its number stays in the box. That is why
        // Return alone, sent after the courier is picked, is enough to record it.
        scan(p.txtFutarnakAtadas, "M300_2");
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | Először jelöld ki a futárt a listából!")});
        QCOMPARE(p.txtFutarnakAtadas->text(), QStringLiteral("M300_2"));
        m.clear();

        station_window::pick(s.window.cbCourier, 1);   // Kiss Béla, 7
        QCOMPARE(s.window.rules().courierid.to_int(), 7);
        QTest::keyClick(s.window.cbCourier, Qt::Key_Tab);   // the panel's fields in their order
        QVERIFY(p.txtFutarnakAtadas->hasFocus());
        QTest::keyClick(p.txtFutarnakAtadas, Qt::Key_Return);
        QVERIFY(m.boxes.empty());
        QVERIFY(s.window.isVisible());   // Enter was the scan's, not the default button's
        QCOMPARE(p.txtFutarnakAtadas->text(), QString());
        QCOMPARE(p.lblFutarnakCsomagSorszam->text(), QStringLiteral("2"));
        QCOMPARE(lines(s.window.lstNaplo1).last(), QString::fromUtf8("FÁ: M300: OK"));
        QCOMPARE(f.package_row("M300", 2, "k.prepared_for_delivery_courier_id")[0].to_int(), 7);

        // The delivery-list buttons go with the chosen courier and DeliDate.
        std::vector<std::vector<Value>> calls;
        ui::command_registry registry;
        // The registered lambda only keeps the arguments, so the two clicks are told apart by what
        // they pass: two values from the first button, four from the second.
        registry.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
                     [&calls](const ui::command_context &, const ui::command_args &a) { calls.push_back(a); });
        p.hand_over.registry = &registry;
        QTest::mouseClick(p.cmdNyomtatas, Qt::LeftButton);
        QTest::mouseClick(p.cmdDPD, Qt::LeftButton);
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].size(), size_t(2));
        QCOMPARE(calls[0][0].to_text(), QStringLiteral("2024-03-06"));
        QCOMPARE(calls[0][1].to_int(), 7);
        QCOMPARE(calls[1].size(), size_t(4));
        QVERIFY(!calls[1][2].to_bool() && calls[1][3].to_bool());
        QVERIFY(m.boxes.empty());

        recording_shell shell;
        // With no matching row the report ends in a message, and the shell is not asked for
        // anything.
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
        station_window s(f, true);
        depot::scan_panels &p = s.window.panels();
        p.offer_depots(f.ca->pocourier()->cursor());
        QCOMPARE(p.ogDepo->count(), 2);
        QCOMPARE(p.ogDepo->currentIndex(), -1);
        QCOMPARE(p.lblDepo->text(), QStringLiteral("2"));

        // Refused until a depot is chosen; the number waits in the box for the later Return.
        scan(p.txtDeponakKiadas, "R400");
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8("FIGYELEM | Először jelöld ki a depót, utána szkenelj csak!")});
        m.clear();

        s.window.DepoDate->setFocus();
        QTest::keyClick(s.window.DepoDate, Qt::Key_Return);   // on to the depot chooser
        QVERIFY(p.ogDepo->hasFocus());
        // Both presses are sent to the chooser itself, so the second one lands there even if the
        // first has already moved the focus to the scan box.
        QTest::keyClick(p.ogDepo, Qt::Key_Down);   // the first depot, 1
        QTest::keyClick(p.ogDepo, Qt::Key_Down);   // then 2
        QCOMPARE(p.lblDepo->text(), QStringLiteral("2"));
        QCOMPARE(p.release.ogDepo, 2);
        QVERIFY(p.txtDeponakKiadas->hasFocus());
        QTest::keyClick(p.txtDeponakKiadas, Qt::Key_Return);
        QVERIFY(m.boxes.empty());
        QCOMPARE(p.txtDeponakKiadas->text(), QString());
        QCOMPARE(lines(s.window.lstNaplo2).last(), QStringLiteral("Sikeresen kiadva."));

        QTest::mouseClick(p.cmdDepoKiadasiListaNyomtatasa, Qt::LeftButton);
        QCOMPARE(printed.documents.size(), size_t(1));
        QVERIFY(test::page_texts(printed.documents.front(), 0).contains(QString::fromUtf8("Depó: 2")));

        // "i" goes by the server's clock of the scan.
        s.window.DepoDate->setDate(f.scalar("SELECT depot_move_start_date FROM pickup WHERE tracking_number = 'R400'").as_datetime().date());
        recording_shell shell;
        // The answer is scripted before the click, since the question comes up while the click is
        // being handled.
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
        depot::scan_panels &p = s.window.panels();
        station_window::pick(s.window.cbCourier2, 2);   // Tóth Ede, 8
        QCOMPARE(p.cmdHianyRiport->toolTip(), QString::fromUtf8("Mérlegelés sem történt meg! A kijelölt futárra nem szűr."));

        scan(p.txtRaktariEllenorzes, "M300_2");
        QVERIFY(m.boxes.empty());
        QCOMPARE(p.txtRaktariEllenorzes->text(), QString());
        // The whole log is compared, so an extra line or a changed order fails too.
        QCOMPARE(lines(s.window.lstNaplo4), QStringList({QString::fromUtf8("Többcsomagos küldemény: 2"), QString::fromUtf8("Raktári ellenőrzés indul..."),
                                                QString::fromUtf8("Fuvarlevélszám: M300_2"), "M300_2: OK"}));

        recording_shell shell;
        QTemporaryDir dir;
        // The path is set before the click, as the export asks for it during the click; the same
        // path must then be opened and exist on disk.
        shell.answer = dir.filePath(QStringLiteral("hiany.xlsx"));
        QTest::mouseClick(p.cmdHianyRiport, Qt::LeftButton);
        QCOMPARE(shell.opened, QStringList{shell.answer});
        QVERIFY(QFile::exists(shell.answer));
        // With the check box cleared, the report is browsed instead, here with one row.
        p.chkRaktarElteresExcelbe->setChecked(false);
        QTest::mouseClick(p.cmdRaktariEllenorzesRiport1, Qt::LeftButton);
        QCOMPARE(shell.browsed, QStringList{QStringLiteral("Eltérés riport 1.")});
        QCOMPARE(shell.browsed_rows, std::vector<int>{1});
    }

    // A scan longer than an identifier reaches the rules whole and is refused
    // with its reason, left whole in its box. Cut by its box at 32 characters it
    // read as parcel 2 of M300 and was recorded as such.
    void a_scan_too_long_is_refused_whole_data()
    {
        // The panel travels as an int, a type QTest columns take without further registration, and
        // is compared with the enum cast the same way.
        QTest::addColumn<int>("panel");
        QTest::newRow("arrival") << int(depot::scan_panel::arrival);
        QTest::newRow("hand-over") << int(depot::scan_panel::hand_over);
        QTest::newRow("stock check") << int(depot::scan_panel::stock_check);
    }
    void a_scan_too_long_is_refused_whole()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, panel);
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        station_window s(f);
        depot::scan_panels &p = s.window.panels();
        // Arrival is the default and needs no courier; the other two panels pick one first, so
        // that a missing courier cannot be the reason for the refusal.
        QLineEdit *box = s.window.txtCsomagErkeztetes;
        QListWidget *log = s.window.lstNaplo3;
        if (panel == int(depot::scan_panel::hand_over)) {
            station_window::pick(s.window.cbCourier, 1);
            box = p.txtFutarnakAtadas;
            log = s.window.lstNaplo1;
        } else if (panel == int(depot::scan_panel::stock_check)) {
            station_window::pick(s.window.cbCourier2, 2);
            box = p.txtRaktariEllenorzes;
            log = s.window.lstNaplo4;
        }
        // 6 characters and 34 more make 40, which is 8 over the limit of 32. The message must give
        // both figures and the full text.
        const QByteArray scanned = "M300_2" + QByteArray(34, 'X');
        scan(box, scanned.constData());
        const QString why = QString::fromUtf8("A beolvasott azonosító legfeljebb 32 karakter lehet (most 40), nem vettem fel: ") +
                            QString::fromLatin1(scanned);
        QCOMPARE(boxes(m), QStringList{QStringLiteral("HIBA | ") + why});
        QCOMPARE(box->text(), QString::fromLatin1(scanned));
        QCOMPARE(lines(log).last(), why);
        QVERIFY(!s.window.arrival().save_enabled);
        QVERIFY(f.package_row("M300", 2, "k.prepared_for_delivery_courier_id")[0].is_null());
        // Counts the whole table, so a history row written for any parcel would fail the test,
        // whichever panel took the scan.
        QCOMPARE(f.conn().query("SELECT COUNT(*) FROM package_history").scalar().to_int(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(test_scan_panels)
#include "test_scan_panels.moc"
