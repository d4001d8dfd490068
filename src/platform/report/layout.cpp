/*
 * Turns the JSON text of a report layout into checked structures and back into JSON, and finds,
 * reads and writes the files it lives in. load_layout picks the path through existing_layout_file,
 * reads the bytes and hands them to parse_layout, which walks the tree with small reader objects;
 * the first thing wrong ends the reading with a report_error that names the layout and the place
 * in it. The order of reading matters: the page comes before the labels, whose size is worked out
 * from it, and the font and groups come before the bands that refer to them. layout_json writes
 * the same keys that parse_layout accepts, and save_layout puts them on disk. The list of shipped
 * folders is the one piece of shared state and is guarded by a mutex.
 */
#include "platform/report/layout.h"

#include "platform/file_replacement.h"
#include "platform/report/expression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace platform::report {

namespace {

// Portrait measures in millimetres; landscape is applied later by page_setup::sheet_width and
// sheet_height.
struct named_size {
    const char *name;
    double width, height;
};
constexpr named_size named_sizes[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148}, {"Letter", 215.9, 279.4},
};

// The spellings used in the file, for both directions: parse_layout searches by name, layout_json
// by kind. A new band_kind needs a row here, or its name is refused on reading and its band is
// written without a "kind".
const std::pair<band_kind, const char *> band_names[] = {
    {band_kind::title, "title"},          {band_kind::page_header, "page_header"},
    {band_kind::group_header, "group_header"}, {band_kind::detail, "detail"},
    {band_kind::group_footer, "group_footer"}, {band_kind::page_footer, "page_footer"},
    {band_kind::summary, "summary"},
};

// Used both ways like band_names, by read_item and item_json.
const std::pair<item_kind, const char *> item_names[] = {
    {item_kind::text, "text"}, {item_kind::field, "field"},     {item_kind::line, "line"},
    {item_kind::box, "box"},   {item_kind::image, "image"},     {item_kind::barcode, "barcode"},
};

// Reads one JSON object strictly: every key must be known, every value of its kind.
class reader {
public:
    // Keeps its own copies of the object and the place, so a child reader does not depend on the
    // value it was made from. The place is the path shown in messages, such as "page.margins", and
    // is empty for the root.
    reader(const QString &layout, const QJsonObject &o, QString place) : layout_(layout), o_(o), place_(std::move(place)) {}

    // The getters below look at one key each and cannot notice a misspelt one, so the code that
    // reads an object calls this first. Keys are compared with letter case: "Width" is unknown
    // where "width" is allowed.
    void allow(std::initializer_list<const char *> keys)
    {
        QSet<QString> known;
        for (const char *k : keys)
            known.insert(QString::fromLatin1(k));
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (!known.contains(it.key()))
                fail(QStringLiteral("ismeretlen kulcs: „%1”").arg(it.key()));
    }

    bool has(const char *key) const { return o_.contains(QLatin1String(key)); }

    // An absent key gives the fallback unchecked. A present value must be a finite number of at
    // most 10000 in size, and not below zero unless signed_ok is set: 10000 passes, 10000.5 and -1
    // are refused.
    double number(const char *key, double fallback, bool signed_ok = false) const
    {
        if (!has(key))
            return fallback;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            fail(QStringLiteral("a(z) „%1” értéke szám kell legyen").arg(QLatin1String(key)));
        if (!signed_ok && v.toDouble() < 0)
            fail(QStringLiteral("a(z) „%1” értéke nem lehet negatív").arg(QLatin1String(key)));
        if (std::abs(v.toDouble()) > 10000)
            fail(QStringLiteral("a(z) „%1” értéke túl nagy").arg(QLatin1String(key)));
        return v.toDouble();
    }

    // The range is tested on the double, before the cast, so the cast cannot overflow. With min 1
    // and max 20, 3.0 gives 3, while 2.5 fails because its floor is 2. The fallback goes through
    // the same test and must lie in the range too; a negative value is already refused by
    // number().
    int whole(const char *key, int fallback, int min, int max) const
    {
        const double d = number(key, fallback);
        if (d != std::floor(d) || d < min || d > max)
            fail(QStringLiteral("a(z) „%1” értéke %2 és %3 közötti egész szám kell legyen")
                     .arg(QLatin1String(key))
                     .arg(min)
                     .arg(max));
        return static_cast<int>(d);
    }

