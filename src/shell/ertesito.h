#pragma once

#include "shell/ertesito_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace shell {

// "E-mail értesítések": while it is open, the workstation sends the notice
// queue's e-mails, one per pass. Non-modal and free-standing.
class ertesito : public QDialog {
    Q_OBJECT
public:
    ertesito(services::catables &ca, ertesito_rules::mailer send = platform::send_mail,
             int interval_ms = ertesito_rules::default_interval_ms, QWidget *parent = nullptr);
    ~ertesito() override;

    // Shows the notifier, or brings the open one forward: one per workstation.
    static ertesito *open(services::catables &ca, QWidget *parent = nullptr);

    ertesito_rules &rules() { return rules_; }

    // Shown for a set password: the password itself stays sealed and never enters a widget.
    static constexpr int password_mask_length = 8;

    QLineEdit *txtFelado = nullptr;
    QLineEdit *txtKiszolgalo = nullptr;
    QLineEdit *txtFelhasznalo = nullptr;
    QLineEdit *txtJelszo = nullptr;
    QCheckBox *chkHitelesites = nullptr;
    QSpinBox *spnPort = nullptr;
    QListWidget *lstNaplo = nullptr;
    QLabel *lblSor = nullptr;
    QPlainTextEdit *edtSmtpNaplo = nullptr;
    QPushButton *cmdBezaras = nullptr;

    void done(int r) override;

private:
    void add_log_line(const QString &line);

    ertesito_rules rules_;
    ui::toolbar_off toolbar_;
};

} // namespace shell
