#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QString>
#include <functional>

namespace services {
class catables;
}

namespace reporting {

using core::Value;

// What the user's level allows in the claims window, fixed when it opens.
struct claim_access {
    bool closer = false;         // "Lezárta:" enabled
    bool approver = false;       // "Lezárást jóváhagyta:" enabled
    bool deletion = false;       // "A kijelölt reklamáció törlése" shown
    bool active_filter = false;  // "Aktívak" shown (below it the list is always the active claims)
    static claim_access for_level(int alk_jog);
};

// What the detail panels of the list page and of the edit page show of the
// list's current claim.
struct claim_view {
    QString reference_label = QStringLiteral("Fuvarlevélszám:");
    QString date;
    QString description;
    QString attached;
    QString reference;
    QString customer_name;
    QString contact_name;
    QString contact_phone;
    QString contact_email;
    bool online = false;
};

// The claims window as a whole: the local cursors it reads when it opens (the
// list `Claims`, the person lists, the type list, the code copies), the access
// rules, the list with its "Aktívak" filter, the current claim and its details,
// and deleting a claim. The edit page, the codes page and the new-claim page
// have rules of their own that reload the list through this class.
class reklamacio_rules {
public:
    explicit reklamacio_rules(services::catables &ca);
    ~reklamacio_rules();
    reklamacio_rules(const reklamacio_rules &) = delete;
    reklamacio_rules &operator=(const reklamacio_rules &) = delete;

    services::catables &ca() const { return ca_; }

    // The opening: the active claims, the person and type lists, the access of
    // the logged-in user, every claim code (cclaim_code) and the copies of the
    // lists. A failed read has shown the facade's message and leaves that list
    // empty; the window opens all the same.
    void open();
    // Closes the window's local cursors and the facade's claim cursors.
    void close();

    const claim_access &access() const { return access_; }

    // "Aktívak": ticked lists the claims without approver, cleared the approved
    // ones. Below level 5 it stays ticked.
    bool active() const { return active_; }
    void set_active(bool on);

    // Reads the view again into Claims; the first row becomes current.
    void load_claims();
    core::Cursor *claims() const;
    // A local cursor of the window by its alias (Ugyintezok, Lezarok, ...), nullptr when not open.
    core::Cursor *local(const QString &alias) const;

    // The current claim: a record of Claims, -1 when the list has none.
    int current() const { return current_; }
    Value current_claim_id() const;
    // A new current row: the claim is shown (nothing happens for the same row).
    void set_current(int recno);
    // Makes the listed claim of this key current, or none when it is not listed;
    // false then.
    bool make_current(const Value &claim_id);
    // Reads the current claim's first detail row, its type and its courier into
    // view(); tells when the claim has no detail row.
    void show_current();
    const claim_view &view() const { return view_; }

    // Deletes the current claim with its detail rows and comments (levels 5 and
    // up), reloads the list and says so; false when nothing was deleted.
    bool delete_current();

    // Told after the list was read again (the grid attaches anew) and after a
    // claim was shown (the panels and the grid's row follow).
    std::function<void()> list_reloaded;
    std::function<void()> claim_shown;

private:
    void read_lists();
    void copy_local(const QString &from, const QString &to);

    services::catables &ca_;
    claim_access access_;
    bool active_ = true;
    bool open_ = false;
    int current_ = -1;
    claim_view view_;
};

// A moment as the window shows it: yyyy.mm.dd hh:mm; empty for NULL.
QString moment_text(const Value &v);

} // namespace reporting
