/*
 * Declares a tabbed claims window in which each of four rules objects is held by value beside the
 * widgets that display it, so window and rules live and die together. The private builders return
 * one QWidget per page, and the remaining private methods either bring a page up to date or answer
 * a user action. The widget pointers and the rules accessors are public, so code outside the class
 * can drive a page and inspect its state. The state shared between pages is small: the page number
 * and two flags.
 */
#pragma once

#include "reporting/reklamacio_kodok_rules.h"
#include "reporting/reklamacio_rules.h"
#include "reporting/reklamacio_szerkesztes_rules.h"
#include "reporting/reklamacio_uj_rules.h"
#include "ui/base_form.h"

#include <functional>

// Forward declarations are enough here because these classes appear only as pointers. The rules
// headers must be included in full, since their objects are members and one nested type is used in
// a signature.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace ui {
class list_grid;
}

namespace reporting {

// "Reklamáció kezelés": the claims window with its five pages (the list, the
// attached file, editing, a new claim, the claim codes), over its rules.
class reklamacio : public ui::alap {
    Q_OBJECT
public:
    explicit reklamacio(services::catables &ca, QWidget *parent = nullptr);
    ~reklamacio() override;

    // Shows the window modally until it closes. Not exec(): the window hides
    // itself while the customer is chosen, and hiding would end exec's loop.
    void run();

    // The four accessors return references to the window's own members, not copies: changes made
    // through them act on the live window, and a reference must not outlive it.
    reklamacio_rules &rules() { return rules_; }
    reklamacio_szerkesztes_rules &edit_rules() { return edit_; }
    reklamacio_uj_rules &new_rules() { return new_; }
    reklamacio_kodok_rules &code_rules() { return codes_; }

    // The dialogs the pages open; tests replace them. An empty path or answer is a cancel.
    std::function<QString()> file_dialog;
    // Calling an empty std::function throws std::bad_function_call, so a replacement must hold a
    // callable, even one that only reports a cancel.
    std::function<QString()> new_code_dialog;
    std::function<int()> customer_chooser;

    // Values run from 0, so edit_page is 2 and settings_page is 4. Inserting a page in the middle
    // renumbers the later ones; wherever these serve as tab indexes, the tabs must be added in
    // this same order.
    enum page { list_page = 0, attachment_page, edit_page, new_page, settings_page };

    QTabWidget *pages = nullptr;

    // "Reklamációk"
    QCheckBox *chkAktivak = nullptr;
    QPushButton *cmdTorles = nullptr;
    ui::list_grid *grdReklamaciok = nullptr;
    QLineEdit *txtDatum = nullptr;
    QPlainTextEdit *txtLeiras = nullptr;
    QLabel *lblReferencia = nullptr;
    QLineEdit *txtReferencia = nullptr;
    QLineEdit *txtCsatoltFajl = nullptr;
    QPushButton *cmdCsatoltFajl = nullptr;

    // "Csatolt fájl"
    QScrollArea *kepTerulet = nullptr;
    QLabel *lblKep = nullptr;
    QLabel *lblCsatoltFajlInfo = nullptr;

    // "Szerkesztés"
    QLabel *lblUgyfelNev = nullptr;
    QLabel *lblOnline = nullptr;
    // Date, description, reference and attachment have separate widgets on the list, edit and new
    // pages. Setting txtSzDatum therefore changes neither txtDatum nor txtUjDatum.
    QLineEdit *txtSzDatum = nullptr;
    QPlainTextEdit *txtSzLeiras = nullptr;
    QLabel *lblSzReferencia = nullptr;
    QLineEdit *txtSzReferencia = nullptr;
    QLineEdit *txtSzCsatoltFajl = nullptr;
    QPushButton *cmdSzFajl = nullptr;
    QLineEdit *txtSzKapcsolattarto = nullptr;
    QLineEdit *txtSzTelefon = nullptr;
    QLineEdit *txtSzEmail = nullptr;
    QComboBox *cbClaim_Code = nullptr;
    QComboBox *cbAssigned_to = nullptr;
    QComboBox *cbClosed_by = nullptr;
    QComboBox *cbApproved_by = nullptr;
    QLabel *lblAssigned = nullptr;
    QLabel *lblClosed = nullptr;
    QLabel *lblApproved = nullptr;
    QPushButton *cmdMentes = nullptr;
    ui::list_grid *grdHistory = nullptr;
    QLineEdit *txtMegjegyzes = nullptr;
    QPushButton *cmdMegjegyzesHozzaadasa = nullptr;

