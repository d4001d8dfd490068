#pragma once

#include "shell/soros_port_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;

namespace platform {
class serial_port;
}

namespace shell {

// "Mérleg kommunikáció beállítás": the scale's type and port settings in the
// settings record. "Paraméterek mentése" saves and closes; Esc saves nothing.
class merleg_kommunikacio_beallitas : public QDialog {
    Q_OBJECT
public:
    merleg_kommunikacio_beallitas(services::catables &ca, QWidget *parent = nullptr);

    QSpinBox *spnPort = nullptr;
    QLineEdit *txtParameterek = nullptr;
    QSpinBox *spnR = nullptr;
    QSpinBox *spnS = nullptr;
    QLineEdit *txtEszkoz = nullptr;
    QRadioButton *optAd4406 = nullptr;
    QRadioButton *optRadwag = nullptr;
    QPushButton *cmdMentes = nullptr;
    QStatusBar *status = nullptr;

private:
    void save();

    ui::toolbar_off toolbar_off_;
    scale_port_rules rules_;
};

// "Soros port teszt": opens a port with the typed settings and lists the lines
// that arrive. Stores nothing.
class sorosport : public QDialog {
    Q_OBJECT
public:
    sorosport(services::catables &ca, QWidget *parent = nullptr);
    ~sorosport() override;

    // Indít: false when the port could not be opened (the error handler has it).
    bool start();
    void stop();
    platform::serial_port *port() const { return port_; }

    QSpinBox *spnPort = nullptr;
    QLineEdit *txtParameterek = nullptr;
    QSpinBox *spnR = nullptr;
    QSpinBox *spnS = nullptr;
    QPushButton *cmdIndit = nullptr;
    QPushButton *cmdMegallit = nullptr;
    QListWidget *lstSorok = nullptr;

protected:
    void done(int r) override;

private:
    void received(const QByteArray &bytes);

    ui::toolbar_off toolbar_off_;
    QString device_path_;
    platform::serial_port *port_ = nullptr;
    received_lines buffer_;
};

void open_merleg_kommunikacio_beallitas(services::catables &ca, QWidget *parent = nullptr);
void open_sorosport(services::catables &ca, QWidget *parent = nullptr);

} // namespace shell
