/*
 * Checks that an Excel 97-2003 file is well formed and returns the first problem found as
 * Hungarian text, or an empty string. The bytes pass through two layers: compound_file opens the
 * container and follows its sector chains, then check_workbook_stream splits the workbook stream
 * into records and tests sizes, references and cells. A failed check throws a refusal, which
 * xls_structure_problem catches and turns into its result. Several record rules follow from how
 * FreeXL reads such a stream, so they are stricter than the need to find the data.
 */
#include "platform/xls_check.h"

#include <optional>
#include <set>
#include <vector>

namespace platform {
namespace {

constexpr quint32 end_of_chain = 0xFFFFFFFE;
// Larger values in a sector table are markers, not sector numbers; chain() accepts end_of_chain
// among them as the end and refuses the rest.
constexpr quint32 last_regular_sector = 0xFFFFFFFA;
constexpr quint32 no_stream = 0xFFFFFFFF;
// Limits the data of one record, without its 4-byte header.
constexpr int biff_record_limit = 8224;
// Counts, not highest indexes: rows run from 0 to 65535 and columns from 0 to 255.
constexpr quint32 biff_rows = 65536;
constexpr quint32 biff_columns = 256;

// Carries the reason from any depth of the checks up to xls_structure_problem. It does not derive
// from std::exception, so a handler for that type would not catch it.
struct refusal {
    QString why;
};

[[noreturn]] void refuse(const QString &why)
{
    throw refusal{why};
}

// Byte by byte rather than qFromLittleEndian over a pointer: the optimiser cannot
// tie an empty array's shared one-byte buffer to the bounds check above each read
// and warned of a read past it.
quint32 byte_at(const QByteArray &b, qint64 at)
{
    // Checks no range itself; u16 does that before calling. The cast to quint8 prevents sign
    // extension: where char is signed, the byte 0xFE would otherwise widen to 0xFFFFFFFE.
    return static_cast<quint8>(b.at(at));
}

quint16 u16(const QByteArray &b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        refuse(QStringLiteral("a fájl csonka"));
    // The low byte comes first: the bytes 09 08 give 0x0809.
    return static_cast<quint16>(byte_at(b, at) | byte_at(b, at + 1) << 8);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        refuse(QStringLiteral("a fájl csonka"));
    return static_cast<quint32>(u16(b, at)) | static_cast<quint32>(u16(b, at + 2)) << 16;
}

struct directory_entry {
    QString name;
    quint8 type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
    // Indexes into the directory, where no_stream stands for no link. left and right lead to
    // siblings, child to the contents of a storage.
    quint32 left = no_stream, right = no_stream, child = no_stream;
    quint32 start = end_of_chain;
    quint64 size = 0;
};

// The compound file that holds the workbook (sectors, their allocation
// table, the directory and the mini stream), every reference checked.
class compound_file {
public:
    // Only a reference to the file is kept, so the array must outlive this object. The order of
    // the three reads matters: the directory is found through the sector table, and the mini
    // stream through both the table and the directory's root entry.
    explicit compound_file(const QByteArray &file) : f_(file)
    {
        // The header fills 512 bytes, so after this test the header reads below stay inside the
        // file.
        if (f_.size() < 512 || !f_.startsWith(QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8)))
            refuse(QStringLiteral("nem Excel 97-2003 munkafüzet"));
        if (u16(f_, 28) != 0xFFFE)
            refuse(QStringLiteral("hibás bájtsorrend-jelzés"));
        const quint16 major = u16(f_, 26);
        const quint16 shift = u16(f_, 30);
        // Accepts 512-byte sectors (2 to the 9th) with version 3 and 4096-byte sectors (2 to the
        // 12th) with version 4. This also bounds the shift used just below.
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            refuse(QStringLiteral("ismeretlen szektorméret"));
        // The rest of the class has 64-byte mini sectors (2 to the 6th) and the 4096-byte limit
        // for small streams written in as constants, so other values cannot be read.
        if (u16(f_, 32) != 6 || u32(f_, 56) != 4096)
            refuse(QStringLiteral("ismeretlen kisszektor-méret"));
        version_ = major;
        sector_size_ = 1u << shift;
        // The header takes up one sector, which is not counted, and a last sector that is cut
        // short counts as one. With 512-byte sectors a file of 1600 bytes has 1088 after the
        // header, which makes 3 sectors.
        sectors_ = static_cast<quint32>((f_.size() - sector_size_ + sector_size_ - 1) / sector_size_);

