/*
 * Builds the maximized modal dialog for editing tariffs: tabs of amount boxes and band grids over
 * a rules object that keeps the values, cursors and filters. Text typed in the amount boxes goes
 * to the rules on each edit, and a refused value is put back from them. The rules answer through
 * hooks that detach, bind or redraw the grids and refill the boxes. The constructor's order
 * matters: hooks and pages first, then rules_.open(), then the delegates, filter lists and first
 * bindings that need open cursors. Closing and destroying the dialog both end in shut(), which
 * does its work once.
 */
#include "tariffs/tarifalas.h"

#include "customers/ugyfel_v.h"
#include "platform/messages.h"
#include "ui/combo_boxes.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace tariffs {

using core::Decimal;
using core::Value;

namespace {

// An amount of at most `digits` whole digits and two decimals, never below 0 nor
// above the limit; empty for an amount not given.
class amount_validator : public QValidator {
public:
    // With digits = 5 the pattern takes "12345,67" and ",5" but not "123456" or "1,234". Comma and
    // point both count as the decimal separator, and a sign never matches.
    amount_validator(int digits, Decimal limit, QObject *parent)
        : QValidator(parent), pattern_(QStringLiteral("^\\d{0,%1}([.,]\\d{0,2})?$").arg(digits)), limit_(limit)
    {
    }
    State validate(QString &input, int &) const override
    {
        const QString t = input.trimmed();
        if (t.isEmpty())
            return Acceptable;
        if (!pattern_.match(t).hasMatch())
            return Invalid;
        // A lone separator fits the pattern but is not a number yet; Intermediate lets the user
        // type on to ",5".
        if (t == u"." || t == u",")
            return Intermediate;
        // A trailing separator is cut before parsing, so "12," is checked as 12. A value equal to
        // the limit passes; one above it is Invalid, so the line edit refuses the keystroke
        // itself.
        const auto d = Decimal::parse(t.endsWith(u'.') || t.endsWith(u',') ? t.chopped(1) : t);
        return d && *d <= limit_ ? Acceptable : Invalid;
    }

private:
    QRegularExpression pattern_;
    Decimal limit_;
};

// A number cell of a band or extra grid: no frame, its whole text selected on
// entry; a value that does not fit the cell's mask is refused with a message and
// the row keeps what it had.
class number_delegate : public QStyledItemDelegate {
public:
    // The delegate's parent is the grid it serves, which also deletes it.
    number_delegate(int decimals, QObject *parent) : QStyledItemDelegate(parent), decimals_(decimals) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setTextMargins(0, 0, 0, 0);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Digits with one comma or point and blanks around them; a minus sign cannot be typed. The
        // validator belongs to the editor and goes with it.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\s*\\d*([.,]\\d*)?\\s*$")), e));
        // The mask allows any number of digits; what the cell's column does not take is told on leaving it.
        e->setMaxLength(20);
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        // Selecting waits for the event loop, so it comes after the view has finished opening the
        // editor. With e as the context object the call is dropped if the editor is gone by then.
        if (auto *e = qobject_cast<QLineEdit *>(editor))
            QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *e = qobject_cast<QLineEdit *>(editor);
        if (!e || busy_)
            return;
        Value v;
        QString refusal;
        // grid_number() gives either the value in v or the message in refusal. Returning before
        // setData() is what leaves the cell's old value in place.
        if (!tarifalas_rules::grid_number(e->text(), decimals_, v, refusal)) {
            // The box takes the focus: the editor's second commit meanwhile is not a new one.
            busy_ = true;
            platform::current_messages().warning(QString(), refusal);
            busy_ = false;
            return;
        }
        // A null value is written as empty text, any other in Decimal's own form rather than as it
        // was typed.
        model->setData(index, v.is_null() ? QString() : v.to_decimal().to_string(), Qt::EditRole);
    }

private:
    // Handed to grid_number(): 1 for the bound columns, 2 for the prices.
    int decimals_;
    // Mutable because setModelData() is const; true only while the refusal box is open.
    mutable bool busy_ = false;
};

