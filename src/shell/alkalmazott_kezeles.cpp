/*
 * Three modal dialogs: managing employees, adding one, and changing the user's own password. The
 * forms hold the widgets and the flow between them, while their rules objects load, judge and save
 * the data and name the field to return to after a refusal. In the management form the list
 * position leads to a record number, and that record fills the fields. The password form checks
 * the current password on a worker thread and unlocks the new-password boxes when the result comes
 * back to the UI thread. The management and password forms open their rules in the constructor and
 * must close them once, in done() or else in the destructor.
 */
#include "shell/alkalmazott_kezeles.h"

#include "services/globals.h"
#include "ui/controls/column_box.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace shell {

namespace {

// The level options up to `highest`, those above the acting user's level off.
QGroupBox *level_box(QWidget *parent, QButtonGroup *&group, int highest)
{
    auto *box = new QGroupBox(QStringLiteral("Jogosultság:"), parent);
    auto *layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    const int acting = services::globals().alk_jog;
    for (const level_option &o : level_options()) {
        // Stopping here relies on level_options() being in ascending order; a lower level listed
        // after a higher one would be lost. The management form also takes the last option as the
        // highest.
        if (o.level > highest)
            break;
        auto *b = new QRadioButton(o.caption, box);
        b->setObjectName(QStringLiteral("optJog%1").arg(o.level));
        b->setEnabled(may_give_level(acting, o.level));
        // The level serves as the button id, so checkedId() is directly the level to save and
        // button(level) finds the option to check.
        group->addButton(b, o.level);
        layout->addWidget(b);
    }
    return box;
}

QLineEdit *line(QWidget *parent, const char *name, int max_length)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setMaxLength(max_length);
    return e;
}

QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    // In a QDialog push buttons are auto-default, and Enter in a text box would press one. With
    // this off, Enter in a field does not save or delete.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *password_line(QWidget *parent, const char *name)
{
    QLineEdit *e = line(parent, name, 50);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

alkalmazott_kezeles::alkalmazott_kezeles(services::catables &ca, QWidget *parent)
    : QDialog(parent), ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("alkalmazott_kezeles"));
    setWindowTitle(QStringLiteral("Alkalmazott kezelés") + QStringLiteral(" (SQL)"));
    setModal(true);

    lstAlkalmazottak = new QTableWidget(0, 2, this);
    lstAlkalmazottak->setObjectName(QStringLiteral("lstAlkalmazottak"));
    lstAlkalmazottak->setHorizontalHeaderLabels({QStringLiteral("Felhasználói név"), QStringLiteral("Név")});
    lstAlkalmazottak->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstAlkalmazottak->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAlkalmazottak->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstAlkalmazottak->verticalHeader()->hide();
    lstAlkalmazottak->horizontalHeader()->setStretchLastSection(true);

    txtFelhasznalo = ui::column_box("txtFelhasznalo", "users", "login_id", this);
    txtNev = ui::column_box("txtNev", "users", "name", this);
    txtDepo = line(this, "txtDepo", 2);
    txtDepo->setPlaceholderText(QStringLiteral("Összes depóra jogosult"));
    txtJelszo = password_line(this, "txtJelszo");
    QGroupBox *levels = level_box(this, optJogosultsag, level_options().back().level);
    cmdMentes = button(this, QStringLiteral("Mentés"), "cmdMentes");
    cmdTorles = button(this, QStringLiteral("Törlés"), "cmdTorles");
    cmdUj = button(this, QStringLiteral("Új"), "cmdUj");
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Felhasználói név:"), txtFelhasznalo);
    fields->addRow(QStringLiteral("Név:"), txtNev);
    fields->addRow(QStringLiteral("Depó kód:"), txtDepo);
    fields->addRow(levels);
    fields->addRow(QStringLiteral("Jelszó:"), txtJelszo);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdMentes);
    buttons->addWidget(cmdTorles);
    buttons->addStretch(1);
    buttons->addWidget(cmdUj);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch(1);
    right->addLayout(buttons);
    auto *body = new QHBoxLayout;
    body->addWidget(lstAlkalmazottak, 1);
    body->addLayout(right);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addWidget(statusz);
    resize(760, 440);

    setTabOrder(lstAlkalmazottak, txtFelhasznalo);
    setTabOrder(txtFelhasznalo, txtNev);
    setTabOrder(txtNev, txtDepo);
    // The level buttons are created from the option list, so the tab chain is built through them
    // in a loop and continued from the last one to the password.
    QWidget *last = txtDepo;
    for (QAbstractButton *b : optJogosultsag->buttons()) {
        setTabOrder(last, b);
        last = b;
    }
    setTabOrder(last, txtJelszo);
    setTabOrder(txtJelszo, cmdMentes);
    setTabOrder(cmdMentes, cmdTorles);
    setTabOrder(cmdTorles, cmdUj);

    // The new form gets this form's parent, not this form, because uj() hides this form before
    // calling it.
    new_employee = [this] {
        alkalmazott_felvetel f(ca_, parentWidget());
        f.exec();
    };
    // Filling the table moves the current cell and sends this signal too. show_list() sets
    // filling_ for that time and calls choose() itself once the rows are complete.
    connect(lstAlkalmazottak, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!filling_)
            choose(row);
    });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { mentes(); });
    connect(cmdTorles, &QPushButton::clicked, this, [this] { torles(); });
    connect(cmdUj, &QPushButton::clicked, this, [this] { uj(); });

    // When the rules do not open, the list stays empty and the static open() does not run the
    // form.
    opened_ = rules_.open();
    if (opened_)
        show_list(0);
}

