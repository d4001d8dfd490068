/*
 * Builds a modal dialog with three tabs of report boxes and hands every press on to the rule
 * objects, which do the reporting. The constructor creates the pages first and runs open_steps
 * last, because that step sets rights, dates and courier lists on finished widgets. Dates are read
 * at the moment of a press, while a chosen customer and the delivery-list courier are stored as
 * keys in the rules as soon as they are picked. Closing goes through done, which lets go of the
 * shared state once, and the destructor covers a dialog destroyed without it.
 */
#include "reporting/riportok.h"

#include "customers/ugyfel_v.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/dialogs/kimenet_valasztas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace reporting {

using core::Value;

namespace {

// Inside a QDialog a push button is auto-default unless told otherwise, so Enter in some field
// could press a report button. Switching that off leaves Enter free for the focus moves in
// eventFilter.
QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// The icon theme is asked first and the style's standard icon steps in when the theme lacks the
// name, so the button is not left blank on a platform without themes. As it has no caption, the
// tooltip also serves as the accessible name for screen readers.
QPushButton *picture_button(QStyle::StandardPixmap fallback, const char *theme, const QString &tooltip, QWidget *parent)
{
    auto *b = button(QString(), parent);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), parent->style()->standardIcon(fallback)));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

// Read-only because the text is just the display of a key held elsewhere. Typing a name here could
// not select a customer; choose_customer changes both together.
QLineEdit *customer_field(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

// Returns the full path picked for saving, or an empty string when the dialog is cancelled, so
// callers have to test for empty before they write.
QString chosen_dbf_file(QWidget *parent)
{
    QFileDialog d(parent, QStringLiteral("Exportálás"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // The Hungarian labels set below are sure to appear just in Qt's own dialog, since a native
    // one may ignore them.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Mentés"));
    d.setNameFilter(QStringLiteral("DBF (*.dbf)"));
    // Added when the typed name has no extension: "lista" comes back as "lista.dbf".
    d.setDefaultSuffix(QStringLiteral("dbf"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

} // namespace

// rules_ has to be complete before boxes_, which is given a reference to it; the declaration order
// in the class secures this. The catables reference is also captured by the choosers below, so it
// must outlive the dialog.
riportok::riportok(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca, this), boxes_(ca, rules_, this)
{
    setWindowTitle(QStringLiteral("Riportok"));
    setModal(true);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~(Qt::WindowMinMaxButtonsHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Both choosers are replaceable function members, so a caller can supply a key without opening
    // a window. The second one differs just in passing on a filter condition that limits the
    // customers offered.
    customer_chooser = [this, &ca] { return customers::ugyfel_v(ca, this); };
    handled_customer_chooser = [this, &ca](const db::filter &condition) { return customers::ugyfel_v(ca, this, condition); };
    rules_.choose_dbf_file = [this] { return chosen_dbf_file(this); };
    rules_.choose_output = [this] {
        const Value v = ui::kimenet_valasztas::choose(Value(QString()), Value(), Value(2), this);
        // A result that is not an integer is turned into 2, the same number that is given to the
        // chooser as its third argument, so the rules get a plain int in every case.
        return v.type() == Value::kind::integer ? static_cast<int>(v.as_int()) : 2;
    };

    auto *layout = new QVBoxLayout(this);
    pageframe = new QTabWidget(this);
    // The order of these three calls fixes the tab numbers 0, 1 and 2, which are used as literals
    // in the handler below and in open_steps. Inserting a page in between means changing those
    // too.
    pageframe->addTab(operations_page(), QStringLiteral("Operációs"));
    finance_ = finance_page();
    pageframe->addTab(finance_, QStringLiteral("Pénzügyi"));
    pageframe->addTab(sales_page(), QStringLiteral("Üzletkötői"));
    // The sales page gets its call each time its tab becomes current, not while the dialog is
    // being built, which keeps that work out of the opening.
    connect(pageframe, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 2)
            sales_page_shown();
    });
    layout->addWidget(pageframe, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cmdRendben = button(QStringLiteral("Bezárá&s"), this);
    connect(cmdRendben, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cmdRendben);
    layout->addLayout(bottom);
    statusz = new QStatusBar(this);
    statusz->setSizeGripEnabled(false);
    layout->addWidget(statusz);
    // Can be set only now that the status bar exists. An empty text clears the bar; any other text
    // stays until it is replaced or cleared, because no timeout is given.
    rules_.status = [this](const QString &t) {
        if (t.isEmpty())
            statusz->clearMessage();
        else
            statusz->showMessage(t);
    };
    // Must follow all three pages, as it uses widgets from each of them. opened_ is still false
    // while it runs, so a tab change made in there can be told from one made by the user.
    open_steps();
    opened_ = true;
}

// Reached with closed_ false when the dialog is deleted without done having run. Members and child
// widgets still exist in this body, so a status text sent by the rules can still be shown. The
// chart cursor of boxes_ needs no call here, since its unique_ptr frees it.
riportok::~riportok()
{
    if (!closed_)
        rules_.close_window();
}

// The picker starts as a child of the dialog and moves to its group box when a layout takes it. It
// has no meaningful date until open_steps sets one.
QDateEdit *riportok::date_picker(const QString &tooltip)
{
    auto *d = new QDateEdit(this);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    d->setToolTip(tooltip);
    // Without the filter the picker's entry in enter_moves_to_ would have no effect, and Escape in
    // it would not reach the closing branch of eventFilter.
    d->installEventFilter(this);
    return d;
}

// The box has no parent yet, so the caller must add it to a page's grid, which then takes
// ownership. The blanks give the title some air in the frame.
QGroupBox *riportok::box(const QString &title) { return new QGroupBox(QStringLiteral("  ") + title + QStringLiteral("  ")); }

QWidget *riportok::operations_page()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const QString handed = QStringLiteral("Futárnak kiszállításra átadva dátuma");

    QGroupBox *morning = box(QStringLiteral("Reggeli riport"));
    {
        auto *g = new QGridLayout(morning);
        ReggeliDate = date_picker(handed);
        chkEV = new QCheckBox(QStringLiteral("ÉV"), morning);
        chkEV->setChecked(true);
        cmdReggeliExportalas = button(QStringLiteral("&Exportálás"), morning);
        cmdReggeliNyomtatas = button(QStringLiteral("&Nyomtatás"), morning);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), morning), 0, 0);
        g->addWidget(ReggeliDate, 0, 1);
        g->addWidget(chkEV, 0, 2);
        g->addWidget(cmdReggeliExportalas, 1, 1);
        g->addWidget(cmdReggeliNyomtatas, 1, 2);
        // Enter in the date goes straight to the print button, so the usual press needs no mouse.
        // The entry only moves the focus and does not start the report.
        enter_moves_to_.insert(ReggeliDate, cmdReggeliNyomtatas);
        connect(cmdReggeliNyomtatas, &QPushButton::clicked, this, [this] { rules_.morning_print(ReggeliDate->date(), chkEV->isChecked()); });
        // Only the feed's name is passed, not the date or the check box; those two go to the rules
        // with the print press above.
        connect(cmdReggeliExportalas, &QPushButton::clicked, this, [this] { rules_.export_feed(QStringLiteral("reggeli_riport")); });
    }
    QGroupBox *noon = box(QStringLiteral("Déli riport"));
    {
        auto *g = new QGridLayout(noon);
        DeliDate = date_picker(handed);
        cmdDeliExportalas = button(QStringLiteral("E&xportálás"), noon);
        cmdDeliNyomtatas = button(QStringLiteral("Ny&omtatás"), noon);
        cmdDeliRiportReszletei = button(QStringLiteral("R"), noon);
        cmdDeliRiportReszletei->setToolTip(QStringLiteral("A riport küldemény szintű részletes listája, ami Excelbe exportálható."));
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), noon), 0, 0);
        g->addWidget(DeliDate, 0, 1);
        g->addWidget(cmdDeliRiportReszletei, 0, 2);
        g->addWidget(cmdDeliExportalas, 1, 1);
        g->addWidget(cmdDeliNyomtatas, 1, 2);
        enter_moves_to_.insert(DeliDate, cmdDeliNyomtatas);
        connect(cmdDeliNyomtatas, &QPushButton::clicked, this, [this] { rules_.noon_print(DeliDate->date()); });
        connect(cmdDeliExportalas, &QPushButton::clicked, this, [this] { rules_.export_feed(QStringLiteral("deli_riport")); });
        // Unlike the export beside it, this press does pass the picked date, as the listing is
        // made for that day.
        connect(cmdDeliRiportReszletei, &QPushButton::clicked, this, [this] { rules_.noon_details(DeliDate->date()); });
    }
    QGroupBox *list = box(QStringLiteral("Kiszállítási és felvételi lista"));
    {
        auto *g = new QGridLayout(list);
        DeliveryDate = date_picker(handed);
        cbCourier = new QComboBox(list);
        cbCourier->setMaxVisibleItems(6);
        cmdKiszallitasiListaNyomtatas = picture_button(QStyle::SP_FileDialogDetailedView, "document-print", QStringLiteral("Nyomtatás"), list);
        cmdKiszallitasiListaExportalas = button(QStringLiteral("Excel"), list);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), list), 0, 0);
        g->addWidget(DeliveryDate, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("(A kiszállítás dátuma)"), list), 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Futár:"), list), 1, 0);
        g->addWidget(cbCourier, 1, 1, 1, 2);
        g->addWidget(cmdKiszallitasiListaNyomtatas, 2, 1);
        g->addWidget(cmdKiszallitasiListaExportalas, 2, 2);
        enter_moves_to_.insert(DeliveryDate, cbCourier);
        // Keeps the courier in the rules in step with the list, because other boxes use it as
        // well: the DPD staging works from the same courierid. Choosing an entry whose data is 17
        // stores 17, and an index of -1 stores 0, meaning no courier.
        connect(cbCourier, &QComboBox::currentIndexChanged, this,
                [this](int i) { rules_.courierid = i < 0 ? 0 : cbCourier->itemData(i).toInt(); });
        // Both presses run the same rule with the same day and the courier stored above; the flag
        // is false for the print and true for the Excel sheet.
        connect(cmdKiszallitasiListaNyomtatas, &QPushButton::clicked, this, [this] { rules_.delivery_list(DeliveryDate->date(), false); });
        connect(cmdKiszallitasiListaExportalas, &QPushButton::clicked, this, [this] { rules_.delivery_list(DeliveryDate->date(), true); });
    }
    QGroupBox *delivered = box(QStringLiteral("Kézbesített küldemények"));
    {
        auto *g = new QGridLayout(delivered);
        fromdate_k = date_picker(QStringLiteral("Csomagátvétel dátuma"));
        untildate_k = date_picker(QStringLiteral("Csomagátvétel dátuma"));
        txtName = customer_field(delivered);
        cmdUgyfelValasztas = picture_button(QStyle::SP_FileDialogContentsView, "edit-find", QStringLiteral("Ügyfél választás"), delivered);
        cmdKezbesitesekExcel = button(QStringLiteral("Exce&l"), delivered);
        cmdKezbesitesekDBF = button(QStringLiteral("DBF"), delivered);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), delivered), 0, 0);
        g->addWidget(fromdate_k, 0, 1);
        g->addWidget(untildate_k, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), delivered), 1, 0);
        g->addWidget(txtName, 1, 1, 1, 2);
        g->addWidget(cmdUgyfelValasztas, 1, 3);
        g->addWidget(cmdKezbesitesekExcel, 2, 1);
        g->addWidget(cmdKezbesitesekDBF, 2, 2);
        enter_moves_to_.insert(fromdate_k, untildate_k);
        enter_moves_to_.insert(untildate_k, cmdKezbesitesekExcel);
        // The key goes into the rules at once, so the two exports below pass just the period and
        // find the customer there.
        connect(cmdUgyfelValasztas, &QPushButton::clicked, this, [this] { choose_customer(rules_.customerid, txtName); });
        // The dates are read inside the handler, so a press uses what the pickers show at that
        // moment and not what they showed when the page was built.
        connect(cmdKezbesitesekExcel, &QPushButton::clicked, this,
                [this] { rules_.delivered_excel(report_period::of(fromdate_k->date(), untildate_k->date())); });
        connect(cmdKezbesitesekDBF, &QPushButton::clicked, this,
                [this] { rules_.delivered_dbf(report_period::of(fromdate_k->date(), untildate_k->date())); });
    }
    grid->addWidget(morning, 0, 0);
    grid->addWidget(noon, 0, 1);
    grid->addWidget(list, 1, 0);
    grid->addWidget(delivered, 1, 1);
    // Rows 0 and 1 of both columns are taken by now, and the further boxes are placed in the same
    // grid.
    further_operation_boxes(grid);
    return page;
}

