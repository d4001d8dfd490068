/*
 * Follows an error from the throw to the server. describe_error turns an exception into a numbered
 * report, handle shows it, writes or counts it in the local bug table and ends the program for
 * some numbers, and upload_error_log later moves the local rows into the server's bug table. The
 * retrying method stands before this path: it repeats an operation after a lock conflict or a file
 * failure and lets other errors through. The tests share services::globals(), the command registry
 * and the installed handler, so what a test changes there has to be put back.
 */
#include "services/settings_record.h"
#include "shell/application.h"
#include "shell/error_handler.h"
#include "shell/hibak.h"
#include "shell/local_database.h"
#include "shell/local_tables.h"
#include "shell/shell_steps.h"
#include "test_menu_fixture.h"

#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <variant>

using core::Value;
using icon = platform::messages::icon;
using answer = platform::messages::answer;
using shell::error_report;
using shell::file_error;

namespace {

// The local log as "muvelet|megjegyzes|szamlalo" lines, in insertion order.
QStringList local_rows(db::Connection &local)
{
    QStringList out;
    // A repeated error raises the counter of its old row, which keeps its rowid, so whole lists
    // can be compared in the order of first occurrence.
    for (const auto &r : local.query("SELECT muvelet, megjegyzes, szamlalo FROM bug ORDER BY rowid").rows)
        out << QStringLiteral("%1|%2|%3").arg(r[0].to_text(), r[1].to_text(), r[2].to_text());
    return out;
}

// Writes a row directly, past the handler, so that a test can choose its text, count and version.
// The employee is fixed at 7. The local column is spelled alkalmazot while the server's table has
// alkalmazott, so an INSERT cannot be copied from one to the other.
void add_local(db::Connection &local, const QString &muvelet, const QString &megjegyzes, int count, const QString &verzio = "3.3.0")
{
    shell::ensure_local_log(local);
    local.execute("INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, alkalmazot, verzio) VALUES (?, ?, ?, ?, 7, ?)",
                  {Value(core::wall_clock(QDate(2026, 3, 1), QTime(8, 0))), Value(muvelet), Value(megjegyzes), Value(count),
                   Value(verzio)});
}

// Builds a report without an exception, which lets the tests of handle choose the number, place
// and line exactly. The statement stays empty.
error_report report(int number, const QString &message, const QString &program, int line, const QString &detail = {})
{
    error_report r;
    r.number = number;
    r.message = message;
    r.program = program;
    r.line = line;
    r.detail = detail;
    return r;
}

// A handler over its own local database, with the end of the program and the
// wait recorded.
struct handler_fixture {
    // The order of the members matters, as they are destroyed from the last to the first: the
    // handler holds a bare pointer to the connection and must go before it, and the connection
    // must be closed before its folder is removed.
    QTemporaryDir home;
    std::unique_ptr<db::Connection> local = shell::local_database::open(home.path());
    shell::hibakezelo h{local.get(), home.path()};
    test::scripted_messages boxes;
    int ended = 0;
    std::vector<int> waits;

    handler_fixture()
    {
        // The recorder only counts and returns, so a test goes on after a fatal error and can
        // still look at the boxes and the rows. Both recorders capture this, so the fixture must
        // stay where it was built.
        h.end_program = [this] { ++ended; };
        h.wait = [this](int ms) { waits.push_back(ms); };
        // The handler stores this employee code with the row, where the merging test reads it back
        // as 7.
        services::globals().alk_kod = 7;
        shell::ensure_local_log(*local);
    }
    ~handler_fixture() { services::globals().clear_login(); }
};

} // namespace

class test_error_handler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void our_error_classes_stand_for_the_numbers_data();
    void our_error_classes_stand_for_the_numbers();
    void the_same_error_at_the_same_place_is_one_row();
    void what_escapes_a_slot_is_shown_logged_and_the_loop_goes_on();
    void the_fatal_numbers_end_the_program_data();
    void the_fatal_numbers_end_the_program();
    void a_lock_conflict_is_counted_waited_out_and_retried();
    void a_file_failure_asks_whether_to_retry();
    void other_errors_pass_the_retry_helper_untouched();
    void a_log_that_cannot_be_written_ends_the_program_and_silences_the_handler();
    void the_development_handler_only_shows();
    void upload_merges_by_text_and_records_the_machine();
    void a_failed_upload_loses_no_row_and_counts_none_twice();
    void the_error_list_is_for_directors_and_can_be_emptied();
};

