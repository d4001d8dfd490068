/*
 * Brings the program's files up to a signed manifest from the update server. start fetches the
 * manifest, decide marks the rows that need work and fixes their target paths, and install handles
 * each marked row: download to a .tmp beside the target, digest check, optional unpacking, then
 * swap. rows_ and paths_ run in parallel by index, and lines_ is the log the form shows.
 * checked_download serves both the manifest and the files. If the running program's own file was
 * replaced, the run ends in a restart instead of the closing message.
 */
#include "shell/frissites_rules.h"

#include "platform/messages.h"
#include "platform/product_version.h"
#include "platform/update_signature.h"
#include "platform/zip_extract.h"
#include "shell/kilepes.h"
#include "ui/command_registry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace shell {
namespace {

using icon = platform::messages::icon;

// The temporary file lies in the target's own folder, because the rename in swap works within one
// file system.
QString tmp_of(const QString &path)
{
    return path + QStringLiteral(".tmp");
}

bool same_file(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath resolves links and is empty for a file that does not exist. Without the
    // first test, two missing files would count as the same one.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

frissites_rules::frissites_rules(update_setup setup, update_fetch fetch) : setup_(std::move(setup)), fetch_(std::move(fetch))
{
    open_file = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    restart = [](const QString &program_file, const QStringList &arguments) {
        // The restart is requested before quitting, with the current folder as it is at that
        // moment.
        request_restart({program_file, arguments, QDir::currentPath()});
        ui::commands().quit_program();
    };
}

QString frissites_rules::installer_url() const
{
    return setup_.base_url + QStringLiteral("/download/pakro/pakro_update.exe");
}

int frissites_rules::add_line(const QString &text, mark m)
{
    lines_.push_back({text, m});
    // The index stays valid for a later set_mark, since lines are appended and not removed here.
    const int i = static_cast<int>(lines_.size()) - 1;
    if (line_changed)
        line_changed(i);
    return i;
}

void frissites_rules::set_mark(int index, mark m)
{
    lines_[static_cast<size_t>(index)].state = m;
    if (line_changed)
        line_changed(index);
}

// Downloads and checks, at most twice. When the first copy fails its check, the second is fetched
// with bypass set to true, so that a stale cached copy is not served again. If that fails too, its
// reason is logged, the files are discarded and the result is false. A failed transfer ends at
// once, without a second attempt.
bool frissites_rules::checked_download(const QString &shown, const std::function<platform::download_result(bool)> &fetch,
                                       const std::function<QString()> &check, const std::function<void()> &discard)
{
    for (const bool again : {false, true}) {
        const int line = add_line((again ? QStringLiteral("Letöltés újra: ") : QStringLiteral("Letöltés: ")) + shown,
                                  again ? mark::retrying : mark::running);
        // Removes what an earlier attempt left, so that check judges the file fetched now.
        discard();
        if (transfer_shown)
            transfer_shown(true);
        const platform::download_result r = fetch(again);
        if (transfer_shown)
            transfer_shown(false);
        // A transfer that failed is not asked for again: the server said no.
        if (!r.ok) {
            set_mark(line, mark::failed);
            add_line(QStringLiteral("HIBA: ") + r.error, mark::error);
            discard();
            return false;
        }
        const QString why = check();
        // check answers with the reason for refusing; an empty text means accepted.
        if (why.isEmpty()) {
            set_mark(line, mark::done);
            return true;
        }
        set_mark(line, mark::failed);
        if (again)
            add_line(QStringLiteral("HIBA: ") + why, mark::error);
    }
    discard();
    return false;
}

bool frissites_rules::fetch_manifest()
{
    const QString table = setup_.manifest_local, signature = setup_.signature_local();
    QDir().mkpath(QFileInfo(table).absolutePath());
    auto discard = [&] {
        QFile::remove(table);
        QFile::remove(signature);
    };
    auto fetch = [&](bool bypass) {
        platform::download_result r = fetch_(setup_.manifest_url, table, bypass);
        // The signature is asked for after the manifest has arrived, with the same bypass, so a
        // second attempt renews both files.
        return r.ok ? fetch_(setup_.signature_url(), signature, bypass) : r;
    };
    platform::update_manifest m;
    auto check = [&] {
        // Each attempt overwrites m, so after a success it holds the manifest that passed. rows_
        // is untouched when none did.
        m = read_signed_manifest(table, signature, setup_.public_key);
        return m.error;
    };
    if (!checked_download(table, fetch, check, discard))
        return false;
    rows_ = std::move(m.rows);
    return true;
}

bool frissites_rules::needed(const platform::update_manifest_row &row, const QString &path, const QString &program_folder)
{
    bool kell = false;
    const QFileInfo installed(path);
    if (installed.exists()) {
        // Any difference in version counts, not just a higher one. A file whose version cannot be
        // read is not marked by this test, but the size test below may still mark it.
        if (!row.verzio.isEmpty())
            if (const auto v = platform::product_version_of(path); v && v->trimmed() != row.verzio.trimmed())
                kell = true;
        // A size of 0 in the row switches the size test off.
        if (row.meret != 0 && installed.size() != row.meret)
            kell = true;
    } else {
        kell = true;
    }
    // Comes last because it overrules the tests above: with an installed 3.2.69 and a row of
    // 3.2.70 the file is wanted, but if the row's condition file is missing it is left out.
    if (row.felteteles && !QFileInfo::exists(update_condition_path(program_folder, row.feltetel_f)))
        kell = false;
    return kell;
}

void frissites_rules::decide()
{
    paths_.clear();
    for (auto &row : rows_) {
        const auto path = update_target_path(setup_.program_folder, row.cel);
        // Pushed even when there is no path, to keep the indexes of paths_ and rows_ equal. kell
        // is then false, so start does not dereference the empty entry.
        paths_.push_back(path);
        row.kell = path && needed(row, *path, setup_.program_folder);
        if (!path)
            add_line(QStringLiteral("HIBA: A(z) \"%1\" útvonal nem a program mappájába mutat, a fájl kimarad.").arg(row.cel),
                     mark::error);
    }
}

void frissites_rules::unpack(const platform::update_manifest_row &row, const QString &path)
{
    const QString zip = path + QStringLiteral(".zip");
    QFile::remove(zip);
    // The archive arrives under the temporary name: for a target a.dbf, a.dbf.tmp becomes
    // a.dbf.zip and is unpacked into the folder of a.dbf.
    if (!QFile::rename(tmp_of(path), zip)) {
        add_line(QStringLiteral("HIBA: A(z) %1 nem nevezhető át.").arg(tmp_of(path)), mark::error);
        return;
    }
    const int line = add_line(QStringLiteral("Kicsomagolás: ") + zip, mark::running);
    const platform::zip_extract_result r = platform::extract_zip(zip, QFileInfo(path).absolutePath());
    if (!r.error.isEmpty())
        add_line(QStringLiteral("HIBA: ") + r.error, mark::error);
    for (const auto &refused : r.refused)
        add_line(QStringLiteral("HIBA: ") + refused.entry + QStringLiteral(": ") + refused.reason, mark::error);
    set_mark(line, r.ok() ? mark::done : mark::failed);
    // With megtart the archive gets its .tmp name back, and install goes on to compare and swap it
    // like a plain file. Otherwise it is deleted and install has no downloaded archive left to
    // swap.
    if (row.megtart)
        QFile::rename(zip, tmp_of(path));
    else
        QFile::remove(zip);
}

bool frissites_rules::swap(const QString &path, bool main_program)
{
    const QByteArray from = QFile::encodeName(tmp_of(path)), to = QFile::encodeName(path);
    struct stat old {};
    // A replaced file passes its permissions on to the new one; a target that did not exist gets
    // 0644.
    mode_t mode = ::stat(to.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (main_program)
        mode |= (mode & 0444) >> 2;  // execute wherever it may be read
    // Permissions are set first, so the file has them from the moment it appears under its final
    // name. If chmod fails, the rename is not tried and the old file stays.
    if (::chmod(from.constData(), mode) != 0 || std::rename(from.constData(), to.constData()) != 0) {
        add_line(QStringLiteral("HIBA: A(z) %1 nem cserélhető: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                 mark::error);
        return false;
    }
    return true;
}

void frissites_rules::install(platform::update_manifest_row &row, const QString &path, bool &program_replaced)
{
    // A SHA-256 digest is 32 bytes, or 64 hexadecimal digits. A row with any other length is
    // refused before anything is requested.
    if (row.sha256.size() != 64) {
        add_line(QStringLiteral("HIBA: A(z) \"%1\" sorában nincs ellenőrző összeg, a fájl nem tölthető le.").arg(row.cel),
                 mark::error);
        return;
    }
    const QString tmp = tmp_of(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString url = update_file_url(setup_.base_url, row.url);
    auto fetch = [&](bool bypass) { return fetch_(url, tmp, bypass); };
    auto check = [&] {
        return platform::sha256_hex_of_file(tmp) == row.sha256
                   ? QString()
                   : QStringLiteral("A(z) %1 nem egyezik a frissítési jegyzékkel, nem kerül telepítésre.").arg(url);
    };
    // What fails its digest is removed, so that nothing of it is unpacked, swapped in or opened.
    if (!checked_download(tmp, fetch, check, [&] { QFile::remove(tmp); }))
        return;
    if (row.kicsomagol)
        unpack(row, path);

    const QFileInfo downloaded(tmp);
    // Either a matching version or a matching size is enough, and the size is tried when the
    // version did not settle it. A row that gives neither is not swapped in.
    bool accepted = false;
    if (downloaded.exists()) {
        if (!row.verzio.isEmpty())
            accepted = platform::product_version_of(tmp).value_or(QString()).trimmed() == row.verzio.trimmed();
        if (!accepted && row.meret != 0)
            accepted = downloaded.size() == row.meret;
    }
    if (accepted) {
        // Asked before the swap, while path still names the old file; the rename could replace a
        // link that led to the program.
        const bool is_program = same_file(path, setup_.program_file);
        if (swap(path, row.foprogram || is_program)) {
            ++swapped_;
            row.kell = false;
            // Once set it stays set, whatever the later rows do.
            program_replaced = program_replaced || is_program;
        }
    }
    if (row.indit) {
        const QString bare = QDir(setup_.program_folder).filePath(QFileInfo(path).fileName());
        if (QFileInfo::exists(bare))
            open_file(bare);
    }
}

frissites_rules::outcome frissites_rules::start()
{
    auto &msg = platform::current_messages();
    if (setup_.public_key.isEmpty()) {
        msg.box(icon::warning, QStringLiteral("Hiba"), no_update_key_text());
        return outcome::no_key;
    }
    const int address = add_line(setup_.manifest_url, mark::running);
    if (!fetch_manifest()) {
        set_mark(address, mark::failed);
        msg.box(icon::stop, QStringLiteral("Hiba"), QStringLiteral("A letöltés nem sikerült!"));
        return outcome::not_downloaded;
    }
    set_mark(address, mark::done);
    decide();
    swapped_ = 0;
    bool program_replaced = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].kell)
            continue;
        // An exception in one row becomes a line in the log, and the remaining rows are still
        // worked through.
        try {
            install(rows_[i], *paths_[i], program_replaced);
        } catch (const std::exception &e) {
            add_line(QStringLiteral("HIBA: ") + QString::fromUtf8(e.what()), mark::error);
        }
    }
    // Looked at after the loop, so the other files are in place before the program quits to start
    // again.
    if (program_replaced) {
        restart(setup_.program_file, setup_.arguments);
        return outcome::restarting;
    }
    // The number counts files swapped in; a row that was just unpacked does not add to it.
    msg.box(icon::information, QString(), QString::number(swapped_) + QStringLiteral(" frissítés végrehajtva."));
    return outcome::finished;
}

} // namespace shell
