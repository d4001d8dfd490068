#pragma once

#include <QMainWindow>

namespace ui {

// The program's main window; its title carries the program's version.
class main_window : public QMainWindow {
    Q_OBJECT
public:
    explicit main_window(QWidget *parent = nullptr);
    static QString base_title();
};

} // namespace ui
