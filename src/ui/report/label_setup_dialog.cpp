/*
 * Edits the label sheet of one layout file in a form. edit() loads the file and runs the dialog;
 * the constructor fills the boxes from the layout and connects them to update_label_size(), which
 * shows the resulting size of one label. Saving goes through edited(), which builds a layout from
 * the boxes and parses it back from its own JSON, so a sheet that parse_layout() refuses is not
 * written. layout_ stays as loaded; the boxes alone hold the changes.
 */
#include "ui/report/label_setup_dialog.h"

#include "platform/messages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ui::report {

using platform::report::report_error;

namespace {

QDoubleSpinBox *millimetres(double value, double max, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(1);
    box->setRange(0, max);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

// QString::number() writes a point in every locale, so the comma is put in by hand: 63.5 gives
// "63,5".
QString mm_text(double v)
{
    return QString::number(v, 'f', 1).replace(u'.', u',');
}

} // namespace

label_setup_dialog::label_setup_dialog(platform::report::layout l, QString path, QWidget *parent)
    : QDialog(parent), layout_(std::move(l)), path_(std::move(path))
{
    setWindowTitle(QStringLiteral("Címke beállítás"));
    // A layout without a label sheet starts from label_sheet's defaults.
    const platform::report::label_sheet sheet = layout_.labels.value_or(platform::report::label_sheet{});
    auto *form = new QFormLayout;
    size_ = new QComboBox(this);
    for (const char *s : {"A4", "A5", "A6", "Letter"})
        size_->addItem(QString::fromLatin1(s), QString::fromLatin1(s));
    size_->addItem(QStringLiteral("Egyedi"), QStringLiteral("custom"));
    // findData() gives -1 for a size not in the list; the first entry, A4, is then taken.
    size_->setCurrentIndex(std::max(0, size_->findData(layout_.page.size)));
    width_ = millimetres(layout_.page.width, 2000, this);
    height_ = millimetres(layout_.page.height, 2000, this);
    form->addRow(QStringLiteral("Lapméret:"), size_);
    form->addRow(QStringLiteral("Lap szélessége:"), width_);
    form->addRow(QStringLiteral("Lap magassága:"), height_);
    // The order left, top, right, bottom fixes the indexes of margins_, which update_label_size(),
    // edited() and margin_box() rely on.
    const char *margin_names[] = {"Bal margó:", "Felső margó:", "Jobb margó:", "Alsó margó:"};
    const double margin_values[] = {layout_.page.margin_left, layout_.page.margin_top, layout_.page.margin_right,
                                    layout_.page.margin_bottom};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = millimetres(margin_values[i], 500, this);
        form->addRow(QString::fromUtf8(margin_names[i]), margins_[i]);
    }
    across_ = new QSpinBox(this);
    across_->setRange(1, 20);
    across_->setValue(sheet.across);
    down_ = new QSpinBox(this);
    down_->setRange(1, 50);
    down_->setValue(sheet.down);
    column_gap_ = millimetres(sheet.column_gap, 100, this);
    row_gap_ = millimetres(sheet.row_gap, 100, this);
    form->addRow(QStringLiteral("Címkék egymás mellett:"), across_);
    form->addRow(QStringLiteral("Címkék egymás alatt:"), down_);
    form->addRow(QStringLiteral("Oszlopköz:"), column_gap_);
    form->addRow(QStringLiteral("Sorköz:"), row_gap_);
    label_size_ = new QLabel(this);
    form->addRow(QStringLiteral("Egy címke:"), label_size_);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Mentés"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    // A failed save() keeps the dialog open with the values still in the boxes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);

    // Connected only once the boxes are filled, since the slots read all of them; the
    // size_changed() call below then sets the first state.
    connect(size_, &QComboBox::currentIndexChanged, this, [this] { size_changed(); });
    for (QDoubleSpinBox *b : {width_, height_, margins_[0], margins_[1], margins_[2], margins_[3], column_gap_, row_gap_})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { update_label_size(); });
    for (QSpinBox *b : {across_, down_})
        connect(b, &QSpinBox::valueChanged, this, [this] { update_label_size(); });
    size_changed();
}

// Going to the custom size keeps the last width and height as the starting values.
void label_setup_dialog::size_changed()
{
    const bool custom = size_->currentData().toString() == u"custom";
    width_->setEnabled(custom);
    height_->setEnabled(custom);
    if (!custom) {
        if (auto size = platform::report::named_page_size(size_->currentData().toString())) {
            width_->setValue(size->first);
            height_->setValue(size->second);
        }
    }
    // Needed even after the setValue() calls, which emit nothing when the value stays the same.
    update_label_size();
}

// Works on a copy, so unsaved values can be tried; the parse check waits for edited().
void label_setup_dialog::update_label_size()
{
    platform::report::layout l = layout_;
    l.page.width = width_->value();
    l.page.height = height_->value();
    l.page.margin_left = margins_[0]->value();
    l.page.margin_top = margins_[1]->value();
    l.page.margin_right = margins_[2]->value();
    l.page.margin_bottom = margins_[3]->value();
    // Filled by position: across, down, column gap, row gap.
    l.labels = platform::report::label_sheet{across_->value(), down_->value(), column_gap_->value(), row_gap_->value()};
    label_size_->setText(QStringLiteral("%1 × %2 mm").arg(mm_text(l.label_width()), mm_text(l.label_height())));
}

platform::report::layout label_setup_dialog::edited() const
{
    // Starting from the loaded layout keeps the parts this dialog has no box for.
    platform::report::layout l = layout_;
    l.page.size = size_->currentData().toString();
    l.page.width = width_->value();
    l.page.height = height_->value();
    l.page.margin_left = margins_[0]->value();
    l.page.margin_top = margins_[1]->value();
    l.page.margin_right = margins_[2]->value();
    l.page.margin_bottom = margins_[3]->value();
    l.labels = platform::report::label_sheet{across_->value(), down_->value(), column_gap_->value(), row_gap_->value()};
    platform::report::layout checked = platform::report::parse_layout(platform::report::layout_json(l), l.name);
    // parse_layout() gets only the JSON and the name, so the folder is carried over here.
    checked.folder = l.folder;
    return checked;
}

bool label_setup_dialog::save()
{
    try {
        // edited() runs before save_layout(), so when it throws nothing has been written.
        platform::report::save_layout(edited(), path_);
        return true;
    } catch (const report_error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), e.message());
        return false;
    }
}

// False means cancelled as well as not loaded; save() handles its own report_error, so the catch
// here mainly serves load_layout().
bool label_setup_dialog::edit(const QString &path, QWidget *parent)
{
    try {
        label_setup_dialog dialog(platform::report::load_layout(path), path, parent);
        return dialog.exec() == QDialog::Accepted;
    } catch (const report_error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), e.message());
        return false;
    }
}

} // namespace ui::report
