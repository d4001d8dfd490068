#include "ui/report/report_output.h"

#include "services/globals.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace ui::report {

using platform::report::document;
using platform::report::print_mode;
using platform::report::print_result;

namespace {

void set_sheet(QPrinter &printer, const document &d)
{
    const QPageSize size(QSizeF(d.setup.width, d.setup.height), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, d.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer.setDocName(d.name);
}

// Paints the pages the printer asks for (all, or the range of the dialog).
print_result paint(QPrinter &printer, const document &d)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return {print_result::status::failed, QStringLiteral("A nyomtató (%1) nem indítható.").arg(printer.printerName())};
    const int count = std::max<int>(1, static_cast<int>(d.pages.size()));
    int first = 1, last = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    for (int i = first; i <= last; ++i) {
        if (i > first && !printer.newPage()) {
            painter.end();
            return {print_result::status::failed, QStringLiteral("A nyomtatás megszakadt a(z) %1. oldalnál.").arg(i)};
        }
        platform::report::paint_page(painter, d, i - 1);
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        return {print_result::status::failed, QStringLiteral("A nyomtató (%1) hibát jelzett.").arg(printer.printerName())};
    return {};
}

} // namespace

print_result printer_output::print(const document &d, print_mode mode)
{
    QWidget *parent = QApplication::activeWindow();
    QPrinter printer(QPrinter::HighResolution);
    set_sheet(printer, d);
    switch (mode) {
    case print_mode::default_printer: {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return {print_result::status::failed, QStringLiteral("Nincs alapértelmezett nyomtató beállítva.")};
        printer.setPrinterName(info.printerName());
        set_sheet(printer, d);
        return paint(printer, d);
    }
    case print_mode::printer_dialog: {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Nyomtatás"));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, d.pages.size() > 1);
        dialog.setMinMax(1, std::max<int>(1, static_cast<int>(d.pages.size())));
        if (dialog.exec() != QDialog::Accepted)
            return {print_result::status::cancelled, {}};
        return paint(printer, d);
    }
    case print_mode::preview: {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Nyomtatási kép – %1").arg(d.name));
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
        print_result last;
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter *p) { last = paint(*p, d); });
        const bool printed = dialog.exec() == QDialog::Accepted;
        if (last.failed())
            return last;
        return {printed ? print_result::status::printed : print_result::status::cancelled, {}};
    }
    }
    return {};
}

platform::report::report_output &output()
{
    if (auto *o = platform::report::installed_report_output())
        return *o;
    static printer_output printers;
    return printers;
}

platform::report::variables program_variables()
{
    const services::program_globals &g = services::globals();
    platform::report::variables v;
    auto date = [](const QDate &d) { return d.isValid() ? core::Value(d) : core::Value(); };
    v.set(QStringLiteral("couriername"), g.couriername);
    v.set(QStringLiteral("RiportCim"), g.RiportCim);
    v.set(QStringLiteral("depo"), g.depo);
    v.set(QStringLiteral("szamlatipus"), g.szamlatipus);
    v.set(QStringLiteral("kontaktnev"), g.kontaktnev);
    v.set(QStringLiteral("fromdate"), date(g.fromdate));
    v.set(QStringLiteral("untildate"), date(g.untildate));
    v.set(QStringLiteral("dtol"), date(g.dtol));
    v.set(QStringLiteral("dig"), date(g.dig));
    v.set(QStringLiteral("from_date"), date(g.from_date));
    v.set(QStringLiteral("reportpath"), g.reportpath);
    const std::pair<const char *, const QString *> identity[] = {
        {"sregnev1", &g.sregnev1},   {"sregnev2", &g.sregnev2},   {"sregcim1", &g.sregcim1},
        {"sregcim2", &g.sregcim2},   {"sregtel1", &g.sregtel1},   {"sregtel2", &g.sregtel2},
        {"sregwww", &g.sregwww},     {"sregado1", &g.sregado1},   {"sregado2", &g.sregado2},
        {"sregbank1", &g.sregbank1}, {"sregbank2", &g.sregbank2}, {"logofajl", &g.logofajl},
        {"sinfo", &g.sinfo},
    };
    for (const auto &[name, value] : identity)
        v.set(QString::fromLatin1(name), *value);
    return v;
}

} // namespace ui::report
