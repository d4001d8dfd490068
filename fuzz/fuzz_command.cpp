#include "fuzz_support.h"
#include "ui/command_registry.h"

#include <cstdlib>

// A menu or login-script command: parsed by the closed grammar, or refused with a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ui::command_check c = ui::parse_command(fuzz::text(data, size));
    if (!c && c.reason.isEmpty())
        std::abort();
    return 0;
}
