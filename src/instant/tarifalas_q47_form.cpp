/*
 * Shows the base tariff in an editable grid and leaves the data work to rules_. The constructor
 * opens the price cursor, then attaches the grid to it. Leaving the screen runs through done,
 * which closes the cursor first and may refuse to end the dialog.
 */
#include "instant/tarifalas_q47_form.h"

#include "instant/form_helpers.h"
#include "instant/tarifalas_q47.h"
#include "ui/list_grid/list_grid.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace instant {

namespace {

constexpr int width_added = 20;

} // namespace

tarifalas_q47_form::tarifalas_q47_form(services::catables &ca, QWidget *parent) : ui::alap(parent), rules_(ca)
{
    setObjectName(QStringLiteral("tarifalas_q47"));
    setWindowTitle(QStringLiteral("Azonnali üzletág tarifálás"));
    setAttribute(Qt::WA_AlwaysShowToolTips);

    lblCim = new QLabel(QStringLiteral("Alap tarifa"), container());
    lblCim->setObjectName(QStringLiteral("lblCim"));
    QFont heading = lblCim->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    lblCim->setFont(heading);

    grdTarifa = new ui::list_grid(QStringLiteral("tarifalas_q47"), container());
    grdTarifa->setObjectName(QStringLiteral("grdTarifa"));
    ui::list_grid_features features = plain_list();
    features.keep_layout = false;
    grdTarifa->set_features(features);

    container_layout()->insertWidget(0, lblCim);
    container_layout()->insertWidget(1, grdTarifa, 1);

    rules_.open();
    // A null cursor leaves the grid unattached and the screen empty, so everything that needs the
    // grid's model stays inside this block.
    if (core::Cursor *c = rules_.prices()) {
        std::vector<ui::grid_column> columns;
        for (const QString &name : rules_.shown_columns())
            columns.push_back({name, name, true});
        grdTarifa->attach(*c, std::move(columns));
        QTableView *v = grdTarifa->view();
        v->resizeColumnsToContents();
        // Each column gets 20 pixels on top of its fitted width: one fitted at 80 ends at 100.
        for (int i = 0; i < grdTarifa->model()->columnCount(); ++i)
            v->setColumnWidth(i, v->columnWidth(i) + width_added);
        // An empty table has no first row to make current.
        if (grdTarifa->model()->rowCount() > 0)
            v->setCurrentIndex(grdTarifa->model()->index(0, grdTarifa->model()->column_of(QStringLiteral("description"))));
    }
    grdTarifa->view()->setFocus();
}

tarifalas_q47_form::~tarifalas_q47_form() = default;

// Accepting and rejecting a dialog both arrive here, so pending prices are written whichever way
// the user leaves.
void tarifalas_q47_form::done(int r)
{
    // A change the server refuses keeps the screen open, with the stored prices.
    if (!rules_.close())
        return;
    ui::alap::done(r);
}

void tarifalas_q47(services::catables &ca, QWidget *parent)
{
    // The level is tested before the form exists, because its constructor already opens the
    // cursor.
    if (!tarifalas_q47_rules::access_allowed())
        return;
    tarifalas_q47_form form(ca, parent);
    form.exec();
}

} // namespace instant
