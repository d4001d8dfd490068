/*
 * Shows a cursor to Qt views through a snapshot of its visible rows' physical numbers, taken at
 * construction and again whenever the cursor's listener fires. Cell values are not copied: data()
 * reads them from the cursor on request. Once the cursor closes, the pointer is null and the model
 * is empty.
 */
#include "core/cursor_model.h"

namespace core {

cursor_model::cursor_model(Cursor &cursor, QObject *parent) : QAbstractTableModel(parent), cursor_(&cursor)
{
    rows_ = cursor_->visible_rows();
    listener_ = cursor_->add_listener([this] { reload(); });
    close_hook_ = cursor_->add_close_hook([this] {
        beginResetModel();
        cursor_ = nullptr;
        rows_.clear();
        endResetModel();
    });
}

cursor_model::~cursor_model()
{
    // Both callbacks capture this model, so they must go before it does; after a close there is no
    // cursor left to ask.
    if (cursor_) {
        cursor_->remove_listener(listener_);
        cursor_->remove_close_hook(close_hook_);
    }
}

void cursor_model::reload()
{
    beginResetModel();
    rows_ = cursor_ ? cursor_->visible_rows() : std::vector<int>{};
    endResetModel();
}

int cursor_model::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int cursor_model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !cursor_ ? 0 : cursor_->schema().size();
}

QVariant cursor_model::data(const QModelIndex &index, int role) const
{
    if (!cursor_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Value &v = cursor_->value(rows_[static_cast<size_t>(index.row())], index.column());
    switch (v.type()) {
    case Value::kind::null: return {};
    case Value::kind::integer: return QVariant::fromValue(v.as_int());
    case Value::kind::decimal: return v.as_decimal().to_string();
    case Value::kind::text: return v.as_text();
    case Value::kind::boolean: return v.as_bool();
    case Value::kind::date: return v.as_date();
    case Value::kind::datetime: return v.as_datetime();
    }
    return {};
}

QVariant cursor_model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !cursor_)
        return {};
    if (orientation == Qt::Horizontal)
        return cursor_->schema().at(section).name;
    // Counts from 1 in the current order, so it is not the physical number that recno() gives.
    return section + 1;
}

int cursor_model::recno(int model_row) const
{
    // at() throws std::out_of_range for a row outside the snapshot.
    return rows_.at(static_cast<size_t>(model_row));
}

} // namespace core
