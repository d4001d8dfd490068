/*
 * Keeps the incoming invoices' list: adding, deleting and finding invoices, working out VAT and
 * gross sums, and storing scanned documents. The invoice methods act on the current row of the
 * invoice cursor, and those that move it call current_changed() afterwards. A scanned page is
 * copied into a folder named after the customer and then registered by insert_scan_row(), while
 * pair_document() registers an existing path without copying. A separate small class remembers
 * typed texts in a local table and offers them again, newest first. Most failures are shown in a
 * message box here, and the caller learns of them from the return value.
 */
#include "invoicing/bejovo_szamlak_rules.h"

#include "platform/messages.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace invoicing {

using core::Decimal;
using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");

// Tells the shared base class which tables and statements to work with. The "?" of each query
// takes the invoice's key, and the insert takes key, date and amount in that order. list_columns()
// builds its names at the first call, so it can be used while this constant is being initialised.
const paid_invoice_list::tables incoming_tables = {
    .invoices = "invoice_incoming",
    .payments = "invoice_incoming_payments",
    .invoice_key = "id",
    .payments_of = "where invoice_incoming_id = ?",
    .payment_insert = "INSERT INTO invoice_incoming_payments (invoice_incoming_id, payment_date, amount) VALUES (?, ?, ?)",
    .paid_state = "SELECT paid_sum, paid_off, last_payment_date, payment_mode FROM invoice_incoming WHERE id = ?",
    .delete_failed = "A törlés nem sikerült!",
    .list_columns = bejovo_szamlak_rules::list_columns(),
};

void insert_failed(const QString &server_text)
{
    current_messages().box(icon::warning, hiba, QStringLiteral("Az új rekord beszúrása nem sikerült. A hibaüzenet: \n") + server_text);
}

// Blanks are cut from the end only, so a leading blank still makes two invoice numbers differ.
QString trailing_trimmed(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

// The key separates the texts of one box from another's, as they share a single table.
remembered_entries::remembered_entries(db::Connection &local, QString key) : local_(local), key_(std::move(key)) {}

// Run before each read and write, so the table appears at first use and later calls change
// nothing.
void remembered_entries::ensure_table() const
{
    local_.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS autocomplete (entry_key TEXT NOT NULL, entry_value TEXT NOT NULL, "
                                  "last_used INTEGER NOT NULL, PRIMARY KEY (entry_key, entry_value))"));
}

QStringList remembered_entries::entries() const
{
    QStringList out;
    try {
        ensure_table();
        // The highest last_used comes first, so the text used most recently is proposed first.
        const db::result_set r = local_.query(
            QStringLiteral("SELECT entry_value FROM autocomplete WHERE entry_key = ? ORDER BY last_used DESC"), {Value(key_)});
        for (const auto &row : r.rows)
            out << row.front().to_text();
    } catch (const db::error &) {
        // Proposals are a help only: without the local table the box proposes nothing.
    }
    return out;
}

void remembered_entries::remember(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return;
    try {
        ensure_table();
        // last_used is a counter and not a clock: one more than the highest number of the whole
        // table, or 1 when it is empty. If the highest is 7, this text gets 8.
        const Value next = local_.query(QStringLiteral("SELECT COALESCE(MAX(last_used), 0) + 1 FROM autocomplete")).scalar();
        // Key and text together are the primary key, so a text used again only gets the new number
        // and moves to the front instead of appearing twice.
        local_.execute(QStringLiteral("INSERT INTO autocomplete (entry_key, entry_value, last_used) VALUES (?, ?, ?) "
                                      "ON CONFLICT (entry_key, entry_value) DO UPDATE SET last_used = excluded.last_used"),
                       {Value(key_), Value(value), Value(next.to_int())});
    } catch (const db::error &) {
        // As above: a lost proposal costs nothing.
    }
}

