#pragma once

#include "platform/report/document.h"

#include <QString>

namespace platform::report {

enum class print_mode {
    printer_dialog,   // the printer dialog first; printed on the printer chosen
    default_printer,  // straight to the default printer, no dialog
    preview,          // the preview; printing from it asks for the printer
};

struct print_result {
    enum class status { printed, cancelled, failed };
    status state = status::printed;
    QString error;  // Hungarian, when failed
    bool failed() const { return state == status::failed; }
};

// Where finished pages go besides a PDF file: printers and the preview, which
// the ui layer provides; tests plug in a double that records the documents.
class report_output {
public:
    virtual ~report_output() = default;
    virtual print_result print(const document &d, print_mode mode) = 0;
};

// The output installed for the program (not owned), nullptr when none is.
report_output *installed_report_output();
void install_report_output(report_output *o);

} // namespace platform::report
