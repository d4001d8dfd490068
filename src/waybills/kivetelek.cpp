/*
 * Runs a modal dialog over one shipment's exceptions. The widgets decide nothing themselves: a
 * click hands the field contents to rules_, calls one of its methods, and as a rule show_page then
 * displays whatever page rules_ reports. The constructor builds the four stacked pages without
 * data, so open must succeed before the dialog is run. The grid reads a cursor that rules_
 * replaces whenever the list is reloaded, which is why show_page attaches it again and done
 * detaches it before the cursors are closed. The free function at the end takes a caller through
 * this whole course.
 */
#include "waybills/kivetelek.h"

#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace waybills {

using core::Value;
using page = kivetelek_rules::page;

namespace {

QPushButton *push(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
    // then click one of them. With this off, saving or deleting needs a deliberate click.
    b->setAutoDefault(false);
    return b;
}

// For text that is not stored as typed, so the caller gives the limit; stored_line is the
// counterpart for text that goes into a table column.
QLineEdit *line(const char *name, int max_length, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(max_length);
    return e;
}

// Takes the length limit from the named table column instead of a number, so the box and the
// column it feeds cannot drift apart.
QLineEdit *stored_line(const char *name, const char *table, const char *column, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    ui::limit_to_column(e, table, column);
    return e;
}

QComboBox *combo(const char *name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // The boxes are still empty when the pages are laid out and are filled by show_page, so their
    // width has to follow the items.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

} // namespace

kivetelek_form::kivetelek_form(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), rules_(ca)
{
    setObjectName(QStringLiteral("kivetelek"));
    setWindowTitle(QStringLiteral("Kivételek"));
    setModal(true);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pgfKivetelek"));
    // The order of these four calls fixes the page indexes that show_page uses: 0 list, 1 empty
    // text, 2 new exception, 3 correction. A page inserted in between shifts the later ones.
    pages->addWidget(build_list_page());
    pages->addWidget(build_empty_page());
    pages->addWidget(build_new_page());
    pages->addWidget(build_correction_page());
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(pages, 1);
}

// Covers a form that is destroyed without having gone through done, for instance when open refused
// its argument and the dialog never ran.
kivetelek_form::~kivetelek_form()
{
    if (!closed_)
        rules_.close();
}

QWidget *kivetelek_form::build_list_page()
{
    auto *p = new QWidget;
    grdKivetelek = new ui::list_grid(QStringLiteral("kivetelek"), p);
    grdKivetelek->setObjectName(QStringLiteral("grdKivetelek"));
    ui::list_grid_features f;
    f.column_chooser = false;
    f.templates = false;
    grdKivetelek->set_features(f);
    // The grid is for choosing a row; changes go through the correction page, where the rules
    // check them.
    grdKivetelek->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdUj = push("cmdUj", QStringLiteral("Új kivétel"), p);
    cmdSzerkesztes = push("cmdSzerkesztes", QStringLiteral("Szerkesztés"), p);
    cmdTorles = push("cmdTorles", QStringLiteral("Törlés"), p);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUj);
    buttons->addWidget(cmdSzerkesztes);
    buttons->addWidget(cmdTorles);
    buttons->addStretch(1);
    auto *l = new QVBoxLayout(p);
    l->addWidget(grdKivetelek, 1);
    l->addLayout(buttons);
    connect(cmdUj, &QPushButton::clicked, this, [this] {
        rules_.new_exception();
        show_page();
    });
    // No row needs to be current here: szerkesztes passes on whatever current_exception finds and
    // stays on the list when the rules find no such exception.
    connect(cmdSzerkesztes, &QPushButton::clicked, this, &kivetelek_form::szerkesztes);
    connect(cmdTorles, &QPushButton::clicked, this, [this] {
        // The rules ask for confirmation and reload the list themselves. Removing the last
        // exception turns their page to the empty text, which show_page then brings up.
        rules_.remove(current_exception());
        show_page();
    });
    return p;
}

