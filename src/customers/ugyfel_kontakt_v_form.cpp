/*
 * Shows two modal windows over the same ca_: a chooser that lists contacts with the note of the
 * highlighted one, and an editor for one contact. The chooser's buttons and keys call its rules_,
 * and after an addition or a deletion show_list() attaches the grid to the cursor again. The
 * editor copies each change in its boxes into its own rules_ at once, so mentes() has only to
 * save. The chooser's choice is stored before accept(), and done() closes its rules whether it is
 * accepted or cancelled.
 */
#include "customers/ugyfel_kontakt_v_form.h"

#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"
#include "ui/toolbar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace customers {

using core::Value;

namespace {

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

ugyfel_kontakt_v_form::ugyfel_kontakt_v_form(services::catables &ca, std::optional<db::filter> pQuery,
                                             std::optional<int> pCustomer_ID, QWidget *parent)
    : QDialog(parent), ca_(ca), rules_(ca, std::move(pQuery), pCustomer_ID)
{
    setObjectName(QStringLiteral("ugyfel_kontakt_v"));
    setWindowTitle(QStringLiteral("Ügyfél kontakt személy választás") + QStringLiteral(" (SQL)"));
    setModal(true);
    // Switched on again by the caller, which switched it off for itself.
    if (ui::mytoolbar *t = ui::tbar())
        t->disable_buttons();

    lstUgyfelek = new ui::list_grid(QStringLiteral("ugyfel_kontakt_v"), this);
    lstUgyfelek->setObjectName(QStringLiteral("lstUgyfelek"));
    ui::list_grid_features features;
    features.sorting = false;  // the caller's order is the list's
    features.filters = false;
    features.templates = false;
    features.export_xlsx = false;
    lstUgyfelek->set_features(features);
    lstUgyfelek->view()->installEventFilter(this);

    txtNote = new QPlainTextEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setReadOnly(true);
    txtNote->setTabChangesFocus(true);
    // Caps the note box at four line spacings: with 15 pixels a line it grows no higher than 60,
    // and the list takes the rest.
    txtNote->setMaximumHeight(txtNote->fontMetrics().lineSpacing() * 4);

    // The & marks a button's Alt letter; the four are R, M, J and E, and a new button needs one
    // that is still free.
    cmdRendben = button("cmdRendben", "&Rendben", this);
    cmdMegse = button("cmdMegse", "&Mégse", this);
    cmdUj = button("cmdUj", "Ú&J", this);
    cmdSzerkesztes = button("cmdSzerkesztes", "Sz&erkeszt", this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUj);
    buttons->addWidget(cmdSzerkesztes);
    buttons->addStretch(1);
    buttons->addWidget(cmdRendben);
    buttons->addWidget(cmdMegse);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstUgyfelek, 1);
    layout->addWidget(txtNote);
    layout->addLayout(buttons);

    setTabOrder(lstUgyfelek->view(), txtNote);
    setTabOrder(txtNote, cmdRendben);
    setTabOrder(cmdRendben, cmdMegse);
    setTabOrder(cmdMegse, cmdUj);
    setTabOrder(cmdUj, cmdSzerkesztes);

    connect(lstUgyfelek, &ui::list_grid::current_row_changed, this, [this](int) { show_note(); });
    connect(lstUgyfelek, &ui::list_grid::row_activated, this, [this](int) { rendben(); });
    connect(cmdRendben, &QPushButton::clicked, this, &ugyfel_kontakt_v_form::rendben);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdUj, &QPushButton::clicked, this, &ugyfel_kontakt_v_form::uj);
    connect(cmdSzerkesztes, &QPushButton::clicked, this, &ugyfel_kontakt_v_form::szerkesztes);

    cmdUj->setEnabled(rules_.can_add());
    rules_.open();
    show_list();
    lstUgyfelek->view()->setFocus();
}

ugyfel_kontakt_v_form::~ugyfel_kontakt_v_form() = default;

void ugyfel_kontakt_v_form::show_list()
{
    if (core::Cursor *c = rules_.list()) {
        lstUgyfelek->attach(*c, {{QStringLiteral("contact_name"), QStringLiteral("Név")},
                                 {QStringLiteral("phone"), QStringLiteral("Telefon")},
                                 {QStringLiteral("fax"), QStringLiteral("Fax")},
                                 {QStringLiteral("mobile"), QStringLiteral("Mobil")},
                                 {QStringLiteral("private_phone"), QStringLiteral("Privát")},
                                 {QStringLiteral("email"), QStringLiteral("E-mail")}});
        lstUgyfelek->follow_cursor();
    } else {
        lstUgyfelek->detach();
    }
    show_note();
}

void ugyfel_kontakt_v_form::show_note()
{
    txtNote->setPlainText(rules_.note());
}

void ugyfel_kontakt_v_form::rendben()
{
    if (rules_.highlighted().is_null())
        return;  // nothing to choose in an empty list
    rules_.choose();
    accept();
}

void ugyfel_kontakt_v_form::uj()
{
    if (!rules_.can_add())
        return;
    ui::InputForm ask(Value(QStringLiteral("Pakro")), Value(QStringLiteral("Rendben")), Value(QStringLiteral("Név: ")), Value(QString()),
                      this);
    ui::limit_to_column(ask.box(), "customer_contact", "contact_name");
    ask.exec();
    if (!rules_.add(ask.retval().to_text()))
        return;
    // An added contact does not close the window: the list is shown again and the user still
    // confirms with cmdRendben.
    show_list();
    cmdRendben->setFocus();
}

