#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QString>

#include "ui/list_grid/list_grid.h"

namespace instant {

// A search box whose letters become capitals as they are typed.
inline QLineEdit *capitals_box(const char *name, int max_length, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(max_length);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
    return e;
}

// A box that takes at most `digits` digits and nothing else.
inline QLineEdit *digits_box(const char *name, int digits, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(digits);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), e));
    return e;
}

// A label whose access key moves the focus to its box.
inline QLabel *buddy_label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// A button that Enter in a box never presses.
inline QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A list that only shows its rows: no sorting, filters, search, column
// chooser, export or templates.
inline ui::list_grid_features plain_list()
{
    ui::list_grid_features f;
    f.sorting = false;
    f.filters = false;
    f.search = false;
    f.column_chooser = false;
    f.export_xlsx = false;
    f.templates = false;
    return f;
}

} // namespace instant
