#pragma once

#include <QString>

namespace platform {

// A file that a library writes by name: it is written beside its target under
// a temporary name and moved over the target only by commit(), so that a
// failed write leaves an earlier file whole. Without commit() the temporary
// file is removed.
class file_replacement {
public:
    explicit file_replacement(const QString &target);
    ~file_replacement();
    file_replacement(const file_replacement &) = delete;
    file_replacement &operator=(const file_replacement &) = delete;

    // False when no temporary file could be made in the target's folder.
    bool ok() const { return !temporary_.isEmpty(); }
    const QString &temporary_path() const { return temporary_; }
    bool commit();
    // Hungarian, after a failed start or commit.
    const QString &error() const { return error_; }

private:
    QString target_;
    QString temporary_;
    QString error_;
    bool committed_ = false;
};

} // namespace platform
