/*
 * Runs the database backup once for each data row and looks at its traces: message boxes, passing
 * texts, rows of backup_log and files in the backup folder. The rows cover a successful copy, a
 * folder that cannot be made and a user whose level is too low. The settings come from an INI file
 * in a temporary folder, so the configuration of the machine plays no part.
 */
#include "shell/adatbazis_mentes.h"
#include "test_menu_fixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using platform::messages;

class test_adatbazis_mentes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_program_backs_up_or_says_why_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("writable");
        QTest::newRow("director, empty log") << 4 << true;
        QTest::newRow("folder that cannot be made") << 4 << false;
        QTest::newRow("central manager") << 3 << true;
    }
    // The log is loaded and closed, the passing text comes and goes, a success
    // says nothing, a failure's text comes in a plain box and the program goes
    // on; below level 4 nothing is copied.
    void the_program_backs_up_or_says_why()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, writable);
        test::shell_facade f;
        bool ended = false;
        // Replaced by a flag, so a request to end the program becomes a failed check and does not
        // stop the test run.
        f.ca->end_program = [&] { ended = true; };
        services::globals().alk_jog = level;
        QTemporaryDir store;
        QSettings installation(store.filePath(QStringLiteral("pakro.conf")), QSettings::IniFormat);
        if (!writable) {
            // A plain file takes the place of the parent folder, so fajl/mentes below it cannot be
            // created, whatever rights the test runs with.
            QFile blocker(f.home.filePath(QStringLiteral("fajl")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            installation.setValue(QStringLiteral("backup/folder"), f.home.filePath(QStringLiteral("fajl/mentes")));
        }
        // With no backup/folder entry the folder is mentes under the working folder, as the check
        // below shows.
        const server::backup_settings settings = shell::backup_settings_of(installation, f.home.path());
        if (writable)
            QCOMPARE(settings.folder, QDir(f.home.path()).filePath(QStringLiteral("mentes")));

        shell::adatbazis_mentes(*f.ca, settings);

        QVERIFY(!ended);
        QVERIFY(!f.session.used(QStringLiteral("cbackup_log")));
        const int rows = static_cast<int>(f.db.conn().query(QStringLiteral("SELECT count(*) FROM backup_log")).scalar().to_int());
        // Hidden files are listed as well, so a leftover under a dotted name would spoil the
        // counts. A folder that does not exist gives an empty list.
        const QStringList files = QDir(settings.folder).entryList(QDir::Files | QDir::Hidden);
        // The refusal comes before the log is fetched, hence no passing text at all.
        if (level < 4) {
            QCOMPARE(f.box_texts(), QStringList({QString::fromUtf8("Ehhez nincs jogosultságod!")}));
            QVERIFY(f.boxes.passing_texts.isEmpty());
            QCOMPARE(rows, 0);
            QVERIFY(files.isEmpty());
            return;
        }
        // An empty text takes the previous one away. Both pairs are expected on failure too, so
        // the text must be cleared on that path as well.
        QCOMPARE(f.boxes.passing_texts, QStringList({QString::fromUtf8("Mentési napló letöltése..."), QString(),
                                                     QString::fromUtf8("Adatbázis mentés..."), QString()}));
        if (writable) {
            QVERIFY(f.boxes.boxes.empty());
            // A success leaves one log row and one file; the failure below leaves no log row.
            QCOMPARE(rows, 1);
            QCOMPARE(files.size(), 1);
        } else {
            QCOMPARE(f.boxes.boxes.size(), size_t(1));
            QCOMPARE(f.boxes.boxes.front().i, messages::icon::none);
            QCOMPARE(f.boxes.boxes.front().title, QString());
            QVERIFY(f.boxes.boxes.front().text.startsWith(QString::fromUtf8("A mentések mappája nem hozható létre")));
            QCOMPARE(rows, 0);
            // The program goes on: the shared connection still answers.
            QVERIFY(f.db.conn().alive());
        }
    }
};

QTEST_MAIN(test_adatbazis_mentes)
#include "test_adatbazis_mentes.moc"
