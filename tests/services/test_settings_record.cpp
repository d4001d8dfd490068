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
    for (int i = static_cast<int>(cols.size()); i < fields; ++i)
        cols.push_back({QStringLiteral("szabad%1").arg(i + 1), core::type::V(50)});
    return core::Schema(std::move(cols));
}

void write_files(const QString &dir, int fields, const QString &row_attributes)
{
    QFile xsd(QDir(dir).filePath("pakro.xsd"));
    QVERIFY(xsd.open(QIODevice::WriteOnly));
    xsd.write(services::settings_schema_text(record_schema(fields)));
    xsd.close();
    QFile xml(QDir(dir).filePath("pakro.xml"));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini " + row_attributes + "/></VFPData>").toUtf8());
}

QByteArray read(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class test_settings_record : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        write_files(dir.path(), 35, R"(sqlcs="Provider=PostgreSQL;Uid=pakro;Pwd=&quot;ti;tok&quot;;Initial Catalog=PAKROZ;Data Source=srv,5432")");
        core::DataSession s;
        settings_record ini(s, dir.path());
        ini.open();   // a plain password as older files hold it is read ...
        QVERIFY(ini.cursor()->get("sqlcs").as_text().contains("ti;tok"));
        ini.close();   // ... and sealed at the next writing
        const QByteArray xml = read(dir.filePath("pakro.xml"));
        QVERIFY(!xml.contains("ti;tok"));
        QVERIFY(xml.contains("sb1:"));
        settings_record again(s, dir.path());
        again.open();
        QVERIFY(again.cursor()->get("sqlcs").as_text().contains("Pwd=\"ti;tok\""));
    }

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
        full.fill();
        try {
            ini.save();
            full.lift();
            QFAIL("the save was reported as done");
        } catch (const services::settings_error &e) {
            full.lift();
            QVERIFY2(e.message().contains(QStringLiteral("nem írható")), qPrintable(e.message()));
        }
        QCOMPARE(read(full.file_path("pakro.xml")), xml);
        QCOMPARE(read(full.file_path("pakro.xsd")), xsd);
        QCOMPARE(full.entries(), (QStringList{"pakro.xml", "pakro.xsd"}));
    }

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
        cols.push_back({"arfolyam", core::type::N(10, 2)});
        QByteArray xsd = services::settings_schema_text(core::Schema(std::move(cols)));
        xsd.replace(R"(<xsd:totalDigits value="10"/>)", R"(<xsd:totalDigits value=")" + total + R"("/>)");
        xsd.replace(R"(<xsd:fractionDigits value="2"/>)", R"(<xsd:fractionDigits value=")" + fraction + R"("/>)");
        QFile f(dir.filePath("pakro.xsd"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xsd);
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
            writer.start(QCoreApplication::applicationFilePath(), {"--write-forever", dir.path()});
            QVERIFY(writer.waitForStarted());
            QTest::qWait(150 + 37 * round);
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            writer.waitForFinished();
            core::DataSession s;
            settings_record ini(s, dir.path());
            ini.open();   // throws on a damaged file
            QCOMPARE(ini.field_count(), 35);
            QVERIFY(ini.cursor()->get("backup").to_text().size() == 200 || ini.cursor()->get("backup").is_null());
        }
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--write-forever") {
        // Rewrites the record as fast as it can until it is killed.
        QCoreApplication app(argc, argv);
        core::DataSession s;
        settings_record ini(s, QString::fromLocal8Bit(argv[2]));
        for (int i = 0;; ++i) {
            ini.open();
            ini.cursor()->set("backup", Value(QString(200, QChar(u'a' + i % 26))));
            ini.close();
        }
    }
    QCoreApplication app(argc, argv);
    test_settings_record t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_settings_record.moc"
