/*
 * Builds the customer chooser's window and passes its events to rules_, which does the loading and
 * keeps the result. Enter in a search box runs a search there, and searched() then shows whatever
 * cursors the rules have open. The view deals in row positions, which customer_at() of the rules
 * turns into customers, while the list's signal brings a record number. While code attaches the
 * list or sets its row, quiet_ keeps that signal from loading the contacts again. Leaving the
 * window goes through done(), which closes the cursors; the chosen id stays readable in the rules.
 */
#include "instant/ugyfel_v_q47_form.h"

#include "instant/form_helpers.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace instant {

using core::Value;
using search_result = ugyfel_v_q47_rules::search_result;

ugyfel_v_q47_form::ugyfel_v_q47_form(services::catables &ca, bool szerkesztes_rejtve, QWidget *parent)
    : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("ugyfel_v_q47"));
    setWindowTitle(QStringLiteral("Ügyfél választás"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(true);

    txtKod = digits_box("txtKod", 7, this);
    txtNev = capitals_box("txtNev", 50, this);
    txtVaros = capitals_box("txtVaros", 50, this);
    // Digits only: the condition compares the numeric postal code.
    txtIrsz = digits_box("txtIrsz", 7, this);
    txtUtca = capitals_box("txtUtca", 50, this);
    txtKapcsolattarto = capitals_box("txtKapcsolattarto", 50, this);
    txtTelefon = capitals_box("txtTelefon", 50, this);
    // Each search box names the column it is compared with; the name and the
    // street take 50 of their columns' 100 characters.
    const struct {
        QLineEdit *box;
        const char *table, *column;
    } compared[] = {
        {txtNev, "customer", "name"},   {txtVaros, "customer", "city"}, {txtUtca, "customer", "street"},
        {txtKapcsolattarto, "customer_contact", "contact_name"},   {txtTelefon, "customer", "phone"},
    };
    for (const auto &s : compared) {
        // The limit given at creation is read before limit_to_column() can change it, and the
        // smaller one is put back: a box of 50 over a column of 100 stays at 50, while a column of
        // 30 would bring it down to 30.
        const int typed = s.box->maxLength();
        ui::limit_to_column(s.box, s.table, s.column);
        s.box->setMaxLength(std::min(typed, s.box->maxLength()));
    }

    lstUgyfelek = new ui::list_grid(QStringLiteral("ugyfel_v_q47"), this);
    lstUgyfelek->setObjectName(QStringLiteral("lstUgyfelek"));
    lstUgyfelek->set_features(plain_list());
    lstUgyfelek->view()->horizontalHeader()->hide();
    lstUgyfelek->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUgyfelek->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUgyfelek->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // F3 has to be caught before the view handles the key itself, see eventFilter().
    lstUgyfelek->view()->installEventFilter(this);

    grdKapcsolattartok = new ui::list_grid(QStringLiteral("ugyfel_v_q47_kapcsolattartok"), this);
    grdKapcsolattartok->setObjectName(QStringLiteral("grdKapcsolattartok"));
    grdKapcsolattartok->set_features(plain_list());
    grdKapcsolattartok->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    // The dialog shows a size grip of its own, so the status bar's is switched off.
    statusz->setSizeGripEnabled(false);

    cmdRendben = button(QStringLiteral("&Rendben"), "cmdRendben", this);
    cmdRendbenSzerkeszt = button(QStringLiteral("Rendben &szerkesztéssel"), "cmdRendbenSzerkeszt", this);
    cmdMegse = button(QStringLiteral("&Mégse"), "cmdMegse", this);
    cmdMegszunteketIs = button(QStringLiteral("M&egszűnteket is"), "cmdMegszunteketIs", this);

    auto *boxes = new QGridLayout;
    const std::vector<std::pair<QString, QLineEdit *>> fields = {
        {QStringLiteral("Ügyfélkód"), txtKod}, {QStringLiteral("Név"), txtNev},
        {QStringLiteral("Város"), txtVaros},   {QStringLiteral("Irsz."), txtIrsz},
        {QStringLiteral("Utca"), txtUtca},     {QStringLiteral("Kapcsolattartó"), txtKapcsolattarto},
        {QStringLiteral("Telefonszám"), txtTelefon},
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        const int column = static_cast<int>(i);
        boxes->addWidget(buddy_label(fields[i].first, fields[i].second, this), 0, column);
        boxes->addWidget(fields[i].second, 1, column);
        fields[i].second->installEventFilter(this);
        // The two number boxes get one share of the width against three for a text box.
        boxes->setColumnStretch(column, fields[i].second == txtKod || fields[i].second == txtIrsz ? 1 : 3);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdMegszunteketIs);
    buttons->addStretch(1);
    buttons->addWidget(cmdRendben);
    buttons->addWidget(cmdRendbenSzerkeszt);
    buttons->addWidget(cmdMegse);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(lstUgyfelek, 3);
    layout->addWidget(grdKapcsolattartok, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusz);

    // The Tab order is chained pair by pair from this array, so a new widget needs its place here.
    // It differs from the layout: "Megszűnteket is" stands first in the button row but comes last
    // by Tab.
    QWidget *order[] = {txtKod, txtNev, txtVaros, txtIrsz, txtUtca, txtKapcsolattarto, txtTelefon,
                        lstUgyfelek->view(), grdKapcsolattartok->view(), cmdRendben, cmdRendbenSzerkeszt, cmdMegse,
                        cmdMegszunteketIs};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Written this->boxes() because the local grid layout of the same name hides the method here.
    // The box is captured too, so that searched() can select its text when nothing is found.
    for (QLineEdit *e : {txtKod, txtNev, txtVaros, txtIrsz, txtUtca, txtTelefon})
        connect(e, &QLineEdit::returnPressed, this, [this, e] { searched(rules_.search(this->boxes()), e); });
    connect(txtKapcsolattarto, &QLineEdit::returnPressed, this,
            [this] { searched(rules_.search_from_contact_box(this->boxes()), txtKapcsolattarto); });

    // The signal carries a record number of the cursor, so the customer is read from it directly
    // and not through customer_at(), which expects a position in the list. A negative number means
    // no row, and the contacts then stay as they are.
    connect(lstUgyfelek, &ui::list_grid::current_row_changed, this, [this](int recno) {
        core::Cursor *c = rules_.list();
        if (quiet_ || !c || recno < 0)
            return;
        rules_.highlighted(c->value(recno, c->column_index(QStringLiteral("customer_id"))));
        show_contacts();
    });
    // The activated row is not used: rendben() reads the view's current row, the same way as for
    // the button.
    connect(lstUgyfelek, &ui::list_grid::row_activated, this, [this](int) { rendben(); });
    connect(cmdRendben, &QPushButton::clicked, this, &ugyfel_v_q47_form::rendben);
    connect(cmdRendbenSzerkeszt, &QPushButton::clicked, this, &ugyfel_v_q47_form::rendben_szerkeszt);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);
    // Only the flag changes here; the list stays as it is until the next search. Nothing sets the
    // flag back, so the button has no second use in this window.
    connect(cmdMegszunteketIs, &QPushButton::clicked, this, [this] {
        rules_.megszunteket_is();
        cmdMegszunteketIs->setEnabled(false);
    });

    cmdRendbenSzerkeszt->setVisible(!szerkesztes_rejtve);
    // Loaded after the connections are made; show_list() attaches the result under quiet_, so the
    // first highlight made by open() is not repeated by the signal.
    rules_.open();
    show_list();
    txtKapcsolattarto->setFocus();
}

