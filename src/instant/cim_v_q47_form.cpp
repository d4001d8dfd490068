/*
 * Shows the address book as three search boxes above an editable grid. Every change in a box runs
 * a new search through rules_, which reopens the cursor, and show_list then binds the grid to it.
 * Choosing and leaving both go through the rules' close, so pending corrections are written before
 * the window disappears. A refused write keeps the window open.
 */
#include "instant/cim_v_q47_form.h"

#include "instant/form_helpers.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace instant {

cim_v_q47_form::cim_v_q47_form(services::catables &ca, const core::Value &customer_id, QWidget *parent)
    : QDialog(parent), rules_(ca, customer_id)
{
    setObjectName(QStringLiteral("cim_v_q47"));
    setWindowTitle(QStringLiteral("Keresés"));
    setModal(true);
    setSizeGripEnabled(true);

    txtNev = new QLineEdit(this);
    txtNev->setObjectName(QStringLiteral("txtNev"));
    // The box takes no more text than the column it searches can hold.
    ui::limit_to_column(txtNev, "q47_address", "nev");
    txtCim = new QLineEdit(this);
    txtCim->setObjectName(QStringLiteral("txtCim"));
    ui::limit_to_column(txtCim, "q47_address", "cim");
    txtIrsz = digits_box("txtIrsz", 4, this);

    auto *frame = new QGroupBox(QStringLiteral("  Keresési feltételek  "), this);
    auto *boxes = new QHBoxLayout(frame);
    boxes->addWidget(buddy_label(QStringLiteral("&Név:"), txtNev, frame));
    boxes->addWidget(txtNev, 3);
    boxes->addWidget(buddy_label(QStringLiteral("&Cím:"), txtCim, frame));
    boxes->addWidget(txtCim, 4);
    boxes->addWidget(buddy_label(QStringLiteral("Ir.szám:"), txtIrsz, frame));
    boxes->addWidget(txtIrsz, 1);

    imgMunka = new QLabel(this);
    imgMunka->setObjectName(QStringLiteral("imgMunka"));
    imgMunka->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    imgMunka->hide();

    grdCimek = new ui::list_grid(QStringLiteral("cim_v_q47"), this);
    grdCimek->setObjectName(QStringLiteral("grdCimek"));
    ui::list_grid_features features = plain_list();
    features.search = true;
    grdCimek->set_features(features);
    // A double click chooses; typing or F2 corrects a cell.
    grdCimek->view()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                      QAbstractItemView::SelectedClicked);

    cmdKivalasztas = button(QStringLiteral("Ki&választás"), "cmdKivalasztas", this);
    cmdGeokodolas = button(QStringLiteral("G&eokódolás"), "cmdGeokodolas", this);
    cmdTorles = button(QStringLiteral("&Törlés"), "cmdTorles", this);

    auto *top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addWidget(imgMunka);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdGeokodolas);
    buttons->addWidget(cmdTorles);
    buttons->addStretch(1);
    buttons->addWidget(cmdKivalasztas);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdCimek, 1);
    layout->addLayout(buttons);

    setTabOrder(txtNev, txtCim);
    setTabOrder(txtCim, txtIrsz);
    setTabOrder(txtIrsz, grdCimek->view());
    setTabOrder(grdCimek->view(), cmdKivalasztas);
    setTabOrder(cmdKivalasztas, cmdGeokodolas);
    setTabOrder(cmdGeokodolas, cmdTorles);

    // There is no search button: each typed or deleted character starts a full search.
    for (QLineEdit *e : {txtNev, txtCim, txtIrsz})
        connect(e, &QLineEdit::textChanged, this, &cim_v_q47_form::search);
    // Activating a row does the same as the choose button; the row number is not needed because
    // the rules read the cursor's current row.
    connect(grdCimek, &ui::list_grid::row_activated, this, [this](int) { kivalasztas(); });
    connect(cmdKivalasztas, &QPushButton::clicked, this, &cim_v_q47_form::kivalasztas);
    connect(cmdGeokodolas, &QPushButton::clicked, this, &cim_v_q47_form::geokodolas);
    connect(cmdTorles, &QPushButton::clicked, this, &cim_v_q47_form::torles);

    // The first search runs with empty boxes, so the list opens without any condition, up to the
    // 200 entry limit.
    search();
    txtNev->setFocus();
}

cim_v_q47_form::~cim_v_q47_form() = default;

void cim_v_q47_form::search()
{
    imgMunka->show();
    // The search blocks the event loop, so without an immediate repaint the icon would be hidden
    // again before it was ever drawn.
    imgMunka->repaint();
    // False means that pending corrections were refused and the cursor was not reopened, so the
    // grid keeps its present list.
    if (rules_.search({txtNev->text(), txtCim->text(), txtIrsz->text()}))
        show_list();
    imgMunka->hide();
}

// A search closes the old cursor and opens a new one, so the grid has to be attached again each
// time, or detached when no cursor came back.
void cim_v_q47_form::show_list()
{
    core::Cursor *c = rules_.list();
    if (c)
        grdCimek->attach(*c, {{QStringLiteral("nev"), QStringLiteral("nev"), true},
                              {QStringLiteral("irsz"), QStringLiteral("irsz"), true},
                              {QStringLiteral("cim"), QStringLiteral("cim"), true},
                              {QStringLiteral("ltd"), QStringLiteral("ltd"), true},
                              {QStringLiteral("lng"), QStringLiteral("lng"), true}});
    else
        grdCimek->detach();
    cmdTorles->setEnabled(rules_.deletion_enabled());
}

// choose must come before close, because it reads the key from the cursor that close shuts. It
// also writes the pending corrections, so if the server refuses them the window stays open with
// nothing chosen.
void cim_v_q47_form::kivalasztas()
{
    if (!rules_.choose())
        return;
    rules_.close();
    accept();
}

// On success the focus goes to the grid, where the new coordinates stand as an unsaved correction;
// otherwise it stays where it was.
void cim_v_q47_form::geokodolas()
{
    if (rules_.geocode())
        grdCimek->view()->setFocus();
}

void cim_v_q47_form::torles()
{
    // The deletion may have moved the cursor to another row, so the grid's selection is brought
    // after it.
    if (rules_.delete_current())
        grdCimek->follow_cursor();
    // Set again after a failure or a declined question too, so the button always matches the list
    // as it is now.
    cmdTorles->setEnabled(rules_.deletion_enabled());
}

void cim_v_q47_form::reject()
{
    // A correction the server refuses keeps the window open with the stored values.
    if (!rules_.close())
        return;
    // Reached only after the rules have written the corrections and closed the cursor.
    QDialog::reject();
}

void cim_v_q47_form::keyPressEvent(QKeyEvent *e)
{
    // Enter in the grid has chosen; elsewhere it never reaches a button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // QDialog would press its default button on Enter. Marking the event as handled stops it
        // here, while the other keys, Esc among them, keep their usual QDialog behaviour.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace instant
