/*
 * Shows one phone order in a modal dialog and passes values between the controls and a rules
 * object that does the loading, checking and writing. The constructor creates the controls, lets
 * the rules load the order, then copies the loaded values in. Courier and date choices reach the
 * rules as they happen, while typed texts are handed over only at saving. An event filter handles
 * the time mask, the missing-date box and some keys. The rules are closed once, when the dialog
 * finishes or, failing that, in the destructor.
 */
#include "depot/arufelvetel_szerkesztes.h"
#include "ui/controls/column_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace depot {

namespace {

// With this mask and no digit typed, text() gives ":" and not an empty string; time_text() turns
// that back into empty.
const char *const time_mask = "99:99";

QLineEdit *read_only(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

// An empty time box shows its placeholder; the mask comes while it is edited.
void set_time_box(QLineEdit *box, const QString &text)
{
    if (text.isEmpty()) {
        // Dropping a mask puts the box back to no limit at all: the column's stays.
        const int limit = box->maxLength();
        box->setInputMask(QString());
        box->setMaxLength(limit);
        // This works only once the mask is gone: under the mask the colon would remain and keep
        // the placeholder hidden.
        box->clear();
    } else {
        // The mask goes on before the text, so "08:30" is fitted into the digit places around the
        // fixed colon.
        box->setInputMask(QString::fromLatin1(time_mask));
        box->setText(text);
    }
}

} // namespace

// The answer comes from the rules and not from exec(), so it also holds when loading failed and
// the dialog was never shown.
bool arufelvetel_szerkesztes(services::catables &ca, QWidget *parent, int phone_call_id, core::Cursor *list)
{
    arufelvetel_szerkesztes_form form(ca, phone_call_id, list, parent);
    if (form.opened())
        form.exec();
    return form.result_value();
}

// The order is fixed: fill() writes into controls that build() creates, with values that open()
// loads. It runs after a failed open() too, and then shows whatever the rules hold.
arufelvetel_szerkesztes_form::arufelvetel_szerkesztes_form(services::catables &ca, int phone_call_id, core::Cursor *list,
                                                           QWidget *parent)
    : QDialog(parent), rules_(ca, phone_call_id, list)
{
    build();
    opened_ = rules_.open();
    fill();
}

// Covers a form that never went through done(), for instance because opened() was false and exec()
// was skipped.
arufelvetel_szerkesztes_form::~arufelvetel_szerkesztes_form()
{
    if (!closed_)
        rules_.close();
}

// Only creates, arranges and connects the controls; it runs before the rules are opened, so no
// order data may be read here.
void arufelvetel_szerkesztes_form::build()
{
    setWindowTitle(QStringLiteral("Szerkesztés"));
    setModal(true);
    auto *main = new QVBoxLayout(this);

    auto *caller = new QGroupBox(QStringLiteral("  Telefonáló adatai  "), this);
    auto *cl = new QGridLayout(caller);
    txtNev = read_only(caller);
    txtIrsz = read_only(caller);
    txtTelepules = read_only(caller);
    txtCim = read_only(caller);
    txtTelefon = read_only(caller);
    txtMobil = read_only(caller);
    cl->addWidget(new QLabel(QStringLiteral("Név: "), caller), 0, 0);
    cl->addWidget(txtNev, 0, 1, 1, 3);
    cl->addWidget(new QLabel(QStringLiteral("Cím:"), caller), 1, 0);
    cl->addWidget(txtIrsz, 1, 1);
    cl->addWidget(txtTelepules, 1, 2);
    cl->addWidget(txtCim, 1, 3);
    cl->addWidget(new QLabel(QStringLiteral("Telefonszám: "), caller), 2, 0);
    cl->addWidget(txtTelefon, 2, 1);
    cl->addWidget(new QLabel(QStringLiteral("Mobil:"), caller), 2, 2);
    cl->addWidget(txtMobil, 2, 3);
    cl->setColumnStretch(3, 1);
    main->addWidget(caller);

    auto *data = new QGroupBox(QStringLiteral("  Adatok  "), this);
    auto *dl = new QGridLayout(data);
    cboFutar = new QComboBox(data);
    cboFutar->setMaxVisibleItems(6);
    txtDepo = new QLineEdit(data);
    ui::limit_to_column(txtDepo, "phone_call", "depot_group");
    // Never shown: it mirrors the depot group that belongs to the chosen courier, and mentes()
    // does not read it back.
    txtDepo->setVisible(false);
    dl->addWidget(new QLabel(QStringLiteral("Felvevő Futár:"), data), 0, 0);
    dl->addWidget(cboFutar, 0, 1, 1, 3);
    dl->addWidget(txtDepo, 0, 4);

    dtFelvetel = new QDateEdit(data);
    dtFelvetel->setCalendarPopup(true);
    dtFelvetel->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    dtFelvetel->installEventFilter(this);
    // A date editor cannot be empty, so this one-item box takes its place while the order has no
    // pickup date. Exactly one of the two is made visible by fill(), and reveal_date() swaps them.
    cboNincsDatum = new QComboBox(data);
    cboNincsDatum->addItem(QStringLiteral("nincs megadva"));
    cboNincsDatum->installEventFilter(this);
    auto *day = new QHBoxLayout;
    day->addWidget(dtFelvetel);
    day->addWidget(cboNincsDatum);
    day->addStretch();
    dl->addWidget(new QLabel(QStringLiteral("Felvétel dátuma:"), data), 1, 0);
    dl->addLayout(day, 1, 1, 1, 3);

    txtTol = new QLineEdit(data);
    txtIg = new QLineEdit(data);
    ui::limit_to_column(txtTol, "phone_call", "pickup_from");
    ui::limit_to_column(txtIg, "phone_call", "pickup_until");
    for (QLineEdit *t : {txtTol, txtIg}) {
        t->setPlaceholderText(QStringLiteral("óó:pp"));
    }
    auto *times = new QHBoxLayout;
    times->addWidget(txtTol);
    times->addWidget(new QLabel(QStringLiteral("-"), data));
    times->addWidget(txtIg);
    times->addStretch();
    dl->addWidget(new QLabel(QStringLiteral("Mettől - Meddig:"), data), 2, 0);
    dl->addLayout(times, 2, 1, 1, 3);

    txtKapcsolat = new QLineEdit(data);
    ui::limit_to_column(txtKapcsolat, "phone_call", "contact_phone_call");
    dl->addWidget(new QLabel(QStringLiteral("Kapcsolattartó:"), data), 3, 0);
    dl->addWidget(txtKapcsolat, 3, 1, 1, 3);
    txtMegjegyzes = new QLineEdit(data);
    ui::limit_to_column(txtMegjegyzes, "phone_call", "note");
    dl->addWidget(new QLabel(QStringLiteral("Megjegyzés:"), data), 4, 0);
    dl->addWidget(txtMegjegyzes, 4, 1, 1, 3);

    txtModositva = read_only(data);
    txtModositotta = read_only(data);
    dl->addWidget(new QLabel(QStringLiteral("Utolsó módosítás:"), data), 5, 0);
    dl->addWidget(txtModositva, 5, 1);
    dl->addWidget(txtModositotta, 5, 2);
    dl->addWidget(new QLabel(QStringLiteral("által."), data), 5, 3);
    txtKiadva = read_only(data);
    txtKiadta = read_only(data);
    dl->addWidget(new QLabel(QStringLiteral("Kiadva:"), data), 6, 0);
    dl->addWidget(txtKiadva, 6, 1);
    dl->addWidget(txtKiadta, 6, 2);
    dl->addWidget(new QLabel(QStringLiteral("által."), data), 6, 3);
    chkAllando = new QCheckBox(QStringLiteral("Állandó felvétel"), data);
    chkOnline = new QCheckBox(QStringLiteral("Online"), data);
    // These boxes display state only. Ignoring the mouse and refusing focus keeps clicks and the
    // space key from toggling them, without the grey look of a disabled control.
    for (QCheckBox *c : {chkAllando, chkOnline}) {
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
    }
    dl->addWidget(chkAllando, 7, 1);
    dl->addWidget(chkOnline, 7, 2);
    dl->setColumnStretch(2, 1);
    main->addWidget(data);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdMentes = new QPushButton(QStringLiteral("Mentés é&s vissza"), this);
    cmdElvetes = new QPushButton(QStringLiteral("Elvetés és vissza"), this);
    // Otherwise Enter in a text box would press an auto-default button and end the dialog in the
    // middle of typing.
    cmdMentes->setAutoDefault(false);
    cmdElvetes->setAutoDefault(false);
    buttons->addWidget(cmdMentes);
    buttons->addWidget(cmdElvetes);
    main->addLayout(buttons);

    for (QLineEdit *e : {txtTol, txtIg, txtKapcsolat, txtMegjegyzes})
        e->installEventFilter(this);
    setTabOrder(cboFutar, dtFelvetel);
    setTabOrder(dtFelvetel, txtTol);
    setTabOrder(txtTol, txtIg);
    setTabOrder(txtIg, txtKapcsolat);
    setTabOrder(txtKapcsolat, txtMegjegyzes);
    setTabOrder(txtMegjegyzes, cmdMentes);
    setTabOrder(cmdMentes, cmdElvetes);

    // activated comes only from the user's choice, so the setCurrentIndex() in fill() does not
    // count as picking a courier. It also comes when the same courier is chosen again, which the
    // rules treat as a new pick.
    connect(cboFutar, &QComboBox::activated, this, [this](int index) {
        rules_.pick_courier(cboFutar->itemData(index).toInt());
        txtDepo->setText(rules_.depot_group);
    });
    // dateChanged fires for setDate() in code as well. Without the filling_ check, loading an
    // order without a date could give it one, and fill() would then show the date editor instead
    // of "nincs megadva".
    connect(dtFelvetel, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!filling_)
            rules_.set_pickup_date(d);
    });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { mentes(); });
    connect(cmdElvetes, &QPushButton::clicked, this, [this] { reject(); });
}

