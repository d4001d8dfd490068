/*
 * Drives a scanner through SANE to turn one sheet into a QImage, and saves images as JPEG. The
 * scanner object starts the library once, and listing or scanning depends on that start having
 * worked. A scan opens the device, sets the mode and then the depth, reads frames until the last
 * one is marked, and converts them according to the frame format. The helpers that set up and read
 * report failure as text, an empty string meaning success, and acquire() hands that text on in the
 * page.
 */
#include "platform/scanner.h"
#include "platform/file_replacement.h"

#include <QImageWriter>
#include <QStringList>
#include <cstring>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace platform {
namespace {

QString sane_text(SANE_Status s)
{
    return QString::fromUtf8(sane_strstatus(s));
}

// Deleter for the handle in acquire(). It cancels before closing, because SANE counts a scan as in
// progress until sane_cancel, even after the last frame has been read.
struct handle_closer {
    void operator()(SANE_Handle h) const
    {
        sane_cancel(h);
        sane_close(h);
    }
};

// Option 0 of a SANE device holds the number of options, itself included, so the search starts at
// 1: a count of 30 means looking at 1 to 29. On -1 `out` is left untouched, so callers must test
// the index before they use the descriptor.
int option_index(SANE_Handle h, const char *name, const SANE_Option_Descriptor **out)
{
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        // A descriptor may come without a name, which strcmp could not take.
        if (d && d->name && std::strcmp(d->name, name) == 0) {
            *out = d;
            return i;
        }
    }
    return -1;
}

// The list ends with a null pointer. An option with any other kind of constraint gives an empty
// list, which callers treat as nothing offered.
QStringList string_choices(const SANE_Option_Descriptor *d)
{
    QStringList out;
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
            out << QString::fromUtf8(*s);
    }
    return out;
}

// Element 0 of a SANE word list is its length, so {2, 8, 16} allows 8 and 16. Without a list or a
// range every word passes here and the device decides when the value is set.
bool allows_word(const SANE_Option_Descriptor *d, SANE_Word w)
{
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i) {
            if (d->constraint.word_list[i] == w)
                return true;
        }
        return false;
    }
    if (d->constraint_type == SANE_CONSTRAINT_RANGE)
        return w >= d->constraint.range->min && w <= d->constraint.range->max;
    return true;
}

// Takes a mode in the device's own spelling, as choose() returns it.
bool set_mode(SANE_Handle h, const QString &mode)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int i = option_index(h, SANE_NAME_SCAN_MODE, &d);
    if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap))
        return false;
    QByteArray value = mode.toUtf8();
    // The backend works on d->size bytes and may write its own choice back, so the buffer is
    // padded with zeros to at least that size: "Gray" with a size of 10 goes out as 10 bytes. The
    // +1 keeps room for the terminator when the text is the longer one.
    value.resize(std::max<qsizetype>(d->size, value.size() + 1), '\0');
    SANE_Int info = 0;
    return sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), &info) == SANE_STATUS_GOOD;
}

// Looks the option up afresh, because setting the mode can change which options are settable and
// what they allow. Call it after set_mode() for that reason.
bool set_depth(SANE_Handle h, SANE_Word depth)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int i = option_index(h, SANE_NAME_BIT_DEPTH, &d);
    if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || !allows_word(d, depth))
        return false;
    SANE_Int info = 0;
    return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &depth, &info) == SANE_STATUS_GOOD;
}

QStringList modes(SANE_Handle h)
{
    const SANE_Option_Descriptor *d = nullptr;
    return option_index(h, SANE_NAME_SCAN_MODE, &d) < 0 ? QStringList() : string_choices(d);
}

// The order of `wanted` decides, not the device's order. The result is the device's spelling,
// since that is what has to be sent back: "gray" offered and "Gray" wanted gives "gray".
QString choose(const QStringList &offered, const QStringList &wanted)
{
    for (const QString &w : wanted) {
        for (const QString &o : offered) {
            if (o.compare(w, Qt::CaseInsensitive) == 0)
                return o;
        }
    }
    return {};
}

