/*
 * Checks the toolbar, the switching of its three buttons while screens are open, and the look-up
 * of pictures. The toolbar, the command registry and the graphics folder are shared by the whole
 * program, so cleanup resets them between the cases. Most cases create a toolbar on a local main
 * window, start something through it or beside it, and read the buttons as a short string. Where a
 * screen is involved they read it while the screen is open and again afterwards, since the buttons
 * must both go off and come back.
 */
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "ui/base_form.h"
#include "ui/command_registry.h"
#include "ui/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// What the three buttons looked like, as "111" or "000".
QString states(const mytoolbar &t)
{
    // One digit for each button, in the order of the list below: "101" would mean that only
    // cmdNyilvantartas is off.
    QString s;
    for (QAction *a : {t.cmdFuvarlevelKereses(), t.cmdNyilvantartas(), t.cmdKilepes()})
        s += a->isEnabled() ? u'1' : u'0';
    return s;
}

} // namespace

class test_toolbar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void the_toolbar_has_its_buttons_in_order_with_their_captions();
    void a_screen_opened_from_the_toolbar_has_the_buttons_off_until_it_returns();
    void the_register_not_built_yet_gets_the_box_and_the_buttons_come_back();
    void kilepes_runs_the_shutdown();
    void a_base_form_switches_the_buttons_off_while_open_also_when_refused();
    void a_screen_opened_from_another_leaves_the_buttons_off();
    void without_a_toolbar_screens_open_and_the_helpers_do_nothing();
    void pictures_come_from_the_graphics_folder_or_the_style();
};

// QTest calls this by its name after each test function. The function's QMainWindow is already
// destroyed by then, so dispose_toolbar has to cope with that.
void test_toolbar::cleanup()
{
    dispose_toolbar();
    // The handlers added by a case hold references to its locals. A fresh registry drops them
    // before another case could run one.
    commands() = command_registry();
    // The folder set by a case is a temporary one that is deleted with it.
    set_graphics_folder({});
}

