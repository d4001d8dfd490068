#pragma once

// Shared by the fuzz targets: the input as text or bytes, a split of one input
// into two files, and a scratch folder that every run empties.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The first two bytes give the length of the first part (little endian); the
// rest is the second part. Seeds are made the same way (see make_seeds.py).
inline std::pair<QByteArray, QByteArray> two_parts(const uint8_t *data, size_t size)
{
    if (size < 2)
        return {};
    const size_t first = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    return {QByteArray(reinterpret_cast<const char *>(data) + 2, static_cast<qsizetype>(first)),
            QByteArray(reinterpret_cast<const char *>(data) + 2 + first, static_cast<qsizetype>(size - 2 - first))};
}

// One folder for the whole run, emptied before each input.
inline QDir scratch()
{
    static QTemporaryDir dir;
    QDir d(dir.path());
    d.removeRecursively();
    d.mkpath(QStringLiteral("."));
    return d;
}

inline QString write_file(const QDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

} // namespace fuzz
