#include "fuzz_support.h"
#include "platform/dbf.h"

// A table with its memo file (the .dbf, then the .fpt): rows, or a Hungarian error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [table, memo] = fuzz::two_parts(data, size);
    const QDir dir = fuzz::scratch();
    const QString path = fuzz::write_file(dir, QStringLiteral("t.dbf"), table);
    // FoxPro tables keep their memos in .fpt files, dBase tables in .dbt files.
    const bool foxpro = !table.isEmpty() && (static_cast<unsigned char>(table[0]) == 0x30 || static_cast<unsigned char>(table[0]) == 0xF5);
    if (!memo.isEmpty())
        fuzz::write_file(dir, foxpro ? QStringLiteral("t.fpt") : QStringLiteral("t.dbt"), memo);
    (void)platform::read_dbf(path);
    return 0;
}
