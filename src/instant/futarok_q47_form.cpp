/*
 * Builds the courier editor and the courier chooser and moves data between their widgets and the
 * rules objects, which own the cursors and decide what is stored. In the editor, a row picked in
 * the grid selects a courier, show_fields() fills the fields, and collect() gathers them again for
 * saving. The flag filling_ marks changes made by the code, so that the handlers of the postal
 * code, year, note and grid ignore them. Whenever the rules rebuild a cursor, the grid or model
 * showing it has to be attached again. The chooser lists couriers, narrows them by code, and
 * leaves the chosen key in its rules.
 */
#include "instant/futarok_q47_form.h"

#include "instant/form_helpers.h"
#include "ui/controls/column_box.h"
#include "ui/controls/mycontrols.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace instant {

using core::Value;

namespace {

constexpr int note_length = 250;
// A spin box cannot be blank, so an empty year shows this number while year_null_ remembers that
// nothing is stored.
constexpr int year_shown_empty = 2000;

// The length limit comes from the q47_courier column. A field that needs a tighter one, such as 3
// for the code, calls setMaxLength() after this, because the later call wins.
ui::mytextbox *column_field(const char *name, const char *column, QWidget *parent)
{
    auto *e = new ui::mytextbox(parent);
    e->setObjectName(QString::fromLatin1(name));
    ui::limit_to_column(e, "q47_courier", column);
    return e;
}

// Cancelling gives an empty string, the same as confirming an empty box; futarok_q47_rules::add()
// refuses both, so no separate cancel signal is needed.
QString ask_courier_name(QWidget *parent)
{
    QInputDialog d(parent);
    d.setWindowTitle(QStringLiteral("Pakro"));
    d.setLabelText(QStringLiteral("Futár neve: "));
    d.setTextValue(QString());
    if (auto *e = d.findChild<QLineEdit *>())
        ui::limit_to_column(e, "q47_courier", "name");
    d.setOkButtonText(QStringLiteral("OK"));
    d.setCancelButtonText(QStringLiteral("Mégse"));
    return d.exec() == QDialog::Accepted ? d.textValue() : QString();
}

} // namespace

// The hook runs before the base call so that the rows are already replaced when the list is laid
// out. With no hook set this is an ordinary combo box.
void opening_combo::showPopup()
{
    if (before_popup)
        before_popup();
    QComboBox::showPopup();
}

