/*
 * Keeps the state behind an invoicing form and turns it into an issued invoice. The lines come
 * from one of two lists: a work list of shipments with optional fuel and discount rows, or a list
 * of hand-typed items; starting one asks before it drops the other. A change to a list or a
 * percentage ends in recompute, which refills the shared totals that the invoice later copies.
 * open sets the defaults, and take_buyer must have succeeded before an invoice can be made. Both
 * printing methods gather their lines into an uj_szamla and pass it to issue, which has it created
 * and printed; a list is dropped only once its invoice is issued.
 */
#include "invoicing/szamlazas_rules.h"

#include "invoicing/munkalista.h"
#include "invoicing/szamla_fuvarlevel.h"
#include "invoicing/szamla_keszites.h"
#include "invoicing/szamla_nyomtatas.h"
#include "platform/messages.h"
#include "platform/report/expression.h"
#include "platform/spreadsheet.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "services/utils.h"

#include <algorithm>

namespace invoicing {

using core::Decimal;
using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;
namespace ml = munkalista;

namespace {

const QString hiba = QStringLiteral("HIBA");
const QString figyelem = QStringLiteral("FIGYELEM");

// The column order is part of the contract: recompute and item_invoice read price, quantity and
// VAT by the positions 3, 4 and 5, and hozzaad appends its values in this same order. The afa
// column holds the multiplier, such as 1.27 for 27 percent, not the percent itself.
const core::Schema &items_schema()
{
    static const core::Schema s = core::Schema::parse(QStringLiteral(
        "nev C(50), me C(10), szj C(10), egysegar N(12,2), mennyiseg N(12,2), afa N(4,2), sorszam N(3,0), n N(1,0), "
        "kedvezmenysor L"));
    return s;
}

void warn(const QString &title, const QString &text)
{
    current_messages().box(icon::warning, title, text);
}

// A typed amount of at most `integer_digits` digits before and two after the decimal sign.
std::optional<Decimal> typed_amount(const QString &text, int integer_digits)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    // A third decimal is refused, not rounded away, so the user never gets an amount other than
    // the one typed. Text that does not parse ends here as well.
    if (!d || d->scale() > 2 || d->integer_digits() > integer_digits)
        return std::nullopt;
    return d;
}

// Padded on the left to 14 characters, so that the net, VAT and gross amounts line up under each
// other in txtSzamla.
QString amount_column(const Decimal &d)
{
    return QStringLiteral("%1").arg(platform::report::format_number(d, 2), 14);
}

QDateTime day_start(QDate d)
{
    return core::wall_clock(d, QTime(0, 0));
}

} // namespace

// The default hook makes the waybill for a new invoice through fuvarlevelletrehozasa. The lambda
// holds this, so it is valid only while the object stays at its address.
szamlazas_rules::szamlazas_rules(services::catables &ca) : ca_(ca)
{
    szamlazasi_fuvarlevel = [this](const Value &number) { return fuvarlevelletrehozasa(number.to_text()); };
}

// Goes through replace_work_list so that whoever shows the list is told to let go of the cursor
// before it is destroyed.
szamlazas_rules::~szamlazas_rules()
{
    replace_work_list(nullptr);
}

// A level of 1 or below is turned away with a message; opening needs at least 2.
bool szamlazas_rules::may_open()
{
    if (services::globals().alk_jog <= 1) {
        warn(QString(), QStringLiteral("Ehhez nincs jogosultsága!"));
        return false;
    }
    return true;
}

// Sets the form's starting values; no buyer is chosen and no list is created here. On 15 March the
// query period becomes 1 March to 15 March.
void szamlazas_rules::open()
{
    const QDate today = services::globals().today();
    // The first day of the current month: a fixed rule instead of one that
    // reaches back a year early in January.
    visszairas_tol = QDate(today.year(), today.month(), 1);
    visszairas_ig = today;
    fuvarlevel_datum = ca_.KovetkezoMunkanap(today);
    engedmeny_ = Decimal(0, 2);
    uzemanyagfelar_ = Decimal(0, 2);
    // Both switches mean "the percentage is above zero", the same rule set_engedmeny and
    // set_uzemanyagfelar keep, so they must be cleared together with the percentages.
    kedvezmeny = uzemanyag = false;
    teljesites = today;
    // The index of a VAT rate for AFAx, not a percentage.
    afa_kulcs_ = 3;
}

// The VAT table belongs to the services and not to this object, so it is set back to the normal
// rates on leaving.
void szamlazas_rules::close()
{
    drop_work_list();
    drop_item_list();
    set_afa_special(false);
}

// Only the flag falls; the buyer's other fields keep their former values. The printing methods
// therefore test customerstored and not customerid.
void szamlazas_rules::forget_buyer()
{
    customerstored = false;
}

