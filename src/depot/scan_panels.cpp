/*
 * Builds the controls of the hand-over, release and stock-check panels inside group boxes it is
 * given, and carries the user's actions to three rules objects: hand_over, release and stock. A
 * button click calls a rules method with the date, and where needed the courier, read at that
 * moment. Enter in a scan box is caught by the event filter, which passes the box's text to that
 * panel's scan and shows the answer in the same box. The boxes and date fields must exist before
 * construction, while couriers, logs, the written-back test and the depot choices are supplied
 * afterwards.
 */
#include "depot/scan_panels.h"

#include "depot/scan_rules.h"
#include "ui/dialogs/list_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace depot {

using core::Value;

namespace {

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
// The name is read as Latin-1, so keep it to plain ASCII.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Qt makes a push button inside a dialog auto-default unless told otherwise, so a button created
// without this helper could answer Enter.
QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Enter in a scan box is the scan's, never a default button's.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *scan_box(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    // Qt cuts longer text to this length, both when it is typed and when it is set from code, so
    // the rules' scan gets at most scan_box_room characters.
    e->setMaxLength(scan_box_room);
    return e;
}

// The box's layout, where the panel's own rows go in above its log.
void insert_rows(QGroupBox *box, QLayout *rows)
{
    // The cast gives null for a box with no layout and for one with another kind. The box must
    // therefore have a vertical layout or none, since Qt does not install a second layout on a
    // widget.
    auto *v = qobject_cast<QVBoxLayout *>(box->layout());
    if (!v)
        v = new QVBoxLayout(box);
    // The last item stays last: with a date row and a log the count is 2, so the rows go in at
    // index 1, between them. For a layout just created the count is 0 and the index is held at 0.
    v->insertLayout(std::max(0, v->count() - 1), rows);
}

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both have to be
// tested.
bool is_enter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// A missing date field gives an invalid QDate, which is passed on to the rules as it is.
QDate date_of(const QDateEdit *d)
{
    return d ? d->date() : QDate();
}

} // namespace

// The hosts are copied, so pointers set in the caller's struct later are not seen here. The three
// boxes are used at once and must not be null. As a child of the window, this object is deleted
// with it.
scan_panels::scan_panels(services::catables &ca, const hosts &h, QWidget *window)
    : QObject(window), hand_over(ca), release(ca), stock(ca), hosts_(h), window_(window)
{
    hand_over.parent = release.parent = stock.parent = window;
    build_hand_over(h.hand_over);
    build_release(h.release);
    build_stock_check(h.stock_check);
    // Has to come after the three builds, because controls not yet created would still be null and
    // be left out of the chain.
    set_tab_order();
}

