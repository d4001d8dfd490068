/*
 * Runs a modal window in which the user picks a layout, a file and a customer, reads the file into
 * a grid and then imports its rows. The widgets hold no import logic: they pass the user's choices
 * to rules_, which does the work and calls back through the hooks set in the constructor. The grid
 * shows a cursor that belongs to rules_, so it is detached before an import runs and before the
 * tables are closed. After a layout choice, a read or an import, refresh_buttons takes the enabled
 * states back from rules_.
 */
#include "imports/importalas.h"

#include "customers/ugyfel_v.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace imports {

namespace {

// Gives the chosen path, or an empty string when the dialog is cancelled; callers test for that.
// The option against the native dialog is set before the other properties, as Qt asks for.
QString file_dialog_path(QWidget *parent, const QString &title, QFileDialog::AcceptMode mode, const QString &filter,
                         const QString &button)
{
    QFileDialog d(parent, title);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(mode);
    d.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    d.setNameFilter(filter);
    // The suffix is added only to a name typed without one: "lista" comes back as "lista.xlsx".
    if (mode == QFileDialog::AcceptSave)
        d.setDefaultSuffix(QStringLiteral("xlsx"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
    d.setLabelText(QFileDialog::Accept, button);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
}

} // namespace

// The signals are connected after the widgets have their starting values, so building the window
// doesn't run the slots. The dialog is the parent of the widgets and deletes them.
importalas::importalas(services::catables &ca, db::Connection &local, QWidget *parent) : QDialog(parent), rules_(ca, local)
{
    setObjectName(QStringLiteral("importalas"));
    setWindowTitle(QStringLiteral("Importálás"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    cbSema = new QComboBox(this);
    cbSema->setObjectName(QStringLiteral("cbSema"));
    cbSema->addItems(layout_captions());
    // Filling an empty combo box selects its first item. The index is put back to -1 so that no
    // layout counts as chosen until the user picks one.
    cbSema->setCurrentIndex(-1);
    txtFajl = new QLineEdit(this);
    txtFajl->setObjectName(QStringLiteral("txtFajl"));
    txtFajl->setReadOnly(true);
    cmdCSV = new QPushButton(QStringLiteral("..."), this);
    cmdCSV->setObjectName(QStringLiteral("cmdCSV"));
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setReadOnly(true);
    cmdUgyfelValasztas = new QPushButton(this);
    cmdUgyfelValasztas->setObjectName(QStringLiteral("cmdUgyfelValasztas"));
    const QIcon chooser = ui::picture(QStringLiteral("..\\graphics\\ugyfel2.ico"));
    // Without the picture the button would be blank, so it falls back to dots.
    if (chooser.isNull())
        cmdUgyfelValasztas->setText(QStringLiteral("..."));
    else
        cmdUgyfelValasztas->setIcon(chooser);
    cmdUgyfelValasztas->setToolTip(QStringLiteral("Ügyfél választás"));
    chkCRLF = new QCheckBox(QStringLiteral("Sor vége másik mód."), this);
    chkCRLF->setObjectName(QStringLiteral("chkCRLF"));
    chkTarifalassal = new QCheckBox(QStringLiteral("Tarifálással"), this);
    chkTarifalassal->setObjectName(QStringLiteral("chkTarifalassal"));
    cmdBeolvas = new QPushButton(QStringLiteral("&Beolvas"), this);
    cmdBeolvas->setObjectName(QStringLiteral("cmdBeolvas"));
    cmdImportalas = new QPushButton(QStringLiteral("&Importál"), this);
    cmdImportalas->setObjectName(QStringLiteral("cmdImportalas"));
    cmdUjrafeldolgozas = new QPushButton(QStringLiteral("A &maradék rekordok importálása"), this);
    cmdUjrafeldolgozas->setObjectName(QStringLiteral("cmdUjrafeldolgozas"));
    // Buttons in a QDialog are auto-default at first, and Enter in a field could then start a read
    // or an import.
    for (QPushButton *b : {cmdCSV, cmdUgyfelValasztas, cmdBeolvas, cmdImportalas, cmdUjrafeldolgozas})
        b->setAutoDefault(false);

    grid = new ui::list_grid(QStringLiteral("importalas"), this);
    grid->setObjectName(QStringLiteral("grid"));
    ui::list_grid_features features;
    features.keep_layout = false;
    features.templates = false;
    grid->set_features(features);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Fájl séma:"), this), 0, 0);
    fields->addWidget(cbSema, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Fájl neve: "), this), 1, 0);
    fields->addWidget(txtFajl, 1, 1);
    fields->addWidget(cmdCSV, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), this), 2, 0);
    fields->addWidget(txtName, 2, 1);
    fields->addWidget(cmdUgyfelValasztas, 2, 2);
    fields->setColumnStretch(1, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(chkCRLF);
    checks->addWidget(chkTarifalassal);
    checks->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdBeolvas);
    buttons->addWidget(cmdImportalas);
    buttons->addWidget(cmdUjrafeldolgozas);
    buttons->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(fields);
    outer->addLayout(checks);
    outer->addLayout(buttons);
    outer->addWidget(grid, 1);
    outer->addWidget(statusz);

    setTabOrder(cbSema, cmdCSV);
    setTabOrder(cmdCSV, cmdUgyfelValasztas);
    setTabOrder(cmdUgyfelValasztas, chkCRLF);
    setTabOrder(chkCRLF, chkTarifalassal);
    setTabOrder(chkTarifalassal, cmdBeolvas);
    setTabOrder(cmdBeolvas, cmdImportalas);
    setTabOrder(cmdImportalas, cmdUjrafeldolgozas);

    file_dialog = [this] {
        return file_dialog_path(this, QStringLiteral("Importálás"), QFileDialog::AcceptOpen,
                                QStringLiteral("Importálható fájlok (*.csv *.xls *.dbf *.xlsx);;Minden fájl (*)"),
                                QStringLiteral("Megnyitás"));
    };
    // ca is the caller's object, held here by reference, so it must outlive the dialog and not
    // just this constructor.
    rules_.customer_chooser = [this, &ca] { return customers::ugyfel_v(ca, this); };
    rules_.choose_export_file = [this] {
        return file_dialog_path(this, QStringLiteral("Exportálás"), QFileDialog::AcceptSave,
                                QStringLiteral("Excel munkafüzet (*.xlsx)"), QStringLiteral("Mentés"));
    };
    rules_.open_file = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    rules_.status = [this](const QString &text) {
        statusz->showMessage(text);
        // The long work runs on the program's one thread: the bar is painted now.
        statusz->repaint();
    };
    // During an import the grid stays detached, so change reports are ignored; importal calls
    // show_rows once when the run is over.
    rules_.rows_changed = [this] {
        if (!importing_)
            show_rows();
    };

    connect(cbSema, &QComboBox::currentIndexChanged, this, &importalas::layout_chosen);
    connect(cmdCSV, &QPushButton::clicked, this, &importalas::choose_file);
    connect(cmdUgyfelValasztas, &QPushButton::clicked, this, &importalas::choose_customer);
    // toggled fires only on a change. Both boxes start unticked, so this relies on crlf and
    // tarifalassal starting as false in rules_.
    connect(chkCRLF, &QCheckBox::toggled, this, [this](bool on) { rules_.crlf = on; });
    connect(chkTarifalassal, &QCheckBox::toggled, this, [this](bool on) { rules_.tarifalassal = on; });
    connect(cmdBeolvas, &QPushButton::clicked, this, &importalas::beolvas);
    connect(cmdImportalas, &QPushButton::clicked, this, [this] { importal(true); });
    connect(cmdUjrafeldolgozas, &QPushButton::clicked, this, [this] { importal(false); });

    refresh_buttons();
}

// The dialog can be destroyed without done() having run, so the same two steps are taken here. The
// members die before the child widgets do, and a grid still attached would then point to a cursor
// that is gone.
importalas::~importalas()
{
    grid->detach();
    rules_.close();
}

// The combo index is cast straight to the enum, so layout_captions() must list the captions in the
// order of the enum's values, counted from 0. An index of -1 becomes layout::none.
void importalas::layout_chosen(int index)
{
    rules_.choose_layout(index < 0 ? imports::layout::none : static_cast<imports::layout>(index));
    refresh_buttons();
}

void importalas::choose_file()
{
    const QString path = file_dialog ? file_dialog() : QString();
    // A cancelled dialog keeps the file chosen earlier.
    if (path.isEmpty())
        return;
    rules_.file = path;
    txtFajl->setText(path);
}

void importalas::choose_customer()
{
    rules_.choose_customer();
    if (rules_.customerid() > 0)
        txtName->setText(rules_.customer_name());
}

// The result of read() isn't needed here: it shows its own messages and fills the grid through
// rows_changed. The buttons are refreshed either way.
void importalas::beolvas()
{
    rules_.read();
    refresh_buttons();
}

// Runs the first import of the rows just read, or with first false another pass over those that
// remain. Both buttons are off during the run, and refresh_buttons sets them from rules_
// afterwards.
void importalas::importal(bool first)
{
    // The grid follows the table again when the import has ended.
    importing_ = true;
    grid->detach();
    cmdImportalas->setEnabled(false);
    cmdUjrafeldolgozas->setEnabled(false);
    if (first)
        rules_.import_first();
    else
        rules_.import_remaining();
    importing_ = false;
    show_rows();
    // The RUMPA rows book the customers of their codes; the last one stays chosen.
    if (rules_.customerid() > 0)
        txtName->setText(rules_.customer_name());
    refresh_buttons();
}

// Attaches the grid to the cursor of the table last read, or empties it when rules_ has none to
// show. The columns are built anew each time, because another layout can bring another table.
void importalas::show_rows()
{
    core::Cursor *rows = rules_.grid_rows();
    if (!rows) {
        grid->detach();
        return;
    }
    std::vector<ui::grid_column> columns;
    // The field name serves as both texts of the grid column.
    for (const core::column &c : rows->schema().columns())
        columns.push_back({c.name, c.name});
    grid->attach(*rows, std::move(columns));
    if (rules_.fit_columns())
        grid->view()->resizeColumnsToContents();
    grid->view()->scrollToTop();
}

void importalas::refresh_buttons()
{
    const bool customer = rules_.customer_choice_enabled();
    txtName->setEnabled(customer);
    cmdUgyfelValasztas->setEnabled(customer);
    cmdImportalas->setEnabled(rules_.import_enabled());
    cmdUjrafeldolgozas->setEnabled(rules_.retry_enabled());
}

// Accepting, rejecting and closing the window all end here. The grid lets go of the cursor before
// close() shuts the tables behind it, and the base class comes last because it hides the dialog
// and emits its signals.
void importalas::done(int r)
{
    grid->detach();
    rules_.close();
    toolbar_.release();
    QDialog::done(r);
}

} // namespace imports
