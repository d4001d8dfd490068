/*
 * Writes the visible rows of a cursor to an xlsx file with libxlsxwriter, a header row first and
 * then one row per record. Columns and size limits are checked before any file is created. The
 * workbook is built under a temporary name and takes the place of the target only after it has
 * closed without error. Cells are written strictly from top to bottom, which the library's
 * constant-memory mode requires. The first error ends the run and is returned as text in the
 * result.
 */
#include "platform/spreadsheet.h"
#include "platform/file_replacement.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <xlsxwriter.h>

namespace platform {
namespace {

// Excel's limits: 1 048 576 rows, 16 384 columns, 32 767 characters in a cell.
constexpr int max_rows = 1048576;
constexpr int max_columns = 16384;
constexpr int max_cell_text = 32767;

// Makes a name that Excel accepts for a sheet: without the characters []:*?/\, at most 31
// characters long, and with no apostrophe at either end. "a/b" becomes "a_b". With no name asked
// for, the file name without its last extension is used.
QString sheet_name_for(const QString &path, const QString &asked)
{
    QString name = asked.isEmpty() ? QFileInfo(path).completeBaseName() : asked;
    for (QChar &c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    }
    // Trimming comes after the cut, since the cut itself can leave a space at the end. The
    // apostrophes are tested last for the same reason.
    name = name.left(31).trimmed();
    if (name.startsWith(u'\''))
        name[0] = u'_';
    if (name.endsWith(u'\''))
        name[name.size() - 1] = u'_';
    return name.isEmpty() ? QStringLiteral("Munka1") : name;
}

lxw_datetime excel_datetime(const QDateTime &dt)
{
    const QTime t = dt.time();
    // lxw_datetime takes the seconds as a fraction, so 5 s and 250 ms become 5.25.
    return {dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

// Creates each cell format once and reuses it, since every call of workbook_add_format() adds
// another one to the workbook. The workbook owns the formats, so the pointers are good only until
// it is closed.
class formats {
public:
    explicit formats(lxw_workbook *wb) : wb_(wb) {}

    lxw_format *number(int scale)
    {
        auto it = numbers_.find(scale);
        if (it != numbers_.end())
            return it->second;
        lxw_format *f = workbook_add_format(wb_);
        // A scale of 2 gives "0.00"; zero or less gives "0".
        const QByteArray code = scale > 0 ? "0." + QByteArray(scale, '0') : QByteArray("0");
        format_set_num_format(f, code.constData());
        numbers_[scale] = f;
        return f;
    }
    lxw_format *date()
    {
        if (!date_) {
            date_ = workbook_add_format(wb_);
            format_set_num_format(date_, "yyyy.mm.dd");
        }
        return date_;
    }
    lxw_format *datetime()
    {
        if (!datetime_) {
            datetime_ = workbook_add_format(wb_);
            format_set_num_format(datetime_, "yyyy.mm.dd hh:mm:ss");
        }
        return datetime_;
    }

private:
    lxw_workbook *wb_;
    std::map<int, lxw_format *> numbers_;
    lxw_format *date_ = nullptr;
    lxw_format *datetime_ = nullptr;
};

// The reason as the other writers give it: the system's cause where the
// library's failure came from one (a full disk), else what the library did.
// The library's own English text goes to the log.
QString write_error(const QString &path, lxw_error e, int errnum)
{
    qWarning().noquote() << "write_xlsx:" << path << lxw_strerror(e) << (errnum != 0 ? std::strerror(errnum) : "");
    QString reason;
    if (errnum != 0)
        reason = file_error_reason(errnum);
    else if (e == LXW_ERROR_MEMORY_MALLOC_FAILED)
        reason = QStringLiteral("elfogyott a memória");
    else if (e == LXW_ERROR_CREATING_XLSX_FILE || e == LXW_ERROR_CREATING_TMPFILE)
        reason = QStringLiteral("a fájl nem hozható létre");
    else
        reason = QStringLiteral("a munkafüzet nem állítható össze (%1. hibakód)").arg(static_cast<int>(e));
    return QStringLiteral("Az Excel fájl (%1) nem írható: %2.").arg(path, reason);
}

} // namespace

spreadsheet_write_result write_xlsx(const QString &path, const core::Cursor &cursor, const QStringList &columns,
                                    const QString &sheet_name)
{
    spreadsheet_write_result result;
    const core::Schema &schema = cursor.schema();
    // Schema indexes in output order: all columns when none are named, else the order asked for, a
    // repeated name giving a repeated column.
    std::vector<int> chosen;
    if (columns.isEmpty()) {
        for (int c = 0; c < schema.size(); ++c)
            chosen.push_back(c);
    } else {
        for (const QString &name : columns) {
            const int c = schema.index_of(name);
            if (c < 0) {
                result.error = QStringLiteral("A(z) %1 oszlop nem létezik.").arg(name);
                return result;
            }
            chosen.push_back(c);
        }
    }
    const std::vector<int> rows = cursor.visible_rows();
    // The 1 is the header row, so 1 048 575 records still fit and one more does not.
    if (static_cast<qsizetype>(rows.size()) + 1 > max_rows || static_cast<int>(chosen.size()) > max_columns) {
        result.error = QStringLiteral("Az adatok nem férnek el egy Excel munkalapon (legfeljebb %1 sor és %2 oszlop).")
                           .arg(max_rows - 1)
                           .arg(max_columns);
        return result;
    }

    // Declared before the workbook guard, so on an early return the workbook is closed before the
    // replacement object is destroyed.
    file_replacement target(path);
    if (!target.ok()) {
        result.error = target.error();
        return result;
    }
    const QByteArray temporary = QFile::encodeName(target.temporary_path());
    // Rows are written in order, so the worksheet need not stay in memory.
    lxw_workbook_options options = {};
    // The library then keeps just the current row and writes out earlier ones, so a cell in a row
    // already passed can no longer be set.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(temporary.constData(), &options);
    if (!wb) {
        result.error = QStringLiteral("Az Excel fájl (%1) nem hozható létre.").arg(path);
        return result;
    }
    // workbook_close frees the workbook whatever it answers.
    struct closer {
        lxw_workbook *wb;
        ~closer()
        {
            if (wb)
                workbook_close(wb);
        }
    } guard{wb};

    const QByteArray name = sheet_name_for(path, sheet_name).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, name.constData());
    if (!ws) {
        result.error = QStringLiteral("Az Excel munkalap (%1) nem hozható létre.").arg(QString::fromUtf8(name));
        return result;
    }
    formats fmt(wb);

    // Turns a library error into the result's message and answers whether to go on. `row` is the
    // sheet row counted from 1, as Excel shows it, and `column` is an index into `chosen`, not
    // into the schema.
    auto check = [&](lxw_error e, int row, int column) {
        if (e == LXW_NO_ERROR)
            return true;
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            result.error = QStringLiteral("A(z) %1. sor %2 mezőjének szövege hosszabb, mint amit egy Excel cella elbír (%3 karakter).")
                               .arg(row)
                               .arg(schema.at(chosen[static_cast<size_t>(column)]).name)
                               .arg(max_cell_text);
        else
            result.error = write_error(path, e, errno);
        return false;
    };

    for (size_t i = 0; i < chosen.size(); ++i) {
        const QByteArray header = schema.at(chosen[i]).name.toUtf8();
        if (!check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(i), header.constData(), nullptr), 1,
                   static_cast<int>(i)))
            return result;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        // Sheet row 0 holds the header, so record 0 goes to row 1, which messages call row 2.
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (size_t i = 0; i < chosen.size(); ++i) {
            const auto col = static_cast<lxw_col_t>(i);
            const core::Value &v = cursor.value(rows[r], chosen[i]);
            const core::field_type &t = schema.at(chosen[i]).type;
            lxw_error e = LXW_NO_ERROR;
            switch (v.type()) {
            case core::Value::kind::null:
                // Goes on to the next column and leaves the cell empty instead of writing a zero
                // or an empty text.
                continue;
            case core::Value::kind::integer:
                e = worksheet_write_number(ws, row, col, static_cast<double>(v.as_int()), nullptr);
                break;
            case core::Value::kind::decimal: {
                const core::Decimal &d = v.as_decimal();
                // An N field shows the decimals of its declaration, so 1.5 at scale 2 appears as
                // 1.50 and the column lines up. Other fields use the scale of the value itself.
                // Only the display is affected; the cell holds the number unrounded by the format.
                const int scale = t.kind == core::field_kind::N ? t.scale : d.scale();
                e = worksheet_write_number(ws, row, col, d.to_double(), fmt.number(scale));
                break;
            }
            case core::Value::kind::boolean:
                e = worksheet_write_boolean(ws, row, col, v.as_bool() ? 1 : 0, nullptr);
                break;
            case core::Value::kind::date: {
                lxw_datetime dt = excel_datetime(QDateTime(v.as_date(), QTime(0, 0)));
                e = worksheet_write_datetime(ws, row, col, &dt, fmt.date());
                break;
            }
            case core::Value::kind::datetime: {
                lxw_datetime dt = excel_datetime(v.as_datetime());
                e = worksheet_write_datetime(ws, row, col, &dt, fmt.datetime());
                break;
            }
            case core::Value::kind::text: {
                QString text = v.as_text();
                // C fields lose their trailing spaces: "AB   " is written as "AB", and a field of
                // spaces only leaves the cell empty. Other text types keep theirs.
                if (t.kind == core::field_kind::C) {
                    qsizetype end = text.size();
                    while (end > 0 && text[end - 1] == u' ')
                        --end;
                    text.truncate(end);
                }
                if (text.isEmpty())
                    continue;
                // Checked after the trimming, so padding does not count towards the limit. The
                // length is in UTF-16 units, where a character outside the basic plane counts as
                // two.
                if (text.size() > max_cell_text) {
                    e = LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
                    // Leaves the switch, so that check() below reports the field and row.
                    break;
                }
                const QByteArray utf8 = text.toUtf8();
                e = worksheet_write_string(ws, row, col, utf8.constData(), nullptr);
                break;
            }
            }
            if (!check(e, static_cast<int>(row) + 1, static_cast<int>(i)))
                return result;
        }
    }

    // Disarms the guard, as a second close would use a freed workbook. The close is made by hand
    // here because its answer decides whether the file is good.
    guard.wb = nullptr;
    // Cleared so that a cause reported below stems from the close and not from an earlier call.
    errno = 0;
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR) {
        result.error = write_error(path, closed, errno);
        return result;
    }
    // Must come after the close, since the library assembles the xlsx file only then.
    if (!target.commit()) {
        result.error = target.error();
        return result;
    }
    // Set on success only, and without the header row.
    result.rows = static_cast<int>(rows.size());
    return result;
}

} // namespace platform
