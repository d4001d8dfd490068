#pragma once

#include "ui/toolbar.h"
#include "waybills/szallitolevel_adatai_sql_rules.h"

#include <QDialog>
#include <QSet>
#include <map>

class QAbstractButton;
class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class cbcourierclass;
class cursor_combo_box;
}

namespace waybills {

// "Fuvarlevél adatainak kitöltése (SQL)": the waybill data form's window over
// its rules. Every control carries the object name under which the rules give
// its state (szallitolevel_adatai_sql_rules::control_names()).
class szallitolevel_adatai_sql_form : public QDialog {
    Q_OBJECT
public:
    explicit szallitolevel_adatai_sql_form(services::catables &ca, QWidget *parent = nullptr);
    ~szallitolevel_adatai_sql_form() override;

    // The opening with the three flags; false when the form is not to be shown.
    bool open(bool uj_csomag, bool visszaru_tiltas, bool kp);
    // Shows the window maximised and modal and waits until it closes; the window
    // may hide itself meanwhile (while a chooser is open) without ending the wait.
    void run();

    szallitolevel_adatai_sql_rules &rules() { return rules_; }
    // A control by its object name; nullptr when the form has none of that name.
    QWidget *control(const QString &name) const;

    // Shows the rules' fields and control states again (after a choice made elsewhere).
    void show_fields();
    void apply_states();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    void build();
    void connect_rules();
    void wire_parties();
    // Opens a screen of the party buttons with this form hidden meanwhile.
    template <class F>
    auto hidden_while(F &&open);
    QLineEdit *line(const char *name, int max_length = 0);
    // A box whose text is stored in `table`.`column`, by the shared rule; a
    // positive `tighter` keeps the narrower limit that the form gives it.
    QLineEdit *stored(const char *name, const char *table, const char *column, int tighter = 0);
    QAbstractButton *button(const char *name, const QString &caption);
    void take_texts();
    void show_bound();
    void focus_on(focus_target f);
    void mentes_es_bezaras();
    void nyomtatas();

    services::catables &ca_;
    szallitolevel_adatai_sql_rules rules_;
    ui::toolbar_off toolbar_;
    std::map<QString, QWidget *> controls_;
    // Buttons whose work comes with the parties and the money; off until they are wired.
    QSet<QString> unwired_;
    QButtonGroup *type_group_ = nullptr;
    QButtonGroup *service_group_ = nullptr;
    QDateEdit *pickup_date_ = nullptr;
    QDateEdit *delivery_date_ = nullptr;
    QPlainTextEdit *billing_address_ = nullptr;
    ui::cbcourierclass *pickup_courier_ = nullptr;
    ui::cursor_combo_box *delivery_courier_ = nullptr;
    QWidget *billing_box_ = nullptr;  // its title takes a click
    bool filling_ = false;
    bool closing_ = false;
};

} // namespace waybills