// Picks the delegate of a column: the first two are typed numbers, the last two are chosen from a
// list.
enum class editor { bound, price, shipment_type, service };

// The captions are UTF-8 literals with accents, so they go through fromUtf8(); the field names are
// plain Latin-1.
struct column_spec {
    const char *field;
    const char *caption;
    editor kind;
};

// The single source of a grid's column order. bind() attaches the columns in this order and the
// constructor sets the delegates by the same index, so a column added or moved here changes both
// together.
std::vector<column_spec> columns_of(tariff_grid g)
{
    switch (g) {
    case tariff_grid::insurance_plus:
    case tariff_grid::pay_at_delivery:
    case tariff_grid::rshipment:
        return {{"value_min", "Tól", editor::bound}, {"value_max", "Ig", editor::bound}, {"price", "Ár", editor::price}};
    case tariff_grid::weight:
    case tariff_grid::tray:
    case tariff_grid::pallet:
        return {{"shipment_type_id", "Csomag", editor::shipment_type}, {"service_id", "Szolgáltatás", editor::service},
                {"value_min", "Tól", editor::bound},                     {"value_max", "Ig", editor::bound},
                {"price_bpbp", "Ár BP-BP", editor::price},                {"price", "Ár BP-V", editor::price},
                {"price_vv", "Ár V-V", editor::price}};
    case tariff_grid::weight_extra:
    case tariff_grid::tray_extra:
    case tariff_grid::pallet_extra: {
        // Extra weight is priced per n_kg, while the tray and pallet extras share n_pcs; the other
        // columns are the same for the three.
        const bool kg = g == tariff_grid::weight_extra;
        return {{"shipment_type_id", "Csomag", editor::shipment_type}, {"service_id", "Szolgáltatás", editor::service},
                {kg ? "n_kg" : "n_pcs", kg ? "Kg-onként" : "Darabonként", editor::bound},
                {"price_bpbp", "Ár BP-BP", editor::price},                {"price", "Ár BP-V", editor::price},
                {"price_vv", "Ár V-V", editor::price}};
    }
    }
    return {};
}

// Indexed by the enum's number, so the names must stand in the order of tariff_grid's values, and
// a new grid needs its name at the matching place.
const char *grid_name(tariff_grid g)
{
    static const char *const names[] = {"grdBiztositas", "grdUtanvet", "grdCserecsomag", "grdSuly", "grdSulyExtra",
                                        "grdKarton", "grdKartonExtra", "grdRaklap", "grdRaklapExtra"};
    return names[static_cast<size_t>(g)];
}

// A band or extra grid: rows come and go through its buttons only, in the
// cursor's order (no sorting, filter lines or saved layouts of its own).
ui::list_grid *band_grid(tariff_grid g, QWidget *parent)
{
    auto *grid = new ui::list_grid(QString::fromLatin1(grid_name(g)), parent);
    grid->setObjectName(QString::fromLatin1(grid_name(g)));
    ui::list_grid_features none;
    none.sorting = none.filters = none.search = none.column_chooser = none.export_xlsx = none.templates = none.keep_layout = false;
    grid->set_features(none);
    return grid;
}

QPushButton *plain_button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default in Qt; without this, Enter in an amount box could
    // press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