QString apply_pixel_type(SANE_Handle h, pixel_type type)
{
    const QStringList offered = modes(h);
    const QString unavailable = QStringLiteral("A lapolvasó nem tud %1 módban olvasni.");
    switch (type) {
    case pixel_type::any:
        // Nothing is set, so the device scans in the mode it already has.
        return {};
    case pixel_type::black_and_white: {
        const QString lineart = choose(offered, {SANE_VALUE_SCAN_MODE_LINEART, QStringLiteral("Binary"), QStringLiteral("Black & White")});
        if (!lineart.isEmpty())
            return set_mode(h, lineart) ? QString() : unavailable.arg(QStringLiteral("fekete-fehér"));
        const QString grey = choose(offered, {SANE_VALUE_SCAN_MODE_GRAY, QStringLiteral("Grey")});
        // Grey stands in for line art only if the device also accepts one bit per sample;
        // otherwise the page would come back in shades.
        if (!grey.isEmpty() && set_mode(h, grey) && set_depth(h, 1))
            return {};
        return unavailable.arg(QStringLiteral("fekete-fehér"));
    }
    case pixel_type::grey: {
        const QString grey = choose(offered, {SANE_VALUE_SCAN_MODE_GRAY, QStringLiteral("Grey")});
        if (grey.isEmpty() || !set_mode(h, grey))
            return unavailable.arg(QStringLiteral("szürke"));
        // A refusal is no error here: sample() also reads 16-bit data and reduces it to 8 bits.
        set_depth(h, 8);
        return {};
    }
    case pixel_type::colour: {
        const QString colour = choose(offered, {SANE_VALUE_SCAN_MODE_COLOR, QStringLiteral("Colour")});
        if (colour.isEmpty() || !set_mode(h, colour))
            return unavailable.arg(QStringLiteral("színes"));
        set_depth(h, 8);
        return {};
    }
    }
    return {};
}

// One sample of a line as 0..255; SANE's 16-bit samples are in the machine's order.
int sample(const uchar *line, int depth, int index)
{
    if (depth == 8)
        return line[index];
    if (depth == 16) {
        quint16 v;
        // Copied rather than read through a pointer, as the line may start at an address not
        // aligned for 16 bits.
        std::memcpy(&v, line + 2 * index, 2);
        // The upper byte is kept, so 0xABCD becomes 0xAB.
        return v >> 8;
    }
    // Bits are packed from the high end of each byte: index 10 is in byte 1, shifted right by 5.
    return (line[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
}

struct frame {
    SANE_Parameters p;
    QByteArray data;
};

// Call it after sane_start(), when the parameters describe the frame being sent. Returns an empty
// string on success.
QString read_frame(SANE_Handle h, frame &f)
{
    SANE_Status s = sane_get_parameters(h, &f.p);
    if (s != SANE_STATUS_GOOD)
        return QStringLiteral("A lapolvasó nem adta meg a kép adatait: %1").arg(sane_text(s));
    if (f.p.bytes_per_line <= 0 || f.p.pixels_per_line <= 0)
        return QStringLiteral("A lapolvasó üres képet adott.");
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        SANE_Int got = 0;
        s = sane_read(h, reinterpret_cast<SANE_Byte *>(buffer.data()), static_cast<SANE_Int>(buffer.size()), &got);
        if (s == SANE_STATUS_EOF)
            break;
        if (s != SANE_STATUS_GOOD)
            return QStringLiteral("A lap beolvasása nem sikerült: %1").arg(sane_text(s));
        // A read may deliver fewer bytes than the buffer holds, so only `got` bytes count.
        f.data.append(buffer.constData(), got);
    }
    // A hand scanner tells its height only at the end.
    f.p.lines = static_cast<SANE_Int>(f.data.size() / f.p.bytes_per_line);
    // Only whole lines are counted: 1000 bytes at 300 a line give 3 lines and the last 100 bytes
    // are not used. Less than one full line counts as an empty picture.
    if (f.p.lines <= 0)
        return QStringLiteral("A lapolvasó üres képet adott.");
    return {};
}

QImage grey_image(const frame &f)
{
    const SANE_Parameters &p = f.p;
    if (p.depth == 1) {
        QImage img(p.pixels_per_line, p.lines, QImage::Format_Mono);
        // SANE's line art marks black with a set bit, as the mono format does with colour 1.
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Copied line by line because the strides differ: 1201 pixels need 151 bytes, while QImage
        // pads its lines to a multiple of four, here 152.
        for (int y = 0; y < p.lines; ++y)
            std::memcpy(img.scanLine(y), f.data.constData() + static_cast<qsizetype>(y) * p.bytes_per_line,
                        static_cast<size_t>((p.pixels_per_line + 7) / 8));
        return img;
    }
    QImage img(p.pixels_per_line, p.lines, QImage::Format_Grayscale8);
    for (int y = 0; y < p.lines; ++y) {
        const auto *line = reinterpret_cast<const uchar *>(f.data.constData() + static_cast<qsizetype>(y) * p.bytes_per_line);
        uchar *out = img.scanLine(y);
        for (int x = 0; x < p.pixels_per_line; ++x)
            out[x] = static_cast<uchar>(sample(line, p.depth, x));
    }
    return img;
}

QImage rgb_image(const frame &f)
{
    const SANE_Parameters &p = f.p;
    QImage img(p.pixels_per_line, p.lines, QImage::Format_RGB888);
    for (int y = 0; y < p.lines; ++y) {
        const auto *line = reinterpret_cast<const uchar *>(f.data.constData() + static_cast<qsizetype>(y) * p.bytes_per_line);
        uchar *out = img.scanLine(y);
        // The three colours lie interleaved in SANE's order, the same as in RGB888, so one running
        // index over width times 3 serves both sides.
        for (int x = 0; x < p.pixels_per_line * 3; ++x)
            out[x] = static_cast<uchar>(sample(line, p.depth, x));
    }
    return img;
}

// A three-pass scanner sends red, green and blue as separate frames.
QImage channel_image(const std::vector<frame> &frames)
{
    const SANE_Parameters &first = frames.front().p;
    QImage img(first.pixels_per_line, first.lines, QImage::Format_RGB888);
    img.fill(Qt::black);
    for (const frame &f : frames) {
        const int channel = f.p.format == SANE_FRAME_RED ? 0 : f.p.format == SANE_FRAME_GREEN ? 1 : 2;
        // The passes may differ in length, so each is cut to the size of the first. Where a later
        // pass is shorter, the black fill leaves that colour at 0.
        const int lines = std::min(f.p.lines, first.lines);
        const int pixels = std::min(f.p.pixels_per_line, first.pixels_per_line);
        for (int y = 0; y < lines; ++y) {
            const auto *line = reinterpret_cast<const uchar *>(f.data.constData() + static_cast<qsizetype>(y) * f.p.bytes_per_line);
            uchar *out = img.scanLine(y);
            for (int x = 0; x < pixels; ++x)
                out[3 * x + channel] = static_cast<uchar>(sample(line, f.p.depth, x));
        }
    }
    return img;
}

} // namespace

