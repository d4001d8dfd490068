/*
 * Drives shell::startup from a home folder and a database up to the point where the login
 * succeeds, is refused or is never reached. When a database can be reached, init() builds one that
 * holds an administrator; the test then prepares the home folder and the answers to the message
 * boxes and calls run(). Hooks handed to the startup object count logins, update forms and process
 * ends, and a hook set to null brings up the real form instead. The checks read those counters,
 * the recorded boxes, the files left in the home folder and services::globals(), which is shared
 * by all tests and cleared before each.
 */
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/globals.h"
#include "shell/belepes.h"
#include "shell/elso_rendszergazda.h"
#include "shell/startup.h"
#include "shell/workstation.h"
#include "shell_fixture.h"
#include "support/http_fixture.h"
#include "support/scripted_messages.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using answer = platform::messages::answer;
using core::Value;

namespace {

// Hooks that record instead of showing forms or ending the process.
struct recorder {
    int ends = 0;
    int update_forms = 0;
    int logins = 0;
    int first_admins = 0;
    // Refuses by default, so run() returns false and one process end is counted even when
    // everything before the login went well. A test that needs a successful login, or a look at
    // the open connection, replaces this member.
    std::function<bool(services::catables &)> login = [](services::catables &) { return false; };

    // The lambdas capture this, so the recorder must stay where it is and outlive the startup
    // object that received its hooks; declaring it first gives that order. edit_connection stays
    // unset here, and the test that opens the editor supplies it.
    shell::startup_hooks hooks()
    {
        shell::startup_hooks h;
        h.end_process = [this] { ++ends; };
        h.update_form = [this] { ++update_forms; };
        h.update_check = [] {};
        h.discard_typed_keys = [] {};
        // Counts the request and then cancels, which makes run() stop before the login.
        h.first_administrator = [this](db::Connection &) {
            ++first_admins;
            return false;
        };
        // Reads the login member when the hook is called, not when hooks() runs. A test may
        // therefore assign recorder::login after taking the hooks, as
        // the_connect_loop_asks_and_retries does.
        h.login = [this](services::catables &ca) {
            ++logins;
            return login(ca);
        };
        return h;
    }
};

} // namespace

// Qt Test runs the private slots in turn, with init() before and cleanup() after each test
// function and each of its data rows. A slot with _data at the end of its name supplies the rows
// for the test it is named after. Whatever has to start fresh is made in init(), while dir lives
// as long as this object and then removes all the homes below it.
class test_startup : public QObject {
    Q_OBJECT
    std::unique_ptr<test::test_database> t;
    QTemporaryDir dir;
    // A path below dir that differs for each test and row. init() only computes it; make_home() or
    // the startup itself puts files there.
    QString home;

