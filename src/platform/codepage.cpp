/*
 * Converts text to and from single-byte code pages with iconv, going through UTF-32 in both
 * directions. encode() and decode() each open a converter, run it over the whole input and turn
 * the byte offset of a failure into a position and a Hungarian message. After a failure the result
 * still holds what was converted before it, so callers have to look at ok().
 */
#include "platform/codepage.h"

#include <QList>
#include <QSysInfo>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace platform {
namespace {

const char *iconv_name(code_page cp)
{
    switch (cp) {
    case code_page::ibm852: return "CP852";
    case code_page::windows1250: return "CP1250";
    }
    // Reached only by a value outside the enum, for instance from a cast; it is then treated as
    // 1250.
    return "CP1250";
}

// Code points travel as UTF-32 in the machine's byte order, so that iconv's
// input offset tells which character failed.
const char *utf32_name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
}

// Owns one iconv descriptor. Copying is disabled because two owners would close it twice, and ok()
// must be checked before run().
class converter {
public:
    converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; returns the offset of the first input byte that
    // could not be converted, or -1.
    qsizetype run(const char *in, size_t in_size, std::vector<char> &out)
    {
        // Sized for decoding, where one byte becomes four: 3 bytes get 28 and use 12. Encoding
        // shrinks the data, so growth is rarely needed.
        out.resize(in_size * 4 + 16);
        char *src = const_cast<char *>(in);
        size_t src_left = in_size;
        char *dst = out.data();
        size_t dst_left = out.size();
        while (src_left > 0) {
            if (iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG) {
                // resize() may move the buffer, so the write position is kept as an offset and dst
                // is set anew. The input pointer already stands after what was converted, so the
                // loop goes on from there.
                const size_t used = static_cast<size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dst_left = out.size() - used;
                continue;
            }
            out.resize(static_cast<size_t>(dst - out.data()));
            // iconv leaves src at the start of the sequence that it could not convert.
            return static_cast<qsizetype>(src - in);
        }
        out.resize(static_cast<size_t>(dst - out.data()));
        return -1;
    }

private:
    iconv_t cd_;
};

} // namespace

QString code_page_name(code_page cp)
{
    return QString::number(static_cast<int>(cp));
}

encoded_text encode(QStringView text, code_page cp)
{
    encoded_text result;
    const QList<uint> ucs4 = text.toUcs4();
    converter conv(iconv_name(cp), utf32_name());
    if (!conv.ok()) {
        result.error = QStringLiteral("A(z) %1-es kódlap nem érhető el.").arg(code_page_name(cp));
        return result;
    }
    std::vector<char> out;
    const qsizetype bad = conv.run(reinterpret_cast<const char *>(ucs4.constData()),
                                   static_cast<size_t>(ucs4.size()) * sizeof(uint), out);
    result.bytes = QByteArray(out.data(), static_cast<qsizetype>(out.size()));
    if (bad >= 0) {
        // Each code point takes 4 bytes. In "ab☃" the failure is at offset 8, so code point 2;
        // bad_position is 2, while the message counts from one and says 3.
        const qsizetype code_point = bad / static_cast<qsizetype>(sizeof(uint));
        // The character's index in the UTF-16 text, for the caller's message or cursor.
        qsizetype index = 0;
        for (qsizetype i = 0; i < code_point; ++i)
            index += QChar::requiresSurrogates(ucs4[i]) ? 2 : 1;
        const char32_t bad_char = ucs4[code_point];
        result.bad_position = index;
        result.error = QStringLiteral("A(z) \"%1\" karakter (%2. karakter) nem írható le a(z) %3-es kódlappal.")
                           .arg(QString::fromUcs4(&bad_char, 1))
                           .arg(index + 1)
                           .arg(code_page_name(cp));
    }
    return result;
}

decoded_text decode(QByteArrayView bytes, code_page cp)
{
    decoded_text result;
    converter conv(utf32_name(), iconv_name(cp));
    if (!conv.ok()) {
        result.error = QStringLiteral("A(z) %1-es kódlap nem érhető el.").arg(code_page_name(cp));
        return result;
    }
    std::vector<char> out;
    const qsizetype bad = conv.run(bytes.data(), static_cast<size_t>(bytes.size()), out);
    result.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(out.data()),
                                    static_cast<qsizetype>(out.size() / sizeof(char32_t)));
    // Here the input is bytes, so the offset is the position itself; only the message adds one.
    if (bad >= 0) {
        result.bad_position = bad;
        result.error = QStringLiteral("A(z) %1. bájt (0x%2) nem érvényes karakter a(z) %3-es kódlapon.")
                           .arg(bad + 1)
                           .arg(static_cast<unsigned char>(bytes[bad]), 2, 16, QChar(u'0'))
                           .arg(code_page_name(cp));
    }
    return result;
}

} // namespace platform
