/*
 * Builds menus from rows of menu_main and menu_sub, and runs the commands stored in login_script,
 * then compares the widgets, message boxes and handler calls with fixed expectations. Every test
 * that needs a database makes its own shell_facade, writes its rows, sets the user level where it
 * matters and calls shell::menu_epites or shell::run_login_scripts; shape and bar_action read the
 * built menu back. The command registry and the globals are shared by the whole process, so
 * handlers and levels have to be set after the facade is constructed and before the call under
 * test.
 */
#include "server/objects/shell_tables.h"
#include "shell/menu.h"
#include "shell/shell_steps.h"
#include "test_menu_fixture.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>

using core::Value;

namespace {

// A row of menu_main. bar_spec::main_id points to id, and jog is the lowest user level that sees
// the pad: with jog 2, Kettő is missing at level 1 and present at level 99.
struct pad_spec {
    int id;
    const char *menupad;
    const char *nev;
    int jog;
};

// A row of menu_sub. menubar is text but sorts as a number, and jog limits the bar on top of its
// pad's own jog. The three fields with defaults may be left out and are then stored as NULL.
struct bar_spec {
    int main_id;
    const char *menubar;
    const char *nev;
    int jog;
    const char *parancs = nullptr;
    const char *billentyu = nullptr;
    const char *ikon = nullptr;
};

// Replaces the seeded menu with the given rows.
void set_menu(db::Connection &c, const std::vector<pad_spec> &pads, const std::vector<bar_spec> &bars)
{
    c.execute("DELETE FROM menu_sub");
    c.execute("DELETE FROM menu_main");
    // The pad's key is stored as NULL here; a test that needs one sets it with an UPDATE
    // afterwards.
    for (const pad_spec &p : pads)
        c.execute("INSERT INTO menu_main (id, menupad, nev, billentyu, jog) VALUES (?, ?, ?, NULL, ?)",
                  {Value(p.id), Value(p.menupad), Value(p.nev), Value(p.jog)});
    // Turns a null pointer into an empty Value, so a field left out of a bar_spec is bound as NULL
    // and not as text.
    auto text = [](const char *s) { return s ? Value(s) : Value(); };
    for (const bar_spec &b : bars)
        c.execute("INSERT INTO menu_sub (main_id, menubar, nev, billentyu, ikon, parancs, jog) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {Value(b.main_id), Value(b.menubar), Value(b.nev), text(b.billentyu), text(b.ikon), text(b.parancs),
                   Value(b.jog)});
}

// The menu bar as "Pad: bar, bar, -, bar" lines.
QStringList shape(QMainWindow &w)
{
    // Expects every top-level action to carry a menu. A pad without bars still gives a line, such
    // as "Három: ", and the texts keep their & marks.
    QStringList out;
    for (QAction *pad : w.menuBar()->actions()) {
        QStringList bars;
        for (QAction *a : pad->menu()->actions())
            bars << (a->isSeparator() ? QStringLiteral("-") : a->text());
        out << pad->text() + QStringLiteral(": ") + bars.join(QStringLiteral(", "));
    }
    return out;
}

// Finds a bar by its object name, such as "pegy_1" for bar 1 of the pad egy. The result is null
// when the bar was left out of the menu.
QAction *bar_action(QMainWindow &w, const QString &name)
{
    return w.menuBar()->findChild<QAction *>(name);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without the ending, which
// Qt Test then runs once per row.
class test_menu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_user_sees_the_pads_and_bars_of_the_levels_up_to_their_own_data();
    void a_user_sees_the_pads_and_bars_of_the_levels_up_to_their_own();
    void no_visible_bar_under_any_visible_pad_builds_no_menu();
    void refused_commands_and_keys_leave_their_bar_out();
    void keys_prompts_and_pictures_of_the_bars();
    void key_labels_data();
    void key_labels();
    void choosing_a_bar_runs_its_command();
    void the_seeded_menu_builds_whole_and_is_seeded_once();
    void login_scripts_run_this_workstation_then_every_workstation();
    void refused_and_failing_script_commands_are_skipped_silently();
};

void test_menu::a_user_sees_the_pads_and_bars_of_the_levels_up_to_their_own_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("menu");
    // b5 needs level 2 and drops out. Három needs only 1, but its h1 needs 3, so the pad stays
    // with nothing under it. Kettő needs 2, so k1 is hidden although its own level is 0.
    QTest::newRow("level 1") << 1 << QStringList{"Egy: b2, b9, b10, -", "Három: "};
    QTest::newRow("level 99") << 99 << QStringList{"Egy: b2, b5, b9, b10, -", "Kettő: k1", "Három: h1"};
}

