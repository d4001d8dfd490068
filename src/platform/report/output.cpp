/*
 * Keeps one process-wide pointer to the report output, null until installed and replaced by later
 * installs.
 */
#include "platform/report/output.h"

namespace platform::report {

namespace {
report_output *installed = nullptr;
}

report_output *installed_report_output()
{
    return installed;
}

void install_report_output(report_output *o)
{
    installed = o;
}

} // namespace platform::report
