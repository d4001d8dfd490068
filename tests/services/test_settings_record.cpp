/*
 * Tests the settings record, which is loaded from pakro.xml by the schema in pakro.xsd and written
 * back on save or close. Most tests write both files into a temporary folder, open the record,
 * change its cursor, close it, and then look at the raw bytes or at a second record opened on the
 * same folder. They cover the sealing of the password in the connection string, damaged or missing
 * files, a full disk, and a writer killed at work. For the last of these the program starts itself
 * again in a mode that does nothing but rewrite the record.
 */
#include "db/connection_string.h"
#include "services/settings_record.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using core::Value;
using services::settings_record;

namespace {

// A schema like the shipped one: the fields the program uses and free ones.
core::Schema record_schema(int fields)
{
    std::vector<core::column> cols = {
        {"sqlcs", core::type::V(254)},     {"tavoliverziofajl", core::type::V(128)}, {"helyiverziofajl", core::type::V(128)},
        {"tel2", core::type::V(25)},       {"kereses", core::type::V(5)},           {"backup", core::type::V(254)},
        {"sql_pickup_date_from", core::type::D}, {"report_path", core::type::V(128)}, {"comport", core::type::I},
        {"comsettings", core::type::V(20)}, {"comrthreshold", core::type::I},        {"comsthreshold", core::type::I},
        {"merleg_tipus", core::type::I},   {"pickupfrom", core::type::I},            {"pickupuntil", core::type::I},
    };
    // Fills up the 15 named fields to the wanted number. With 35 these are szabad16 to szabad35; a
    // number below 15 would still give the 15 named ones.
    for (int i = static_cast<int>(cols.size()); i < fields; ++i)
        cols.push_back({QStringLiteral("szabad%1").arg(i + 1), core::type::V(50)});
    return core::Schema(std::move(cols));
}

// Writes the pair of files an installation would have. The attributes go into the XML as they are,
// so a caller has to escape quotes inside a value as &quot; itself.
void write_files(const QString &dir, int fields, const QString &row_attributes)
{
    QFile xsd(QDir(dir).filePath("pakro.xsd"));
    QVERIFY(xsd.open(QIODevice::WriteOnly));
    xsd.write(services::settings_schema_text(record_schema(fields)));
    // Closing writes out what is still buffered; the second file is closed when the function
    // returns.
    xsd.close();
    QFile xml(QDir(dir).filePath("pakro.xml"));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini " + row_attributes + "/></VFPData>").toUtf8());
}

// Gives the raw bytes, or an empty array if the file cannot be opened.
QByteArray read(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A text field as a fresh open of the folder's record gives it.
QString record_text(const QString &dir, const char *field)
{
    // A session of its own makes sure that the value comes from the disk and not from a record
    // that is already loaded.
    core::DataSession s;
    settings_record ini(s, dir);
    ini.open();
    return ini.cursor()->get(field).to_text();
}

} // namespace

class test_settings_record : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows a record through one whole round: typed values come from the schema, an edit
    // survives a second open(), close() writes it, and a new record reads it back.
    void loads_by_the_schema_and_writes_back()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="3" kereses="true" tel2="+36 1 555 1234" sql_pickup_date_from="2012-01-13")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();
        QCOMPARE(ini.field_count(), 35);
        auto *c = ini.cursor();
        QCOMPARE(c->get("comport").to_int(), 3);
        QCOMPARE(c->get("sql_pickup_date_from").as_date(), QDate(2012, 1, 13));
        QVERIFY(c->get("merleg_tipus").is_null());   // declared, absent: empty
        // These letters are not in Latin-1, so they come back unchanged only if the file is
        // written and read as UTF-8.
        c->set("tel2", Value(QString::fromUtf8("+36 1 ŐŰ")));
        ini.open();   // already loaded: keeps the edit
        QCOMPARE(c->get("tel2").as_text(), QString::fromUtf8("+36 1 ŐŰ"));
        ini.close();
        QVERIFY(!ini.opened());
        QVERIFY(read(dir.filePath("pakro.xml")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
        settings_record again(s, dir.path());
        again.open();
        QCOMPARE(again.cursor()->get("tel2").as_text(), QString::fromUtf8("+36 1 ŐŰ"));
        QCOMPARE(again.field_count(), 35);
    }

    // The number of fields follows the schema file and is not fixed in the program.
    void a_shorter_schema_gives_fewer_fields()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 34, R"(comport="1")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();
        QCOMPARE(ini.field_count(), 34);
    }

    void the_password_is_sealed_on_disk()
    {
        QTemporaryDir dir;
        // The password contains a semicolon, which also separates the parts of a connection
        // string. It therefore stands in quotes, and these have to be kept when the password is
        // sealed and opened again.
        write_files(dir.path(), 35, R"(sqlcs="Provider=PostgreSQL;Uid=pakro;Pwd=&quot;ti;tok&quot;;Initial Catalog=PAKROZ;Data Source=srv,5432")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();   // a plain password as older files hold it is read ...
        QVERIFY(ini.cursor()->get("sqlcs").as_text().contains("ti;tok"));
        ini.close();   // ... and sealed at the next writing
        const QByteArray xml = read(dir.filePath("pakro.xml"));
        QVERIFY(!xml.contains("ti;tok"));
        // The prefix marks a sealed password in the file.
        QVERIFY(xml.contains("sb1:"));
        settings_record again(s, dir.path());
        again.open();
        QVERIFY(again.cursor()->get("sqlcs").as_text().contains("Pwd=\"ti;tok\""));
    }

    // A password is sealed because the record opened it, never because of how
    // it looks: a typed one that begins like a sealed form is sealed too.
    void typed_passwords_are_sealed_whatever_they_look_like_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "titok";
        QTest::newRow("the sealed prefix") << "sb1:titok";
        QTest::newRow("a whole sealed shape") << "sb1:0123456789abcdef:QUJDRA==";
    }
    // If sealing were decided by the prefix, the last two rows would go to the file as typed. The
    // first check would then find them there.
    void typed_passwords_are_sealed_whatever_they_look_like()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="1")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();
        db::connection_string cs;
        cs.set("Provider", "PostgreSQL");
        cs.set("Uid", "pakro");
        cs.set("Pwd", password);
        ini.cursor()->set("sqlcs", Value(cs.text()));
        ini.close();
        const QByteArray xml = read(dir.filePath("pakro.xml"));
        QVERIFY(!xml.contains(password.toUtf8()));
        settings_record again(s, dir.path());
        again.open();
        // The password must also come back exactly as typed, prefix included.
        QCOMPARE(db::connection_string::parse(again.cursor()->get("sqlcs").as_text())->value("Pwd"), password);
    }

    void a_password_that_cannot_be_opened_stays_as_it_was()
    {
        // Sealed under another installation's key: this folder has a key of its own.
        QTemporaryDir elsewhere, dir;
        write_files(elsewhere.path(), 35, R"(comport="1")");
        {
            core::DataSession s;
            settings_record ini(s, elsewhere.path());
            ini.open();
            ini.cursor()->set("sqlcs", Value("Provider=PostgreSQL;Uid=pakro;Pwd=titok;Data Source=srv"));
            ini.close();
        }
        // Copies the settings and the schema but no key, so the password in the copy cannot be
        // opened here.
        for (const char *name : {"pakro.xml", "pakro.xsd"})
            QVERIFY(QFile::copy(QDir(elsewhere.path()).filePath(name), dir.filePath(name)));
        core::DataSession s;
        settings_record ini(s, dir.path());
        QStringList problems;
        ini.secret_problem = [&](const QString &m) { problems << m; };
        ini.open();
        // The failure is reported once through secret_problem and does not stop the opening. The
        // field then holds the password in its sealed form.
        QCOMPARE(problems.size(), 1);
        const QString sealed = db::connection_string::parse(ini.cursor()->get("sqlcs").as_text())->value("Pwd");
        QVERIFY(sealed.startsWith("sb1:"));
        ini.cursor()->set("tel2", Value("1"));
        ini.save();   // written back as it was read, not sealed once more
        // A fresh record cannot open the password either, so it shows the form on the disk.
        // Sealing it a second time would have changed the text.
        QCOMPARE(db::connection_string::parse(record_text(dir.path(), "sqlcs"))->value("Pwd"), sealed);

        // A password typed over it is sealed under this folder's key.
        ini.cursor()->set("sqlcs", Value("Provider=PostgreSQL;Uid=pakro;Pwd=új;Data Source=srv"));
        ini.close();
        QVERIFY(!read(dir.filePath("pakro.xml")).contains("új"));
        settings_record again(s, dir.path());
        again.open();
        QCOMPARE(db::connection_string::parse(again.cursor()->get("sqlcs").as_text())->value("Pwd"), QString::fromUtf8("új"));
    }

    void a_connection_string_that_does_not_parse_is_not_saved()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="1")");
        const QByteArray before = read(dir.filePath("pakro.xml"));
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();
        // The last part has no equals sign, so the string does not parse and the password in it
        // cannot be picked out for sealing. Both save() and close() throw, and the file keeps its
        // old bytes.
        ini.cursor()->set("sqlcs", Value("Provider=PostgreSQL;Pwd=titok;Uid"));
        QVERIFY_THROWS_EXCEPTION(services::settings_error, ini.save());
        QCOMPARE(read(dir.filePath("pakro.xml")), before);
        QVERIFY_THROWS_EXCEPTION(services::settings_error, ini.close());
        QCOMPARE(read(dir.filePath("pakro.xml")), before);
    }

    // The same kind of broken string, but already in the file. Opening goes on with one reported
    // problem and an empty field, the next writing removes the plain password from the disk, and
    // the other settings stay.
    void a_stored_connection_string_that_does_not_parse_leaves_the_disk()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="2" sqlcs="Provider=PostgreSQL;Pwd=titok;Uid")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        QStringList problems;
        ini.secret_problem = [&](const QString &m) { problems << m; };
        ini.open();
        QCOMPARE(problems.size(), 1);
        QVERIFY(ini.cursor()->get("sqlcs").is_null());
        ini.close();
        QVERIFY(!read(dir.filePath("pakro.xml")).contains("titok"));
        QCOMPARE(record_text(dir.path(), "comport"), QStringLiteral("2"));
    }

    void the_first_open_removes_what_a_killed_writer_left()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="1")");
        // A leftover is the exact file name, a dot and six letters or digits. The names in
        // `others` each miss that by one thing: a three-letter ending, a seventh character, no
        // dot, or another file's name. They may belong to somebody and must stay.
        const QStringList leftovers = {"pakro.xml.AbC1eF", "pakro.xsd.x9Yz0q"};
        const QStringList others = {"pakro.xml.bak", "pakro.xml.AbC1eFg", "pakro.xmlAbC1eF", "masik.xml.AbC1eF"};
        for (const QString &name : leftovers + others) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<?xml");
        }
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();
        for (const QString &name : leftovers)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        QCOMPARE(ini.field_count(), 35);
    }

    // Without the files open() throws, and the record does not count as opened afterwards.
    void missing_files_are_reported()
    {
        QTemporaryDir dir;
        core::DataSession s;
        settings_record ini(s, dir.path());
        QVERIFY_THROWS_EXCEPTION(services::settings_error, ini.open());
        QVERIFY(!ini.opened());
    }

    void a_full_disk_keeps_both_files_data() { test::full_disk_kinds(); }

    // The next start would be fatal with an empty pakro.xml: its connection string is gone.
    void a_full_disk_keeps_both_files()
    {
        // Runs once for each kind of full disk that the shared helper lists.
        QFETCH(test::full_disk::kind, disk);
        test::full_disk full(disk);
        if (!full.ready())
            QSKIP("no tmpfs can be mounted here");
        write_files(full.path(), 35, R"(comport="1" backup="/mentes")");
        const QByteArray xml = read(full.file_path("pakro.xml"));
        const QByteArray xsd = read(full.file_path("pakro.xsd"));
        core::DataSession s;
        settings_record ini(s, full.path());
        ini.open();
        ini.cursor()->set("backup", Value(QStringLiteral("/mentes/új")));
        // The disk is filled after the record has been loaded, so it is the save that runs out of
        // room.
        full.fill();
        try {
            ini.save();
            // The limit is lifted on both paths before anything is checked, because a failed check
            // leaves the function at once.
            full.lift();
            QFAIL("the save was reported as done");
        } catch (const services::settings_error &e) {
            full.lift();
            QVERIFY2(e.message().contains(QStringLiteral("nem írható")), qPrintable(e.message()));
        }
        QCOMPARE(read(full.file_path("pakro.xml")), xml);
        QCOMPARE(read(full.file_path("pakro.xsd")), xsd);
        // No half-written temporary file may stay beside the two.
        QCOMPARE(full.entries(), (QStringList{"pakro.xml", "pakro.xsd"}));
    }

    // Four rows declare impossible digits for a harmless value. The last one has an acceptable
    // declaration and a value of twenty nines, which does not fit into 64 bits.
    void a_crafted_schema_is_refused_data()
    {
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<QByteArray>("fraction");
        QTest::addColumn<QString>("value");
        QTest::newRow("30 decimals") << QByteArray("10") << QByteArray("30") << "1.5";
        QTest::newRow("2 000 000 000 decimals") << QByteArray("10") << QByteArray("2000000000") << "1.5";
        QTest::newRow("negative decimals") << QByteArray("10") << QByteArray("-3") << "1.5";
        QTest::newRow("40 digits") << QByteArray("40") << QByteArray("2") << "1.5";
        QTest::newRow("a value beyond 64 bits") << QByteArray("18") << QByteArray("2") << "99999999999999999999";
    }

    // Such a schema used to abort every start (an escaping overflow, or a division by zero).
    void a_crafted_schema_is_refused()
    {
        QFETCH(QByteArray, total);
        QFETCH(QByteArray, fraction);
        QFETCH(QString, value);
        QTemporaryDir dir;
        std::vector<core::column> cols = record_schema(35).columns();
        // The added column puts the total of 10 and the fraction of 2 into the schema text, which
        // the two replacements below look for and exchange for the values of the row.
        cols.push_back({"arfolyam", core::type::N(10, 2)});
        QByteArray xsd = services::settings_schema_text(core::Schema(std::move(cols)));
        xsd.replace(R"(<xsd:totalDigits value="10"/>)", R"(<xsd:totalDigits value=")" + total + R"("/>)");
        xsd.replace(R"(<xsd:fractionDigits value="2"/>)", R"(<xsd:fractionDigits value=")" + fraction + R"("/>)");
        QFile f(dir.filePath("pakro.xsd"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xsd);
        // Closed here so that the whole text is on the disk before the record reads it.
        f.close();
        QFile xml(dir.filePath("pakro.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><VFPData><ini arfolyam="%1"/></VFPData>)").arg(value).toUtf8());
        xml.close();
        core::DataSession s;
        settings_record ini(s, dir.path());
        try {
            ini.open();
            QFAIL("the crafted schema was accepted");
        } catch (const services::settings_error &e) {
            // The refusal has to arrive as a settings_error with a readable message, which a
            // caller can catch and show.
            QVERIFY2(e.message().contains(QStringLiteral("hibás")), qPrintable(e.message()));
        }
        QVERIFY(!ini.opened());
    }

    void killing_the_writer_leaves_a_whole_file()
    {
        QTemporaryDir dir;
        write_files(dir.path(), 35, R"(comport="1")");
        for (int round = 0; round < 5; ++round) {
            QProcess writer;
            // Starts this same program in its writing mode; main() recognises the two arguments.
            writer.start(QCoreApplication::applicationFilePath(), {"--write-forever", dir.path()});
            QVERIFY(writer.waitForStarted());
            // The wait grows from 150 to 298 milliseconds in steps of 37, so the kill meets the
            // writer at different points of its work. SIGKILL cannot be caught, so the writer has
            // no chance to tidy up.
            QTest::qWait(150 + 37 * round);
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            writer.waitForFinished();
            core::DataSession s;
            settings_record ini(s, dir.path());
            ini.open();   // throws on a damaged file
            QCOMPARE(ini.field_count(), 35);
            // Either a whole value of 200 letters, or null when the writer was killed before its
            // first save was complete. Any other length would be a mixture of two writings.
            QVERIFY(ini.cursor()->get("backup").to_text().size() == 200 || ini.cursor()->get("backup").is_null());
        }
    }
};

// Written out instead of using the Qt Test macro, because the program has two uses. The writing
// mode is checked first, since Qt Test would not know its argument.
int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--write-forever") {
        // Rewrites the record as fast as it can until it is killed.
        QCoreApplication app(argc, argv);
        core::DataSession s;
        settings_record ini(s, QString::fromLocal8Bit(argv[2]));
        for (int i = 0;; ++i) {
            // close() ends the record, so each round opens it again and goes through both reading
            // and writing.
            ini.open();
            // The letter changes from round to round, a to z and then a again: round 27 writes 200
            // times b. Successive files thus differ while their length stays the same.
            ini.cursor()->set("backup", Value(QString(200, QChar(u'a' + i % 26))));
            ini.close();
        }
    }
    QCoreApplication app(argc, argv);
    test_settings_record t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_settings_record.moc"