// Covers a form destroyed without done() having run; done() clears opened_, so the rules are not
// closed twice.
alkalmazott_kezeles::~alkalmazott_kezeles()
{
    if (opened_)
        rules_.close();
}

void alkalmazott_kezeles::open(services::catables &ca, QWidget *parent)
{
    alkalmazott_kezeles form(ca, parent);
    if (form.opened())
        form.exec();
}

// Rebuilds the table from a fresh list and selects a position in it. A position out of range
// becomes the last row: after deleting row 4 of five rows (0 to 4), four remain and row 3 is
// chosen. An empty list gives -1.
void alkalmazott_kezeles::show_list(int position)
{
    rows_ = rules_.list();
    filling_ = true;
    lstAlkalmazottak->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const employee_entry e = rules_.row(rows_[static_cast<size_t>(i)]);
        lstAlkalmazottak->setItem(i, 0, new QTableWidgetItem(e.login_id));
        lstAlkalmazottak->setItem(i, 1, new QTableWidgetItem(e.name));
    }
    if (rows_.empty())
        position = -1;
    else if (position < 0 || position >= static_cast<int>(rows_.size()))
        position = static_cast<int>(rows_.size()) - 1;
    lstAlkalmazottak->setCurrentCell(position, 0);
    filling_ = false;
    // Called directly, since the signal was held back while filling, and a current cell that did
    // not move would send none.
    choose(position);
}

// Shows the record at a list position. A position outside the list sets current_ to -1, which
// mentes() and torles() take as nothing to do, and disables the name fields, the password, saving,
// deleting and the level options.
void alkalmazott_kezeles::choose(int position)
{
    const bool any = position >= 0 && position < static_cast<int>(rows_.size());
    current_ = any ? rows_[static_cast<size_t>(position)] : -1;
    const employee_entry e = rules_.row(current_);
    const bool editable = any && rules_.editable(current_);
    txtFelhasznalo->setText(e.login_id);
    txtNev->setText(e.name);
    txtDepo->setText(e.depot_group);
    // Emptied at every choice, so that a password typed for one employee is not saved for the
    // next.
    txtJelszo->clear();
    if (QAbstractButton *b = optJogosultsag->button(e.level))
        b->setChecked(true);
    // Read-only rather than disabled, so the texts of an employee who may not be edited can still
    // be selected and copied.
    for (QLineEdit *box : {txtFelhasznalo, txtNev, txtDepo})
        box->setReadOnly(!editable);
    txtFelhasznalo->setEnabled(any);
    txtNev->setEnabled(any);
    txtJelszo->setEnabled(editable);
    cmdMentes->setEnabled(editable);
    cmdTorles->setEnabled(editable);
    const int acting = services::globals().alk_jog;
    // Two conditions meet here: the record must be editable and the acting user must be allowed to
    // give that level. The employee's present level can therefore be checked and yet disabled.
    for (QAbstractButton *b : optJogosultsag->buttons())
        b->setEnabled(editable && may_give_level(acting, optJogosultsag->id(b)));
    statusz->showMessage(any ? QString::number(rules_.user_id(current_)) : QString());
}

// Fields without a case here leave the focus where it is.
void alkalmazott_kezeles::focus(employee_field f)
{
    switch (f) {
    case employee_field::login_id: txtFelhasznalo->setFocus(); break;
    case employee_field::name: txtNev->setFocus(); break;
    case employee_field::password: txtJelszo->setFocus(); break;
    default: break;
    }
}