tarifalas::tarifalas(services::catables &ca, QWidget *parent) : QDialog(parent), ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("tarifalas"));
    setWindowTitle(QStringLiteral("Tarifálás"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setModal(true);
    setWindowState(windowState() | Qt::WindowMaximized);
    ui::hide_toolbar();
    // The customer button calls whatever chooser holds when it is clicked, and hands the rules -1
    // if it is empty. The lambda keeps a reference to ca, which therefore has to outlive the
    // dialog.
    chooser = [this, &ca] { return customers::ugyfel_v(ca, this); };

    // Above the pages.
    auto *name_label = new QLabel(QStringLiteral("Ügyfél neve: "), this);
    txtUgyfelNev = new QLineEdit(this);
    txtUgyfelNev->setObjectName(QStringLiteral("txtUgyfelNev"));
    txtUgyfelNev->setReadOnly(true);
    txtUgyfelNev->setFocusPolicy(Qt::NoFocus);
    name_label->setBuddy(txtUgyfelNev);
    cmdAlapTarifa = plain_button(QStringLiteral("Alap tarifa"), "cmdAlapTarifa", this);
    cmdAkciosTarifa = plain_button(QStringLiteral("Akciós tarifa"), "cmdAkciosTarifa", this);
    cmdUgyfelValasztas = plain_button(QString(), "cmdUgyfelValasztas", this);
    cmdUgyfelValasztas->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdUgyfelValasztas->setToolTip(QStringLiteral("Ügyfél választás"));
    lblInfo1 = new QLabel(this);
    lblInfo1->setObjectName(QStringLiteral("lblInfo1"));
    lblInfo2 = new QLabel(this);
    lblInfo2->setObjectName(QStringLiteral("lblInfo2"));
    Akcios = new QLabel(this);
    Akcios->setObjectName(QStringLiteral("Akcios"));
    Akcios->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    Akcios->setToolTip(QStringLiteral("Akciós ügyfél regisztráció"));
    cmdMentes = plain_button(QStringLiteral("Mentés"), "cmdMentes", this);
    cmdKilepes = plain_button(QStringLiteral("Kilépés"), "cmdKilepes", this);

    auto *top = new QHBoxLayout;
    top->addWidget(name_label);
    top->addWidget(txtUgyfelNev, 1);
    top->addWidget(cmdUgyfelValasztas);
    top->addWidget(cmdAlapTarifa);
    top->addWidget(cmdAkciosTarifa);
    auto *info = new QHBoxLayout;
    info->addWidget(lblInfo1);
    info->addWidget(lblInfo2);
    info->addWidget(Akcios);
    info->addStretch(1);
    info->addWidget(cmdMentes);
    info->addWidget(cmdKilepes);

    // The tabs are added below in page order, 1 to 9, because show_set() enables page n as tab n -
    // 1. A tab put in between would shift the pages after it.
    pgfTarifa = new QTabWidget(this);
    pgfTarifa->setObjectName(QStringLiteral("pgfTarifa"));

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(info);
    outer->addWidget(pgfTarifa, 1);

    // The grids let go of their cursors before a loader closes them.
    rules_.unbind_grid = [this](tariff_grid g) {
        if (ui::list_grid *grid = grids[static_cast<size_t>(g)])
            grid->detach();
    };
    rules_.bind_grid = [this](tariff_grid g) { bind(g); };
    rules_.redraw_grid = [this](tariff_grid g) { redraw(g); };
    // Pausing needs the grid to exist already. Resuming goes through bind(), because a detached
    // grid needs its cursor, columns and row filter again.
    rules_.pause_grid = [this](tariff_grid g, bool paused) {
        if (paused)
            grids[static_cast<size_t>(g)]->detach();
        else
            bind(g);
    };
    rules_.fields_loaded = [this] { show_fields(); };
    rules_.set_loaded = [this] { show_set(); };

    // Page 1: the prices of the additional services.
    auto *page1 = new QWidget(pgfTarifa);
    auto *fields = new QGridLayout(page1);
    const auto &services = service_price_fields();
    int shown = 0;
    for (size_t i = 0; i < services.size(); ++i) {
        // The index into service_price_fields() is also the rules' field number and the slot in
        // prices, so the three must stay in step.
        const int field = static_cast<int>(i);
        auto *caption = new QCheckBox(QString::fromUtf8(services[i].caption), page1);
        // The check box serves as a caption: disabled and out of the focus order, it cannot be
        // ticked by the user.
        caption->setEnabled(false);
        caption->setFocusPolicy(Qt::NoFocus);
        QLineEdit *box = amount_box(page1, services[i].column, 5, tarifalas_rules::price_limit(field));
        box->setPlaceholderText(QStringLiteral("Nincs megadva"));
        prices[i] = box;
        // textEdited comes from the user's typing only, not from setText(), so putting back the
        // stored price below does not call this again.
        connect(box, &QLineEdit::textEdited, this, [this, field, box](const QString &text) {
            // "12," is on its way to "12,5": it counts as 12 meanwhile.
            const QString typed = text.endsWith(u'.') || text.endsWith(u',') ? text.chopped(1) : text;
            if (!rules_.set_price(field, Value(typed)))
                box->setText(rules_.price(field).is_null() ? QString() : rules_.price_text(field));
        });
        // A hidden field still has its box and its connection, so prices has no gap, but it takes
        // no place in the layout: shown is not counted up for it.
        if (services[i].hidden) {
            caption->hide();
            box->hide();
            continue;
        }
        // Nine rows to a pair of columns: the eleventh visible field (shown = 10) lands in row 1,
        // with its caption in column 2 and its box in column 3.
        const int row = shown % 9, col = (shown / 9) * 2;
        fields->addWidget(caption, row, col);
        fields->addWidget(box, row, col + 1);
        ++shown;
    }
    // Row 9 lies under the nine used rows and takes the spare height. The box columns 1, 3 and 5
    // share the spare width, which covers three pairs or 27 visible fields.
    fields->setRowStretch(9, 1);
    for (int c = 1; c < 6; c += 2)
        fields->setColumnStretch(c, 1);
    pgfTarifa->addTab(page1, QStringLiteral("Addicionális szolgáltatások"));

    pgfTarifa->addTab(band_page(tariff_grid::insurance_plus, extra_field::insurance_plus_value, extra_field::insurance_plus_price,
                                "A maximális érték felett", "Ft-ként"),
                      QStringLiteral("Biztosítás"));
    pgfTarifa->addTab(band_page(tariff_grid::pay_at_delivery, extra_field::pay_at_delivery_value, extra_field::pay_at_delivery_price,
                                "A maximális érték felett", "Ft-ként"),
                      QStringLiteral("Utánvét"));
    pgfTarifa->addTab(group_page(4, tariff_grid::weight, tariff_grid::weight_extra), QStringLiteral("Súly"));
    pgfTarifa->addTab(band_page(tariff_grid::rshipment, extra_field::rshipment_value, extra_field::rshipment_price,
                                "A maximális súly felett", "Kg-ként"),
                      QStringLiteral("Cserecsomag"));
    pgfTarifa->addTab(group_page(6, tariff_grid::tray, tariff_grid::tray_extra), QStringLiteral("Karton"));

    auto *page7 = new QWidget(pgfTarifa);
    auto *value_fields = new QGridLayout(page7);
    const std::array<std::pair<extra_field, const char *>, 3> by_value = {
        {{extra_field::value_minimum, "Minimum:"}, {extra_field::value_percent, "Jutalék %:"}, {extra_field::value_maximum, "Maximum:"}}};
    for (size_t i = 0; i < by_value.size(); ++i) {
        const auto [f, caption] = by_value[i];
        QLineEdit *box = amount_box(page7, tarifalas_rules::extra_column(f), 8, Decimal(9999999999, 2));
        extras[static_cast<size_t>(f)] = box;
        auto *label = new QLabel(QString::fromUtf8(caption), page7);
        label->setBuddy(box);
        value_fields->addWidget(label, static_cast<int>(i), 0);
        value_fields->addWidget(box, static_cast<int>(i), 1);
    }
    value_fields->setRowStretch(3, 1);
    value_fields->setColumnStretch(2, 1);
    pgfTarifa->addTab(page7, QStringLiteral("Érték szerint"));

    pgfTarifa->addTab(group_page(8, tariff_grid::pallet, tariff_grid::pallet_extra), QStringLiteral("Raklap /darab"));

    auto *page9 = new QWidget(pgfTarifa);
    auto *danger = new QVBoxLayout(page9);
    cmdTarifaTorlese = plain_button(QStringLiteral("Tarifa törlése"), "cmdTarifaTorlese", page9);
    danger->addWidget(cmdTarifaTorlese, 0, Qt::AlignLeft);
    danger->addStretch(1);
    pgfTarifa->addTab(page9, QStringLiteral("Veszélyes funkciók"));

    // The boxes come from band_page() and from the page of values, so the wiring waits for the
    // pages; each extra_field must have its box by now. A trailing separator is cut as for the
    // service prices.
    for (size_t i = 0; i < extras.size(); ++i) {
        const auto f = static_cast<extra_field>(i);
        QLineEdit *box = extras[i];
        connect(box, &QLineEdit::textEdited, this, [this, f, box](const QString &text) {
            const QString typed = text.endsWith(u'.') || text.endsWith(u',') ? text.chopped(1) : text;
            if (!rules_.set_extra(f, Value(typed)))
                box->setText(rules_.extra_text(f));
        });
    }

    connect(cmdAlapTarifa, &QPushButton::clicked, this, [this] { rules_.load_base_set(1); });
    connect(cmdAkciosTarifa, &QPushButton::clicked, this, [this] { rules_.load_base_set(3); });
    connect(cmdUgyfelValasztas, &QPushButton::clicked, this, [this] { rules_.choose_customer(chooser ? chooser() : -1); });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { rules_.save(); });
    connect(cmdTarifaTorlese, &QPushButton::clicked, this, [this] { rules_.delete_customer_tariff(); });
    connect(cmdMasol, &QPushButton::clicked, this, [this] { rules_.copy_bp_prices(); });
    connect(cmdKilepes, &QPushButton::clicked, this, &QDialog::reject);
    // Grids and buttons share tariff_grid's number as their index, so one loop wires the add and
    // delete buttons of band and extra grids alike.
    for (int i = 0; i < tariff_grid_count; ++i) {
        const auto g = static_cast<tariff_grid>(i);
        connect(cmdUjRekord[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, g] { rules_.new_row(g); });
        connect(cmdTorles[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, g] { rules_.delete_row(g); });
    }

    // Runs after the hooks and pages are in place, so that any hook called while loading finds its
    // widgets.
    rules_.open();

    // The lists read their cursors when they are made: after the opening.
    for (int i = 0; i < tariff_grid_count; ++i) {
        const auto g = static_cast<tariff_grid>(i);
        ui::list_grid *grid = grids[static_cast<size_t>(i)];
        const auto specs = columns_of(g);
        for (size_t c = 0; c < specs.size(); ++c) {
            QAbstractItemDelegate *d = nullptr;
            switch (specs[c].kind) {
            case editor::bound: d = new number_delegate(1, grid); break;
            case editor::price: d = new number_delegate(2, grid); break;
            case editor::shipment_type: d = ui::combo_column_delegate::of<ui::cbShipmentType>(ca.session(), nullptr, {}, grid); break;
            case editor::service: d = ui::combo_column_delegate::of<ui::cbService>(ca.session(), nullptr, {}, grid); break;
            }
            // The column position is the one in columns_of(). A view does not take ownership of
            // its delegates, which is why they were given the grid as parent.
            grid->view()->setItemDelegateForColumn(static_cast<int>(c), d);
        }
        // A grid the rules do not report as bound stays without a cursor until they call
        // bind_grid.
        if (rules_.grid_bound(g))
            bind(g);
    }
    add_filter_lists(4, "tmpCsomagtipus", "tmpSzolgaltatas");
    add_filter_lists(6, "tmpCsomagtipus3", "tmpSzolgaltatas3");
    add_filter_lists(8, "tmpCsomagtipus2", "tmpSzolgaltatas2");
    // Page 8 stays on pallets for the life of the screen.
    filters_of(8).chkCsomagtipusSzures->setEnabled(false);
    filters_of(8).cbCsomagtipus->setEnabled(false);
    for (int page : {4, 6, 8})
        show_filter(page);
    // The boxes, labels and tabs are filled here directly, whether or not opening has already done
    // it through the hooks.
    show_fields();
    show_set();
}