// The page is returned without a parent and becomes owned by the tab widget. The constructor keeps
// its pointer as well, because open_steps has to search this page for its boxes.
QWidget *riportok::finance_page()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const QString received = QStringLiteral("Csomagátvétel dátuma");

    QGroupBox *uninvoiced = box(QStringLiteral("Számlázatlan küldemények"));
    {
        auto *g = new QGridLayout(uninvoiced);
        SzamlazatlanDatumTol = date_picker(received);
        SzamlazatlanDatumIg = date_picker(received);
        txtSzamlazatlanUgyfel = customer_field(uninvoiced);
        cmdSzamlazatlanUgyfelValasztas = picture_button(QStyle::SP_FileDialogContentsView, "edit-find", QStringLiteral("Ügyfél választás"), uninvoiced);
        cmdRiport_szamlazasi_tetelek_Nyomtatas = picture_button(QStyle::SP_FileDialogDetailedView, "document-print", QStringLiteral("Nyomtatás"), uninvoiced);
        cmdRiport_szamlazasi_tetelek_Exportalas = button(QStringLiteral("Expo&rtálás"), uninvoiced);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), uninvoiced), 0, 0);
        g->addWidget(SzamlazatlanDatumTol, 0, 1);
        g->addWidget(SzamlazatlanDatumIg, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), uninvoiced), 1, 0);
        g->addWidget(txtSzamlazatlanUgyfel, 1, 1, 1, 2);
        g->addWidget(cmdSzamlazatlanUgyfelValasztas, 1, 3);
        g->addWidget(cmdRiport_szamlazasi_tetelek_Nyomtatas, 2, 1);
        g->addWidget(cmdRiport_szamlazasi_tetelek_Exportalas, 2, 2);
        enter_moves_to_.insert(SzamlazatlanDatumTol, SzamlazatlanDatumIg);
        enter_moves_to_.insert(SzamlazatlanDatumIg, cmdRiport_szamlazasi_tetelek_Exportalas);
        // The handlers take copies of this small function, since the local itself is gone when the
        // page has been built. It captures only the dialog and reads the two pickers anew at each
        // press.
        auto period = [this] { return report_period::of(SzamlazatlanDatumTol->date(), SzamlazatlanDatumIg->date()); };
        connect(cmdSzamlazatlanUgyfelValasztas, &QPushButton::clicked, this,
                [this] { choose_customer(rules_.customerid_szamlazatlan, txtSzamlazatlanUgyfel); });
        connect(cmdRiport_szamlazasi_tetelek_Nyomtatas, &QPushButton::clicked, this, [this, period] { rules_.uninvoiced_print(period()); });
        connect(cmdRiport_szamlazasi_tetelek_Exportalas, &QPushButton::clicked, this, [this, period] { rules_.uninvoiced_export(period()); });
    }
    QGroupBox *settlement = box(QStringLiteral("Elszámolás riport"));
    {
        auto *g = new QGridLayout(settlement);
        cbDeliveryCourier = new QComboBox(settlement);
        cbDeliveryCourier->setMaxVisibleItems(6);
        ReceiverDateFrom = date_picker(QStringLiteral("Visszaírás dátuma"));
        ReceiverDateUntil = date_picker(QStringLiteral("Visszaírás dátuma"));
        cmdElszamolasRiportNyomtatas = picture_button(QStyle::SP_FileDialogDetailedView, "document-print", QStringLiteral("Nyomtatás"), settlement);
        cmdElszamolasRiportExcel = button(QStringLiteral("Excel"), settlement);
        g->addWidget(new QLabel(QStringLiteral("Futár:"), settlement), 0, 0);
        g->addWidget(cbDeliveryCourier, 0, 1, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), settlement), 1, 0);
        g->addWidget(ReceiverDateFrom, 1, 1);
        g->addWidget(ReceiverDateUntil, 1, 2);
        g->addWidget(cmdElszamolasRiportNyomtatas, 2, 1);
        g->addWidget(cmdElszamolasRiportExcel, 2, 2);
        enter_moves_to_.insert(ReceiverDateFrom, ReceiverDateUntil);
        // From the second date Enter leads to the courier list and not to a button, because the
        // settlement also needs a courier.
        enter_moves_to_.insert(ReceiverDateUntil, cbDeliveryCourier);
        auto period = [this] { return report_period::of(ReceiverDateFrom->date(), ReceiverDateUntil->date()); };
        // This courier is read at the press and passed as an argument, so it does not touch the
        // courierid of the delivery list. With nothing selected the index is -1 and 0 is passed.
        auto courier = [this] { return cbDeliveryCourier->currentIndex() < 0 ? 0 : cbDeliveryCourier->currentData().toInt(); };
        connect(cmdElszamolasRiportNyomtatas, &QPushButton::clicked, this, [this, period, courier] { rules_.settlement_print(period(), courier()); });
        connect(cmdElszamolasRiportExcel, &QPushButton::clicked, this, [this, period, courier] { rules_.settlement_export(period(), courier()); });
    }
    QGroupBox *consignee = box(QStringLiteral("Címzett fizet lista"));
    {
        auto *g = new QGridLayout(consignee);
        CimzettFizetDatum = date_picker(QStringLiteral("A tervezett kiszállításra dátum"));
        cmdCimzettFizetExportalas = button(QStringLiteral("Expo&rtálás"), consignee);
        cmdCimzettFizetExportalas->setToolTip(
            QStringLiteral("Címzett fizet, de számla még nem készült és a tervezett kézbesítési dátum a kiválasztott"));
        g->addWidget(new QLabel(QStringLiteral("A kézbesítés dátuma:"), consignee), 0, 0);
        g->addWidget(CimzettFizetDatum, 0, 1);
        g->addWidget(cmdCimzettFizetExportalas, 1, 1);
        enter_moves_to_.insert(CimzettFizetDatum, cmdCimzettFizetExportalas);
        connect(cmdCimzettFizetExportalas, &QPushButton::clicked, this, [this] { rules_.consignee_pays_export(CimzettFizetDatum->date()); });
    }
    QGroupBox *receivables = box(QStringLiteral("Kintlevőségi lista"));
    {
        auto *g = new QGridLayout(receivables);
        txtKintlevosegiUgyfel = customer_field(receivables);
        cmdKintlevosegiUgyfel = picture_button(QStyle::SP_FileDialogContentsView, "edit-find", QStringLiteral("Ügyfél választás"), receivables);
        cmdKintlevosegiExcelbe = button(QStringLiteral("Exportálás"), receivables);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), receivables), 0, 0);
        g->addWidget(txtKintlevosegiUgyfel, 0, 1);
        g->addWidget(cmdKintlevosegiUgyfel, 0, 2);
        g->addWidget(cmdKintlevosegiExcelbe, 1, 1);
        // After the choice the name is repeated as a tooltip, so a name longer than the field can
        // be read in full. Focus then goes to the export, and this happens after a cancelled
        // choice too.
        connect(cmdKintlevosegiUgyfel, &QPushButton::clicked, this, [this] {
            choose_customer(rules_.customerid_ki, txtKintlevosegiUgyfel);
            txtKintlevosegiUgyfel->setToolTip(txtKintlevosegiUgyfel->text());
            cmdKintlevosegiExcelbe->setFocus();
        });
        connect(cmdKintlevosegiExcelbe, &QPushButton::clicked, this, [this] { rules_.receivables_export(); });
    }
    QGroupBox *internal = box(QStringLiteral("Utánvét kezelés belső listája"));
    {
        auto *g = new QGridLayout(internal);
        UtanvetBelsoListaDatum = date_picker(received);
        cmdUtanvetBelsoListaExportalas = button(QStringLiteral("Ex&portálás"), internal);
        cmdUtanvetBelsoListaNyomtatas = button(QStringLiteral("Nyomt&atás"), internal);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), internal), 0, 0);
        g->addWidget(UtanvetBelsoListaDatum, 0, 1);
        g->addWidget(cmdUtanvetBelsoListaExportalas, 1, 1);
        g->addWidget(cmdUtanvetBelsoListaNyomtatas, 1, 2);
        enter_moves_to_.insert(UtanvetBelsoListaDatum, cmdUtanvetBelsoListaNyomtatas);
        connect(cmdUtanvetBelsoListaExportalas, &QPushButton::clicked, this, [this] { rules_.internal_list_export(UtanvetBelsoListaDatum->date()); });
        connect(cmdUtanvetBelsoListaNyomtatas, &QPushButton::clicked, this, [this] { rules_.internal_list_print(UtanvetBelsoListaDatum->date()); });
    }
    QGroupBox *handling = box(QStringLiteral("Utánvét kezelés"));
    {
        auto *g = new QGridLayout(handling);
        UtanvetKezelesDatumTol = date_picker(received);
        UtanvetKezelesDatumIg = date_picker(received);
        txtUtanvetKezelesUgyfel = customer_field(handling);
        cmdUtanvetKezelesUgyfel = picture_button(QStyle::SP_FileDialogContentsView, "edit-find", QStringLiteral("Ügyfél választás"), handling);
        cmdUtanvetKezelesExportalas = button(QStringLiteral("Exportálás"), handling);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), handling), 0, 0);
        g->addWidget(UtanvetKezelesDatumTol, 0, 1);
        g->addWidget(UtanvetKezelesDatumIg, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), handling), 1, 0);
        g->addWidget(txtUtanvetKezelesUgyfel, 1, 1, 1, 2);
        g->addWidget(cmdUtanvetKezelesUgyfel, 1, 3);
        g->addWidget(cmdUtanvetKezelesExportalas, 2, 1);
        enter_moves_to_.insert(UtanvetKezelesDatumTol, UtanvetKezelesDatumIg);
        enter_moves_to_.insert(UtanvetKezelesDatumIg, cmdUtanvetKezelesExportalas);
        connect(cmdUtanvetKezelesUgyfel, &QPushButton::clicked, this,
                [this] { choose_customer(rules_.utanvetkezelesugyfel, txtUtanvetKezelesUgyfel); });
        connect(cmdUtanvetKezelesExportalas, &QPushButton::clicked, this, [this] {
            rules_.cod_handling_export(report_period::of(UtanvetKezelesDatumTol->date(), UtanvetKezelesDatumIg->date()));
        });
    }
    QGroupBox *payouts = box(QStringLiteral("Aktuális Utánvétkezelési lista"));
    {
        auto *g = new QGridLayout(payouts);
        // These two pickers get an empty tooltip, which Qt treats as having none.
        AktualisUVDatumTol = date_picker(QString());
        AktualisUVDatumIg = date_picker(QString());
        cmdAktualisUV = picture_button(QStyle::SP_ArrowRight, "go-next", QStringLiteral("Aktuális utánvétkezelési lista"), payouts);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), payouts), 0, 0);
        g->addWidget(AktualisUVDatumTol, 0, 1);
        g->addWidget(AktualisUVDatumIg, 0, 2);
        g->addWidget(cmdAktualisUV, 0, 3);
        enter_moves_to_.insert(AktualisUVDatumTol, AktualisUVDatumIg);
        enter_moves_to_.insert(AktualisUVDatumIg, cmdAktualisUV);
        connect(cmdAktualisUV, &QPushButton::clicked, this,
                [this] { rules_.payouts(report_period::of(AktualisUVDatumTol->date(), AktualisUVDatumIg->date())); });
    }
    grid->addWidget(uninvoiced, 0, 0);
    grid->addWidget(settlement, 0, 1);
    grid->addWidget(consignee, 1, 0);
    grid->addWidget(receivables, 1, 1);
    grid->addWidget(internal, 2, 0);
    grid->addWidget(handling, 2, 1);
    grid->addWidget(payouts, 3, 0);
    // Row 4 holds nothing and takes all the spare height, so the boxes in rows 0 to 3 stay
    // together at the top when the dialog is taller than they need.
    grid->setRowStretch(4, 1);
    return page;
}

