/*
 * Generates the CREATE VIEW statements of the shipment, customer and package lists from the
 * adapters' column definitions. Each view function pairs a list definition with the base table's
 * own columns and a map of SQL expressions; select_list merges them, and the function adds the
 * FROM clause whose aliases the expressions use. An alias therefore has to change in the
 * expressions and the joins together. The finished texts are stored for the life of the program,
 * since server_object keeps bare pointers.
 */
#include "server/objects/shipment_views.h"

#include "adapters/list_tables.h"
#include "adapters/package_tables.h"
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <deque>
#include <stdexcept>

namespace server {
namespace {

// server_object holds plain C strings; generated SQL is kept here for the run.
const char *kept(const QString &sql)
{
    // Adding at the end of a deque leaves the earlier elements in place, and nothing is ever
    // removed, so each returned pointer stays valid until the program ends.
    static std::deque<QByteArray> store;
    store.push_back(sql.toUtf8());
    return store.back().constData();
}

// The select list of a view: each declared column from its expression, or from
// the given table alias when the column is that table's own.
QString select_list(const adapters::table_def &list, const QString &own_alias, std::span<const adapters::column_def> own,
                    const QHash<QString, QString> &expressions)
{
    // Names are compared in lower case on both sides, so the case used in a declaration does not
    // matter; the keys of expressions must already be lower case.
    QSet<QString> own_names;
    for (const auto &c : own)
        own_names.insert(QString::fromUtf8(c.name).toLower());
    QStringList out;
    for (const auto &c : list.columns) {
        const QString name = QString::fromUtf8(c.name);
        const auto e = expressions.constFind(name.toLower());
        // An expression wins over an own column of the same name, which is how consignee_contact
        // can be computed even if the base table has that column. For pickups, customer_name
        // becomes "c.name AS customer_name". A column found in neither source throws, so a new
        // list column without an SQL source is noticed while the view is being built.
        if (e != expressions.constEnd())
            out << e.value() + QStringLiteral(" AS ") + name;
        else if (own_names.contains(name.toLower()))
            out << own_alias + u'.' + name;
        else
            throw std::logic_error("no expression for the view column " + name.toStdString());
    }
    return out.join(QStringLiteral(",\n  "));
}

// Joins postal code, city and street into one line. The comma sits inside the COALESCE, so a NULL
// city or street drops out with its comma: 9021, ' Győr ' and a NULL street give '9021, Győr'. An
// empty but non-NULL city still leaves its comma. The text is cut to 160 characters before the
// outer TRIM.
QString address_of(const QString &alias)
{
    return QStringLiteral("TRIM(SUBSTR(COALESCE(CAST(%1.postal_code AS TEXT), '') || COALESCE(', ' || TRIM(%1.city), '') || "
                          "COALESCE(', ' || TRIM(%1.street), ''), 1, 160))")
        .arg(alias);
}

// SQL for the key that is equal for shipments with the same customer, stop address, pickup time,
// service and shipment type. Every part that may be NULL is wrapped in COALESCE, since one NULL in
// a concatenation would make the whole key NULL. SQLite has no built-in md5, so a connection
// reading this column needs such a function registered.
QString consolidation_hash(db::backend b)
{
    // Without a reverse shipment date the stop is the consignee. With one it is the shipper, or
    // the customer when the join found no shipper row.
    const QString stop = QStringLiteral("CASE WHEN p.delivery_replacement_reverse_shipment_date IS NULL THEN %1 "
                                        "WHEN sh.shipper_id IS NOT NULL THEN %2 ELSE %3 END")
                             .arg(address_of(QStringLiteral("cn")), address_of(QStringLiteral("sh")),
                                  address_of(QStringLiteral("c")));
    // Holds hours and minutes besides the day, so pickups a minute apart get different keys. Both
    // formats must yield identical text, such as '2010.01.01 08:05', for the key to agree between
    // the backends.
    const QString day = b == db::backend::sqlite ? QStringLiteral("strftime('%Y.%m.%d %H:%M', p.pickup_date)")
                                                 : QStringLiteral("to_char(p.pickup_date, 'YYYY.MM.DD HH24:MI')");
    return QStringLiteral("md5(CAST(COALESCE(p.customer_id, 0) AS TEXT) || ") + stop + QStringLiteral(" || COALESCE(") + day +
           QStringLiteral(", '2010.01.01') || COALESCE(TRIM(s.description), '') || COALESCE(TRIM(st.description), ''))");
}

// Maps lower-case view column names to their SQL. A second insert under the same name would
// replace the first. Only the consolidation hash depends on the backend.
QHash<QString, QString> shipment_expressions(db::backend b)
{
    QHash<QString, QString> e;
    // Adds a run of plain columns under a prefix: party("customer", "c", {"name"}) maps
    // customer_name to c.name. The contacts of consignee and shipper are left out of their runs
    // because they need a CASE.
    auto party = [&](const char *prefix, const char *alias, std::initializer_list<const char *> cols) {
        for (const char *col : cols)
            e.insert(QStringLiteral("%1_%2").arg(QString::fromUtf8(prefix), QString::fromUtf8(col)),
                     QStringLiteral("%1.%2").arg(QString::fromUtf8(alias), QString::fromUtf8(col)));
    };
    party("customer", "c", {"name", "contact", "postal_code", "city", "street", "phone", "mobile_phone", "fax", "email"});
    party("consignee", "cn", {"name", "postal_code", "city", "street", "phone", "mobile_phone", "fax", "email"});
    party("shipper", "sh", {"name", "postal_code", "city", "street", "phone", "mobile_phone", "fax", "email"});
    party("third_party", "tp", {"name", "contact", "postal_code", "city", "street"});
    party("expense_incuring_partner", "ep", {"name", "contact", "postal_code", "city", "street"});
    // The shipment's own contact at the consignee or shipper, else the address book's.
    e.insert("consignee_contact", "CASE WHEN TRIM(p.consignee_contact) <> '' THEN p.consignee_contact ELSE cn.contact END");
    // A NULL contact makes the comparison NULL, which CASE treats as not met, so NULL and blank
    // both fall through to the address book.
    e.insert("shipper_contact", "CASE WHEN TRIM(p.shipper_contact) <> '' THEN p.shipper_contact ELSE sh.contact END");
    e.insert("customer_vat_id", "c.vat_id");
    e.insert("customer_expense_incuring_id", "c.expense_incuring_id");
    e.insert("visszaru_felveteli_tiltas", "c.visszaru_felveteli_tiltas");
    e.insert("pay_at_delivery_mode_id", "c.pay_at_delivery_mode_id");
    // There is no ELSE, so a NULL or other mode id gives a NULL text.
    e.insert("pay_at_delivery_mode", "CASE c.pay_at_delivery_mode_id WHEN 1 THEN 'banki utalás' WHEN 2 THEN 'készpénz visszavitel' "
                                     "WHEN 3 THEN 'készpénz bejön érte' WHEN 4 THEN 'kompenzálás' END");
    e.insert("pay_at_delivery_days", "c.pay_at_delivery_days");
    e.insert("bank_name", "c.bank_name");
    e.insert("bank_account_number", "c.bank_account_number");
    e.insert("pickup_courier_name", "pkc.name");
    e.insert("delivery_courier_name", "dlc.name");
    e.insert("prepared_for_delivery_courier_name", "pfc.name");
    e.insert("prepared_for_delivery_depot", "pfc.depot_group");
    e.insert("service_description", "s.description");
    e.insert("shipment_type_description", "st.description");
    e.insert("address_consolidation_hash", consolidation_hash(b));
    return e;
}

QString pickups_view(db::backend b)
{
    // The joins are all LEFT, so a shipment with a missing party, courier or service still
    // appears, with NULLs in those columns. The customer table is joined twice, as c and as ep for
    // the expense partner, and courier three times for the three courier roles.
    return QStringLiteral("CREATE VIEW pickups AS SELECT\n  ") +
           select_list(adapters::pickups3, QStringLiteral("p"), adapters::pickup_columns(), shipment_expressions(b)) +
           QStringLiteral("\nFROM pickup p\n"
                          "LEFT JOIN customer c ON c.customer_id = p.customer_id\n"
                          "LEFT JOIN consignee cn ON cn.consignee_id = p.consignee_id\n"
                          "LEFT JOIN shipper sh ON sh.shipper_id = p.shipper_id\n"
                          "LEFT JOIN third_party tp ON tp.third_party_id = p.third_party_id\n"
                          "LEFT JOIN customer ep ON ep.customer_id = p.expense_incuring_partner_id\n"
                          "LEFT JOIN courier pkc ON pkc.courier_id = p.pickup_courier_id\n"
                          "LEFT JOIN courier dlc ON dlc.courier_id = p.delivery_courier_id\n"
                          "LEFT JOIN courier pfc ON pfc.courier_id = p.prepared_for_delivery_courier_id\n"
                          "LEFT JOIN service s ON s.service_id = p.service_id\n"
                          "LEFT JOIN shipment_type st ON st.shipment_type_id = p.shipment_type_id");
}

QString customers_view()
{
    // MIN reduces several price rows to the one with the lowest id, as a scalar subquery may
    // return only one; a customer without a price row gets NULL.
    const QHash<QString, QString> e = {
        // the customer's own price row of the additional services
        {"tariff_delivery_options_id", "(SELECT MIN(t.id) FROM tariff_delivery_options t WHERE t.customer_id = c.customer_id)"},
    };
    return QStringLiteral("CREATE VIEW customers AS SELECT\n  ") +
           select_list(adapters::customers, QStringLiteral("c"), adapters::customer_columns(), e) +
           QStringLiteral("\nFROM customer c");
}

QString packages_view()
{
    // Two couriers are told apart here: dlc is the delivery courier of the shipment, hc the one
    // the package itself is prepared for. The other columns come from the package row.
    const QHash<QString, QString> e = {
        {"tracking_number", "p.tracking_number"},
        {"shipment_depot", "p.depot_group"},
        {"delivery_live_return", "p.delivery_live_return"},
        {"shipment_prepared_for_delivery", "p.prepared_for_delivery"},
        {"shipment_delivery_date", "p.delivery_date"},
        {"shipment_planned_delivery_courier", "dlc.name"},
        {"delivery_courier", "hc.name"},
    };
    return QStringLiteral("CREATE VIEW packages AS SELECT\n  ") +
           select_list(adapters::packages, QStringLiteral("pk"), adapters::package_columns(), e) +
           QStringLiteral("\nFROM package pk\n"
                          "LEFT JOIN pickup p ON p.pickup_id = pk.pickup_id\n"
                          "LEFT JOIN courier dlc ON dlc.courier_id = p.delivery_courier_id\n"
                          "LEFT JOIN courier hc ON hc.courier_id = pk.prepared_for_delivery_courier_id");
}

} // namespace

const std::vector<server_object> &shipment_views()
{
    using k = server_object::kind;
    // The texts are generated once, on the first call. Only pickups needs a text per backend,
    // because of the date formatting in its hash.
    static const std::vector<server_object> views = {
        {k::view, "customers", {.both = kept(customers_view())}},
        {k::view, "pickups", {.sqlite = kept(pickups_view(db::backend::sqlite)), .postgres = kept(pickups_view(db::backend::postgres))}},
        {k::view, "packages", {.both = kept(packages_view())}},
        // every courier with its name, for lists that show the courier of a postal code
        {k::view, "couriers", {.both = "CREATE VIEW couriers AS SELECT courier_id, name, depot_group, active FROM courier"}},
    };
    return views;
}

} // namespace server
