/*
 * Checks how command texts such as "do form forms\x" are parsed and then carried out by a registry
 * of handlers. parse_command is run over tables of accepted and refused texts; the registry tests
 * then cover lookup, planned entries, refusals, exceptions and quitting. In the registry, check
 * only asks whether a text would be accepted, run carries it out and tells failure by its result,
 * and choose shows a failure to the user. Message boxes are caught by scripted_messages, which is
 * set up before the calls that may raise one.
 */
#include "support/scripted_messages.h"
#include "ui/command_registry.h"
#include "ui/unhandled_error.h"

#include <QTest>

using core::Value;
using namespace ui;

// Qt must know this type before a test table can have a column of it; without the declaration
// addColumn and QFETCH below do not compile.
Q_DECLARE_METATYPE(std::vector<core::Value>)

class test_command_registry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_grammar_accepts_its_forms_data();
    void the_grammar_accepts_its_forms();
    void anything_else_is_refused_data();
    void anything_else_is_refused();
    void names_are_kept_apart_by_kind_and_compared_without_case();
    void a_planned_screen_is_accepted_and_answers_with_the_box_when_chosen();
    void a_refused_choice_runs_nothing_and_shows_the_definition();
    void what_a_screen_throws_goes_to_the_unhandled_handler();
    void quit_runs_the_shutdown();
};

// Qt Test pairs this with the test of the same name without "_data" and runs that test once for
// each row.
void test_command_registry::the_grammar_accepts_its_forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<Value>>("args");
    // The verbs are kept as int, so the enum itself needs no metatype declaration.
    const int form = int(parsed_command::what::form), program = int(parsed_command::what::program),
              quit = int(parsed_command::what::quit);
    QTest::newRow("form") << "do form forms\\hibak" << form << "hibak" << std::vector<Value>{};
    // Keywords and folder match in any case, but the name comes back as written: "Scan" keeps its
    // capital.
    QTest::newRow("keywords in any case, outer blanks") << "  DO Form FORMS\\Scan  " << form << "Scan" << std::vector<Value>{};
    QTest::newRow("program") << "do programs\\nyilvantartas" << program << "nyilvantartas" << std::vector<Value>{};
    QTest::newRow("program with a number") << "do programs\\nyilvantartas with 1" << program << "nyilvantartas"
                                           << std::vector<Value>{Value(1)};
    // Eight arguments: both kinds of quotes, a decimal, logical values in both spellings and a
    // whole number. The comma inside 'x, y' belongs to the text and does not split it.
    QTest::newRow("every kind of literal")
        << "do form forms\\feltoltes WITH \"adatok/pakro.db\", 'x, y', -2.50, .T., .f., TRUE, false, 0" << form << "feltoltes"
        << std::vector<Value>{Value("adatok/pakro.db"), Value("x, y"), Value(*core::Decimal::parse("-2.50")), Value(true),
                              Value(false), Value(true), Value(false), Value(0)};
    QTest::newRow("blanks around commas") << "do programs\\p with 1 ,2" << program << "p" << std::vector<Value>{Value(1), Value(2)};
    QTest::newRow("quit") << "QUIT" << quit << "" << std::vector<Value>{};
}

void test_command_registry::the_grammar_accepts_its_forms()
{
    QFETCH(QString, text);
    QFETCH(int, verb);
    QFETCH(QString, name);
    QFETCH(std::vector<Value>, args);
    const command_check c = parse_command(text);
    QVERIFY2(c, qPrintable(c.reason));
    QCOMPARE(int(c.command->verb), verb);
    QCOMPARE(c.command->name, name);
    // The sizes must agree before the loop, which indexes both lists up to args.size(); a failed
    // QCOMPARE leaves the test here.
    QCOMPARE(c.command->args.size(), args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        // The type is compared separately, so a literal read as the wrong kind fails even where
        // the two values would compare equal.
        QCOMPARE(int(c.command->args[i].type()), int(args[i].type()));
        QVERIFY2(c.command->args[i] == args[i], qPrintable(c.command->args[i].to_text()));
    }
}

// A text must fit the grammar from end to end. A good command followed by anything more is refused
// as a whole, not carried out up to the point where it goes wrong.
void test_command_registry::anything_else_is_refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a second statement") << "do form forms\\x; quit";
    QTest::newRow("quit and more") << "quit; do form forms\\x";
    QTest::newRow("a shell command") << "run rm -rf /";
    QTest::newRow("a path out of forms") << "do form ..\\x";
    QTest::newRow("a path after forms") << "do form forms\\..\\x";
    QTest::newRow("a sub-folder") << "do form forms\\a\\b";
    QTest::newRow("a file extension") << "do form forms\\x.scx";
    QTest::newRow("no name") << "do form forms\\";
    QTest::newRow("an expression argument") << "do form forms\\x with 1+1";
    QTest::newRow("a variable argument") << "do form forms\\x with alk_jog";
    QTest::newRow("a function call argument") << "do programs\\x with run('rm')";
    QTest::newRow("an open quote") << "do form forms\\x with 'abc";
    QTest::newRow("an empty argument") << "do form forms\\x with 1,,2";
    QTest::newRow("with and nothing") << "do form forms\\x with";
    QTest::newRow("a trailing comma") << "do form forms\\x with 1,";
    // Without a blank the name would be "xwith", and the 1 after it has no "with" to introduce it.
    QTest::newRow("a name glued to with") << "do form forms\\xwith 1";
    QTest::newRow("do without a blank") << "doform forms\\x";
    QTest::newRow("a macro") << "&cmd";
    QTest::newRow("empty") << "";
}

