/*
 * Drives the report boxes against a real database and checks what a run returns, shows, exports,
 * prints and leaves behind. A test builds a centre, inserts shipments through its helpers, calls a
 * box method and then reads a returned cursor, a named session table or a feed table in the local
 * database. Exports go through a scripted file dialog, which is also the moment to look at working
 * tables that are gone once the export returns. Near misses are inserted next to the matching
 * rows, so an expected list proves what is left out as well as what is in. Clock, rights and depot
 * live in process-wide globals, so the centre constructor sets them before a test changes them.
 */
#include "reporting/feed_table.h"
#include "reporting/riport_dobozok.h"
#include "services/test_shipment_fixture.h"
#include "shell/local_database.h"
#include "support/recording_list_output.h"
#include "support/recording_report_output.h"
#include "support/scripted_messages.h"
#include "ui/command_registry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shipment_test;
using core::Cursor;

namespace {

// A report centre over a fresh database, a local database in its own folder,
// and a registry that records the programs it is asked to run.
struct centre : facade {
    // Members are destroyed in reverse order, so the folder outlives the boxes and rules declared
    // below that open a database in it.
    QTemporaryDir local_home;
    // Declared ahead of rules, which keeps a raw pointer to it.
    ui::command_registry registry;
    std::vector<std::pair<QString, ui::command_args>> programs;
    // Holds each text given to the status callback, including the empty one that clears the line,
    // so last() tells whether a run cleaned up after itself.
    QStringList statuses;
    reporting::riportok_rules rules{*ca};
    reporting::riport_dobozok boxes{*ca, rules};
    // Tests read modal texts from its boxes and the short progress texts from passing_texts.
    test::scripted_messages msgs;
    int customer = 0, other = 0, courier = 0;

    centre()
    {
        auto &g = services::globals();
        // Pins the present to 20 March 2024, 10:00, so lists of today's customers find exactly the
        // rows the tests date at(20, 8).
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 20), QTime(10, 0)); };
        // With 5 and no depot the completed pickups come from more than one depot; that test later
        // sets 1 and a depot to see them narrowed.
        g.alk_jog = 5;
        g.alk_depo.reset();
        // Opens a new connection on the same folder at each call, so what a box writes can be read
        // back through local().
        rules.local_database = [this] { return shell::local_database::open(local_home.path()); };
        rules.registry = &registry;
        rules.status = [this](const QString &t) { statuses << t; };
        registry.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
                     [this](const ui::command_context &, const ui::command_args &a) {
                         programs.emplace_back(QStringLiteral("riport_kiszallitasi_lista"), a);
                     });
        // This customer carries a tax number and postal code because the payer tests compare them;
        // the next one has only a name.
        customer = insert("customer", {{"name", Value("Feladó Kft.")}, {"vat_id", Value("11111111-2-42")}, {"active", Value(1)},
                                       {"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")}},
                          "customer_id");
        other = insert("customer", {{"name", Value("Másik Bt.")}, {"active", Value(1)}}, "customer_id");
        courier = insert("courier", {{"name", Value("Kiszállító Kálmán")}, {"active", Value(1)}}, "courier_id");
    }
    // Puts only the clock back. The rights and the depot are set again by the next constructor.
    ~centre() { services::globals().clock = [] { return core::now(); }; }

    // Takes the columns by value, so the name can be appended without touching the caller's list;
    // returns the new row's id.
    int consignee(const char *name, columns more = {})
    {
        more.emplace_back("name", Value(name));
        return insert("consignee", more, "consignee_id");
    }
    // Inserts into the pickup table and returns the new id. A shipment without a stated customer
    // belongs to the default one.
    int shipment(const char *tracking, columns more = {})
    {
        more.emplace_back("tracking_number", Value(tracking));
        bool has_customer = false;
        // The default customer may be added only when the caller gave none, or the insert would
        // name customer_id twice. Wrapping the key in a QByteArray compares its characters, not
        // its address.
        for (const auto &[k, v] : more)
            has_customer = has_customer || QByteArray(k) == "customer_id";
        if (!has_customer)
            more.emplace_back("customer_id", Value(customer));
        return insert("pickup", more, "pickup_id");
    }
    // The caller owns the connection and must keep it for as long as it uses it directly.
    std::unique_ptr<db::Connection> local() { return shell::local_database::open(local_home.path()); }
    // The message texts in the order they were shown, without titles. Comparing the whole list
    // also proves that no further box appeared.
    QStringList texts() const
    {
        QStringList out;
        for (const auto &b : msgs.boxes)
            out << b.text;
        return out;
    }
};

// Reads one column over the visible rows, so the cursor's own order and filter count. Values are
// trimmed because stored text may be padded: a depot kept as "BP " would read "BP".
QStringList column(const Cursor &c, const char *name)
{
    QStringList out;
    for (const int recno : c.visible_rows())
        out << c.value(recno, c.column_index(QString::fromLatin1(name))).to_text().trimmed();
    return out;
}

// Records what the file dialog saw while it was open.
struct watching_shell : test::recording_shell {
    // Runs before the answer is given, while the box still has its working table open. Left empty,
    // the shell just records.
    std::function<void()> on_ask;
    QString choose_export_file(QWidget *w) override
    {
        if (on_ask)
            on_ask();
        // The base call keeps the count of questions and the scripted answer working as in the
        // plain recorder.
        return recording_shell::choose_export_file(w);
    }
};

} // namespace

