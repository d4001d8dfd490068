/*
 * Runs a modal window with two tabs, issued and incoming invoices, where a list of invoices stands
 * above the payments of the current one. Clicks and typed values go to two rules objects, and the
 * grids are attached to the cursors these hand back. Moving to another invoice brings in its
 * payments, while a step taken by the rules moves the grid to their current row; a flag shared by
 * both tabs keeps the second from setting off the first. Grids let go of their cursors before a
 * list is loaded or the rules are closed.
 */
#include "invoicing/szamlak.h"

#include "invoicing/lapbeolvasas.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/command_registry.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace invoicing {

using core::Value;

namespace {

// Asked by new_incoming() and compared in input_box, where it selects the length limit of the
// invoice number's column. Both must use this constant: a prompt with any other text is treated as
// an amount and cut at 20 characters.
const QString number_prompt = QString::fromUtf8("Számla száma: ");

// The division cell: one radio button per division of the list, side by side,
// captioned with its name; the invoice's division_id is the position of the
// chosen one. Editable where the page allows it.
class division_delegate : public QStyledItemDelegate {
public:
    division_delegate(QStringList names, bool editable, QObject *parent)
        : QStyledItemDelegate(parent), names_(std::move(names)), editable_(editable)
    {
    }

    // Draws the cell in two passes: first the ordinary item without its text, so that background
    // and selection look like the neighbouring cells, then the radio buttons on top. With no
    // division names the second pass draws nothing.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, w);
        // Divisions count from 1 and the loop from 0, hence i + 1 below: a stored 2 switches on
        // names_[1]. An empty or non-numeric value becomes 0, which matches no button, so the cell
        // shows none chosen.
        const int chosen = index.data(Qt::EditRole).toInt();
        for (int i = 0; i < names_.size(); ++i) {
            QStyleOptionButton b;
            b.rect = segment(option.rect, i);
            b.text = names_[i];
            b.state = QStyle::State_Enabled | (chosen == i + 1 ? QStyle::State_On : QStyle::State_Off);
            style->drawControl(QStyle::CE_RadioButton, &b, painter, w);
        }
    }

    // The 28 pixels added to each name leave room for the radio mark and a gap. The width never
    // falls below 40, which is also what an empty list of divisions gets.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        int width = 0;
        for (const QString &n : names_)
            width += option.fontMetrics.horizontalAdvance(n) + 28;
        return {std::max(width, 40), option.fontMetrics.height() + 6};
    }

    // No editor opens in this cell; a choice is made by the click that editorEvent() handles.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override { return nullptr; }

    // Turns the release of a mouse button into a choice: the segment under the pointer gives the
    // new value, so a click on the third name stores "3". False leaves the event to the view,
    // which happens on the read-only page, with no divisions, and for a click outside the
    // segments. The empty list must be turned away before segment() is called, because that
    // divides by the number of names.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!editable_ || event->type() != QEvent::MouseButtonRelease || names_.isEmpty())
            return false;
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        for (int i = 0; i < names_.size(); ++i)
            if (segment(option.rect, i).contains(at))
                return model->setData(index, QString::number(i + 1), Qt::EditRole);
        return false;
    }

private:
    // Splits the cell into equal parts by whole-number division, and both painting and clicking
    // use it, so a button is hit exactly where it is drawn. A cell 200 pixels wide with three
    // names gives parts of 66 pixels starting at 0, 66 and 132; the last 2 pixels belong to no
    // button. There must be at least one name.
    QRect segment(const QRect &cell, int i) const
    {
        const int width = cell.width() / static_cast<int>(names_.size());
        return {cell.left() + i * width, cell.top(), width, cell.height()};
    }
    QStringList names_;
    bool editable_;
};

// A money cell: at most eight integer digits and two decimals, a decimal
// point or comma; `typed` hears every change of the text as it is typed.
class amount_delegate : public QStyledItemDelegate {
public:
    explicit amount_delegate(QObject *parent) : QStyledItemDelegate(parent) {}
    // May stay unset: the editor checks it before calling. The column goes along with the text
    // because one delegate serves several amount columns.
    std::function<void(int column, const QString &text)> typed;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The validator also lets through an empty text and a lone minus sign, so whoever reads
        // the text must cope with something that is not a number. "12345678,99" can be typed, a
        // ninth integer digit cannot.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,8}([.,]\\d{0,2})?")), e));
        const int column = index.column();
        // textEdited reports the user's typing but not setText(), so filling the editor in
        // setEditorData() does not set off a calculation.
        QObject::connect(e, &QLineEdit::textEdited, e, [this, column](const QString &text) {
            if (typed)
                typed(column, text);
        });
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The row changes under the open editor at every keystroke (VAT, gross):
        // what is being typed stays.
        if (editor->property("filled").toBool())
            return;
        // The mark sits on the editor widget, not on the delegate, so every newly opened editor is
        // filled once from the cell and later calls for the same editor leave it alone.
        editor->setProperty("filled", true);
        auto *e = static_cast<QLineEdit *>(editor);
        e->setText(index.data(Qt::EditRole).toString().trimmed());
        e->selectAll();
    }
};

