/*
 * Issues one invoice in a single transaction: it draws a number, writes the header and the lines,
 * marks the billed shipments and dates the customer's last invoice. The class unit runs these
 * steps in a fixed order and shares the drawn number between them; the first step that fails stops
 * the rest, and szamla_keszites rolls the whole work back. Failure texts of the steps are
 * collected in the result instead of being shown here. The free functions at the end derive the
 * issuer's texts, the rounded totals and the header's pickup id.
 */
#include "invoicing/szamla_keszites.h"

#include "services/catables.h"
#include "services/globals.h"

#include <QStringList>

namespace invoicing {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");
const QString fejlec_hiba = QStringLiteral("Hiba történt az új számlafejléc generálásakor!");
const QString sor_hiba = QStringLiteral("Hiba történt az új számla adatsorának generálásakor!");

Value text_or_empty(const QString &s)
{
    return Value(s.isNull() ? QString() : s);
}

// Serves one run of one invoice. It keeps references to the input and the result, so both must
// outlive it, and it neither begins nor ends the transaction: that is left to szamla_keszites.
class unit {
public:
    unit(services::catables &ca, const uj_szamla &s, szamla_keszites_eredmeny &out)
        : ca_(ca), conn_(ca.connection()), s_(s), out_(out)
    {
    }

    // The order matters: header() draws number_, which lines() and stamps() write into their rows.
    // The && chain skips whatever follows a step that returned false.
    bool run() { return header() && lines() && stamps() && last_invoice_date(); }

private:
    void fail(const QString &text) { out_.uzenetek.push_back({icon::warning, hiba, text}); }

    core::Cursor *cursor(const QString &alias) { return ca_.session().find(alias); }

