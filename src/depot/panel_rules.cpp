/*
 * Holds the steps shared by the depot panels: reading a scanned identifier, logging, refusing
 * written-back shipments, and copying rows of the packages view into a list of its own. A scan
 * passes through take(), which fills both the returned identifier and the panel_scan shown to the
 * user; the caller must check the refused flag before going on. Lists are detached copies, so the
 * view is closed again before they are shown. The log and the written-back test are optional
 * callbacks.
 */
#include "depot/panel_rules.h"

#include "depot/scan_rules.h"
#include "platform/messages.h"
#include "server/waybill_number.h"
#include "services/catables.h"

namespace depot {

using core::Value;

Value day_start(const QDate &day)
{
    return Value(core::wall_clock(day, QTime(0, 0)));
}

panel_rules::panel_rules(services::catables &ca) : ca_(ca) {}

panel_rules::~panel_rules() = default;

// After an accepted scan the box holds the bare number and the label the package: "ABC_3" leaves
// "ABC" and "3". A caller that wants the scan repeated has to put id.typed back into the box
// itself. The value of bare_package is the caller's choice: the hand-over passes 1 and the release
// passes 0.
panel_rules::identifier panel_rules::take(const QString &typed, int bare_package, panel_scan &out)
{
    identifier id;
    id.typed = typed.trimmed();
    const server::waybill_number w = server::split_waybill(id.typed);
    id.waybill = w.number;
    id.numbered = w.suffixed;
    id.package = w.suffixed ? w.parcel : bare_package;
    // The identifier is already filled in at this point, so a refused one still carries its parts.
    if (const QString why = scan_refusal(id.typed); !why.isEmpty()) {
        id.refused = true;
        out.box = id.typed;
        naplo(why);
        platform::current_messages().warning(QStringLiteral("HIBA"), why);
        return id;
    }
    out.box = id.waybill;
    out.package_label = w.suffixed ? QString::number(w.parcel) : QString();
    if (w.suffixed)
        naplo(QStringLiteral("Többcsomagos küldemény: ") + QString::number(w.parcel));
    return id;
}

void panel_rules::naplo(const QString &text) const
{
    if (log)
        log(text);
}

bool panel_rules::visszairt(const QString &waybill) const
{
    // With no test set, a shipment counts as not written back.
    return written_back && written_back(waybill);
}

bool panel_rules::refused_as_written_back(const QString &waybill, panel_scan &out) const
{
    if (!visszairt(waybill))
        return false;
    const QString text = QStringLiteral("Visszaírt küldemény nem módosítható!!!");
    platform::current_messages().warning(QStringLiteral("HIBA"), text);
    naplo(text);
    out.box.clear();
    return true;
}

void panel_rules::unexpected() const
{
    naplo(QStringLiteral("Váratlan csomag"));
    // The title of the original box is a row of blanks.
    platform::current_messages().warning(QStringLiteral("          "), QStringLiteral("Váratlan csomag!"));
}

// Any packages cursor open in the facade is closed here, so a caller must not hold on to one
// across this call.
std::unique_ptr<core::Cursor> panel_rules::select_packages(db::filter where, const std::vector<list_column> &columns)
{
    // A list always reads the rows of this moment.
    ca_.close_packages();
    ca_.open_packages(std::move(where));
    if (!ca_.packages_opened() || !ca_.popackages()->has_cursor())
        return nullptr;
    const core::Cursor &source = ca_.popackages()->cursor();
    std::vector<core::column> schema;
    std::vector<int> from;
    for (const list_column &c : columns) {
        const int i = source.column_index(QString::fromLatin1(c.from));
        from.push_back(i);
        // The list column takes the type of its source column. Three blanks are text, so
        // null_as_blanks belongs on text columns.
        schema.push_back({QString::fromLatin1(c.name), source.schema().at(i).type});
    }
    auto list = std::make_unique<core::Cursor>(QStringLiteral("tmpKiadas"), core::Schema(std::move(schema)));
    std::vector<std::vector<Value>> rows;
    for (int recno : source.visible_rows()) {
        std::vector<Value> row;
        for (size_t k = 0; k < columns.size(); ++k) {
            const Value &v = source.value(recno, from[k]);
            row.push_back(v.is_null() && columns[k].null_as_blanks ? Value(QStringLiteral("   ")) : v);
        }
        rows.push_back(std::move(row));
    }
    // The rows hold copies of the values by now, and source must not be used after this.
    ca_.close_packages();
    list->load(std::move(rows));
    // By waybill number and package, as the depot reads them.
    std::vector<QString> order;
    // The sort key uses whichever of the two columns the caller asked for. With neither of them
    // the rows stay in the view's order.
    for (const char *c : {"fuvarlevelszam", "csomagsorszam"})
        if (list->schema().index_of(QString::fromLatin1(c)) >= 0)
            order.push_back(QString::fromLatin1(c));
    if (!order.empty()) {
        list->add_tag({QStringLiteral("sorrend"), core::key::joined(order)});
        list->set_order(QStringLiteral("sorrend"));
    }
    list->go_top();
    return list;
}

ui::list_outcome panel_rules::output(std::unique_ptr<core::Cursor> rows, bool to_spreadsheet, const QString &title) const
{
    // A view that could not be read arrives here as null and ends as no_rows, without an output
    // window.
    if (!rows)
        return ui::list_outcome::no_rows;
    return ui::list_output(*rows, to_spreadsheet, parent, title);
}

} // namespace depot
