/*
 * Feeds one input to Decimal in three ways: its first eight bytes as a double, its text through
 * parse, and the same text through conform for a range of field types. A printed form that fails
 * to parse back equal aborts; the exceptions caught are accepted outcomes, and one of another type
 * ends the run.
 */
#include "core/decimal.h"
#include "core/value.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

using core::Decimal;

// Parsing, printing, the arithmetic and conform: a result or decimal_overflow, nothing else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // memcpy because the input has no alignment a double could rely on; the first byte also picks
    // a scale from 0 to 19.
    if (size >= 8) {
        double v;
        std::memcpy(&v, data, sizeof v);
        try {
            (void)Decimal::from_double(v);
            (void)Decimal::from_double(v, static_cast<int>(data[0] % 20));
        } catch (const core::decimal_overflow &) {
        }
    }
    const QString t = fuzz::text(data, size);
    const auto d = Decimal::parse(t);
    if (d) {
        const auto again = Decimal::parse(d->to_string());
        if (!again || *again != *d || again->to_string() != d->to_string())
            std::abort();
        for (const Decimal &o : {Decimal(3, 0), Decimal(-7, 18), Decimal(INT64_MIN, 0), Decimal(INT64_MAX, 9), *d}) {
            for (int scale : {0, 2, 18}) {
                try {
                    (void)(*d + o);
                    (void)(*d - o);
                    (void)(*d * o);
                    (void)-*d;
                    (void)d->divided(o, scale);
                    (void)d->rounded(scale);
                    (void)d->integer_digits();
                    (void)d->to_int64();
                } catch (const core::decimal_overflow &) {
                } catch (const std::domain_error &) {
                }
            }
        }
    }
    // Each name here must be a type that parse accepts, since its result is dereferenced directly.
    for (const char *type : {"N(10,2)", "N(18,0)", "N(18,18)", "I", "V(20)", "C(20)", "D", "T", "L"}) {
        try {
            (void)core::conform(core::Value(t), *core::field_type::parse(QString::fromLatin1(type)));
        } catch (const core::value_error &) {
        }
    }
    return 0;
}
