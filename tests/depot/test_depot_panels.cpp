/*
 * Exercises the rules behind three depot scanning panels (hand-over to a courier, release to a
 * depot, stock check) without widgets, against a test database. A scan checks the typed
 * identifier, looks it up and marks the package row; hand-over and release mark the shipment's
 * pickup row as well. Message boxes and a log per panel report the outcome, and the tests compare
 * them with the stored rows. Message sink, report variables and registered procedures are
 * process-wide, so a test that swaps a procedure puts the original back. The last test scans from
 * two threads, each with its own connection.
 */
#include "db/procedures.h"
#include "depot/panel_fixture.h"
#include "platform/test_report_tools.h"
#include "ui/command_registry.h"

#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace panel_test;

namespace {

// The delivery-list program as the registry runs it: what it got and what the
// report variables held at that moment.
struct recording_delivery_list {
    // The globals are copied at the moment of the call because the courier's name is cleared again
    // once the program returns; reading it afterwards would give an empty string.
    struct call {
        std::vector<Value> args;
        QString couriername;
        QDate fromdate, untildate;
    };
    std::vector<call> calls;
    ui::command_registry registry;
    // The handler captures this object and the panel keeps a pointer to its registry, so the
    // recorder must stay where it is and outlive every delivery-list call made on that panel.
    explicit recording_delivery_list(depot::hand_over_rules &panel)
    {
        registry.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
                     [this](const ui::command_context &, const ui::command_args &a) {
                         const auto &g = services::globals();
                         calls.push_back({a, g.couriername, g.fromdate, g.untildate});
                     });
        panel.registry = &registry;
    }
};

// Boxes recorded from several threads at once (two workstations in one test).
struct locked_messages : platform::messages {
    // Guards texts, the only state the threads share here, since box() is called by whichever
    // thread is scanning.
    std::mutex m;
    QStringList texts;
    // The object installs itself as the sink for the whole process and the destructor resets it to
    // null, so no later box reaches a destroyed object.
    locked_messages() { platform::install_messages(this); }
    ~locked_messages() override { platform::install_messages(nullptr); }
    // Answers ok at once, so a scanning thread is not held up waiting for a user.
    answer box(icon, const QString &, const QString &text, buttons) override
    {
        const std::lock_guard<std::mutex> lock(m);
        texts << text;
        return answer::ok;
    }
    // These two calls want no answer and are dropped, which leaves only real boxes in texts.
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// The title of the box for an unexpected parcel consists of blanks; boxes() joins title and text
// with a bar, so the expected strings start with them.
const QString blanks = QStringLiteral("          ");

} // namespace

