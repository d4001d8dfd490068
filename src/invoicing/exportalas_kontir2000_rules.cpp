/*
 * Loads a period's invoices into a cursor and turns them into a text file of tagged lines, one
 * header followed by one record block per invoice. The cursor lives in the shared catalogue under
 * a fixed name and is looked up again at each use, so load() must come before export_to(), and
 * close() ends its use. The file is built completely in memory, checked and encoded line by line,
 * and written only if every line passed. Outcomes go to the log, the status text and message
 * boxes.
 */
#include "invoicing/exportalas_kontir2000_rules.h"

#include "db/error.h"
#include "platform/codepage.h"
#include "platform/file_replacement.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QDir>

namespace invoicing {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString invoices_name = QStringLiteral("invoice_header");
const QString line_end = QStringLiteral("\r\n");

QString field(const char *tag, const QString &value)
{
    // A negative width pads the tag on the right to 10 characters, so "s05" gets seven spaces and
    // "afagyujt" two, and the values line up. The value is added after arg(), so a percent sign in
    // it is never taken for a placeholder.
    return QStringLiteral("^field %1").arg(QString::fromLatin1(tag), -10) + value;
}

QString text_of(const core::Cursor &c, const char *column)
{
    return c.get(QString::fromLatin1(column)).to_text();
}

// The column may hold a date or a date with time. Anything else, null included, gives an invalid
// date, which invoice_block writes as empty values.
QDate deadline_of(const core::Cursor &c)
{
    const Value &v = c.get(QStringLiteral("payment_deadline"));
    if (v.type() == Value::kind::datetime)
        return v.as_datetime().date();
    if (v.type() == Value::kind::date)
        return v.as_date();
    return {};
}

QString amount_of(const core::Cursor &c, const char *column)
{
    const Value &v = c.get(QString::fromLatin1(column));
    // Null stays an empty value and is not written as zero.
    return v.is_null() ? QString() : exportalas_kontir2000_rules::amount(v.to_decimal());
}

} // namespace

exportalas_kontir2000_rules::exportalas_kontir2000_rules(services::catables &ca) : ca_(ca) {}

exportalas_kontir2000_rules::~exportalas_kontir2000_rules() = default;

