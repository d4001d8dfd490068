/*
 * Issues the one-line cash invoice of a shipment, or finds the one it already has, within a single
 * transaction. The working class locks the pickup row, looks for a header by pickup_id, writes
 * header and line when there is none, and stores the invoice number on the shipment. Its steps
 * hand data on through the session's cinvoice_header and cinvoice_detail cursors, so each step
 * relies on the load before it. One outer function owns commit and rollback; the other wraps it
 * with the issuer settings, then shows the queued messages, prints and records the scan.
 */
#include "waybills/szamla_generalas.h"

#include "invoicing/szamla_nyomtatas.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"


namespace waybills {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");
const QString uj_hiba = QStringLiteral("Hiba történt az új számla generálásakor!");
const QString sor_hiba = QStringLiteral("Hiba történt az új számla adatsorának generálásakor!");

// The standard rate of the VAT table.
constexpr int afa_sor = 3;

// A null cost counts as zero, so such a shipment gets an invoice of zero amounts instead of an
// error.
Decimal money_of(const Value &v)
{
    return v.is_null() ? Decimal(0, 2) : v.to_decimal().rounded(2);
}

// The shipment's columns as its locked row holds them.
struct shipment_row {
    // lock_shipment() fills this struct by position. The six Values share one type, so swapping
    // two of them here would still compile and put data into the wrong invoice columns.
    Value tracking_number, customer_id, consignee_id, consignee_invoice_1, consignee_invoice_2, invoice_header_id;
    Decimal fee;
};

// One attempt at the invoice, meant for a single run() inside a transaction that the caller has
// begun. It never commits or rolls back itself: its return value tells the caller which to do, and
// state, number and messages go into the caller's result object.
class unit {
public:
    unit(services::catables &ca, int pickup_id, bool zub, const szamla_kiallito &k, szamla_generalas_eredmeny &out)
        : ca_(ca), conn_(ca.connection()), pickup_id_(pickup_id), zub_(zub), k_(k), out_(out)
    {
    }

    // True when the unit is to be committed: exactly one header and one line,
    // and the number on the shipment.
    bool run()
    {
        if (!lock_shipment())
            return false;
        if (!open_headers())
            return false;
        core::Cursor &headers = cursor(QStringLiteral("cinvoice_header"));
        if (headers.count() == 0) {
            // No header names this shipment, yet the shipment carries an invoice number: creating
            // another would bill it twice, so it is refused. Null and 0 both mean "not invoiced";
            // a stored 1234 ends here.
            if (!row_.invoice_header_id.is_null() && row_.invoice_header_id.to_int() != 0) {
                fail(QStringLiteral("A küldemény már számlázva van, a számla sorszáma: %1.\nÚj számla nem készült.")
                         .arg(row_.invoice_header_id.to_text()));
                return false;
            }
            if (!create())
                return false;
            out_.state = szamla_generalas_eredmeny::allapot::uj;
        } else {
            // Finding an invoice is not a failure: the message is only information, and the unit
            // goes on to load its line so that it can be printed again.
            out_.uzenetek.push_back({icon::information, QString(), QStringLiteral("A számla már nyomtatva lett régebben.")});
            headers.go_top();
            if (!open_lines(headers.get(QStringLiteral("invoice_header_id"))))
                return false;
            if (cursor(QStringLiteral("cinvoice_detail")).count() == 0) {
                fail(QStringLiteral("A számla adatsora nincs meg!"));
                return false;
            }
            out_.state = szamla_generalas_eredmeny::allapot::meglevo;
        }
        // create() has already checked both counts for a new invoice, so this decides about a
        // found one: a shipment with two headers, or a header with two lines, is not accepted as a
        // one-line invoice.
        if (cursor(QStringLiteral("cinvoice_header")).count() != 1 || cursor(QStringLiteral("cinvoice_detail")).count() != 1)
            return false;
        return link();
    }

private:
    // Only queues the text. The caller gets the messages in order with the result, also when the
    // work is rolled back.
    void fail(const QString &text) { out_.uzenetek.push_back({icon::warning, hiba, text}); }

    // Dereferences without a check, so call it only after open_headers() or open_lines() has
    // returned true for that alias.
    core::Cursor &cursor(const QString &alias) { return *ca_.session().find(alias); }

