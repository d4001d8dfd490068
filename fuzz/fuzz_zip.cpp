/*
 * Unpacks the input as an archive into out and aborts if the scratch folder then holds anything
 * but a.zip and out.
 */
#include "fuzz_support.h"
#include "platform/zip_extract.h"

#include <cstdlib>

// An archive unpacked into a folder: nothing may appear beside that folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir dir = fuzz::scratch();
    fuzz::write_file(dir, QStringLiteral("a.zip"), fuzz::bytes(data, size));
    dir.mkpath(QStringLiteral("out"));
    (void)platform::extract_zip(dir.filePath(QStringLiteral("a.zip")), dir.filePath(QStringLiteral("out")));
    // Hidden and System bring in dot files and broken links too; the default order by name puts
    // a.zip before out.
    const QStringList beside = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList({QStringLiteral("a.zip"), QStringLiteral("out")}))
        std::abort();
    return 0;
}