// Replaces the whole content of a courier list with the cursor's visible rows: the trimmed name is
// shown and the courier_id is kept as item data, which is what the handlers read. A null cursor
// leaves the list empty. The cursor is only read and stays with its owner.
void riportok::fill_couriers(QComboBox *list, const core::Cursor *rows)
{
    // Clearing the list, adding the first entry and resetting the index would each send
    // currentIndexChanged. Blocked, they do not write a passing value into the rules' courierid,
    // which also means that a refill leaves that value as it was.
    QSignalBlocker quiet(list);
    list->clear();
    if (rows) {
        const int id = rows->column_index(QStringLiteral("courier_id"));
        const int name = rows->column_index(QStringLiteral("name"));
        for (const int recno : rows->visible_rows())
            list->addItem(rows->value(recno, name).to_text().trimmed(), QVariant::fromValue(rows->value(recno, id).to_int()));
    }
    // A combo box selects its first entry by itself once it is added, so without this line a
    // courier nobody chose would appear selected.
    list->setCurrentIndex(-1);
}

// Runs once from the constructor. Rights come first, then dates, then courier lists, and focus is
// set last so that it lands on a box that is still enabled.
void riportok::open_steps()
{
    const auto &g = services::globals();
    if (g.alk_jog == 1) {
        // Every box of the page but the settlement box goes; that box holds just its two dates, list and buttons.
        for (QGroupBox *b : finance_->findChildren<QGroupBox *>())
            b->setEnabled(b->isAncestorOf(cbDeliveryCourier));
        // The close button sits outside the tabs and stays usable, so even the restricted user can
        // leave the dialog with it.
        cmdRendben->setEnabled(true);
        pageframe->setTabEnabled(0, false);
        pageframe->setTabEnabled(2, false);
        // Page 0 was the current one and has just been disabled, so the finance page is brought to
        // the front explicitly.
        pageframe->setCurrentIndex(1);
    }
    // The start dates are worked out from the day given by the globals, not from the clock
    // directly, so all boxes start from the same day.
    const riportok_rules::start_dates d = riportok_rules::opening_dates(g.today());
    // The search goes through all levels below the dialog, so a picker added to any page later
    // gets today's date without a line of its own.
    for (QDateEdit *e : findChildren<QDateEdit *>())
        e->setDate(d.today);
    // This date and the next one differ from today's and have to come after the loop, which would
    // otherwise overwrite them.
    DeliDate->setDate(d.noon);
    SzamlazatlanDatumTol->setDate(d.uninvoiced_first);
    // Loads what the next two calls read; the two lists come from separate cursors and may differ
    // in their couriers.
    rules_.load_couriers();
    fill_couriers(cbCourier, rules_.couriers());
    fill_couriers(cbDeliveryCourier, rules_.settlement_couriers());
    // Levels 1 and 2 both fall under this test, so they lose the two customer reports, while level
    // 3 keeps them. For level 1 the sales tab is disabled anyway.
    if (g.alk_jog < 3) {
        cmdUgyfelRiport1->setEnabled(false);
        cmdUgyfelRiport2->setEnabled(false);
    }
    // Done at the end because the settlement box is the only one this user can work in, and its
    // first date is where the input starts.
    if (g.alk_jog == 1)
        ReceiverDateFrom->setFocus();
}

