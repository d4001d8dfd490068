/*
 * Drives the report window through its widgets and compares the resulting fields, chart, boxes()
 * state and message boxes. Each test body builds its own window_fixture, which pins the clock and
 * the user level and then constructs the window, so opening values are predictable. Rows go in
 * through the inherited facade before the click or page change that should read them. The customer
 * chooser is replaced by a lambda and messages are read back from msgs, so the checks need nobody
 * at the screen.
 */
#include "reporting/riportok.h"
#include "services/test_shipment_fixture.h"
#include "shell/local_database.h"
#include "support/scripted_messages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

using namespace shipment_test;

class test_riportok_dobozok_form : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test. A skip or failure raised here keeps the tests below from
    // running.
    void initTestCase() { PAKRO_NEED_DATABASE(); }
    void sales_page_chart_once();
    // Qt Test pairs this slot with the next one by the _data suffix: it supplies the rows and is
    // not run as a test itself.
    void turnover_buttons_by_level_data();
    void turnover_buttons_by_level();
    void live_return_date_ticks_filter();
    void handled_chooser_gets_the_period();
};

namespace {

// Owns the window and what it reads from. The lambda set in the constructor captures this and asks
// local_home for its path, so the directory has to outlive w. The default level 5 lies above 3,
// where the turnover buttons are already enabled.
struct window_fixture : facade {
    QTemporaryDir local_home;
    test::scripted_messages msgs;
    std::unique_ptr<reporting::riportok> w;
    explicit window_fixture(int level = 5)
    {
        auto &g = services::globals();
        // The clock, level and depot are globals, so they are set before the window is constructed
        // and can read them.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 0)); };
        g.alk_jog = level;
        g.alk_depo.reset();
        w = std::make_unique<reporting::riportok>(*ca);
        w->rules().local_database = [this] { return shell::local_database::open(local_home.path()); };
    }
    ~window_fixture()
    {
        // The window is destroyed while the fixed clock still applies. Only then is the global
        // clock put back, otherwise later code in the process would keep reading 20 March 2024.
        w.reset();
        services::globals().clock = [] { return core::now(); };
    }
};

} // namespace

void test_riportok_dobozok_form::sales_page_chart_once()
{
    window_fixture f;
    const int customer = f.insert("customer", {{"name", Value("Feladó Kft.")}}, "customer_id");
    f.insert("pickup", {{"tracking_number", Value("G-1")}, {"customer_id", Value(customer)},
                        {"insert_date", Value(core::wall_clock(QDate(2013, 5, 2), QTime(9, 0)))}}, "pickup_id");
    f.w->show();
    // The chart sits on page 2, so the page is opened before its chart is read.
    f.w->pageframe->setCurrentIndex(2);
    QChart *chart = f.w->grafikon->chart();
    QCOMPARE(chart->title(), QStringLiteral("Küldemények száma"));
    QStringList names;
    for (QAbstractSeries *s : chart->series())
        names << s->name();
    // A failed comparison leaves the test here, so the indexes 1 and 2 used below are known to be
    // May and June.
    QCOMPARE(names, (QStringList{"Április", "Május", "Június", "Július"}));
    auto *may = static_cast<QLineSeries *>(chart->series()[1]);
    QCOMPARE(may->count(), 31);
    // Points count from 0 while days count from 1, so the pickup of 2 May is found at index 1.
    QCOMPARE(may->at(1).y(), 1.0);
    // June has 30 days, yet index 30 is read: its series also carries a 31st point, with the value
    // 0.
    QCOMPARE(static_cast<QLineSeries *>(chart->series()[2])->at(30).y(), 0.0);
    QCOMPARE(static_cast<QValueAxis *>(chart->axes(Qt::Vertical).first())->titleText(), QStringLiteral("darab"));
    QCOMPARE(static_cast<QValueAxis *>(chart->axes(Qt::Horizontal).first())->titleText(), QStringLiteral("nap"));
    // Leaving the page and coming back reads nothing again.
    f.insert("pickup", {{"tracking_number", Value("G-2")}, {"customer_id", Value(customer)},
                        {"insert_date", Value(core::wall_clock(QDate(2013, 5, 2), QTime(9, 0)))}}, "pickup_id");
    f.w->pageframe->setCurrentIndex(0);
    f.w->pageframe->setCurrentIndex(2);
    QCOMPARE(f.w->grafikon->chart(), chart);
    // G-2 falls on the same day as G-1, so a second reading would have raised this point from 1 to
    // 2.
    QCOMPARE(static_cast<QLineSeries *>(chart->series()[1])->at(1).y(), 1.0);
    f.w->cmdRendben->click();
    QVERIFY(!f.w->boxes().history());
}

