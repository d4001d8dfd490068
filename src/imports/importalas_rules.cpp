/*
 * Reads a text, sheet or DBF file into a local work table and starts the import of its rows.
 * read() checks the choices, adds an audit row and picks a reader by layout; the readers build
 * their rows in memory and hand them to finish_read, which replaces the table's content and
 * enables the import. run_import then sends the table to the routine of its layout and closes the
 * last chunk. shown_ points to the table the grid may display and is null when there is none. The
 * window is reached only through optional hooks, and database and value errors end in message
 * boxes.
 */
#include "imports/importalas_rules.h"

#include "platform/dbf.h"
#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QFile>
#include <QFileInfo>

namespace imports {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

// Heading of the boxes that report a failure; warn() leaves the heading empty for missing choices.
const QString hiba = QStringLiteral("HIBA");

void warn(const QString &text)
{
    current_messages().box(icon::warning, QString(), text);
}

// Texts of the columns the sheet reader left empty become blanks, as the work
// tables hold no nulls but in their date columns.
void fill_blanks(std::vector<Value> &row, const std::vector<Value> &blank)
{
    // The loop stops at the shorter of the two rows. A date column whose blank is itself null
    // stays null.
    for (size_t i = 0; i < row.size() && i < blank.size(); ++i)
        if (row[i].is_null())
            row[i] = blank[i];
}

// Cuts white space at the end only, where trimmed() would also remove it at the front: "  Pest  "
// becomes "  Pest".
QString right_trimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

} // namespace

// Both references are kept for the object's whole life, so ca and local must outlive it.
importalas_rules::importalas_rules(services::catables &ca, db::Connection &local) : ca_(ca), local_(local) {}

importalas_rules::~importalas_rules()
{
    close();
}

// Runs from the dialog's done(), from its destructor and from the destructor here, so whatever is
// added must bear being repeated. shown_ is cleared first, so grid_rows() can't hand out the
// cursor of a closed table. The work_table objects stay in tables_.
void importalas_rules::close()
{
    shown_ = nullptr;
    for (auto &[name, t] : tables_)
        t->close();
    ca_.close_pickup();
}

// Gives the work table of a layout, creating it at first use and keeping it under its table name,
// so layouts that name the same table share one object. The layout must have an entry in
// layout_of, as the result isn't tested for null. The objects are held by pointer, so the
// reference, and shown_ taken from it, stays good when tables_ grows.
work_table &importalas_rules::table_of(layout l)
{
    const layout_info *info = layout_of(l);
    const QString name = QString::fromUtf8(info->table);
    auto &slot = tables_[name];
    if (!slot) {
        // Two tables get a shorter alias, for example importalas_cimzett is opened as cimzett; the
        // others keep their own name.
        const QString alias = name == u"importalas_cimzett"      ? QStringLiteral("cimzett")
                              : name == u"importalas_fuvarlevel" ? QStringLiteral("fuvarlevel")
                                                                  : name;
        slot = std::make_unique<work_table>(local_, name, alias);
    }
    return *slot;
}

// Null before the first read, after close() and while a text file is being read; the window then
// empties its grid.
core::Cursor *importalas_rules::grid_rows() const
{
    return shown_ ? shown_->cursor() : nullptr;
}

void importalas_rules::show_status(const QString &text) const
{
    if (status)
        status(text);
}

// Reports a percentage only when it differs from the last one, since each report repaints the
// status bar. A thousand rows therefore cause about a hundred repaints, not a thousand.
void importalas_rules::show_progress(size_t done, size_t all)
{
    const int p = percent_of(static_cast<qint64>(done), static_cast<qint64>(all));
    // A new run begins at row 0 or 1. Forgetting the last figure lets it show its first percentage
    // even if the previous run ended on the same one.
    if (done <= 1)
        shown_percent_ = -1;
    if (p == shown_percent_)
        return;
    shown_percent_ = p;
    show_status(QString::number(p) + u'%');
}

void importalas_rules::changed() const
{
    if (rows_changed)
        rows_changed();
}

// The old choice is dropped before the chooser opens. If it is cancelled, or no chooser is set,
// customerid_ stays 0, which later checks take as no customer.
void importalas_rules::choose_customer()
{
    customerid_ = 0;
    const int chosen_id = customer_chooser ? customer_chooser() : -1;
    if (chosen_id > 0)
        take_customer(chosen_id);
}

