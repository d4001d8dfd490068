#pragma once

#include "adapters/table_adapter.h"
#include "core/data_session.h"
#include "db/connection.h"
#include "db/filter.h"
#include "services/catalogue.h"
#include "services/settings_record.h"
#include "services/utils.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>

namespace services {

using core::Value;

// The one object through which screens open, index, refresh, save and close the
// cursors of the server's tables, views and lists, run SQL commands and take
// invoice numbers. Every cursor's particulars are a row of the catalogue; the
// named methods below are the catalogue's entry points.
class catables {
public:
    catables(db::Connection &conn, core::DataSession &session, settings_record &ini);
    ~catables();
    catables(const catables &) = delete;
    catables &operator=(const catables &) = delete;

    db::Connection &connection() const { return conn_; }
    core::DataSession &session() const { return session_; }

    // The end of the program after a failed load (the shutdown path); the
    // application sets it, tests record it.
    std::function<void()> end_program;
    // Errors that the original left to the global error handler (a failed load
    // of an adapter built outside the guarded step); the error handler sets it.
    std::function<void(const QString &message)> unhandled_error;

    void release();
    void close_tables();
    // Closes a cursor of that alias if one is open and keeps the selection; always true.
    bool close_table(const QString &alias);

    // The common rules, by short name.
    void open_table(const QString &name, db::filter where = {}, const QString &stop = {}, const adapters::list_columns &narrow = {});
    void close(const QString &name);
    void reindex(const QString &name);
    void refresh(const QString &name);
    void refresh_and_reindex(const QString &name);
    bool opened(const QString &name) const;
    adapters::table_adapter *holder(const QString &name) const;

    // The settings record.
    void open_ini();
    void save_ini();
    void close_ini();
    bool ini_opened() const { return ini_.opened(); }
    settings_record &ini() const { return ini_; }

    // Openers with arguments of their own. A text "ALL" loads every telephone
    // order, any other text is the filter, none gives the period around today.
    void open_phone_call(std::optional<db::filter> szures = std::nullopt, bool pickupra = false);
    void open_phone_calls(const Value &dfrom, const Value &duntil, bool lactive);
    // `narrow`: the columns a list screen loads for every row (see table_adapter).
    void open_pickups(const Value &dfrom, const Value &duntil, bool lactive, const adapters::list_columns &narrow = {});
    void open_pickups2(const Value &ptracking_number);
    void open_pickups3(db::filter where = {}, const QString &stop = {}, const adapters::list_columns &narrow = {});
    void close_pickups();
    void close_pickups2() { close_pickups(); }
    void close_pickups3() { close_pickups(); }
    void open_users();
    void open_pickup_scheduled();
    void open_exceptions(const Value &dfrom, const Value &duntil);
    void open_exception_code();
    void open_delivered(const Value &dfrom, const Value &duntil, const adapters::list_columns &narrow = {});
    void open_delivery(const Value &pdate, const Value &pcourier, const adapters::list_columns &narrow = {});
    void open_backup_log();
    void open_dispatches(const Value &pdate, const Value &pcourier);
    void open_daily_ops_delivery_report(const Value &pdate);

    // SQL services: values travel as parameters of the "?" markers, in order.
    bool execute_sql_command(const QString &pcommand, const std::vector<Value> &params = {},
                             std::source_location where = std::source_location::current());
    Value execute_sql_command_ex(const QString &pcommand, const std::vector<Value> &params = {},
                                 std::source_location where = std::source_location::current());
    Value execute_scalar_sql_command(const QString &pcommand, const std::vector<Value> &params = {});
    bool sql_query_to_cursor(const QString &psql, const QString &pcursorname, const std::vector<Value> &params = {});
    // The rows straight into a cursor the caller made (its schema, tags and row
    // filler), its columns found by name and each value conformed to its column.
    // False after the same box; the cursor's rows then stay as they were.
    bool sql_query_to_cursor(const QString &psql, core::Cursor &into, const std::vector<Value> &params = {});
    // Saves every changed row of an adapter's cursor, forced, in one transaction.
    bool table_update(const QString &stable);
    // The next invoice number of a business line (true: the zub line); null after the box.
    Value GetNextInvoiceId(bool peps, std::source_location where = std::source_location::current());

    // Shipment lookups, shipment procedures, scan events and delivery records.
    // The service text of a row: " " and the abbreviation of each set service
    // flag in the fixed order of the 25 flags ("" when none is set; a null or a
    // missing flag column counts as false).
    static QString service_text(const core::Cursor &c);
    // The same text for the values of one row of this schema, the flag columns
    // found once (for a long list that builds its rows without moving to each).
    class service_text_of {
    public:
        explicit service_text_of(const core::Schema &s);
        QString operator()(const std::vector<core::Value> &row) const;

    private:
        std::vector<std::pair<int, const char *>> flags_;  // column, abbreviation
    };
    // The flag columns service_text reads (for a list that loads narrow).
    static const std::vector<QString> &service_columns();
    // The service text of the current row of the open cdelivery, cpickups or cdelivered; "" when it is not open.
    QString Szolgaltatasok() const;
    QString Szolgaltatasok_cPickups() const;
    QString Szolgaltatasok_cDelivered() const;
    // The postal code of the shipment's pickup place (the shipper's when it has
    // one, else the customer's), null when that party has none; 0 after the box.
    Value get_pickup_postal_code(const Value &ppickup_id, std::source_location where = std::source_location::current());
    // The courier, the courier's name and the depot group of a postal code; null
    // when the argument is not a number (no query then) or the code names none.
    Value Futar(const Value &ppostalcode);
    Value FutarNev(const Value &ppostalcode);
    Value Korzet(const Value &ppostalcode);
    // Write the code's courier and depot group onto the current cPickup row: true
    // when the code has a courier, false when it has none, null when the argument
    // is not a number. With the only-when-empty flag the delivery courier is set
    // only while the row has none.
    Value FutarKorzetBeallitas(const Value &ppostalcode);
    Value FutarKorzetBeallitasKiszallitashoz(const Value &ppostalcode, const Value &csaknulleseten = Value(false));

