/*
 * Runs shell::frissites against a local SQLite database in a temporary home and against the server
 * database, and checks what it leaves in both. The local side must end up with a sixth column in
 * bug and six staging tables, with existing rows kept, and the server side with one release note
 * in versions. The tests build their own upgrade_fixture, which holds the local state before the
 * upgrade, and add their special case before the call. Where a single step fails, the remaining
 * steps must still be carried out.
 */
#include "shell/error_handler.h"
#include "shell/local_database.h"
#include "shell/local_tables.h"
#include "shell/shell_steps.h"
#include "test_menu_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using core::Value;

namespace {

// The tests loop over these names, so a further staging table has to be added here for its
// existence to be checked.
const QStringList staging = {"importalas_varnik", "importalas", "importalas_rumpa", "importalas_holtan", "importalas_cimzett",
                             "importalas_fuvarlevel"};

// Keeps the order of the columns in the table. The tests compare whole lists, so a column added at
// another place fails them.
QStringList columns(db::Connection &local, const QString &table)
{
    QStringList out;
    for (const QString &c : shell::local_table_columns(local, table))
        out << c;
    return out;
}

// Everything the local database holds, as its DDL.
QStringList schema_of(db::Connection &local)
{
    QStringList out;
    // Sorting by name makes two snapshots comparable as lists. sqlite_master also holds indexes,
    // views and triggers, so an extra one would show up too.
    for (const auto &r : local.query("SELECT type, name, sql FROM sqlite_master ORDER BY name").rows)
        out << r[0].to_text() + u' ' + r[1].to_text() + u' ' + r[2].to_text();
    return out;
}

// A failed QVERIFY returns from this helper and not from the calling test, which runs on with the
// failure recorded.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The local database as the installation leaves it: the five-column error log only.
struct upgrade_fixture {
    test::shell_facade f;
    QTemporaryDir home;
    // Declared after home, so the connection is closed before the temporary directory is removed.
    std::unique_ptr<db::Connection> local;

    upgrade_fixture()
    {
        local = shell::local_database::open(home.path());
        // verzio is left out for the upgrade to add. The row inserted next shows that old log
        // entries survive and have null in the new column.
        local->execute("CREATE TABLE bug (datum TIMESTAMP, muvelet VARCHAR(10), megjegyzes TEXT, szamlalo INTEGER, "
                       "alkalmazot INTEGER)");
        local->execute("INSERT INTO bug VALUES ('2026-01-01 10:00:00', '1', 'régi', 3, 4)");
        // Fixed at half past ten, so the test can tell that the release note's date is cut to
        // midnight of that day.
        services::globals().clock = [] { return core::wall_clock(QDate(2026, 5, 4), QTime(10, 30)); };
    }
    // The clock is global and would stay fixed for later code if it were not put back here.
    ~upgrade_fixture() { services::globals().clock = [] { return core::now(); }; }

    QString adatok() const { return QDir(home.path()).filePath("adatok"); }
    // Rows hold build, date, critical flag and description at indexes 0 to 3. The filter keeps the
    // notes of other builds out of the counts.
    std::vector<std::vector<Value>> notes()
    {
        return f.db.conn().query("SELECT build, actual_date, critical, description FROM versions WHERE build = '3.2.70'").rows;
    }
};

} // namespace

// The slots share no members: what one test needs from the upgrade it has to set up and run
// itself.
class test_frissites : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_fresh_local_database_gets_every_table_and_the_release_note();
    void a_second_run_changes_nothing();
    void an_older_waybill_table_gets_the_groups_it_lacks();
    void stray_files_go_before_a_table_is_created();
    void a_failed_release_note_says_so_and_the_next_start_tries_again();
    void a_table_that_cannot_be_made_is_logged_and_the_upgrade_goes_on();
};