    // Absent and null differ: without the key the fallback is used, but an explicit null is not a
    // string and is refused.
    QString text(const char *key, const QString &fallback = {}) const
    {
        if (!has(key))
            return fallback;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isString())
            fail(QStringLiteral("a(z) „%1” értéke szöveg kell legyen").arg(QLatin1String(key)));
        return v.toString();
    }

    bool flag(const char *key, bool fallback) const
    {
        if (!has(key))
            return fallback;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isBool())
            fail(QStringLiteral("a(z) „%1” értéke true vagy false kell legyen").arg(QLatin1String(key)));
        return v.toBool();
    }

    // There is no fallback here: a missing key yields an undefined value, which is not an object,
    // and fails. For an optional part the caller asks has() first.
    QJsonObject object(const char *key) const
    {
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isObject())
            fail(QStringLiteral("a(z) „%1” értéke objektum kell legyen").arg(QLatin1String(key)));
        return v.toObject();
    }

    // A missing list counts as an empty one, so "groups", "bands" and "items" may be left out.
    QJsonArray array(const char *key) const
    {
        if (!has(key))
            return {};
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isArray())
            fail(QStringLiteral("a(z) „%1” értéke lista kell legyen").arg(QLatin1String(key)));
        return v.toArray();
    }

    // An expression is checked as it is read: its form and its functions.
    QString expression_text(const char *key) const
    {
        // The parsed expression is dropped and the text is kept; parsing here serves to report a
        // malformed text with its place in the layout. Names of fields and variables are not
        // resolved yet, since that takes the cursors of a run (expression::bind). An absent key
        // gives an empty text, so a caller that needs an expression tests for that itself.
        const QString t = text(key);
        try {
            expression::parse(t);
        } catch (const report_error &e) {
            // Wraps the parser's message so that it also carries the layout's name and the place.
            fail(e.message());
        }
        return t;
    }

    reader child(const QJsonValue &v, const QString &place) const
    {
        // The temporary reader exists for its fail(): the message then names the place of the
        // faulty element, such as "bands[2]", and not that of its parent.
        if (!v.isObject())
            reader(layout_, {}, place).fail(QStringLiteral("objektum kell legyen"));
        return reader(layout_, v.toObject(), place);
    }
    reader child(const char *key) const { return reader(layout_, object(key), sub(key)); }
    // Joins places with a dot: "margins" under "page" gives "page.margins", while under the root
    // the key stands alone.
    QString sub(const char *key) const
    {
        return place_.isEmpty() ? QString::fromLatin1(key) : place_ + u'.' + QLatin1String(key);
    }

    // Being noreturn, it lets the checks go on without an else or a return after it. The place is
    // put in brackets after the layout's name and left out for the root.
    [[noreturn]] void fail(const QString &what) const
    {
        throw report_error(QStringLiteral("A(z) „%1” elrendezés hibás%2: %3")
                               .arg(layout_, place_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(place_), what));
    }

private:
    QString layout_;
    QJsonObject o_;
    QString place_;
};

// Keys that are absent keep the value of base, so an item can change one property: {"bold": true}
// over a 9 point layout font gives the same family at 9 points in bold. A family given as blanks
// is refused and does not fall back to base.
font_spec read_font(reader r, const font_spec &base)
{
    r.allow({"family", "size", "bold", "italic"});
    font_spec f = base;
    f.family = r.text("family", base.family).trimmed();
    if (f.family.isEmpty())
        r.fail(QStringLiteral("üres betűkészlet-név"));
    f.size = r.number("size", base.size);
    if (f.size < 1 || f.size > 200)
        r.fail(QStringLiteral("a betűméret 1 és 200 pont között lehet"));
    f.bold = r.flag("bold", base.bold);
    f.italic = r.flag("italic", base.italic);
    return f;
}

