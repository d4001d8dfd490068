/*
 * Reads dBase and FoxPro tables into typed rows and writes cursor rows out as dBase III, using
 * shapelib for the table file and its own reader for memo files. read_dbf checks the header, turns
 * each visible field into a schema column, then passes the raw bytes of every live record through
 * field_value. write_dbf goes the other way into a temporary file that takes the target's place at
 * the end. Both give shapelib hooks from hooks_for, whose path, error text and write errno live in
 * thread-local variables, so a thread should finish with one table before it opens the next.
 */
#include "platform/dbf.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <shapefil.h>
#include <string>

namespace platform {
namespace {

// shapelib derives the names of the files it opens from the name it is given
// (it puts ".dbf" in place of any extension and looks for a ".cpg" beside it),
// so its hooks are pointed at exactly the file meant, and nothing else is
// opened or removed.
thread_local std::string hooked_path;
// Holds the latest message only; hooks_for empties it before a table is opened or created.
thread_local std::string hooked_error;
// shapelib does not look at what its writes answer; a full disk is caught here.
thread_local int hooked_write_errno = 0;

SAFile hooked_open(const char *filename, const char *access)
{
    // shapelib may ask for a ".cpg" or another companion too. Such names get nullptr, as if the
    // file did not exist, while a ".dbf" name in either case opens hooked_path, whatever its own
    // extension is.
    const std::string name(filename);
    if (name.size() < 4 || (name.compare(name.size() - 4, 4, ".dbf") != 0 && name.compare(name.size() - 4, 4, ".DBF") != 0))
        return nullptr;
    return reinterpret_cast<SAFile>(std::fopen(hooked_path.c_str(), access));
}

// Answers success without deleting anything, so shapelib's clean-up of a companion file cannot
// touch a neighbour of the table.
int hooked_remove(const char *)
{
    return 0;
}

void note_write_failure()
{
    // The first failure is kept, since later ones tend to be its consequences. EIO stands in when
    // errno was left at zero, because zero here means that nothing failed.
    if (hooked_write_errno == 0)
        hooked_write_errno = errno != 0 ? errno : EIO;
}

SAOffset hooked_write(void *p, SAOffset size, SAOffset count, SAFile file)
{
    const size_t n = std::fwrite(p, static_cast<size_t>(size), static_cast<size_t>(count), reinterpret_cast<FILE *>(file));
    // A short count is a failure even when part of the data was written: 3 items stored out of 5
    // notes the errno and hands 3 back to shapelib.
    if (n != static_cast<size_t>(count))
        note_write_failure();
    return static_cast<SAOffset>(n);
}

int hooked_flush(SAFile file)
{
    const int r = std::fflush(reinterpret_cast<FILE *>(file));
    if (r != 0)
        note_write_failure();
    return r;
}

int hooked_close(SAFile file)
{
    // fclose writes out what stdio still buffers, so a full disk may show itself only here. That
    // is why write_dbf closes the handle before it looks at hooked_write_errno.
    const int r = std::fclose(reinterpret_cast<FILE *>(file));
    if (r != 0)
        note_write_failure();
    return r;
}

void hooked_error_sink(const char *message)
{
    hooked_error = message;
}

// Call this right before opening or creating a table: it aims the hooks at the path and wipes the
// error and errno left by the previous table on this thread.
SAHooks hooks_for(const QString &path)
{
    hooked_path = QFile::encodeName(path).toStdString();
    hooked_error.clear();
    hooked_write_errno = 0;
    SAHooks hooks;
    // The defaults come first, as they fill in reading, seeking and the rest; the assignments
    // below then replace the ones that need our handling.
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = hooked_open;
    hooks.FWrite = hooked_write;
    hooks.FFlush = hooked_flush;
    hooks.FClose = hooked_close;
    hooks.Remove = hooked_remove;
    hooks.Error = hooked_error_sink;
    return hooks;
}

struct dbf_closer {
    void operator()(DBFHandle h) const { DBFClose(h); }
};
using dbf_handle = std::unique_ptr<std::remove_pointer_t<DBFHandle>, dbf_closer>;

// An unlisted mark gives nullopt, which read_dbf turns into an error instead of guessing at the
// accented letters. A mark of 0 is dealt with by read_dbf before it gets here.
std::optional<code_page> code_page_of_mark(unsigned char mark)
{
    // The dBase and FoxPro marks of code page 852 differ by country.
    switch (mark) {
    case 0x1F:  // Czech
    case 0x22:  // Hungarian
    case 0x23:  // Polish
    case 0x40:  // Serbian
    case 0x64:  // Eastern European
    case 0x87:  // Slovenian
        return code_page::ibm852;
    case 0xC8: return code_page::windows1250;
    default: return std::nullopt;
    }
}

core::field_type schema_type(const dbf_field &f)
{
    switch (f.type) {
    case 'C': return core::type::C(std::max(1, f.width));
    case 'N':
    case 'F': {
        // The width of a numeric field includes the decimal point, so one character is taken off
        // when there are decimals: width 10 with 2 decimals becomes N(9,2). Width 20 without
        // decimals is held to 18 digits.
        const int precision = std::clamp(f.width - (f.decimals > 0 ? 1 : 0), 1, 18);
        return core::type::N(precision, std::min(f.decimals, precision));
    }
    // A double's decimals byte only says how FoxPro shows it; six keep what such fields hold.
    case 'B': return core::type::N(18, std::clamp(f.decimals, 6, 18));
    // Fixed at four decimals to match raw_field_value, which reads the stored integer as
    // ten-thousandths.
    case 'Y': return core::type::N(18, 4);
    case 'I': return core::type::I;
    case 'L': return core::type::L;
    case 'D': return core::type::D;
    case 'T': return core::type::T;
    // Covers 'M' and also letters this reader does not know; for the latter raw_field_value
    // returns an empty Value without an error.
    default: return core::type::M;
    }
}

// The memo file beside a table, as dBase (.dbt) or FoxPro (.fpt) writes it.
class memo_file {
public:
    // Looks for the .fpt first, then the .dbt, and settles on the first one found: if that cannot
    // be opened, the other is not tried. The name filter ignores case, so TABLE.FPT is found
    // beside table.dbf.
    bool open(const QString &table_path, unsigned char version)
    {
        const QFileInfo info(table_path);
        const QDir dir = info.dir();
        for (const QString &suffix : {QStringLiteral("fpt"), QStringLiteral("dbt")}) {
            const QStringList found = dir.entryList({info.completeBaseName() + u'.' + suffix}, QDir::Files);
            if (found.isEmpty())
                continue;
            file_.setFileName(dir.filePath(found.first()));
            if (!file_.open(QIODevice::ReadOnly))
                return false;
            foxpro_ = suffix == u"fpt";
            const QByteArray head = file_.read(512);
            // The furthest header field used is the two bytes at offset 20, hence 22. The file
            // stays open on this return with size_ at 0, so a later read of a nonzero block
            // reports damage and not a missing file.
            if (head.size() < 22)
                return false;
            // Three layouts: FoxPro keeps the block size big-endian at offset 6, dBase III
            // (version 0x83) has fixed blocks of 512 bytes, and other .dbt files keep it
            // little-endian at offset 20.
            if (foxpro_)
                block_size_ = qFromBigEndian<quint16>(head.constData() + 6);
            else if (version == 0x83)
                block_size_ = 512;
            else
                block_size_ = qFromLittleEndian<quint16>(head.constData() + 20);
            // With a size of zero every block would start at the beginning of the file, so the
            // usual 512 is taken.
            if (block_size_ == 0)
                block_size_ = 512;
            size_ = file_.size();
            return true;
        }
        return false;
    }
    bool is_open() const { return file_.isOpen(); }

