#pragma once

#include "core/cursor_store.h"
#include "core/schema.h"
#include "core/value.h"

#include <QString>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace core {

class Cursor;

// A row as an index key function sees it.
class row_view {
public:
    row_view(const Cursor &c, int row) : cursor_(c), row_(row) {}
    Value operator[](int column) const;
    Value operator[](const QString &column) const;
    int row() const { return row_; }

private:
    const Cursor &cursor_;
    int row_;
};

// An index tag: a name and a key computed from a row (one column, a trimmed or
// upper-cased text, several columns joined, zero-padded numbers ...).
struct index_tag {
    QString name;
    std::function<Value(const row_view &)> key;
    bool descending = false;
};

// Ready-made key functions for the usual tag expressions.
namespace key {
std::function<Value(const row_view &)> column(const QString &name);
std::function<Value(const row_view &)> upper_trimmed(const QString &name);
// Texts of the columns joined; integers zero-padded to `pad` digits so that they sort as numbers.
std::function<Value(const row_view &)> joined(std::vector<QString> columns, int pad = 10);
} // namespace key

// Rows of one schema with a record pointer, index tags, append and delete, and
// per-row buffering that keeps the values as they were loaded until a save
// accepts them. Deleted rows stay (a save must delete them on the server) but
// navigation, counts and the grid model never show them.
class Cursor {
public:
    enum class row_state { clean, modified, appended, deleted };

    Cursor(QString alias, Schema schema);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    const QString &alias() const { return alias_; }
    const Schema &schema() const { return schema_; }

    // Loading: replaces every row with fresh clean rows; no hook runs. Values
    // must already be of the schema's types (the loader conforms them).
    void load(std::vector<std::vector<Value>> rows);
    // Appends one clean, loaded row; for loaders that stream.
    void load_row(std::vector<Value> values);
    void finish_load();

    // Loading cell by cell into the column store (cursor_fill drives it from a
    // server's result). begin_load starts a fresh set of rows aside; each row
    // then gives every column once, by one of the put_ calls, and ends with
    // end_row; finish_load puts the new rows in place of the old ones. Until
    // then the cursor keeps what it held, so a load that fails half-way (the
    // next begin_load or abandon_load drops it) leaves no half of it behind.
    void begin_load(int expected_rows = 0);
    // The put_ calls are inline: a load makes one per cell.
    void put_null(int column)
    {
        column_store &s = target();
        stored_column &col = s.columns[static_cast<size_t>(column)];
        if (!col.kept)
            return;
        col.null.set(static_cast<size_t>(s.rows));
        if (col.is_text)
            col.end.push_back(col.end.empty() ? 0 : col.end.back());
        else
            col.num.push_back(0);
    }
    void put_int(int column, std::int64_t v)
    {
        stored_column &col = target().columns[static_cast<size_t>(column)];
        if (col.kept)
            col.num.push_back(v);
    }
    void put_bool(int column, bool v) { put_int(column, v ? 1 : 0); }
    // A decimal at the column's scale, as its mantissa.
    void put_decimal(int column, std::int64_t mantissa) { put_int(column, mantissa); }
    // A date as its Julian day.
    void put_date(int column, std::int64_t julian_day) { put_int(column, julian_day); }
    // A date-time as UTC milliseconds since 1970.
    void put_datetime(int column, std::int64_t utc_ms) { put_int(column, utc_ms); }
    // UTF-8 text, then `pad` blanks (a C(n) column's padding).
    void put_text(int column, const char *utf8, qsizetype bytes, int pad = 0)
    {
        stored_column &col = target().columns[static_cast<size_t>(column)];
        if (!col.kept)
            return;
        col.text.append(utf8, static_cast<size_t>(bytes), static_cast<size_t>(std::max(pad, 0)));
        if (col.text.size() > std::numeric_limits<std::uint32_t>::max())
            text_too_long();
        col.end.push_back(static_cast<std::uint32_t>(col.text.size()));
    }
    // Any value of the column's type.
    void put_value(int column, Value v);
    void end_row();
    void abandon_load();