const std::vector<QString> &bejovo_szamlak_rules::list_columns()
{
    // The grid's columns; the key, the number search's and the name order's
    // columns are among them.
    static const std::vector<QString> names = {
        QStringLiteral("id"),           QStringLiteral("division_id"),       QStringLiteral("invoice_number"),
        QStringLiteral("customer_name"), QStringLiteral("actual_date"),      QStringLiteral("creation_date"),
        QStringLiteral("payment_deadline"), QStringLiteral("net_sum"),       QStringLiteral("vat_sum"),
        QStringLiteral("gross_sum"),    QStringLiteral("paid_off"),          QStringLiteral("paid_sum"),
        QStringLiteral("last_payment_date"), QStringLiteral("payment_mode"), QStringLiteral("cost_account"),
        QStringLiteral("description"),
    };
    return names;
}

bejovo_szamlak_rules::bejovo_szamlak_rules(services::catables &ca, QString scanner_folder)
    : paid_invoice_list(ca, incoming_tables), scanner_folder_(std::move(scanner_folder))
{
}

QString bejovo_szamlak_rules::status_text() const
{
    return QStringLiteral("Bejövő számlák száma: ") + QString::number(invoice_count());
}

Decimal bejovo_szamlak_rules::standard_vat(const Decimal &net)
{
    // The rate is used as a factor and the product is rounded to two decimals. With a factor of
    // 0.27, a net sum of 99.99 gives 26.9973, so 27.00.
    return (net * services::oafa().AFAx(3, 3).to_decimal()).rounded(2);
}

// Called with a new net sum: fills in VAT at the standard rate and the gross sum in the current
// row. The three values are set in the cursor; nothing is sent to the server here.
void bejovo_szamlak_rules::calculate(const Value &net)
{
    core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return;
    // An emptied net cell stays null in the row but counts as zero, so VAT and gross become 0.
    const Decimal n = net.is_null() ? Decimal() : net.to_decimal();
    const Decimal vat = standard_vat(n);
    try {
        c->set(QStringLiteral("net_sum"), net);
        c->set(QStringLiteral("vat_sum"), Value(vat));
        // Gross adds the already rounded VAT, so the columns add up as shown: 99.99 + 27.00 =
        // 126.99.
        c->set(QStringLiteral("gross_sum"), Value(n + vat));
    } catch (const core::value_error &) {
        // A number too long for the column: the cell refuses it when it is committed.
    }
}

// Called with a VAT sum typed by hand: net is left alone and gross follows, so a VAT that differs
// from the standard rate is kept. A null on either side counts as zero in the sum.
void bejovo_szamlak_rules::calculate2(const Value &vat)
{
    core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return;
    const Value net = c->get(QStringLiteral("net_sum"));
    const Decimal n = net.is_null() ? Decimal() : net.to_decimal();
    const Decimal v = vat.is_null() ? Decimal() : vat.to_decimal();
    try {
        c->set(QStringLiteral("vat_sum"), vat);
        c->set(QStringLiteral("gross_sum"), Value(n + v));
    } catch (const core::value_error &) {
    }
}

