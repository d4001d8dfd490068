#include "services/settings_record.h"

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
