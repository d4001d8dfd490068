#pragma once

#include "db/connection.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace test {

// A fresh database for one test: a SQLite file in a temporary folder, or a new
// PostgreSQL schema when this run's backend (PAKRO_TEST_BACKEND) is postgres.
// The schema is dropped again at destruction. connect() gives further
// connections to the same database, as other workstations.
class test_database {
public:
    test_database();
    ~test_database();

    db::backend backend() const { return backend_; }
    db::Connection &conn() { return *conn_; }
    std::unique_ptr<db::Connection> connect() const;
    const db::connection_string &connection_string() const { return cs_; }

    // The backend this test program runs against.
    static db::backend current_backend();
    // True when this run cannot take place (postgres without PAKRO_TEST_PG).
    static bool unavailable();

private:
    db::backend backend_;
    db::connection_string cs_;
    QTemporaryDir dir_;
    QString schema_;
    std::unique_ptr<db::Connection> conn_;
};

} // namespace test

// First line of every database test function: skips the postgres run when no server is named.
#define PAKRO_NEED_DATABASE()                                                          \
    do {                                                                               \
        if (test::test_database::unavailable())                                        \
            QSKIP("PAKRO_TEST_PG is not set: no PostgreSQL server for this run");      \
    } while (false)