    // Columns that the loads leave out: for rows loaded from now on, the
    // columns named hold nothing until `fill` has run for the row. The cursor
    // calls `fill` once per loaded row (again after the next load), before
    // get(), value(), old_value() or a row_view of such a column returns and
    // before the row's values are kept for an edit or a delete; `fill` puts
    // the row's values with set_loaded_value (which neither reorders nor tells
    // the listeners while it runs). Appended rows are never filled. Without a
    // fill function the columns read null. An empty list loads every column again.
    void set_row_filler(std::vector<int> unloaded_columns, std::function<void(Cursor &, int recno)> fill);
    // Whether the loads hold the column for every row (not left to the row filler).
    bool column_loaded(int column) const;

    // Navigation over the visible rows in the current order.
    bool eof() const;
    bool bof() const;
    void go_top();
    void go_bottom();
    // Moves by n visible rows; stops at eof or bof.
    void skip(int n = 1);
    // Moves to a physical row number (recno); false when the row is gone.
    bool go_to(int recno);
    // Physical number of the current row, -1 at eof or bof.
    int recno() const;
    // Visible rows.
    int count() const;
    // Rows held, deleted ones included (recno ranges over them).
    int physical_count() const { return static_cast<int>(rows_.size()); }

    // Fields of the current row. get() at eof returns null.
    Value get(int column) const;
    Value get(const QString &column) const;
    // Brings the value into the column's type (value_error when it does not fit)
    // and marks the row changed, keeping its loaded values.
    void set(int column, const Value &v);
    void set(const QString &column, const Value &v);
    int column_index(const QString &column) const;  // throws for an unknown column

    // Fields of any row, by physical number.
    Value value(int recno, int column) const;
    Value old_value(int recno, int column) const;
    row_state state(int recno) const { return rows_[static_cast<size_t>(recno)].state; }
    bool is_changed(int recno, int column) const;
    std::vector<int> changed_columns(int recno) const;
    // Rows that a save must write, in physical order.
    std::vector<int> pending_rows() const;
    bool has_pending() const;

    void append_blank();
    void append(const std::vector<Value> &values);
    void delete_current();

    // After a save wrote a row: its current values become its loaded values;
    // an appended row that was deleted again, and a deleted row, are dropped
    // from the pending set.
    void accept(int recno);
    // Puts a value the server gave (a new identity) into a row as if it had been loaded.
    void set_loaded_value(int recno, int column, const Value &v);
    // Gives back the loaded values (an appended row disappears, a deleted one returns).
    void revert(int recno);
    void revert_all();

    // A row's pending state as a save found it, kept so that the row can be made
    // pending again when the server drops what the save wrote (a unit of work that
    // rolls back).
    struct pending_mark {
        row_state state = row_state::clean;
        std::shared_ptr<const std::vector<Value>> loaded;  // the values the server held; none for an appended row
    };
    pending_mark mark(int recno) const;
    // The row is pending again as marked, with the values it holds now (edits made
    // after the save stay); a row deleted since stays deleted.
    void restore(int recno, const pending_mark &m);

    // Index tags. Adding a tag does not change the order.
    void add_tag(index_tag tag);
    bool has_tag(const QString &name) const;
    std::vector<QString> tag_names() const;
    void drop_tags();
    // Empty name: physical order. Keeps the pointer on the same row.
    void set_order(const QString &tag);
    const QString &order() const { return order_tag_; }
    // Exact lookup on the current order's key; on failure the pointer goes to eof
    // (no nearest row). Texts compare exactly with trailing blanks ignored.
    bool seek(const Value &key);

    // Called before the pointer leaves a changed row and when the cursor closes;
    // the adapter writes the row there (recno -1: every pending row, when writes are held).
    // The hook returns false when the write failed and the row keeps its edits: the
    // pointer still moves, but a close leaves the cursor open (DataSession::close).
    void set_leave_hook(std::function<bool(int recno)> hook) { leave_hook_ = std::move(hook); }
    // While held, leaving a changed row keeps its edits for an explicit save of
    // all rows instead of writing it (a batch of edits saved in one transaction).
    void hold_writes(bool hold) { hold_writes_ = hold; }
    bool writes_held() const { return hold_writes_; }
    // Runs the leave hook for the current row if it has pending changes, or for
    // every pending row (-1) when writes are held or an earlier write left other
    // rows pending; false when the hook could not write them.
    bool flush_current();
    // Called once when the session closes the cursor, after the last flush.
    int add_close_hook(std::function<void()> hook)
    {
        close_hooks_.emplace_back(next_listener_, std::move(hook));
        return next_listener_++;
    }
    void remove_close_hook(int id)
    {
        std::erase_if(close_hooks_, [id](const auto &p) { return p.first == id; });
    }
    void closing()
    {
        auto hooks = std::move(close_hooks_);
        close_hooks_.clear();
        for (auto &h : hooks)
            h.second();
    }

