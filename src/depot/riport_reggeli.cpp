/*
 * Builds the morning and noon delivery reports of one day. Both entry points go through run, which
 * has sums read the shipments and customer names from the server and add them up per name. It then
 * rebuilds the report's table in the local database, fills an in-memory cursor with the same rows
 * and shows that in the preview. The global dtol holds the day while a run lasts and is cleared on
 * each return. A failed server read ends in fail, a failed local one in not_printed.
 */
#include "depot/riport_reggeli.h"

#include "core/cursor.h"
#include "db/error.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"
#include "ui/report/report_output.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace depot {

using core::Decimal;
using core::Value;
using platform::current_messages;

namespace {

const char *const layout_name = "reggeli_deli_riport";

// The report's own table in the local database could not be made: nothing prints.
void not_printed(const QString &reason)
{
    current_messages().warning(QStringLiteral("HIBA"),
                               QStringLiteral("A(z) „%1” nem nyomtatható.\n%2").arg(QString::fromLatin1(layout_name), reason));
}

// The column order is binding: run appends its values by position, and its CREATE TABLE repeats
// the same names, widths and scales for the local table. A new column has to go into both, and
// into the INSERT and the values list.
core::Schema report_schema()
{
    return core::Schema({{QStringLiteral("FELADÓ"), core::type::V(100)},
                         {QStringLiteral("CÍMSZÁM"), core::type::I},
                         {QStringLiteral("CSOMAGSZÁM"), core::type::I},
                         {QStringLiteral("SÚLY"), core::type::N(14, 3)},
                         {QStringLiteral("UTÁNVÉT"), core::type::N(14, 2)},
                         {QStringLiteral("FUVARDÍJ"), core::type::N(14, 2)}});
}

// A NULL weight or amount adds zero to the sum, so one incomplete shipment does not spoil its
// sender's totals.
Decimal amount(const Value &v)
{
    return v.is_null() ? Decimal() : v.to_decimal();
}

} // namespace

// ca is kept by reference and must outlive this object. local_database may be an empty function;
// run then reads the sums but stops before it makes a table or a preview.
riport_reggeli_deli::riport_reggeli_deli(services::catables &ca, std::function<std::unique_ptr<db::Connection>()> local_database)
    : ca_(ca), local_database_(std::move(local_database))
{
}

// The result is joined unquoted into the SQL of run, so it must stay a plain identifier.
QString riport_reggeli_deli::table_of(kind k)
{
    return k == kind::morning ? QStringLiteral("reggeli_riport") : QStringLiteral("deli_riport");
}

void riport_reggeli_deli::riport_reggeli(const Value &ptol, const Value &pev)
{
    // A NULL pev counts as 0, so live returns are left out.
    run(kind::morning, ptol, !pev.is_null() && pev.to_int(0) == 1);
}

void riport_reggeli_deli::riport_deli(const Value &ptol)
{
    // The flag has no effect here: sums looks at live_returns for the morning kind only.
    run(kind::noon, ptol, true);
}

// Clears the progress message first, so that it does not stay behind the box, then calls
// end_program if one is set. Callers still have to return by themselves, as sums does with an
// empty optional.
bool riport_reggeli_deli::fail(const QString &message)
{
    current_messages().passing(QString());
    current_messages().box(platform::messages::icon::stop, QStringLiteral("HIBA"), QStringLiteral("A letöltés nem sikerült!\n") + message);
    if (ca_.end_program)
        ca_.end_program();
    return false;
}