// Covers a dialog destroyed without passing through done(); after done() this does nothing.
tarifalas::~tarifalas()
{
    shut();
}

void tarifalas::shut()
{
    if (closed_)
        return;
    // Set before the work starts, so that a call arriving while the rules close returns at once.
    closed_ = true;
    // The grids must still exist here, since unbind_grid reaches into them. They do in the
    // destructor too: Qt deletes child widgets only after its body has run.
    rules_.close();
    toolbar_.release();
    // Undoes the constructor's hide_toolbar(); the closed_ check keeps the two calls in pairs.
    ui::show_toolbar();
}

// In Qt accept(), reject() and closing the window all lead to done(), so the cursors are closed
// before the dialog reports its result.
void tarifalas::done(int r)
{
    shut();
    QDialog::done(r);
}

// Makes an empty box whose validator belongs to it. Values and the textEdited connection come from
// the caller and show_fields(); the event filter gives the selection on focus.
QLineEdit *tarifalas::amount_box(QWidget *parent, const char *name, int digits, const Decimal &limit)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAlignment(Qt::AlignRight);
    box->setValidator(new amount_validator(digits, limit, box));
    box->installEventFilter(this);
    return box;
}

// Builds a page with one grid and its buttons on the left and the two boxes for amounts above the
// top band on the right. It fills the slots in grids, the button arrays and extras that the
// constructor's loops use later; the grid has no cursor until bind().
QWidget *tarifalas::band_page(tariff_grid g, extra_field value, extra_field price, const char *above, const char *step)
{
    auto *page = new QWidget(pgfTarifa);
    ui::list_grid *grid = band_grid(g, page);
    grids[static_cast<size_t>(g)] = grid;
    // The button names repeat from page to page, so a search by object name has to start from the
    // page.
    cmdUjRekord[static_cast<size_t>(g)] = plain_button(QStringLiteral("Új rekord"), "cmdUjRekord", page);
    cmdTorles[static_cast<size_t>(g)] = plain_button(QStringLiteral("Törlés"), "cmdTorles", page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUjRekord[static_cast<size_t>(g)]);
    buttons->addWidget(cmdTorles[static_cast<size_t>(g)]);
    buttons->addStretch(1);

    QLineEdit *value_box = amount_box(page, tarifalas_rules::extra_column(value), 8, Decimal(9999999999, 2));
    QLineEdit *price_box = amount_box(page, tarifalas_rules::extra_column(price), 8, Decimal(9999999999, 2));
    extras[static_cast<size_t>(value)] = value_box;
    extras[static_cast<size_t>(price)] = price_box;
    auto *above_label = new QLabel(QString::fromUtf8(above), page);
    above_label->setBuddy(value_box);
    auto *step_label = new QLabel(QString::fromUtf8(step), page);
    step_label->setBuddy(price_box);
    auto *extra = new QGridLayout;
    extra->addWidget(above_label, 0, 0);
    extra->addWidget(value_box, 0, 1);
    extra->addWidget(step_label, 1, 0);
    extra->addWidget(price_box, 1, 1);
    extra->setRowStretch(2, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(grid, 1);
    left->addLayout(buttons);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 2);
    layout->addLayout(extra, 1);
    return page;
}