void test_menu::a_user_sees_the_pads_and_bars_of_the_levels_up_to_their_own()
{
    PAKRO_NEED_DATABASE();
    QFETCH(int, level);
    QFETCH(QStringList, menu);
    test::shell_facade f;
    // The bars go in out of order: b10 before b9 and b5 shows that they are sorted by number,
    // since text order would put "10" ahead of "2". The row "\-" becomes a separator, and the bar
    // of main_id 7 has no pad and must not appear anywhere.
    set_menu(f.db.conn(), {{1, "egy", "Egy", 0}, {2, "ketto", "Kettő", 2}, {3, "harom", "Három", 1}},
             {{1, "2", "b2", 0, "quit"},
              {1, "10", "b10", 1, "quit"},
              {1, "9", "b9", 1, "quit"},
              {1, "5", "b5", 2, "quit"},
              {1, "11", "\\-", 0},
              {2, "1", "k1", 0, "quit"},
              {3, "1", "h1", 3, "quit"},
              {7, "1", "no pad", 0, "quit"}});
    // The facade's constructor clears the login, so the level has to be set after it and before
    // the build.
    services::globals().alk_jog = level;
    QMainWindow w;
    QVERIFY(shell::menu_epites(w, *f.ca));
    QCOMPARE(shape(w), menu);
    // The window is never shown, so isVisible would be false in any case; isHidden tells whether
    // the menu bar itself was hidden.
    QVERIFY(!w.menuBar()->isHidden());
    QVERIFY(f.boxes.boxes.empty());
    // The work cursors are gone again.
    QVERIFY(!f.session.used("menu_fo"));
    QVERIFY(!f.session.used("menu_al"));
}

void test_menu::no_visible_bar_under_any_visible_pad_builds_no_menu()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    // At level 1 the pad egy is visible but its b1 needs 2, while k1 is open to everyone but its
    // pad needs 5. So no bar can be reached, and the build reports failure instead of leaving an
    // empty pad.
    set_menu(f.db.conn(), {{1, "egy", "Egy", 0}, {2, "ketto", "Kettő", 5}}, {{1, "1", "b1", 2, "quit"}, {2, "1", "k1", 0, "quit"}});
    services::globals().alk_jog = 1;
    QMainWindow w;
    QVERIFY(!shell::menu_epites(w, *f.ca));
    QVERIFY(w.menuBar()->actions().isEmpty());
    QCOMPARE(f.box_texts(), QStringList{"A menü nem építhető fel!"});
    QCOMPARE(f.boxes.boxes[0].i, platform::messages::icon::warning);
    QCOMPARE(f.boxes.boxes[0].title, QString());

    // A menu table that cannot be read: its own message and no menu.
    f.boxes.clear();
    f.db.conn().execute_script("DROP TABLE menu_sub");
    QVERIFY(!shell::menu_epites(w, *f.ca));
    // Only the last box is compared, so other boxes may come before it.
    QCOMPARE(f.box_texts().last(), QStringLiteral("A menüpontok nem építhetők fel!"));
    QVERIFY(w.menuBar()->actions().isEmpty());
}

void test_menu::refused_commands_and_keys_leave_their_bar_out()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    int ran = 0;
    // Makes forms\x a known command, so the rows that use it are refused for another reason than
    // an unknown name. The counter shows whether the build runs anything.
    ui::commands().add(ui::command_kind::form, "x", [&](const ui::command_context &, const ui::command_args &) { ++ran; });
    set_menu(f.db.conn(), {{1, "egy", "Egy", 0}},
             {{1, "1", "jó", 0, "do form forms\\x"},
              {1, "2", "két parancs", 0, "do form forms\\x; quit"},
              {1, "3", "héj", 0, "run rm -rf /"},
              {1, "4", "kilép a mappából", 0, "do form ..\\x"},
              {1, "5", "nincs ilyen", 0, "do form forms\\nincs_ilyen"},
              {1, "6", "rossz billentyű", 0, "do form forms\\x", "CTRL+"},
              {1, "7", "utolsó", 0, "quit"}});
    QMainWindow w;
    QVERIFY(shell::menu_epites(w, *f.ca));
    QCOMPARE(shape(w), QStringList{"Egy: jó, utolsó"});
    const QStringList texts = f.box_texts();
    // Five of the seven bars are refused, each with a box of its own: four for the command and one
    // for the key.
    QCOMPARE(texts.size(), 5);
    for (const QString &refused : {QStringLiteral("do form forms\\x; quit"), QStringLiteral("run rm -rf /"),
                                   QStringLiteral("do form ..\\x"), QStringLiteral("do form forms\\nincs_ilyen")})
        QVERIFY2(std::any_of(texts.begin(), texts.end(),
                             [&](const QString &t) {
                                 // The newline after the command makes sure it is quoted whole;
                                 // the reason that follows it is not compared.
                                 return t.startsWith(QStringLiteral("Hiba a parancs végrehajtása közben: \n") + refused + u'\n');
                             }),
                 qPrintable(refused));
    // The bar with the bad key comes after the four bad commands in menu order, so its box is the
    // last one, at index 4.
    QVERIFY(texts[4].contains(QStringLiteral("CTRL+")));
    for (const auto &b : f.boxes.boxes)
        QCOMPARE(b.title, QStringLiteral("HIBA"));
    // Building the menu checks the commands but must not run them.
    QCOMPARE(ran, 0);
}

