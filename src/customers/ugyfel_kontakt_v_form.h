/*
 * Two dialogs over the cursor cCustomer_Contact: one lists contacts and yields a chosen one, the
 * other edits the row the cursor stands on. Each holds its rules object by value and hands it out
 * through rules().
 */
#pragma once

#include "customers/ugyfel_kontakt_v_rules.h"

#include <QDialog>
#include <array>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class list_grid;
}

namespace customers {

// "Ügyfél kontakt személy választás (SQL)": the contact chooser's window.
class ugyfel_kontakt_v_form : public QDialog {
    Q_OBJECT
public:
    ugyfel_kontakt_v_form(services::catables &ca, std::optional<db::filter> pQuery, std::optional<int> pCustomer_ID,
                          QWidget *parent = nullptr);
    ~ugyfel_kontakt_v_form() override;

    ugyfel_kontakt_v_rules &rules() { return rules_; }

    ui::list_grid *lstUgyfelek = nullptr;
    QPlainTextEdit *txtNote = nullptr;
    QPushButton *cmdRendben = nullptr;
    QPushButton *cmdMegse = nullptr;
    QPushButton *cmdUj = nullptr;
    QPushButton *cmdSzerkesztes = nullptr;

protected:
    // QDialog routes both accept() and reject() through done(), so this override sees either
    // ending.
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_list();
    void show_note();
    void rendben();
    void uj();
    void szerkesztes();
    void torles();

    // A reference, not owned: the services object must outlive the dialog.
    services::catables &ca_;
    // Holds the result and dies with the dialog, so a caller reads result() while the form still
    // exists.
    ugyfel_kontakt_v_rules rules_;
};

// "Ügyfél kapcsolattartó szerkesztés": edits the current row of cCustomer_Contact.
class ugyfel_kontakt_m_form : public QDialog {
    Q_OBJECT
public:
    explicit ugyfel_kontakt_m_form(services::catables &ca, QWidget *parent = nullptr);
    ~ugyfel_kontakt_m_form() override;

    ugyfel_kontakt_m_rules &rules() { return rules_; }

    QLineEdit *txtname = nullptr;
    QLineEdit *txtPhone = nullptr;
    QLineEdit *txtfax = nullptr;
    QLineEdit *txtMobile_phone = nullptr;
    QLineEdit *txtPrivat = nullptr;
    QLineEdit *txtEmail = nullptr;
    QPlainTextEdit *txtMegjegyzes = nullptr;
    QPushButton *cmdMentes = nullptr;

private:
    void mentes();

    // Copies the fields of the cursor's current row when built, so the cursor must already stand
    // on the contact to edit.
    ugyfel_kontakt_m_rules rules_;
};

} // namespace customers
