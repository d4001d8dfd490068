/*
 * Checks the small parts of the shell one by one: Hungarian texts and number formats, the update
 * address file, the connection string, shutdown, the shipped settings schema, the first start and
 * the message box. The slots share no objects, and those that write files do so in a temporary
 * folder of their own. Most compare exact texts or bytes, so a change of format shows here at
 * once.
 */
#include "services/settings_record.h"
#include "shell/first_start.h"
#include "shell/kilepes.h"
#include "shell/message_boxes.h"
#include "shell/sets.h"
#include "shell/startup.h"
#include "shell/workstation.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using core::Decimal;

// Qt runs the slots in the order of their declaration. The translation and the locale set by the
// early ones apply to the whole process and are not taken back here.
class test_shell_parts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt's own dialogs and standard buttons speak Hungarian where the translation is installed.
    void the_standard_buttons_speak_hungarian()
    {
        const QString file = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_hu.qm"));
        // Without the translation file the button would say Cancel for a reason outside the
        // program, so the test is skipped and not failed.
        if (!QFileInfo::exists(file))
            QSKIP("Qt's Hungarian translation (qt6-translations-l10n) is not installed");
        // Has to come before the button box, since standard buttons take their text when they are
        // made.
        QVERIFY(shell::install_qt_translations(*qApp));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
        QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(!cancel.contains(QStringLiteral("Cancel")), qPrintable(cancel));
        // The ampersand marks the shortcut letter and may stand anywhere in the word, so it is
        // removed before comparing.
        QCOMPARE(cancel.remove(u'&'), QStringLiteral("Mégse"));
    }

    void numbers_and_money_are_shown_the_hungarian_way_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("money");
        QTest::newRow("thousand and a half") << "1234.5" << 2 << "1.234,50 Ft";
        QTest::newRow("whole forints") << "1234567" << 0 << "1.234.567 Ft";
        // The third decimal is exactly 5, so the rule shows: away from zero gives -1234.57, while
        // rounding to the even digit or upwards would give -1234.56.
        QTest::newRow("rounded half away from zero") << "-1234.565" << 2 << "-1.234,57 Ft";
        QTest::newRow("small") << "12" << 0 << "12 Ft";
        // Rounding to two decimals leaves nothing but zeros, and the minus sign must go with the
        // lost digits.
        QTest::newRow("negative zero stays zero") << "-0.001" << 2 << "0,00 Ft";
    }
    // Goes both ways: the amount is formatted, then the text is read back, with its grouping dots
    // and the Ft ending. The result is compared with the rounded amount, because -1234.565 comes
    // back as -1234.57.
    void numbers_and_money_are_shown_the_hungarian_way()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, money);
        // Parses with a decimal point, not a comma, and is dereferenced unchecked, so each value
        // in the table has to be a valid number.
        const Decimal d = *Decimal::parse(value);
        QCOMPARE(shell::show_money(d, decimals), money);
        // What is shown reads back as the same amount.
        QCOMPARE(*shell::read_number(money), d.rounded(decimals));
    }

    void typed_numbers_and_dates()
    {
        QCOMPARE(*shell::read_number(QStringLiteral("3,25")), *Decimal::parse(QStringLiteral("3.25")));
        QVERIFY(!shell::read_number(QStringLiteral("1.23,5")));   // a group of two digits is not a grouping
        QVERIFY(!shell::read_number(QStringLiteral("12a")));
        QCOMPARE(shell::show_date(QDate(2024, 3, 5)), QStringLiteral("2024.03.05"));
        // The seconds are cut off, not rounded: 17:04:59 stays 17:04.
        QCOMPARE(shell::show_datetime(QDateTime(QDate(2024, 3, 5), QTime(17, 4, 59))), QStringLiteral("2024.03.05 17:04"));
        // The closing dot of the Hungarian date is accepted on reading, although show_date does
        // not write one.
        QCOMPARE(*shell::read_date(QStringLiteral("2024.03.05.")), QDate(2024, 3, 5));
        QVERIFY(!shell::read_date(QStringLiteral("2024.02.30")));
        // Must run before the next line, as a default-constructed QLocale takes the application's
        // default locale at that moment.
        shell::sets();
        QCOMPARE(QLocale().firstDayOfWeek(), Qt::Monday);
    }

    // file_after holds the exact bytes expected on disk, which shows whether reading also wrote. A
    // missing file and a manifest address lead to a rewrite; blanks and an empty file do not.
    void the_update_address_file_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("file_after");
        QTest::newRow("missing: the default is written") << false << QByteArray() << "http://frissites.example" << QByteArray("http://frissites.example");
        QTest::newRow("blanks trimmed") << true << QByteArray("  http://a.example:8080 \r\n") << "http://a.example:8080"
                                        << QByteArray("  http://a.example:8080 \r\n");
        QTest::newRow("a manifest address is replaced") << true << QByteArray("http://a.example/download/verzio.dbf")
                                                        << "http://frissites.example" << QByteArray("http://frissites.example");
        // Differs from the missing file: the default is returned in both cases, but an existing
        // empty file is left empty.
        QTest::newRow("empty: default, file unchanged") << true << QByteArray("") << "http://frissites.example" << QByteArray("");
    }
    void the_update_address_file()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, address);
        QFETCH(QByteArray, file_after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pakro.update"));
        if (exists)
            test::write_all(path, content);
        QCOMPARE(shell::startup::read_update_address(dir.path(), QStringLiteral("http://frissites.example")), address);
        QCOMPARE(test::read_all(path), file_after);
    }

    void leftovers_of_an_update_are_deleted()
    {
        QTemporaryDir dir;
        // keep.zipper contains .zip without ending in it, so it shows that the whole extension has
        // to match.
        for (const char *name : {"a.zip", "b.tmp", "pakro.xml", "keep.zipper"})
            test::write_all(dir.filePath(QString::fromLatin1(name)), "x");
        shell::startup::delete_leftovers(dir.path());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"keep.zipper", "pakro.xml"}));
    }

    void the_connection_string_gets_its_suffix_with_every_value_quoted()
    {
        // The password contains a semicolon and an equals sign inside quotes, and the text has
        // blanks around it; splitting at every semicolon would cut the password off after a. The
        // third argument tries to bring in a Pwd of its own.
        const auto cs = shell::startup::connection_text(
            QStringLiteral("  Provider=PostgreSQL;Uid=pakro;Pwd=\"a;b=c\";Initial Catalog=PAKROZ;Data Source=db.example,5432 "),
            QStringLiteral("Pakro 3.3.0"), QStringLiteral("GEP1 # kovacs;Pwd=x"));
        QCOMPARE(cs.value(QStringLiteral("Pwd")), QStringLiteral("a;b=c"));
        // The input does not mention Encrypt, so yes is the default that gets added.
        QCOMPARE(cs.value(QStringLiteral("Encrypt")), QStringLiteral("yes"));
        QCOMPARE(cs.value(QStringLiteral("Application Name")), QStringLiteral("Pakro 3.3.0"));
        // A workstation name cannot add a key of its own.
        const auto again = db::connection_string::parse(cs.text());
        // The text was written out and parsed again. Without quotes the ;Pwd=x in the workstation
        // name would have become a separate key; here it is still part of the name.
        QCOMPARE(again->value(QStringLiteral("Workstation ID")), QStringLiteral("GEP1 # kovacs;Pwd=x"));
        QCOMPARE(again->value(QStringLiteral("Pwd")), QStringLiteral("a;b=c"));
        // An explicit Encrypt=no stays.
        QVERIFY(!shell::startup::connection_text(QStringLiteral("Provider=PostgreSQL;Encrypt=no"), {}, {}).encrypt());
    }

    void the_shutdown_trace_runs_once()
    {
        QCOMPARE(shell::shutdown_trace_text({QStringLiteral("catables"), QStringLiteral("utils")}, QStringLiteral("ugyfel_m")),
                 QByteArray("Objects:\r\n  catables\r\n  utils\r\nActive form was: ugyfel_m\r\n"));
        QTemporaryDir dir;
        int logouts = 0, releases = 0, ends = 0;
        // The logout throws, as it would with no server in reach, and the steps after it must
        // still run. The designated initializers have to keep the order in which the members are
        // declared.
        shell::kilepes k(dir.path(), {.logout = [&] { ++logouts; throw std::runtime_error("no server"); },
                                      .live_objects = [] { return QStringList{QStringLiteral("catables")}; },
                                      .active_form = [] { return QString(); },
                                      .release = [&] { ++releases; },
                                      .end_process = [&] { ++ends; }});
        k.run();
        // The second call must do nothing: each counter below stays at 1.
        k.run();
        QCOMPARE(logouts, 1);
        QCOMPARE(releases, 1);
        QCOMPARE(ends, 1);
        // With no active form the last line is left out of the trace, unlike in the text checked
        // first.
        QCOMPARE(test::read_all(k.trace_path()), QByteArray("Objects:\r\n  catables\r\n"));
    }

    // Ties the built-in schema to data/pakro.xsd byte for byte. A new field has to be entered in
    // both, and in the number 35 used here and in the first start test.
    void the_shipped_schema_is_the_file_of_the_update_server()
    {
        const core::Schema s = shell::shipped_settings_schema();
        QCOMPARE(s.size(), shell::settings_field_count);
        const QString file = QStringLiteral(PAKRO_SOURCE_DIR "/data/pakro.xsd");
        QCOMPARE(test::read_all(file), services::settings_schema_text(s));
        QCOMPARE(services::read_settings_schema(file).size(), 35);
    }

    void the_first_start_makes_the_working_folder()
    {
        QTemporaryDir dir;
        // Only the name is chosen; the folder does not exist yet, so create_working_folder has to
        // make it as well.
        const QString home = dir.filePath(QStringLiteral("uj"));
        QVERIFY(shell::is_first_start(home));
        shell::create_working_folder(home);
        QVERIFY(!shell::is_first_start(home));
        for (const char *name : {"pakro.xml", "pakro.xsd", "pakro.key", "adatok/pakroz.db"})
            QVERIFY2(QFileInfo::exists(QDir(home).filePath(QString::fromLatin1(name))), name);
        int fields = 0;
        // The call also fills in the number of fields, which the next line checks, so the two
        // cannot change places.
        QCOMPARE(test::record_field(home, QStringLiteral("sqlcs"), &fields).to_text(), shell::embedded_database_string(home));
        QCOMPARE(fields, 35);
        QCOMPARE(test::record_field(home, QStringLiteral("tavoliverziofajl")).to_text(), QStringLiteral("/download/pakro/verzio.dbf"));

        // Only some of the three: not a first start.
        QTemporaryDir other;
        // The folder adatok alone is enough to count as used. A damaged working folder is
        // therefore not taken for a new one and set up over the user's data.
        QDir(other.path()).mkdir(QStringLiteral("adatok"));
        QVERIFY(!shell::is_first_start(other.path()));
    }

    void the_workstation_identifier()
    {
        const QString id = shell::workstation_identifier();
        QVERIFY(id.contains(QStringLiteral(" # ")));
        QCOMPARE(shell::machine_name(id), QSysInfo::machineHostName());
        // Takes everything after the first separator, so the second half of the identifier must
        // not be empty.
        QVERIFY(!id.section(QStringLiteral(" # "), 1).isEmpty());
    }

    // A carriage return in a message is a line break on the screen.
    void a_carriage_return_breaks_the_line_of_a_box()
    {
        shell::message_boxes boxes(nullptr);
        QString seen;
        // Queued before the box opens, because box() blocks in an event loop of its own and the
        // timer can fire only there. accept() closes the box and lets the call return.
        QTimer::singleShot(0, [&] {
            if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = m->text();
                m->accept();
            }
        });
        boxes.box(platform::messages::icon::information, QStringLiteral("Info"), QStringLiteral("egy\rkettő\r\nhárom"));
        // A lone carriage return and the pair with a line feed each become one line feed, so the
        // pair does not leave an empty line.
        QCOMPARE(seen, QStringLiteral("egy\nkettő\nhárom"));
    }
};

QTEST_MAIN(test_shell_parts)
#include "test_shell_parts.moc"
