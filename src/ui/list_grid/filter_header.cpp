/*
 * Keeps a row of line edits in a margin at the bottom of a horizontal table header. edits_ is
 * indexed by logical section, so a line stays with its column when sections move, and
 * place_filters() maps it to the present screen position. The number and visibility of the lines
 * decide filter_height(), which feeds both sizeHint() and the viewport margin. Typed text leaves
 * as filter_edited(); scrolling is not watched here, so the owner has to call place_filters()
 * after it.
 */
#include "ui/list_grid/filter_header.h"

#include "ui/controls/column_box.h"

#include <QSignalBlocker>

#include <algorithm>

namespace ui {

filter_header::filter_header(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionResized, this, [this] { place_filters(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { place_filters(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { place_filters(); });
}

int filter_header::filter_height() const
{
    // Zero when the lines are hidden or there are none, which also removes the margin. The lines
    // are built alike, so the first one's height stands for all.
    return shown_ && !edits_.empty() ? edits_.front()->sizeHint().height() : 0;
}

void filter_header::set_filter_count(int n)
{
    // Lines go from the end and the remaining ones keep their text, so a caller that changes the
    // columns has to set the texts again, as list_grid::attach() does.
    while (static_cast<int>(edits_.size()) > n) {
        delete edits_.back();
        edits_.pop_back();
    }
    while (static_cast<int>(edits_.size()) < n) {
        auto *e = new QLineEdit(this);
        // Read before push_back(), so it is the index the new line will get: the first line
        // reports section 0.
        const int logical = static_cast<int>(edits_.size());
        e->setPlaceholderText(QStringLiteral("Szűrő"));
        e->setClearButtonEnabled(true);
        limit_free_text(e, search_text_limit);
        e->setToolTip(QStringLiteral("Szöveg: tartalmazza; =, <, >, <=, >=, <> után: összehasonlítás"));
        connect(e, &QLineEdit::textChanged, this, [this, logical](const QString &t) { Q_EMIT filter_edited(logical, t); });
        edits_.push_back(e);
    }
    // updateGeometry() announces the changed size hint to the outside; updateGeometries() sets the
    // margin anew and places the lines.
    updateGeometry();
    updateGeometries();
}

void filter_header::set_filters_shown(bool shown)
{
    shown_ = shown;
    updateGeometry();
    updateGeometries();
}

QLineEdit *filter_header::filter_edit(int logical) const
{
    return logical >= 0 && logical < static_cast<int>(edits_.size()) ? edits_[static_cast<size_t>(logical)] : nullptr;
}

void filter_header::set_filter_text(int logical, const QString &text)
{
    if (QLineEdit *e = filter_edit(logical)) {
        // Blocked so that text set by the program does not come back as filter_edited(); whoever
        // calls this has to set the model's filter as well.
        QSignalBlocker block(e);
        e->setText(text);
    }
}

QSize filter_header::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() + filter_height());
    return s;
}

void filter_header::updateGeometries()
{
    // The margin is reserved first, so the base class works with the area that is left for the
    // captions.
    setViewportMargins(0, 0, 0, filter_height());
    QHeaderView::updateGeometries();
    place_filters();
}

void filter_header::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    place_filters();
}

void filter_header::place_filters()
{
    // The lines fill the margin left under the captions. The header's own size
    // hint is no measure here: while the model resets it has no sections and
    // reads 0, which laid the lines over the captions.
    const int h = filter_height();
    // In a header 42 pixels high, lines of 22 start at 20; a header lower than a line puts them at
    // 0.
    const int top = std::max(0, height() - h);
    for (size_t i = 0; i < edits_.size(); ++i) {
        QLineEdit *e = edits_[i];
        const int logical = static_cast<int>(i);
        // There can be more lines than sections for a while, as during a model reset, and a
        // section that does not exist has no position to ask for.
        if (!shown_ || logical >= count() || isSectionHidden(logical)) {
            e->hide();
            continue;
        }
        e->setGeometry(sectionViewportPosition(logical), top, sectionSize(logical), h);
        e->show();
    }
}

} // namespace ui