// Makes the given customer the current one if the database knows it. customerid_ is cleared first
// and set only after the row is found, so a failure never leaves the former customer in force. An
// unknown id returns false without a message, a database error with one. customer_name_ is valid
// only while customerid_ is above 0.
bool importalas_rules::take_customer(int customer_id)
{
    customerid_ = 0;
    try {
        const db::result_set r =
            ca_.connection().query(QStringLiteral("SELECT name FROM customer WHERE customer_id = ?"), {Value(customer_id)});
        if (r.rows.empty())
            return false;
        customerid_ = customer_id;
        customer_name_ = r.scalar().to_text().trimmed();
        return true;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, e.message());
        return false;
    }
}

// An empty optional means that the query failed and the user has been told. A missing settings row
// is no error: the defaults are returned and read() reports the setting it lacks.
std::optional<importalas_rules::partner_settings> importalas_rules::load_partner_settings()
{
    try {
        // A null zub counts as 0. If several rows match, the one with the lowest id is used.
        const db::result_set r = ca_.connection().query(
            QStringLiteral("SELECT tarvo_customer_id, zenobi_prefix FROM global_settings WHERE COALESCE(zub, 0) = ? ORDER BY id"),
            {Value(services::globals().zub ? 1 : 0)});
        partner_settings s;
        if (!r.rows.empty()) {
            s.tarvo_customer = r.rows.front()[0];
            s.zenobi_prefix = r.rows.front()[1].to_text().trimmed();
        }
        return s;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, e.message());
        return std::nullopt;
    }
}

// Records the read and returns the id of the new row. A layout must be chosen, as current() isn't
// tested here. fajl starts empty, and read_text later stores the file's text in it under this id.
std::optional<qint64> importalas_rules::add_audit_row()
{
    const layout_info *l = current();
    const Value sema(core::left_characters(QString::fromUtf8(l->caption), 20));
    const db::exec_result r = local_.execute(
        QStringLiteral("INSERT INTO importalas (fajl, alkkod, sema) VALUES (?, ?, ?)"),
        {Value(QString()), Value(services::globals().alk_kod), sema});
    return r.new_id.to_int();
}

// Puts all refused rows into one box, so the user confirms once however many there are.
void importalas_rules::report_refused(const std::vector<refused_row> &refused) const
{
    if (refused.empty())
        return;
    QStringList lines;
    lines << QStringLiteral("A következő %1 sor nem került beolvasásra, a többi igen:").arg(refused.size());
    for (const refused_row &r : refused)
        lines << r.reason;
    current_messages().box(icon::warning, hiba, lines.join(u'\n'));
}

void importalas_rules::sheet_failed(const QString &error) const
{
    current_messages().box(icon::warning, hiba, error);
}

// Checks layout, file, customer and partner settings in turn, so a missing choice is reported
// before anything is written. Returns true only when a reader has reached finish_read.
bool importalas_rules::read()
{
    const layout_info *l = current();
    if (!l) {
        warn(QStringLiteral("Válassz sémát!"));
        return false;
    }
    if (file.trimmed().isEmpty()) {
        warn(QStringLiteral("Válassz fájlt!"));
        return false;
    }
    if (customerid_ == 0 && l->needs_customer) {
        warn(QStringLiteral("Válassz ügyfelet!"));
        return false;
    }
    // The settings are loaded at every read, so a changed value counts from the next file on.
    // settings_ is replaced only after the checks have passed; read_sheet relies on it for the
    // customer and the prefix.
    if (l->which == layout::tarvo || l->which == layout::zenobi) {
        const auto s = load_partner_settings();
        if (!s)
            return false;
        if (l->which == layout::tarvo && s->tarvo_customer.to_int(0) <= 0) {
            warn(QStringLiteral("Nincs beállítva, melyik ügyfélhez kerülnek a Tarvo fuvarlevelei!\n"
                                "A Beállítások képernyő Egyéb beállítások lapján adható meg."));
            return false;
        }
        if (l->which == layout::zenobi && s->zenobi_prefix.isEmpty()) {
            warn(QStringLiteral("Nincs beállítva a Zenobi fuvarlevélszámainak előtagja!\n"
                                "A Beállítások képernyő Egyéb beállítások lapján adható meg."));
            return false;
        }
        settings_ = *s;
    }
    if (!QFileInfo(file).isFile())
        return false;

    try {
        const std::optional<qint64> audit = add_audit_row();
        show_status(QStringLiteral("Fájl importálása..."));
        // The text flag is tested first, then the one DBF layout; whatever is left is treated as a
        // sheet. Only the text reader needs the audit id.
        if (l->text_file)
            return read_text(*l, audit.value_or(0));
        if (l->which == layout::cimzett_dbf)
            return read_dbf_file();
        return read_sheet(*l);
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, e.message());
    } catch (const core::value_error &e) {
        current_messages().box(icon::warning, hiba, e.message());
    }
    return false;
}

