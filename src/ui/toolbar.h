#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QToolBar>

class QAction;
class QMainWindow;

namespace ui {

// The main window's toolbar `tbar`: a waybill search, the shipment register and
// the exit. Screens that must not be interrupted switch its buttons off while
// they are open.
class mytoolbar : public QToolBar {
    Q_OBJECT
    Q_PROPERTY(bool buttons_enabled READ buttons_enabled)
public:
    explicit mytoolbar(QWidget *parent = nullptr);

    bool buttons_enabled() const { return buttons_enabled_; }
    void disable_buttons();
    void enable_buttons();

    QAction *cmdFuvarlevelKereses() const { return search_; }
    QAction *cmdNyilvantartas() const { return register_; }
    QAction *cmdKilepes() const { return exit_; }

private:
    void open_register(bool ask_number);

    bool buttons_enabled_ = true;
    QAction *search_ = nullptr;
    QAction *register_ = nullptr;
    QAction *exit_ = nullptr;
};

// The toolbar while it exists, else nullptr (screens opened during start-up and
// by the login scripts run before it is made).
mytoolbar *tbar();

// Makes the toolbar, shows it and docks it at the top of the window; a second
// call replaces the first toolbar.
void create_toolbar(QMainWindow &window);
// Each does nothing when there is no toolbar.
void dispose_toolbar();
void hide_toolbar();
void show_toolbar();

// Keeps the toolbar's buttons off from construction until release() or
// destruction, also when the screen's opening is refused.
class toolbar_off {
public:
    toolbar_off();
    ~toolbar_off() { release(); }
    toolbar_off(const toolbar_off &) = delete;
    toolbar_off &operator=(const toolbar_off &) = delete;
    void release();

private:
    bool held_ = false;
};

// Pictures of the menu and the toolbar. A name beginning with "_" is a system
// bitmap (one of the style's standard icons); any other value is a file of the
// program's graphics folder, named by its path there (a stored "..\graphics\x.png"
// means graphics/x.png). A path that would leave the folder, and a file that is
// missing, give a null icon.
QIcon picture(const QString &stored);
// The graphics folder: the one beside the program or up to two folders above it
// (the project's, for a program in build/src), else the working folder's.
QString graphics_folder();
// Tests and installations that keep the pictures elsewhere; empty gives back the default.
void set_graphics_folder(const QString &folder);
// The file a stored picture path names inside the graphics folder; empty when it
// would leave the folder or names no file.
QString graphics_file(const QString &stored);

} // namespace ui
