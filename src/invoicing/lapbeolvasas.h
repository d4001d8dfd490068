#pragma once

#include "invoicing/lapbeolvasas_rules.h"

#include <QDialog>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace invoicing {

// "Lap beolvasás": scans one page for an incoming invoice and returns the
// file of the last successful scan (vissza), empty when there is none.
class lapbeolvasas : public QDialog {
    Q_OBJECT
public:
    // `device`: the workstation's scanner; empty takes the first one SANE finds.
    explicit lapbeolvasas(QString device, QWidget *parent = nullptr, QString work_folder = {});

    const QString &vissza() const { return rules_.vissza(); }
    lapbeolvasas_rules &rules() { return rules_; }

    // The scanner choice of "Lapolvasó választás": a device name, empty when cancelled.
    std::function<QString(const std::vector<platform::scanner_device> &)> choose_device;

    QPushButton *cmdScan = nullptr;
    QButtonGroup *ogSzin = nullptr;
    QCheckBox *chkScannerValasztas = nullptr;
    QPushButton *cmdOK = nullptr;
    QLabel *Image2 = nullptr;
    QStatusBar *statusz = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scan();
    void show_page();

    lapbeolvasas_rules rules_;
    QString device_;
};

} // namespace invoicing
