/*
 * Lists the worksheets of an Excel workbook and turns the rows of one of them into cursor records.
 * The first bytes of the file choose the path: FreeXL loads an .xls whole, while an .xlsx sheet is
 * parsed as it inflates from its zip package. Both paths end in a row_source that hands out rows
 * of format-neutral cells, so the header search, the conversion and the appending exist once.
 * Failures travel as Hungarian text in an error string, empty meaning success. A source signals
 * its end and its failure alike by giving no row, so its error has to be looked at after the last
 * row.
 */
#include "platform/spreadsheet.h"
#include "platform/xls_check.h"
#include "platform/zip_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <memory>
#include <optional>
#include <zip.h>

namespace platform {
namespace {

// A value in a form common to both formats. `k` tells which other member counts: `number` for a
// number, `text` for a text, `flag` for a boolean, `moment` for a date or a datetime; the rest
// keep their defaults.
struct cell {
    enum class kind { empty, number, text, boolean, date, datetime, error };
    kind k = kind::empty;
    double number = 0;
    bool date_styled = false;  // an .xlsx number shown as a date: a serial day number
    QString text;
    bool flag = false;
    QDateTime moment;
};

// A row whose cells sit at their 0-based column, so cells[2] is column C. The vector ends at the
// last cell stored, so a column at or past its size has to be taken as empty, and the size checked
// before indexing.
struct sheet_row {
    int number = 0;  // 1-based, as the sheet numbers it
    std::vector<cell> cells;
};

// The outcome of xls_rows. When `error` is set, `rows` may hold the part read before the failure;
// xls_source gives out none of it then.
struct sheet_data {
    std::vector<sheet_row> rows;
    bool date1904 = false;
    QString error;
};

// Builds the common "not a readable workbook" message; `why`, when given, is a whole sentence put
// after it.
QString unreadable(const QString &path, const QString &why = {})
{
    QString text = QStringLiteral("A(z) %1 fájl nem olvasható Excel munkafüzetként.").arg(path);
    if (!why.isEmpty())
        text += u' ' + why;
    return text;
}

// With `none`, kind_of has set its error text, so callers can return at once.
enum class workbook_kind { none, xls, xlsx };

// Tells the format by signature: a zip local file header means .xlsx, the eight bytes of an OLE
// compound file mean .xls. Whether a workbook really is inside shows only when the reader for that
// kind opens it.
workbook_kind kind_of(const QString &path, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("A(z) %1 fájl nem nyitható meg: %2").arg(path, f.errorString());
        return workbook_kind::none;
    }
    // A shorter file gives fewer bytes; an empty one matches neither signature and ends as
    // unreadable.
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        return workbook_kind::xlsx;
    if (head == QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8))
        return workbook_kind::xls;
    error = unreadable(path);
    return workbook_kind::none;
}

// ---- .xls through FreeXL

struct freexl_closer {
    // Lets the early returns of the callers close the FreeXL handle; unique_ptr does not call it
    // for a null handle.
    void operator()(const void *h) const { freexl_close(h); }
};
using freexl_handle = std::unique_ptr<const void, freexl_closer>;

// Returns an open handle that the caller owns, or a null one with `error` set. The order of the
// checks matters: size before the file is loaded, structure before FreeXL sees it, password once
// FreeXL has it open.
freexl_handle open_xls(const QString &path, QString &error)
{
    // FreeXL reads beyond its buffers on a crafted file; it gets only files
    // that our own check of their structure passed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("A(z) %1 fájl nem nyitható meg: %2").arg(path, file.errorString());
        return {};
    }
    // Tested before readAll so that an oversized file is never loaded into memory. The shift by 20
    // divides by 1048576 to show the limit in megabytes.
    if (file.size() > xls_size_limit) {
        error = unreadable(path, QStringLiteral("A fájl túl nagy (legfeljebb %1 MB lehet).").arg(xls_size_limit >> 20));
        return {};
    }
    // The check works on the bytes in memory; FreeXL then opens the file by its path, so our own
    // handle is closed first.
    const QString problem = xls_structure_problem(file.readAll());
    file.close();
    if (!problem.isEmpty()) {
        error = unreadable(path, QStringLiteral("A fájl szerkezete hibás: %1.").arg(problem));
        return {};
    }
    const void *h = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        // A failed open can still leave a handle behind, and no freexl_handle owns it yet, so it
        // is closed by hand.
        if (h)
            freexl_close(h);
        error = unreadable(path);
        return {};
    }
    freexl_handle handle(h);
    unsigned int info = 0;
    // FreeXL can open an encrypted workbook but not decode its cells, hence a message of its own
    // here instead of meaningless rows later. The early return closes the handle through its
    // owner.
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        error = QStringLiteral("A(z) %1 munkafüzet jelszóval védett.").arg(path);
        return {};
    }
    return handle;
}