    bool lock_shipment()
    {
        try {
            // The lock makes a second workstation wait here until this unit ends,
            // and then find the invoice made meanwhile.
            const db::result_set r = conn_.query(
                QStringLiteral("SELECT tracking_number, customer_id, consignee_id, transportation_cost, consignee_invoice_1, "
                               "consignee_invoice_2, invoice_header_id FROM pickup WHERE pickup_id = ?") +
                    conn_.for_update(),
                {Value(pickup_id_)});
            if (r.rows.empty()) {
                fail(uj_hiba + QStringLiteral("\nA küldemény nem található a szerveren."));
                return false;
            }
            const auto &v = r.rows.front();
            // Columns are looked up by name, so the order of the SELECT list is free, while the
            // braces below must follow the order of shipment_row.
            auto col = [&](const char *name) { return v[static_cast<size_t>(r.column_index(QString::fromLatin1(name)))]; };
            row_ = {col("tracking_number"), col("customer_id"),          col("consignee_id"), col("consignee_invoice_1"),
                    col("consignee_invoice_2"), col("invoice_header_id"), money_of(col("transportation_cost"))};
            return true;
        } catch (const db::error &e) {
            fail(uj_hiba + u'\n' + e.message());
            return false;
        }
    }

    // A failed load has had the facade's box already.
    bool open_headers()
    {
        // Closing first makes this a true reload, and keeps a cursor left from an earlier load
        // from passing the test below as a successful open.
        ca_.close_invoice_header();
        ca_.open_invoice_header(db::filter("where pickup_id = ?", {Value(pickup_id_)}));
        return ca_.session().find(QStringLiteral("cinvoice_header")) != nullptr;
    }

    // Loads the lines by invoice number. create() uses it twice: before the insert, to get an
    // empty cursor to append to, and after it, to read the saved line back.
    bool open_lines(const Value &invoice_id)
    {
        ca_.close_invoice_detail();
        ca_.open_invoice_detail(db::filter("where invoice_header_id = ?", {invoice_id}));
        return ca_.session().find(QStringLiteral("cinvoice_detail")) != nullptr;
    }

    // Writes the cursor's new row; the server's text on failure.
    bool save(const char *table, QString &error)
    {
        // The error text is filled only when false is returned; the caller puts its own heading
        // before it.
        adapters::table_adapter *a = ca_.holder(QString::fromLatin1(table));
        if (!a) {
            error = QStringLiteral("A(z) %1 tábla nincs megnyitva.").arg(QString::fromLatin1(table));
            return false;
        }
        if (a->save(true, true))
            return true;
        error = a->last_error();
        return false;
    }

