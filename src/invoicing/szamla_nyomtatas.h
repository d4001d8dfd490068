#pragma once

#include "core/value.h"

#include <QString>

namespace services {
class catables;
}

namespace invoicing {

// How one call of the invoice print ended, for callers that go on after it.
enum class szamla_nyomtatas_vege {
    nyomtatva,    // went to the printer (the copy too, where one was due)
    pdf_kesz,     // the PDF file was written
    megszakitva,  // the printer dialog or the preview was cancelled: nothing counted
    hiba,         // refused or failed, after its message: nothing counted
};

// The invoice print: the current header of cinvoice_header with its lines in
// cinvoice_detail (both opened by the caller) on the layout named in the
// header's report_file, from the local report folder. The six positional
// parameters as menu commands and callers give them (a missing one counts as
// false): preview through the printer dialog, or straight to the default
// printer; two not read; a PDF file instead of the printer; the title
// (szamlatipus), "SZÁMLA" when it is not a text.
//
// A print to a printer raises the header's printed_copies by one on the server
// in one statement, after the print was done; a header counted 1 before
// becomes 2 and is printed once more. A PDF leaves the count, and so does a
// header without a count. The caller's header row shows the stored count.
szamla_nyomtatas_vege szamla_nyomtatas(services::catables &ca, bool ppreview, const core::Value &sinvoiceid = core::Value(false),
                                       bool ltopdf = false, const QString &spdf = {},
                                       const core::Value &unused = core::Value(false),
                                       const core::Value &pszamlatipus = core::Value(false));

// The layout that a header's report_file leads to: the stored name, or, when
// its folder is not the report folder, the local layout of the name's 12
// characters from its first "szamla", when that layout exists. Our layouts are
// .json files, so an extension of the stored name (".frx" of old rows) gives way
// to it. Empty when the result lies outside the report folder, which is never
// opened.
QString szamla_layout_file(const QString &report_file, const QString &reportpath);

} // namespace invoicing
