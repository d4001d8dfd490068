/*
 * Shows a subcontractor's prices on two pages: fixed price boxes, and two grids for shipment types
 * and services. The values live in rules_; the boxes send each edit there and are refilled from it
 * by show_prices, while the grids work directly on its cursors. A reload is framed by two hooks
 * that detach the grids and afterwards attach them and refill the boxes. The constructor opens the
 * rules before it makes the lookups and the subcontractor list. Both done and the destructor can
 * close the rules, guarded by closed_.
 */
#include "tariffs/alvallalkozo_tarifalas.h"

#include "ui/combo_boxes.h"
#include "ui/list_grid/list_grid.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace tariffs {

using core::Value;

namespace {

// A price of at most `digits` whole digits and two decimals, never below 0
// and never above the limit; empty for a price not given.
class price_validator : public QValidator {
public:
    // The pattern limits the shape and the limit the value. With 5 digits "12345,67" fits the
    // pattern, while "123456", "1,234" and "-1" do not.
    price_validator(int digits, core::Decimal limit, QObject *parent)
        : QValidator(parent), pattern_(QStringLiteral("^\\d{0,%1}([.,]\\d{0,2})?$").arg(digits)), limit_(limit)
    {
    }
    // Invalid makes the line edit refuse the keystroke, so each state on the way to a good price
    // has to pass. A lone separator is Intermediate: it may be typed but is not a finished entry.
    State validate(QString &input, int &) const override
    {
        const QString t = input.trimmed();
        if (t.isEmpty())
            return Acceptable;
        if (!pattern_.match(t).hasMatch())
            return Invalid;
        if (t == u"." || t == u",")
            return Intermediate;
        // A trailing separator is cut before parsing, so "12," is compared with the limit as 12.
        const auto d = core::Decimal::parse(t.endsWith(u'.') || t.endsWith(u',') ? t.chopped(1) : t);
        if (!d || *d > limit_)
            return Invalid;
        return Acceptable;
    }

private:
    QRegularExpression pattern_;
    core::Decimal limit_;
};

// The price cells of page 2: the input mask "99999999.99".
class grid_price_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setAlignment(Qt::AlignRight);
        // 9999999999 with two decimals is 99999999.99, the largest number that eight whole digits
        // allow. The editor owns the validator, so both go together.
        e->setValidator(new price_validator(8, core::Decimal(9999999999, 2), e));
        return e;
    }
};

ui::list_grid *price_grid(const char *name, QWidget *parent)
{
    auto *grid = new ui::list_grid(QString::fromLatin1(name), parent);
    grid->setObjectName(QString::fromLatin1(name));
    ui::list_grid_features none;
    none.sorting = none.filters = none.search = none.column_chooser = none.export_xlsx = none.templates = none.keep_layout = false;
    grid->set_features(none);
    grid->view()->verticalHeader()->hide();
    // Column 1 is the price; attach_grids has to keep it second. Column 0 gets its lookup delegate
    // in the constructor, after the rules are open.
    grid->view()->setItemDelegateForColumn(1, new grid_price_delegate(grid));
    return grid;
}

} // namespace