    // Goes through the shell's own first_administrator::create, so the tests need not know how a
    // password is stored. The UPDATE then sets the wanted level on the row with that login.
    void add_user(const QString &login, const QString &password, int level)
    {
        shell::first_administrator::create(t->conn(), login, password);
        t->conn().execute(QStringLiteral("UPDATE [user] SET access_level = ? WHERE login_id = ?"), {Value(level), Value(login)});
    }

private Q_SLOTS:
    void init()
    {
        services::globals().clear_login();
        // Two rows can start within the same millisecond, so the counter is what keeps the folder
        // names apart.
        home = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(qrand_counter++));
        // Leaves t null. A test that uses t must therefore have PAKRO_NEED_DATABASE() before the
        // first use.
        if (test::test_database::unavailable())
            return;
        t = std::make_unique<test::test_database>();
        server::register_procedures();
        server::init_db(t->conn());
        // Writes to the user table, so it has to follow init_db(). With this user present a
        // startup goes on to the login and does not ask for a first administrator.
        add_user(QStringLiteral("admin"), QStringLiteral("titok"), 99);
    }
    void cleanup() { t.reset(); }

    // Starts the program twice on one home that has no files at first, using the real forms.
    // Startup makes its own database there, so t plays no part. The form names gathered over both
    // runs show that the administrator is asked for once only.
    void a_newcomer_sets_the_administrator_and_logs_in()
    {
        if (test::test_database::current_backend() != db::backend::sqlite)
            QSKIP("the first start makes the embedded SQLite database");
        test::scripted_messages m;
        std::vector<QString> forms;
        test::modal_driver driver([&](QWidget *w) {
            forms.push_back(w->objectName());
            if (auto *a = qobject_cast<shell::elso_rendszergazda *>(w)) {
                QTest::keyClicks(a->login_box(), QStringLiteral("admin"));
                QTest::keyClicks(a->password_box(), QStringLiteral("Titok 1"));
                QTest::keyClicks(a->again_box(), QStringLiteral("Titok 1"));
                a->save();
            } else if (auto *b = qobject_cast<shell::belepes *>(w)) {
                QTest::keyClicks(b->name_box(), QStringLiteral("admin"));
                // The password was saved without the leading space, yet this login has to succeed:
                // a space typed in front must not matter.
                QTest::keyClicks(b->password_box(), QStringLiteral(" Titok 1"));
            }
        });
        for (int run = 0; run < 2; ++run) {
            // Without this, the level 99 left by the first run would satisfy the check on alk_jog
            // in the second.
            services::globals().clear_login();
            QMainWindow window;
            recorder r;
            shell::startup_hooks h = r.hooks();
            h.first_administrator = nullptr;   // the real forms
            h.login = nullptr;
            shell::startup s(home, &window, h);
            QVERIFY(s.run());
            QVERIFY(!s.ended());
            QVERIFY(window.windowTitle().startsWith(QStringLiteral("Pakro " PAKRO_VERSION)));
            // The title must not give away the connection string.
            QVERIFY(!window.windowTitle().contains(QStringLiteral("Data Source")));
            QCOMPARE(services::globals().alk_jog, 99);
            QVERIFY(services::globals().kulcs_rendben);
            QVERIFY(QFileInfo::exists(QDir(home).filePath(QStringLiteral("pakro.key"))));
            QCOMPARE(r.ends, 0);
        }
        // The second start went straight to the login.
        QCOMPARE(forms, (std::vector<QString>{"elso_rendszergazda", "belepes", "belepes"}));
        QVERIFY(m.boxes.empty());
    }

    // Without pakro.xsd startup shows a single stop box, writes pakro.shutdown and ends the
    // process once, all before any login.
    void a_missing_schema_file_is_fatal()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        QFile::remove(QDir(home).filePath(QStringLiteral("pakro.xsd")));
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].text, QStringLiteral("Végzetes hiba! Nem található az PAKRO.XML vagy PAKRO.XSD fájl!"));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::stop);
        QCOMPARE(r.ends, 1);
        QVERIFY(test::read_all(QDir(home).filePath(QStringLiteral("pakro.shutdown"))).startsWith("Objects:\r\n"));
        QCOMPARE(r.logins, 0);
    }

    // The home starts with a record of 34 fields while the shipped schema has 35, so fields_after
    // tells whether the new schema was taken. In the 404 row the body is a valid schema and the
    // status alone rejects it; in the last row the status is fine and the body is rejected.
    void an_older_record_fetches_the_schema_once_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shipped_body");
        QTest::addColumn<int>("fields_after");
        QTest::newRow("fetched") << 200 << true << 35;
        QTest::newRow("not on the server") << 404 << true << 34;
        QTest::newRow("not a schema: the old one stays") << 200 << false << 34;
    }
    void an_older_record_fetches_the_schema_once()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, status);
        QFETCH(bool, shipped_body);
        QFETCH(int, fields_after);
        test::scripted_messages m;
        test::http_fixture server;
        server.serve(QStringLiteral("/download/pakro/pakro.xsd"),
                     {status, "text/xml", shipped_body ? services::settings_schema_text(shell::shipped_settings_schema())
                                                       : QByteArray("<html>karbantartás</html>")});
        // 34 is the number of fields in the record on disk, one short of the shipped schema, and
        // that is what sets off the download.
        test::make_home(home, t->connection_string().text(), 34);
        test::write_all(QDir(home).filePath(QStringLiteral("pakro.update")), server.base_url().toUtf8());
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());   // the recorder's login refuses
        // Reaching the login in each row shows that a failed download does not stop the start.
        QCOMPARE(r.logins, 1);
        QCOMPARE(m.boxes.at(0).text, QStringLiteral("Az INI fájl nem friss, újabbat próbálok letölteni."));
        QCOMPARE(m.boxes.at(0).title, QString());
        QCOMPARE(m.boxes.at(0).i, platform::messages::icon::warning);
        QCOMPARE(server.requests().size(), size_t(1));
        QCOMPARE(server.requests().front().path(), QStringLiteral("/download/pakro/pakro.xsd"));
        int fields = 0;
        // Passes back the field count as well as the value. The value 1 and the connection string
        // below must survive whether or not the record was moved to the new schema.
        const Value scale = test::record_field(home, QStringLiteral("merleg_tipus"), &fields);
        QCOMPARE(fields, fields_after);
        QCOMPARE(scale.to_int(), 1);
        QCOMPARE(test::record_field(home, QStringLiteral("sqlcs")).to_text(), t->connection_string().text());
        QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("pakro_xsd.tmp"))));
    }

    // The default login refuses, so run() returns false, but the settings have been repaired and
    // copied into the globals by then. The full address in tavoliverziofajl is cut to a path on
    // disk, and the global joins that path to the address from pakro.update. The phone number
    // loses its outer spaces, and a leftover zip file is deleted.
    void the_record_is_repaired_and_read()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        {
            // The inner block closes the record and ends its session before startup opens the same
            // files.
            core::DataSession ss;
            services::settings_record ini(ss, home);
            ini.open();
            ini.cursor()->set(QStringLiteral("tavoliverziofajl"), Value(QStringLiteral(" http://regi.example/verzio.dbf")));
            ini.cursor()->set(QStringLiteral("tel2"), Value(QStringLiteral(" +36 1 555 1234 ")));
            ini.cursor()->set(QStringLiteral("kereses"), Value(QStringLiteral("true")));
            ini.close();
        }
        test::write_all(QDir(home).filePath(QStringLiteral("pakro.update")), "http://frissites.example");
        test::write_all(QDir(home).filePath(QStringLiteral("regi.zip")), "x");
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());
        const auto &g = services::globals();
        QCOMPARE(test::record_field(home, QStringLiteral("tavoliverziofajl")).to_text(), QStringLiteral("/download/pakro/verzio.dbf"));
        QCOMPARE(g.verziofajlurl, QStringLiteral("http://frissites.example/download/pakro/verzio.dbf"));
        QCOMPARE(g.verziofajlhelyi, QDir(home).filePath(QStringLiteral("adatok/verzio.dbf")));
        QCOMPARE(g.sregtel2, QStringLiteral("+36 1 555 1234"));
        QVERIFY(g.lkereso);
        QCOMPARE(g.cc1, QStringLiteral("RGB(0,196,49)"));
        QCOMPARE(g.cc9, QStringLiteral("RGB(188,122,122)"));
        QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("regi.zip"))));
        QVERIFY(m.boxes.empty());
    }

    // The rows are written around a running build of 3.3.0 and need new numbers when that changes.
    // Parts compare as numbers: 3.10.0 is newer than 3.3.0 although it sorts lower as text. Among
    // critical rows the date decides, so 3.0.0 from yesterday outweighs 9.0.0 from five days ago.
    // A build with two parts, such as 3.2, brings a warning but lets the program start.
    void the_minimum_version_data()
    {
        QTest::addColumn<QStringList>("critical");   // build@days-ago@critical
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("no critical row") << QStringList{"9.9.9@1@0", "9.9.8@2@"} << true << QString();
        QTest::newRow("older critical build") << QStringList{"3.2.99@1@1"} << true << QString();
        QTest::newRow("the same build") << QStringList{"3.3.0@1@1"} << true << QString();
        QTest::newRow("newer build") << QStringList{"3.3.1@1@1"} << false
                                     << "A programot frissítened kell, ezt a verziót nem használhatod tovább!\nA minimum verziószám: 3.3.1";
        QTest::newRow("numbers, not letters") << QStringList{"3.10.0@1@1"} << false
                                              << "A programot frissítened kell, ezt a verziót nem használhatod tovább!\nA minimum verziószám: 3.10.0";
        QTest::newRow("the newest critical row decides") << QStringList{"3.0.0@1@1", "9.0.0@5@1"} << true << QString();
        QTest::newRow("not comparable") << QStringList{"3.2@1@1"} << true << "A verzio szam nem osszehasonlithato!";
    }
    void the_minimum_version()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QStringList, critical);
        QFETCH(bool, starts);
        QFETCH(QString, message);
        for (const QString &row : critical) {
            // split() keeps empty parts, so "9.9.8@2@" still gives three and the empty last one is
            // stored as null. A row written without its second @ would make p[2] read past the
            // end.
            const QStringList p = row.split(u'@');
            t->conn().execute(QStringLiteral("INSERT INTO versions (build, actual_date, critical) VALUES (?, ?, ?)"),
                              {Value(p[0]), Value(core::now().addDays(-p[1].toInt())),
                               p[2].isEmpty() ? Value() : Value(p[2].toInt())});
        }
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());
        QCOMPARE(r.logins, starts ? 1 : 0);
        QCOMPARE(r.update_forms, starts ? 0 : 1);
        // The process ends once in each row, either through the refused login or because the build
        // is too old. Only the login and update form counters tell the two apart.
        QCOMPARE(r.ends, 1);
        QCOMPARE(m.boxes.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            QCOMPARE(m.boxes[0].text, message);
            QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
        }
    }

    void the_connect_loop_asks_and_retries()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        const QString bad = QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/nincs/ilyen/mappa/pakroz.db");
        test::make_home(home, bad);
        // Answers are used up in the order the boxes appear. The first three cover a failed
        // attempt that ends in a retry with the same string; the last two cover the second
        // failure, after which the editor supplies a working string. That makes five boxes in all.
        m.script(answer::ok);    // the server's error
        m.script(answer::no);    // no editor
        m.script(answer::no);    // do not quit: the same string again
        m.script(answer::ok);
        m.script(answer::yes);   // the editor
        recorder r;
        int edits = 0;
        shell::startup_hooks h = r.hooks();
        // The quoted password contains a semicolon, so it comes back whole only if the quotes are
        // respected when the string is saved and parsed again.
        const QString good = t->connection_string().text() + QStringLiteral(";Pwd=\"a;b\"");
        h.edit_connection = [&](services::catables &ca) {
            ++edits;
            QVERIFY(ca.ini_opened());
            ca.ini().cursor()->set(QStringLiteral("sqlcs"), Value(good));
        };
        QString application_name;
        r.login = [&](services::catables &ca) {
            // current_setting() belongs to PostgreSQL. On another backend the name stays empty and
            // is not compared.
            if (ca.connection().kind() == db::backend::postgres)
                application_name = ca.connection().query(QStringLiteral("SELECT current_setting('application_name')")).scalar().to_text();
            return false;
        };
        shell::startup s(home, nullptr, h);
        QVERIFY(!s.run());
        QCOMPARE(edits, 1);
        QCOMPARE(r.logins, 1);
        QStringList texts;
        for (const auto &b : m.boxes)
            texts << (b.title + u'|' + b.text.section(u' ', 0, 0, QString::SectionSkipEmpty));
        QCOMPARE(texts.size(), 5);
        QVERIFY(texts[0].startsWith(QStringLiteral("Hiba történt|")));
        QCOMPARE(m.boxes[1].text, QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"));
        QCOMPARE(m.boxes[2].text, QStringLiteral("Kilépsz a programból?"));
        QCOMPARE(m.boxes[2].title, QStringLiteral("FONTOS"));
        QVERIFY(texts[3].startsWith(QStringLiteral("Hiba történt|")));
        QCOMPARE(m.boxes[4].text, QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"));
        if (t->backend() == db::backend::postgres)
            QCOMPARE(application_name, QStringLiteral("Pakro " PAKRO_VERSION));
        // The edited string is on disk with its password sealed.
        const QByteArray xml = test::read_all(QDir(home).filePath(QStringLiteral("pakro.xml")));
        QVERIFY(!xml.contains("a;b"));
        QCOMPARE(db::connection_string::parse(test::record_field(home, QStringLiteral("sqlcs")).to_text())->value(QStringLiteral("Pwd")),
                 QStringLiteral("a;b"));
    }

    // Same failure as above, but the third answer is yes: the process ends without a second
    // attempt or a login, and the shutdown trace is still written.
    void quitting_from_the_connect_loop()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::make_home(home, QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/nincs/ilyen/mappa/pakroz.db"));
        m.script(answer::ok);
        m.script(answer::no);
        m.script(answer::yes);
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());
        QCOMPARE(r.ends, 1);
        QCOMPARE(r.logins, 0);
        QVERIFY(QFileInfo::exists(QDir(home).filePath(QStringLiteral("pakro.shutdown"))));
    }

    // Uses the real login form with a wrong password followed by Escape. Nobody is logged in, no
    // row reaches login_to, the menu bar is hidden, and the trace must not name the login form as
    // the active one.
    void escape_at_the_login_ends_without_a_login_record()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        test::modal_driver driver([](QWidget *w) {
            if (auto *b = qobject_cast<shell::belepes *>(w)) {
                QTest::keyClicks(b->name_box(), QStringLiteral("admin"));
                QTest::keyClicks(b->password_box(), QStringLiteral("rossz"));
                QTest::keyClick(b, Qt::Key_Escape);
            }
        });
        recorder r;
        shell::startup_hooks h = r.hooks();
        h.login = nullptr;
        QMainWindow window;
        shell::startup s(home, &window, h);
        QVERIFY(!s.run());
        QCOMPARE(r.ends, 1);
        QCOMPARE(r.first_admins, 0);
        QCOMPARE(services::globals().alk_kod, 0);
        QVERIFY(window.menuBar()->isHidden());
        const QByteArray trace = test::read_all(QDir(home).filePath(QStringLiteral("pakro.shutdown")));
        QVERIFY(trace.startsWith("Objects:\r\n"));
        QVERIFY(!trace.contains("Active form was: belepes"));
        QCOMPARE(t->conn().query(QStringLiteral("SELECT COUNT(*) FROM login_to")).scalar().to_int(), 0);
        QVERIFY(m.boxes.empty());
    }

    void a_database_without_users_asks_for_the_first_administrator()
    {
        PAKRO_NEED_DATABASE();
        // Removes the administrator that init() added, which is what sends startup to the
        // first_administrator hook.
        t->conn().execute(QStringLiteral("DELETE FROM [user]"));
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        recorder r;
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(!s.run());   // the recorder cancels the form
        QCOMPARE(r.first_admins, 1);
        QCOMPARE(r.logins, 0);
        QCOMPARE(r.ends, 1);
    }

    void a_login_is_recorded_with_the_workstation()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        test::make_home(home, t->connection_string().text());
        recorder r;
        // Accepts the user through the real rules without showing a form. The dereference relies
        // on the admin row from init().
        r.login = [](services::catables &ca) {
            shell::login_rules rules(ca.connection());
            return rules.accept(*rules.read_user(QStringLiteral("admin")));
        };
        shell::startup s(home, nullptr, r.hooks());
        QVERIFY(s.run());
        QCOMPARE(services::globals().workstation, shell::workstation_identifier());
        const auto rows = t->conn().query(QStringLiteral("SELECT gep_nev, verzio FROM login_to")).rows;
        QCOMPARE(rows.size(), size_t(1));
        // The stored name holds at most the first 64 characters of the identifier, while the
        // global keeps it whole.
        QCOMPARE(rows[0][0].to_text(), shell::workstation_identifier().left(64));
        QCOMPARE(rows[0][1].to_text(), QStringLiteral(PAKRO_VERSION));
        // A successful run() leaves the process going; the single end counted below comes from
        // this call.
        s.end();
        QCOMPARE(r.ends, 1);
        QVERIFY(m.boxes.empty());
    }

private:
    int qrand_counter = 0;
};

// Supplies main(), so this test is a program of its own. The class is declared in a .cpp file,
// which is why the generated moc code has to be included after it.
QTEST_MAIN(test_startup)
#include "test_startup.moc"
