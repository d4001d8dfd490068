// The customer editor's web-portal users (tab 6) and its charge codes and
// contact persons (tab 7).

#include "customers/ugyfel_m_form.h"

#include "adapters/table_def.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace customers {

using core::Value;

namespace {

// edit_grid and build_online both apply this set, so the three grids of tabs 6 and 7 offer none of
// the tools switched off here; a feature not named keeps its default from list_grid_features.
ui::list_grid_features plain_list()
{
    ui::list_grid_features f;
    f.sorting = false;
    f.filters = false;
    f.search = false;
    f.column_chooser = false;
    f.export_xlsx = false;
    f.templates = false;
    f.keep_layout = false;
    return f;
}

// The cells of the two grids keep what was typed without blanks at its ends,
// and take no more than the column of the table they show.
class trimming_delegate : public QStyledItemDelegate {
public:
    trimming_delegate(const char *table, QObject *parent) : QStyledItemDelegate(parent), table_(table) {}
    // The base class builds the editor and this method adds a length limit to it. The limit needs
    // a line edit and an index that belongs directly to a list_grid_model: for a proxy model the
    // cast gives null, and the editor goes back without a limit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *e = qobject_cast<QLineEdit *>(editor);
        const auto *m = qobject_cast<const ui::list_grid_model *>(index.model());
        if (e && m && index.column() < static_cast<int>(m->columns().size())) {
            const QString field = m->columns()[static_cast<size_t>(index.column())].field;
            // The field name comes from the model's column, for example phone in the contacts
            // grid; a field for which text_width has no width keeps the plain editor.
            if (adapters::text_width(QString::fromLatin1(table_), field))
                ui::limit_to_column(e, table_, field.toLatin1().constData());
        }
        return editor;
    }
    // Trimming happens before the value reaches the model, so a cell filled with blanks alone is
    // handed over as an empty text. An editor that is not a line edit takes the base class path.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *e = qobject_cast<QLineEdit *>(editor))
            model->setData(index, e->text().trimmed(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // The pointer is kept, not the characters, so the name must outlive the delegate; build_people
    // passes string literals.
    const char *table_;
};

// A grid whose cells are edited in place: the edit goes into the cursor, which
// writes it when another row becomes current.
ui::list_grid *edit_grid(const char *name, const char *table, QWidget *parent)
{
    auto *g = new ui::list_grid(QString::fromLatin1(name), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->set_features(plain_list());
    // Typing on a cell, a double click, the edit key or a click on a selected cell opens the
    // editor, so cells rather than rows are selected.
    g->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    g->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A view does not take ownership of its delegate; the view as parent deletes it.
    g->view()->setItemDelegate(new trimming_delegate(table, g->view()));
    return g;
}

// The answer goes into the column named; the box takes no more than it.
QString ask(const char *question, const char *table, const char *column, QWidget *parent)
{
    ui::InputForm f(Value(QStringLiteral("Pakro")), Value(QStringLiteral("Rendben")), Value(QString::fromUtf8(question)), Value(QString()),
                    parent);
    ui::limit_to_column(f.box(), table, column);
    // The result of exec is not looked at: the returned text alone decides, and a blank one makes
    // add_code or add_contact return false.
    f.exec();
    return f.retval().to_text();
}

} // namespace

// Needs grpOnline to exist already. The layout made here takes the list, the three entry fields
// and the button; the rows come later through show_online.
void ugyfel_m_form::build_online()
{
    auto *v = new QVBoxLayout(grpOnline);
    auto *caption = new QLabel(QStringLiteral("Regisztrált on-line felhasználók:"), grpOnline);
    lstOnline = new ui::list_grid(QStringLiteral("ugyfel_m_online"), grpOnline);
    lstOnline->setObjectName(QStringLiteral("lstOnline"));
    lstOnline->set_features(plain_list());
    // The list is for reading; a new user goes through the three fields below it and uj_online.
    lstOnline->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    caption->setBuddy(lstOnline->view());
    v->addWidget(caption);
    v->addWidget(lstOnline, 1);

    auto *g = new QGridLayout;
    // The password is stored sealed, longer than typed: it keeps its own limit.
    const auto field = [this, g](QLineEdit *&box, const char *name, const char *text, int row, QString ugyfel_m_online_rules::*value,
                                 const char *column) {
        box = new QLineEdit(grpOnline);
        box->setObjectName(QString::fromLatin1(name));
        if (column)
            ui::limit_to_column(box, "online_user", column);
        else
            box->setMaxLength(50);
        // textEdited fires for the user's typing and not for setText, so text set by code does not
        // reach online_. The member pointer is captured by value because the connection outlives
        // this lambda call. Blanks are kept here and trimmed in add().
        connect(box, &QLineEdit::textEdited, this, [this, value](const QString &t) { online_.*value = t; });
        g->addWidget(label(QString::fromUtf8(text), box), row, 0);
        g->addWidget(box, row, 1);
    };
    field(txtTeljesNev, "txtTeljesNev", "Teljes név:", 0, &ugyfel_m_online_rules::teljes_nev, "contact_name");
    field(txtLoginNev, "txtLoginNev", "Login név:", 1, &ugyfel_m_online_rules::login_nev, "login_name");
    field(txtJelszo, "txtJelszo", "Jelszó:", 2, &ugyfel_m_online_rules::jelszo, nullptr);
    txtJelszo->setEchoMode(QLineEdit::Password);
    g->setColumnStretch(1, 1);
    cmdUjOnline = new QPushButton(QStringLiteral("Új hozzáadása"), grpOnline);
    cmdUjOnline->setObjectName(QStringLiteral("cmdUjOnline"));
    // Disabled until show_online has asked can_add whether a stored customer is being edited.
    cmdUjOnline->setEnabled(false);
    g->addWidget(cmdUjOnline, 3, 1, Qt::AlignRight);
    v->addLayout(g);
    connect(cmdUjOnline, &QPushButton::clicked, this, &ugyfel_m_form::uj_online);
}

void ugyfel_m_form::build_people()
{
    auto *v = new QVBoxLayout(pgKoltsegkodok);
    grdKoltsegkod = edit_grid("grdKoltsegkod", "customer_charge_code", pgKoltsegkodok);
    grdKapcsolattarto = edit_grid("grdKapcsolattarto", "customer_contact", pgKoltsegkodok);
    cmdUjKoltsegkod = new QPushButton(QStringLiteral("Új költségkód"), pgKoltsegkodok);
    cmdUjKoltsegkod->setObjectName(QStringLiteral("cmdUjKoltsegkod"));
    cmdTorles = new QPushButton(QStringLiteral("&Törlés"), pgKoltsegkodok);
    cmdTorles->setObjectName(QStringLiteral("cmdTorles"));
    cmdUjKapcsolattarto = new QPushButton(QStringLiteral("Új kapcsolattartó"), pgKoltsegkodok);
    cmdUjKapcsolattarto->setObjectName(QStringLiteral("cmdUjKapcsolattarto"));

    auto *codes = new QHBoxLayout;
    codes->addWidget(grdKoltsegkod, 1);
    auto *code_buttons = new QVBoxLayout;
    code_buttons->addWidget(cmdUjKoltsegkod);
    code_buttons->addWidget(cmdTorles);
    code_buttons->addStretch(1);
    codes->addLayout(code_buttons);
    auto *contacts = new QHBoxLayout;
    contacts->addWidget(grdKapcsolattarto, 1);
    auto *contact_buttons = new QVBoxLayout;
    contact_buttons->addWidget(cmdUjKapcsolattarto);
    contact_buttons->addStretch(1);
    contacts->addLayout(contact_buttons);
    // The stretch factors 1 and 2 give the contacts about twice the height of the charge codes
    // when the page grows.
    v->addLayout(codes, 1);
    v->addLayout(contacts, 2);

    // The charge code grid has a single column, so the last section fills the whole width.
    grdKoltsegkod->view()->horizontalHeader()->setStretchLastSection(true);
    connect(cmdUjKoltsegkod, &QPushButton::clicked, this, &ugyfel_m_form::uj_koltsegkod);
    connect(cmdUjKapcsolattarto, &QPushButton::clicked, this, &ugyfel_m_form::uj_kapcsolattarto);
    // The button deletes a charge code, whichever of the two grids has the focus.
    connect(cmdTorles, &QPushButton::clicked, this, &ugyfel_m_form::torles);
}

void ugyfel_m_form::show_online()
{
    // users() gives null while OnlineUsers is closed, as after load() for a new customer; the grid
    // is then detached so that it holds no cursor.
    if (core::Cursor *c = online_.users())
        lstOnline->attach(*c, {{QStringLiteral("contact_name"), QStringLiteral("Név")},
                               {QStringLiteral("login_name"), QStringLiteral("Login név")},
                               {QStringLiteral("last_login_date"), QStringLiteral("Utolsó belépés")}});
    else
        lstOnline->detach();
    cmdUjOnline->setEnabled(online_.can_add());
}

void ugyfel_m_form::show_codes()
{
    if (core::Cursor *c = people_.codes())
        grdKoltsegkod->attach(*c, {{QStringLiteral("charge_code"), QStringLiteral("Költségkód"), true}});
    else
        grdKoltsegkod->detach();
    // Set again after each addition and deletion, because the first code enables the button and
    // the loss of the last one disables it.
    cmdTorles->setEnabled(people_.delete_enabled());
}

void ugyfel_m_form::show_contacts()
{
    if (core::Cursor *c = people_.contacts()) {
        grdKapcsolattarto->attach(*c, {{QStringLiteral("contact_name"), QStringLiteral("Név"), true},
                                       {QStringLiteral("phone"), QStringLiteral("Telefon"), true},
                                       {QStringLiteral("fax"), QStringLiteral("Fax"), true},
                                       {QStringLiteral("mobile"), QStringLiteral("Mobil"), true},
                                       {QStringLiteral("email"), QStringLiteral("E-mail"), true},
                                       {QStringLiteral("private_phone"), QStringLiteral("Privát telefon"), true},
                                       {QStringLiteral("note"), QStringLiteral("Megjegyzés"), true}});
        // Widths are fitted after attaching, when the columns and rows to measure are there.
        grdKapcsolattarto->view()->resizeColumnsToContents();
    } else {
        grdKapcsolattarto->detach();
    }
}

void ugyfel_m_form::uj_online()
{
    // add() shows its own messages for the failures it tells, so the other results need no
    // handling here. After an addition it has already read OnlineUsers again, and the grid must be
    // attached to the new cursor.
    if (online_.add() == ugyfel_m_online_rules::add_result::added)
        show_online();
}

void ugyfel_m_form::uj_koltsegkod()
{
    // A false result covers a blank answer as well as a refused row; the grid and the focus then
    // stay as they were.
    if (!people_.add_code(ask("Új költségkód megnevezése: ", "customer_charge_code", "charge_code", this)))
        return;
    show_codes();
    grdKoltsegkod->view()->setFocus();
}

void ugyfel_m_form::uj_kapcsolattarto()
{
    // Works as uj_koltsegkod does, on the contacts; the new row carries a name only, and its other
    // cells are filled in place in the grid.
    if (!people_.add_contact(ask("Új kapcsolattartó neve: ", "customer_contact", "contact_name", this)))
        return;
    show_contacts();
    grdKapcsolattarto->view()->setFocus();
}

void ugyfel_m_form::torles()
{
    if (!people_.delete_enabled())
        return;
    // The result is not needed: after a "no", a refusal or a deletion alike the grid is attached
    // again to whatever codes() holds, and the button follows the row count.
    people_.remove_code();
    show_codes();
    grdKoltsegkod->view()->setFocus();
}

} // namespace customers
