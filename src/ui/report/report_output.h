#pragma once

#include "platform/report/engine.h"
#include "platform/report/expression.h"
#include "platform/report/output.h"

namespace ui::report {

// Pages to the system's printers and to the print preview, all painted from
// the same document as the PDF file.
class printer_output : public platform::report::report_output {
public:
    platform::report::print_result print(const platform::report::document &d,
                                         platform::report::print_mode mode) override;
};

// Where the program's reports go: the output a test installed, else the printers.
platform::report::report_output &output();

// Finds, reads and lays out the layout `name` of `folder` and prints it. A layout
// that cannot be found or read, and a print that fails, show "HIBA" with the
// layout's name and the reason; the result says whether it printed.
platform::report::print_result print_layout(const QString &folder, const QString &name,
                                            const platform::report::report_data &data,
                                            platform::report::print_mode mode);

// The file that "print to PDF" proposes for a document: in the working folder
// (else the user's documents), after the document, never the same twice in a row.
QString proposed_pdf_file(const QString &document_name);

// The program-wide values that layouts may read: the report variables
// (couriername, RiportCim, fromdate, untildate, dtol, dig, depo, from_date,
// szamlatipus ...), the company identity (sregnev1 ... logofajl, sinfo) and
// reportpath, as they stand at the moment of the call.
platform::report::variables program_variables();

} // namespace ui::report