class test_depot_panels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In these rows courier 0 stands for none chosen and parcel 0 for nothing stored. The column
    // box is the text left in the input field after the scan, while shown lists the message boxes.
    void hand_over_scan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("courier");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("number");   // the shipment handed over, empty: none
        QTest::addColumn<int>("parcel");

        const QString choose = QString::fromUtf8(" | Először jelöld ki a futárt a listából!");
        const QString start = QString::fromUtf8("Futárnak átadás indul...");
        // Without a courier the scan ends before anything is logged, and the typed text stays in
        // the field so that it can be sent again once a courier is chosen.
        QTest::newRow("no courier") << "M300" << 0 << QStringList{choose} << QStringList{} << "M300" << "" << "" << 0;
        // The courier is checked before the identifier: even an empty field brings up the box when
        // no courier is chosen.
        QTest::newRow("no courier, empty box") << "" << 0 << QStringList{choose} << QStringList{} << "" << "" << "" << 0;
        // With a courier chosen, blanks alone are passed over without a box or a log line, and the
        // field keeps them as typed.
        QTest::newRow("empty box") << "  " << 7 << QStringList{} << QStringList{} << "  " << "" << "" << 0;
        // A number without a suffix means parcel 1. M300 has two parcels, yet the hand-over gives
        // no warning, while the release panel does for the same kind of input.
        QTest::newRow("bare number: parcel 1")
            << "M300" << 7 << QStringList{} << QStringList{start, QString::fromUtf8("Fuvarlevélszám: M300"), QString::fromUtf8("FÁ: M300: OK")}
            << "" << "" << "M300" << 1;
        // The blanks around the identifier are dropped and the part after the underscore becomes
        // the parcel number, so this one marks parcel 2 of M300. The log repeats the typed lower
        // case in the waybill line, but the result line has the number in upper case.
        QTest::newRow("parcel 2, lower case")
            << " m300_2 " << 7 << QStringList{}
            << QStringList{QString::fromUtf8("Többcsomagos küldemény: 2"), start, QString::fromUtf8("Fuvarlevélszám: m300_2"),
                           QString::fromUtf8("FÁ: M300: OK")}
            << "" << "2" << "M300" << 2;
        // An unknown number raises a box and is still stored: the checks below find a shipment
        // UJ900 with a marked parcel 1, which the fixture did not create.
        QTest::newRow("unknown number: handed over all the same")
            << "UJ900" << 7 << QStringList{blanks + QString::fromUtf8(" | Váratlan csomag!")}
            << QStringList{start, QString::fromUtf8("Fuvarlevélszám: UJ900"), "Váratlan csomag", QString::fromUtf8("FÁ: UJ900: OK")} << ""
            << "" << "UJ900" << 1;
        // VB100 counts as written back because its receiver is filled in. The field is emptied
        // although nothing was stored, unlike after a missing courier.
        QTest::newRow("written back: nothing stored")
            << "VB100" << 7 << QStringList{QString::fromUtf8("HIBA | Visszaírt küldemény nem módosítható!!!")}
            << QStringList{start, QString::fromUtf8("Fuvarlevélszám: VB100"), QString::fromUtf8("Visszaírt küldemény nem módosítható!!!")}
            << "" << "" << "" << 0;
    }
    void hand_over_scan()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(int, courier);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, logged);
        QFETCH(QString, box);
        QFETCH(QString, label);
        QFETCH(QString, number);
        QFETCH(int, parcel);
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        f.shipment("VB100", Value("1"), 1, {{"receiver", Value(QString::fromUtf8("Átvevő"))}});

        // Courier 0 from the data row is turned into a null Value, the form in which the panel
        // takes a missing selection.
        const depot::panel_scan r = f.hand_over->scan(typed, courier ? Value(courier) : Value(), day());
        QCOMPARE(boxes(m), shown);
        QCOMPARE(f.hand_over_log, logged);
        QCOMPARE(r.box, box);
        QCOMPARE(r.package_label, label);
        QCOMPARE(r.stored, parcel > 0);
        // Counting over the whole tables also catches a mark on something that was not scanned,
        // such as the other parcel of M300.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM package WHERE prepared_for_delivery IS NOT NULL").to_int(), parcel > 0 ? 1 : 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup WHERE prepared_for_delivery IS NOT NULL").to_int(), parcel > 0 ? 1 : 0);
        if (parcel == 0)
            return;
        const QByteArray n = number.toLatin1();
        // The courier's depot goes with the parcel, not the shipment's.
        const auto k = f.package_row(n, parcel, "k.prepared_for_delivery, k.prepared_for_delivery_courier_id, k.depot_move_depot_group, "
                                                "k.prepared_by");
        QCOMPARE(k.size(), size_t(4));
        QCOMPARE(k[0], Value(midnight()));
        QCOMPARE(k[1].to_int(), 7);
        // M300 is recorded for depot 1 and courier 7 belongs to depot 2, so reading 2 tells the
        // two sources apart. The text is trimmed because depot groups can come back padded with
        // blanks.
        QCOMPARE(k[2].to_text().trimmed(), QStringLiteral("2"));
        QCOMPARE(k[3].to_int(), 11);
        const auto s = f.pickup_row(n, "prepared_for_delivery, prepared_for_delivery_courier_id");
        QCOMPARE(s[0], Value(midnight()));
        QCOMPARE(s[1].to_int(), 7);
    }

    // Two parcels of one shipment go to different couriers on different days. Each package row has
    // to keep its own date, courier and depot; the second scan must not touch what the first one
    // stored for parcel 1.
    void a_later_date_hands_over_for_that_day()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        QVERIFY(f.hand_over->scan("M300_1", Value(7), day()).stored);
        QVERIFY(f.hand_over->scan("M300_2", Value(8), day(7)).stored);
        QCOMPARE(f.package_row("M300", 1, "k.prepared_for_delivery")[0], Value(midnight()));
        const auto second = f.package_row("M300", 2, "k.prepared_for_delivery, k.prepared_for_delivery_courier_id, k.depot_move_depot_group");
        QCOMPARE(second[0], Value(midnight(7)));
        QCOMPARE(second[1].to_int(), 8);
        // Courier 8 belongs to depot 1, courier 7 to depot 2, so the depot is again taken from the
        // person who got this parcel.
        QCOMPARE(second[2].to_text().trimmed(), QStringLiteral("1"));
        QVERIFY(m.boxes.empty());
    }

    void a_failed_lookup_or_hand_over_sends_nothing_more_and_keeps_the_identifier()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        // Copied by value, because the same function has to be registered again after the failing
        // one has done its work.
        const db::procedure_fn original = *db::find_procedure(QStringLiteral("delivery_package_scan"));
        int calls = 0;
        // Lookups still work at this point; only the hand-over call itself throws. The counter
        // shows whether the panel tries a second time after the error.
        db::register_procedure(QStringLiteral("delivery_package_scan"), [&](db::Connection &, std::vector<db::proc_param> &) -> db::proc_result {
            ++calls;
            throw db::error(db::error::kind::general, QStringLiteral("a kapcsolat megszakadt"));
        });
        const depot::panel_scan failed = f.hand_over->scan("M300_2", Value(7), day());
        // Put back before the first comparison: a failing QCOMPARE leaves the function at once and
        // would hand the throwing procedure, with its reference to a dead local, to the tests that
        // follow.
        db::register_procedure(QStringLiteral("delivery_package_scan"), original);
        QCOMPARE(calls, 1);
        // The field keeps the identifier including its suffix, so the same parcel can be sent
        // again without retyping.
        QCOMPARE(failed.box, QStringLiteral("M300_2"));
        QCOMPARE(f.hand_over_log.last(), QString::fromUtf8("FÁ: M300: Nem sikerült!!!"));
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.contains(QStringLiteral("a kapcsolat megszakadt")));

        // A lookup that fails stops the scan in every panel; the box keeps the identifier.
        const db::procedure_fn exists = *db::find_procedure(QStringLiteral("waybill_exists"));
        // All three panels look a number up through this procedure, so one replacement makes
        // hand-over, release and stock check fail alike.
        db::register_procedure(QStringLiteral("waybill_exists"), [](db::Connection &, std::vector<db::proc_param> &) -> db::proc_result {
            throw db::error(db::error::kind::general, QStringLiteral("nincs kapcsolat"));
        });
        // Release also keeps the identifier when no depot is chosen. Choosing one first makes sure
        // that the failing lookup is what stops the scan.
        f.release->choose_depot(5);
        const depot::panel_scan h = f.hand_over->scan("M300_2", Value(7), day());
        const depot::panel_scan r = f.release->scan("M300_2", day());
        const depot::panel_scan s = f.stock->scan("M300_2", Value(7), day());
        db::register_procedure(QStringLiteral("waybill_exists"), exists);
        for (const depot::panel_scan &p : {h, r, s}) {
            QCOMPARE(p.box, QStringLiteral("M300_2"));
            QVERIFY(!p.stored);
        }
        // One condition per panel: the hand-over date, the release flag and the stock-check date.
        // None of them may be set after a failed lookup.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM package WHERE prepared_for_delivery IS NOT NULL OR depot_move_start = 1 "
                          "OR warehouse_check IS NOT NULL").to_int(),
                 0);
    }

    void the_delivery_list_runs_with_the_couriers_name_data()
    {
        QTest::addColumn<bool>("dpd");
        QTest::newRow("Nyomtatás") << false;
        QTest::newRow("DPD") << true;
    }
    void the_delivery_list_runs_with_the_couriers_name()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, dpd);
        test::scripted_messages m;
        panels f;
        recording_delivery_list program(*f.hand_over);
        // Both variants go through the same program and differ only in their arguments and log
        // lines.
        dpd ? f.hand_over->dpd(Value(7), day()) : f.hand_over->print(Value(7), day());
        QCOMPARE(program.calls.size(), size_t(1));
        const auto &c = program.calls.front();
        // The day travels as text and the courier as a number. The export variant appends false
        // and true, which makes four arguments instead of two.
        std::vector<Value> expected = {Value("2024-03-06"), Value(7)};
        if (dpd)
            expected.insert(expected.end(), {Value(false), Value(true)});
        QCOMPARE(c.args, expected);
        QCOMPARE(c.couriername, QString::fromUtf8("Kiss Béla"));
        QCOMPARE(c.fromdate, day());
        QCOMPARE(c.untildate, day());
        // The name is set just for the run: the recorder saw it filled, and now the global is
        // empty again.
        QCOMPARE(services::globals().couriername, QString());
        // Printing logs one line with the courier's id, the export logs the name and a closing
        // line after the program has returned.
        QCOMPARE(f.hand_over_log, dpd ? QStringList({QString::fromUtf8("Kiszállítási exportálása DPD feladáshoz: Kiss Béla..."),
                                                     QString::fromUtf8("Kész.")})
                                      : QStringList{QString::fromUtf8("Kiszállítási lista nyomtatása (7)...")});
        QVERIFY(m.boxes.empty());

        // Without a courier nothing runs.
        dpd ? f.hand_over->dpd(Value(), day()) : f.hand_over->print(Value(), day());
        // The count is still 1 from the first run, so the call without a courier never reached the
        // program.
        QCOMPARE(program.calls.size(), size_t(1));
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | Először jelöld ki a futárt a listából!")});
    }

    void the_delivery_list_not_there_yet_gets_the_registrys_box()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        ui::command_registry menu;
        // plan() makes the name known without giving it a handler, so running it ends in the
        // registry's own box.
        menu.plan(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"));
        f.hand_over->registry = &menu;
        f.hand_over->dpd(Value(7), day());
        QCOMPARE(m.boxes.size(), size_t(1));
        // The box shows the command as it would have been run, with .F. and .T. for false and
        // true, which makes the order of the four arguments visible.
        QVERIFY2(m.boxes[0].text.contains(QStringLiteral("do programs\\riport_kiszallitasi_lista with '2024-03-06', 7, .F., .T.")),
                 qPrintable(m.boxes[0].text));
        // The courier's name is cleared even when no program could run.
        QCOMPARE(services::globals().couriername, QString());
    }

    void the_courier_deviation_list()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        // Dates in the rows are midnight values. The list is picked by delivery_date, which is why
        // each shipment here is given one.
        const Value on_day(midnight());
        // The planned courier is Kiss Béla; handed to Tóth Ede: a deviation.
        const int other_courier = f.shipment("D1", Value("1"), 1, {{"delivery_date", on_day}, {"delivery_courier_id", Value(7)}});
        // Planned for 7 but handed to 8, which is the case of differing couriers.
        f.hand_over->scan("D1", Value(8), day());
        // Handed to the planned courier with depot 1: no deviation.
        f.shipment("D2", Value("1"), 1, {{"delivery_date", on_day}, {"delivery_courier_id", Value(8)}});
        f.hand_over->scan("D2", Value(8), day());
        // Never handed over, no courier planned: its depot differs (1 against none).
        f.shipment("D3", Value("1 "), 1, {{"delivery_date", on_day}});
        // Another depot, another day: not listed.
        f.shipment("D4", Value("2"), 1, {{"delivery_date", on_day}});
        f.shipment("D5", Value("1"), 1, {{"delivery_date", Value(midnight(7))}});
        (void)other_courier;

        // D2 was planned for 8, handed to 8 and recorded for that courier's depot 1, so nothing
        // differs and it stays out. D4 has depot 2 with no hand-over and D5 belongs to the next
        // day.
        const auto rows = f.hand_over->deviation_rows(day());
        QVERIFY(rows);
        QCOMPARE(column_names(*rows), QStringList({"fuvarlevelszam", "csomagsorszam", "depo", "deponak_kiadva", "tervezett_futar",
                                                   "futarnak_kiadva", "EV", "kiadas_datuma"}));
        QCOMPARE(column(*rows, "fuvarlevelszam"), QStringList({"D1", "D3"}));
        // A missing courier or depot comes out as blanks instead of null; D3 has no planned
        // courier, so its cell is not empty.
        QCOMPARE(column(*rows, "tervezett_futar"), QStringList({QString::fromUtf8("Kiss Béla"), "   "}));
        QCOMPARE(column(*rows, "futarnak_kiadva"), QStringList({QString::fromUtf8("Tóth Ede"), "   "}));
        // D1 shows 1, the depot of courier 8 who took it. D3 was never handed over and has only
        // blanks here.
        QCOMPARE(column(*rows, "deponak_kiadva"), QStringList({"1", "   "}));
        // Reading the list must not leave the packages table open behind it.
        QVERIFY(!f.ca->packages_opened());

        recording_shell shell;
        QCOMPARE(f.hand_over->deviation_report(day(), false), ui::list_outcome::browsed);
        QCOMPARE(shell.browsed_rows, std::vector<int>{2});
        // No shipment is due on this day: the report returns no_rows after one box and opens no
        // browse window.
        QCOMPARE(f.hand_over->deviation_report(day(8), false), ui::list_outcome::no_rows);
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | A feltételeknek egy rekord sem felelt meg!")});
    }

    // Depot 0 stands for none chosen. The shipment's key is not known when these rows are built,
    // so the log lines carry a # that the test replaces with the real id.
    void release_scan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("depot");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("released");   // the parcel released, 0: none

        const QString other = QString::fromUtf8("FIGYELEM | A csomag nem ebbe a depóba lett előzetesen rögzítve!");
        // This is checked before anything else, so nothing is logged, and it is the only row here
        // after which the field keeps the typed text.
        QTest::newRow("no depot") << "R400" << 0
                                  << QStringList{QString::fromUtf8("FIGYELEM | Először jelöld ki a depót, utána szkenelj csak!")}
                                  << QStringList{} << 0;
        // A different depot is a warning and no refusal: R400 was recorded for 4, the box says so,
        // and parcel 1 still goes to 5.
        QTest::newRow("recorded for 4, released to 5")
            << "R400_1" << 5 << QStringList{other}
            << QStringList{QString::fromUtf8("Többcsomagos küldemény: 1"), QString::fromUtf8("Fuvarlevélszám: R400_1->5"), "Pickup_ID: #",
                           QString::fromUtf8("A csomag nem ebbe a depóba lett előzetesen rögzítve!"),
                           QString::fromUtf8("Előzetesen megadott depó: 4"), "Sikeresen kiadva."}
            << 1;
        QTest::newRow("its own depot, parcel 2")
            << "R400_2" << 4 << QStringList{}
            << QStringList{QString::fromUtf8("Többcsomagos küldemény: 2"), QString::fromUtf8("Fuvarlevélszám: R400_2->4"), "Pickup_ID: #",
                           "Sikeresen kiadva."}
            << 2;
        // Release warns when a shipment of several parcels is scanned without a suffix and then
        // takes parcel 1, so the second parcel of R400 stays unreleased.
        QTest::newRow("bare number of two parcels: parcel 1")
            << "R400" << 4
            << QStringList{QString::fromUtf8("FIGYELEM | A küldemény több csomagból áll, de egy csomagos fuvarlevélszámot adott meg!")}
            << QStringList{QString::fromUtf8("Fuvarlevélszám: R400->4"), "Pickup_ID: #",
                           QString::fromUtf8("Több csomagos küldemény egy csomagos fuvarlevélszámmal."), "Sikeresen kiadva."}
            << 1;
        // R500 has a null depot group. It is logged as depot 0, which differs from the chosen 3
        // and brings up the same warning as a real mismatch.
        QTest::newRow("no depot group on the shipment")
            << "R500" << 3 << QStringList{other}
            << QStringList{QString::fromUtf8("Fuvarlevélszám: R500->3"), "Pickup_ID: #",
                           QString::fromUtf8("A csomag nem ebbe a depóba lett előzetesen rögzítve!"),
                           QString::fromUtf8("Előzetesen megadott depó: 0"), "Sikeresen kiadva."}
            << 1;
        // Here release differs from hand-over and stock check: an unknown number is not stored and
        // no shipment is created for it.
        QTest::newRow("unknown number: not released")
            << "UJ900" << 5 << QStringList{blanks + QString::fromUtf8(" | Váratlan csomag!")}
            << QStringList{QString::fromUtf8("Fuvarlevélszám: UJ900->5"), "Váratlan csomag"} << 0;
        // VB100 is recorded for depot 5, the depot chosen here, so a mismatch cannot add a second
        // box to the expected one.
        QTest::newRow("written back before unknown")
            << "VB100" << 5 << QStringList{QString::fromUtf8("HIBA | Visszaírt küldemény nem módosítható!!!")}
            << QStringList{QString::fromUtf8("Fuvarlevélszám: VB100->5"), QString::fromUtf8("Visszaírt küldemény nem módosítható!!!")} << 0;
    }
    void release_scan()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(int, depot);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, logged);
        QFETCH(int, released);
        test::scripted_messages m;
        panels f;
        const int r400 = f.shipment("R400", Value("4"), 2);
        const int r500 = f.shipment("R500", Value(), 1);
        f.shipment("VB100", Value("5"), 1, {{"receiver", Value(QString::fromUtf8("Átvevő"))}});
        if (depot)
            f.release->choose_depot(depot);
        // The label already shows 2 while no depot has been chosen, and a scan is refused in that
        // state. The label alone therefore does not say that a choice was made.
        QCOMPARE(f.release->lblDepo, QString::number(depot ? depot : 2));

        const depot::panel_scan r = f.release->scan(typed, day());
        // Rows for other numbers have no # in their log lines, so the key picked for them is never
        // used.
        const int key = typed.startsWith(QStringLiteral("R5")) ? r500 : r400;
        logged.replaceInStrings(QStringLiteral("Pickup_ID: #"), QStringLiteral("Pickup_ID: %1").arg(key));
        QCOMPARE(boxes(m), shown);
        QCOMPARE(f.release_log, logged);
        QCOMPARE(r.box, depot ? QString() : typed);
        QCOMPARE(r.stored, released > 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM package WHERE depot_move_start = 1").to_int(), released ? 1 : 0);
        // Checked for every row, so neither a refused nor a successful scan may leave a shipment
        // UJ900 behind.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'UJ900'").to_int(), 0);
        if (!released)
            return;
        // The numbers released here have four characters, so this cuts off the suffix: R400_1
        // becomes R400.
        const QByteArray n = typed.left(4).toLatin1();
        const auto k = f.package_row(n, released, "k.depot_move_depot_group, k.depot_move_date, k.depot_move_start, k.depot_move_start_date");
        QCOMPARE(k[0].to_text().trimmed(), QString::number(depot));
        QCOMPARE(k[1], Value(midnight()));
        QCOMPARE(k[2].to_int(), 1);
        // The start date is the time of the scan on the server, not the day passed in, so the test
        // only asks that it is filled.
        QVERIFY(!k[3].is_null());
        // The shipment's row gets the same depot, day and flag as the parcel.
        const auto s = f.pickup_row(n, "depot_move_depot_group, depot_move_date, depot_move_start");
        QCOMPARE(s[0].to_text().trimmed(), QString::number(depot));
        QCOMPARE(s[1], Value(midnight()));
        QCOMPARE(s[2].to_int(), 1);
    }

    void the_depots_offered()
    {
        // Entries count when they are whole numbers above zero once the blanks are removed. "2  "
        // and "2" fall together, "02" adds nothing of its own, and AB, 1a, 0 and null are left
        // out. Sorting is by number, so 10 comes after 2 and not after 1.
        auto c = test::rows_cursor(QStringLiteral("tmpFutarok"), QStringLiteral("name V(50), depot_group C(3)"),
                                   {{Value("a"), Value("2  ")}, {Value("b"), Value(" 10")}, {Value("c"), Value("1  ")},
                                    {Value("d"), Value("2")}, {Value("e"), Value("AB ")}, {Value("f"), Value()},
                                    {Value("g"), Value("0")}, {Value("h"), Value("02")}, {Value("i"), Value("1a")}});
        QCOMPARE(depot::release_rules::depots_of(*c), std::vector<int>({1, 2, 10}));
    }

    void the_release_list()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        // Collects the finished documents together with their print mode, so the text of a page
        // can be read back below.
        recording_output printed;
        panels f;
        f.shipment("L100", Value("5"), 2, {{"shipment_weight", Value(*core::Decimal::parse(QStringLiteral("12.5")))}});
        f.shipment("L200", Value("5"), 1, {{"shipment_weight", Value(*core::Decimal::parse(QStringLiteral("3")))}});
        // A live return is released like the others but must not show up on the printed list.
        f.shipment("L300", Value("5"), 1, {{"delivery_live_return", Value(1)}});
        f.shipment("L400", Value("6"), 1);
        f.release->choose_depot(5);
        for (const char *n : {"L100", "L200", "L300"})
            QVERIFY(f.release->scan(QString::fromLatin1(n), day()).stored);
        f.release->choose_depot(6);
        QVERIFY(f.release->scan("L400", day()).stored);
        // L100 has two parcels and was scanned without a suffix, which raises a warning. It is
        // cleared so that the check after printing sees only boxes from the printing.
        m.clear();

        // The list is made for the depot chosen at that moment, and the last release left 6
        // selected.
        f.release->choose_depot(5);
        QVERIFY(f.release->print(day()));
        QVERIFY(m.boxes.empty());
        QCOMPARE(printed.documents.size(), size_t(1));
        QCOMPARE(printed.modes.front(), platform::report::print_mode::preview);
        const QStringList text = test::page_texts(printed.documents.front(), 0);
        QVERIFY2(text.contains(QString::fromUtf8("Depó: 5")), qPrintable(text.join(" / ")));
        QVERIFY(text.contains(QString::fromUtf8("Kiadás napja: 2024.03.06")));
        QVERIFY(text.contains("L100") && text.contains("L200"));
        // L300 is the live return, and L400 was released to depot 6.
        QVERIFY(!text.contains("L300") && !text.contains("L400"));
        // The total counts shipments, not parcels: L100 and L200 have three parcels between them.
        QVERIFY(text.contains(QString::fromUtf8("Összesen: 2 küldemény")));
        // 12.5 and 3 add up to 15.5, printed with a decimal comma and three places.
        QVERIFY(text.contains(QStringLiteral("15,500")));
        // The report variable for the depot is empty again after printing, as the courier's name
        // is after the delivery list.
        QCOMPARE(services::globals().depo, QString());
        const auto table = f.release->release_list_rows(*f.open_local());
        QVERIFY(table);
        QCOMPARE(column(*table, "fuvarlevelszam"), QStringList({"L100", "L200"}));
        // The number of pieces comes from the shipment: L100 shows 2 although only its first
        // parcel was scanned.
        QCOMPARE(column(*table, "darabszam"), QStringList({"2", "1"}));
        QVERIFY(!f.ca->pickups_opened());

        // A day without releases for the depot: the box, nothing printed.
        QVERIFY(!f.release->print(day(7)));
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | A feltételeknek egy rekord sem felelt meg!")});
        // Still the one document from the first call, so an empty day prints no blank page.
        QCOMPARE(printed.documents.size(), size_t(1));
    }

    void the_depot_deviation_list_and_the_days_release_scans()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        const Value on_day(midnight());
        // Handed over with the courier of depot 2, bound for depot 2, not released: listed.
        f.shipment("E1", Value("2"), 1, {{"delivery_date", on_day}});
        f.hand_over->scan("E1", Value(7), day());
        // Handed over, released to 2 although recorded for 3: listed.
        f.shipment("E2", Value("3"), 1, {{"delivery_date", on_day}});
        f.hand_over->scan("E2", Value(7), day());
        // The choice stays in force for the following scans, so E2 and E3 are both released to
        // depot 2.
        f.release->choose_depot(2);
        f.release->scan("E2", day());
        // Handed over, released to its own depot 2: not listed.
        f.shipment("E3", Value("2"), 1, {{"delivery_date", on_day}});
        f.hand_over->scan("E3", Value(7), day());
        f.release->scan("E3", day());
        // A live return, and a parcel never handed over: not listed.
        f.shipment("E4", Value("3"), 1, {{"delivery_date", on_day}, {"delivery_live_return", Value(1)}});
        f.hand_over->scan("E4", Value(7), day());
        f.shipment("E5", Value("3"), 1, {{"delivery_date", on_day}});
        // Released to depot 6 the day before.
        f.shipment("E6", Value("6"), 1);
        f.release->choose_depot(6);
        f.release->scan("E6", day(5));
        // scans_of() filters by the chosen depot, so 2 has to be selected again after the scan for
        // 6.
        f.release->choose_depot(2);
        // The release of E2, recorded for 3, brought up the box for another depot; it must not mix
        // with the boxes compared below.
        m.clear();

        const auto rows = f.release->deviation_rows(day());
        QCOMPARE(column_names(*rows), QStringList({"fuvarlevelszam", "csomagsorszam", "depo", "depo_kiadva", "EV", "kiadas_datuma"}));
        // E1 was handed over but never released, and E2 went to 2 instead of 3. E3 agrees in both,
        // so it is missing here although it was scanned on the same day.
        QCOMPARE(column(*rows, "fuvarlevelszam"), QStringList({"E1", "E2"}));

        // "i": the server's time of the scans is today, whatever day they were for.
        const QDate today = f.scalar("SELECT depot_move_start_date FROM pickup WHERE tracking_number = 'E2'").as_datetime().date();
        // E6 was released for the day before but scanned just now, so it is listed. E1 has no
        // release scan and is not.
        const auto all = f.release->scans_of(today, false);
        QCOMPARE(column_names(*all), QStringList({"fuvarlevelszam", "csomagsorszam", "depo", "depo_kiadva", "kiadas_datuma"}));
        QCOMPARE(column(*all, "fuvarlevelszam"), QStringList({"E2", "E3", "E6"}));
        // With the filter on, E6 drops out because it went to depot 6.
        QCOMPARE(column(*f.release->scans_of(today, true), "fuvarlevelszam"), QStringList({"E2", "E3"}));

        recording_shell shell;
        // The answer yes turns the depot filter on, so two rows are browsed and not the three of
        // the unfiltered list.
        m.script(platform::messages::answer::yes);
        QCOMPARE(f.release->todays_scans(today), ui::list_outcome::browsed);
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | Depó szűréssel kéred?")});
        QCOMPARE(m.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(shell.browsed_rows, std::vector<int>{2});
        QCOMPARE(shell.asked, 0);
        m.clear();
        // The question comes before the rows are read, so a day without scans gives two boxes: the
        // question and then the notice that nothing matched.
        QCOMPARE(f.release->todays_scans(today.addDays(-3)), ui::list_outcome::no_rows);
        QCOMPARE(boxes(m), QStringList({QString::fromUtf8(" | Depó szűréssel kéred?"),
                                        QString::fromUtf8(" | A feltételeknek egy rekord sem felelt meg!")}));
    }

    void stock_check_scan()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        panels f;
        f.shipment("M300", Value("1"), 2);
        // Without a courier the stock check behaves like the hand-over: one box, nothing logged,
        // and the identifier stays in the field.
        const depot::panel_scan none = f.stock->scan("M300_2", Value(), day());
        QCOMPARE(none.box, QStringLiteral("M300_2"));
        QCOMPARE(boxes(m), QStringList{QString::fromUtf8(" | Először jelöld ki a futárt a listából!")});
        QVERIFY(f.stock_log.isEmpty());
        m.clear();

        QStringList sent;
        const db::procedure_fn original = *db::find_procedure(QStringLiteral("warehouse_check"));
        // Records the first parameter and then passes the call on, so the real check still runs
        // and its result can be tested as well.
        db::register_procedure(QStringLiteral("warehouse_check"), [&](db::Connection &c, std::vector<db::proc_param> &p) {
            sent << p[0].value.to_text();
            return original(c, p);
        });
        const depot::panel_scan r = f.stock->scan(" M300_2 ", Value(8), day());
        const depot::panel_scan unknown = f.stock->scan("UJ900", Value(8), day());
        db::register_procedure(QStringLiteral("warehouse_check"), original);
        // The procedure gets the whole trimmed identifier with its suffix, not the number and the
        // parcel apart.
        QCOMPARE(sent, QStringList({"M300_2", "UJ900"}));
        QCOMPARE(r.box, QString());
        QCOMPARE(r.package_label, QStringLiteral("2"));
        // An unknown number is stored here too, as in the hand-over, and UJ900 then has a parcel 1
        // with the check date.
        QVERIFY(r.stored && unknown.stored);
        QCOMPARE(f.stock_log, QStringList({QString::fromUtf8("Többcsomagos küldemény: 2"), QString::fromUtf8("Raktári ellenőrzés indul..."),
                                           QString::fromUtf8("Fuvarlevélszám: M300_2"), "M300_2: OK",
                                           QString::fromUtf8("Raktári ellenőrzés indul..."), QString::fromUtf8("Fuvarlevélszám: UJ900"),
                                           "Váratlan csomag", "UJ900: OK"}));
        QCOMPARE(boxes(m), QStringList{blanks + QString::fromUtf8(" | Váratlan csomag!")});
        const auto k = f.package_row("M300", 2, "k.warehouse_check, k.warehouse_courier");
        QCOMPARE(k[0], Value(midnight()));
        QCOMPARE(k[1].to_int(), 8);
        // Only the scanned parcel is marked; the other one of the same shipment stays unchecked.
        QVERIFY(f.package_row("M300", 1, "k.warehouse_check")[0].is_null());
        QCOMPARE(f.package_row("UJ900", 1, "k.warehouse_check")[0], Value(midnight()));
    }

    void the_stock_check_lists_data()
    {
        // The list travels as an int, which the test framework can carry without registering the
        // enum type, and is cast back in the test.
        QTest::addColumn<int>("list");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("1: checked, given to nobody") << int(depot::stock_check_rules::list::checked_not_given) << QStringList{"S1"};
        QTest::newRow("2: weighed, not checked") << int(depot::stock_check_rules::list::weighed_not_checked) << QStringList{"S4"};
        // This list goes by weight and not by what happened to the parcel since. S1 to S3 were
        // scanned but never weighed, so they appear next to S5, and only S4 is missing for that
        // day.
        QTest::newRow("3: never weighed") << int(depot::stock_check_rules::list::not_weighed) << QStringList{"S1", "S2", "S3", "S5"};
    }
    void the_stock_check_lists()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, list);
        QFETCH(QStringList, numbers);
        test::scripted_messages m;
        panels f;
        const Value on_day(midnight());
        // Checked, then nothing: list 1.
        f.shipment("S1", Value("1"), 1, {{"delivery_date", on_day}});
        f.stock->scan("S1", Value(7), day());
        // Checked, then handed over: in none of the deviation lists.
        f.shipment("S2", Value("1"), 1, {{"delivery_date", on_day}});
        f.stock->scan("S2", Value(7), day());
        f.hand_over->scan("S2", Value(7), day());
        // Checked, then released to a depot.
        f.shipment("S3", Value("1"), 1, {{"delivery_date", on_day}});
        f.stock->scan("S3", Value(7), day());
        // The shipment is recorded for depot 1, so this release succeeds with a warning box, one
        // reason for the clear() before the report.
        f.release->choose_depot(4);
        f.release->scan("S3", day());
        // Weighed, never checked: list 2.
        const int s4 = f.shipment("S4", Value("1"), 1, {{"delivery_date", on_day}});
        // The weight is written straight into the row, because a scan in the stock panel would
        // also mark the parcel as checked.
        f.set_package(s4, 1, "weight", Value(*core::Decimal::parse(QStringLiteral("2.5"))));
        // Never weighed, not checked, no depot: list 3 with blanks for its NULLs.
        f.shipment("S5", Value(), 1, {{"delivery_date", on_day}});
        // Another day.
        f.shipment("S6", Value("1"), 1, {{"delivery_date", Value(midnight(7))}});

        recording_shell shell;
        const auto which = static_cast<depot::stock_check_rules::list>(list);
        const auto rows = f.stock->rows(which, day());
        QCOMPARE(column_names(*rows), QStringList({"fuvarlevelszam", "csomagsorszam", "depo", "deponak_kiadva", "tervezett_futar",
                                                   "futarnak_kiadva", "EV", "kiadas_datuma"}));
        QCOMPARE(column(*rows, "fuvarlevelszam"), numbers);
        // Only the third list contains S5. Its position is looked up once and used for all
        // columns, since column() returns one value per row in the same order.
        if (numbers.contains("S5")) {
            const int at = static_cast<int>(numbers.indexOf("S5"));
            QCOMPARE(column(*rows, "depo").at(at), QStringLiteral("   "));
            QCOMPARE(column(*rows, "deponak_kiadva").at(at), QStringLiteral("   "));
            QCOMPARE(column(*rows, "futarnak_kiadva").at(at), QStringLiteral("   "));
        }
        m.clear();
        QCOMPARE(f.stock->report(which, day(), false), ui::list_outcome::browsed);
        // The report must browse exactly as many rows as rows() returned for the same list and
        // day.
        QCOMPARE(shell.browsed_rows, std::vector<int>{int(numbers.size())});
        QVERIFY(m.boxes.empty());
    }

    void two_stations_scan_one_unknown_number_at_once_data()
    {
        QTest::addColumn<bool>("hand_over");
        QTest::newRow("hand-over") << true;
        QTest::newRow("stock check") << false;
    }
    void two_stations_scan_one_unknown_number_at_once()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, hand_over);
        panels f;
        // Used in place of the scripted messages because both threads can raise the box for an
        // unexpected parcel at the same moment.
        locked_messages shown;
        constexpr int stations = 2;
        // Atomic because both threads change them; ready serves as a starting gate and stored
        // counts the scans that succeeded.
        std::atomic<int> ready{0}, stored{0};
        std::vector<std::thread> threads;
        for (int s = 0; s < stations; ++s)
            threads.emplace_back([&, s] {
                // Each thread has its own connection, home directory, session and tables, as two
                // separate workstations would. What the two scans have in common is the database.
                auto conn = f.db.connect();
                QTemporaryDir home;
                core::DataSession session;
                services::settings_record ini{session, home.path()};
                services::catables ca{*conn, session, ini};
                ca.open_courier(db::filter("where active = 1"));
                // The stations use different couriers, so the row left at the end shows whose scan
                // was written last.
                const Value courier(s == 0 ? panels::kiss : panels::toth);
                ++ready;
                // Setting up a connection takes a varying time. Waiting until both are ready makes
                // the two scans start close together, which is what brings them into conflict over
                // the new number.
                while (ready < stations)
                    std::this_thread::yield();
                depot::panel_scan r;
                if (hand_over) {
                    depot::hand_over_rules p(ca);
                    r = p.scan("RACE1", courier, day());
                } else {
                    depot::stock_check_rules p(ca);
                    r = p.scan("RACE1", courier, day());
                }
                if (r.stored)
                    ++stored;
                // The tables are closed while the connection and session they use still exist;
                // both go away when the lambda ends.
                ca.close_tables();
            });
        // The threads hold references to locals of this function, so they are joined before
        // anything is compared. A QCOMPARE inside a thread would only leave the lambda, not the
        // test.
        for (auto &t : threads)
            t.join();
        // Neither station may fail because the other created the shipment first; both scans have
        // to report success.
        QCOMPARE(stored.load(), stations);
        // Both stations find RACE1 unknown or newly created, depending on timing, but together
        // they may leave only one shipment with one parcel.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'RACE1'").to_int(), 1);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM package k JOIN pickup p ON p.pickup_id = k.pickup_id WHERE p.tracking_number = 'RACE1'").to_int(),
                 1);
        const char *courier_column = hand_over ? "k.prepared_for_delivery_courier_id" : "k.warehouse_courier";
        const int courier = static_cast<int>(f.package_row("RACE1", 1, courier_column)[0].to_int());
        // Which scan is written last is open, so either courier is right. Any other value, such as
        // 0 for a missing one, would mean that a mark was lost.
        QVERIFY2(courier == panels::kiss || courier == panels::toth, qPrintable(QString::number(courier)));
    }
};

QTEST_MAIN(test_depot_panels)
#include "test_depot_panels.moc"
