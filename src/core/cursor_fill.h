#pragma once

#include "core/cell_sink.h"
#include "core/cursor.h"

#include <vector>

namespace core {

// A value already of the column's kind stays as it came (an integer beyond 32
// bits, a decimal of the column's scale with more integer digits); anything
// else goes through conform().
Value fit_to_column(Value &&v, const field_type &t, const QString &name);

// Loads a server's result into a cursor's column store cell by cell, bringing
// each cell into its column's type as the loaders always did:
// - fit: a value already of the column's kind stays as it came (an integer
//   beyond 32 bits, a decimal of the column's scale with more integer digits);
//   anything else goes through conform();
// - conformed: every value goes through conform().
// Result columns map to the cursor's by position (extra ones are ignored) or
// by name; a cursor column the result lacks is null. The cursor's rows change
// only at finish(); a fill that is dropped before leaves them as they were.
class cursor_fill : public cell_sink {
public:
    enum class columns_by { position, name };
    enum class check { fit, conformed };

    cursor_fill(Cursor &c, columns_by by, check how = check::fit, int expected_rows = 0);
    ~cursor_fill() override;
    cursor_fill(const cursor_fill &) = delete;
    cursor_fill &operator=(const cursor_fill &) = delete;

    // Puts the rows in place of the cursor's (Cursor::finish_load).
    void finish();
    // Whether the result's columns came (a backend that found no statement gives none).
    bool started() const { return started_; }

    void columns(const std::vector<QString> &names) override;
    void null(int column) override;
    void integer(int column, std::int64_t v) override;
    void boolean(int column, bool v) override;
    void decimal(int column, const Decimal &v) override;
    void text(int column, const char *utf8, qsizetype bytes) override;
    void date(int column, QDate v) override;
    void date_days(int column, std::int64_t julian_day) override;
    void datetime_ms(int column, std::int64_t utc_ms) override;
    void value(int column, Value &&v) override;
    void end_row() override;

private:
    // The cursor's column for a result column, -1 when it has none.
    int target(int column) const
    {
        return column >= 0 && column < static_cast<int>(to_cursor_.size()) ? to_cursor_[static_cast<size_t>(column)] : -1;
    }
    void slow(int c, Value &&v);

    Cursor &cursor_;
    columns_by by_;
    check how_;
    bool started_ = false;
    bool finished_ = false;
    std::vector<int> to_cursor_;
    std::vector<int> missing_;   // cursor columns no result column gives
};

} // namespace core