QWidget *kivetelek_form::build_empty_page()
{
    auto *p = new QWidget;
    lblUres = new QLabel(QStringLiteral("Még egy kivétel sem lett a fuvarlevélhez rögzítve."), p);
    lblUres->setObjectName(QStringLiteral("lblUres"));
    lblUres->setAlignment(Qt::AlignCenter);
    cmdUjUres = push("cmdUjUres", QStringLiteral("Új kivétel"), p);
    auto *l = new QVBoxLayout(p);
    l->addStretch(1);
    l->addWidget(lblUres);
    l->addWidget(cmdUjUres, 0, Qt::AlignHCenter);
    l->addStretch(1);
    connect(cmdUjUres, &QPushButton::clicked, this, [this] {
        rules_.new_exception();
        show_page();
    });
    return p;
}

QWidget *kivetelek_form::build_new_page()
{
    auto *p = new QWidget;
    auto *heading = new QLabel(QStringLiteral("Új kivétel rögzítése"), p);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    cboKod = combo("cboKod", p);
    // The notes column holds 50 characters, a code 2: the boxes take no more.
    txtMegjegyzes = stored_line("txtMegjegyzes", "exception", "notes", p);
    cboFutar = combo("cboFutar", p);
    cmdMentes = push("cmdMentes", QStringLiteral("Mentés"), p);
    txtUjKod = stored_line("txtUjKod", "exception_code", "exception_code", p);
    txtUjLeiras = stored_line("txtUjLeiras", "exception_code", "description", p);
    cmdKodMentes = push("cmdKodMentes", QString(), p);
    cmdKodMentes->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    cmdKodMentes->setToolTip(QStringLiteral("Az új kivétel kód mentése"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Kivétel kódja:"), cboKod);
    form->addRow(QStringLiteral("Megjegyzés:"), txtMegjegyzes);
    form->addRow(QStringLiteral("Futár:"), cboFutar);
    auto *code_row = new QHBoxLayout;
    code_row->addWidget(txtUjKod);
    code_row->addWidget(txtUjLeiras, 1);
    code_row->addWidget(cmdKodMentes);
    auto *l = new QVBoxLayout(p);
    l->addWidget(heading);
    l->addLayout(form);
    l->addWidget(cmdMentes, 0, Qt::AlignRight);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("Új kivétel kód:"), p));
    l->addLayout(code_row);
    l->addStretch(1);

    connect(cmdMentes, &QPushButton::clicked, this, &kivetelek_form::mentes);
    connect(cmdKodMentes, &QPushButton::clicked, this, &kivetelek_form::kod_mentes);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex, so
    // refilling the box in fill_couriers does not overwrite the courier held by the rules.
    connect(cboFutar, &QComboBox::activated, this, [this](int i) {
        rules_.courier = i >= 0 ? cboFutar->itemData(i).toInt() : -1;
    });
    setTabOrder(cboKod, txtMegjegyzes);
    setTabOrder(txtMegjegyzes, cboFutar);
    setTabOrder(cboFutar, cmdMentes);
    setTabOrder(cmdMentes, txtUjKod);
    setTabOrder(txtUjKod, txtUjLeiras);
    setTabOrder(txtUjLeiras, cmdKodMentes);
    return p;
}

