#pragma once

#include "core/cursor.h"

#include <QString>
#include <vector>

namespace services {

// What guards a cursor's close method.
enum class close_rule {
    flag,                   // runs when the flag is set; selects the cursor, closes it, releases the adapter
    cursor_open,            // runs when a cursor of the alias is open, whatever the flag says
    flag_or_cursor_open,    // either (the customer cursor, which choosers also fill)
    flag_cursor_if_open,    // the flag; the cursor is closed only if it is still open
    flag_release,           // the flag; releasing the adapter closes the cursor; nothing is selected
};

// The failure box of a load: the text alone, or with the error's message after a line break.
enum class failure_box { plain, error_text };

struct tag_spec {
    const char *name;
    std::function<core::Value(const core::row_view &)> key;
    bool descending = false;
};

// One cursor of the facade: the data of its open, close, reindex and refresh.
struct catalogue_row {
    const char *alias;       // as the open spells it ("cPostal_Code")
    const char *name;        // short name: flag name + "_opened", holder "po" + name
    const char *table;       // the table definition the adapter reads (its short name)
    const char *wait_text;   // the passing text while the rows load
    std::vector<tag_spec> tags;
    const char *order = nullptr;     // the order after opening; nullptr: the last tag built
    close_rule close = close_rule::flag;
    failure_box failure = failure_box::plain;
    bool ends_program = true;        // false only for the version list
    bool has_reindex = false;
    // A reindex that builds other tags or sets another order than the open.
    std::vector<const char *> reindex_tags;   // by name, from `tags`; empty: all of them
    const char *reindex_order = nullptr;      // nullptr: the open's order
    bool reindex_keeps_selection = false;     // the selected cursor before the call is selected again
    bool reindex_goes_top = false;
    bool has_refresh = false;
    bool has_refresh_and_reindex = false;
};

// Every cursor of the facade, one row each, in the order of the flags' declaration.
const std::vector<catalogue_row> &catalogue();
// By short name (case ignored); nullptr when unknown.
const catalogue_row *find_row(const QString &name);

// Key functions of the catalogue's tag expressions.
namespace keys {
std::function<core::Value(const core::row_view &)> column(const char *name);
std::function<core::Value(const core::row_view &)> trimmed(const char *name);
std::function<core::Value(const core::row_view &)> left(const char *name, int n);
// Shipment type id and service id, each as ten digits with leading zeros.
std::function<core::Value(const core::row_view &)> tariff_key();
// The first of the consignee's, shipper's and customer's postal codes that is
// not null, as four digits with leading zeros.
std::function<core::Value(const core::row_view &)> delivery_postal_code();
} // namespace keys

} // namespace services
