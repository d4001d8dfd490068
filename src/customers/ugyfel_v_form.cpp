/*
 * Builds the chooser dialog over rules_, which runs the searches and holds the outcome, while the
 * form turns keys, clicks and focus changes into calls to it. Enter in a box runs that box's
 * search, and searched() then shows rules_.list() in the grid or moves the focus on. The
 * highlighted row is reported back to the rules, either through the grid's signal or, while quiet_
 * mutes that signal, by a direct call. Choosing passes an id to the rules before accept(), and
 * accepting and cancelling both end in done(), which closes the rules.
 */
#include "customers/ugyfel_v_form.h"

#include "customers/ugyfel_m.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace customers {

using core::Value;
using search_result = ugyfel_v_rules::search_result;

namespace {

// A search box over the column it is compared with; the chooser takes 50
// characters where the column holds more.
QLineEdit *text_box(const char *name, const char *table, const char *column, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    ui::limit_to_column(e, table, column);
    // Has to follow the column's limit, because it lowers the limit found there: 80 becomes 50,
    // while 30 stays 30.
    e->setMaxLength(std::min(e->maxLength(), 50));
    // Letters become capitals as they are typed.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            // setText() moves the cursor to the end, so a letter typed in the middle of a word
            // needs the position put back. It does not emit textEdited, so this handler does not
            // call itself.
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
    return e;
}

// Takes nothing or up to seven digits, so number_of() yields 0 to 9999999 and a sign or letter
// cannot be typed.
QLineEdit *number_box(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(\d{0,7})")), e));
    e->setMaxLength(7);
    return e;
}

// An empty box gives 0, the value toLongLong() returns when there is no number; "0042" gives 42.
qint64 number_of(const QLineEdit *e)
{
    return e->text().trimmed().toLongLong();
}

} // namespace

