/*
 * Holds a result set in memory with a current row, a sort order and edits waiting to be written.
 * Loaded cells go into a column store; a row gets its own vector of values once it is edited or
 * has a cell the store cannot represent, and reads prefer that vector. A load runs begin_load,
 * then the cells and end_row for each row, then finish_load. The first edit of a row snapshots its
 * loaded values for change tracking and revert. order_rows_ lists row numbers in sorted order,
 * with keys_ indexed by row number.
 */
#include "core/cursor.h"

#include "core/collation.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace core {
Value row_view::operator[](int column) const
{
    return cursor_.value(row_, column);
}

Value row_view::operator[](const QString &column) const
{
    return cursor_.value(row_, cursor_.column_index(column));
}

namespace key {

std::function<Value(const row_view &)> column(const QString &name)
{
    return [name](const row_view &r) -> Value { return r[name]; };
}

std::function<Value(const row_view &)> upper_trimmed(const QString &name)
{
    return [name](const row_view &r) -> Value {
        const Value v = r[name];
        // A null stays null, so it does not sort or match as an empty text.
        if (v.is_null())
            return v;
        return Value(v.to_text().trimmed().toUpper());
    };
}

// Builds one text key from several columns, with nothing between them. Integers are padded with
// zeros so that they sort as text in numeric order: with pad 5, 42 gives 00042 and 100 gives
// 00100. The sign stands before the padding, so -42 gives -00042, and a number longer than pad is
// not cut.
std::function<Value(const row_view &)> joined(std::vector<QString> columns, int pad)
{
    return [columns = std::move(columns), pad](const row_view &r) -> Value {
        QString out;
        for (const auto &c : columns) {
            const Value v = r[c];
            if (v.type() == Value::kind::integer) {
                const auto n = v.as_int();
                out += n < 0 ? u'-' + QString::number(-n).rightJustified(pad, u'0') : QString::number(n).rightJustified(pad, u'0');
            } else if (v.type() == Value::kind::date || v.type() == Value::kind::datetime) {
                out += v.to_text();
            } else {
                out += v.to_text();
            }
        }
        return Value(out);
    };
}

} // namespace key

Cursor::Cursor(QString alias, Schema schema) : alias_(std::move(alias)), schema_(std::move(schema))
{
    // An empty store is ready from the start, so load_row works without a begin_load before it.
    start_store(store_, 0);
}

Cursor::~Cursor() = default;

// Replaces the rows held. A row shorter than the schema is filled up with nulls, and surplus
// values are ignored.
void Cursor::load(std::vector<std::vector<Value>> rows)
{
    begin_load(static_cast<int>(rows.size()));
    for (auto &r : rows) {
        for (int c = 0; c < schema_.size(); ++c)
            put_value(c, c < static_cast<int>(r.size()) ? std::move(r[static_cast<size_t>(c)]) : Value());
        end_row();
    }
    finish_load();
}

// A row number indexes both rows_ and the store, so a row may enter the store only while the two
// have the same length. With 3 stored rows and 1 appended, the next row would be number 4 in rows_
// but 3 in the store; it therefore keeps its own vector.
void Cursor::load_row(std::vector<Value> values)
{
    // Streamed rows join the rows held; the store takes them while nothing was appended.
    if (!staging_ && static_cast<int>(rows_.size()) == store_.rows) {
        for (int c = 0; c < schema_.size(); ++c)
            put_value(c, c < static_cast<int>(values.size()) ? std::move(values[static_cast<size_t>(c)]) : Value());
        end_row();
        return;
    }
    values.resize(static_cast<size_t>(schema_.size()));
    row r;
    r.values = std::make_unique<std::vector<Value>>(std::move(values));
    r.filled = true;
    rows_.push_back(std::move(r));
}

void Cursor::start_store(column_store &s, int /*expected_rows*/) const
{
    // The blocks grow as rows come; nothing to reserve.
    s.columns.clear();
    s.columns.resize(static_cast<size_t>(schema_.size()));
    s.rows = 0;
    s.loose.clear();
    for (int c = 0; c < schema_.size(); ++c)
        s.columns[static_cast<size_t>(c)].is_text = schema_.at(c).type.is_text();
    // Columns left to the row filler take no cells at all; put_value skips them and stored reads
    // them as null.
    for (int c : unloaded_)
        if (c >= 0 && c < schema_.size())
            s.columns[static_cast<size_t>(c)].kept = false;
}