    // A scan event of the logged-in user, its time to the minute; the new row's
    // id, or -1 (at once and silently for a pickup_id of 2147483647 or more).
    int add_package_scan(const Value &pickup_id, const Value &scan_type, const Value &scan_date, const Value &package_id,
                         const Value &weight, const Value &shipment_packs, const Value &courier_id, const Value &depot_group,
                         const Value &phone_call_id = {}, const Value &exception_id = {}, const Value &note = {},
                         std::source_location where = std::source_location::current());
    // A new shipment; its pickup_id, or -1 after the server's refusal.
    int insert_pickup(const Value &customer_id, const Value &contact, const Value &payment_type, const Value &tracking_number,
                      const Value &shipment_weight, const Value &note, const Value &pickup_courier_id, const Value &pickup_date,
                      const Value &pickup_from, const Value &pickup_until, const Value &shipment_packs);
    // A new address-book entry (record_type 0 consignee, 1 shipper, 2 third
    // party); the new key, or -1. Takes online before last_activity_date; the
    // procedures receive them the other way round.
    int insert_address(const Value &record_type, const Value &customer_id, const Value &name, const Value &contact,
                       const Value &city, const Value &postal_code, const Value &street, const Value &phone, const Value &fax,
                       const Value &mobile_phone, const Value &email, const Value &online, const Value &last_activity_date);
    // The pickup_id of the shipment of a waybill number, 0 when none has it, and
    // -1 when the lookup failed (the box has been shown): a caller stops on -1
    // instead of taking the number for unknown.
    int get_pickup_id(const Value &tracking_number);
    int waybill_exists(const Value &tracking_number);
    // Depot scans; false after the server's error box. Blanks around the number
    // (and the depot group) are not sent.
    bool warehouse_check(const Value &tracking_number, const Value &courier_id, const Value &date);
    bool delivery_package_scan(const Value &tracking_number, const Value &courier_id, const Value &date, const Value &prepared_by,
                               const Value &number, const Value &depot_group, const Value &update_shipment);
    // A whole arrival scan of the depot station, saved in one transaction (all
    // or nothing): the arrival and measures of the shipment or of the parcel
    // that the identifier's suffix names, the pallet type (pallet shipments
    // only) and the event "arrival saved" (29) of the logged-in user. The fee
    // and the notices follow it through their own calls.
    struct arrival_scan_result {
        enum class outcome {
            failed,        // the call failed; the server's error text has been shown
            recorded,      // the arrival of a shipment on file is stored
            unexpected,    // a number not on file: stored under a row of its own
            written_back,  // refused, nothing stored: the delivery has been written back
        } result = outcome::failed;
        int pickup_id = 0;
        int parcel = 0;             // 0 for a bare waybill number
        int history_id = -1;        // the event's id
        bool already_arrived = false;  // the shipment (or the parcel) had arrived before
        bool extra_parcel = false;     // a parcel number beyond the shipment's count
        int invoice_header_id = 0;     // 0 when the shipment is not invoiced
        bool email_notice = false;
        bool sms_notice = false;
    };
    arrival_scan_result save_arrival_scan(const Value &identifier, const Value &arrival_date, const Value &weight,
                                          const Value &packs, const Value &dimension_x, const Value &dimension_y,
                                          const Value &dimension_z, const Value &dweight, const Value &depot_group,
                                          const Value &shipment_type_id, const Value &pallet_type);
    // One dispatch row; false after the server's error box, so that the delivery
    // list can roll back its day's rows instead of missing a shipment.
    bool insert_dispatch(const Value &pickup_id, const Value &dispatch_date, const Value &dispatch_type, const Value &courier_id);

    // The delivery stops of the shipments of the view pickups that the filter
    // selects: the cursor cDelivery, one line per stop, ordered by its tag irsz
    // and on its first line; none when no shipment matches. An open cdelivery of
    // open_delivery is closed first; the caller's cpickups is not touched.
    void get_delivery_records(db::filter where);

    // Session and fee procedures.
    // The workstation's session on the server (LoginTo): nothing is sent and 0
    // is returned while nobody is logged in; 1 once recorded. Failures are silent.
    int login();
    int logout();
    // The freight fee of a stored shipment: the fee (two decimals), a negative
    // error code of the server, null when the server cannot price it, or -1
    // after a plain box with the error text when the call fails.
    Value Fuvardij(const Value &pickup_id);
    // The same, and a fee of 0 or more is stored on the shipment in whole
    // forints unless it is invoiced or its fee was fixed by hand; a failed store
    // shows a warning and the computed fee is still returned.
    Value FuvardijMentessel(const Value &pickup_id);
    // The freight fee and a courier's cost of a stop from the fee parameter
    // record (services/delivery_options.h), results as Fuvardij's.
    Value Fuvardij_ertek_szerint(const class delivery_options_class &options);
    Value Futarkoltseg_ertek_szerint(const class delivery_options_class &options);