// Common end of the three readers. The table is filled, and fit_columns_ and shown_ are set,
// before changed() makes the window attach its grid, because show_rows asks for both. Refused rows
// are reported last, when the accepted ones are already on view.
bool importalas_rules::finish_read(work_table &t, const std::vector<std::vector<Value>> &rows,
                                   const std::vector<refused_row> &refused)
{
    t.replace(rows);
    // The count is padded to five places: 42 shows as three spaces and 42.
    show_status(QStringLiteral("%1 rekord beolvasva").arg(static_cast<qlonglong>(rows.size()), 5));
    fit_columns_ = chosen == layout::cimzett_xls || chosen == layout::cimzett_dbf;
    shown_ = &t;
    changed();
    import_enabled_ = true;
    report_refused(refused);
    return true;
}

// Reads the whole file into memory, splits it into rows and keeps its text in the audit row. A
// file that can't be opened returns before the grid is touched.
bool importalas_rules::read_text(const layout_info &l, qint64 audit_id)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        current_messages().box(icon::warning, hiba, QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(file, f.errorString()));
        return false;
    }
    const QByteArray bytes = f.readAll();
    work_table &t = table_of(l.which);
    const core::Schema &schema = t.schema();
    const std::vector<Value> blank = t.blank_row();

    // The grid lets go of the old rows before the work starts; finish_read attaches it to the new
    // ones.
    shown_ = nullptr;
    changed();
    show_status(QStringLiteral("Betöltés a memóriába..."));
    const text_file_rows read = read_semicolon_text(bytes, l, crlf, schema, blank, [this](int percent) {
        show_status(QStringLiteral("Feldolgozás: ") + QString::number(percent).rightJustified(3) + u'%');
    });
    local_.execute(QStringLiteral("UPDATE importalas SET fajl = ? WHERE id = ?"), {Value(read.text), Value(audit_id)});
    return finish_read(t, read.rows, read.refused);
}

