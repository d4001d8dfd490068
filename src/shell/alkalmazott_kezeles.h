#pragma once

#include "shell/alkalmazott_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <QThreadPool>
#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace shell {

// "Alkalmazott kezelés (SQL)": the employees of levels 1 to 98 by login name;
// the chosen one is edited, re-passworded or disabled. A user above the acting
// user's level is shown read-only.
class alkalmazott_kezeles : public QDialog {
    Q_OBJECT
public:
    explicit alkalmazott_kezeles(services::catables &ca, QWidget *parent = nullptr);
    ~alkalmazott_kezeles() override;

    // Modal; below level 2 the timed notice and no form.
    static void open(services::catables &ca, QWidget *parent = nullptr);
    bool opened() const { return opened_; }
    alkalmazott_kezeles_rules &rules() { return rules_; }

    // "Új" opens the new-employee form with this; tests may replace it.
    std::function<void()> new_employee;

    QTableWidget *lstAlkalmazottak = nullptr;
    QLineEdit *txtFelhasznalo = nullptr;
    QLineEdit *txtNev = nullptr;
    QLineEdit *txtDepo = nullptr;
    QLineEdit *txtJelszo = nullptr;
    QButtonGroup *optJogosultsag = nullptr;  // button ids are the levels
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdTorles = nullptr;
    QPushButton *cmdUj = nullptr;
    QStatusBar *statusz = nullptr;

    // The record shown in the fields; -1 when none.
    int current_recno() const { return current_; }

    void done(int r) override;

private:
    void show_list(int position);
    void choose(int position);
    void mentes();
    void torles();
    void uj();
    void focus(employee_field f);

    services::catables &ca_;
    alkalmazott_kezeles_rules rules_;
    std::vector<int> rows_;
    int current_ = -1;
    bool opened_ = false;
    bool filling_ = false;
    ui::toolbar_off toolbar_;
};

// The new employee, opened only by "Új" of the management form; no caption.
// Esc closes it without saving.
class alkalmazott_felvetel : public QDialog {
    Q_OBJECT
public:
    explicit alkalmazott_felvetel(services::catables &ca, QWidget *parent = nullptr);

    QLineEdit *txtFelhasznalo = nullptr;
    QLineEdit *txtNev = nullptr;
    QLineEdit *txtJelszo = nullptr;
    QLineEdit *txtDepo = nullptr;
    QButtonGroup *optJogosultsag = nullptr;  // button ids are the levels
    QPushButton *cmdMentes = nullptr;

private:
    void mentes();

    alkalmazott_felvetel_rules rules_;
};

// "Jelszó módosítás (SQL)": the logged-in user changes his own password once
// the current one is confirmed. The check of the current password runs off the
// UI thread, for the newest text only.
class jelszo_modositas : public QDialog {
    Q_OBJECT
public:
    explicit jelszo_modositas(services::catables &ca, QWidget *parent = nullptr);
    ~jelszo_modositas() override;

    // Modal; nothing opens when the user has no row.
    static void open(services::catables &ca, QWidget *parent = nullptr);
    bool opened() const { return opened_; }
    jelszo_modositas_rules &rules() { return rules_; }

    // The check of the current password; tests replace it to hold a check back.
    std::function<bool(const QString &stored, const QString &typed)> verify = jelszo_modositas_rules::matches;

    QLineEdit *txtJelenlegi = nullptr;
    QLineEdit *txtUj = nullptr;
    QLineEdit *txtUjIsmet = nullptr;
    QPushButton *cmdMentes = nullptr;
    QStatusBar *statusz = nullptr;

    void done(int r) override;

private:
    void current_changed();
    void start_next();
    void checked(const QString &stored, bool matched);
    void new_changed(QLineEdit *changed);
    void mentes();

    jelszo_modositas_rules rules_;
    bool opened_ = false;
    bool closed_ = false;
    std::optional<QString> pending_;
    bool running_ = false;
    ui::toolbar_off toolbar_;
    QThreadPool pool_;  // last: its destruction waits for a running check
};

} // namespace shell
