/*
 * Gives update tests their surroundings: a loopback server, a temporary folder tree and a signing
 * key pair. A test offers files with publish(), passes the rows it gets back to serve_manifest(),
 * which writes, serves and signs the table, and hands setup() to the code under test. Afterwards
 * requested() shows what was fetched and all_files() what lies on the disk.
 */
#pragma once

#include "platform/product_version.h"
#include "platform/update_manifest.h"
#include "platform/update_signature.h"
#include "shell/update_setup.h"
#include "shell_fixture.h"
#include "support/http_fixture.h"
#include "support/scripted_messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

namespace test {

inline QByteArray file_bytes(const QString &path)
{
    return read_all(path);
}

inline void put_file(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing doesn't create its folder, so the missing parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_all(path, bytes);
}

inline QString sha256_hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that carries a product version, as a program file of the build does.
inline QByteArray versioned(const QString &version, const QByteArray &body = "program bytes ")
{
    // The mark stands between other bytes, so a reader has to search for it and can't rely on its
    // place.
    return body + platform::product_version_mark(version) + " tail";
}

inline QByteArray zip_of(const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("a.zip");
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    for (const auto &[name, data] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close(),
        // so `entries` must stay unchanged until then.
        zip_source_t *src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    // Read after zip_close(), which writes the archive, and before the temporary folder goes with
    // the return.
    return file_bytes(path);
}

// The update server on loopback, a program folder with a stand-in program, a
// working folder for the manifest and a throwaway key pair.
struct update_world {
    QTemporaryDir root;
    http_fixture server;
    platform::update_signature::key_pair keys = platform::update_signature::make_keys();
    scripted_messages boxes;

    QString program_folder() const { return root.filePath("program"); }
    QString program(const QString &relative) const { return program_folder() + u'/' + relative; }
    QString manifest_local() const { return root.filePath("home/adatok/verzio.dbf"); }

    update_world()
    {
        QDir().mkpath(program_folder());
        QDir().mkpath(root.filePath("home/adatok"));
    }

    shell::update_setup setup() const
    {
        shell::update_setup s;
        s.program_file = program("pakro");
        s.program_folder = program_folder();
        // The public half of the pair that serve_manifest() signs with by default; passing another
        // signer there gives a signature that doesn't match this key.
        s.public_key = keys.public_key;
        s.base_url = server.base_url();
        s.manifest_url = server.base_url() + QStringLiteral("/download/pakro/verzio.dbf");
        s.manifest_local = manifest_local();
        s.running_version = QStringLiteral("3.3.0");
        s.arguments = {QStringLiteral("--home"), root.filePath("home")};
        return s;
    }

    // Publishes a file and gives the row that names it; `path` is its url.
    platform::update_manifest_row publish(const QString &cel, const QString &path, const QByteArray &bytes)
    {
        // Served bytes and digest come from the same array, so the row is right until a test
        // alters it or serves other bytes under the path.
        server.serve(path, {200, "application/octet-stream", bytes});
        platform::update_manifest_row r;
        r.cel = cel;
        r.url = path;
        r.sha256 = sha256_hex(bytes);
        return r;
    }

    // The manifest as the server offers it: the table and, unless told otherwise,
    // its signature under `signer` (the world's key by default).
    QByteArray serve_manifest(const std::vector<platform::update_manifest_row> &rows, bool signed_too = true,
                              const QByteArray &signer = {})
    {
        // The table is written under the root as well, so published.dbf turns up in all_files().
        const QString table = root.filePath("published.dbf");
        const QString e = platform::write_update_manifest(table, rows);
        if (!e.isEmpty())
            qFatal("manifest: %s", qPrintable(e));
        // The file is read once, and the same bytes are served, signed and returned.
        const QByteArray bytes = file_bytes(table);
        server.serve(QStringLiteral("/download/pakro/verzio.dbf"), {200, "application/octet-stream", bytes});
        // Without a signature nothing is served at the .sig path: the server answers 404 there,
        // unless an earlier call has put one in place.
        if (signed_too)
            server.serve(QStringLiteral("/download/pakro/verzio.dbf.sig"),
                         {200, "application/octet-stream",
                          platform::update_signature::sign(bytes, signer.isEmpty() ? keys.secret_key : signer)});
        return bytes;
    }

    QStringList requested() const
    {
        QStringList paths;
        for (const auto &r : server.requests())
            paths << r.path();
        return paths;
    }

    // Every file under the temporary root, as relative paths.
    QStringList all_files() const
    {
        QStringList out;
        // Hidden files are included so that leftover temporary files show too. The iterator
        // promises no order, hence the sort.
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }
};

inline const QStringList manifest_requests = {QStringLiteral("/download/pakro/verzio.dbf"),
                                              QStringLiteral("/download/pakro/verzio.dbf.sig")};

} // namespace test
