#pragma once

#include "instant/terkep_rules.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;

namespace instant {

class terkep_form : public QDialog {
    Q_OBJECT
public:
    terkep_form(const std::optional<QString> &address, QWidget *parent = nullptr);

    terkep_rules &rules() { return rules_; }
    // "Mehet": the map page of the address box to the browser.
    void mehet();
    // One look at the clipboard (the timer's work).
    void check_clipboard();

    QLineEdit *txtCim = nullptr;
    QPushButton *cmdGo = nullptr;
    QLineEdit *txtKoordinatak = nullptr;
    QPushButton *Mycommandbutton1 = nullptr;
    QTimer *clipboard_checker = nullptr;

private:
    terkep_rules rules_;
};

} // namespace instant
