#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The product version of a program file. The build writes a mark into the
// program's bytes, and the self-update reads it from there without running the
// file; a file without the mark (a library, a picture, a text) has no version.

// The bytes of the mark for a version: what a build embeds and what a test
// writes into a stand-in program.
QByteArray product_version_mark(const QString &version);

// The version of the first mark in the file; nullopt when the file cannot be
// read or carries no mark.
std::optional<QString> product_version_of(const QString &path);

// The version this program's own mark carries.
QString own_product_version();

} // namespace platform
