#pragma once

#include "platform/codepage.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace imports {

// The file layouts of the import form, in the order of its combo box.
enum class layout { none = -1, varnik, rumpa, holtan, cimzett_xls, cimzett_dbf, fuvarlevelek_xls, tarvo, zenobi };

// How a text piece of a semicolon layout goes into a text field of its work
// table. Free texts are cut to the field's width; a key (waybill, invoice or
// client number) and a number written as text are refused instead, so that no
// row carries a changed number.
enum class piece_rule { free_text, key, number, date };

struct text_field_rule {
    const char *field;
    piece_rule rule;
};

struct layout_info {
    layout which;
    const char *caption;     // the combo text
    const char *table;       // the work table of the local database
    bool needs_customer;     // the read refuses without a chosen customer
    bool text_file;          // a semicolon text layout
    platform::code_page cp = platform::code_page::windows1250;
    bool header_line = false;
    const char *marker = nullptr;  // the text field that takes the status marker
    // The text fields that are not free texts (typed fields are read by their type).
    std::vector<text_field_rule> rules;
};

const std::vector<layout_info> &import_layouts();
const layout_info *layout_of(layout l);
QStringList layout_captions();

// The sheet columns of a spreadsheet layout and the work-table fields they fill.
struct sheet_columns {
    QStringList headers;
    QStringList fields;
};
sheet_columns cimzett_sheet_columns();
sheet_columns fuvarlevelek_sheet_columns();
sheet_columns tarvo_sheet_columns();
sheet_columns zenobi_sheet_columns();

// The status markers of the semicolon layouts.
inline const QString marker_saved = QStringLiteral("==ok==");
inline const QString marker_saved_unpriced = QStringLiteral("==ok==*");

} // namespace imports