// Reads one item and checks it in two passes: first each key for its own kind of value, then what
// the item's kind demands. The keys are read whatever the kind is, so a wrong "symbology" is
// refused on a text item too.
item read_item(reader r, const font_spec &base)
{
    r.allow({"type", "x", "y", "width", "height", "text", "expression", "file", "print_when", "font", "align",
             "valign", "wrap", "stretch", "line_width", "symbology", "human_readable"});
    item it;
    const QString type = r.text("type");
    bool known = false;
    for (const auto &[k, n] : item_names)
        if (type == QLatin1String(n)) {
            it.kind = k;
            known = true;
        }
    if (!known)
        r.fail(QStringLiteral("ismeretlen elemfajta: „%1”").arg(type));
    // The kind has to be known before the sizes are read. A line's width and height are offsets to
    // its other end and may be negative, for a line running left or up; for the other kinds a
    // negative size is an error.
    const bool line = it.kind == item_kind::line;
    it.x = r.number("x", 0);
    it.y = r.number("y", 0);
    it.width = r.number("width", 0, line);
    it.height = r.number("height", 0, line);
    it.text = r.text("text");
    it.expression = r.expression_text("expression");
    it.file = r.text("file");
    it.print_when = r.expression_text("print_when");
    // Left unset when the key is absent, which stands for the layout's font. A font that is given
    // is filled up from base now and stored complete, so a later change of the layout's font does
    // not reach this item.
    if (r.has("font"))
        it.font = read_font(r.child("font"), base);
    const QString align = r.text("align", QStringLiteral("left"));
    if (align == u"left")
        it.align = h_align::left;
    else if (align == u"center")
        it.align = h_align::center;
    else if (align == u"right")
        it.align = h_align::right;
    else
        r.fail(QStringLiteral("az igazítás left, center vagy right lehet"));
    const QString valign = r.text("valign", QStringLiteral("top"));
    if (valign == u"top")
        it.valign = v_align::top;
    else if (valign == u"middle")
        it.valign = v_align::middle;
    else if (valign == u"bottom")
        it.valign = v_align::bottom;
    else
        r.fail(QStringLiteral("a függőleges igazítás top, middle vagy bottom lehet"));
    it.wrap = r.flag("wrap", false);
    it.stretch = r.flag("stretch", false);
    // This default and the others here must match the ones item_json leaves out, or a saved layout
    // would read back differently.
    it.line_width = r.number("line_width", 0.25);
    const QString sym = r.text("symbology", QStringLiteral("code39"));
    if (sym == u"code39")
        it.code = symbology::code39;
    else if (sym == u"code128")
        it.code = symbology::code128;
    else
        r.fail(QStringLiteral("a vonalkód fajtája code39 vagy code128 lehet"));
    it.human_readable = r.flag("human_readable", true);

    // Blank expressions count as missing here, since a text of spaces would give nothing to print.
    switch (it.kind) {
    case item_kind::field:
    case item_kind::barcode:
        if (it.expression.trimmed().isEmpty())
            r.fail(QStringLiteral("hiányzik a kifejezés („expression”)"));
        break;
    // One source is enough: an image may name a file or compute its path by an expression.
    case item_kind::image:
        if (it.expression.trimmed().isEmpty() && it.file.trimmed().isEmpty())
            r.fail(QStringLiteral("a képnek fájl („file”) vagy kifejezés („expression”) kell"));
        // The file is looked for in the layout's own folder, so separators of both styles and the
        // folder names "." and ".." are refused: "logo.png" passes, "img/logo.png" does not.
        if (!it.file.isEmpty() && (it.file.contains(u'/') || it.file.contains(u'\\') || it.file == u"." || it.file == u".."))
            r.fail(QStringLiteral("a kép fájlja az elrendezés mappájában álló fájlnév lehet"));
        break;
    default: break;
    }
    // These kinds fill their rectangle, so both measures must be above zero. A line may have one
    // of them zero, as a horizontal or vertical line does, and text and field items may leave them
    // out.
    if ((it.kind == item_kind::barcode || it.kind == item_kind::image || it.kind == item_kind::box) &&
        (it.width <= 0 || it.height <= 0))
        r.fail(QStringLiteral("az elem szélessége és magassága nem lehet nulla"));
    return it;
}

// Writes the four values even where they equal the defaults, so the result does not depend on
// which font serves as base when it is read back.
QJsonObject font_json(const font_spec &f)
{
    return {{"family", f.family}, {"size", f.size}, {"bold", f.bold}, {"italic", f.italic}};
}

