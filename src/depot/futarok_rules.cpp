/*
 * Opens the couriers that the user's level allows, keeps them in name order and stores new ones
 * through the facade's courier adapter. Adding appends a row to the cursor, saves it, reloads the
 * list from the server and looks the courier up again by its id. Record numbers and cursor
 * pointers taken before a reload are not relied on afterwards. The cursors belong to the facade,
 * and open_ records whether they still have to be closed.
 */
#include "depot/futarok_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/base_form.h"

#include <vector>

namespace depot {

using core::Value;

namespace {

const QString name_order = QStringLiteral("name");

} // namespace

futarok_rules::futarok_rules(services::catables &ca) : ca_(ca) {}

futarok_rules::~futarok_rules()
{
    close();
}

bool futarok_rules::access_allowed()
{
    return ui::alap::access_allowed(1);
}

// When a level 1 user has no depot set, an empty Value is bound; the filter does not fall back to
// the couriers of every depot.
db::filter futarok_rules::courier_filter()
{
    const auto &g = services::globals();
    if (g.alk_jog == 1)
        return db::filter("where trim(depot_group) = ?", {g.alk_depo ? Value(g.alk_depo->trimmed()) : Value()});
    return db::filter("where active = 1");
}

void futarok_rules::open()
{
    ca_.open_courier(courier_filter());
    ca_.open_subcontractor();
    // Set before the cursor is checked, so close() also releases the tables when the courier list
    // did not load.
    open_ = true;
    if (core::Cursor *c = couriers()) {
        c->set_order(name_order);
        c->go_top();
    }
}

core::Cursor *futarok_rules::couriers() const
{
    return ca_.courier_opened() && ca_.pocourier()->has_cursor() ? &ca_.pocourier()->cursor() : nullptr;
}

core::DataSession &futarok_rules::session() const
{
    return ca_.session();
}

std::optional<int> futarok_rules::add(const QString &name)
{
    core::Cursor *c = couriers();
    const QString typed = name.trimmed();
    if (!c || typed.isEmpty())
        return std::nullopt;
    // Appending leaves the current row, which writes it the usual way.
    std::vector<Value> row(static_cast<size_t>(c->schema().size()));
    row[static_cast<size_t>(c->column_index(QStringLiteral("name")))] = Value(typed);
    row[static_cast<size_t>(c->column_index(QStringLiteral("active")))] = Value(true);
    try {
        // A value the cursor refuses throws here, before anything is sent to the server.
        c->append(row);
    } catch (const core::value_error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), e.message());
        return std::nullopt;
    }
    adapters::table_adapter *adapter = ca_.pocourier();
    const int added = c->recno();
    if (!adapter->save(false)) {
        const QString message = adapter->last_error();
        // Takes the refused row back out. The error text is fetched first, before the adapter is
        // used again.
        adapter->revert(false);
        platform::current_messages().warning(QStringLiteral("HIBA"),
                                             QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: ") + message);
        return std::nullopt;
    }
    // The id is read after the save and identifies the courier in the reloaded list, where its
    // record number may be another one.
    const Value id = c->value(added, c->column_index(QStringLiteral("courier_id")));
    reload();
    c = couriers();
    if (!c)
        return -1;
    int found = -1;
    const int id_col = c->column_index(QStringLiteral("courier_id"));
    for (int recno : c->visible_rows())
        if (c->value(recno, id_col) == id)
            found = recno;
    if (found >= 0)
        c->go_to(found);
    else
        c->go_top();
    // Still -1 when the filter hides the courier. A level 1 user's filter compares depot_group,
    // which the new row leaves unset, so the courier shows up there only if the server has filled
    // in that depot.
    return found;
}

void futarok_rules::reload()
{
    try {
        ca_.pocourier()->refresh();
    } catch (const db::error &e) {
        platform::current_messages().error(QStringLiteral("HIBA"), QStringLiteral("A letöltés nem sikerült!\n") + e.message());
        return;
    }
    // The refreshed cursor gets its indexes back first, because the name order set next depends on
    // them.
    ca_.reindex_courier();
    couriers()->set_order(name_order);
}

void futarok_rules::close()
{
    // The destructor calls this too, so a second call has to do nothing.
    if (!open_)
        return;
    open_ = false;
    ca_.close_tables();
}

} // namespace depot