scanner::scanner()
{
    SANE_Int version = 0;
    // On failure the object still exists, but devices() and acquire() answer with an error without
    // calling SANE further.
    ready_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

scanner::~scanner()
{
    if (ready_)
        sane_exit();
}

// The texts are copied out because the list belongs to SANE and is good only until the next query
// or sane_exit().
std::vector<scanner_device> scanner::devices(QString *error) const
{
    std::vector<scanner_device> out;
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for remote devices as well as local ones.
    const SANE_Status s = ready_ ? sane_get_devices(&list, SANE_FALSE) : SANE_STATUS_INVAL;
    if (s != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("A lapolvasók listája nem kérdezhető le: %1").arg(ready_ ? sane_text(s) : QStringLiteral("a SANE nem indult el"));
        return out;
    }
    for (const SANE_Device **d = list; *d; ++d)
        out.push_back({QString::fromUtf8((*d)->name), QString::fromUtf8((*d)->vendor), QString::fromUtf8((*d)->model),
                       QString::fromUtf8((*d)->type)});
    return out;
}

// Opens and closes the device within the call, so no handle outlives the session that the
// destructor ends.
scanned_page scanner::acquire(const QString &device, pixel_type type) const
{
    scanned_page page;
    if (!ready_) {
        page.error = QStringLiteral("A lapolvasó nem érhető el: a SANE nem indult el.");
        return page;
    }
    SANE_Handle raw = nullptr;
    const QByteArray name = device.toUtf8();
    SANE_Status s = sane_open(name.constData(), &raw);
    if (s != SANE_STATUS_GOOD || !raw) {
        page.error = QStringLiteral("A lapolvasó (%1) nem nyitható meg: %2").arg(device, sane_text(s));
        return page;
    }
    // From here on every return cancels the scan and closes the device.
    std::unique_ptr<void, handle_closer> h(raw);
    page.error = apply_pixel_type(raw, type);
    if (!page.error.isEmpty())
        return page;

    std::vector<frame> frames;
    for (;;) {
        // Each frame needs its own sane_start(): one for grey or RGB, three for a device that
        // sends the colours separately.
        s = sane_start(raw);
        if (s != SANE_STATUS_GOOD) {
            page.error = s == SANE_STATUS_NO_DOCS ? QStringLiteral("Nincs lap a lapolvasóban.")
                                                  : QStringLiteral("A lapolvasás nem indítható: %1").arg(sane_text(s));
            return page;
        }
        frame f;
        page.error = read_frame(raw, f);
        if (!page.error.isEmpty())
            return page;
        frames.push_back(std::move(f));
        // Three frames are the most a page can need, so the loop ends there even if the device
        // never marks the last one.
        if (frames.back().p.last_frame || frames.size() >= 3)
            break;
    }
    const SANE_Frame format = frames.front().p.format;
    if (format == SANE_FRAME_GRAY)
        page.image = grey_image(frames.front());
    else if (format == SANE_FRAME_RGB)
        page.image = rgb_image(frames.front());
    else
        page.image = channel_image(frames);
    return page;
}

bool save_jpeg(const QImage &image, const QString &path, QString *error)
{
    whole_file file(path);
    if (!file.open()) {
        if (error)
            *error = file.error();
        return false;
    }
    QImageWriter writer(&file, "jpeg");
    // JPEG has no one-bit form, so line art is widened to 8-bit grey first.
    if (!writer.write(image.format() == QImage::Format_Mono ? image.convertToFormat(QImage::Format_Grayscale8) : image)) {
        if (error)
            *error = file.failed() ? file.error()
                                   : QStringLiteral("A(z) %1 JPEG fájl nem írható: %2").arg(path, writer.errorString());
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

} // namespace platform