// Counterpart of read_item. Position and size are written in full; the optional keys appear when
// they differ from what read_item assumes without them, which keeps the file short. A default
// changed in one of the two functions must be changed in the other.
QJsonObject item_json(const item &it)
{
    QJsonObject o;
    for (const auto &[k, n] : item_names)
        if (k == it.kind)
            o["type"] = QString::fromLatin1(n);
    o["x"] = it.x;
    o["y"] = it.y;
    o["width"] = it.width;
    o["height"] = it.height;
    if (!it.text.isEmpty())
        o["text"] = it.text;
    if (!it.expression.isEmpty())
        o["expression"] = it.expression;
    if (!it.file.isEmpty())
        o["file"] = it.file;
    if (!it.print_when.isEmpty())
        o["print_when"] = it.print_when;
    if (it.font)
        o["font"] = font_json(*it.font);
    if (it.align != h_align::left)
        o["align"] = it.align == h_align::center ? "center" : "right";
    if (it.valign != v_align::top)
        o["valign"] = it.valign == v_align::middle ? "middle" : "bottom";
    if (it.wrap)
        o["wrap"] = true;
    if (it.stretch)
        o["stretch"] = true;
    // An exact comparison is enough: 0.25 has an exact binary form, and an absent key gives
    // precisely this value.
    if (it.line_width != 0.25)
        o["line_width"] = it.line_width;
    // Both keys are written for a barcode even at their defaults, and for no other kind.
    if (it.kind == item_kind::barcode) {
        o["symbology"] = it.code == symbology::code39 ? "code39" : "code128";
        o["human_readable"] = it.human_readable;
    }
    return o;
}

} // namespace

// Letter case does not count, so "a4" finds A4. Unknown names, "custom" among them, give nullopt.
std::optional<std::pair<double, double>> named_page_size(const QString &name)
{
    for (const auto &s : named_sizes)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return std::make_pair(s.width, s.height);
    return std::nullopt;
}

// An empty grp matches the first band of the kind, whatever its group. The pointer goes into the
// bands vector and becomes invalid when that vector grows or the layout goes away.
const band *layout::find_band(band_kind k, const QString &grp) const
{
    for (const band &b : bands)
        if (b.kind == k && (grp.isEmpty() || b.group.compare(grp, Qt::CaseInsensitive) == 0))
            return &b;
    return nullptr;
}

// The gaps lie between labels, so there is one fewer than there are columns. A portrait A4 sheet
// with margins of 10, three across and a gap of 5 gives (210 - 10 - 10 - 2 * 5) / 3 = 60 mm.
// Without a label sheet it is the width inside the margins.
double layout::label_width() const
{
    const int across = labels ? labels->across : 1;
    const double gap = labels ? labels->column_gap : 0;
    return (page.sheet_width() - page.margin_left - page.margin_right - (across - 1) * gap) / across;
}

// The same division along the other side: on that A4 sheet, eight down with a row gap of 3 gives
// (297 - 10 - 10 - 7 * 3) / 8 = 32 mm.
double layout::label_height() const
{
    const int down = labels ? labels->down : 1;
    const double gap = labels ? labels->row_gap : 0;
    return (page.sheet_height() - page.margin_top - page.margin_bottom - (down - 1) * gap) / down;
}

// Outer blanks are dropped first, so " invoice " gives invoice.json in the folder. A zero
// character is refused because it would end the name early where the system takes it as a C
// string. The message shows the name as it was given.
QString layout_file(const QString &folder, const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n == u"." || n == u".." || n.contains(u'/') || n.contains(u'\\') || n.contains(QChar(0)))
        throw report_error(QStringLiteral("Érvénytelen elrendezésnév: „%1”.").arg(name));
    return QDir(folder).filePath(n + QStringLiteral(".json"));
}