// QtTest runs the private slots as tests in this order, initTestCase before the rest. A slot
// ending in _data supplies the rows for the test of the same name, which then runs once per row.
class test_riport_dobozok : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PAKRO_NEED_DATABASE(); }
    void notification_ways_and_order();
    void completed_pickups_status_and_depot();
    void completed_pickups_none();
    void returned_goods_selection();
    void live_return_payer_data();
    void live_return_payer();
    void live_return_order_and_empty_run();
    void open_cases_fee_data();
    void open_cases_fee();
    void open_cases_rows_and_bad_period();
    void open_cases_of_the_narrow_list_equal_the_wide_view();
    void handled_documents_filters_apart();
    void handled_documents_list();
    void dpd_staging();
    void sales_lists();
    void chart_history();
    void layouts_print();
};

void test_riport_dobozok::notification_ways_and_order()
{
    // Six shipments, three expected. The expected order is neither that of insertion nor that of
    // the tracking numbers, so a list without its sorting step would not pass.
    centre c;
    const QDateTime day = at(12, 9);
    c.shipment("N-EMAIL", {{"prepared_for_delivery", Value(day)}, {"delivery_email_notification", Value(1)}});
    c.shipment("N-SMSEMAIL", {{"prepared_for_delivery", Value(day)}, {"delivery_sms_notification", Value(1)},
                              {"delivery_email_notification", Value(1)}});
    c.shipment("N-ALL", {{"prepared_for_delivery", Value(day)}, {"delivery_sms_notification", Value(1)},
                         {"delivery_email_notification", Value(1)}, {"delivery_notification", Value(1)}});
    // A phone notice alone does not put a shipment on the list, though the phone is named when SMS
    // or e-mail is asked for too, as with N-ALL.
    c.shipment("N-PHONE", {{"prepared_for_delivery", Value(day)}, {"delivery_notification", Value(1)}});
    c.shipment("N-DELETED", {{"prepared_for_delivery", Value(day)}, {"delivery_sms_notification", Value(1)}, {"deleted_record", Value(1)}});
    c.shipment("N-OTHERDAY", {{"prepared_for_delivery", Value(at(13, 9))}, {"delivery_sms_notification", Value(1)}});
    const auto rows = c.boxes.notification_rows(QDate(2024, 3, 12));
    QVERIFY(rows);
    QCOMPARE(column(*rows, "tracking_number"), (QStringList{"N-ALL", "N-SMSEMAIL", "N-EMAIL"}));
    QCOMPARE(column(*rows, "ertesitesi_mod"), (QStringList{"SMS, E-Mail, Telefon", "SMS, E-Mail", "E-Mail"}));
    QCOMPARE(column(*rows, "darab"), (QStringList{"1", "1", "1"}));
    // None of these shipments has an amount to collect, and the column must then read as zero.
    QCOMPARE(rows->value(0, rows->column_index("shipment_pay_at_delivery_amount")).to_decimal(), core::Decimal());
    // The rows are handed over to the caller, so the working table must not stay open in the
    // session.
    QVERIFY(!c.ca->session().find(QStringLiteral("cpickups")));

    // Nothing is prepared for the 14th. The empty path has to close the working table as well,
    // hence the second check below.
    c.boxes.notification_print(QDate(2024, 3, 14));
    QCOMPARE(c.texts(), QStringList{QStringLiteral("A feltételeknek egy rekord sem felelt meg!")});
    QVERIFY(!c.ca->session().find(QStringLiteral("cpickups")));
}

void test_riport_dobozok::completed_pickups_status_and_depot()
{
    centre c;
    QTemporaryDir out;
    const int p1 = c.shipment("F-1"), p2 = c.shipment("F-2"), p3 = c.shipment("F-3");
    // Adds one scan event; kind 1 is the one the list counts, so it is the default.
    auto event = [&](int pickup, const char *depot, QDateTime when, int scan = 1) {
        c.insert("package_history", {{"pickup_id", Value(pickup)}, {"scan_type", Value(scan)}, {"scan_date", Value(when)},
                                     {"depot_group", Value(depot)}, {"courier_id", Value(c.courier)}},
                 "id");
    };
    event(p1, "BP ", at(12, 8));
    // The last second of the day still belongs to it, while midnight of the 13th, two lines below,
    // does not.
    event(p2, "BP ", at(12, 23, 59, 59));
    event(p3, "DE ", at(12, 10));
    event(p3, "BP ", at(13, 0, 0, 0));      // the next day
    event(p1, "BP ", at(12, 11), 2);        // another kind of scan
    event(p2, nullptr, at(12, 12));         // no depot, no courier match kept by the outer joins below

    watching_shell shell;
    shell.answer = out.filePath(QStringLiteral("a.xlsx"));
    QString during;
    QStringList trackings;
    // Status text and working table are captured here because both are gone when the export
    // returns.
    shell.on_ask = [&] {
        during = c.statuses.isEmpty() ? QString() : c.statuses.last();
        const Cursor *rows = c.ca->session().find(QStringLiteral("tmpTeljesitettArufelvetelek"));
        trackings = rows ? column(*rows, "fuvarlevelszam") : QStringList();
    };
    c.boxes.completed_pickups_export(QDate(2024, 3, 12));
    // Four of the six events count: F-1 at 8:00, F-2 at 23:59:59 and again at 12:00 without a
    // depot, and F-3 at 10:00. It is events that are counted, so F-2 appears twice.
    QCOMPARE(during, QStringLiteral("4 küldemény."));
    QCOMPARE(c.statuses.last(), QString());
    // Sorted first, as this test makes no demand on the order of the rows.
    trackings.sort();
    QCOMPARE(trackings, (QStringList{"F-1", "F-2", "F-2", "F-3"}));

    // A depot user of "BP" gets the events stored as "BP " and no other depot's.
    services::globals().alk_jog = 1;
    // The depot is given without the trailing blank of the stored value, so the match has to
    // disregard the padding.
    services::globals().alk_depo = QStringLiteral("BP");
    c.boxes.completed_pickups_export(QDate(2024, 3, 12));
    trackings.sort();
    // F-2 is left once: its second event has no depot and drops out for a depot user, as does F-3
    // from "DE ".
    QCOMPARE(trackings, (QStringList{"F-1", "F-2"}));
    QCOMPARE(during, QStringLiteral("2 küldemény."));
    QVERIFY(!c.ca->session().find(QStringLiteral("tmpTeljesitettArufelvetelek")));
    services::globals().alk_depo.reset();
}

