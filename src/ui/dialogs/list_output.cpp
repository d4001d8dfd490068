/*
 * Sends the rows of a cursor to an .xlsx file or to a read-only browse window. list_output() turns
 * an empty list away first, then browses or calls export_to_spreadsheet(), which asks for a path,
 * writes the file and opens it. The file dialog, the opening and the browse window go through the
 * current list_output_shell, so an installed one can replace them, while messages go through
 * platform::current_messages().
 */
#include "ui/dialogs/list_output.h"

#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {

namespace {

// real_shell serves whenever installed is null, so current_list_output_shell() has an object to
// return in either case.
list_output_shell real_shell;
list_output_shell *installed = nullptr;

} // namespace

QString list_output_shell::choose_export_file(QWidget *parent)
{
    QFileDialog d(parent, QStringLiteral("Exportálás"));
    // A native dialog may ignore the label texts set below; Qt's own shows them.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilter(QStringLiteral("Excel munkafüzet (*.xlsx)"));
    // Added when the user types a name without a suffix: "lista" becomes "lista.xlsx".
    d.setDefaultSuffix(QStringLiteral("xlsx"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Mentés"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().front();
}

void list_output_shell::open_file(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void list_output_shell::browse(core::Cursor &rows, const QString &title, QWidget *parent)
{
    QDialog window(parent);
    window.setObjectName(QStringLiteral("browse"));
    window.setWindowTitle(title);
    window.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    // The grid stores its layout and filter templates under this name, so cursors with different
    // aliases keep theirs apart.
    auto *grid = new list_grid(QStringLiteral("browse_") + rows.alias(), &window);
    std::vector<grid_column> columns;
    for (const core::column &c : rows.schema().columns())
        columns.push_back({c.name, c.name});
    grid->attach(rows, std::move(columns));
    // The grid's constructor turns editing on, so it has to be turned off here for the window to
    // be read-only.
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    window.exec();
    // Saves the layout and lets go of the caller's cursor while the grid is still whole; the
    // grid's destructor then has nothing left to save.
    grid->detach();
}

list_output_shell &current_list_output_shell()
{
    return installed ? *installed : real_shell;
}

void install_list_output_shell(list_output_shell *s)
{
    // Only the pointer is kept, so s has to stay alive until another shell or nullptr is
    // installed.
    installed = s;
}

export_outcome export_to_spreadsheet(const core::Cursor &rows, QWidget *parent, const QStringList &columns)
{
    // Fetched once, so the shell that chose the file is also the one that opens it.
    list_output_shell &shell = current_list_output_shell();
    const QString path = shell.choose_export_file(parent);
    if (path.isEmpty())
        return export_outcome::cancelled;
    if (!platform::write_xlsx(path, rows, columns).ok()) {
        platform::current_messages().warning(QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return export_outcome::failed;
    }
    shell.open_file(path);
    return export_outcome::written;
}

list_outcome list_output(core::Cursor &rows, bool to_spreadsheet, QWidget *parent, const QString &title)
{
    if (rows.count() == 0) {
        platform::current_messages().info(QString(), QStringLiteral("A feltételeknek egy rekord sem felelt meg!"));
        return list_outcome::no_rows;
    }
    if (!to_spreadsheet) {
        // The browse grid opens on the cursor's current record, so this makes it start at the
        // first row. The caller's cursor is moved by it.
        rows.go_top();
        current_list_output_shell().browse(rows, title.isEmpty() ? rows.alias() : title, parent);
        return list_outcome::browsed;
    }
    switch (export_to_spreadsheet(rows, parent)) {
    case export_outcome::cancelled: return list_outcome::cancelled;
    case export_outcome::failed: return list_outcome::export_failed;
    case export_outcome::written: break;
    }
    return list_outcome::exported;
}

QCheckBox *spreadsheet_check_box(QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("Excelbe"), parent);
    box->setChecked(true);
    box->setToolTip(QStringLiteral("Az eltérés riport Excelbe menjen vagy csak a képernyőn jelenjen meg"));
    return box;
}

} // namespace ui