// Works on bytes alone and leaves layout::folder empty; load_layout fills that in. The name
// argument is used in the error messages and as the layout's name when the JSON has none.
layout parse_layout(const QByteArray &json, const QString &name)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        throw report_error(QStringLiteral("A(z) „%1” elrendezés nem olvasható (%2. bájt: %3).")
                               .arg(name)
                               .arg(err.offset)
                               .arg(err.errorString()));
    if (!doc.isObject())
        throw report_error(QStringLiteral("A(z) „%1” elrendezés nem olvasható: nem JSON objektum.").arg(name));
    // Messages keep using the name argument, even if the file gives the layout another "name".
    reader r(name, doc.object(), {});
    r.allow({"name", "page", "labels", "font", "groups", "bands"});
    layout l;
    l.name = r.text("name", name);

    if (r.has("page")) {
        reader p = r.child("page");
        p.allow({"size", "orientation", "width", "height", "margins"});
        // A "page" without a size is A4. The loop replaces the spelling by the table's own, so
        // "a4" is stored as "A4", and fills in the measures.
        l.page.size = p.text("size", QStringLiteral("A4"));
        bool found = false;
        for (const auto &s : named_sizes)
            if (l.page.size.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
                l.page.size = QString::fromLatin1(s.name);
                l.page.width = s.width;
                l.page.height = s.height;
                found = true;
            }
        // "custom" is compared with letter case, unlike the named sizes, so "Custom" ends in the
        // unknown size branch.
        if (l.page.size == u"custom") {
            if (!p.has("width") || !p.has("height"))
                p.fail(QStringLiteral("egyedi lapmérethez szélesség és magasság kell"));
            l.page.width = p.number("width", 0);
            l.page.height = p.number("height", 0);
            if (l.page.width < 10 || l.page.height < 10)
                p.fail(QStringLiteral("a lap legalább 10 × 10 mm"));
        } else if (!found) {
            p.fail(QStringLiteral("ismeretlen lapméret: „%1”").arg(l.page.size));
        } else if (p.has("width") || p.has("height")) {
            p.fail(QStringLiteral("szélesség és magasság csak egyedi („custom”) laphoz adható meg"));
        }
        const QString orientation = p.text("orientation", QStringLiteral("portrait"));
        if (orientation != u"portrait" && orientation != u"landscape")
            p.fail(QStringLiteral("a tájolás portrait vagy landscape lehet"));
        l.page.landscape = orientation == u"landscape";
        // Each margin that is absent keeps the default of page_setup, 10 mm.
        if (p.has("margins")) {
            reader m = p.child("margins");
            m.allow({"left", "top", "right", "bottom"});
            l.page.margin_left = m.number("left", l.page.margin_left);
            l.page.margin_top = m.number("top", l.page.margin_top);
            l.page.margin_right = m.number("right", l.page.margin_right);
            l.page.margin_bottom = m.number("bottom", l.page.margin_bottom);
        }
        // Measured on the sheet as it lies, which is why the orientation is set before this. A6
        // landscape is 148 wide and 105 high, so top and bottom margins of 60 and 45 leave nothing
        // and are refused, though they would fit in portrait.
        if (l.page.margin_left + l.page.margin_right >= l.page.sheet_width() ||
            l.page.margin_top + l.page.margin_bottom >= l.page.sheet_height())
            p.fail(QStringLiteral("a margók nem hagynak helyet a lapon"));
    }

    // Must come before the bands: read_item takes this font as the base of the items' own fonts.
    if (r.has("font"))
        l.font = read_font(r.child("font"), font_spec{});

    if (r.has("labels")) {
        reader s = r.child("labels");
        s.allow({"across", "down", "column_gap", "row_gap"});
        label_sheet sheet;
        sheet.across = s.whole("across", 1, 1, 20);
        sheet.down = s.whole("down", 1, 1, 50);
        sheet.column_gap = s.number("column_gap", 0);
        sheet.row_gap = s.number("row_gap", 0);
        // Stored before the check because label_width() and label_height() work from l.labels. On
        // portrait A4 with margins of 10, twenty across without gaps gives 9.5 mm and passes; a
        // gap of 5 leaves (190 - 95) / 20 = 4.75 mm and is refused.
        l.labels = sheet;
        if (l.label_width() < 5 || l.label_height() < 5)
            s.fail(QStringLiteral("a címkék nem férnek el a lapon (egy címke legalább 5 × 5 mm)"));
    }

    const QJsonArray groups = r.array("groups");
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // Places count from 1 for the reader of the message: the first group is "groups[1]".
        reader g = r.child(groups.at(i), r.sub("groups") + QStringLiteral("[%1]").arg(i + 1));
        g.allow({"name", "expression", "new_page"});
        group grp;
        grp.name = g.text("name").trimmed();
        grp.expression = g.expression_text("expression");
        grp.new_page = g.flag("new_page", false);
        if (grp.name.isEmpty() || grp.expression.trimmed().isEmpty())
            g.fail(QStringLiteral("a csoportnak név és kifejezés kell"));
        // Group bands find their group by name without regard to letter case, so names differing
        // in case alone would be ambiguous. The order of the list is kept, as it gives the
        // nesting.
        for (const group &other : l.groups)
            if (other.name.compare(grp.name, Qt::CaseInsensitive) == 0)
                g.fail(QStringLiteral("két csoport neve azonos: „%1”").arg(grp.name));
        l.groups.push_back(grp);
    }

    const QJsonArray bands = r.array("bands");
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const QString place = r.sub("bands") + QStringLiteral("[%1]").arg(i + 1);
        reader b = r.child(bands.at(i), place);
        b.allow({"kind", "group", "height", "print_when", "items"});
        band bd;
        const QString kind = b.text("kind");
        bool known = false;
        for (const auto &[k, n] : band_names)
            if (kind == QLatin1String(n)) {
                bd.kind = k;
                known = true;
            }
        if (!known)
            b.fail(QStringLiteral("ismeretlen sávfajta: „%1”").arg(kind));
        bd.group = b.text("group").trimmed();
        // A group band must name a group read above, while a group name on another band is an
        // error. Since group names are not empty, a group band without a name fails here as well.
        const bool group_band = bd.kind == band_kind::group_header || bd.kind == band_kind::group_footer;
        if (group_band) {
            bool exists = false;
            for (const group &g : l.groups)
                if (g.name.compare(bd.group, Qt::CaseInsensitive) == 0)
                    exists = true;
            if (!exists)
                b.fail(QStringLiteral("nincs ilyen nevű csoport: „%1”").arg(bd.group));
        } else if (!bd.group.isEmpty()) {
            b.fail(QStringLiteral("csoportnév csak csoportfejnek és -lábnak adható"));
        }
        // Run before the new band is added, so it sees the earlier ones. Group bands may occur
        // once for each group; for the rest the empty group makes find_band match on the kind
        // alone, so a second detail band is refused.
        if (l.find_band(bd.kind, group_band ? bd.group : QString()))
            b.fail(QStringLiteral("ez a sáv kétszer szerepel"));
        bd.height = b.number("height", 0);
        bd.print_when = b.expression_text("print_when");
        const QJsonArray items = b.array("items");
        for (qsizetype j = 0; j < items.size(); ++j)
            bd.items.push_back(read_item(b.child(items.at(j), place + QStringLiteral(".items[%1]").arg(j + 1)), l.font));
        l.bands.push_back(std::move(bd));
    }

    // Checked after the bands are read, since it looks at them as a whole. The test of the bands
    // already rules out group bands; the one below it catches groups declared without any.
    if (l.labels) {
        for (const band &bd : l.bands)
            if (bd.kind != band_kind::detail)
                r.fail(QStringLiteral("címkeív elrendezésében csak részletsáv („detail”) lehet"));
        if (!l.groups.empty())
            r.fail(QStringLiteral("címkeív elrendezésében nem lehet csoport"));
        // What a label holds must stay on it, or it would print onto its neighbour.
        double right = 0, bottom = 0;
        for (const band &bd : l.bands)
            for (const item &it : bd.items) {
                // Both ends are compared because a line can run backwards: from x = 50 with width
                // -20 the rightmost point is 50, not 30.
                right = std::max({right, it.x, it.x + it.width});
                bottom = std::max({bottom, it.y, it.y + it.height});
            }
        // The small allowance absorbs rounding: a label size comes from a division, and content
        // meant to fill the label exactly could otherwise be refused.
        if (right > l.label_width() + 1e-6 || bottom > l.label_height() + 1e-6)
            r.fail(QStringLiteral("a címke tartalma nem fér el a címkén: %1 × %2 mm kellene, egy címke %3 × %4 mm")
                       .arg(QString::number(right, 'f', 1).replace(u'.', u','),
                            QString::number(bottom, 'f', 1).replace(u'.', u','),
                            QString::number(l.label_width(), 'f', 1).replace(u'.', u','),
                            QString::number(l.label_height(), 'f', 1).replace(u'.', u',')));
    }
    return l;
}

