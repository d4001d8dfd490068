#pragma once

#include "core/schema.h"
#include "core/value.h"
#include "imports/import_layouts.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace imports {

// A line or sheet row that was not read, with its number in the file and why.
struct refused_row {
    int row = 0;
    QString reason;  // "A(z) 3. sor: ..."
};

struct text_file_rows {
    QString text;  // the whole file decoded (an undecodable byte shows as U+FFFD)
    std::vector<std::vector<core::Value>> rows;
    std::vector<refused_row> refused;
};

// The rows of a semicolon text file of a layout: lines end at LF, or at CR LF
// when `crlf` (a CR before an LF otherwise stays in the line's last piece); a
// header line is skipped; empty lines are skipped. Each line is cut at every
// ";" into the schema's fields in order, without quoting or trimming: extra
// pieces are dropped, fields without a piece stay blank (`blank`). A piece goes
// into its field by the field's type and the layout's rule; a line with a piece
// that does not fit, or with a byte the code page cannot decode, is refused
// whole. `progress` hears the share of lines done, 0 to 100.
text_file_rows read_semicolon_text(const QByteArray &bytes, const layout_info &layout, bool crlf, const core::Schema &schema,
                                   const std::vector<core::Value> &blank, const std::function<void(int percent)> &progress = {});

// The text with every undecodable byte as U+FFFD.
QString decode_for_record(const QByteArray &bytes, platform::code_page cp);

// A whole percentage of done out of all, halves up.
int percent_of(qint64 done, qint64 all);

} // namespace imports