ugyfel_v_q47_form::~ugyfel_v_q47_form() = default;

// The values must follow the member order of the struct. They are all strings, so two swapped
// entries would compile and search the wrong column.
ugyfel_v_q47_rules::boxes ugyfel_v_q47_form::boxes() const
{
    return {txtKod->text(),  txtNev->text(),           txtVaros->text(),  txtIrsz->text(),
            txtUtca->text(), txtKapcsolattarto->text(), txtTelefon->text()};
}

// Shows the cursor the rules have open now, or empties the grid when there is none. The rules have
// already highlighted a customer during the load, so the signals of attaching are ignored and
// show_contacts() is called once at the end.
void ugyfel_v_q47_form::show_list()
{
    core::Cursor *c = rules_.list();
    quiet_ = true;
    if (c)
        lstUgyfelek->attach(*c, {{QStringLiteral("customer_id"), QString()},
                                 {QStringLiteral("name"), QString()},
                                 {QStringLiteral("city"), QString()},
                                 {QStringLiteral("postal_code"), QString()},
                                 {QStringLiteral("street"), QString()},
                                 {QStringLiteral("contact"), QString()},
                                 {QStringLiteral("phone"), QString()}});
    else
        lstUgyfelek->detach();
    if (c && c->count() > 0)
        lstUgyfelek->follow_cursor();
    quiet_ = false;
    show_contacts();
}