void test_error_handler::our_error_classes_stand_for_the_numbers_data()
{
    // The value of which selects a case of the switch in the test. The ranges carry meaning there:
    // 0 to 5 are file errors and 6 to 8 are database errors, so a new row must not be put between
    // them without changing the checks.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("number");
    QTest::newRow("file not found") << 0 << 1;
    QTest::newRow("invalid path") << 1 << 202;
    QTest::newRow("read error") << 2 << 1104;
    QTest::newRow("write error") << 3 << 1105;
    QTest::newRow("not reachable during a commit") << 4 << 1106;
    QTest::newRow("access denied") << 5 << 1705;
    QTest::newRow("lock conflict") << 6 << 109;
    QTest::newRow("connection") << 7 << 1534;
    QTest::newRow("refused statement") << 8 << 1526;
    QTest::newRow("settings record") << 9 << 1435;
    QTest::newRow("value refused") << 10 << 9;
    QTest::newRow("type mismatch") << 11 << 107;
    QTest::newRow("anything else") << 12 << 1098;
}

void test_error_handler::our_error_classes_stand_for_the_numbers()
{
    QFETCH(int, which);
    QFETCH(int, number);
    using k = file_error::kind;
    // Each case really throws, and the exception is caught at once with its own type kept in the
    // exception_ptr, the form in which describe_error takes it.
    const auto thrown = [&]() -> std::exception_ptr {
        try {
            switch (which) {
            case 0: throw file_error(k::not_found, "nincs", "a.txt");
            case 1: throw file_error(k::invalid_path, "rossz út", "a.txt");
            case 2: throw file_error(k::read, "olvasás", "a.txt");
            case 3: throw file_error(k::write, "írás", "a.txt");
            case 4: throw file_error(k::not_reachable, "tranzakció", "a.txt");
            case 5: throw file_error(k::access_denied, "hozzáférés", "a.txt");
            case 6: throw db::error(db::error::kind::busy, "database is locked", "UPDATE bug SET x = 1");
            case 7: throw db::error(db::error::kind::connection, "server closed the connection", "SELECT 1");
            case 8: throw db::error(db::error::kind::constraint, "UNIQUE constraint failed", "INSERT INTO t VALUES (?)");
            case 9: throw services::settings_error("pakro.xml: rossz XML");
            case 10: throw core::value_error("Túl hosszú érték");
            case 11: {
                // The variant holds an int, so asking it for a QString throws
                // std::bad_variant_access. This is the C++ error that stands for a type mismatch,
                // and the break after it is not reached.
                std::variant<int, QString> v = 1;
                (void)std::get<QString>(v);
                break;
            }
            default: throw std::runtime_error("valami");
            }
        } catch (...) {
            return std::current_exception();
        }
        return {};
    }();
    // The line is passed as 0 on purpose: a file error must bring the line of its own throw, which
    // is why a value above 0 is expected for it below.
    const error_report r = shell::describe_error(thrown, "prog", 0);
    QCOMPARE(r.number, number);
    QVERIFY(!r.message.isEmpty());
    if (which <= 5) {
        QCOMPARE(r.detail, QStringLiteral("a.txt"));
        QVERIFY(r.line > 0);  // where it was thrown
    }
    // Database errors carry their SQL in statement, while file errors carry their path in detail.
    // An error of another kind must leave the statement empty.
    if (which >= 6 && which <= 8)
        QVERIFY(!r.statement.isEmpty());
    else
        QVERIFY(r.statement.isEmpty());
}

