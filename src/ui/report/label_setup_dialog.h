#pragma once

#include "platform/report/layout.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace ui::report {

// "Címke beállítás": the label sheet of a label layout (sheet size, margins,
// labels across and down, the gaps between them), saved into the layout file.
class label_setup_dialog : public QDialog {
    Q_OBJECT
public:
    label_setup_dialog(platform::report::layout l, QString path, QWidget *parent = nullptr);

    // Reads the layout file and opens the dialog on it; a file that cannot be
    // read or written is told through the messages. True when it was saved.
    static bool edit(const QString &path, QWidget *parent = nullptr);

    // The layout with the dialog's sheet, checked as a layout file is; throws
    // platform::report::report_error when the labels do not fit.
    platform::report::layout edited() const;
    bool save();

    QComboBox *size_box() const { return size_; }
    QDoubleSpinBox *width_box() const { return width_; }
    QDoubleSpinBox *height_box() const { return height_; }
    QDoubleSpinBox *margin_box(int i) const { return margins_[i]; }
    QSpinBox *across_box() const { return across_; }
    QSpinBox *down_box() const { return down_; }
    QDoubleSpinBox *column_gap_box() const { return column_gap_; }
    QDoubleSpinBox *row_gap_box() const { return row_gap_; }

private:
    void size_changed();
    void update_label_size();

    platform::report::layout layout_;
    QString path_;
    QComboBox *size_;
    QDoubleSpinBox *width_;
    QDoubleSpinBox *height_;
    QDoubleSpinBox *margins_[4];
    QSpinBox *across_;
    QSpinBox *down_;
    QDoubleSpinBox *column_gap_;
    QDoubleSpinBox *row_gap_;
    QLabel *label_size_;
};

} // namespace ui::report