// Gives the names in FreeXL's sheet order, so a name's position in the list is the index that
// xls_rows takes. One unreadable name fails the whole list, as leaving it out would shift the
// indexes after it.
QStringList xls_sheets(const void *h, QString &error, const QString &path)
{
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        error = unreadable(path);
        return {};
    }
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
            error = unreadable(path);
            return {};
        }
        names << QString::fromUtf8(name);
    }
    return names;
}

// Loads all rows of the sheet at the 0-based index `sheet`. It opens the file anew, with all the
// checks of open_xls, and closes it on return, so the result does not depend on FreeXL's memory.
sheet_data xls_rows(const QString &path, int sheet)
{
    sheet_data data;
    freexl_handle h = open_xls(path, data.error);
    if (!h)
        return data;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(h.get(), static_cast<unsigned short>(sheet)) != FREEXL_OK ||
        freexl_worksheet_dimensions(h.get(), &rows, &columns) != FREEXL_OK) {
        data.error = unreadable(path);
        return data;
    }
    // FreeXL counts rows from 0, the sheet from 1. Rows without values are kept too, with no
    // cells, and are left for row_empty to pass over.
    for (unsigned int r = 0; r < rows; ++r) {
        // Cells are kept only up to a row's last value: the dimensions of a
        // sheet also cover formatted empty cells, up to 65536 x 256 of them.
        sheet_row row{static_cast<int>(r) + 1, {}};
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h.get(), r, c, &v) != FREEXL_OK) {
                data.error = unreadable(path);
                return data;
            }
            if (v.type == FREEXL_CELL_NULL)
                continue;
            // Columns skipped as null are filled in with empty cells: a value in column E (c = 4)
            // after one in column A grows the row from 1 to 5 cells, of which 1 to 3 are empty.
            if (row.cells.size() <= c)
                row.cells.resize(static_cast<size_t>(c) + 1);
            cell &out = row.cells[c];
            switch (v.type) {
            case FREEXL_CELL_INT:
                out.k = cell::kind::number;
                out.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                out.k = cell::kind::number;
                out.number = v.value.double_value;
                break;
            // A time of day comes from FreeXL as text and stays text.
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                out.k = cell::kind::text;
                out.text = QString::fromUtf8(v.value.text_value);
                break;
            // FreeXL has already turned the serial number into ISO text, so from_serial plays no
            // part for these cells. The time is set to midnight just to fill `moment`; value_of
            // takes the date alone.
            case FREEXL_CELL_DATE:
                out.k = cell::kind::date;
                out.moment = QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate), QTime(0, 0));
                break;
            case FREEXL_CELL_DATETIME:
                out.k = cell::kind::datetime;
                out.moment = QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                break;
            // A cell of any other type stays empty.
            default:
                break;
            }
        }
        data.rows.push_back(std::move(row));
    }
    return data;
}

// ---- .xlsx through libzip and QXmlStreamReader

struct zip_closer {
    // The package is only read, so it is closed by discarding; zip_close would be the call that
    // writes changes back.
    void operator()(zip_t *z) const { zip_discard(z); }
};

// Excel's own limits; a reference beyond them is a damaged or crafted file.
constexpr int max_sheet_columns = 16384;
// The largest row number that xlsx_source::next accepts, counted from 1.
constexpr int max_sheet_rows = 1048576;