    // Returns the raw bytes of the memo starting at the given block, still undecoded. nullopt
    // means damage, while an empty array is a valid empty memo, so callers must keep the two
    // apart.
    std::optional<QByteArray> read(quint32 block)
    {
        if (block == 0)
            return QByteArray();
        // Block 3 with 512-byte blocks starts at 1536. The cast to 64 bits comes before the
        // multiplication, so a large block number cannot wrap round to a plausible position.
        const qint64 start_at = static_cast<qint64>(block) * block_size_;
        if (start_at >= size_ || !file_.seek(start_at))
            return std::nullopt;
        // A length is believed only as far as the file reaches.
        const auto fits = [&](quint64 length) { return length <= static_cast<quint64>(size_ - file_.pos()); };
        if (foxpro_) {
            // The eight-byte block header is a type, which is not looked at, and a big-endian
            // length that does not include the header. The read moves the position past it, so
            // fits measures what is left for the text itself.
            const QByteArray head = file_.read(8);
            if (head.size() < 8)
                return std::nullopt;
            const quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
            if (!fits(length))
                return std::nullopt;
            QByteArray data = file_.read(length);
            if (data.size() != static_cast<qsizetype>(length))
                return std::nullopt;
            return data;
        }
        // peek leaves the position alone: if this is not a dBase IV header, the same bytes are
        // already text and the loop below has to start with them.
        const QByteArray start = file_.peek(8);
        if (start.size() >= 8 && static_cast<unsigned char>(start[0]) == 0xFF && static_cast<unsigned char>(start[1]) == 0xFF) {
            // dBase IV: the length counts the eight bytes of the block header.
            const quint32 length = qFromLittleEndian<quint32>(start.constData() + 4);
            file_.read(8);
            // A stored length of 108 means 100 bytes of text. Lengths of 8 or less give an empty
            // memo, and the test also keeps the unsigned subtraction from wrapping.
            if (length > 8 && !fits(length - 8))
                return std::nullopt;
            return file_.read(length > 8 ? length - 8 : 0);
        }
        QByteArray data;
        // A dBase III memo stores no length: it runs over as many blocks as it needs up to the
        // first 0x1A byte. Without that byte, everything up to the end of the file is returned.
        for (;;) {
            const QByteArray chunk = file_.read(block_size_);
            if (chunk.isEmpty())
                return data;
            const qsizetype end = chunk.indexOf('\x1a');
            if (end >= 0)
                return data + chunk.left(end);
            data += chunk;
        }
    }

private:
    QFile file_;
    qint64 size_ = 0;
    bool foxpro_ = false;
    quint32 block_size_ = 512;
};

// Takes the record number counted from 1, so callers add one to their index. In reading it counts
// deleted records too, in writing it is the position among the visible rows.
QString record_prefix(int record, const QString &field)
{
    return QStringLiteral("A(z) %1. rekord %2 mezője: ").arg(record).arg(field);
}

core::Value raw_field_value(const dbf_field &f, const core::field_type &t, const char *raw, code_page cp, memo_file &memo,
                            QString &error);

// One field of a raw record as a value of its column's type; sets error on
// bad content, a number beyond what a column holds included.
core::Value field_value(const dbf_field &f, const core::field_type &t, const char *raw, code_page cp, memo_file &memo,
                        QString &error)
{
    // Exceptions of the decimal and value classes end here as text in error, so read_dbf has a
    // single way to learn of bad content. It goes by the error, not by the empty Value returned
    // with it.
    try {
        return raw_field_value(f, t, raw, cp, memo, error);
    } catch (const core::decimal_overflow &) {
        error = QStringLiteral("a szám nem fér el a mezőben.");
    } catch (const core::value_error &e) {
        error = e.message();
    }
    return {};
}

// Goes by the field's own type letter, not by the column type, which is used only for the scale
// and limits of numbers. Blank content gives an empty Value without an error; a binary type of the
// wrong width breaks out of the switch to the message at the end.
core::Value raw_field_value(const dbf_field &f, const core::field_type &t, const char *raw, code_page cp, memo_file &memo,
                        QString &error)
{
    const QByteArray bytes(raw, f.width);
    switch (f.type) {
    case 'C': {
        const auto d = decode(bytes, cp);
        if (!d.ok()) {
            error = d.error;
            return {};
        }
        return core::Value(d.text);
    }
    case 'N':
    case 'F': {
        const QByteArray text = bytes.trimmed();
        // Asterisks are what dBase programs store when a number did not fit its field; the value
        // is lost, so it counts as blank.
        if (text.isEmpty() || text.startsWith('*'))
            return {};
        const auto d = core::Decimal::parse(QString::fromLatin1(text));
        if (!d) {
            error = QStringLiteral("\"%1\" nem szám.").arg(QString::fromLatin1(text));
            return {};
        }
        try {
            return core::conform(core::Value(*d), t);
        } catch (const core::value_error &e) {
            error = e.message();
            return {};
        }
    }
    case 'L': {
        const char c = bytes.isEmpty() ? ' ' : bytes[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return core::Value(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return core::Value(false);
        // A blank, a '?' or any other character means that the field was not filled in, which is
        // not an error.
        return {};
    }
    case 'D': {
        const QByteArray text = bytes.trimmed();
        // Some programs write eight zeros for an empty date. They are caught here because
        // fromString would call them invalid and the whole table would be refused.
        if (text.isEmpty() || text == "00000000")
            return {};
        const QDate day = QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
        if (!day.isValid()) {
            error = QStringLiteral("\"%1\" nem dátum.").arg(QString::fromLatin1(text));
            return {};
        }
        return core::Value(day);
    }
    case 'I':
        if (f.width != 4)
            break;
        return core::Value(qFromLittleEndian<qint32>(raw));
    case 'Y':
        if (f.width != 8)
            break;
        // The eight bytes are a whole number of ten-thousandths: 12345 stands for 1.2345.
        return core::Value(core::Decimal(qFromLittleEndian<qint64>(raw), 4));
    case 'B': {
        if (f.width != 8)
            break;
        double v;
        // The bits are put in the machine's byte order as an integer and then copied into the
        // double, because raw need not be aligned for a direct read.
        const quint64 bits = qFromLittleEndian<quint64>(raw);
        std::memcpy(&v, &bits, sizeof v);
        // t.scale comes from schema_type and is at least 6 for these fields.
        return core::Value(core::Decimal::from_double(v).rounded(t.scale));
    }
    case 'T': {
        if (f.width != 8)
            break;
        // Two little-endian integers: a Julian day number and the milliseconds since midnight.
        // 2451545 and 43200000 give noon on 1 January 2000; two zeros are an empty field.
        const qint32 julian_day = qFromLittleEndian<qint32>(raw);
        const qint32 msecs = qFromLittleEndian<qint32>(raw + 4);
        if (julian_day == 0 && msecs == 0)
            return {};
        return core::Value(QDateTime(QDate::fromJulianDay(julian_day), QTime::fromMSecsSinceStartOfDay(msecs)));
    }
    case 'M': {
        quint32 block = 0;
        // Four bytes hold the block number in binary, as Visual FoxPro stores it; other widths
        // hold it as digits padded with blanks, and a fully blank one leaves block at 0.
        if (f.width == 4) {
            block = qFromLittleEndian<quint32>(raw);
        } else {
            const QByteArray text = bytes.trimmed();
            if (!text.isEmpty()) {
                bool ok = false;
                block = text.toUInt(&ok);
                if (!ok) {
                    error = QStringLiteral("hibás memóhivatkozás.");
                    return {};
                }
            }
        }
        // An empty memo becomes an empty text, not an empty Value. Answering before the is_open
        // test lets a table whose memos are all empty be read without its memo file.
        if (block == 0)
            return core::Value(QString());
        if (!memo.is_open()) {
            error = QStringLiteral("a memófájl (.fpt vagy .dbt) hiányzik vagy nem olvasható.");
            return {};
        }
        const auto data = memo.read(block);
        if (!data) {
            error = QStringLiteral("a memófájl sérült.");
            return {};
        }
        const auto d = decode(*data, cp);
        if (!d.ok()) {
            error = d.error;
            return {};
        }
        return core::Value(d.text);
    }
    default:
        return {};
    }
    // Reached only by the breaks above, where an I, Y, B or T field is not as wide as its binary
    // form and decoding it would take bytes from its neighbours.
    error = QStringLiteral("a mező szélessége (%1) nem illik a típusához (%2).").arg(f.width).arg(QChar::fromLatin1(f.type));
    return {};
}

// A number in the field's layout: rounded to its decimals, right-aligned;
// nullopt when it does not fit.
std::optional<QByteArray> number_text(const core::Decimal &d, const dbf_field &f)
{
    const QByteArray text = d.rounded(f.decimals).widened(f.decimals).to_string().toLatin1();
    // With a width of 6, "1234.50" has 7 characters and is refused, while "34.50" gets one blank
    // in front. Cutting digits would silently store another number.
    if (text.size() > f.width)
        return std::nullopt;
    return text.rightJustified(f.width, ' ');
}

} // namespace

// The first error ends the reading, and the rows gathered so far are dropped, so a caller does not
// get part of a table. The order matters: the code page and the field layout have to be known
// before a record can be decoded.
dbf_table read_dbf(const QString &path, code_page unmarked)
{
    dbf_table table;
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) {
        table.error = QStringLiteral("A(z) %1 tábla nem nyitható meg: %2").arg(path, raw.errorString());
        return table;
    }
    // The version byte (offset 0) and the code-page mark (offset 29) are taken straight from the
    // file; the first is needed later to tell the memo layouts apart.
    const QByteArray head = raw.read(32);
    raw.close();
    if (head.size() < 32) {
        table.error = QStringLiteral("A(z) %1 nem tábla fájl.").arg(path);
        return table;
    }
    const auto version = static_cast<unsigned char>(head[0]);
    const auto mark = static_cast<unsigned char>(head[29]);

    SAHooks hooks = hooks_for(path);
    dbf_handle h(DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks));
    if (!h) {
        table.error = QStringLiteral("A(z) %1 nem tábla fájl vagy sérült.").arg(path);
        if (!hooked_error.empty())
            table.error += u' ' + QString::fromLocal8Bit(hooked_error.c_str());
        return table;
    }