void Cursor::begin_load(int expected_rows)
{
    // Cells collect in a separate store, so the rows held now stay readable until finish_load
    // swaps it in.
    staging_ = std::make_unique<column_store>();
    staged_cells_.clear();
    start_store(*staging_, expected_rows);
}

void Cursor::abandon_load()
{
    staging_.reset();
    // Cells of a half-read row must go too, or end_row would put them into the first row of the
    // next load.
    staged_cells_.clear();
}

void Cursor::text_too_long() const
{
    throw std::length_error("column text over 4 GB in " + alias_.toStdString());
}

// Stores a value that native has accepted for this column. Only the bare number is kept and the
// schema supplies the rest on reading: a decimal 12.50 in a column of scale 2 is held as 1250, a
// date as its Julian day.
void Cursor::put_native(int column, const Value &v)
{
    const field_type &t = schema_.at(column).type;
    switch (t.kind) {
    case field_kind::I: put_int(column, v.as_int()); return;
    case field_kind::N: put_decimal(column, v.as_decimal().mantissa()); return;
    case field_kind::L: put_bool(column, v.as_bool()); return;
    case field_kind::D: put_date(column, v.as_date().toJulianDay()); return;
    case field_kind::T: put_datetime(column, v.as_datetime().toMSecsSinceEpoch()); return;
    case field_kind::V:
    case field_kind::C:
    case field_kind::M: {
        const QByteArray b = v.as_text().toUtf8();
        put_text(column, b.constData(), b.size());
        return;
    }
    }
}

namespace {
// Whether the store holds the value as it is: of the column's kind and form.
bool native(const Value &v, const field_type &t)
{
    switch (t.kind) {
    case field_kind::I: return v.type() == Value::kind::integer;
    // The scale must match because the store keeps only the mantissa: 1.5 held as 15 would read
    // back as 0.15 from a column of scale 2.
    case field_kind::N: return v.type() == Value::kind::decimal && v.as_decimal().scale() == t.scale;
    case field_kind::L: return v.type() == Value::kind::boolean;
    case field_kind::D: return v.type() == Value::kind::date && v.as_date().isValid();
    case field_kind::T:
        // stored rebuilds date-times as UTC, so one with another time spec has to stay whole in
        // the row's own values.
        return v.type() == Value::kind::datetime && v.as_datetime().isValid() && v.as_datetime().timeSpec() == Qt::UTC;
    case field_kind::V:
    case field_kind::C:
    case field_kind::M: return v.type() == Value::kind::text;
    }
    return false;
}
} // namespace

void Cursor::put_value(int column, Value v)
{
    if (!target().columns[static_cast<size_t>(column)].kept)
        return;
    if (v.is_null()) {
        put_null(column);
    } else if (native(v, schema_.at(column).type)) {
        put_native(column, v);
    } else {
        // The row keeps its values whole; its cells in the store only hold the place.
        put_null(column);
        staged_cells_.emplace_back(column, std::move(v));
    }
}

// Closes the row whose cells were just put. Every column needs its cell by now, since the store
// finds cells by row number.
void Cursor::end_row()
{
    column_store &s = target();
    const int at = s.rows++;
    if (!staged_cells_.empty()) {
        // Own values replace the store for the whole row, so the vector takes the stored cells
        // first and then the odd ones over their placeholders.
        std::vector<Value> values = stored_row(s, at);
        for (auto &[c, v] : staged_cells_)
            values[static_cast<size_t>(c)] = std::move(v);
        staged_cells_.clear();
        s.loose.emplace_back(at, std::move(values));
    }
    // During a staged load rows_ still describes the old rows; finish_load builds the new entries
    // and hands out the loose vectors.
    if (staging_)
        return;
    row r;
    if (!s.loose.empty() && s.loose.back().first == at) {
        r.values = std::make_unique<std::vector<Value>>(std::move(s.loose.back().second));
        s.loose.pop_back();
    }
    rows_.push_back(std::move(r));
}