// Inserts an invoice that has just a number and zero sums, then reloads the list and moves to it.
// A blank answer returns false without a message, as nothing was asked for.
bool bejovo_szamlak_rules::new_invoice(const QString &answer)
{
    const QString number = answer.trimmed();
    if (number.isEmpty())
        return false;
    // Checked before the insert, so a number the column cannot take is explained in words rather
    // than by a server error.
    if (const QString why = services::text_refusal(QStringLiteral("Számla száma:"), number, QStringLiteral("invoice_incoming"),
                                                   QStringLiteral("invoice_number"));
        !why.isEmpty()) {
        current_messages().box(icon::warning, hiba, why);
        return false;
    }
    // Changes still pending in the current row are flushed first, because the list is reloaded
    // below.
    if (core::Cursor *c = invoices(); c && c->recno() >= 0)
        c->flush_current();
    try {
        ca_.connection().execute(QStringLiteral("INSERT INTO invoice_incoming (invoice_number, net_sum, vat_sum, gross_sum, "
                                                "paid_sum, division_id, zub) VALUES (?, ?, ?, ?, ?, 1, ?)"),
                                 {Value(number), Value(Decimal()), Value(Decimal()), Value(Decimal()), Value(Decimal()),
                                  Value(services::globals().zub ? 1 : 0)});
    } catch (const db::error &e) {
        insert_failed(e.message());
        return false;
    }
    if (auto *h = ca_.poinvoice_incoming(); h && h->has_cursor()) {
        // The insert went straight to the server, past the cursor, so the new row shows up only
        // after a reload; the indexes are set up again after it.
        h->refresh();
        ca_.reindex_invoice_incoming();
    }
    core::Cursor *c = invoices();
    if (!c)
        return false;
    // The insert hands back no key, so the row is looked up by its number. The answer was trimmed
    // above, and the blanks at the end of the stored text are cut for the comparison.
    const int field = c->column_index(QStringLiteral("invoice_number"));
    for (int r : c->visible_rows())
        if (trailing_trimmed(c->value(r, field).to_text()) == number) {
            c->go_to(r);
            break;
        }
    current_changed();
    return true;
}

// Deletes in the cursor first and then saves that to the server. If the save fails, the deletion
// is undone and the invoice is current again.
bool bejovo_szamlak_rules::delete_invoice()
{
    auto *h = ca_.poinvoice_incoming();
    if (!h || !h->has_cursor())
        return false;
    core::Cursor &c = h->cursor();
    const int current = c.recno();
    if (current < 0 || c.count() == 0)
        return false;
    const std::vector<int> rows = c.visible_rows();
    const auto at = std::find(rows.begin(), rows.end(), current);
    const size_t pos = static_cast<size_t>(at - rows.begin());
    // The neighbour is chosen while the row is still in the list: the next one, or the previous
    // one for the last row. With rows 4, 7, 2, deleting 7 moves to 2 and deleting 2 moves to 7; a
    // single row gives -1, and no move is made.
    const int next = pos + 1 < rows.size() ? rows[pos + 1] : pos > 0 ? rows[pos - 1] : -1;
    if (ca_.invoice_incoming_payments_opened())
        ca_.close_invoice_incoming_payments();
    c.delete_current();
    const bool deleted = h->save(true, true);
    if (!deleted) {
        // The revert must come before go_to(), since the record has to be back in the list to be
        // made current.
        h->revert(true);
        c.go_to(current);
        current_messages().box(icon::warning, hiba, QStringLiteral("A törlés nem sikerült!"));
    } else if (next >= 0) {
        c.go_to(next);
    }
    // Needed after both outcomes, as the current record has been touched in either case.
    current_changed();
    return deleted;
}

// Makes the invoice with exactly this number current. Without a match, with blank text or without
// an open list the message is shown and the current row stays.
bool bejovo_szamlak_rules::number_search(const QString &text)
{
    core::Cursor *c = invoices();
    if (c) {
        const QString wanted = trailing_trimmed(text);
        const int field = c->column_index(QStringLiteral("invoice_number"));
        const int id = c->column_index(QStringLiteral("id"));
        int found = -1;
        // Several invoices may carry one number, and the list's order must not decide between
        // them: of the ids 12 and 5, the row with 5 is taken.
        for (int r : c->visible_rows())
            if (trailing_trimmed(c->value(r, field).to_text()) == wanted &&
                (found < 0 || c->value(r, id).to_int() < c->value(found, id).to_int()))
                found = r;
        if (found >= 0 && !wanted.isEmpty()) {
            c->go_to(found);
            current_changed();
            return true;
        }
    }
    current_messages().box(icon::warning, QString(), QStringLiteral("Ismeretlen számlaszám!"));
    return false;
}

