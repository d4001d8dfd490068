/*
 * Turns a layout and its rows into finished pages of drawing steps. A builder first compiles every
 * expression and font, then walks the filtered rows, either as bands with groups or as a grid of
 * labels. Each band is prepared relative to its own corner, which gives its real height, and only
 * then moved to its place on the page. Expressions read the current row, page number and sums from
 * one shared evaluation state, so that state must be set before a band is prepared. Refused input
 * ends the run with a report_error, and no partial document is returned.
 */
#include "platform/report/engine.h"

#include "platform/report/barcode.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QSet>
#include <memory>

namespace platform::report {

namespace {

using core::Value;

// Text is measured at a printer's resolution, unhinted, so that what fits on
// the measuring device fits on every output.
constexpr double measure_dpi = 1200.0;
// About 47.24 measuring pixels to a millimetre; it converts widths going into the font metrics and
// heights coming out.
constexpr double measure_px_per_mm = measure_dpi / 25.4;
constexpr double barcode_gap_mm = 2.0;
constexpr double epsilon = 1e-6;

const QImage &measure_device()
{
    // A one-pixel image is enough, because font metrics take only the resolution from it: 1200 /
    // 0.0254 rounds to 47244 dots per metre.
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(measure_dpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return device;
}

// A layout item with its expressions parsed and its font and alignment resolved. src points into
// the caller's layout, which must outlive it.
struct compiled_item {
    const item *src = nullptr;
    expression value;
    expression when;
    int font = 0;
    int flags = 0;
};

struct compiled_band {
    const band *src = nullptr;
    expression when;
    std::vector<compiled_item> items;
    int group = -1;  // the group of a group band
};

// One sum or count inside a compiled expression. Its position in aggregates_ is also its slot in
// aggregate_values_. The pointer leads into bands_, so that vector must not grow or move once
// these exist.
struct aggregate_ref {
    const expression *e;
    int index;
    int scope;  // group level, -1 for the whole report
    bool count;
};

// A band's drawing steps relative to its top left corner, with the height it takes.
struct placed_band {
    double height = 0;
    std::vector<draw_op> ops;
};

// Returns a shifted copy and leaves the original relative to its band. Lines and bars have their
// own branches because they hold no single rect; a new kind of step without a rect member needs
// one too.
draw_op moved(const draw_op &op, double dx, double dy)
{
    return std::visit(
        [&](const auto &o) -> draw_op {
            using T = std::decay_t<decltype(o)>;
            T c = o;
            if constexpr (std::is_same_v<T, line_op>)
                c.line.translate(dx, dy);
            else if constexpr (std::is_same_v<T, bars_op>) {
                for (QRectF &r : c.bars)
                    r.translate(dx, dy);
            } else
                c.rect.translate(dx, dy);
            return c;
        },
        op);
}

// A null adds nothing, so a sum over nulls alone stays at 0. Two integers add up as an integer
// until the result would overflow 64 bits; from there the sum goes on as a decimal.
Value add_values(const Value &acc, const Value &v)
{
    if (v.is_null())
        return acc;
    if (acc.type() == Value::kind::integer && v.type() == Value::kind::integer) {
        std::int64_t r = 0;
        if (!__builtin_add_overflow(acc.as_int(), v.as_int(), &r))
            return Value(r);
    }
    return Value(acc.to_decimal() + v.to_decimal());
}

class builder {
public:
    // scope_ must be filled before compile(), which binds every expression against it. st_ keeps
    // the address of aggregate_values_, so a builder has to stay where it was constructed.
    builder(const layout &l, const report_data &d, int total_pages) : l_(l), d_(d)
    {
        doc_.name = l.name;
        doc_.setup = l.page;
        st_.pages = total_pages;
        st_.aggregates = &aggregate_values_;
        scope_.main = d.rows;
        scope_.main_alias = d.alias.isEmpty() && d.rows ? d.rows->alias() : d.alias;
        scope_.others = d.others;
        scope_.vars = &d.vars;
        compile();
    }

    bool uses_page_count() const { return page_count_; }

    // Filters the rows before anything is laid out, so group changes and sums see only the rows
    // that are kept. The document is moved out at the end, so a builder runs once.
    document run()
    {
        if (d_.rows) {
            for (int recno : d_.rows->visible_rows())
                if (!d_.filter || d_.filter(core::row_view(*d_.rows, recno)))
                    rows_.push_back(recno);
        }
        reset_aggregates(-1);
        if (l_.labels)
            run_labels();
        else
            run_bands();
        return std::move(doc_);
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw report_error(QStringLiteral("A(z) „%1” elrendezés: %2").arg(l_.name, what));
    }

    // Parses and binds in one step, and puts the layout's name in front of any error. page_count_
    // stays true once a single expression needs the total.
    expression compile_expression(const QString &text)
    {
        try {
            expression e = expression::parse(text);
            e.bind(scope_);
            page_count_ = page_count_ || e.uses_page_count();
            return e;
        } catch (const report_error &e) {
            fail(e.message());
        }
    }

    // Returns the index of a font, adding it at first use. font_specs_, doc_.fonts and metrics_
    // grow together, so one index serves all three. A missing family is refused, because Qt would
    // quietly substitute another with different widths.
    int font_index(const font_spec &spec)
    {
        for (size_t i = 0; i < font_specs_.size(); ++i)
            if (font_specs_[i] == spec)
                return static_cast<int>(i);
        if (!installed_.contains(spec.family.toLower())) {
            static const QStringList families = QFontDatabase::families();
            if (!families.contains(spec.family, Qt::CaseInsensitive))
                fail(QStringLiteral("a(z) „%1” betűkészlet nincs telepítve.").arg(spec.family));
            installed_.insert(spec.family.toLower());
        }
        QFont f(spec.family);
        f.setPointSizeF(spec.size);
        f.setBold(spec.bold);
        f.setItalic(spec.italic);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setStyleStrategy(QFont::PreferOutline);
        font_specs_.push_back(spec);
        doc_.fonts.push_back(f);
        metrics_.push_back(std::make_unique<QFontMetricsF>(f, &measure_device()));
        return static_cast<int>(font_specs_.size()) - 1;
    }

    void compile()
    {
        for (const group &g : l_.groups)
            group_keys_.push_back(compile_expression(g.expression));
        bands_.reserve(l_.bands.size());
        for (const band &b : l_.bands) {
            compiled_band cb;
            cb.src = &b;
            cb.when = compile_expression(b.print_when);
            // Group names match without regard to case. Bands of other kinds, and names that match
            // no group, keep -1.
            for (size_t g = 0; g < l_.groups.size(); ++g)
                if ((b.kind == band_kind::group_header || b.kind == band_kind::group_footer) &&
                    l_.groups[g].name.compare(b.group, Qt::CaseInsensitive) == 0)
                    cb.group = static_cast<int>(g);
            for (const item &it : b.items) {
                compiled_item ci;
                ci.src = &it;
                ci.value = compile_expression(it.expression);
                ci.when = compile_expression(it.print_when);
                ci.font = font_index(it.font.value_or(l_.font));
                int flags = it.align == h_align::left ? Qt::AlignLeft
                            : it.align == h_align::center ? Qt::AlignHCenter
                                                          : Qt::AlignRight;
                flags |= it.valign == v_align::top ? Qt::AlignTop
                         : it.valign == v_align::middle ? Qt::AlignVCenter
                                                        : Qt::AlignBottom;
                if (it.wrap)
                    flags |= Qt::TextWordWrap;
                ci.flags = flags;
                // human_readable counts as 0 or 1 here, so the caption's line is taken off only
                // when it is printed: 10 mm with a 4 mm caption leaves 6 mm of bars.
                if (it.kind == item_kind::barcode && it.height - line_height(ci.font) * it.human_readable < 3)
                    fail(QStringLiteral("a vonalkód magassága legalább 3 mm a felirata nélkül."));
                cb.items.push_back(std::move(ci));
            }
            bands_.push_back(std::move(cb));
        }
        // The expressions stay where they are from here on, so their sums can be referred to.
        for (compiled_band &cb : bands_) {
            // A sum covers the group of the band it stands in. In a band without a group, such as
            // the detail or the summary, it runs over the whole report.
            const int scope = cb.group;
            auto take = [&](expression &e) {
                for (int i = 0; i < e.aggregate_count(); ++i) {
                    e.set_aggregate_slot(i, static_cast<int>(aggregates_.size()));
                    aggregates_.push_back({&e, i, scope, e.aggregate_is_count(i)});
                }
            };
            take(cb.when);
            for (compiled_item &ci : cb.items) {
                take(ci.value);
                take(ci.when);
            }
        }
        // Keys are evaluated before their row is added to the sums, and the loop above gives their
        // aggregates no slot.
        for (expression &e : group_keys_)
            if (e.aggregate_count() > 0)
                fail(QStringLiteral("csoport kifejezésében nem lehet összegzés („%1”).").arg(e.text()));
        aggregate_values_.assign(aggregates_.size(), Value(0));
    }

    // The first band of that kind and group wins. A null result is normal: place() and
    // place_fixed() take it as nothing to draw.
    const compiled_band *find(band_kind k, int grp = -1) const
    {
        for (const compiled_band &b : bands_)
            if (b.src->kind == k && b.group == grp)
                return &b;
        return nullptr;
    }

    double line_height(int font) const { return metrics_[static_cast<size_t>(font)]->height() / measure_px_per_mm; }

    // The huge height leaves only the width as a limit, so the result is what the text needs once
    // wrapped according to its flags.
    double text_height(int font, double width, int flags, const QString &s) const
    {
        const QRectF r = metrics_[static_cast<size_t>(font)]->boundingRect(
            QRectF(0, 0, width * measure_px_per_mm, 1e7), flags, s);
        return r.height() / measure_px_per_mm;
    }

    // Clears the given level and all levels nested in it. With three groups, level 1 clears scopes
    // 1 and 2 and keeps 0 and the report's -1; only level -1 clears everything.
    void reset_aggregates(int level)
    {
        for (size_t i = 0; i < aggregates_.size(); ++i)
            if (aggregates_[i].scope >= level)
                aggregate_values_[i] = Value(0);
    }

    // Adds the current row to every sum, whatever its scope, so it must run exactly once for each
    // row. A count goes up by 1 without looking at its argument.
    void accumulate()
    {
        for (size_t i = 0; i < aggregates_.size(); ++i) {
            const aggregate_ref &a = aggregates_[i];
            if (a.count)
                aggregate_values_[i] = add_values(aggregate_values_[i], Value(1));
            else
                aggregate_values_[i] = add_values(aggregate_values_[i], a.e->aggregate_argument(a.index, st_));
        }
    }

    // A picture that fails to load is remembered as a null image, so a logo missing from a
    // thousand rows is looked for once.
    QImage image(const QString &path)
    {
        auto it = images_.constFind(path);
        if (it != images_.constEnd())
            return it.value();
        QImage img(path);
        images_.insert(path, img);
        return img;
    }

    // Draws the field's identifiers as separate symbols, one below another, each with the item's
    // full height.
    void place_barcodes(const compiled_item &ci, const QRectF &r, placed_band &out)
    {
        const item &it = *ci.src;
        const QStringList ids = barcode_identifiers(display_text(ci.value.eval(st_)));
        const double text_h = it.human_readable ? line_height(ci.font) : 0;
        const double bars_h = r.height() - text_h;
        double y = r.y();
        for (const QString &id : ids) {
            const barcode_bars bars = encode_barcode(it.code, id);
            const int span = bars.modules + 2 * barcode_quiet_modules;
            // The quiet zones take part in the fit. A symbol of 100 modules spans 120: in 80 mm it
            // would get 0.667 and is held at 0.5, in 40 mm it gets 0.333, and in 30 mm only 0.25,
            // which is refused.
            const double x = std::min(barcode_max_module_mm, r.width() / span);
            if (x + epsilon < barcode_min_module_mm)
                fail(QStringLiteral("a(z) „%1” azonosító nem fér el vonalkódként a(z) %2 mm széles helyen "
                                    "(legalább %3 mm kellene). Semmi sem lett kinyomtatva.")
                         .arg(id, format_number(core::Decimal::from_double(r.width(), 1), 1),
                              format_number(core::Decimal::from_double(span * barcode_min_module_mm, 1), 1)));
            const double width = bars.modules * x;
            // Left and right alignment step in by the quiet zone. Centring needs no such step, as
            // the span already left at least that much on both sides.
            const double x0 = it.align == h_align::left     ? r.x() + barcode_quiet_modules * x
                              : it.align == h_align::center ? r.x() + (r.width() - width) / 2
                                                            : r.right() - barcode_quiet_modules * x - width;
            bars_op op;
            op.bars.reserve(bars.bars.size());
            for (const auto &b : bars.bars)
                op.bars.emplace_back(x0 + b.x * x, y, b.width * x, bars_h);
            out.ops.emplace_back(std::move(op));
            if (it.human_readable) {
                // Under the symbol itself, which is narrower than its place when aligned to a side.
                const double quiet = barcode_quiet_modules * x;
                const double left = std::max(r.x(), x0 - quiet), right = std::min(r.right(), x0 + width + quiet);
                out.ops.emplace_back(text_op{QRectF(left, y + bars_h, right - left, text_h), id, ci.font,
                                             Qt::AlignHCenter | Qt::AlignTop});
            }
            y += r.height() + barcode_gap_mm;
        }
        // A single symbol keeps the band's height. Two of 20 mm starting at 5 reach 5 + 22 + 22 =
        // 49, less the last gap: 47 mm.
        if (ids.size() > 1)
            out.height = std::max(out.height, y - barcode_gap_mm);
    }

    // Evaluates a band against the current state without touching the page, so place() can measure
    // it first and prepare it again elsewhere. The height starts at the layout's value and can
    // only grow.
    placed_band prepare(const compiled_band &b)
    {
        placed_band out;
        out.height = b.src->height;
        for (const compiled_item &ci : b.items) {
            const item &it = *ci.src;
            if (!ci.when.test(st_))
                continue;
            QRectF r(it.x, it.y, it.width, it.height);
            switch (it.kind) {
            case item_kind::text:
            case item_kind::field: {
                QString s = it.kind == item_kind::text ? it.text : display_text(ci.value.eval(st_));
                // Stored texts join their lines with CR (the invoice's issuer block) or CR LF;
                // the painter breaks lines at LF only.
                s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                if (s.isEmpty())
                    break;
                if (it.stretch) {
                    const double h = text_height(ci.font, it.width, ci.flags, s);
                    // Stretching never shrinks an item, and items below it in the band are not
                    // pushed down.
                    if (h > r.height())
                        r.setHeight(h);
                    out.height = std::max(out.height, r.bottom());
                }
                out.ops.emplace_back(text_op{r, s, ci.font, ci.flags});
                break;
            }
            case item_kind::line:
                out.ops.emplace_back(line_op{QLineF(it.x, it.y, it.x + it.width, it.y + it.height), it.line_width});
                break;
            case item_kind::box: out.ops.emplace_back(box_op{r, it.line_width}); break;
            case item_kind::image: {
                // A value expression takes precedence over the fixed file name; a relative path is
                // resolved from the layout's folder.
                QString path = ci.value.empty() ? it.file : display_text(ci.value.eval(st_)).trimmed();
                if (path.isEmpty())
                    break;
                if (QFileInfo(path).isRelative())
                    path = QDir(l_.folder).filePath(path);
                const QImage img = image(path);
                // A picture that cannot be read leaves its place empty instead of stopping the
                // report.
                if (img.isNull() || img.width() <= 0 || img.height() <= 0)
                    break;
                // The smaller ratio keeps the proportions: 400 x 200 pixels in 40 x 40 mm gives
                // 0.1 and 0.2, so the picture is drawn 40 x 20 mm.
                const double scale = std::min(r.width() / img.width(), r.height() / img.height());
                const double w = img.width() * scale, h = img.height() * scale;
                const double x = it.align == h_align::left     ? r.x()
                                 : it.align == h_align::center ? r.x() + (r.width() - w) / 2
                                                               : r.right() - w;
                const double y = it.valign == v_align::top      ? r.y()
                                 : it.valign == v_align::middle ? r.y() + (r.height() - h) / 2
                                                                : r.bottom() - h;
                out.ops.emplace_back(image_op{QRectF(x, y, w, h), img});
                break;
            }
            case item_kind::barcode: place_barcodes(ci, r, out); break;
            }
        }
        return out;
    }

    void emit(const placed_band &p, double x, double y)
    {
        auto &ops = doc_.pages.back().ops;
        for (const draw_op &op : p.ops)
            ops.push_back(moved(op, x, y));
    }

    // Lowest point a body band may reach. The footer's declared height is kept free even when its
    // condition hides it: 297 mm less a 10 mm margin and a 15 mm footer gives 272.
    double body_bottom() const
    {
        const compiled_band *footer = find(band_kind::page_footer);
        return l_.page.sheet_height() - l_.page.margin_bottom - (footer ? footer->src->height : 0);
    }

    // The page number is set before the title and header are prepared, so they show the new page.
    // They do not count as body, so page_has_body_ is still false afterwards.
    void start_page(bool first)
    {
        doc_.pages.emplace_back();
        st_.page = static_cast<int>(doc_.pages.size());
        y_ = l_.page.margin_top;
        page_has_body_ = false;
        if (first)
            place_fixed(find(band_kind::title));
        place_fixed(find(band_kind::page_header));
    }

    void finish_page()
    {
        const compiled_band *footer = find(band_kind::page_footer);
        if (footer && footer->when.test(st_))
            emit(prepare(*footer), l_.page.margin_left,
                 l_.page.sheet_height() - l_.page.margin_bottom - footer->src->height);
    }

    void place_fixed(const compiled_band *b)
    {
        if (!b || !b->when.test(st_))
            return;
        const placed_band p = prepare(*b);
        emit(p, l_.page.margin_left, y_);
        y_ += p.height;
    }

    // Places a body band, breaking the page first when it does not fit. The break needs body on
    // the current page: a band taller than a whole page is drawn on a fresh one and runs over,
    // where another break would gain nothing.
    void place(const compiled_band *b)
    {
        if (!b || !b->when.test(st_))
            return;
        placed_band p = prepare(*b);
        if (y_ + p.height > body_bottom() + epsilon && page_has_body_) {
            finish_page();
            start_page(false);
            // Values that show the page (page()) are taken on the page the band lands on.
            p = prepare(*b);
        }
        emit(p, l_.page.margin_left, y_);
        y_ += p.height;
        page_has_body_ = true;
    }

    // A page with only its title and header is used as it is, so a group that starts there leaves
    // no blank page behind.
    void new_page_for_group()
    {
        if (!page_has_body_)
            return;
        finish_page();
        start_page(false);
    }

    // Compares each row's group keys with the row before it, closes and opens groups from the
    // outermost change inwards, then adds the row and places its detail. Without rows, the title,
    // header, summary and footer are still produced, with the row at -1.
    void run_bands()
    {
        const int levels = static_cast<int>(l_.groups.size());
        std::vector<Value> previous(static_cast<size_t>(levels));
        st_.row = rows_.empty() ? -1 : rows_.front();
        start_page(true);
        const compiled_band *detail = find(band_kind::detail);
        for (size_t i = 0; i < rows_.size(); ++i) {
            st_.row = rows_[i];
            std::vector<Value> keys(static_cast<size_t>(levels));
            for (int g = 0; g < levels; ++g)
                keys[static_cast<size_t>(g)] = group_keys_[static_cast<size_t>(g)].eval(st_);
            // The outermost group whose key changed; levels means none did. Going from (A, 1, x)
            // to (A, 2, x) gives 1, so groups 1 and 2 both close and reopen although x is the
            // same.
            int changed = levels;
            if (i == 0)
                changed = 0;
            else
                for (int g = 0; g < levels; ++g)
                    if (!(keys[static_cast<size_t>(g)] == previous[static_cast<size_t>(g)])) {
                        changed = g;
                        break;
                    }
            if (i > 0 && changed < levels) {
                // Footers belong to the group that is ending, so they are evaluated on its last
                // row, and before the reset below clears its sums.
                st_.row = rows_[i - 1];
                for (int g = levels - 1; g >= changed; --g)
                    place(find(band_kind::group_footer, g));
                st_.row = rows_[i];
            }
            for (int g = changed; g < levels; ++g) {
                reset_aggregates(g);
                if (l_.groups[static_cast<size_t>(g)].new_page && i > 0)
                    new_page_for_group();
                place(find(band_kind::group_header, g));
            }
            // Added before the detail is placed, so a running sum printed there includes its own
            // row.
            accumulate();
            place(detail);
            previous = std::move(keys);
        }
        // No later row comes to close the last groups, so they are closed here, innermost first,
        // with the state still on the last row.
        if (!rows_.empty())
            for (int g = levels - 1; g >= 0; --g)
                place(find(band_kind::group_footer, g));
        place(find(band_kind::summary));
        finish_page();
    }

    // Fills a fixed grid row by row using the detail band alone; headers, footers and groups are
    // not drawn. Without rows the result is one empty page.
    void run_labels()
    {
        const label_sheet &sheet = *l_.labels;
        const double w = l_.label_width(), h = l_.label_height();
        const int per_page = sheet.across * sheet.down;
        const compiled_band *detail = find(band_kind::detail);
        doc_.pages.emplace_back();
        st_.page = 1;
        int n = 0;
        for (int recno : rows_) {
            if (n == per_page) {
                doc_.pages.emplace_back();
                st_.page = static_cast<int>(doc_.pages.size());
                n = 0;
            }
            st_.row = recno;
            accumulate();
            // A label whose condition fails still uses up its place, as n goes up either way. With
            // 3 across, n = 4 is the second column of the second row.
            if (detail && detail->when.test(st_)) {
                const int col = n % sheet.across, row = n / sheet.across;
                emit(prepare(*detail), l_.page.margin_left + col * (w + sheet.column_gap),
                     l_.page.margin_top + row * (h + sheet.row_gap));
            }
            ++n;
        }
    }

    // Both are references, so the layout and the data must outlive the builder.
    const layout &l_;
    const report_data &d_;
    name_scope scope_;
    document doc_;
    eval_state st_;
    std::vector<compiled_band> bands_;
    std::vector<expression> group_keys_;
    std::vector<aggregate_ref> aggregates_;
    std::vector<Value> aggregate_values_;
    std::vector<font_spec> font_specs_;
    std::vector<std::unique_ptr<QFontMetricsF>> metrics_;
    QSet<QString> installed_;
    QHash<QString, QImage> images_;
    std::vector<int> rows_;
    double y_ = 0;
    bool page_has_body_ = false;
    bool page_count_ = false;
};

} // namespace

// The number of pages is known only after a run, so the first pass works with 0. If an expression
// asks for the total, a new builder repeats the work with the real count; other reports are built
// once.
document build_document(const layout &l, const report_data &data)
{
    builder first(l, data, 0);
    document doc = first.run();
    if (!first.uses_page_count())
        return doc;
    builder second(l, data, static_cast<int>(doc.pages.size()));
    return second.run();
}

// The loaded layout is a temporary that lives until the call returns, which is long enough because
// the document keeps copies and no pointers into it.
document run_report(const QString &folder, const QString &name, const report_data &data)
{
    return build_document(load_layout(layout_file(folder, name)), data);
}

} // namespace platform::report