Value Cursor::stored(const column_store &s, int row, int column) const
{
    const stored_column &col = s.columns[static_cast<size_t>(column)];
    const auto i = static_cast<size_t>(row);
    if (!col.kept || col.null.test(i))
        return Value();
    const field_type &t = schema_.at(column).type;
    switch (t.kind) {
    case field_kind::I: return Value(col.num[i]);
    case field_kind::N: return Value(Decimal(col.num[i], t.scale));
    case field_kind::L: return Value(col.num[i] != 0);
    case field_kind::D: return Value(QDate::fromJulianDay(col.num[i]));
    case field_kind::T: return Value(QDateTime::fromMSecsSinceEpoch(col.num[i], Qt::UTC));
    case field_kind::V:
    case field_kind::C:
    case field_kind::M: {
        // A text starts where the one before it ends. The texts ab, an empty one and cde give the
        // ends 2, 2 and 5, so row 1 is empty and row 2 spans bytes 2 to 5.
        const std::uint32_t from = i == 0 ? 0 : col.end[i - 1];
        const std::uint32_t to = col.end[i];
        // An empty text is a value of its own; null cells have already returned above.
        if (to == from)
            return Value(QString::fromUtf8("", 0));
        return Value(QString::fromUtf8(col.text.at(from), static_cast<qsizetype>(to - from)));
    }
    }
    return Value();
}

std::vector<Value> Cursor::stored_row(const column_store &s, int row) const
{
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(schema_.size()));
    for (int c = 0; c < schema_.size(); ++c)
        out.push_back(stored(s, row, c));
    return out;
}

// The list of unloaded columns takes effect when a store is started, so this has to be called
// before begin_load. A store already filled keeps the columns it has.
void Cursor::set_row_filler(std::vector<int> unloaded_columns, std::function<void(Cursor &, int recno)> fill)
{
    unloaded_ = std::move(unloaded_columns);
    filler_ = std::move(fill);
}

bool Cursor::column_loaded(int column) const
{
    return std::find(unloaded_.begin(), unloaded_.end(), column) == unloaded_.end();
}

bool Cursor::needs_fill(int recno) const
{
    // Rows past the store carry their own values. The row being filled is excluded so that reads
    // made by the filler itself do not start it again.
    if (!filler_ || recno >= store_.rows || filling_ == recno)
        return false;
    const row &r = rows_[static_cast<size_t>(recno)];
    return !r.filled && r.state != row_state::appended;
}

// Runs the filler at most once for a row that succeeds. If the filler throws, the row stays
// unfilled and the next read of an unloaded column tries again.
void Cursor::ensure_filled(int recno) const
{
    if (!needs_fill(recno))
        return;
    bool any_unloaded = false;
    for (const stored_column &c : store_.columns)
        any_unloaded = any_unloaded || !c.kept;
    if (!any_unloaded)
        return;
    auto *self = const_cast<Cursor *>(this);
    // Filling one row may read an unloaded column of another, so the outer row number is put back
    // afterwards instead of being reset.
    const int before = filling_;
    filling_ = recno;
    try {
        filler_(*self, recno);
    } catch (...) {
        filling_ = before;
        throw;
    }
    filling_ = before;
    self->rows_[static_cast<size_t>(recno)].filled = true;
}

// Gives the row its own vector, copied from the store; from then on reads and edits use the vector
// and the stored cells are ignored. Unloaded columns come out null here, which is why callers that
// take a snapshot run ensure_filled first.
std::vector<Value> &Cursor::materialize(int recno)
{
    row &r = rows_[static_cast<size_t>(recno)];
    if (!r.values)
        r.values = std::make_unique<std::vector<Value>>(stored_row(store_, recno));
    return *r.values;
}

// Ends a staged load, or a run of load_row calls, by sorting and moving to the first visible row.
// With no visible row the cursor is at eof.
void Cursor::finish_load()
{
    if (staging_) {
        store_ = std::move(*staging_);
        staging_.reset();
        staged_cells_.clear();
        // The entries are rebuilt from the new store, so edits still pending in the old rows do
        // not survive; write them before loading.
        rows_.clear();
        rows_.resize(static_cast<size_t>(store_.rows));
        for (auto &[at, values] : store_.loose)
            rows_[static_cast<size_t>(at)].values = std::make_unique<std::vector<Value>>(std::move(values));
        store_.loose.clear();
        store_.loose.shrink_to_fit();
    }
    order_dirty_ = true;
    current_ = -1;
    at_bof_ = false;
    rebuild_order();
    for (int r : order_rows_) {
        if (visible(r)) {
            current_ = r;
            break;
        }
    }
    notify();
}

int Cursor::compare_keys(const Value &a, const Value &b) const
{
    int c;
    if (a.type() == Value::kind::text && b.type() == Value::kind::text) {
        c = hungarian_compare(a.as_text(), b.as_text());
    } else {
        const auto o = a.compare(b);
        c = o < 0 ? -1 : o > 0 ? 1 : 0;
    }
    // The direction is applied here, so sorting, insertion and seek can all search the order as an
    // ascending one.
    return (order_ && order_->descending) ? -c : c;
}

