/*
 * Shows the couriers in an editable grid and adds new ones through "Új", while the rules object
 * holds the cursor and does the storing. The constructor builds the widgets, opens the rules and
 * then attaches the grid to the cursor they expose. The grid must be detached before that cursor
 * is reloaded or closed, so adding a courier and both ways of closing follow that order. done()
 * and the destructor share closed_, which keeps the teardown from running twice.
 */
#include "depot/futarok.h"

#include "services/catables.h"
#include "ui/combo_boxes.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace depot {

namespace {

// Cancel and an empty answer both come back as text that uj() takes for "add nothing", so the
// caller needs no separate cancel flag.
QString ask_courier_name(QWidget *parent)
{
    QInputDialog d(parent);
    d.setWindowTitle(QStringLiteral("Pakro"));
    d.setLabelText(QStringLiteral("Futár neve: "));
    d.setTextValue(QString());
    if (auto *e = d.findChild<QLineEdit *>())
        ui::limit_to_column(e, "courier", "name");
    d.setOkButtonText(QStringLiteral("OK"));
    d.setCancelButtonText(QStringLiteral("Mégse"));
    return d.exec() == QDialog::Accepted ? d.textValue() : QString();
}

} // namespace

futarok::futarok(services::catables &ca, QWidget *parent) : ui::alap(parent), rules_(ca)
{
    setObjectName(QStringLiteral("futarok"));
    setWindowTitle(QStringLiteral("Futárok szerkesztése (SQL)"));
    setSizeGripEnabled(true);
    // uj() asks through this member, so a caller can replace the input box with another source of
    // the name.
    ask_name = [this] { return ask_courier_name(this); };

    QWidget *box = container();
    grdFutarok = new ui::list_grid(QStringLiteral("futarok"), box);
    grdFutarok->setObjectName(QStringLiteral("grdFutarok"));
    ui::list_grid_features features;
    features.export_xlsx = false;
    features.templates = false;
    grdFutarok->set_features(features);
    grdFutarok->view()->verticalHeader()->hide();
    grdFutarok->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    cmdUj = new QPushButton(QStringLiteral("Új"), box);
    cmdUj->setObjectName(QStringLiteral("cmdUj"));
    // In a QDialog an auto-default button is pressed by Enter, which here would start a new
    // courier while the user works in the grid.
    cmdUj->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUj);
    buttons->addStretch(1);
    container_layout()->addWidget(grdFutarok, 1);
    container_layout()->addLayout(buttons);
    connect(cmdUj, &QPushButton::clicked, this, [this] { uj(); });

    // attach_grid() reads the cursor that open() creates, so this order is fixed.
    rules_.open();
    attach_grid();
    resize(640, 420);
    setMinimumSize(sizeHint());
    grdFutarok->view()->setFocus();
}

// Covers a dialog destroyed without having been closed through done(). Unlike done(), it does not
// first commit an open cell editor.
futarok::~futarok()
{
    if (!closed_) {
        closed_ = true;
        grdFutarok->detach();
        rules_.close();
    }
}

void futarok::attach_grid()
{
    core::Cursor *c = rules_.couriers();
    if (!c) {
        grdFutarok->detach();
        return;
    }
    grdFutarok->attach(*c, {{QStringLiteral("name"), QStringLiteral("Név"), true},
                            {QStringLiteral("depot_group"), QStringLiteral("Depó"), true},
                            {QStringLiteral("daily_cost"), QStringLiteral("Napidíj"), true},
                            {QStringLiteral("subcontractor_id"), QStringLiteral("Alvállalkozó"), true},
                            {QStringLiteral("active"), QStringLiteral("Aktív"), true}});
    // The 3 is the zero-based position of subcontractor_id in the list above (name 0, depot_group
    // 1, daily_cost 2). Inserting or moving a column before it means changing this number too.
    grdFutarok->view()->setItemDelegateForColumn(
        3, ui::combo_column_delegate::of<ui::cbsubcontractorclass>(rules_.session(), nullptr, {}, grdFutarok));
}

void futarok::uj()
{
    const QString name = ask_name ? ask_name() : QString();
    if (name.trimmed().isEmpty())
        return;
    // The grid follows the rows again once the list is reloaded: meanwhile it
    // would move the cursor off the new row.
    grdFutarok->detach();
    const std::optional<int> added = rules_.add(name);
    attach_grid();
    // None means nothing was stored, and -1 means the courier was stored but is not in the list.
    // Neither gives a row to select.
    if (!added || *added < 0)
        return;
    grdFutarok->select_recno(*added);
    const QModelIndex current = grdFutarok->view()->currentIndex();
    // add() sets just the name and the active flag, so the current cell goes to the depot group of
    // the new row, ready to be filled in.
    const int depot = grdFutarok->model()->column_of(QStringLiteral("depot_group"));
    if (current.isValid() && depot >= 0) {
        const QModelIndex cell = grdFutarok->model()->index(current.row(), depot);
        grdFutarok->view()->setCurrentIndex(cell);
        grdFutarok->view()->scrollTo(cell);
    }
    grdFutarok->view()->setFocus();
}

// Accepting and rejecting a QDialog both arrive here, so the pending edit is kept whichever way
// the window is closed.
void futarok::done(int r)
{
    if (!closed_) {
        closed_ = true;
        // Moving the current cell commits an open editor into the row; the close writes it.
        grdFutarok->view()->setCurrentIndex(QModelIndex());
        grdFutarok->detach();
        rules_.close();
    }
    ui::alap::done(r);
}

} // namespace depot