// One part of the package as a sequential device, inflated as it is read, so
// that a reader holds no more of it than its own buffer. The XML reader holds
// a whole run of text between two tags, and a whole tag: a run of blanks
// beyond what any cell could hold is dropped, and a longer text or tag refuses
// the part, so that no run of the part costs more than a cell.
class zip_entry_device : public QIODevice {
public:
    // `bounded_runs`: the limit on runs holds (a sheet); else the bytes come as they are.
    zip_entry_device(zip_file_t *f, bool bounded_runs) : file_(f, &zip_fclose), bounded_(bounded_runs)
    {
        // The device opens itself, so whoever gets one can read from it at once.
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Why the part was refused; empty while it reads.
    const QString &refusal() const { return refusal_; }

protected:
    // Inflates into the caller's buffer and, for a bounded part, drops blanks by moving the kept
    // bytes forward in that same buffer; `out` never passes `i`, so no unread byte is overwritten.
    // Gives 0 at the end of the part and -1 on a zip error or a refusal.
    qint64 readData(char *data, qint64 max) override
    {
        if (!refusal_.isEmpty())
            return -1;
        qint64 out = 0;
        // A chunk can consist wholly of dropped blanks. Returning 0 for it would look like the end
        // of the data, so reading goes on until a byte is kept or the part ends.
        while (out == 0) {
            const zip_int64_t got = zip_fread(file_.get(), data, static_cast<zip_uint64_t>(max));
            if (got < 0) {
                setErrorString(QString::fromUtf8(zip_file_strerror(file_.get())));
                return -1;
            }
            if (got == 0 || !bounded_)
                return got;
            // The state of the run lives in members because a text or a tag can go on from one
            // call to the next.
            for (zip_int64_t i = 0; i < got; ++i) {
                const char c = data[i];
                if (in_tag_) {
                    if (c == '>')
                        start_run(false);
                    else if (++run_ > run_limit)
                        return refuse();
                } else if (c == '<') {
                    start_run(true);
                } else {
                    ++run_;
                    // One other character makes the whole run non-blank. Of 300000 spaces the
                    // first 262144 pass and 37856 are dropped; a letter right after them still
                    // refuses the part, since the count includes the dropped ones.
                    blank_ = blank_ && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
                    if (run_ > run_limit) {
                        if (!blank_)
                            return refuse();
                        continue;
                    }
                }
                data[out++] = c;
            }
        }
        return out;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // A cell holds at most 32767 characters, each at most a few bytes of XML.
    static constexpr qint64 run_limit = 256 * 1024;

    // Called at each '<' and '>', so that a tag and the text after it are counted apart, both from
    // zero.
    void start_run(bool tag)
    {
        in_tag_ = tag;
        run_ = 0;
        blank_ = true;
    }
    // The refusal sticks: later reads fail at once, and xlsx_source::next reports this text rather
    // than the XML error that follows from the cut-off input.
    qint64 refuse()
    {
        refusal_ = QStringLiteral("A munkalap egy szövege vagy jelölése hosszabb, mint amit egy cella tarthat.");
        setErrorString(refusal_);
        return -1;
    }

    // Owns the zip file handle given to the constructor. It has to be closed while the archive is
    // still open.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file_;
    bool bounded_;
    bool in_tag_ = false;
    qint64 run_ = 0;
    bool blank_ = true;
    QString refusal_;
};

// An open zip archive and access to its parts: entry() for parts held whole, such as the workbook,
// the strings and the styles, stream() for the sheet. A device from stream() reads from this
// archive and must not outlive it.
class xlsx_package {
public:
    bool open(const QString &path)
    {
        int code = 0;
        zip_.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
        // Kept for zip_entry_size_plausible, which weighs a part's announced size against it.
        file_size_ = QFileInfo(path).size();
        return zip_ != nullptr;
    }

    // A part of the package, read no further than what its compressed bytes
    // can give; nullopt when it is missing, damaged or beyond reason.
    std::optional<QByteArray> entry(const QString &name) const
    {
        zip_stat_t st;
        std::unique_ptr<zip_entry_device> d = stream(name, false, &st);
        if (!d)
            return std::nullopt;
        // stream() has filled `st` and accepted its size before this much is allocated. Getting
        // fewer bytes than announced counts as damage, so a cut part is not passed on as if whole.
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        if (d->read(data.data(), static_cast<qint64>(st.size)) != static_cast<qint64>(st.size))
            return std::nullopt;
        return data;
    }

    // The same part to be read as it inflates (a sheet, which may be large).
    std::unique_ptr<zip_entry_device> stream(const QString &name, bool bounded_runs, zip_stat_t *st = nullptr) const
    {
        const QByteArray n = name.toUtf8();
        // Part names in a package do not depend on letter case, so a name from a relationship may
        // differ from the zip entry in that.
        zip_int64_t index = zip_name_locate(zip_.get(), n.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_stat_t own;
        zip_stat_t &stat = st ? *st : own;
        // The size counts only when its valid bit is set. A caller that passes `st` gets the same
        // record the checks used, as entry() needs for its buffer.
        if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return nullptr;
        if (!zip_entry_size_plausible(stat, file_size_))
            return nullptr;
        zip_file_t *f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
        if (!f)
            return nullptr;
        return std::make_unique<zip_entry_device>(f, bounded_runs);
    }

private:
    std::unique_ptr<zip_t, zip_closer> zip_;
    qint64 file_size_ = 0;
};

// One link from a part to another: `type` is a URI, `target` the name of a part in the zip,
// already resolved by relationships().
struct relationship {
    QString type;
    QString target;
};

// Relationship targets are relative to the folder of the part that names them.
QHash<QString, relationship> relationships(const xlsx_package &pkg, const QString &part)
{
    QHash<QString, relationship> out;
    const int slash = part.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString file = part.mid(slash + 1);
    // The links of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; an empty `part` gives
    // "_rels/.rels", those of the package itself. A missing file gives an empty table, and callers
    // then use their fallback names.
    const auto xml = pkg.entry((folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels"));
    if (!xml)
        return out;
    QXmlStreamReader r(*xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship") {
            const auto a = r.attributes();
            QString target = a.value(QLatin1String("Target")).toString();
            // A leading slash means the package root and is cut, as zip entry names have none.
            // Otherwise the folder goes in front: "worksheets/sheet1.xml" named by
            // "xl/workbook.xml" becomes "xl/worksheets/sheet1.xml", and cleanPath resolves any
            // "../".
            if (target.startsWith(u'/'))
                target = target.mid(1);
            else if (!folder.isEmpty())
                target = QDir::cleanPath(folder + u'/' + target);
            out.insert(a.value(QLatin1String("Id")).toString(), {a.value(QLatin1String("Type")).toString(), target});
        }
    }
    return out;
}

// Finds a link by the end of its type, because the URI before it differs between the transitional
// and strict forms of the format. The hash has no order, so among several links of one type the
// choice is arbitrary.
QString related(const QHash<QString, relationship> &rels, const QString &type_suffix, const QString &fallback)
{
    for (const auto &rel : rels) {
        if (rel.type.endsWith(type_suffix))
            return rel.target;
    }
    return fallback;
}

// The package's own links name the workbook part; the usual name serves when they do not.
QString workbook_part(const xlsx_package &pkg)
{
    return related(relationships(pkg, QString()), QStringLiteral("/officeDocument"), QStringLiteral("xl/workbook.xml"));
}

// The text of the current element (an <si> or an <is>): its <t> runs joined,
// phonetic guides (<rPh>) left out.
QString rich_text(QXmlStreamReader &r)
{
    QString text;
    // The name is saved because the reader moves on. The reader must stand on the start tag when
    // called and is left on the matching end tag, so the caller's loop goes on with the next
    // sibling.
    const QString end = r.name().toString();
    // Nesting depth of phonetic guides; text is taken only at 0.
    int phonetic = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"rPh")
                ++phonetic;
            else if (r.name() == u"t" && phonetic == 0)
                text += r.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (r.isEndElement()) {
            if (r.name() == u"rPh")
                --phonetic;
            else if (r.name() == end)
                break;
        }
    }
    return text;
}

// A cell refers to these texts by position, so an <si> without text still adds an empty string. A
// workbook without the part gives an empty list, which is not an error.
QStringList shared_strings(const xlsx_package &pkg, const QString &part)
{
    QStringList out;
    const auto xml = pkg.entry(part);
    if (!xml)
        return out;
    QXmlStreamReader r(*xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si")
            out << rich_text(r);
    }
    return out;
}

// Whether a number format shows a date or a time: the built-in ones by id, our
// own by their codes' date and time letters outside quotes, escapes and brackets.
bool is_date_format(int id, const QString &code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // Removes what is shown literally or only steers the layout. [Red]0.00"days" shrinks to 0.00
    // and is no date, though "Red" and "days" hold date letters; yyyy\-mm\-dd shrinks to yyyymmdd
    // and is one.
    static const QRegularExpression noise(QStringLiteral(R"("[^"]*"|\\.|\[[^\]]*\]|_.|\*.)"));
    QString bare = code;
    bare.remove(noise);
    static const QRegularExpression letters(QStringLiteral("[dmyhs]"), QRegularExpression::CaseInsensitiveOption);
    return bare.compare(u"General", Qt::CaseInsensitive) != 0 && bare.contains(letters);
}

// One flag for each cell format, in file order; the `s` attribute of a cell is an index into it.
// Without a styles part the list is empty and no number counts as a date.
std::vector<bool> date_styles(const xlsx_package &pkg, const QString &part)
{
    std::vector<bool> out;
    const auto xml = pkg.entry(part);
    if (!xml)
        return out;
    QHash<int, QString> codes;
    QXmlStreamReader r(*xml);
    // <xf> elements also occur under cellStyleXfs; counting those would shift every index.
    bool in_cell_xfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"numFmt")
                codes.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(), r.attributes().value(QLatin1String("formatCode")).toString());
            else if (r.name() == u"cellXfs")
                in_cell_xfs = true;
            else if (in_cell_xfs && r.name() == u"xf") {
                const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                // The custom codes come before cellXfs in the part, so they are known by now. A
                // built-in id has no code here, and the empty string leaves the decision to the
                // id.
                out.push_back(is_date_format(id, codes.value(id)));
            }
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            in_cell_xfs = false;
        }
    }
    return out;
}