void Cursor::rebuild_order()
{
    const int n = physical_count();
    order_rows_.resize(static_cast<size_t>(n));
    // Starting from row numbers gives the natural order when no tag is set, and lets the stable
    // sort keep equal keys in row number order.
    for (int i = 0; i < n; ++i)
        order_rows_[static_cast<size_t>(i)] = i;
    if (order_) {
        keys_.resize(static_cast<size_t>(n));
        // Keys are read through value, so a key on an unloaded column fills every stored row
        // during this loop.
        for (int i = 0; i < n; ++i)
            keys_[static_cast<size_t>(i)] = order_->key(row_view(*this, i));
        // Text keys sort by collation keys made once per row, not by a collation
        // per comparison; ties as hungarian_compare breaks them.
        std::vector<std::optional<QCollatorSortKey>> text_keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            if (keys_[static_cast<size_t>(i)].type() == Value::kind::text)
                text_keys[static_cast<size_t>(i)] = hungarian_sort_key(keys_[static_cast<size_t>(i)].as_text());
        const bool descending = order_->descending;
        std::stable_sort(order_rows_.begin(), order_rows_.end(), [&](int a, int b) {
            const auto &ta = text_keys[static_cast<size_t>(a)], &tb = text_keys[static_cast<size_t>(b)];
            // A null or any other key that is not text has no collation key, so such pairs take
            // the general comparison.
            if (!ta || !tb)
                return compare_keys(keys_[static_cast<size_t>(a)], keys_[static_cast<size_t>(b)]) < 0;
            int c = ta->compare(*tb);
            if (c == 0) {
                const QStringView x = without_trailing_blanks(keys_[static_cast<size_t>(a)].as_text());
                const QStringView y = without_trailing_blanks(keys_[static_cast<size_t>(b)].as_text());
                c = x.compare(y);
            }
            // The test is turned round instead of the finished list, so rows with equal keys keep
            // their row number order when descending too.
            return descending ? c > 0 : c < 0;
        });
    } else {
        keys_.clear();
    }
    order_dirty_ = false;
}

void Cursor::ensure_order() const
{
    if (order_dirty_)
        const_cast<Cursor *>(this)->rebuild_order();
}

// Moves one row to its new place after its values changed, without sorting everything again. It
// relies on keys_ still holding the old key. If the order is already dirty nothing is done, as the
// coming rebuild reads the new values anyway.
void Cursor::place_after_change(int recno)
{
    if (!order_ || order_dirty_)
        return;
    Value k = order_->key(row_view(*this, recno));
    auto &slot = keys_[static_cast<size_t>(recno)];
    if (compare_keys(k, slot) == 0 && k.type() == slot.type()) {
        slot = std::move(k);
        return;
    }
    // The row has to leave the list before its key changes, because the binary search below needs
    // the remaining rows to be sorted.
    const int at = position_of(recno);
    if (at < static_cast<int>(order_rows_.size()))
        order_rows_.erase(order_rows_.begin() + at);
    pos_hint_ = -1;
    // The comparison below reads the new key from this slot, so it is set before the search.
    slot = std::move(k);
    // The row goes after those with an equal key.
    auto pos = std::upper_bound(order_rows_.begin(), order_rows_.end(), recno, [this](int a, int b) {
        return compare_keys(keys_[static_cast<size_t>(a)], keys_[static_cast<size_t>(b)]) < 0;
    });
    order_rows_.insert(pos, recno);
}

void Cursor::notify()
{
    for (auto &[id, l] : listeners_)
        l();
}

// Returns the number that remove_listener takes. Numbers are not reused, so an old one cannot
// remove a newer listener.
int Cursor::add_listener(listener l)
{
    listeners_.emplace_back(next_listener_, std::move(l));
    return next_listener_++;
}

void Cursor::remove_listener(int id)
{
    std::erase_if(listeners_, [id](const auto &p) { return p.first == id; });
}

// Offers the current row to the leave hook if it has a pending change, and returns the hook's
// answer. True also covers the cases with nothing to ask: no current row, a clean row, no hook, or
// writes on hold.
bool Cursor::leave_current()
{
    if (current_ < 0 || in_hook_ || !leave_hook_ || hold_writes_)
        return true;
    if (rows_[static_cast<size_t>(current_)].state == row_state::clean)
        return true;
    // The hook may move the cursor itself; the flag keeps that from calling the hook again. It is
    // cleared on an exception too, or no later row would be offered.
    in_hook_ = true;
    bool written = true;
    try {
        written = leave_hook_(current_);
    } catch (...) {
        in_hook_ = false;
        throw;
    }
    in_hook_ = false;
    return written;
}

