/*
 * Describes five server tables as constant data that a table adapter turns into SQL and cursor
 * columns. On loading, a definition supplies the columns and their types; on saving, its key,
 * match rule and written flags decide which row is hit and which columns are sent. The three
 * tables under key_and_changed refuse an ordinary save when a column being changed no longer holds
 * its loaded value, while invoice_incoming and global_settings are matched by key alone. The id
 * columns are not written: the server assigns them on insert and the adapter puts them into the
 * cursor.
 */
#include "adapters/payment_tables.h"

namespace adapters {

// Only changed columns are compared. If amount was loaded as 100.00 and is edited to 120.00, the
// update sets amount to 120.00 where id matches and amount is still 100.00; no matching row means
// a conflict, and the edit stays pending. A loaded null is compared with IS NULL.
const table_def invoice_payments = {
    .name = "invoice_payments",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"invoice_header_id", type::I},
        {"payment_date", type::D},
        {"amount", type::N(10, 2)},
        {"description", type::V(150)},
        {"payment_mode", type::V(30)},
    },
};

// paid_sum, last_payment_date, payment_mode and paid_off are kept by the server
// from the settlements (see the payment triggers of the schema).
const table_def invoice_incoming = {
    .name = "invoice_incoming",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"id", type::I, false},
        {"invoice_number", type::V(25)},
        {"customer_name", type::V(50)},
        {"actual_date", type::T},
        {"creation_date", type::T},
        {"payment_deadline", type::T},
        {"net_sum", type::N(10, 2)},
        {"vat_sum", type::N(10, 2)},
        {"gross_sum", type::N(10, 2)},
        {"paid_sum", type::N(10, 2)},
        {"last_payment_date", type::T},
        {"payment_mode", type::V(30)},
        {"cost_account", type::V(15)},
        {"description", type::V(150)},
        {"paid_off", type::L},
        {"insert_date", type::T},
        {"division_id", type::I},
        {"zub", type::L},
    },
};

// Key and changed columns are matched here although the parent invoice_incoming is matched by key
// alone, so two edits of the same payment's amount conflict instead of the later one winning.
const table_def invoice_incoming_payments = {
    .name = "invoice_incoming_payments",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"invoice_incoming_id", type::I},
        {"payment_date", type::D},
        {"amount", type::N(10, 2)},
        {"description", type::V(150)},
        {"payment_mode", type::V(30)},
    },
};

// Deleting a row whose full_file_name was edited first still compares the loaded name, not the
// edited one.
const table_def invoice_incoming_scan = {
    .name = "invoice_incoming_scan",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"invoice_incoming_id", type::I},
        {"full_file_name", type::V(250)},
    },
};

// One row per business line. smtp_pass and dpd_password hold the sealed form
// (platform/installation_key), hence their width. The columns from
// customer_service_email on are settings that later screens need and no other
// table holds (docs/imports.md names the two of the imports).
const table_def global_settings = {
    .name = "global_settings",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"id", type::I, false},
        {"szamlariport", type::V(50)},
        {"report_path", type::V(128)},
        {"logo", type::V(150)},
        {"dimenzionalis_oszto", type::I},
        {"pickupfrom", type::I},
        {"pickupuntil", type::I},
        {"nev1", type::V(50)},
        {"nev2", type::V(50)},
        {"cim1", type::V(50)},
        {"cim2", type::V(50)},
        {"tel1", type::V(25)},
        {"www", type::V(25)},
        {"ado1", type::V(30)},
        {"ado2", type::V(30)},
        {"bank1", type::V(30)},
        {"bank2", type::V(30)},
        {"smtp", type::V(128)},
        {"smtp_port", type::I},
        {"smtp_user", type::V(128)},
        {"smtp_pass", type::V(250)},
        {"email1", type::V(128)},
        {"smtp_auth", type::L},
        {"smtp_plain_login", type::L},  // the SMTP password may go without TLS; false when empty
        {"lapolvaso_ut", type::V(128)},
        {"lapolvaso_sorszam", type::I},
        {"webserviceurl", type::V(200)},
        {"dpd_username", type::V(30)},
        {"dpd_password", type::V(250)},
        {"zub", type::L},
        {"invoice_id", type::I},
        {"sms_vege", type::V(100)},
        {"customer_service_email", type::V(128)},
        {"house_customer_id", type::I},
        {"tarvo_customer_id", type::I},
        {"zenobi_prefix", type::V(2)},
    },
};

const std::vector<const table_def *> &payment_tables()
{
    // Built on the first call and then shared by all callers. It stores addresses, so the
    // definitions are not copied; a new definition must be added here to be in the list.
    static const std::vector<const table_def *> tables = {
        &invoice_payments, &invoice_incoming, &invoice_incoming_payments, &invoice_incoming_scan, &global_settings,
    };
    return tables;
}

} // namespace adapters
