/*
 * Replays one page's drawing steps on a painter, scaling millimetres to device dots separately in
 * each direction. Steps are painted in stored order, so a later one covers an earlier one. The
 * painter's state is saved and restored around the page, so the caller's pen, brush and font
 * survive.
 */
#include "platform/report/document.h"

#include <QPaintDevice>
#include <QPainter>

namespace platform::report {

void paint_page(QPainter &p, const document &d, int index)
{
    if (index < 0 || index >= static_cast<int>(d.pages.size()))
        return;
    const QPaintDevice *dev = p.device();
    // At 300 dpi this is about 11.8 dots for a millimetre.
    const double sx = dev->logicalDpiX() / 25.4;
    const double sy = dev->logicalDpiY() / 25.4;
    auto rect = [&](const QRectF &r) { return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // No font has index -1, so the first text sets its font; after that it is set only when the
    // index changes.
    int current_font = -1;
    for (const draw_op &op : d.pages[static_cast<size_t>(index)].ops) {
        if (const auto *t = std::get_if<text_op>(&op)) {
            if (t->font != current_font) {
                p.setFont(d.fonts[static_cast<size_t>(t->font)]);
                current_font = t->font;
            }
            p.setPen(Qt::black);
            p.drawText(rect(t->rect), t->flags, t->text);
        } else if (const auto *l = std::get_if<line_op>(&op)) {
            QPen pen(Qt::black, l->width * sx);
            // A flat cap ends the line exactly at its end points instead of half a pen width
            // beyond them.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(QLineF(l->line.x1() * sx, l->line.y1() * sy, l->line.x2() * sx, l->line.y2() * sy));
        } else if (const auto *b = std::get_if<box_op>(&op)) {
            QPen pen(Qt::black, b->width * sx);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect(b->rect));
        } else if (const auto *i = std::get_if<image_op>(&op)) {
            p.drawImage(rect(i->rect), i->image);
        } else if (const auto *bars = std::get_if<bars_op>(&op)) {
            for (const QRectF &r : bars->bars)
                p.fillRect(rect(r), Qt::black);
        }
    }
    p.restore();
}

} // namespace platform::report