// Builds page 4, 6 or 8: a filter row, the band grid and the extra grid below it. The filter lists
// are left out because they need open cursors; the row is remembered so that add_filter_lists()
// can put them in after the opening.
QWidget *tarifalas::group_page(int page_number, tariff_grid bands, tariff_grid extra)
{
    auto *page = new QWidget(pgfTarifa);
    filter_controls &f = filters_of(page_number);
    f.chkCsomagtipusSzures = new QCheckBox(QStringLiteral("Szűrés csomagtípusra:"), page);
    f.chkCsomagtipusSzures->setObjectName(QStringLiteral("chkCsomagtipusSzures"));
    f.chkSzolgaltatasSzures = new QCheckBox(QStringLiteral("Szűrés szolgáltatásra:"), page);
    f.chkSzolgaltatasSzures->setObjectName(QStringLiteral("chkSzolgaltatasSzures"));
    auto *filter_row = new QHBoxLayout;
    // Pages 4, 6 and 8 take slots 0, 1 and 2. add_filter_lists() finds the row by the same
    // mapping, so the two expressions must change together.
    filter_rows_[static_cast<size_t>(page_number == 4 ? 0 : page_number == 6 ? 1 : 2)] = filter_row;
    filter_row->addWidget(f.chkCsomagtipusSzures);
    filter_row->addWidget(f.chkSzolgaltatasSzures);
    filter_row->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(filter_row);
    for (tariff_grid g : {bands, extra}) {
        if (g == extra)
            layout->addWidget(new QLabel(QStringLiteral("A maximális érték felett..."), page));
        ui::list_grid *grid = band_grid(g, page);
        grids[static_cast<size_t>(g)] = grid;
        const bool is_extra = g == extra;
        cmdUjRekord[static_cast<size_t>(g)] =
            plain_button(QStringLiteral("Új rekord"), is_extra ? "cmdUjRekordExtra" : "cmdUjRekord", page);
        cmdTorles[static_cast<size_t>(g)] = plain_button(QStringLiteral("Törlés"), is_extra ? "cmdTorlesExtra" : "cmdTorles", page);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(cmdUjRekord[static_cast<size_t>(g)]);
        buttons->addWidget(cmdTorles[static_cast<size_t>(g)]);
        // The copy button exists on the weight page alone, and the constructor connects it once
        // this page has been built.
        if (g == tariff_grid::weight) {
            cmdMasol = plain_button(QStringLiteral("Viszonylat értékek"), "cmdMasol", page);
            buttons->addWidget(cmdMasol);
        }
        buttons->addStretch(1);
        // The band grid gets twice the stretch of the extra grid below it.
        layout->addWidget(grid, is_extra ? 1 : 2);
        layout->addLayout(buttons);
    }
    return page;
}

