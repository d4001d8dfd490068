#pragma once

#include "shell/update_setup.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace shell {

// The update check's work: the signed manifest and the version of its first
// main-program row against the running program's.
class frissites_ellenorzese_rules {
public:
    frissites_ellenorzese_rules(update_setup setup, update_fetch fetch);

    bool has_key() const { return !setup_.public_key.isEmpty(); }
    // Deletes the kept manifest and fetches it with its signature; false when no
    // manifest came.
    bool fetch();
    // True when the manifest is validly signed and its first main-program row
    // publishes a version above the running one. A manifest failing its
    // signature is removed and offers nothing.
    bool newer_published();
    const update_setup &setup() const { return setup_; }

private:
    update_setup setup_;
    update_fetch fetch_;
};

// "Frissítés ellenőrzése...": opened beside the main window at every start; a
// second later it fetches the manifest and offers a newer version, or says
// there is none and closes two seconds later.
class frissites_ellenorzese : public QDialog {
    Q_OBJECT
public:
    explicit frissites_ellenorzese(update_setup setup, QWidget *parent = nullptr);

    frissites_ellenorzese_rules &rules() { return rules_; }
    // Opens the update form modally; tests record it instead.
    std::function<void()> open_update_form;
    // Tests shorten the waits.
    void set_delays(int start_ms, int close_ms);

    QCheckBox *chkLetoltes = nullptr;
    QCheckBox *chkEllenorzes = nullptr;
    QCheckBox *chkUjFrissites = nullptr;
    QProgressBar *animacio = nullptr;
    QLabel *lblNincs = nullptr;
    QPushButton *cmdBezar = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void check();
    void nothing_to_offer(const QString &text);
    void fit_contents();

    frissites_ellenorzese_rules rules_;
    QTimer *start_timer_ = nullptr;
    QTimer *close_timer_ = nullptr;
    bool placed_ = false;
};

} // namespace shell