// Number of documents registered for the current invoice. No invoice and a failed query both give
// 0, so a 0 does not prove that there are none; file_page() uses the count just as a starting
// point for its numbering.
int bejovo_szamlak_rules::document_count() const
{
    const int key = current_invoice_key();
    if (key == 0)
        return 0;
    try {
        return static_cast<int>(
            ca_.connection()
                .query(QStringLiteral("SELECT COUNT(*) FROM invoice_incoming_scan WHERE invoice_incoming_id = ?"), {Value(key)})
                .scalar()
                .to_int());
    } catch (const db::error &) {
        return 0;
    }
}

QString bejovo_szamlak_rules::document_status_text() const
{
    return QStringLiteral("A kijelölt bejövő számla beolvasott dokumentumainak száma: ") + QString::number(document_count());
}

// Works out the folder of the current invoice's customer without touching the disk. An empty
// return means there is none; the reason goes to *error when a pointer is given, and is itself
// empty when there is no current invoice.
QString bejovo_szamlak_rules::partner_folder(QString *error) const
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    const core::Cursor *c = invoices();
    if (!c || c->recno() < 0)
        return fail(QString());
    const QString partner = services::catables::ConvertFileNameToValid(c->get(QStringLiteral("customer_name")).to_text().trimmed());
    if (partner.isEmpty())
        return fail(QStringLiteral("A számlának nincs ügyfélneve, ezért a dokumentum mappája nem képezhető!\n"
                                   "Előbb adja meg az ügyfél nevét."));
    // These two names would mean the scanner folder itself and its parent, not a folder inside it.
    if (partner == u"." || partner == u"..")
        return fail(QStringLiteral("Az ügyfél neve (%1) nem lehet a dokumentumok mappájának neve!").arg(partner));
    const QString home = services::globals().home.isEmpty() ? QDir::currentPath() : services::globals().home;
    QString base = scanner_folder_;
    base.replace(u'\\', u'/');
    // A relative scanner folder is taken from home, an absolute one as it stands: "scan\in" with
    // the home "/srv/app" gives "/srv/app/scan/in". An empty setting means home itself.
    base = QDir::cleanPath(QDir(home).absoluteFilePath(base.isEmpty() ? QStringLiteral(".") : base));
    const QString folder = QDir::cleanPath(base + u'/' + partner);
    // The cleaned path must still lie below the base. The root needs its own case, because base +
    // "/" would be "//" there, and no cleaned folder such as "/Kis" begins with that.
    if (!folder.startsWith(base + u'/') && !(base == u"/" && folder.size() > 1))
        return fail(QStringLiteral("Az ügyfél neve (%1) nem lehet a dokumentumok mappájának neve!").arg(partner));
    return folder;
}

// Makes sure the folder exists. With an empty reason, that is without a current invoice, it
// returns false and shows nothing.
bool bejovo_szamlak_rules::prepare_partner_folder()
{
    QString error;
    const QString folder = partner_folder(&error);
    if (folder.isEmpty()) {
        if (!error.isEmpty())
            current_messages().box(icon::warning, hiba, error);
        return false;
    }
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // The disk is asked again instead of relying on mkpath(), so what counts is that the folder is
    // there, whoever created it.
    if (!QFileInfo(folder).isDir()) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("A cél mappa nem létezik és nem is hozható létre!\nA létrehozandó mappa ez volt: ") +
                                   folder + QStringLiteral("\n(Az útvonal nem érvényes)"));
        return false;
    }
    return true;
}

// The number "B12 " with k = 2 gives "B12 (2).jpg"; the whole name then goes through the
// conversion, so characters of the invoice number that a file name cannot hold are dealt with
// there.
QString bejovo_szamlak_rules::page_file_name(const QString &invoice_number, int k)
{
    return services::catables::ConvertFileNameToValid(trailing_trimmed(invoice_number) + QStringLiteral(" (%1).jpg").arg(k));
}

