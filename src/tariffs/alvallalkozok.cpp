/*
 * Builds the daily cost form and ties its widgets to the rules object, which does the data work.
 * User actions go down as calls on rules_. Results come back through the callbacks set in the
 * constructor: status text, failure lists, the choice of a file, and the detaching and attaching
 * of the grid around a reload. The list and the two fee fields are not bound to a cursor, so
 * fill_list() and show_fees() have to be called after the current subcontractor changes. filling_
 * silences the handlers of the list and the sealed box while code, not the user, changes them.
 */
#include "tariffs/alvallalkozok.h"

#include "ui/controls/column_box.h"
#include "ui/controls/mycontrols.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tariffs {

using core::Value;

namespace {

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog a push button is auto-default, so Enter pressed in a text field would click one
    // of them. Switching that off leaves Enter to the fields.
    b->setAutoDefault(false);
    return b;
}

// A whole-forint fee field: blank for an empty fee.
ui::mytextbox *fee_box(const char *name, QWidget *parent)
{
    auto *t = new ui::mytextbox(parent);
    t->setObjectName(QString::fromLatin1(name));
    // The upper bound is the largest 32-bit int, the type fee_value() converts to, and the lower
    // bound keeps out negative fees.
    t->setValidator(new QIntValidator(0, 2147483647, t));
    t->setAlignment(Qt::AlignRight);
    return t;
}

// Text that is not a whole number, the empty text included, gives null. Clearing a field thus
// stores an empty fee and not zero, while " 1500 " gives 1500.
Value fee_value(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? Value(v) : Value();
}

// The counterpart of fee_value(): null becomes a blank field, whereas a fee of zero is shown as
// "0".
QString fee_text(const Value &v)
{
    return v.is_null() ? QString() : QString::number(v.to_int());
}

} // namespace

