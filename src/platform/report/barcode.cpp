/*
 * Splits a barcode field into identifiers and has libzint encode each one, returning plain bar
 * positions counted in modules. The caller chooses the module's size in millimetres, so nothing
 * here depends on paper or printer. Every refusal is a report_error with text for the user.
 */
#include "platform/report/barcode.h"

#include <zint.h>

#include <memory>

namespace platform::report {

// Walks the text one pair of stars at a time: "*A* *B*" gives A and B, while an empty pair "**"
// adds nothing.
QStringList barcode_identifiers(const QString &field)
{
    const QString text = field.trimmed();
    if (!text.contains(u'*'))
        return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList ids;
    qsizetype i = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'*', i);
        if (open < 0)
            break;
        if (!text.mid(i, open - i).trimmed().isEmpty())
            throw report_error(QStringLiteral("A vonalkód szövegében („%1”) csillagon kívüli rész áll.").arg(text));
        const qsizetype close = text.indexOf(u'*', open + 1);
        if (close < 0)
            throw report_error(QStringLiteral("A vonalkód szövegében („%1”) nincs lezárva a csillag.").arg(text));
        const QString id = text.mid(open + 1, close - open - 1);
        if (!id.isEmpty())
            ids << id;
        i = close + 1;
    }
    if (!text.mid(i).trimmed().isEmpty())
        throw report_error(QStringLiteral("A vonalkód szövegében („%1”) csillagon kívüli rész áll.").arg(text));
    return ids;
}

barcode_bars encode_barcode(symbology code, const QString &identifier)
{
    // Control characters pass for Code 39, whose extended form covers all of ASCII, but are
    // refused for Code 128.
    for (QChar c : identifier)
        if (c.unicode() > 127 || (code == symbology::code128 && c.unicode() < 32))
            throw report_error(
                QStringLiteral("A(z) „%1” vonalkódba nem írható karaktert tartalmaz: %2.").arg(identifier, QString(c)));
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> s(ZBarcode_Create(), ZBarcode_Delete);
    if (!s)
        throw report_error(QStringLiteral("A vonalkód nem készíthető el (kevés a memória)."));
    s->symbology = code == symbology::code39 ? BARCODE_EXCODE39 : BARCODE_CODE128;
    s->show_hrt = 0;
    s->input_mode = DATA_MODE;
    const QByteArray data = identifier.toLatin1();
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    // Codes below ZINT_ERROR are warnings, and the symbol is still drawn after one.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector || s->width <= 0)
        throw report_error(QStringLiteral("A(z) „%1” nem írható vonalkódba: %2.")
                               .arg(identifier, QString::fromLatin1(s->errtxt)));
    barcode_bars out;
    out.modules = s->width;
    // Drawing units per module: a vector 200 wide for 100 modules gives 2, so a rectangle at 6
    // with width 4 becomes a bar at 3 that is 2 modules wide.
    const double unit = static_cast<double>(s->vector->width) / s->width;
    for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
        out.bars.push_back({r->x / unit, r->width / unit});
    return out;
}

} // namespace platform::report