// Shared by the customer buttons: property is the key field to fill and field is where the name
// appears. The rules turn the chosen key into the text and may write the key through the
// reference, so key and name are updated in one step.
void riportok::choose_customer(int &property, QLineEdit *field)
{
    // The earlier choice is dropped before the window opens, so a cancelled choice does not keep
    // the old customer behind an altered name.
    property = 0;
    // An unset chooser counts as cancelled and gives the same -1.
    const int key = customer_chooser ? customer_chooser() : -1;
    field->setText(rules_.choose_customer(property, Value(key)));
}

// Sees the keys of widgets that had this filter installed, before they handle them. Returning true
// swallows the key; everything else goes on to the base class.
bool riportok::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Covers both the main and the keypad Enter, but only for widgets with an entry in the
        // map. In fromdate_k it moves to untildate_k, and from there to the Excel button. The Tab
        // reason makes the target react as if it had been reached with Tab.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && enter_moves_to_.contains(watched)) {
            enter_moves_to_.value(watched)->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Escape in a date picker closes the whole dialog through reject, which ends in done. The
        // key is then swallowed so that it is not handled again by a dialog already closed.
        if (k->key() == Qt::Key_Escape && qobject_cast<QDateEdit *>(watched)) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and closing the window all lead here, so this is the one place for
// releasing things on a normal exit.
void riportok::done(int r)
{
    if (!closed_) {
        // Set before the releases, so a second call, or the destructor later on, does not repeat
        // them. The opening steps are not run again either, so each opening needs a new object.
        closed_ = true;
        rules_.close_window();
        boxes_.close_window();
        toolbar_.release();
    }
    // Called after the releases, because it hides the dialog and ends exec; code waiting on the
    // dialog then continues with the cursors and the toolbar already let go.
    QDialog::done(r);
}

} // namespace reporting