// Needs group_page() to have run for this page, since it uses the page's check boxes and saved
// row, and rules_.open(), since the lists read the named cursors.
void tarifalas::add_filter_lists(int page, const char *types, const char *services)
{
    filter_controls &f = filters_of(page);
    QWidget *owner = f.chkCsomagtipusSzures->parentWidget();
    f.cbCsomagtipus = new ui::cursor_combo_box(
        ca_.session(), {QString::fromLatin1(types), QStringLiteral("description"), QStringLiteral("shipment_type_id")}, owner);
    f.cbCsomagtipus->setObjectName(QStringLiteral("cbCsomagtipus"));
    f.cbSzolgaltatas = new ui::cursor_combo_box(
        ca_.session(), {QString::fromLatin1(services), QStringLiteral("description"), QStringLiteral("service_id")}, owner);
    f.cbSzolgaltatas->setObjectName(QStringLiteral("cbSzolgaltatas"));
    QHBoxLayout *row = filter_rows_[static_cast<size_t>(page == 4 ? 0 : page == 6 ? 1 : 2)];
    // The row starts as type box, service box, stretch. Inserting at 1 puts the type list after
    // its box and moves the service box to 2, so 3 is the place right after that one.
    row->insertWidget(1, f.cbCsomagtipus, 1);
    row->insertWidget(3, f.cbSzolgaltatas, 1);
    // Qt's tab order follows creation, and these lists are made after the other widgets; without
    // this they would come last instead of beside their check boxes.
    setTabOrder(f.chkCsomagtipusSzures, f.cbCsomagtipus);
    setTabOrder(f.cbCsomagtipus, f.chkSzolgaltatasSzures);
    setTabOrder(f.chkSzolgaltatasSzures, f.cbSzolgaltatas);

    connect(f.cbCsomagtipus, &ui::cursor_combo_box::picked, this, [this, page](const Value &id) {
        rules_.pick_filter_type(page, id);
        // The controls are set from what the rules hold after the pick, which also ticks the check
        // box when the rules did so.
        show_filter(page);
    });
    connect(f.cbSzolgaltatas, &ui::cursor_combo_box::picked, this, [this, page](const Value &id) {
        rules_.pick_filter_service(page, id);
        show_filter(page);
    });
    // A click on a box always leaves it unticked and the filter cleared.
    connect(f.chkCsomagtipusSzures, &QCheckBox::clicked, this, [this, page] {
        rules_.clear_filter_type(page);
        // Qt has already toggled the box when clicked arrives, so its tick must be set back from
        // the rules.
        show_filter(page);
    });
    connect(f.chkSzolgaltatasSzures, &QCheckBox::clicked, this, [this, page] {
        rules_.clear_filter_service(page);
        show_filter(page);
    });
}