    // "Új reklamáció"
    QLineEdit *txtUgyfelNev = nullptr;
    QLineEdit *txtUgyfelCim = nullptr;
    QLineEdit *txtUgyfelUtca = nullptr;
    QLineEdit *txtUgyfelTelefon = nullptr;
    QLineEdit *txtUgyfelFax = nullptr;
    QLineEdit *txtUgyfelEmail = nullptr;
    QLineEdit *txtUgyfelMobil = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr;
    QLineEdit *txtUjDatum = nullptr;
    QComboBox *cbClaim_Type = nullptr;
    QLabel *lblUjReferencia = nullptr;
    QLineEdit *txtUjReferencia = nullptr;
    QPlainTextEdit *txtUjLeiras = nullptr;
    QLineEdit *txtUjCsatoltFajl = nullptr;
    QPushButton *cmdUjFajl = nullptr;
    QComboBox *cbUjClaim_Code = nullptr;
    QLineEdit *txtUjKapcsolattarto = nullptr;
    QLineEdit *txtUjTelefon = nullptr;
    QLineEdit *txtUjEmail = nullptr;
    QComboBox *cbUjAssigned_to = nullptr;
    QLabel *lblUjAssigned = nullptr;
    QPushButton *cmdUjMentes = nullptr;

    // "Beállítások"
    ui::list_grid *grdKodok = nullptr;
    QLineEdit *txtKod = nullptr;
    QLineEdit *txtKodLeiras = nullptr;
    QPushButton *cmdKodUj = nullptr;
    QPushButton *cmdKodMentes = nullptr;
    QPushButton *cmdKodTorles = nullptr;

    // Timeouts are delivered by whichever event loop is running, including the nested loop of a
    // modal dialog, so they can arrive while another handler is still waiting for that dialog.
    QTimer *timer = nullptr;

    // QDialog's accept() and reject() both go through done(), which makes this override the common
    // point for closing with either result.
    void done(int r) override;

protected:
    // Sees events only of objects on which this window was installed as a filter; returning true
    // stops the event from reaching them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *build_list_page();
    QWidget *build_attachment_page();
    QWidget *build_edit_page();
    QWidget *build_new_page();
    QWidget *build_settings_page();
    void fill_lists();

    void page_changed(int index);
    void attach_claims();
    void claim_shown();
    void show_edit_page();
    void show_edit_controls();
    void attach_history();
    void show_attachment();
    void show_new_page();
    void read_new_page();
    void focus_new(reklamacio_uj_rules::control c);
    void show_code_row();

    void open_attachment_clicked();
    void choose_edit_file();
    void choose_new_file();
    // The box and its label are passed in so one handler can serve several person fields. The
    // caller must keep the three arguments matched, for example cbClosed_by with lblClosed.
    void person_chosen(claim_person p, QComboBox *box, QLabel *stamp);
    void save_claim();
    void add_comment();
    void choose_customer();
    void save_new_claim();
    void add_code();
    void delete_code();

    // As members, these are destroyed before the base class destructor deletes remaining child
    // widgets, so nothing triggered by a child's destruction may use them.
    reklamacio_rules rules_;
    reklamacio_szerkesztes_rules edit_;
    reklamacio_uj_rules new_;
    reklamacio_kodok_rules codes_;
    int page_ = list_page;
    // Must return to false once the grid has been moved from code; left true, a real selection
    // would be mistaken for a programmatic one.
    bool quiet_ = false;   // the grid follows the rules: no move of the user
    bool closed_ = false;
};

} // namespace reporting
