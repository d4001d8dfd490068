#include "depot/scale_reader.h"

#include <QStringList>
#include <algorithm>

namespace depot {

using core::Decimal;

namespace {

const Decimal heaviest(99999, 1);

// The number a text begins with, read as the scale writes it: blanks skipped,
// an optional sign, digits and a "." fraction; reading stops at the first
// character that cannot continue it. A text without a number reads as 0; none
// when it holds more digits than a weight can have.
std::optional<Decimal> leading_number(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    QString number;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            number += u'-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
            ++digits;
        } else if (c == u'.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    if (digits == 0)
        return Decimal();
    if (digits > 15)
        return std::nullopt;
    if (number.endsWith(u'.'))
        number.chop(1);
    return Decimal::parse(number);
}

std::optional<Decimal> a_weight(std::optional<Decimal> kg)
{
    if (!kg || kg->is_negative() || *kg > heaviest)
        return std::nullopt;
    return kg;
}

QString trimmed_right(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

QString default_port_settings(scale_type t)
{
    return t == scale_type::radwag_wtc ? QStringLiteral("2400,n,8,1") : QStringLiteral("2400,n,7,1");
}

Decimal round_up_to_tenth(const Decimal &kg)
{
    if (kg.scale() <= 1)
        return kg.widened(1);
    std::int64_t step = 1;
    for (int s = kg.scale(); s > 1; --s)
        step *= 10;
    std::int64_t tenths = kg.mantissa() / step;
    if (kg.mantissa() % step > 0)
        ++tenths;
    return Decimal(tenths, 1);
}

std::optional<Decimal> read_scale_line(const QString &line, scale_type t)
{
    if (t == scale_type::ad4406) {
        // "ST, G,+003.41kg": stable, gross, the weight after its sign and before its unit.
        const QStringList fields = line.split(u',');
        if (fields.size() != 3 || trimmed_right(fields[0]) != u"ST" || fields[1].trimmed() != u"G")
            return std::nullopt;
        const QString &w = fields[2];
        if (w.size() < 3)
            return std::nullopt;
        // The sign is the field's first character, which the weight leaves out.
        if (w.front() == u'-')
            return std::nullopt;
        return a_weight(leading_number(w.mid(1, w.size() - 3)));
    }
    // "   7.051 kg": a leading "?" marks an unstable reading.
    const QString field = line.section(u',', 0, 0);
    if (field.startsWith(u'?') || field.size() < 3)
        return std::nullopt;
    return a_weight(leading_number(field.left(field.size() - 3)));
}

void scale_reader::read_lines(const QByteArray &text, scale_type t, chunk &out) const
{
    out.complete = true;
    // The scale writes ASCII; Latin-1 keeps every byte one character.
    const QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (const auto kg = read_scale_line(lines[i], t))
            out.readings.push_back(round_up_to_tenth(*kg));
}

namespace {

// A CR not followed by LF, or a LF not after a CR; a CR at the very end may
// still be followed by its LF.
bool bare_line_end(const QByteArray &d)
{
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] == '\r' && i + 1 < d.size() && d[i + 1] != '\n')
            return true;
        if (d[i] == '\n' && (i == 0 || d[i - 1] != '\r'))
            return true;
    }
    return false;
}

} // namespace

scale_reader::chunk scale_reader::receive(const QByteArray &bytes, scale_type t)
{
    chunk out;
    serialdata_ += bytes;
    if (serialdata_.endsWith("\r\n")) {
        read_lines(serialdata_, t, out);
        serialdata_.clear();
        return out;
    }
    if (bare_line_end(serialdata_)) {
        // Lines that never end in CR LF are never read; the unfinished line is
        // all that is worth keeping.
        out.no_crlf = !told_no_crlf_;
        told_no_crlf_ = true;
        const qsizetype last = std::max(serialdata_.lastIndexOf('\r'), serialdata_.lastIndexOf('\n'));
        serialdata_.remove(0, last + 1);
    } else if (serialdata_.size() > most_kept) {
        // Never a pause at a line end: what has ended is read now.
        const qsizetype last = serialdata_.lastIndexOf("\r\n");
        if (last >= 0) {
            read_lines(serialdata_.left(last + 2), t, out);
            serialdata_.remove(0, last + 2);
        }
    }
    if (serialdata_.size() > most_kept)
        serialdata_.remove(0, serialdata_.size() - most_kept);
    return out;
}

} // namespace depot