bool exportalas_kontir2000_rules::may_open()
{
    if (services::globals().alk_jog <= 1) {
        current_messages().box(icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultsága!"));
        return false;
    }
    return true;
}

core::Cursor *exportalas_kontir2000_rules::invoices() const
{
    auto *h = ca_.holder(invoices_name);
    // Null until a load has succeeded and again after close(); callers must test it and not keep
    // the pointer across a reload.
    return h && h->has_cursor() ? &h->cursor() : nullptr;
}

void exportalas_kontir2000_rules::set_status(const QString &text)
{
    status_ = text;
    // The callback is optional, so the rules also work without a window.
    if (status_changed)
        status_changed(text);
}

void exportalas_kontir2000_rules::load(const QDate &from, const QDate &until)
{
    // The earlier result is closed first, as the new one is opened under the same name.
    ca_.close(invoices_name);
    // The bounds run from 0:00:00 of the first day to 23:59:59 of the last, so both days count
    // whole. Invoices without a creation date come in whatever the period is; the brackets keep
    // that "or" from bypassing the zub condition, where a null counts as 0.
    ca_.open_invoice_header(db::filter("where (creation_date between ? and ? or creation_date is null) and coalesce(zub, 0) = ?",
                                       {Value(core::wall_clock(from, QTime(0, 0))),
                                        Value(core::wall_clock(until, QTime(23, 59, 59))),
                                        Value(services::globals().zub ? 1 : 0)}));
    core::Cursor *c = invoices();
    // When nothing could be opened, the earlier status and log stay as they were.
    if (!c)
        return;
    c->set_order(QStringLiteral("nev"));
    c->go_top();
    const QString text = QStringLiteral("Kiállított számlák száma: ") + QString::number(c->count());
    set_status(text);
    // A load starts the log afresh; export_to() only appends to it.
    log_ = text;
}

void exportalas_kontir2000_rules::close()
{
    if (ca_.opened(invoices_name))
        ca_.close(invoices_name);
}

QString exportalas_kontir2000_rules::amount(const core::Decimal &d)
{
    // Decimals are written with a comma, the same form as the fixed rates 25,00 and 27,00 in
    // invoice_block.
    return d.rounded(2).widened(2).to_string().replace(QLatin1Char('.'), QLatin1Char(','));
}

// The moment is passed in, so the date and time lines come from one reading of the clock.
QStringList exportalas_kontir2000_rules::header_lines(const QDateTime &at)
{
    return {QStringLiteral("^programname  Kontir 2000 Win32"),
            QStringLiteral("^version      2.0"),
            QStringLiteral("^codepage     W"),
            QStringLiteral("^date         ") + at.date().toString(QStringLiteral("yyyy.MM.dd.")),
            QStringLiteral("^time         ") + at.time().toString(QStringLiteral("HH:mm:ss")),
            QStringLiteral("^firmname     KOLUB"),
            QString::fromUtf8("^user         Programozó")};
}

QStringList exportalas_kontir2000_rules::invoice_block(const core::Cursor &c)
{
    // Every date in the block comes from the payment deadline: 5 March gives 03 in s05 and 05 in
    // s10. The full date ends with a dot in afadat but not in s85. Without a deadline the lines
    // stay, with empty values.
    const QDate d = deadline_of(c);
    auto date_text = [&d](const char *format) { return d.isValid() ? d.toString(QString::fromLatin1(format)) : QString(); };
    QStringList out = {QStringLiteral("^startrecord"),
                       QStringLiteral("^type  3"),
                       field("s05", date_text("MM")),
                       field("s10", date_text("dd")),
                       field("s20", QStringLiteral("K")),
                       field("s25", QStringLiteral("311")),
                       field("s27", QStringLiteral("911")),
                       field("s30", QStringLiteral("467")),
                       field("afadat", date_text("yyyy.MM.dd.")),
                       field("s35", text_of(c, "invoice_header_id")),
                       field("s75", text_of(c, "customer_name")),
                       field("afagyujt", QStringLiteral("25"))};
    const QString category = text_of(c, "vat_category_3");
    // The category is compared as exact text. For any other category the s55 line is left out
    // altogether, so the block has 17 lines instead of 18.
    if (category == QLatin1String("25%"))
        out << field("s55", QStringLiteral("25,00"));
    else if (category == QLatin1String("27%"))
        out << field("s55", QStringLiteral("27,00"));
    // Payment type 1 takes its s60 amount from total, all others from gross_sum. The fallback -1
    // can never match 1.
    const bool cash = c.get(QStringLiteral("payment_type_id")).to_int(-1) == 1;
    out << field("s60", amount_of(c, cash ? "total" : "gross_sum")) << field("s65", amount_of(c, "net_sum"))
        << field("s70", amount_of(c, "vat_category_3_value")) << field("s85", date_text("yyyy.MM.dd"))
        << QStringLiteral("^endrecord");
    return out;
}

bool exportalas_kontir2000_rules::export_to(const QString &path)
{
    core::Cursor *c = invoices();
    const QString file = path.trimmed();
    // The checks don't stop at the first fault: with nothing loaded and no file name the user gets
    // both messages before the refusal. A refused export leaves the log untouched.
    bool refused = false;
    if (!c) {
        current_messages().box(icon::warning, QString(), QStringLiteral("Először le kell tölteni az adatokat!"));
        refused = true;
    }
    if (file.isEmpty()) {
        current_messages().box(icon::warning, QString(), QString::fromUtf8("Meg kell adni az exportálandó fájl nevét!"));
        refused = true;
    }
    if (c && c->count() == 0) {
        current_messages().box(icon::warning, QString(), QString::fromUtf8("Nincs exportálható adat!"));
        refused = true;
    }
    if (refused)
        return false;

    log_ += line_end + QString::fromUtf8("Exportálás indítása.");
    log_ += line_end + QString::fromUtf8("Fájl neve: ") + file;

    // The whole file is made first and replaces the target only when complete,
    // so that a failure leaves the earlier file as it was.
    QByteArray bytes;
    QString fault;
    // Adds lines to the bytes, or sets the fault and stops at the first bad one. A line break
    // inside a field would split it into two lines of the file, and a character that Windows-1250
    // lacks can't be written. The owner text tells the user which invoice to correct.
    auto append = [&bytes, &fault](const QStringList &lines, const QString &owner) {
        for (const QString &line : lines) {
            if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
                fault = QString::fromUtf8("%1 egy mezője sortörést tartalmaz.").arg(owner);
                return false;
            }
            const platform::encoded_text e = platform::encode(line, platform::code_page::windows1250);
            if (!e.ok()) {
                fault = QString::fromUtf8("%1: %2").arg(owner, e.error);
                return false;
            }
            bytes += e.bytes;
            bytes += "\r\n";
        }
        return true;
    };
    // Not zero here, since an empty list was refused above; the percentage below divides by it.
    const int total = c->count();
    int done = 0;
    bool whole = append(header_lines(services::globals().now()), QString::fromUtf8("A fejléc"));
    // The loop moves the shared cursor, so its position is noted and restored afterwards, on
    // failure too.
    const int keep = c->recno();
    // A failed header or block ends the loop, as the file would not be written anyway.
    for (c->go_top(); whole && !c->eof(); c->skip()) {
        whole = append(invoice_block(*c), QString::fromUtf8("A(z) %1 számú számla").arg(text_of(*c, "invoice_header_id")));
        ++done;
        // With three invoices the status goes 33%, 67%, 100%.
        set_status(QStringLiteral("%1% kész").arg(qRound(100.0 * done / total)));
    }
    if (keep >= 0)
        c->go_to(keep);
    QString write_error;
    if (whole && !platform::write_whole_file(file, bytes, &write_error))
        fault = write_error;
    // The reason goes into both the log and the message, and the progress text is cleared so no
    // percentage stays behind.
    if (!fault.isEmpty() || !whole) {
        const QString text = QString::fromUtf8("Nem sikerült a megadott fájlt létrehozni!");
        log_ += line_end + text + line_end + fault;
        set_status(QString());
        current_messages().box(icon::warning, QStringLiteral("HIBA"), text + QLatin1Char('\n') + fault);
        return false;
    }
    log_ += line_end + QString::number(total) + QStringLiteral(" rekord exportálva.");
    set_status(QString());
    current_messages().box(icon::information, QString(), QString::fromUtf8("Az exportálás befejeződött."));
    return true;
}

bool exportalas_kontir2000_rules::set_exported(const Value &pickup_id)
{
    try {
        std::vector<db::proc_param> p = {db::proc_param(pickup_id)};
        ca_.connection().call_procedure(QStringLiteral("dbo.set_exported_flag"), p);
        return true;
    } catch (const std::exception &e) {
        // A database error carries its own message; the text of any other exception is read in the
        // local 8-bit encoding. Either way the user is told and the caller gets false instead of
        // an exception.
        const auto *de = dynamic_cast<const db::error *>(&e);
        current_messages().box(icon::none, QString(), de ? de->message() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace invoicing
