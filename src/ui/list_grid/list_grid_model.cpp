/*
 * Presents a cursor's records as table rows for a Qt view. shown_ holds the record numbers that
 * pass the filters, in display order, and columns_, fields_ and filters_ run in parallel by
 * column, so a cell is found by looking up its record and its schema field. attach() fills these,
 * and rebuild() renews shown_ when the cursor reports a change or a filter or the sort is altered.
 * Cell values are not copied: data() reads them from the cursor on demand, and setData() writes
 * edits back through it.
 */
#include "ui/list_grid/list_grid_model.h"

#include "core/collation.h"

#include <QCollator>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <stdexcept>

namespace ui {

using core::field_kind;
using core::Value;

namespace {

// Cuts only spaces, and only at the end; leading blanks stay. A text with nothing to cut is
// returned as it is, without building a new string.
QString without_trailing_blanks(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return n == s.size() ? s : s.left(n);
}

bool numeric(const core::field_type &t)
{
    return t.kind == field_kind::I || t.kind == field_kind::N;
}

bool dated(const core::field_type &t)
{
    return t.kind == field_kind::D || t.kind == field_kind::T;
}

// The header picture of a filtered column: a small funnel.
const QIcon &filter_icon()
{
    // Built on the first call and then kept: a QPixmap needs the running GUI application, and the
    // view asks for header data again and again.
    static const QIcon icon = [] {
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 90, 170));
        const QPointF funnel[] = {{1, 1}, {11, 1}, {7, 6}, {7, 11}, {5, 11}, {5, 6}};
        painter.drawPolygon(funnel, 6);
        return QIcon(p);
    }();
    return icon;
}

} // namespace

// The text of a value as the user sees it. The filters in matches() compare against this same
// text, so a change of format here also changes what a typed filter finds. Null and invalid dates
// give an empty string.
QString grid_text(const Value &v, const core::field_type &t)
{
    switch (v.type()) {
    case Value::kind::null: return {};
    case Value::kind::text: return without_trailing_blanks(v.as_text());
    case Value::kind::integer: return QString::number(v.as_int());
    case Value::kind::decimal: {
        const core::Decimal &d = v.as_decimal();
        QString s;
        // Only N fields are rounded, to the scale of the field: 3.14159 with scale 2 becomes 3.14
        // and is shown as "3,14". If rounding throws, the unrounded number is shown, so the
        // exception does not reach the view that asked for the cell.
        try {
            s = (t.kind == field_kind::N ? d.rounded(t.scale) : d).to_string();
        } catch (const std::exception &) {
            s = d.to_string();
        }
        s.replace(u'.', u',');
        return s;
    }
    // Logical fields are drawn as check boxes in data(), so for them these letters matter to the
    // filters: "=i" keeps the true rows.
    case Value::kind::boolean: return v.as_bool() ? QStringLiteral("I") : QStringLiteral("H");
    case Value::kind::date: return v.as_date().isValid() ? v.as_date().toString(QStringLiteral("yyyy.MM.dd")) : QString();
    case Value::kind::datetime:
        return v.as_datetime().isValid() ? v.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm")) : QString();
    }
    return {};
}

list_grid_model::list_grid_model(QObject *parent) : QAbstractTableModel(parent) {}

// The flag is cleared first, because the callbacks given to the cursor hold a bare this and test
// the flag before using it. The close hook is not taken back by unwatch(), so it depends on this
// flag alone.
list_grid_model::~list_grid_model()
{
    *alive_ = false;
    unwatch();
}

// Needs cursor_ to still name the cursor that gave listener_, so it must run before cursor_ is
// changed.
void list_grid_model::unwatch()
{
    if (cursor_)
        cursor_->remove_listener(listener_);
    listener_ = 0;
}

