#pragma once

#include "platform/report/layout.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <variant>
#include <vector>

class QPainter;

namespace platform::report {

// A run's finished pages as drawing steps in millimetres from the sheet's top
// left corner. The PDF file, the printer and the preview all paint these same
// steps, so they show the same pages.
struct text_op {
    QRectF rect;
    QString text;
    int font = 0;   // index into document::fonts
    int flags = 0;  // Qt::AlignmentFlag and Qt::TextFlag
};
struct line_op {
    QLineF line;
    double width = 0.25;
};
struct box_op {
    QRectF rect;
    double width = 0.25;
};
struct image_op {
    QRectF rect;
    QImage image;
};
struct bars_op {
    std::vector<QRectF> bars;  // filled black
};
using draw_op = std::variant<text_op, line_op, box_op, image_op, bars_op>;

struct page {
    std::vector<draw_op> ops;
};

struct document {
    QString name;
    page_setup setup;  // sheet size and orientation
    std::vector<QFont> fonts;
    std::vector<page> pages;
};

// Paints one page on a painter whose origin is the sheet's top left corner; the
// device's resolution turns millimetres into its dots.
void paint_page(QPainter &p, const document &d, int index);

} // namespace platform::report