    // A missing mark falls back on the caller's choice, but a mark that names another code page,
    // 0x03 for instance, is refused.
    if (mark == 0) {
        table.texts_code_page = unmarked;
    } else {
        table.texts_code_page = code_page_of_mark(mark);
        if (!table.texts_code_page) {
            table.error = QStringLiteral("A(z) %1 tábla kódlapja (jelölése 0x%2) nem ismert; csak a 852-es és az 1250-es olvasható.")
                              .arg(path)
                              .arg(mark, 2, 16, QChar(u'0'));
            return table;
        }
    }
    const code_page cp = *table.texts_code_page;

    std::vector<core::column> columns;
    std::vector<int> offsets;
    std::vector<bool> taken;
    // Fields of width 10 and 8 start at offsets 1 and 11 and need a record of 19 bytes.
    int offset = 1;  // the deletion flag comes first
    const int record_length = h->nRecordLength;
    bool has_memo = false;
    for (int i = 0; i < DBFGetFieldCount(h.get()); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(h.get(), i, name, &width, &decimals);
        dbf_field f{QString::fromLatin1(name), DBFGetNativeFieldType(h.get(), i), width, decimals};
        if (f.type == 'C')
            f.decimals = 0;  // shapelib folds the high byte of a long width into it
        // This check is what keeps the later reads at record + offset inside the record, so it has
        // to stand before the offset is stored.
        if (width < 1 || offset + width > record_length) {
            table.error = QStringLiteral("A(z) %1 tábla sérült: a(z) %2 mező nem fér el a rekordban.").arg(path, f.name);
            return table;
        }
        offsets.push_back(offset);
        offset += width;
        // Visual FoxPro's hidden _NullFlags column is bookkeeping, not data.
        const bool hidden = f.type == '0';
        // offsets and taken have an entry for each field of the file, hidden ones included, while
        // fields and the schema hold the visible ones only. A hidden field still occupies its
        // bytes, so the offset has already moved past it.
        taken.push_back(!hidden);
        if (hidden)
            continue;
        has_memo = has_memo || f.type == 'M';
        // Columns are looked up by name, so two names differing only in case would be ambiguous.
        for (const auto &c : columns) {
            if (c.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                table.error = QStringLiteral("A(z) %1 tábla sérült: a(z) %2 mezőnév kétszer szerepel benne.").arg(path, f.name);
                return table;
            }
        }
        columns.push_back({f.name, schema_type(f)});
        table.fields.push_back(f);
    }
    try {
        table.schema = core::Schema(columns);
    } catch (const std::exception &) {
        table.error = QStringLiteral("A(z) %1 tábla sérült: a mezők leírása hibás.").arg(path);
        table.fields.clear();
        return table;
    }