void test_menu::keys_prompts_and_pictures_of_the_bars()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    QTemporaryDir graphics;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QVERIFY(img.save(QDir(graphics.path()).filePath("excel.png")));
    // The folder is a global setting, needed during the build and put back to empty right after
    // it. The icon checks come after that, so they rely on the pictures having been picked up by
    // then.
    ui::set_graphics_folder(graphics.path());
    set_menu(f.db.conn(), {{1, "fomenu", "Fő\\<menü & más", 0}},
             {{1, "1", "Új \\<csomag felvétel...", 0, "quit", "CTRL+N", "_med_copy"},
              {1, "2", "Importálás", 0, "quit", nullptr, "..\\graphics\\excel.png"},
              {1, "3", "Hiányzó kép", 0, "quit", "F3", "..\\graphics\\nincs.png"}});
    // There is a single pad, so no WHERE is needed.
    f.db.conn().execute("UPDATE menu_main SET billentyu = 'ALT+F'");
    QMainWindow w;
    QVERIFY(shell::menu_epites(w, *f.ca));
    ui::set_graphics_folder({});
    // The mark \< becomes Qt's & mnemonic, and a plain & is doubled so that Qt shows it: "Fő\<menü
    // & más" turns into "Fő&menü && más".
    QCOMPARE(shape(w), QStringList{"Fő&menü && más: Új &csomag felvétel..., Importálás, Hiányzó kép"});
    QAction *first = bar_action(w, "pfomenu_1");
    QVERIFY(first);
    QCOMPARE(first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    // _med_copy is not a file in the temporary folder, yet it gives an icon.
    QVERIFY(!first->icon().isNull());
    QVERIFY(!bar_action(w, "pfomenu_2")->icon().isNull());
    // A missing picture costs the bar only its icon: the bar and its key stay, and no box comes
    // up.
    QVERIFY(bar_action(w, "pfomenu_3")->icon().isNull());
    QCOMPARE(bar_action(w, "pfomenu_3")->shortcut(), QKeySequence(Qt::Key_F3));
    QVERIFY(w.menuBar()->findChild<QMenu *>("pfomenu"));
    // A pad's key is a QShortcut under the window, while a bar's key sits on its action. So just
    // one is found here, although two bars have keys too.
    const auto keys = w.findChildren<QShortcut *>("pad_hotkey");
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys[0]->key(), QKeySequence(Qt::ALT | Qt::Key_F));
    QVERIFY(f.boxes.boxes.empty());
}

void test_menu::key_labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("ALT+F") << "ALT+F" << QKeySequence(Qt::ALT | Qt::Key_F);
    QTest::newRow("ctrl+n") << "ctrl+n" << QKeySequence(Qt::CTRL | Qt::Key_N);
    QTest::newRow("F3") << "F3" << QKeySequence(Qt::Key_F3);
    QTest::newRow("CTRL+F10") << "CTRL+F10" << QKeySequence(Qt::CTRL | Qt::Key_F10);
    QTest::newRow("SHIFT+F1") << "SHIFT+F1" << QKeySequence(Qt::SHIFT | Qt::Key_F1);
    QTest::newRow("CTRL+PGDN") << "CTRL+PGDN" << QKeySequence(Qt::CTRL | Qt::Key_PageDown);
    // An empty QKeySequence stands for a refused label: one with no key after the plus, one with
    // an unknown key name, or one with two keys.
    QTest::newRow("trailing plus") << "CTRL+" << QKeySequence();
    QTest::newRow("not a key") << "FOO" << QKeySequence();
    QTest::newRow("two keys") << "CTRL+A+B" << QKeySequence();
}