// `part` is the resolved zip name. It is empty when the sheet's relationship is not found; the
// sheet is still listed, but xlsx_source cannot open it.
struct xlsx_sheet {
    QString name;
    QString part;
};

// What the workbook part tells. `ok` stays false when that part is missing, is not well-formed or
// names no sheet.
struct xlsx_workbook {
    std::vector<xlsx_sheet> sheets;
    QString base;  // the workbook part
    bool date1904 = false;
    bool ok = false;
};

// Collects the sheets in file order, joining each to its part through the workbook's
// relationships.
xlsx_workbook read_workbook(const xlsx_package &pkg)
{
    xlsx_workbook wb;
    wb.base = workbook_part(pkg);
    const auto xml = pkg.entry(wb.base);
    if (!xml)
        return wb;
    const auto rels = relationships(pkg, wb.base);
    QXmlStreamReader r(*xml);
    bool any = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"workbookPr") {
            // An XML boolean may be written either way; a missing attribute gives false.
            const auto v = r.attributes().value(QLatin1String("date1904"));
            wb.date1904 = v == u"1" || v == u"true";
        } else if (r.name() == u"sheet") {
            any = true;
            QString id;
            // In <sheet name="A" sheetId="1" r:id="rId3"/> the link is the `id` that has a
            // namespace prefix. Any prefix is accepted, since a file may bind another one than
            // "r".
            for (const auto &a : r.attributes()) {
                if (a.name() == u"id" && !a.prefix().isEmpty())
                    id = a.value().toString();
            }
            wb.sheets.push_back({r.attributes().value(QLatin1String("name")).toString(), rels.value(id).target});
        }
    }
    wb.ok = !r.hasError() && any;
    return wb;
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters, -2
// when it names a column beyond the sheet's last (XFD).
int column_of(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c.unicode() - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c.unicode() - u'a' + 1);
        else
            break;
        // Tested at each letter, so `col` cannot overflow on a long reference. XFD gives (24 * 26
        // + 6) * 26 + 4 = 16384 and passes as column 16383; XFE gives 16385 and is refused.
        if (++letters > 3 || col > max_sheet_columns)
            return -2;
    }
    return letters == 0 ? -1 : col - 1;
}

