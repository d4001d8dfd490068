/*
 * Builds the main window's toolbar, switches its buttons off while a screen must not be
 * interrupted, and turns stored picture names into icons. One guarded pointer holds the toolbar,
 * and the free functions test it because there may be none yet or no longer. A click becomes a
 * parsed command that goes to the command registry. picture() looks up names with a leading
 * underscore in a fixed table and sends the others through graphics_file, which accepts only files
 * inside the graphics folder.
 */
#include "ui/toolbar.h"

#include "core/value.h"
#include "services/globals.h"
#include "ui/command_registry.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStyle>

namespace ui {
namespace {

// The window is the toolbar's parent and may delete it on its own; the QPointer then turns null,
// where a plain pointer would dangle.
QPointer<mytoolbar> &the_toolbar()
{
    static QPointer<mytoolbar> t;
    return t;
}

QString &graphics_override()
{
    static QString folder;
    return folder;
}

struct system_bitmap {
    const char *name;
    QStyle::StandardPixmap pixmap;
};

// The system bitmaps that stored menu rows may name.
constexpr system_bitmap system_bitmaps[] = {
    {"_mfi_new", QStyle::SP_FileIcon},
    {"_mfi_open", QStyle::SP_DialogOpenButton},
    {"_mfi_save", QStyle::SP_DialogSaveButton},
    {"_mfi_close", QStyle::SP_DialogCloseButton},
    {"_mfi_quit", QStyle::SP_DialogCloseButton},
    {"_mfi_sysprint", QStyle::SP_FileDialogDetailedView},
    {"_mfi_import", QStyle::SP_ArrowDown},
    {"_mfi_export", QStyle::SP_ArrowUp},
    {"_med_copy", QStyle::SP_FileLinkIcon},
    {"_med_find", QStyle::SP_FileDialogContentsView},
    {"_med_undo", QStyle::SP_ArrowBack},
    {"_med_redo", QStyle::SP_ArrowForward},
    {"_mrc_refresh", QStyle::SP_BrowserReload},
    {"_mst_help", QStyle::SP_DialogHelpButton},
    {"_mst_about", QStyle::SP_MessageBoxInformation},
    {"_mtl_options", QStyle::SP_FileDialogListView},
    {"_mtl_users", QStyle::SP_DirHomeIcon},
    {"_mtl_calc", QStyle::SP_ComputerIcon},
    {"_mtl_warning", QStyle::SP_MessageBoxWarning},
    {"_mtl_trash", QStyle::SP_TrashIcon},
};

QIcon standard_icon(QStyle::StandardPixmap p)
{
    // QApplication::style() needs a widget application. Under a plain QCoreApplication, or none,
    // the icon stays null.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    return QApplication::style()->standardIcon(p);
}

// A stored picture of the toolbar, or the style's icon when the file is missing.
QIcon toolbar_picture(const QString &stored, QStyle::StandardPixmap fallback)
{
    QIcon i = picture(stored);
    return i.isNull() ? standard_icon(fallback) : i;
}

} // namespace

mytoolbar::mytoolbar(QWidget *parent) : QToolBar(QStringLiteral("Eszközök"), parent)
{
    setObjectName(QStringLiteral("tbar"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    search_ = addAction(toolbar_picture(QStringLiteral("..\\..\\icons\\bmp\\find.bmp"), QStyle::SP_FileDialogContentsView),
                        QStringLiteral("  Fuvarlevél keresés  "));
    search_->setObjectName(QStringLiteral("cmdFuvarlevelKereses"));
    addSeparator();
    register_ = addAction(toolbar_picture(QStringLiteral("..\\graphics\\folder-open_16.png"), QStyle::SP_DirOpenIcon),
                          QStringLiteral("   Küldemény nyilvántartás"));
    register_->setObjectName(QStringLiteral("cmdNyilvantartas"));
    addSeparator();
    exit_ = addAction(toolbar_picture(QStringLiteral("..\\grafika\\quit.bmp"), QStyle::SP_DialogCloseButton),
                      QStringLiteral("  Kilépés"));
    exit_->setObjectName(QStringLiteral("cmdKilepes"));
    addSeparator();

    connect(search_, &QAction::triggered, this, [this] { open_register(true); });
    connect(register_, &QAction::triggered, this, [this] { open_register(false); });
    connect(exit_, &QAction::triggered, this, [] {
        parsed_command quit;
        quit.verb = parsed_command::what::quit;
        commands().choose(quit, QStringLiteral("quit"));
    });
}

// Both register buttons end here. With ask_number the command carries the single argument 1,
// otherwise none; shown spells out the same call as text, so the two must be changed together.
void mytoolbar::open_register(bool ask_number)
{
    parsed_command c;
    c.verb = parsed_command::what::program;
    c.name = QStringLiteral("nyilvantartas");
    if (ask_number)
        c.args.push_back(core::Value(1));
    const QString shown = ask_number ? QStringLiteral("do programs\\nyilvantartas with 1") : QStringLiteral("do programs\\nyilvantartas");
    // The buttons are off until choose() returns, so a second click cannot start the register
    // again meanwhile.
    disable_buttons();
    commands().choose(c, shown);
    // The toolbar may have been disposed while the register was open.
    if (tbar() == this)
        enable_buttons();
}

void mytoolbar::disable_buttons()
{
    // Kept beside the actions' own state because toolbar_off reads it to learn whether the buttons
    // are already held off.
    buttons_enabled_ = false;
    for (QAction *a : {search_, register_, exit_})
        a->setEnabled(false);
}

void mytoolbar::enable_buttons()
{
    buttons_enabled_ = true;
    for (QAction *a : {search_, register_, exit_})
        a->setEnabled(true);
}

mytoolbar *tbar()
{
    return the_toolbar().data();
}

void create_toolbar(QMainWindow &window)
{
    dispose_toolbar();
    auto *t = new mytoolbar(&window);
    window.addToolBar(Qt::TopToolBarArea, t);
    t->show();
    the_toolbar() = t;
}

void dispose_toolbar()
{
    if (mytoolbar *t = tbar()) {
        // Cleared before the delete, so that anything run during the destruction already finds no
        // toolbar.
        the_toolbar().clear();
        delete t;
    }
}

void hide_toolbar()
{
    if (mytoolbar *t = tbar())
        t->hide();
}

void show_toolbar()
{
    if (mytoolbar *t = tbar())
        t->show();
}

toolbar_off::toolbar_off()
{
    // A screen opened from another that holds the buttons off leaves them to it:
    // its closing must not turn them on under the screen still open.
    if (mytoolbar *t = tbar(); t && t->buttons_enabled()) {
        t->disable_buttons();
        // If screen A switched the buttons off and opens B, B finds them off and held_ stays
        // false. Closing B then changes nothing, and closing A turns them on.
        held_ = true;
    }
}

void toolbar_off::release()
{
    if (!held_)
        return;
    // Cleared first, so that the destructor after an explicit release() does nothing; otherwise it
    // could turn on buttons that another screen has switched off since.
    held_ = false;
    if (mytoolbar *t = tbar())
        t->enable_buttons();
}

QString graphics_folder()
{
    if (!graphics_override().isEmpty())
        return graphics_override();
    // Beside the program, or in the project's folder when it runs from build/src.
    QDir dir(QCoreApplication::applicationDirPath());
    // At most three folders are tried: for a program in build/src these are build/src, build and
    // the project's folder.
    for (int up = 0; up < 3; ++up) {
        if (QFileInfo(dir.filePath(QStringLiteral("graphics"))).isDir())
            return dir.filePath(QStringLiteral("graphics"));
        if (!dir.cdUp())
            break;
    }
    // The last resort is returned without a check that it exists; graphics_file then finds no file
    // there and gives an empty path.
    return QDir(services::globals().home).filePath(QStringLiteral("graphics"));
}

void set_graphics_folder(const QString &folder)
{
    graphics_override() = folder;
}

// "..\grafika\quit.bmp" loses the step up and the folder name and is looked up as quit.bmp;
// "..\..\icons\bmp\find.bmp" loses only the steps up and is looked up as icons/bmp/find.bmp, both
// below the graphics folder.
QString graphics_file(const QString &stored)
{
    QString path = stored.trimmed();
    path.replace(u'\\', u'/');
    // Absolute paths are refused before the split: SkipEmptyParts would drop a leading slash and
    // make the path look relative.
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u':'))
        return {};
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // The stored paths are relative to the original's program folder: the
    // leading steps up and the folder's own name are not part of the name.
    while (!parts.isEmpty() && (parts.front() == u".." || parts.front() == u"."))
        parts.removeFirst();
    if (!parts.isEmpty() && (parts.front().compare(u"graphics", Qt::CaseInsensitive) == 0 ||
                             parts.front().compare(u"grafika", Qt::CaseInsensitive) == 0))
        parts.removeFirst();
    // Only leading steps up were removed, so "a/../b.bmp" still holds one and is refused. Whole
    // parts are compared: "a..b.bmp" passes.
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return {};
    const QDir folder(graphics_folder());
    const QFileInfo file(folder.filePath(parts.join(u'/')));
    if (!file.isFile())
        return {};
    // Both sides are resolved through symbolic links first, so a link that points out of the
    // folder is refused. The slash added to root keeps a neighbour such as graphics2 from matching
    // graphics.
    const QString root = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString target = file.canonicalFilePath();
    if (root.isEmpty() || !target.startsWith(root + u'/'))
        return {};
    return target;
}

QIcon picture(const QString &stored)
{
    const QString name = stored.trimmed();
    if (name.isEmpty())
        return {};
    // The underscore alone decides: a name missing from the table gives a null icon and is not
    // tried as a file.
    if (name.startsWith(u'_')) {
        for (const system_bitmap &b : system_bitmaps)
            if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
                return standard_icon(b.pixmap);
        return {};
    }
    const QString file = graphics_file(name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

} // namespace ui