    // Observers of the grid model: called after any change of rows or order.
    using listener = std::function<void()>;
    int add_listener(listener l);
    void remove_listener(int id);

    // Visible rows in the current order, as physical numbers.
    std::vector<int> visible_rows() const;

private:
    struct row {
        // The row's values; none while the row is clean and read from the column store.
        std::unique_ptr<std::vector<Value>> values;
        std::unique_ptr<std::vector<Value>> loaded;  // held once the row changes
        row_state state = row_state::clean;
        bool discarded = false;  // deleted and never to be sent: appended and dropped, or already written
        bool filled = false;     // the row filler has run for it
    };
    // Loaded rows per column in native form: integers, decimal mantissas at
    // the column's scale, Julian days, UTC milliseconds and flags in `num`;
    // texts as UTF-8 in one buffer with each row's end offset. Row i of the
    // store is physical row i.
    struct stored_column {
        bool kept = true;                  // false: left to the row filler
        bool is_text = false;
        cursor_store::blocks<std::int64_t> num;
        cursor_store::text_blocks text;
        cursor_store::blocks<std::uint32_t> end;
        cursor_store::null_bits null;
    };
    struct column_store {
        std::vector<stored_column> columns;
        int rows = 0;
        // Rows with a value the store cannot hold natively (not of the column's
        // type): their values whole, by store row.
        std::vector<std::pair<int, std::vector<Value>>> loose;
    };
    void start_store(column_store &s, int expected_rows) const;
    // Where put_ calls go: the load under way, else (load_row) the rows held.
    column_store &target() { return staging_ ? *staging_ : store_; }
    Value stored(const column_store &s, int row, int column) const;
    std::vector<Value> stored_row(const column_store &s, int row) const;
    void put_native(int column, const Value &v);
    [[noreturn]] void text_too_long() const;
    // The row's own values, made from the store when it has none yet.
    std::vector<Value> &materialize(int recno);
    // Runs the row filler when the row still needs it.
    void ensure_filled(int recno) const;
    bool needs_fill(int recno) const;
    const std::vector<Value> *own_values(int recno) const { return rows_[static_cast<size_t>(recno)].values.get(); }
    int position_of(int recno) const;
    bool leave_current();
    void rebuild_order();
    void ensure_order() const;
    int compare_keys(const Value &a, const Value &b) const;
    void notify();
    void place_after_change(int recno);
    bool visible(int recno) const { return rows_[static_cast<size_t>(recno)].state != row_state::deleted; }

    QString alias_;
    Schema schema_;
    std::vector<row> rows_;
    column_store store_;
    std::unique_ptr<column_store> staging_;   // a load under way
    std::vector<std::pair<int, Value>> staged_cells_;  // this row's values that the store cannot hold
    std::vector<int> unloaded_;
    std::function<void(Cursor &, int)> filler_;
    mutable int filling_ = -1;   // the row the filler runs for
    std::vector<index_tag> tags_;
    QString order_tag_;
    const index_tag *order_ = nullptr;
    mutable std::vector<int> order_rows_;   // physical rows in order (deleted included)
    mutable std::vector<Value> keys_;       // key per physical row for the current order
    mutable bool order_dirty_ = false;
    int current_ = -1;      // physical row, -1 when not on a row
    mutable int pos_hint_ = -1;  // where current_ stood in order_rows_ last time
    bool at_bof_ = false;
    std::function<bool(int)> leave_hook_;
    std::vector<std::pair<int, std::function<void()>>> close_hooks_;
    std::vector<std::pair<int, listener>> listeners_;
    int next_listener_ = 1;
    bool in_hook_ = false;
    bool hold_writes_ = false;
};

} // namespace core