// Copies the rules' filter to the page's four controls, so the lists must already exist. An
// unticked part shows an empty list whatever value the rules still hold. setChecked() does not
// emit clicked, so the clearing handlers are not set off.
void tarifalas::show_filter(int page)
{
    const grid_filter &rf = rules_.filter(page);
    filter_controls &f = filters_of(page);
    f.chkCsomagtipusSzures->setChecked(rf.type_ticked);
    f.cbCsomagtipus->set_value(rf.type_ticked ? rf.type : Value());
    f.chkSzolgaltatasSzures->setChecked(rf.service_ticked);
    f.cbSzolgaltatas->set_value(rf.service_ticked ? rf.service : Value());
}

// Attaches a grid to its current cursor, both at the start and whenever the rules have loaded a
// new one. Without a grid or a cursor it does nothing.
void tarifalas::bind(tariff_grid g)
{
    ui::list_grid *grid = grids[static_cast<size_t>(g)];
    core::Cursor *c = rules_.cursor(g);
    if (!grid || !c)
        return;
    std::vector<ui::grid_column> columns;
    for (const column_spec &s : columns_of(g)) {
        // Page 8 holds pallets only: its type is not to be changed.
        const bool editable = !(tarifalas_rules::page_of(g) == 8 && s.kind == editor::shipment_type);
        columns.push_back({QString::fromLatin1(s.field), QString::fromUtf8(s.caption), editable});
    }
    grid->attach(*c, std::move(columns));
    // The filter hides rows in the view and leaves the cursor as it is. It asks the rules when it
    // runs, so it need not be set again after a filter change.
    grid->model()->set_row_filter([this, g](const core::Cursor &, int recno) { return rules_.shown(g, recno); });
    // The filter was set after attach(), so the rows are built again to apply it; following the
    // cursor comes last, on the finished rows.
    grid->model()->rebuild();
    // The grouped pages have six or seven columns against three on the band pages, so their widths
    // are fitted to the contents.
    if (tarifalas_rules::page_of(g) == 4 || tarifalas_rules::page_of(g) == 6 || tarifalas_rules::page_of(g) == 8)
        grid->view()->resizeColumnsToContents();
    grid->follow_cursor();
}

