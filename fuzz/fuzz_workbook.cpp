/*
 * Writes the input to a scratch file, lists its sheets and reads the first one into a four-column
 * cursor by four headings. An input whose sheets cannot be listed ends early.
 */
#include "fuzz_support.h"
#include "platform/spreadsheet.h"

// An .xlsx or .xls file: its sheets and rows, or a Hungarian error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir dir = fuzz::scratch();
    // The name has no extension, so it says nothing about which format the bytes are in.
    const QString path = fuzz::write_file(dir, QStringLiteral("w"), fuzz::bytes(data, size));
    const auto sheets = platform::list_worksheets(path);
    if (!sheets.ok())
        return 0;
    core::Cursor c(QStringLiteral("t"), core::Schema::parse(QStringLiteral("a V(20), b N(10,2), c D, d I")));
    (void)platform::read_worksheet(path, sheets.names.front(), {QStringLiteral("DARAB"), QStringLiteral("SÚLY"),
                                                                 QStringLiteral("FELADÁS"), QStringLiteral("CÍMZETT ISZ")},
                                   c, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    return 0;
}
