#pragma once

#include "core/cursor.h"

#include <QString>
#include <vector>

namespace services {
class catables;
}

namespace instant {

// The rules of the instant line's base tariff: the price rows of
// cq47_transportation_type, a changed row written when the current row moves,
// and what is still pending written before the cursor closes. No widget in it.
class tarifalas_q47_rules {
public:
    explicit tarifalas_q47_rules(services::catables &ca);

    // Level 3 and above; below it "Ehhez nincs jogosultságod!".
    static bool access_allowed();

    // Opens the cursor (an open one keeps its rows), its first row current.
    void open();
    core::Cursor *prices() const;
    // The shown columns: every column of the cursor but the key, in its order.
    std::vector<QString> shown_columns() const;

    // Writes what is pending and closes the cursor, so that the next screen
    // reads the prices from the server. A refusal shows the facade's message,
    // gives the changes back and keeps the cursor: false.
    bool close();

private:
    services::catables &ca_;
};

} // namespace instant
