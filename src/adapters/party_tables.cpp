/*
 * Defines the tables of the parties to a shipment: customers with their three address books,
 * charge codes and contacts, and beside them the couriers and the portal accounts. All eight
 * tables have an identity, which stands first in the column list and is not written. The address
 * books get their columns from one function, so they cannot drift apart; the customer's columns
 * are a constant array, because customer_columns() lends them to the read-only customers list.
 * Three tables compare changed columns on save, the other five match by key alone. party_tables()
 * gives out pointers to the definitions.
 */
#include "adapters/party_tables.h"

namespace adapters {

// The customer's own address comes first, then the same nine fields return with the prefixes
// invoice_, postal_, sales_ and invoicewaybill_. The groups are not interchangeable by position:
// the customer's own has city before postal_code, the prefixed ones have it after. Nor are they by
// type: name is V(100), the prefixed names are V(50). The four revision marks, plain,
// invoice_data_, sales_data_ and online_data_, each come as a flag, a user and a date. A column
// added here also enters the customers list, so the view dbo.customers has to return it too.
constexpr column_def customer_column_list[] = {
    {"customer_id", type::I, false},
    {"name", type::V(100)},
    {"contact", type::V(50)},
    {"city", type::V(50)},
    {"postal_code", type::I},
    {"street", type::V(100)},
    {"phone", type::V(50)},
    {"fax", type::V(50)},
    {"mobile_phone", type::V(50)},
    {"email", type::V(50)},
    {"enforce_payment", type::L},
    {"payment_type", type::I},
    {"old_id", type::I},
    {"owner", type::I},
    {"black_listed", type::L},
    {"active", type::L},
    {"bank_account_number", type::V(30)},
    {"vat_id", type::V(15)},
    {"online_user_id", type::I},
    {"online_consignee_id", type::I},
    {"permament_pickup_fix_hour", type::I},
    {"permament_pickup_last_run", type::T},
    {"permament_pickup_days", type::I},
    {"document_handling_everyday", type::L},
    {"document_handling_days", type::I},
    {"customer_type_id", type::I},
    {"visszaru_felveteli_tiltas", type::L},
    {"invoice_name", type::V(50)},
    {"invoice_contact", type::V(50)},
    {"invoice_postal_code", type::I},
    {"invoice_city", type::V(50)},
    {"invoice_street", type::V(100)},
    {"invoice_phone", type::V(50)},
    {"invoice_fax", type::V(50)},
    {"invoice_mobile_phone", type::V(50)},
    {"invoice_email", type::V(50)},
    {"postal_name", type::V(50)},
    {"postal_contact", type::V(50)},
    {"postal_postal_code", type::I},
    {"postal_city", type::V(50)},
    {"postal_street", type::V(100)},
    {"postal_phone", type::V(50)},
    {"postal_fax", type::V(50)},
    {"postal_mobile_phone", type::V(50)},
    {"postal_email", type::V(50)},
    {"payment_latency_days", type::I},
    {"bank_account_number_alternate", type::V(30)},
    {"bank_name", type::V(50)},
    {"pay_at_delivery_mode_id", type::I},
    {"pay_at_delivery_days", type::I},
    {"tariff_id", type::I},
    {"tariff_type_id", type::I},
    {"sales_name", type::V(50)},
    {"sales_contact", type::V(50)},
    {"sales_postal_code", type::I},
    {"sales_city", type::V(50)},
    {"sales_street", type::V(100)},
    {"sales_phone", type::V(50)},
    {"sales_fax", type::V(50)},
    {"sales_mobile_phone", type::V(50)},
    {"sales_email", type::V(50)},
    {"contract_number", type::V(50)},
    {"contract_date", type::T},
    {"sales_executive_id", type::I},
    {"high_importance_customer", type::L},
    {"contract_active", type::L},
    {"visit_period_in_days", type::I},
    {"last_visit_date", type::T},
    {"sales_visiting_mode_id", type::I},
    {"revised", type::L},
    {"revised_by", type::I},
    {"revise_date", type::T},
    {"invoice_data_revised", type::L},
    {"invoice_data_revised_by", type::I},
    {"invoice_data_revise_date", type::T},
    {"sales_data_revised", type::L},
    {"sales_data_revised_by", type::I},
    {"sales_data_revise_date", type::T},
    {"online_data_revised", type::L},
    {"online_data_revised_by", type::I},
    {"online_data_revise_date", type::T},
    {"insert_date", type::T},
    {"inserted_by", type::I},
    {"expense_incuring_id", type::I},
    {"online", type::L},
    {"last_activity_date", type::T},
    {"import_code", type::V(20)},
    {"pickup_notification", type::L},
    {"pickup_notification_to_consignee", type::L},
    {"invoicewaybill_name", type::V(50)},
    {"invoicewaybill_contact", type::V(50)},
    {"invoicewaybill_postal_code", type::I},
    {"invoicewaybill_city", type::V(50)},
    {"invoicewaybill_street", type::V(100)},
    {"invoicewaybill_phone", type::V(50)},
    {"invoicewaybill_fax", type::V(50)},
    {"invoicewaybill_mobile_phone", type::V(50)},
    {"invoicewaybill_email", type::V(50)},
    {"note1", type::V(250)},
    {"note2", type::V(250)},
    {"note3", type::V(250)},
    {"note4", type::V(250)},
    {"q47", type::L},
    {"ltd", type::N(12, 8)},
    {"lng", type::N(12, 8)},
    {"email_notification_pickup", type::L},
    {"sms_notification_number", type::V(30)},
    {"invoicing_frequency", type::I},
    {"invoice_attachment_waybills", type::L},
    {"invoice_attachment_excel", type::L},
    {"charge_code_needed", type::L},
    {"special_tariff", type::L},
    {"color_code", type::I},
    {"invoice_group_type_id", type::I},
    {"last_invoice_date", type::T},
    {"q47_waybill", type::I},
    {"expense_incuring_old_id", type::I},
    {"volume_discount", type::L},
    {"q47_customer_id", type::I},
    {"zub", type::L},
};

// New customers come from the server procedure insert_customer, which returns
// the identity.
const table_def customer = {
    .name = "customer",
    .key = {"customer_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {std::begin(customer_column_list), std::end(customer_column_list)},
};

namespace {

// The three address books of a customer have the same columns in the same
// order; the consignees alone carry the coordinates.
std::vector<column_def> address_book_columns(const char *key, bool coordinates)
{
    // Only the key's name differs between the books. It is marked as not written because it is the
    // identity. With "shipper_id" and false the result is shipper_id followed by the 15 shared
    // columns, 16 in all. The callers pass string literals, which last as long as the program.
    std::vector<column_def> columns = {
        {key, type::I, false},
        {"name", type::V(100)},
        {"city", type::V(50)},
        {"contact", type::V(50)},
        {"email", type::C(50)},
        {"fax", type::V(50)},
        {"mobile_phone", type::V(50)},
        {"phone", type::V(50)},
        {"postal_code", type::I},
        {"street", type::V(100)},
        {"active", type::L},
        {"customer_id", type::I},
        {"last_activity_date", type::T},
        {"online", type::L},
        {"insert_date", type::T},
        {"code", type::V(10)},
    };
    // Appending keeps the first 16 positions equal in all three books: for the consignees ltd
    // becomes the 17th column and lng the 18th. Placed anywhere earlier, they would shift the
    // columns behind them for one book only.
    if (coordinates) {
        // Declared as N(10, 8), whereas customer has ltd and lng as N(12, 8), so the two
        // definitions must not be taken for each other when columns are copied.
        columns.push_back({"ltd", type::N(10, 8)});
        columns.push_back({"lng", type::N(10, 8)});
    }
    return columns;
}

} // namespace

// The one book asked for with coordinates. Its columns are made while the program starts, by a
// function that reads nothing but its arguments, so the order in which the tables are initialised
// does not matter.
const table_def consignee = {
    .name = "consignee",
    .key = {"consignee_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::lists_first,
    .columns = address_book_columns("consignee_id", true),
};

// email is C(50) here and in the other books but V(50) in customer. The shipment lists declare
// shipper_email and consignee_email as C(50) as well, so a change of this type has to be carried
// over there.
const table_def shipper = {
    .name = "shipper",
    .key = {"shipper_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::lists_first,
    .columns = address_book_columns("shipper_id", false),
};

// Has the same columns as shipper apart from the key, and no coordinates. customer_id ties an
// entry to the customer whose book it is in.
const table_def third_party = {
    .name = "third_party",
    .key = {"third_party_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::lists_first,
    .columns = address_book_columns("third_party_id", false),
};

// The two-character code ID is part of the key but may be NULL: the couriers
// screen makes couriers without it, so the identity alone is the primary key.
const table_def courier = {
    .name = "courier",
    .key = {"courier_id", "ID"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"courier_id", type::I, false},
        {"name", type::V(50)},
        {"active", type::L},
        {"ID", type::C(2)},
        {"depot_group", type::C(3)},
        {"daily_cost", type::I},
        {"subcontractor_id", type::I},
    },
    .default_filter = "where active = 1",
};

// Portal accounts; the web portal reads and writes the same rows, so a save
// compares the old values of what it changes.
const table_def online_user = {
    .name = "online_user",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"contact_name", type::V(50)},
        {"login_name", type::V(50)},
        {"password", type::V(34)},
        {"tmp_password", type::V(34)},
        {"customer_id", type::I},
        {"insert_date", type::T},
        {"email", type::V(200)},
        {"last_login_date", type::T},
        {"last_login_ip", type::V(15)},
        {"query_only", type::L},
    },
};

// A customer may have several codes, one row each, since customer_id is an ordinary column and not
// part of the key. As with online_user, the old values of changed columns take part in the match:
// if charge_code was read as "A1" and someone has since stored "B2", a save that changes it finds
// no row.
const table_def customer_charge_code = {
    .name = "customer_charge_code",
    .key = {"customer_charge_code_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"customer_charge_code_id", type::I, false},
        {"customer_id", type::I},
        {"charge_code", type::V(20)},
    },
};

// Further contact persons of a customer, one row each, beside the single contact held in customer
// itself. The names and types are not those of customer: the column is mobile and not
// mobile_phone, and email is V(150) and not V(50), so values cannot be moved across by column name
// alone.
const table_def customer_contact = {
    .name = "customer_contact",
    .key = {"customer_contact_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"customer_contact_id", type::I, false},
        {"customer_id", type::I},
        {"contact_name", type::V(50)},
        {"phone", type::V(50)},
        {"fax", type::V(50)},
        {"mobile", type::V(50)},
        {"email", type::V(150)},
        {"note", type::V(250)},
        {"private_phone", type::V(50)},
    },
};

// The way to go through the party tables without naming them. A table defined above but not
// entered here can still be used by its own name, yet code that walks this list will pass it by.
const std::vector<const table_def *> &party_tables()
{
    // Built once, at the first call; C++ guarantees that simultaneous first calls do not build it
    // twice.
    static const std::vector<const table_def *> tables = {&customer,    &consignee,  &shipper,
                                                          &third_party, &courier,    &online_user,
                                                          &customer_charge_code, &customer_contact};
    return tables;
}

// Lets the customers list start with exactly the columns of customer, in the same order, before it
// adds tariff_delivery_options_id. The elements are constant, so a reader that needs other flags
// has to copy them first, as read_only() does.
std::span<const column_def> customer_columns()
{
    return customer_column_list;
}

} // namespace adapters
