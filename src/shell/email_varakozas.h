#pragma once

#include "ui/toolbar.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace shell {

// The time shown while a message is being sent, counted in half-second ticks.
class email_varakozas_ido {
public:
    void tick() { ++half_seconds_; }
    // Whole minutes and the remaining whole seconds, two digits each: "01:05".
    QString text() const;

private:
    int half_seconds_ = 0;
};

// "Email küldése...": the SMTP server and the time elapsed while a message goes out.
class email_varakozas : public QDialog {
    Q_OBJECT
public:
    explicit email_varakozas(QWidget *parent = nullptr);
    ~email_varakozas() override;

    static email_varakozas *open(QWidget *parent = nullptr);

    static constexpr int tick_ms = 500;

    QLabel *imgPostalada = nullptr;
    QProgressBar *prgMunka = nullptr;
    QLabel *lblIdo = nullptr;
    QTimer tmrIdo;

    // One firing of the half-second timer.
    void tick();
    void done(int r) override;

private:

    email_varakozas_ido ido_;
    ui::toolbar_off toolbar_;
};

} // namespace shell
