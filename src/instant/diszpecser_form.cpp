/*
 * Builds the dispatcher's window and ties it to the rules object that holds the state. The filter
 * boxes are copied into the rules before a reload, while the courier number is passed on at each
 * change. The rules answer through hooks: one tells the window to let go of cursors about to be
 * closed, another to show the lists again. A new row in the order grid moves the order cursor and
 * loads that order's stops into the second grid.
 */
#include "instant/diszpecser_form.h"

#include "core/cursor.h"
#include "customers/ugyfel_v.h"
#include "instant/atadas_berogzitese.h"
#include "instant/diszpecser.h"
#include "instant/futarok_q47_v.h"
#include "instant/megrendelesek_q47.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"
#include "ui/toolbar.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace instant {

// The widgets come first, then the rules' hooks and the signals, and the first load last, because
// that load already calls the hooks and fills both grids.
diszpecser_form::diszpecser_form(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("diszpecser"));
    setWindowTitle(QStringLiteral("Diszpécser"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);

    auto *filters = new QGroupBox(QStringLiteral("  Szűrők  "), this);
    fromdate = new QDateEdit(filters);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    fromdate->setCalendarPopup(true);
    fromdate->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    fromdate->setToolTip(QStringLiteral("Felvétel dátuma"));
    txtIdo = new QLineEdit(filters);
    txtIdo->setObjectName(QStringLiteral("txtIdo"));
    txtIdo->setInputMask(QStringLiteral("99:99"));
    txtFutarkod = new QLineEdit(filters);
    txtFutarkod->setObjectName(QStringLiteral("txtFutarkod"));
    ui::limit_to_column(txtFutarkod, "q47_courier", "number");
    txtFutarkod->setToolTip(QStringLiteral("F5-öt nyomva lehet keresni"));
    spnUgyfelkod = new QSpinBox(filters);
    spnUgyfelkod->setObjectName(QStringLiteral("spnUgyfelkod"));
    // -1 has to fit: partner_f5 stores it when the chooser is cancelled, and show_lists then
    // copies it into this box. A minimum of 0 would leave box and rules with different values.
    spnUgyfelkod->setRange(-1, 2147483647);
    spnUgyfelkod->setToolTip(QStringLiteral("F5-öt nyomva lehet keresni"));
    spnFuvarszam = new QSpinBox(filters);
    spnFuvarszam->setObjectName(QStringLiteral("spnFuvarszam"));
    spnFuvarszam->setRange(0, 2147483647);
    txtKontakt = new QLineEdit(filters);
    txtKontakt->setObjectName(QStringLiteral("txtKontakt"));
    // Part of a contact's name, matched against the customer's contacts.
    ui::limit_to_column(txtKontakt, "customer_contact", "contact_name");
    // The three buttons share one parent, so Qt keeps them exclusive; read_filters tests two of
    // them and takes the third as the remaining case.
    optOsszes = new QRadioButton(QStringLiteral("Összes"), filters);
    optKiadatlanok = new QRadioButton(QStringLiteral("Kiadatlanok"), filters);
    optArajanlatok = new QRadioButton(QStringLiteral("Árajánlatok"), filters);
    optOsszes->setChecked(true);
    cmdFrissites = new QPushButton(QStringLiteral("F&rissítés"), filters);
    cmdFrissites->setObjectName(QStringLiteral("cmdFrissites"));
    auto *fl = new QGridLayout(filters);
    auto *date_label = new QLabel(QStringLiteral("Dátum:"), filters);
    date_label->setToolTip(QStringLiteral("Felvétel dátuma"));
    fl->addWidget(date_label, 0, 0);
    fl->addWidget(fromdate, 0, 1);
    fl->addWidget(txtIdo, 0, 2);
    fl->addWidget(new QLabel(QStringLiteral("Futár kód:"), filters), 0, 3);
    fl->addWidget(txtFutarkod, 0, 4);
    fl->addWidget(new QLabel(QStringLiteral("Partner kód:"), filters), 0, 5);
    fl->addWidget(spnUgyfelkod, 0, 6);
    fl->addWidget(new QLabel(QStringLiteral("Fuv.szám:"), filters), 1, 0);
    fl->addWidget(spnFuvarszam, 1, 1);
    fl->addWidget(new QLabel(QStringLiteral("Kontakt:"), filters), 1, 3);
    fl->addWidget(txtKontakt, 1, 4);
    auto *options = new QHBoxLayout;
    options->addWidget(optOsszes);
    options->addWidget(optKiadatlanok);
    options->addWidget(optArajanlatok);
    fl->addLayout(options, 1, 5, 1, 2);
    fl->addWidget(cmdFrissites, 0, 7, 2, 1);
    fl->setColumnStretch(8, 1);

    g = new ui::list_grid(QStringLiteral("diszpecser_g"), this);
    g->setObjectName(QStringLiteral("g"));
    d = new ui::list_grid(QStringLiteral("diszpecser_d"), this);
    d->setObjectName(QStringLiteral("d"));
    cmdTerkep = new QPushButton(QStringLiteral("Teljes térké&p"), this);
    cmdTerkep->setObjectName(QStringLiteral("cmdTerkep"));
    cmdSzetbontas = new QPushButton(QStringLiteral("&Szétbontás"), this);
    cmdSzetbontas->setObjectName(QStringLiteral("cmdSzetbontas"));
    cmdUjFuvar = new QPushButton(QStringLiteral("Új f&uvar"), this);
    cmdUjFuvar->setObjectName(QStringLiteral("cmdUjFuvar"));
    // In a dialog push buttons are auto-default, so Enter in a filter box would click one of them.
    for (QPushButton *b : {cmdFrissites, cmdTerkep, cmdSzetbontas, cmdUjFuvar})
        b->setAutoDefault(false);
    // The map picture belongs to no layout. It floats over the grids, so it is sized, centred and
    // raised by hand when shown.
    Myimage2 = new QLabel(this);
    Myimage2->setObjectName(QStringLiteral("Myimage2"));
    Myimage2->hide();
    Myimage2->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdTerkep);
    buttons->addStretch(1);
    buttons->addWidget(cmdSzetbontas);
    buttons->addWidget(cmdUjFuvar);
    auto *main = new QVBoxLayout(this);
    main->addWidget(filters);
    main->addWidget(g, 3);
    main->addWidget(d, 2);
    main->addLayout(buttons);

    // The grids must be detached when this call returns, since the rules close the cursors right
    // after it.
    rules_.releasing = [this](bool orders_too) { release(orders_too); };
    rules_.changed = [this] { show_lists(); };
    // The forms open over the dispatcher: hiding a dialog that runs its own
    // modal loop would end that loop.
    rules_.order_form = [this, &ca](std::optional<int> key, bool split) {
        return megrendelesek_q47(ca, this, key, split, &rules_.stored_by_order_form);
    };
    rules_.handover_form = [this, &ca] { atadas_berogzitese(ca, this); };
    rules_.choose_courier = [this, &ca] { return futarok_q47_v(ca, this); };
    rules_.choose_customer = [this, &ca] { return customers::ugyfel_v(ca, this, std::nullopt, {}, true, true, true); };

    // read_filters leaves this box out. The courier id that reload filters by comes from this
    // lookup or from the F5 chooser.
    connect(txtFutarkod, &QLineEdit::textChanged, this, [this](const QString &t) { rules_.courier_changed(t); });
    connect(cmdFrissites, &QPushButton::clicked, this, &diszpecser_form::frissites);
    connect(cmdSzetbontas, &QPushButton::clicked, this, [this] { rules_.split_current(); });
    connect(cmdUjFuvar, &QPushButton::clicked, this, [this] {
        // Storing an order ends in a reload, which then runs with the filters as the boxes show
        // them now.
        read_filters();
        rules_.new_order();
    });
    connect(cmdTerkep, &QPushButton::clicked, this, [this] {
        const QString file = rules_.teljes_terkep();
        // Empty means that the picture was on show and is now to go, or that there is none to
        // show.
        if (file.isEmpty()) {
            Myimage2->hide();
            return;
        }
        Myimage2->setPixmap(QPixmap(file));
        Myimage2->adjustSize();
        // Centred in the dialog: with a width of 1000 and a picture 600 wide, x is (1000 - 600) /
        // 2 = 200.
        Myimage2->move((width() - Myimage2->width()) / 2, (height() - Myimage2->height()) / 2);
        Myimage2->show();
        Myimage2->raise();
    });
    connect(g, &ui::list_grid::current_row_changed, this, [this](int recno) {
        core::Cursor *c = rules_.orders();
        if (!c || recno < 0)
            return;
        // The actions work on the cursor's row and not on the grid's selection, so the cursor has
        // to follow.
        if (c->recno() != recno)
            c->go_to(recno);
        // show_lists selects a row itself. Should that selection come back here, the stops of the
        // order are already loaded and the round trip ends.
        if (rules_.stops_for() == rules_.current_order())
            return;
        // load_stops does not call the changed hook, so the new stops have to be shown from here.
        rules_.load_stops();
        show_lists();
    });
    connect(g, &ui::list_grid::row_activated, this, [this](int) { rules_.open_current(); });
    connect(d, &ui::list_grid::current_row_changed, this, [this](int recno) {
        if (core::Cursor *s = rules_.stops(); s && recno >= 0)
            s->go_to(recno);
    });
    connect(d, &ui::list_grid::row_activated, this, [this](int recno) {
        // handover_current checks the stop cursor's current row, so the activated row is made
        // current first.
        if (core::Cursor *s = rules_.stops(); s && recno >= 0)
            s->go_to(recno);
        rules_.handover_current();
    });
    // The key presses arrive at the inner table view, so the filter is installed there and not on
    // the list_grid around it.
    g->view()->installEventFilter(this);
    txtFutarkod->installEventFilter(this);
    spnUgyfelkod->installEventFilter(this);

    // Needs the hooks set above: the load calls changed, which attaches the grids.
    rules_.open();
    // open() sets the day to the current date. The box takes it over so that the next read_filters
    // hands the same day back.
    fromdate->setDate(rules_.day);
}

