/*
 * Shows the parcels waiting to be sent to DPD in a grid and passes the user's actions on to
 * rules_, which owns the list. The rules call list_loaded when a list is ready; attach_list then
 * binds the grid to the cursor and show_rights sets what may be edited or pressed. The grid works
 * directly on the rules' cursor, so it has to be detached before the rules are closed, both in
 * done() and in the destructor. The form is meant to be created through open(), which checks the
 * right and keeps to one visible form.
 */
#include "imports/dpd_feladasok.h"

#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace imports {

namespace {

// In a dialog push buttons are auto-default, so Enter could press one of them; switching that off
// keeps Enter in the grid from starting an upload or an export.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Gives an empty text when the user cancels or nothing is selected.
QString choose_folder(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Mappa választás"), QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Válaszd ki a mappát, hogy hova készüljenek a CSV fájlok!"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Builds the widgets, connects them and loads the list last, because attach_list uses the grid,
// the label and the buttons.
dpd_feladasok::dpd_feladasok(services::catables &ca, dpd_service service, QWidget *parent)
    : QDialog(parent), rules_(ca, std::move(service))
{
    setObjectName(QStringLiteral("dpd_feladasok"));
    setWindowTitle(QStringLiteral("DPD"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);

    lblCim = new QLabel(QStringLiteral("Átküldésre várakozó küldemény adatok"), this);
    lblCim->setObjectName(QStringLiteral("lblCim"));
    QFont heading = lblCim->font();
    heading.setBold(true);
    // Relative to the system's font: 10 points become 14.
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    lblCim->setFont(heading);

    grdDpd = new ui::list_grid(QStringLiteral("dpd_feladasok"), this);
    grdDpd->setObjectName(QStringLiteral("grdDpd"));
    // The view gets the key presses while it has the focus, so Delete has to be caught there, in
    // eventFilter.
    grdDpd->view()->installEventFilter(this);

    lblOsszesen = new QLabel(this);
    lblOsszesen->setObjectName(QStringLiteral("lblOsszesen"));
    cmdCSVExport = button(QStringLiteral("&Exportálás CSV-be"), "cmdCSVExport", this);
    Mycheckbox1 = new QCheckBox(QStringLiteral("&Archív adatok megtekintése"), this);
    Mycheckbox1->setObjectName(QStringLiteral("Mycheckbox1"));
    Mycheckbox1->setToolTip(QStringLiteral("Az elmúlt 31 nap adatait lehet visszamenőleg megtekinteni."));
    cmdKuldes = button(QStringLiteral("Adatok &küldése web szolgáltatáson keresztül"), "cmdKuldes", this);
    chkNyomkovetes = new QCheckBox(QStringLiteral("&Nyomkövetés"), this);
    chkNyomkovetes->setObjectName(QStringLiteral("chkNyomkovetes"));
    lblLogo = new QLabel(this);
    lblLogo->setObjectName(QStringLiteral("lblLogo"));
    const QString logo = ui::graphics_file(QStringLiteral("..\\graphics\\dpd_logo.png"));
    // Without the picture the name stands in its place as text, so the bottom row looks complete
    // either way.
    if (logo.isEmpty()) {
        lblLogo->setText(QStringLiteral("DPD"));
        QFont f = lblLogo->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.6);
        lblLogo->setFont(f);
        lblLogo->setStyleSheet(QStringLiteral("color: #dc0032;"));
    } else {
        lblLogo->setPixmap(QPixmap(logo));
    }
    cmdBezaras = button(QStringLiteral("&Bezárás"), "cmdBezaras", this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCim);
    layout->addWidget(grdDpd, 1);
    layout->addWidget(lblOsszesen);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cmdCSVExport);
    bottom->addWidget(Mycheckbox1);
    bottom->addStretch(1);
    bottom->addWidget(chkNyomkovetes);
    bottom->addWidget(cmdKuldes);
    bottom->addWidget(lblLogo);
    bottom->addWidget(cmdBezaras);
    layout->addLayout(bottom);
    resize(1000, 560);

    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdKuldes, &QPushButton::clicked, this, &dpd_feladasok::kuldes);
    connect(cmdCSVExport, &QPushButton::clicked, this, &dpd_feladasok::csv_export);
    // clicked comes only from the user, whereas toggled, used for the trace box below, also
    // follows a setChecked from code.
    connect(Mycheckbox1, &QCheckBox::clicked, this, [this](bool on) { rules_.set_archive(on); });
    connect(chkNyomkovetes, &QCheckBox::toggled, this, [this](bool on) { rules_.set_trace(on); });
    connect(grdDpd->view()->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) {
        // The row's header is its delete mark.
        if (rules_.editable() && row >= 0 && row < grdDpd->model()->rowCount()) {
            grdDpd->view()->selectRow(row);
            rules_.delete_row(grdDpd->model()->recno(row));
        }
    });

    // Has to be set before open(), which may already load the list and call it.
    rules_.list_loaded = [this] { attach_list(); };
    rules_.open();
    // With no list the callback cannot be relied on, so the count and the buttons are set here for
    // an empty form.
    if (!rules_.list())
        attach_list();
}