    // Writes the cursor's new rows; the server's text on failure.
    bool save(const char *table, QString &error)
    {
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

    // A failed load has had the facade's box already.
    core::Cursor *reopen(const char *table, const QString &alias)
    {
        // Closed first so that the table is loaded afresh with only the rows of number_. For a new
        // number that means an empty cursor, and the rows appended later are the invoice's own. A
        // null result means that the load failed.
        ca_.close(QString::fromLatin1(table));
        ca_.open_table(QString::fromLatin1(table), db::filter("where invoice_header_id = ?", {number_}));
        return cursor(alias);
    }

    bool header()
    {
        // A missing counter row has had the facade's box; the header cannot be saved then.
        number_ = ca_.GetNextInvoiceId(s_.zub);
        if (number_.is_null()) {
            fail(fejlec_hiba + QStringLiteral("\nNincs számlasorszám."));
            return false;
        }
        core::Cursor *h = reopen("invoice_header", QStringLiteral("cinvoice_header"));
        if (!h)
            return false;
        QString error;
        try {
            h->append_blank();
            // Two amounts come from the same brutto: 1238.40 gives a gross_sum of 1238, and a
            // total of 1240 when payment_type_id is 1, otherwise 1238. creation_date keeps only
            // the day of moment, while pickup_id packs its time as well. An empty invoice_note is
            // stored as NULL.
            auto set = [&](const char *column, const Value &v) { h->set(QString::fromLatin1(column), v); };
            set("invoice_header_id", number_);
            set("pickup_id", Value(virtual_pickup_id(s_.moment)));
            set("customer_id", s_.customer_id);
            set("creation_date", Value(core::wall_clock(s_.moment.date(), QTime(0, 0))));
            set("actual_date", Value(core::wall_clock(s_.actual_date, QTime(0, 0))));
            set("payment_deadline", Value(core::wall_clock(s_.payment_deadline, QTime(0, 0))));
            set("payment_type_id", Value(s_.payment_type_id));
            set("customer_name", Value(s_.customer_name.trimmed()));
            set("customer_address", Value(s_.customer_address));
            set("customer_vat", text_or_empty(s_.customer_vat));
            set("customer_euvat", Value(QString()));
            set("customer_financial_address", text_or_empty(s_.customer_financial_address));
            set("customer_financial_name", text_or_empty(s_.customer_financial_name));
            set("printed_copies", Value(s_.printed_copies));
            set("header_text", Value(s_.kiallito.header_text));
            set("bank", Value(s_.kiallito.bank));
            set("report_file", Value(s_.kiallito.report_file));
            set("registration_name", Value(s_.kiallito.registration_name));
            set("net_sum", Value(s_.net_sum));
            set("vat_category_1_value", Value(s_.vat_category_1_value));
            set("vat_category_2_value", Value(s_.vat_category_2_value));
            set("vat_category_3_value", Value(s_.vat_category_3_value));
            set("vat_sum", Value(s_.vat_sum));
            set("gross_sum", Value(gross_sum_of(s_.brutto)));
            set("total", Value(payable_of(s_.brutto, s_.payment_type_id == 1)));
            set("special_invoice", Value(s_.special_invoice));
            set("invoice_title", s_.invoice_title);
            set("vat_category_1", Value(s_.vat_category_1));
            set("vat_category_2", Value(s_.vat_category_2));
            set("vat_category_3", Value(s_.vat_category_3));
            set("invoice_note", s_.invoice_note.isEmpty() ? Value() : Value(s_.invoice_note));
            set("zub", Value(s_.zub));
            set("division_id", Value(s_.azonnali ? 2 : 1));
        } catch (const core::value_error &e) {
            error = e.message();
        }
        // After a value that did not fit, the short circuit skips save, so a half-filled header is
        // not sent to the server.
        if (!error.isEmpty() || !save("invoice_header", error)) {
            fail(fejlec_hiba + u'\n' + error);
            return false;
        }
        // Found again by its number: the key its insert wrote.
        h = reopen("invoice_header", QStringLiteral("cinvoice_header"));
        if (!h)
            return false;
        // The filter is the number itself, so 0 means that the header cannot be found under it,
        // and 2 or more that another header already uses it.
        if (h->count() != 1) {
            fail(fejlec_hiba + QStringLiteral("\nNincs meg a létrehozott fejléc rekord!\n") + QString::number(h->count()));
            return false;
        }
        // The cursor is left on the header because szamla_keszites reads the issued number from it
        // after the commit.
        h->go_top();
        return true;
    }

    bool lines()
    {
        core::Cursor *d = reopen("invoice_detail", QStringLiteral("cinvoice_detail"));
        if (!d)
            return false;
        // Lines under a number just drawn belong to another invoice: this one is not issued over them.
        if (d->count() > 0) {
            fail(QStringLiteral("A számlának már létezik rögzített adatsora! Ez baj?!?"));
            return false;
        }
        QString error;
        try {
            // The rows are appended first and written by one save after the loop. Amounts are
            // stored as given, so the caller has to bring lines that agree with the sums in the
            // header.
            for (const szamla_sor &l : s_.lines) {
                d->append_blank();
                auto set = [&](const char *column, const Value &v) { d->set(QString::fromLatin1(column), v); };
                set("invoice_header_id", number_);
                set("name", l.name);
                set("gid", l.gid);
                set("amount", l.amount);
                set("unit", l.unit);
                set("net_price_per_unit", l.net_price_per_unit);
                set("net_price", l.net_price);
                set("vat_category", l.vat_category);
                set("vat_value", l.vat_value);
                set("gross_price", l.gross_price);
                set("tracking_number", l.tracking_number);
                set("pickup_id", l.pickup_id);
                set("consignee_name", l.consignee_name);
                set("receiver_date", l.receiver_date);
                set("shipment_type", l.shipment_type);
                set("packs", l.packs);
                set("weight", l.weight);
                set("rest", l.rest);
                set("service_type", l.service_type);
                set("delivery_options", l.delivery_options);
            }
        } catch (const core::value_error &e) {
            error = e.message();
        }
        if (!error.isEmpty() || !save("invoice_detail", error)) {
            fail(sor_hiba + u'\n' + error);
            return false;
        }
        d->go_top();
        return true;
    }

    bool stamps()
    {
        const Value note(QStringLiteral("Számlaszám: ") + number_.to_text());
        const Value when(s_.moment);
        // A failure at the third shipment also undoes the marks of the first two, because they
        // share the transaction that szamla_keszites rolls back.
        for (const szamla_belyeg &b : s_.stamps) {
            // NULL becomes 0 to match the COALESCE in the UPDATE. A shipment listed without an
            // invoice has 0 here: still unbilled, it compares 0 = 0 and is changed; billed on 5001
            // in the meantime, it compares 5001 = 0, no row changes, and the message below quotes
            // 5001.
            const std::int64_t listed = b.listed_invoice.is_null() ? 0 : b.listed_invoice.to_int(0);
            long long changed = 0;
            // A consolidated stamp sets invoice_is_consolidated to 1; any other stamp keeps the
            // stored value and does not reset it to 0.
            try {
                // The test and the change are one statement: a shipment billed on
                // another invoice since it was listed is not billed again.
                changed = conn_.execute(QStringLiteral("UPDATE pickup SET invoice_header_id = ?, "
                                                       "invoice_is_consolidated = CASE WHEN ? = 1 THEN 1 "
                                                       "ELSE invoice_is_consolidated END "
                                                       "WHERE pickup_id = ? AND COALESCE(invoice_header_id, 0) = ?"),
                                        {number_, Value(b.konszolidalt ? 1 : 0), b.pickup_id, Value(listed)})
                              .rows_affected;
                // Zero changed rows can mean a shipment that does not exist or one whose invoice
                // number has moved on. The second query tells them apart: the first case is
                // skipped, the second stops the invoice.
                if (changed == 0) {
                    const db::result_set r =
                        conn_.query(QStringLiteral("SELECT invoice_header_id FROM pickup WHERE pickup_id = ?"), {b.pickup_id});
                    if (r.rows.empty())
                        continue;  // no such shipment any more: nothing to stamp, as a surcharge row
                    fail(QStringLiteral("A(z) %1 fuvarlevélhez időközben számla készült (%2)! A számla nem készült el.")
                             .arg(b.tracking_number, r.scalar().is_null() ? QStringLiteral("0") : r.scalar().to_text()));
                    return false;
                }
            } catch (const db::error &e) {
                fail(QStringLiteral("Nem sikerult tarolni a szamlaszamot a kuldemenyhez.\nA szamla sorszama: ") +
                     number_.to_text() + u'\n' + e.message());
                return false;
            }
            // Reached only when the UPDATE changed a row, so a skipped entry gets no scan either.
            // The scans of one invoice share the same moment and the same note with its number.
            if (ca_.add_package_scan(b.pickup_id, Value(34), when, {}, {}, {}, {}, {}, {}, {}, note) < 0) {
                fail(QStringLiteral("Nem sikerult tarolni a szamlaszamot a kuldemenyhez.\nA szamla sorszama: ") +
                     number_.to_text());
                return false;
            }
        }
        return true;
    }

    // The time is the database's own clock, not s_.moment. The number of changed rows is not
    // looked at, so only a database error makes this step fail.
    bool last_invoice_date()
    {
        try {
            conn_.execute(QStringLiteral("UPDATE customer SET last_invoice_date = CURRENT_TIMESTAMP WHERE customer_id = ?"),
                          {s_.customer_id});
            return true;
        } catch (const db::error &e) {
            fail(e.message());
            return false;
        }
    }

    services::catables &ca_;
    // The facade's own connection, so the statements executed directly on it belong to the
    // transaction that begin_work opened.
    db::Connection &conn_;
    const uj_szamla &s_;
    szamla_keszites_eredmeny &out_;
    // NULL until header() has drawn it; reopen() filters by it, so it must be set before the first
    // table is loaded.
    Value number_;
};

} // namespace

szamla_kiallito szamla_kiallito::from_globals()
{
    const services::program_globals &g = services::globals();
    szamla_kiallito k;
    // join keeps empty parts, so a missing second address line leaves a blank line and the later
    // parts keep their places.
    k.header_text = QStringList{g.sregcim1, g.sregcim2, g.sregado1, g.sregado2, g.sregtel2}.join(u'\r');
    k.bank = g.sregbank1 + u'\r' + g.sregbank2;
    // Joined without a separator, so reportpath has to end with its own.
    k.report_file = g.reportpath + g.sszamlariport;
    k.registration_name = g.sregnev1;
    return k;
}

Decimal gross_sum_of(const Decimal &brutto)
{
    return brutto.rounded(0);
}

// Cash is rounded to the nearest multiple of 5 by dividing to a whole number and multiplying back:
// 1238 / 5 = 247.6 becomes 248 and gives 1240, while 1237 / 5 = 247.4 becomes 247 and gives 1235.
// Other payments are rounded to whole units.
Decimal payable_of(const Decimal &brutto, bool cash)
{
    if (!cash)
        return brutto.rounded(0);
    const Decimal five(5, 0);
    return brutto.divided(five, 0) * five;
}

// The moment is written as 14 digits and read as one number: 2024-05-06 07:08:09 gives
// 20240506070809, which needs 64 bits. Two moments within the same second give the same id.
std::int64_t virtual_pickup_id(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")).toLongLong();
}

szamla_keszites_eredmeny szamla_keszites(services::catables &ca, const uj_szamla &szamla)
{
    szamla_keszites_eredmeny out;
    ca.begin_work();
    bool done = false;
    // An exception that the steps do not handle themselves is passed on to the caller, but only
    // after the rollback, so the transaction does not stay open.
    try {
        done = unit(ca, szamla, out).run();
    } catch (...) {
        ca.rollback_work();
        throw;
    }
    // ok and the number are set only after the commit has succeeded. On this path both invoice
    // tables stay open for the caller, while a failed run closes them below.
    if (done && ca.commit_work()) {
        out.ok = true;
        out.szamlaszam = ca.session().find(QStringLiteral("cinvoice_header"))->get(QStringLiteral("invoice_header_id"));
        return out;
    }
    // Skipped when it was the commit that failed, since the steps were done and commit_work has
    // already been called. The cursors are still reverted and closed in that case.
    if (!done)
        ca.rollback_work();
    // What the rollback made pending again is dropped, not written on closing.
    for (const char *table : {"invoice_header", "invoice_detail"})
        if (adapters::table_adapter *a = ca.holder(QString::fromLatin1(table)))
            a->revert(true);
    ca.close_invoice_header();
    ca.close_invoice_detail();
    return out;
}

} // namespace invoicing
