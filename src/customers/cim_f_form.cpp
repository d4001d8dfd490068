/*
 * Builds the address entry's window and moves data between its boxes and the rules. init() has the
 * rules load the row, then fills the boxes; mentes() reads the boxes back into the rules' fields
 * and asks for the save, and a refusal returns the focus to the box concerned. The postal code,
 * town and street boxes are also handed to a binder that works with the rules' assist. However the
 * dialog ends, done() has the rules close their cursors.
 */
#include "customers/cim_f_form.h"

#include "customers/postal_code_controls.h"
#include "ui/controls/column_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace customers {

namespace {

// The table whose column widths limit the boxes; consignee is also the answer for a value that no
// case names.
const char *book_table(address_book book)
{
    switch (book) {
    case address_book::shipper: return "shipper";
    case address_book::third_party: return "third_party";
    case address_book::consignee: break;
    }
    return "consignee";
}

} // namespace

cim_f_form::cim_f_form(services::catables &ca, address_book book, std::optional<int> id, std::optional<int> customer_id,
                       QWidget *parent)
    : QDialog(parent), rules_(ca, book, id, customer_id)
{
    setObjectName(QStringLiteral("cim_f"));
    setWindowTitle(QString());
    setModal(true);
    setSizeGripEnabled(true);

    auto *frame = new QGroupBox(QStringLiteral("  Cím rögzítés  "), this);
    auto *grid = new QGridLayout(frame);
    int row = 0;
    // Makes a line edit limited to the width of its column in this book's table, so the same box
    // may take a different length in another book. The event filter gives it the select and trim
    // behaviour of eventFilter().
    auto box = [&](const char *name, const char *column) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        ui::limit_to_column(e, book_table(book), column);
        e->installEventFilter(this);
        return e;
    };
    // Puts a caption and its box in the current row and steps to the next. The buddy makes the
    // caption's & letter a shortcut to the box: Alt+N goes to the name.
    auto add = [&](const QString &caption, QWidget *w, QWidget *beside = nullptr) {
        auto *l = new QLabel(caption, frame);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1);
        if (beside)
            grid->addWidget(beside, row, 2);
        ++row;
    };

    // The name keeps its own limit: the insert procedures take 50 of the
    // column's 100 characters, and a longer stored name widens it (show_fields).
    txtname = new QLineEdit(frame);
    txtname->setObjectName(QStringLiteral("txtname"));
    txtname->setMaxLength(50);
    txtname->installEventFilter(this);
    txtcontact = box("txtcontact", "contact");
    txtPostal_Code = new postal_code_spin(frame);
    txtPostal_Code->setObjectName(QStringLiteral("txtPostal_Code"));
    lstIrsz = new unfolding_combo(frame);
    lstIrsz->setObjectName(QStringLiteral("lstIrsz"));
    txtCity = box("txtCity", "city");
    combohelyseg = new QComboBox(frame);
    combohelyseg->setObjectName(QStringLiteral("combohelyseg"));
    txtstreet = box("txtstreet", "street");
    txtphone = box("txtphone", "phone");
    txtfax = box("txtfax", "fax");
    txtmobile_phone = box("txtmobile_phone", "mobile_phone");
    txtemail = box("txtemail", "email");
    txtCode = box("txtCode", "code");
    Label4 = new QLabel(QStringLiteral("Ha 0-t írsz be irányítószámnak, akkor tudsz keresni a teljes helységlistában"), frame);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);

    add(QStringLiteral("&Név:"), txtname);
    add(QStringLiteral("&Kapcsolattartó:"), txtcontact);
    add(QStringLiteral("&Irányítószám:"), txtPostal_Code, lstIrsz);
    // The hint takes a row of its own across columns 1 and 2; row++ keeps the next add() from
    // landing on it.
    grid->addWidget(Label4, row++, 1, 1, 2);
    // The town drop-down stands in the city box's place while it is shown.
    grid->addWidget(combohelyseg, row, 1);
    add(QStringLiteral("&Helység:"), txtCity);
    add(QStringLiteral("&Utca, házszám:"), txtstreet);
    add(QStringLiteral("&Telefonszám:"), txtphone);
    add(QStringLiteral("&Fax:"), txtfax);
    add(QStringLiteral("&Mobiltelefon:"), txtmobile_phone);
    add(QStringLiteral("&Email:"), txtemail);
    add(QStringLiteral("Kó&d:"), txtCode);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);

    cmdOK = new QPushButton(QStringLiteral("Menté&s"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // A push button in a dialog is auto-default unless told otherwise and would click itself on
    // Enter. With that off, Enter reaches keyPressEvent(), which decides between saving and
    // stepping on.
    cmdOK->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    // This order serves Enter as well as Tab, since keyPressEvent() steps with focusNextChild(). A
    // new box has to be added here at its place.
    const QList<QWidget *> order = {txtname,  txtcontact, txtPostal_Code, lstIrsz,         txtCity, combohelyseg, txtstreet,
                                    txtphone, txtfax,     txtmobile_phone, txtemail, txtCode, cmdOK};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The binder takes the finished widgets, so it has to be made after all of them.
    binder_ = new postal_code_binder(rules_.assist(), {txtPostal_Code, txtCity, txtstreet, lstIrsz, combohelyseg, Label4}, this);
    connect(cmdOK, &QPushButton::clicked, this, &cim_f_form::mentes);
}

cim_f_form::~cim_f_form() = default;

bool cim_f_form::init()
{
    // The rules come first, because show_fields() copies what they loaded; for a new address those
    // are the defaults of address_fields. On false the form must not be shown.
    if (!rules_.init())
        return false;
    show_fields();
    binder_->show_state();
    txtname->setFocus();
    return true;
}

void cim_f_form::show_fields()
{
    const address_fields &f = rules_.fields();
    // A stored name longer than the box takes stays whole: an edit never cuts it.
    txtname->setMaxLength(std::max(50, static_cast<int>(f.name.size())));
    // QLineEdit cuts a text to its maximum length, so the limit is set before the text: a stored
    // name of 70 characters gives max(50, 70) = 70, one of 20 leaves 50.
    txtname->setText(f.name);
    txtcontact->setText(f.contact);
    txtPostal_Code->set_code(f.postal_code);
    txtCity->setText(f.city);
    txtstreet->setText(f.street);
    txtphone->setText(f.phone);
    txtfax->setText(f.fax);
    txtmobile_phone->setText(f.mobile_phone);
    txtemail->setText(f.email);
    txtCode->setText(f.code);
}

void cim_f_form::take_fields()
{
    // A code still being typed counts as the spinner would take it on leaving.
    txtPostal_Code->interpretText();
    address_fields &f = rules_.fields();
    // Trimmed here too, because a box that still has the focus has not been through the trimming
    // on FocusOut, for instance when the save starts from a shortcut.
    f.name = txtname->text().trimmed();
    f.contact = txtcontact->text().trimmed();
    f.postal_code = txtPostal_Code->value();
    f.city = txtCity->text().trimmed();
    f.street = txtstreet->text().trimmed();
    f.phone = txtphone->text().trimmed();
    f.fax = txtfax->text().trimmed();
    f.mobile_phone = txtmobile_phone->text().trimmed();
    f.email = txtemail->text().trimmed();
    f.code = txtCode->text().trimmed();
}

void cim_f_form::mentes()
{
    take_fields();
    // The boxes must be taken over before this, as save() checks and stores only the rules'
    // fields. On success accept() leads to done(), which closes the cursors; on failure the window
    // stays open with the typed texts.
    if (rules_.save()) {
        accept();
        return;
    }
    switch (rules_.focus()) {
    // No check was refused, so the focus stays where it is.
    case cim_f_rules::box::none: break;
    case cim_f_rules::box::name: txtname->setFocus(); break;
    case cim_f_rules::box::city: txtCity->setFocus(); break;
    case cim_f_rules::box::street: txtstreet->setFocus(); break;
    case cim_f_rules::box::email: txtemail->setFocus(); break;
    }
}

void cim_f_form::keyPressEvent(QKeyEvent *e)
{
    // Enter goes on to the next box; on the button it saves.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Accepted and not passed on: QDialog's own handling of Enter would look for a default
        // button. Other keys, such as Escape, do go to the base class.
        e->accept();
        if (focusWidget() == cmdOK)
            mentes();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool cim_f_form::eventFilter(QObject *watched, QEvent *event)
{
    // Only line edits are treated; the cast gives null for other objects. The selection waits for
    // the next turn of the event loop, because the mouse press that brought the focus would
    // otherwise clear it at once. The text is set back only when trimming changes it, which spares
    // a needless setText(). The event still goes on to the box.
    if (auto *e = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
        else if (event->type() == QEvent::FocusOut && e->text() != e->text().trimmed())
            e->setText(e->text().trimmed());
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end here, so saving, Escape and the window's close button share this
// one place for closing the cursors. The result stays readable afterwards, since close() leaves it
// alone.
void cim_f_form::done(int r)
{
    rules_.close();
    QDialog::done(r);
}

} // namespace customers
