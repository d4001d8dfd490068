/*
 * Tests the editor of the database connection string at three levels: the split into four parts
 * and back, the dialog that saves them, and the access check in front of it. The string goes from
 * the sqlcs field of the settings record into the parts and the dialog's boxes, and back through
 * to_string, which also gets the previous string so that keys the editor does not show survive. A
 * dialog that finds the record closed opens and closes it itself; one that finds it open must
 * leave it open.
 */
#include "services/catables.h"
#include "services/globals.h"
#include "shell/server_connection.h"
#include "shell/sql_connection.h"
#include "shell_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using shell::sql_connection_fields;

namespace {

// A facade over a settings record in a folder of its own.
struct editor_fixture {
    // The order of the members matters: ini takes the path of dir, and ca takes conn, session and
    // ini, so each must come after what it uses.
    QTemporaryDir dir;
    core::DataSession session;
    services::settings_record ini{session, dir.path()};
    shell::server_connection conn;
    services::catables ca{conn, session, ini};

    explicit editor_fixture(const QString &sqlcs) { test::make_home(dir.path(), sqlcs); }
    // Reads from the folder, so it shows a change only after the record has been written.
    QString sqlcs() { return test::record_field(dir.path(), QStringLiteral("sqlcs")).to_text(); }
};

} // namespace

