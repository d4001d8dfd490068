#include "platform/zip_extract.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace platform {
namespace {

struct archive_closer {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct entry_closer {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

QString libzip_error(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root + u'/');
}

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
    if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':')) {
        reason = QStringLiteral("Abszolút útvonal: a bejegyzés nem bontható ki.");
        return {};
    }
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
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

} // namespace

zip_extract_result extract_zip(const QString &archive, const QString &folder)
{
    zip_extract_result result;
    int code = 0;
    std::unique_ptr<zip_t, archive_closer> z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!z) {
        result.error = QStringLiteral("A(z) %1 tömörített fájl nem nyitható meg: %2").arg(archive, libzip_error(code));
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("A(z) %1 mappa nem hozható létre.").arg(folder);
        return result;
    }
    // A link already standing in the folder must not carry a file out of it either.
    const QString root = QFileInfo(folder).canonicalFilePath();

    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *raw_name = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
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
        const bool directory = name.endsWith(u'/') || name.endsWith(u'\\');
        const QString dir = directory ? target : QFileInfo(target).path();
        if (!QDir().mkpath(dir) || !within(QFileInfo(dir).canonicalFilePath(), root)) {
            result.refused.push_back({name, QStringLiteral("A(z) %1 mappa nem hozható létre a célmappán belül.").arg(dir)});
            continue;
        }
        if (directory)
            continue;
        if (QFileInfo(target).isSymLink()) {
            result.refused.push_back({name, QStringLiteral("A célfájl szimbolikus hivatkozás: a bejegyzés nem bontható ki.")});
            continue;
        }

        std::unique_ptr<zip_file_t, entry_closer> in(zip_fopen_index(z.get(), index, 0));
        if (!in) {
            result.error = QStringLiteral("A(z) %1 bejegyzés nem olvasható: %2")
                               .arg(name, QString::fromUtf8(zip_strerror(z.get())));
            return result;
        }
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("A(z) %1 fájl nem írható: %2").arg(target, out.errorString());
            return result;
        }
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                result.error = QStringLiteral("A(z) %1 bejegyzés nem olvasható: %2")
                                   .arg(name, QString::fromUtf8(zip_file_strerror(in.get())));
                return result;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                result.error = QStringLiteral("A(z) %1 fájl nem írható: %2").arg(target, out.errorString());
                return result;
            }
        }
        if (!out.commit()) {
            result.error = QStringLiteral("A(z) %1 fájl nem írható: %2").arg(target, out.errorString());
            return result;
        }
        result.extracted << target;
    }
    return result;
}

} // namespace platform
