#pragma once

#include "db/connection.h"

#include <QString>
#include <memory>

namespace shell {

// The workstation's local database: adatok/pakro.db in the working folder, a
// SQLite file holding the error log `bug`, import staging tables and report feeds.
class local_database {
public:
    static QString path_in(const QString &home);
    // Opens (creating the folder and file when missing); throws db::error.
    static std::unique_ptr<db::Connection> open(const QString &home);
};

} // namespace shell
