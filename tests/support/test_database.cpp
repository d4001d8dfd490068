/*
 * Gives each test database a place of its own: a file for SQLite, or a fresh schema on the
 * PostgreSQL server that the environment names. The constructor prepares it and opens the main
 * connection; the destructor closes that connection before it drops the schema.
 */
#include "test_database.h"

#include <QRandomGenerator>
#include <QCoreApplication>
#include <atomic>

namespace test {
namespace {

std::optional<db::connection_string> server_string()
{
    const QByteArray env = qgetenv("PAKRO_TEST_PG");
    if (env.isEmpty())
        return std::nullopt;
    return db::connection_string::parse(QString::fromUtf8(env));
}

} // namespace

db::backend test_database::current_backend()
{
    return qgetenv("PAKRO_TEST_BACKEND") == "postgres" ? db::backend::postgres : db::backend::sqlite;
}

bool test_database::unavailable()
{
    return current_backend() == db::backend::postgres && !server_string();
}

test_database::test_database() : backend_(current_backend())
{
    if (backend_ == db::backend::sqlite) {
        cs_ = *db::connection_string::parse(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ"));
        cs_.set(QStringLiteral("Data Source"), dir_.filePath(QStringLiteral("pakroz.db")));
    } else {
        auto base = server_string();
        if (!base)
            throw std::runtime_error("PAKRO_TEST_PG is not set");
        static std::atomic<int> counter{0};
        // Process id, a counter within the process and a random number below 100000 keep parallel
        // runs apart: the first database of process 4120 gets t_4120_0_ and then the random
        // number.
        schema_ = QStringLiteral("t_%1_%2_%3")
                      .arg(QCoreApplication::applicationPid())
                      .arg(counter++)
                      .arg(QRandomGenerator::global()->generate() % 100000);
        // The schema must exist before a connection string names it, so it is created over the
        // plain server string.
        auto admin = db::open(*base);
        admin->execute_script(QStringLiteral("CREATE SCHEMA ") + schema_);
        cs_ = *base;
        cs_.set(QStringLiteral("Schema"), schema_);
    }
    conn_ = db::open(cs_);
}

test_database::~test_database()
{
    conn_.reset();
    // Empty for SQLite, which has no schema to drop. A failed drop is swallowed, since an
    // exception leaving a destructor ends the program.
    if (!schema_.isEmpty()) {
        try {
            auto base = server_string();
            auto admin = db::open(*base);
            admin->execute_script(QStringLiteral("DROP SCHEMA IF EXISTS ") + schema_ + QStringLiteral(" CASCADE"));
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> test_database::connect() const
{
    return db::open(cs_);
}

} // namespace test