void test_error_handler::the_same_error_at_the_same_place_is_one_row()
{
    handler_fixture f;
    services::globals().verzioszam = "3.3.1";
    // The first two reports differ only in the blanks around the message and the program name,
    // which are trimmed for the log, so they make one row with the count 2. The third differs in
    // its line, 121 against 120, and gets a row of its own.
    f.h.handle(report(1526, "UNIQUE constraint failed ", " customers.save", 120));
    f.h.handle(report(1526, "UNIQUE constraint failed", "customers.save", 120));
    f.h.handle(report(1526, "UNIQUE constraint failed", "customers.save", 121));
    QCOMPARE(local_rows(*f.local),
             (QStringList{"1526|UNIQUE constraint failed A 120.SORBAN, A customers.save RÉSZNÉL.|2",
                          "1526|UNIQUE constraint failed A 121.SORBAN, A customers.save RÉSZNÉL.|1"}));
    const auto r = f.local->query("SELECT alkalmazot, verzio FROM bug").rows;
    QCOMPARE(r[0][0].to_int(), 7);
    QCOMPARE(r[0][1].to_text(), QStringLiteral("3.3.1"));
    QCOMPARE(f.boxes.boxes.size(), size_t(3));
    QCOMPARE(f.boxes.boxes[0].i, icon::stop);
    QCOMPARE(f.boxes.boxes[0].title, QStringLiteral("HIBA"));
    // The box shows the texts untrimmed, unlike the log. Its parts are message, statement, program
    // and line, so an empty statement leaves an empty line after the message.
    QCOMPARE(f.boxes.boxes[0].text, QStringLiteral("Hiba kód: 1526 UNIQUE constraint failed \n\n customers.save\n120"));
    QVERIFY(f.boxes.passing_texts.contains("Hiba naplózása..."));
    // The last passing text is empty, so the note about logging does not stay up once the handler
    // has returned.
    QCOMPARE(f.boxes.passing_texts.last(), QString());
    QCOMPARE(f.ended, 0);
    // The version was changed for this test and outlives the fixture, so the build's own value is
    // put back for the tests that follow.
    services::globals().verzioszam = QStringLiteral(PAKRO_VERSION);
}

void test_error_handler::what_escapes_a_slot_is_shown_logged_and_the_loop_goes_on()
{
    QTemporaryDir home;
    auto local = shell::local_database::open(home.path());
    test::scripted_messages boxes;
    // The handler is installed for the whole program here, not taken from handler_fixture, because
    // an exception that leaves a slot has to find it without help from the test.
    shell::install_error_handler(local.get(), home.path());
    int ended = 0;
    // This has to follow the installation, since it changes the handler that is installed at that
    // moment.
    shell::error_handler()->end_program = [&] { ++ended; };

    QPushButton button("Mentés");
    button.setObjectName("cmdMentes");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw db::error(db::error::kind::constraint, "NOT NULL constraint failed: customer.name",
                        "INSERT INTO customer (name) VALUES (?)");
    });
    button.show();
    // The second click proves that the first exception stopped neither the event handling nor the
    // handler. Both throws come from the same line and button, so the log holds one row with the
    // count 2, although two boxes were shown.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(boxes.boxes.size(), size_t(2));
    // The program name is made from the class and the object name of the receiver. Only the start
    // is compared, as the rest of the place and the line are not fixed by the test.
    QVERIFY(boxes.boxes[0].text.startsWith("Hiba kód: 1526 NOT NULL constraint failed: customer.name\n"
                                           "INSERT INTO customer (name) VALUES (?)\nQPushButton.cmdMentes."));
    const QStringList rows = local_rows(*local);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].endsWith("|2"));
    QCOMPARE(ended, 0);

    // A failure of a stored command is reported under its command.
    ui::commands() = ui::command_registry();
    ui::commands().add(ui::command_kind::form, "x", [](const ui::command_context &, const ui::command_args &) {
        throw std::runtime_error("nem sikerült");
    });
    // The command throws a std::runtime_error, which gets the general number 1098. The text of the
    // command takes the place of the program name, and the line is 0 because no throw position is
    // known.
    ui::commands().choose("do form forms\\x");
    QCOMPARE(boxes.boxes.back().text, QStringLiteral("Hiba kód: 1098 nem sikerült\n\ndo form forms\\x\n0"));
    ui::commands() = ui::command_registry();
    // The installed handler points to this test's database, and its end_program refers to a local
    // variable. It must be taken out before the function returns, or a later error would reach
    // both after their end.
    shell::install_error_handler(nullptr, QString());
    ui::install_unhandled_receiver(nullptr);
}

