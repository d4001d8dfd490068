/*
 * Shows the portal accounts in a modal dialog and hands the user's actions to the rules object,
 * which holds the filter and does the writes. The constructor builds the controls, opens the
 * tables and attaches the grid to their cursor; opened_ tells whether that worked. A filter change
 * goes to rules_ first and then to refilter(), because the grid's row filter only reads the state
 * kept there. On closing, the grid is detached before the tables are closed.
 */
#include "shell/online_felhasznalok.h"

#include "customers/ugyfel_v.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

online_felhasznalok::online_felhasznalok(services::catables &ca, QWidget *parent)
    : QDialog(parent), ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("online_felhasznalok"));
    setWindowTitle(QStringLiteral("Online felhasználók kezelése"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    txtKereses = new QLineEdit(this);
    txtKereses->setObjectName(QStringLiteral("txtKereses"));
    // Names, logins and e-mail addresses are searched: the name's width.
    ui::limit_to_column(txtKereses, "online_user", "contact_name");
    txtKereses->setToolTip(QStringLiteral("Enterrel indul a keresés"));
    txtUgyfelkod = new QLineEdit(this);
    txtUgyfelkod->setObjectName(QStringLiteral("txtUgyfelkod"));
    // Qt signals Enter only while the validator accepts the text, so ugyfelkod() is reached with a
    // whole number from 0 to 2147483647.
    txtUgyfelkod->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), txtUgyfelkod));
    txtUgyfelkod->setMaxLength(10);  // the digits of the largest key
    cmdUgyfelValasztas = new QToolButton(this);
    cmdUgyfelValasztas->setObjectName(QStringLiteral("cmdUgyfelValasztas"));
    cmdUgyfelValasztas->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    grdFelhasznalok = new ui::list_grid(QStringLiteral("online_felhasznalok"), this);
    grdFelhasznalok->setObjectName(QStringLiteral("grdFelhasznalok"));
    ui::list_grid_features features;
    features.column_chooser = false;
    features.templates = false;
    grdFelhasznalok->set_features(features);
    auto button = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter in a search field would
        // also press one of them, starting a password change instead of just a search.
        b->setAutoDefault(false);
        return b;
    };
    cmdUjJelszo = button(QStringLiteral("Új jelszó"), "cmdUjJelszo");
    cmdAktivalas = button(QStringLiteral("Aktiválás"), "cmdAktivalas");
    cmdBezaras = button(QStringLiteral("Bezárás"), "cmdBezaras");

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Név vagy e-mail:"), this));
    filters->addWidget(txtKereses, 2);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(QStringLiteral("Ügyfélkód:"), this));
    filters->addWidget(txtUgyfelkod, 1);
    filters->addWidget(cmdUgyfelValasztas);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUjJelszo);
    buttons->addWidget(cmdAktivalas);
    buttons->addStretch(1);
    buttons->addWidget(cmdBezaras);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(filters);
    outer->addWidget(grdFelhasznalok, 1);
    outer->addLayout(buttons);
    resize(900, 520);

    choose_customer = [this] { return customers::ugyfel_v(ca_, this); };
    ask_password = [this] {
        return ui::InputForm::ask(core::Value(QStringLiteral("Új jelszó")), core::Value(QStringLiteral("Rendben")),
                                  core::Value(QStringLiteral("Jelszó: ")), core::Value(QString()), this, true)
            .to_text();
    };
    connect(txtKereses, &QLineEdit::returnPressed, this, [this] { kereses(); });
    connect(txtUgyfelkod, &QLineEdit::returnPressed, this, [this] { ugyfelkod(); });
    connect(cmdUgyfelValasztas, &QToolButton::clicked, this, [this] { ugyfel_valasztas(); });
    connect(cmdUjJelszo, &QPushButton::clicked, this, [this] { uj_jelszo(); });
    connect(cmdAktivalas, &QPushButton::clicked, this, [this] { aktivalas(); });
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);

    opened_ = rules_.open();
    // The controls exist at this point but the grid has no cursor. opened_ stays false, and the
    // handlers, done() and the destructor test it before they use the rules.
    if (!opened_)
        return;
    // The entries that end in true are the columns edited in place, the e-mail and the
    // restriction.
    grdFelhasznalok->attach(*rules_.accounts(), {{QStringLiteral("contact_name"), QStringLiteral("Név")},
                                                 {QStringLiteral("login_name"), QStringLiteral("Felhasználónév")},
                                                 {QStringLiteral("email"), QStringLiteral("E-Mail"), true},
                                                 {QStringLiteral("insert_date"), QStringLiteral("Regisztráció dátuma")},
                                                 {QStringLiteral("last_login_date"), QStringLiteral("Utolsó belépés")},
                                                 {QStringLiteral("query_only"), QStringLiteral("Korlátozott"), true}});
    // The filter looks into rules_ at the time of the call and keeps no copy, so a new filter
    // shows once the model is rebuilt.
    grdFelhasznalok->model()->set_row_filter(
        [this](const core::Cursor &c, int recno) { return rules_.shown(c, recno); });
    txtKereses->setFocus();
}

