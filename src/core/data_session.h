#pragma once

#include "core/cursor.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace core {

// The open cursors of the program by alias (compared without regard to case),
// at most one per alias, and the selected one.
class DataSession {
public:
    DataSession() = default;
    DataSession(const DataSession &) = delete;
    DataSession &operator=(const DataSession &) = delete;

    // Throws std::logic_error when the alias is taken: a name has one cursor at a time.
    Cursor &create(const QString &alias, Schema schema);
    Cursor *find(const QString &alias) const;
    bool used(const QString &alias) const { return find(alias) != nullptr; }
    // What a close does when the leave hook could not write the current row.
    enum class unwritten {
        keep_open,  // the cursor stays with its edits (and its selection) for a retry; close() is false
        drop,       // the cursor goes all the same: its owner is going away
    };
    // Writes the current row through its leave hook, then drops the cursor.
    // Closing an alias that is not open does nothing, keeps the selection and is true.
    bool close(const QString &alias, unwritten if_unwritten = unwritten::keep_open);
    // Closes every cursor, also those whose last row cannot be written.
    void close_all();

    // Selecting an alias that is not open is refused (returns false).
    bool select(const QString &alias);
    Cursor *selected() const;
    std::vector<QString> aliases() const;

private:
    std::map<QString, std::unique_ptr<Cursor>> cursors_;  // by lower-case alias
    QString selected_;
};

} // namespace core