// Clears the two hooks that reach the grids, so that nothing the rules still do can call into a
// window being taken down.
diszpecser_form::~diszpecser_form()
{
    rules_.changed = nullptr;
    rules_.releasing = nullptr;
}

// The stop grid is detached in both cases, because reloading the orders replaces the stops as
// well.
void diszpecser_form::release(bool orders_too)
{
    d->detach();
    if (orders_too)
        g->detach();
}

// Copies the boxes as they stand and loads nothing. The courier is missing here on purpose of the
// flow: courier_changed has already stored its text and id.
void diszpecser_form::read_filters()
{
    rules_.day = fromdate->date();
    rules_.time_text = txtIdo->text();
    rules_.customer_id = spnUgyfelkod->value();
    rules_.order_number = spnFuvarszam->value();
    rules_.contact_text = txtKontakt->text();
    rules_.option = optKiadatlanok->isChecked()   ? diszpecser_rules::selection::kiadatlanok
                    : optArajanlatok->isChecked() ? diszpecser_rules::selection::arajanlatok
                                                  : diszpecser_rules::selection::osszes;
}

void diszpecser_form::frissites()
{
    read_filters();
    rules_.reload();
}

// Brings the window in line with the rules after any change, and may be called repeatedly. A
// missing cursor detaches its grid; a cursor that the grid does not show yet is attached.
void diszpecser_form::show_lists()
{
    if (closing_)
        return;
    if (txtFutarkod->text() != rules_.courier_text) {
        // Without the blocker setText would run courier_changed, which looks the courier up again
        // by number and overwrites the id just chosen with F5.
        const QSignalBlocker block(txtFutarkod);
        txtFutarkod->setText(rules_.courier_text);
    }
    if (spnUgyfelkod->value() != rules_.customer_id)
        spnUgyfelkod->setValue(rules_.customer_id);
    core::Cursor *c = rules_.orders();
    if (!c) {
        g->detach();
    } else {
        // A reload detaches the grid first, so columns and cell style are set up again for the new
        // cursor. While the cursor stays the same, this is skipped and the selection alone is
        // renewed.
        if (g->model()->cursor() != c) {
            std::vector<ui::grid_column> columns;
            for (int i = 0; i < 10; ++i)
                columns.push_back({QString::fromLatin1(diszpecser_rules::column_fields[i]),
                                   QString::fromUtf8(diszpecser_rules::column_headers[i])});
            g->attach(*c, std::move(columns));
            g->model()->set_cell_style([this](const core::Cursor &cur, int recno, int column) {
                const auto look = rules_.cell_style(cur, recno, column);
                return ui::list_grid_model::cell_style{QColor(), look.background, look.strike_out};
            });
        }
        if (c->recno() >= 0 && !c->eof())
            g->select_recno(c->recno());
    }
    core::Cursor *s = rules_.stops();
    if (!s) {
        d->detach();
    } else if (d->model()->cursor() != s) {
        d->attach(*s, {{QStringLiteral("name"), QStringLiteral("Partner")},
                       {QStringLiteral("address"), QStringLiteral("Cím")},
                       {QStringLiteral("charge_code"), QStringLiteral("Költségkód")},
                       {QStringLiteral("note"), QStringLiteral("Megjegyzés")},
                       {QStringLiteral("receiver"), QStringLiteral("Átvevő")}});
    } else {
        // The cursor is the same but its rows may hold new values, for instance after the
        // hand-over form.
        d->model()->rebuild();
    }
}