online_felhasznalok::~online_felhasznalok()
{
    // Still true only when done() has not run, for example when the form was opened but never
    // executed; otherwise the clean-up is already done.
    if (opened_) {
        grdFelhasznalok->detach();
        rules_.close();
    }
}

void online_felhasznalok::open(services::catables &ca, QWidget *parent)
{
    online_felhasznalok form(ca, parent);
    if (form.opened())
        form.exec();
}

void online_felhasznalok::refilter()
{
    grdFelhasznalok->model()->rebuild();
    // With no current record the first visible row is selected, so the password and activation
    // buttons have an account to work on. An empty list is left without a selection.
    if (grdFelhasznalok->model()->rowCount() > 0 && grdFelhasznalok->current_recno() < 0)
        grdFelhasznalok->select_recno(grdFelhasznalok->model()->recno(0));
}

void online_felhasznalok::kereses()
{
    if (!opened_)
        return;
    rules_.filter_by_text(txtKereses->text());
    refilter();
    grdFelhasznalok->view()->setFocus();
}

void online_felhasznalok::ugyfelkod()
{
    // A refused code returns false and leaves the earlier filter in force, so there is nothing to
    // rebuild.
    if (opened_ && rules_.filter_by_customer(txtUgyfelkod->text()))
        refilter();
}

void online_felhasznalok::ugyfel_valasztas()
{
    if (!opened_ || !choose_customer)
        return;
    const int id = choose_customer();
    // A negative id means that no customer was chosen; the field and the filter stay as they were.
    if (id < 0)
        return;
    // Setting the text does not signal Enter, so the filter has to be set separately below. The id
    // comes from the chooser and skips the lookup made for typed codes.
    txtUgyfelkod->setText(QString::number(id));
    rules_.filter_by_customer_id(id);
    refilter();
}

void online_felhasznalok::uj_jelszo()
{
    // The record number is taken before the question opens and used again after the rebuild, so
    // the same account is changed and then selected. Without a selected row the question is not
    // asked at all.
    const int recno = grdFelhasznalok->current_recno();
    if (!opened_ || recno < 0 || !ask_password)
        return;
    const QString answer = ask_password();
    rules_.new_password(recno, answer);
    grdFelhasznalok->model()->rebuild();
    grdFelhasznalok->select_recno(recno);
}

void online_felhasznalok::aktivalas()
{
    const int recno = grdFelhasznalok->current_recno();
    if (!opened_ || recno < 0)
        return;
    // The result is not needed here: the rules announce success themselves, and the row is read
    // again in either case.
    rules_.activate(recno);
    grdFelhasznalok->model()->rebuild();
    grdFelhasznalok->select_recno(recno);
}

void online_felhasznalok::done(int r)
{
    if (opened_) {
        // Cleared first so that the destructor does not detach and close a second time. Accept,
        // reject and the window's close button all come through done(), so the tables are closed
        // before exec() returns to open().
        opened_ = false;
        grdFelhasznalok->detach();
        rules_.close();
    }
    toolbar_.release();
    QDialog::done(r);
}

} // namespace shell
