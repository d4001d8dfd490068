#pragma once

#include "core/schema.h"

#include <QString>

namespace shell {

// The 35 fields of the workstation settings record as the program ships them:
// the 15 that the program reads and writes, then 20 of the installation's own.
core::Schema shipped_settings_schema();
inline constexpr int settings_field_count = 35;

// The default path of the update manifest on the update server.
inline constexpr const char *default_manifest_path = "/download/pakro/verzio.dbf";

// The first start: the working folder holds none of pakro.xml, pakro.xsd and
// adatok/. (When only some of them exist, the start-up's fatal rule holds.)
bool is_first_start(const QString &home);

// Makes the working folder of a first start: the folder, adatok/, the
// installation key, pakro.xsd, the embedded database with its schema and
// reference data, and pakro.xml naming that database. Throws
// std::runtime_error with a Hungarian message.
void create_working_folder(const QString &home);

// The embedded server database of a single workstation, in the working folder.
QString embedded_database_string(const QString &home);

} // namespace shell
