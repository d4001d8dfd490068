#pragma once

#include "core/field_type.h"
#include "db/connection.h"

#include <QString>
#include <optional>
#include <vector>

namespace server {

// The positional arguments of one call of a server procedure, read by their
// declared types. A value that does not fit its parameter (a text longer than
// its declared length, a number out of range, a text that is no date) is
// refused with a Hungarian message that names the procedure and the parameter;
// nothing is ever cut.
class procedure_args {
public:
    procedure_args(const char *procedure, std::vector<db::proc_param> &p) : proc_(procedure), p_(p) {}

    const char *procedure() const { return proc_; }
    const core::Value &raw(size_t i) const;

    // Null stays null in every reader but the required ones.
    core::Value integer(size_t i, const char *name) const;
    int required_integer(size_t i, const char *name) const;
    core::Value decimal(size_t i, const char *name, int precision, int scale) const;
    core::Value text(size_t i, const char *name, int length) const;
    // 1 or 0 as the flag columns store them.
    core::Value flag(size_t i, const char *name) const;
    core::Value moment(size_t i, const char *name) const;
    core::Value day(size_t i, const char *name) const;

    // A waybill number, or a parcel identifier: the number, "_" and the parcel's
    // number, read by split_waybill (server/waybill_number.h): trimmed, in upper
    // case, the suffix split off. The whole must fit the parameter's 32
    // characters and the number the 20 of the shipment's tracking_number.
    // Empty when blank or null.
    struct waybill {
        QString number;
        int parcel = 0;   // 0 when the identifier names no parcel
        bool empty() const { return number.isEmpty(); }
    };
    waybill tracking_number(size_t i, const char *name = "@tracking_number") const;

    void set_out(size_t i, core::Value v);

    [[noreturn]] void refuse(const QString &message) const;

private:
    core::Value typed(size_t i, const char *name, const core::field_type &t) const;

    const char *proc_;
    std::vector<db::proc_param> &p_;
};

// The widest waybill number the shipment table holds.
constexpr int tracking_number_width = 20;

// The server's local time as an SQL expression of the backend.
QString server_now_sql(const db::Connection &c);
// The server's local day at 00:00 as an SQL expression of the backend.
QString server_today_sql(const db::Connection &c);

// The pickup_id of the shipment with that number (locked for the rest of the
// transaction), none when there is no such shipment.
std::optional<int> shipment_by_number(db::Connection &c, const QString &number);
// The shipment with that key, locked; false when there is none.
bool lock_shipment(db::Connection &c, int pickup_id);
// The shipment of a waybill number that depot scans meet before the office has
// recorded it: an existing row, or a new row that holds the number alone, for
// the new-package entry to take over later.
int shipment_for_scan(db::Connection &c, const QString &number);
// Makes sure parcels 1 .. n of the shipment have their package rows (at most
// the first 10000). known_missing: the caller has counted them and found some
// missing, so the count is not made again.
void ensure_packages(db::Connection &c, int pickup_id, int n, bool known_missing = false);
// The shipment's own count of parcels, 0 when it has none.
int shipment_packs_of(db::Connection &c, int pickup_id);

void register_party_procedures();
void register_scan_procedures();
void register_write_back_procedures();

} // namespace server