// Saves the fields into the chosen record. After a refusal the typed texts stay, and the focus
// goes to the field that the rules name.
void alkalmazott_kezeles::mentes()
{
    if (current_ < 0)
        return;
    employee_entry e{txtFelhasznalo->text(), txtNev->text(), txtDepo->text(), txtJelszo->text(),
                     optJogosultsag->checkedId()};
    const int recno = current_;
    const employee_save_result r = rules_.save(recno, e);
    if (!r.saved) {
        focus(r.focus);
        return;
    }
    rows_ = rules_.list();
    // A changed login name can move the record in the list, so it is looked up by record number.
    // If record 3 stood second in 7, 3, 9 and the new order is 3, 7, 9, position 0 is chosen. A
    // record no longer listed gives the first row.
    const auto at = std::find(rows_.begin(), rows_.end(), recno);
    show_list(at == rows_.end() ? 0 : static_cast<int>(at - rows_.begin()));
}

void alkalmazott_kezeles::torles()
{
    if (current_ < 0)
        return;
    // Taken before the removal, so that the row following the deleted one moves into the
    // selection; show_list() corrects it when the last row was deleted.
    const int position = lstAlkalmazottak->currentRow();
    if (rules_.remove(current_))
        show_list(position);
}

void alkalmazott_kezeles::uj()
{
    // The user id is remembered, not the record number, because the records are reloaded below. 0
    // stands for no employee; then, or when the id is not found again, the old position is used.
    const int user = current_ >= 0 ? rules_.user_id(current_) : 0;
    const int position = lstAlkalmazottak->currentRow();
    hide();
    if (new_employee)
        new_employee();
    show();
    rules_.reload();
    rows_ = rules_.list();
    int target = position;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (user != 0 && rules_.user_id(rows_[static_cast<size_t>(i)]) == user)
            target = i;
    show_list(target);
}

// Accepting, Esc and closing the window all end here. Clearing opened_ keeps the destructor from
// closing the rules again.
void alkalmazott_kezeles::done(int r)
{
    if (opened_) {
        rules_.close();
        opened_ = false;
    }
    toolbar_.release();
    QDialog::done(r);
}

alkalmazott_felvetel::alkalmazott_felvetel(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("alkalmazott_felvetel"));
    setWindowTitle(QString());
    setModal(true);

    txtFelhasznalo = ui::column_box("txtFelhasznalo", "users", "login_id", this);
    txtNev = ui::column_box("txtNev", "users", "name", this);
    txtJelszo = password_line(this, "txtJelszo");
    txtDepo = line(this, "txtDepo", 2);
    txtDepo->setPlaceholderText(QStringLiteral("Összes depóra jogosult"));
    QGroupBox *levels = level_box(this, optJogosultsag, highest_new_employee_level);
    // An exclusive group cannot be unchecked by clicking, so with this start value checkedId()
    // gives a real level at saving. Level 1 has to stay among the options, as its button is used
    // directly.
    optJogosultsag->button(1)->setChecked(true);
    cmdMentes = button(this, QStringLiteral("Mentés"), "cmdMentes");

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Felhasználói név:"), txtFelhasznalo);
    fields->addRow(QStringLiteral("Név:"), txtNev);
    fields->addRow(QStringLiteral("Jelszó:"), txtJelszo);
    fields->addRow(QStringLiteral("Depó kód:"), txtDepo);
    fields->addRow(levels);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    outer->addStretch(1);
    outer->addLayout(buttons);

    // Depot codes are capitals, as they are typed.
    connect(txtDepo, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText() puts the cursor at the end, so its place is restored. Typing "a" before
            // "B" gives "AB" with the cursor still after the first letter. The signal textEdited
            // is not sent for setText(), so this does not call itself.
            const int at = txtDepo->cursorPosition();
            txtDepo->setText(upper);
            txtDepo->setCursorPosition(at);
        }
    });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { mentes(); });
    txtFelhasznalo->setFocus();
}

void alkalmazott_felvetel::mentes()
{
    const employee_entry e{txtFelhasznalo->text(), txtNev->text(), txtDepo->text(), txtJelszo->text(),
                           optJogosultsag->checkedId()};
    // The dialog closes on success alone; otherwise the entries stay and the focus goes to the
    // refused field.
    const employee_save_result r = rules_.save(e);
    if (r.saved) {
        accept();
        return;
    }
    switch (r.focus) {
    case employee_field::password: txtJelszo->setFocus(); break;
    case employee_field::login_id: txtFelhasznalo->setFocus(); break;
    case employee_field::name: txtNev->setFocus(); break;
    default: break;
    }
}