void test_riport_dobozok::completed_pickups_none()
{
    centre c;
    test::recording_shell shell;
    c.boxes.completed_pickups_export(QDate(2024, 3, 12));
    QCOMPARE(c.msgs.boxes.size(), size_t(1));
    QCOMPARE(c.msgs.boxes[0].title, QStringLiteral("HIBA"));
    QCOMPARE(c.msgs.boxes[0].text, QStringLiteral("A lekérdezés nem hozott eredményt!"));
    // An empty result must stop before the file dialog, and the status line still has to be
    // cleared.
    QCOMPARE(shell.asked, 0);
    QCOMPARE(c.statuses.last(), QString());
}

void test_riport_dobozok::returned_goods_selection()
{
    centre c;
    const QDateTime received = at(12, 14, 5, 6);
    // Adds a shipment received on the 12th and picked up on the 11th, so the cases differ only in
    // the columns passed in.
    auto delivered = [&](const char *tracking, columns more) {
        more.emplace_back("receiver", Value("Átvevő Ábel"));
        more.emplace_back("receiver_date", Value(received));
        more.emplace_back("pickup_date", Value(at(11, 9)));
        return c.shipment(tracking, more);
    };
    // Either a return pack count above zero or a return tracking number is enough. The three cases
    // after the next line fail by a zero count, by deletion and by belonging to another customer.
    delivered("V-PACKS", {{"return_shipment_packs", Value(2)}});
    delivered("V-NUMBER", {{"return_shipment_tracking_number", Value("VR-1")}});
    delivered("V-NONE", {{"return_shipment_packs", Value(0)}});
    delivered("V-DELETED", {{"return_shipment_packs", Value(1)}, {"deleted_record", Value(1)}});
    delivered("V-OTHER", {{"return_shipment_packs", Value(1)}, {"customer_id", Value(c.other)}});
    const auto p = reporting::report_period::of(QDate(2024, 3, 1), QDate(2024, 3, 31));

    // Before a choice, and after a cancelled one, nothing is listed.
    for (const int property : {-1, 0}) {
        c.msgs.clear();
        c.boxes.customeridvisszaru = property;
        c.boxes.returned_goods_export(p);
        c.boxes.returned_goods_print(p);
        // Two texts per pass, one from the export and one from the print.
        QCOMPARE(c.texts(), QStringList(2, QStringLiteral("A feltételeknek egy rekord sem felelt meg!")));
    }
    c.boxes.customeridvisszaru = c.customer;
    const auto rows = c.boxes.returned_goods_rows(p);
    QVERIFY(rows);
    // Pins the width of the row set, so an added or dropped column shows up here.
    QCOMPARE(rows->schema().size(), 16);
    QStringList t = column(*rows, "tracking_number");
    t.sort();
    QCOMPARE(t, (QStringList{"V-NUMBER", "V-PACKS"}));
    // Both rows carry the same dates, so first() does not depend on which of them comes first. One
    // timestamp is split into a date text and a time text.
    QCOMPARE(column(*rows, "atvet_datum").first(), QStringLiteral("2024.03.12"));
    QCOMPARE(column(*rows, "atvet_ido").first(), QStringLiteral("14:05:06"));
    QCOMPARE(column(*rows, "datum").first(), QStringLiteral("2024.03.11"));
    QVERIFY(!c.ca->session().find(QStringLiteral("cdelivered")));
}

void test_riport_dobozok::live_return_payer_data()
{
    QTest::addColumn<int>("consignee_pays");
    QTest::addColumn<int>("shipper_pays");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vat_id");
    // Both flags are set on purpose: the consignee takes precedence over the sender.
    QTest::newRow("consignee pays") << 1 << 1 << "Címzett Cecília" << "";
    QTest::newRow("sender pays") << 0 << 1 << "Feladó Kft." << "11111111-2-42";
    // With neither flag set the charge falls to the third party. The empty tax number shows that
    // the sender's is not carried over to another payer.
    QTest::newRow("third party pays") << 0 << 0 << "Harmadik Zrt." << "";
}

void test_riport_dobozok::live_return_payer()
{
    QFETCH(int, consignee_pays);
    QFETCH(int, shipper_pays);
    QFETCH(QString, name);
    QFETCH(QString, vat_id);
    centre c;
    const int cn = c.consignee("Címzett Cecília", {{"city", Value("Győr")}});
    const int tp = c.insert("third_party", {{"name", Value("Harmadik Zrt.")}}, "third_party_id");
    c.shipment("E-1", {{"delivery_live_return", Value(1)}, {"consignee_id", Value(cn)}, {"third_party_id", Value(tp)},
                       {"expense_incuring_consignee", Value(consignee_pays)}, {"expense_incuring_shipper", Value(shipper_pays)},
                       {"shipment_value", Value(core::Decimal::from_int(5000))}});
    // No dates and customer 0 mean no restriction, so a shipment without a pickup date is found
    // too.
    c.boxes.riport_elovissza(std::nullopt, std::nullopt, 0);
    const auto db = c.local();
    const auto rows = reporting::feed_table::open(*db, QStringLiteral("riport_elovissza"));
    QVERIFY(rows);
    QCOMPARE(rows->count(), 1);
    QCOMPARE(rows->schema().size(), 35);
    QCOMPARE(column(*rows, "name"), QStringList{name});
    QCOMPARE(column(*rows, "vat_id"), QStringList{vat_id});
    // No paying partner is set on the shipment, so 9999 stands here for each payer, even for the
    // sender whose own code is 1111. The next test sets a partner and gets 1111.
    QCOMPARE(column(*rows, "expense_incuring_partner_postal_code"), QStringList{"9999"});
    // The shipment was inserted with 5000, but the feed column is expected to hold zero.
    QCOMPARE(rows->value(0, rows->column_index("shipment_value")).to_decimal(), core::Decimal());
    // The sender column stays the shipment's customer, whoever pays.
    QCOMPARE(column(*rows, "felado"), QStringList{"Feladó Kft."});
    QVERIFY(c.msgs.passing_texts.contains(QStringLiteral("Konvertálás...")));
    QVERIFY(c.msgs.passing_texts.contains(QStringLiteral("Adatok feldolgozása...")));
    QVERIFY(!c.ca->session().find(QStringLiteral("cpickups")));
}