    // Writes the header, reads it back, then does the same with the line. Reading back replaces
    // the buffered row with what the server holds, and leaves both cursors loaded for run() and
    // for the printing.
    bool create()
    {
        const Value number = ca_.GetNextInvoiceId(zub_);
        if (number.is_null())
            return false;  // the facade has said why
        out_.szamlaszam = number;

        const services::program_globals &g = services::globals();
        const services::cAFA &vat = services::oafa();
        // The VAT table's column 3 is used as a multiplier, so it must hold a fraction such as
        // 0.27, not a percentage.
        const egysoros_osszegek sum = egysoros_osszegek_of(row_.fee, vat.AFAx(afa_sor, 3).to_decimal());
        // One date at midnight serves as creation, performance and payment deadline, so the
        // invoice is due on the day it is issued.
        const Value today(core::wall_clock(g.today(), QTime(0, 0)));
        QString error;

        core::Cursor &h = cursor(QStringLiteral("cinvoice_header"));
        try {
            h.append_blank();
            h.set(QStringLiteral("invoice_header_id"), number);
            h.set(QStringLiteral("pickup_id"), Value(pickup_id_));
            h.set(QStringLiteral("consignee_id"), row_.consignee_id);
            h.set(QStringLiteral("customer_id"), row_.customer_id);
            h.set(QStringLiteral("tracking_number"), row_.tracking_number);
            h.set(QStringLiteral("creation_date"), today);
            h.set(QStringLiteral("actual_date"), today);
            h.set(QStringLiteral("payment_deadline"), today);
            h.set(QStringLiteral("payment_type_id"), Value(1));
            h.set(QStringLiteral("customer_name"), row_.consignee_invoice_1);
            h.set(QStringLiteral("customer_address"), row_.consignee_invoice_2);
            h.set(QStringLiteral("customer_vat"), Value(QString()));
            h.set(QStringLiteral("customer_euvat"), Value(QString()));
            h.set(QStringLiteral("customer_financial_address"), Value(QString()));
            // The whole amount falls under the third VAT category, which is why its VAT and the
            // VAT total are the same figure.
            h.set(QStringLiteral("net_sum"), Value(sum.netto));
            h.set(QStringLiteral("vat_category_3_value"), Value(sum.afa));
            h.set(QStringLiteral("vat_sum"), Value(sum.afa));
            h.set(QStringLiteral("gross_sum"), Value(sum.gross_sum));
            h.set(QStringLiteral("total"), Value(sum.total));
            h.set(QStringLiteral("header_text"), Value(k_.header_text));
            h.set(QStringLiteral("bank"), Value(k_.bank));
            h.set(QStringLiteral("report_file"), Value(k_.report_file));
            h.set(QStringLiteral("registration_name"), Value(k_.registration_name));
            h.set(QStringLiteral("vat_category_1"), vat.AFAx(1, 4));
            h.set(QStringLiteral("vat_category_2"), vat.AFAx(2, 4));
            h.set(QStringLiteral("vat_category_3"), vat.AFAx(afa_sor, 4));
            // The storno chooses its counter by the header's line.
            h.set(QStringLiteral("zub"), Value(zub_));
        } catch (const core::value_error &e) {
            error = e.message();
        }
        // When setting a column has failed, the save is not attempted; both kinds of failure end
        // in the same message.
        if (!error.isEmpty() || !save("invoice_header", error)) {
            fail(uj_hiba + u'\n' + error);
            return false;
        }

        // The reload filters by pickup_id, not by the new number, so a second header of this
        // shipment would also show up in the count.
        if (!open_headers())
            return false;
        if (const int found = cursor(QStringLiteral("cinvoice_header")).count(); found != 1) {
            fail(uj_hiba + QStringLiteral("\nNincs meg a létrehozott fejléc rekord!\n") + QString::number(found));
            return false;
        }
        if (!open_lines(number))
            return false;
        // Lines under a number just drawn mean that the number was used before; adding one more
        // would mix two invoices.
        if (cursor(QStringLiteral("cinvoice_detail")).count() > 0) {
            fail(QStringLiteral("A számlának már létezik rögzített adatsora! Ez baj!"));
            return false;
        }

        core::Cursor &d = cursor(QStringLiteral("cinvoice_detail"));
        try {
            d.append_blank();
            d.set(QStringLiteral("invoice_header_id"), number);
            // The trimmed tracking number goes into the printed name only; the tracking_number
            // column below gets the value unchanged.
            d.set(QStringLiteral("name"), Value(QStringLiteral("közúti áruszállítás ") + row_.tracking_number.to_text().trimmed()));
            d.set(QStringLiteral("gid"), Value(QStringLiteral("4941")));
            d.set(QStringLiteral("amount"), Value(1));
            d.set(QStringLiteral("unit"), Value(QString()));
            d.set(QStringLiteral("net_price_per_unit"), Value(sum.netto));
            d.set(QStringLiteral("net_price"), Value(sum.netto));
            d.set(QStringLiteral("vat_category"), vat.AFAx(afa_sor, 2));
            d.set(QStringLiteral("vat_value"), Value(sum.afa));
            // The line keeps the plain net plus VAT, while the header's gross_sum and total come
            // from the invoicing helpers, so the two need not be equal.
            d.set(QStringLiteral("gross_price"), Value(sum.brutto));
            d.set(QStringLiteral("tracking_number"), row_.tracking_number);
            // The line names its shipment from the start, as the invoice run's lines do.
            d.set(QStringLiteral("pickup_id"), Value(pickup_id_));
        } catch (const core::value_error &e) {
            error = e.message();
        }
        if (!error.isEmpty() || !save("invoice_detail", error)) {
            fail(sor_hiba + u'\n' + error);
            return false;
        }
        if (!open_lines(number))
            return false;
        if (const int found = cursor(QStringLiteral("cinvoice_detail")).count(); found != 1) {
            fail(sor_hiba + QStringLiteral("\nNincs meg a létrehozott adatsor rekord!\n") + QString::number(found));
            return false;
        }
        return true;
    }

    // Runs for new and found invoices alike, taking the number from the loaded header. A shipment
    // whose link was missing although its invoice exists is thereby linked again.
    bool link()
    {
        core::Cursor &h = cursor(QStringLiteral("cinvoice_header"));
        h.go_top();
        const Value number = h.get(QStringLiteral("invoice_header_id"));
        out_.szamlaszam = number;
        try {
            conn_.execute(QStringLiteral("UPDATE pickup SET invoice_header_id = ? WHERE pickup_id = ?"), {number, Value(pickup_id_)});
            return true;
        } catch (const db::error &e) {
            fail(QStringLiteral("Nem sikerult tarolni a szamlaszamot a kuldemenyhez.\nA szamla sorszama: ") + number.to_text() +
                 u'\n' + e.message());
            return false;
        }
    }