void test_frissites::a_fresh_local_database_gets_every_table_and_the_release_note()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    shell::frissites(*u.local, *u.f.ca);
    QVERIFY2(u.f.boxes.boxes.empty(), qPrintable(u.f.box_texts().join("\n")));
    QCOMPARE(u.f.boxes.passing_texts.first(), QStringLiteral("Táblák ellenőrzése..."));
    // The empty last text shows that the passing message is taken down again at the end.
    QCOMPARE(u.f.boxes.passing_texts.last(), QString());

    QCOMPARE(columns(*u.local, "bug"), (QStringList{"datum", "muvelet", "megjegyzes", "szamlalo", "alkalmazot", "verzio"}));
    QVERIFY(u.local->query("SELECT verzio FROM bug").scalar().is_null());
    for (const QString &t : staging)
        QVERIFY2(shell::local_table_exists(*u.local, t), qPrintable(t));
    // For these four tables just the number of columns is checked, so a column added to one of
    // them means a new number here.
    QCOMPARE(columns(*u.local, "importalas_varnik").size(), 17);
    QCOMPARE(columns(*u.local, "importalas_rumpa").size(), 13);
    QCOMPARE(columns(*u.local, "importalas_holtan").size(), 24);
    QCOMPARE(columns(*u.local, "importalas_cimzett").size(), 11);
    QCOMPARE(columns(*u.local, "importalas"), (QStringList{"id", "fajl", "datum", "feldolgozva", "alkkod", "sema"}));
    // The columns that both sets of readers need, in the order of their groups.
    QCOMPARE(columns(*u.local, "importalas_fuvarlevel"),
             (QStringList{"fuvarlevelszam", "ugyfelkod", "szolgaltatas", "feladas", "kezbesites", "csomagtipus", "db", "suly",
                          "megjegyzes", "ceg", "kapcsolattarto", "irsz", "helyseg", "utca", "ok", "tarifalva", "telefon",
                          "mobil", "utanvet", "email", "sms", "csomagolas", "referencia", "raklap", "utanvet3",
                          "raklap_merete", "emelofalas", "okmanykezeles", "csere_raklap", "suly2", "visszaru", "utanvet2"}));

    // A created column starts blank; an added one is null; the audit row gets its time and number.
    u.local->execute("INSERT INTO importalas_fuvarlevel (fuvarlevelszam) VALUES ('AB1')");
    // feladas belongs to the created part but is a date and comes back null, whereas texts and
    // numbers there give an empty text and 0.
    const auto row = u.local->query("SELECT ok, tarifalva, ceg, db, feladas, telefon, suly2 FROM importalas_fuvarlevel").rows.at(0);
    QCOMPARE(row[0].to_int(), 0);
    QCOMPARE(row[1].to_int(), 0);
    QCOMPARE(row[2].to_text(), QString());
    QCOMPARE(row[3].to_int(-1), 0);
    QVERIFY(row[4].is_null());
    QVERIFY(row[5].is_null());
    QVERIFY(row[6].is_null());
    // id, datum and feldolgozva are left out of the inserts, so the values read back below come
    // from the table's own defaults.
    u.local->execute("INSERT INTO importalas (alkkod, sema) VALUES (3, 'Varnik')");
    u.local->execute("INSERT INTO importalas (alkkod, sema) VALUES (3, 'RUMPA')");
    const auto audit = u.local->query("SELECT id, datum, feldolgozva FROM importalas ORDER BY id").rows;
    QCOMPARE(audit[0][0].to_int(), 1);
    QCOMPARE(audit[1][0].to_int(), 2);
    QCOMPARE(audit[0][1].type(), Value::kind::datetime);
    QCOMPARE(audit[0][2].to_int(-1), 0);

    const auto notes = u.notes();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0][1].as_datetime(), core::wall_clock(QDate(2026, 5, 4), QTime(0, 0)));
    QVERIFY(!notes[0][2].to_bool());
    // Lines end in a bare carriage return, and three of them close the text. The comparison is
    // exact, so each one counts.
    QCOMPARE(notes[0][3].to_text(),
             QStringLiteral("Riportok\r_________________________________________\r\r"
                            "  1.  4-es szinten az üzletkötői fülön látszik egy grafikon a naponta feladott küldemények számáról.\r\r\r"));
    QVERIFY(!u.f.session.used("cversions"));
}

