#pragma once

#include "customers/ugyfel_m_people.h"
#include "customers/ugyfel_m_rules.h"

#include <QDialog>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QGridLayout;
class QGroupBox;

namespace ui {
class list_grid;
}

namespace customers {

// The customer editor's window: seven pages over ugyfel_m_rules.
class ugyfel_m_form : public QDialog {
    Q_OBJECT
public:
    ugyfel_m_form(services::catables &ca, QWidget *parent = nullptr);
    ~ugyfel_m_form() override;

    // The opening; false when the form is not to be shown (see ugyfel_m_rules::open).
    bool open(std::optional<int> ukod);
    ugyfel_m_rules &rules() { return rules_; }
    ugyfel_m_online_rules &online() { return online_; }
    ugyfel_m_people_rules &people() { return people_; }

    // The widget of a column's field (the head office by its column name too), nullptr when none.
    QWidget *field_widget(const QString &column) const;

    QTabWidget *pgfLapok = nullptr;
    QLineEdit *txtNev = nullptr;
    QSpinBox *txtIrsz = nullptr;
    QComboBox *cboIrsz = nullptr;     // the postal list: town and code of irsztmp
    QLineEdit *txtTelepules = nullptr;
    QComboBox *cboHelyseg = nullptr;  // the towns of one postal code, in the city's place
    QLineEdit *txtUtca = nullptr;
    QLineEdit *txtTelefon = nullptr;
    QLineEdit *txtFax = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtMobil = nullptr;
    QLabel *lblIrszSegitseg = nullptr;
    std::array<QCheckBox *, 7> chkFelvetelNapok{};
    std::array<QCheckBox *, 7> chkOkmanyNapok{};
    QPushButton *cmdGeokodolas = nullptr;
    QLabel *lblCim = nullptr;
    QLabel *lblKoordinatak = nullptr;
    QLabel *imgTerkep = nullptr;
    std::array<QPushButton *, 4> cmdMasolas{};  // tabs 2 to 5
    QGroupBox *grpOnline = nullptr;             // the web-portal users of the customer
    ui::list_grid *lstOnline = nullptr;         // "Regisztrált on-line felhasználók:"
    QLineEdit *txtTeljesNev = nullptr;
    QLineEdit *txtLoginNev = nullptr;
    QLineEdit *txtJelszo = nullptr;
    QPushButton *cmdUjOnline = nullptr;         // "Új hozzáadása"
    QWidget *pgKoltsegkodok = nullptr;          // tab 7: charge codes and contact persons
    ui::list_grid *grdKoltsegkod = nullptr;
    ui::list_grid *grdKapcsolattarto = nullptr;
    QPushButton *cmdUjKoltsegkod = nullptr;
    QPushButton *cmdTorles = nullptr;
    QPushButton *cmdUjKapcsolattarto = nullptr;
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdMegse = nullptr;
    QStatusBar *statusz = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    QWidget *page_operations();
    QWidget *page_finance();
    QWidget *page_sales();
    QWidget *page_block(int tab);
    QWidget *page_audit();
    QGridLayout *block_grid(int tab, QWidget *page);
    void build_online();
    void build_people();
    void show_online();
    void show_codes();
    void show_contacts();
    void uj_online();
    void uj_koltsegkod();
    void uj_kapcsolattarto();
    void torles();

    // What the head office's town box takes typed (the column takes 50).
    static constexpr int typed_town_length = 40;
    void show_town(const QString &town);
    // A head-office box over its customer column; max_length 0: the column's width.
    QLineEdit *head_office(QLineEdit *&box, const char *name, const char *column, int max_length, QString ugyfel_m_rules::*value);
    QLineEdit *text_field(const QString &column);
    QLineEdit *number_field(const QString &column, int digits);
    QLineEdit *date_field(const QString &column);
    QLineEdit *shown_field(const QString &column);
    QCheckBox *flag_field(const QString &column, const QString &caption);
    QComboBox *choice_field(const QString &column, const QStringList &options);
    QSpinBox *spin_field(const QString &column, int minimum, int maximum);
    QWidget *day_row(std::array<QCheckBox *, 7> &boxes, const char *name, day_boxes ugyfel_m_rules::*days);
    QCheckBox *approval(const QString &column, const QString &caption);
    QLabel *label(const QString &text, QWidget *buddy = nullptr);

    void show_values();
    void show_geocoding();
    void geokodolas();
    void mentes();
    void place_map();
    void postal_code_typed();
    void apply_postal(const postal_code_assist::step &s);
    void fill_postal_list();

    ugyfel_m_rules rules_;
    ugyfel_m_online_rules online_;
    ugyfel_m_people_rules people_;
    std::vector<std::function<void()>> shows_;  // each puts one field's value from the rules
    std::map<QString, QWidget *> widgets_;
    bool showing_ = false;  // values put by the form are no change of the user
    int last_code_ = 8200;  // the last code of 1000 to 9999 in the field
    QString last_city_;     // the town that went with it
};

} // namespace customers
