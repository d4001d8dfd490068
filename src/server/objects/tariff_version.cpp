/*
 * Sets up a one-row version counter and the triggers that raise it whenever a fee tariff table
 * changes. The list in fee_tariff_tables drives the generation: each table gets its triggers for
 * SQLite and for PostgreSQL, and each object carries text for the backend it applies to. On
 * PostgreSQL the trigger functions also notify a channel, and changes of a customer's tariff
 * assignment notify it without raising the counter.
 */
#include "server/objects/tariff_version.h"

#include <deque>

namespace server {
namespace {

using adapters::match_rule;
using adapters::table_def;
using adapters::variant;
namespace type = core::type;

// Holds the single row with id 1. The id is no identity column, because the seed and the triggers
// address that row by its fixed value.
const table_def tariff_version = {
    .name = "tariff_version",
    .key = {"id"},
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"version", type::I},
    },
};

// Keeps generated text alive for the pointers in server_object; a deque does not move its earlier
// elements when it grows at the end.
const char *keep(const QString &sql)
{
    static std::deque<QByteArray> texts;
    texts.push_back(sql.toUtf8());
    return texts.back().constData();
}

std::vector<server_object> objects()
{
    // The order matters: the row must exist, or the triggers' UPDATE would match nothing, and
    // PostgreSQL needs a trigger function before the trigger that names it.
    std::vector<server_object> out = {
        {server_object::kind::seed, "seed tariff_version",
         {.both = "INSERT INTO tariff_version (id, version) SELECT 1, 0 WHERE NOT EXISTS (SELECT 1 FROM tariff_version WHERE id = 1)"}},
        // PostgreSQL also signals the listening workstations (channel pakro_tariffs),
        // so that they need not ask for the version before every fee.
        {server_object::kind::step, "tariff_version_moves",
         {.postgres = "CREATE OR REPLACE FUNCTION tariff_version_moves() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                      "UPDATE tariff_version SET version = version + 1 WHERE id = 1; "
                      "PERFORM pg_notify('pakro_tariffs', ''); RETURN NULL; END $body$"}},
        // A customer's tariff set is kept with the rows: its change signals too.
        {server_object::kind::step, "tariff_customer_moves",
         {.postgres = "CREATE OR REPLACE FUNCTION tariff_customer_moves() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                      "PERFORM pg_notify('pakro_tariffs', ''); RETURN NULL; END $body$"}},
        {server_object::kind::trigger, "customer_tariff_moves",
         {.postgres = "CREATE TRIGGER customer_tariff_moves AFTER INSERT OR DELETE OR TRUNCATE OR UPDATE OF customer_id, tariff_id, "
                      "tariff_type_id ON customer FOR EACH STATEMENT EXECUTE FUNCTION tariff_customer_moves()"},
         "customer"},
    };
    // Each table adds three SQLite triggers and one PostgreSQL trigger, so 11 tables give 44
    // objects. SQLite counts rows and PostgreSQL statements: updating five rows raises the number
    // by 5 on the one and by 1 on the other. Readers may therefore only test whether the number
    // differs.
    for (const char *table : fee_tariff_tables()) {
        const QString t = QString::fromLatin1(table);
        // SQLite has row triggers of one event each; PostgreSQL one statement trigger.
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            // For example tariff_weight_version_insert; the event suffix keeps the three names of
            // a table distinct.
            const QString name = QStringLiteral("%1_version_%2").arg(t, QString::fromLatin1(event).toLower());
            out.push_back({server_object::kind::trigger, keep(name),
                           {.sqlite = keep(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN "
                                                          "UPDATE tariff_version SET version = version + 1 WHERE id = 1; END")
                                               .arg(name, QString::fromLatin1(event), t))},
                           table});
        }
        const QString name = t + QStringLiteral("_version");
        // One statement trigger can cover all four events, and TRUNCATE can be caught only by a
        // statement trigger.
        out.push_back({server_object::kind::trigger, keep(name),
                       {.postgres = keep(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 "
                                                        "FOR EACH STATEMENT EXECUTE FUNCTION tariff_version_moves()")
                                             .arg(name, t))},
                       table});
    }
    return out;
}

} // namespace

// A name added here gets its triggers from objects() without further code; the names go into the
// SQL unquoted.
const std::vector<const char *> &fee_tariff_tables()
{
    static const std::vector<const char *> tables = {
        "tariff_weight",          "tariff_weight_extra", "tariff_tray",           "tariff_tray_extra",
        "tariff_pallet",          "tariff_pallet_extra", "tariff_delivery_options", "tariff_pay_at_delivery",
        "tariff_insurance_plus",  "tariff_rshipment",    "tariff_extra",
    };
    return tables;
}

schema_group tariff_version_group()
{
    return {
        "tariff_version",
        []() -> const std::vector<const table_def *> & {
            static const std::vector<const table_def *> tables = {&tariff_version};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            // Built once, so keep() does not store the same texts again on later calls.
            static const std::vector<server_object> o = objects();
            return o;
        },
    };
}

} // namespace server