void test_riportok_dobozok_form::turnover_buttons_by_level_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("enabled");
    // Levels 2 and 3 are the two sides of the limit: the turnover buttons are off at 2 and on at
    // 3.
    QTest::newRow("level 2") << 2 << false;
    QTest::newRow("level 3") << 3 << true;
}

void test_riportok_dobozok_form::turnover_buttons_by_level()
{
    QFETCH(int, level);
    QFETCH(bool, enabled);
    window_fixture f(level);
    QCOMPARE(f.w->cmdUgyfelRiport1->isEnabled(), enabled);
    QCOMPARE(f.w->cmdUgyfelRiport2->isEnabled(), enabled);
    // This button is not tied to that limit and must be enabled in both rows.
    QVERIFY(f.w->cmd2heteNemKativUgyfelek->isEnabled());
    QCOMPARE(f.w->cmdDPD->toolTip(), QStringLiteral("Exportálás a DPD-s feladáshoz"));
}

void test_riportok_dobozok_form::live_return_date_ticks_filter()
{
    window_fixture f;
    f.w->show();
    QVERIFY(!f.w->chkElovisszaDatumszures->isChecked());
    QCOMPARE(f.w->fromdate_e->date(), QDate(2024, 3, 20));
    f.w->untildate_e->setDate(QDate(2024, 3, 21));
    QVERIFY(f.w->chkElovisszaDatumszures->isChecked());
    // Enter in the last date moves to "Excel" without pressing it.
    f.w->untildate_e->setFocus();
    QTest::keyClick(f.w->untildate_e, Qt::Key_Return);
    // focusWidget() names the child that would have the focus even if the window is not active, so
    // this check does not depend on the window manager.
    QCOMPARE(f.w->focusWidget(), f.w->cmdElovisszaExport);
    QVERIFY(f.msgs.boxes.empty());
    // The returned goods before any choice.
    f.w->cmdVisszaruExport->click();
    // The count is checked first because a failure returns from the test, which keeps boxes[0]
    // from being read on an empty list.
    QCOMPARE(f.msgs.boxes.size(), size_t(1));
    QCOMPARE(f.msgs.boxes[0].text, QStringLiteral("A feltételeknek egy rekord sem felelt meg!"));
}

void test_riportok_dobozok_form::handled_chooser_gets_the_period()
{
    window_fixture f;
    const int jan = f.insert("customer", {{"name", Value("Januári Kft.")}, {"active", Value(1)}}, "customer_id");
    f.insert("pickup", {{"tracking_number", Value("D-1")}, {"customer_id", Value(jan)}, {"delivery_document_handling", Value(1)},
                        {"receiver_date", Value(core::wall_clock(QDate(2024, 1, 15), QTime(9, 0)))}}, "pickup_id");
    QStringList offered;
    // Stands in for the chooser dialog. The condition is appended right after the table name, so a
    // non-empty clause must bring its own keyword, and its parameters travel separately. The
    // lambda records the names it would offer and answers jan, or -1 when there are none.
    f.w->handled_customer_chooser = [&](const db::filter &condition) {
        for (const auto &row : f.conn().query(QStringLiteral("select customer_id, name from customer ") + condition.clause(), condition.params()).rows)
            offered << row[1].to_text();
        return offered.isEmpty() ? -1 : jan;
    };
    f.w->KezeltOkmanyokDatumTol->setDate(QDate(2024, 1, 1));
    f.w->KezeltOkmanyokDatumIg->setDate(QDate(2024, 1, 31));
    f.w->cmdKezeltOkmanyokUgyfel->click();
    QCOMPARE(offered, QStringList{"Januári Kft."});
    QCOMPARE(f.w->txtKezeltOkmanyokUgyfel->text(), QStringLiteral("Januári Kft."));
    // The id is kept beside the visible name. The pickup was received on 15 January, inside the
    // period of 1 to 31 January.
    QCOMPARE(f.w->boxes().kezeltokmanyokugyfel, jan);
    // A filter press for February: the chooser then offers nobody, and the field is emptied.
    f.w->KezeltOkmanyokDatumTol->setDate(QDate(2024, 2, 1));
    f.w->KezeltOkmanyokDatumIg->setDate(QDate(2024, 2, 29));
    f.w->cmdKezeltOkmanyokUgyfelSzures->click();
    // The list still holds the name from the first call. Without clearing it, the check for an
    // empty offer would fail.
    offered.clear();
    f.w->cmdKezeltOkmanyokUgyfel->click();
    QVERIFY(offered.isEmpty());
    QCOMPARE(f.w->txtKezeltOkmanyokUgyfel->text(), QString());
    // The chooser's -1 is not stored as it is: no customer is represented by 0 here.
    QCOMPARE(f.w->boxes().kezeltokmanyokugyfel, 0);
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(test_riportok_dobozok_form)
#include "test_riportok_dobozok_form.moc"