void test_riport_dobozok::live_return_order_and_empty_run()
{
    centre c;
    // Béla is created before Aladár, so sorting by courier id would give a different order than
    // sorting by name.
    const int b = c.insert("courier", {{"name", Value("Béla")}, {"active", Value(1)}}, "courier_id");
    const int a = c.insert("courier", {{"name", Value("Aladár")}, {"active", Value(1)}}, "courier_id");
    // Adds a live return for a courier and a pickup day in March; further columns can make it
    // received or give it another customer.
    auto live = [&](const char *t, int courier, int day, columns more = {}) {
        more.emplace_back("delivery_live_return", Value(1));
        more.emplace_back("prepared_for_delivery_courier_id", Value(courier));
        more.emplace_back("pickup_date", Value(at(day, 10)));
        c.shipment(t, more);
    };
    live("E-30", b, 5);
    live("E-20", b, 4);
    live("E-10", b, 5);
    live("E-40", a, 9);
    live("E-RECEIVED", a, 9, {{"receiver_date", Value(at(10, 9))}, {"receiver", Value("Valaki")}});
    live("E-PARTNER", a, 8, {{"customer_id", Value(c.other)}, {"expense_incuring_partner_id", Value(c.customer)}});
    c.shipment("E-NOTLIVE", {{"pickup_date", Value(at(5, 10))}});

    test::recording_shell shell;
    QTemporaryDir out;
    shell.answer = out.filePath(QStringLiteral("e.xlsx"));
    // With false the period is ignored: no shipment falls in 2030, yet the list is filled and the
    // dialog opens.
    c.boxes.live_returns_export(false, reporting::report_period::of(QDate(2030, 1, 1), QDate(2030, 1, 1)));
    QCOMPARE(shell.asked, 1);
    {
        // The temporary connection closes at the end of this statement, so the table has to hold
        // its rows by itself from here on.
        const auto rows = reporting::feed_table::open(*c.local(), QStringLiteral("riport_elovissza"));
        // Sorted by courier name, then pickup date, then tracking number: Aladár's 8th and 9th
        // come first, then Béla's 4th, and E-10 before E-30 on the 5th. E-RECEIVED is missing
        // because this run lists only what is still out.
        QCOMPARE(column(*rows, "tracking_number"), (QStringList{"E-PARTNER", "E-40", "E-20", "E-10", "E-30"}));
        QCOMPARE(column(*rows, "expense_incuring_partner_postal_code").first(), QStringLiteral("1111"));
    }
    // A customer's own and those it pays for; with the period the received one is in too.
    c.boxes.customerid_elovissza = c.customer;
    // E-PARTNER belongs to the other customer but names this one as the paying partner, so it is
    // included. Both end days count: the 8th brings E-PARTNER, the 9th the other two.
    c.boxes.riport_elovissza(QDate(2024, 3, 8), QDate(2024, 3, 9), c.customer);
    {
        const auto rows = reporting::feed_table::open(*c.local(), QStringLiteral("riport_elovissza"));
        QCOMPARE(column(*rows, "tracking_number"), (QStringList{"E-PARTNER", "E-40", "E-RECEIVED"}));
    }
    // A run that finds nothing leaves no rows of the earlier one behind.
    c.msgs.clear();
    c.boxes.live_returns_print(true, reporting::report_period::of(QDate(2024, 2, 1), QDate(2024, 2, 2)));
    c.boxes.live_returns_export(true, reporting::report_period::of(QDate(2024, 2, 1), QDate(2024, 2, 2)));
    // One text from the print and one from the export; the count of dialogs below stays at 1
    // because the empty export asks for no file.
    QCOMPARE(c.texts(), QStringList(2, QStringLiteral("A lekérdezésnek nincs eredménye!")));
    QCOMPARE(shell.asked, 1);
}

void test_riport_dobozok::open_cases_fee_data()
{
    QTest::addColumn<int>("consignee_pays");
    QTest::addColumn<int>("invoice");
    QTest::addColumn<QString>("fuvardij");
    // The fee is the cost plus 27 percent, 1000 giving 1270.00, and only when the consignee pays
    // and an invoice exists. An invoice id of 0 counts as none.
    QTest::newRow("consignee pays, invoiced") << 1 << 77 << "1270.00";
    QTest::newRow("consignee pays, not invoiced") << 1 << 0 << "0.00";
    QTest::newRow("sender pays, invoiced") << 0 << 77 << "0.00";
}

void test_riport_dobozok::open_cases_fee()
{
    QFETCH(int, consignee_pays);
    QFETCH(int, invoice);
    QFETCH(QString, fuvardij);
    centre c;
    c.shipment("L-1", {{"expense_incuring_consignee", Value(consignee_pays)}, {"invoice_header_id", Value(invoice)},
                       {"transportation_cost", Value(core::Decimal::from_int(1000))}, {"insert_date", Value(at(12, 9))}});
    // The pointer is not owned by the test: the rows belong to the session table cDelivery, which
    // the caller closes by name and must not read afterwards.
    const Cursor *rows = c.boxes.open_cases_rows(reporting::report_period::day(QDate(2024, 3, 12)));
    QVERIFY(rows);
    QCOMPARE(column(*rows, "fuvardij"), QStringList{fuvardij});
    c.ca->close_table(QStringLiteral("cDelivery"));
}