void arufelvetel_szerkesztes_form::fill()
{
    filling_ = true;
    txtNev->setText(rules_.name);
    txtIrsz->setText(rules_.postal_code);
    txtTelepules->setText(rules_.city);
    txtCim->setText(rules_.street);
    txtTelefon->setText(rules_.phone);
    txtMobil->setText(rules_.mobile_phone);
    txtModositotta->setText(rules_.assigned_by_user_name);
    txtKiadta->setText(rules_.courier_assigned_by_user_name);
    cboFutar->clear();
    for (const auto &k : rules_.couriers)
        cboFutar->addItem(k.name, k.id);
    // The first addItem() into an empty combo box selects that item, so the index is always set
    // explicitly: -1 leaves the box blank when no courier is selected.
    cboFutar->setCurrentIndex(rules_.selected_courier ? cboFutar->findData(*rules_.selected_courier) : -1);
    txtDepo->setText(rules_.depot_group);
    // Today is only a fallback for the editor when the rules hold no valid date.
    dtFelvetel->setDate(rules_.pickup_date.isValid() ? rules_.pickup_date : QDate::currentDate());
    dtFelvetel->setVisible(rules_.has_pickup_date);
    cboNincsDatum->setVisible(!rules_.has_pickup_date);
    set_time_box(txtTol, rules_.pickup_from);
    set_time_box(txtIg, rules_.pickup_until);
    txtKapcsolat->setText(rules_.contact);
    txtMegjegyzes->setText(rules_.note);
    txtModositva->setText(rules_.assigned_text);
    txtKiadva->setText(rules_.courier_assigned_text);
    chkAllando->setChecked(rules_.permament);
    chkOnline->setChecked(rules_.online);
    filling_ = false;
}

