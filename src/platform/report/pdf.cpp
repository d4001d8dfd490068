/*
 * Renders a report document to PDF by painting its pages one after another through QPdfWriter into
 * a whole_file. The target is committed only after the painter has ended and the writer is gone;
 * failures leave as report_error.
 */
#include "platform/report/pdf.h"
#include "platform/file_replacement.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace platform::report {

void write_pdf(const document &d, const QString &path)
{
    whole_file file(path);
    if (!file.open())
        throw report_error(QStringLiteral("A PDF fájl (%1) nem írható: %2.").arg(path, file.reason()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("pakro"));
        writer.setTitle(d.name);
        // ExactMatch keeps the size in millimetres as given instead of snapping to a standard one
        // close to it.
        const QPageSize size(QSizeF(d.setup.width, d.setup.height), QPageSize::Millimeter, QString(),
                             QPageSize::ExactMatch);
        writer.setPageLayout(QPageLayout(size, d.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancel();
            throw report_error(QStringLiteral("A PDF fájl (%1) nem készíthető el.").arg(path));
        }
        // A document without pages still yields one: paint_page() is then called with index 0.
        const int pages = std::max<int>(1, static_cast<int>(d.pages.size()));
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            paint_page(painter, d, i);
        }
        // Ending the painter completes the PDF, so it must precede the commit.
        painter.end();
    }
    if (!file.commit())
        throw report_error(QStringLiteral("A PDF fájl (%1) nem írható: %2.").arg(path, file.reason()));
}

} // namespace platform::report