void test_frissites::a_second_run_changes_nothing()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    shell::frissites(*u.local, *u.f.ca);
    const QStringList before = schema_of(*u.local);
    // A marker row: if the second run dropped and recreated the table, the schema would look the
    // same but this row would be gone.
    u.local->execute("INSERT INTO importalas_varnik (divizio) VALUES ('megmarad')");
    shell::frissites(*u.local, *u.f.ca);
    QCOMPARE(schema_of(*u.local), before);
    QCOMPARE(u.local->query("SELECT count(*) FROM importalas_varnik").scalar().to_int(), 1);
    QCOMPARE(u.local->query("SELECT count(*) FROM bug").scalar().to_int(), 1);
    QCOMPARE(u.notes().size(), size_t(1));
    QVERIFY(u.f.boxes.boxes.empty());
}

void test_frissites::an_older_waybill_table_gets_the_groups_it_lacks()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    // Nineteen columns up to utanvet: the first group of additions, from telefon on, is there and
    // the later ones are missing.
    u.local->execute("CREATE TABLE importalas_fuvarlevel (fuvarlevelszam VARCHAR(20), ugyfelkod INTEGER, szolgaltatas INTEGER, "
                     "feladas DATE, kezbesites DATE, csomagtipus INTEGER, db INTEGER, suly INTEGER, megjegyzes VARCHAR(100), "
                     "ceg VARCHAR(100), kapcsolattarto VARCHAR(50), irsz INTEGER, helyseg VARCHAR(50), utca VARCHAR(100), "
                     "ok BOOLEAN, tarifalva BOOLEAN, telefon VARCHAR(50), mobil VARCHAR(50), utanvet VARCHAR(15))");
    u.local->execute("INSERT INTO importalas_fuvarlevel (fuvarlevelszam, telefon) VALUES ('AB1', '+3612345')");
    touch(QDir(u.adatok()).filePath("importalas_fuvarlevel.dbf"));
    shell::frissites(*u.local, *u.f.ca);
    const QStringList cols = columns(*u.local, "importalas_fuvarlevel");
    QCOMPARE(cols.size(), 32);
    // The old columns take indexes 0 to 18, so the first added group starts at 19, and 32 - 19 =
    // 13 columns are new.
    QCOMPARE(cols.mid(19, 3), (QStringList{"email", "sms", "csomagolas"}));
    QCOMPARE(cols.last(), QStringLiteral("utanvet2"));
    QCOMPARE(u.local->query("SELECT telefon FROM importalas_fuvarlevel WHERE fuvarlevelszam = 'AB1'").scalar().to_text(),
             QStringLiteral("+3612345"));
    // The table was there: nothing of its name is deleted.
    QVERIFY(QFile::exists(QDir(u.adatok()).filePath("importalas_fuvarlevel.dbf")));

    // A group whose first column is there counts as present.
    upgrade_fixture v;
    // telefon and email each stand for their group, so mobil, utanvet, sms and csomagolas are not
    // added although they are missing. These three columns and the ten from referencia on make 13.
    v.local->execute("CREATE TABLE importalas_fuvarlevel (fuvarlevelszam VARCHAR(20), telefon VARCHAR(50), email VARCHAR(100))");
    shell::frissites(*v.local, *v.f.ca);
    QCOMPARE(columns(*v.local, "importalas_fuvarlevel"),
             (QStringList{"fuvarlevelszam", "telefon", "email", "referencia", "raklap", "utanvet3", "raklap_merete",
                          "emelofalas", "okmanykezeles", "csere_raklap", "suly2", "visszaru", "utanvet2"}));
}

void test_frissites::stray_files_go_before_a_table_is_created()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    const QDir adatok(u.adatok());
    // The first three names are the table's own, without extension, with one and in capitals.
    // importalas_cimzettek merely begins with it and must stay.
    for (const char *name : {"importalas_cimzett", "importalas_cimzett.dbf", "IMPORTALAS_CIMZETT.CDX", "importalas_cimzettek.dbf",
                             "importalas_holtan.dbf"})
        touch(adatok.filePath(name));
    shell::frissites(*u.local, *u.f.ca);
    QVERIFY(!QFile::exists(adatok.filePath("importalas_cimzett")));
    QVERIFY(!QFile::exists(adatok.filePath("importalas_cimzett.dbf")));
    QVERIFY(!QFile::exists(adatok.filePath("IMPORTALAS_CIMZETT.CDX")));
    QVERIFY(QFile::exists(adatok.filePath("importalas_cimzettek.dbf")));
    // importalas_holtan is among the tables created by this run too, yet a file of its name is
    // kept.
    QVERIFY(QFile::exists(adatok.filePath("importalas_holtan.dbf")));
    // The local database lies in the same directory and must not go with the stray files.
    QVERIFY(QFile::exists(adatok.filePath("pakro.db")));
    QVERIFY(shell::local_table_exists(*u.local, "importalas_cimzett"));
}