void test_error_handler::the_fatal_numbers_end_the_program_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("message");  // empty: the program goes on
    // The number alone does not decide: 1 ends the program under importalas.Init and lets it go on
    // under importalas.cmdBeolvas.
    QTest::newRow("file missing at an opening")
        << 1 << "importalas.Init" << "A fájl nem található!\nA programból a további hibák elkerülése végett ki kell lépni!";
    QTest::newRow("file missing elsewhere") << 1 << "importalas.cmdBeolvas" << "";
    QTest::newRow("type mismatch") << 107 << "x"
                                   << "Operator/operand type mismatch!\nA programból a további hibák elkerülése végett ki kell lépni!";
    QTest::newRow("XML") << 1435 << "x" << "XML fájl feldolgozási hiba történt!";
    QTest::newRow("database not open") << 1534 << "x" << "Az adatbázis nincs nyitva!!!";
    QTest::newRow("local database damaged") << 1561 << "x" << "Az helyi adatbázis sérült, a programot újra kell telepíteni!";
    // 109 and 1105 are numbers that retrying deals with itself. When they reach handle directly,
    // there is no operation left to repeat, so they are shown and logged and the program goes on.
    QTest::newRow("an escaped lock conflict") << 109 << "x" << "";
    QTest::newRow("an escaped write error") << 1105 << "x" << "";
    QTest::newRow("a refused statement") << 1526 << "x" << "";
}

void test_error_handler::the_fatal_numbers_end_the_program()
{
    QFETCH(int, number);
    QFETCH(QString, program);
    QFETCH(QString, message);
    handler_fixture f;
    f.h.handle(report(number, "hiba", program, 5));
    QCOMPARE(f.ended, message.isEmpty() ? 0 : 1);
    // The error itself takes one box, and a fatal number adds a second one with the reason for the
    // end.
    QCOMPARE(f.boxes.boxes.size(), size_t(message.isEmpty() ? 1 : 2));
    if (!message.isEmpty()) {
        QCOMPARE(f.boxes.boxes[1].text, message);
        QCOMPARE(f.boxes.boxes[1].title, QStringLiteral("Végzetes hiba"));
        QCOMPARE(f.boxes.boxes[1].i, icon::warning);
    }
    QCOMPARE(local_rows(*f.local).size(), 1);  // logged before the reaction
}

void test_error_handler::a_lock_conflict_is_counted_waited_out_and_retried()
{
    handler_fixture f;
    int calls = 0;
    // Calls 1 and 2 throw, and each is shown, logged and followed by a wait of 1000 ms; call 3
    // returns 42, which retrying hands back. This gives two boxes, two waits and one row with the
    // count 2. The waits are recorded, so the test takes no real time.
    const int result = f.h.retrying("naplo", [&] {
        if (++calls < 3)
            throw db::error(db::error::kind::busy, "database is locked", "UPDATE importalas SET feldolgozva = 1");
        return 42;
    });
    QCOMPARE(result, 42);
    QCOMPARE(calls, 3);
    QCOMPARE(f.waits, (std::vector<int>{1000, 1000}));
    QCOMPARE(f.boxes.boxes.size(), size_t(2));
    QVERIFY(f.boxes.boxes[0].text.startsWith("Hiba kód: 109 database is locked\nUPDATE importalas SET feldolgozva = 1\nnaplo\n"));
    QVERIFY(f.boxes.passing_texts.contains("Várakozás a rekordra..."));
    const QStringList rows = local_rows(*f.local);
    QCOMPARE(rows.size(), 1);
    // The stored text contains the line of the throw, which moves with each edit of this file, so
    // only its start and its counter are compared.
    QVERIFY(rows[0].startsWith("109|database is locked A "));
    QVERIFY(rows[0].endsWith("|2"));
    QCOMPARE(f.ended, 0);
}

