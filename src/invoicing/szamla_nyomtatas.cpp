/*
 * Prints an invoice from two open cursors, either into a PDF or through the printer. The call sets
 * the title in the program's globals, rewinds the cursors, resolves the layout file and checks the
 * logo; then one shared build step makes the document for both routes. The PDF route ends there.
 * The printer route prints, raises the stored count in a transaction of its own, and prints the
 * same document again if the count has just become 2. The path helpers at the top serve the choice
 * of the layout, which compares folders in a normalised form.
 */
#include "invoicing/szamla_nyomtatas.h"

#include "platform/messages.h"
#include "platform/report/engine.h"
#include "platform/report/pdf.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/report/report_output.h"
#include "ui/unhandled_error.h"

#include <QDir>
#include <QFileInfo>
#include <source_location>

namespace invoicing {

using core::Value;
namespace report = platform::report;

namespace {

const QString hiba = QStringLiteral("HIBA");

// Stored names may come from Windows workstations: both separators count.
qsizetype last_separator(const QString &s)
{
    // Gives -1 when neither separator occurs; name_part counts on that, as -1 + 1 = 0 then takes
    // the whole string.
    return std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\'));
}

QString folder_part(const QString &s)
{
    const qsizetype i = last_separator(s);
    return i < 0 ? QString() : s.left(i);
}

QString name_part(const QString &s)
{
    return s.mid(last_separator(s) + 1);
}

// "reports", "reports/" and "./reports" are one folder.
QString same_folder_form(QString folder)
{
    // Backslashes go first, because outside Windows QDir takes them for ordinary characters. An
    // empty folder stands for the working directory.
    folder.replace(u'\\', u'/');
    return QDir::cleanPath(QDir(folder.isEmpty() ? QStringLiteral(".") : folder).absolutePath());
}

// The .json layout file that a stored name stands for; empty for a name that is
// no plain file name.
QString json_file(const QString &name)
{
    QString base = name_part(name);
    // Cuts the last extension only, and leaves a leading dot alone: "szamla01.frx" becomes
    // "szamla01", while ".frx" stays as it is.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0)
        base.truncate(dot);
    // Tested after the cut, since ".." has by then been shortened to ".".
    if (base.isEmpty() || base == u"." || base == u"..")
        return {};
    QString folder = folder_part(name);
    folder.replace(u'\\', u'/');
    return (folder.isEmpty() && last_separator(name) < 0 ? QString() : folder + u'/') + base + QStringLiteral(".json");
}

QString joined(const QString &folder, const QString &name)
{
    // An empty folder gets no separator, otherwise a relative name would turn into one at the
    // root.
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

// The default argument is evaluated where the function is called, so a call without arguments
// yields the caller's line. Passing it on from a wrapper would give the wrapper's line instead.
int line_here(std::source_location where = std::source_location::current())
{
    return static_cast<int>(where.line());
}

// Raises the stored count in one statement, so that two workstations printing
// one invoice count two prints; the count as it now stands (null: none kept).
Value raise_printed_copies(db::Connection &conn, const Value &invoice_id)
{
    // Reading the count back in the same transaction makes it include this call's own raise. With
    // a NULL count the UPDATE touches no row and the null comes back, which the caller takes as
    // "no copy due".
    return db::in_transaction(conn, [&] {
        conn.execute(QStringLiteral("UPDATE invoice_header SET printed_copies = printed_copies + 1 "
                                    "WHERE invoice_header_id = ? AND printed_copies IS NOT NULL"),
                     {invoice_id});
        return conn.query(QStringLiteral("SELECT printed_copies FROM invoice_header WHERE invoice_header_id = ?"),
                          {invoice_id})
            .scalar();
    });
}

void show_stored_count(core::Cursor &header, const Value &count)
{
    const int column = header.column_index(QStringLiteral("printed_copies"));
    if (header.recno() >= 0)
        header.set_loaded_value(header.recno(), column, core::conform(count, header.schema().at(column).type));
}

} // namespace

QString szamla_layout_file(const QString &report_file, const QString &reportpath)
{
    const QString stored = report_file.trimmed();
    const QString folder = reportpath.trimmed();
    const QString report_folder = same_folder_form(folder);
    QString chosen = stored;
    // A bare file name counts as lying in the working directory, so it too goes through the search
    // below unless that is the report folder.
    if (same_folder_form(folder_part(stored)) != report_folder) {
        if (const qsizetype at = stored.indexOf(QStringLiteral("szamla"), 0, Qt::CaseInsensitive); at >= 0) {
            // "C:\old\Szamla01.frx" is cut to "Szamla01.frx", lowered, and looked for as
            // szamla01.json in the report folder. Without such a file the stored name stays chosen
            // and fails the folder test at the end.
            const QString local = joined(folder, stored.mid(at, 12).toLower());
            if (const QString file = json_file(local); !file.isEmpty() && QFileInfo(file).isFile())
                chosen = local;
        }
    }
    const QString file = json_file(chosen);
    if (file.isEmpty() || same_folder_form(folder_part(file)) != report_folder)
        return {};
    return file;
}

szamla_nyomtatas_vege szamla_nyomtatas(services::catables &ca, bool ppreview, const Value &, bool ltopdf,
                                       const QString &spdf, const Value &, const Value &pszamlatipus)
{
    services::program_globals &g = services::globals();
    // The destructor runs on each way out, exceptions included, so the title does not stay behind
    // for a later print. It clears the title and does not bring back an earlier one.
    struct title_release {
        ~title_release() { services::globals().szamlatipus.clear(); }
    } release;
    g.szamlatipus = pszamlatipus.type() == Value::kind::text ? pszamlatipus.as_text() : QStringLiteral("SZÁMLA");

    core::Cursor *header = ca.session().find(QStringLiteral("cinvoice_header"));
    core::Cursor *lines = ca.session().find(QStringLiteral("cinvoice_detail"));
    // The first header row is the one printed, whatever row the caller stood on; the caller's
    // positions in both cursors are lost.
    if (header)
        header->go_top();
    if (lines)
        lines->go_top();

    // Read before the checks so that the error box can name it. A missing header gives an empty
    // text here and is refused in build().
    const QString stored = header && !header->eof() ? header->get(QStringLiteral("report_file")).to_text().trimmed() : QString();
    const QString layout = szamla_layout_file(stored, g.reportpath);
    auto failed = [&](const QString &message, int line) {
        platform::current_messages().warning(
            hiba, QStringLiteral("Hiba történt a számla nyomtatásakor!\n%1\n%2. sor\nRiport fájl: '%3'")
                      .arg(message)
                      .arg(line)
                      .arg(layout.isEmpty() ? stored : layout));
        return szamla_nyomtatas_vege::hiba;
    };

    const QString logo = g.logofajl.trimmed();
    const QFileInfo logo_file(logo);
    // Stands before the two routes part, so a PDF needs the logo file as well.
    if (logo.isEmpty() || !logo_file.isFile()) {
        platform::current_messages().warning(hiba, QStringLiteral("A szükséges logo fájl nem található: ") + g.logofajl);
        return szamla_nyomtatas_vege::hiba;
    }

    // Everything the print needs is checked before the first page goes out.
    auto build = [&] {
        if (!header || header->eof())
            throw report::report_error(QStringLiteral("Nincs betöltve a számla fejléce."));
        if (layout.isEmpty())
            throw report::report_error(
                QStringLiteral("A(z) „%1” számlaelrendezés nem a riport mappában (%2) van, nem nyitható meg.")
                    .arg(stored, g.reportpath));
        report::report_data data;
        // A pointer to the caller's cursor, so cinvoice_detail must stay open while the document
        // is built.
        data.rows = lines;
        data.alias = QStringLiteral("cinvoice_detail");
        data.others = {{QStringLiteral("cinvoice_header"), header}};
        data.vars = ui::report::program_variables();
        // The logo as checked above, wherever the layout lies.
        data.vars.set(QStringLiteral("logofajl"), logo_file.absoluteFilePath());
        return report::build_document(report::load_layout(layout), data);
    };

    if (ltopdf) {
        try {
            report::write_pdf(build(), spdf);
        } catch (...) {
            // All exceptions end here, while the printer route below catches only report errors
            // from build() and lets others through to the caller.
            ui::report_unhandled(std::current_exception(), QStringLiteral("szamla_nyomtatas"), line_here());
            return szamla_nyomtatas_vege::hiba;
        }
        platform::current_messages().timed(platform::messages::icon::information, QString(),
                                           QStringLiteral("A PDF-be exportálás befejeződött."), 5);
        return szamla_nyomtatas_vege::pdf_kesz;
    }

    report::document doc;
    try {
        doc = build();
    } catch (const report::report_error &e) {
        return failed(e.message(), line_here());
    }
    const report::print_mode mode = ppreview ? report::print_mode::preview : report::print_mode::default_printer;
    report::print_result printed = ui::report::output().print(doc, mode);
    // Tested before failed(), so a cancelled print ends without an error box and before the count
    // is touched.
    if (printed.state == report::print_result::status::cancelled)
        return szamla_nyomtatas_vege::megszakitva;
    if (printed.failed())
        return failed(printed.error, line_here());

    Value count;
    try {
        // If this fails, the paper is already out; the call reports the error and the copy is not
        // printed.
        count = raise_printed_copies(ca.connection(), header->get(QStringLiteral("invoice_header_id")));
    } catch (const db::error &e) {
        return failed(e.message(), line_here());
    }
    show_stored_count(*header, count);
    // The first print makes the count 2: the copy follows.
    if (!count.is_null() && count.to_int() == 2) {
        // The copy itself is not counted: a header at 1 goes to 2 and stays there, so the next
        // print makes it 3 and gives one piece.
        printed = ui::report::output().print(doc, mode);
        if (printed.failed())
            return failed(printed.error, line_here());
    }
    return szamla_nyomtatas_vege::nyomtatva;
}

} // namespace invoicing