void test_frissites::a_failed_release_note_says_so_and_the_next_start_tries_again()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    db::Connection &server = u.f.db.conn();
    // Makes the insert of the note fail with the same text on both backends. SQLite raises the
    // error in the trigger body, while PostgreSQL needs a trigger function for it.
    if (server.kind() == db::backend::sqlite) {
        server.execute_script("CREATE TRIGGER no_note BEFORE INSERT ON versions BEGIN SELECT RAISE(ABORT, 'tiltva'); END");
    } else {
        server.execute_script("CREATE FUNCTION no_note() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'tiltva'; END $$ LANGUAGE plpgsql");
        server.execute_script("CREATE TRIGGER no_note BEFORE INSERT ON versions FOR EACH ROW EXECUTE FUNCTION no_note()");
    }
    shell::frissites(*u.local, *u.f.ca);
    // The database's own error comes first and the warning about the note second.
    QCOMPARE(u.f.boxes.boxes.size(), size_t(2));
    QVERIFY(u.f.boxes.boxes[0].text.contains("tiltva"));
    QCOMPARE(u.f.boxes.boxes[1].text, QStringLiteral("A frissítési rekord beszúrása nem sikerült!"));
    QCOMPARE(u.f.boxes.boxes[1].title, QStringLiteral("HIBA"));
    QCOMPARE(u.f.boxes.boxes[1].i, platform::messages::icon::warning);
    QVERIFY(u.notes().empty());
    QVERIFY(!u.f.session.used("cversions"));
    // The local tables were made all the same.
    for (const QString &t : staging)
        QVERIFY(shell::local_table_exists(*u.local, t));

    // PostgreSQL requires the table's name in DROP TRIGGER, while SQLite takes the trigger's name
    // alone.
    server.execute_script("DROP TRIGGER no_note" + QString(server.kind() == db::backend::postgres ? " ON versions" : ""));
    // Drops the two boxes of the failed run, so that the check for no boxes speaks for the second
    // run.
    u.f.boxes.clear();
    shell::frissites(*u.local, *u.f.ca);
    QVERIFY(u.f.boxes.boxes.empty());
    // The local tables already exist at the retry, and the note must be inserted all the same.
    QCOMPARE(u.notes().size(), size_t(1));
}

void test_frissites::a_table_that_cannot_be_made_is_logged_and_the_upgrade_goes_on()
{
    PAKRO_NEED_DATABASE();
    upgrade_fixture u;
    // A view holds the name, so the table cannot be created.
    u.local->execute_script("CREATE VIEW importalas_rumpa AS SELECT 1 AS x");
    // Installed before the run, so that the failed CREATE TABLE reaches both a box and the bug
    // table.
    shell::install_error_handler(u.local.get(), u.home.path());
    shell::frissites(*u.local, *u.f.ca);
    QCOMPARE(u.f.boxes.boxes.size(), size_t(1));
    QVERIFY(u.f.boxes.boxes[0].text.startsWith("Hiba kód: 1526 "));
    QVERIFY(u.f.boxes.boxes[0].text.contains("CREATE TABLE importalas_rumpa"));
    QVERIFY(u.f.boxes.boxes[0].text.contains("\nfrissites\n"));
    // The fixture's own row has '1' in muvelet and is not counted, so the 1 here is the entry
    // logged by this run.
    QCOMPARE(u.local->query("SELECT count(*) FROM bug WHERE muvelet = '1526'").scalar().to_int(), 1);
    QVERIFY(shell::local_table_exists(*u.local, "importalas_holtan"));
    QCOMPARE(columns(*u.local, "importalas_fuvarlevel").size(), 32);
    QCOMPARE(u.notes().size(), size_t(1));
    // The handler was given a raw pointer to u.local, so it is detached before the fixture
    // destroys that connection.
    shell::install_error_handler(nullptr, QString());
}

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp needs its
// moc output in the same translation unit.
QTEST_MAIN(test_frissites)
#include "test_frissites.moc"