void test_error_handler::a_file_failure_asks_whether_to_retry()
{
    handler_fixture f;
    int calls = 0;
    // The answers are used up in order: ok closes the box of the error, and retry answers the
    // question that follows it.
    f.boxes.script(answer::ok);
    f.boxes.script(answer::retry);
    f.h.retrying("export", [&] {
        if (++calls == 1)
            throw file_error(file_error::kind::write, "A lemez megtelt", "/tmp/x.txt");
    });
    QCOMPARE(calls, 2);
    QCOMPARE(f.boxes.boxes.size(), size_t(2));
    QCOMPARE(f.boxes.boxes[1].i, icon::question);
    QCOMPARE(f.boxes.boxes[1].title, QStringLiteral("Súlyos hiba"));
    QCOMPARE(f.boxes.boxes[1].b, platform::messages::buttons::retry_cancel);
    QCOMPARE(f.boxes.boxes[1].text, QStringLiteral("Írási hiba! Újra próbálkozzam az írással (/tmp/x.txt)?"));
    QCOMPARE(f.ended, 0);

    // Cancel ends the program and the operation does not go on.
    f.boxes.clear();
    calls = 0;
    QVERIFY_THROWS_EXCEPTION(shell::program_ended, f.h.retrying("export", [&] {
        ++calls;
        throw file_error(file_error::kind::invalid_path, "rossz", "C:x");
    }));
    QCOMPARE(calls, 1);
    QCOMPARE(f.ended, 1);
    QCOMPARE(f.boxes.boxes[1].text, QStringLiteral("Érvénytelen útvonal vagy fájlnév (C:x)!\nÚjra próbálkozzam?"));
    // The write error and the invalid path differ in number and text, so they are two rows and not
    // one with the count 2.
    QCOMPARE(local_rows(*f.local).size(), 2);
}

void test_error_handler::other_errors_pass_the_retry_helper_untouched()
{
    handler_fixture f;
    // A constraint error would fail again on a repeat, so it passes through without a box or a
    // row. It is left to whoever catches it; if retrying reported it too, one error would be shown
    // and counted twice.
    QVERIFY_THROWS_EXCEPTION(db::error, f.h.retrying("x", [] { throw db::error(db::error::kind::constraint, "dup"); }));
    QVERIFY(f.boxes.boxes.empty());
    QVERIFY(local_rows(*f.local).isEmpty());
    // Without an installed handler the helper just runs the operation.
    QCOMPARE(shell::with_retry("x", [] { return 3; }), 3);
}