// Widgets are created first, then laid out, then connected, and the rules are opened last. That
// order matters at the end: the vehicle types, the settlements and the cursors behind both lists
// are there to read after rules_.open() has run.
futarok_q47_form::futarok_q47_form(services::catables &ca, QWidget *parent) : ui::alap(parent), rules_(ca)
{
    setObjectName(QStringLiteral("futarok"));
    setWindowTitle(QStringLiteral("Futárok szerkesztése") + QStringLiteral(" (SQL)"));
    ask_name = [this] { return ask_courier_name(this); };

    QWidget *box = container();
    grdFutarok = new ui::list_grid(QStringLiteral("futarok_q47"), box);
    grdFutarok->setObjectName(QStringLiteral("grdFutarok"));
    grdFutarok->set_features(plain_list());
    grdFutarok->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFutarok->view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    // The code and the plate take fewer characters than their columns.
    txtKod = column_field("txtKod", "number", box);
    txtKod->setMaxLength(3);
    txtNev = column_field("txtNev", "name", box);
    spnIrsz = new QSpinBox(box);
    spnIrsz->setObjectName(QStringLiteral("spnIrsz"));
    // The digits typed one by one pass through numbers below 1000 (and 0 lists every code).
    spnIrsz->setRange(0, 9999);
    lblIrszTipp = new QLabel(QStringLiteral("Ha 0-t írsz be irányítószámnak, akkor tudsz keresni a teljes listában"), box);
    lblIrszTipp->setObjectName(QStringLiteral("lblIrszTipp"));
    lblIrszTipp->setWordWrap(true);
    cboIrsz = new opening_combo(box);
    cboIrsz->setObjectName(QStringLiteral("cboIrsz"));
    auto *irsz_view = new QTableView(cboIrsz);
    irsz_view->horizontalHeader()->hide();
    irsz_view->verticalHeader()->hide();
    irsz_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    irsz_view->horizontalHeader()->setStretchLastSection(true);
    // The model sits between the drop-down and the postal cursor, so the rows can be swapped by
    // attaching another cursor without touching the combo box or its view.
    irsz_model_ = new ui::list_grid_model(this);
    cboIrsz->setModel(irsz_model_);
    cboIrsz->setView(irsz_view);
    cboIrsz->hide();
    txtHelyseg = column_field("txtHelyseg", "city", box);
    cboHelyseg = new QComboBox(box);
    cboHelyseg->setObjectName(QStringLiteral("cboHelyseg"));
    cboHelyseg->hide();
    // The combo box has no signal for losing the focus, so the form watches its events to learn
    // when the settlement list is left.
    cboHelyseg->installEventFilter(this);
    txtUtca = column_field("txtUtca", "street", box);
    txtReggel = column_field("txtReggel", "morning", box);
    txtTelefon = column_field("txtTelefon", "phone", box);
    txtMobil = column_field("txtMobil", "mobile", box);
    txtPrivat = column_field("txtPrivat", "private_phone", box);
    txtTipus = column_field("txtTipus", "model", box);
    spnEv = new QSpinBox(box);
    spnEv->setObjectName(QStringLiteral("spnEv"));
    spnEv->setRange(1990, 2020);
    spnEv->setValue(year_shown_empty);
    txtFrsz = column_field("txtFrsz", "license_number", box);
    txtFrsz->setMaxLength(7);
    chkAktiv = new QCheckBox(QStringLiteral("Aktív"), box);
    chkAktiv->setObjectName(QStringLiteral("chkAktiv"));
    edtMegjegyzes = new QPlainTextEdit(box);
    edtMegjegyzes->setObjectName(QStringLiteral("edtMegjegyzes"));
    // Tab would otherwise be typed into the note and the tab order set below would stop here.
    edtMegjegyzes->setTabChangesFocus(true);
    cboJarmu = new QComboBox(box);
    cboJarmu->setObjectName(QStringLiteral("cboJarmu"));
    cmdUj = button(QStringLiteral("&ÚJ"), "cmdUj", box);
    cmdMentes = button(QStringLiteral("Menté&s"), "cmdMentes", box);

    auto *fields = new QGridLayout;
    int row = 0;
    // Puts a caption and its field on the current row and moves to the next. Rows without a
    // caption, or with two widgets in one cell, are placed by hand and must advance row
    // themselves.
    auto add = [&](const char *caption, QWidget *field) {
        fields->addWidget(buddy_label(QString::fromUtf8(caption), field, box), row, 0);
        fields->addWidget(field, row, 1);
        ++row;
    };
    add("Kód:", txtKod);
    add("Név:", txtNev);
    add("Irányítószám:", spnIrsz);
    fields->addWidget(lblIrszTipp, row++, 1);
    fields->addWidget(cboIrsz, row++, 1);
    fields->addWidget(buddy_label(QStringLiteral("Helység:"), txtHelyseg, box), row, 0);
    // The text box and the settlement list share one cell; one is hidden while the other is shown,
    // so the row counter moves on after the second.
    fields->addWidget(txtHelyseg, row, 1);
    fields->addWidget(cboHelyseg, row++, 1);
    add("Utca, házszám:", txtUtca);
    add("Reggel kezd:", txtReggel);
    add("Telefonszám:", txtTelefon);
    add("Mobiltelefon:", txtMobil);
    add("Privát telefon:", txtPrivat);
    add("Gépjármű típus:", txtTipus);
    add("Gyártási év:", spnEv);
    add("Frsz:", txtFrsz);
    fields->addWidget(cboJarmu, row++, 1);
    fields->addWidget(chkAktiv, row++, 1);
    add("Megjegyzés:", edtMegjegyzes);
    fields->setColumnStretch(1, 1);
    // After the last add() row is one past the note, so row - 1 gives the spare height to the
    // note.
    fields->setRowStretch(row - 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUj);
    buttons->addWidget(cmdMentes);
    buttons->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(fields, 1);
    right->addLayout(buttons);

    auto *main = new QHBoxLayout;
    main->addWidget(grdFutarok, 1);
    main->addLayout(right, 1);
    container_layout()->insertLayout(0, main, 1);

    // Pairs of neighbours are linked in turn, so a new field has to be put in this array at its
    // place on the form. The close button at the end belongs to the base form.
    QWidget *order[] = {grdFutarok->view(), txtKod, txtNev, spnIrsz, cboIrsz, txtHelyseg, cboHelyseg, txtUtca, txtReggel,
                        txtTelefon, txtMobil, txtPrivat, txtTipus, spnEv, txtFrsz, cboJarmu, chkAktiv, edtMegjegyzes,
                        cmdUj, cmdMentes, cmdBezaras()};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The record number refers to the grid's query result, not to the courier cursor, so the
    // courier_id is read from the grid and looked up there. Row changes raised while show_grid()
    // is attaching are ignored, as is a negative record number, which stands for no row.
    connect(grdFutarok, &ui::list_grid::current_row_changed, this, [this](int recno) {
        core::Cursor *g = rules_.grid();
        if (filling_ || !g || recno < 0)
            return;
        if (rules_.select(g->value(recno, g->column_index(QStringLiteral("courier_id")))))
            show_fields();
    });
    // The spin box reports each digit as it is typed: entering 8200 runs the lookup for 8, 82, 820
    // and 8200. Codes set by show_fields() or postal_row_chosen() are skipped.
    connect(spnIrsz, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            postal_code_changed(v);
    });
    // Once the user moves the year it counts as entered, and collect() stores it instead of an
    // empty value.
    connect(spnEv, &QSpinBox::valueChanged, this, [this] {
        if (!filling_)
            year_null_ = false;
    });
    // QPlainTextEdit has no maximum length, so longer text is cut here: a paste that brings the
    // note to 260 characters keeps the first 250. Replacing the text raises this signal again,
    // hence filling_ around it. Any edit clears note_null_, so a note typed and then erased is
    // saved as empty text, not as null.
    connect(edtMegjegyzes, &QPlainTextEdit::textChanged, this, [this] {
        if (filling_)
            return;
        note_null_ = false;
        const QString t = edtMegjegyzes->toPlainText();
        if (t.size() > note_length) {
            filling_ = true;
            edtMegjegyzes->setPlainText(t.left(note_length));
            edtMegjegyzes->moveCursor(QTextCursor::End);
            filling_ = false;
        }
    });
    // With 0 in the postal code box the rules rebuild the list with all codes, which replaces the
    // cursor, so the model is attached again before the popup appears.
    cboIrsz->before_popup = [this] {
        rules_.postal_list_opening(spnIrsz->value());
        show_postal_list();
    };
    // activated comes from a choice by the user and not from setCurrentIndex(), so preselecting a
    // row in postal_code_changed() does not count as choosing it.
    connect(cboIrsz, &QComboBox::activated, this, &futarok_q47_form::postal_row_chosen);
    connect(cmdUj, &QPushButton::clicked, this, &futarok_q47_form::uj);
    connect(cmdMentes, &QPushButton::clicked, this, &futarok_q47_form::mentes);

    rules_.open();
    filling_ = true;
    // The key is stored as qlonglong because show_fields() searches for it and collect() reads it
    // back in that type.
    for (const auto &t : rules_.vehicle_types())
        cboJarmu->addItem(t.description, QVariant::fromValue<qlonglong>(t.id.to_int()));
    cboJarmu->setCurrentIndex(-1);
    cboHelyseg->addItems(rules_.settlements());
    filling_ = false;
    show_postal_list();
    show_grid(rules_.selected());
    grdFutarok->view()->setFocus();
}