bool Cursor::flush_current()
{
    // Only the current row is pending unless writes are held or an earlier write failed.
    const std::vector<int> pending = pending_rows();
    // With only the current row pending this is an ordinary leave. If row 3 is pending while row 5
    // is current, or rows 3 and 7 both are, the hook gets -1 below.
    if (!hold_writes_ && (pending.empty() || (pending.size() == 1 && pending.front() == current_)))
        return leave_current();
    // Edits of several rows: the hook is asked to write them all (-1).
    if (!leave_hook_ || in_hook_ || pending.empty())
        return true;
    in_hook_ = true;
    bool written = true;
    try {
        written = leave_hook_(-1);
    } catch (...) {
        in_hook_ = false;
        throw;
    }
    in_hook_ = false;
    return written;
}

bool Cursor::eof() const
{
    // An empty cursor is at eof and not at bof, since at_bof_ becomes true only when skip runs off
    // the front.
    return current_ < 0 && !at_bof_;
}

bool Cursor::bof() const
{
    return at_bof_;
}

void Cursor::go_top()
{
    // The hook comes before the sorting, so whatever it changes in the rows is in the order when
    // the search starts.
    leave_current();
    ensure_order();
    current_ = -1;
    at_bof_ = false;
    for (int r : order_rows_)
        if (visible(r)) {
            current_ = r;
            break;
        }
}

void Cursor::go_bottom()
{
    leave_current();
    ensure_order();
    current_ = -1;
    at_bof_ = false;
    for (auto it = order_rows_.rbegin(); it != order_rows_.rend(); ++it)
        if (visible(*it)) {
            current_ = *it;
            break;
        }
}

void Cursor::skip(int n)
{
    leave_current();
    ensure_order();
    // A skip of 0 stays in place but has already offered a pending row to the hook.
    if (n == 0)
        return;
    const int size = static_cast<int>(order_rows_.size());
    int pos;
    // Off the rows, the start lies just outside the list: skip(-1) from eof lands on the last
    // visible row, skip(1) from bof on the first.
    if (current_ >= 0)
        pos = position_of(current_);
    else
        pos = at_bof_ ? -1 : size;
    const int step = n > 0 ? 1 : -1;
    int left = n > 0 ? n : -n;
    while (left > 0) {
        pos += step;
        if (pos < 0 || pos >= size)
            break;
        // Hidden rows are passed without being counted. If row 1 of 0, 1, 2 is hidden, skip(1)
        // from row 0 lands on row 2.
        if (visible(order_rows_[static_cast<size_t>(pos)]))
            --left;
    }
    // Running out of rows leaves no current row; the cursor does not stop on the last one it
    // passed.
    if (pos >= size) {
        current_ = -1;
        at_bof_ = false;
    } else if (pos < 0) {
        current_ = -1;
        at_bof_ = true;
    } else {
        current_ = order_rows_[static_cast<size_t>(pos)];
        // The next skip starts from this position without searching the list.
        pos_hint_ = pos;
        at_bof_ = false;
    }
}

int Cursor::position_of(int recno) const
{
    // The hint is checked against the row number before use, so a stale one only costs a search. A
    // row that is not listed gives the size of the list.
    if (pos_hint_ >= 0 && pos_hint_ < static_cast<int>(order_rows_.size()) && order_rows_[static_cast<size_t>(pos_hint_)] == recno)
        return pos_hint_;
    pos_hint_ = static_cast<int>(std::find(order_rows_.begin(), order_rows_.end(), recno) - order_rows_.begin());
    return pos_hint_;
}

// Fails for a row out of range or hidden, leaving the position as it was and the hook uncalled.
// Going to the row that is already current does not offer it for writing.
bool Cursor::go_to(int recno)
{
    if (recno < 0 || recno >= physical_count() || !visible(recno))
        return false;
    if (recno != current_)
        leave_current();
    current_ = recno;
    at_bof_ = false;
    return true;
}

int Cursor::recno() const
{
    return current_;
}

int Cursor::count() const
{
    // Counts by row state alone, so a row that visible rejects for another reason is still
    // included.
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const row &r) { return r.state != row_state::deleted; }));
}