void test_error_handler::a_log_that_cannot_be_written_ends_the_program_and_silences_the_handler()
{
    QTemporaryDir home;
    // A plain file takes the name of the folder adatok, and the handler gets no connection, so it
    // has nowhere to write its row.
    QFile blocker(QDir(home.path()).filePath("adatok"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    test::scripted_messages boxes;
    shell::hibakezelo h(nullptr, home.path());
    int ended = 0;
    h.end_program = [&] { ++ended; };
    h.handle(report(1526, "hiba", "x", 1));
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QCOMPARE(boxes.boxes[1].text, QStringLiteral("Végzetes hiba történt, a programból ki kell lépni!"));
    QCOMPARE(boxes.boxes[1].title, QStringLiteral("Végzetes hiba"));
    QCOMPARE(ended, 1);
    // In the mode semmi, handle returns without a box and without calling end_program again, so
    // ended stays at 1 after the next report.
    QCOMPARE(h.current_mode(), shell::hibakezelo::mode::semmi);
    // The errors of the shutdown now stay silent.
    h.handle(report(1526, "még egy", "x", 2));
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QCOMPARE(ended, 1);
}

void test_error_handler::the_development_handler_only_shows()
{
    handler_fixture f;
    f.h.set_mode(shell::hibakezelo::mode::dev);
    // 1534 ends the program in the normal mode, as the table of fatal numbers shows. In the mode
    // dev the same report gives one box, no row and no end.
    f.h.handle(report(1534, "nincs kapcsolat", "x", 1));
    QCOMPARE(f.boxes.boxes.size(), size_t(1));
    QVERIFY(local_rows(*f.local).isEmpty());
    QCOMPARE(f.ended, 0);
}

void test_error_handler::upload_merges_by_text_and_records_the_machine()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    QTemporaryDir home;
    auto local = shell::local_database::open(home.path());
    // Only the part before the # reaches the server's gepnev column: GEP7 is expected there below.
    services::globals().workstation = "GEP7 # kovacs";
    f.db.conn().execute("INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, alkalmazott, verzio, gepnev) "
                        "VALUES (?, '1526', 'régi A 1.SORBAN, A x RÉSZNÉL.', 5, 2, '3.3.0', 'GEP1')",
                        {Value(core::wall_clock(QDate(2026, 1, 1), QTime(0, 0)))});
    // Four local rows and one server row end as three. The first two share their text, so they
    // merge to 2 + 3 = 5 although their numbers 1526 and 109 differ. The third joins the server's
    // row, 5 + 4 = 9, and the fourth is new and loses its apostrophe.
    add_local(*local, "1526", "egy A 3.SORBAN, A x RÉSZNÉL.", 2);
    add_local(*local, "109", "egy A 3.SORBAN, A x RÉSZNÉL.", 3);
    add_local(*local, "1526", "régi A 1.SORBAN, A x RÉSZNÉL.", 4);
    add_local(*local, "1098", "it's A 9.SORBAN, A x RÉSZNÉL.", 1);
    shell::upload_error_log(*local, *f.ca);
    QVERIFY2(f.boxes.boxes.empty(), qPrintable(f.box_texts().join("\n")));
    QVERIFY(local_rows(*local).isEmpty());
    const auto rows = f.db.conn()
                          .query("SELECT megjegyzes, szamlalo, gepnev, alkalmazott, verzio, muvelet FROM bug ORDER BY megjegyzes")
                          .rows;
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0][0].to_text(), QStringLiteral("egy A 3.SORBAN, A x RÉSZNÉL."));
    QCOMPARE(rows[0][1].to_int(), 5);
    QCOMPARE(rows[0][2].to_text(), QStringLiteral("GEP7"));
    QCOMPARE(rows[0][3].to_int(), 7);
    QCOMPARE(rows[0][4].to_text(), QStringLiteral("3.3.0"));
    QCOMPARE(rows[1][0].to_text(), QStringLiteral("its A 9.SORBAN, A x RÉSZNÉL."));
    QCOMPARE(rows[2][0].to_text(), QStringLiteral("régi A 1.SORBAN, A x RÉSZNÉL."));
    QCOMPARE(rows[2][1].to_int(), 9);
    // The merged row had GEP1 before; the upload replaces it with the machine that reported the
    // error last.
    QCOMPARE(rows[2][2].to_text(), QStringLiteral("GEP7"));
    services::globals().workstation.clear();
}

void test_error_handler::a_failed_upload_loses_no_row_and_counts_none_twice()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    QTemporaryDir home;
    auto local = shell::local_database::open(home.path());
    services::globals().workstation = "GEP7 # kovacs";
    // Row i has the count i, so a sum shows which rows have arrived. The upload stops at the
    // refused third row: rows 1 and 2 are on the server and gone from the local table, and rows 3
    // to 5 stay.
    for (int i = 1; i <= 5; ++i)
        add_local(*local, "1526", QStringLiteral("hiba%1 A 1.SORBAN, A x'y RÉSZNÉL.").arg(i), i,
                  i == 3 ? QString(60, u'9') : QStringLiteral("3.3.0"));  // the server refuses the third's version
    shell::upload_error_log(*local, *f.ca);
    QCOMPARE(f.db.conn().query("SELECT count(*) FROM bug").scalar().to_int(), 2);
    // The apostrophe of x'y is gone from the rows that stayed as well, so the texts are cleaned in
    // the local table before the sending and not row by row.
    QCOMPARE(local_rows(*local), (QStringList{"1526|hiba3 A 1.SORBAN, A xy RÉSZNÉL.|3", "1526|hiba4 A 1.SORBAN, A xy RÉSZNÉL.|4",
                                              "1526|hiba5 A 1.SORBAN, A xy RÉSZNÉL.|5"}));
    QCOMPARE(f.boxes.boxes.size(), size_t(2));
    QCOMPARE(f.boxes.boxes[1].i, icon::information);
    QCOMPARE(f.boxes.boxes[1].title, QStringLiteral("HIBA"));
    QVERIFY(f.boxes.boxes[1].text.startsWith("INSERT INTO bug"));
    QVERIFY(f.boxes.boxes[1].text.contains("hiba3 A 1.SORBAN"));

    // The next start sends the rest; the first two are not counted again.
    f.boxes.clear();
    // Gives the third row a version the server accepts, so the second upload can finish.
    local->execute("UPDATE bug SET verzio = '3.3.0'");
    shell::upload_error_log(*local, *f.ca);
    QVERIFY(f.boxes.boxes.empty());
    QVERIFY(local_rows(*local).isEmpty());
    // 1 + 2 + 3 + 4 + 5 = 15. If the first two rows had been sent again, the sum would be 18.
    QCOMPARE(f.db.conn().query("SELECT sum(szamlalo) FROM bug").scalar().to_int(), 15);
    services::globals().workstation.clear();
}

