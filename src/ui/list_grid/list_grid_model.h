#pragma once

#include "core/cursor.h"
#include "core/decimal.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// One column of a list grid: the cursor field it shows and its header.
struct grid_column {
    QString field;
    QString header;
    bool editable = false;
    Qt::Alignment header_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A cell's text as grids show it: NULL blank, texts without trailing blanks,
// decimals with the column's decimals and the decimal comma, dates yyyy.mm.dd,
// date-times yyyy.mm.dd hh:mm.
QString grid_text(const core::Value &v, const core::field_type &t);

enum class sort_state { none, ascending, descending };

// The rows of a cursor that a list grid shows: the cursor's visible rows in its
// order, narrowed by the column filters and the screen's own row filter, and
// sorted by one column when the user asks. One model row per shown record; no
// widget per cell. Edits of editable columns go into the cursor.
class list_grid_model : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit list_grid_model(QObject *parent = nullptr);
    ~list_grid_model() override;

    // Shows the columns of the cursor (an unknown field is refused with
    // std::invalid_argument). Filters and the sort are kept when the fields stay.
    void attach(core::Cursor &cursor, std::vector<grid_column> columns);
    void detach();
    core::Cursor *cursor() const { return cursor_; }
    const std::vector<grid_column> &columns() const { return columns_; }
    int column_of(const QString &field) const;

    // A filter text per column: plain text is found anywhere in the cell
    // (letter case aside); "=x" is the whole cell; "<x", ">x", "<=x", ">=x",
    // "<>x" compare numbers, dates or texts by the column's kind.
    void set_filter(int column, const QString &text);
    QString filter(int column) const;
    bool filtered(int column) const;
    void clear_filters();
    // The screen's own restriction (rows whose flag is set ...); empty for none.
    void set_row_filter(std::function<bool(const core::Cursor &, int recno)> keep);

    void sort_by(int column, sort_state state);
    int sort_column() const { return sort_column_; }
    sort_state sort_order() const { return sort_state_; }

    // Colours of a row (invalid colours keep the grid's own).
    struct row_colours {
        QColor foreground;
        QColor background;
    };
    void set_row_colours(std::function<row_colours(const core::Cursor &, int recno)> rule);
    // The look of one cell (column: the grid column); where set it wins over the row's colours.
    struct cell_style {
        QColor foreground;
        QColor background;
        bool strike_out = false;
    };
    void set_cell_style(std::function<cell_style(const core::Cursor &, int recno, int column)> rule);

    int recno(int row) const { return shown_[static_cast<size_t>(row)]; }
    // -1 when the record is not shown.
    int row_of(int recno) const;
    const std::vector<int> &shown() const { return shown_; }
    // Runs the filters and the sort again over the cursor's rows.
    void rebuild();

    // What a failed edit tells (the value did not fit its field).
    std::function<void(const QString &message)> edit_refused;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct compiled_filter {
        enum class op { contains, equals, less, less_equal, greater, greater_equal, not_equal };
        QString source;
        op how = op::contains;
        QString text;
        std::optional<core::Decimal> number;
        std::optional<QDate> date;
    };
    bool accepts(int recno) const;
    bool matches(const compiled_filter &f, const core::Value &v, const core::field_type &t) const;
    void sort_rows(std::vector<int> &rows) const;
    void unwatch();

    core::Cursor *cursor_ = nullptr;
    std::vector<grid_column> columns_;
    std::vector<int> fields_;  // cursor column of each grid column
    std::vector<std::optional<compiled_filter>> filters_;
    std::function<bool(const core::Cursor &, int)> row_filter_;
    std::function<row_colours(const core::Cursor &, int)> row_colours_;
    std::function<cell_style(const core::Cursor &, int, int)> cell_style_;
    int sort_column_ = -1;
    sort_state sort_state_ = sort_state::none;
    std::vector<int> shown_;
    int listener_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool in_edit_ = false;
};

} // namespace ui