int Cursor::column_index(const QString &column) const
{
    const int i = schema_.index_of(column);
    if (i < 0)
        throw std::out_of_range(("unknown column " + column + " in " + alias_).toStdString());
    return i;
}

Value Cursor::get(int column) const
{
    if (current_ < 0)
        return Value();
    return value(current_, column);
}

Value Cursor::get(const QString &column) const
{
    return get(column_index(column));
}

Value Cursor::value(int recno, int column) const
{
    // Filling comes first because it may give the row its own values, which the next step then
    // finds. Reading a column the store keeps never starts the filler.
    if (!store_.columns.empty() && !store_.columns[static_cast<size_t>(column)].kept && needs_fill(recno))
        ensure_filled(recno);
    if (const auto *own = own_values(recno))
        return (*own)[static_cast<size_t>(column)];
    return stored(store_, recno, column);
}

Value Cursor::old_value(int recno, int column) const
{
    const row &r = rows_[static_cast<size_t>(recno)];
    // The snapshot exists only while a loaded row has a pending change; otherwise the present
    // value is also the old one.
    if (r.loaded)
        return (*r.loaded)[static_cast<size_t>(column)];
    return value(recno, column);
}

void Cursor::set(int column, const Value &v)
{
    if (current_ < 0)
        throw std::logic_error("no current row in " + alias_.toStdString());
    const auto &col = schema_.at(column);
    // The value is converted before the row is touched, so an exception here leaves the row and
    // its state unchanged.
    Value conformed = conform(v, col.type, col.name);
    row &r = rows_[static_cast<size_t>(current_)];
    if (r.state == row_state::deleted)
        throw std::logic_error("row is deleted");
    if (r.state == row_state::clean) {
        // The first edit fills the unloaded columns before taking the snapshot; otherwise they
        // would be recorded as null and a revert would bring nulls back. Later edits keep that
        // first snapshot.
        ensure_filled(current_);
        r.loaded = std::make_unique<std::vector<Value>>(materialize(current_));
        r.state = row_state::modified;
    }
    (*r.values)[static_cast<size_t>(column)] = std::move(conformed);
    place_after_change(current_);
    notify();
}

void Cursor::set(const QString &column, const Value &v)
{
    set(column_index(column), v);
}

bool Cursor::is_changed(int recno, int column) const
{
    const row &r = rows_[static_cast<size_t>(recno)];
    // An appended row has no loaded values to compare with, so each cell that is not null counts
    // as changed.
    if (!r.loaded)
        return r.state == row_state::appended && !(*r.values)[static_cast<size_t>(column)].is_null();
    const Value &a = (*r.values)[static_cast<size_t>(column)];
    const Value &b = (*r.loaded)[static_cast<size_t>(column)];
    return !(a.type() == b.type() && a == b);
}

std::vector<int> Cursor::changed_columns(int recno) const
{
    std::vector<int> out;
    for (int c = 0; c < schema_.size(); ++c)
        if (is_changed(recno, c))
            out.push_back(c);
    return out;
}

std::vector<int> Cursor::pending_rows() const
{
    std::vector<int> out;
    for (int i = 0; i < physical_count(); ++i) {
        const row &r = rows_[static_cast<size_t>(i)];
        if (r.state == row_state::clean)
            continue;
        // A discarded row is a deleted one with nothing left to send, either because it was never
        // stored or because its deletion was accepted.
        if (r.discarded)
            continue;
        out.push_back(i);
    }
    return out;
}

bool Cursor::has_pending() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const row &r) { return r.state != row_state::clean && !r.discarded; });
}

void Cursor::append_blank()
{
    append(std::vector<Value>(static_cast<size_t>(schema_.size())));
}

void Cursor::append(const std::vector<Value> &values)
{
    if (static_cast<int>(values.size()) != schema_.size())
        throw std::invalid_argument("append: wrong number of values");
    std::vector<Value> conformed;
    conformed.reserve(values.size());
    // All values are converted before the hook runs or a row is added, so a bad value leaves the
    // cursor as it was.
    for (int c = 0; c < schema_.size(); ++c)
        conformed.push_back(conform(values[static_cast<size_t>(c)], schema_.at(c).type, schema_.at(c).name));
    leave_current();
    row added;
    added.values = std::make_unique<std::vector<Value>>(std::move(conformed));
    added.state = row_state::appended;
    added.filled = true;
    rows_.push_back(std::move(added));
    const int recno = physical_count() - 1;
    if (order_ && !order_dirty_) {
        // place_after_change moves a row from an existing place and compares with an existing key,
        // so the new row first gets the last place and a null key.
        keys_.resize(rows_.size());
        order_rows_.push_back(recno);
        keys_[static_cast<size_t>(recno)] = Value();
        place_after_change(recno);
    } else {
        order_rows_.push_back(recno);
    }
    current_ = recno;
    at_bof_ = false;
    notify();
}

