#include "fuzz_support.h"
#include "platform/codepage.h"

#include <cstdlib>

using platform::code_page;

// Decoding any bytes and encoding any text: a result or a position with a message;
// what decodes encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray b = fuzz::bytes(data, size);
    for (code_page cp : {code_page::ibm852, code_page::windows1250}) {
        const auto d = platform::decode(b, cp);
        if (d.ok()) {
            const auto e = platform::encode(d.text, cp);
            if (!e.ok() || e.bytes != b)
                std::abort();
        }
        (void)platform::encode(fuzz::text(data, size), cp);
    }
    return 0;
}