// Copies one customer's data into the members and works out the payment dates from them. Returns
// false, with a message, when the id finds nobody.
bool szamlazas_rules::take_buyer(int id)
{
    // The former buyer is given up first, so a failed lookup leaves none stored and no invoice can
    // go out to the previous one.
    forget_buyer();
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(id)}));
    core::Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    if (!c || c->count() == 0) {
        ca_.close_customer();
        warn(QString(), QStringLiteral("A választott ügyfél nem található!"));
        return false;
    }
    c->go_top();
    // These helpers read the open cCustomer cursor, so each use of them has to come before the
    // close_customer call further down. Null is turned into an empty text, false or a default by
    // the code around them.
    auto v = [&](const char *name) -> Value { return c->get(QString::fromLatin1(name)); };
    auto text = [&](const char *name) { return v(name).is_null() ? QString() : v(name).to_text().trimmed(); };
    auto flag = [&](const char *name) { return !v(name).is_null() && v(name).to_bool(); };

    zub = flag("zub");
    azonnali = flag("q47");
    customer_postal_code = static_cast<int>(v("postal_postal_code").to_int(0));
    // A null payment type counts as 2. Type 1 is the one paid at once: it sets kp and makes both
    // dates today.
    customer_payment_type = static_cast<int>(v("payment_type").to_int(2));
    kp = customer_payment_type == 1;
    // Despite the column's name this is a code from 1 to 6, which picks an entry of the days table
    // below; it is not a number of days.
    haladek = kp ? 0 : static_cast<int>(v("payment_latency_days").to_int(1));
    vevo = {text("postal_name"), text("postal_city"),  text("postal_street"),      text("postal_phone"),
            text("postal_fax"),  text("postal_email"), text("postal_mobile_phone")};
    customer_financial_address = QStringLiteral("%1 %2, %3")
                                     .arg(v("invoice_postal_code").to_int(0))
                                     .arg(text("invoice_city"), text("invoice_street"));
    customer_financial_name = text("invoice_name");
    customer_vat = text("vat_id");
    statusz = customer_financial_name + QStringLiteral(", ") + customer_financial_address;

    const QDate today = services::globals().today();
    if (kp) {
        fizhatido = today;
        teljesites = today;
    } else {
        // The customer editor's "8 nap" ... "90 nap"; a code it does not offer counts as the first.
        static const int days[] = {7, 14, 29, 44, 59, 89};
        // Each code adds the days at its place in the table: code 1, the "8 nap" choice, adds 7,
        // so 1 March gives 8 March, which KovetkezoMunkanap then maps to a working day. A code of
        // 0 or 7 is treated as 1, which also keeps the index inside the table.
        const int code = haladek >= 1 && haladek <= 6 ? haladek : 1;
        fizhatido = ca_.KovetkezoMunkanap(today.addDays(days[code - 1]));
        teljesites = fizhatido;
    }

    customerstored = true;
    customerid = id;
    tariffid = static_cast<int>(v("tariff_id").to_int(2));
    switch (tariffid) {
    case 1:
        tarifa_felirat = QStringLiteral("Alap tarifás ügyfél");
        break;
    case 2:
        tarifa_felirat = QStringLiteral("Egyedi tarifás ügyfél");
        break;
    case 3:
        tarifa_felirat = QStringLiteral("Akciós tarifás ügyfél");
        break;
    // An unlisted tariff clears the label; otherwise the previous buyer's text would stay on show.
    default:
        tarifa_felirat.clear();
    }
    akcios = tariffid == 3;
    ca_.close_customer();
    consignee_id = szamlazasi_cimzett(ca_, id);
    return true;
}

// The single place where the work list is exchanged, and it takes ownership of the new one. The
// listener gets null while the old cursor still exists and the new pointer only once it is in
// place, so it never holds a destroyed cursor.
void szamlazas_rules::replace_work_list(std::unique_ptr<core::Cursor> list)
{
    if (work_ && munkalista_csere)
        munkalista_csere(nullptr);
    work_ = std::move(list);
    if (work_ && munkalista_csere)
        munkalista_csere(work_.get());
}

// Asks whether the typed items may be dropped in favour of a work list. True means the way is
// free, at once if there are no items; on false the caller must stop and change nothing.
bool szamlazas_rules::items_may_go()
{
    if (!items_ || items_->count() == 0)
        return true;
    if (!current_messages().ask(QString(), QStringLiteral("Módosító számlát kezdtél. A módosító számla tételeit törölhetem?")))
        return false;
    drop_item_list();
    txtSzamla.clear();
    ca_.close_tables();
    konszolidalas_enabled = true;
    return true;
}

// Adds one shipment by its number, and true means the lookup found exactly one. It is also
// returned when the shipment was already listed or its row was refused, since take_shipment has
// told the user about that.
bool szamlazas_rules::add_waybill(const QString &typed)
{
    // A parcel identifier is the waybill number, "_" and the parcel's number.
    QString number = typed.trimmed();
    // A blank is taken as the separator too: "TESZT00001 2" becomes "TESZT00001_2" and is then cut
    // to "TESZT00001".
    number.replace(u' ', u'_');
    if (const qsizetype cut = number.indexOf(u'_'); cut >= 0)
        number.truncate(cut);
    if (!items_may_go())
        return false;
    if (number.isEmpty())
        return false;
    modositoszamla = false;
    ca_.close_pickups();
    ca_.open_pickups2(Value(number));
    core::Cursor *shipment = ca_.session().find(QStringLiteral("cpickups"));
    if (!shipment || shipment->count() != 1) {
        warn(QString(), QStringLiteral("Ismeretlen fuvarlevélszám!"));
        ca_.close_pickups();
        return false;
    }
    shipment->go_top();
    take_shipment(*shipment);
    after_add();
    ca_.close_pickups();
    return true;
}

