/*
 * Runs one invoice list and the payments of its current invoice over two cursors that the facade
 * holds, and adds the issued list's own texts and number search. load opens the invoices in name
 * order; a search that moves the cursor calls current_changed, which reopens the payments for the
 * new key and saves. Adding, saving and deleting a payment end in read_paid_state, which copies
 * the four paid columns from the server into the current invoice row. Table names and statements
 * come from the `tables` record, so the shared code stays the same for another list. Most steps do
 * nothing while a cursor is closed or has no current row.
 */
#include "invoicing/szamlak_rules.h"

#include "platform/messages.h"
#include "server/procedures/procedure_args.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace invoicing {

using core::Decimal;
using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

// Caption of the warning boxes for failed or refused payment steps.
const QString hiba = QStringLiteral("HIBA");

// Payments are N(10,2): eight integer digits and two decimals.
constexpr int amount_integer_digits = 8;

// Binds a bool as 1 or 0, the form in which the zub conditions compare it.
Value flag(bool b)
{
    return Value(b ? 1 : 0);
}

} // namespace

// The record is copied, but its char pointers still refer to the caller's strings, which must
// outlive the list; string literals do.
paid_invoice_list::paid_invoice_list(services::catables &ca, const tables &t) : ca_(ca), t_(t) {}

paid_invoice_list::~paid_invoice_list() = default;

// The cursor is looked up by name on each call and not kept, because load and open_payments close
// and reopen the tables.
core::Cursor *paid_invoice_list::invoices() const
{
    auto *h = ca_.holder(QString::fromLatin1(t_.invoices));
    return h && h->has_cursor() ? &h->cursor() : nullptr;
}

core::Cursor *paid_invoice_list::payments() const
{
    auto *h = ca_.holder(QString::fromLatin1(t_.payments));
    return h && h->has_cursor() ? &h->cursor() : nullptr;
}

int paid_invoice_list::invoice_count() const
{
    const core::Cursor *c = invoices();
    return c ? c->count() : 0;
}

// A record number below 0 means no current row; the key is then 0, as it is while the list is
// closed.
int paid_invoice_list::current_invoice_key() const
{
    const core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return 0;
    return c->get(QString::fromLatin1(t_.invoice_key)).to_int();
}

void paid_invoice_list::load(const QDate &from, const QDate &until, bool due_today)
{
    const QString name = QString::fromLatin1(t_.invoices);
    if (ca_.opened(QString::fromLatin1(t_.payments)))
        ca_.close(QString::fromLatin1(t_.payments));
    ca_.close(name);
    // The parentheses keep the `or` inside the date condition; without them an invoice in the
    // period would pass whatever its zub is. A null zub counts as 0.
    db::filter where("where (creation_date between ? and ? or creation_date is null) and coalesce(zub, 0) = ?",
                     {Value(core::wall_clock(from, QTime(0, 0))), Value(core::wall_clock(until, QTime(23, 59, 59))),
                      flag(services::globals().zub)});
    if (due_today) {
        // Deadlines are whole days; a range keeps a stored time of day from hiding one.
        const QDate today = services::globals().today();
        where.and_where("payment_deadline >= ? and payment_deadline < ?",
                        {Value(core::wall_clock(today, QTime(0, 0))), Value(core::wall_clock(today.addDays(1), QTime(0, 0)))});
    }
    ca_.open_table(name, std::move(where), {}, t_.list_columns);
    // The remembered find is a record number of the cursor just closed; kept, it would point the
    // repeated search at an unrelated row.
    last_name_text_.clear();
    last_name_recno_ = -1;
    if (core::Cursor *c = invoices()) {
        c->set_order(QStringLiteral("nev"));
        c->go_top();
    }
}

// Reopens the payments bound to the current invoice's key. They are ordered by id, which
// new_payment relies on when it goes to the bottom to reach the row with the highest id.
void paid_invoice_list::open_payments()
{
    const QString name = QString::fromLatin1(t_.payments);
    if (ca_.opened(name))
        ca_.close(name);
    ca_.open_table(name, db::filter(t_.payments_of, {Value(current_invoice_key())}));
    if (core::Cursor *p = payments()) {
        // The grid's edits wait for the payment save, which reports a refused row itself.
        p->hold_writes(true);
        p->set_order(QStringLiteral("id"));
        p->go_top();
    }
}

// Without a current invoice the payments are closed. Otherwise they have just been reopened, so
// save_payment serves here to write the invoice row's typed values and to read the paid state.
void paid_invoice_list::current_changed()
{
    const core::Cursor *c = invoices();
    if (!c)
        return;
    if (c->recno() < 0) {
        if (ca_.opened(QString::fromLatin1(t_.payments)))
            ca_.close(QString::fromLatin1(t_.payments));
        return;
    }
    open_payments();
    save_payment();
}