    services::catables &ca_;
    db::Connection &conn_;
    int pickup_id_;
    bool zub_;
    const szamla_kiallito &k_;
    szamla_generalas_eredmeny &out_;
    shipment_row row_;
};

} // namespace

// VAT is rounded before it is added, so net and VAT always add up exactly to brutto. With a fee of
// 1234.56 and a fraction of 0.27 the product 333.3312 becomes 333.33, and brutto is 1567.89.
egysoros_osszegek egysoros_osszegek_of(const Decimal &fee, const Decimal &fraction)
{
    egysoros_osszegek o;
    o.netto = fee;
    o.afa = (fee * fraction).rounded(2);
    o.brutto = fee + o.afa;
    o.gross_sum = invoicing::gross_sum_of(o.brutto);
    o.total = invoicing::payable_of(o.brutto, true);
    return o;
}

// Runs the unit in its own transaction. Success leaves both invoice cursors open for the caller;
// failure closes them and returns the error state with a null number, keeping the messages
// gathered so far.
szamla_generalas_eredmeny szamla_generalas(services::catables &ca, int pickup_id, bool zub, const szamla_kiallito &kiallito)
{
    szamla_generalas_eredmeny out;
    ca.begin_work();
    bool done = false;
    try {
        done = unit(ca, pickup_id, zub, kiallito, out).run();
    } catch (...) {
        // Errors that the unit does not turn into messages still end the transaction, and with it
        // the row lock, before they travel on.
        ca.rollback_work();
        throw;
    }
    // A commit that fails falls through to the error path below, so the result never carries a
    // number that was not committed.
    if (done && ca.commit_work())
        return out;
    if (!done)
        ca.rollback_work();
    // The unit may have set state and number before a later step failed, so both are withdrawn
    // here.
    out.state = szamla_generalas_eredmeny::allapot::hiba;
    out.szamlaszam = Value();
    // What the rollback made pending again is dropped, not written on closing.
    for (const char *table : {"invoice_header", "invoice_detail"})
        if (adapters::table_adapter *a = ca.holder(QString::fromLatin1(table)))
            a->revert(true);
    ca.close_invoice_header();
    ca.close_invoice_detail();
    return out;
}

szamla_generalas_eredmeny szamla_kiallitas(services::catables &ca, int pickup_id, int customer_id, bool zub)
{
    services::program_globals &g = services::globals();
    // Its destructor runs on every way out, early returns and exceptions included. It closes the
    // invoice cursors and reloads the settings of the program's own line, since the ones loaded
    // below may belong to the other. The database error is caught because an exception leaving a
    // destructor would end the program.
    struct ways_out {
        services::catables &ca;
        bool close_customer = false;
        ~ways_out()
        {
            if (close_customer)
                ca.close_customer();
            ca.close_invoice_header();
            ca.close_invoice_detail();
            try {
                services::utils().LoadGlobalSettings(services::globals().zub, ca.connection(), ca.session());
            } catch (const db::error &e) {
                platform::current_messages().warning(hiba, e.message());
            }
        }
    } out_of_here{ca};

    // A customer table the caller already has open is used as it is and left open; only one opened
    // here is closed again.
    if (!ca.opened(QStringLiteral("customer"))) {
        ca.open_customer(db::filter("where customer_id = ?", {Value(customer_id)}));
        out_of_here.close_customer = true;
    }
    try {
        // Has to come before from_globals() below, which takes the issuer's data from the settings
        // loaded here.
        services::utils().LoadGlobalSettings(zub, ca.connection(), ca.session());
    } catch (const db::error &e) {
        platform::current_messages().warning(hiba, uj_hiba + u'\n' + e.message());
        return {};
    }
    szamla_generalas_eredmeny r = szamla_generalas(ca, pickup_id, zub, szamla_kiallito::from_globals());
    // Shown only after the transaction has ended, so the shipment's row lock is not held while a
    // box waits for the user.
    for (const szamla_uzenet &u : r.uzenetek)
        platform::current_messages().box(u.icon, u.title, u.text);
    if (!r.ok())
        return r;
    // Prints from the cursors that szamla_generalas() left open, before the destructor above
    // closes them. A found invoice is printed and recorded just like a new one.
    invoicing::szamla_nyomtatas(ca, false);
    ca.add_package_scan(Value(pickup_id), Value(24), Value(g.now()), {}, {}, {}, {}, {});
    return r;
}

} // namespace waybills