ugyfel_v_form::ugyfel_v_form(services::catables &ca, ugyfel_v_rules::options o, bool szerkesztesgombNEMlatszik,
                             bool kontaktnalkezd, QWidget *parent)
    : QDialog(parent), rules_(ca, std::move(o))
{
    setObjectName(QStringLiteral("ugyfel_v"));
    setWindowTitle(QStringLiteral("Ügyfél választás") + QStringLiteral(" (SQL)"));
    setModal(true);

    txtNev = text_box("txtNev", "customer", "name", this);
    txtKod = number_box("txtKod", this);
    txtKoltsegviseloKod = number_box("txtKoltsegviseloKod", this);
    txtKapcsolattarto = text_box("txtKapcsolattarto", "customer_contact", "contact_name", this);
    txtUtca = text_box("txtUtca", "customer", "street", this);
    // eventFilter() selects the text of these boxes on entry and trims it on leaving.
    for (QLineEdit *e : {txtNev, txtKod, txtKoltsegviseloKod, txtKapcsolattarto, txtUtca})
        e->installEventFilter(this);

    lstUgyfelek = new ui::list_grid(QStringLiteral("ugyfel_v"), this);
    lstUgyfelek->setObjectName(QStringLiteral("lstUgyfelek"));
    ui::list_grid_features features;
    features.filters = false;
    features.templates = false;
    features.export_xlsx = false;
    lstUgyfelek->set_features(features);
    // The filter sits on the inner view, which has the keyboard focus, so Delete is seen before
    // the view handles it.
    lstUgyfelek->view()->installEventFilter(this);

    cmdRendben = new QPushButton(QStringLiteral("&Rendben"), this);
    cmdRendben->setObjectName(QStringLiteral("cmdRendben"));
    cmdRendbenSzerkeszt = new QPushButton(QStringLiteral("Rendben &szerkesztéssel"), this);
    cmdRendbenSzerkeszt->setObjectName(QStringLiteral("cmdRendbenSzerkeszt"));
    cmdMegse = new QPushButton(QStringLiteral("&Mégse"), this);
    cmdMegse->setObjectName(QStringLiteral("cmdMegse"));
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *boxes = new QGridLayout;
    auto label = [this](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    boxes->addWidget(label("Ügyfél neve:", txtNev), 0, 0);
    boxes->addWidget(txtNev, 0, 1);
    boxes->addWidget(label("Ügyfélkód:", txtKod), 0, 2);
    boxes->addWidget(txtKod, 0, 3);
    boxes->addWidget(label("Kapcsolattartó:", txtKapcsolattarto), 1, 0);
    boxes->addWidget(txtKapcsolattarto, 1, 1);
    boxes->addWidget(label("Költségviselőkód:", txtKoltsegviseloKod), 1, 2);
    boxes->addWidget(txtKoltsegviseloKod, 1, 3);
    boxes->addWidget(label("Utca:", txtUtca), 2, 0);
    boxes->addWidget(txtUtca, 2, 1);
    boxes->setColumnStretch(1, 3);
    boxes->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdRendben);
    buttons->addWidget(cmdRendbenSzerkeszt);
    buttons->addWidget(cmdMegse);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(lstUgyfelek, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusz);

    // This chain also decides where Enter leads when a search was not run, since searched() then
    // calls focusNextChild().
    setTabOrder(txtNev, txtKod);
    setTabOrder(txtKod, txtKoltsegviseloKod);
    setTabOrder(txtKoltsegviseloKod, txtKapcsolattarto);
    setTabOrder(txtKapcsolattarto, txtUtca);
    setTabOrder(txtUtca, lstUgyfelek->view());
    setTabOrder(lstUgyfelek->view(), cmdRendben);
    setTabOrder(cmdRendben, cmdRendbenSzerkeszt);
    setTabOrder(cmdRendbenSzerkeszt, cmdMegse);

    // Each handler passes its own box along, so that searched() knows which one to select again or
    // to leave.
    connect(txtNev, &QLineEdit::returnPressed, this, [this] { searched(rules_.search_name(txtNev->text()), txtNev); });
    connect(txtKod, &QLineEdit::returnPressed, this, [this] { searched(rules_.search_code(number_of(txtKod)), txtKod); });
    connect(txtKoltsegviseloKod, &QLineEdit::returnPressed, this,
            [this] { searched(rules_.search_cost_bearer(number_of(txtKoltsegviseloKod)), txtKoltsegviseloKod); });
    connect(txtKapcsolattarto, &QLineEdit::returnPressed, this,
            [this] { searched(rules_.search_contact(txtKapcsolattarto->text()), txtKapcsolattarto); });
    connect(txtUtca, &QLineEdit::returnPressed, this, [this] { searched(rules_.search_street(txtUtca->text()), txtUtca); });

    // The signal carries a record number of the cursor, not a row of the view, so it indexes the
    // cursor directly. Programmatic moves are dropped through quiet_.
    connect(lstUgyfelek, &ui::list_grid::current_row_changed, this, [this](int recno) {
        core::Cursor *c = rules_.list();
        if (quiet_ || !c || recno < 0)
            return;
        rules_.highlighted(c->value(recno, c->column_index(QStringLiteral("customer_id"))));
        show_status();
    });
    connect(lstUgyfelek, &ui::list_grid::row_activated, this, [this](int) { rendben(); });
    connect(cmdRendben, &QPushButton::clicked, this, &ugyfel_v_form::rendben);
    connect(cmdRendbenSzerkeszt, &QPushButton::clicked, this, &ugyfel_v_form::rendben_szerkeszt);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);

    // The editor gets the chooser's own parent, because rendben_szerkeszt() hides this form before
    // the choice is made.
    rules_.open_editor = [&ca, this](int customer_id, bool azonnali) { ugyfel_m(ca, parentWidget(), customer_id, azonnali); };

    // Ticks every ten seconds and stops itself once the rules have no status left to clear.
    status_timer = new QTimer(this);
    status_timer->setInterval(10000);
    connect(status_timer, &QTimer::timeout, this, [this] {
        rules_.status_tick();
        show_status();
        if (!rules_.status_clearing())
            status_timer->stop();
    });

    // The first load must come before show_list(), which attaches whatever cursor the rules hold
    // by then.
    rules_.init();
    show_list(false);
    cmdRendbenSzerkeszt->setVisible(!szerkesztesgombNEMlatszik);
    (kontaktnalkezd ? txtKapcsolattarto : txtNev)->setFocus();
    status_timer->start();
}

ugyfel_v_form::~ugyfel_v_form() = default;

void ugyfel_v_form::show_status()
{
    statusz->showMessage(rules_.status());
}

