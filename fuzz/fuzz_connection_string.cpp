#include "db/connection_string.h"
#include "fuzz_support.h"

#include <cstdlib>

// A string that parses writes itself out in a form that parses to the same values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto cs = db::connection_string::parse(fuzz::text(data, size));
    if (!cs)
        return 0;
    const auto again = db::connection_string::parse(cs->text());
    if (!again || again->text() != cs->text())
        std::abort();
    return 0;
}
