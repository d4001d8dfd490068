#pragma once

#include "platform/report/layout.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace platform::report {

// The identifiers a barcode field holds: every identifier enclosed in "*" (the
// start and stop characters of Code 39: "*ABC_1*", or "*A* *B*" for several),
// or the whole trimmed text when it holds no "*". An unmatched "*" is refused.
QStringList barcode_identifiers(const QString &field);

// One symbol as bars: left edge and width of each bar in modules (the narrow
// bar's width), and the symbol's whole width in modules, quiet zones excluded.
struct barcode_bars {
    struct bar {
        double x, width;
    };
    std::vector<bar> bars;
    int modules = 0;
};

// Code 39 is written in its Full ASCII form, so "_" and lower case letters are
// kept (a reader without Full ASCII decoding sees "_" as "%O"). Characters the
// symbology cannot hold are refused with report_error.
barcode_bars encode_barcode(symbology code, const QString &identifier);

// Quiet zone on each side, in modules, that every barcode keeps free.
inline constexpr int barcode_quiet_modules = 10;
// The narrowest bar the engine draws: three dots of a 300 dpi printer.
inline constexpr double barcode_min_module_mm = 0.254;
// Short identifiers are not spread wider than this.
inline constexpr double barcode_max_module_mm = 0.5;

} // namespace platform::report
