#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The largest .xls taken at all: Excel 97-2003 sheets of 65 536 rows fit well within.
inline constexpr qint64 xls_size_limit = 128ll << 20;

// Our own check of an .xls file before FreeXL reads it: FreeXL trusts the
// file's sector chains, directory and record lengths and reads beyond its
// buffers on a crafted file. This walks the compound file (header, sector
// allocation table, directory, every stream's chain) and the workbook
// stream's records (their lengths, the sheets' offsets, the dimensions, the
// cells within them, the shared strings), and gives the reason in Hungarian
// when anything does not hold; empty when the file is sound.
QString xls_structure_problem(const QByteArray &file);

} // namespace platform