// A negative amount passes; zero and unreadable text do not.
std::optional<Decimal> paid_invoice_list::payment_amount(const QString &answer)
{
    const std::optional<Decimal> d = Decimal::parse(answer.trimmed());
    if (!d || d->is_zero())
        return std::nullopt;
    return d;
}

// Returns false without a message when no invoice is current or the answer is no amount; a refused
// size or a failed insert shows a warning. The row is inserted by a statement and not through the
// payment cursor, so the cursor has to be refreshed afterwards.
bool paid_invoice_list::new_payment(const QString &answer)
{
    core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return false;
    const std::optional<Decimal> amount = payment_amount(answer);
    if (!amount)
        return false;
    // Checked before the insert: 12345678.90 has eight integer digits and two decimals and passes,
    // 123456789 has nine integer digits and is refused.
    if (amount->scale() > 2 || amount->integer_digits() > amount_integer_digits) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("Az összeg legfeljebb nyolc egész és két tizedesjegy lehet!"));
        return false;
    }
    c->flush_current();
    db::Connection &conn = ca_.connection();
    try {
        // The day comes from the server, so a wrong workstation clock cannot date the payment.
        const Value today = conn.query(QStringLiteral("SELECT ") + server::server_today_sql(conn)).scalar();
        conn.execute(QString::fromLatin1(t_.payment_insert),
                     {Value(current_invoice_key()), core::conform(today, core::type::D), Value(*amount)});
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("Az új rekord beszúrása nem sikerült. A hibaüzenet: \n") + e.message());
        return false;
    }
    // The inserted row is on the server but not yet in the cursor: closed payments are opened,
    // open ones are read again and their order rebuilt.
    auto *h = ca_.holder(QString::fromLatin1(t_.payments));
    if (!h || !h->has_cursor()) {
        open_payments();
    } else {
        h->refresh();
        ca_.reindex(QString::fromLatin1(t_.payments));
    }
    if (core::Cursor *p = payments())
        p->go_bottom();
    read_paid_state();
    return true;
}

void paid_invoice_list::save_payment()
{
    auto *h = ca_.holder(QString::fromLatin1(t_.payments));
    if (!h || !h->has_cursor())
        return;
    // What the user typed into the invoice row goes first, so that the
    // server's paid state is read over it.
    if (core::Cursor *c = invoices(); c && c->recno() >= 0)
        c->flush_current();
    core::Cursor &p = h->cursor();
    if (!h->save_compared(true)) {
        // The id is taken before the revert and the refresh, so that the cursor can return to the
        // same payment afterwards.
        const Value id = p.get(QStringLiteral("id"));
        h->revert(true);
        current_messages().box(icon::warning, hiba, QStringLiteral("Az adatok nem menthetők!"));
        // The row shows what the server holds now.
        try {
            h->refresh();
            ca_.reindex(QString::fromLatin1(t_.payments));
            if (!id.is_null())
                p.seek(id);
            // When the cursor stands past the last row after the refresh, the first payment
            // becomes current.
            if (p.eof())
                p.go_top();
        } catch (const db::error &) {
            // The reverted row stays in sight; the next save reads again.
        }
    }
    read_paid_state();
}

void paid_invoice_list::delete_payment()
{
    auto *h = ca_.holder(QString::fromLatin1(t_.payments));
    if (!h || !h->has_cursor())
        return;
    core::Cursor &p = h->cursor();
    if (p.recno() >= 0) {
        p.delete_current();
        // A refused deletion is reverted, so the payment shows again in the list.
        if (!h->save_compared(true)) {
            h->revert(true);
            current_messages().box(icon::warning, hiba, QString::fromUtf8(t_.delete_failed));
        }
        if (p.eof())
            p.go_bottom();
    }
    // Runs even when there was no row to delete, so the invoice's paid columns are read again in
    // either case.
    save_payment();
}

void paid_invoice_list::read_paid_state()
{
    core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return;
    const int recno = c->recno();
    db::result_set r;
    try {
        r = ca_.connection().query(QString::fromLatin1(t_.paid_state), {Value(current_invoice_key())});
    } catch (const db::error &) {
        return;  // the grid keeps what it showed; the next save reads again
    }
    if (r.rows.empty())
        return;
    // The order must match the select list of the paid_state statement, because the values are
    // taken from the result row by position.
    static const char *const paid[] = {"paid_sum", "paid_off", "last_payment_date", "payment_mode"};
    for (int i = 0; i < 4; ++i) {
        const int col = c->column_index(QString::fromLatin1(paid[i]));
        // A typed value that could not be written yet stays for its next write.
        if (c->is_changed(recno, col))
            continue;
        const Value v = core::conform(r.rows.front()[static_cast<size_t>(i)], c->schema().at(col).type);
        if (v != c->value(recno, col))
            c->set_loaded_value(recno, col, v);
    }
}

