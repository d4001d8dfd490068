#include "server/objects/data_model_two_parts.h"

namespace server::data_model_two {
namespace {

constexpr const char *sqlite_now = "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";

server_object trigger(const QString &name, const char *table, const QString &sqlite, const QString &postgres)
{
    return {server_object::kind::trigger, keep(name),
            {.sqlite = sqlite.isEmpty() ? nullptr : keep(sqlite), .postgres = postgres.isEmpty() ? nullptr : keep(postgres)},
            table};
}

// An invoice table and the payments that settle it.
struct settled_by {
    const char *payments;
    const char *invoices;
    const char *link;         // the payment's column naming the invoice
    const char *invoice_key;
    const char *payable;      // the amount that settles it, over the invoice's columns prefixed "%I."
};

// A cash invoice is paid with its total, which is rounded to 5 forints; every
// other invoice with its gross sum.
const settled_by issued = {"invoice_payments", "invoice_header", "invoice_header_id", "invoice_header_id",
                           "COALESCE(CASE WHEN %I.payment_type_id = 1 THEN %I.total END, %I.gross_sum)"};
const settled_by incoming = {"invoice_incoming_payments", "invoice_incoming", "invoice_incoming_id", "id", "%I.gross_sum"};

QString sqlite_recompute(const settled_by &s, const char *row)
{
    const QString inv = QString::fromLatin1(s.invoices);
    const QString of_invoice = QStringLiteral("FROM %1 p WHERE p.%2 = %3.%4").arg(s.payments, s.link, inv, s.invoice_key);
    const QString payable = QString::fromLatin1(s.payable).replace(QStringLiteral("%I"), inv);
    // Whole hundredths: the file keeps amounts as binary fractions, and the
    // comparison must be exact.
    return QStringLiteral(
               "UPDATE %1 SET "
               "paid_sum = (SELECT SUM(ROUND(COALESCE(p.amount, 0) * 100)) / 100.0 %2), "
               "paid_off = (SELECT CASE WHEN COUNT(*) = 0 THEN NULL "
               "WHEN SUM(ROUND(COALESCE(p.amount, 0) * 100)) = ROUND(%3 * 100) THEN 1 ELSE 0 END %2), "
               "last_payment_date = COALESCE((SELECT strftime('%Y-%m-%d %H:%M:%S', MAX(p.payment_date)) %2), last_payment_date), "
               "payment_mode = COALESCE((SELECT MAX(p.payment_mode COLLATE HU) %2), payment_mode) "
               "WHERE %4 = %5.%6;")
        .arg(inv, of_invoice, payable, s.invoice_key, QString::fromLatin1(row), s.link);
}

std::vector<server_object> derived_columns(const settled_by &s)
{
    const QString base = QString::fromLatin1(s.payments) + QStringLiteral("_derive");
    const char *on = s.payments;
    std::vector<server_object> out;
    out.push_back(trigger(base + QStringLiteral("_insert"), on,
                          QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON %2 FOR EACH ROW BEGIN %3 END")
                              .arg(base, on, sqlite_recompute(s, "NEW")),
                          {}));
    out.push_back(trigger(base + QStringLiteral("_update"), on,
                          QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE ON %2 FOR EACH ROW BEGIN %3 %4 END")
                              .arg(base, on, sqlite_recompute(s, "OLD"), sqlite_recompute(s, "NEW")),
                          {}));
    out.push_back(trigger(base + QStringLiteral("_delete"), on,
                          QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 FOR EACH ROW BEGIN %3 END")
                              .arg(base, on, sqlite_recompute(s, "OLD")),
                          {}));

    const QString payable = QString::fromLatin1(s.payable).replace(QStringLiteral("%I"), QStringLiteral("i"));
    // The modes in Hungarian text order, as the HU collation of the SQLite connection has them.
    // The invoice row is locked first: a second payment of the invoice waits
    // here for the first one's commit, and the sum that follows (a statement of
    // its own, so with a snapshot taken after the wait) counts both.
    const QString pg = QStringLiteral(
        "CREATE OR REPLACE FUNCTION %1_for(invoice integer) RETURNS void LANGUAGE sql VOLATILE AS $body$ "
        "SELECT 1 FROM %2 WHERE %6 = invoice FOR UPDATE; "
        "UPDATE %2 i SET paid_sum = s.paid_sum, "
        "paid_off = CASE WHEN s.n = 0 THEN NULL WHEN s.paid_sum = %3 THEN 1 ELSE 0 END, "
        "last_payment_date = COALESCE(s.last_date::timestamp, i.last_payment_date), "
        "payment_mode = COALESCE(s.mode, i.payment_mode) "
        "FROM (SELECT COUNT(*) AS n, SUM(COALESCE(p.amount, 0)) AS paid_sum, MAX(p.payment_date) AS last_date, "
        "MAX(p.payment_mode COLLATE \"hu-HU-x-icu\") AS mode FROM %4 p WHERE p.%5 = invoice) s "
        "WHERE i.%6 = invoice $body$;\n"
        "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
        "IF TG_OP <> 'INSERT' THEN PERFORM %1_for(OLD.%5); END IF; "
        "IF TG_OP <> 'DELETE' THEN PERFORM %1_for(NEW.%5); END IF; "
        "RETURN NULL; END $body$;\n"
        "CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %4 FOR EACH ROW EXECUTE FUNCTION %1()")
        .arg(base, s.invoices, payable, s.payments, s.link, s.invoice_key);
    out.push_back(trigger(base, on, {}, pg));
    return out;
}

} // namespace

std::vector<server_object> clock_objects()
{
    // The stamps show the server's own local time (its configured zone, whatever
    // the session's), as SQLite's do on a single workstation. Reading the zone
    // from pg_settings costs most of a millisecond, and scans and stamp triggers
    // ask for the time all the time: each session reads it once and keeps it in
    // a setting of its own.
    return {{server_object::kind::step, "server_local_now",
             {.postgres = "CREATE OR REPLACE FUNCTION server_local_now() RETURNS timestamp LANGUAGE plpgsql STABLE AS $body$ "
                          "DECLARE zone text := current_setting('pakro.server_zone', true); "
                          "BEGIN "
                          "IF zone IS NULL OR zone = '' THEN "
                          "SELECT reset_val INTO zone FROM pg_settings WHERE name = 'TimeZone'; "
                          "zone := COALESCE(zone, 'UTC'); "
                          "PERFORM set_config('pakro.server_zone', zone, false); "
                          "END IF; "
                          "RETURN (statement_timestamp() AT TIME ZONE zone)::timestamp(3); "
                          "END $body$"}}};
}

std::vector<server_object> stamp_objects()
{
    struct stamp {
        const char *table;
        const char *column;
    };
    std::vector<server_object> out;
    for (const stamp s : {stamp{"invoice_header", "insert_date"}, stamp{"invoice_detail", "insert_date"},
                          stamp{"invoice_incoming", "insert_date"}, stamp{"claim", "insert_date"},
                          stamp{"claim_detail", "insert_date"}, stamp{"claim_history", "insert_date"},
                          stamp{"q47_pickup", "insert_date"}, stamp{"q47_address", "letrehozva"}}) {
        const QString name = QStringLiteral("%1_stamp_%2").arg(s.table, s.column);
        out.push_back(trigger(
            name, s.table,
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW WHEN NEW.%3 IS NULL "
                           "BEGIN UPDATE %2 SET %3 = %4 WHERE rowid = NEW.rowid; END")
                .arg(name, s.table, s.column, sqlite_now),
            QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                           "IF NEW.%3 IS NULL THEN NEW.%3 := server_local_now(); END IF; RETURN NEW; END $body$;\n"
                           "CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(name, s.table, s.column)));
    }
    return out;
}

// An incoming invoice's gross amount is typed after its settlements at times:
// the paid-off flag follows it. Only where settlements exist, so that a paid
// state that none of them carries stays as it is.
std::vector<server_object> payable_changed(const settled_by &s)
{
    const QString name = QString::fromLatin1(s.invoices) + QStringLiteral("_payable_changed");
    const QString of_invoice = QStringLiteral("EXISTS (SELECT 1 FROM %1 p WHERE p.%2 = NEW.%3)").arg(s.payments, s.link, s.invoice_key);
    QString recompute = sqlite_recompute(s, "NEW");
    recompute.replace(QStringLiteral("NEW.") + QString::fromLatin1(s.link), QStringLiteral("NEW.") + QString::fromLatin1(s.invoice_key));
    const QString derive = QString::fromLatin1(s.payments) + QStringLiteral("_derive_for");
    return {trigger(name, s.invoices,
                    QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF gross_sum ON %2 FOR EACH ROW "
                                   "WHEN NEW.gross_sum IS NOT OLD.gross_sum AND %3 BEGIN %4 END")
                        .arg(name, s.invoices, of_invoice, recompute),
                    {}),
            trigger(name + QStringLiteral("_pg"), s.invoices, {},
                    QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                                   "IF NEW.gross_sum IS DISTINCT FROM OLD.gross_sum AND %3 THEN PERFORM %4(NEW.%5); END IF; "
                                   "RETURN NULL; END $body$;\n"
                                   "CREATE TRIGGER %1_pg AFTER UPDATE OF gross_sum ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                        .arg(name, s.invoices, of_invoice, derive, s.invoice_key))};
}

std::vector<server_object> payment_objects()
{
    std::vector<server_object> out = derived_columns(issued);
    for (auto &o : derived_columns(incoming))
        out.push_back(o);
    for (auto &o : payable_changed(incoming))
        out.push_back(o);
    return out;
}

} // namespace server::data_model_two