void ugyfel_kontakt_v_form::szerkesztes()
{
    // The editor is given ca_ and no key, so a contact has to be highlighted before it is built.
    if (rules_.highlighted().is_null())
        return;
    // The editor opens over the chooser: hiding a dialog ends its exec(), and
    // with it the chooser, before the user has chosen.
    {
        ugyfel_kontakt_m_form editor(ca_, this);
        editor.exec();
    }
    // The answer of exec() is not looked at: the row and the note are refreshed after a save and
    // after a cancel alike.
    lstUgyfelek->follow_cursor();
    show_note();
    cmdRendben->setFocus();
}

void ugyfel_kontakt_v_form::torles()
{
    if (!rules_.remove())
        return;
    show_list();
    lstUgyfelek->view()->setFocus();
}

// QDialog would answer an Enter that a child left unhandled by clicking the default button, and so
// could close the window unasked. Escape and the other keys keep their usual effect.
void ugyfel_kontakt_v_form::keyPressEvent(QKeyEvent *e)
{
    // Enter chooses on the list and clicks a focused button; it never reaches a default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Delete counts only while the list has the focus; returning true keeps the grid from handling the
// key as well.
bool ugyfel_kontakt_v_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstUgyfelek->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        torles();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both come through here. The result is held by rules_, which the caller
// reads after the window has closed.
void ugyfel_kontakt_v_form::done(int r)
{
    rules_.close();
    QDialog::done(r);
}

ugyfel_kontakt_m_form::ugyfel_kontakt_m_form(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("ugyfel_kontakt_m"));
    setWindowTitle(QStringLiteral("Ügyfél kapcsolattartó szerkesztés"));
    setModal(true);

    auto *grid = new QGridLayout;
    // The tables run in step with fields(): index 2 is the label Fax:, the object name txtfax, the
    // member txtfax and fields[2]. A field added or moved has to change in all of them, and index
    // 6 is the note, which has a label but no line edit.
    const std::array<const char *, 7> labels = {"Név:", "Telefonszám:", "Fax:", "Mobiltelefon:", "Privát telefon:", "Email:",
                                                "Megjegyzés"};
    const std::array<const char *, 6> names = {"txtname", "txtPhone", "txtfax", "txtMobile_phone", "txtPrivat", "txtEmail"};
    std::array<QLineEdit **, 6> boxes = {&txtname, &txtPhone, &txtfax, &txtMobile_phone, &txtPrivat, &txtEmail};
    const auto &fields = ugyfel_kontakt_m_rules::fields();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QString column = QString::fromLatin1(fields[i].column);
        // The stored value is given to the constructor, before any signal is connected, so filling
        // the box is not taken as an edit.
        auto *e = new QLineEdit(rules_.value(column), this);
        e->setObjectName(QString::fromLatin1(names[i]));
        ui::limit_to_column(e, "customer_contact", fields[i].column);
        connect(e, &QLineEdit::textEdited, this, [this, column](const QString &t) { rules_.set_value(column, t); });
        // Enter moves on, as in every entry form of the program.
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        *boxes[i] = e;
        auto *l = new QLabel(QString::fromUtf8(labels[i]), this);
        l->setBuddy(e);
        grid->addWidget(l, static_cast<int>(i), 0);
        grid->addWidget(e, static_cast<int>(i), 1);
    }
    const QString note_column = QString::fromLatin1(fields[6].column);
    const int note_length = fields[6].length;
    txtMegjegyzes = new QPlainTextEdit(rules_.value(note_column), this);
    txtMegjegyzes->setObjectName(QStringLiteral("txtMegjegyzes"));
    // Otherwise Tab would put a tab character into the note instead of moving on.
    txtMegjegyzes->setTabChangesFocus(true);
    // The box has no length limit of its own, so longer text is cut here: with a note_length of 5,
    // abcdefg becomes abcde. setPlainText() emits textChanged again; that inner run finds the
    // length within the limit and stores the text, so the recursion ends after one round.
    connect(txtMegjegyzes, &QPlainTextEdit::textChanged, this, [this, note_column, note_length] {
        QString t = txtMegjegyzes->toPlainText();
        if (t.size() > note_length) {
            t.truncate(note_length);
            txtMegjegyzes->setPlainText(t);
            // setPlainText() leaves the cursor at the start, while typing should go on at the end.
            txtMegjegyzes->moveCursor(QTextCursor::End);
        }
        rules_.set_value(note_column, t);
    });
    auto *note_label = new QLabel(QString::fromUtf8(labels[6]), this);
    note_label->setBuddy(txtMegjegyzes);
    grid->addWidget(note_label, 6, 0, Qt::AlignTop);
    grid->addWidget(txtMegjegyzes, 6, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);

    cmdMentes = button("cmdMentes", "Menté&s", this);
    // Enter in a box then only moves to the next one; as an auto-default button this one would
    // also save.
    cmdMentes->setAutoDefault(false);
    connect(cmdMentes, &QPushButton::clicked, this, &ugyfel_kontakt_m_form::mentes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    txtname->setFocus();
}

ugyfel_kontakt_m_form::~ugyfel_kontakt_m_form() = default;

void ugyfel_kontakt_m_form::mentes()
{
    // A save that returns false keeps the editor open with what was typed.
    if (rules_.save())
        accept();
}

} // namespace customers