        read_fat();
        read_directory();
        read_mini_stream();
    }

    const std::vector<directory_entry> &directory() const { return directory_; }

    // A stream's bytes, after its whole chain has been walked.
    QByteArray stream(const directory_entry &e) const
    {
        // The size alone decides where a stream lives: one of 4095 bytes is in the mini stream,
        // one of 4096 in regular sectors.
        if (e.size < 4096)
            return mini_stream_bytes(e.start, e.size);
        return regular_bytes(e.start, e.size);
    }

    // Reads the stream and drops the bytes; what counts is that a broken chain throws.
    void check_stream(const directory_entry &e) const { (void)stream(e); }

private:
    QByteArray sector(quint32 index) const
    {
        if (index >= sectors_)
            refuse(QStringLiteral("a fájlon túli szektorra hivatkozik"));
        // Sector 0 follows the header, hence the added 1: with 512-byte sectors it starts at byte
        // 512.
        const qint64 at = static_cast<qint64>(index + 1) * sector_size_;
        QByteArray s = f_.mid(at, sector_size_);
        // The last sector may be cut short at the end of the file. Padding it with zeros lets
        // callers rely on a full sector.
        s.resize(sector_size_, '\0');
        return s;
    }

    // Follows a chain of the table from start, refusing a reference out of
    // range and a loop; at least `needed` links must be there.
    std::vector<quint32> chain(quint32 start, const std::vector<quint32> &table, quint32 range, quint64 needed) const
    {
        std::vector<quint32> out;
        quint32 at = start;
        while (at != end_of_chain) {
            // range is the number of sectors that exist and table.size() the number that have an
            // entry. The two can differ, so both limits are needed, the second for the lookup
            // below.
            if (at > last_regular_sector || at >= range || at >= table.size())
                refuse(QStringLiteral("hibás szektorlánc"));
            // A chain without repeats cannot have more links than the table has entries, so one
            // that goes on past that must be a loop.
            if (out.size() >= table.size())
                refuse(QStringLiteral("körbefutó szektorlánc"));
            out.push_back(at);
            at = table[at];
        }
        // A chain longer than needed is accepted. A stream of 5000 bytes in 512-byte sectors needs
        // at least 10 links.
        if (out.size() < needed)
            refuse(QStringLiteral("egy adatfolyam rövidebb a jelzett méreténél"));
        return out;
    }

    QByteArray regular_bytes(quint32 start, quint64 size) const
    {
        // Must come before the size is used: it keeps an absurd claimed size out of the rounding
        // below and out of reserve().
        if (size > static_cast<quint64>(f_.size()))
            refuse(QStringLiteral("egy adatfolyam nagyobb a fájlnál"));
        const auto links = chain(start, fat_, sectors_, (size + sector_size_ - 1) / sector_size_);
        QByteArray out;
        out.reserve(static_cast<qsizetype>(size));
        for (quint32 s : links) {
            // chain() has already checked the surplus links; their sectors are not copied.
            if (static_cast<quint64>(out.size()) >= size)
                break;
            out += sector(s);
        }
        out.truncate(static_cast<qsizetype>(size));
        return out;
    }

    QByteArray mini_stream_bytes(quint32 start, quint64 size) const
    {
        // The start of an empty stream is not looked at, so it may hold any value.
        if (size == 0)
            return {};
        // A remainder of less than 64 bytes is not addressable: a mini stream of 100 bytes has one
        // mini sector.
        const quint32 mini_sectors = static_cast<quint32>(mini_stream_.size() / 64);
        const auto links = chain(start, mini_fat_, mini_sectors, (size + 63) / 64);
        QByteArray out;
        for (quint32 s : links) {
            if (static_cast<quint64>(out.size()) >= size)
                break;
            out += mini_stream_.mid(static_cast<qsizetype>(s) * 64, 64);
        }
        out.truncate(static_cast<qsizetype>(size));
        return out;
    }