// Reads a worksheet into a staging cursor, completes the partners' rows and fits the values to the
// work table's columns. The table itself is untouched until finish_read, so a failed read leaves
// its former rows in place.
bool importalas_rules::read_sheet(const layout_info &l)
{
    // Tarvo's sheet is looked up by this fixed name; for the other layouts the first sheet of the
    // workbook is taken.
    QString sheet = QStringLiteral("Sheet1");
    if (l.which != layout::tarvo) {
        const platform::worksheet_list sheets = platform::list_worksheets(file);
        if (!sheets.ok() || sheets.names.isEmpty()) {
            current_messages().box(icon::warning, hiba, QStringLiteral("Az excel fájlban nem lehet megállapítani a munkalapok számát!"));
            return false;
        }
        sheet = sheets.names.front();
    }
    work_table &t = table_of(l.which);
    const core::Schema &schema = t.schema();
    const std::vector<Value> blank = t.blank_row();
    // The last branch catches every layout not named before it, so a new sheet layout needs its
    // own case here.
    const sheet_columns columns = l.which == layout::cimzett_xls        ? cimzett_sheet_columns()
                                  : l.which == layout::fuvarlevelek_xls ? fuvarlevelek_sheet_columns()
                                  : l.which == layout::tarvo            ? tarvo_sheet_columns()
                                                                        : zenobi_sheet_columns();

    // The partners' sheets are read into wider fields where the reading
    // completes a value: Tarvo's number loses three characters and its weight
    // comes in grams; Zenobi's order number gets the prefix before it.
    std::vector<core::column> staged = schema.columns();
    for (core::column &c : staged) {
        // The number column takes three characters more than it will keep: with a width of 12, 15
        // characters are read and 12 remain after the cut below.
        if (l.which == layout::tarvo && c.name == u"fuvarlevelszam")
            c.type = core::type::V(c.type.length + 3);
        else if (l.which == layout::tarvo && c.name == u"suly")
            c.type = core::type::N(12, 3);
        else if (l.which == layout::zenobi && c.name == u"fuvarlevelszam")
            c.type = core::type::V(std::max(1, c.type.length - static_cast<int>(core::text_length(settings_.zenobi_prefix))));
    }
    core::Cursor staging(QStringLiteral("staging"), core::Schema(staged));
    const platform::sheet_read_result r = platform::read_worksheet(file, sheet, columns.headers, staging, columns.fields);
    if (!r.ok()) {
        sheet_failed(r.error);
        return false;
    }

    // Both dates are worked out once, so all completed rows of a read carry the same pair.
    const QDate today = services::globals().today();
    const QDate next_day = ca_.KovetkezoMunkanap(today);
    // The name must exist in this schema: a negative index for an unknown one would turn into a
    // huge subscript in the casts below.
    auto col = [&](const char *name) { return schema.index_of(QString::fromLatin1(name)); };
    std::vector<std::vector<Value>> rows;
    for (int recno : staging.visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < schema.size(); ++i)
            row.push_back(staging.value(recno, i));
        fill_blanks(row, blank);
        if (l.which == layout::tarvo) {
            // The last three characters are dropped, so "ABC123456" becomes "ABC123". A number of
            // three characters or fewer becomes empty, and its row is skipped without being listed
            // as refused.
            QString number = row[static_cast<size_t>(col("fuvarlevelszam"))].to_text().trimmed();
            number.chop(3);
            if (number.isEmpty())
                continue;
            // Weights arrive in grams and are stored in whole kilograms: 3000 becomes 3.
            const core::Decimal grams = staging.value(recno, col("suly")).to_decimal();
            row[static_cast<size_t>(col("fuvarlevelszam"))] = Value(number);
            row[static_cast<size_t>(col("suly"))] = Value(grams.divided(core::Decimal::from_int(1000), 0).to_int64());
            row[static_cast<size_t>(col("feladas"))] = Value(today);
            row[static_cast<size_t>(col("kezbesites"))] = Value(next_day);
            row[static_cast<size_t>(col("ugyfelkod"))] = Value(settings_.tarvo_customer.to_int());
            row[static_cast<size_t>(col("szolgaltatas"))] = Value(3);
            row[static_cast<size_t>(col("csomagtipus"))] = Value(1);
        } else if (l.which == layout::zenobi) {
            // With the prefix "AB", order "1001" is stored as "AB1001".
            const QString order = row[static_cast<size_t>(col("fuvarlevelszam"))].to_text().trimmed();
            row[static_cast<size_t>(col("fuvarlevelszam"))] = Value(settings_.zenobi_prefix + order);
            row[static_cast<size_t>(col("feladas"))] = Value(today);
            row[static_cast<size_t>(col("kezbesites"))] = Value(next_day);
            // The row takes the customer chosen at the time of reading.
            row[static_cast<size_t>(col("ugyfelkod"))] = Value(customerid_);
            row[static_cast<size_t>(col("szolgaltatas"))] = Value(3);
            row[static_cast<size_t>(col("csomagtipus"))] = Value(1);
            // The weight comes from suly2 and goes rounded into suly, so 2.3 becomes 2; an empty
            // cell counts as 0.
            const Value kg = staging.value(recno, col("suly2"));
            row[static_cast<size_t>(col("suly"))] = Value(kg.is_null() ? 0 : kg.to_decimal().rounded(0).to_int64());
            row[static_cast<size_t>(col("telefon"))] = Value(QString());
            row[static_cast<size_t>(col("mobil"))] = Value(QString());
        }
        // The staged types differ from the table's and some values were just replaced, so each one
        // is fitted to its real column. A value_error here isn't caught per row: it goes up to
        // read() and ends the whole read before the table is changed.
        for (int i = 0; i < schema.size(); ++i)
            row[static_cast<size_t>(i)] = core::conform(row[static_cast<size_t>(i)], schema.at(i).type, schema.at(i).name);
        rows.push_back(std::move(row));
    }
    std::vector<refused_row> refused;
    for (const platform::refused_sheet_row &x : r.refused)
        refused.push_back({x.row, x.message});
    return finish_read(t, rows, refused);
}

