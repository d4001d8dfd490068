#pragma once

#include "shell/sms_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace ui {
class list_grid;
}

namespace shell {

// "SMS értesítések": the SMS still waiting for the gateway and the number
// delivered, as they stood when it opened. Non-modal and free-standing.
class sms_ertesitesek : public QDialog {
    Q_OBJECT
public:
    explicit sms_ertesitesek(services::catables &ca, QWidget *parent = nullptr);
    ~sms_ertesitesek() override;

    // A fresh snapshot: an open view is closed first, as it holds the one cSMS.
    static sms_ertesitesek *open(services::catables &ca, QWidget *parent = nullptr);

    ui::list_grid *grdSms = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *cmdBezaras = nullptr;

    void done(int r) override;

private:
    sms_ertesitesek_rules rules_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

} // namespace shell