futarok_q47_form::~futarok_q47_form() = default;

// Has to follow anything that runs the grid query again, with the key of the courier to stand on.
// Row signals are held back meanwhile, so the fields are filled by the explicit call at the end,
// from whatever courier the rules have selected.
void futarok_q47_form::show_grid(const Value &select)
{
    filling_ = true;
    if (core::Cursor *g = rules_.grid()) {
        grdFutarok->attach(*g, {{QStringLiteral("number"), QStringLiteral("Kód")},
                                {QStringLiteral("name"), QStringLiteral("Név")},
                                {QStringLiteral("jarmu"), QStringLiteral("Jármű")}});
        // The search is by courier_id, which works because build_grid() leaves the cursor in that
        // order. A null or unknown key leaves the grid's row as attach() set it.
        if (!select.is_null() && g->seek(select))
            grdFutarok->follow_cursor();
    } else {
        grdFutarok->detach();
    }
    filling_ = false;
    show_fields();
}

void futarok_q47_form::show_fields()
{
    const courier_fields f = rules_.fields();
    filling_ = true;
    txtKod->set_value(f.number);
    txtNev->set_value(f.name);
    spnIrsz->setValue(static_cast<int>(f.postal_code.to_int(0)));
    txtHelyseg->set_value(f.city);
    txtUtca->set_value(f.street);
    txtReggel->set_value(f.morning);
    txtTelefon->set_value(f.phone);
    txtMobil->set_value(f.mobile);
    txtPrivat->set_value(f.private_phone);
    txtTipus->set_value(f.model);
    year_null_ = f.manufacturing_year.is_null();
    spnEv->setValue(year_null_ ? year_shown_empty : static_cast<int>(f.manufacturing_year.to_int()));
    txtFrsz->set_value(f.license_number);
    chkAktiv->setChecked(!f.active.is_null() && f.active.to_bool());
    note_null_ = f.note.is_null();
    edtMegjegyzes->setPlainText(f.note.to_text());
    // A type missing from the list also gives index -1. collect() then leaves the type unset, and
    // save() does not touch the stored one.
    cboJarmu->setCurrentIndex(f.transportation_type_id ? cboJarmu->findData(QVariant::fromValue<qlonglong>(f.transportation_type_id->to_int())) : -1);
    filling_ = false;
}