// Each panel's controls in the order of its fields: date, courier list or
// depot, scan box, buttons; the panels one after the other.
void scan_panels::set_tab_order()
{
    const std::initializer_list<QWidget *> order = {
        hosts_.DeliDate, hosts_.cbCourier, txtFutarnakAtadas, cmdNyomtatas, cmdDPD, cmdFutarElteresRiport, chkFutarElteresExcelbe,
        hosts_.DepoDate, ogDepo, txtDeponakKiadas, cmdDepoKiadasiListaNyomtatasa, cmdDepoElteresRiport, chkDepoElteresExcelbe, cmdMaiScan,
        hosts_.RaktDate, hosts_.cbCourier2, txtRaktariEllenorzes, cmdRaktariEllenorzesRiport1, cmdRaktariEllenorzesRiport2, cmdHianyRiport,
        chkRaktarElteresExcelbe};
    QWidget *previous = nullptr;
    for (QWidget *w : order) {
        // A missing control leaves previous unchanged, so its neighbours are joined: without
        // DepoDate, chkFutarElteresExcelbe is followed by ogDepo.
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

scan_panels::~scan_panels() = default;

void scan_panels::set_logs(std::function<void(const QString &)> hand_over_log, std::function<void(const QString &)> release_log,
                           std::function<void(const QString &)> stock_log)
{
    hand_over.log = std::move(hand_over_log);
    release.log = std::move(release_log);
    stock.log = std::move(stock_log);
}

void scan_panels::set_written_back(const std::function<bool(const QString &)> &test)
{
    // Each rules object gets its own copy of the test, so whatever the test refers to must live as
    // long as these panels.
    hand_over.written_back = release.written_back = stock.written_back = test;
}

void scan_panels::build_hand_over(QGroupBox *box)
{
    txtFutarnakAtadas = scan_box("txtFutarnakAtadas", box);
    lblFutarnakCsomagSorszam = named(new QLabel(box), "lblFutarnakCsomagSorszam");
    cmdNyomtatas = button(QStringLiteral("&Nyomtatás"), "cmdNyomtatas", box);
    cmdDPD = named(new QToolButton(box), "cmdDPD");
    cmdDPD->setIcon(box->style()->standardIcon(QStyle::SP_DriveNetIcon));
    cmdDPD->setToolTip(QStringLiteral("Exportálás a DPD-s feladáshoz"));
    cmdFutarElteresRiport = button(QStringLiteral("Elt&érés riport"), "cmdFutarElteresRiport", box);
    chkFutarElteresExcelbe = named(ui::spreadsheet_check_box(box), "chkFutarElteresExcelbe");

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(QStringLiteral("Fuv.szám:"), box), 0, 0);
    rows->addWidget(txtFutarnakAtadas, 0, 1);
    rows->addWidget(lblFutarnakCsomagSorszam, 0, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdNyomtatas);
    buttons->addWidget(cmdDPD);
    buttons->addWidget(cmdFutarElteresRiport);
    buttons->addWidget(chkFutarElteresExcelbe);
    buttons->addStretch(1);
    rows->addLayout(buttons, 1, 0, 1, 3);
    rows->setColumnStretch(1, 1);
    insert_rows(box, rows);

    // The filter sees the box's key presses before the box does, which is how Enter becomes a
    // scan.
    txtFutarnakAtadas->installEventFilter(this);
    // Printing comes first, then a visible window that is minimized, maximized or full-screen is
    // put back to its normal size. A hidden window is left alone, because showNormal would make it
    // appear.
    connect(cmdNyomtatas, &QPushButton::clicked, this, [this] {
        hand_over.print(chosen(courierid), date_of(hosts_.DeliDate));
        if (window_ && window_->isVisible() && window_->windowState() != Qt::WindowNoState)
            window_->showNormal();
    });
    connect(cmdDPD, &QToolButton::clicked, this, [this] { hand_over.dpd(chosen(courierid), date_of(hosts_.DeliDate)); });
    connect(cmdFutarElteresRiport, &QPushButton::clicked, this,
            [this] { hand_over.deviation_report(date_of(hosts_.DeliDate), chkFutarElteresExcelbe->isChecked()); });
}

void scan_panels::build_release(QGroupBox *box)
{
    ogDepo = named(new QComboBox(box), "ogDepo");
    ogDepo->setEditable(false);
    lblDepo = named(new QLabel(release.lblDepo, box), "lblDepo");
    txtDeponakKiadas = scan_box("txtDeponakKiadas", box);
    lblDepoCsomagsorszam = named(new QLabel(box), "lblDepoCsomagsorszam");
    cmdDepoKiadasiListaNyomtatasa = button(QStringLiteral("Ny&omtatás"), "cmdDepoKiadasiListaNyomtatasa", box);
    cmdDepoElteresRiport = button(QStringLiteral("&Eltérés riport"), "cmdDepoElteresRiport", box);
    chkDepoElteresExcelbe = named(ui::spreadsheet_check_box(box), "chkDepoElteresExcelbe");
    cmdMaiScan = named(new QToolButton(box), "cmdMaiScan");
    cmdMaiScan->setText(QStringLiteral("i"));
    cmdMaiScan->setIcon(box->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    cmdMaiScan->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cmdMaiScan->setToolTip(QStringLiteral("A szerver órája szerint a kijelölt napon mi lett szkenelve kiadásra"));

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(QStringLiteral("Depó:"), box), 0, 0);
    auto *depot = new QHBoxLayout;
    depot->addWidget(ogDepo);
    depot->addWidget(lblDepo);
    depot->addStretch(1);
    rows->addLayout(depot, 0, 1, 1, 2);
    rows->addWidget(new QLabel(QStringLiteral("Fuv.szám:"), box), 1, 0);
    rows->addWidget(txtDeponakKiadas, 1, 1);
    rows->addWidget(lblDepoCsomagsorszam, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdDepoKiadasiListaNyomtatasa);
    buttons->addWidget(cmdDepoElteresRiport);
    buttons->addWidget(chkDepoElteresExcelbe);
    buttons->addWidget(cmdMaiScan);
    buttons->addStretch(1);
    rows->addLayout(buttons, 2, 0, 1, 3);
    rows->setColumnStretch(1, 1);
    insert_rows(box, rows);

    txtDeponakKiadas->installEventFilter(this);
    // The activated signal comes only from a choice by the user, so refilling the list in
    // offer_depots does not call depot_chosen.
    connect(ogDepo, &QComboBox::activated, this, &scan_panels::depot_chosen);
    // Only the date is passed; the depot reached release earlier, through depot_chosen.
    connect(cmdDepoKiadasiListaNyomtatasa, &QPushButton::clicked, this, [this] { release.print(date_of(hosts_.DepoDate)); });
    connect(cmdDepoElteresRiport, &QPushButton::clicked, this,
            [this] { release.deviation_report(date_of(hosts_.DepoDate), chkDepoElteresExcelbe->isChecked()); });
    connect(cmdMaiScan, &QToolButton::clicked, this, [this] { release.todays_scans(date_of(hosts_.DepoDate)); });
}

void scan_panels::build_stock_check(QGroupBox *box)
{
    txtRaktariEllenorzes = scan_box("txtRaktariEllenorzes", box);
    cmdRaktariEllenorzesRiport1 = button(QStringLiteral("&Eltérés riport 1."), "cmdRaktariEllenorzesRiport1", box);
    cmdRaktariEllenorzesRiport1->setToolTip(
        QStringLiteral("A raktári ellenőrzés megvolt, de depónak és futárnak sem lett kiadva. A kijelölt futárra nem szűr."));
    cmdRaktariEllenorzesRiport2 = button(QStringLiteral("&Eltérés riport 2."), "cmdRaktariEllenorzesRiport2", box);
    cmdRaktariEllenorzesRiport2->setToolTip(
        QStringLiteral("Mérlegelt, de a raktári ellenőrzés nem történt meg. A kijelölt futárra nem szűr."));
    cmdHianyRiport = button(QStringLiteral("Hiány riport 3."), "cmdHianyRiport", box);
    cmdHianyRiport->setToolTip(QStringLiteral("Mérlegelés sem történt meg! A kijelölt futárra nem szűr."));
    chkRaktarElteresExcelbe = named(ui::spreadsheet_check_box(box), "chkRaktarElteresExcelbe");

    auto *rows = new QGridLayout;
    rows->addWidget(new QLabel(QStringLiteral("Fuv.szám:"), box), 0, 0);
    rows->addWidget(txtRaktariEllenorzes, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdRaktariEllenorzesRiport1);
    buttons->addWidget(cmdRaktariEllenorzesRiport2);
    buttons->addWidget(cmdHianyRiport);
    buttons->addWidget(chkRaktarElteresExcelbe);
    buttons->addStretch(1);
    rows->addLayout(buttons, 1, 0, 1, 2);
    rows->setColumnStretch(1, 1);
    insert_rows(box, rows);

    txtRaktariEllenorzes->installEventFilter(this);
    // The three buttons differ only in the list they ask for. Their handlers hold copies of this
    // lambda, since the local one is gone once the method returns.
    const auto list = [this](stock_check_rules::list which) {
        stock.report(which, date_of(hosts_.RaktDate), chkRaktarElteresExcelbe->isChecked());
    };
    connect(cmdRaktariEllenorzesRiport1, &QPushButton::clicked, this, [list] { list(stock_check_rules::list::checked_not_given); });
    connect(cmdRaktariEllenorzesRiport2, &QPushButton::clicked, this, [list] { list(stock_check_rules::list::weighed_not_checked); });
    connect(cmdHianyRiport, &QPushButton::clicked, this, [list] { list(stock_check_rules::list::not_weighed); });
}

// Can be called again, as the old choices are cleared first. Each item shows the depot number as
// text and carries it as data, which depot_chosen reads back.
void scan_panels::offer_depots(const core::Cursor &couriers)
{
    ogDepo->clear();
    for (int depot : release_rules::depots_of(couriers))
        ogDepo->addItem(QString::number(depot), depot);
    // Qt selects the first item added to an empty combo box. Clearing that leaves the choice to
    // the user, so no depot appears chosen that release was not told about.
    ogDepo->setCurrentIndex(-1);
}

void scan_panels::depot_chosen(int index)
{
    // Without an item the data would convert to 0, and release would be given depot 0.
    if (index < 0)
        return;
    // The depot is handed over before the label is read, because the label's text comes from
    // release.
    release.choose_depot(ogDepo->itemData(index).toInt());
    lblDepo->setText(release.lblDepo);
    txtDeponakKiadas->setFocus();
}

// Shows a scan's result and readies the box for the next one. The text is selected last, as
// setText drops a selection; the next scan then overwrites what is left in the box. The label may
// be null, as for the stock check.
void scan_panels::show(QLineEdit *box, QLabel *label, const panel_scan &r)
{
    box->setText(r.box);
    if (label)
        label->setText(r.package_label);
    box->setFocus();
    box->selectAll();
}

// The box's text is read and scanned before show replaces it. With no courier function set, chosen
// passes a null value.
void scan_panels::hand_over_enter()
{
    show(txtFutarnakAtadas, lblFutarnakCsomagSorszam,
         hand_over.scan(txtFutarnakAtadas->text(), chosen(courierid), date_of(hosts_.DeliDate)));
}

void scan_panels::release_enter()
{
    show(txtDeponakKiadas, lblDepoCsomagsorszam, release.scan(txtDeponakKiadas->text(), date_of(hosts_.DepoDate)));
}

void scan_panels::stock_check_enter()
{
    show(txtRaktariEllenorzes, nullptr, stock.scan(txtRaktariEllenorzes->text(), chosen(courierid2), date_of(hosts_.RaktDate)));
}

bool scan_panels::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first, because the cast to QKeyEvent is valid only for key events.
    if (event->type() == QEvent::KeyPress && is_enter(static_cast<QKeyEvent *>(event))) {
        if (watched == txtFutarnakAtadas) {
            hand_over_enter();
            // Returning true ends the key press here, so neither the box nor the dialog acts on
            // the same Enter.
            return true;
        }
        if (watched == txtDeponakKiadas) {
            release_enter();
            return true;
        }
        if (watched == txtRaktariEllenorzes) {
            stock_check_enter();
            return true;
        }
    }
    // Other keys go on to the box, so ordinary typing still works.
    return QObject::eventFilter(watched, event);
}

} // namespace depot