QWidget *kivetelek_form::build_correction_page()
{
    auto *p = new QWidget;
    // 19 characters is the length of the longest form parse_time accepts, yyyy.MM.dd hh:mm:ss: 10
    // for the date, 1 blank and 8 for the time.
    txtIdopont = line("txtIdopont", 19, p);
    // Lets eventFilter see when this box gets the focus.
    txtIdopont->installEventFilter(this);
    txtJavitottMegjegyzes = stored_line("txtJavitottMegjegyzes", "exception", "notes", p);
    cboJavitottFutar = combo("cboJavitottFutar", p);
    cmdOK = push("cmdOK", QStringLiteral("OK"), p);
    cmdMegsem = push("cmdMegsem", QStringLiteral("Mégsem"), p);
    cmdLehuzas = push("cmdLehuzas", QStringLiteral("Futárról lehúzni"), p);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Időpont:"), txtIdopont);
    form->addRow(QStringLiteral("Megjegyzés:"), txtJavitottMegjegyzes);
    auto *courier_row = new QHBoxLayout;
    courier_row->addWidget(cboJavitottFutar, 1);
    courier_row->addWidget(cmdLehuzas);
    form->addRow(QStringLiteral("Futár:"), courier_row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdMegsem);
    auto *l = new QVBoxLayout(p);
    l->addLayout(form);
    l->addStretch(1);
    l->addLayout(buttons);

    // Both OK and cmdLehuzas write the whole row, so both must first bring the rules up to date
    // with the boxes. A courier box without a choice becomes -1, which the rules take as no
    // courier chosen.
    auto take_fields = [this] {
        rules_.time_text = txtIdopont->text();
        rules_.edit_notes = txtJavitottMegjegyzes->text().trimmed();
        const int i = cboJavitottFutar->currentIndex();
        rules_.edit_courier = i >= 0 ? cboJavitottFutar->itemData(i).toInt() : -1;
    };
    connect(cmdOK, &QPushButton::clicked, this, [this, take_fields] {
        take_fields();
        // A false result means that the time could not be read or the row was not found. The page
        // then stays as it is, with what was typed, and the focus returns to the time.
        if (rules_.ok())
            show_page();
        else
            txtIdopont->setFocus();
    });
    connect(cmdMegsem, &QPushButton::clicked, this, [this] {
        rules_.cancel();
        show_page();
    });
    connect(cmdLehuzas, &QPushButton::clicked, this, [this, take_fields] {
        take_fields();
        // The courier is already removed from the stored row at this point, but the page stays
        // open. Emptying the box matters for a later OK: take_fields then reads -1, and the rules
        // leave the courier column alone instead of putting the old courier back.
        if (rules_.unassign()) {
            cmdLehuzas->setVisible(false);
            cboJavitottFutar->setCurrentIndex(-1);
        }
    });
    setTabOrder(txtIdopont, txtJavitottMegjegyzes);
    setTabOrder(txtJavitottMegjegyzes, cboJavitottFutar);
    setTabOrder(cboJavitottFutar, cmdOK);
    setTabOrder(cmdOK, cmdMegsem);
    // cmdLehuzas stands beside the courier box but comes last in the tab order, so tabbing on from
    // the courier leads to OK first.
    setTabOrder(cmdMegsem, cmdLehuzas);
    return p;
}

// On false no table has been opened and no page chosen, so the caller must not run the dialog. The
// delete button is set once here, as the right to delete does not change while the form is open.
bool kivetelek_form::open(const Value &pickup_id)
{
    if (!rules_.open(pickup_id))
        return false;
    cmdTorles->setEnabled(rules_.delete_enabled());
    show_page();
    return true;
}

// Brings the widgets in line with the rules' current page. Boxes are refilled from the rules on
// each call, so text that has not been handed to the rules is lost; handlers that must keep the
// typed text return without calling this.
void kivetelek_form::show_page()
{
    switch (rules_.current_page()) {
    case page::list:
    case page::empty: {
        // load_list closes the list cursor and creates a new one under the same alias, so the grid
        // has to be attached to the present one each time, even when the page shown does not
        // change.
        if (core::Cursor *c = rules_.list())
            grdKivetelek->attach(*c, {{QStringLiteral("exception_date"), QStringLiteral("Dátum")},
                                      {QStringLiteral("exception_code"), QStringLiteral("Kód")},
                                      {QStringLiteral("notes"), QStringLiteral("Megjegyzés")},
                                      {QStringLiteral("courier_name"), QStringLiteral("Futár")}});
        const bool any = rules_.current_page() == page::list;
        pages->setCurrentIndex(any ? 0 : 1);
        (any ? static_cast<QWidget *>(grdKivetelek->view()) : cmdUjUres)->setFocus();
        break;
    }
    case page::new_exception:
        fill_codes(rules_.code);
        fill_couriers(cboFutar, rules_.courier);
        txtMegjegyzes->setText(rules_.notes);
        pages->setCurrentIndex(2);
        // The code comes first because save_exception also checks it first.
        cboKod->setFocus();
        break;
    case page::correction:
        txtIdopont->setText(rules_.time_text);
        txtJavitottMegjegyzes->setText(rules_.edit_notes);
        fill_couriers(cboJavitottFutar, rules_.edit_courier);
        cmdLehuzas->setVisible(rules_.unassign_shown);
        pages->setCurrentIndex(3);
        txtJavitottMegjegyzes->setFocus();
        break;
    }
}