// The warnings, the new row and the period label for the current row of the shipment cursor.
bool szamlazas_rules::take_shipment(const core::Cursor &s, bool more_follow)
{
    const QString number = s.get(QStringLiteral("tracking_number")).to_text().trimmed();
    const Value &fee = s.get(QStringLiteral("transportation_cost"));
    // A fee of exactly 1 is treated like none at all, so it gets the same warning as null and 0.
    if (fee.is_null() || fee.to_decimal().is_zero() || fee.to_decimal() == Decimal(1, 0))
        warn(number, QStringLiteral("A fuvarlevélszámhoz tartozó fuvardíj nincs rögzítve vagy 0!"));
    const Value &invoice = s.get(QStringLiteral("invoice_header_id"));
    if (!invoice.is_null() && invoice.to_int() != 0)
        warn(figyelem, QStringLiteral("A fuvarlevélhez már készült számla az alábbi sorszámmal: ") + invoice.to_text());
    const Value &receiver = s.get(QStringLiteral("receiver"));
    if (receiver.is_null() || receiver.to_text().trimmed().isEmpty())
        warn(figyelem, QStringLiteral("Még nincs visszaírva!"));

    // Remembers which invoice the shipment had when it was listed; work_list_invoice puts this
    // value into the shipment's stamp.
    listed_invoice_[s.get(QStringLiteral("pickup_id")).to_int()] = invoice;
    const Decimal fraction = vat_fraction(afa_kulcs_);
    const QString options = ca_.Szolgaltatasok_cPickups();
    // A list without rows is replaced by a new one, and its row count starts again at zero.
    if (!work_ || work_->count() == 0) {
        replace_work_list(ml::create());
        rows_held_ = 0;
        try {
            work_->append(ml::waybill_row(s, fraction, 1, options));
            rows_held_ = 1;
        } catch (const core::value_error &e) {
            warn(hiba, e.message());
        }
    } else {
        const int col = ml::field().fuvarlevelszam;
        // Only visible rows are compared, so a waybill that was removed from the list can be added
        // again.
        for (int recno : work_->visible_rows()) {
            if (work_->value(recno, col).to_text().trimmed() == number) {
                warn(QString(), QStringLiteral("Ezt a fuvarlevélszámot már felvetted!"));
                return true;
            }
        }
        // rows_held_ counts appended rows, and removing a row does not lower it. A list can thus
        // be full while it shows fewer rows than the limit.
        if (rows_held_ >= ml::max_rows) {
            warn(hiba, QStringLiteral("A munkalista megtelt: legfeljebb %1 sort tarthat, az eltávolított és a felársorokat is "
                                      "beleértve. A(z) %2 fuvarlevél nem került fel")
                               .arg(ml::max_rows)
                               .arg(number) +
                           (more_follow ? QStringLiteral(", és az utána következők sem.") : QStringLiteral(".")));
            return false;
        }
        try {
            // The row's ordinal is one more than the rows held so far. The counter goes up only
            // after append has succeeded, so a refused row uses up neither a number nor a place.
            work_->append(ml::waybill_row(s, fraction, rows_held_ + 1, options));
            ++rows_held_;
        } catch (const core::value_error &e) {
            warn(hiba, e.message());
        }
    }
    update_period_label();
    return true;
}

// The order matters: recompute only fills surcharge rows that are already there, so they have to
// be added or removed first.
void szamlazas_rules::after_add()
{
    bring_surcharge_rows_in_line();
    recompute();
}

// Finds the earliest and latest receiver date among the shipment rows for the label. Without a
// shipment row the former label stays.
void szamlazas_rules::update_period_label()
{
    if (!work_)
        return;
    const int date = ml::field().receiver_date;
    std::optional<QDateTime> first, last;
    for (int recno : work_->visible_rows()) {
        if (ml::is_surcharge(*work_, recno))
            continue;
        const QDateTime d = work_->value(recno, date).as_datetime();
        if (!first || d < *first)
            first = d;
        if (!last || d > *last)
            last = d;
    }
    if (!first)
        return;
    const QString shown = QStringLiteral("yyyy.MM.dd");
    lblTeljesites = QStringLiteral("Teljesítés időszaka: %1 - %2").arg(first->date().toString(shown), last->date().toString(shown));
    // The surcharge rows carry the earliest shipment date, as they do when first added. A shipment
    // with an earlier date moves them along.
    for (bool discount : {true, false}) {
        if (const int recno = find_surcharge_row(discount); recno >= 0) {
            work_->go_to(recno);
            work_->set(date, Value(*first));
        }
    }
}

// Returns the record number of the visible discount row (true) or fuel row (false), or -1 if there
// is none. A removed row is not found, which lets a new one be added later.
int szamlazas_rules::find_surcharge_row(bool discount) const
{
    if (!work_)
        return -1;
    const int col = discount ? ml::field().kedvezmenysor : ml::field().uzemanyagsor;
    for (int recno : work_->visible_rows())
        if (ml::flag(*work_, recno, col))
            return recno;
    return -1;
}

// Needs an existing work list. The new row gets the earliest shipment date, or null when no
// shipment is listed; its amounts are written by the next recompute. It takes up a place in
// rows_held_ like a shipment does.
void szamlazas_rules::add_surcharge_row(bool discount)
{
    Value earliest;
    const int date = ml::field().receiver_date;
    for (int recno : work_->visible_rows()) {
        if (ml::is_surcharge(*work_, recno))
            continue;
        const Value &d = work_->value(recno, date);
        if (earliest.is_null() || d.as_datetime() < earliest.as_datetime())
            earliest = d;
    }
    work_->append(ml::surcharge_row(discount, earliest));
    ++rows_held_;
}

// Makes the list agree with the two switches, with one visible row for each surcharge that is on
// and none for one that is off. Calling it again changes nothing. Switching a surcharge off and on
// again appends a new row, which counts towards the list's limit.
void szamlazas_rules::bring_surcharge_rows_in_line()
{
    if (!work_)
        return;
    for (bool discount : {true, false}) {
        const bool wanted = discount ? kedvezmeny : uzemanyag;
        const int recno = find_surcharge_row(discount);
        if (wanted && recno < 0) {
            add_surcharge_row(discount);
        } else if (!wanted && recno >= 0) {
            work_->go_to(recno);
            work_->delete_current();
        }
    }
}