// The steps depend on each other. The widgets come first, then the callbacks that use them, then
// the signal connections, and only then rules_.open(), which already runs the status and reload
// callbacks while it loads. The list and the fees are filled last, from the cursor that open() has
// positioned.
alvallalkozok::alvallalkozok(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("alvallalkozok"));
    setWindowTitle(QStringLiteral("Alvállalkozók"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setModal(true);

    lstAlvallalkozo = new QListWidget(this);
    lstAlvallalkozo->setObjectName(QStringLiteral("lstAlvallalkozo"));
    spnTeruletiDij = fee_box("spnTeruletiDij", this);
    spnGerinchalozatiDij = fee_box("spnGerinchalozatiDij", this);

    g = new ui::list_grid(QStringLiteral("alvallalkozok"), this);
    g->setObjectName(QStringLiteral("g"));
    ui::list_grid_features features;
    features.search = false;
    features.column_chooser = false;
    features.export_xlsx = false;
    features.templates = false;
    features.keep_layout = false;
    g->set_features(features);
    g->view()->verticalHeader()->hide();

    chkSealed = new QCheckBox(QStringLiteral("A zároltakat mutassa"), this);
    chkSealed->setObjectName(QStringLiteral("chkSealed"));
    chkMindent = new QCheckBox(QStringLiteral("Mindent mutasson"), this);
    chkMindent->setObjectName(QStringLiteral("chkMindent"));
    cmdSzumma = new QToolButton(this);
    cmdSzumma->setObjectName(QStringLiteral("cmdSzumma"));
    cmdSzumma->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdSzumma->setToolTip(QStringLiteral("Összesítés"));

    txtUjAlvallalkozoNeve = new QLineEdit(this);
    txtUjAlvallalkozoNeve->setObjectName(QStringLiteral("txtUjAlvallalkozoNeve"));
    ui::limit_to_column(txtUjAlvallalkozoNeve, "subcontractor", "name");
    cmdUjAlvallalkozoHozzaadasa = new QToolButton(this);
    cmdUjAlvallalkozoHozzaadasa->setObjectName(QStringLiteral("cmdUjAlvallalkozoHozzaadasa"));
    cmdUjAlvallalkozoHozzaadasa->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    cmdUjAlvallalkozoHozzaadasa->setToolTip(QStringLiteral("Új alvállalkozó hozzáadása"));

    cmdUjRekord = button(QStringLiteral("Új n&api költség sor"), "cmdUjRekord", this);
    cmdFutarokNapiKoltsege = button(QStringLiteral("Futárok nap&i költségének számítása"), "cmdFutarokNapiKoltsege", this);
    cmdExportalas = button(QStringLiteral("Költségszámítás adatainak exportálása"), "cmdExportalas", this);
    fromdate = new QDateEdit(this);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    untildate = new QDateEdit(this);
    untildate->setObjectName(QStringLiteral("untildate"));
    for (QDateEdit *d : {fromdate, untildate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
        // The filter gives Enter and Escape their meaning in the date fields; see eventFilter().
        d->installEventFilter(this);
    }
    cmdBezaras = button(QStringLiteral("Bezárá&s"), "cmdBezaras", this);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Alvállalkozó kiválasztása"), this));
    left->addWidget(lstAlvallalkozo, 1);
    auto *fees = new QGridLayout;
    fees->addWidget(new QLabel(QStringLiteral("Területi díj:"), this), 0, 0);
    fees->addWidget(spnTeruletiDij, 0, 1);
    fees->addWidget(new QLabel(QStringLiteral("Gerinchálózati díj:"), this), 1, 0);
    fees->addWidget(spnGerinchalozatiDij, 1, 1);
    left->addLayout(fees);
    left->addWidget(new QLabel(QStringLiteral("Új alvállalkozó neve:"), this));
    auto *add = new QHBoxLayout;
    add->addWidget(txtUjAlvallalkozoNeve, 1);
    add->addWidget(cmdUjAlvallalkozoHozzaadasa);
    left->addLayout(add);

    auto *right = new QVBoxLayout;
    auto *grid_head = new QHBoxLayout;
    grid_head->addWidget(new QLabel(QStringLiteral("Napi költségek"), this));
    grid_head->addStretch(1);
    grid_head->addWidget(chkSealed);
    grid_head->addWidget(chkMindent);
    grid_head->addWidget(cmdSzumma);
    right->addLayout(grid_head);
    right->addWidget(g, 1);

    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 4);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdUjRekord);
    buttons->addWidget(cmdFutarokNapiKoltsege);
    buttons->addWidget(cmdExportalas);
    buttons->addSpacing(12);
    buttons->addWidget(new QLabel(QStringLiteral("Exportálási időintervallum:"), this));
    buttons->addWidget(fromdate);
    buttons->addWidget(untildate);
    buttons->addStretch(1);
    buttons->addWidget(cmdBezaras);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);
    outer->addWidget(statusz);

    // The message is set on each call; only the forced painting is held to one in about 100 ms. An
    // invalid timer means nothing was painted yet, so the first text appears at once.
    rules_.status = [this](const QString &text) {
        if (text.isEmpty())
            statusz->clearMessage();
        else
            statusz->showMessage(text);
        // The calculation holds the event loop: the progress is painted now
        // and then, not for every stop.
        if (!painted_.isValid() || painted_.elapsed() > 100) {
            // repaint() draws immediately, whereas update() would wait for the event loop, which
            // is busy during the calculation.
            statusz->repaint();
            painted_.restart();
        }
    };
    rules_.show_failures = [this](const QString &title, core::Cursor &rows) { show_list(title, rows, this); };
    // An empty path stands for a cancelled dialog, and export_costs() then stops without writing a
    // file.
    rules_.choose_export_file = [this]() -> QString {
        QFileDialog d(this, QStringLiteral("Exportálás"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
        d.setLabelText(QFileDialog::Accept, QStringLiteral("Mentés"));
        d.setNameFilter(QStringLiteral("Excel munkafüzet (*.xlsx)"));
        d.setDefaultSuffix(QStringLiteral("xlsx"));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return {};
        return d.selectedFiles().front();
    };
    rules_.open_file = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The grid must let go before the cost cursor closes, or it would be left showing a cursor
    // that is gone.
    rules_.before_reload = [this] { g->detach(); };
    rules_.after_reload = [this] { attach_grid(); };

    // Clearing the list reports row -1 and filling it moves the current row, so both cases are
    // skipped. For a real choice select() moves the subcontractor cursor first, and show_fees()
    // then reads the fees from its new position.
    connect(lstAlvallalkozo, &QListWidget::currentRowChanged, this, [this](int row) {
        if (filling_ || row < 0)
            return;
        rules_.select(lstAlvallalkozo->item(row)->data(Qt::UserRole).value<qlonglong>());
        show_fees();
    });
    // textEdited fires for typing but not for setText(), so show_fees() can fill the two fields
    // without writing the fees back into the cursor.
    connect(spnTeruletiDij, &QLineEdit::textEdited, this, [this](const QString &t) { rules_.set_area_cost(fee_value(t)); });
    connect(spnGerinchalozatiDij, &QLineEdit::textEdited, this,
            [this](const QString &t) { rules_.set_network_cost(fee_value(t)); });
    // While filling_ is set the change came from the box below, which loads the rows itself.
    connect(chkSealed, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            rules_.set_show_sealed(on);
    });
    connect(chkMindent, &QCheckBox::toggled, this, [this](bool on) {
        // Without the guard, checking chkSealed here would run its own handler and load the costs
        // twice. The box follows this one in both directions and is locked while everything is
        // shown, since the sealed filter has no effect then.
        filling_ = true;
        chkSealed->setChecked(on);
        filling_ = false;
        chkSealed->setEnabled(!on);
        rules_.set_show_all(on);
    });
    connect(cmdSzumma, &QToolButton::clicked, this, [this] { rules_.szumma(); });
    connect(cmdUjAlvallalkozoHozzaadasa, &QToolButton::clicked, this, [this] { new_subcontractor(); });
    connect(cmdUjRekord, &QPushButton::clicked, this, [this] {
        if (rules_.new_cost_row())
            g->view()->setFocus();
    });
    connect(cmdFutarokNapiKoltsege, &QPushButton::clicked, this, [this] { rules_.calculate(); });
    connect(cmdExportalas, &QPushButton::clicked, this, [this] {
        // The rules read the interval from their own two fields, so the dates on the form are
        // handed over just before the export.
        rules_.fromdate = fromdate->date();
        rules_.untildate = untildate->date();
        rules_.export_costs();
    });
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);

    // The callbacks set above run inside this call, and it also sets the default export interval
    // that the next two lines show.
    rules_.open();
    fromdate->setDate(rules_.fromdate);
    untildate->setDate(rules_.untildate);
    fill_list();
    show_fees();
}

