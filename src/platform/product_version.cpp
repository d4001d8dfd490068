#include "platform/product_version.h"

#include <QFile>
#include <cstring>

namespace platform {
namespace {

// The mark is the head, the version (printable, without blanks or "]") and "]".
// The reader searches for the head alone, which in this file's own bytes is
// followed by a zero byte and so never reads as a version.
constexpr char head[] = "\x7fPAKRO-PRODUCT-VERSION[";
constexpr qsizetype head_size = sizeof(head) - 1;
constexpr qsizetype longest_version = 32;

// This program's mark, kept in the file even though nothing reads it directly.
[[gnu::used]] constexpr char own_mark[] = "\x7fPAKRO-PRODUCT-VERSION[" PAKRO_VERSION "]";

bool version_char(char c)
{
    return c > ' ' && c < 0x7f && c != ']';
}

std::optional<QString> version_in(const char *data, qsizetype size)
{
    const QByteArrayView all(data, size);
    for (qsizetype at = all.indexOf(QByteArrayView(head, head_size)); at >= 0;
         at = all.indexOf(QByteArrayView(head, head_size), at + 1)) {
        qsizetype i = at + head_size;
        const qsizetype start = i;
        while (i < size && i - start <= longest_version && version_char(data[i]))
            ++i;
        if (i > start && i < size && data[i] == ']' && i - start <= longest_version)
            return QString::fromLatin1(data + start, i - start);
    }
    return std::nullopt;
}

} // namespace

QByteArray product_version_mark(const QString &version)
{
    return QByteArray(head, head_size) + version.toLatin1() + ']';
}

std::optional<QString> product_version_of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return std::nullopt;
    if (uchar *mapped = f.map(0, f.size())) {
        auto v = version_in(reinterpret_cast<const char *>(mapped), f.size());
        f.unmap(mapped);
        return v;
    }
    const QByteArray bytes = f.readAll();
    return version_in(bytes.constData(), bytes.size());
}

QString own_product_version()
{
    return version_in(own_mark, sizeof(own_mark) - 1).value_or(QString());
}

} // namespace platform