void list_grid_model::attach(core::Cursor &cursor, std::vector<grid_column> columns)
{
    // All field names are resolved before any member is touched: an unknown field throws here and
    // leaves the model attached as it was.
    std::vector<int> fields;
    for (const grid_column &c : columns) {
        const int f = cursor.schema().index_of(c.field);
        if (f < 0)
            throw std::invalid_argument("unknown grid field: " + c.field.toStdString());
        fields.push_back(f);
    }
    // Filters and the sort stay on the fields that the new columns still show.
    std::vector<std::optional<compiled_filter>> filters(columns.size());
    // Columns are matched by field name, not by position. If a sorted and filtered field moves
    // from column 3 to column 0, its filter and its sort move to column 0 with it; those of a
    // dropped field are lost.
    int sort_column = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int old = column_of(columns[i].field);
        if (old < 0)
            continue;
        filters[i] = filters_[static_cast<size_t>(old)];
        if (old == sort_column_)
            sort_column = static_cast<int>(i);
    }

    // The reset spans the change of cursor, columns and rows together, since a view reading in
    // between would see row and column numbers that do not fit each other.
    beginResetModel();
    unwatch();
    cursor_ = &cursor;
    columns_ = std::move(columns);
    fields_ = std::move(fields);
    filters_ = std::move(filters);
    sort_column_ = sort_column;
    if (sort_column_ < 0)
        sort_state_ = sort_state::none;
    // The callbacks hold a weak reference, so they neither keep the flag alive nor touch the model
    // after it is destroyed.
    std::weak_ptr<bool> alive = alive_;
    listener_ = cursor.add_listener([this, alive] {
        if (alive.lock() && *alive.lock())
            rebuild();
    });
    core::Cursor *watched = &cursor;
    // A hook may outlive the attachment it was made for, so it acts only while its own cursor is
    // still the attached one. It forgets the cursor without calling remove_listener(), as the
    // cursor is closing, and empties the rows so that no view asks for a record of it.
    cursor.add_close_hook([this, alive, watched] {
        auto a = alive.lock();
        if (a && *a && cursor_ == watched) {
            beginResetModel();
            cursor_ = nullptr;
            listener_ = 0;
            shown_.clear();
            endResetModel();
        }
    });
    // Filled here and not through rebuild(), which would begin a second reset inside the open one.
    shown_.clear();
    std::vector<int> rows = cursor_->visible_rows();
    for (int r : rows)
        if (accepts(r))
            shown_.push_back(r);
    sort_rows(shown_);
    endResetModel();
}

// Columns, filters and the sort are kept, so a later attach() can carry them over to the new
// columns.
void list_grid_model::detach()
{
    beginResetModel();
    unwatch();
    cursor_ = nullptr;
    shown_.clear();
    endResetModel();
}

// The first column that shows the field, compared without regard to case, or -1. attach() uses it
// on the old columns before they are replaced.
int list_grid_model::column_of(const QString &field) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Turns the typed text into an operator and an operand. ">= 10" gives greater_equal with the
// operand "10", while source keeps the text as typed for filter() to return. Blank text removes
// the filter, and a column out of range is ignored.
void list_grid_model::set_filter(int column, const QString &text)
{
    if (column < 0 || column >= static_cast<int>(filters_.size()))
        return;
    const QString t = text.trimmed();
    std::optional<compiled_filter> f;
    if (!t.isEmpty()) {
        compiled_filter c;
        c.source = text;
        using op = compiled_filter::op;
        // The two-character operators must come before the one-character ones: with "<" tried
        // first, "<=5" would be read as less than "=5".
        static const std::pair<const char *, op> prefixes[] = {
            {"<=", op::less_equal}, {">=", op::greater_equal}, {"<>", op::not_equal}, {"!=", op::not_equal},
            {"<", op::less},        {">", op::greater},        {"=", op::equals},
        };
        QString operand = t;
        for (const auto &[p, o] : prefixes) {
            if (t.startsWith(QLatin1String(p))) {
                c.how = o;
                operand = t.mid(static_cast<qsizetype>(qstrlen(p))).trimmed();
                break;
            }
        }
        // The operand is kept as text, number and date at once, because the field's type is not
        // looked at here; matches() picks the form that fits the field and falls back to text when
        // parsing gave nothing.
        c.text = operand;
        c.number = core::Decimal::parse(operand);
        c.date = core::parse_date(operand);
        f = c;
    }
    // Unchanged means no filter before and after, or the same source text. This must be worked out
    // before f is moved into filters_.
    const bool same = (!f && !filters_[static_cast<size_t>(column)]) ||
                      (f && filters_[static_cast<size_t>(column)] && filters_[static_cast<size_t>(column)]->source == f->source);
    filters_[static_cast<size_t>(column)] = std::move(f);
    if (!same) {
        rebuild();
        // Makes the header ask again for the funnel and the tooltip, which depend on filtered().
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }
}