// The sheet reads a narrow list; on a few hundred shipments its rows are those
// of the view, and every column it reads holds the view's value.
void test_riport_dobozok::open_cases_of_the_narrow_list_equal_the_wide_view()
{
    centre c;
    const int sh = c.insert("shipper", {{"name", Value("Feladóhely Kft.")}, {"postal_code", Value(2000)}, {"city", Value("Szentendre")}},
                            "shipper_id");
    // Of the 300 shipments, 75 are open with a shipper and services, 32 are already received and
    // 193 are open with an amount to collect. That leaves 268 open rows, enough for the check on
    // more than 200.
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray("O") + QByteArray::number(i);
        if (i % 4 == 0)
            c.shipment(number.constData(), {{"insert_date", Value(at(12, 8 + i % 10))}, {"receiver", Value()}, {"shipper_id", Value(sh)},
                                            {"delivery_sms_notification", Value(1)}, {"note", Value("Hívni")}});
        else if (i % 7 == 0)
            c.shipment(number.constData(), {{"insert_date", Value(at(12, 9))}, {"receiver", Value("Valaki")}});
        else
            c.shipment(number.constData(), {{"insert_date", Value(at(12, 8 + i % 10, i % 60))}, {"receiver", Value()},
                                            {"shipment_pay_at_delivery_amount", Value(core::Decimal::from_int(100 + i))}});
    }
    const Cursor *rows = c.boxes.open_cases_rows(reporting::report_period::day(QDate(2024, 3, 12)));
    QVERIFY(rows);
    // States the rule for an open case directly on the view: inserted within the day, no receiver,
    // and no final return.
    const db::result_set wide = c.conn().query(
        QStringLiteral("SELECT * FROM pickups WHERE insert_date >= ? AND insert_date <= ? AND (receiver IS NULL OR receiver = '') "
                       "AND (delivery_final_return IS NULL OR delivery_final_return = 0)"),
        {Value(at(12, 0)), Value(core::wall_clock(QDate(2024, 3, 12), QTime(23, 59, 59)))});
    QCOMPARE(static_cast<size_t>(rows->count()), wide.rows.size());
    QVERIFY(rows->count() > 200);
    // The map points into wide.rows, so that result must stay unchanged while the comparison runs.
    std::map<QString, const std::vector<Value> *> by_number;
    for (const auto &w : wide.rows)
        by_number[w[static_cast<size_t>(wide.column_index(QStringLiteral("tracking_number")))].to_text().trimmed()] = &w;
    for (int recno : rows->visible_rows()) {
        // at() throws when a listed number is absent from the view, so a stray row fails the test;
        // with the equal counts above, the two sets match.
        const std::vector<Value> &w = *by_number.at(rows->value(recno, rows->column_index("tracking_number")).to_text().trimmed());
        for (const QString &name : reporting::riport_dobozok::open_cases_columns()) {
            const int col = rows->column_index(name);
            // The narrow list may hold a column in another type than the view, so the view's value
            // is converted to the list's type before comparing.
            const Value expected = core::conform(w[static_cast<size_t>(wide.column_index(name))], rows->schema().at(col).type);
            QVERIFY2(rows->value(recno, col) == expected, qPrintable(name));
        }
    }
    c.ca->close_table(QStringLiteral("cDelivery"));
}

void test_riport_dobozok::open_cases_rows_and_bad_period()
{
    centre c;
    const int long_courier = c.insert("courier", {{"name", Value("Hosszúnevű Jó")}, {"active", Value(1)}}, "courier_id");
    const int cn = c.consignee("Címzett Cecília", {{"postal_code", Value(9021)}, {"city", Value("Győr")}, {"phone", Value("96-1")}});
    // Has no postal code, to show how number and address look when that part is missing.
    const int nopc = c.consignee("Irányítószám Nélkül", {{"city", Value("Pécs")}, {"street", Value("Kő u. 2.")}});
    const int sh = c.insert("shipper", {{"name", Value("Feladóhely Kft.")}, {"postal_code", Value(2000)}, {"city", Value("Szentendre")}},
                            "shipper_id");
    const Value day(at(12, 9));
    c.shipment("L-CN", {{"consignee_id", Value(cn)}, {"insert_date", day}, {"prepared_for_delivery_courier_id", Value(long_courier)},
                        {"delivery_sms_notification", Value(1)}});
    // Deletion does not remove a shipment from this list, unlike in the notification and returned
    // goods lists.
    c.shipment("L-NOPC", {{"consignee_id", Value(nopc)}, {"insert_date", day}, {"deleted_record", Value(1)}});
    // The reverse shipment date turns the direction round: the consignee becomes the sender, and
    // the shipper's name, postal code and address stand for the recipient.
    c.shipment("L-BACK", {{"consignee_id", Value(cn)}, {"shipper_id", Value(sh)}, {"insert_date", day},
                          {"delivery_replacement_reverse_shipment_date", Value(at(13, 9))}});
    c.shipment("L-RECEIVED", {{"consignee_id", Value(cn)}, {"insert_date", day}, {"receiver", Value("Valaki")}});
    c.shipment("L-RETURNED", {{"consignee_id", Value(cn)}, {"insert_date", day}, {"delivery_final_return", Value(1)}});
    const Cursor *rows = c.boxes.open_cases_rows(reporting::report_period::day(QDate(2024, 3, 12)));
    QVERIFY(rows);
    // Ordered by postal code, 0, 2000, 9021, which is why the row without one leads. The received
    // and the finally returned shipment are absent.
    QCOMPARE(column(*rows, "tracking_number"), (QStringList{"L-NOPC", "L-BACK", "L-CN"}));
    QCOMPARE(column(*rows, "irsz"), (QStringList{"0", "2000", "9021"}));
    // A missing postal code leaves its comma in place, so the first address begins with one.
    QCOMPARE(column(*rows, "cim"), (QStringList{", Pécs, Kő u. 2.", "2000, Szentendre", "9021, Győr"}));
    QCOMPARE(column(*rows, "felado"), (QStringList{"Feladó Kft.", "Címzett Cecília", "Feladó Kft."}));
    QCOMPARE(column(*rows, "nev")[1], QStringLiteral("Feladóhely Kft."));
    // The courier's name is expected without its last part; the text kept is ten characters long.
    QCOMPARE(column(*rows, "kiszallito_futar")[2], QStringLiteral("Hosszúnevű"));
    // The comma after the number remains although no second number follows.
    QCOMPARE(column(*rows, "telefonszam")[2], QStringLiteral("96-1,"));
    QCOMPARE(column(*rows, "szolgaltatasok")[2], QStringLiteral("SMS"));
    // The helper table is closed by the call itself, whereas cDelivery stays open until the export
    // below closes it.
    QVERIFY(!c.ca->session().find(QStringLiteral("cpickups")));
    test::recording_shell shell;
    QTemporaryDir out;
    shell.answer = out.filePath(QStringLiteral("l.xlsx"));
    c.boxes.open_cases_export(reporting::report_period::day(QDate(2024, 3, 12)));
    QCOMPARE(shell.asked, 1);
    QVERIFY(!c.ca->session().find(QStringLiteral("cDelivery")));

    // A period whose first day lies after its last shows nothing and writes no file.
    c.boxes.open_cases_export(reporting::report_period::of(QDate(2024, 3, 13), QDate(2024, 3, 11)));
    // The count is still the 1 of the export before, and no message box appears either.
    QCOMPARE(shell.asked, 1);
    QVERIFY(c.msgs.boxes.empty());
}