// The reverse of show_fields(): postal code 0 becomes null again, and an untouched empty year or
// note stays null. The vehicle type is set only when a row is chosen, which tells save() whether
// to write it.
courier_fields futarok_q47_form::collect() const
{
    courier_fields f;
    f.number = txtKod->value();
    f.name = txtNev->value();
    f.postal_code = spnIrsz->value() == 0 ? Value() : Value(spnIrsz->value());
    f.city = txtHelyseg->value();
    f.street = txtUtca->value();
    f.morning = txtReggel->value();
    f.phone = txtTelefon->value();
    f.mobile = txtMobil->value();
    f.private_phone = txtPrivat->value();
    f.model = txtTipus->value();
    f.manufacturing_year = year_null_ ? Value() : Value(spnEv->value());
    f.license_number = txtFrsz->value();
    f.active = Value(chkAktiv->isChecked());
    f.note = note_null_ ? Value() : Value(edtMegjegyzes->toPlainText());
    if (cboJarmu->currentIndex() >= 0)
        f.transportation_type_id = Value(cboJarmu->currentData().toLongLong());
    return f;
}

// Call it after each rebuild of the postal list, since the rules close the old cursor and create
// another. The headings are empty because the view hides its header.
void futarok_q47_form::show_postal_list()
{
    if (core::Cursor *c = rules_.postal_list())
        irsz_model_->attach(*c, {{QStringLiteral("varos"), QString()}, {QStringLiteral("irsz"), QString()}});
    else
        irsz_model_->detach();
}

// The rules decide what the code means and this applies it. The model is attached again before any
// list opens, because the lookup may have replaced its cursor. At most one follow-up is taken:
// choose a settlement, choose a postal row, or go on to the street.
void futarok_q47_form::postal_code_changed(int value)
{
    lblIrszTipp->hide();
    cboIrsz->hide();
    const postal_lookup r = rules_.postal_code_changed(value);
    show_postal_list();
    if (r.city)
        txtHelyseg->setText(*r.city);
    if (r.offer_settlements) {
        cboHelyseg->clear();
        cboHelyseg->addItems(rules_.settlements());
        // The first name is preselected, so leaving the list without a choice still gives one.
        cboHelyseg->setCurrentIndex(0);
        txtHelyseg->hide();
        cboHelyseg->show();
        cboHelyseg->setFocus();
        cboHelyseg->showPopup();
    } else if (r.open_postal_list) {
        cboIrsz->show();
        cboIrsz->setCurrentIndex(irsz_model_->rowCount() > 0 ? 0 : -1);
        cboIrsz->setFocus();
        cboIrsz->showPopup();
    } else if (r.focus_street) {
        txtUtca->setFocus();
    }
}

// The combo row is turned into a record number before the cursor is read.
void futarok_q47_form::postal_row_chosen(int index)
{
    core::Cursor *c = rules_.postal_list();
    if (!c || index < 0 || index >= irsz_model_->rowCount())
        return;
    const int recno = irsz_model_->recno(index);
    // Without the flag, setting the code would start a new lookup, which could replace both the
    // city just chosen and the list it came from.
    filling_ = true;
    txtHelyseg->setText(c->value(recno, c->column_index(QStringLiteral("varos"))).to_text());
    spnIrsz->setValue(static_cast<int>(c->value(recno, c->column_index(QStringLiteral("irsz"))).to_int(0)));
    filling_ = false;
}

// Copies the chosen settlement into the text box and swaps the two widgets back. The visibility
// test makes repeated calls harmless: if two were queued, the second finds the list hidden and
// does not pull the focus to the street again.
void futarok_q47_form::settlement_list_left()
{
    if (!cboHelyseg->isVisible())
        return;
    cboHelyseg->hide();
    txtHelyseg->setText(cboHelyseg->currentText());
    txtHelyseg->show();
    txtUtca->setFocus();
}