// The rows of a sheet one by one, read from the package as the sheet inflates:
// what is held is the shared strings, the styles and the row at hand.
class row_source {
public:
    virtual ~row_source() = default;
    // The next row; nullopt at the end, or on an error, which `error` then tells.
    virtual std::optional<sheet_row> next() = 0;
    // Can be set by the constructor already, so it is to be checked before the first next() as
    // well as after the last. Once set, next() gives no more rows.
    QString error;
    bool date1904 = false;
};

// Gives out the rows of an .xls sheet, all of them loaded by the constructor.
class xls_source : public row_source {
public:
    xls_source(const QString &path, int sheet)
    {
        // FreeXL holds the whole workbook itself, whose size is limited.
        data_ = xls_rows(path, sheet);
        error = data_.error;
    }
    std::optional<sheet_row> next() override
    {
        if (!error.isEmpty() || at_ >= data_.rows.size())
            return std::nullopt;
        // Moved out, so each row can be had once and its memory goes with the caller.
        return std::move(data_.rows[at_++]);
    }

private:
    sheet_data data_;
    size_t at_ = 0;
};

// Streams an .xlsx sheet. The constructor loads what cells refer to by index, the shared strings
// and the date styles, and sets the XML reader on the sheet; next() then parses just far enough to
// complete one row.
class xlsx_source : public row_source {
public:
    xlsx_source(const QString &path, const QString &sheet) : path_(path)
    {
        if (!pkg_.open(path)) {
            error = unreadable(path);
            return;
        }
        const xlsx_workbook wb = read_workbook(pkg_);
        if (!wb.ok) {
            error = unreadable(path);
            return;
        }
        date1904 = wb.date1904;
        QString part;
        for (const auto &s : wb.sheets) {
            if (s.name == sheet)
                part = s.part;
        }
        const auto rels = relationships(pkg_, wb.base);
        const int slash = wb.base.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : wb.base.left(slash + 1);
        // Both parts are found through the workbook's links, or else beside it, as
        // "xl/sharedStrings.xml" for "xl/workbook.xml". They may be missing: text indexes then
        // give empty texts, and numbers are never taken for dates.
        strings_ = shared_strings(pkg_, related(rels, QStringLiteral("/sharedStrings"), folder + QStringLiteral("sharedStrings.xml")));
        dates_ = date_styles(pkg_, related(rels, QStringLiteral("/styles"), folder + QStringLiteral("styles.xml")));
        if (!part.isEmpty())
            sheet_ = pkg_.stream(part, true);
        // Null both when the name led to no part and when stream() refused the part.
        if (!sheet_) {
            error = unreadable(path, QStringLiteral("A(z) %1 munkalap hiányzik belőle.").arg(sheet));
            return;
        }
        reader_.setDevice(sheet_.get());
    }

    std::optional<sheet_row> next() override
    {
        if (!error.isEmpty() || !sheet_)
            return std::nullopt;
        QXmlStreamReader &r = reader_;
        // The start tag of this row was read by the previous call, when it ended the row before;
        // only its cells are still to come.
        std::optional<sheet_row> row = std::move(pending_);
        pending_.reset();
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"row") {
                const auto n = r.attributes().value(QLatin1String("r"));
                // A row without a number follows the last one. A number that does not parse
                // becomes 0 and fails the range check below.
                last_row_ = n.isEmpty() ? last_row_ + 1 : n.toInt();
                if (last_row_ < 1 || last_row_ > max_sheet_rows) {
                    error = unreadable(path_, QStringLiteral("Hibás sorszám: %1.").arg(n.isEmpty() ? QString::number(last_row_) : n.toString()));
                    return std::nullopt;
                }
                // A row is whole when the next one begins (or the sheet ends).
                if (row) {
                    // The new row's number is put aside and the finished row returned: on meeting
                    // row 3, row 2 goes out and the next call starts with row 3.
                    pending_ = sheet_row{last_row_, {}};
                    return row;
                }
                row = sheet_row{last_row_, {}};
                continue;
            }
            if (r.name() != u"c" || !row)
                continue;
            if (!read_cell(*row))
                return std::nullopt;
        }
        if (r.hasError()) {
            // The reader's loop ends on an error as it does at the end of the sheet, so the two
            // are told apart here. A row begun before the error is dropped.
            error = unreadable(path_, sheet_->refusal().isEmpty() ? r.errorString() : sheet_->refusal());
            return std::nullopt;
        }
        // The last row, which no further row tag closed; on the call after it this is nullopt.
        return row;
    }

