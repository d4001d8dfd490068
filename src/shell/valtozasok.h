#pragma once

#include "shell/valtozasok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace shell {

// "Program verziók": the releases with their notes, and the versions that the
// workstations' logins recorded. The toolbar is off and hidden while it is open.
class valtozasok : public QDialog {
    Q_OBJECT
public:
    explicit valtozasok(services::catables &ca, QWidget *parent = nullptr);
    ~valtozasok() override;

    // Modal; level 1 is refused without a message.
    static void open(services::catables &ca, QWidget *parent = nullptr);
    bool opened() const { return opened_; }
    valtozasok_rules &rules() { return rules_; }

    QTableWidget *lstVerziok = nullptr;
    QPlainTextEdit *edtLeiras = nullptr;
    QCheckBox *chkKotelezo = nullptr;
    QPushButton *cmdMentes = nullptr;
    QTableWidget *lstBelepesek = nullptr;
    QCheckBox *chkCsakAktivak = nullptr;
    QPushButton *cmdTorles = nullptr;

    // The release shown; -1 when none.
    int current_recno() const;

    void done(int r) override;

private:
    void show_release(int row);
    void fill_logins();
    void torles();

    valtozasok_rules rules_;
    std::vector<int> rows_;
    bool opened_ = false;
    bool closed_ = false;
    bool filling_ = false;
    ui::toolbar_off toolbar_;
};

} // namespace shell