    // A unit of work on the shared connection: the SQL services, table_update and
    // GetNextInvoiceId take part in it. Nested units are part of the outer one.
    // Rows that a cursor saves inside count as saved only when the outermost unit
    // commits; a rollback shows them pending again, without the keys the server gave.
    void begin_work();
    bool commit_work();
    void rollback_work();

    // The helper object's operations, reachable through the facade as well.
    static bool ValidFileName(const QString &tcfilename) { return cutils::ValidFileName(tcfilename); }
    static QString ConvertFileNameToValid(const QString &accna) { return cutils::ConvertFileNameToValid(accna); }
    static qint64 FileSize(const QString &sfile) { return cutils::FileSize(sfile); }
    static QString GetFullPath(const QString &tcname) { return cutils::GetFullPath(tcname); }
    Value readregistrystring(const QString &pathkey) const { return utils().readregistrystring(pathkey); }
    void writeregistrystring(const QString &pathkey, const QString &strvalue) { utils().writeregistrystring(pathkey, strvalue); }
    bool SetCutePDFPrinter() { return utils().SetCutePDFPrinter(); }
    static QString dectobasx(std::uint64_t ntempnum, int nnewbase) { return cutils::dectobasx(ntempnum, nnewbase); }
    QDate ElozoMunkanap(QDate datum = {}) const { return utils().ElozoMunkanap(datum); }
    QDate KovetkezoMunkanap(QDate datum = {}) const { return utils().KovetkezoMunkanap(datum); }
    bool Munkanap(QDate wdate = {}) const { return utils().Munkanap(wdate); }
    static QString Num2Word(const Value &pninputnumber) { return cutils::Num2Word(pninputnumber); }
    static QString MakeWord(int pnpartialnumber) { return cutils::MakeWord(pnpartialnumber); }
    static Value ToDate(const Value &p) { return cutils::ToDate(p); }
    static Value ToDateTime(const Value &p) { return cutils::ToDateTime(p); }
    static Value ToInt(const Value &p) { return cutils::ToInt(p); }
    // The quoting switch only: NULL stays NULL and nothing is trimmed.
    static Value ToString(const Value &p, bool pp = false) { return cutils::ToString(p, pp, false, false); }

