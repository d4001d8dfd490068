#pragma once

#include "core/cursor.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

struct spreadsheet_write_result {
    int rows = 0;   // data rows written, the header row not counted
    QString error;  // Hungarian; an earlier file of that name is left whole then
    bool ok() const { return error.isEmpty(); }
};

// Writes the cursor's visible rows, in its current order, as an .xlsx workbook
// of one sheet: the column names in row 1, then one row per record. `columns`
// chooses and orders the columns (all of them when empty); the sheet is named
// `sheet_name`, or after the file when that is empty. Numbers keep their
// decimals, dates show as yyyy.mm.dd, fixed-width texts lose their padding,
// nulls stay empty cells. An existing file is replaced.
spreadsheet_write_result write_xlsx(const QString &path, const core::Cursor &cursor, const QStringList &columns = {},
                                    const QString &sheet_name = {});

struct worksheet_list {
    QStringList names;  // in workbook order
    QString error;      // Hungarian, when the sheets cannot be determined
    bool ok() const { return error.isEmpty(); }
};

// The worksheets of an .xls (Excel 5 to 2003) or .xlsx workbook; the kind is
// told by the file's content, not its name.
worksheet_list list_worksheets(const QString &path);

struct refused_sheet_row {
    int row = 0;  // the row's number on the sheet, 1 for the header row
    QString message;
};

struct sheet_read_result {
    int appended = 0;
    std::vector<refused_sheet_row> refused;  // rows whose values do not fit their fields
    QString error;                           // Hungarian; nothing was appended then
    bool ok() const { return error.isEmpty(); }
};

// Appends the rows of a worksheet to the cursor. The sheet's first non-empty row
// is its header; `headers[i]` names a column by its header text (blanks around
// it and letter case do not count) whose values go into the cursor's field
// `fields[i]`, converted to the field's type (a date field also takes a date
// that the sheet stores as a serial number). A row whose value does not fit its
// field is refused and reported, the others are appended; rows whose chosen
// columns are all empty are skipped. A header that the sheet lacks, a field that the cursor lacks, a
// missing sheet or an unreadable file is an error, and then nothing is appended.
sheet_read_result read_worksheet(const QString &path, const QString &sheet, const QStringList &headers,
                                 core::Cursor &target, const QStringList &fields);

} // namespace platform