void test_menu::key_labels()
{
    QFETCH(QString, label);
    QFETCH(QKeySequence, key);
    QCOMPARE(shell::key_of_label(label), key);
}

void test_menu::choosing_a_bar_runs_its_command()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    ui::command_args got;
    QWidget *parent = nullptr;
    // The handler keeps references to locals of this test. The facade's destructor replaces the
    // registry, and so drops the handler before the next test.
    ui::commands().add(ui::command_kind::program, "probe", [&](const ui::command_context &c, const ui::command_args &a) {
        got = a;
        parent = c.parent;
    });
    set_menu(f.db.conn(), {{1, "egy", "Egy", 0}},
             {{1, "1", "próba", 0, "do programs\\probe with 'a', 2"}, {1, "2", "terv", 0, "do form forms\\arufelvetel"}});
    QMainWindow w;
    QVERIFY(shell::menu_epites(w, *f.ca));
    bar_action(w, "pegy_1")->trigger();
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0].as_text(), QStringLiteral("a"));
    // The command gets the window the menu was built on as its parent.
    QCOMPARE(parent, &w);
    // A screen of the built-in menu that is not built yet: offered, and the box when chosen.
    QVERIFY(f.boxes.boxes.empty());
    bar_action(w, "pegy_2")->trigger();
    QCOMPARE(f.boxes.boxes.size(), size_t(1));
    QVERIFY(f.boxes.boxes[0].text.startsWith(QStringLiteral("Hiba a parancs végrehajtása közben: \ndo form forms\\arufelvetel\n")));
}

void test_menu::the_seeded_menu_builds_whole_and_is_seeded_once()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    // The facade's constructor has already seeded the menu, so this second run must add nothing.
    server::init_db(f.db.conn());
    const auto count = [&](const char *sql) { return f.db.conn().query(sql).scalar().to_int(); };
    QCOMPARE(count("SELECT count(*) FROM menu_main"), qint64(server::mainmenu_hu_pads().size()));
    QCOMPARE(count("SELECT count(*) FROM menu_sub"), qint64(server::mainmenu_hu_bars().size()));
    // A bar the firm renumbered is not added again; one it deleted comes back with the next upgrade.
    f.db.conn().execute("UPDATE menu_sub SET menubar = '30' WHERE parancs = 'quit'");
    f.db.conn().execute("DELETE FROM menu_sub WHERE parancs = ?", {Value("do form forms\\hibak")});
    server::init_db(f.db.conn());
    // The deleted bar is back and the renumbered one is not doubled, so seeding must recognise a
    // bar by something other than its number.
    QCOMPARE(count("SELECT count(*) FROM menu_sub"), qint64(server::mainmenu_hu_bars().size()));
    QCOMPARE(count("SELECT count(*) FROM menu_sub WHERE parancs = 'quit'"), qint64(1));

    const auto level_of = [&](const char *command) {
        // The fallback of -1 keeps a missing row from passing for level 0, which is the level
        // expected of quit.
        return f.db.conn().query("SELECT jog FROM menu_sub WHERE parancs = ?", {Value(command)}).scalar().to_int(-1);
    };
    QCOMPARE(level_of("do form forms\\hibak"), qint64(4));
    QCOMPARE(level_of("do form forms\\sms_kuldes"), qint64(4));
    QCOMPARE(level_of("do form forms\\recall_pickup"), qint64(3));
    QCOMPARE(level_of("quit"), qint64(0));

    services::globals().alk_jog = 99;
    QMainWindow w;
    QVERIFY(shell::menu_epites(w, *f.ca));
    QVERIFY2(f.boxes.boxes.empty(), qPrintable(f.box_texts().join("\n")));
    const QStringList menu = shape(w);
    QCOMPARE(menu.size(), 5);
    QVERIFY(menu[0].startsWith(QStringLiteral("Főmenü: Új &csomag felvétel..., Küldemény &nyilvántartás, Árufelvétel,")));
    QVERIFY(menu[0].endsWith(QStringLiteral("Mentés, -, &Kilépés")));
    QCOMPARE(menu[1], QStringLiteral("Keresés: F&uvarlevélszám szerint..., &Ügyfél"));
    QVERIFY(menu[2].endsWith(QStringLiteral("Hibák")));
    QCOMPARE(menu[4], QStringLiteral("Azonnali: &Ügyfelek, &Futárok, &Alap tarifa, &Diszpécser"));
    QVERIFY(ui::commands().built(ui::command_kind::form, "hibak"));
    // known asks for less than built: a command can be known, and so be offered in the menu,
    // before its screen exists.
    QVERIFY(ui::commands().known(ui::command_kind::form, "feltoltes_hatterben"));
    QVERIFY(ui::commands().known(ui::command_kind::program, "delete_pickup"));

    // A depot user sees neither the error list nor the money screens.
    services::globals().alk_jog = 1;
    // A second window starts with an empty menu bar, so nothing of the level 99 menu can be
    // mistaken for this one.
    QMainWindow depot;
    QVERIFY(shell::menu_epites(depot, *f.ca));
    const QString all = shape(depot).join(u'\n');
    QVERIFY(!all.contains(QStringLiteral("Hibák")));
    QVERIFY(!all.contains(QStringLiteral("Számlázás")));
    QVERIFY(all.contains(QStringLiteral("&Kilépés")));
    // of the instant line's own records only the customers
    QVERIFY(all.contains(QStringLiteral("Azonnali: &Ügyfelek")));
    QVERIFY(!all.contains(QStringLiteral("&Alap tarifa")));
}

