/*
 * Reverses an invoice by writing a second document with negated amounts and linking the two.
 * szamla_storno opens the unit of work, lets unit::run do the steps, and commits or rolls back by
 * its answer; the reason for a refusal travels in the shared result object. The order of the steps
 * matters: the shipment key is read before the mark clears it, and the copies are taken after the
 * shipment keys are cleared, so the new document carries none.
 */
#include "invoicing/szamla_storno.h"

#include "services/catables.h"
#include "services/globals.h"

namespace invoicing {

using core::Value;

namespace {

// Header columns the reversing document takes over as they stand (the reversed
// header's pickup_id is NULL by then).
const QString header_copied = QStringLiteral(
    "invoice_is_consolidated, pickup_id, consignee_id, customer_id, tracking_number, creation_date, actual_date, "
    "payment_deadline, payment_type_id, customer_name, customer_address, customer_vat, customer_euvat, currency, "
    "header_text, culture, bank, registration_name, customer_financial_name, customer_financial_address, invoice_note, "
    "vat_category_1, vat_category_2, vat_category_3, payment_mode, paid_off, last_payment_date, division_id, zub");
// Pairs with header_negated_values by position: a column added to one list must be added at the
// same place in the other. A gross_sum of 12700 becomes -12700, and a NULL stays NULL.
const QString header_negated = QStringLiteral(
    "net_sum, discount_sum, vat_category_1_value, vat_category_2_value, vat_category_3_value, vat_sum, gross_sum, "
    "prepaid_sum, total, paid_sum");
const QString header_negated_values = QStringLiteral(
    "-net_sum, -discount_sum, -vat_category_1_value, -vat_category_2_value, -vat_category_3_value, -vat_sum, -gross_sum, "
    "-prepaid_sum, -total, -paid_sum");

// Serves as both the column list and the select list of one statement, so the two cannot drift
// apart. The amount keeps its sign while the unit price is negated: 2 at -500 gives -1000.
const QString line_copied = QStringLiteral(
    "name, gid, amount, unit, vat_category, tracking_number, pickup_id, consignee_name, receiver_date, shipment_type, "
    "packs, weight, rest, service_type, delivery_options");

// The key column holds no more: a larger pickup_id is the virtual lookup key of a run's invoice.
constexpr std::int64_t key_limit = 2147483647;

// Holds references to szamla_storno's arguments and result, so it must not outlive that call. It
// neither begins nor ends the transaction; a false from run() asks the caller to roll back.
class unit {
public:
    unit(services::catables &ca, const Value &number, const QString &report_file, szamla_storno_eredmeny &out)
        : ca_(ca), conn_(ca.connection()), number_(number), report_file_(report_file), out_(out)
    {
    }