    void read_fat()
    {
        const quint32 fat_count = u32(f_, 44);
        // Each part of the table fills a sector of its own, so there cannot be more parts than
        // sectors. This also bounds the loops below.
        if (fat_count == 0 || fat_count > sectors_)
            refuse(QStringLiteral("hibás szektortábla-méret"));
        std::vector<quint32> fat_sectors;
        // The header lists up to 109 table sectors from byte 76 on, which ends exactly at byte 512
        // (76 + 4 * 109).
        for (quint32 i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(u32(f_, 76 + 4 * i));
        quint32 difat = u32(f_, 68);
        const quint32 difat_count = u32(f_, 72);
        // The last 4 bytes of a list sector hold the number of the next one, which leaves 127
        // entries in a 512-byte sector.
        const quint32 per_difat = sector_size_ / 4 - 1;
        for (quint32 n = 0; fat_sectors.size() < fat_count; ++n) {
            // The limit on n also ends the loop when the list sectors point back to each other.
            if (n >= difat_count || n >= sectors_)
                refuse(QStringLiteral("hiányos szektortábla-jegyzék"));
            const QByteArray s = sector(difat);
            for (quint32 i = 0; i < per_difat && fat_sectors.size() < fat_count; ++i)
                fat_sectors.push_back(u32(s, 4 * i));
            difat = u32(s, 4 * per_difat);
        }
        std::set<quint32> seen;
        for (quint32 s : fat_sectors) {
            if (!seen.insert(s).second)
                refuse(QStringLiteral("a szektortábla egy szektora kétszer szerepel"));
            const QByteArray bytes = sector(s);
            // Appending in list order makes fat_[k] the successor of sector k. With 512-byte
            // sectors each table sector adds 128 entries.
            for (quint32 i = 0; i < sector_size_ / 4; ++i)
                fat_.push_back(u32(bytes, 4 * i));
        }
    }

    void read_directory()
    {
        const auto links = chain(u32(f_, 48), fat_, sectors_, 1);
        for (quint32 s : links) {
            const QByteArray bytes = sector(s);
            // Entries are 128 bytes long, so a sector holds 4 or 32 of them.
            for (quint32 at = 0; at + 128 <= sector_size_; at += 128) {
                directory_entry e;
                const quint16 name_bytes = u16(bytes, at + 64);
                // The length is in bytes of UTF-16 text and includes the closing zero. "Workbook"
                // has 18: 9 units less the zero give 8 characters.
                if (name_bytes > 64 || name_bytes % 2 != 0)
                    refuse(QStringLiteral("hibás könyvtárbejegyzés"));
                e.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + at),
                                            name_bytes >= 2 ? name_bytes / 2 - 1 : 0);
                e.type = static_cast<quint8>(bytes[at + 66]);
                e.left = u32(bytes, at + 68);
                e.right = u32(bytes, at + 72);
                e.child = u32(bytes, at + 76);
                e.start = u32(bytes, at + 116);
                // In version 3 the upper half of the size field is ignored.
                e.size = version_ == 3 ? u32(bytes, at + 120)
                                       : (static_cast<quint64>(u32(bytes, at + 124)) << 32 | u32(bytes, at + 120));
                if (e.type != 0 && e.type != 1 && e.type != 2 && e.type != 5)
                    refuse(QStringLiteral("hibás könyvtárbejegyzés"));
                // Unused entries are stored too, because links are positions in this list and
                // would shift if any were left out.
                directory_.push_back(e);
            }
        }
        if (directory_.empty() || directory_.front().type != 5)
            refuse(QStringLiteral("hiányzik a gyökérbejegyzés"));
        for (const auto &e : directory_) {
            for (quint32 link : {e.left, e.right, e.child}) {
                // Unused entries may hold stray links. That does no harm, since the walk below
                // refuses to reach such an entry at all.
                if (e.type != 0 && link != no_stream && link >= directory_.size())
                    refuse(QStringLiteral("a könyvtár nem létező bejegyzésre hivatkozik"));
            }
        }
        // The directory is a tree: no entry may be reached twice.
        std::vector<bool> reached(directory_.size(), false);
        // An explicit stack instead of recursion, so a long row of siblings cannot exhaust the
        // call stack. Links have been range-checked above, which lets reached[i] be indexed
        // directly.
        std::vector<quint32> pending{0};
        while (!pending.empty()) {
            const quint32 i = pending.back();
            pending.pop_back();
            if (reached[i])
                refuse(QStringLiteral("körbefutó könyvtár"));
            reached[i] = true;
            const auto &e = directory_[i];
            if (e.type == 0)
                refuse(QStringLiteral("a könyvtár nem létező bejegyzésre hivatkozik"));
            for (quint32 link : {e.left, e.right, e.child}) {
                if (link != no_stream)
                    pending.push_back(link);
            }
        }
    }

