#pragma once

#include "shell/sms_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QStatusBar;

namespace shell {

// "SMS küldés": a director queues a free SMS to any mobile number.
class sms_kuldes : public QDialog {
    Q_OBJECT
public:
    explicit sms_kuldes(services::catables &ca, QWidget *parent = nullptr);
    ~sms_kuldes() override;

    // Below level 4 the refusal and no form; otherwise the form, modally.
    static void open(services::catables &ca, QWidget *parent = nullptr);

    static const QString number_hint;

    QLineEdit *txtTelefonszam = nullptr;
    QLineEdit *txtUzenet = nullptr;
    QPushButton *cmdMentes = nullptr;
    QStatusBar *statusz = nullptr;

    void done(int r) override;

private:
    void mentes();

    sms_kuldes_rules rules_;
    ui::toolbar_off toolbar_;
};

} // namespace shell
