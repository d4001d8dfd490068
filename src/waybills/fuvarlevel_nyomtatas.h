#pragma once

#include "adapters/table_adapter.h"
#include "core/cursor.h"
#include "core/data_session.h"
#include "db/connection.h"
#include "db/filter.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace waybills {

// The facade calls that the waybill print makes, under the names the facade
// gives them; the facade object serves them once it stands, through a thin
// class that forwards each call.
class print_tables {
public:
    virtual ~print_tables() = default;
    virtual core::DataSession &session() = 0;
    // Each opener leaves a cursor that is open already as it is; a failed load
    // is told and thrown as db::error.
    virtual void open_pickup(db::filter where) = 0;
    virtual void open_customer(db::filter where) = 0;
    virtual void open_shipper(db::filter where) = 0;
    virtual void open_consignee(db::filter where) = 0;
    virtual void open_third_party(db::filter where) = 0;
    virtual void close_pickup() = 0;
    virtual void close_customer() = 0;
    virtual void close_shipper() = 0;
    virtual void close_consignee() = 0;
    virtual void close_third_party() = 0;
    // The first column of the first row; null, after its message, when the
    // query fails or gives no row.
    virtual core::Value execute_scalar_sql_command(const QString &sql, const std::vector<core::Value> &params) = 0;
};

// The three cursors the layout "szallitolevel" reads: `waybills` (one row per
// package), `reg` (the sender) and `customer` (the consignee).
struct waybill_feed {
    std::unique_ptr<core::Cursor> waybills;
    std::unique_ptr<core::Cursor> reg;
    std::unique_ptr<core::Cursor> customer;
};

// The waybill print: one copy per package on the layout "szallitolevel" of the
// report folder, with the sender and consignee swapped on the return leg of an
// exchange, the area code of the consignee's courier, optionally a PDF file as
// well, then the print preview (the preview users) or the printer dialog.
class fuvarlevel_nyomtatas {
public:
    explicit fuvarlevel_nyomtatas(print_tables &tables);

    // The program's four arguments. A message of the sources' checks, a
    // barcode text too long for its column, a layout that cannot run and a
    // failed PDF or print are told; a cancelled printer dialog is not.
    void operator()(bool open_tables, const QString &number, bool to_pdf = false, const QString &pdf_file = {});

    // The cursors of one shipment from the loaded shipment, party and third
    // party cursors (the number must be the current shipment's); nullopt, after
    // its message, when a barcode text would not fit its column.
    std::optional<waybill_feed> gather(const QString &number);

private:
    bool sources(bool open_tables, const QString &number);
    void print(const waybill_feed &feed, bool to_pdf, const QString &pdf_file);
    void close_sources();

    print_tables &t_;
};

} // namespace waybills