    void close_users() { close("users"); }
    void reindex_users() { reindex("users"); }
    bool users_opened() const { return opened("users"); }
    adapters::table_adapter *pousers() const { return holder("users"); }
    void open_customer(db::filter where = {}, const QString &stop = {}) { open_table("customer", std::move(where), stop); }
    void close_customer() { close("customer"); }
    void reindex_customer() { reindex("customer"); }
    bool customer_opened() const { return opened("customer"); }
    adapters::table_adapter *pocustomer() const { return holder("customer"); }
    void open_customers(db::filter where = {}, const QString &stop = {}) { open_table("customers", std::move(where), stop); }
    void close_customers() { close("customers"); }
    bool customers_opened() const { return opened("customers"); }
    adapters::table_adapter *pocustomers() const { return holder("customers"); }
    void open_consignee(db::filter where = {}, const QString &stop = {}) { open_table("consignee", std::move(where), stop); }
    void close_consignee() { close("consignee"); }
    bool consignee_opened() const { return opened("consignee"); }
    adapters::table_adapter *poconsignee() const { return holder("consignee"); }
    void open_shipper(db::filter where = {}, const QString &stop = {}) { open_table("shipper", std::move(where), stop); }
    void close_shipper() { close("shipper"); }
    bool shipper_opened() const { return opened("shipper"); }
    adapters::table_adapter *poshipper() const { return holder("shipper"); }
    void open_third_party(db::filter where = {}, const QString &stop = {}) { open_table("third_party", std::move(where), stop); }
    void close_third_party() { close("third_party"); }
    bool third_party_opened() const { return opened("third_party"); }
    adapters::table_adapter *pothird_party() const { return holder("third_party"); }
    void open_courier(db::filter where = {}, const QString &stop = {}) { open_table("courier", std::move(where), stop); }
    void close_courier() { close("courier"); }
    void reindex_courier() { reindex("courier"); }
    bool courier_opened() const { return opened("courier"); }
    adapters::table_adapter *pocourier() const { return holder("courier"); }
    void close_phone_call() { close("phone_call"); }
    bool phone_call_opened() const { return opened("phone_call"); }
    adapters::table_adapter *pophone_call() const { return holder("phone_call"); }
    void close_phone_calls() { close("phone_calls"); }
    void reindex_phone_calls() { reindex("phone_calls"); }
    void refresh_phone_calls() { refresh("phone_calls"); }
    void refresh_and_reindex_phone_calls() { refresh_and_reindex("phone_calls"); }
    bool phone_calls_opened() const { return opened("phone_calls"); }
    adapters::table_adapter *pophone_calls() const { return holder("phone_calls"); }
    void open_postal_code(db::filter where = {}, const QString &stop = {}) { open_table("postal_code", std::move(where), stop); }
    void close_postal_code() { close("postal_code"); }
    bool postal_code_opened() const { return opened("postal_code"); }
    adapters::table_adapter *popostal_code() const { return holder("postal_code"); }
    void open_pickup(db::filter where = {}, const QString &stop = {}) { open_table("pickup", std::move(where), stop); }
    void close_pickup() { close("pickup"); }
    void refresh_pickup() { refresh("pickup"); }
    bool pickup_opened() const { return opened("pickup"); }
    adapters::table_adapter *popickup() const { return holder("pickup"); }
    bool pickups_opened() const { return opened("pickups"); }
    adapters::table_adapter *popickups() const { return holder("pickups"); }
    void close_delivery() { close("delivery"); }
    bool delivery_opened() const { return opened("delivery"); }
    adapters::table_adapter *podelivery() const { return holder("delivery"); }
    void close_pickup_scheduled() { close("pickup_scheduled"); }
    bool pickup_scheduled_opened() const { return opened("pickup_scheduled"); }
    adapters::table_adapter *popickup_scheduled() const { return holder("pickup_scheduled"); }
    void open_exception(db::filter where = {}, const QString &stop = {}) { open_table("exception", std::move(where), stop); }
    void close_exception() { close("exception"); }
    void reindex_exception() { reindex("exception"); }
    bool exception_opened() const { return opened("exception"); }
    adapters::table_adapter *poexception() const { return holder("exception"); }
    void close_exceptions() { close("exceptions"); }
    bool exceptions_opened() const { return opened("exceptions"); }
    adapters::table_adapter *poexceptions() const { return holder("exceptions"); }
    void close_exception_code() { close("exception_code"); }
    bool exception_code_opened() const { return opened("exception_code"); }
    adapters::table_adapter *poexception_code() const { return holder("exception_code"); }
    void close_backup_log() { close("backup_log"); }
    bool backup_log_opened() const { return opened("backup_log"); }
    adapters::table_adapter *pobackup_log() const { return holder("backup_log"); }
    void open_invoice_detail(db::filter where = {}, const QString &stop = {}) { open_table("invoice_detail", std::move(where), stop); }
    void close_invoice_detail() { close("invoice_detail"); }
    bool invoice_detail_opened() const { return opened("invoice_detail"); }
    adapters::table_adapter *poinvoice_detail() const { return holder("invoice_detail"); }
    void open_invoice_header(db::filter where = {}, const QString &stop = {}) { open_table("invoice_header", std::move(where), stop); }
    void close_invoice_header() { close("invoice_header"); }
    bool invoice_header_opened() const { return opened("invoice_header"); }
    adapters::table_adapter *poinvoice_header() const { return holder("invoice_header"); }
    void open_shipment_type(db::filter where = {}, const QString &stop = {}) { open_table("shipment_type", std::move(where), stop); }
    void close_shipment_type() { close("shipment_type"); }
    bool shipment_type_opened() const { return opened("shipment_type"); }
    adapters::table_adapter *poshipment_type() const { return holder("shipment_type"); }
    void open_service(db::filter where = {}, const QString &stop = {}) { open_table("service", std::move(where), stop); }
    void close_service() { close("service"); }
    bool service_opened() const { return opened("service"); }
    adapters::table_adapter *poservice() const { return holder("service"); }
    void close_delivered() { close("delivered"); }
    bool delivered_opened() const { return opened("delivered"); }
    adapters::table_adapter *podelivered() const { return holder("delivered"); }
    void open_versions(db::filter where = {}, const QString &stop = {}) { open_table("versions", std::move(where), stop); }
    void close_versions() { close("versions"); }
    bool versions_opened() const { return opened("versions"); }
    adapters::table_adapter *poversions() const { return holder("versions"); }
    void open_package(db::filter where = {}, const QString &stop = {}) { open_table("package", std::move(where), stop); }
    void close_package() { close("package"); }
    void refresh_package() { refresh("package"); }
    bool package_opened() const { return opened("package"); }
    adapters::table_adapter *popackage() const { return holder("package"); }
    void open_packages(db::filter where = {}, const QString &stop = {}) { open_table("packages", std::move(where), stop); }
    void close_packages() { close("packages"); }
    void refresh_packages() { refresh("packages"); }
    bool packages_opened() const { return opened("packages"); }
    adapters::table_adapter *popackages() const { return holder("packages"); }
    void open_subcontractor(db::filter where = {}, const QString &stop = {}) { open_table("subcontractor", std::move(where), stop); }
    void close_subcontractor() { close("subcontractor"); }
    void reindex_subcontractor() { reindex("subcontractor"); }
    bool subcontractor_opened() const { return opened("subcontractor"); }
    adapters::table_adapter *posubcontractor() const { return holder("subcontractor"); }
    void open_subcontractor_cost(db::filter where = {}, const QString &stop = {}) { open_table("subcontractor_cost", std::move(where), stop); }
    void close_subcontractor_cost() { close("subcontractor_cost"); }
    void reindex_subcontractor_cost() { reindex("subcontractor_cost"); }
    bool subcontractor_cost_opened() const { return opened("subcontractor_cost"); }
    adapters::table_adapter *posubcontractor_cost() const { return holder("subcontractor_cost"); }
    void open_courier_cost_packs(db::filter where = {}, const QString &stop = {}) { open_table("courier_cost_packs", std::move(where), stop); }
    void close_courier_cost_packs() { close("courier_cost_packs"); }
    void reindex_courier_cost_packs() { reindex("courier_cost_packs"); }
    bool courier_cost_packs_opened() const { return opened("courier_cost_packs"); }
    adapters::table_adapter *pocourier_cost_packs() const { return holder("courier_cost_packs"); }
    void open_courier_cost_delivery_options(db::filter where = {}, const QString &stop = {}) { open_table("courier_cost_delivery_options", std::move(where), stop); }
    void close_courier_cost_delivery_options() { close("courier_cost_delivery_options"); }
    void reindex_courier_cost_delivery_options() { reindex("courier_cost_delivery_options"); }
    bool courier_cost_delivery_options_opened() const { return opened("courier_cost_delivery_options"); }
    adapters::table_adapter *pocourier_cost_delivery_options() const { return holder("courier_cost_delivery_options"); }
    void open_invoice_incoming(db::filter where = {}, const QString &stop = {}) { open_table("invoice_incoming", std::move(where), stop); }
    void close_invoice_incoming() { close("invoice_incoming"); }
    void reindex_invoice_incoming() { reindex("invoice_incoming"); }
    bool invoice_incoming_opened() const { return opened("invoice_incoming"); }
    adapters::table_adapter *poinvoice_incoming() const { return holder("invoice_incoming"); }
    void open_invoice_payments(db::filter where = {}, const QString &stop = {}) { open_table("invoice_payments", std::move(where), stop); }
    void close_invoice_payments() { close("invoice_payments"); }
    void reindex_invoice_payments() { reindex("invoice_payments"); }
    bool invoice_payments_opened() const { return opened("invoice_payments"); }
    adapters::table_adapter *poinvoice_payments() const { return holder("invoice_payments"); }
    void open_invoice_incoming_payments(db::filter where = {}, const QString &stop = {}) { open_table("invoice_incoming_payments", std::move(where), stop); }
    void close_invoice_incoming_payments() { close("invoice_incoming_payments"); }
    void reindex_invoice_incoming_payments() { reindex("invoice_incoming_payments"); }
    bool invoice_incoming_payments_opened() const { return opened("invoice_incoming_payments"); }
    adapters::table_adapter *poinvoice_incoming_payments() const { return holder("invoice_incoming_payments"); }
    void open_global_settings(db::filter where = {}, const QString &stop = {}) { open_table("global_settings", std::move(where), stop); }
    void close_global_settings() { close("global_settings"); }
    void reindex_global_settings() { reindex("global_settings"); }
    bool global_settings_opened() const { return opened("global_settings"); }
    adapters::table_adapter *poglobal_settings() const { return holder("global_settings"); }
    void open_invoice_incoming_scan(db::filter where = {}, const QString &stop = {}) { open_table("invoice_incoming_scan", std::move(where), stop); }
    void close_invoice_incoming_scan() { close("invoice_incoming_scan"); }
    void reindex_invoice_incoming_scan() { reindex("invoice_incoming_scan"); }
    bool invoice_incoming_scan_opened() const { return opened("invoice_incoming_scan"); }
    adapters::table_adapter *poinvoice_incoming_scan() const { return holder("invoice_incoming_scan"); }
    void open_package_history(db::filter where = {}, const QString &stop = {}) { open_table("package_history", std::move(where), stop); }
    void close_package_history() { close("package_history"); }
    void reindex_package_history() { reindex("package_history"); }
    bool package_history_opened() const { return opened("package_history"); }
    adapters::table_adapter *popackage_history() const { return holder("package_history"); }
    void open_online_user(db::filter where = {}, const QString &stop = {}) { open_table("online_user", std::move(where), stop); }
    void close_online_user() { close("online_user"); }
    void reindex_online_user() { reindex("online_user"); }
    bool online_user_opened() const { return opened("online_user"); }
    adapters::table_adapter *poonline_user() const { return holder("online_user"); }
    void open_dispatch(db::filter where = {}, const QString &stop = {}) { open_table("dispatch", std::move(where), stop); }
    void close_dispatch() { close("dispatch"); }
    void reindex_dispatch() { reindex("dispatch"); }
    bool dispatch_opened() const { return opened("dispatch"); }
    adapters::table_adapter *podispatch() const { return holder("dispatch"); }
    void close_dispatches() { close("dispatches"); }
    bool dispatches_opened() const { return opened("dispatches"); }
    adapters::table_adapter *podispatches() const { return holder("dispatches"); }
    void close_daily_ops_delivery_report() { close("daily_ops_delivery_report"); }
    bool daily_ops_delivery_report_opened() const { return opened("daily_ops_delivery_report"); }
    adapters::table_adapter *podaily_ops_delivery_report() const { return holder("daily_ops_delivery_report"); }
    void open_division(db::filter where = {}, const QString &stop = {}) { open_table("division", std::move(where), stop); }
    void close_division() { close("division"); }
    bool division_opened() const { return opened("division"); }
    adapters::table_adapter *podivision() const { return holder("division"); }
    void open_customer_charge_code(db::filter where = {}, const QString &stop = {}) { open_table("customer_charge_code", std::move(where), stop); }
    void close_customer_charge_code() { close("customer_charge_code"); }
    void reindex_customer_charge_code() { reindex("customer_charge_code"); }
    bool customer_charge_code_opened() const { return opened("customer_charge_code"); }
    adapters::table_adapter *pocustomer_charge_code() const { return holder("customer_charge_code"); }
    void open_customer_contact(db::filter where = {}, const QString &stop = {}) { open_table("customer_contact", std::move(where), stop); }
    void close_customer_contact() { close("customer_contact"); }
    void reindex_customer_contact() { reindex("customer_contact"); }
    bool customer_contact_opened() const { return opened("customer_contact"); }
    adapters::table_adapter *pocustomer_contact() const { return holder("customer_contact"); }
    void open_tariff_delivery_options(db::filter where = {}, const QString &stop = {}) { open_table("tariff_delivery_options", std::move(where), stop); }
    void close_tariff_delivery_options() { close("tariff_delivery_options"); }
    void reindex_tariff_delivery_options() { reindex("tariff_delivery_options"); }
    bool tariff_delivery_options_opened() const { return opened("tariff_delivery_options"); }
    adapters::table_adapter *potariff_delivery_options() const { return holder("tariff_delivery_options"); }
    void open_tariff_extra(db::filter where = {}, const QString &stop = {}) { open_table("tariff_extra", std::move(where), stop); }
    void close_tariff_extra() { close("tariff_extra"); }
    bool tariff_extra_opened() const { return opened("tariff_extra"); }
    adapters::table_adapter *potariff_extra() const { return holder("tariff_extra"); }
    void open_tariff_insurance_plus(db::filter where = {}, const QString &stop = {}) { open_table("tariff_insurance_plus", std::move(where), stop); }
    void close_tariff_insurance_plus() { close("tariff_insurance_plus"); }
    void reindex_tariff_insurance_plus() { reindex("tariff_insurance_plus"); }
    bool tariff_insurance_plus_opened() const { return opened("tariff_insurance_plus"); }
    adapters::table_adapter *potariff_insurance_plus() const { return holder("tariff_insurance_plus"); }
    void open_tariff_pay_at_delivery(db::filter where = {}, const QString &stop = {}) { open_table("tariff_pay_at_delivery", std::move(where), stop); }
    void close_tariff_pay_at_delivery() { close("tariff_pay_at_delivery"); }
    void reindex_tariff_pay_at_delivery() { reindex("tariff_pay_at_delivery"); }
    bool tariff_pay_at_delivery_opened() const { return opened("tariff_pay_at_delivery"); }
    adapters::table_adapter *potariff_pay_at_delivery() const { return holder("tariff_pay_at_delivery"); }
    void open_tariff_weight(db::filter where = {}, const QString &stop = {}) { open_table("tariff_weight", std::move(where), stop); }
    void close_tariff_weight() { close("tariff_weight"); }
    void reindex_tariff_weight() { reindex("tariff_weight"); }
    bool tariff_weight_opened() const { return opened("tariff_weight"); }
    adapters::table_adapter *potariff_weight() const { return holder("tariff_weight"); }
    void open_tariff_weight_extra(db::filter where = {}, const QString &stop = {}) { open_table("tariff_weight_extra", std::move(where), stop); }
    void close_tariff_weight_extra() { close("tariff_weight_extra"); }
    void reindex_tariff_weight_extra() { reindex("tariff_weight_extra"); }
    bool tariff_weight_extra_opened() const { return opened("tariff_weight_extra"); }
    adapters::table_adapter *potariff_weight_extra() const { return holder("tariff_weight_extra"); }
    void open_tariff_pallet(db::filter where = {}, const QString &stop = {}) { open_table("tariff_pallet", std::move(where), stop); }
    void close_tariff_pallet() { close("tariff_pallet"); }
    void reindex_tariff_pallet() { reindex("tariff_pallet"); }
    bool tariff_pallet_opened() const { return opened("tariff_pallet"); }
    adapters::table_adapter *potariff_pallet() const { return holder("tariff_pallet"); }
    void open_tariff_pallet_extra(db::filter where = {}, const QString &stop = {}) { open_table("tariff_pallet_extra", std::move(where), stop); }
    void close_tariff_pallet_extra() { close("tariff_pallet_extra"); }
    void reindex_tariff_pallet_extra() { reindex("tariff_pallet_extra"); }
    bool tariff_pallet_extra_opened() const { return opened("tariff_pallet_extra"); }
    adapters::table_adapter *potariff_pallet_extra() const { return holder("tariff_pallet_extra"); }
    void open_tariff_tray(db::filter where = {}, const QString &stop = {}) { open_table("tariff_tray", std::move(where), stop); }
    void close_tariff_tray() { close("tariff_tray"); }
    void reindex_tariff_tray() { reindex("tariff_tray"); }
    bool tariff_tray_opened() const { return opened("tariff_tray"); }
    adapters::table_adapter *potariff_tray() const { return holder("tariff_tray"); }
    void open_tariff_tray_extra(db::filter where = {}, const QString &stop = {}) { open_table("tariff_tray_extra", std::move(where), stop); }
    void close_tariff_tray_extra() { close("tariff_tray_extra"); }
    void reindex_tariff_tray_extra() { reindex("tariff_tray_extra"); }
    bool tariff_tray_extra_opened() const { return opened("tariff_tray_extra"); }
    adapters::table_adapter *potariff_tray_extra() const { return holder("tariff_tray_extra"); }
    void open_tariff_rshipment(db::filter where = {}, const QString &stop = {}) { open_table("tariff_rshipment", std::move(where), stop); }
    void close_tariff_rshipment() { close("tariff_rshipment"); }
    void reindex_tariff_rshipment() { reindex("tariff_rshipment"); }
    bool tariff_rshipment_opened() const { return opened("tariff_rshipment"); }
    adapters::table_adapter *potariff_rshipment() const { return holder("tariff_rshipment"); }
    void open_tariff_subcontractor_delivery_options(db::filter where = {}, const QString &stop = {}) { open_table("tariff_subcontractor_delivery_options", std::move(where), stop); }
    void close_tariff_subcontractor_delivery_options() { close("tariff_subcontractor_delivery_options"); }
    void reindex_tariff_subcontractor_delivery_options() { reindex("tariff_subcontractor_delivery_options"); }
    bool tariff_subcontractor_delivery_options_opened() const { return opened("tariff_subcontractor_delivery_options"); }
    adapters::table_adapter *potariff_subcontractor_delivery_options() const { return holder("tariff_subcontractor_delivery_options"); }
    void open_tariff_subcontractor_shipment_type(db::filter where = {}, const QString &stop = {}) { open_table("tariff_subcontractor_shipment_type", std::move(where), stop); }
    void close_tariff_subcontractor_shipment_type() { close("tariff_subcontractor_shipment_type"); }
    void reindex_tariff_subcontractor_shipment_type() { reindex("tariff_subcontractor_shipment_type"); }
    bool tariff_subcontractor_shipment_type_opened() const { return opened("tariff_subcontractor_shipment_type"); }
    adapters::table_adapter *potariff_subcontractor_shipment_type() const { return holder("tariff_subcontractor_shipment_type"); }
    void open_tariff_subcontractor_service_type(db::filter where = {}, const QString &stop = {}) { open_table("tariff_subcontractor_service_type", std::move(where), stop); }
    void close_tariff_subcontractor_service_type() { close("tariff_subcontractor_service_type"); }
    void reindex_tariff_subcontractor_service_type() { reindex("tariff_subcontractor_service_type"); }
    bool tariff_subcontractor_service_type_opened() const { return opened("tariff_subcontractor_service_type"); }
    adapters::table_adapter *potariff_subcontractor_service_type() const { return holder("tariff_subcontractor_service_type"); }
    void open_claim(db::filter where = {}, const QString &stop = {}) { open_table("claim", std::move(where), stop); }
    void close_claim() { close("claim"); }
    void reindex_claim() { reindex("claim"); }
    bool claim_opened() const { return opened("claim"); }
    adapters::table_adapter *poclaim() const { return holder("claim"); }
    void open_claim_code(db::filter where = {}, const QString &stop = {}) { open_table("claim_code", std::move(where), stop); }
    void close_claim_code() { close("claim_code"); }
    void reindex_claim_code() { reindex("claim_code"); }
    void refresh_claim_code() { refresh("claim_code"); }
    void refresh_and_reindex_claim_code() { refresh_and_reindex("claim_code"); }
    bool claim_code_opened() const { return opened("claim_code"); }
    adapters::table_adapter *poclaim_code() const { return holder("claim_code"); }
    void open_claim_detail(db::filter where = {}, const QString &stop = {}) { open_table("claim_detail", std::move(where), stop); }
    void close_claim_detail() { close("claim_detail"); }
    void reindex_claim_detail() { reindex("claim_detail"); }
    bool claim_detail_opened() const { return opened("claim_detail"); }
    adapters::table_adapter *poclaim_detail() const { return holder("claim_detail"); }
    void open_claim_history(db::filter where = {}, const QString &stop = {}) { open_table("claim_history", std::move(where), stop); }
    void close_claim_history() { close("claim_history"); }
    void reindex_claim_history() { reindex("claim_history"); }
    bool claim_history_opened() const { return opened("claim_history"); }
    adapters::table_adapter *poclaim_history() const { return holder("claim_history"); }
    void open_claim_type(db::filter where = {}, const QString &stop = {}) { open_table("claim_type", std::move(where), stop); }
    void close_claim_type() { close("claim_type"); }
    void reindex_claim_type() { reindex("claim_type"); }
    bool claim_type_opened() const { return opened("claim_type"); }
    adapters::table_adapter *poclaim_type() const { return holder("claim_type"); }
    void open_q47_courier(db::filter where = {}, const QString &stop = {}) { open_table("q47_courier", std::move(where), stop); }
    void close_q47_courier() { close("q47_courier"); }
    void reindex_q47_courier() { reindex("q47_courier"); }
    bool q47_courier_opened() const { return opened("q47_courier"); }
    adapters::table_adapter *poq47_courier() const { return holder("q47_courier"); }
    void open_q47_discounts(db::filter where = {}, const QString &stop = {}) { open_table("q47_discounts", std::move(where), stop); }
    void close_q47_discounts() { close("q47_discounts"); }
    void reindex_q47_discounts() { reindex("q47_discounts"); }
    bool q47_discounts_opened() const { return opened("q47_discounts"); }
    adapters::table_adapter *poq47_discounts() const { return holder("q47_discounts"); }
    void open_q47_pickup(db::filter where = {}, const QString &stop = {}) { open_table("q47_pickup", std::move(where), stop); }
    void close_q47_pickup() { close("q47_pickup"); }
    void reindex_q47_pickup() { reindex("q47_pickup"); }
    bool q47_pickup_opened() const { return opened("q47_pickup"); }
    adapters::table_adapter *poq47_pickup() const { return holder("q47_pickup"); }
    void open_q47_pickup_detail(db::filter where = {}, const QString &stop = {}) { open_table("q47_pickup_detail", std::move(where), stop); }
    void close_q47_pickup_detail() { close("q47_pickup_detail"); }
    void reindex_q47_pickup_detail() { reindex("q47_pickup_detail"); }
    bool q47_pickup_detail_opened() const { return opened("q47_pickup_detail"); }
    adapters::table_adapter *poq47_pickup_detail() const { return holder("q47_pickup_detail"); }
    void open_q47_pickup_scheduled(db::filter where = {}, const QString &stop = {}) { open_table("q47_pickup_scheduled", std::move(where), stop); }
    void close_q47_pickup_scheduled() { close("q47_pickup_scheduled"); }
    void reindex_q47_pickup_scheduled() { reindex("q47_pickup_scheduled"); }
    bool q47_pickup_scheduled_opened() const { return opened("q47_pickup_scheduled"); }
    adapters::table_adapter *poq47_pickup_scheduled() const { return holder("q47_pickup_scheduled"); }
    void open_q47_pickup_type(db::filter where = {}, const QString &stop = {}) { open_table("q47_pickup_type", std::move(where), stop); }
    void close_q47_pickup_type() { close("q47_pickup_type"); }
    void reindex_q47_pickup_type() { reindex("q47_pickup_type"); }
    bool q47_pickup_type_opened() const { return opened("q47_pickup_type"); }
    adapters::table_adapter *poq47_pickup_type() const { return holder("q47_pickup_type"); }
    void open_q47_stop_type(db::filter where = {}, const QString &stop = {}) { open_table("q47_stop_type", std::move(where), stop); }
    void close_q47_stop_type() { close("q47_stop_type"); }
    void reindex_q47_stop_type() { reindex("q47_stop_type"); }
    bool q47_stop_type_opened() const { return opened("q47_stop_type"); }
    adapters::table_adapter *poq47_stop_type() const { return holder("q47_stop_type"); }
    void open_q47_tariff(db::filter where = {}, const QString &stop = {}) { open_table("q47_tariff", std::move(where), stop); }
    void close_q47_tariff() { close("q47_tariff"); }
    void reindex_q47_tariff() { reindex("q47_tariff"); }
    bool q47_tariff_opened() const { return opened("q47_tariff"); }
    adapters::table_adapter *poq47_tariff() const { return holder("q47_tariff"); }
    void open_q47_tariff_special(db::filter where = {}, const QString &stop = {}) { open_table("q47_tariff_special", std::move(where), stop); }
    void close_q47_tariff_special() { close("q47_tariff_special"); }
    void reindex_q47_tariff_special() { reindex("q47_tariff_special"); }
    bool q47_tariff_special_opened() const { return opened("q47_tariff_special"); }
    adapters::table_adapter *poq47_tariff_special() const { return holder("q47_tariff_special"); }
    void open_q47_transportation_type(db::filter where = {}, const QString &stop = {}) { open_table("q47_transportation_type", std::move(where), stop); }
    void close_q47_transportation_type() { close("q47_transportation_type"); }
    void reindex_q47_transportation_type() { reindex("q47_transportation_type"); }
    bool q47_transportation_type_opened() const { return opened("q47_transportation_type"); }
    adapters::table_adapter *poq47_transportation_type() const { return holder("q47_transportation_type"); }
    void open_q47_address(db::filter where = {}, const QString &stop = {}) { open_table("q47_address", std::move(where), stop); }
    void close_q47_address() { close("q47_address"); }
    void reindex_q47_address() { reindex("q47_address"); }
    bool q47_address_opened() const { return opened("q47_address"); }
    adapters::table_adapter *poq47_address() const { return holder("q47_address"); }
    void open_tavolsag(db::filter where = {}, const QString &stop = {}) { open_table("tavolsag", std::move(where), stop); }
    void close_tavolsag() { close("tavolsag"); }
    void reindex_tavolsag() { reindex("tavolsag"); }
    bool tavolsag_opened() const { return opened("tavolsag"); }
    adapters::table_adapter *potavolsag() const { return holder("tavolsag"); }
    void open_varos(db::filter where = {}, const QString &stop = {}) { open_table("varos", std::move(where), stop); }
    void close_varos() { close("varos"); }
    void reindex_varos() { reindex("varos"); }
    bool varos_opened() const { return opened("varos"); }
    adapters::table_adapter *povaros() const { return holder("varos"); }
    void open_dpd_parcel(db::filter where = {}, const QString &stop = {}) { open_table("dpd_parcel", std::move(where), stop); }
    void close_dpd_parcel() { close("dpd_parcel"); }
    void reindex_dpd_parcel() { reindex("dpd_parcel"); }
    bool dpd_parcel_opened() const { return opened("dpd_parcel"); }
    adapters::table_adapter *podpd_parcel() const { return holder("dpd_parcel"); }
    void open_dpd_collect(db::filter where = {}, const QString &stop = {}) { open_table("dpd_collect", std::move(where), stop); }
    void close_dpd_collect() { close("dpd_collect"); }
    void reindex_dpd_collect() { reindex("dpd_collect"); }
    bool dpd_collect_opened() const { return opened("dpd_collect"); }
    adapters::table_adapter *podpd_collect() const { return holder("dpd_collect"); }

private:
    struct slot {
        std::unique_ptr<adapters::table_adapter> adapter;
        bool flag = false;
    };
    slot &slot_of(const catalogue_row &row);
    const slot *find_slot(const QString &name) const;
    void open_row(const catalogue_row &row, const QString &wait_text,
                  const std::function<std::unique_ptr<adapters::table_adapter>(const adapters::table_def &)> &make,
                  const char *table = nullptr);
    void build_tags(core::Cursor &c, const catalogue_row &row, const std::vector<const char *> &only, const char *order);
    void load_failed(const catalogue_row &row, const QString &message);
    Value depot_group() const;
    // A close that keeps a cursor whose last write failed (a retry saves its
    // edits) keeps its adapter and flag too; close_tables drops it after the box.
    void close_row(const catalogue_row &row, core::DataSession::unwritten if_unwritten);
    bool close_alias(const QString &alias, core::DataSession::unwritten if_unwritten);
    // The box of an automatic write (leaving a changed row, closing its cursor) that failed.
    static void automatic_write_failed(const QString &table, const QString &message);

    db::Connection &conn_;
    core::DataSession &session_;
    settings_record &ini_;
    std::map<QString, slot> slots_;   // by lower-case short name
};

} // namespace services