// A text cell that proposes the remembered entries and remembers what is committed.
class remembered_text_delegate : public QStyledItemDelegate {
public:
    remembered_text_delegate(remembered_entries &entries, QObject *parent) : QStyledItemDelegate(parent), entries_(entries) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        ui::limit_to_column(e, "invoice_incoming", "customer_name");
        // The completer is made anew with every editor, so a name remembered a moment ago is
        // already offered in the next cell. It is told that the list is unsorted, so it does not
        // rely on alphabetical order when it looks for matches.
        auto *c = new QCompleter(entries_.entries(), e);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        c->setModelSorting(QCompleter::UnsortedModel);
        e->setCompleter(c);
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        e->setText(index.data(Qt::EditRole).toString().trimmed());
        e->selectAll();
    }
    // The name is remembered after the model has accepted it; a refused value does not get among
    // the proposals.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        if (model->setData(index, text, Qt::EditRole))
            entries_.remember(text);
    }

private:
    remembered_entries &entries_;
};

QPushButton *button(const QString &caption, const char *name, QWidget *parent, const QString &tip = {})
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, which lets Enter press
    // them. Here that is switched off, and period() turns it on again for the refresh button
    // alone.
    b->setAutoDefault(false);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QLineEdit *line(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Builds the filter row that both tabs start with. The two rows carry the same object names, so a
// lookup by name has to start from the page and not from the window. Changing a date loads nothing
// by itself: the pickers are read when the button is clicked, the check box is toggled or the list
// is loaded for another reason.
period_controls period(QWidget *page, QHBoxLayout *row)
{
    period_controls c;
    c.fromdate = new QDateEdit(page);
    c.fromdate->setObjectName(QStringLiteral("fromdate"));
    c.untildate = new QDateEdit(page);
    c.untildate->setObjectName(QStringLiteral("untildate"));
    for (QDateEdit *d : {c.fromdate, c.untildate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    }
    c.cmdFrissites = button(QStringLiteral("F&rissítés"), "cmdFrissites", page);
    c.cmdFrissites->setAutoDefault(true);  // Enter on it, after the period's pickers, loads the list
    c.chkMaLejaroSzamlak = new QCheckBox(QString::fromUtf8("Ma lejáró"), page);
    c.chkMaLejaroSzamlak->setObjectName(QStringLiteral("chkMaLejaroSzamlak"));
    c.chkMaLejaroSzamlak->setToolTip(QString::fromUtf8("Ma aktuális kiegyenlítési dátumú számlák"));
    row->addWidget(new QLabel(QString::fromUtf8("Számlák szűrése a kiállítás dátumára:"), page));
    row->addWidget(c.fromdate);
    row->addWidget(c.untildate);
    row->addWidget(c.cmdFrissites);
    row->addWidget(c.chkMaLejaroSzamlak);
    return c;
}

// The payments of the current invoice under their label, with "Új ...",
// "Mentés" and "Törlés" beside them.
struct payment_controls {
    ui::list_grid *grid;
    QPushButton *add, *save, *remove;
};

ui::list_grid_features payment_grid_features();

// Lays out the lower part of either tab and hands back its widgets for the caller to keep. The
// block gets a stretch of 1 against the 3 of the invoice list above it, so the list receives about
// three quarters of the spare height.
payment_controls payment_block(QWidget *page, QVBoxLayout *v, const QString &label, const char *screen, const QString &add_caption,
                               const char *add_name, const char *save_name)
{
    v->addWidget(new QLabel(label, page));
    auto *lower = new QHBoxLayout;
    payment_controls c;
    c.grid = new ui::list_grid(QString::fromLatin1(screen), page);
    c.grid->setObjectName(QStringLiteral("d"));
    c.grid->set_features(payment_grid_features());
    lower->addWidget(c.grid, 1);
    auto *buttons = new QVBoxLayout;
    c.add = button(add_caption, add_name, page);
    c.save = button(QString::fromUtf8("&Mentés"), save_name, page);
    c.remove = button(QString::fromUtf8("Törlés"), "cmdTorles", page);
    for (QPushButton *b : {c.add, c.save, c.remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    lower->addLayout(buttons);
    v->addLayout(lower, 1);
    return c;
}

ui::list_grid_features invoice_grid_features()
{
    ui::list_grid_features f;
    f.column_chooser = false;
    return f;
}

// Starts from the invoice list's settings, so a feature switched off there is off for the payments
// too.
ui::list_grid_features payment_grid_features()
{
    ui::list_grid_features f = invoice_grid_features();
    f.templates = false;
    return f;
}

const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

// The window finds division_id by its field name to give it the radio buttons, so that name has to
// stay in the list as long as show_issued_invoices() asks for it.
std::vector<ui::grid_column> issued_columns()
{
    return {{QStringLiteral("invoice_header_id"), QStringLiteral("Sz.szám")},
            {QStringLiteral("customer_name"), QString::fromUtf8("Vevő neve")},
            {QStringLiteral("actual_date"), QString::fromUtf8("Teljesítés")},
            {QStringLiteral("creation_date"), QStringLiteral("Kelte")},
            {QStringLiteral("payment_deadline"), QString::fromUtf8("Fiz.hat.idő")},
            {QStringLiteral("net_sum"), QString::fromUtf8("Nettó "), false, right},
            {QStringLiteral("vat_sum"), QString::fromUtf8("ÁFA "), false, right},
            {QStringLiteral("gross_sum"), QString::fromUtf8("Bruttó "), false, right},
            // The paid state is the payments': a typed value would contradict them.
            {QStringLiteral("paid_off"), QStringLiteral("Kiegy.")},
            {QStringLiteral("paid_sum"), QString::fromUtf8("Kiegy.összeg "), false, right},
            {QStringLiteral("payment_mode"), QString::fromUtf8("Kiegy.mód"), true},
            {QStringLiteral("last_payment_date"), QStringLiteral("Ut.kiegy.d."), true},
            {QStringLiteral("special_invoice"), QString::fromUtf8("Módosító")},
            {QStringLiteral("storno"), QString::fromUtf8("Stornó")},
            {QStringLiteral("division_id"), QString::fromUtf8("Divízió")}};
}

// Unlike the issued list, nearly every cell can be typed into here; paid_off and paid_sum stay
// closed. The fields division_id, customer_name, net_sum, vat_sum and gross_sum are looked up by
// name when the delegates are set, and a renamed field needs the same change there.
std::vector<ui::grid_column> incoming_columns()
{
    return {{QStringLiteral("division_id"), QString::fromUtf8("Divízió"), true},
            {QStringLiteral("invoice_number"), QStringLiteral("Sz.szám"), true},
            {QStringLiteral("customer_name"), QString::fromUtf8("Ügyfél neve"), true},
            {QStringLiteral("actual_date"), QString::fromUtf8("Teljesítés"), true},
            {QStringLiteral("creation_date"), QStringLiteral("Kelte"), true},
            {QStringLiteral("payment_deadline"), QString::fromUtf8("Fiz.hat.idő"), true},
            {QStringLiteral("net_sum"), QString::fromUtf8("Nettó "), true, right},
            {QStringLiteral("vat_sum"), QString::fromUtf8("ÁFA "), true, right},
            {QStringLiteral("gross_sum"), QString::fromUtf8("Bruttó "), true, right},
            {QStringLiteral("paid_off"), QStringLiteral("Kiegy.")},
            {QStringLiteral("paid_sum"), QString::fromUtf8("Kiegy.összeg "), false, right},
            {QStringLiteral("last_payment_date"), QStringLiteral("Ut.kiegy.d."), true},
            {QStringLiteral("payment_mode"), QString::fromUtf8("Kiegy.mód"), true},
            {QStringLiteral("cost_account"), QString::fromUtf8("Költségcsop."), true},
            {QStringLiteral("description"), QStringLiteral("Mi ez"), true}};
}

// Both payment grids share these columns and differ in the heading of the date. The amount field
// is looked up by name when its delegate is set.
std::vector<ui::grid_column> payment_columns(const QString &date_header)
{
    return {{QStringLiteral("payment_date"), date_header, true},
            {QStringLiteral("amount"), QString::fromUtf8("Összeg "), true, right},
            {QStringLiteral("description"), QStringLiteral("Megjegyzés"), true},
            {QStringLiteral("payment_mode"), QString::fromUtf8("Kiegy.mód"), true}};
}

// The order of the visible rows fixes the numbering used by the division cells: the first name
// stands for division_id 1, the second for 2. A different order or a hidden row would therefore
// put other names beside the same stored numbers. Without a cursor the list is empty and the cells
// show no buttons.
QStringList division_names(services::catables &ca)
{
    QStringList out;
    if (auto *h = ca.podivision(); h && h->has_cursor()) {
        core::Cursor &c = h->cursor();
        const int field = c.column_index(QStringLiteral("name"));
        for (int r : c.visible_rows())
            out << c.value(r, field).to_text().trimmed();
    }
    return out;
}

// The workstation's scanner as its settings record names it; empty when none is set.
QString scanner_device(services::catables &ca)
{
    try {
        // The settings may already be open for someone else. They are opened here only if they
        // were not, and closed again only in that case, so another user of the record does not
        // lose it. A record without the field gives an empty name, like a missing record.
        const bool held = ca.ini_opened();
        if (!held)
            ca.open_ini();
        QString device;
        if (core::Cursor *r = ca.ini().cursor(); r && r->schema().index_of(QStringLiteral("scanner_device")) >= 0)
            device = r->get(QStringLiteral("scanner_device")).to_text().trimmed();
        if (!held)
            ca.close_ini();
        return device;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

szamlak::szamlak(services::catables &ca, db::Connection &local, QWidget *parent)
    : QDialog(parent), ca_(ca), rules_(ca), partners_(local, QStringLiteral("BejovoSzamlaUgyfel")),
      searched_numbers_(local, QStringLiteral("txtBejovoSzamlaszam"))
{
    setObjectName(QStringLiteral("szamlak"));
    setWindowTitle(QString::fromUtf8("Számlák"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setModal(true);

    // Dialogs and outside actions are kept in function members, and the button handlers call them
    // through these. They are set before build() and connect_controls(), so each has a target by
    // the time a button can be clicked.
    input_box = [this](const QString &prompt) {
        ui::InputForm f(Value(QStringLiteral("Pakro")), Value(QStringLiteral("Rendben")), Value(prompt), Value(QString()), this);
        // The incoming invoice's number goes into its column; the amounts are
        // read as numbers (99999999,99 with a sign and blanks).
        if (prompt == number_prompt)
            ui::limit_to_column(f.box(), "invoice_incoming", "invoice_number");
        else
            f.box()->setMaxLength(20);
        f.exec();
        return f.retval().to_text();
    };
    choose_document = [this] {
        QFileDialog dlg(this);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setNameFilter(QString::fromUtf8("Minden fájl (*)"));
        dlg.setLabelText(QFileDialog::Accept, QString::fromUtf8("Megnyitás"));
        // An empty path stands for a cancelled choice, and pair_document() then does nothing.
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front() : QString();
    };
    scan_dialog = [this] {
        // The scanner's name is read at each opening, so a changed setting takes effect without
        // reopening the window. An empty name still opens the dialog.
        lapbeolvasas dlg(scanner_device(ca_), this);
        dlg.exec();
        return dlg.vissza();
    };
    open_folder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    accounting_export = [] { ui::commands().choose(QStringLiteral("do form forms\\exportalas_kontir2000")); };

    // The order matters from here on: the divisions have to be open before build() reads their
    // names for the delegates, and the scanner folder has to be known before the incoming rules
    // are made with it. done() closes the divisions again.
    ca_.open_division();
    lapolvaso_ut_ = szamlak_rules::read_scanner_folder(ca_);
    incoming_ = std::make_unique<bejovo_szamlak_rules>(ca_, lapolvaso_ut_);
    build();
    connect_controls();

    const QDate today = services::globals().today();
    // Both periods start out as the last ninety days up to today. They must be set before the two
    // loads below, which read the pickers.
    for (period_controls *pc : {&issued_period, &incoming_period}) {
        pc->fromdate->setDate(today.addDays(-90));
        pc->untildate->setDate(today);
    }
    load_issued();
    load_incoming();
    ui::hide_toolbar();
    setWindowState(windowState() | Qt::WindowMaximized);
    spnSzamlaszamKereso->setFocus();
}

// Covers a window destroyed without having gone through done(); closed_ tells whether the work has
// been done there. The grids are detached before the rules close the cursors they display.
szamlak::~szamlak()
{
    if (!closed_) {
        h->detach();
        d->detach();
        h2->detach();
        d2->detach();
        incoming_->close();
        rules_.close();
        ca_.close_division();
        ui::show_toolbar();
    }
}

// Creates the cell delegates once, before the pages exist; they are put on their columns again at
// each attach. A view does not take ownership of a delegate, so the window is their parent and
// keeps them alive through every detach.
void szamlak::make_delegates()
{
    const QStringList divisions = division_names(ca_);
    issued_divisions_ = new division_delegate(divisions, false, this);
    incoming_divisions_ = new division_delegate(divisions, true, this);
    partner_names_ = new remembered_text_delegate(partners_, this);
    // Payments and settlements have separate delegates although they behave alike, because
    // connect_controls() ties the commit of each to a different save. A shared one would run both
    // saves for one edit.
    payment_amounts_ = new amount_delegate(this);
    settlement_amounts_ = new amount_delegate(this);
    auto *amounts = new amount_delegate(this);
    // Runs at every keystroke in an amount of the incoming list: a net amount goes to calculate(),
    // a VAT amount to calculate2(), and a typed gross amount sets off neither. Text that cannot be
    // parsed, such as a lone minus sign, is passed on as an empty Value. h2 does not exist yet
    // when this is set up, so it is read through the window at the time of typing.
    amounts->typed = [this](int column, const QString &text) {
        const std::optional<core::Decimal> n = core::Decimal::parse(text);
        const Value v = n ? Value(*n) : Value();
        const ui::list_grid_model *m = h2->model();
        if (column == m->column_of(QStringLiteral("net_sum")))
            incoming_->calculate(v);
        else if (column == m->column_of(QStringLiteral("vat_sum")))
            incoming_->calculate2(v);
    };
    incoming_amounts_ = amounts;
}

void szamlak::build()
{
    make_delegates();
    auto *outer = new QVBoxLayout(this);
    p = new QTabWidget(this);
    p->setObjectName(QStringLiteral("p"));
    p->addTab(build_issued_page(), QString::fromUtf8("&Kiállított számlák"));
    p->addTab(build_incoming_page(), QString::fromUtf8("&Bejövő számlák"));
    outer->addWidget(p, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cmdBezaras = button(QString::fromUtf8("Bezárá&s"), "cmdBezaras", this);
    bottom->addWidget(cmdBezaras);
    outer->addLayout(bottom);

    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);
    // Panel 2 carries the status of the issued invoices, panel 3 that of the incoming ones and
    // panel 4 that of the current incoming invoice's document. The first two take no share of the
    // spare width.
    for (int i = 0; i < 5; ++i) {
        panels[i] = new QLabel(statusz);
        statusz->addWidget(panels[i], i < 2 ? 0 : 1);
    }
    outer->addWidget(statusz);
}

QWidget *szamlak::build_issued_page()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    issued_period = period(page, top);
    top->addStretch(1);
    top->addWidget(new QLabel(QString::fromUtf8("Számlaszám kereső:"), page));
    spnSzamlaszamKereso = line("spnSzamlaszamKereso", page);
    spnSzamlaszamKereso->setToolTip(QStringLiteral("Enterrel indul a keresés"));
    // Digits alone, up to 999999. An empty box does not satisfy the validator, so Enter in it
    // emits no returnPressed and starts no search.
    spnSzamlaszamKereso->setValidator(new QIntValidator(0, 999999, spnSzamlaszamKereso));
    spnSzamlaszamKereso->setMaxLength(6);
    top->addWidget(spnSzamlaszamKereso);
    top->addWidget(new QLabel(QString::fromUtf8("Név:"), page));
    txtNev = line("txtNev", page);
    ui::limit_to_column(txtNev, "invoice_header", "customer_name");
    top->addWidget(txtNev);
    cmdExportalas = button(QString::fromUtf8("&Exportálás"), "cmdExportalas", page);
    top->addWidget(cmdExportalas);
    v->addLayout(top);

    h = new ui::list_grid(QStringLiteral("szamlak_kiallitott"), page);
    h->setObjectName(QStringLiteral("h"));
    h->set_features(invoice_grid_features());
    v->addWidget(h, 3);

    const payment_controls pc = payment_block(page, v, QString::fromUtf8("A kiállított számla befizetései"), "szamlak_befizetesek",
                                              QString::fromUtf8("Ú&j befizetés"), "cmdUjBefizetes", "cmdUjBefizetesMentese");
    d = pc.grid;
    cmdUjBefizetes = pc.add;
    cmdUjBefizetesMentese = pc.save;
    cmdTorles = pc.remove;
    return page;
}

QWidget *szamlak::build_incoming_page()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    incoming_period = period(page, top);
    top->addStretch(1);
    top->addWidget(new QLabel(QString::fromUtf8("Számlaszám kereső:"), page));
    txtSzamlaszam = line("txtSzamlaszam", page);
    txtSzamlaszam->setToolTip(QStringLiteral("Enterrel indul a keresés"));
    ui::limit_to_column(txtSzamlaszam, "invoice_incoming", "invoice_number");
    top->addWidget(txtSzamlaszam);
    top->addWidget(new QLabel(QString::fromUtf8("Név:"), page));
    // Carries the object name of the other tab's field, just as h2 and d2 repeat "h" and "d"; the
    // member names are what tells them apart. The grids' screen names do differ.
    txtNev2 = line("txtNev", page);
    ui::limit_to_column(txtNev2, "invoice_incoming", "customer_name");
    top->addWidget(txtNev2);
    v->addLayout(top);

    auto *middle = new QHBoxLayout;
    h2 = new ui::list_grid(QStringLiteral("szamlak_bejovo"), page);
    h2->setObjectName(QStringLiteral("h"));
    h2->set_features(invoice_grid_features());
    middle->addWidget(h2, 1);
    auto *side = new QVBoxLayout;
    cmdUjBejovoSzamla = button(QString::fromUtf8("Új s&zámla"), "cmdUjBejovoSzamla", page);
    Command1 = button(QString::fromUtf8("Törlés"), "Command1", page);
    cmdScan = button(QString::fromUtf8("Lapolvasás"), "cmdScan", page,
                     QString::fromUtf8("Egy oldalas lap beolvasása lapolvasóról és tárolása valamint a számlához rendelése."));
    cmdDokumentumParositas =
        button(QString::fromUtf8("Dok.párosítás"), "cmdDokumentumParositas", page,
               QString::fromUtf8("Egy már létező fájlt lehet a számlához rendelni. A lapolvasási lépést lehet ezzel kihagyni."));
    cmdMappaMegnyitasa = button(QString::fromUtf8("Mappa nyitás"), "cmdMappaMegnyitasa", page,
                                QString::fromUtf8("A beolvasott dokumentumok tároló mappájának megnyitása"));
    for (QPushButton *b : {cmdUjBejovoSzamla, Command1, cmdScan, cmdDokumentumParositas, cmdMappaMegnyitasa})
        side->addWidget(b);
    side->addStretch(1);
    middle->addLayout(side);
    v->addLayout(middle, 3);

    const payment_controls pc = payment_block(page, v, QString::fromUtf8("A bejövő számla rendezései"), "szamlak_rendezesek",
                                              QString::fromUtf8("Ú&j rendezés"), "cmdUjRendezes", "cmdUjRendezesMentese");
    d2 = pc.grid;
    cmdUjRendezes = pc.add;
    cmdUjRendezesMentese = pc.save;
    cmdTorles2 = pc.remove;

    // This completer lives as long as its field, unlike those of the name cells, so its list has
    // to be renewed by hand after each search.
    auto *completer = new QCompleter(searched_numbers_.entries(), txtSzamlaszam);
    completer->setModelSorting(QCompleter::UnsortedModel);
    txtSzamlaszam->setCompleter(completer);
    return page;
}

void szamlak::connect_controls()
{
    // Escape and Enter in the four date pickers are handled in eventFilter().
    for (period_controls *pc : {&issued_period, &incoming_period}) {
        pc->fromdate->installEventFilter(this);
        pc->untildate->installEventFilter(this);
    }
    connect(issued_period.cmdFrissites, &QPushButton::clicked, this, [this] { load_issued(); });
    connect(issued_period.chkMaLejaroSzamlak, &QCheckBox::toggled, this, [this] { load_issued(); });
    connect(incoming_period.cmdFrissites, &QPushButton::clicked, this, [this] { load_incoming(); });
    connect(incoming_period.chkMaLejaroSzamlak, &QCheckBox::toggled, this, [this] { load_incoming(); });
    connect(cmdBezaras, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    connect(h, &ui::list_grid::current_row_changed, this, [this] { issued_moved(); });
    connect(h2, &ui::list_grid::current_row_changed, this, [this] { incoming_moved(); });
    // Every committed cell of a payment runs the payment save, after the edit has settled.
    for (QAbstractItemDelegate *delegate : {d->view()->itemDelegate(), payment_amounts_})
        connect(delegate, &QAbstractItemDelegate::commitData, this,
                [this] { QTimer::singleShot(0, this, [this] { rules_.save_payment(); after_issued_step(); }); });
    // The view's own delegate covers the date and text cells and settlement_amounts_ the amount. A
    // payment column that is given yet another delegate must be added here, or its edits will not
    // run the save.
    for (QAbstractItemDelegate *delegate : {d2->view()->itemDelegate(), settlement_amounts_})
        connect(delegate, &QAbstractItemDelegate::commitData, this,
                [this] { QTimer::singleShot(0, this, [this] { incoming_->save_payment(); after_incoming_step(); }); });

    connect(cmdUjBefizetes, &QPushButton::clicked, this, [this] { new_payment(); });
    connect(cmdUjBefizetesMentese, &QPushButton::clicked, this, [this] {
        rules_.save_payment();
        after_issued_step();
    });
    connect(cmdTorles, &QPushButton::clicked, this, [this] {
        // After a deletion the payments are attached afresh, while a save leaves the grid attached
        // and just brings the invoice row and the status up to date.
        rules_.delete_payment();
        show_payments();
        after_issued_step();
    });
    connect(spnSzamlaszamKereso, &QLineEdit::returnPressed, this, [this] {
        if (rules_.number_search(spnSzamlaszamKereso->text().toInt())) {
            show_payments();
            after_issued_step();
            h->setFocus();
        }
    });
    connect(txtNev, &QLineEdit::returnPressed, this, [this] {
        if (rules_.name_search(txtNev->text())) {
            show_payments();
            after_issued_step();
            h->setFocus();
        }
    });
    connect(cmdExportalas, &QPushButton::clicked, this, [this] { run_export(); });

    connect(cmdUjBejovoSzamla, &QPushButton::clicked, this, [this] { new_incoming(); });
    connect(Command1, &QPushButton::clicked, this, [this] { delete_incoming(); });
    connect(cmdUjRendezes, &QPushButton::clicked, this, [this] { new_settlement(); });
    connect(cmdUjRendezesMentese, &QPushButton::clicked, this, [this] {
        incoming_->save_payment();
        after_incoming_step();
    });
    connect(cmdTorles2, &QPushButton::clicked, this, [this] {
        incoming_->delete_payment();
        show_settlements();
        after_incoming_step();
    });
    connect(txtSzamlaszam, &QLineEdit::returnPressed, this, [this] {
        const QString text = txtSzamlaszam->text();
        // The number is remembered before the search, so it is proposed next time even if nothing
        // was found. If the search returns false, the grids and the focus stay where they are.
        searched_numbers_.remember(text);
        if (auto *m = qobject_cast<QStringListModel *>(txtSzamlaszam->completer()->model()))
            m->setStringList(searched_numbers_.entries());
        if (incoming_->number_search(text)) {
            show_settlements();
            after_incoming_step();
            h2->setFocus();
        }
    });
    connect(txtNev2, &QLineEdit::returnPressed, this, [this] {
        if (incoming_->name_search(txtNev2->text())) {
            show_settlements();
            after_incoming_step();
            h2->setFocus();
        }
    });
    connect(cmdScan, &QPushButton::clicked, this, [this] { scan_page(); });
    connect(cmdDokumentumParositas, &QPushButton::clicked, this, [this] { pair_document(); });
    connect(cmdMappaMegnyitasa, &QPushButton::clicked, this, [this] { open_partner_folder(); });
}

// Leads the user through the period by keyboard: Enter goes from the first date to the second and
// from there to the refresh button, where another Enter loads the list. Returning true keeps the
// key from the picker and from the dialog's own handling of Enter. Escape leaves through done(),
// so the cleanup there runs as well.
bool szamlak::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        for (period_controls *pc : {&issued_period, &incoming_period}) {
            if (watched != pc->fromdate && watched != pc->untildate)
                continue;
            if (key == Qt::Key_Escape) {
                done(QDialog::Rejected);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                (watched == pc->fromdate ? static_cast<QWidget *>(pc->untildate) : pc->cmdFrissites)->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Both grids are detached first so that they do not hold on to cursors while load() replaces the
// list. The order after it counts too: the invoices are attached, then current_changed() brings
// the rules to the current invoice, and only then are its payments shown.
void szamlak::load_issued()
{
    h->detach();
    d->detach();
    rules_.load(issued_period.fromdate->date(), issued_period.untildate->date(), issued_period.chkMaLejaroSzamlak->isChecked());
    panels[2]->setText(rules_.status_text());
    show_issued_invoices();
    rules_.current_changed();
    show_payments();
    after_issued_step();
}

void szamlak::load_incoming()
{
    h2->detach();
    d2->detach();
    incoming_->load(incoming_period.fromdate->date(), incoming_period.untildate->date(),
                    incoming_period.chkMaLejaroSzamlak->isChecked());
    show_incoming_invoices();
    incoming_->current_changed();
    show_settlements();
    after_incoming_step();
}

void szamlak::show_issued_invoices()
{
    core::Cursor *c = rules_.invoices();
    if (!c)
        return;
    // Attaching can move the current row, and issued_moved() would then reload payments in the
    // middle of it. The flag holds that back and must be cleared again, or later moves by the user
    // would be ignored on both tabs.
    following_ = true;
    h->attach(*c, issued_columns());
    h->view()->setItemDelegateForColumn(h->model()->column_of(QStringLiteral("division_id")), issued_divisions_);
    h->view()->resizeColumnsToContents();
    following_ = false;
}

void szamlak::show_incoming_invoices()
{
    core::Cursor *c = incoming_->invoices();
    if (!c)
        return;
    following_ = true;
    h2->attach(*c, incoming_columns());
    QTableView *view = h2->view();
    ui::list_grid_model *m = h2->model();
    // The delegates are set after attach(), since the column numbers come from the model of the
    // attached list.
    view->setItemDelegateForColumn(m->column_of(QStringLiteral("division_id")), incoming_divisions_);
    view->setItemDelegateForColumn(m->column_of(QStringLiteral("customer_name")), partner_names_);
    for (const char *f : {"net_sum", "vat_sum", "gross_sum"})
        view->setItemDelegateForColumn(m->column_of(QString::fromLatin1(f)), incoming_amounts_);
    view->resizeColumnsToContents();
    following_ = false;
}

// Attaches the grid again on every call, because another invoice means other payments. When the
// rules have no payments cursor the grid stays detached and empty.
void szamlak::show_payments()
{
    d->detach();
    if (core::Cursor *c = rules_.payments()) {
        d->attach(*c, payment_columns(QString::fromUtf8("Bef.dátuma")));
        d->view()->setItemDelegateForColumn(d->model()->column_of(QStringLiteral("amount")), payment_amounts_);
    }
    d->follow_cursor();
}

void szamlak::show_settlements()
{
    d2->detach();
    if (core::Cursor *c = incoming_->payments()) {
        d2->attach(*c, payment_columns(QString::fromUtf8("R.dátuma")));
        d2->view()->setItemDelegateForColumn(d2->model()->column_of(QStringLiteral("amount")), settlement_amounts_);
    }
    d2->follow_cursor();
}

// Ends a step that the rules have taken: the grid is moved to their current invoice and the status
// is written anew. The flag marks the move as the program's own, so the payments are not loaded a
// second time.
void szamlak::after_issued_step()
{
    following_ = true;
    h->follow_cursor();
    following_ = false;
    panels[2]->setText(rules_.status_text());
}

void szamlak::after_incoming_step()
{
    following_ = true;
    h2->follow_cursor();
    following_ = false;
    panels[3]->setText(incoming_->status_text());
    panels[4]->setText(incoming_->document_status_text());
}

// Handles a move made by the user. The rules are told first, because show_payments() displays
// whatever payments they hold at that moment.
void szamlak::issued_moved()
{
    if (following_)
        return;
    rules_.current_changed();
    show_payments();
    panels[2]->setText(rules_.status_text());
}

void szamlak::incoming_moved()
{
    if (following_)
        return;
    incoming_->current_changed();
    show_settlements();
    panels[4]->setText(incoming_->document_status_text());
}

// Does nothing on an empty list, so the amount is not even asked for. If the rules refuse the
// answer, the grids stay as they were; otherwise the focus goes to the payments, where the new row
// can be completed.
void szamlak::new_payment()
{
    if (rules_.invoice_count() == 0)
        return;
    if (rules_.new_payment(input_box(QString::fromUtf8("Összeg: ")))) {
        show_payments();
        after_issued_step();
        d->setFocus();
    }
}

void szamlak::new_settlement()
{
    if (incoming_->invoice_count() == 0)
        return;
    if (incoming_->new_payment(input_box(QString::fromUtf8("Összeg: ")))) {
        show_settlements();
        after_incoming_step();
        d2->setFocus();
    }
}

void szamlak::new_incoming()
{
    // A blank answer, which includes one of spaces alone, ends the step before anything is
    // detached. Any other answer is passed on as typed, without trimming.
    const QString answer = input_box(number_prompt);
    if (answer.trimmed().isEmpty())
        return;
    h2->detach();
    d2->detach();
    incoming_->new_invoice(answer);
    show_incoming_invoices();
    show_settlements();
    after_incoming_step();
    h2->setFocus();
}

void szamlak::delete_incoming()
{
    if (incoming_->invoice_count() == 0)
        return;
    if (!platform::current_messages().ask(QString(), QString::fromUtf8("Biztos, hogy törölni akarod a számlát?")))
        return;
    // The payments' grid lets go before the invoice is deleted and is attached again to those of
    // the invoice that is current afterwards. The invoice list stays attached and follows the
    // cursor.
    d2->detach();
    incoming_->delete_invoice();
    show_settlements();
    after_incoming_step();
}

void szamlak::scan_page()
{
    // The folder is prepared before the scanner dialog opens, so a failure there stops the step
    // before the user has scanned a page. The count is tested first, as the folder belongs to a
    // current invoice.
    if (incoming_->invoice_count() == 0 || !incoming_->prepare_partner_folder())
        return;
    const QString scanned = scan_dialog();
    if (!scanned.isEmpty())
        incoming_->file_page(scanned);
}

void szamlak::pair_document()
{
    if (incoming_->invoice_count() == 0)
        return;
    const QString path = choose_document();
    if (!path.isEmpty())
        incoming_->pair_document(path);
}

void szamlak::open_partner_folder()
{
    if (incoming_->invoice_count() == 0)
        return;
    // Only a folder that exists is handed to the shell.
    const QString folder = incoming_->partner_folder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        open_folder(folder);
}

void szamlak::run_export()
{
    // The grids are detached before the rules close the issued list for the export; load_issued()
    // then reads it again with the period still in the pickers. The incoming side stays open
    // meanwhile.
    h->detach();
    d->detach();
    rules_.close();
    hide();
    accounting_export();
    load_issued();
    show();
}

// Every regular way of closing ends here: the button, Escape in a date picker and the dialog's own
// reject. The flag is set first, so a second call or the destructor does not repeat the cleanup.
// The grids let go before the rules close, and the divisions are closed last, as they were opened
// first.
void szamlak::done(int r)
{
    if (!closed_) {
        closed_ = true;
        h->detach();
        d->detach();
        h2->detach();
        d2->detach();
        incoming_->close();
        rules_.close();
        ca_.close_division();
        toolbar_.release();
        ui::show_toolbar();
    }
    QDialog::done(r);
}

// Shows nothing if may_open() refuses. Otherwise it returns when the window is closed; the window
// keeps references to ca and local, which must stay valid until then.
void szamlak_program(services::catables &ca, db::Connection &local, QWidget *parent)
{
    if (!szamlak_rules::may_open())
        return;
    szamlak form(ca, local, parent);
    form.exec();
}

} // namespace invoicing