// Builds the rows again while keeping the columns and filter that bind() set. A grid with no
// cursor, such as a paused one, is skipped.
void tarifalas::redraw(tariff_grid g)
{
    ui::list_grid *grid = grids[static_cast<size_t>(g)];
    if (!grid || !grid->model()->cursor())
        return;
    grid->model()->rebuild();
    grid->follow_cursor();
}

// Fills the boxes from the rules with setText(), which emits no textEdited, so nothing is written
// back. A null price becomes empty text, which lets the placeholder show.
void tarifalas::show_fields()
{
    for (size_t i = 0; i < prices.size(); ++i) {
        const int field = static_cast<int>(i);
        if (prices[i])
            prices[i]->setText(rules_.price(field).is_null() ? QString() : rules_.price_text(field));
    }
    for (size_t i = 0; i < extras.size(); ++i)
        if (extras[i])
            extras[i]->setText(rules_.extra_text(static_cast<extra_field>(i)));
}

void tarifalas::show_set()
{
    txtUgyfelNev->setText(rules_.name_text());
    lblInfo1->setText(rules_.kind_label());
    lblInfo2->setText(rules_.code_label());
    Akcios->setVisible(rules_.marker_shown());
    // Pages count from 1 and tabs from 0, so page 9 is tab 8.
    for (int page = 1; page <= 9; ++page)
        pgfTarifa->setTabEnabled(page - 1, rules_.page_enabled(page));
    // A loaded set starts on the first tab, as the one open before may just have been disabled.
    pgfTarifa->setCurrentIndex(0);
    cmdTarifaTorlese->setEnabled(rules_.delete_enabled());
}

bool tarifalas::eventFilter(QObject *watched, QEvent *event)
{
    // The selection waits for the event loop: on a click the focus arrives before the mouse press
    // is handled, and the press would clear a selection made here. The event itself goes on to the
    // base class.
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

} // namespace tariffs
