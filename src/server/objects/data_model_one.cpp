#include "server/objects/data_model_one.h"

#include "server/objects/shipment_views.h"

#include <deque>

namespace server {
namespace {

using adapters::table_def;
using adapters::match_rule;
using adapters::variant;
namespace type = core::type;

// The notice queue: every e-mail and SMS is queued here and sent later, e-mails
// by the notifier, SMS by an outside gateway. A new row waits (processed 0); the
// notifier claims an e-mail row (processed 2, claimed_date) before it sends it.
const table_def notification_log = {
    .name = "notification_log",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"notification_type", type::I},
        {"pickup_id", type::I},
        {"email_subject", type::V(250)},
        {"email_address", type::V(254)},
        {"email_body", type::M},
        {"mobile", type::V(20)},
        {"sms_text", type::M},
        {"delivery_date", type::T},
        {"processed", type::I},
        {"email_error", type::M},
        {"smtp_log", type::M},
        {"insert_date", type::T},
        {"claimed_date", type::T},
    },
};

// Web-shop orders, which shipments and claims refer to by their key.
const table_def webshop_order = {
    .name = "webshop_order",
    .key = {"webshop_order_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"webshop_order_id", type::I, false},
        {"customer_id", type::I},
        {"pickup_id", type::I},
        {"insert_date", type::T},
    },
};

// What get_backup_log lists: one row per backup the server made.
const table_def backup_log = {
    .name = "backup_log",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"backup_date", type::T},
        {"file_name", type::V(250)},
        {"note", type::V(250)},
    },
};

const char *kept(const QString &sql)
{
    static std::deque<QByteArray> store;
    store.push_back(sql.toUtf8());
    return store.back().constData();
}

server_object index(const char *name, const char *sql)
{
    return {server_object::kind::index, name, {.both = sql}};
}

// An index that PostgreSQL alone needs: its indexes in ascending order give a
// descending order with the NULLs first, where SQLite's give it with the NULLs last.
server_object postgres_index(const char *name, const char *sql)
{
    return {server_object::kind::index, name, {.postgres = sql}};
}