// Runs two queries over one shared filter, joins them in memory by customer_id and adds up by
// name. An empty vector means a day without shipments, while nullopt means a failed read whose box
// was already shown.
std::optional<std::vector<riport_reggeli_deli::sender_row>> riport_reggeli_deli::sums(kind k, const QDate &day, bool live_returns)
{
    // A NULL flag counts as false, the user's business line too.
    QString where = QStringLiteral("prepared_for_delivery >= ? AND prepared_for_delivery < ? AND COALESCE(zub, 0) = ?");
    // The conditions added from here on carry no placeholders, so the three bound values fit both
    // kinds of report.
    if (k == kind::morning && !live_returns)
        where += QStringLiteral(" AND COALESCE(delivery_live_return, 0) = 0");
    if (k == kind::noon)
        where += QStringLiteral(" AND receiver IS NOT NULL");
    // The day is a half-open range: for 5 March it runs from 5 March 00:00 up to but not including
    // 6 March 00:00, so a shipment of 23:59:59 still counts. The order of the values follows the
    // question marks in the filter.
    const std::vector<Value> bound = {Value(core::wall_clock(day, QTime(0, 0))), Value(core::wall_clock(day.addDays(1), QTime(0, 0))),
                                      Value(services::globals().zub ? 1 : 0)};
    auto &conn = ca_.connection();
    db::result_set shipments, customers;
    current_messages().passing(QStringLiteral("Fuvarlevelek letöltése..."));
    try {
        shipments = conn.query(QStringLiteral("SELECT customer_id, shipment_packs, shipment_weight, shipment_pay_at_delivery_amount, "
                                              "transportation_cost FROM pickup WHERE ") + where,
                               bound);
    } catch (const db::error &e) {
        fail(e.message());
        return std::nullopt;
    }
    current_messages().passing(QString());
    if (shipments.rows.empty())
        return std::vector<sender_row>{};
    current_messages().passing(QStringLiteral("Ügyfelek letöltése..."));
    try {
        // The morning report loads customers whose active is 1 or NULL; the noon report loads
        // those with any non-NULL value, 0 included. Shipments of the others are treated
        // differently further down.
        const QString loaded = k == kind::morning ? QStringLiteral("(active = 1 OR active IS NULL)") : QStringLiteral("active IS NOT NULL");
        // The shipment filter is repeated as a subquery, so only the customers of that day's
        // shipments are fetched, and the same bound values serve again.
        customers = conn.query(QStringLiteral("SELECT customer_id, name FROM customer WHERE ") + loaded +
                                   QStringLiteral(" AND customer_id IN (SELECT customer_id FROM pickup WHERE ") + where + u')',
                               bound);
    } catch (const db::error &e) {
        fail(e.message());
        return std::nullopt;
    }
    current_messages().passing(QString());
    QHash<qint64, QString> name_of;
    for (const auto &c : customers.rows)
        name_of.insert(c[0].to_int(), c[1].is_null() ? QString() : c[1].to_text());
    // Keyed by name and not by customer_id: two customers of the same name share one row. The map
    // also gives the order, which is QString's plain comparison by character code, so a name
    // starting with Á comes after one starting with Z.
    std::map<QString, sender_row> by_name;
    for (const auto &s : shipments.rows) {
        // A shipment without a customer_id is handled like one whose customer was not loaded.
        const auto found = s[0].is_null() ? name_of.cend() : name_of.constFind(s[0].to_int());
        if (found == name_of.cend() && k == kind::noon)
            continue;
        // The morning report sums the shipments of customers it did not load under an empty name.
        const QString name = found == name_of.cend() ? QString() : *found;
        sender_row &r = by_name[name];
        r.felado = name;
        // Each shipment row counts as one address, whatever its number of packs: two shipments of
        // 3 and 2 packs give cimszam 2 and csomagszam 5.
        r.cimszam += 1;
        r.csomagszam += static_cast<int>(s[1].to_int(0));
        r.suly += amount(s[2]);
        r.utanvet += amount(s[3]);
        r.fuvardij += amount(s[4]);
    }
    std::vector<sender_row> out;
    for (auto &[name, r] : by_name)
        out.push_back(std::move(r));
    return out;
}

void riport_reggeli_deli::run(kind k, const Value &ptol, bool live_returns)
{
    auto &g = services::globals();
    const Value day_value = services::cutils::ToDate(ptol);
    // Anything that ToDate does not turn into a date becomes an invalid QDate, which skips the
    // server queries below.
    const QDate day = day_value.type() == Value::kind::date ? day_value.as_date() : QDate();
    g.dtol = day;
    const QString table = table_of(k);
    std::unique_ptr<db::Connection> local;
    try {
        if (local_database_)
            local = local_database_();
    } catch (const db::error &e) {
        not_printed(e.message());
    }
    // Emptied first: the report centre's export reads what the last run left.
    if (local) {
        // The table may not exist yet, as on a first run, so a failed DELETE is ignored.
        try {
            local->execute(QStringLiteral("DELETE FROM ") + table);
        } catch (const db::error &) {
        }
    }
    // An invalid day yields an empty list and not a failure, so the run ends without a box and
    // leaves the emptied table behind.
    const auto rows = day.isValid() ? sums(k, day, live_returns) : std::optional<std::vector<sender_row>>(std::vector<sender_row>{});
    if (!rows || rows->empty() || !local) {
        g.dtol = QDate();
        return;
    }
    try {
        // Dropped and created anew, not just emptied, so that the columns always match the INSERT
        // below.
        local->execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    } catch (const db::error &) {
    }
    core::Cursor shown(QStringLiteral("reggeli_riport"), report_schema());
    try {
        // The table is created and filled within one transaction, and the cursor gets the very
        // same values as each INSERT, so the preview and the stored table agree.
        db::in_transaction(*local, [&] {
            local->execute(QStringLiteral("CREATE TABLE ") + table +
                           QStringLiteral(" (\"FELADÓ\" VARCHAR(100), \"CÍMSZÁM\" INTEGER, \"CSOMAGSZÁM\" INTEGER, "
                                          "\"SÚLY\" NUMERIC(14,3), \"UTÁNVÉT\" NUMERIC(14,2), \"FUVARDÍJ\" NUMERIC(14,2))"));
            for (const sender_row &r : *rows) {
                const std::vector<Value> values = {Value(r.felado), Value(r.cimszam), Value(r.csomagszam),
                                                   Value(r.suly),   Value(r.utanvet), Value(r.fuvardij)};
                local->execute(QStringLiteral("INSERT INTO ") + table +
                                   QStringLiteral(" (\"FELADÓ\", \"CÍMSZÁM\", \"CSOMAGSZÁM\", \"SÚLY\", \"UTÁNVÉT\", \"FUVARDÍJ\") "
                                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                               values);
                shown.append(values);
            }
        });
    } catch (const db::error &e) {
        not_printed(e.message());
        g.dtol = QDate();
        return;
    }
    shown.go_top();
    namespace report = platform::report;
    report::report_data data;
    data.rows = &shown;
    // The alias is the same for both kinds, since one layout serves the morning and the noon
    // report.
    data.alias = QStringLiteral("reggeli_riport");
    data.vars = ui::report::program_variables();
    // dtol is still set at this point and may be cleared only once the layout has been printed.
    ui::report::print_layout(g.reportpath, QString::fromLatin1(layout_name), data, report::print_mode::preview);
    g.dtol = QDate();
}

} // namespace depot