void test_riport_dobozok::handled_documents_filters_apart()
{
    centre c;
    const int jan = c.insert("customer", {{"name", Value("Januári Kft.")}, {"active", Value(1)}}, "customer_id");
    const int feb = c.insert("customer", {{"name", Value("Februári Kft.")}, {"active", Value(1)}}, "customer_id");
    c.shipment("D-JAN", {{"customer_id", Value(jan)}, {"delivery_document_handling", Value(1)}, {"receiver_date", Value(core::wall_clock(QDate(2024, 1, 15), QTime(9, 0)))}});
    c.shipment("D-FEB", {{"customer_id", Value(feb)}, {"delivery_document_handling", Value(1)}, {"receiver_date", Value(core::wall_clock(QDate(2024, 2, 15), QTime(9, 0)))}});
    c.shipment("D-PLAIN", {{"customer_id", Value(c.customer)}, {"receiver_date", Value(core::wall_clock(QDate(2024, 1, 16), QTime(9, 0)))}});
    // Taken before filtering and compared at the end, to prove that choosing customers writes no
    // marks into the shared customer table.
    const auto before = c.scalar(QStringLiteral("select count(*) from customer where old_id is not null")).to_int();

    // A second box on the same session, as with two open windows; each must keep the customer
    // filter it was given.
    reporting::riportok_rules rules_b{*c.ca};
    reporting::riport_dobozok b{*c.ca, rules_b};
    c.boxes.handled_filter(reporting::report_period::of(QDate(2024, 1, 1), QDate(2024, 1, 31)));
    b.handled_filter(reporting::report_period::of(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    QVERIFY(c.msgs.passing_texts.contains(QStringLiteral("Ügyfelek szűrése...")));
    // Lists the customers a box would offer, by running its condition as a real query with its own
    // parameters.
    auto offered = [&](const reporting::riport_dobozok &box) {
        // No shipment here falls on 20 March, so the names can only come from the earlier
        // handled_filter call, not from the period passed in.
        db::filter f = box.handled_chooser_condition(reporting::report_period::day(QDate(2024, 3, 20)));
        f.and_where("active = 1");
        QStringList names;
        const db::result_set r = c.conn().query(QStringLiteral("select name from customer ") + f.clause() + QStringLiteral(" order by name"), f.params());
        for (const auto &row : r.rows)
            names << row[0].to_text();
        return names;
    };
    // The default customer is not offered although it has a January shipment, since D-PLAIN has no
    // document handling.
    QCOMPARE(offered(c.boxes), QStringList{"Januári Kft."});
    QCOMPARE(offered(b), QStringList{"Februári Kft."});
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from customer where old_id is not null")).to_int(), before);
}

void test_riport_dobozok::handled_documents_list()
{
    centre c;
    const auto p = reporting::report_period::of(QDate(2024, 3, 1), QDate(2024, 3, 31));
    test::recording_shell shell;
    QTemporaryDir out;
    shell.answer = out.filePath(QStringLiteral("k.xlsx"));
    // Without a chosen customer, and without a table from an earlier run.
    c.boxes.handled_export(p);
    c.boxes.handled_print(p);
    // Two calls but one text: while the table does not exist, only one of them reports the empty
    // result.
    QCOMPARE(c.texts(), QStringList{QStringLiteral("A lekérdezés nem hozott eredményt!")});

    c.shipment("D-1", {{"delivery_document_handling", Value(1)}, {"receiver", Value("Átvevő")}, {"receiver_date", Value(at(12, 16, 7, 8))}});
    // Has no receiver date; it falls into the period by its last exception on the 13th, which
    // counts for a final return. Its receipt date and time therefore stay empty below.
    c.shipment("D-RET", {{"delivery_document_handling", Value(1)}, {"delivery_final_return", Value(1)}, {"exception_last", Value(at(13, 8))}});
    c.shipment("D-PLAIN", {{"receiver", Value("Átvevő")}, {"receiver_date", Value(at(12, 16))}});
    c.boxes.kezeltokmanyokugyfel = c.customer;
    c.msgs.clear();
    c.boxes.handled_export(p);
    QCOMPARE(shell.asked, 1);
    QVERIFY(c.msgs.boxes.empty());
    {
        const auto rows = reporting::feed_table::open(*c.local(), QStringLiteral("kezelt_okmanyok"));
        QVERIFY(rows);
        QCOMPARE(rows->schema().size(), 11);
        QCOMPARE(column(*rows, "fuvar_szam"), (QStringList{"D-1", "D-RET"}));
        QCOMPARE(column(*rows, "atvet_datum"), (QStringList{"2024.03.12", ""}));
        QCOMPARE(column(*rows, "atvet_ido"), (QStringList{"16:07:08", ""}));
    }
    // The table exists now: an empty run says the other text.
    c.boxes.kezeltokmanyokugyfel = 0;
    c.boxes.handled_export(p);
    c.boxes.handled_print(p);
    QCOMPARE(c.texts(), QStringList(2, QStringLiteral("A lekérdezésnek nincs eredménye!")));
    // The report title is a shared global and must be empty again once the runs are over.
    QVERIFY(services::globals().RiportCim.isEmpty());
}

void test_riport_dobozok::dpd_staging()
{
    centre c;
    // The courier list is loaded but nobody is picked yet, so the first call may only ask for a
    // choice and must not start a program.
    c.rules.load_couriers();
    c.boxes.dpd_staging(QDate(2024, 3, 12));
    QCOMPARE(c.texts(), QStringList{QStringLiteral("Először jelöld ki a futárt a listából!")});
    QVERIFY(c.programs.empty());

    c.rules.courierid = c.courier;
    c.boxes.dpd_staging(QDate(2024, 3, 12));
    QCOMPARE(c.programs.size(), size_t(1));
    const auto &args = c.programs[0].second;
    // The program is reached through the registry and takes its arguments by position: the day in
    // ISO form, the courier id, then two flags. A change in their order has to be made on both
    // sides.
    QCOMPARE(args.size(), size_t(4));
    QCOMPARE(args[0].to_text(), QStringLiteral("2024-03-12"));
    QCOMPARE(args[1].to_int(), qint64(c.courier));
    QCOMPARE(args[2].to_bool(), false);
    QCOMPARE(args[3].to_bool(), true);
    // The day is also passed on through a global, while the courier's name is left empty there.
    QCOMPARE(services::globals().fromdate, QDate(2024, 3, 12));
    QVERIFY(services::globals().couriername.isEmpty());
    c.rules.close_window();
}

void test_riport_dobozok::sales_lists()
{
    centre c;
    test::recording_shell shell;
    QTemporaryDir out;
    shell.answer = out.filePath(QStringLiteral("s.xlsx"));
    // Inserted on the pinned day and online without a tariff, so it is on today's base list. The
    // next customer is not marked online, and the promo list stays empty.
    c.insert("customer", {{"name", Value("Online Alap")}, {"online", Value(1)}, {"insert_date", Value(at(20, 8))}}, "customer_id");
    c.insert("customer", {{"name", Value("Nem tudni")}, {"tariff_id", Value(1)}, {"insert_date", Value(at(20, 8))}}, "customer_id");
    c.boxes.online_customers(reporting::riport_dobozok::online_list::today_base);
    QCOMPARE(shell.asked, 1);
    c.boxes.online_customers(reporting::riport_dobozok::online_list::today_promo);
    QCOMPARE(c.texts(), QStringList{QStringLiteral("A feltételeknek egy rekord sem felelt meg!")});
    QVERIFY(!c.ca->session().find(QStringLiteral("ccustomers")));

    // The turnover: an untyped shipment has its own row with an empty description.
    const int type = c.insert("shipment_type", {{"description", Value("Csomag")}}, "shipment_type_id");
    c.shipment("T-1", {{"insert_date", Value(at(12, 9))}, {"shipment_type_id", Value(type)}, {"transportation_cost", Value(core::Decimal::from_int(100))}, {"shipment_packs", Value(1)}});
    // A deleted shipment still counts in the turnover: 100 + 50 gives 150, packs 1 + 2 give 3,
    // from 2 shipments.
    c.shipment("T-2", {{"insert_date", Value(at(12, 9))}, {"deleted_record", Value(1)}, {"shipment_type_id", Value(type)}, {"transportation_cost", Value(core::Decimal::from_int(50))}, {"shipment_packs", Value(2)}});
    c.shipment("T-3", {{"insert_date", Value(at(12, 9))}, {"transportation_cost", Value(core::Decimal::from_int(7))}, {"shipment_packs", Value(1)}});
    QStringList seen;
    // Created after the plain shell, and the one that receives the dialogs from here on.
    watching_shell watch;
    watch.answer = shell.answer;
    // Copies the rows as joined text while the dialog is open. The list is cleared on each call,
    // so it holds the latest export only.
    watch.on_ask = [&] {
        const Cursor *rows = c.ca->session().find(QStringLiteral("tmpUgyfelek"));
        seen.clear();
        if (rows)
            for (const int recno : rows->visible_rows()) {
                QStringList r;
                for (int i = 0; i < rows->schema().size(); ++i) {
                    const Value &v = rows->value(recno, i);
                    // Sums come back as whole or decimal numbers depending on the server.
                    r << (v.type() == Value::kind::decimal ? QString::number(v.to_decimal().to_double()) : v.to_text().trimmed());
                }
                seen << r.join(u'|');
            }
    };
    c.boxes.turnover(reporting::report_period::day(QDate(2024, 3, 12)));
    const QString id = QString::number(c.customer);
    // Fields are customer id, name, type, cost, packs and shipments. T-3 has no type and makes the
    // first row, with 7, 1 and 1.
    QCOMPARE(seen, (QStringList{id + "|Feladó Kft.||7|1|1", id + "|Feladó Kft.|Csomag|150|3|2"}));
    c.boxes.last_shipments();
    // One row for each of the four customers so far, including those who never shipped; their date
    // is empty, as the next check shows.
    QCOMPARE(seen.size(), 4);
    QVERIFY(seen.contains(QString::number(c.other) + "|Másik Bt.|"));

    // Idle customers, against the server's own date.
    const QDate today = QDate::currentDate();
    const int idle = c.insert("customer", {{"name", Value("Alvó Kft.")}}, "customer_id");
    const int busy = c.insert("customer", {{"name", Value("Friss Kft.")}}, "customer_id");
    // The limit goes by calendar day: 15 days back is idle even at 23:00, and 14 days back is not,
    // even at 00:05.
    c.shipment("I-1", {{"customer_id", Value(idle)}, {"insert_date", Value(core::wall_clock(today.addDays(-15), QTime(23, 0)))}});
    c.shipment("I-2", {{"customer_id", Value(busy)}, {"insert_date", Value(core::wall_clock(today.addDays(-14), QTime(0, 5)))}});
    c.boxes.idle_customers();
    // Only the customer from 15 days ago is listed. Those without a shipment are left out, and so
    // is the default customer, whose shipments lie in March 2024.
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].startsWith(QString::number(idle) + "|Alvó Kft.|"));
}

