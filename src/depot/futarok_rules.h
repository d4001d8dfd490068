#pragma once

#include "core/cursor.h"
#include "core/data_session.h"
#include "db/filter.h"

#include <QString>
#include <optional>

namespace services {
class catables;
}

namespace depot {

// The rules of the couriers register "Futárok szerkesztése (SQL)": the
// couriers the user may keep, in name order, the subcontractors for their
// column, and "Új". The grid's edits reach the server through the adapter's
// automatic write, by key alone, as the grid leaves a changed row and when the
// register closes; a refused write is told by the facade and the edit stays.
class futarok_rules {
public:
    explicit futarok_rules(services::catables &ca);
    ~futarok_rules();
    futarok_rules(const futarok_rules &) = delete;
    futarok_rules &operator=(const futarok_rules &) = delete;

    // The menu row offers it from the depot level up.
    static bool access_allowed();
    // A depot user (level 1) keeps every courier of his own depot, active or
    // not; anyone else the active couriers of every depot.
    static db::filter courier_filter();

    // cCourier and cSubcontractor, the couriers in name order.
    void open();
    core::Cursor *couriers() const;
    core::DataSession &session() const;

    // "Új" with the name answered: an empty answer adds nothing (none). The
    // courier is stored active with nothing else set, the list reloaded by its
    // filter from the server; the new
    // courier's record in the list, or -1 when the filter leaves it out. None
    // as well when the store failed, after its box.
    std::optional<int> add(const QString &name);

    // Every cursor of the facade; a changed row is written first.
    void close();

private:
    void reload();

    services::catables &ca_;
    bool open_ = false;
};

} // namespace depot