jelszo_modositas::jelszo_modositas(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("jelszo_modositas"));
    setWindowTitle(QStringLiteral("Jelszó módosítás") + QStringLiteral(" (SQL)"));
    setModal(true);

    txtJelenlegi = password_line(this, "txtJelenlegi");
    txtUj = password_line(this, "txtUj");
    txtUjIsmet = password_line(this, "txtUjIsmet");
    cmdMentes = button(this, QStringLiteral("Mentés"), "cmdMentes");
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);
    // The new password stays locked until checked() has the current one confirmed, and saving
    // until new_changed() finds the pair allowed.
    txtUj->setEnabled(false);
    txtUjIsmet->setEnabled(false);
    cmdMentes->setEnabled(false);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Jelenlegi jelszó:"), txtJelenlegi);
    fields->addRow(QStringLiteral("Új jelszó:"), txtUj);
    fields->addRow(QStringLiteral("Új jelszó ismét:"), txtUjIsmet);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    outer->addLayout(buttons);
    outer->addStretch(1);
    outer->addWidget(statusz);

    pool_.setMaxThreadCount(1);
    connect(txtJelenlegi, &QLineEdit::textChanged, this, [this] { current_changed(); });
    connect(txtUj, &QLineEdit::textChanged, this, [this] { new_changed(txtUj); });
    connect(txtUjIsmet, &QLineEdit::textChanged, this, [this] { new_changed(txtUjIsmet); });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { mentes(); });

    opened_ = rules_.open();
    if (opened_)
        statusz->showMessage(rules_.user_name());
    txtJelenlegi->setFocus();
}

jelszo_modositas::~jelszo_modositas()
{
    // The worker task posts its result to this object, so it must finish before the object goes. A
    // result still queued then is dropped by Qt together with its receiver.
    pool_.waitForDone();
    if (opened_ && !closed_)
        rules_.close();
}

void jelszo_modositas::open(services::catables &ca, QWidget *parent)
{
    jelszo_modositas form(ca, parent);
    if (form.opened())
        form.exec();
}

// Starts a check of the typed text, or leaves it waiting while another runs. Typing "a", "ab",
// "abc" during the check of "a" leaves just "abc" to be checked next. An empty text is not checked
// and withdraws the waiting one; after confirmation further typing has no effect.
void jelszo_modositas::current_changed()
{
    if (rules_.confirmed() || !opened_)
        return;
    const QString typed = txtJelenlegi->text();
    if (typed.isEmpty()) {
        pending_.reset();
        return;
    }
    // A newer text replaces any check still waiting.
    pending_ = typed;
    if (!running_)
        start_next();
}

// Takes the waiting text and checks it on the pool thread. pending_ and running_ are touched on
// the UI thread only, here and in the queued result, so they need no lock.
void jelszo_modositas::start_next()
{
    if (!pending_)
        return;
    const QString typed = *pending_;
    pending_.reset();
    running_ = true;
    // The stored password, the typed text and the check function are copied into the task on the
    // UI thread, so the worker reads neither widgets nor rules.
    pool_.start([this, typed, stored = rules_.stored_password(), verify = verify] {
        // Without a check function the text counts as not matching.
        const bool matched = verify && verify(stored, typed);
        // Widgets may be used on the UI thread alone, so the result is handled there by a queued
        // call.
        QMetaObject::invokeMethod(this, [this, typed, stored, matched] {
            running_ = false;
            // Only the text still in the box counts.
            if (matched && txtJelenlegi->text() == typed)
                checked(stored, true);
            // Comes after checked(), which drops the waiting text on confirmation; then nothing
            // more is started. Otherwise the newest waiting text gets its turn.
            start_next();
        }, Qt::QueuedConnection);
    });
}

void jelszo_modositas::checked(const QString &stored, bool matched)
{
    // A result can arrive after done() has closed the rules; it must not reach them then.
    if (rules_.confirmed() || closed_)
        return;
    rules_.checked(stored, matched);
    // The rules have the last word: the boxes open on their confirmation, not on the match itself.
    if (!rules_.confirmed())
        return;
    pending_.reset();
    // Enabled before the focus is set, because Qt gives no focus to a disabled widget.
    txtUj->setEnabled(true);
    txtUjIsmet->setEnabled(true);
    txtUj->setFocus();
}

// Runs for both new-password boxes, and the rules judge the pair together with the text just
// changed. The focus jumps to the save button only from the repeat box, so that someone correcting
// the first box is not interrupted.
void jelszo_modositas::new_changed(QLineEdit *changed)
{
    const bool allowed = rules_.save_allowed(changed->text(), txtUj->text(), txtUjIsmet->text());
    cmdMentes->setEnabled(allowed);
    if (allowed && changed == txtUjIsmet)
        cmdMentes->setFocus();
}

void jelszo_modositas::mentes()
{
    // A refused save leaves the dialog open with its texts; a successful one goes through accept()
    // to done(), which closes the rules.
    if (rules_.save(txtUj->text(), txtUjIsmet->text()))
        accept();
}

void jelszo_modositas::done(int r)
{
    if (opened_ && !closed_) {
        // A flag of its own, so that opened() keeps its answer after closing, while checked() and
        // the destructor can see that the rules are closed.
        closed_ = true;
        rules_.close();
    }
    toolbar_.release();
    QDialog::done(r);
}

} // namespace shell