QString list_grid_model::filter(int column) const
{
    if (column < 0 || column >= static_cast<int>(filters_.size()) || !filters_[static_cast<size_t>(column)])
        return {};
    return filters_[static_cast<size_t>(column)]->source;
}

bool list_grid_model::filtered(int column) const
{
    return column >= 0 && column < static_cast<int>(filters_.size()) && filters_[static_cast<size_t>(column)].has_value();
}

// Drops all column filters with a single rebuild, and does nothing when none was set. The row
// filter of the screen stays in force.
void list_grid_model::clear_filters()
{
    bool any = false;
    for (auto &f : filters_) {
        any = any || f.has_value();
        f.reset();
    }
    if (any) {
        rebuild();
        if (!columns_.empty())
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
    }
}

void list_grid_model::set_row_filter(std::function<bool(const core::Cursor &, int)> keep)
{
    row_filter_ = std::move(keep);
    rebuild();
}

// A bad column or the state none both become column -1 with none, so that sort_column_ and
// sort_state_ agree and the test for no change below works. Unsorted rows return to the order the
// cursor gives.
void list_grid_model::sort_by(int column, sort_state state)
{
    if (column < 0 || column >= static_cast<int>(columns_.size()) || state == sort_state::none) {
        column = -1;
        state = sort_state::none;
    }
    if (column == sort_column_ && state == sort_state_)
        return;
    sort_column_ = column;
    sort_state_ = state;
    rebuild();
}

