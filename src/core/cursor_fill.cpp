/*
 * Receives a server result one cell at a time and writes it into the load that the cursor keeps
 * aside. columns() must come first: it builds the map from result columns to cursor columns, and
 * until then target() gives -1 and cells are dropped. A cell whose kind matches its column goes
 * straight into the column store; anything else becomes a Value and passes through slow(). Rows
 * end with end_row(), and nothing shows in the cursor until finish().
 */
#include "core/cursor_fill.h"

namespace core {
namespace {

// Characters as text_length counts them (code points), from UTF-8.
qsizetype utf8_length(const char *p, qsizetype bytes)
{
    qsizetype n = 0;
    // Continuation bytes have the bit form 10xxxxxx, so counting the others counts characters: "é"
    // is C3 A9, two bytes, and counts once.
    for (qsizetype i = 0; i < bytes; ++i)
        n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return n;
}

} // namespace

// Each case returns early when the value can stay as it is; a break leads to conform() below.
// Nulls return first, whatever the column's kind.
Value fit_to_column(Value &&v, const field_type &t, const QString &name)
{
    if (v.is_null())
        return std::move(v);
    switch (t.kind) {
    case field_kind::I:
        if (v.type() == Value::kind::integer)
            return std::move(v);
        break;
    case field_kind::V:
    case field_kind::M:
        if (v.type() == Value::kind::text && (t.kind == field_kind::M || v.as_text().size() <= t.length))
            return std::move(v);
        break;
    case field_kind::C:
        // The length must be equal, not just within the limit, because a C column holds its texts
        // padded to full width.
        if (v.type() == Value::kind::text && text_length(v.as_text()) == t.length)
            return std::move(v);
        break;
    case field_kind::N:
        if (v.type() == Value::kind::decimal && v.as_decimal().scale() == t.scale)
            return std::move(v);
        break;
    case field_kind::L:
        if (v.type() == Value::kind::boolean)
            return std::move(v);
        break;
    case field_kind::T:
        if (v.type() == Value::kind::datetime)
            return std::move(v);
        break;
    case field_kind::D:
        if (v.type() == Value::kind::date)
            return std::move(v);
        break;
    }
    return conform(v, t, name);
}

cursor_fill::cursor_fill(Cursor &c, columns_by by, check how, int expected_rows) : cursor_(c), by_(by), how_(how)
{
    // Drops any unfinished load of the same cursor, so only one fill can be under way per cursor.
    cursor_.begin_load(expected_rows);
}

cursor_fill::~cursor_fill()
{
    if (!finished_)
        cursor_.abandon_load();
}

void cursor_fill::finish()
{
    // Set before the call, so the destructor leaves the load alone once finishing has begun, even
    // if finish_load throws.
    finished_ = true;
    cursor_.finish_load();
}

void cursor_fill::columns(const std::vector<QString> &names)
{
    started_ = true;
    const Schema &s = cursor_.schema();
    // By name, cursor columns (id, name) and a result (NAME, extra, ID) give {1, -1, 0}. Of two
    // result columns with the same name the first is taken, and the later one stays at -1.
    to_cursor_.assign(names.size(), -1);
    missing_.clear();
    for (int c = 0; c < s.size(); ++c) {
        int from = -1;
        if (by_ == columns_by::position) {
            from = c < static_cast<int>(names.size()) ? c : -1;
        } else {
            for (size_t r = 0; r < names.size() && from < 0; ++r)
                if (names[r].compare(s.at(c).name, Qt::CaseInsensitive) == 0)
                    from = static_cast<int>(r);
        }
        if (from < 0)
            missing_.push_back(c);
        else
            to_cursor_[static_cast<size_t>(from)] = c;
    }
}

void cursor_fill::slow(int c, Value &&v)
{
    const column &col = cursor_.schema().at(c);
    cursor_.put_value(c, how_ == check::fit ? fit_to_column(std::move(v), col.type, col.name) : conform(v, col.type, col.name));
}

void cursor_fill::null(int column)
{
    if (const int c = target(column); c >= 0)
        cursor_.put_null(c);
}

void cursor_fill::integer(int column, std::int64_t v)
{
    const int c = target(column);
    if (c < 0)
        return;
    // With conformed checking, 3000000000 is outside 32 bits and goes to conform(); with fit it is
    // stored directly.
    if (cursor_.schema().at(c).type.kind == field_kind::I && (how_ == check::fit || (v >= INT32_MIN && v <= INT32_MAX)))
        cursor_.put_int(c, v);
    else
        slow(c, Value(v));
}

void cursor_fill::boolean(int column, bool v)
{
    const int c = target(column);
    if (c < 0)
        return;
    if (cursor_.schema().at(c).type.kind == field_kind::L)
        cursor_.put_bool(c, v);
    else
        slow(c, Value(v));
}

void cursor_fill::decimal(int column, const Decimal &v)
{
    const int c = target(column);
    if (c < 0)
        return;
    const field_type &t = cursor_.schema().at(c).type;
    // The store keeps only the mantissa, so the scales must agree: 1.5 has mantissa 15, which a
    // column of scale 2 would read back as 0.15.
    if (t.kind == field_kind::N && v.scale() == t.scale
        && (how_ == check::fit || v.integer_digits() <= t.precision() - t.scale))
        cursor_.put_decimal(c, v.mantissa());
    else
        slow(c, Value(v));
}

void cursor_fill::text(int column, const char *utf8, qsizetype bytes)
{
    const int c = target(column);
    if (c < 0)
        return;
    const field_type &t = cursor_.schema().at(c).type;
    switch (t.kind) {
    case field_kind::M:
        cursor_.put_text(c, utf8, bytes);
        return;
    case field_kind::V:
        // No more characters than bytes: most texts need no count.
        if (bytes <= t.length || utf8_length(utf8, bytes) <= t.length) {
            cursor_.put_text(c, utf8, bytes);
            return;
        }
        break;
    case field_kind::C:
        if (const qsizetype n = utf8_length(utf8, bytes); n <= t.length) {
            // The padding counts characters, not bytes: "né" in a column of length 5 has three
            // bytes but two characters, and gets three blanks.
            cursor_.put_text(c, utf8, bytes, static_cast<int>(t.length - n));
            return;
        }
        break;
    default: break;
    }
    // Reached by texts too long for a V or C column and by texts meant for a column of another
    // kind.
    slow(c, Value(QString::fromUtf8(utf8, bytes)));
}

void cursor_fill::date(int column, QDate v)
{
    const int c = target(column);
    if (c < 0)
        return;
    // An invalid date has no real Julian day, so it must not be stored as a number.
    if (v.isValid() && cursor_.schema().at(c).type.kind == field_kind::D)
        cursor_.put_date(c, v.toJulianDay());
    else
        slow(c, Value(v));
}

void cursor_fill::date_days(int column, std::int64_t julian_day)
{
    const int c = target(column);
    if (c < 0)
        return;
    if (cursor_.schema().at(c).type.kind == field_kind::D)
        cursor_.put_date(c, julian_day);
    else
        slow(c, Value(QDate::fromJulianDay(julian_day)));
}

void cursor_fill::datetime_ms(int column, std::int64_t utc_ms)
{
    const int c = target(column);
    if (c < 0)
        return;
    if (cursor_.schema().at(c).type.kind == field_kind::T)
        cursor_.put_datetime(c, utc_ms);
    else
        slow(c, Value(QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::UTC)));
}

void cursor_fill::value(int column, Value &&v)
{
    if (const int c = target(column); c >= 0)
        slow(c, std::move(v));
}

void cursor_fill::end_row()
{
    // The put_ calls append to their column, so a column skipped in one row would shift the values
    // of the rows after it.
    for (int c : missing_)
        cursor_.put_null(c);
    cursor_.end_row();
}

} // namespace core