void test_menu::login_scripts_run_this_workstation_then_every_workstation()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    QStringList ran;
    ui::commands().add(ui::command_kind::program, "p", [&](const ui::command_context &, const ui::command_args &a) {
        ran << a.at(0).as_text();
    });
    auto script = [&](const char *computer, int order, const QString &command) {
        f.db.conn().execute("INSERT INTO login_script (computername, sorrend, parancs) VALUES (?, ?, ?)",
                            {Value(computer), Value(order), Value(command)});
    };
    // The rows go in shuffled, so the order of the runs has to come from the computer name and
    // sorrend.
    script("*", 1, "do programs\\p with '*1'");
    script("GEP1", 3, "do programs\\p with 'own3'");
    script("*", 0, "do programs\\p with '*0'");
    script("GEP2", 1, "do programs\\p with 'other'");
    script("GEP1", 1, "do programs\\p with 'own1'");
    script("GEP1", 1, "do programs\\p with 'own1b'");
    shell::run_login_scripts(*f.ca, "GEP1 # kovacs");
    // The workstation is the part before " # ". Its own rows come first by sorrend, and the two
    // with sorrend 1 keep the order they were added in. The "*" rows follow, even though '*0' has
    // the lowest number of all, and the GEP2 row does not run.
    QCOMPARE(ran, (QStringList{"own1", "own1b", "own3", "*0", "*1"}));
    QVERIFY(f.boxes.boxes.empty());
    QVERIFY(!f.session.used("result"));
}

void test_menu::refused_and_failing_script_commands_are_skipped_silently()
{
    PAKRO_NEED_DATABASE();
    test::shell_facade f;
    QStringList ran;
    ui::commands().add(ui::command_kind::program, "p", [&](const ui::command_context &, const ui::command_args &a) {
        ran << a.at(0).as_text();
    });
    ui::commands().add(ui::command_kind::form, "x", [&](const ui::command_context &, const ui::command_args &) { ran << "x"; });
    ui::commands().add(ui::command_kind::form, "hibas", [](const ui::command_context &, const ui::command_args &) {
        throw std::runtime_error("a képernyő nem nyitható meg");
    });
    int quits = 0;
    // Counts quits, so a quit chained after another command would be noticed.
    ui::commands().set_quit([&] { ++quits; });
    int order = 0;
    // Five commands that are refused or throw come before one good command, which shows that a
    // failure does not stop the rest.
    for (const char *command : {"do form forms\\nincs_ilyen", "do form forms\\x; quit", "run rm -rf /", "do form ..\\x",
                                "do form forms\\hibas", "do programs\\p with 'utolsó'"})
        f.db.conn().execute("INSERT INTO login_script (computername, sorrend, parancs) VALUES ('*', ?, ?)",
                            {Value(order++), Value(command)});
    shell::run_login_scripts(*f.ca, "GEP1 # kovacs");
    QCOMPARE(ran, QStringList{"utolsó"});
    QCOMPARE(quits, 0);
    // Unlike the menu build, which reports each refused command in a box, the login scripts show
    // nothing.
    QVERIFY(f.boxes.boxes.empty());
}

// The macro supplies main with an application object, which the widgets need. The moc include has
// to follow because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(test_menu)
#include "test_menu.moc"
