#pragma once

#include "server/schema.h"

#include <deque>
#include <string>
#include <vector>

namespace server::data_model_two {

// Generated statements live as long as the program: the objects point into this.
const char *keep(const QString &sql);

// The server's clock for the stamps: the local time of the database server.
std::vector<server_object> clock_objects();
// insert_date and the like, filled by the database when a row arrives without one.
std::vector<server_object> stamp_objects();
// paid_sum, paid_off, last_payment_date and payment_mode of issued and incoming
// invoices, recomputed from their payments whatever path writes a payment.
std::vector<server_object> payment_objects();
// The rows every screen expects on a new database.
std::vector<server_object> seed_objects();

} // namespace server::data_model_two