namespace {
QMutex shipped_mutex;
// Created on first use, so it is ready whenever start-up code sets it. It takes no lock itself;
// the two functions below hold shipped_mutex while they use the reference.
QStringList &shipped()
{
    static QStringList folders;
    return folders;
}
} // namespace

void set_shipped_layout_folders(QStringList folders)
{
    const QMutexLocker lock(&shipped_mutex);
    shipped() = std::move(folders);
}

// Returns a copy made under the lock, so the caller can walk the list without holding it while
// another thread sets a new one.
QStringList shipped_layout_folders()
{
    const QMutexLocker lock(&shipped_mutex);
    return shipped();
}

QString existing_layout_file(const QString &path)
{
    if (QFileInfo(path).isFile())
        return path;
    // Only the file name is carried over to the shipped folders; the folder part of the wanted
    // path plays no role there.
    const QString name = QFileInfo(path).fileName();
    // A path ending in a separator has no file name, so there is nothing to look for in the
    // shipped folders.
    if (name.isEmpty())
        return path;
    for (const QString &folder : shipped_layout_folders())
        if (const QString file = QDir(folder).filePath(name); QFileInfo(file).isFile())
            return file;
    // Nothing was found: the wanted path goes back unchanged, so that load_layout's error names
    // the file that was asked for.
    return path;
}

