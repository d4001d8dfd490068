/*
 * Unpacks an archive in two passes. The first turns each entry's name into a path under the
 * resolved root and tests its type, declared size and landing place; what passes goes into a plan,
 * what fails goes into the refused list with a Hungarian reason. The second pass works through the
 * plan in archive order, making folders and copying data through a whole_file that is committed at
 * the end of each entry. A refusal lets the remaining entries go on, while a read or write failure
 * sets the error and returns at once, with the files finished so far still listed.
 */
#include "platform/zip_extract.h"

#include "platform/file_replacement.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace platform {
namespace {

// zip_discard closes the archive without writing anything back, which suits one opened read-only.
// unique_ptr skips the deleter for a null pointer, so a failed open needs no special case.
struct archive_closer {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct entry_closer {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// When zip_open fails there is no archive handle to ask for a message, only this code. The text is
// copied into a QString before zip_error_fini releases what the error object holds.
QString libzip_error(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// The slash keeps a sibling with the same beginning out: for root /t/out, /t/output/x does not
// count as inside. The root itself does not count either. The comparison is purely textual, so
// both paths must already be cleaned or resolved.
bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root + u'/');
}

// Accepts the root too, because the folder of an entry at the top level of the archive is the root
// itself.
bool within(const QString &path, const QString &root)
{
    return path == root || inside(path, root);
}

// Where the entry goes, or an empty text with the reason set. Windows tools
// write backslashes too, so both separators count.
QString target_of(const QString &name, const QString &root, QString &reason)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.isEmpty()) {
        reason = QStringLiteral("A bejegyzésnek nincs neve.");
        return {};
    }
    // Besides a leading slash this catches drive letters such as C:/x, and with them every name
    // whose second character is a colon.
    if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':')) {
        reason = QStringLiteral("Abszolút útvonal: a bejegyzés nem bontható ki.");
        return {};
    }
    // cleanPath folds the dots textually: under /t/out the name a/../b becomes /t/out/b and
    // passes, while a/../../x becomes /t/x and is refused. It also drops a trailing slash, so the
    // result no longer tells a folder from a file.
    const QString joined = QDir::cleanPath(root + u'/' + n);
    if (!inside(joined, root)) {
        reason = QStringLiteral("Az útvonal kivezet a célmappából: a bejegyzés nem bontható ki.");
        return {};
    }
    return joined;
}

bool is_symlink(zip_t *z, zip_uint64_t i)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0)
        return false;
    // For entries made on Unix the upper 16 bits of the attributes hold the file mode; 0xA1FF0000
    // shifted down gives octal 120777, a link.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Where a path under the root would really land: the deepest part of it that
// exists already, with its links resolved, must lie in the root, and no part
// may be a file where a folder is needed. Checked before anything is created,
// so that a link standing in the folder cannot have folders made outside it.
QString landing_problem(const QString &target, const QString &root, bool directory)
{
    const QString folder = directory ? target : QFileInfo(target).path();
    QString existing = folder;
    // Climbs from the folder towards the root until something stands there. exists() follows links
    // and is false for a dangling one, hence the separate link test, which stops the climb at it.
    while (existing.size() > root.size() && !QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink())
        existing = QFileInfo(existing).path();
    const QFileInfo deepest(existing);
    // A dangling link has no canonical path to compare with the root, so it is refused before that
    // test.
    if (deepest.isSymLink() && !deepest.exists())
        return QStringLiteral("Az útvonalon egy szimbolikus hivatkozás áll: a bejegyzés nem bontható ki.");
    if (!deepest.isDir())
        return QStringLiteral("Az útvonalon egy fájl áll egy mappa helyén: a bejegyzés nem bontható ki.");
    if (!within(deepest.canonicalFilePath(), root))
        return QStringLiteral("A(z) %1 mappa a célmappán kívülre vezet: a bejegyzés nem bontható ki.").arg(existing);
    // The climb above looks only at the folder of a file, so the file's own place is tested here.
    // A link is refused even when it points inside the root.
    if (!directory && QFileInfo(target).isSymLink())
        return QStringLiteral("A célfájl szimbolikus hivatkozás: a bejegyzés nem bontható ki.");
    return {};
}

struct planned_entry {
    zip_uint64_t index;
    QString name;
    QString target;
    bool directory;
    zip_uint64_t size;
};

} // namespace

