/*
 * Ties line edits to the width of a table column and keeps NUL characters out of them. column_box
 * and limit_to_column both end in limit_free_text, which sets the length and installs the
 * validator.
 */
#include "ui/controls/column_box.h"

#include "adapters/table_def.h"
#include "ui/program_style.h"

#include <QAbstractItemView>

#include <algorithm>
#include <stdexcept>

namespace ui {

QValidator::State nul_free_validator::validate(QString &input, int &pos) const
{
    // The search resumes at the same index because the next character has moved there, which
    // catches NULs in a row. With the cursor at 3, "a", NUL, "b" becomes "ab" and the cursor 2.
    for (qsizetype at = input.indexOf(QChar(0)); at >= 0; at = input.indexOf(QChar(0), at)) {
        input.remove(at, 1);
        if (pos > at)
            --pos;
    }
    return inner_ ? inner_->validate(input, pos) : Acceptable;
}

void nul_free_validator::fixup(QString &input) const
{
    input.remove(QChar(0));
    if (inner_)
        inner_->fixup(input);
}

void limit_to_column(QLineEdit *box, const char *table, const char *column)
{
    const auto width = adapters::text_width(QString::fromUtf8(table), QString::fromUtf8(column));
    if (!width)
        throw std::logic_error(std::string("no text column ") + table + "." + column + " for an input box");
    limit_free_text(box, *width);
    // However a row shares its width out, the box shows a short text whole;
    // an editor in a list's cell takes the cell's width instead.
    const QWidget *p = box->parentWidget();
    // A cell editor's parent is the view's viewport, so the view itself is the grandparent.
    if (!(p && qobject_cast<const QAbstractItemView *>(p->parentWidget())))
        fit_date_box(box, QString(std::min(*width, shown_at_least), u'9'));
    box->setProperty(column_property, QString::fromUtf8(table) + u'.' + QString::fromUtf8(column));
}

void limit_free_text(QLineEdit *box, int max_length)
{
    box->setMaxLength(max_length);
    // Wraps once: a repeated call changes just the length. The earlier validator is not owned by
    // the wrapper and must outlive it.
    if (!qobject_cast<const nul_free_validator *>(box->validator()))
        box->setValidator(new nul_free_validator(box->validator(), box));
}

QLineEdit *column_box(const char *object_name, const char *table, const char *column, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(object_name));
    limit_to_column(box, table, column);
    return box;
}

} // namespace ui