void test_riport_dobozok::chart_history()
{
    centre c;
    // Builds times in 2013, the year the history counts; G-4, on the same day of 2014, must not
    // raise the number for April.
    auto on = [](int m, int d, int h = 9) { return Value(core::wall_clock(QDate(2013, m, d), QTime(h, 0))); };
    c.shipment("G-1", {{"insert_date", on(4, 3)}});
    c.shipment("G-2", {{"insert_date", on(4, 3, 15)}});
    c.shipment("G-3", {{"insert_date", on(7, 31)}});
    c.shipment("G-4", {{"insert_date", Value(core::wall_clock(QDate(2014, 4, 3), QTime(9, 0)))}});
    QVERIFY(c.boxes.load_chart());
    const Cursor *h = c.boxes.history();
    QVERIFY(h);
    // One row per day of the month and a column per month, so index 2 is the 3rd and index 30 the
    // 31st.
    QCOMPARE(h->count(), 31);
    QCOMPARE(column(*h, "aprilis")[2], QStringLiteral("2"));
    QCOMPARE(column(*h, "julius")[30], QStringLiteral("1"));
    // June has no 31st, and such a cell holds 0 rather than staying empty.
    QCOMPARE(column(*h, "junius")[30], QStringLiteral("0"));
    QCOMPARE(column(*h, "nap")[30], QStringLiteral("31"));
    // Drawn once per opening: a second activation reads nothing.
    c.shipment("G-5", {{"insert_date", on(4, 3)}});
    // G-5 would raise the count to 3. The false result and the unchanged 2 show that the stored
    // history is used.
    QVERIFY(!c.boxes.load_chart());
    QCOMPARE(column(*c.boxes.history(), "aprilis")[2], QStringLiteral("2"));
    c.boxes.close_window();
    // Closing the window drops the history, so pointers taken from history() earlier must not be
    // used after that.
    QVERIFY(!c.boxes.history());
}