bool zip_entry_size_plausible(const struct zip_stat &st, qint64 archive_size)
{
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_entry_limit)
        return false;
    // With no compressed size there is nothing to compare, so the limit above decides alone.
    if (!(st.valid & ZIP_STAT_COMP_SIZE))
        return true;
    // A negative archive size skips this test; cast to unsigned it would be a huge number.
    if (archive_size >= 0 && st.comp_size > static_cast<zip_uint64_t>(archive_size))
        return false;
    // Deflate packs at most about 1032 to 1; what is stored is as large as it is.
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE)
        return st.size == st.comp_size;
    // The factor leaves some room above the real ratio and the constant helps tiny entries: 1000
    // packed bytes may declare up to 1 101 024.
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE)
        return st.size <= st.comp_size * 1100 + 1024;
    return true;
}

zip_extract_result extract_zip(const QString &archive, const QString &folder)
{
    zip_extract_result result;
    int code = 0;
    std::unique_ptr<zip_t, archive_closer> z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!z) {
        result.error = QStringLiteral("A(z) %1 tömörített fájl nem nyitható meg: %2").arg(archive, libzip_error(code));
        return result;
    }
    // The folder has to exist before its canonical path is taken, since that is empty for a
    // missing path.
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("A(z) %1 mappa nem hozható létre.").arg(folder);
        return result;
    }
    // A link already standing in the folder must not carry a file out of it either.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const qint64 archive_size = QFileInfo(archive).size();

    // Every entry is judged before the first folder or file is made.
    std::vector<planned_entry> plan;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *raw_name = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
        // A missing name becomes an empty one, which target_of refuses with its own reason.
        const QString name = raw_name ? QString::fromUtf8(raw_name) : QString();
        QString reason;
        const QString target = target_of(name, root, reason);
        if (target.isEmpty()) {
            result.refused.push_back({name, reason});
            continue;
        }
        if (is_symlink(z.get(), index)) {
            result.refused.push_back({name, QStringLiteral("Szimbolikus hivatkozás: a bejegyzés nem bontható ki.")});
            continue;
        }
        // Read from the raw name, as the target has already lost its trailing separator.
        const bool directory = name.endsWith(u'/') || name.endsWith(u'\\');
        zip_stat_t st;
        zip_stat_init(&st);
        if (!directory && (zip_stat_index(z.get(), index, 0, &st) != 0 || !zip_entry_size_plausible(st, archive_size))) {
            result.refused.push_back({name, QStringLiteral("A bejegyzés jelzett mérete (%1 bájt) nem lehet valós: a tömörített fájl sérült.")
                                                .arg(st.valid & ZIP_STAT_SIZE ? QString::number(st.size) : QStringLiteral("?"))});
            continue;
        }
        reason = landing_problem(target, root, directory);
        if (!reason.isEmpty()) {
            result.refused.push_back({name, reason});
            continue;
        }
        // For a folder the size is just the initial value of st; the second pass does not use it.
        plan.push_back({index, name, target, directory, st.size});
    }

    for (const planned_entry &e : plan) {
        const QString dir = e.directory ? e.target : QFileInfo(e.target).path();
        // The folder is tested again because earlier entries may have changed the disk: with a
        // file entry "a" followed by "a/b.txt", both pass the first round, then "a" is a file and
        // the second entry is refused here.
        if (!QDir().mkpath(dir) || !within(QFileInfo(dir).canonicalFilePath(), root)) {
            result.refused.push_back({e.name, QStringLiteral("A(z) %1 mappa nem hozható létre a célmappán belül.").arg(dir)});
            continue;
        }
        if (e.directory)
            continue;

        std::unique_ptr<zip_file_t, entry_closer> in(zip_fopen_index(z.get(), e.index, 0));
        if (!in) {
            result.error = QStringLiteral("A(z) %1 bejegyzés nem olvasható: %2")
                               .arg(e.name, QString::fromUtf8(zip_strerror(z.get())));
            return result;
        }
        whole_file out(e.target);
        if (!out.open()) {
            result.error = out.error();
            return result;
        }
        char buffer[64 * 1024];
        zip_uint64_t written = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                result.error = QStringLiteral("A(z) %1 bejegyzés nem olvasható: %2")
                                   .arg(e.name, QString::fromUtf8(zip_file_strerror(in.get())));
                return result;
            }
            if (n == 0)
                break;
            written += static_cast<zip_uint64_t>(n);
            // The declared size is a ceiling while reading, tested before the write: an entry
            // declared as 100 bytes whose first read gives 150 stops with nothing of that block
            // written.
            if (written > e.size) {
                result.error = QStringLiteral("A(z) %1 bejegyzés hosszabb a jelzett méreténél: a tömörített fájl sérült.").arg(e.name);
                return result;
            }
            if (out.write(buffer, n) != n) {
                result.error = out.error();
                return result;
            }
        }
        if (!out.commit()) {
            result.error = out.error();
            return result;
        }
        // Reached only after the commit. Folder entries are left out of the list.
        result.extracted << e.target;
    }
    return result;
}

} // namespace platform