bool paid_invoice_list::name_search(const QString &text)
{
    core::Cursor *c = invoices();
    if (!c || c->count() == 0)
        return false;
    const QString wanted = text.trimmed();
    // The same text continues only after an earlier find. If "Kov" was found at position 4 of the
    // visible rows, the next call with "Kov" starts at position 5.
    const bool again = wanted == last_name_text_ && last_name_recno_ >= 0;
    const std::vector<int> rows = c->visible_rows();
    const int field = c->column_index(QStringLiteral("customer_name"));
    size_t start = 0;
    if (again) {
        const auto at = std::find(rows.begin(), rows.end(), last_name_recno_);
        // When the found row is no longer visible, the start is set past the end, so the repeated
        // search finds nothing and returns false without a message.
        start = at == rows.end() ? rows.size() : static_cast<size_t>(at - rows.begin()) + 1;
    }
    for (size_t i = start; i < rows.size(); ++i) {
        if (c->value(rows[i], field).to_text().startsWith(wanted, Qt::CaseInsensitive)) {
            c->go_to(rows[i]);
            last_name_text_ = wanted;
            last_name_recno_ = rows[i];
            current_changed();
            return true;
        }
    }
    if (!again)
        current_messages().box(icon::information, QString(), QStringLiteral("Nincs találat!"));
    return false;
}

void paid_invoice_list::close()
{
    // The payments go first, since they belong to a row of the invoices.
    if (ca_.opened(QString::fromLatin1(t_.payments)))
        ca_.close(QString::fromLatin1(t_.payments));
    if (ca_.opened(QString::fromLatin1(t_.invoices)))
        ca_.close(QString::fromLatin1(t_.invoices));
}

namespace {

// The number of question marks must fit what the class binds: one key for payments_of and
// paid_state, and key, date and amount for payment_insert.
const paid_invoice_list::tables issued_tables = {
    .invoices = "invoice_header",
    .payments = "invoice_payments",
    .invoice_key = "invoice_header_id",
    .payments_of = "where invoice_header_id = ?",
    .payment_insert = "INSERT INTO invoice_payments (invoice_header_id, payment_date, amount) VALUES (?, ?, ?)",
    .paid_state = "SELECT paid_sum, paid_off, last_payment_date, payment_mode FROM invoice_header "
                  "WHERE invoice_header_id = ?",
    .delete_failed = "Az adatok nem menthetők!",
    .list_columns = szamlak_rules::list_columns(),
};

} // namespace

const std::vector<QString> &szamlak_rules::list_columns()
{
    // A local static is built on the first call, so issued_tables can use it during its own static
    // initialisation.
    static const std::vector<QString> names = {
        QStringLiteral("invoice_header_id"), QStringLiteral("customer_name"),   QStringLiteral("actual_date"),
        QStringLiteral("creation_date"),     QStringLiteral("payment_deadline"), QStringLiteral("net_sum"),
        QStringLiteral("vat_sum"),           QStringLiteral("gross_sum"),        QStringLiteral("paid_off"),
        QStringLiteral("paid_sum"),          QStringLiteral("payment_mode"),     QStringLiteral("last_payment_date"),
        QStringLiteral("special_invoice"),   QStringLiteral("storno"),           QStringLiteral("division_id"),
    };
    return names;
}

szamlak_rules::szamlak_rules(services::catables &ca) : paid_invoice_list(ca, issued_tables) {}

bool szamlak_rules::may_open()
{
    if (services::globals().alk_jog <= 1) {
        current_messages().box(icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultsága!"));
        return false;
    }
    return true;
}

QString szamlak_rules::read_scanner_folder(services::catables &ca)
{
    // Several settings rows may match; the order by id makes the lowest id count. With no row the
    // folder stays empty, and the settings are closed again either way.
    ca.open_global_settings(db::filter("where coalesce(zub, 0) = ? order by id", {flag(services::globals().zub)}));
    QString folder;
    if (auto *h = ca.poglobal_settings(); h && h->has_cursor()) {
        core::Cursor &g = h->cursor();
        g.go_top();
        if (g.recno() >= 0)
            folder = g.get(QStringLiteral("lapolvaso_ut")).to_text().trimmed();
    }
    ca.close_global_settings();
    return folder;
}

QString szamlak_rules::status_text() const
{
    return QStringLiteral("Kiállított számlák száma: ") + QString::number(invoice_count());
}

// The search needs the id order, so the list's own order is kept aside and put back before the
// cursor is placed.
bool szamlak_rules::number_search(int number)
{
    core::Cursor *c = invoices();
    if (c && c->count() > 0) {
        const int was = c->recno();
        const QString order = c->order();
        c->set_order(QStringLiteral("id"));
        const bool found = c->seek(Value(number));
        // A failed seek may move the cursor, so the row that was current before is restored; below
        // 0 there was none to go back to.
        const int at = found ? c->recno() : was;
        c->set_order(order);
        if (at >= 0)
            c->go_to(at);
        if (found) {
            current_changed();
            return true;
        }
    }
    current_messages().box(icon::warning, QString(), QStringLiteral("Ismeretlen számlaszám!"));
    return false;
}

} // namespace invoicing
