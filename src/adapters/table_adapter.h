#pragma once

#include "adapters/table_def.h"
#include "core/data_session.h"
#include "db/connection.h"
#include "db/filter.h"

#include <QString>
#include <functional>

namespace adapters {

// The columns a list screen loads for every row: those its grid shows and its
// rules read for each row. Empty: every column of the definition.
using list_columns = std::vector<QString>;

// Binds one server table, view or list to a local cursor "c" + name: loads the
// rows that a filter selects, and writes the cursor's edits back by the
// definition's match rule. Construction loads at once and throws db::error when
// the load fails (no cursor is left under the alias). Releasing the adapter
// closes its cursor unless it was detached.
class table_adapter {
public:
    // A table or view: the filter with its bound values and a row limit ("TOP n"
    // in either case of letters, or empty). Anything else is refused with
    // db::error(kind::refused) before any SQL is sent.
    // `narrow` (a list with rows_by_key_from, or a table of one key column)
    // loads just those columns and the key; the others of a row are read by
    // key when one of them is first read or the row is changed.
    table_adapter(db::Connection &c, core::DataSession &s, const table_def &def, db::filter where = {},
                  const QString &row_limit = {}, const QString &alias = {}, const list_columns &narrow = {});
    // A list procedure: `params` gives the positional parameters at every load and
    // refresh (values that may change between calls, such as the user's depot group).
    // `alias` names the cursor where it is not "c" + the short name (lists that share one cursor).
    // A narrow list procedure gets the column names as one more parameter, a
    // text "a, b, c" after its own.
    table_adapter(db::Connection &c, core::DataSession &s, const table_def &def,
                  std::function<std::vector<core::Value>()> params, const QString &alias = {},
                  const list_columns &narrow = {});
    ~table_adapter();
    table_adapter(const table_adapter &) = delete;
    table_adapter &operator=(const table_adapter &) = delete;

    const table_def &def() const { return def_; }
    const QString &alias() const { return alias_; }
    // Throws std::logic_error once the cursor is closed.
    core::Cursor &cursor();
    bool has_cursor() const { return cursor_ != nullptr; }

    // Runs the same statement again and replaces the rows (pending edits go).
    void refresh();
    // Writes all changed rows, or only the current one, in one transaction. An
    // unforced save fails when a row is not found by the match rule; a forced save
    // finds rows by their key alone. On failure nothing of this save stays on the
    // server, the cursor keeps its edits, and last_error() holds the server's message.
    // Inside a unit of work (a transaction already open on the connection) the rows
    // count as saved only when the unit commits: a rollback makes them pending
    // again and takes back the keys the server gave them.
    bool save(bool all_rows = true, bool forced = false);
    // An unforced save that finds each row by its key and the loaded values of
    // the columns it changes, whatever the definition's rule: a column that
    // another workstation changed since the load refuses the save, unless the
    // server holds the value being written already. Failure as for save().
    bool save_compared(bool all_rows = true);
    const QString &last_error() const { return last_error_; }
    // What kind of failure the last failed save met (general for a value the column refused).
    db::error::kind last_error_kind() const { return last_error_kind_; }
    void revert(bool all_rows = true);
    // The cursor outlives the adapter.
    void detach();

    // Told when the automatic write of a changed row (on leaving it or closing the
    // cursor) fails, with the server table and the server's message. The row keeps
    // its edits, and a close leaves the cursor open, so that a later save can
    // store them; only the adapter's own release closes it all the same. A later
    // attempt that the server refuses in the same words, over the same edits,
    // is not told again.
    std::function<void(const QString &table, const QString &message)> write_failed;

    // The statement a load sends, after the dialect's rewriting.
    const QString &statement() const { return statement_; }
    const std::vector<core::Value> &statement_params() const { return where_.params(); }
    // The columns a narrow load fills; empty for a full load.
    const list_columns &narrow_columns() const { return narrow_; }

    // "SELECT " [limit " "] select_text [" " filter]: exact blanks, before the dialect.
    static QString compose(const QString &select_text, const QString &filter, const QString &row_limit);

private:
    enum class write_mode { by_definition, forced, compared };
    bool save_rows(bool all_rows, write_mode mode);
    void load();
    void set_narrow(const list_columns &columns);
    void fill_by_key(core::Cursor &c, int recno);
    void write_row(int recno, write_mode mode);
    bool on_leave(int recno);
    // The refusal and the edits it refused, to tell each failure once.
    QString failure_of(bool all_rows) const;
    void unit_ended(bool committed);
    void forget_unit();

    // A row that a save inside a unit of work wrote, as it was before.
    struct unit_mark {
        int recno;
        core::Cursor::pending_mark mark;
        bool key_given;  // the server gave its key on insert
    };

    db::Connection &conn_;
    core::DataSession &session_;
    const table_def &def_;
    db::filter where_;
    QString row_limit_;
    std::function<std::vector<core::Value>()> proc_params_;
    QString statement_;
    QString alias_;
    core::Cursor *cursor_ = nullptr;
    bool detached_ = false;
    int close_hook_ = 0;
    QString last_error_;
    db::error::kind last_error_kind_ = db::error::kind::general;
    std::vector<std::pair<int, core::Value>> pending_ids_;  // identities of this save's inserts, applied after commit
    std::vector<unit_mark> unit_marks_;  // what the open unit of work must give back if it rolls back
    int unit_listener_ = 0;
    bool releasing_ = false;
    QString told_failure_;
    // A narrow load: its columns, the others and the statement that reads them by key.
    list_columns narrow_;
    std::vector<int> left_out_;
    int row_key_ = -1;
    QString row_statement_;
};

} // namespace adapters