void kivetelek_form::fill_codes(const QString &chosen)
{
    cboKod->clear();
    for (const auto &c : rules_.codes())
        cboKod->addItem(c.text + QStringLiteral("  ") + c.second, c.text);
    // A combo box selects its first item by itself once items are added. Without the explicit -1,
    // the first code would look chosen although nobody picked it; findData gives -1 as well for a
    // code that is not in the list.
    cboKod->setCurrentIndex(chosen.isEmpty() ? -1 : cboKod->findData(chosen));
}

void kivetelek_form::fill_couriers(QComboBox *box, int chosen)
{
    box->clear();
    // The id is stored as a plain int, the type that findData is given below and that the handlers
    // read back with toInt.
    for (const auto &c : rules_.couriers())
        box->addItem(c.text, static_cast<int>(c.value.to_int()));
    box->setCurrentIndex(chosen < 0 ? -1 : box->findData(chosen));
}

// The id is read from the list cursor at the grid's current record, not from the exception cursor,
// whose current row is independent of the grid. 0 stands for no list or no current row.
int kivetelek_form::current_exception() const
{
    core::Cursor *c = rules_.list();
    const int recno = grdKivetelek->current_recno();
    if (!c || recno < 0)
        return 0;
    return static_cast<int>(c->value(recno, c->column_index(QStringLiteral("exception_id"))).to_int(0));
}

void kivetelek_form::mentes()
{
    const int i = cboKod->currentIndex();
    rules_.code = i >= 0 ? cboKod->itemData(i).toString() : QString();
    rules_.notes = txtMegjegyzes->text();
    const int c = cboFutar->currentIndex();
    rules_.courier = c >= 0 ? cboFutar->itemData(c).toInt() : -1;
    // For a missing code or courier the rules name the box to go to, and returning here keeps the
    // typed notes. In the other case the rules have already rebuilt the list and chosen the page.
    switch (rules_.save_exception()) {
    case kivetelek_rules::focus::code_list: cboKod->setFocus(); return;
    case kivetelek_rules::focus::courier_list: cboFutar->setFocus(); return;
    default: break;
    }
    txtMegjegyzes->clear();
    show_page();
}

void kivetelek_form::kod_mentes()
{
    if (rules_.save_code(txtUjKod->text(), txtUjLeiras->text())) {
        txtUjKod->clear();
        txtUjLeiras->clear();
        // save_code has put the new code into rules_.code, so refilling the box both adds it and
        // selects it. After a refusal the two boxes keep their text for correction.
        fill_codes(rules_.code);
    }
    txtMegjegyzes->setFocus();
}

void kivetelek_form::szerkesztes()
{
    if (rules_.edit(current_exception()))
        show_page();
}

bool kivetelek_form::eventFilter(QObject *watched, QEvent *event)
{
    // The time's text is selected on focus, ready to be typed over.
    if (watched == txtIdopont && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtIdopont, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

// OK, Esc and the window's close button end a dialog through this method, so the clean-up sits
// here. The grid must let go of the list cursor before rules_.close removes it, and closed_ keeps
// the destructor from closing a second time.
void kivetelek_form::done(int r)
{
    if (!closed_) {
        grdKivetelek->detach();
        rules_.close();
        closed_ = true;
    }
    QDialog::done(r);
}

void kivetelek(services::catables &ca, QWidget *parent, const Value &pickup_id)
{
    // The form lives on the stack: exec returns after done has closed the cursors, and a refused
    // argument ends without any window.
    kivetelek_form form(ca, parent);
    if (!form.open(pickup_id))
        return;
    form.exec();
}

} // namespace waybills