    void read_mini_stream()
    {
        const directory_entry &root = directory_.front();
        // The root entry's stream is the container of all mini sectors. It always lies in regular
        // sectors, even below 4096 bytes, so stream() cannot be used here.
        if (root.size > 0)
            mini_stream_ = regular_bytes(root.start, root.size);
        const quint32 first = u32(f_, 60);
        const quint32 count = u32(f_, 64);
        // mini_fat_ then stays empty, and mini_stream_bytes refuses any small stream that is not
        // empty, because its chain cannot supply the links it needs.
        if (count == 0 || first == end_of_chain)
            return;
        if (count > sectors_)
            refuse(QStringLiteral("hibás kisszektor-tábla"));
        for (quint32 s : chain(first, fat_, sectors_, count)) {
            const QByteArray bytes = sector(s);
            for (quint32 i = 0; i < sector_size_ / 4; ++i)
                mini_fat_.push_back(u32(bytes, 4 * i));
        }
    }

    const QByteArray &f_;
    quint16 version_ = 3;
    quint32 sector_size_ = 512;
    quint32 sectors_ = 0;
    std::vector<quint32> fat_;
    std::vector<quint32> mini_fat_;
    std::vector<directory_entry> directory_;
    QByteArray mini_stream_;
};

// A record with its own copy of the data. at is the offset in the workbook stream that BOUNDSHEET
// records refer to.
struct biff_record {
    quint16 type;
    qint64 at;  // of the header
    QByteArray data;
};

// The shared strings: each one's characters, runs and extension must lie
// within the SST record and its CONTINUE records, a character run that
// crosses into a CONTINUE starting there with its own flag byte.
quint32 check_shared_strings(const std::vector<const biff_record *> &parts)
{
    // parts must not be empty: the SST record comes first, then its CONTINUE records. Together
    // part and at mark the reading position across them.
    const QByteArray &first = parts.front()->data;
    if (first.size() < 8)
        refuse(QStringLiteral("hibás közös szövegtábla"));
    const quint32 unique = u32(first, 4);
    size_t part = 0;
    qint64 at = 8;
    auto next_part = [&] {
        if (++part >= parts.size())
            refuse(QStringLiteral("a közös szövegtábla rövidebb a jelzett darabszámnál"));
        at = 0;
    };
    // Skips n bytes over as many records as needed. Unlike the character loop below, it expects no
    // flag byte at the start of a CONTINUE.
    auto take = [&](qint64 n) {
        while (n > 0) {
            if (at >= parts[part]->data.size())
                next_part();
            const qint64 here = std::min<qint64>(n, parts[part]->data.size() - at);
            at += here;
            n -= here;
        }
    };
    auto byte_at = [&]() -> quint8 {
        if (at >= parts[part]->data.size())
            next_part();
        // A second test, because the record just entered may itself be empty.
        if (at >= parts[part]->data.size())
            refuse(QStringLiteral("hibás közös szövegtábla"));
        return static_cast<quint8>(parts[part]->data[at++]);
    };
    // The low byte is read in a statement of its own, since C++ does not fix the order of
    // evaluation of the operands of |. The two bytes may lie in different records.
    auto u16_at = [&] { const quint8 lo = byte_at(); return static_cast<quint16>(lo | byte_at() << 8); };
    // Each string is a character count, a flag byte, the optional run count and extension size,
    // the characters, then the runs and the extension. A plain string of 3 one-byte characters
    // takes 2 + 1 + 3 = 6 bytes.
    for (quint32 n = 0; n < unique; ++n) {
        const quint16 characters = u16_at();
        quint8 flags = byte_at();
        quint32 runs = 0;
        quint32 extension = 0;
        if (flags & 0x08)
            runs = u16_at();
        if (flags & 0x04) {
            const quint32 lo = u16_at();
            extension = lo | static_cast<quint32>(u16_at()) << 16;
        }
        quint32 left = characters;
        while (left > 0) {
            if (at >= parts[part]->data.size()) {
                next_part();
                // The new flag byte can change the character width in the middle of a string. Its
                // other bits are not used, as the run count and extension size are already known.
                flags = byte_at();
            }
            const qint64 width = (flags & 0x01) ? 2 : 1;
            const qint64 room = (parts[part]->data.size() - at) / width;
            const qint64 here = std::min<qint64>(left, room);
            // Bytes are left but not enough for one character. With two-byte characters and 7
            // bytes left, 3 characters fit and the lone last byte is refused; with 6 left, the
            // string goes on in the next record.
            if (here == 0 && at < parts[part]->data.size())
                refuse(QStringLiteral("hibás közös szövegtábla"));
            at += here * width;
            left -= static_cast<quint32>(here);
        }
        // Every formatting run takes 4 bytes.
        take(static_cast<qint64>(runs) * 4);
        take(extension);
    }
    return unique;
}