// Revealing already counts as a change in the rules: the day shown is written at the next save
// even if the user leaves it untouched. Nothing in the dialog returns to the dateless state.
void arufelvetel_szerkesztes_form::reveal_date()
{
    rules_.reveal_pickup_date();
    cboNincsDatum->hide();
    dtFelvetel->show();
    dtFelvetel->setFocus();
}

// Hands the typed texts to the rules and closes only on success. After a refusal the dialog stays
// open with everything typed still in place.
void arufelvetel_szerkesztes_form::mentes()
{
    rules_.pickup_from = arufelvetel_szerkesztes_rules::time_text(txtTol->text());
    rules_.pickup_until = arufelvetel_szerkesztes_rules::time_text(txtIg->text());
    rules_.contact = txtKapcsolat->text();
    rules_.note = txtMegjegyzes->text();
    if (rules_.save()) {
        accept();
        return;
    }
    using field = arufelvetel_szerkesztes_rules::field;
    // The rules have already shown the message, so only the focus is moved. The value none means
    // the failure belongs to no single box, such as a database error.
    switch (rules_.refused_at()) {
    case field::from: txtTol->setFocus(); break;
    case field::until: txtIg->setFocus(); break;
    case field::contact: txtKapcsolat->setFocus(); break;
    case field::note: txtMegjegyzes->setFocus(); break;
    case field::none: break;
    }
}

bool arufelvetel_szerkesztes_form::eventFilter(QObject *watched, QEvent *event)
{
    // Swallowing the press keeps the one-item list from dropping down; a click or the space key
    // goes straight to the date editor.
    if (watched == cboNincsDatum && (event->type() == QEvent::MouseButtonPress ||
                                     (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space))) {
        reveal_date();
        return true;
    }
    // Enter moves on to the first time box and Escape discards the dialog; returning true keeps
    // both keys from the date editor.
    if (watched == dtFelvetel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            txtTol->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && (edit == txtTol || edit == txtIg)) {
        // KeyPress is checked as well as FocusIn, for a focused box whose mask is off. The event
        // is not swallowed, so the key that brought the mask still lands, in the first digit
        // place.
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) && edit->inputMask().isEmpty()) {
            edit->setInputMask(QString::fromLatin1(time_mask));
            edit->setCursorPosition(0);
        } else if (event->type() == QEvent::FocusOut && arufelvetel_szerkesztes_rules::time_text(edit->text()).isEmpty()) {
            // A box left without digits goes back to its placeholder; one holding "08:30" keeps
            // its mask.
            set_time_box(edit, QString());
        }
    }
    // Selecting at once would be undone by the focus and mouse handling still to come, so it waits
    // for the next turn of the event loop. With edit as the context, the call is dropped if the
    // box is destroyed first.
    if (edit && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end here, so saving, discarding and closing the window share one
// clean-up. The result stays readable afterwards, because closing the rules does not touch it.
void arufelvetel_szerkesztes_form::done(int r)
{
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
    QDialog::done(r);
}

} // namespace depot