void test_error_handler::the_error_list_is_for_directors_and_can_be_emptied()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    auto server_row = [&](const char *text, int count, const char *verzio) {
        f.db.conn().execute("INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, alkalmazott, verzio, gepnev) "
                            "VALUES (?, '1', ?, ?, 1, ?, 'GEP')",
                            {Value(core::wall_clock(QDate(2026, 1, 1), QTime(0, 0))), Value(text), Value(count), Value(verzio)});
    };
    // The two rows of b hiba are listed as one, with 2 + 3 = 5 and the higher version 3.3.2. The
    // row of version 3.0.900 does not appear in the list, but the deletion removes it too.
    server_row("b hiba", 2, "3.3.0");
    server_row("b hiba", 3, "3.3.2");
    server_row("a hiba", 1, "3.1.0");
    server_row("régi hiba", 9, "3.0.900");
    QMainWindow w;
    ui::create_toolbar(w);

    // The right is tried on both sides of its limit: 3 gets the refusal and 4 opens the list.
    // After the refusal the toolbar must still be enabled, since no form is there to give it back.
    services::globals().alk_jog = 3;
    shell::hibak::open(*f.ca, &w);
    QCOMPARE(f.box_texts(), QStringList{"Ehhez nincs jogosultságod!"});
    QVERIFY(ui::tbar()->buttons_enabled());

    f.boxes.clear();
    services::globals().alk_jog = 4;
    QStringList shown;
    bool toolbar_off = false;
    // The form is modal, so open returns only after it has closed. The checks are therefore queued
    // beforehand and run inside the form's event loop, and the Escape at their end lets open
    // return.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<shell::hibak *>(QApplication::activeModalWidget());
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Hibák"));
        toolbar_off = !ui::tbar()->buttons_enabled();
        QAbstractItemModel *m = form->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            shown << QStringLiteral("%1|%2|%3").arg(m->index(r, 0).data().toString(), m->index(r, 1).data().toString(),
                                                    m->index(r, 2).data().toString());
        // The deletion asks no question first: the list of boxes is still empty at the end of the
        // test.
        form->findChild<QPushButton *>("cmdTorles")->click();
        QCOMPARE(m->rowCount(), 2);  // the list stays as it was loaded
        QTest::keyClick(form, Qt::Key_Escape);
    });
    shell::hibak::open(*f.ca, &w);
    QCOMPARE(shown, (QStringList{"1|3.1.0|a hiba", "5|3.3.2|b hiba"}));
    QVERIFY(toolbar_off);
    QVERIFY(ui::tbar()->buttons_enabled());
    QCOMPARE(f.db.conn().query("SELECT count(*) FROM bug").scalar().to_int(), 0);
    // The cursor bugs must be closed together with the form and not stay in use in the session.
    QVERIFY(!f.session.used("bugs"));
    QVERIFY(f.boxes.boxes.empty());
}

// Written out in place of QTEST_MAIN, which would create a plain QApplication: the test of the
// throwing slot needs the shell's own application object.
int main(int argc, char **argv)
{
    shell::application app(argc, argv);
    test_error_handler t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_error_handler.moc"
