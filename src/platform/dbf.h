#pragma once

#include "core/cursor.h"
#include "core/schema.h"
#include "core/value.h"
#include "platform/codepage.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// A field of a table file as its header describes it: the dBase type letter
// (C, N, F, L, D, M and the FoxPro I, Y, B, T), width and decimals.
struct dbf_field {
    QString name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// A table file read whole: its fields, their cursor schema (C(w), N(p,s), L, D,
// I, T, M) and the rows that are not marked deleted, in file order, each value
// already of its column's type.
struct dbf_table {
    std::vector<dbf_field> fields;
    core::Schema schema;
    std::vector<std::vector<core::Value>> rows;
    std::optional<code_page> texts_code_page;  // what the texts were decoded with
    QString error;                             // Hungarian; rows are empty then
    bool ok() const { return error.isEmpty(); }
};

// Reads a dBase III, IV, FoxPro or Visual FoxPro table (version bytes 0x03,
// 0x30, 0x31, 0x83, 0x8B, 0xF5 ...) with its memo file (.dbt or .fpt) when it
// has memo fields. Texts are decoded by the header's code-page mark (852 or
// 1250); a table without a mark is read as `unmarked`.
dbf_table read_dbf(const QString &path, code_page unmarked = code_page::windows1250);

struct dbf_write_result {
    int records = 0;
    QString error;  // Hungarian; the target is left as it was then
    bool ok() const { return error.isEmpty(); }
};

// Writes a dBase III table (version byte 0x03, no memo) marked as Windows 1250,
// with the given C, N, L and D fields filled from the cursor's columns of the
// same names, over its visible rows in the current order. Texts are written in
// code page 1250, cut to the field's width and padded with blanks; numbers are
// rounded to the field's decimals and refused, never cut, when they do not fit;
// null values are written blank. `header_date` goes into the header as the date
// of the last change. An existing file is replaced only when the whole table
// has been written.
dbf_write_result write_dbf(const QString &path, const std::vector<dbf_field> &fields, const core::Cursor &rows,
                           QDate header_date);

} // namespace platform
