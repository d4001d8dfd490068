#pragma once

#include "core/cursor.h"

#include <QAbstractTableModel>

namespace core {

// A read-only grid view of a cursor's visible rows in its current order; it
// follows the cursor's changes. Editing goes through the cursor itself.
class cursor_model : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit cursor_model(Cursor &cursor, QObject *parent = nullptr);
    ~cursor_model() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Physical row number of a model row.
    int recno(int model_row) const;
    // Called by the cursor's listener; also for callers that changed rows behind its back.
    void reload();

private:
    Cursor *cursor_;
    int listener_ = 0;
    int close_hook_ = 0;
    std::vector<int> rows_;
};

} // namespace core