// Indexes for the filters of the screens and lists: shipments by waybill number,
// period, courier and hand-over day; parcels and events by shipment; address
// books by customer.
void add_indexes(std::vector<server_object> &o)
{
    // one row per waybill number, also when two workstations create it at once
    o.push_back(index("pickup_tracking_number", "CREATE UNIQUE INDEX IF NOT EXISTS ix_pickup_tracking_number ON pickup (tracking_number)"));
    o.push_back(index("pickup_customer", "CREATE INDEX IF NOT EXISTS ix_pickup_customer ON pickup (customer_id, pickup_date)"));
    o.push_back(index("pickup_pickup_date", "CREATE INDEX IF NOT EXISTS ix_pickup_pickup_date ON pickup (pickup_date)"));
    o.push_back(index("pickup_insert_date", "CREATE INDEX IF NOT EXISTS ix_pickup_insert_date ON pickup (insert_date)"));
    o.push_back(index("pickup_receiver_date", "CREATE INDEX IF NOT EXISTS ix_pickup_receiver_date ON pickup (receiver_date)"));
    o.push_back(index("pickup_prepared_for_delivery",
                      "CREATE INDEX IF NOT EXISTS ix_pickup_prepared_for_delivery ON pickup (prepared_for_delivery, "
                      "prepared_for_delivery_courier_id)"));
    o.push_back(index("pickup_pickup_courier", "CREATE INDEX IF NOT EXISTS ix_pickup_pickup_courier ON pickup (pickup_courier_id, pickup_date)"));
    o.push_back(index("pickup_delivery_courier",
                      "CREATE INDEX IF NOT EXISTS ix_pickup_delivery_courier ON pickup (delivery_courier_id, delivery_date)"));
    o.push_back(index("pickup_depot_move", "CREATE INDEX IF NOT EXISTS ix_pickup_depot_move ON pickup (depot_move_date, depot_move_depot_group)"));
    o.push_back(index("pickup_invoice_header", "CREATE INDEX IF NOT EXISTS ix_pickup_invoice_header ON pickup (invoice_header_id)"));
    o.push_back(index("pickup_phone_call", "CREATE INDEX IF NOT EXISTS ix_pickup_phone_call ON pickup (phone_call_id)"));

    // a parcel is its shipment and its number: two scans racing for it make one row
    o.push_back(index("package_pickup", "CREATE UNIQUE INDEX IF NOT EXISTS ix_package_pickup ON package (pickup_id, number)"));
    o.push_back(index("package_prepared_for_delivery",
                      "CREATE INDEX IF NOT EXISTS ix_package_prepared_for_delivery ON package (prepared_for_delivery, "
                      "prepared_for_delivery_courier_id)"));
    o.push_back(index("package_depot_move", "CREATE INDEX IF NOT EXISTS ix_package_depot_move ON package (depot_move_date, depot_move_depot_group)"));
    o.push_back(index("package_warehouse_check", "CREATE INDEX IF NOT EXISTS ix_package_warehouse_check ON package (warehouse_check)"));

    o.push_back(index("package_history_pickup", "CREATE INDEX IF NOT EXISTS ix_package_history_pickup ON package_history (pickup_id, scan_type)"));
    o.push_back(index("package_history_phone_call",
                      "CREATE INDEX IF NOT EXISTS ix_package_history_phone_call ON package_history (phone_call_id)"));
    o.push_back(index("package_history_scan", "CREATE INDEX IF NOT EXISTS ix_package_history_scan ON package_history (scan_type, scan_date)"));

    o.push_back(index("exception_pickup", "CREATE INDEX IF NOT EXISTS ix_exception_pickup ON exception (pickup_id, exception_date)"));
    o.push_back(index("exception_date", "CREATE INDEX IF NOT EXISTS ix_exception_date ON exception (exception_date)"));

    o.push_back(index("dispatch_courier_date", "CREATE INDEX IF NOT EXISTS ix_dispatch_courier_date ON dispatch (courier_id, dispatch_date)"));
    o.push_back(index("dispatch_pickup", "CREATE INDEX IF NOT EXISTS ix_dispatch_pickup ON dispatch (pickup_id)"));

    o.push_back(index("phone_call_calling_date", "CREATE INDEX IF NOT EXISTS ix_phone_call_calling_date ON phone_call (calling_date)"));
    o.push_back(index("phone_call_pickup_date", "CREATE INDEX IF NOT EXISTS ix_phone_call_pickup_date ON phone_call (pickup_date)"));
    o.push_back(index("phone_call_tracking_number",
                      "CREATE INDEX IF NOT EXISTS ix_phone_call_tracking_number ON phone_call (tracking_number)"));

    o.push_back(index("customer_last_activity", "CREATE INDEX IF NOT EXISTS ix_customer_last_activity ON customer (last_activity_date)"));
    // The choosers' most recently active first ("desc nulls last").
    o.push_back(postgres_index("customer_last_activity_recent",
                               "CREATE INDEX IF NOT EXISTS ix_customer_last_activity_recent ON customer (last_activity_date DESC NULLS LAST)"));
    o.push_back(index("customer_import_code", "CREATE INDEX IF NOT EXISTS ix_customer_import_code ON customer (import_code)"));
    o.push_back(index("customer_expense_incuring", "CREATE INDEX IF NOT EXISTS ix_customer_expense_incuring ON customer (expense_incuring_id)"));
    for (const char *book : {"consignee", "shipper", "third_party"}) {
        o.push_back(index(kept(QStringLiteral("%1_customer").arg(QString::fromUtf8(book))),
                          kept(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_customer ON %1 (customer_id, last_activity_date)")
                                   .arg(QString::fromUtf8(book)))));
        o.push_back(postgres_index(
            kept(QStringLiteral("%1_customer_recent").arg(QString::fromUtf8(book))),
            kept(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_customer_recent ON %1 (customer_id, last_activity_date DESC NULLS LAST)")
                     .arg(QString::fromUtf8(book)))));
        o.push_back(index(kept(QStringLiteral("%1_code").arg(QString::fromUtf8(book))),
                          kept(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_code ON %1 (code)").arg(QString::fromUtf8(book)))));
    }
    o.push_back(index("customer_contact_customer",
                      "CREATE INDEX IF NOT EXISTS ix_customer_contact_customer ON customer_contact (customer_id)"));
    o.push_back(index("customer_charge_code_customer",
                      "CREATE INDEX IF NOT EXISTS ix_customer_charge_code_customer ON customer_charge_code (customer_id)"));
    o.push_back(index("online_user_customer", "CREATE INDEX IF NOT EXISTS ix_online_user_customer ON online_user (customer_id)"));
    // One portal account per login name: two workstations adding the same name
    // at once end in one row and the other's refusal.
    o.push_back(index("online_user_login_unique",
                      "CREATE UNIQUE INDEX IF NOT EXISTS ux_online_user_login ON online_user (login_name)"));
    // not unique: a deleted user keeps its row as "!" + name, which may repeat
    o.push_back(index("user_login", "CREATE INDEX IF NOT EXISTS ix_user_login ON [user] (login_id)"));
    // but one live user per name: the login reads one row by its name
    o.push_back(index("user_login_live",
                      "CREATE UNIQUE INDEX IF NOT EXISTS ix_user_login_live ON [user] (login_id) WHERE login_id NOT LIKE '!%'"));
    o.push_back(index("postal_code_courier", "CREATE INDEX IF NOT EXISTS ix_postal_code_courier ON postal_code (courier_id)"));
    o.push_back(index("courier_subcontractor", "CREATE INDEX IF NOT EXISTS ix_courier_subcontractor ON courier (subcontractor_id)"));
    o.push_back(index("notification_log_waiting",
                      "CREATE INDEX IF NOT EXISTS ix_notification_log_waiting ON notification_log (processed, notification_type)"));
    o.push_back(index("notification_log_pickup",
                      "CREATE INDEX IF NOT EXISTS ix_notification_log_pickup ON notification_log (pickup_id, insert_date)"));
}

// A column the database fills on insert: always (the storing moment of an event
// row), or only when the insert gave no value (a creation date a writer may set).
struct stamp {
    const char *table;
    const char *column;
    bool always;
    const char *value_sqlite;
    const char *value_postgres;
};

// The server's local time, to the millisecond, on both (server_local_now() comes
// with the clock objects of the schema, since PostgreSQL sessions run in UTC).
constexpr const char *now_sqlite = "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";
constexpr const char *now_postgres = "server_local_now()";

// One trigger per table sets all of its stamps.
void add_stamps(std::vector<server_object> &o)
{
    const std::vector<stamp> stamps = {
        {"exception", "insert_date", true, now_sqlite, now_postgres},
        {"package_history", "insert_date", true, now_sqlite, now_postgres},
        {"notification_log", "insert_date", true, now_sqlite, now_postgres},
        {"notification_log", "processed", false, "0", "0"},
        {"customer", "insert_date", false, now_sqlite, now_postgres},
        {"consignee", "insert_date", false, now_sqlite, now_postgres},
        {"shipper", "insert_date", false, now_sqlite, now_postgres},
        {"third_party", "insert_date", false, now_sqlite, now_postgres},
        {"online_user", "insert_date", false, now_sqlite, now_postgres},
        {"pickup", "insert_date", false, now_sqlite, now_postgres},
        {"pickup_scheduled", "created", false, now_sqlite, now_postgres},
        {"pickup_scheduled", "insert_date", false, now_sqlite, now_postgres},
        {"package", "insert_date", false, now_sqlite, now_postgres},
        {"user", "created", false, now_sqlite, now_postgres},
        {"webshop_order", "insert_date", false, now_sqlite, now_postgres},
        {"backup_log", "backup_date", false, now_sqlite, now_postgres},
    };
    QStringList tables;
    for (const auto &s : stamps)
        if (!tables.contains(QString::fromUtf8(s.table)))
            tables << QString::fromUtf8(s.table);
    for (const QString &table : tables) {
        const QString name = QStringLiteral("stamp_") + table;
        const QString quoted = table == u"user" ? QStringLiteral("[user]") : table;
        QStringList sqlite;
        QStringList postgres;
        QStringList unset;  // SQLite: the trigger runs only for a row that an insert left without a stamp
        bool always = false;
        for (const auto &s : stamps) {
            if (table != QString::fromUtf8(s.table))
                continue;
            const QString col = QString::fromUtf8(s.column);
            always = always || s.always;
            unset << QStringLiteral("NEW.%1 IS NULL").arg(col);
            // SQLite cannot change NEW before the insert; it corrects the stored row.
            sqlite << QStringLiteral("UPDATE %1 SET %2 = %3 WHERE rowid = NEW.rowid%4;")
                          .arg(quoted, col, QString::fromUtf8(s.value_sqlite),
                               s.always ? QString() : QStringLiteral(" AND %1 IS NULL").arg(col));
            postgres << (s.always ? QStringLiteral("NEW.%1 := %2;").arg(col, QString::fromUtf8(s.value_postgres))
                                  : QStringLiteral("IF NEW.%1 IS NULL THEN NEW.%1 := %2; END IF;").arg(col, QString::fromUtf8(s.value_postgres)));
        }
        const QString when = always ? QString() : QStringLiteral(" WHEN ") + unset.join(QStringLiteral(" OR "));
        const QString sqlite_sql = QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW%3 BEGIN %4 END")
                                       .arg(name, quoted, when, sqlite.join(u' '));
        const QString postgres_sql =
            QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 RETURN NEW; END $$;\n"
                           "CREATE TRIGGER %1 BEFORE INSERT ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(name, postgres.join(u' '), quoted);
        o.push_back({server_object::kind::trigger, kept(name), {.sqlite = kept(sqlite_sql), .postgres = kept(postgres_sql)}, kept(table)});
    }
}

// Storing an exception, through the adapter or by a plain insert of the
// write-back, marks its shipment: the flag, the time and code of the latest
// exception, and the final or live return when the code carries VV or EV.
QString exception_marks_update(const QString &now)
{
    const QString when = QStringLiteral("COALESCE(NEW.exception_date, %1)").arg(now);
    const QString latest = QStringLiteral("exception_last IS NULL OR %1 >= exception_last").arg(when);
    return QStringLiteral(
               "UPDATE pickup SET exception = 1, "
               "exception_last = CASE WHEN %2 THEN %1 ELSE exception_last END, "
               "exception_last_code = CASE WHEN %2 THEN NEW.exception_code ELSE exception_last_code END, "
               "delivery_final_return = CASE WHEN EXISTS (SELECT 1 FROM exception_code ec "
               "WHERE ec.exception_code = NEW.exception_code AND ec.VV = 1) THEN 1 ELSE delivery_final_return END, "
               "delivery_live_return = CASE WHEN EXISTS (SELECT 1 FROM exception_code ec "
               "WHERE ec.exception_code = NEW.exception_code AND ec.EV = 1) THEN 1 ELSE delivery_live_return END "
               "WHERE pickup_id = NEW.pickup_id;")
        .arg(when, latest);
}

void add_exception_marks(std::vector<server_object> &o)
{
    const QString lite = exception_marks_update(QString::fromUtf8(now_sqlite));
    o.push_back({server_object::kind::trigger,
                 "exception_marks",
                 {.sqlite = kept(QStringLiteral("CREATE TRIGGER exception_marks AFTER INSERT ON exception FOR EACH ROW BEGIN %1 END").arg(lite)),
                  .postgres = kept(QStringLiteral(
                                       "CREATE OR REPLACE FUNCTION exception_marks() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                       "BEGIN %1 RETURN NULL; END $$;\n"
                                       "CREATE TRIGGER exception_marks AFTER INSERT OR UPDATE OF exception_code, exception_date, "
                                       "pickup_id ON exception FOR EACH ROW EXECUTE FUNCTION exception_marks()")
                                       .arg(exception_marks_update(QString::fromUtf8(now_postgres))))},
                 "exception"});
    // PostgreSQL's one trigger covers updates too.
    o.push_back({server_object::kind::trigger,
                 "exception_marks_update",
                 {.sqlite = kept(QStringLiteral("CREATE TRIGGER exception_marks_update AFTER UPDATE OF exception_code, exception_date, "
                                                "pickup_id ON exception FOR EACH ROW BEGIN %1 END")
                                     .arg(lite))},
                 "exception"});
}

} // namespace

schema_group data_model_one_group()
{
    return {
        "data_model_one",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {&notification_log, &webshop_order, &backup_log};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            static const std::vector<server_object> objects = [] {
                std::vector<server_object> o;
                add_indexes(o);
                add_stamps(o);
                add_exception_marks(o);
                for (const auto &v : shipment_views())
                    o.push_back(v);
                return o;
            }();
            return objects;
        },
    };
}

} // namespace server
