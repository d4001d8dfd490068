#pragma once

#include "core/cursor.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QWidget;

namespace ui {

// What a list's output asks of the user and of the shell: the export's file,
// the shell's open verb and the browse window. The program's own shows real
// dialogs; tests install a double that answers and records.
class list_output_shell {
public:
    virtual ~list_output_shell() = default;
    // The save dialog "Exportálás" with "Fájl neve:" and "Mentés" for an .xlsx
    // file; empty when no file was chosen.
    virtual QString choose_export_file(QWidget *parent);
    // Opens a file the program has just written with the shell's open verb.
    virtual void open_file(const QString &path);
    // The rows in a read-only browse window, modal, until the user closes it.
    virtual void browse(core::Cursor &rows, const QString &title, QWidget *parent);
};

// The program's one shell object; until one is installed, the real dialogs.
list_output_shell &current_list_output_shell();
// Installs s (not owned); nullptr gives back the real dialogs.
void install_list_output_shell(list_output_shell *s);

enum class export_outcome { cancelled, failed, written };

// A spreadsheet export: asks for the file, writes the cursor's visible rows as
// an .xlsx sheet headed by its column names (`columns` chooses and orders
// them; all when empty), and opens it; a failed write gets "Az exportálás nem
// sikerült!" (warning, no title) and opens nothing.
export_outcome export_to_spreadsheet(const core::Cursor &rows, QWidget *parent = nullptr, const QStringList &columns = {});

enum class list_outcome { no_rows, cancelled, export_failed, exported, browsed };

// The output of a selected list: no row gives "A feltételeknek egy rekord sem
// felelt meg!" (information, no title); otherwise the export above when
// `to_spreadsheet`, else the browse window titled `title` (the cursor's alias
// when empty).
list_outcome list_output(core::Cursor &rows, bool to_spreadsheet, QWidget *parent = nullptr, const QString &title = {});

// The "Excelbe" box that chooses a list's output: ticked, with its tooltip.
QCheckBox *spreadsheet_check_box(QWidget *parent);

} // namespace ui
