/*
 * Collects what a self-update needs and turns the entries of a signed manifest into local paths
 * and download addresses. of_this_program takes a snapshot of the running program and the globals.
 * read_signed_manifest checks the signature before a row is parsed, and sweep_update_leftovers
 * works on its result, passing each path through update_target_path before it deletes a file. An
 * empty key stops that chain at its first step.
 */
#include "shell/update_setup.h"

#include "platform/update_signature.h"
#include "services/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef PAKRO_UPDATE_PUBLIC_KEY
#define PAKRO_UPDATE_PUBLIC_KEY ""
#endif

namespace shell {

update_setup update_setup::of_this_program()
{
    const auto &g = services::globals();
    update_setup s;
    s.program_file = QCoreApplication::applicationFilePath();
    s.program_folder = QFileInfo(s.program_file).absolutePath();
    s.public_key = build_update_key();
    s.base_url = g.supdateurl;
    s.manifest_url = g.verziofajlurl;
    s.manifest_local = g.verziofajlhelyi;
    s.running_version = g.verzioszam;
    s.arguments = QCoreApplication::arguments().mid(1);
    return s;
}

QByteArray build_update_key()
{
    // A key text that cannot be parsed becomes an empty array, so read_signed_manifest treats it
    // like a build without a key.
    return platform::update_signature::public_key_from_hex(QStringLiteral(PAKRO_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
}

QString no_update_key_text()
{
    return QStringLiteral("A frissítés nem lehetséges: ez a programváltozat frissítési kulcs nélkül készült.");
}

std::optional<QString> update_target_path(const QString &program_folder, const QString &cel)
{
    if (!cel.startsWith(u'\\') || program_folder.isEmpty())
        return std::nullopt;
    // "\bin\a.dll" gives "bin" and "a.dll", hence <folder>/bin/a.dll. A lone "\" gives one empty
    // part and is refused below.
    const QStringList parts = cel.mid(1).split(u'\\');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u':') || part.contains(u'/'))
            return std::nullopt;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
    }
    return QDir::cleanPath(program_folder) + u'/' + parts.join(u'/');
}

QString update_condition_path(const QString &program_folder, const QString &feltetel_f)
{
    QString p = feltetel_f;
    p.replace(u'\\', u'/');
    if (p.startsWith(u'/') && !feltetel_f.startsWith(u'\\'))
        return p;
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    return QDir::cleanPath(program_folder) + u'/' + p;
}

QString update_file_url(const QString &base_url, const QString &url)
{
    // The two texts are joined without a separator, so the slash between them has to come from one
    // of them.
    return url.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) ? url : base_url + url;
}

platform::update_manifest read_signed_manifest(const QString &manifest, const QString &signature, const QByteArray &public_key)
{
    platform::update_manifest m;
    QFile table(manifest), sig(signature);
    QByteArray bytes;
    if (public_key.isEmpty())
        m.error = no_update_key_text();
    else if (!table.open(QIODevice::ReadOnly) || !sig.open(QIODevice::ReadOnly))
        m.error = QStringLiteral("A frissítési jegyzék vagy az aláírása hiányzik.");
    else if (bytes = table.readAll();
             !platform::update_signature::valid(bytes, sig.read(platform::update_signature::signature_bytes + 1), public_key))
        m.error = QStringLiteral("A frissítési jegyzék aláírása nem érvényes.");
    if (!m.ok())
        return m;
    // The table is read from the very bytes that were checked, not from the file again.
    QTemporaryFile checked;
    // The parser opens the copy by its name, so the buffered bytes must be flushed first. The copy
    // is deleted when this function returns.
    if (!checked.open() || checked.write(bytes) != bytes.size() || !checked.flush()) {
        m.error = QStringLiteral("A frissítési jegyzék nem olvasható.");
        return m;
    }
    return platform::read_update_manifest(checked.fileName());
}

void sweep_update_leftovers(const QString &program_folder, const QString &manifest, const QByteArray &public_key)
{
    // When the signature check fails the result has no rows, so nothing is deleted.
    const platform::update_manifest m = read_signed_manifest(manifest, manifest + QStringLiteral(".sig"), public_key);
    for (const auto &row : m.rows)
        if (const auto p = update_target_path(program_folder, row.cel)) {
            QFile::remove(*p + QStringLiteral(".tmp"));
            QFile::remove(*p + QStringLiteral(".zip"));
        }
}

} // namespace shell
