/*
 * Builds the charge-code chooser's window and passes what the user does on to rules_, which holds
 * the data, the highlighted code and the result. The constructor lays out the controls, then opens
 * the rules and fills the grid from their cursor. Filtering and deleting load the cursor anew,
 * after which show_list() attaches the grid again. Choosing or adding a code stores the result in
 * rules_ before accept(), and done() then closes the cursor.
 */
#include "customers/ugyfel_koltsegkod_v_form.h"

#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace customers {

using core::Value;
using filter_result = ugyfel_koltsegkod_v_rules::filter_result;

namespace {

// The caption is decoded as UTF-8 because of accented letters such as Ú; the object name is plain
// ASCII. The parent owns the button.
QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

ugyfel_koltsegkod_v_form::ugyfel_koltsegkod_v_form(services::catables &ca, std::optional<int> pUgyfelkod, QWidget *parent)
    : QDialog(parent), rules_(ca, pUgyfelkod)
{
    setObjectName(QStringLiteral("ugyfel_koltsegkod_v"));
    setWindowTitle(QStringLiteral("Ügyfél költségkód választás"));
    setModal(true);

    txtKoltsegkod = new QLineEdit(this);
    txtKoltsegkod->setObjectName(QStringLiteral("txtKoltsegkod"));
    // The filter is compared with the code's name: no more than its width.
    ui::limit_to_column(txtKoltsegkod, "customer_charge_code", "charge_code");
    // Letters become capitals as they are typed.
    connect(txtKoltsegkod, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            const int pos = txtKoltsegkod->cursorPosition();
            // setText() moves the cursor to the end and does not emit textEdited, so the old
            // position is put back and this slot is not entered again. Typing x after the A of ABC
            // gives AXBC with the cursor behind the X.
            txtKoltsegkod->setText(upper);
            txtKoltsegkod->setCursorPosition(pos);
        }
    });
    auto *label = new QLabel(QStringLiteral("Költségkód:"), this);
    label->setBuddy(txtKoltsegkod);

    lstKoltsegkod = new ui::list_grid(QStringLiteral("ugyfel_koltsegkod_v"), this);
    lstKoltsegkod->setObjectName(QStringLiteral("lstKoltsegkod"));
    ui::list_grid_features features;
    // The rows and their order come from the rules, so the grid offers no sorting or filter of its
    // own.
    features.sorting = false;
    features.filters = false;
    features.column_chooser = false;
    features.templates = false;
    features.export_xlsx = false;
    lstKoltsegkod->set_features(features);
    lstKoltsegkod->view()->setToolTip(QStringLiteral("F3-al lehet törölni a kijelölt költségkódot"));
    lstKoltsegkod->view()->installEventFilter(this);

    cmdRendben = button("cmdRendben", "&Rendben", this);
    cmdMegse = button("cmdMegse", "&Mégse", this);
    cmdUj = button("cmdUj", "&Új", this);
    cmdTorles = button("cmdTorles", "&Törlés", this);

    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(txtKoltsegkod, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUj);
    buttons->addWidget(cmdTorles);
    buttons->addStretch(1);
    buttons->addWidget(cmdRendben);
    buttons->addWidget(cmdMegse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstKoltsegkod, 1);
    layout->addLayout(buttons);

    setTabOrder(txtKoltsegkod, lstKoltsegkod->view());
    setTabOrder(lstKoltsegkod->view(), cmdRendben);
    setTabOrder(cmdRendben, cmdMegse);
    setTabOrder(cmdMegse, cmdUj);
    setTabOrder(cmdUj, cmdTorles);

    connect(txtKoltsegkod, &QLineEdit::returnPressed, this, &ugyfel_koltsegkod_v_form::szures);
    connect(lstKoltsegkod, &ui::list_grid::row_activated, this, [this](int) { rendben(); });
    connect(cmdRendben, &QPushButton::clicked, this, &ugyfel_koltsegkod_v_form::rendben);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdUj, &QPushButton::clicked, this, &ugyfel_koltsegkod_v_form::uj);
    connect(cmdTorles, &QPushButton::clicked, this, &ugyfel_koltsegkod_v_form::torles);

    // The cursor has to be open before show_list() attaches it and before delete_enabled() can
    // tell whether there is a code.
    rules_.open();
    cmdUj->setEnabled(rules_.can_add());
    show_list();
    txtKoltsegkod->setFocus();
}

ugyfel_koltsegkod_v_form::~ugyfel_koltsegkod_v_form() = default;

void ugyfel_koltsegkod_v_form::show_list()
{
    if (core::Cursor *c = rules_.list()) {
        lstKoltsegkod->attach(*c, {{QStringLiteral("charge_code"), QStringLiteral("Megnevezés")}});
        lstKoltsegkod->follow_cursor();
    } else {
        lstKoltsegkod->detach();
    }
    // The rules change this flag on opening and after a deletion but not on filtering, so a filter
    // leaves the button as it was.
    cmdTorles->setEnabled(rules_.delete_enabled());
}

void ugyfel_koltsegkod_v_form::szures()
{
    if (rules_.filter(txtKoltsegkod->text()) == filter_result::not_run)
        return;
    show_list();
    // With matches the focus goes to the list, where Enter chooses; without any it stays in the
    // box for another try.
    if (rules_.count() > 0)
        lstKoltsegkod->view()->setFocus();
}

void ugyfel_koltsegkod_v_form::rendben()
{
    if (rules_.highlighted().is_null())
        return;  // nothing to choose in an empty list
    rules_.choose();
    accept();
}

void ugyfel_koltsegkod_v_form::uj()
{
    if (!rules_.can_add())
        return;
    ui::InputForm ask(Value(QStringLiteral("Pakro")), Value(QStringLiteral("Rendben")), Value(QStringLiteral("Új költségkód megnevezése: ")),
                      Value(QString()), this);
    ui::limit_to_column(ask.box(), "customer_charge_code", "charge_code");
    ask.exec();
    // A failed insert closes the chooser too, with 0 as the result; a blank name keeps it open.
    if (rules_.add(ask.retval().to_text()))
        accept();
}

void ugyfel_koltsegkod_v_form::torles()
{
    // F3 arrives here without going through the button, so the button's disabled state does not
    // stop it.
    if (!rules_.delete_enabled())
        return;
    if (rules_.remove())
        show_list();
    lstKoltsegkod->view()->setFocus();
}

void ugyfel_koltsegkod_v_form::keyPressEvent(QKeyEvent *e)
{
    // Enter has done its work in the box or the list; it never reaches a button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ugyfel_koltsegkod_v_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstKoltsegkod->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
        torles();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept(), reject() and the close box end here, so the cursor is closed on either outcome; the
// result is kept in rules_ and stays readable.
void ugyfel_koltsegkod_v_form::done(int r)
{
    rules_.close();
    QDialog::done(r);
}

} // namespace customers