class test_sql_connection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starts each test logged out, so a level set by an earlier one cannot open the settings
    // screen.
    void init() { services::globals().clear_login(); }

    void the_four_parts_round_trip_data()
    {
        QTest::addColumn<QString>("sqlcs");
        db::connection_string pg;
        pg.set(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
        pg.set(QStringLiteral("Uid"), QStringLiteral("pakro"));
        // Holds the separator, the equals sign and quotes. The string is built with set and text,
        // so the quoting is the class's own and not written by hand.
        pg.set(QStringLiteral("Pwd"), QStringLiteral("ti;tok=\"1\""));
        pg.set(QStringLiteral("Initial Catalog"), QStringLiteral("PAKROZ"));
        pg.set(QStringLiteral("Data Source"), QStringLiteral("adatbazis.pakro.example,5432"));
        QTest::newRow("password with ; = and quotes") << pg.text();
        // Has no Uid and no Pwd; the round trip must not add them as empty keys.
        QTest::newRow("embedded database") << QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/home/a/adatok/pakroz.db");
        // The catalog here is not PAKROZ, and Encrypt has no box in the editor, so both can only
        // come from the string handed to to_string.
        QTest::newRow("another catalog and Encrypt=no stay")
            << QStringLiteral("Provider=PostgreSQL;Uid=u;Pwd=p;Initial Catalog=proba;Data Source=127.0.0.1,55432;Encrypt=no");
    }
    void the_four_parts_round_trip()
    {
        QFETCH(QString, sqlcs);
        const auto f = sql_connection_fields::from_string(sqlcs);
        // Compared as whole text, so the order of the keys and the quoting must come back
        // unchanged too.
        QCOMPARE(f.to_string(sqlcs), sqlcs);
    }

    void saving_writes_the_parts_between_the_fixed_keys()
    {
        // The password looks like a second Data Source. It must stay one value and leave the real
        // address alone. The spaces around provider and address are there to be trimmed.
        sql_connection_fields f{QStringLiteral(" PostgreSQL "), QStringLiteral("u"), QStringLiteral("x;Data Source=evil"),
                                QStringLiteral(" 10.1.1.1,5432 ")};
        const auto cs = *db::connection_string::parse(f.to_string(QString()));
        QCOMPARE(cs.value(QStringLiteral("Provider")), QStringLiteral("PostgreSQL"));
        QCOMPARE(cs.value(QStringLiteral("Pwd")), QStringLiteral("x;Data Source=evil"));
        // With no previous string to take it from, the catalog falls back to PAKROZ.
        QCOMPARE(cs.value(QStringLiteral("Initial Catalog")), QStringLiteral("PAKROZ"));
        QCOMPARE(cs.value(QStringLiteral("Data Source")), QStringLiteral("10.1.1.1,5432"));
        // From an empty string all five keys are written, even with empty values; the embedded
        // database row above shows that missing keys stay missing when there is a previous string.
        QCOMPARE(sql_connection_fields{}.to_string(QString()), QStringLiteral("Provider=;Uid=;Pwd=;Initial Catalog=PAKROZ;Data Source="));
    }

    void the_editor_saves_unchanged_and_seals_the_password()
    {
        const QString sqlcs = QStringLiteral(
            "Provider=PostgreSQL;Uid=pakro;Pwd=\"ab;cd\";Initial Catalog=PAKROZ;Data Source=egy-hosszu-gepnev.pakro.example,5432");
        editor_fixture fx(sqlcs);
        {
            shell::sql_connection dialog(fx.ca, false);
            QCOMPARE(dialog.address_box()->text(), QStringLiteral("egy-hosszu-gepnev.pakro.example,5432"));
            QCOMPARE(dialog.password_box()->echoMode(), QLineEdit::Password);
            QCOMPARE(dialog.password_box()->maxLength(), 32);
            QCOMPARE(dialog.login_box()->maxLength(), 10);
            QCOMPARE(dialog.address_box()->maxLength(), 250);
            // Saves without touching a box, so any difference found below would come from loading
            // and saving alone.
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // The record was closed before the dialog, so it has to be closed after it.
        QVERIFY(!fx.ini.opened());
        QCOMPARE(fx.sqlcs(), sqlcs);
        const QByteArray xml = test::read_all(QDir(fx.dir.path()).filePath(QStringLiteral("pakro.xml")));
        // The file must not hold the password in readable form, although reading the field, as
        // just above, gives it back in full.
        QVERIFY(!xml.contains("ab;cd"));
        QVERIFY(xml.contains("sb1:"));
    }

    void escape_leaves_the_string_and_still_writes_the_record()
    {
        editor_fixture fx(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/a/b.db"));
        {
            shell::sql_connection dialog(fx.ca, false);
            dialog.show();
            // Edits a box first, so that Escape has something to throw away.
            dialog.address_box()->setText(QStringLiteral("/mas/hely.db"));
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(fx.sqlcs(), QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/a/b.db"));
    }

    void an_open_record_is_left_open()
    {
        editor_fixture fx(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/a/b.db"));
        fx.ca.open_ini();
        // Only this one preset is filled, so button 1 must be usable and button 0 must not.
        fx.ini.cursor()->set(QStringLiteral("sql_preset_internet"), core::Value(QStringLiteral("pakro.example,15432")));
        {
            shell::sql_connection dialog(fx.ca, true);
            // Needed for the visibility checks: a child of a window that is not shown never counts
            // as visible.
            dialog.show();
            QVERIFY(!dialog.preset_button(1)->isVisible());
            QTest::mouseClick(dialog.presets_button(), Qt::LeftButton);
            QVERIFY(dialog.preset_button(1)->isVisible());
            QVERIFY(!dialog.preset_button(0)->isEnabled());   // no preset set for the office
            // Takes over the preset's address, which is then saved as Data Source together with
            // the provider chosen next.
            QTest::mouseClick(dialog.preset_button(1), Qt::LeftButton);
            dialog.provider_box()->setCurrentText(QStringLiteral("PostgreSQL"));
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
        }
        QVERIFY(fx.ini.opened());
        // Read through the open cursor, since the record is still held by the test and need not be
        // on disk yet.
        const auto cs = *db::connection_string::parse(fx.ini.cursor()->get(QStringLiteral("sqlcs")).to_text());
        QCOMPARE(cs.value(QStringLiteral("Data Source")), QStringLiteral("pakro.example,15432"));
        QCOMPARE(cs.value(QStringLiteral("Provider")), QStringLiteral("PostgreSQL"));
        fx.ca.close_ini();
    }

    void the_settings_screen_needs_level_three()
    {
        editor_fixture fx(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=/a/b.db"));
        int opened = 0;
        // Counts the dialogs and closes each one with Escape; without that, open_sql_connection
        // would not return.
        test::modal_driver driver([&](QWidget *w) {
            ++opened;
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // The count adds up over the three calls: level 2 opens nothing, level 3 opens the first
        // dialog, and level 0 opens the second because the last argument is true, which lets it
        // past the level check.
        services::globals().alk_jog = 2;
        shell::open_sql_connection(fx.ca, false, false);
        QCOMPARE(opened, 0);
        services::globals().alk_jog = 3;
        shell::open_sql_connection(fx.ca, false, false);
        QCOMPARE(opened, 1);
        services::globals().alk_jog = 0;
        shell::open_sql_connection(fx.ca, false, true);
        QCOMPARE(opened, 2);
    }
};

QTEST_MAIN(test_sql_connection)
#include "test_sql_connection.moc"
