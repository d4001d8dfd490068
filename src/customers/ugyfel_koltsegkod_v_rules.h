#pragma once

#include "core/cursor.h"
#include "db/filter.h"

#include <QString>
#include <optional>

namespace services {
class catables;
}

namespace customers {

// The rules of the charge-code chooser: the codes in cCustomer_Charge_Code, the
// highlighted one (the cursor's current row), the filter, the new code that is
// returned at once, the delete and the result. No widget in it.
class ugyfel_koltsegkod_v_rules {
public:
    enum class filter_result {
        not_run,  // an empty box: the list stays as it was
        found,    // the codes found, in key order, the first highlighted
        none,     // nothing found: the list is empty
    };

    ugyfel_koltsegkod_v_rules(services::catables &ca, std::optional<int> customer_id);

    // The customer's codes (every code without one) in charge_code order, as the
    // server returns them; "Törlés" is enabled when there is one.
    void open();

    core::Cursor *list() const;
    int count() const;
    core::Value highlighted() const;

    bool can_add() const { return customer_id_.has_value(); }
    bool delete_enabled() const { return torles_; }

    // Enter in "Költségkód:": the codes whose name holds the trimmed text, letter
    // case aside. "Törlés" keeps its state.
    filter_result filter(const QString &text);

    // "Új" with the input box's answer: a blank answer does nothing (false, the
    // chooser stays). Otherwise a code of the trimmed name (its first 20
    // characters) is inserted; the result is its key, or no key (0) after the
    // facade's box; true: the chooser closes either way.
    bool add(const QString &answer);

    // "Törlés" and F3: asks, deletes the highlighted code through table_update,
    // loads the list again with the conditions that last filled it (in server
    // order) and enables "Törlés" while codes remain. A refusal is told by the
    // facade and keeps the row. True when the code was deleted.
    bool remove();

    // "Rendben", Enter or a double click: the highlighted code is the result.
    void choose();
    int result() const { return vissza_; }

    // Closes cCustomer_Charge_Code; the chooser's end.
    void close();

private:
    db::filter base_filter() const;
    void load(const db::filter &where, bool server_order);

    services::catables &ca_;
    std::optional<int> customer_id_;
    db::filter last_filter_;
    bool torles_ = false;
    int vissza_ = -1;
};

} // namespace customers