// Fills address rows from a DBF file by field name. Unlike in read_sheet, a value that doesn't fit
// costs only its own record, which is listed as refused.
bool importalas_rules::read_dbf_file()
{
    const platform::dbf_table dbf = platform::read_dbf(file);
    if (!dbf.ok()) {
        current_messages().box(icon::warning, hiba, dbf.error);
        return false;
    }
    work_table &t = table_of(layout::cimzett_dbf);
    const core::Schema &schema = t.schema();
    const std::vector<Value> blank = t.blank_row();
    // The table file's fields and the address fields they fill.
    static const std::pair<const char *, const char *> fields[] = {{"vevokod", "code"}, {"neve", "contact"}, {"ceg", "name"},
                                                                   {"varos", "city"},   {"utca", "street"},  {"irsz", "postal_code"},
                                                                   {"tel", "phone"}};
    // Pairs of source and target positions. A missing field enters as a negative source, but the
    // check below returns before the pairs are used, and it names all missing fields in one
    // message.
    std::vector<std::pair<int, int>> map;
    QStringList missing;
    for (const auto &[from, to] : fields) {
        const int source = dbf.schema.index_of(QString::fromLatin1(from));
        if (source < 0)
            missing << QString::fromLatin1(from).toUpper();
        map.emplace_back(source, schema.index_of(QString::fromLatin1(to)));
    }
    if (!missing.isEmpty()) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("A táblafájlban nincs ilyen mező: %1.").arg(missing.join(QStringLiteral(", "))));
        return false;
    }
    std::vector<std::vector<Value>> rows;
    std::vector<refused_row> refused;
    const int ceg = dbf.schema.index_of(QStringLiteral("ceg"));
    for (size_t n = 0; n < dbf.rows.size(); ++n) {
        const auto &record = dbf.rows[n];
        show_status(right_trimmed(record[static_cast<size_t>(ceg)].to_text()));
        // Starting from the blank row gives the columns that the file doesn't fill their empty
        // values.
        std::vector<Value> row = blank;
        try {
            for (const auto &[source, target] : map)
                row[static_cast<size_t>(target)] = core::conform(Value(right_trimmed(record[static_cast<size_t>(source)].to_text())),
                                                                 schema.at(target).type, schema.at(target).name);
        } catch (const core::value_error &e) {
            // Records are numbered from 1 for the user, so index 0 is reported as record 1. The
            // half-filled row is dropped.
            const int number = static_cast<int>(n) + 1;
            refused.push_back({number, QStringLiteral("A(z) %1. rekord: ").arg(number) + e.message()});
            continue;
        }
        rows.push_back(std::move(row));
    }
    return finish_read(t, rows, refused);
}

// The first import is allowed once per read: the flag is cleared before the run, and finish_read
// sets it again.
void importalas_rules::import_first()
{
    import_enabled_ = false;
    run_import(true);
}

void importalas_rules::import_remaining()
{
    run_import(false);
}

// Checks the choices, runs the import of the current layout and then closes the open chunk, also
// after an error. With first false the same routine goes over the rows that remain.
void importalas_rules::run_import(bool first)
{
    const layout_info *l = current();
    if (!l) {
        warn(QStringLiteral("Válassz sémát!"));
        return;
    }
    // The rows of these layouts are booked under the chosen customer at import time.
    const bool needs_customer = l->which == layout::varnik || l->which == layout::holtan || l->which == layout::cimzett_xls ||
                                l->which == layout::cimzett_dbf;
    if (needs_customer && customerid_ == 0) {
        warn(QStringLiteral("Válassz ügyfelet!"));
        return;
    }
    // The counters belong to one run, so a second pass doesn't carry on from the first.
    imported_ = 0;
    chunks_done_ = 0;
    try {
        switch (l->which) {
        case layout::varnik: import_varnik(first); break;
        case layout::rumpa: import_rumpa(first); break;
        case layout::holtan: import_holtan(first); break;
        case layout::cimzett_xls:
        case layout::cimzett_dbf: import_cimzett(first); break;
        // The waybill layouts share one routine, so a layout without a case of its own is imported
        // as fuvarlevel.
        default: import_fuvarlevel(first); break;
        }
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, e.message());
    } catch (const core::value_error &e) {
        current_messages().box(icon::warning, hiba, e.message());
    }
    // What stopped the run lay outside the lines' own units: the lines saved
    // before it keep their chunk.
    try {
        end_chunk();
    } catch (const db::error &e) {
        // The rollback comes before the box, so no failed chunk stays open while the message waits
        // for the user.
        rollback_chunk();
        current_messages().box(icon::warning, hiba, e.message());
    }
}

} // namespace imports
