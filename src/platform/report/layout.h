#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::report {

// Everything the engine refuses (a layout file, an expression, a barcode that
// does not fit, a failed output) comes as this error; the message is Hungarian
// and fit to show as it stands.
class report_error : public std::runtime_error {
public:
    explicit report_error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

struct font_spec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    bool operator==(const font_spec &) const = default;
};

enum class item_kind { text, field, line, box, image, barcode };
enum class h_align { left, center, right };
enum class v_align { top, middle, bottom };
enum class symbology { code39, code128 };

// One thing printed in a band. Positions and sizes are millimetres from the
// band's top left corner (a label's corner on a label sheet). A line runs from
// (x, y) to (x + width, y + height).
struct item {
    item_kind kind = item_kind::text;
    double x = 0, y = 0, width = 0, height = 0;
    QString text;        // text: the static text
    QString expression;  // field: its value; image: the file's path; barcode: the identifiers
    QString file;        // image: a file beside the layout, when no expression names one
    QString print_when;  // printed only when this condition holds (empty: always)
    std::optional<font_spec> font;  // the layout's font when absent
    h_align align = h_align::left;
    v_align valign = v_align::top;
    bool wrap = false;     // breaks the text into lines at word boundaries
    bool stretch = false;  // the band grows when the wrapped text needs more room
    double line_width = 0.25;
    symbology code = symbology::code39;
    bool human_readable = true;  // the identifier printed under its barcode
    bool operator==(const item &) const = default;
};

enum class band_kind { title, page_header, group_header, detail, group_footer, page_footer, summary };

struct band {
    band_kind kind = band_kind::detail;
    QString group;  // group bands: the group's name
    double height = 0;
    QString print_when;
    std::vector<item> items;
    bool operator==(const band &) const = default;
};

// Rows with equal values of the expression form one group; groups nest in
// their order (the first is the outermost).
struct group {
    QString name;
    QString expression;
    bool new_page = false;  // each group starts on a new page
    bool operator==(const group &) const = default;
};

struct page_setup {
    QString size = QStringLiteral("A4");  // A3, A4, A5, A6, Letter, or "custom" with width and height
    double width = 210, height = 297;     // portrait measures; filled in for named sizes
    bool landscape = false;
    double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
    bool operator==(const page_setup &) const = default;
    // The sheet as it lies: width and height swapped for landscape.
    double sheet_width() const { return landscape ? height : width; }
    double sheet_height() const { return landscape ? width : height; }
};

// A label sheet: the area inside the margins is cut into `across` x `down`
// labels; the detail band is printed once per label, left to right, then down.
struct label_sheet {
    int across = 1;
    int down = 1;
    double column_gap = 0, row_gap = 0;
    bool operator==(const label_sheet &) const = default;
};

struct layout {
    QString name;
    page_setup page;
    std::optional<label_sheet> labels;
    font_spec font;
    std::vector<group> groups;
    std::vector<band> bands;
    QString folder;  // where the file was read from; relative image files lie there
    bool operator==(const layout &o) const
    {
        return name == o.name && page == o.page && labels == o.labels && font == o.font && groups == o.groups &&
               bands == o.bands;
    }

    const band *find_band(band_kind k, const QString &group = {}) const;
    // Width and height of one label; only for label sheets.
    double label_width() const;
    double label_height() const;
};

// Width and height (portrait, millimetres) of a named sheet size: A3, A4, A5, A6, Letter.
std::optional<std::pair<double, double>> named_page_size(const QString &name);

// The file of a layout: `folder`/`name` + ".json". The name must be one plain
// file name (no folder part, not "." or ".."); anything else is refused.
QString layout_file(const QString &folder, const QString &name);

// The folders of the layouts that come with the program, set once at start-up.
// A layout missing from the report folder is read from the first of them that
// has a file of its name, so that a fresh workstation prints at once while a
// firm's own copy in the report folder wins.
void set_shipped_layout_folders(QStringList folders);
QStringList shipped_layout_folders();
// The file that a layout path is read from: the path itself when it exists,
// else the shipped layout of the same file name, else the path.
QString existing_layout_file(const QString &path);

// Reads a layout file (or the shipped one, as existing_layout_file says).
// Unknown keys, kinds and values are refused with the file's name and the
// place in the message, as is an expression that is not well formed or calls
// a function the engine does not offer.
layout load_layout(const QString &path);
layout parse_layout(const QByteArray &json, const QString &name);
// The same structure as JSON text, as load_layout reads it back.
QByteArray layout_json(const layout &l);
// Writes the layout file in one step: the old file stays whole when the write fails.
void save_layout(const layout &l, const QString &path);

} // namespace platform::report