// Reads the status text and the contacts as the rules left them and loads nothing itself, so
// highlighted() or a search must come first. With an empty list the rules have closed the contacts
// and the lower grid is detached.
void ugyfel_v_q47_form::show_contacts()
{
    statusz->showMessage(rules_.status());
    if (core::Cursor *k = rules_.contacts())
        grdKapcsolattartok->attach(*k, {{QStringLiteral("contact_name"), QStringLiteral("Név")},
                                        {QStringLiteral("phone"), QStringLiteral("Telefon")},
                                        {QStringLiteral("mobile"), QStringLiteral("Mobil")},
                                        {QStringLiteral("email"), QStringLiteral("E-mail")},
                                        {QStringLiteral("private_phone"), QStringLiteral("Privát telefon")},
                                        {QStringLiteral("note"), QStringLiteral("Megjegyzés")},
                                        {QStringLiteral("fax"), QStringLiteral("Fax")}});
    else
        grdKapcsolattartok->detach();
}

// With rows found the focus moves to the list, ready for the arrow keys, Enter or F3. Otherwise
// the text of the box is selected, so that the next typing replaces it.
void ugyfel_v_q47_form::searched(search_result r, QLineEdit *box)
{
    show_list();
    if (r == search_result::found)
        lstUgyfelek->view()->setFocus();
    else
        box->selectAll();
}

// The 0-based position in the view, as customer_at() and deactivate() of the rules take it, or -1
// when there is no current row.
int ugyfel_v_q47_form::current_row() const
{
    const QModelIndex i = lstUgyfelek->view()->currentIndex();
    return i.isValid() && lstUgyfelek->model()->rowCount() > 0 ? i.row() : -1;
}

// A position out of range, such as the -1 of a refused deactivation, leaves the highlight alone.
// The move is quiet because the rules have already loaded this customer's contacts.
void ugyfel_v_q47_form::select_row(int row)
{
    if (row < 0 || row >= lstUgyfelek->model()->rowCount())
        return;
    quiet_ = true;
    lstUgyfelek->view()->setCurrentIndex(lstUgyfelek->model()->index(row, 0));
    quiet_ = false;
}

void ugyfel_v_q47_form::rendben()
{
    // Nothing to choose in an empty list.
    if (rules_.choose(rules_.customer_at(current_row())))
        accept();
}

void ugyfel_v_q47_form::rendben_szerkeszt()
{
    // The id is read first, since choose_with_edit() closes the list's cursor before the editor
    // opens. The null check comes before hide(), so an empty list leaves the window standing.
    const Value id = rules_.customer_at(current_row());
    if (id.is_null())
        return;
    hide();
    rules_.choose_with_edit(id);
    accept();
}

void ugyfel_v_q47_form::deactivate()
{
    const int row = current_row();
    if (row < 0)
        return;
    // The boxes go along because the rules search again after the write. The list is then attached
    // anew, and the returned position is set in the view afterwards, as attaching comes with no
    // position of its own.
    const int at = rules_.deactivate(row, boxes());
    show_list();
    select_row(at);
    show_contacts();
    lstUgyfelek->view()->setFocus();
}

void ugyfel_v_q47_form::keyPressEvent(QKeyEvent *e)
{
    // Enter has done its work in the box or the list; it never reaches a button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // Other keys keep QDialog's handling, so Esc still rejects the dialog.
    QDialog::keyPressEvent(e);
}

bool ugyfel_v_q47_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstUgyfelek->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
        deactivate();
        // The key counts as handled, so the view does not see F3 as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and the close box all end here, which makes it the one place to close the
// cursors. After "Rendben szerkesztéssel" they are closed already and this is a second call.
void ugyfel_v_q47_form::done(int r)
{
    rules_.close();
    QDialog::done(r);
}

} // namespace instant