// Covers a form destroyed without done(), for example with its parent; closed_ keeps the rules
// from being closed twice.
dpd_feladasok::~dpd_feladasok()
{
    if (!closed_) {
        grdDpd->detach();
        rules_.close();
    }
}

// Null when the user has no right to the form. When one is already visible it is brought to the
// front and returned, and the service passed in is not used. The form deletes itself on closing,
// so the caller must not delete it or keep the pointer beyond that.
dpd_feladasok *dpd_feladasok::open(services::catables &ca, dpd_service service, QWidget *parent)
{
    if (!dpd_feladasok_rules::access_allowed())
        return nullptr;
    // One form holds the one cursor of the staged parcels.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *old = qobject_cast<dpd_feladasok *>(w); old && old->isVisible()) {
            old->raise();
            old->activateWindow();
            return old;
        }
    }
    auto *form = new dpd_feladasok(ca, std::move(service), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

// Columns follow the cursor's schema, with the field names as captions. The id column stays
// read-only even in an editable list. The texts and rights are refreshed without a list too.
void dpd_feladasok::attach_list()
{
    core::Cursor *c = rules_.list();
    if (c) {
        std::vector<ui::grid_column> columns;
        const bool editable = rules_.editable();
        for (int i = 0; i < c->schema().size(); ++i) {
            const QString name = c->schema().at(i).name;
            columns.push_back({name, name, editable && name != QLatin1String("id")});
        }
        grdDpd->attach(*c, std::move(columns));
        grdDpd->view()->resizeColumnsToContents();
    } else {
        grdDpd->detach();
    }
    lblOsszesen->setText(rules_.count_text());
    show_rights();
    grdDpd->view()->setFocus();
}

// Has to run after each load, since the answers of the rules may differ from list to list. The row
// headers appear only in an editable list because a click on one deletes the row.
void dpd_feladasok::show_rights()
{
    const bool enabled = rules_.actions_enabled();
    const bool editable = rules_.editable();
    grdDpd->view()->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                   QAbstractItemView::AnyKeyPressed
                                             : QAbstractItemView::NoEditTriggers);
    grdDpd->view()->verticalHeader()->setVisible(editable);
    chkNyomkovetes->setVisible(rules_.trace_shown());
    chkNyomkovetes->setEnabled(enabled);
    cmdKuldes->setEnabled(enabled);
    cmdCSVExport->setEnabled(enabled);
}

void dpd_feladasok::kuldes()
{
    // A tick left in a hidden or disabled box must not count, so the trace is set again from all
    // three conditions just before the upload.
    rules_.set_trace(chkNyomkovetes->isVisible() && chkNyomkovetes->isEnabled() && chkNyomkovetes->isChecked());
    rules_.upload();
}

void dpd_feladasok::csv_export()
{
    // folder_dialog, when set, replaces the built-in dialog. A cancelled choice reaches export_csv
    // as an empty folder.
    const QString folder = folder_dialog ? folder_dialog() : choose_folder(this);
    rules_.export_csv(folder);
}

void dpd_feladasok::delete_current()
{
    const int recno = grdDpd->current_recno();
    // A negative number means that no row is current, and then nothing is deleted.
    if (recno >= 0)
        rules_.delete_row(recno);
}

bool dpd_feladasok::eventFilter(QObject *watched, QEvent *event)
{
    // While a cell is edited its editor has the keys, not the view.
    if (watched == grdDpd->view() && event->type() == QEvent::KeyPress && rules_.editable() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        delete_current();
        // True ends the handling of the key here, so the view does not get it as well; all other
        // events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The close button and the window's own closing both arrive here through reject(). The grid lets
// go of the cursor before the rules close it, and closed_ tells the destructor that this is done.
// The base call comes last because it hides the form and can start its deletion.
void dpd_feladasok::done(int r)
{
    if (!closed_) {
        grdDpd->detach();
        rules_.close();
        closed_ = true;
    }
    toolbar_.release();
    QDialog::done(r);
}

} // namespace imports