// A text of a BIFF8 record (LABEL, BOUNDSHEET, FORMAT): its characters must lie within the record.
void check_text(const QByteArray &data, qint64 at, bool long_count, bool biff8)
{
    // A missing one-byte count reads as 0 here only to avoid an access past the end; the next test
    // refuses that case. A missing two-byte count is refused by u16.
    const qint64 characters = long_count ? u16(data, at) : static_cast<quint8>(data.size() > at ? data[at] : 0);
    if (data.size() <= at)
        refuse(QStringLiteral("hibás szöveg egy rekordban"));
    at += long_count ? 2 : 1;
    qint64 width = 1;
    if (biff8) {
        if (at >= data.size())
            refuse(QStringLiteral("hibás szöveg egy rekordban"));
        width = (data[at] & 0x01) ? 2 : 1;
        ++at;
    }
    // For a BIFF8 LABEL the text starts at byte 6. A count of 5 one-byte characters needs 6 + 2 +
    // 1 + 5 = 14 bytes, and two-byte characters need 19.
    if (at + characters * width > data.size())
        refuse(QStringLiteral("egy szöveg túlnyúlik a rekordján"));
}

// Works in two passes. The first splits the stream into records and notes where each starts; the
// second interprets them. BOUNDSHEET records point forward to sheets, so all starts must be known
// beforehand.
void check_workbook_stream(const QByteArray &stream)
{
    std::vector<biff_record> records;
    std::set<qint64> starts;
    // Stops when fewer than 4 bytes are left, since no record header fits there. Each round moves
    // on by at least the header, so records of length 0 cannot stall it.
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (length > biff_record_limit)
            refuse(QStringLiteral("túl hosszú rekord"));
        if (at + 4 + length > stream.size())
            refuse(QStringLiteral("csonka rekord"));
        starts.insert(at);
        records.push_back({type, at, stream.mid(at + 4, length)});
        at += 4 + length;
    }
    auto is_bof = [](quint16 type) { return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009; };
    if (records.empty() || !is_bof(records.front().type) || records.front().data.size() < 4)
        refuse(QStringLiteral("a munkafüzet nem BOF rekorddal kezdődik"));
    // Decides the layout of DIMENSIONS and whether texts carry a flag byte.
    const bool biff8 = records.front().type == 0x0809 && u16(records.front().data, 0) == 0x0600;

    quint32 strings = 0;
    quint32 formats = 0;  // XF records
    bool has_strings = false;
    std::optional<std::pair<quint32, quint32>> dimensions;  // rows, columns of the current sheet
    // As FreeXL reads the stream: a BOF starts a substream only after an EOF
    // (one inside is passed over), and an EOF always ends it.
    bool in_substream = false;
    qint64 substream = 0;                      // where the current one starts
    std::set<qint64> substreams, measured;     // starts, and those with their DIMENSIONS
    std::vector<qint64> worksheets;            // where the BOUNDSHEET records say they start
    // FreeXL loses what it held for a cell that comes twice; Excel writes each once.
    std::vector<bool> taken;
    // Marks a cell in a grid stored row by row: with 10 columns, row 2 and column 3 is entry 23.
    // Row and column must have been checked against dimensions first.
    auto take_cell = [&](quint32 row, quint32 column) {
        const size_t at = static_cast<size_t>(row) * dimensions->second + column;
        if (taken[at])
            refuse(QStringLiteral("egy cella kétszer szerepel"));
        taken[at] = true;
    };
    // One cell record (single), or the first of a MULRK or MULBLANK, which take their columns themselves.
    auto cell = [&](const QByteArray &d, qint64 min_length, bool single = true) {
        if (d.size() < min_length)
            refuse(QStringLiteral("túl rövid cellarekord"));
        if (!dimensions)
            refuse(QStringLiteral("cella a munkalap méreteinek megadása előtt"));
        // dimensions holds counts, so with 10 rows the last valid row is 9.
        if (u16(d, 0) >= dimensions->first || u16(d, 2) >= dimensions->second)
            refuse(QStringLiteral("cella a munkalap megadott méretein kívül"));
        if (single)
            take_cell(u16(d, 0), u16(d, 2));
        // The format index is tested only once XF records have been seen, and against the number
        // read so far.
        if (single && formats > 0 && u16(d, 4) >= formats)
            refuse(QStringLiteral("cella nem létező formátummal"));
    };

    for (size_t i = 0; i < records.size(); ++i) {
        const biff_record &r = records[i];
        const QByteArray &d = r.data;
        switch (r.type) {
        case 0x0809:
        case 0x0409:
        case 0x0209:
        case 0x0009:
            if (!in_substream) {
                dimensions.reset();
                substream = r.at;
                substreams.insert(r.at);
            }
            in_substream = true;
            break;
        case 0x000A:  // EOF
            in_substream = false;
            // Without dimensions, a cell record between two substreams is refused instead of being
            // counted to the sheet before it.
            dimensions.reset();
            break;
        case 0x0085: {  // BOUNDSHEET
            const qint64 offset = u32(d, 0);
            // The offset must be the start of a record and not merely lie in the stream, otherwise
            // bytes inside another record could pass for a BOF.
            if (!starts.count(offset) || !is_bof(u16(stream, offset)))
                refuse(QStringLiteral("egy munkalap kezdete nem található"));
            // Has to run before d[5] is read, as it proves that the record is longer than 6 bytes.
            check_text(d, 6, false, biff8);
            // Only sheets with 0 in this byte are held to the rule at the end that they have their
            // own DIMENSIONS.
            if (d[5] == 0)
                worksheets.push_back(offset);
            break;
        }
        case 0x00E0:  // XF
            ++formats;
            break;
        case 0x041E:  // FORMAT
            if (biff8)
                check_text(d, 2, true, true);
            break;
        case 0x00FC: {  // SST and its CONTINUE records
            std::vector<const biff_record *> parts{&r};
            // The main loop comes to these CONTINUE records again afterwards and passes over them
            // in its default case.
            for (size_t j = i + 1; j < records.size() && records[j].type == 0x003C; ++j)
                parts.push_back(&records[j]);
            strings = check_shared_strings(parts);
            has_strings = true;
            break;
        }
        case 0x0200: {  // DIMENSIONS; FreeXL would lose the cells it made for an earlier one
            if (dimensions)
                refuse(QStringLiteral("a munkalap méreteit kétszer adja meg"));
            quint32 first_row, last_row, first_column, last_column;
            if (biff8) {
                // BIFF8 stores the rows in 4 bytes each, which moves the columns to byte 8; the
                // older layout has 2 bytes for all four values.
                first_row = u32(d, 0);
                last_row = u32(d, 4);
                first_column = u16(d, 8);
                last_column = u16(d, 10);
            } else {
                first_row = u16(d, 0);
                last_row = u16(d, 2);
                first_column = u16(d, 4);
                last_column = u16(d, 6);
            }
            // The last values are one past the end, so equal first and last mean an empty sheet.
            // The limits also cap the grid below at 65536 * 256 = 16,777,216 entries.
            if (first_row > last_row || last_row > biff_rows || first_column > last_column || last_column > biff_columns)
                refuse(QStringLiteral("hibás munkalapméret"));
            dimensions = std::make_pair(last_row, last_column);
            measured.insert(substream);
            taken.assign(static_cast<size_t>(last_row) * last_column, false);
            break;
        }
        case 0x0203: cell(d, 14); break;  // NUMBER
        case 0x027E: cell(d, 10); break;  // RK
        case 0x0205: cell(d, 8); break;   // BOOLERR
        case 0x0006: cell(d, 20); break;  // FORMULA
        case 0x0201: cell(d, 6); break;   // BLANK
        case 0x0204:                      // LABEL
            cell(d, 8);
            check_text(d, 6, true, biff8);
            break;
        case 0x00FD:  // LABELSST
            cell(d, 10);
            // The shared strings must come before the cells that use them, and valid indexes run
            // from 0 to strings - 1.
            if (!has_strings || u32(d, 6) >= strings)
                refuse(QStringLiteral("cella nem létező közös szövegre hivatkozik"));
            break;
        case 0x00BD:    // MULRK
        case 0x00BE: {  // MULBLANK
            const qint64 each = r.type == 0x00BD ? 6 : 2;
            // The 6 fixed bytes are the row, the first column and, at the very end, the last
            // column. Between them lie 6 bytes for each MULRK cell or 2 for each MULBLANK cell.
            if (d.size() < 6 + each || (d.size() - 6) % each != 0)
                refuse(QStringLiteral("hibás többcellás rekord"));
            // Checks the row and first column, and that dimensions is set, which the lines below
            // rely on when they use it.
            cell(d, 6, false);
            const qint64 count = (d.size() - 6) / each;
            const quint32 last = u16(d, d.size() - 2);
            // The stored last column must agree with the length. A MULRK of 24 bytes holds (24 -
            // 6) / 6 = 3 cells, so with first column 4 the last must be 6.
            if (last != u16(d, 2) + count - 1 || last >= dimensions->second)
                refuse(QStringLiteral("cella a munkalap megadott méretein kívül"));
            for (qint64 k = 0; k < count; ++k) {
                if (formats > 0 && u16(d, 4 + k * each) >= formats)
                    refuse(QStringLiteral("cella nem létező formátummal"));
                take_cell(u16(d, 0), static_cast<quint32>(u16(d, 2) + k));
            }
            break;
        }
        default: break;
        }
    }
    // FreeXL gives a worksheet without its own DIMENSIONS the cells of another one.
    for (qint64 w : worksheets) {
        // Tested after all records, because the sheets come later in the stream than the
        // BOUNDSHEET records that name them.
        if (!substreams.count(w) || !measured.count(w))
            refuse(QStringLiteral("egy munkalapnak nincs saját mérete"));
    }
}

} // namespace

QString xls_structure_problem(const QByteArray &file)
{
    // Tested before anything is parsed. The shift by 20 turns bytes into megabytes for the
    // message.
    if (file.size() > xls_size_limit)
        return QStringLiteral("a fájl túl nagy (legfeljebb %1 MB lehet)").arg(xls_size_limit >> 20);
    try {
        const compound_file cf(file);
        const directory_entry *workbook = nullptr;
        for (const auto &e : cf.directory()) {
            if (e.type != 2)
                continue;
            // Every stream is read, not just the workbook, so a broken chain anywhere in the
            // directory refuses the file.
            cf.check_stream(e);
            // The first stream with either name wins. The pointer stays valid because the
            // directory in cf no longer changes.
            if (!workbook && (e.name.compare(u"Workbook", Qt::CaseInsensitive) == 0 || e.name.compare(u"Book", Qt::CaseInsensitive) == 0))
                workbook = &e;
        }
        if (!workbook)
            refuse(QStringLiteral("nincs benne munkafüzet"));
        check_workbook_stream(cf.stream(*workbook));
    } catch (const refusal &r) {
        return r.why;
    }
    return {};
}

} // namespace platform