    bool run()
    {
        // pickup_id has to be fetched now, because the mark below sets it to NULL and the events
        // at the end still need it.
        const db::result_set h = conn_.query(
            QStringLiteral("SELECT pickup_id, zub, storno FROM invoice_header WHERE invoice_header_id = ?"), {number_});
        if (h.rows.empty()) {
            out_.vege = szamla_storno_eredmeny::allapot::ismeretlen;
            return false;
        }
        const Value pickup_id = h.rows.front()[0];
        const bool zub = !h.rows.front()[1].is_null() && h.rows.front()[1].to_bool();
        // Answers the ordinary repeat before a number is taken. Two workstations that both pass
        // here are separated by the guarded UPDATE below.
        if (!h.rows.front()[2].is_null() && h.rows.front()[2].to_bool()) {
            out_.vege = szamla_storno_eredmeny::allapot::mar_stornozva;
            return false;
        }

        // The counter first, as an issue takes it: the two never wait for each other in turn.
        const Value uj = ca_.GetNextInvoiceId(zub);
        if (uj.is_null()) {
            out_.hiba = QStringLiteral("Nincs számlasorszám.");
            return false;
        }
        // The test and the mark are one statement: of two workstations one reverses, the other is told.
        if (conn_.execute(QStringLiteral("UPDATE invoice_header SET storno = 1, pickup_id = NULL "
                                         "WHERE invoice_header_id = ? AND COALESCE(storno, 0) = 0"),
                          {number_})
                .rows_affected != 1) {
            // The number was already taken at this point; the caller's rollback covers the
            // counter's step too.
            out_.vege = szamla_storno_eredmeny::allapot::mar_stornozva;
            return false;
        }
        // The shipments no longer name the reversed invoice.
        conn_.execute(QStringLiteral("UPDATE pickup SET invoice_header_id = NULL, invoice_is_consolidated = NULL "
                                     "WHERE invoice_header_id = ?"),
                      {number_});
        // Must come before the lines are copied, since line_copied includes pickup_id.
        conn_.execute(QStringLiteral("UPDATE invoice_detail SET pickup_id = NULL WHERE invoice_header_id = ?"), {number_});

        // The new header starts with printed_copies 1, so its first print raises it to 2 and
        // brings the copy. prev_invoice_header_id takes the reversed invoice's own key.
        conn_.execute(QStringLiteral("INSERT INTO invoice_header (invoice_header_id, printed_copies, report_file, "
                                     "special_invoice, invoice_title, prev_invoice_header_id, ") +
                          header_negated + QStringLiteral(", ") + header_copied +
                          QStringLiteral(") SELECT ?, 1, ?, 1, ?, invoice_header_id, ") + header_negated_values +
                          QStringLiteral(", ") + header_copied +
                          QStringLiteral(" FROM invoice_header WHERE invoice_header_id = ?"),
                      {uj, Value(report_file_), Value(QString::fromUtf8(storno_cim)), number_});
        // In key order, so the document's lines keep the invoice's order.
        conn_.execute(QStringLiteral("INSERT INTO invoice_detail (invoice_header_id, net_price_per_unit, net_price, "
                                     "vat_value, gross_price, ") +
                          line_copied +
                          QStringLiteral(") SELECT ?, -net_price_per_unit, -net_price, -vat_value, -gross_price, ") +
                          line_copied +
                          QStringLiteral(" FROM invoice_detail WHERE invoice_header_id = ? ORDER BY invoice_detail_id"),
                      {uj, number_});
        // The other half of the link; a later attempt to reverse this invoice reads the column to
        // name the earlier reversal.
        conn_.execute(QStringLiteral("UPDATE invoice_header SET new_invoice_header_id = ? WHERE invoice_header_id = ?"),
                      {uj, number_});

        if (names_a_shipment(pickup_id)) {
            // One moment for both events, which carry the code 35 and differ in their note: first
            // the reversed number, then the new one.
            const Value when(services::globals().now());
            for (const QString &note : {QStringLiteral("Er.Számla: ") + number_.to_text(), QStringLiteral("St.Számla: ") + uj.to_text()})
                if (ca_.add_package_scan(pickup_id, Value(35), when, {}, {}, {}, {}, {}, {}, {}, Value(note)) < 0) {
                    // A missing event cancels the whole reversal, the new document included.
                    out_.hiba = QStringLiteral("A stornó eseményét nem sikerült rögzíteni.");
                    return false;
                }
        }
        out_.uj_szamlaszam = uj;
        return true;
    }

private:
    // Only a one-line invoice of the waybill form names its shipment here.
    bool names_a_shipment(const Value &pickup_id)
    {
        if (pickup_id.is_null())
            return false;
        const std::int64_t id = pickup_id.to_int(0);
        // Keeps out the lookup keys made from a moment: 20240315101530 lies far above the limit. A
        // key within the range must still exist in pickup.
        if (id <= 0 || id >= key_limit)
            return false;
        return !conn_.query(QStringLiteral("SELECT 1 FROM pickup WHERE pickup_id = ?"), {Value(id)}).rows.empty();
    }

    services::catables &ca_;
    db::Connection &conn_;
    const Value &number_;
    const QString &report_file_;
    szamla_storno_eredmeny &out_;
};

} // namespace

szamla_storno_eredmeny szamla_storno(services::catables &ca, const Value &number, const QString &report_file)
{
    szamla_storno_eredmeny out;
    ca.begin_work();
    bool done = false;
    try {
        done = unit(ca, number, report_file, out).run();
    } catch (const db::error &e) {
        // An exception leaves done false, so this path joins the common rollback below.
        out.vege = szamla_storno_eredmeny::allapot::hiba;
        out.hiba = e.message();
    } catch (...) {
        // Other exceptions go on to the caller, but not before the unit of work is closed.
        ca.rollback_work();
        throw;
    }
    // The commit is tried only after a complete run; stornozva is reported once it has succeeded.
    if (done && ca.commit_work()) {
        out.vege = szamla_storno_eredmeny::allapot::stornozva;
        return out;
    }
    if (!done)
        ca.rollback_work();
    else
        out.vege = szamla_storno_eredmeny::allapot::hiba;  // the commit's box has said why
    // run() may have set the number before the commit failed, and no document exists under it
    // then.
    out.uj_szamlaszam = Value();
    if (out.vege == szamla_storno_eredmeny::allapot::mar_stornozva)
        try {
            // Runs after the rollback, outside the unit of work. The number is extra information:
            // if the query fails, it stays null and the answer is still mar_stornozva.
            out.korabbi_storno = ca.connection()
                                     .query(QStringLiteral("SELECT new_invoice_header_id FROM invoice_header WHERE invoice_header_id = ?"),
                                            {number})
                                     .scalar();
        } catch (const db::error &) {
            out.korabbi_storno = Value();
        }
    return out;
}

} // namespace invoicing