private:
    // Reads the cell whose start tag the reader stands on, through its end tag, and puts it into
    // the row at its column. Returns false, with `error` set, only for a reference that names no
    // valid column.
    bool read_cell(sheet_row &row)
    {
        QXmlStreamReader &r = reader_;
        const auto a = r.attributes();
        // A cell without a reference comes right after the last one stored: with 3 cells in the
        // row it goes to index 3, column D. The -2 of a column too far right fails the check
        // below.
        int col = column_of(a.value(QLatin1String("r")));
        if (col == -1)
            col = static_cast<int>(row.cells.size());
        if (col < 0 || col >= max_sheet_columns) {
            error = unreadable(path_, QStringLiteral("Hibás cellahivatkozás: %1.").arg(a.value(QLatin1String("r")).left(20)));
            return false;
        }
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        QString value;
        bool has_value = false;
        QString inline_text;
        bool has_inline = false;
        // Keeps the value and the inline text and skips other children, so a formula in <f> is
        // passed over and its stored result in <v> is what counts.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"v") {
                value = r.readElementText();
                has_value = true;
            } else if (r.isStartElement() && r.name() == u"is") {
                inline_text = rich_text(r);
                has_inline = true;
            } else if (r.isStartElement()) {
                r.skipCurrentElement();
            } else if (r.isEndElement() && r.name() == u"c") {
                break;
            }
        }
        cell out;
        if (type == u"s" && has_value) {
            const int i = value.toInt();
            out.k = cell::kind::text;
            // An index outside the table gives an empty text rather than an error.
            out.text = i >= 0 && i < strings_.size() ? strings_[i] : QString();
        } else if (type == u"inlineStr" && has_inline) {
            out.k = cell::kind::text;
            out.text = inline_text;
        } else if (type == u"str" && has_value) {
            out.k = cell::kind::text;
            out.text = value;
        } else if (type == u"b" && has_value) {
            out.k = cell::kind::boolean;
            out.flag = value.trimmed() == u"1";
        } else if (type == u"e") {
            out.k = cell::kind::error;
        } else if (type == u"d" && has_value) {
            out.k = cell::kind::datetime;
            out.moment = QDateTime::fromString(value, Qt::ISODate);
        } else if (has_value && !value.isEmpty()) {
            // Reached for plain numbers, which usually carry no type. What does not parse as a
            // number leaves the cell empty.
            bool ok = false;
            out.number = value.toDouble(&ok);
            if (ok) {
                out.k = cell::kind::number;
                // The style says only how the number is shown; the number stays a serial until
                // value_of knows the field.
                out.date_styled = style >= 0 && static_cast<size_t>(style) < dates_.size() && dates_[static_cast<size_t>(style)];
            }
        }
        // Fills a gap with empty cells and never shrinks the row, so cells given out of order land
        // in their places too.
        if (static_cast<int>(row.cells.size()) <= col)
            row.cells.resize(static_cast<size_t>(col) + 1);
        row.cells[static_cast<size_t>(col)] = std::move(out);
        return true;
    }

    QString path_;
    xlsx_package pkg_;   // before the sheet's device, which it outlives
    QStringList strings_;
    std::vector<bool> dates_;
    // Declared before the reader that holds a plain pointer to it, so the reader is destroyed
    // first.
    std::unique_ptr<zip_entry_device> sheet_;
    QXmlStreamReader reader_;
    // A row whose start tag has been read but whose cells have not.
    std::optional<sheet_row> pending_;
    int last_row_ = 0;
};

// ---- conversion

