/*
 * Turns the raw bytes of a semicolon file into typed rows plus a list of refused lines.
 * read_semicolon_text cuts the bytes into lines first and decodes each line on its own, so one bad
 * byte costs one line and not the file. Each piece then goes through piece_value, which throws
 * core::value_error when it doesn't fit; the line loop catches that and records the refusal. A
 * separate lenient decoding of all the bytes gives the text kept as the record.
 */
#include "imports/text_reading.h"

#include <QHash>

namespace imports {

using core::Value;

namespace {

QString field_prefix(const QString &field)
{
    return QStringLiteral("A(z) %1 mező: ").arg(field);
}

// The column's type decides first: numbers, flags and dates return from the first switch, so the
// layout's rule matters for text columns alone. Throws core::value_error for a piece that doesn't
// fit.
Value piece_value(const QString &piece, const core::column &col, piece_rule rule)
{
    const core::field_type &t = col.type;
    const QString trimmed = piece.trimmed();
    switch (t.kind) {
    case core::field_kind::I:
    case core::field_kind::N:
        // A piece of nothing but spaces counts as empty and gives zero, with the column's scale
        // for N; an empty date becomes null below.
        if (trimmed.isEmpty())
            return t.kind == core::field_kind::I ? Value(0) : Value(core::Decimal(0, t.scale));
        return core::conform(Value(trimmed), t, col.name);
    case core::field_kind::L:
        return Value(trimmed.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || trimmed == u"1" ||
                     trimmed.compare(QStringLiteral(".T."), Qt::CaseInsensitive) == 0);
    case core::field_kind::D:
    case core::field_kind::T:
        if (trimmed.isEmpty())
            return Value();
        return core::conform(Value(trimmed), t, col.name);
    default: break;
    }
    switch (rule) {
    case piece_rule::free_text:
        if (t.kind == core::field_kind::M)
            return Value(piece);
        return core::conform(Value(core::left_characters(piece, t.length)), t, col.name);
    // The rule only checks that the text parses as a number; the column still receives the piece
    // untrimmed, through the conform at the end. An empty piece passes.
    case piece_rule::number:
        if (!trimmed.isEmpty() && !core::Decimal::parse(trimmed))
            throw core::value_error(field_prefix(col.name) + QStringLiteral("számot vár, nem \"%1\".").arg(trimmed));
        break;
    case piece_rule::date:
        // Its first ten characters are the day, year.month.day.
        if (!trimmed.isEmpty() && !core::parse_date(trimmed.left(10)))
            throw core::value_error(field_prefix(col.name) + QStringLiteral("dátumot vár (év.hó.nap), nem \"%1\".").arg(trimmed));
        // Only the day is read: what follows it may be cut.
        return core::conform(Value(core::left_characters(piece, t.length)), t, col.name);
    case piece_rule::key: break;
    }
    return core::conform(Value(piece), t, col.name);
}

// Bytes after the last line end form a line too, so "a\nb\n" gives "a", "b" and an empty line, and
// empty input gives one empty line. The result is therefore never empty.
std::vector<QByteArray> split_lines(const QByteArray &bytes, bool crlf)
{
    std::vector<QByteArray> lines;
    const QByteArrayView end = crlf ? QByteArrayView("\r\n") : QByteArrayView("\n");
    qsizetype from = 0;
    while (from <= bytes.size()) {
        const qsizetype at = bytes.indexOf(end, from);
        if (at < 0) {
            lines.push_back(bytes.mid(from));
            break;
        }
        lines.push_back(bytes.mid(from, at - from));
        from = at + end.size();
    }
    return lines;
}

bool blank_line(const QByteArray &line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

} // namespace

int percent_of(qint64 done, qint64 all)
{
    if (all <= 0)
        return 100;
    // Integer rounding: 2 of 3 gives (400 + 3) / 6 = 67, and 1 of 200 gives (200 + 200) / 400 = 1,
    // the half going up.
    return static_cast<int>((done * 200 + all) / (all * 2));
}

QString decode_for_record(const QByteArray &bytes, platform::code_page cp)
{
    QString out;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const platform::decoded_text d = platform::decode(QByteArrayView(bytes).sliced(from), cp);
        out += d.text;
        if (d.ok() || d.bad_position < 0)
            break;
        out += QChar(0xFFFD);
        // bad_position counts from the start of the slice, so it is added to from; the extra one
        // steps over the bad byte and guarantees that the loop advances.
        from += d.bad_position + 1;
    }
    // The record is kept as text: a NUL shows as an undecodable byte does.
    out.replace(QChar(0), QChar(0xFFFD));
    return out;
}

text_file_rows read_semicolon_text(const QByteArray &bytes, const layout_info &layout, bool crlf, const core::Schema &schema,
                                   const std::vector<Value> &blank, const std::function<void(int)> &progress)
{
    text_file_rows out;
    out.text = decode_for_record(bytes, layout.cp);

    QHash<QString, piece_rule> rules;
    for (const text_field_rule &r : layout.rules)
        rules.insert(QString::fromUtf8(r.field), r.rule);
    // Rules are looked up by field name once and then kept by column position, since pieces are
    // matched to columns by position. A field without a rule is free text.
    std::vector<piece_rule> rule_of(static_cast<size_t>(schema.size()), piece_rule::free_text);
    for (int i = 0; i < schema.size(); ++i)
        rule_of[static_cast<size_t>(i)] = rules.value(schema.at(i).name, piece_rule::free_text);

    const std::vector<QByteArray> lines = split_lines(bytes, crlf);
    const qint64 total = static_cast<qint64>(lines.size());
    int shown = -1;
    for (size_t n = layout.header_line ? 1 : 0; n < lines.size(); ++n) {
        if (progress) {
            const int p = percent_of(static_cast<qint64>(n) + 1, total);
            if (p != shown)
                progress(shown = p);
        }
        const QByteArray &line = lines[n];
        if (blank_line(line))
            continue;
        // Counts from 1 and includes the header and blank lines, so the number matches what a text
        // editor shows for the same line ends.
        const int number = static_cast<int>(n) + 1;
        const QString prefix = QStringLiteral("A(z) %1. sor: ").arg(number);
        const platform::decoded_text d = platform::decode(line, layout.cp);
        if (!d.ok()) {
            out.refused.push_back({number, prefix + d.error});
            continue;
        }
        // A NUL is no character of a text file, and no field may hold one.
        if (const qsizetype nul = line.indexOf('\0'); nul >= 0) {
            out.refused.push_back({number, prefix + QStringLiteral("A(z) %1. bájt NUL (0-s kódú), ilyen bájt nem állhat a sorban.").arg(nul + 1)});
            continue;
        }
        const QStringList pieces = d.text.split(u';');
        // Starting from the blank row keeps defaults in fields the line doesn't reach: with five
        // fields, "a;b" fills two and leaves three. blank must hold a value for each schema field.
        std::vector<Value> row = blank;
        QString refusal;
        const int used = std::min<int>(static_cast<int>(pieces.size()), schema.size());
        for (int i = 0; i < used && refusal.isEmpty(); ++i) {
            try {
                row[static_cast<size_t>(i)] = piece_value(pieces[i], schema.at(i), rule_of[static_cast<size_t>(i)]);
            } catch (const core::value_error &e) {
                // A message that already opens with "A(z) " is taken as it is, so the field isn't
                // named twice. The loop stops at the first refusal, so a line is listed once.
                refusal = e.message().startsWith(QStringLiteral("A(z) ")) ? e.message() : field_prefix(schema.at(i).name) + e.message();
            }
        }
        if (!refusal.isEmpty()) {
            out.refused.push_back({number, prefix + refusal});
            continue;
        }
        out.rows.push_back(std::move(row));
    }
    // The last line processed already reports 100; this covers a file with only its header line,
    // where the loop never runs.
    if (progress && shown != 100)
        progress(100);
    return out;
}

} // namespace imports