void test_toolbar::the_toolbar_has_its_buttons_in_order_with_their_captions()
{
    QMainWindow w;
    create_toolbar(w);
    mytoolbar *t = tbar();
    QVERIFY(t);
    QCOMPARE(t->windowTitle(), QStringLiteral("Eszközök"));
    QCOMPARE(w.toolBarArea(t), Qt::TopToolBarArea);
    QStringList items;
    // Separators are actions as well. Showing them as "|" checks their places along with the
    // captions, whose padding spaces count too.
    for (QAction *a : t->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(items, (QStringList{"  Fuvarlevél keresés  ", "|", "   Küldemény nyilvántartás", "|", "  Kilépés", "|"}));
    QVERIFY(t->buttons_enabled());
    // The state must also be readable as a Qt property, by name.
    QVERIFY(t->property("buttons_enabled").toBool());
    QCOMPARE(states(*t), QStringLiteral("111"));
    t->disable_buttons();
    QCOMPARE(states(*t), QStringLiteral("000"));
    QVERIFY(!t->buttons_enabled());
    t->enable_buttons();
    QCOMPARE(states(*t), QStringLiteral("111"));
}

void test_toolbar::a_screen_opened_from_the_toolbar_has_the_buttons_off_until_it_returns()
{
    test::scripted_messages m;
    QMainWindow w;
    create_toolbar(w);
    QStringList seen;
    std::vector<core::Value> args;
    commands().add(command_kind::program, QStringLiteral("nyilvantartas"), [&](const command_context &, const command_args &a) {
        // The handler runs inside trigger(), so this is the state while the screen is open.
        seen << states(*tbar());
        args = a;
    });
    tbar()->cmdNyilvantartas()->trigger();
    QCOMPARE(seen, QStringList{"000"});
    QVERIFY(args.empty());
    QCOMPARE(states(*tbar()), QStringLiteral("111"));

    // Both buttons run the same command. This one passes the single argument 1, the other none.
    tbar()->cmdFuvarlevelKereses()->trigger();
    QCOMPARE(seen, (QStringList{"000", "000"}));
    QCOMPARE(args.size(), size_t(1));
    QCOMPARE(args[0].as_int(), 1);
    QCOMPARE(states(*tbar()), QStringLiteral("111"));
    QVERIFY(m.boxes.empty());
}

void test_toolbar::the_register_not_built_yet_gets_the_box_and_the_buttons_come_back()
{
    test::scripted_messages m;
    QMainWindow w;
    create_toolbar(w);
    // The name is planned but has no handler, so running it must end in a message box.
    commands().plan(command_kind::program, QStringLiteral("nyilvantartas"));
    tbar()->cmdFuvarlevelKereses()->trigger();
    QCOMPARE(m.boxes.size(), size_t(1));
    // Only the start of the text is fixed. In "programs\\nyilvantartas" the double backslash is a
    // real backslash, while the other \n are line breaks.
    QVERIFY(m.boxes[0].text.startsWith(QStringLiteral("Hiba a parancs végrehajtása közben: \ndo programs\\nyilvantartas with 1\n")));
    QCOMPARE(states(*tbar()), QStringLiteral("111"));
}

void test_toolbar::kilepes_runs_the_shutdown()
{
    QMainWindow w;
    create_toolbar(w);
    int quits = 0;
    // The shutdown is replaced by a counter, so the test program itself goes on.
    commands().set_quit([&] { ++quits; });
    tbar()->cmdKilepes()->trigger();
    QCOMPARE(quits, 1);
}

void test_toolbar::a_base_form_switches_the_buttons_off_while_open_also_when_refused()
{
    test::scripted_messages m;
    QMainWindow w;
    create_toolbar(w);
    {
        alap f(&w);
        QCOMPARE(f.windowTitle(), QStringLiteral("Alap"));
        QVERIFY(f.isModal());
        QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
        // The buttons go off when the form is constructed, before exec.
        QCOMPARE(states(*tbar()), QStringLiteral("000"));
        QString during;
        // Queued before exec, this runs in the form's own event loop. Giving &f as context drops
        // it should the form go first.
        QTimer::singleShot(0, &f, [&] {
            during = states(*tbar());
            f.cmdBezaras()->click();
        });
        f.exec();
        QCOMPARE(during, QStringLiteral("000"));
        // The form still exists here, so closing it brings the buttons back without waiting for
        // its destructor.
        QCOMPARE(states(*tbar()), QStringLiteral("111"));
    }
    {
        alap f(&w);
        QTimer::singleShot(0, &f, [&] { QTest::keyClick(&f, Qt::Key_Escape); });
        f.exec();
        QCOMPARE(states(*tbar()), QStringLiteral("111"));
    }
    // A refused opening: the form never shows and the buttons still come back.
    services::globals().alk_jog = 3;
    {
        // exec is never called in this block. The buttons are still off at its end, so the form's
        // destructor has to switch them on.
        alap f(&w);
        QVERIFY(!alap::access_allowed(4));
        QCOMPARE(states(*tbar()), QStringLiteral("000"));
    }
    // cleanup does not touch this global, so the case puts it back itself.
    services::globals().alk_jog = 0;
    QCOMPARE(states(*tbar()), QStringLiteral("111"));
    // One box for the whole case: the two forms that opened normally gave none.
    QCOMPARE(m.boxes.size(), size_t(1));
    QCOMPARE(m.boxes[0].text, QStringLiteral("Ehhez nincs jogosultságod!"));
    QCOMPARE(m.boxes[0].title, QString());
}

void test_toolbar::a_screen_opened_from_another_leaves_the_buttons_off()
{
    QMainWindow w;
    create_toolbar(w);
    {
        toolbar_off outer;
        {
            toolbar_off inner;
            QCOMPARE(states(*tbar()), QStringLiteral("000"));
        }
        // The inner guard has ended but the outer one still holds, so only the end of the
        // outermost may switch the buttons on.
        QCOMPARE(states(*tbar()), QStringLiteral("000"));
    }
    QCOMPARE(states(*tbar()), QStringLiteral("111"));
}

void test_toolbar::without_a_toolbar_screens_open_and_the_helpers_do_nothing()
{
    // Holds only because cleanup removed the toolbar of the case before.
    QVERIFY(!tbar());
    hide_toolbar();
    show_toolbar();
    dispose_toolbar();
    alap f;
    QTimer::singleShot(0, &f, [&] { f.cmdBezaras()->click(); });
    f.exec();

    QMainWindow w;
    create_toolbar(w);
    // A child widget counts as visible only while its window is shown, so the checks below need
    // this.
    w.show();
    hide_toolbar();
    QVERIFY(!tbar()->isVisible());
    show_toolbar();
    QVERIFY(tbar()->isVisible());
    dispose_toolbar();
    QVERIFY(!tbar());
}

void test_toolbar::pictures_come_from_the_graphics_folder_or_the_style()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("graphics/png"));
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(dir.filePath(QStringLiteral("graphics/excel.png"))));
    QVERIFY(img.save(dir.filePath(QStringLiteral("graphics/png/bank.png"))));
    // Lies next to the graphics folder, not in it, as the target for the refused names below.
    QVERIFY(img.save(dir.filePath(QStringLiteral("secret.png"))));
    set_graphics_folder(dir.filePath(QStringLiteral("graphics")));

    QCOMPARE(QFileInfo(graphics_file(QStringLiteral("..\\graphics\\excel.png"))).fileName(), QStringLiteral("excel.png"));
    // There is no folder "grafika" here, yet bank.png is found in graphics/png: the leading part
    // of the name is not taken literally.
    QCOMPARE(QFileInfo(graphics_file(QStringLiteral("..\\grafika\\png\\bank.png"))).fileName(), QStringLiteral("bank.png"));
    QVERIFY(!picture(QStringLiteral("..\\graphics\\excel.png")).isNull());
    // Names of this form have no file in the folder. A known one still gives a picture, an unknown
    // one a null picture.
    QVERIFY(!picture(QStringLiteral("_med_copy")).isNull());
    QVERIFY(picture(QStringLiteral("_no_such_bitmap")).isNull());
    QVERIFY(picture(QStringLiteral("..\\graphics\\missing.png")).isNull());
    // Nothing outside the folder.
    QVERIFY(graphics_file(QStringLiteral("..\\graphics\\..\\secret.png")).isEmpty());
    // An absolute path is refused although the file exists.
    QVERIFY(graphics_file(dir.filePath(QStringLiteral("secret.png"))).isEmpty());
    // Refused as well, even though the folder holds an excel.png.
    QVERIFY(graphics_file(QStringLiteral("C:\\pakro\\graphics\\excel.png")).isEmpty());
    // The link leads from inside the folder to its parent. "up/secret.png" has no ".." in it, so
    // only resolving the link shows that the file lies outside.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("graphics/up"))));
    QVERIFY(graphics_file(QStringLiteral("up/secret.png")).isEmpty());

    // The toolbar's own pictures are not shipped: its buttons fall back to the style's.
    QMainWindow w;
    create_toolbar(w);
    for (QAction *a : {tbar()->cmdFuvarlevelKereses(), tbar()->cmdNyilvantartas(), tbar()->cmdKilepes()})
        QVERIFY(!a->icon().isNull());
}

QTEST_MAIN(test_toolbar)
#include "test_toolbar.moc"
