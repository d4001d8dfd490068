/*
 * Works on an existing invoice picked by szamlaszam: prints a copy, writes it to PDF, exports its
 * attachment to a spreadsheet or reverses it. These four operations share the cursors
 * cinvoice_header and cinvoice_detail in the session of ca_, so load_invoice has to come first,
 * then load_lines, then print_copy. The storno flag on the header is tested before anything is
 * produced, and szamlaszam is back at 0 when the operation returns. The last method stands apart:
 * it only hands the current customer and waybill fields to the function that creates a waybill.
 */
#include "invoicing/szamla_fuvarlevel.h"
#include "invoicing/szamla_melleklet.h"
#include "invoicing/szamla_nyomtatas.h"
#include "invoicing/szamla_storno.h"
#include "invoicing/szamlazas_rules.h"
#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/catables.h"
#include "services/globals.h"

namespace invoicing {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString ismeretlen_szamla = QStringLiteral("Ismeretlen számlaszám!");

void timed_warning(const QString &text)
{
    current_messages().timed(icon::warning, QString(), text, 5);
}

// A null column counts as not set, so a header whose storno was never filled in passes as a live
// invoice.
bool flag(const core::Cursor &c, const char *column)
{
    const Value &v = c.get(QString::fromLatin1(column));
    return !v.is_null() && v.to_bool();
}

QString number_or_unknown(const Value &v)
{
    return v.is_null() ? QStringLiteral("ismeretlen.") : v.to_text();
}

// "Számlaszám:" goes back to 0 on every way out.
struct number_reset {
    // Held by reference, so the destructor clears the rules object's own szamlaszam. The guard is
    // declared first in each operation, which keeps the number usable until the very end of the
    // scope.
    int &number;
    ~number_reset() { number = 0; }
};

} // namespace

// Returns the header cursor on its single row, or null after telling the user that the number is
// unknown. The detail cursor is closed here too, so lines of an earlier invoice cannot be taken
// for this one's. On null both cursors are closed and the caller can return at once; otherwise
// closing them is the caller's task.
core::Cursor *szamlazas_rules::load_invoice()
{
    ca_.close_invoice_header();
    ca_.close_invoice_detail();
    ca_.open_invoice_header(db::filter("where invoice_header_id = ?", {Value(szamlaszam)}));
    core::Cursor *h = ca_.session().find(QStringLiteral("cinvoice_header"));
    if (!h || h->count() != 1) {
        ca_.close_invoice_header();
        timed_warning(ismeretlen_szamla);
        return nullptr;
    }
    h->go_top();
    return h;
}

// An invoice without lines gives null with no message, and the callers then finish quietly. The
// detail cursor may still be open in that case, which is why they close both cursors on this path
// as well.
core::Cursor *szamlazas_rules::load_lines()
{
    ca_.open_invoice_detail(db::filter("where invoice_header_id = ?", {Value(szamlaszam)}));
    core::Cursor *d = ca_.session().find(QStringLiteral("cinvoice_detail"));
    if (!d || d->count() == 0)
        return nullptr;
    return d;
}

// Needs the header cursor open on its row, as load_invoice leaves it, because it is read here
// without a null test.
szamla_nyomtatas_vege szamlazas_rules::print_copy(bool to_pdf, const QString &pdf)
{
    const core::Cursor *h = ca_.session().find(QStringLiteral("cinvoice_header"));
    QString title = QStringLiteral("SZÁMLA");
    if (flag(*h, "special_invoice")) {
        const Value &stored = h->get(QStringLiteral("invoice_title"));
        // A blank stored title falls back to the default: "   " prints as "MÓDOSÍTÓ SZÁMLA", while
        // " Helyesbítő " prints trimmed. An invoice without special_invoice keeps "SZÁMLA"
        // whatever its stored title is.
        title = stored.is_null() || stored.to_text().trimmed().isEmpty() ? QStringLiteral("MÓDOSÍTÓ SZÁMLA")
                                                                         : stored.to_text().trimmed();
    }
    return szamla_nyomtatas(ca_, elonezet, Value(false), to_pdf, pdf, Value(false), Value(title));
}

// True only when the print ends as nyomtatva; a cancelled invoice, one without lines and any other
// print result all give false.
bool szamlazas_rules::masolat_nyomtatasa()
{
    number_reset reset{szamlaszam};
    core::Cursor *h = load_invoice();
    if (!h)
        return false;
    bool printed = false;
    if (flag(*h, "storno")) {
        current_messages().box(icon::warning, QString(),
                               QStringLiteral("Nem lehet másolatot készíteni, mert a számla már stornírozva lett!\r"
                                              "A stornó számla sorszáma: ") +
                                   number_or_unknown(h->get(QStringLiteral("new_invoice_header_id"))));
    } else if (load_lines()) {
        printed = print_copy(false, QString()) == szamla_nyomtatas_vege::nyomtatva;
    }
    ca_.close_invoice_header();
    ca_.close_invoice_detail();
    return printed;
}

bool szamlazas_rules::masolat_pdf(const std::function<QString()> &choose_file)
{
    number_reset reset{szamlaszam};
    core::Cursor *h = load_invoice();
    if (!h)
        return false;
    bool written = false;
    if (flag(*h, "storno")) {
        timed_warning(QStringLiteral("Nem lehet másolatot készíteni, mert a számla már stornírozva lett!"));
    } else if (load_lines()) {
        // The file is asked for only once the invoice is known to be printable, so the user is not
        // made to choose a name for nothing. An unset chooser acts like an empty answer: nothing
        // is written and the result is false.
        const QString file = choose_file ? choose_file() : QString();
        if (!file.isEmpty())
            written = print_copy(true, file) == szamla_nyomtatas_vege::pdf_kesz;
    }
    ca_.close_invoice_header();
    ca_.close_invoice_detail();
    return written;
}

