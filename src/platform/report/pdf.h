#pragma once

#include "platform/report/document.h"

#include <QString>

namespace platform::report {

// Writes the pages to a PDF file, fonts embedded, without encryption. The file
// appears whole or not at all: an earlier file of that name stays until the new
// one is complete. Throws report_error with the reason.
void write_pdf(const document &d, const QString &path);

} // namespace platform::report