// The path found may differ from the wanted one, so the messages, the name and the folder below
// are all taken from the path found.
layout load_layout(const QString &wanted)
{
    const QString path = existing_layout_file(wanted);
    const QFileInfo info(path);
    QFile f(path);
    if (!info.exists())
        throw report_error(QStringLiteral("A(z) „%1” elrendezés nem található (%2).").arg(info.completeBaseName(), path));
    if (!f.open(QIODevice::ReadOnly))
        throw report_error(QStringLiteral("A(z) „%1” elrendezés nem nyitható meg (%2): %3.")
                               .arg(info.completeBaseName(), path, platform::file_error_reason(errno)));
    // Tested before readAll, so an oversized file is not pulled into memory. Exactly 16 MiB still
    // passes.
    if (f.size() > 16 * 1024 * 1024)
        throw report_error(QStringLiteral("A(z) „%1” elrendezés túl nagy.").arg(path));
    layout l = parse_layout(f.readAll(), info.completeBaseName());
    // The folder of the file really read: a shipped layout thus finds its images beside itself and
    // not in the report folder.
    l.folder = info.absolutePath();
    return l;
}

// The folder is not written, as it depends on where the file lies. Values that parse_layout would
// refuse in a given case, such as measures for a named size, have to be left out here.
QByteArray layout_json(const layout &l)
{
    QJsonObject root;
    root["name"] = l.name;
    QJsonObject page;
    page["size"] = l.page.size;
    // parse_layout demands both measures for "custom" and refuses them for named sizes.
    if (l.page.size == u"custom") {
        page["width"] = l.page.width;
        page["height"] = l.page.height;
    }
    page["orientation"] = l.page.landscape ? "landscape" : "portrait";
    page["margins"] = QJsonObject{{"left", l.page.margin_left},
                                  {"top", l.page.margin_top},
                                  {"right", l.page.margin_right},
                                  {"bottom", l.page.margin_bottom}};
    root["page"] = page;
    if (l.labels)
        root["labels"] = QJsonObject{{"across", l.labels->across},
                                     {"down", l.labels->down},
                                     {"column_gap", l.labels->column_gap},
                                     {"row_gap", l.labels->row_gap}};
    root["font"] = font_json(l.font);
    if (!l.groups.empty()) {
        QJsonArray groups;
        for (const group &g : l.groups) {
            QJsonObject o{{"name", g.name}, {"expression", g.expression}};
            if (g.new_page)
                o["new_page"] = true;
            groups.append(o);
        }
        root["groups"] = groups;
    }
    QJsonArray bands;
    for (const band &b : l.bands) {
        QJsonObject o;
        for (const auto &[k, n] : band_names)
            if (k == b.kind)
                o["kind"] = QString::fromLatin1(n);
        // Written when present only, since parse_layout allows a group name on group bands alone.
        if (!b.group.isEmpty())
            o["group"] = b.group;
        o["height"] = b.height;
        if (!b.print_when.isEmpty())
            o["print_when"] = b.print_when;
        QJsonArray items;
        for (const item &it : b.items)
            items.append(item_json(it));
        o["items"] = items;
        bands.append(o);
    }
    root["bands"] = bands;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void save_layout(const layout &l, const QString &path)
{
    // A firm's first own copy of a shipped layout makes the report folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    whole_file f(path);
    const QByteArray bytes = layout_json(l);
    // The steps stop at the first failure, so commit is reached only after the full number of
    // bytes was taken; a short write counts as a failure.
    if (!f.open() || f.write(bytes) != bytes.size() || !f.commit())
        throw report_error(QStringLiteral("A(z) „%1” elrendezés nem írható: %2.").arg(path, f.reason()));
}

} // namespace platform::report