    memo_file memo;
    // The result is not needed here: a missing memo file becomes an error only when a record
    // really points to a memo.
    if (has_memo)
        memo.open(path, version);

    const int records = DBFGetRecordCount(h.get());
    for (int r = 0; r < records; ++r) {
        // The pointer leads into shapelib's own record buffer, which the next read overwrites, so
        // the values are built before the loop moves on.
        const char *record = DBFReadTuple(h.get(), r);
        if (!record) {
            table.error = QStringLiteral("A(z) %1 tábla sérült: a(z) %2. rekord nem olvasható.").arg(path).arg(r + 1);
            table.rows.clear();
            return table;
        }
        if (record[0] == '*')
            continue;
        std::vector<core::Value> values;
        values.reserve(table.fields.size());
        size_t field = 0;
        // Two indexes run side by side: i over all fields of the file, for offsets and taken, and
        // field over the visible ones, for fields and the schema. The second advances only when a
        // value has been stored.
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (!taken[i])
                continue;
            const dbf_field &f = table.fields[field];
            QString error;
            values.push_back(field_value(f, table.schema.at(static_cast<int>(field)).type, record + offsets[i], cp, memo, error));
            if (!error.isEmpty()) {
                table.error = QStringLiteral("A(z) %1 tábla: ").arg(path) + record_prefix(r + 1, f.name) + error;
                table.rows.clear();
                return table;
            }
            ++field;
        }
        table.rows.push_back(std::move(values));
    }
    return table;
}