// Attaches the rules' current cursor, or empties the grid when there is none. quiet_ keeps row
// changes during the attach from being reported as the user's; with highlight_first the first row
// is reported once, by the direct call.
void ugyfel_v_form::show_list(bool highlight_first)
{
    core::Cursor *c = rules_.list();
    quiet_ = true;
    if (c)
        lstUgyfelek->attach(*c, {{QStringLiteral("name"), QStringLiteral("Név")},
                                 {QStringLiteral("city"), QStringLiteral("Város")},
                                 {QStringLiteral("postal_code"), QStringLiteral("Irsz.")},
                                 {QStringLiteral("street"), QStringLiteral("Utca")},
                                 {QStringLiteral("contact"), QStringLiteral("Kapcsolattartó")},
                                 {QStringLiteral("phone"), QStringLiteral("Telefonszám")}});
    else
        lstUgyfelek->detach();
    quiet_ = false;
    if (highlight_first && lstUgyfelek->model()->rowCount() > 0) {
        QTableView *v = lstUgyfelek->view();
        quiet_ = true;
        v->setCurrentIndex(lstUgyfelek->model()->index(0, 0));
        quiet_ = false;
        rules_.highlighted(customer_of_row(0));
    }
    show_status();
}

// Puts the focus where the user goes on: into the list after a hit, back into the selected box
// after a miss.
void ugyfel_v_form::searched(search_result r, QLineEdit *box)
{
    switch (r) {
    case search_result::not_run:
        // The code box leads back to the name instead of onward in the tab order.
        if (box == txtKod)
            txtNev->setFocus();
        else
            focusNextChild();
        return;
    case search_result::found:
        show_list(true);
        lstUgyfelek->view()->setFocus();
        return;
    case search_result::none:
        show_list(false);
        box->selectAll();
        return;
    }
}

// Translates a view row to the cursor's record number before reading the id. No cursor, row -1 or
// a row past the end gives null, which the callers take as no choice.
Value ugyfel_v_form::customer_of_row(int row) const
{
    core::Cursor *c = rules_.list();
    if (!c || row < 0 || row >= lstUgyfelek->model()->rowCount())
        return {};
    return c->value(lstUgyfelek->model()->recno(row), c->column_index(QStringLiteral("customer_id")));
}

int ugyfel_v_form::current_row() const
{
    const QModelIndex i = lstUgyfelek->view()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ugyfel_v_form::rendben()
{
    const Value id = customer_of_row(current_row());
    if (id.is_null())
        return;  // nothing to choose in an empty list
    // The choice must be stored before accept(), which closes the rules through done(); ugyfel_v()
    // reads the result after that.
    rules_.choose(id);
    accept();
}

void ugyfel_v_form::rendben_szerkeszt()
{
    const Value id = customer_of_row(current_row());
    if (id.is_null())
        return;
    hide();
    rules_.choose_with_edit(id);
    accept();
}

void ugyfel_v_form::inactivate()
{
    // The row is noted before the list is shown anew, so the highlight can return to the same
    // place.
    const int row = current_row();
    const Value id = customer_of_row(row);
    if (!rules_.inactivate(id, txtNev->text()))
        return;
    show_list(false);
    const int rows = lstUgyfelek->model()->rowCount();
    if (rows > 0) {
        // Deleting the last of five rows (row 4) leaves four, and min(4, 3) highlights row 3;
        // deleting row 1 highlights the row that moved up into its place.
        const int at = std::min(row, rows - 1);
        quiet_ = true;
        lstUgyfelek->view()->setCurrentIndex(lstUgyfelek->model()->index(at, 0));
        quiet_ = false;
        rules_.highlighted(customer_of_row(at));
        show_status();
    }
    lstUgyfelek->view()->setFocus();
}

void ugyfel_v_form::keyPressEvent(QKeyEvent *e)
{
    // Enter has done its work in the box or the list; it never reaches a default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // Other keys keep the dialog's handling, so Escape still rejects and passes through done().
    QDialog::keyPressEvent(e);
}

// Only Delete in the list is swallowed; the focus events are acted on and then passed on, as the
// boxes need them too.
bool ugyfel_v_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstUgyfelek->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        inactivate();
        return true;
    }
    // Delayed until the event loop runs again, because the mouse press that brought the focus
    // would otherwise place the cursor and undo the selection.
    if (event->type() == QEvent::FocusIn)
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
    // The text is set only when trimming changes it, which leaves an unchanged box untouched.
    if (event->type() == QEvent::FocusOut)
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && e->text() != e->text().trimmed())
            e->setText(e->text().trimmed());
    return QDialog::eventFilter(watched, event);
}

// Accept, reject and the close box all arrive here. The timer stops first, so no tick reaches
// rules that are already closed.
void ugyfel_v_form::done(int r)
{
    status_timer->stop();
    rules_.close();
    QDialog::done(r);
}

} // namespace customers
