/*
 * Declares a schema group that has no tables, only two views that summarise pickup. Each view is
 * written once per database because the date functions differ; the two texts must keep the same
 * column names and whole-number results. The PostgreSQL text of the second view calls
 * server_local_now, so that function has to exist before the view is created.
 */
#include "server/objects/sales_views.h"

namespace server {

// The window starts at midnight 31 days before today, so napja runs from 0 for today to 31 unless
// a shipment is dated ahead. Only the dates count: a latest shipment at 23:50 yesterday gives 1
// even at 00:10 today. Customers without a shipment in the window drop out through the join.
schema_group sales_views_group()
{
    return {
        "sales_views",
        []() -> const std::vector<const adapters::table_def *> & {
            // The callback returns a reference, so even the empty list must be an object that
            // outlives the call.
            static const std::vector<const adapters::table_def *> none;
            return none;
        },
        []() -> const std::vector<server_object> & {
            using k = server_object::kind;
            // napja: calendar days between the latest shipment and the server's today.
            static const std::vector<server_object> objects = {
                {k::view, "daily_shipments_sum",
                 {.sqlite = "CREATE VIEW daily_shipments_sum AS SELECT CAST(strftime('%Y', insert_date) AS INTEGER) AS year, "
                            "CAST(strftime('%m', insert_date) AS INTEGER) AS month, CAST(strftime('%d', insert_date) AS INTEGER) AS day, "
                            "COUNT(*) AS shipments FROM pickup WHERE insert_date IS NOT NULL GROUP BY 1, 2, 3",
                  .postgres = "CREATE VIEW daily_shipments_sum AS SELECT CAST(EXTRACT(YEAR FROM insert_date) AS INTEGER) AS year, "
                              "CAST(EXTRACT(MONTH FROM insert_date) AS INTEGER) AS month, CAST(EXTRACT(DAY FROM insert_date) AS INTEGER) AS day, "
                              "COUNT(*) AS shipments FROM pickup WHERE insert_date IS NOT NULL GROUP BY 1, 2, 3"}},
                {k::view, "utolso_31_nap_aktiv_ugyfelei",
                 {.sqlite = "CREATE VIEW utolso_31_nap_aktiv_ugyfelei AS SELECT c.customer_id AS id, c.name AS \"Ugyfelnev\", "
                            "MAX(p.insert_date) AS \"UtolsoKuldemeny\", "
                            "CAST(julianday(date('now', 'localtime')) - julianday(date(MAX(p.insert_date))) AS INTEGER) AS napja "
                            "FROM customer c JOIN pickup p ON p.customer_id = c.customer_id "
                            "WHERE p.insert_date >= date('now', 'localtime', '-31 days') GROUP BY c.customer_id, c.name",
                  .postgres = "CREATE VIEW utolso_31_nap_aktiv_ugyfelei AS SELECT c.customer_id AS id, c.name AS \"Ugyfelnev\", "
                              "MAX(p.insert_date) AS \"UtolsoKuldemeny\", "
                              "(CAST(server_local_now() AS date) - CAST(MAX(p.insert_date) AS date)) AS napja "
                              "FROM customer c JOIN pickup p ON p.customer_id = c.customer_id "
                              "WHERE p.insert_date >= CAST(server_local_now() AS date) - 31 GROUP BY c.customer_id, c.name"}},
            };
            return objects;
        },
    };
}

} // namespace server