void test_command_registry::anything_else_is_refused()
{
    QFETCH(QString, text);
    const command_check c = parse_command(text);
    QVERIFY2(!c, qPrintable(text));
    // A refusal has to say why, since the reason is what a caller can show.
    QVERIFY(!c.reason.isEmpty());
}

void test_command_registry::names_are_kept_apart_by_kind_and_compared_without_case()
{
    command_registry r;
    QStringList ran;
    // The handler notes each run in a list of the test, so the checks can tell a run from a mere
    // check.
    r.add(command_kind::form, QStringLiteral("Hibak"), [&](const command_context &, const command_args &) { ran << "form"; });
    QVERIFY(r.check(QStringLiteral("do form forms\\HIBAK")));
    QVERIFY(!r.check(QStringLiteral("do programs\\hibak")));
    QVERIFY(!r.check(QStringLiteral("do form forms\\hibak2")));
    QString reason;
    // A text that parses but names nothing registered makes run return false and fill in the
    // reason, with the name as it was typed.
    QVERIFY(!r.run(QStringLiteral("do programs\\hibak"), &reason));
    QCOMPARE(reason, QStringLiteral("Nincs ilyen program: hibak"));
    QVERIFY(r.run(QStringLiteral("do form forms\\hibak")));
    QCOMPARE(ran, QStringList{"form"});

    command_args got;
    // The same name under the other kind is a second entry. It must not replace the form, and
    // running it must leave ran as it was.
    r.add(command_kind::program, QStringLiteral("hibak"), [&](const command_context &, const command_args &a) { got = a; });
    QVERIFY(r.run(QStringLiteral("do programs\\hibak with 'x', 2")));
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0].as_text(), QStringLiteral("x"));
    QCOMPARE(ran, QStringList{"form"});
}

void test_command_registry::a_planned_screen_is_accepted_and_answers_with_the_box_when_chosen()
{
    test::scripted_messages m;
    command_registry r;
    // A planned entry is known but not built: check accepts its command, and only choosing it
    // brings up the box.
    r.plan(command_kind::form, QStringLiteral("arufelvetel"));
    QVERIFY(r.known(command_kind::form, QStringLiteral("ARUFELVETEL")));
    QVERIFY(!r.built(command_kind::form, QStringLiteral("arufelvetel")));
    QVERIFY(r.check(QStringLiteral("do form forms\\arufelvetel")));
    r.choose(QStringLiteral("do form forms\\arufelvetel"));
    QCOMPARE(m.boxes.size(), size_t(1));
    QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
    // Only the start of the text is compared, up to and including the command; what follows it is
    // left open.
    QVERIFY(m.boxes[0].text.startsWith(QStringLiteral("Hiba a parancs végrehajtása közben: \ndo form forms\\arufelvetel\n")));

    // Building it later takes over the plan; a later plan does not undo it.
    bool opened = false;
    r.add(command_kind::form, QStringLiteral("arufelvetel"), [&](const command_context &, const command_args &) { opened = true; });
    r.plan(command_kind::form, QStringLiteral("arufelvetel"));
    r.choose(QStringLiteral("do form forms\\arufelvetel"));
    QVERIFY(opened);
    // Still the one box from before: the second choice opened the screen instead of raising
    // another.
    QCOMPARE(m.boxes.size(), size_t(1));
}

void test_command_registry::a_refused_choice_runs_nothing_and_shows_the_definition()
{
    test::scripted_messages m;
    command_registry r;
    int runs = 0;
    r.add(command_kind::form, QStringLiteral("x"), [&](const command_context &, const command_args &) { ++runs; });
    bool quit = false;
    r.set_quit([&] { quit = true; });
    // The first text begins with a registered form and ends with quit, for which a handler is set.
    // Both counters staying untouched shows that neither half was carried out.
    for (const QString &text : {QStringLiteral("do form forms\\x; quit"), QStringLiteral("run rm -rf /"), QStringLiteral("do form ..\\x")}) {
        m.clear();
        QVERIFY(!r.run(text));
        r.choose(text);
        // The messages are cleared on each round, so this count covers run and choose together: a
        // refusal is shown once, not twice.
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.contains(text));
    }
    QCOMPARE(runs, 0);
    QVERIFY(!quit);
}

void test_command_registry::what_a_screen_throws_goes_to_the_unhandled_handler()
{
    test::scripted_messages m;
    command_registry r;
    r.add(command_kind::form, QStringLiteral("x"), [](const command_context &, const command_args &) {
        throw std::runtime_error("boom");
    });
    // Rethrowing is the only way to look inside an exception_ptr. The message is copied out here,
    // and nothing is thrown on to the caller.
    struct recorder : unhandled_error_receiver {
        QString where, what;
        void unhandled(std::exception_ptr e, const QString &program, int) override
        {
            where = program;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                what = QString::fromUtf8(ex.what());
            }
        }
    } receiver;
    install_unhandled_receiver(&receiver);
    r.choose(QStringLiteral("do form forms\\x"));
    // Taken out before the checks: a failing QCOMPARE returns at once and would leave the
    // installed pointer aimed at a destroyed local.
    install_unhandled_receiver(nullptr);
    QCOMPARE(receiver.where, QStringLiteral("do form forms\\x"));
    QCOMPARE(receiver.what, QStringLiteral("boom"));
    // The error went to the receiver, so choose must not show it in a box as well.
    QVERIFY(m.boxes.empty());
}

void test_command_registry::quit_runs_the_shutdown()
{
    command_registry r;
    int quits = 0;
    r.set_quit([&] { ++quits; });
    // Blanks and mixed case are accepted through the registry too, and the handler runs exactly
    // once.
    QVERIFY(r.run(QStringLiteral(" Quit ")));
    QCOMPARE(quits, 1);
}

QTEST_MAIN(test_command_registry)
#include "test_command_registry.moc"
