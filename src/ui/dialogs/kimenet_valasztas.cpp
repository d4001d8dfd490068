/*
 * Asks where an output should go and returns the answer as a core::Value. retval_ starts as the
 * preselection, or false when that is NULL, and pick() is the one place that overwrites it.
 * choose() can therefore return it without checking the result of exec(), since closing the dialog
 * leaves the starting value in place.
 */
#include "ui/dialogs/kimenet_valasztas.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

kimenet_valasztas::kimenet_valasztas(const core::Value &caption, const core::Value &, const core::Value &preselection,
                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      retval_(preselection.is_null() ? core::Value(false) : preselection),
      question_(new QLabel(QStringLiteral("Hova menjen a kimenet?"), this)),
      screen_(new QPushButton(QStringLiteral("Képe&rnyőre"), this)),
      printer_(new QPushButton(QStringLiteral("&Nyomtatóra"), this)), excel_(new QPushButton(QStringLiteral("&Excelbe"), this))
{
    setWindowTitle(caption.type() == core::Value::kind::text ? caption.as_text() : QString());
    setModal(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(screen_);
    buttons->addWidget(printer_);
    buttons->addWidget(excel_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(question_, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);

    connect(screen_, &QPushButton::clicked, this, [this] { pick(1); });
    connect(printer_, &QPushButton::clicked, this, [this] { pick(2); });
    connect(excel_, &QPushButton::clicked, this, [this] { pick(3); });

    // Only numbers are converted; other kinds keep 1. A preselection of 3 makes the Excel button
    // the default, while 7 or a text falls through to the screen button, though retval_ still
    // holds the 7 or the text as given.
    int preselected = 1;
    if (preselection.type() == core::Value::kind::integer || preselection.type() == core::Value::kind::decimal)
        preselected = static_cast<int>(preselection.to_int());
    QPushButton *focused = preselected == 2 ? printer_ : preselected == 3 ? excel_ : screen_;
    focused->setDefault(true);
    focused->setFocus();
}

void kimenet_valasztas::pick(int output)
{
    // The answer is stored before accept() ends the exec() that choose() is waiting in.
    retval_ = core::Value(output);
    accept();
}

core::Value kimenet_valasztas::choose(const core::Value &caption, const core::Value &unused, const core::Value &preselection,
                                      QWidget *parent)
{
    kimenet_valasztas d(caption, unused, preselection, parent);
    d.exec();
    return d.retval();
}

} // namespace ui