// Replaces the work list with the buyer's shipments from the chosen period that are not invoiced
// yet. It does nothing until a buyer has been taken once.
void szamlazas_rules::query_period()
{
    if (customerid == 0)
        return;
    drop_work_list();
    if (!items_may_go())
        return;
    modositoszamla = false;
    const Value from(day_start(visszairas_tol));
    // The last day counts up to its final second, so shipments received during that day are
    // included.
    const Value until(core::wall_clock(visszairas_ig, QTime(23, 59, 59)));
    const Value buyer(customerid);
    ca_.close_pickups();
    // Deleted shipments come too: each of them is told unknown, as the single lookup would.
    ca_.open_pickups3(db::filter("where receiver is not null and receiver_date between ? and ? "
                                 "and (invoice_header_id is null or invoice_header_id = 0) "
                                 "and ((customer_id = ? and (expense_incuring_partner_id is null "
                                 "or expense_incuring_partner_id = 0)) or expense_incuring_partner_id = ?) "
                                 "order by pickup_id",
                                 {from, until, buyer, buyer}));
    core::Cursor *found = ca_.session().find(QStringLiteral("cpickups"));
    if (!found)
        return;
    // With no index order set, the rows come as the query sorted them, by pickup_id.
    found->set_order(QString());
    const int deleted = found->column_index(QStringLiteral("deleted_record"));
    const std::vector<int> rows = found->visible_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int recno = rows[i];
        found->go_to(recno);
        if (ml::flag(*found, recno, deleted)) {
            warn(QString(), QStringLiteral("Ismeretlen fuvarlevélszám!"));
            continue;
        }
        // A full list refuses every further shipment: it says so once.
        if (!take_shipment(*found, i + 1 < rows.size()))
            break;
        // Done after each shipment, as when they are added one by one, so a surcharge row lands
        // right behind the first shipment and is counted before the limit is checked for the next.
        // The totals are worked out once, after the loop.
        bring_surcharge_rows_in_line();
    }
    recompute();
    ca_.close_pickups();
}

// An unknown record number is ignored. A surcharge row can be removed too, but while its
// percentage is above zero the next bring_surcharge_rows_in_line puts it back.
void szamlazas_rules::remove_row(int recno)
{
    if (!work_ || !work_->go_to(recno))
        return;
    work_->delete_current();
    recompute();
}

// Clears what belongs to the list: its row count, the remembered invoices, the summary text and
// the consolidation switches. The percentages stay, so a new list gets its surcharge rows again.
void szamlazas_rules::drop_work_list()
{
    replace_work_list(nullptr);
    rows_held_ = 0;
    listed_invoice_.clear();
    txtSzamla.clear();
    konszolidalas_enabled = true;
    konszolidalhato = false;
}

// The order set here also decides the sequence of the invoice lines, unless a consolidated invoice
// sets its own.
void szamlazas_rules::order_for_viewing()
{
    if (work_)
        work_->set_order(QStringLiteral("cimzett"));
}

