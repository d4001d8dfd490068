/*
 * Shows the server's error log, merged by error text, in a modal grid and can empty that log. The
 * static open builds the form, checks the access level, loads the session cursor `bugs` and shows
 * it through a model built on that cursor. Closing runs the same path backwards in done: the model
 * goes first, then the cursor.
 */
#include "shell/hibak.h"

#include "core/cursor_model.h"
#include "ui/unhandled_error.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace shell {

namespace hibak_lista {

bool load(services::catables &ca)
{
    // Rows with the same text become one line: counts of 2 and 3 show as 5, beside the highest
    // version among them.
    return ca.sql_query_to_cursor(QStringLiteral("SELECT sum(szamlalo) AS \"Szamlalo\", max(verzio) AS \"Verzio\", "
                                                 "megjegyzes AS \"Hiba\" FROM bug WHERE verzio > ? "
                                                 "GROUP BY megjegyzes ORDER BY megjegyzes"),
                                  QStringLiteral("bugs"), {core::Value("3.0.974")});
}

bool clear(services::catables &ca)
{
    return ca.execute_sql_command(QStringLiteral("DELETE FROM bug"));
}

} // namespace hibak_lista

hibak::hibak(services::catables &ca, QWidget *parent) : ui::alap(parent), ca_(ca)
{
    setWindowTitle(QStringLiteral("Hibák"));
    setObjectName(QStringLiteral("hibak"));
    resize(900, 500);
    grid_ = new QTableView(container());
    grid_->setObjectName(QStringLiteral("grdBugs"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    container_layout()->addWidget(grid_, 1);
    auto *buttons = new QHBoxLayout;
    auto *clear = new QPushButton(QStringLiteral("Hibák törlése"), container());
    clear->setObjectName(QStringLiteral("cmdTorles"));
    clear->setAutoDefault(false);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    container_layout()->addLayout(buttons);
    // Only the server's rows are deleted here; the grid keeps what it loaded until the list is
    // opened again.
    connect(clear, &QPushButton::clicked, this, [this] {
        ui::run_guarded(QStringLiteral("hibak.cmdTorles"), [this] { hibak_lista::clear(ca_); });
    });
}

void hibak::show_list()
{
    core::Cursor *c = ca_.session().find(QStringLiteral("bugs"));
    // Without the cursor the grid stays without a model, which done also allows for.
    if (!c)
        return;
    grid_->setModel(new core::cursor_model(*c, grid_));
    grid_->resizeColumnsToContents();
    for (int i = 0; i < grid_->model()->columnCount(); ++i)
        grid_->setColumnWidth(i, grid_->columnWidth(i) + 20);
    if (grid_->model()->rowCount() > 0)
        grid_->setCurrentIndex(grid_->model()->index(0, 0));
    grid_->setFocus();
}

void hibak::open(services::catables &ca, QWidget *parent)
{
    hibak form(ca, parent);
    // The level is tested before the query, so a refused user causes no load and the form is
    // dropped unshown.
    if (!access_allowed(4))
        return;
    hibak_lista::load(ca);
    form.show_list();
    form.exec();
}

void hibak::done(int r)
{
    // The view does not own its model, so it is detached and deleted here, before close_table
    // removes the cursor under it.
    if (QAbstractItemModel *m = grid_->model()) {
        grid_->setModel(nullptr);
        delete m;
    }
    ca_.close_table(QStringLiteral("bugs"));
    ui::alap::done(r);
}

} // namespace shell
