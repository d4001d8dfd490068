#pragma once

#include "core/decimal.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace depot {

// The scale types of the arrival panel (ogMerleg_Tipus).
enum class scale_type { ad4406 = 1, radwag_wtc = 2 };

// The line settings a click on the scale type puts on the panel.
QString default_port_settings(scale_type t);

// A weight rounded up to the next tenth of a kilogram: 2.01 gives 2.1, 2.7 stays.
core::Decimal round_up_to_tenth(const core::Decimal &kg);

// One line of the scale read by its type, in kilograms as the scale sent it
// (not rounded); none for a line that is no reading. A weight below 0 (a
// "RADWAG WTC" after a tare, an "AD-4406" line whose sign the format drops) or
// above what the weight box holds is no reading either.
std::optional<core::Decimal> read_scale_line(const QString &line, scale_type t);

// Turns the bytes the port hands over into chunks of readings: bytes wait
// until the received text ends with CR LF, then every line of it is read.
// What waits never grows without bound: a scale that ends its lines with CR
// or LF alone is told of once and only its unfinished line is kept, and text
// beyond `most_kept` is read up to its last CR LF.
class scale_reader {
public:
    struct chunk {
        bool complete = false;                 // the text ended with CR LF and was read
        std::vector<core::Decimal> readings;   // rounded up, in line order
        bool no_crlf = false;                  // first sign since clear() that the scale ends no line with CR LF
    };

    static constexpr qsizetype most_kept = 4096;

    chunk receive(const QByteArray &bytes, scale_type t);
    const QByteArray &serialdata() const { return serialdata_; }
    void clear()
    {
        serialdata_.clear();
        told_no_crlf_ = false;
    }

private:
    void read_lines(const QByteArray &text, scale_type t, chunk &out) const;

    QByteArray serialdata_;
    bool told_no_crlf_ = false;
};

} // namespace depot
