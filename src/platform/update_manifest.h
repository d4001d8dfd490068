#pragma once

#include <QString>
#include <vector>

namespace platform {

// One row of the update manifest verzio.dbf: a file that the update server
// publishes and how the workstation installs it.
struct update_manifest_row {
    QString cel;          // path under the program folder, beginning with a backslash
    QString verzio;       // expected product version; empty: not compared
    qint64 meret = 0;     // expected size in bytes; 0: not compared
    QString url;          // "/..." under the update server, or a full "http..." address
    bool kicsomagol = false;
    bool megtart = false;
    bool indit = false;
    bool felteteles = false;
    QString feltetel_f;
    bool kell = false;    // the update form's working flag, in memory only
    bool foprogram = false;
    QString sha256;       // lower-case hex digest of the published file (of the archive for an archive row)
};

struct update_manifest {
    std::vector<update_manifest_row> rows;  // in table order
    QString error;                           // Hungarian; rows are empty then
    bool ok() const { return error.isEmpty(); }
};

// Reads the manifest table; a file that is not a table, or a table without
// the `cel` and `url` columns, is an error. Missing other columns read as
// empty, 0 or false; texts are trimmed.
update_manifest read_update_manifest(const QString &path);

// Writes the rows as the manifest table, replacing the file only when the whole
// table was written; a text longer than its field is refused, never cut.
// Returns the error, empty on success.
QString write_update_manifest(const QString &path, const std::vector<update_manifest_row> &rows);

// The publisher's step: for every row, the published file under `root` (the
// update server's document folder: a row's url path is appended to it; a full
// address gives its path) gets its SHA-256 into `sha256`; `meret` and `verzio`
// become its size and product version, except on a row that has neither (size
// 0 and no version), which stays unjudged. The manifest is written again and
// signed: `manifest` + ".sig" holds the detached signature of its bytes.
struct publish_result {
    int rows = 0;
    QString error;  // Hungarian; the published manifest and signature stay as they were then
    bool ok() const { return error.isEmpty(); }
};
publish_result publish_update_manifest(const QString &manifest, const QString &root, const QByteArray &secret_key);

} // namespace platform