// Covers a dialog destroyed without passing through done(). The closing has to happen in this
// body, because its callback uses the grid, and child widgets are deleted later by the base class.
alvallalkozok::~alvallalkozok()
{
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
}

// Accepting and rejecting both end here, so the cursors are closed whichever way the dialog is
// left. closed_ keeps the destructor from closing them again.
void alvallalkozok::done(int r)
{
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
    QDialog::done(r);
}

// Rebuilds the list from the subcontractor cursor and marks the cursor's current subcontractor.
// The guard is needed because clear() and setCurrentItem() both report a row change, which would
// otherwise call select() halfway through the filling.
void alvallalkozok::fill_list()
{
    filling_ = true;
    lstAlvallalkozo->clear();
    const Value current = rules_.selected();
    if (core::Cursor *c = rules_.subcontractors()) {
        const int id = c->column_index(QStringLiteral("subcontractor_id"));
        const int name = c->column_index(QStringLiteral("name"));
        for (int recno : c->visible_rows()) {
            auto *item = new QListWidgetItem(c->value(recno, name).to_text().trimmed(), lstAlvallalkozo);
            // The id travels with the item, so the handler does not depend on list rows and cursor
            // record numbers matching.
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(c->value(recno, id).to_int()));
            if (c->value(recno, id) == current)
                lstAlvallalkozo->setCurrentItem(item);
        }
    }
    filling_ = false;
}

void alvallalkozok::show_fees()
{
    spnTeruletiDij->setText(fee_text(rules_.area_cost()));
    spnGerinchalozatiDij->setText(fee_text(rules_.network_cost()));
}

