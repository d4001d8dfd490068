#pragma once

#include "shell/frissites_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace shell {

// "Frissítés": counts down from ten on its start button, then brings the
// program files up to what the update server publishes (frissites_rules).
// Esc during the countdown closes it without requesting anything.
class frissites_form : public QDialog {
    Q_OBJECT
public:
    explicit frissites_form(update_setup setup, QWidget *parent = nullptr);

    frissites_rules &rules() { return rules_; }
    // Tests shorten the second of the countdown.
    void set_countdown_interval(int ms);
    int countdown() const { return countdown_; }
    bool running() const { return running_; }

    QPushButton *cmdInditas = nullptr;
    QListWidget *lstFolyamat = nullptr;
    QLabel *lblLetoltes = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblSzazalek = nullptr;
    QLabel *lblLink = nullptr;
    QStatusBar *statusz = nullptr;

    void reject() override;
    void done(int r) override;

private:
    void tick();
    void start();
    void show_line(int index);
    void show_transfer(bool shown);

    frissites_rules rules_;
    ui::toolbar_off toolbar_;
    QTimer *countdown_timer_ = nullptr;
    int countdown_ = 10;
    bool running_ = false;
};

} // namespace shell
