#include "fuzz_support.h"
#include "platform/xls_check.h"

// Our own check of an .xls file, on its own: a reason or nothing, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)platform::xls_structure_problem(fuzz::bytes(data, size));
    return 0;
}