bool szamlazas_rules::export_work_list(const QString &path)
{
    if (!work_)
        return false;
    if (!platform::write_xlsx(path, *work_).ok()) {
        warn(QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return false;
    }
    return true;
}

// Creates the item list on first use and returns the existing one after that. The listener is told
// once the order by sorszam is set, so it sees the list ready to show.
core::Cursor &szamlazas_rules::create_item_list()
{
    if (!items_) {
        items_ = std::make_unique<core::Cursor>(QStringLiteral("Tetelek"), items_schema());
        items_->add_tag({QStringLiteral("sorszam"), core::key::column(QStringLiteral("sorszam")), true});
        items_->set_order(QStringLiteral("sorszam"));
        if (tetelek_csere)
            tetelek_csere(items_.get());
    }
    return *items_;
}

// The listener is told before the cursor is destroyed. Resetting the counter makes the next list
// number its items from 1 again.
void szamlazas_rules::drop_item_list()
{
    if (items_ && tetelek_csere)
        tetelek_csere(nullptr);
    items_.reset();
    items_held_ = 0;
}

// AFAx's second argument picks the form of a rate. Here 3 gives the fraction a net amount is
// multiplied by; elsewhere 1 gives the multiplier, 2 the percent and 4 the text. A null fraction
// counts as 0, that is, no VAT.
Decimal szamlazas_rules::vat_fraction(int rate) const
{
    const Value f = services::oafa().AFAx(rate, 3);
    return f.is_null() ? Decimal(0, 2) : f.to_decimal();
}

QString szamlazas_rules::afa_felirat(int rate)
{
    return services::oafa().AFAx(rate, 4).to_text();
}

// An index outside 1 to cAFA::count is ignored and the former rate stays.
void szamlazas_rules::set_afa_kulcs(int rate)
{
    if (rate >= 1 && rate <= services::cAFA::count)
        afa_kulcs_ = rate;
}

void szamlazas_rules::set_afa_special(bool on)
{
    services::oafa().Inicializalas(on);
    afa_special_ = on;
}

// A percentage of 0 or below switches the discount off and removes its row. The row has to be
// settled before recompute, which writes the amounts into it.
void szamlazas_rules::set_engedmeny(const Decimal &percent)
{
    engedmeny_ = percent;
    kedvezmeny = percent > Decimal();
    bring_surcharge_rows_in_line();
    recompute();
}

void szamlazas_rules::set_uzemanyagfelar(const Decimal &percent)
{
    uzemanyagfelar_ = percent;
    uzemanyag = percent > Decimal();
    bring_surcharge_rows_in_line();
    recompute();
}

void szamlazas_rules::set_extra_koltsegsor(bool on)
{
    extra_ = on;
    recompute();
}

// Works out the extra line from the typed boxes, or nothing if the price has more than 7 whole
// digits, the quantity more than 6, or either does not parse. The VAT is rounded to two decimals
// while the net is not; issue rounds the final sums.
std::optional<sor_osszegek> szamlazas_rules::extra_line() const
{
    const std::optional<Decimal> price = typed_amount(mezok.egysegar, 7);
    const std::optional<Decimal> quantity = typed_amount(mezok.mennyiseg, 6);
    if (!price || !quantity)
        return std::nullopt;
    const Decimal net = *price * *quantity;
    const Decimal vat = (net * vat_fraction(afa_kulcs_)).rounded(2);
    return sor_osszegek{net, vat, net + vat};
}

// Recalculates the totals, the VAT per rate and the summary text from the rows, rewriting the
// surcharge rows on the way. A work list takes precedence, and the items count only when there is
// none. With neither list the former totals stay.
void szamlazas_rules::recompute()
{
    if (!work_ && !items_)
        return;
    afa1 = afa2 = afa3 = Decimal(0, 2);
    Decimal fee(0, 2), vat(0, 2), gross(0, 2);
    std::int64_t count = 0;
    if (work_) {
        const ml::fields &f = ml::field();
        const Decimal fraction = vat_fraction(afa_kulcs_);
        const Decimal hundred(100, 0);
        // Each pass starts from zero and sums the rows its condition lets in. The surcharges build
        // on each other, so three passes are needed: shipments only, then shipments with fuel,
        // then all rows.
        auto sum = [&](auto included) {
            fee = vat = gross = Decimal(0, 2);
            count = 0;
            for (int recno : work_->visible_rows()) {
                if (!included(recno))
                    continue;
                fee += work_->value(recno, f.fuvardij).to_decimal();
                vat += work_->value(recno, f.afa).to_decimal();
                gross += work_->value(recno, f.brutto).to_decimal();
                count += work_->value(recno, f.n).to_int();
            }
        };
        auto write = [&](int recno, const Decimal &net, const Decimal &tax, const Decimal &total_value) {
            work_->go_to(recno);
            work_->set(f.fuvardij, Value(net));
            work_->set(f.afa, Value(tax));
            work_->set(f.brutto, Value(total_value));
            // A surcharge row gets n = 0, so it adds its money but is not counted as an item in
            // tetel.
            work_->set(f.n, Value(0));
        };

        sum([&](int recno) { return !ml::is_surcharge(*work_, recno); });
        // Fuel is a percentage of the shipments alone. With shipments of 1000, fuel of 10 percent
        // and a VAT fraction of 0.27, the row gets 100 net, 27 VAT and 127 gross.
        if (const int fuel = find_surcharge_row(false); uzemanyag && fuel >= 0) {
            const Decimal amount = (fee * uzemanyagfelar_).divided(hundred, 6);
            const Decimal tax = (amount * fraction).rounded(2);
            write(fuel, amount, tax, amount + tax);
        }
        sum([&](int recno) { return !ml::flag(*work_, recno, f.kedvezmenysor); });
        // The discount is taken from the shipments and the fuel together and stored as negative
        // amounts. Continuing the example, 5 percent of 1100 gives -55 net, -14.85 VAT and -69.85
        // gross, which leaves a net total of 1045.
        if (const int discount = find_surcharge_row(true); kedvezmeny && discount >= 0) {
            const Decimal amount = (fee * engedmeny_).divided(hundred, 6);
            const Decimal tax = (amount * fraction).rounded(2);
            write(discount, -amount, -tax, -(amount + tax));
        }
        sum([](int) { return true; });
        // A faulty extra line is warned about and left out of the totals. work_list_invoice leaves
        // it out of the lines as well, so the two agree.
        if (extra_) {
            if (const std::optional<sor_osszegek> line = extra_line()) {
                fee += line->netto;
                vat += line->afa;
                gross += line->brutto;
            } else {
                warn(QString(), QStringLiteral("Az extra költségsor adataiban hiba van!"));
            }
        }
        // A work list has one rate, so its whole VAT goes under the selected one and the other two
        // stay 0.
        if (afa_kulcs_ == 1)
            afa1 = vat;
        else if (afa_kulcs_ == 2)
            afa2 = vat;
        else if (afa_kulcs_ == 3)
            afa3 = vat;
    } else if (items_) {
        for (int recno : items_->visible_rows()) {
            const Decimal price = items_->value(recno, 3).to_decimal();
            const Decimal quantity = items_->value(recno, 4).to_decimal();
            const Decimal multiplier = items_->value(recno, 5).to_decimal();
            const Decimal net = price * quantity;
            // The stored multiplier includes the net itself: at 1.27, a price of 200 and a
            // quantity of 3 give 600 net, 162 VAT and 762 gross.
            const Decimal tax = net * (multiplier - Decimal(1, 0));
            fee += net;
            vat += tax;
            gross += net * multiplier;
            ++count;
            // Items keep the multiplier they were added with, whatever rate is selected now. Their
            // VAT is therefore assigned by comparing that multiplier with those of the three
            // rates.
            for (int rate = 1; rate <= 3; ++rate) {
                const Value m = services::oafa().AFAx(rate, 1);
                if (!m.is_null() && m.to_decimal() == multiplier)
                    (rate == 1 ? afa1 : rate == 2 ? afa2 : afa3) += tax;
            }
        }
    }
    netto = fee;
    afa = vat;
    brutto = gross;
    tetel = static_cast<int>(count);
    txtSzamla = QStringLiteral(" Tétel: %1\r Nettó: %2\r   ÁFA: %3\rBruttó: %4")
                    .arg(tetel)
                    .arg(amount_column(netto), amount_column(afa), amount_column(brutto));
}

const QStringList &szamlazas_rules::teszt_fuvarlevelek()
{
    static const QStringList numbers = {QStringLiteral("TESZT00001"), QStringLiteral("TESZT00002"), QStringLiteral("TESZT00003"),
                                        QStringLiteral("TESZT00004"), QStringLiteral("TESZT00005"), QStringLiteral("TESZT00006")};
    return numbers;
}

// Lists the stored buyer's latest waybill numbers, newest first and at most 100. Without a stored
// buyer, or when the query fails, the list is empty.
QStringList szamlazas_rules::last_waybills()
{
    QStringList out;
    if (!customerstored)
        return out;
    const QString alias = QStringLiteral("curFuvarlevelei");
    if (!ca_.sql_query_to_cursor(QStringLiteral("SELECT tracking_number FROM pickup WHERE customer_id = ? "
                                                 "ORDER BY pickup_id DESC LIMIT 100"),
                                 alias, {Value(customerid)}))
        return out;
    if (core::Cursor *c = ca_.session().find(alias)) {
        for (int recno : c->visible_rows())
            out << c->value(recno, 0).to_text().trimmed();
    }
    ca_.close_table(alias);
    return out;
}

namespace {

// The whole kilograms and the tenths of a weight (8.3 kg: 8 and 3).
std::pair<std::int64_t, std::int64_t> kg_and_tenths(const Value &weight)
{
    // Widening to one decimal matters for whole weights: 8 becomes 8.0 with mantissa 80, thus 8 kg
    // and 0 tenths, whereas a bare mantissa of 8 would read as 0 kg and 8 tenths. A weight of 8.26
    // is rounded to 8.3 first.
    const std::int64_t tenths = weight.is_null() ? 0 : weight.to_decimal().rounded(1).widened(1).mantissa();
    return {tenths / 10, tenths % 10};
}

QString trimmed_text(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// A padded text of the work list with its blanks at the end taken off (the
// service text keeps its leading blank).
Value right_trimmed(const Value &v)
{
    if (v.is_null())
        return v;
    QString t = v.to_text();
    while (t.endsWith(u' '))
        t.chop(1);
    return Value(t);
}

} // namespace

// Turns the visible rows and the extra line into invoice lines, with a stamp for each shipment. It
// relies on the totals and surcharge amounts of a recompute just before.
bool szamlazas_rules::work_list_invoice(uj_szamla &sz)
{
    const ml::fields &f = ml::field();
    // This changes the order of the displayed list; szamla_nyomtatasa puts the former one back if
    // the invoice is not issued.
    if (konszolidalhato)
        work_->set_order(QStringLiteral("konsz"));
    // The fuel line goes before the discount line; a surcharge of 0 is left out then.
    std::vector<int> rows = work_->visible_rows();
    const int fuel = find_surcharge_row(false);
    const int discount = find_surcharge_row(true);
    if (fuel >= 0 && discount >= 0) {
        auto at = [&](int recno) { return std::find(rows.begin(), rows.end(), recno) - rows.begin(); };
        // Both rows move to where the first of them stood, a place that stays valid after the
        // erasing because neither was before it. With shipments 7 and 8, rows 7, discount, 8, fuel
        // become 7, fuel, discount, 8.
        const auto place = std::min(at(fuel), at(discount));
        std::erase(rows, fuel);
        std::erase(rows, discount);
        std::vector<int> moved;
        for (int recno : {fuel, discount})
            if (!work_->value(recno, f.fuvardij).to_decimal().is_zero())
                moved.push_back(recno);
        rows.insert(rows.begin() + place, moved.begin(), moved.end());
    }

    const Value rate_percent = services::oafa().AFAx(afa_kulcs_, 2);
    // Always one decimal and a decimal comma: 5 is shown as "5,0".
    auto percent_text = [](const Decimal &d) { return d.rounded(1).widened(1).to_string().replace(u'.', u','); };
    for (int recno : rows) {
        szamla_sor l;
        const auto v = [&](int column) { return work_->value(recno, column); };
        l.gid = Value(QString());
        // A shipment or surcharge is one unit, so its unit price and its net price are the same
        // amount.
        l.amount = Value(Decimal(1, 0));
        l.unit = Value(QString());
        l.net_price_per_unit = v(f.fuvardij);
        l.net_price = v(f.fuvardij);
        l.vat_category = rate_percent;
        l.vat_value = v(f.afa);
        l.gross_price = v(f.brutto);
        if (ml::flag(*work_, recno, f.kedvezmenysor)) {
            l.name = Value(QStringLiteral("Kedvezmény: ") + percent_text(engedmeny_) + u'%');
        } else if (ml::flag(*work_, recno, f.uzemanyagsor)) {
            l.name = Value(QStringLiteral("Üzemanyag felár: ") + percent_text(uzemanyagfelar_) + u'%');
        } else {
            const QString number = trimmed_text(v(f.fuvarlevelszam));
            l.name = Value(QStringLiteral("közúti áruszállítás ") + number);
            l.gid = Value(QStringLiteral("4941"));
            l.tracking_number = Value(number);
            l.pickup_id = v(f.pickup_id);
            l.consignee_name = Value(trimmed_text(v(f.consignee_name)));
            l.receiver_date = v(f.receiver_date);
            l.shipment_type = Value(trimmed_text(v(work_->column_index(QStringLiteral("shipment_type")))));
            l.packs = v(f.packs);
            const auto [kg, tenths] = kg_and_tenths(v(f.weight));
            l.weight = Value(kg);
            l.rest = Value(tenths);
            l.service_type = Value(trimmed_text(v(work_->column_index(QStringLiteral("service_type")))));
            l.delivery_options = right_trimmed(v(work_->column_index(QStringLiteral("delivery_options"))));

            const std::int64_t pickup_id = v(f.pickup_id).to_int();
            const auto listed = listed_invoice_.find(pickup_id);
            // The stamp carries the invoice the shipment had when it was listed, or null if none
            // was remembered, and whether it belongs to a consolidated invoice.
            sz.stamps.push_back({Value(pickup_id), number, listed == listed_invoice_.end() ? Value() : listed->second,
                                 konszolidalhato && ml::flag(*work_, recno, f.konszolidalt)});
        }
        sz.lines.push_back(std::move(l));
    }
    if (extra_) {
        const std::optional<sor_osszegek> extra = extra_line();
        if (!extra) {
            warn(QString(), QStringLiteral("Az extra költségsor adataiban hiba van!"));
        } else {
            szamla_sor l;
            l.name = Value(mezok.megnevezes.trimmed());
            l.gid = Value(mezok.szj.trimmed());
            // Reading the boxes again cannot fail here: extra_line has just accepted the same
            // texts with the same digit limits.
            l.amount = Value(*typed_amount(mezok.mennyiseg, 6));
            l.unit = Value(mezok.me.trimmed());
            l.net_price_per_unit = Value(*typed_amount(mezok.egysegar, 7));
            l.net_price = Value(extra->netto);
            l.vat_category = rate_percent;
            l.vat_value = Value(extra->afa);
            l.gross_price = Value(extra->brutto);
            sz.lines.push_back(std::move(l));
        }
    }
    sz.vat_category_1_value = afa1;
    sz.vat_category_2_value = afa2;
    sz.vat_category_3_value = afa3;
    return true;
}

// Turns the typed items into invoice lines. The VAT sums per rate come from the last recompute, so
// that has to run first. Each line is rounded on its own, while the sums are rounded only at the
// end.
void szamlazas_rules::item_invoice(uj_szamla &sz)
{
    const Decimal one(1, 0);
    for (int recno : items_->visible_rows()) {
        const auto v = [&](int column) { return items_->value(recno, column); };
        const Decimal price = v(3).to_decimal();
        const Decimal quantity = v(4).to_decimal();
        const Decimal multiplier = v(5).to_decimal();
        szamla_sor l;
        l.name = Value(trimmed_text(v(0)));
        l.unit = Value(trimmed_text(v(1)));
        l.gid = Value(trimmed_text(v(2)));
        l.net_price_per_unit = Value(price);
        l.amount = Value(quantity);
        l.net_price = Value((price * quantity).rounded(2));
        // Gets the percent back from the multiplier: 1.27 times 100 less 100 gives 27.
        l.vat_category = Value((multiplier * Decimal(100, 0) - Decimal(100, 0)).to_int64());
        l.vat_value = Value(((multiplier - one) * quantity * price).rounded(2));
        l.gross_price = Value((multiplier * price * quantity).rounded(2));
        l.tracking_number = Value(QString());
        sz.lines.push_back(std::move(l));
    }
    sz.special_invoice = true;
    sz.vat_category_1_value = afa1.rounded(2);
    sz.vat_category_2_value = afa2.rounded(2);
    sz.vat_category_3_value = afa3.rounded(2);
}

// The last stretch shared by both kinds of invoice: adds buyer, dates and totals to the prepared
// lines, has the invoice created and prints it. The totals must be fresh from recompute. False
// means that no invoice was issued.
bool szamlazas_rules::issue(uj_szamla &sz, const QString &title)
{
    services::program_globals &g = services::globals();
    sz.zub = zub;
    sz.azonnali = azonnali;
    sz.customer_id = Value(customerid);
    sz.payment_type_id = customer_payment_type;
    sz.customer_name = vevo.nev;
    sz.customer_address = vevo.varos + u'\r' + vevo.utca + u'\r' + QString::number(customer_postal_code);
    sz.customer_vat = customer_vat;
    sz.customer_financial_name = customer_financial_name;
    sz.customer_financial_address = customer_financial_address;
    sz.moment = g.now();
    sz.actual_date = teljesites;
    sz.payment_deadline = fizhatido;
    sz.net_sum = netto.rounded(2);
    sz.vat_sum = afa.rounded(2);
    sz.brutto = brutto.rounded(2);
    sz.vat_category_1 = afa_felirat(1);
    sz.vat_category_2 = afa_felirat(2);
    sz.vat_category_3 = afa_felirat(3);
    sz.invoice_note = megjegyzes.trimmed();

    // The issuer is the buyer's business line; the user's own line is loaded again on every way out.
    bool identity = true;
    try {
        // The settings are global, so the buyer's business line is loaded just long enough to copy
        // the issuer's data out of them.
        services::utils().LoadGlobalSettings(zub, ca_.connection(), ca_.session());
        sz.kiallito = szamla_kiallito::from_globals();
    } catch (const db::error &e) {
        warn(hiba, e.message());
        identity = false;
    }
    try {
        // Runs even if the first load failed, which is why the early return waits until after it.
        // A failure here is only reported, as the issuer's data has already been copied.
        services::utils().LoadGlobalSettings(g.zub, ca_.connection(), ca_.session());
    } catch (const db::error &e) {
        warn(hiba, e.message());
    }
    if (!identity)
        return false;

    const szamla_keszites_eredmeny result = szamla_keszites(ca_, sz);
    // The messages are shown before the result is tested, so the user also sees them when the
    // creation fails.
    for (const szamla_uzenet &m : result.uzenetek)
        current_messages().box(m.icon, m.title, m.text);
    if (!result.ok)
        return false;
    kiallitott_szamla = result.szamlaszam;
    // The invoice is issued whatever the print does.
    szamla_nyomtatas(ca_, elonezet, Value(false), false, QString(), Value(false), Value(title));
    return true;
}

// Checks the note against its database column before the user is asked to confirm. On refusal
// elutasitott_mezo names the box to return to.
bool szamlazas_rules::note_fits()
{
    const QString why = services::text_refusal(QStringLiteral("Megjegyzés:"), megjegyzes.trimmed(), QStringLiteral("invoice_header"),
                                               QStringLiteral("invoice_note"));
    if (why.isEmpty())
        return true;
    warn(hiba, why);
    elutasitott_mezo = tetel_mezo::megjegyzes;
    return false;
}

// Issues the invoice of the work list. It returns false when the list is empty, no buyer is
// stored, the net total is not above zero, the note is refused, the user says no or the creation
// fails; the list is then kept.
bool szamlazas_rules::szamla_nyomtatasa()
{
    elutasitott_mezo = tetel_mezo::nincs;
    if (!work_ || work_->visible_rows().empty())
        return false;
    if (!customerstored) {
        warn(QString(), QStringLiteral("Nem választottál még vevőt!"));
        return false;
    }
    // The net total is tested next, so it has to match the rows and the typed extra line as they
    // are now.
    recompute();
    if (netto <= Decimal() || !note_fits())
        return false;
    if (!current_messages().ask(QString(), QStringLiteral("Biztos, hogy elkészítsem a számlát?")))
        return false;
    uj_szamla sz;
    const QString order = work_->order();
    const bool issued = work_list_invoice(sz) && issue(sz, QStringLiteral("SZÁMLA"));
    if (issued) {
        const Value number = kiallitott_szamla;
        drop_work_list();
        // The waybill is made only after the invoice exists, since the hook needs its number. It
        // takes both the user's choice and a hook that is set, and the message appears only if the
        // hook reports success.
        if (fuvarlevel_letrehozasa && szamlazasi_fuvarlevel && szamlazasi_fuvarlevel(number))
            current_messages().box(icon::information, QString(), QStringLiteral("A fuvarlevél sikeresen létrehozva a számlához."));
    } else if (work_) {
        work_->set_order(order);
    }
    ca_.close_tables();
    return issued;
}

// Adds the typed item to the item list and returns the box the cursor should go to. That is the
// faulty box on a refusal, the name box after an append, ready for the next item, and nincs if the
// user keeps the work list.
szamlazas_rules::tetel_mezo szamlazas_rules::hozzaad()
{
    if (work_) {
        // A list whose rows were all removed goes without a question; it must
        // not stay, or the totals would be its own instead of the items'.
        if (!work_->visible_rows().empty() &&
            !current_messages().ask(QString(), QStringLiteral("Új számlát kezdtél fuvarlevél hozzáadásával. "
                                                              "A módosító számlánál azt a listát törölhetem?")))
            return tetel_mezo::nincs;
        drop_work_list();
        ca_.close_tables();
    }
    // Text that is not a number becomes 0, so the zero checks below refuse it as well.
    const auto number = [](const QString &typed) { return Decimal::parse(typed).value_or(Decimal()); };
    if (mezok.megnevezes.trimmed().isEmpty()) {
        warn(QString(), QStringLiteral("A megnevezés nem lehet üres!"));
        return tetel_mezo::megnevezes;
    }
    if (mezok.szj.trimmed().isEmpty()) {
        warn(QString(), QStringLiteral("Az SZJ szám nem lehet üres!"));
        return tetel_mezo::szj;
    }
    // The invoice's line takes no more than its columns; what does not fit is told at its box.
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
        tetel_mezo field;
    } typed[] = {
        {"Megnevezés:", mezok.megnevezes, "name", tetel_mezo::megnevezes},
        {"Mért.egys.:", mezok.me, "unit", tetel_mezo::me},
        {"SZJ szám:", mezok.szj, "gid", tetel_mezo::szj},
    };
    for (const auto &t : typed)
        if (const QString why = services::text_refusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("invoice_detail"),
                                                       QString::fromLatin1(t.column));
            !why.isEmpty()) {
            warn(hiba, why);
            return t.field;
        }
    if (number(mezok.mennyiseg).is_zero()) {
        warn(QString(), QStringLiteral("A mennyiség nem lehet 0!"));
        return tetel_mezo::mennyiseg;
    }
    if (number(mezok.egysegar).is_zero()) {
        warn(QString(), QStringLiteral("Az egységár nem lehet 0!"));
        return tetel_mezo::egysegar;
    }
    modositoszamla = true;
    core::Cursor &items = create_item_list();
    try {
        // The order follows items_schema. The multiplier of the current rate is stored with the
        // item, so choosing another rate later leaves this row as it is. Numbers are not reused
        // after a removal, because items_held_ only grows.
        items.append({Value(mezok.megnevezes), Value(mezok.me), Value(mezok.szj), Value(number(mezok.egysegar)),
                      Value(number(mezok.mennyiseg)), services::oafa().AFAx(afa_kulcs_, 1), Value(items_held_ + 1), Value(1),
                      Value(false)});
        ++items_held_;
    } catch (const core::value_error &e) {
        warn(hiba, e.message());
        // If the very first item is refused, the empty list just created is dropped again.
        if (items.visible_rows().empty())
            drop_item_list();
    }
    recompute();
    return tetel_mezo::megnevezes;
}

