#pragma once

#include "invoicing/exportalas_kontir2000_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace invoicing {

// "Kimenő számlák exportálása": loads a period's issued invoices and writes the
// accounting program's import file.
class exportalas_kontir2000 : public QDialog {
    Q_OBJECT
public:
    explicit exportalas_kontir2000(services::catables &ca, QWidget *parent = nullptr);
    ~exportalas_kontir2000() override;

    exportalas_kontir2000_rules &rules() { return rules_; }

    // The file dialog; tests replace it. An empty answer empties the path.
    std::function<QString()> choose_file;

    QDateEdit *fromdate = nullptr;
    QDateEdit *untildate = nullptr;
    QPushButton *cmdLetoltes = nullptr;
    QLineEdit *txtFajlnev = nullptr;
    QPushButton *cmdFajlnev = nullptr;
    QPushButton *cmdExportal = nullptr;
    QPlainTextEdit *naplo = nullptr;
    QStatusBar *statusz = nullptr;
    QLabel *picture = nullptr;
    QLabel *lblTeszt = nullptr;

    void toggle_test_mode();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    void letoltes();
    void exportal();

    exportalas_kontir2000_rules rules_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

// Opens the screen modally for a user of level 2 or above.
void open_exportalas_kontir2000(services::catables &ca, QWidget *parent);

} // namespace invoicing