// The rule receives the record number and the grid column, not the view row or the schema field.
// It affects looks only, so the cells are repainted without filtering or sorting again.
void list_grid_model::set_cell_style(std::function<cell_style(const core::Cursor &, int, int)> rule)
{
    cell_style_ = std::move(rule);
    if (!shown_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void list_grid_model::set_row_colours(std::function<row_colours(const core::Cursor &, int)> rule)
{
    row_colours_ = std::move(rule);
    if (!shown_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Walks shown_ from the start, so the cost grows with the row count; -1 means the record is
// filtered out or not visible in the cursor.
int list_grid_model::row_of(int recno) const
{
    const auto it = std::find(shown_.begin(), shown_.end(), recno);
    return it == shown_.end() ? -1 : static_cast<int>(it - shown_.begin());
}

// Tests one value against one column filter. Apart from contains, each operator comes down to a
// three-way result c, negative, zero or positive, which the last switch reads.
bool list_grid_model::matches(const compiled_filter &f, const Value &v, const core::field_type &t) const
{
    using op = compiled_filter::op;
    // Text is searched as stored, other types as displayed: "2024.05" finds every day of May 2024
    // in a date column.
    if (f.how == op::contains) {
        if (v.is_null())
            return false;
        if (v.type() == Value::kind::text)
            return v.as_text().contains(f.text, Qt::CaseInsensitive);
        return grid_text(v, t).contains(f.text, Qt::CaseInsensitive);
    }
    // A null value satisfies only "<>"; it is neither equal to, below nor above any operand.
    if (v.is_null())
        return f.how == op::not_equal;
    int c;
    // Numbers must compare as numbers: for the filter ">9" the value 10 gives c = 1 and passes,
    // whereas as text "10" would sort before "9".
    if (numeric(t) && f.number) {
        const auto o = v.to_decimal() <=> *f.number;
        c = o < 0 ? -1 : o > 0 ? 1 : 0;
    } else if (dated(t) && f.date) {
        const QDate d = v.as_date();
        c = d < *f.date ? -1 : d > *f.date ? 1 : 0;
    } else if (f.how == op::equals || f.how == op::not_equal) {
        // Equality on text ignores case and outer blanks. The 1 only means different, not greater,
        // which is enough because only equals and not_equal come here.
        c = grid_text(v, t).trimmed().compare(f.text, Qt::CaseInsensitive) == 0 ? 0 : 1;
    } else {
        c = core::hungarian_compare(core::fold_case(grid_text(v, t)), core::fold_case(f.text));
    }
    switch (f.how) {
    case op::equals: return c == 0;
    case op::not_equal: return c != 0;
    case op::less: return c < 0;
    case op::less_equal: return c <= 0;
    case op::greater: return c > 0;
    case op::greater_equal: return c >= 0;
    case op::contains: break;
    }
    return false;
}

// A record must pass the screen's row filter and every column filter that is set. The row filter
// runs first and spares the cell reads when it refuses. Callers make sure that cursor_ is set.
bool list_grid_model::accepts(int recno) const
{
    if (row_filter_ && !row_filter_(*cursor_, recno))
        return false;
    for (size_t i = 0; i < filters_.size(); ++i) {
        if (!filters_[i])
            continue;
        const int field = fields_[i];
        if (!matches(*filters_[i], cursor_->value(recno, field), cursor_->schema().at(field).type))
            return false;
    }
    return true;
}

void list_grid_model::sort_rows(std::vector<int> &rows) const
{
    if (sort_column_ < 0 || sort_state_ == sort_state::none || rows.size() < 2)
        return;
    const int field = fields_[static_cast<size_t>(sort_column_)];
    const bool descending = sort_state_ == sort_state::descending;
    const bool texts = cursor_->schema().at(field).type.is_text();
    // Sort keys are made once per row, so the many comparisons of the sort need not collate the
    // strings anew. Trailing blanks are cut first, so "Kiss  " and "Kiss" count as equal.
    if (texts) {
        QCollator collator{QLocale(QLocale::Hungarian, QLocale::Hungary)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        struct keyed {
            int recno;
            bool null;
            QCollatorSortKey key;
        };
        std::vector<keyed> keys;
        keys.reserve(rows.size());
        for (int r : rows) {
            const Value &v = cursor_->value(r, field);
            keys.push_back({r, v.is_null(), collator.sortKey(v.is_null() ? QString() : without_trailing_blanks(v.to_text()))});
        }
        // Nulls come first when ascending and last when descending. Descending swaps the test
        // instead of reversing the result, so equal rows keep the cursor's order in both
        // directions.
        std::stable_sort(keys.begin(), keys.end(), [descending](const keyed &a, const keyed &b) {
            if (a.null != b.null)
                return descending ? b.null : a.null;
            const int c = a.key.compare(b.key);
            return descending ? c > 0 : c < 0;
        });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = keys[i].recno;
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [this, field, descending](int a, int b) {
        const auto o = cursor_->value(a, field).compare(cursor_->value(b, field));
        return descending ? o > 0 : o < 0;
    });
}

// Works out the rows afresh from the cursor. Without a cursor it does nothing; filters and sort
// set meanwhile take effect at the next attach().
void list_grid_model::rebuild()
{
    if (!cursor_)
        return;
    std::vector<int> rows;
    for (int r : cursor_->visible_rows())
        if (accepts(r))
            rows.push_back(r);
    sort_rows(rows);
    // The same records in the same order may still hold new values, so the cells are announced as
    // changed. A reset is avoided here because it would make the view lose its current row and
    // selection.
    if (rows == shown_) {
        if (!shown_.empty() && !columns_.empty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    shown_ = std::move(rows);
    endResetModel();
}

int list_grid_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int list_grid_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Logical fields give no display text, only a check state, so the view draws a box alone. Numbers
// are aligned right, the rest left.
QVariant list_grid_model::data(const QModelIndex &index, int role) const
{
    if (!cursor_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const int recno = shown_[static_cast<size_t>(index.row())];
    const int field = fields_[static_cast<size_t>(index.column())];
    const core::field_type &t = cursor_->schema().at(field).type;
    const Value &v = cursor_->value(recno, field);
    switch (role) {
    case Qt::DisplayRole:
        if (t.kind == field_kind::L)
            return {};
        return grid_text(v, t);
    case Qt::EditRole:
        if (t.kind == field_kind::L)
            return v.to_bool();
        return grid_text(v, t);
    case Qt::CheckStateRole:
        if (t.kind == field_kind::L)
            return v.to_bool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (numeric(t))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (t.kind == field_kind::L)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole: {
        if (!cell_style_ || !cell_style_(*cursor_, recno, index.column()).strike_out)
            return {};
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // The cell rule wins over the row rule, separately for each colour: a cell rule that sets
        // only a background still leaves the text colour to the row rule.
        if (cell_style_) {
            const cell_style c = cell_style_(*cursor_, recno, index.column());
            const QColor &colour = role == Qt::ForegroundRole ? c.foreground : c.background;
            if (colour.isValid())
                return QVariant(colour);
        }
        if (!row_colours_)
            return {};
        const row_colours c = row_colours_(*cursor_, recno);
        const QColor &colour = role == Qt::ForegroundRole ? c.foreground : c.background;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default: return {};
    }
}

// The vertical header and sections out of range go to the base class, which numbers the rows from
// 1.
QVariant list_grid_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: return columns_[static_cast<size_t>(section)].header;
    case Qt::TextAlignmentRole: return QVariant::fromValue(columns_[static_cast<size_t>(section)].header_alignment);
    case Qt::DecorationRole:
        if (filtered(section))
            return filter_icon();
        return {};
    case Qt::ToolTipRole:
        if (filtered(section))
            return QStringLiteral("Szűrés: %1").arg(filter(section));
        return {};
    default: return {};
    }
}

Qt::ItemFlags list_grid_model::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !cursor_)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const grid_column &c = columns_[static_cast<size_t>(index.column())];
    // An editable logical field is made checkable and not editable, so a click toggles it and no
    // text editor opens.
    if (c.editable) {
        if (cursor_->schema().at(fields_[static_cast<size_t>(index.column())]).type.kind == field_kind::L)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// Writes one edited cell to the cursor and returns false when the edit is not taken. It announces
// no change itself; the view is refreshed by rebuild() when the cursor calls its listener.
bool list_grid_model::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!cursor_ || !index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    // Record and field are read before the cursor moves, since a rebuild set off by the move could
    // give the row number another record.
    const int recno = shown_[static_cast<size_t>(index.row())];
    const int field = fields_[static_cast<size_t>(index.column())];
    const core::field_type &t = cursor_->schema().at(field).type;
    Value v;
    if (t.kind == field_kind::L) {
        if (role == Qt::CheckStateRole)
            v = Value(value.toInt() == Qt::Checked);
        else if (role == Qt::EditRole)
            v = Value(value.toBool());
        else
            return false;
    } else if (role == Qt::EditRole) {
        // Emptying a number or date cell stores null, while emptying a text cell stores an empty
        // text. Text keeps its blanks as typed; other input is trimmed and handed over as text.
        const QString text = value.toString();
        if (!t.is_text() && text.trimmed().isEmpty())
            v = Value();
        else
            v = Value(t.is_text() ? text : text.trimmed());
    } else {
        return false;
    }
    // set() takes no record number and writes to the current record, so the cursor must stand on
    // the edited row first. The cursor stays there even if the value is then refused.
    if (!cursor_->go_to(recno))
        return false;
    try {
        // A value the field cannot take arrives as value_error. Its message goes to edit_refused
        // if a screen has set it, and the cell keeps its old value.
        cursor_->set(field, v);
    } catch (const core::value_error &e) {
        if (edit_refused)
            edit_refused(e.message());
        return false;
    }
    return true;
}

} // namespace ui