alvallalkozo_tarifalas::alvallalkozo_tarifalas(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("alvallalkozo_tarifalas"));
    setWindowTitle(QStringLiteral("Alvállalkozó tarifálás"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setModal(true);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    auto *page1 = new QWidget(pages);
    auto *fields = new QGridLayout(page1);
    const auto &captions = option_price_fields();
    // The index i means the same price everywhere: in the captions, in prices and in the calls to
    // rules_. Reordering one of them alone would store amounts under the wrong service.
    for (size_t i = 0; i < captions.size(); ++i) {
        auto *box = new QLineEdit(page1);
        box->setObjectName(QString::fromLatin1(captions[i].column));
        box->setAlignment(Qt::AlignRight);
        box->setPlaceholderText(QStringLiteral("Nincs megadva"));
        box->setValidator(new price_validator(5, alvallalkozo_tarifalas_rules::limit(static_cast<int>(i)), box));
        box->installEventFilter(this);
        auto *label = new QLabel(QString::fromUtf8(captions[i].caption), page1);
        label->setBuddy(box);
        // Ten prices to a column pair, label and box: i = 13 goes to row 3, with its label in
        // column 2 and its box in column 3.
        const int row = static_cast<int>(i % 10), col = static_cast<int>(i / 10) * 2;
        fields->addWidget(label, row, col);
        fields->addWidget(box, row, col + 1);
        prices[i] = box;
        // textEdited reports only the user's typing. The setText calls here and in show_prices do
        // not raise it, so putting a price back cannot start another round.
        connect(box, &QLineEdit::textEdited, this, [this, i, box](const QString &text) {
            // "12," is on its way to "12,5": it counts as 12 meanwhile.
            const QString typed = text.endsWith(u'.') || text.endsWith(u',') ? text.chopped(1) : text;
            // When the rules refuse the value, the box returns to the price they still hold, so
            // the screen and the stored data do not drift apart.
            if (!rules_.set_price(static_cast<int>(i), Value(typed)))
                box->setText(rules_.price(static_cast<int>(i)).is_null() ? QString() : rules_.price_text(static_cast<int>(i)));
        });
    }
    // Row 10 lies below the ten used rows and takes the spare height, which keeps the boxes
    // together at the top.
    fields->setRowStretch(10, 1);
    pages->addTab(page1, QStringLiteral("Addicionális szolgáltatások díjai"));

    auto *page2 = new QWidget(pages);
    g = price_grid("g", page2);
    h = price_grid("h", page2);
    auto *grids = new QHBoxLayout(page2);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Csomagtípus"), page2));
    left->addWidget(g, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Szolgáltatás"), page2));
    right->addWidget(h, 1);
    grids->addLayout(left, 1);
    grids->addLayout(right, 1);
    pages->addTab(page2, QStringLiteral("Csomagtípus és szolgáltatás díjak"));

    cmdMentes = new QPushButton(QStringLiteral("Mentés"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    cmdKilepes = new QPushButton(QStringLiteral("Kilépés"), this);
    cmdKilepes->setObjectName(QStringLiteral("cmdKilepes"));
    for (QPushButton *b : {cmdMentes, cmdKilepes})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Alvállalkozó:"), this);
    top->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    buttons->addWidget(cmdKilepes);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(pages, 1);
    outer->addLayout(buttons);

    // Set before rules_.open(), so a reload from then on finds the grids detached from the cursors
    // it is about to change.
    rules_.before_reload = [this] {
        g->detach();
        h->detach();
    };
    rules_.after_reload = [this] {
        attach_grids();
        show_prices();
    };
    connect(cmdMentes, &QPushButton::clicked, this, [this] { rules_.save(); });
    // The button, Esc and the window's close button all end in reject and so in done, where the
    // rules are closed.
    connect(cmdKilepes, &QPushButton::clicked, this, &QDialog::reject);

    rules_.open();
    // The lookups read their cursors when they are made: after the opening.
    g->view()->setItemDelegateForColumn(0, ui::combo_column_delegate::of<ui::cbShipmentType>(ca.session(), nullptr, {}, g));
    h->view()->setItemDelegateForColumn(0, ui::combo_column_delegate::of<ui::cbService>(ca.session(), nullptr, {}, h));
    // The list reads cSubcontractor when it is made.
    lstAlvallalkozo = new ui::cbsubcontractorclass(ca.session(), this);
    lstAlvallalkozo->setObjectName(QStringLiteral("lstAlvallalkozo"));
    label->setBuddy(lstAlvallalkozo);
    // The row held only the label until now, so the list lands beside it.
    top->addWidget(lstAlvallalkozo, 1);
    // The list is created last and would otherwise come last in the tab order, although it stands
    // at the top.
    setTabOrder(lstAlvallalkozo, pages);
    connect(lstAlvallalkozo, &ui::cursor_combo_box::picked, this, [this](const Value &id) { rules_.choose(id); });
    lstAlvallalkozo->set_value(rules_.chosen());
    lstAlvallalkozo->setFocus();
    show_prices();
}

alvallalkozo_tarifalas::~alvallalkozo_tarifalas()
{
    // For a dialog destroyed without passing through done; after done the flag is already set and
    // nothing is closed again.
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
}

void alvallalkozo_tarifalas::done(int r)
{
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
    QDialog::done(r);
}

void alvallalkozo_tarifalas::show_prices()
{
    for (size_t i = 0; i < prices.size(); ++i) {
        const int field = static_cast<int>(i);
        // A price not given leaves the box empty, and its placeholder appears. A price of 0 is not
        // null and is shown through price_text, so the two stay distinguishable.
        prices[i]->setText(rules_.price(field).is_null() ? QString() : rules_.price_text(field));
    }
}

void alvallalkozo_tarifalas::attach_grids()
{
    // Odd record numbers white, the others grey.
    auto stripes = [](const core::Cursor &, int recno) {
        return ui::list_grid_model::row_colours{QColor(Qt::black), recno % 2 == 0 ? QColor(Qt::white) : QColor(212, 208, 200)};
    };
    // The nine spaces widen the header, and resizeColumnsToContents takes the header into account,
    // so the price column keeps room even when its values are short or missing.
    const QString price_header = QStringLiteral("Díj") + QString(9, u' ');
    // Without a cursor the grid simply stays detached; the second grid is handled independently.
    if (core::Cursor *c = rules_.shipment_type_prices()) {
        g->attach(*c, {{QStringLiteral("shipment_type_id"), QStringLiteral("Csomagtípus")}, {QStringLiteral("price"), price_header, true}});
        g->model()->set_row_colours(stripes);
        g->view()->resizeColumnsToContents();
        g->follow_cursor();
    }
    if (core::Cursor *c = rules_.service_prices()) {
        h->attach(*c, {{QStringLiteral("service_type_id"), QStringLiteral("Szolgáltatás")}, {QStringLiteral("price"), price_header, true}});
        h->model()->set_row_colours(stripes);
        h->view()->resizeColumnsToContents();
        h->follow_cursor();
    }
}

bool alvallalkozo_tarifalas::eventFilter(QObject *watched, QEvent *event)
{
    // The selection is delayed until the event loop runs again, because the mouse press that gave
    // the focus would place the caret and clear it. With box as the timer's context, the call is
    // dropped if the box is gone by then.
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
    // The event is passed on, so the box still handles its focus as usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace tariffs
