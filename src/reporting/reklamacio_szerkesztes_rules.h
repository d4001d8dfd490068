#pragma once

#include "reporting/reklamacio_rules.h"

#include <optional>

namespace reporting {

// The three people of a claim, each with the moment of its choice.
enum class claim_person { handler, closer, approver };

// The page "Szerkesztés": the claim that was current when the list page was
// left (cclaim, one row) with its detail rows (cclaim_detail) and its comments
// (History). The people, the code and the attached file are edited in the
// cursors and reach the server with save(); edits that were not saved are
// dropped when another claim is loaded or the window closes.
class reklamacio_szerkesztes_rules {
public:
    explicit reklamacio_szerkesztes_rules(reklamacio_rules &window);

    // Leaving the list page: the claim of this key for the other pages, and its
    // comments; a null key leaves nothing loaded.
    void load(const Value &claim_id);
    bool loaded() const;
    const Value &claim_id() const { return claim_id_; }

    // Showing the page: the detail rows are read again (the first one is the
    // page's), the comments too when the page was left since.
    void show_page();
    // Leaving it: the detail rows and the comments are closed.
    void leave_page();

    // The loaded claim's values for the page's lists and labels.
    Value person(claim_person p) const;
    QString stamp_text(claim_person p) const;
    Value code() const;
    QString attached() const;
    // Whether the user may choose this person (the handler always).
    bool may_choose(claim_person p) const;

    // A choice of the user: the person and the present moment as its stamp;
    // false when nothing is loaded, the list is not open to the user or no
    // person is given (a person can be replaced, not removed).
    bool choose_person(claim_person p, const Value &user_id);
    bool choose_code(const Value &claim_code_id);
    // "...": the chosen path into the page's detail row (only the path is
    // kept); false, after a message, when the claim has no detail row.
    bool set_attached(const QString &path);

    // "Mentés": the claim, then its detail row, in one unit of work; the list
    // is read again and the page shown again; true when both were stored.
    bool save();

    void load_history();
    core::Cursor *history() const;
    // "+": the trimmed comment; false when it is empty, nothing is loaded or
    // the insert failed (the facade has told why).
    bool add_comment(const QString &text);

    // Told after History was read again (the grid attaches anew).
    std::function<void()> history_loaded;

private:
    core::Cursor *claim() const;
    core::Cursor *detail() const;
    void drop_edits();
    void read_details();

    reklamacio_rules &window_;
    services::catables &ca_;
    Value claim_id_;
    Value detail_id_;                     // the page's detail row, null when the claim has none
    std::optional<QString> pending_file_; // a chosen path not saved yet, kept over a re-read
};

} // namespace reporting
