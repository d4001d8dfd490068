/*
 * Lays out a stored report with its data and sends the pages to the default printer, a print
 * dialog or a preview. print_layout builds the document, asks output() where it should go and is
 * the place where a failure becomes a message; the code under it only returns a print_result.
 * printer_output::print prepares one QPrinter with the document's sheet and its three modes share
 * paint. On the way a PDF file name is proposed to the print dialogs, and the last proposal is
 * remembered until the program ends.
 */
#include "ui/report/report_output.h"

#include "platform/messages.h"
#include "services/globals.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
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

// Full page with zero margins puts the painter's origin at the corner of the paper, not of the
// printable area. Width and height are those of the upright sheet: 210 x 297 with landscape set
// gives a page 297 wide.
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
    // A document without pages counts as one: paint_page is then called once, with index 0.
    const int count = std::max<int>(1, static_cast<int>(d.pages.size()));
    int first = 1, last = count;
    // The dialog counts pages from 1, the document from 0. With 5 pages and a range of 2 to 9,
    // first is 2 and last is cut to 5, so the indexes 1 to 4 are painted.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    for (int i = first; i <= last; ++i) {
        // begin() has already opened the first sheet, so newPage() comes before the later pages
        // only; calling it for the first one too would put out a blank sheet.
        if (i > first && !printer.newPage()) {
            painter.end();
            return {print_result::status::failed, QStringLiteral("A nyomtatás megszakadt a(z) %1. oldalnál.").arg(i)};
        }
        platform::report::paint_page(painter, d, i - 1);
    }
    painter.end();
    // Read after end(), which closes the job, so that an error raised only then still counts as a
    // failure.
    if (printer.printerState() == QPrinter::Error)
        return {print_result::status::failed, QStringLiteral("A nyomtató (%1) hibát jelzett.").arg(printer.printerName())};
    return {};
}

// Qt's own dialog proposes the user's home folder and the same name every time;
// the field is the dialog's "filename" line edit.
void propose_pdf_file(QPrintDialog &dialog, const document &d)
{
    if (auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
        file->setText(proposed_pdf_file(d.name));
}

// The print dialog that the preview's print button opens is made inside Qt:
// it gets the proposal when it is shown.
class pdf_file_proposer : public QObject {
public:
    // The preview hands out no pointer to its print dialog, so the filter sits on the application
    // and sees it there. The document is held by reference and must outlive this object.
    explicit pdf_file_proposer(const document &d) : d_(d) { qApp->installEventFilter(this); }
    ~pdf_file_proposer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QPrintDialog *>(o))
                propose_pdf_file(*dialog, d_);
        // The event is only watched; consuming it would keep the object from handling its own
        // Show.
        return false;
    }

private:
    const document &d_;
};

} // namespace

print_result printer_output::print(const document &d, print_mode mode)
{
    QWidget *parent = QApplication::activeWindow();
    QPrinter printer(QPrinter::HighResolution);
    // Set before a dialog is made, so that the dialog and the preview start from the document's
    // sheet.
    set_sheet(printer, d);
    switch (mode) {
    case print_mode::default_printer: {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return {print_result::status::failed, QStringLiteral("Nincs alapértelmezett nyomtató beállítva.")};
        printer.setPrinterName(info.printerName());
        // Choosing a printer can change the page setup, so the sheet is set a second time.
        set_sheet(printer, d);
        return paint(printer, d);
    }
    case print_mode::printer_dialog: {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Nyomtatás"));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, d.pages.size() > 1);
        dialog.setMinMax(1, std::max<int>(1, static_cast<int>(d.pages.size())));
        propose_pdf_file(dialog, d);
        if (dialog.exec() != QDialog::Accepted)
            return {print_result::status::cancelled, {}};
        return paint(printer, d);
    }
    case print_mode::preview: {
        QPrintPreviewDialog dialog(&printer, parent);
        // Must live through exec(), because the preview opens its print dialog from inside it.
        const pdf_file_proposer proposer(d);
        dialog.setWindowTitle(QStringLiteral("Nyomtatási kép – %1").arg(d.name));
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
        print_result last;
        // The preview asks for the pages to show them and again to print them, so last holds the
        // outcome of the latest painting.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter *p) { last = paint(*p, d); });
        const bool printed = dialog.exec() == QDialog::Accepted;
        // A failed painting outranks the way the dialog was closed; otherwise a broken job could
        // be taken for a mere cancel.
        if (last.failed())
            return last;
        return {printed ? print_result::status::printed : print_result::status::cancelled, {}};
    }
    }
    return {};
}

print_result print_layout(const QString &folder, const QString &name, const platform::report::report_data &data,
                          print_mode mode)
{
    namespace report = platform::report;
    print_result r;
    try {
        const report::document doc = report::run_report(folder, name, data);
        r = output().print(doc, mode);
    } catch (const report::report_error &e) {
        // A layout that cannot be run takes the same path as a print that stops, so one warning
        // below serves both. Exceptions of other types leave the function.
        r = {print_result::status::failed, e.message()};
    }
    if (r.failed())
        platform::current_messages().warning(QStringLiteral("HIBA"),
                                             QStringLiteral("A(z) „%1” nem nyomtatható.\n%2").arg(name, r.error));
    return r;
}

QString proposed_pdf_file(const QString &document_name)
{
    // A proposed file need not exist yet, so the check on disk alone could give the same name
    // twice within one second.
    static QString last;
    QString folder = services::globals().home;
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString base = document_name.trimmed();
    // The test is Unicode's, so accented letters stay. "A/B 12-3" becomes "A_B_12-3", and a slash
    // cannot turn into a subfolder.
    for (QChar &c : base)
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'_';
    if (base.isEmpty())
        base = QStringLiteral("nyomtatas");
    base += QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_HHmmss"));
    const QDir dir(folder);
    QString file = dir.filePath(base + QStringLiteral(".pdf"));
    // The first clash gives base_2.pdf, the next base_3.pdf. base has no percent sign left after
    // the replacement above, so arg(n) cannot land inside it.
    for (int n = 2; file == last || QFileInfo::exists(file); ++n)
        file = dir.filePath(QStringLiteral("%1_%2.pdf").arg(base).arg(n));
    last = file;
    return file;
}

platform::report::report_output &output()
{
    // Asked anew at each call, so an output installed later takes over at once. The printer output
    // is made on first need and lives until the program ends.
    if (auto *o = platform::report::installed_report_output())
        return *o;
    static printer_output printers;
    return printers;
}

platform::report::variables program_variables()
{
    const services::program_globals &g = services::globals();
    platform::report::variables v;
    // An unset date goes in as a default Value rather than as an invalid QDate.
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