// Handles a click on the map picture, F3 in the order grid and F5 in the two code boxes. True
// stops the event there; everything else goes on to QDialog.
bool diszpecser_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Myimage2 && event->type() == QEvent::MouseButtonPress) {
        Myimage2->hide();
        // The picture was hidden without teljes_terkep. With the flag still set, the next click on
        // the map button would merely clear it and show nothing.
        rules_.map_shown = false;
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (watched == g->view() && k->key() == Qt::Key_F3) {
            if (rules_.delete_current())
                g->view()->setFocus();
            // F3 is used up even when the deletion was declined or refused.
            return true;
        }
        if (watched == txtFutarkod && k->key() == Qt::Key_F5) {
            rules_.courier_f5();
            return true;
        }
        if (watched == spnUgyfelkod && k->key() == Qt::Key_F5) {
            rules_.partner_f5();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and closing the dialog all pass through here, so the cursors are closed at
// this one point. closing_ is set first: from then on show_lists does nothing, and a repeated call
// does not close the cursors again.
void diszpecser_form::done(int r)
{
    if (!closing_) {
        closing_ = true;
        rules_.close();
    }
    QDialog::done(r);
}

void diszpecser(services::catables &ca, QWidget *parent)
{
    if (!diszpecser_rules::may_open())
        return;
    // Declared before the form, so it stays in force through the whole modal run and ends after
    // the form is destroyed.
    const ui::toolbar_off toolbar;
    diszpecser_form form(ca, parent);
    form.exec();
}

} // namespace instant