// Excel counts days from 1900-01-00 and takes 1900 for a leap year; the 1904
// system counts from 1904-01-01.
std::optional<QDateTime> from_serial(double serial, bool date1904)
{
    // Tested before the cast below, as converting a NaN or a huge double to an integer is
    // undefined.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return std::nullopt;
    qint64 days = static_cast<qint64>(std::floor(serial));
    // The whole part is the day, the fraction the time: 45292.75 is day 45292 and 0.75 * 86400000
    // = 64800000 ms, so 2024-01-01 18:00.
    qint64 ms = std::llround((serial - static_cast<double>(days)) * 86400000.0);
    // A fraction just under 1 can round up to a full day, which QTime cannot hold; it becomes
    // midnight of the next day.
    if (ms >= 86400000) {
        ++days;
        ms -= 86400000;
    }
    // The two base days step over the false leap day: 59 is 1899-12-31 plus 59, 1900-02-28, and 61
    // is 1899-12-30 plus 61, 1900-03-01. In the 1904 system serial 0 is the base day itself.
    QDate day;
    if (date1904)
        day = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        day = QDate(1899, 12, 30).addDays(days);
    else if (days == 60)
        return std::nullopt;  // 1900-02-29, which never was
    else
        day = QDate(1899, 12, 31).addDays(days);
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Gives the cell's value in the form nearest to the field's type; fitting it to the field is left
// to core::conform. Throws core::value_error, which read_worksheet turns into a refused row.
core::Value value_of(const cell &c, const core::field_type &t, bool date1904)
{
    const bool date_field = t.kind == core::field_kind::D || t.kind == core::field_kind::T;
    switch (c.k) {
    // A formula error such as #N/A becomes a null, like an empty cell.
    case cell::kind::empty:
    case cell::kind::error:
        return {};
    case cell::kind::number:
        // A number becomes a date when the field wants one, whatever its style, or when a text
        // field receives a number shown as a date. In a numeric field even a date-styled number
        // stays a number.
        if (date_field || (c.date_styled && t.is_text())) {
            const auto moment = from_serial(c.number, date1904);
            if (!moment)
                throw core::value_error(QStringLiteral("a(z) %1 nem dátum.").arg(c.number));
            // A text field gets the time only when it is not midnight, so 45292 gives a bare date
            // and 45292.75 a date with its time. A D field drops the time.
            if (t.kind == core::field_kind::T || (t.is_text() && moment->time() != QTime(0, 0)))
                return core::Value(*moment);
            return core::Value(moment->date());
        }
        try {
            return core::Value(core::Decimal::from_double(c.number));
        } catch (const core::decimal_overflow &) {
            // Rethrown as the type that read_worksheet catches, so that one number too large
            // refuses its row and not the whole import.
            throw core::value_error(QStringLiteral("a(z) %1 nem ábrázolható szám.").arg(c.number));
        }
    case cell::kind::text:
        return core::Value(c.text);
    case cell::kind::boolean:
        return core::Value(c.flag);
    case cell::kind::date:
        return core::Value(c.moment.date());
    case cell::kind::datetime:
        return core::Value(c.moment);
    }
    return {};
}

// The text by which a header cell is matched. A numeric header counts as its digits, so 2024 is
// found as "2024"; kinds other than text and number give an empty text.
QString header_text(const cell &c)
{
    switch (c.k) {
    case cell::kind::text: return c.text.trimmed();
    case cell::kind::number: return QString::number(c.number, 'g', 15);
    default: return {};
    }
}

// Whether the row has nothing in the given 0-based columns. Columns past its end and texts of
// blanks count as empty; an error cell counts as content, though value_of makes it a null.
bool row_empty(const sheet_row &row, const std::vector<int> &columns)
{
    for (int c : columns) {
        if (static_cast<size_t>(c) < row.cells.size()) {
            const cell &x = row.cells[static_cast<size_t>(c)];
            if (x.k != cell::kind::empty && !(x.k == cell::kind::text && x.text.trimmed().isEmpty()))
                return false;
        }
    }
    return true;
}

} // namespace

worksheet_list list_worksheets(const QString &path)
{
    worksheet_list list;
    switch (kind_of(path, list.error)) {
    case workbook_kind::none:
        return list;
    case workbook_kind::xls: {
        freexl_handle h = open_xls(path, list.error);
        if (h)
            list.names = xls_sheets(h.get(), list.error, path);
        break;
    }
    case workbook_kind::xlsx: {
        xlsx_package pkg;
        if (!pkg.open(path)) {
            list.error = unreadable(path);
            return list;
        }
        const xlsx_workbook wb = read_workbook(pkg);
        if (!wb.ok) {
            list.error = unreadable(path);
            return list;
        }
        for (const auto &s : wb.sheets)
            list.names << s.name;
        break;
    }
    }
    // An error-free workbook without sheets is reported as an error, and any error clears the
    // names, so a caller gets either a list that is not empty or a message.
    if (list.error.isEmpty() && list.names.isEmpty())
        list.error = QStringLiteral("A(z) %1 munkafüzetben nincs munkalap.").arg(path);
    if (!list.error.isEmpty())
        list.names.clear();
    return list;
}