// Copies a scanned file into the customer's folder under the next free name and registers it with
// the current invoice. Returns the new path, or an empty text when no file was stored; the scanned
// file itself is left where it is.
QString bejovo_szamlak_rules::file_page(const QString &scanned_file)
{
    const core::Cursor *c = invoices();
    if (!c || c->recno() < 0 || scanned_file.isEmpty())
        return {};
    if (!prepare_partner_folder())
        return {};
    const QString folder = partner_folder();
    QFile source(scanned_file);
    if (!source.open(QIODevice::ReadOnly)) {
        current_messages().box(icon::warning, hiba, QStringLiteral("A mentés nem sikerült! Hiba: ") + source.errorString());
        return {};
    }
    // The page is read whole before the loop, so trying another name needs no second read.
    const QByteArray page = source.readAll();
    const QString number = c->get(QStringLiteral("invoice_number")).to_text();
    // The running number follows the documents registered so far; a name that
    // another workstation took meanwhile moves on to the next free one, and the
    // file is created only where none exists, so nothing is overwritten.
    for (int k = document_count() + 1;; ++k) {
        const QString path = folder + u'/' + page_file_name(number, k);
        // Checked in each round, as the path grows with the number: " (10)" is one character
        // longer than " (9)".
        if (path.size() > max_path_length) {
            current_messages().box(icon::warning, hiba,
                                   QStringLiteral("A dokumentum teljes útvonala hosszabb %1 karakternél, ezért nem tárolható:\n")
                                           .arg(max_path_length) +
                                       path);
            return {};
        }
        QFile target(path);
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An open that failed because the name is taken leads to the next number. Any other
            // cause ends the loop, since a folder that cannot be written would fail for every
            // number.
            if (QFileInfo::exists(path))
                continue;
            current_messages().box(icon::warning, hiba, QStringLiteral("A mentés nem sikerült! Hiba: ") + target.errorString());
            return {};
        }
        if (target.write(page) != page.size() || !target.flush()) {
            // The error text is fetched first, because closing the file can clear it. The
            // incomplete file is then removed, so it neither passes for a document nor occupies
            // the name.
            const QString why = target.errorString();
            target.close();
            target.remove();
            current_messages().box(icon::warning, hiba, QStringLiteral("A mentés nem sikerült! Hiba: ") + why);
            return {};
        }
        target.close();
        // The path is returned even if the row is refused, because the file exists by then;
        // insert_scan_row() has shown the server's message.
        if (insert_scan_row(path))
            current_messages().box(icon::information, QString(), QStringLiteral("Minden rendben."));
        return path;
    }
}

// Registers a file where it already lies, with no copy and no check that it exists. The length
// limit is the same as for a stored page.
bool bejovo_szamlak_rules::pair_document(const QString &path)
{
    const core::Cursor *c = invoices();
    if (!c || c->recno() < 0 || path.isEmpty())
        return false;
    if (path.size() > max_path_length) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("A dokumentum teljes útvonala hosszabb %1 karakternél, ezért nem rendelhető a számlához:\n")
                                       .arg(max_path_length) +
                                   path);
        return false;
    }
    if (!insert_scan_row(path))
        return false;
    current_messages().box(icon::information, QString(), QStringLiteral("Rendben."));
    return true;
}

// Writes the link between the current invoice and a file. The key is read at this moment, so
// callers make sure beforehand that there is a current row. On failure the server's message is
// shown here, and callers need not show another.
bool bejovo_szamlak_rules::insert_scan_row(const QString &path)
{
    try {
        ca_.connection().execute(
            QStringLiteral("INSERT INTO invoice_incoming_scan (invoice_incoming_id, full_file_name) VALUES (?, ?)"),
            {Value(current_invoice_key()), Value(path)});
        return true;
    } catch (const db::error &e) {
        insert_failed(e.message());
        return false;
    }
}

} // namespace invoicing