// The list itself stays even when its last item goes; recompute then brings the totals to zero.
void szamlazas_rules::remove_item(int recno)
{
    if (!items_ || !items_->go_to(recno))
        return;
    items_->delete_current();
    recompute();
}

// Issues the invoice of the typed items under the given title. Unlike szamla_nyomtatasa it does
// not test the net total, so a negative sum can go through; hozzaad refuses only a zero price or
// quantity.
bool szamlazas_rules::tetel_szamla_nyomtatasa(const QString &title)
{
    elutasitott_mezo = tetel_mezo::nincs;
    if (!items_ || items_->visible_rows().empty())
        return false;
    if (!customerstored) {
        warn(QString(), QStringLiteral("Nem választottál még vevőt!"));
        return false;
    }
    if (!note_fits())
        return false;
    // Must come before item_invoice and issue, which copy the totals and the VAT per rate from the
    // members.
    recompute();
    if (!current_messages().ask(QString(), QStringLiteral("Biztos, hogy elkészítsem a számlát?")))
        return false;
    uj_szamla sz;
    item_invoice(sz);
    sz.invoice_title = Value(title);
    const bool issued = issue(sz, title);
    // Only an issued invoice clears the items; after a failure they stay for another try.
    if (issued) {
        drop_item_list();
        txtSzamla.clear();
    }
    ca_.close_tables();
    return issued;
}

} // namespace invoicing
