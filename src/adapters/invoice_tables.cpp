/*
 * Describes the invoice header and its detail rows as data, with a different way of saving for
 * each. A header brings its own number, is matched by key alone and has no column marked false, so
 * its insert_date is sent too. A detail row gets its key and insert_date from the database and is
 * matched by key_and_changed. Since the header's number is known before its insert, the detail
 * rows can be filled in with it beforehand. invoice_tables passes both definitions to the
 * catalogue.
 */
#include "adapters/invoice_tables.h"

namespace adapters {

// The invoice number is taken from the business line's counter before the insert,
// so the key is written like every other column. pickup_id holds a 14-digit
// yyyymmddhhmmss stamp on headers of the invoice run, beyond a 32-bit integer.
const table_def invoice_header = {
    .name = "invoice_header",
    .key = {"invoice_header_id"},
    .identity = false,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"invoice_header_id", type::I},
        {"invoice_is_consolidated", type::L},
        {"pickup_id", type::N(14, 0)},
        {"consignee_id", type::I},
        {"customer_id", type::I},
        {"tracking_number", type::V(20)},
        {"creation_date", type::T},
        {"actual_date", type::T},
        {"payment_deadline", type::T},
        {"payment_type_id", type::I},
        {"customer_name", type::V(250)},
        {"customer_address", type::V(250)},
        {"customer_vat", type::V(15)},
        {"customer_euvat", type::V(15)},
        {"printed_copies", type::I},
        {"currency", type::V(3)},
        {"header_text", type::V(250)},
        {"report_file", type::V(128)},
        {"net_sum", type::N(10, 2)},
        {"discount_sum", type::N(10, 2)},
        {"vat_category_1_value", type::N(10, 2)},
        {"vat_category_2_value", type::N(10, 2)},
        {"vat_category_3_value", type::N(10, 2)},
        {"vat_sum", type::N(10, 2)},
        {"gross_sum", type::N(10, 0)},
        {"prepaid_sum", type::N(10, 0)},
        {"total", type::N(10, 0)},
        {"culture", type::V(10)},
        {"bank", type::V(64)},
        {"registration_name", type::V(30)},
        {"customer_financial_name", type::V(50)},
        {"customer_financial_address", type::V(250)},
        {"storno", type::L},
        {"special_invoice", type::L},
        {"invoice_title", type::V(40)},
        {"invoice_note", type::V(250)},
        {"vat_category_1", type::V(5)},
        {"vat_category_2", type::V(5)},
        {"vat_category_3", type::V(5)},
        {"paid_sum", type::N(10, 2)},
        {"payment_mode", type::V(30)},
        {"paid_off", type::L},
        {"last_payment_date", type::T},
        {"insert_date", type::T},
        {"division_id", type::I},
        {"new_invoice_header_id", type::I},
        {"prev_invoice_header_id", type::I},
        {"zub", type::L},
    },
};

// pickup_id is a plain integer here, so the 14-digit stamp of a header must not be copied into it:
// 20240305070800 is far above 2147483647. Amounts keep two decimals, while gross_sum in the header
// is N(10,0); two rows of 100.25 add up to 200.50, which has to become a whole number before it
// fits. packs and weight are whole numbers as well, so a weight of 2.5 does not fit.
const table_def invoice_detail = {
    .name = "invoice_detail",
    .key = {"invoice_detail_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"invoice_detail_id", type::I, false},
        {"invoice_header_id", type::I},
        {"name", type::V(50)},
        {"gid", type::V(10)},
        {"amount", type::N(10, 2)},
        {"unit", type::V(10)},
        {"net_price_per_unit", type::N(10, 2)},
        {"net_price", type::N(10, 2)},
        {"vat_category", type::I},
        {"vat_value", type::N(10, 2)},
        {"gross_price", type::N(10, 2)},
        {"tracking_number", type::V(20)},
        {"pickup_id", type::I},
        {"consignee_name", type::V(100)},
        {"receiver_date", type::T},
        {"shipment_type", type::V(20)},
        {"packs", type::I},
        {"weight", type::I},
        {"rest", type::I},
        {"service_type", type::V(30)},
        {"delivery_options", type::V(100)},
        {"insert_date", type::T, false},
    },
};

// The header stands first, but find_table goes by name and does not depend on this order.
const std::vector<const table_def *> &invoice_tables()
{
    static const std::vector<const table_def *> tables = {&invoice_header, &invoice_detail};
    return tables;
}

} // namespace adapters
