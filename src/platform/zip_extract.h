#pragma once

#include <QString>
#include <QStringList>
#include <vector>

struct zip_stat;

namespace platform {

struct zip_refusal {
    QString entry;   // the entry's name as the archive holds it
    QString reason;  // Hungarian, fit to show
};

struct zip_extract_result {
    QStringList extracted;             // full paths of the files written
    std::vector<zip_refusal> refused;  // entries that were not written, with why
    QString error;                     // the archive could not be read (Hungarian)
    bool ok() const { return error.isEmpty() && refused.empty(); }
};

// Unpacks every entry of the archive into the folder (created when missing),
// replacing files of the same name. An entry whose path is absolute, leaves the
// folder or is a symbolic link is refused and reported; the other entries are
// unpacked. Each file is written whole or not at all.
// Every path is checked before anything is created. An entry whose declared
// size cannot be true is refused too (see below).
zip_extract_result extract_zip(const QString &archive, const QString &folder);

// The most one entry may unpack to: far more than any program file or sheet.
inline constexpr unsigned long long zip_entry_limit = 512ull << 20;
// Whether an entry's declared size can be true: within the limit, its
// compressed bytes within the archive, and no more than they can unpack to.
bool zip_entry_size_plausible(const struct zip_stat &st, qint64 archive_size);

} // namespace platform
