/*
 * Builds a fixed table of rows, one per downloadable list, and hands it out read-only. Each row
 * ties a cursor alias to a table, a Hungarian wait message, index tags and the choices for
 * closing, failure, reindexing and refreshing. A tag pairs a name with a callable that computes
 * the key from a row; the functions in keys make those callables, either reading a column or
 * deriving a value. The table is built on the first call to catalogue() and then shared, and
 * find_row() searches it by list name.
 */
#include "services/catalogue.h"

namespace services {

using core::Value;

namespace keys {

// Returns a callable that yields the column's value untouched, null and type included. The name is
// converted once and captured by value, so the callable doesn't depend on the caller's pointer
// staying valid.
std::function<Value(const core::row_view &)> column(const char *name)
{
    const QString n = QString::fromUtf8(name);
    return [n](const core::row_view &r) { return r[n]; };
}

// Key for text columns whose padding should not matter: "  Kiss " and "Kiss" both give "Kiss". The
// result is text even if the column held another type.
std::function<Value(const core::row_view &)> trimmed(const char *name)
{
    const QString n = QString::fromUtf8(name);
    return [n](const core::row_view &r) -> Value {
        const Value &v = r[n];
        // Null is passed on as null, so it stays distinct from a blank string, which trims to
        // empty text.
        return v.is_null() ? v : Value(v.to_text().trimmed());
    };
}

// Key made of at most count leading characters. Shorter text is used whole and is not padded, and
// null stays null. Values that differ only after the cut get equal keys, so this key can't be
// relied on to identify one row.
std::function<Value(const core::row_view &)> left(const char *name, int count)
{
    const QString n = QString::fromUtf8(name);
    return [n, count](const core::row_view &r) -> Value {
        const Value &v = r[n];
        return v.is_null() ? v : Value(v.to_text().left(count));
    };
}

// Joins two numbers into one text key that sorts by shipment type first and service second. Each
// is padded to ten digits: type 3 and service 12 give "00000000030000000012". Without the padding,
// text order would put 12 before 3.
std::function<Value(const core::row_view &)> tariff_key()
{
    return [](const core::row_view &r) -> Value {
        // rightJustified pads but does not cut, so the halves stay aligned just for non-negative
        // values of up to ten digits.
        auto ten = [](const Value &v) { return QString::number(v.to_int()).rightJustified(10, u'0'); };
        return Value(ten(r[QStringLiteral("shipment_type_id")]) + ten(r[QStringLiteral("service_id")]));
    };
}

// Takes the first postal code that is not null, trying consignee, then shipper, then customer. The
// order of the list is the priority. With a null consignee and shipper code 1051, the key is
// "1051" and the customer column is not read.
std::function<Value(const core::row_view &)> delivery_postal_code()
{
    return [](const core::row_view &r) -> Value {
        for (const char *c : {"consignee_postal_code", "shipper_postal_code", "customer_postal_code"}) {
            const Value &v = r[QString::fromUtf8(c)];
            // Only null moves on to the next column; a stored 0 counts as found and gives "0000".
            // Padding to four digits keeps text order equal to numeric order, so 850 becomes
            // "0850".
            if (!v.is_null())
                return Value(QString::number(v.to_int()).rightJustified(4, u'0'));
        }
        // Reached when all three columns are null; the key is then a default-constructed Value,
        // not a padded "0000".
        return Value();
    };
}

} // namespace keys

namespace {

using keys::column;

// Shorthand for a tag keyed on a plain column. The first argument is the tag's name and the second
// the column it reads, and they often differ: tag("irsz", "postal_code"). Tags with a computed key
// are written as braces instead and keep the default direction.
tag_spec tag(const char *name, const char *col, bool descending = false)
{
    return {name, column(col), descending};
}

// Fills the table in the order written here. Designated initialisers must follow the order in
// which catalogue_row declares its fields, and a field left out takes its default, so changing a
// default there changes all the rows that omit it.
std::vector<catalogue_row> build()
{
    const close_rule cursor_open = close_rule::cursor_open;
    const failure_box error_text = failure_box::error_text;

    std::vector<catalogue_row> rows;
    // The parameter is typed so that a braced list can build the row, which is then moved into the
    // vector. This lambda and the helpers below capture locals by reference, so they must not
    // outlive this function.
    auto add = [&](catalogue_row r) { rows.push_back(std::move(r)); };

    // parties, postal codes, users
    add({.alias = "cUsers", .name = "users", .table = "users", .wait_text = "Felhasználók letöltése...",
         .tags = {tag("user_id", "login_id")}, .has_reindex = true});
    // The one row using flag_or_cursor_open; the related customers, consignee, shipper and
    // third_party rows use flag_release.
    add({.alias = "cCustomer", .name = "customer", .table = "customer", .wait_text = "Ügyfelek letöltése...",
         .tags = {tag("customerid", "customer_id"), tag("name", "name")}, .close = close_rule::flag_or_cursor_open,
         .failure = error_text, .has_reindex = true});
    add({.alias = "ccustomers", .name = "customers", .table = "customers", .wait_text = "Ügyfelek nézet letöltése...",
         .close = close_rule::flag_release, .failure = error_text});
    add({.alias = "cConsignee", .name = "consignee", .table = "consignee", .wait_text = "Címzettek letöltése...",
         .tags = {tag("id", "consignee_id"), tag("name", "name")}, .close = close_rule::flag_release, .failure = error_text});
    add({.alias = "cshipper", .name = "shipper", .table = "shipper", .wait_text = "Feladók letöltése...",
         .tags = {tag("id", "shipper_id"), tag("name", "name")}, .close = close_rule::flag_release, .failure = error_text});
    add({.alias = "cthird_party", .name = "third_party", .table = "third_party", .wait_text = "Harmadik felek letöltése...",
         .tags = {tag("id", "third_party_id"), tag("name", "name")}, .close = close_rule::flag_release,
         .failure = error_text});
    // The order and reindex_order fields name a tag, not a column: "courierid" here is the tag
    // over courier_id. The reindex list puts courierid before name, the reverse of the tags list,
    // so the two must be kept in step when a tag is renamed.
    add({.alias = "cCourier", .name = "courier", .table = "courier", .wait_text = "Futárok letöltése...",
         .tags = {tag("name", "name"), tag("courierid", "courier_id")}, .order = "courierid", .failure = error_text,
         .has_reindex = true, .reindex_tags = {"courierid", "name"}, .reindex_order = "courierid"});

    // shipments and depot lists
    add({.alias = "cPhone_call", .name = "phone_call", .table = "phone_call", .wait_text = "Hívások letöltése...",
         .tags = {tag("id", "phone_call_id", true)}});
    // Ascending by phone_call_id, whereas the phone_call row above passes true for descending.
    // This is also the one row that sets reindex_goes_top.
    add({.alias = "cPhone_calls", .name = "phone_calls", .table = "phone_calls", .wait_text = "Hívások letöltése...",
         .tags = {tag("id", "phone_call_id")}, .has_reindex = true, .reindex_goes_top = true, .has_refresh = true,
         .has_refresh_and_reindex = true});
    // Order is the tag name "irsz"; writing the column name "postal_code" there would match no tag
    // of this row.
    add({.alias = "cPostal_Code", .name = "postal_code", .table = "postal_code", .wait_text = "Irányítószámok letöltése...",
         .tags = {tag("irsz", "postal_code"), tag("city", "city")}, .order = "irsz"});
    // The tag over tracking_number is called etrno here but trno in pickups, delivery and
    // delivered, so code selecting a tag by name can't swap these lists freely.
    add({.alias = "cPickup", .name = "pickup", .table = "pickup", .wait_text = "Fuvarlevelek letöltése...",
         .tags = {tag("etrno", "tracking_number"), tag("pickupid", "pickup_id"), tag("customerid", "customer_id")},
         .failure = error_text, .has_refresh = true});
    add({.alias = "cpickups", .name = "pickups", .table = "pickups", .wait_text = "Küldemények letöltése...",
         .tags = {tag("trno", "tracking_number"), tag("id", "pickup_id")}, .close = close_rule::flag_cursor_if_open});
    // The irsz tag is computed from up to three columns, so a delivery without a consignee code
    // can still get a postal key. The order named is trno, which is not the first tag.
    add({.alias = "cdelivery", .name = "delivery", .table = "delivery", .wait_text = "Küldemények letöltése...",
         .tags = {{"irsz", keys::delivery_postal_code()}, tag("trno", "tracking_number"), tag("id", "pickup_id")},
         .order = "trno"});
    // Has no tags and leaves close, failure, reindex and refresh at their defaults.
    add({.alias = "cPickup_scheduled", .name = "pickup_scheduled", .table = "pickup_scheduled",
         .wait_text = "Állandó felvételek letöltése..."});
    // The one row that sets reindex_keeps_selection.
    add({.alias = "cException", .name = "exception", .table = "exception", .wait_text = "Kivételek letöltése...",
         .tags = {tag("id", "exception_id"), tag("pickupid", "pickup_id")}, .has_reindex = true,
         .reindex_keeps_selection = true});
    // The courier tag trims courier_name, so names differing just in surrounding spaces fall under
    // the same key.
    add({.alias = "cExceptions", .name = "exceptions", .table = "exceptions", .wait_text = "Kivételek letöltése...",
         .tags = {tag("edate", "edate"), {"courier", keys::trimmed("courier_name")}}});
    add({.alias = "cException_code", .name = "exception_code", .table = "exception_code",
         .wait_text = "Kivételek kódjainak letöltése...", .tags = {tag("exccode", "exception_code")}});
    add({.alias = "cbackup_log", .name = "backup_log", .table = "backup_log", .wait_text = "Mentési napló letöltése..."});

    // invoices
    add({.alias = "cinvoice_detail", .name = "invoice_detail", .table = "invoice_detail",
         .wait_text = "Számlák adatainak letöltése..."});
    // The nev tag keys on the first 100 characters of customer_name: a name of 130 characters
    // loses its last 30 in the key, while the row itself is untouched.
    add({.alias = "cinvoice_header", .name = "invoice_header", .table = "invoice_header",
         .wait_text = "Számlák letöltése...",
         .tags = {tag("id", "invoice_header_id"), {"nev", keys::left("customer_name", 100)}}});

    // tariffs and reference lists
    auto tariff = [&](const char *alias, const char *name, const char *wait, bool band, bool reindex) {
        // One name serves as both list name and table name. With band set, the key is the shipment
        // type and service pair; otherwise it is the id column. Both variants call the tag "id",
        // which is why the same order value works for either.
        add({.alias = alias, .name = name, .table = name, .wait_text = wait,
             .tags = {band ? tag_spec{"id", keys::tariff_key()} : tag("id", "id")}, .order = "id",
             .failure = error_text, .has_reindex = reindex});
    };
    tariff("ctariff_delivery_options", "tariff_delivery_options", "Addicionális szolgáltatások tarifa letöltése...", false, true);
    // The one tariff row that passes false for reindex.
    tariff("ctariff_extra", "tariff_extra", "Addicionális szolgáltatások tarifa extra rekord letöltése...", false, false);
    tariff("ctariff_insurance_plus", "tariff_insurance_plus", "Biztosítás+ tarifa letöltése...", false, true);
    tariff("ctariff_pay_at_delivery", "tariff_pay_at_delivery", "Utánvét tarifa letöltése...", false, true);
    // From here to tariff_tray_extra the band argument is true, so the "id" tag holds the
    // 20-character pair key, not the id column. Rows sharing a shipment type and service have
    // equal keys.
    tariff("ctariff_weight", "tariff_weight", "Súly tarifa letöltése...", true, true);
    tariff("ctariff_weight_extra", "tariff_weight_extra", "Súly tarifa extra rekord letöltése...", true, true);
    tariff("ctariff_pallet", "tariff_pallet", "Raklap tarifa letöltése...", true, true);
    tariff("ctariff_pallet_extra", "tariff_pallet_extra", "Raklap tarifa extra rekord letöltése...", true, true);
    tariff("ctariff_tray", "tariff_tray", "Karton tarifa letöltése...", true, true);
    tariff("ctariff_tray_extra", "tariff_tray_extra", "Karton tarifa extra rekord letöltése...", true, true);
    add({.alias = "cshipment_type", .name = "shipment_type", .table = "shipment_type", .wait_text = "Csomag típusok letöltése...",
         .tags = {tag("id", "shipment_type_id")}, .order = "id", .failure = error_text});
    add({.alias = "cservice", .name = "service", .table = "service", .wait_text = "Szolgáltatások letöltése...",
         .tags = {tag("id", "service_id")}, .order = "id", .failure = error_text});
    add({.alias = "cdelivered", .name = "delivered", .table = "delivered", .wait_text = "Küldemények letöltése...",
         .tags = {tag("trno", "tracking_number"), tag("id", "pickup_id")}});
    // The start-up decides itself what a missing version list means.
    add({.alias = "cversions", .name = "versions", .table = "versions", .wait_text = "Frissítési rekordok letöltése...",
         .failure = error_text, .ends_program = false});
    add({.alias = "cpackage", .name = "package", .table = "package", .wait_text = "Csomagadatok letöltése...",
         .tags = {tag("packageid", "package_id"), tag("pickupid", "pickup_id")}, .failure = error_text,
         .has_refresh = true});
    // Unlike the package row, this one has no tags, so there is no packageid or pickupid tag to
    // select here.
    add({.alias = "cpackages", .name = "packages", .table = "packages", .wait_text = "Csomagadatok letöltése...",
         .failure = error_text, .has_refresh = true});
    tariff("ctariff_rshipment", "tariff_rshipment", "Cserecsomag+ tarifa letöltése...", false, true);
    // Shared shape for the subcontractor tariffs: ordered by the subcon_id tag, which reads
    // subcontractor_id. The reindex list names subcon_id before id, the reverse of the tags list.
    auto subcon_tariff = [&](const char *alias, const char *name, const char *wait) {
        add({.alias = alias, .name = name, .table = name, .wait_text = wait,
             .tags = {tag("id", "id"), tag("subcon_id", "subcontractor_id")}, .order = "subcon_id", .failure = error_text,
             .has_reindex = true, .reindex_tags = {"subcon_id", "id"}});
    };
    subcon_tariff("ctariff_subcontractor_delivery_options", "tariff_subcontractor_delivery_options",
                  "Futárok szolgáltatás költségeinek letöltése...");
    subcon_tariff("ctariff_subcontractor_shipment_type", "tariff_subcontractor_shipment_type",
                  "Futárok csomagtípus költségeinek letöltése...");
    subcon_tariff("ctariff_subcontractor_service_type", "tariff_subcontractor_service_type",
                  "Futárok szolgáltatás költségeinek letöltése...");
    add({.alias = "csubcontractor", .name = "subcontractor", .table = "subcontractor", .wait_text = "Alvállalkozók letöltése...",
         .tags = {tag("id", "subcontractor_id"), tag("name", "name")}, .order = "id", .failure = error_text,
         .has_reindex = true});
    add({.alias = "csubcontractor_cost", .name = "subcontractor_cost", .table = "subcontractor_cost",
         .wait_text = "Alvállalkozók költségeinek letöltése...",
         .tags = {tag("id", "subcontractor_cost_id"), tag("cost_date", "cost_date")}, .order = "id", .failure = error_text,
         .has_reindex = true});
    add({.alias = "ccourier_cost_packs", .name = "courier_cost_packs", .table = "courier_cost_packs",
         .wait_text = "Futárok csomagszám alapú költségeinek letöltése...",
         .tags = {tag("id", "id"), tag("courier_id", "courier_id")}, .order = "id", .failure = error_text,
         .has_reindex = true});
    // A screen of the subcontractor costs closes, opens, appends to and saves this cursor.
    add({.alias = "ccourier_cost_delivery_options", .name = "courier_cost_delivery_options",
         .table = "courier_cost_delivery_options", .wait_text = "Futárok szolgáltatás költségeinek letöltése...",
         .tags = {tag("id", "id"), tag("courier_id", "courier_id")}, .order = "id", .failure = error_text,
         .has_reindex = true});

    // payments, incoming invoices, global settings
    add({.alias = "cinvoice_incoming", .name = "invoice_incoming", .table = "invoice_incoming",
         .wait_text = "Bejövő számlák letöltése...",
         .tags = {tag("id", "id"), tag("szamlaszam", "invoice_number"), {"nev", keys::left("customer_name", 100)}},
         .has_reindex = true, .reindex_tags = {"id", "szamlaszam"}, .reindex_order = "id"});
    add({.alias = "cinvoice_payments", .name = "invoice_payments", .table = "invoice_payments",
         .wait_text = "Számlák tranzakcióinak letöltése...", .tags = {tag("id", "id")}, .has_reindex = true});
    add({.alias = "cinvoice_incoming_payments", .name = "invoice_incoming_payments", .table = "invoice_incoming_payments",
         .wait_text = "Bejövő számlák tranzakcióinak letöltése...", .tags = {tag("id", "id")}, .has_reindex = true});
    add({.alias = "cglobal_settings", .name = "global_settings", .table = "global_settings",
         .wait_text = "Globális beállítások letöltése...", .tags = {tag("id", "id")}, .has_reindex = true});
    add({.alias = "cinvoice_incoming_scan", .name = "invoice_incoming_scan", .table = "invoice_incoming_scan",
         .wait_text = "Bejövő számlák lapolvasási adatainak letöltése...", .tags = {tag("id", "id")}, .has_reindex = true});

    add({.alias = "cpackage_history", .name = "package_history", .table = "package_history",
         .wait_text = "Csomagtörténeti adatok letöltése...", .tags = {tag("id", "id")}, .has_reindex = true});
    add({.alias = "conline_user", .name = "online_user", .table = "online_user", .wait_text = "Online felhasználók letöltése...",
         .tags = {tag("id", "id")}, .has_reindex = true});
    add({.alias = "cdispatch", .name = "dispatch", .table = "dispatch",
         .wait_text = "Csomagkiadások és felvételek letöltése...", .tags = {tag("id", "dispatch_id")}, .has_reindex = true});
    // No tags, unlike dispatch, and the same close rule as pickups and daily_ops_delivery_report.
    add({.alias = "cdispatches", .name = "dispatches", .table = "dispatches",
         .wait_text = "Csomagkiadások és felvételek letöltése...", .close = close_rule::flag_cursor_if_open});
    add({.alias = "cdaily_ops_delivery_report", .name = "daily_ops_delivery_report", .table = "daily_ops_delivery_report",
         .wait_text = "Napi operációs kiszállítási riport adatok letöltése...", .close = close_rule::flag_cursor_if_open});

    // claims
    auto claim = [&](const char *alias, const char *name, const char *wait, const char *key, bool refresh) {
        // The key argument is the column; the tag over it is called "id" in each claim list. The
        // single refresh argument sets both refresh fields, so they can't differ for rows made
        // here.
        add({.alias = alias, .name = name, .table = name, .wait_text = wait, .tags = {tag("id", key)}, .has_reindex = true,
             .has_refresh = refresh, .has_refresh_and_reindex = refresh});
    };
    claim("cclaim", "claim", "Reklamációk letöltése...", "claim_id", false);
    // The one claim list that asks for refresh.
    claim("cclaim_code", "claim_code", "Reklamációs kódok letöltése...", "claim_code_id", true);
    claim("cclaim_detail", "claim_detail", "Reklamáció részletek letöltése...", "claim_detail_id", false);
    claim("cclaim_history", "claim_history", "Reklamáció történet letöltése...", "claim_history_id", false);
    claim("cclaim_type", "claim_type", "Reklamáció típusok letöltése...", "claim_type_id", false);

    add({.alias = "cdivision", .name = "division", .table = "division", .wait_text = "Diviziok letöltése...",
         .tags = {tag("id", "division_id")}, .order = "id", .failure = error_text});
    add({.alias = "ccustomer_charge_code", .name = "customer_charge_code", .table = "customer_charge_code",
         .wait_text = "Költségkódok letöltése...", .tags = {tag("id", "customer_charge_code_id")}, .has_reindex = true});
    add({.alias = "ccustomer_contact", .name = "customer_contact", .table = "customer_contact",
         .wait_text = "Kapcsolattartók letöltése...", .tags = {tag("id", "customer_contact_id")}, .has_reindex = true});

    // the instant line, towns, distances, DPD: their closes test the cursor, not the flag
    auto by_cursor = [&](const char *alias, const char *name, const char *wait, std::vector<tag_spec> tags,
                         const char *order = nullptr, std::vector<const char *> reindex_tags = {}) {
        // reindex_order is fixed to "id", so the tags passed in must include one with that name.
        // The order stays null unless the caller gives it. Tags and reindex_tags are taken by
        // value and moved into the row.
        add({.alias = alias, .name = name, .table = name, .wait_text = wait, .tags = std::move(tags), .order = order,
             .close = cursor_open, .has_reindex = true, .reindex_tags = std::move(reindex_tags), .reindex_order = "id"});
    };
    by_cursor("cq47_courier", "q47_courier", "Q47 Futárok letöltése...", {tag("id", "courier_id")});
    by_cursor("cq47_discounts", "q47_discounts", "Q47 kedvezmények letöltése...", {tag("id", "q47_discount_id")});
    by_cursor("cq47_pickup", "q47_pickup", "Q47 megrendelések letöltése...", {tag("id", "q47_pickup_id")});
    by_cursor("cq47_pickup_detail", "q47_pickup_detail", "Q47 megrendelés részletek letöltése...",
              {tag("id", "q47_pickup_detail_id")});
    by_cursor("cq47_pickup_scheduled", "q47_pickup_scheduled", "Q47 időzített megrendelések letöltése...",
              {tag("id", "q47_pickup_scheduled_id")});
    by_cursor("cq47_pickup_type", "q47_pickup_type", "Q47 megrendelés típusok letöltése...", {tag("id", "q47_pickup_type_id")});
    by_cursor("cq47_stop_type", "q47_stop_type", "Q47 fuvartípusok letöltése...", {tag("id", "stop_type_id")});
    by_cursor("cq47_tariff", "q47_tariff", "Q47 tarifák letöltése...", {tag("id", "q47_tariff_id")});
    by_cursor("cq47_tariff_special", "q47_tariff_special", "Q47 speciális tarifák letöltése...",
              {tag("id", "q47_tariff_special_id")});
    by_cursor("cq47_transportation_type", "q47_transportation_type", "Q47 fuvartípusok letöltése...",
              {tag("id", "q47_transportation_type_id")});
    by_cursor("cq47_address", "q47_address", "Letöltés...", {tag("id", "q47_address_id")});
    // The tag is keyed on honnan yet still named "id", because the helper's reindex_order refers
    // to that name.
    by_cursor("ctavolsag", "tavolsag", "Letöltés...", {tag("id", "honnan")});
    // The one call that passes an order and a reindex list. That list holds id alone, leaving out
    // the varos tag over megnevezes.
    by_cursor("cvaros", "varos", "Letöltés...", {tag("id", "helyseg_id"), tag("varos", "megnevezes")}, "id", {"id"});
    by_cursor("cdpd_parcel", "dpd_parcel", "Letöltés...", {tag("id", "id")});
    by_cursor("cdpd_collect", "dpd_collect", "Letöltés...", {tag("id", "id")});

    return rows;
}

} // namespace

// Callers share one read-only table. The reference stays valid until static objects are destroyed
// at program exit.
const std::vector<catalogue_row> &catalogue()
{
    // A local static is built on first use and the language guarantees a single initialisation
    // even with concurrent first calls. It also makes the table usable from other static
    // initialisers. If build() throws, the next call tries again.
    static const std::vector<catalogue_row> rows = build();
    return rows;
}

// Matches the list name, not the alias, and ignores case: "CUSTOMER" finds the customer row, but
// "cCustomer" finds nothing. The pointer refers into the shared table, so callers must not delete
// it.
const catalogue_row *find_row(const QString &name)
{
    // Linear scan in table order, so if two names differed only in case, the later row could not
    // be reached through this function.
    for (const auto &r : catalogue())
        if (name.compare(QString::fromUtf8(r.name), Qt::CaseInsensitive) == 0)
            return &r;
    // An unknown or empty name ends here, so callers must test for null before using the result.
    return nullptr;
}

} // namespace services
