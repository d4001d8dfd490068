#pragma once

#include "platform/download.h"
#include "platform/update_manifest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace shell {

// What the self-update and the update check work with: the running program
// and its folder, the build's public key, the update server's addresses and
// where the manifest is kept. The program fills it from itself; tests from a
// temporary folder and a throwaway key.
struct update_setup {
    QString program_file;    // the running program's file
    QString program_folder;  // its folder: every manifest path lies under it
    QByteArray public_key;   // 32 bytes; empty in a build without the update key
    QString base_url;        // supdateurl
    QString manifest_url;    // verziofajlurl
    QString manifest_local;  // verziofajlhelyi
    QString running_version; // verzioszam
    QStringList arguments;   // the running program's command line after its name

    QString signature_url() const { return manifest_url + QStringLiteral(".sig"); }
    QString signature_local() const { return manifest_local + QStringLiteral(".sig"); }

    static update_setup of_this_program();
};

// The public key given at build time; empty when the build has none.
QByteArray build_update_key();

// What a build without the update key says instead of updating.
QString no_update_key_text();

// Downloads an address into a file; `bypass_caches` asks for a fresh copy.
using update_fetch = std::function<platform::download_result(const QString &url, const QString &target, bool bypass_caches)>;

// The file a manifest path names under the program folder, or nullopt when the
// path does not begin with a backslash or, read with "/", would leave the
// folder: "..", a drive letter, an empty part ("\\srv" included), control characters.
std::optional<QString> update_target_path(const QString &program_folder, const QString &cel);

// The file of a conditional row's `feltetel_f`: relative to the program folder, or a full path.
QString update_condition_path(const QString &program_folder, const QString &feltetel_f);

// The address of a row's file: a "http..." url unchanged, else under the base address.
QString update_file_url(const QString &base_url, const QString &url);

// The local manifest when its signature is valid under the key; an error otherwise
// (also without a key, without a signature, or when it is no readable table).
platform::update_manifest read_signed_manifest(const QString &manifest, const QString &signature, const QByteArray &public_key);

// The start-up's sweep: removes P + ".tmp" and P + ".zip" of every row of the
// kept, still validly signed manifest, and nothing else of the program folder.
void sweep_update_leftovers(const QString &program_folder, const QString &manifest, const QByteArray &public_key);

} // namespace shell