// Marks the row and keeps its entry, so other row numbers stay valid. It also remains current, and
// skip(1) goes on from its place in the order.
void Cursor::delete_current()
{
    if (current_ < 0)
        return;
    row &r = rows_[static_cast<size_t>(current_)];
    if (r.state == row_state::deleted)
        return;
    if (r.state == row_state::appended) {
        // Never stored: it simply goes, and no save sends anything for it.
        r.state = row_state::deleted;
        r.discarded = true;
    } else {
        // A row edited before keeps its earlier snapshot, so reverting the deletion undoes those
        // edits as well.
        if (!r.loaded) {
            ensure_filled(current_);
            r.loaded = std::make_unique<std::vector<Value>>(materialize(current_));
        }
        r.state = row_state::deleted;
    }
    notify();
}

// Records that a pending change has been written: the present values become the loaded ones, and
// old_value returns them from now on. Listeners are not told.
void Cursor::accept(int recno)
{
    row &r = rows_[static_cast<size_t>(recno)];
    if (r.state == row_state::deleted) {
        // Stays hidden; nothing left to send.
        r.discarded = true;
        r.loaded.reset();
        return;
    }
    r.loaded.reset();
    r.state = row_state::clean;
}

// Puts in a value that counts as loaded, not as an edit. It goes into the present values and the
// snapshot alike, so is_changed finds no difference and the row's state stays the same. The value
// is stored without conversion to the column's type.
void Cursor::set_loaded_value(int recno, int column, const Value &v)
{
    row &r = rows_[static_cast<size_t>(recno)];
    materialize(recno)[static_cast<size_t>(column)] = v;
    if (r.loaded)
        (*r.loaded)[static_cast<size_t>(column)] = v;
    // The row filler's values were read for the keys already; nothing moves.
    if (filling_ == recno)
        return;
    place_after_change(recno);
    notify();
}

void Cursor::revert(int recno)
{
    row &r = rows_[static_cast<size_t>(recno)];
    switch (r.state) {
    case row_state::clean:
        return;
    case row_state::appended:
        // A row never stored has nothing to go back to, so it ends as a discarded deletion. Its
        // entry stays in rows_, which keeps the other row numbers valid.
        r.state = row_state::deleted;
        r.discarded = true;
        if (current_ == recno)
            current_ = -1;
        break;
    case row_state::modified:
    case row_state::deleted:
        if (r.discarded)
            return;
        // The snapshot moves back into the present values, which undoes a deletion and any edits
        // before it in one step.
        if (r.loaded) {
            materialize(recno) = std::move(*r.loaded);
            r.loaded.reset();
            r.state = row_state::clean;
        }
        break;
    }
    if (r.state == row_state::clean)
        place_after_change(recno);
    notify();
}

void Cursor::revert_all()
{
    // Reverting never removes entries, so the row numbers hold for the whole loop. Listeners are
    // called once for each row that was reverted, not once at the end.
    for (int i = 0; i < physical_count(); ++i)
        revert(i);
}

// Remembers a row's pending state and snapshot so that restore can bring them back after an
// accept. The present values are not part of the mark. The snapshot is copied, as accept drops the
// row's own.
Cursor::pending_mark Cursor::mark(int recno) const
{
    const row &r = rows_[static_cast<size_t>(recno)];
    pending_mark m;
    m.state = r.state;
    if (r.loaded)
        m.loaded = std::make_shared<const std::vector<Value>>(*r.loaded);
    return m;
}