// Checks the fields against the cursor, fills a temporary file record by record, closes it, and
// only then puts it in place of the target. Every failure before the commit returns early with the
// error set.
dbf_write_result write_dbf(const QString &path, const std::vector<dbf_field> &fields, const core::Cursor &rows,
                           QDate header_date)
{
    dbf_write_result result;
    // Holds the cursor column for each entry of fields, in the same order. Resolving them first
    // means that a wrong field list is reported before any file is created.
    std::vector<int> columns;
    for (const auto &f : fields) {
        if (f.type != 'C' && f.type != 'N' && f.type != 'L' && f.type != 'D') {
            result.error = QStringLiteral("A(z) %1 mező típusa (%2) nem írható dBase III táblába.").arg(f.name).arg(QChar::fromLatin1(f.type));
            return result;
        }
        const int c = rows.schema().index_of(f.name);
        if (c < 0) {
            result.error = QStringLiteral("A(z) %1 mezőnek nincs oszlopa az adatok között.").arg(f.name);
            return result;
        }
        columns.push_back(c);
    }

    // A failed export leaves an earlier file whole.
    file_replacement temporary(path);
    if (!temporary.ok()) {
        result.error = temporary.error();
        return result;
    }
    if (!header_date.isValid())
        header_date = QDate::currentDate();

    {
        // The inner block ends the life of the handle and hooks before the commit, so the
        // temporary file is closed by the time it is moved into place.
        SAHooks hooks = hooks_for(temporary.temporary_path());
        // LDID/200 sets the header's code-page mark to 200, that is 0xC8, which code_page_of_mark
        // reads back as Windows 1250.
        dbf_handle h(DBFCreateLL(QFile::encodeName(temporary.temporary_path()).constData(), "LDID/200", &hooks));
        if (!h) {
            result.error = QStringLiteral("A(z) %1 fájl nem hozható létre.").arg(path);
            return result;
        }
        // The header stores the year as an offset from 1900, so 2024 goes in as 124.
        DBFSetLastModifiedDate(h.get(), header_date.year() - 1900, header_date.month(), header_date.day());
        for (const auto &f : fields) {
            // Dates and logicals have fixed widths in the format, so the width given by the caller
            // is ignored for them.
            const int width = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.width;
            const int decimals = f.type == 'N' ? f.decimals : 0;
            const QByteArray name = f.name.toLatin1();
            if (DBFAddNativeFieldType(h.get(), name.constData(), f.type, width, decimals) < 0) {
                result.error = QStringLiteral("A(z) %1 mező nem vehető fel a táblába.").arg(f.name);
                return result;
            }
        }

        // visible maps record numbers to cursor rows: record 0 takes its values from row
        // visible[0], which need not be row 0.
        const std::vector<int> visible = rows.visible_rows();
        for (size_t r = 0; r < visible.size(); ++r) {
            const int record = static_cast<int>(r);
            for (size_t i = 0; i < fields.size(); ++i) {
                const dbf_field &f = fields[i];
                const core::Value &v = rows.value(visible[r], columns[i]);
                QByteArray cell;
                try {
                    if (v.is_null()) {
                        // An empty cell makes shapelib fill the whole field with blanks, the form
                        // that raw_field_value reads back as empty for N, L and D.
                        cell = QByteArray();
                    } else if (f.type == 'C') {
                        QString text = v.to_text();
                        const auto e = encode(text, code_page::windows1250);
                        if (!e.ok()) {
                            result.error = record_prefix(record + 1, f.name) + e.error;
                            return result;
                        }
                        // Cut after encoding, so the width counts bytes as the file does. Code
                        // page 1250 uses one byte per character, so no letter can be split:
                        // "Budapest" in a field of 5 becomes "Budap".
                        cell = e.bytes.left(f.width);
                    } else if (f.type == 'N') {
                        const auto text = number_text(v.to_decimal(), f);
                        if (!text) {
                            result.error = record_prefix(record + 1, f.name) +
                                           QStringLiteral("a(z) %1 nem fér el %2 karakteren.").arg(v.to_text()).arg(f.width);
                            return result;
                        }
                        cell = *text;
                    } else if (f.type == 'L') {
                        cell = v.to_bool() ? "T" : "F";
                    } else {
                        cell = v.as_date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                    }
                } catch (const core::value_error &e) {
                    result.error = record_prefix(record + 1, f.name) + e.message();
                    return result;
                }
                // shapelib keeps the current record in memory and writes it when the next one
                // begins, so an errno seen here may belong to an earlier record. The message
                // therefore names the file and not the record.
                if (!DBFWriteAttributeDirectly(h.get(), record, static_cast<int>(i), cell.data())) {
                    result.error = hooked_write_errno != 0
                                       ? QStringLiteral("A(z) %1 fájl nem írható: %2.").arg(path, file_error_reason(hooked_write_errno))
                                       : QStringLiteral("A(z) %1 fájl írása nem sikerült.").arg(path);
                    return result;
                }
            }
        }
        result.records = static_cast<int>(visible.size());
        // Closing writes the last record and the final header and flushes stdio's buffer. The
        // errno and error text can be judged only after that, and a successful loop alone does not
        // prove that the data reached the file.
        h.reset();
        if (hooked_write_errno != 0) {
            result.error = QStringLiteral("A(z) %1 fájl nem írható: %2.").arg(path, file_error_reason(hooked_write_errno));
            result.records = 0;
            return result;
        }
        if (!hooked_error.empty()) {
            result.error = QStringLiteral("A(z) %1 fájl írása nem sikerült: %2").arg(path, QString::fromLocal8Bit(hooked_error.c_str()));
            return result;
        }
    }

    if (!temporary.commit()) {
        result.error = temporary.error();
        result.records = 0;
        return result;
    }
    return result;
}

} // namespace platform