// Each box prints its own layout over its rows, with the day variables only for the press.
void test_riport_dobozok::layouts_print()
{
    centre c;
    test::recording_report_output printed;
    // Takes the layouts from the source tree, so the boxes are tried with the real ones.
    c.rules.reports_folder = QStringLiteral(PAKRO_SOURCE_DIR "/reports");
    const QDateTime received = at(12, 14);
    // One shipment that meets the conditions of the four boxes at once: prepared with an SMS
    // notice, received with a return pack, with document handling, and a live return.
    c.shipment("P-1", {{"prepared_for_delivery", Value(at(12, 8))}, {"delivery_sms_notification", Value(1)}, {"receiver", Value("Átvevő")},
                       {"receiver_date", Value(received)}, {"return_shipment_packs", Value(1)}, {"delivery_document_handling", Value(1)},
                       {"delivery_live_return", Value(1)}, {"pickup_date", Value(at(11, 9))}});
    const auto p = reporting::report_period::of(QDate(2024, 3, 12), QDate(2024, 3, 12));
    c.boxes.notification_print(QDate(2024, 3, 12));
    QCOMPARE(printed.documents.size(), size_t(1));
    c.boxes.customeridvisszaru = c.customer;
    c.boxes.returned_goods_print(p);
    QCOMPARE(printed.documents.size(), size_t(2));
    // This list goes by pickup date, the 11th, so its period has to start a day before the others.
    // With the period in use, a received shipment is listed as well.
    c.boxes.live_returns_print(true, reporting::report_period::of(QDate(2024, 3, 11), QDate(2024, 3, 12)));
    QCOMPARE(printed.documents.size(), size_t(3));
    c.boxes.kezeltokmanyokugyfel = c.customer;
    c.boxes.handled_print(p);
    QCOMPARE(printed.documents.size(), size_t(4));
    QVERIFY(c.msgs.boxes.empty());
    // The day variables are globals; left set, they would carry over into the next report.
    QVERIFY(!services::globals().dtol.isValid());
    QVERIFY(!services::globals().dig.isValid());
}

// Supplies main(). The moc output is included below because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(test_riport_dobozok)
#include "test_riport_dobozok.moc"
