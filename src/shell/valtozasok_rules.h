#pragma once

#include "core/cursor.h"
#include "services/catables.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace shell {

// "Program verziók": the releases after 2013-02-01 with their notes, and which
// workstations use which version. The release-note editors (the server table
// release_note_editor) also write the notes and mark mandatory updates.
class valtozasok_rules {
public:
    explicit valtozasok_rules(services::catables &ca);

    // Refuses below level 2 without a message; false also when the releases
    // cannot be loaded (the facade said so).
    bool open();
    bool editor() const { return editor_; }
    // cversions, oldest first: the last row is the newest release.
    core::Cursor *releases() const;

    QString description(int recno) const;
    bool critical(int recno) const;
    // Editors only; false for everyone else, and nothing reaches the cursor.
    bool set_description(int recno, const QString &text);
    bool set_critical(int recno, bool on);

    // The logins list: its first line the five column names, then one line per
    // recorded login in version order, every value as the program shows it.
    std::vector<QStringList> logins(bool only_active);
    // Deletes the recorded logins from before the start of the day 30 days ago.
    bool delete_old_logins();

    // Closes the releases, writing the editors' changes (a refusal is said).
    void close();

private:
    services::catables &ca_;
    bool editor_ = false;
    bool opened_ = false;
};

} // namespace shell