// Opening the list's own popup also takes its focus, with PopupFocusReason, and must not count as
// leaving. The call is queued because hiding the widget and moving the focus would otherwise
// happen in the middle of Qt's own focus change.
bool futarok_q47_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cboHelyseg && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        QMetaObject::invokeMethod(this, &futarok_q47_form::settlement_list_left, Qt::QueuedConnection);
    return ui::alap::eventFilter(watched, event);
}

// ask_name can be replaced to supply a name without the input box. When add() refuses, for example
// for an empty name, the grid and the fields stay as they are.
void futarok_q47_form::uj()
{
    const QString name = ask_name ? ask_name() : QString();
    if (rules_.add(name))
        show_grid(rules_.selected());
}

void futarok_q47_form::mentes()
{
    if (!rules_.save(collect()))
        return;  // the fields keep what was typed
    // Saving rebuilt the grid's cursor, so it is attached again; the fields are then reloaded and
    // show what was kept, such as a shortened street.
    show_grid(rules_.selected());
    grdFutarok->view()->setFocus();
}

void futarok_q47_form::done(int r)
{
    // The model reads the postal cursor that close() is about to close, so it lets go first.
    irsz_model_->detach();
    rules_.close();
    ui::alap::done(r);
}

// Opens with the full list of couriers and the focus in the code box, so a code can be typed at
// once.
futarok_q47_v_form::futarok_q47_v_form(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("futarok_q47_v"));
    setWindowTitle(QStringLiteral("Futár választás"));
    setModal(true);
    setSizeGripEnabled(true);

    txtFutarkod = capitals_box("txtFutarkod", 50, this);
    ui::limit_to_column(txtFutarkod, "q47_courier", "number");
    lstFutarok = new ui::list_grid(QStringLiteral("futarok_q47_v"), this);
    lstFutarok->setObjectName(QStringLiteral("lstFutarok"));
    lstFutarok->set_features(plain_list());
    lstFutarok->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFutarok->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    cmdRendben = button(QStringLiteral("&Rendben"), "cmdRendben", this);
    cmdMegse = button(QStringLiteral("&Mégse"), "cmdMegse", this);

    auto *top = new QHBoxLayout;
    top->addWidget(buddy_label(QStringLiteral("Futárkód:"), txtFutarkod, this));
    top->addWidget(txtFutarkod, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdRendben);
    buttons->addWidget(cmdMegse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lstFutarok, 1);
    layout->addLayout(buttons);

    setTabOrder(txtFutarkod, lstFutarok->view());
    setTabOrder(lstFutarok->view(), cmdRendben);
    setTabOrder(cmdRendben, cmdMegse);

    // A blank code runs no search and leaves the list alone. After a search that finds nothing the
    // list is empty and the focus stays in the box for another try; otherwise it moves to the
    // rows.
    connect(txtFutarkod, &QLineEdit::returnPressed, this, [this] {
        if (rules_.search(txtFutarkod->text()) == futarok_q47_v_rules::search_result::not_run)
            return;
        show_list();
        if (rules_.count() > 0)
            lstFutarok->view()->setFocus();
    });
    connect(lstFutarok, &ui::list_grid::row_activated, this, [this](int) { rendben(); });
    connect(cmdRendben, &QPushButton::clicked, this, &futarok_q47_v_form::rendben);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);

    rules_.open();
    show_list();
    txtFutarkod->setFocus();
}

futarok_q47_v_form::~futarok_q47_v_form() = default;

// A search closes the cursor and opens another, so this must run after it.
void futarok_q47_v_form::show_list()
{
    if (core::Cursor *c = rules_.list())
        lstFutarok->attach(*c, {{QStringLiteral("number"), QString()}, {QStringLiteral("name"), QStringLiteral("Név")}});
    else
        lstFutarok->detach();
}

// With no current row the choice is null, which the rules turn into 0, and the dialog still closes
// as accepted. The key has to be read before accept(), because done() closes the cursor.
void futarok_q47_v_form::rendben()
{
    core::Cursor *c = rules_.list();
    const int recno = lstFutarok->current_recno();
    rules_.choose(c && recno >= 0 ? c->value(recno, c->column_index(QStringLiteral("courier_id"))) : Value());
    accept();
}

// A line edit passes Enter on to its dialog after returnPressed, and QDialog would then press a
// default button. Swallowing it keeps Enter in the code box a search; other keys, such as Esc,
// work as usual.
void futarok_q47_v_form::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void futarok_q47_v_form::done(int r)
{
    // The chosen key is a plain number held by the rules, so it can still be read after the cursor
    // is closed.
    rules_.close();
    QDialog::done(r);
}

} // namespace instant