// Works in stages that each return on failure: resolve the fields, open the source, find the
// header, match the columns, convert the rows. The cursor is changed only after all of them, by
// the last loop.
sheet_read_result read_worksheet(const QString &path, const QString &sheet, const QStringList &headers,
                                 core::Cursor &target, const QStringList &fields)
{
    sheet_read_result result;
    if (headers.size() != fields.size()) {
        result.error = QStringLiteral("A munkalap oszlopainak és a tábla mezőinek száma eltér.");
        return result;
    }
    const core::Schema &schema = target.schema();
    // Runs parallel to `fields`, and so to `headers`: entry i is the schema index that receives
    // the column named by headers[i].
    std::vector<int> field_columns;
    for (const QString &f : fields) {
        const int c = schema.index_of(f);
        if (c < 0) {
            result.error = QStringLiteral("A(z) %1 mező nem létezik a(z) %2 táblában.").arg(f, target.alias());
            return result;
        }
        field_columns.push_back(c);
    }

    std::unique_ptr<row_source> source;
    switch (kind_of(path, result.error)) {
    case workbook_kind::none:
        return result;
    case workbook_kind::xls: {
        freexl_handle h = open_xls(path, result.error);
        if (!h)
            return result;
        const QStringList names = xls_sheets(h.get(), result.error, path);
        if (!result.error.isEmpty())
            return result;
        const int index = static_cast<int>(names.indexOf(sheet));
        if (index < 0) {
            result.error = QStringLiteral("A(z) %1 munkafüzetben nincs %2 nevű munkalap.").arg(path, sheet);
            return result;
        }
        // Opened just to turn the name into an index. It is closed before xls_source opens the
        // file again, so that FreeXL does not hold the workbook twice.
        h.reset();
        source = std::make_unique<xls_source>(path, index);
        break;
    }
    case workbook_kind::xlsx: {
        // Checking the name first gives a missing sheet its own message; the one from xlsx_source
        // is then left for a listed sheet whose part cannot be read.
        const worksheet_list names = list_worksheets(path);
        if (!names.ok()) {
            result.error = names.error;
            return result;
        }
        if (!names.names.contains(sheet)) {
            result.error = QStringLiteral("A(z) %1 munkafüzetben nincs %2 nevű munkalap.").arg(path, sheet);
            return result;
        }
        source = std::make_unique<xlsx_source>(path, sheet);
        break;
    }
    }
    // The constructors cannot return a failure, so it is picked up here.
    if (!source->error.isEmpty()) {
        result.error = source->error;
        return result;
    }

    std::optional<sheet_row> header;
    // Ends at the first row with content, leaving the source at the row after it. It also ends on
    // an error, which is therefore tested before the empty-sheet case; otherwise a damaged sheet
    // would be called empty.
    while ((header = source->next())) {
        std::vector<int> all_columns;
        for (size_t c = 0; c < header->cells.size(); ++c)
            all_columns.push_back(static_cast<int>(c));
        if (!row_empty(*header, all_columns))
            break;
    }
    if (!source->error.isEmpty()) {
        result.error = source->error;
        return result;
    }
    if (!header) {
        result.error = QStringLiteral("A(z) %1 munkalap üres.").arg(sheet);
        return result;
    }
    std::vector<int> sheet_columns;
    QStringList missing;
    // Takes the leftmost matching column for each header and gathers all the missing ones, so that
    // one message names them together.
    for (const QString &h : headers) {
        int found = -1;
        for (size_t c = 0; c < header->cells.size() && found < 0; ++c) {
            if (header_text(header->cells[c]).compare(h.trimmed(), Qt::CaseInsensitive) == 0)
                found = static_cast<int>(c);
        }
        if (found < 0)
            missing << QStringLiteral("\"%1\"").arg(h);
        sheet_columns.push_back(found);
    }
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("A(z) %1 munkalapon nincs ilyen oszlop: %2.").arg(sheet, missing.join(QStringLiteral(", ")));
        return result;
    }

    // The rows are appended once the whole sheet has been read: a damaged
    // sheet appends nothing. What is held meanwhile is their values alone.
    std::vector<std::vector<core::Value>> accepted;
    while (std::optional<sheet_row> row = source->next()) {
        // Looks at the chosen columns alone: a row with values only elsewhere is skipped without
        // being reported.
        if (row_empty(*row, sheet_columns))
            continue;
        // One slot for each field of the table, in schema order; fields that were not chosen keep
        // a default value.
        std::vector<core::Value> values(static_cast<size_t>(schema.size()));
        QString refusal;
        // Stops at the first value that does not fit, so a refused row is reported once, with one
        // reason.
        for (size_t i = 0; i < sheet_columns.size() && refusal.isEmpty(); ++i) {
            const auto sc = static_cast<size_t>(sheet_columns[i]);
            const core::column &col = schema.at(field_columns[i]);
            try {
                // A row that ends before this column gives a default value, which goes through
                // conform like the others.
                const core::Value v = sc < row->cells.size() ? value_of(row->cells[sc], col.type, source->date1904) : core::Value();
                values[static_cast<size_t>(field_columns[i])] = core::conform(v, col.type, col.name);
            } catch (const core::value_error &e) {
                // A message that does not begin with a capital "A(z) " gets the field's name in
                // front. For a field KELT on row 7, -5 gives "A(z) 7. sor: A(z) KELT mező: a(z) -5
                // nem dátum."
                refusal = e.message();
                if (!refusal.startsWith(QStringLiteral("A(z) ")))
                    refusal = QStringLiteral("A(z) %1 mező: ").arg(col.name) + refusal;
            }
        }
        if (!refusal.isEmpty()) {
            result.refused.push_back({row->number, QStringLiteral("A(z) %1. sor: ").arg(row->number) + refusal});
            continue;
        }
        accepted.push_back(std::move(values));
    }
    // Rows accepted before the failure are dropped, and the refusals cleared, so the result
    // carries the error alone.
    if (!source->error.isEmpty()) {
        result.error = source->error;
        result.refused.clear();
        return result;
    }
    for (const auto &values : accepted)
        target.append(values);
    result.appended = static_cast<int>(accepted.size());
    return result;
}

} // namespace platform
