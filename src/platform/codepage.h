#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// The single-byte code pages that the firm's partners and outside programs use.
enum class code_page { ibm852 = 852, windows1250 = 1250 };

// What a conversion gave: the whole result, or the position of the first
// character (encode) or byte (decode) that the target cannot hold and a
// Hungarian message fit to show. Nothing is dropped or replaced silently.
struct encoded_text {
    QByteArray bytes;
    qsizetype bad_position = -1;  // index of the offending character in the text
    QString error;
    bool ok() const { return bad_position < 0 && error.isEmpty(); }
};

struct decoded_text {
    QString text;
    qsizetype bad_position = -1;  // byte offset of the offending byte
    QString error;
    bool ok() const { return bad_position < 0 && error.isEmpty(); }
};

encoded_text encode(QStringView text, code_page cp);
decoded_text decode(QByteArrayView bytes, code_page cp);

// "852", "1250": how the code page is named in messages.
QString code_page_name(code_page cp);

} // namespace platform