// Runs after a reload, and also after a new cost row or a stored fee, when the grid may still be
// attached. With no cost cursor, as when no subcontractor is selected, the grid is left detached.
void alvallalkozok::attach_grid()
{
    core::Cursor *c = rules_.costs();
    if (!c) {
        g->detach();
        return;
    }
    // One flag drives both the columns and the edit triggers below, so a read-only sheet cannot be
    // opened for editing from either side.
    const bool editable = !rules_.read_only();
    std::vector<ui::grid_column> columns = {
        {QStringLiteral("cost_date"), QStringLiteral("Dátum"), editable},
        {QStringLiteral("area_cost"), QStringLiteral("Területi díj"), editable},
        {QStringLiteral("network_cost"), QStringLiteral("Hálózatdíj"), editable},
        {QStringLiteral("courier_daily_cost"), QStringLiteral("Futárok napi díja"), editable},
        {QStringLiteral("courier_performance_based_cost"), QStringLiteral("Futárok teljesítmény díja"), editable},
        {QStringLiteral("extra_cost_1"), QStringLiteral("Extra 1"), editable},
        {QStringLiteral("extra_cost_2"), QStringLiteral("Extra 2"), editable},
        {QStringLiteral("extra_cost_3"), QStringLiteral("Extra 3"), editable},
        {QStringLiteral("extra_cost_4"), QStringLiteral("Extra 4"), editable},
        {QStringLiteral("notes"), QStringLiteral("Megjegyzés"), editable},
        {QStringLiteral("sealed"), QString(), editable},
    };
    columns.back().header = QStringLiteral("Zárolva");
    g->attach(*c, std::move(columns));
    // Looked up once and copied into the lambda, which goes on being called after this method has
    // returned.
    const int sealed = c->column_index(QStringLiteral("sealed"));
    g->model()->set_row_colours([sealed](const core::Cursor &cur, int recno) {
        const Value &v = cur.value(recno, sealed);
        // A null mark counts as not sealed and must be tested before to_bool(). Sealed rows get a
        // red background, the others a white one.
        const bool red = !v.is_null() && v.to_bool();
        return ui::list_grid_model::row_colours{QColor(Qt::black), red ? QColor(255, 0, 0) : QColor(Qt::white)};
    });
    g->view()->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                        : QAbstractItemView::NoEditTriggers);
    g->view()->resizeColumnsToContents();
    g->follow_cursor();
}

// A refused name stays in the field so that it can be corrected. After a success the rules have
// already made the new subcontractor current, so refilling the list selects it and show_fees()
// shows its fees.
void alvallalkozok::new_subcontractor()
{
    if (!rules_.add_subcontractor(txtUjAlvallalkozoNeve->text()))
        return;
    fill_list();
    show_fees();
    txtUjAlvallalkozoNeve->clear();
}

// Handles key presses of the two date fields and passes the rest on. Enter walks from the first
// date to the second and from there to the export button; Escape closes the dialog.
bool alvallalkozok::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == fromdate || watched == untildate)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == fromdate)
                untildate->setFocus();
            else
                cmdExportalas->setFocus();
            // Returning true ends the key here, so neither the date field nor the dialog acts on
            // it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Blocks until the list is closed. The rows belong to the caller and are borrowed for that time,
// so nothing here may keep them afterwards. The columns are taken from the schema of the rows,
// which lets one list serve any set of fields, with the column names as headers.
void alvallalkozok::show_list(const QString &title, core::Cursor &rows, QWidget *parent)
{
    QDialog d(parent);
    d.setWindowTitle(title);
    d.setModal(true);
    auto *grid = new ui::list_grid(QStringLiteral("alvallalkozok_hibak"), &d);
    ui::list_grid_features none;
    none.sorting = none.filters = none.search = none.column_chooser = none.export_xlsx = none.templates = none.keep_layout = false;
    grid->set_features(none);
    std::vector<ui::grid_column> columns;
    for (const core::column &c : rows.schema().columns())
        columns.push_back({c.name, c.name});
    grid->attach(rows, std::move(columns));
    grid->view()->resizeColumnsToContents();
    auto *close = new QPushButton(QStringLiteral("Bezárás"), &d);
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::accept);
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    d.exec();
    // The dialog and its grid are destroyed at the end of this method; the grid lets go of the
    // caller's cursor before that.
    grid->detach();
}

} // namespace tariffs