bool szamlazas_rules::melleklet_exportalasa(const std::function<QString()> &choose_file,
                                            const std::function<void(const QString &)> &open_file)
{
    number_reset reset{szamlaszam};
    const Value number(szamlaszam);
    core::Cursor *h = load_invoice();
    if (!h)
        return false;
    std::unique_ptr<core::Cursor> attachment;
    // Starts as true so that the cancelled, line-less and modifying invoices all leave through the
    // one exit below, after the cursors are closed. Only the branch that builds the attachment
    // clears it, and a value_error sets it again.
    bool refused = true;
    if (flag(*h, "storno")) {
        timed_warning(QStringLiteral("Nem lehet mellékletet készíteni, mert a számla már stornírozva lett!"));
    } else if (!load_lines()) {
    } else if (flag(*h, "special_invoice")) {
        timed_warning(QStringLiteral("Nem lehet mellékletet készíteni, mert a számla típusa módosító számla!"));
    } else {
        refused = false;
        try {
            attachment = szamla_melleklet(ca_, number);
        } catch (const core::value_error &e) {
            current_messages().box(icon::warning, QStringLiteral("HIBA"), e.message());
            refused = true;
        }
    }
    ca_.close_invoice_header();
    ca_.close_invoice_detail();
    if (refused)
        return false;
    // A null attachment and an empty one are treated differently: null is reported to the user,
    // while zero rows end the export silently.
    if (!attachment) {
        current_messages().box(icon::information, QString(),
                               QStringLiteral("A feltételeknek egy rekord sem felelt meg a 'pickups' lekérdezésből!"));
        return false;
    }
    if (attachment->count() == 0)
        return false;
    const QString file = choose_file ? choose_file() : QString();
    if (file.isEmpty())
        return false;
    if (!platform::write_xlsx(file, *attachment).ok()) {
        current_messages().box(icon::warning, QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return false;
    }
    // Reached only after a successful write, so a file that failed to save is never opened.
    if (open_file)
        open_file(file);
    return true;
}

// Runs in two phases: check and confirm on the loaded header, then szamla_storno does the reversal
// and its outcome picks the message. The result tells whether the reversal was stored, not whether
// it was printed.
bool szamlazas_rules::storno()
{
    number_reset reset{szamlaszam};
    const services::program_globals &g = services::globals();
    // A reversal cannot be taken back: the user confirms it for the invoice
    // that exists and is not cancelled yet, as issuing asks before it draws a number.
    const core::Cursor *h = load_invoice();
    if (!h)
        return false;
    const bool cancelled = flag(*h, "storno");
    // Copied out, like the flag above, because the header cursor is closed before the message
    // needs the value.
    const Value earlier = h->get(QStringLiteral("new_invoice_header_id"));
    ca_.close_invoice_header();
    if (cancelled) {
        timed_warning(QStringLiteral("A számla már stornírozva lett! A stornírozott számla sorszáma: ") + number_or_unknown(earlier));
        return false;
    }
    if (!current_messages().ask(QString(), QStringLiteral("Biztos, hogy sztornózod a(z) %1. számú számlát?").arg(szamlaszam)))
        return false;
    ca_.close_invoice_detail();
    const szamla_storno_eredmeny r = szamla_storno(ca_, Value(szamlaszam), g.reportpath + g.sszamlariport);
    using vege = szamla_storno_eredmeny::allapot;
    // An unknown or already cancelled invoice is handled again here although both were tested
    // above, since szamla_storno reports its own finding and the confirmation question lies
    // between the two.
    switch (r.vege) {
    case vege::ismeretlen:
        timed_warning(ismeretlen_szamla);
        return false;
    case vege::mar_stornozva:
        timed_warning(QStringLiteral("A számla már stornírozva lett! A stornírozott számla sorszáma: ") +
                      number_or_unknown(r.korabbi_storno));
        return false;
    case vege::hiba:
        timed_warning(QStringLiteral("A számlát nem sikerült stornírozni."));
        if (!r.hiba.isEmpty())
            current_messages().box(icon::stop, QStringLiteral("HIBA"), r.hiba);
        return false;
    case vege::stornozva:
        break;
    }
    // The document is stored: a failed print only says so.
    szamlaszam = static_cast<int>(r.uj_szamlaszam.to_int());
    // Stays true if the new document cannot be loaded or has no lines. By now szamlaszam holds the
    // reversal's number, so the load below fetches that document and not the one cancelled. Only
    // the result hiba counts as a failed print; any other ending shows the plain success message.
    bool print_failed = true;
    if (load_invoice() && load_lines())
        print_failed = print_copy(false, QString()) == szamla_nyomtatas_vege::hiba;
    ca_.close_invoice_header();
    ca_.close_invoice_detail();
    if (!print_failed)
        current_messages().timed(icon::information, QString(), QStringLiteral("A számla sikeresen stornírozva."), 5);
    else
        timed_warning(QStringLiteral("A számla sikeresen stornírozva, de erről a nyomtatás nem sikerült!"));
    return true;
}

// Returns the result of the free function of the same name, which works from the customer,
// consignee, postal code and date currently held by the rules.
bool szamlazas_rules::fuvarlevelletrehozasa(const QString &number)
{
    szamla_fuvarlevel w;
    w.number = number;
    w.customer_id = customerid;
    w.zub = zub;
    w.postal_code = customer_postal_code;
    w.consignee_id = consignee_id;
    w.datum = fuvarlevel_datum;
    // The namespace qualifier is required: inside this method the bare name finds the member,
    // which takes a single QString.
    return invoicing::fuvarlevelletrehozasa(ca_, w);
}

} // namespace invoicing
