#pragma once

#include "core/cursor.h"
#include "platform/form_post.h"

#include <QString>

namespace imports {

// The business line's account at DPD's web-label service, the password open
// only while a post is built.
struct dpd_login {
    QString username;
    QString password;
};

// What DPD's service answers an accepted parcel with, at the start of its JSON.
inline constexpr char dpd_success_text[] = "{\"status\":\"ok\", \"errlog\":\"\"";

// The posted form of a staged parcel (a row of cdpd_parcel), in the order DPD
// reads it. The forward leg sends "delta_service" only when asked.
platform::form_fields dpd_forward_fields(const core::Cursor &c, int recno, const dpd_login &login, bool delta_service);
// The reverse leg of an exchange: sender and recipient swapped, collected on
// the next working day after the parcel's pickup (or shipment) day.
platform::form_fields dpd_reverse_fields(const core::Cursor &c, int recno, const dpd_login &login);

// One line of "delta_service.csv" for a row: 36 fields joined by ";", without
// the line end. A field holding ";", a quote or a line break is quoted, with
// its quotes doubled, so that it cannot shift the fields after it.
QString dpd_csv_line(const core::Cursor &c, int recno);
QString dpd_csv_field(const QString &value);

} // namespace imports