// Makes a change pending again after accept had settled it. The row keeps its present values and
// only the state and snapshot come from the mark, so edits made since then are sent along with the
// earlier ones.
void Cursor::restore(int recno, const pending_mark &m)
{
    row &r = rows_[static_cast<size_t>(recno)];
    if (m.state != row_state::clean)
        materialize(recno);
    // A deletion made after the mark is kept. A marked edit then becomes a pending deletion with
    // the older snapshot, while a marked append becomes a discarded row.
    const bool deleted_since = r.state == row_state::deleted && m.state != row_state::deleted;
    auto loaded_of_mark = [&] { r.loaded = m.loaded ? std::make_unique<std::vector<Value>>(*m.loaded) : nullptr; };
    switch (m.state) {
    // Nothing was pending at the mark, so the row stays as it is, including any edit made since.
    case row_state::clean:
        return;
    case row_state::appended:
        r.loaded.reset();
        // Deleted again before the server lost it: it never existed anywhere.
        r.discarded = deleted_since;
        r.state = deleted_since ? row_state::deleted : row_state::appended;
        break;
    case row_state::modified:
        loaded_of_mark();
        r.discarded = false;
        r.state = deleted_since ? row_state::deleted : row_state::modified;
        break;
    case row_state::deleted:
        loaded_of_mark();
        r.discarded = false;
        r.state = row_state::deleted;
        break;
    }
    if (visible(recno))
        place_after_change(recno);
    notify();
}

void Cursor::add_tag(index_tag tag)
{
    for (auto &t : tags_)
        if (t.name.compare(tag.name, Qt::CaseInsensitive) == 0) {
            // Overwriting in place leaves the address of the tag unchanged. If it is the current
            // order its key may now differ, so the keys are computed again at the next use.
            t = std::move(tag);
            if (order_tag_.compare(t.name, Qt::CaseInsensitive) == 0) {
                order_ = &t;
                order_dirty_ = true;
            }
            return;
        }
    // tags_ may reallocate: keep the current order pointing at its tag.
    const QString current = order_ ? order_->name : QString();
    tags_.push_back(std::move(tag));
    order_ = nullptr;
    for (auto &t : tags_)
        if (!current.isEmpty() && t.name.compare(current, Qt::CaseInsensitive) == 0)
            order_ = &t;
}

bool Cursor::has_tag(const QString &name) const
{
    return std::any_of(tags_.begin(), tags_.end(), [&](const index_tag &t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
}

std::vector<QString> Cursor::tag_names() const
{
    std::vector<QString> out;
    for (const auto &t : tags_)
        out.push_back(t.name);
    return out;
}

void Cursor::drop_tags()
{
    tags_.clear();
    // The order points into tags_ and must not outlive its contents.
    order_ = nullptr;
    order_tag_.clear();
    order_dirty_ = true;
    notify();
}

// Switches the order and sorts at once. The current row stays the same; only its neighbours
// change. An unknown tag throws before anything is altered, so the earlier order remains.
void Cursor::set_order(const QString &tag)
{
    if (tag.isEmpty()) {
        order_ = nullptr;
        order_tag_.clear();
    } else {
        auto it = std::find_if(tags_.begin(), tags_.end(), [&](const index_tag &t) { return t.name.compare(tag, Qt::CaseInsensitive) == 0; });
        if (it == tags_.end())
            throw std::invalid_argument(("unknown tag " + tag + " in " + alias_).toStdString());
        order_ = &*it;
        order_tag_ = it->name;
    }
    order_dirty_ = true;
    ensure_order();
    notify();
}

// Moves to the first visible row whose key equals k, and to eof when there is none. An order is
// required because keys_ is empty without one. Text keys match without regard to trailing blanks
// but with regard to letter case.
bool Cursor::seek(const Value &k)
{
    if (!order_)
        throw std::logic_error("seek without an order in " + alias_.toStdString());
    leave_current();
    ensure_order();
    auto it = std::lower_bound(order_rows_.begin(), order_rows_.end(), k, [this](int a, const Value &key) {
        return compare_keys(keys_[static_cast<size_t>(a)], key) < 0;
    });
    // Hidden rows may share the key, so the search walks on through the equal ones. With the keys
    // A, B, B, C and the first B hidden, seeking B lands on the second.
    for (; it != order_rows_.end(); ++it) {
        if (compare_keys(keys_[static_cast<size_t>(*it)], k) != 0)
            break;
        if (visible(*it)) {
            current_ = *it;
            at_bof_ = false;
            return true;
        }
    }
    current_ = -1;
    at_bof_ = false;
    return false;
}

// Returns a copy of the row numbers in sorted order, without moving the cursor or calling the
// leave hook.
std::vector<int> Cursor::visible_rows() const
{
    ensure_order();
    std::vector<int> out;
    out.reserve(order_rows_.size());
    for (int r : order_rows_)
        if (visible(r))
            out.push_back(r);
    return out;
}

} // namespace core
