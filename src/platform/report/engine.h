#pragma once

#include "core/cursor.h"
#include "platform/report/document.h"
#include "platform/report/expression.h"
#include "platform/report/layout.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace platform::report {

// What one run prints: the visible rows of one cursor in its current order,
// those the filter lets through; the current rows of other cursors, named by
// their aliases; and the report variables. A run without a cursor, or whose
// filter keeps no row, still prints its title, headers, summary and footers.
struct report_data {
    const core::Cursor *rows = nullptr;
    QString alias;  // how expressions may name the rows' cursor; its own alias when empty
    std::function<bool(const core::row_view &)> filter;
    std::vector<std::pair<QString, const core::Cursor *>> others;
    report::variables vars;
};

// Lays the rows out on pages. Everything is checked before the first page is
// made (names, fonts, every barcode), so a refusal (report_error) leaves
// nothing half printed. The layout and the cursors are only read: the same
// layout can run again at once.
document build_document(const layout &l, const report_data &data);

// Finds, reads and lays out the layout `name` of `folder` in one call.
document run_report(const QString &folder, const QString &name, const report_data &data);

} // namespace platform::report
