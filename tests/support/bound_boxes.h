#pragma once

#include "adapters/table_def.h"
#include "ui/controls/column_box.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace test {

// The line edits of a window that name their column, as "object=table.column";
// a box that takes more characters than its column is listed after "too wide:".
struct bound_boxes {
    QStringList bound;
    QStringList too_wide;
    QStringList unlimited;
};

inline bound_boxes bound_boxes_of(const QWidget *window)
{
    bound_boxes out;
    for (const QLineEdit *e : window->findChildren<QLineEdit *>()) {
        const QString column = e->property(ui::column_property).toString();
        if (column.isEmpty()) {
            const QWidget *p = e->parentWidget();
            const bool part_of_other = p && (p->inherits("QAbstractSpinBox") || p->inherits("QComboBox"));
            if (!e->isReadOnly() && !part_of_other && e->maxLength() == 32767 && !e->validator())
                out.unlimited << e->metaObject()->className() + QStringLiteral(":") + e->objectName() + QStringLiteral("@") + (p ? p->metaObject()->className() : "");
            continue;
        }
        out.bound << e->objectName() + u'=' + column;
        const auto width = adapters::text_width(column.section(u'.', 0, 0), column.section(u'.', 1));
        if (!width || e->maxLength() > *width)
            out.too_wide << e->objectName() + QStringLiteral(" (%1 > %2)").arg(e->maxLength()).arg(width.value_or(0));
    }
    out.bound.sort();
    return out;
}

} // namespace test
