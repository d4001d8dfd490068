#pragma once

#include "platform/report/output.h"

#include <deque>
#include <vector>

namespace test {

// Takes the pages a program prints, in place of printers and the preview, and
// answers each print from a script (printed when the script is empty).
// Installs itself while alive.
class recording_report_output : public platform::report::report_output {
public:
    recording_report_output() { platform::report::install_report_output(this); }
    ~recording_report_output() override { platform::report::install_report_output(nullptr); }

    platform::report::print_result print(const platform::report::document &d, platform::report::print_mode mode) override
    {
        documents.push_back(d);
        modes.push_back(mode);
        if (answers.empty())
            return {};
        platform::report::print_result r = answers.front();
        answers.pop_front();
        return r;
    }

    std::vector<platform::report::document> documents;
    std::vector<platform::report::print_mode> modes;
    std::deque<platform::report::print_result> answers;
};

} // namespace test
