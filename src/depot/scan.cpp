/*
 * Builds the depot station's dialog, with the arrival panel on the left and three dated panels
 * with logs on the right, and carries input between the widgets and the rule objects. Arrival
 * input is copied into arrival_, a rule method runs, show_arrival() writes the result back to the
 * widgets and go_to() places the focus. During such a write-back showing_ is set, so that the
 * arrival boxes' change handlers do not store what was just displayed. Enter, redirected scanner
 * keys and title access keys pass through eventFilter(), Esc through keyPressEvent(). Closing runs
 * through done(), where closed_ lets the shutdown happen once.
 */
#include "depot/scan.h"
#include "depot/scan_panels.h"

#include "services/catables.h"
#include "ui/base_form.h"
#include "ui/combo_boxes.h"
#include "ui/command_registry.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/scan_key_guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace depot {

using core::Value;
using focus_target = arrival_rules::focus_target;

namespace {

// Returns the pointer it was given with its own type, so that a widget can be created, named and
// assigned in one expression.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A box for whole numbers from 0 up to and including the maximum. A caller that must exclude 0
// raises the minimum afterwards, as build_scale() does.
QSpinBox *whole_box(const char *name, int maximum, QWidget *parent)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(0, maximum);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    s->setAlignment(Qt::AlignRight);
    return s;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    // Enter is the form's own business (see eventFilter), never a default button's.
    b->setAutoDefault(false);
    return b;
}

QListWidget *log_list(const char *name, QWidget *parent)
{
    auto *l = named(new QListWidget(parent), name);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // Focus by click only keeps the log out of the Tab chain, so that Tab moves between input
    // fields.
    l->setFocusPolicy(Qt::ClickFocus);
    return l;
}

bool is_enter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

bool is_modifier(const QKeyEvent *k)
{
    return ui::is_modifier_key(k->key());
}

// A key that types a character of an identifier (a scanner's keys are these);
// the space bar stays the button's own.
bool is_printable(const QKeyEvent *k)
{
    // Shift is left out of the mask on purpose of the test: a capital letter is still a typed
    // character, while a Ctrl, Alt or Meta combination is a command.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Arrow and function keys carry no text, and the carriage return of Enter is not printable, so
    // these are refused here.
    const QString t = k->text();
    return !t.isEmpty() && t.at(0).isPrint() && !t.at(0).isSpace();
}

} // namespace

// Sets the station up in dependent steps: the key guard first, then the station and its log hook,
// then the panels, then panels_, which takes the finished widgets. Handlers for the dates and the
// timer are connected last, when what they touch exists.
scan::scan(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      station_(ca), arrival_(station_)
{
    setObjectName(QStringLiteral("scan"));
    setWindowTitle(QStringLiteral("Csomag érkeztetés és futárnak átadás") + QStringLiteral(" (SQL)"));
    setWindowModality(Qt::ApplicationModal);
    // From here on every box of the station holds the keys a scanner types meanwhile.
    keys_ = new ui::scan_key_guard(this);

    station_.open();
    // The list is looked up when a line arrives, which lets the hook be set before the lists are
    // created. A line for a panel may therefore be logged only once that panel has been built.
    station_.logged = [this](scan_panel p, const QString &text) {
        QListWidget *l = log_of(p);
        l->addItem(text);
        l->setCurrentRow(l->count() - 1);
        l->scrollToBottom();
    };

    pnlErkeztetes = build_arrival();

    cbCourier = named(new ui::cbcourierclass(ca.session(), this), "cbCourier");
    cbCourier->set_host(this);
    cbCourier->setMaxVisibleItems(6);
    // The station starts with no courier chosen. The index is cleared before the handler is
    // connected, so this step cannot store a courier id.
    cbCourier->setCurrentIndex(-1);
    connect(cbCourier, &ui::cursor_combo_box::picked, this, [this](const Value &id) { station_.courierid = id; });
    // build_panel() sets DeliDate and lstNaplo1 through its reference parameters, so their object
    // names can be given only after the call. It also moves cbCourier from the dialog into the new
    // panel.
    pnlFutarnakAtadas = build_panel(QStringLiteral("  &Futárnak átadás  (F6)  "), DeliDate, lstNaplo1, cbCourier);
    DeliDate->setObjectName(QStringLiteral("DeliDate"));
    lstNaplo1->setObjectName(QStringLiteral("lstNaplo1"));

    // The null courier list leaves the courier row out of this panel.
    pnlDeponakKiadas = build_panel(QStringLiteral("  Csomagkiadás (&depónak)  (F7)  "), DepoDate, lstNaplo2, nullptr);
    DepoDate->setObjectName(QStringLiteral("DepoDate"));
    lstNaplo2->setObjectName(QStringLiteral("lstNaplo2"));

    cbCourier2 = named(new ui::cursor_combo_box(ca.session(), {QStringLiteral("cCourier2"), QStringLiteral("name"),
                                                               QStringLiteral("courier_id")}, this),
                       "cbCourier2");
    cbCourier2->setMaxVisibleItems(6);
    cbCourier2->setCurrentIndex(-1);
    connect(cbCourier2, &ui::cursor_combo_box::picked, this, [this](const Value &id) { station_.courierid2 = id; });
    pnlRaktariEllenorzes = build_panel(QStringLiteral("  Ra&ktári ellenőrzés  (F8)  "), RaktDate, lstNaplo4, cbCourier2);
    RaktDate->setObjectName(QStringLiteral("RaktDate"));
    lstNaplo4->setObjectName(QStringLiteral("lstNaplo4"));

    panels_ = new scan_panels(ca, {pnlFutarnakAtadas, pnlDeponakKiadas, pnlRaktariEllenorzes, DeliDate, DepoDate, RaktDate, cbCourier,
                                   cbCourier2},
                              this);
    // The courier is read from station_ at the moment panels_ asks for it, so a later pick in the
    // combo box is seen without being passed on separately.
    panels_->courierid = [this] { return station_.courierid; };
    panels_->courierid2 = [this] { return station_.courierid2; };
    panels_->set_logs([this](const QString &t) { station_.naplozd(t); }, [this](const QString &t) { station_.naplozd(t, true); },
                      [this](const QString &t) { station_.naplozd3(t, true); });
    panels_->set_written_back([this](const QString &waybill) { return station_.visszairt(waybill); });
    // Without this cursor in the session, offer_depots() is not called.
    if (const core::Cursor *couriers = ca.session().find(QStringLiteral("tmpFutarok")))
        panels_->offer_depots(*couriers);

    cmdRendben = button(QStringLiteral("&Rendben"), "cmdRendben", this);
    connect(cmdRendben, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout;
    // The arrival panel spans the three rows of the right-hand panels. Spare width is shared 3 to
    // 2: of 500 spare pixels about 300 go to the left column and 200 to the right.
    grid->addWidget(pnlErkeztetes, 0, 0, 3, 1);
    grid->addWidget(pnlFutarnakAtadas, 0, 1);
    grid->addWidget(pnlDeponakKiadas, 1, 1);
    grid->addWidget(pnlRaktariEllenorzes, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdRendben);
    // The panels scroll on a small screen; "Rendben" stays in sight.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new ui::scroll_body(grid, this), 1);
    layout->addLayout(bottom);

    for (QDateEdit *d : {DeliDate, DepoDate, RaktDate}) {
        // The range is set before the dates are shown, because a date box limits its value to the
        // range in force.
        d->setDateRange(station_.date_minimum, station_.date_maximum);
        d->installEventFilter(this);
    }
    show_dates();
    // Connected after the range and the first dates are in place, so that neither step writes into
    // station_. Later show_dates() calls do reach these handlers, which then store the date that
    // the box holds.
    connect(DeliDate, &QDateEdit::dateChanged, this, [this](QDate d) { station_.DeliDate = d; });
    connect(DepoDate, &QDateEdit::dateChanged, this, [this](QDate d) { station_.DepoDate = d; });
    connect(RaktDate, &QDateEdit::dateChanged, this, [this](QDate d) { station_.RaktDate = d; });

    Mytimer1 = named(new QTimer(this), "Mytimer1");
    // The interval is in milliseconds, so the station is asked every ten seconds; the date boxes
    // are rewritten only when tick() returns true.
    Mytimer1->setInterval(10000);
    connect(Mytimer1, &QTimer::timeout, this, [this] {
        if (station_.tick())
            show_dates();
    });
    Mytimer1->start();

    add_panel_keys();
    show_arrival();
    txtCsomagErkeztetes->setFocus();
}

// Each panel's frame title has an access key to its first field, and an
// F-key, shown in the title, to its scan box: a panel is a key away, never
// twenty Tabs.
void scan::add_panel_keys()
{
    const std::pair<scan_panel, Qt::Key> keys[] = {{scan_panel::arrival, Qt::Key_F5},
                                                   {scan_panel::hand_over, Qt::Key_F6},
                                                   {scan_panel::release, Qt::Key_F7},
                                                   {scan_panel::stock_check, Qt::Key_F8}};
    for (const auto &[panel, key] : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // The init-capture copies the panel out of the structured binding, so the handler does not
        // depend on the loop's variables. The scan box itself is looked up when the key is
        // pressed.
        connect(shortcut, &QShortcut::activated, this, [this, panel = panel] {
            QLineEdit *box = scan_box_of(panel);
            box->setFocus(Qt::ShortcutFocusReason);
            box->selectAll();
        });
    }
    // An access key in a group box's title reaches that box as a Shortcut event. The filter lets
    // eventFilter() choose the field that gets the focus, in place of the group box.
    for (QGroupBox *g : {pnlErkeztetes, pnlFutarnakAtadas, pnlDeponakKiadas, pnlRaktariEllenorzes})
        g->installEventFilter(this);
}

// Climbs from the widget through its parents until a panel is met. A focus in PortParameters
// passes pnlMerleg and ends at pnlErkeztetes, giving arrival. A null widget, or one outside the
// panels such as cmdRendben, also counts as arrival.
scan_panel scan::panel_of(const QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        if (w == pnlFutarnakAtadas)
            return scan_panel::hand_over;
        if (w == pnlDeponakKiadas)
            return scan_panel::release;
        if (w == pnlRaktariEllenorzes)
            return scan_panel::stock_check;
        if (w == pnlErkeztetes)
            return scan_panel::arrival;
    }
    return scan_panel::arrival;
}

QLineEdit *scan::scan_box_of(scan_panel p) const
{
    switch (p) {
    case scan_panel::arrival: return txtCsomagErkeztetes;
    case scan_panel::hand_over: return panels_->txtFutarnakAtadas;
    case scan_panel::release: return panels_->txtDeponakKiadas;
    case scan_panel::stock_check: return panels_->txtRaktariEllenorzes;
    }
    // Reached only by a value outside the four enumerators; the arrival box is the fallback, as in
    // panel_of().
    return txtCsomagErkeztetes;
}

// The target of a title's access key. For the right-hand panels this is the date, whereas their
// F-keys go to the scan box.
QWidget *scan::first_field_of(scan_panel p) const
{
    switch (p) {
    case scan_panel::arrival: return txtCsomagErkeztetes;
    case scan_panel::hand_over: return DeliDate;
    case scan_panel::release: return DepoDate;
    case scan_panel::stock_check: return RaktDate;
    }
    return txtCsomagErkeztetes;
}

// Esc drops the scan in progress in the panel that has the focus; only an
// idle station is closed, and only after it asked. A scan that arrived while
// the question was open keeps the station open.
void scan::escape()
{
    const scan_panel p = panel_of(QApplication::focusWidget());
    QLineEdit *box = scan_box_of(p);
    // The arrival panel's parcel may be current while its box shows only the
    // waybill number, or while typed keys have not reached the rules yet.
    const bool in_progress = !box->text().trimmed().isEmpty() || (p == scan_panel::arrival && arrival_.scan_in_progress());
    if (in_progress) {
        if (p == scan_panel::arrival) {
            // The rules drop the parcel first and show_arrival() then redraws the panel from them.
            // Clearing only the box would leave arrival_ with a parcel that is no longer visible.
            arrival_.drop_scan();
            show_arrival();
        } else {
            // In the other panels the text in the box is what marks a scan in progress, so it is
            // cleared directly, together with the package number label where this branch handles
            // one.
            box->clear();
            if (p == scan_panel::hand_over)
                panels_->lblFutarnakCsomagSorszam->clear();
            else if (p == scan_panel::release)
                panels_->lblDepoCsomagsorszam->clear();
        }
        box->setFocus();
        box->selectAll();
        // One press either drops a scan or leads to the closing question, so Esc pressed to
        // discard a scan cannot close the window as well.
        return;
    }
    // The order of the conditions matters: the guard is consulted only after the question was
    // answered with yes, when it can tell about keys that came in meanwhile.
    if (platform::current_messages().ask(QString(), close_question) && !keys_->holding() && !keys_->box_open())
        reject();
}

void scan::keyPressEvent(QKeyEvent *e)
{
    // The base class would reject the dialog on Esc at once, without the question, so the key is
    // handled here. The keypad flag is tolerated; Esc with another modifier goes to the base
    // class.
    if (e->key() == Qt::Key_Escape && !(e->modifiers() & ~Qt::KeypadModifier)) {
        e->accept();
        escape();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Covers a window that is destroyed without passing through done(). After done() closed_ is set,
// and the station is not closed a second time.
scan::~scan()
{
    if (!closed_)
        station_.close();
}

// Creates the arrival panel's widgets, lays them out and only then installs event filters and
// connects handlers. Each handler stores its box's value in arrival_ unless showing_ says that the
// change came from the program.
QGroupBox *scan::build_arrival()
{
    auto *box = named(new QGroupBox(QStringLiteral("  &Csomag  érkeztetés  (F5)  "), this), "pnlErkeztetes");
    arrival_.set_hooks(&outputs_);
    arrival_.bell = [] { QApplication::beep(); };
    outputs_.label.ask = [this](const QString &prompt, const QString &title) {
        // The label's answers: a postal code, or the courier's name that the label prints.
        ui::InputForm d(Value(title), Value(QStringLiteral("Rendben")), Value(prompt), Value(QString()), this);
        ui::limit_to_column(d.box(), "courier", "name");
        // exec() blocks until the dialog is closed, so whoever called ask waits here for the
        // answer.
        d.exec();
        return d.retval().to_text();
    };

    txtCsomagErkeztetes = named(new QLineEdit(box), "txtCsomagErkeztetes");
    txtCsomagErkeztetes->setMaxLength(scan_box_room);
    lblCsomagSorszam = named(new QLabel(box), "lblCsomagSorszam");
    auto *scan_row = new QHBoxLayout;
    scan_row->addWidget(txtCsomagErkeztetes, 1);
    scan_row->addWidget(lblCsomagSorszam);

    txtWeight = named(new QDoubleSpinBox(box), "txtWeight");
    txtWeight->setDecimals(1);
    // The limit equals the heaviest weight that read_scale_line() accepts, 99999 tenths or 9999.9
    // kg. With a lower maximum the box would clamp a valid reading.
    txtWeight->setRange(0, 9999.9);
    txtWeight->setButtonSymbols(QAbstractSpinBox::NoButtons);
    txtWeight->setAlignment(Qt::AlignRight);
    // The value the depot reads most: larger than the other boxes, and never greyed.
    QFont weight_font = txtWeight->font();
    // The point size is -1 when the font was set in pixels, and then the pixel size is scaled
    // instead. The integer form 8 / 5 is the same factor 1.6: 15 pixels become 24, and 13 become
    // 20.
    if (weight_font.pointSizeF() > 0)
        weight_font.setPointSizeF(weight_font.pointSizeF() * 1.6);
    else
        weight_font.setPixelSize(weight_font.pixelSize() * 8 / 5);
    weight_font.setBold(true);
    txtWeight->setFont(weight_font);
    txtDarab = whole_box("txtDarab", arrival_rules::max_count, box);
    X = whole_box("X", arrival_rules::max_dimension, box);
    Y = whole_box("Y", arrival_rules::max_dimension, box);
    Z = whole_box("Z", arrival_rules::max_dimension, box);
    lblDSuly = named(new QLabel(box), "lblDSuly");
    auto *dimensions = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(X), static_cast<QWidget *>(Y), static_cast<QWidget *>(Z)})
        dimensions->addWidget(w);
    dimensions->addWidget(lblDSuly);
    dimensions->addStretch(1);

    auto *types = new QWidget(box);
    types->setObjectName(QStringLiteral("ogKuldemenyTipusKeret"));
    ogKuldemenyTipus = new QButtonGroup(box);
    ogKuldemenyTipus->setObjectName(QStringLiteral("ogKuldemenyTipus"));
    optKiscsomag = named(new QRadioButton(QStringLiteral("Kiscsomag"), types), "optKiscsomag");
    optCsomag = named(new QRadioButton(QStringLiteral("Csomag"), types), "optCsomag");
    optRaklapos = named(new QRadioButton(QStringLiteral("Raklapos"), types), "optRaklapos");
    // The button ids are the values kept in arrival_.shipment_type, and show_arrival() uses them
    // to find the button again. Changing an id here changes what is stored.
    ogKuldemenyTipus->addButton(optKiscsomag, 1);
    ogKuldemenyTipus->addButton(optCsomag, 2);
    ogKuldemenyTipus->addButton(optRaklapos, 3);
    auto *types_layout = new QHBoxLayout(types);
    types_layout->setContentsMargins(0, 0, 0, 0);
    types_layout->addWidget(optKiscsomag);
    types_layout->addWidget(optCsomag);
    types_layout->addWidget(optRaklapos);
    types_layout->addStretch(1);

    // The pallet options sit in a widget of their own, so that one setVisible() call shows or
    // hides the pair.
    ogRaklapTipus = named(new QWidget(box), "ogRaklapTipus");
    auto *pallets = new QButtonGroup(ogRaklapTipus);
    optEUR = named(new QRadioButton(QStringLiteral("EUR"), ogRaklapTipus), "optEUR");
    optEgyedi = named(new QRadioButton(QStringLiteral("Egyedi"), ogRaklapTipus), "optEgyedi");
    pallets->addButton(optEUR, 1);
    pallets->addButton(optEgyedi, 2);
    auto *pallets_layout = new QHBoxLayout(ogRaklapTipus);
    pallets_layout->setContentsMargins(0, 0, 0, 0);
    pallets_layout->addWidget(optEUR);
    pallets_layout->addWidget(optEgyedi);
    pallets_layout->addStretch(1);

    chkFutarnakAtadassal = named(new QCheckBox(QStringLiteral("Futárnak átadással"), box), "chkFutarnakAtadassal");
    chkFutarnakAtadassal->setToolTip(
        QStringLiteral("A következő munkanapra a futárhoz is rendeli, azaz a kiszállítási listán is meg fog jelenni."));

    cmdErkeztetes = button(QStringLiteral("Mentés"), "cmdErkeztetes", box);
    cmdPrintRoutingLabel = button(QStringLiteral("  Routing Label nyomtatás"), "cmdPrintRoutingLabel", box);
    cmdSzamlaloNullazasa = button(QStringLiteral("Csomagszámláló nullázása"), "cmdSzamlaloNullazasa", box);
    lblSzamlalo = named(new QLabel(QStringLiteral("0"), box), "lblSzamlalo");
    lblSzamlalo->setCursor(Qt::PointingHandCursor);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdErkeztetes);
    buttons->addWidget(cmdPrintRoutingLabel);
    buttons->addStretch(1);
    buttons->addWidget(lblSzamlalo);
    buttons->addWidget(cmdSzamlaloNullazasa);

    // The scale row has to exist before the tab order below, which names its boxes and buttons.
    QWidget *scale = build_scale(box);
    lstNaplo3 = log_list("lstNaplo3", box);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fuv.szám:"), scan_row);
    form->addRow(QStringLiteral("Súly:"), txtWeight);
    form->addRow(QStringLiteral("Darab:"), txtDarab);
    form->addRow(QStringLiteral("Méretek (cm):"), dimensions);
    form->addRow(QString(), types);
    form->addRow(QString(), ogRaklapTipus);
    form->addRow(QString(), chkFutarnakAtadassal);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(scale);
    layout->addWidget(lstNaplo3, 1);

    QWidget *order[] = {txtCsomagErkeztetes, txtWeight, txtDarab, X, Y, Z, optKiscsomag, optCsomag, optRaklapos,
                        optEUR, optEgyedi, chkFutarnakAtadassal, cmdErkeztetes, cmdPrintRoutingLabel, cmdSzamlaloNullazasa,
                        Port, PortParameters, RThreshold, SThreshold, optAD4406, optRadwag, cmdOpenPort, cmdClosePort,
                        cmdBeallitasok};
    // Each call links a widget to the one before it, so the loop starts at the second entry. Enter
    // in the measure boxes follows the same chain through focusNextChild().
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (QObject *o : {static_cast<QObject *>(txtCsomagErkeztetes), static_cast<QObject *>(cmdErkeztetes),
                       static_cast<QObject *>(optEUR), static_cast<QObject *>(optEgyedi), static_cast<QObject *>(lblSzamlalo)})
        o->installEventFilter(this);
    for (QAbstractSpinBox *s : {static_cast<QAbstractSpinBox *>(txtWeight), static_cast<QAbstractSpinBox *>(txtDarab),
                                static_cast<QAbstractSpinBox *>(X), static_cast<QAbstractSpinBox *>(Y),
                                static_cast<QAbstractSpinBox *>(Z)}) {
        // The spin box is filtered for its Enter key, and its inner line edit for mouse clicks;
        // eventFilter() tells the two apart by the watched object.
        s->installEventFilter(this);
        // The spin box's own line edit takes the clicks.
        if (QLineEdit *e = s->findChild<QLineEdit *>())
            e->installEventFilter(this);
    }

    connect(txtWeight, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!showing_)
            take_weight();
    });
    connect(txtDarab, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showing_)
            arrival_.darab = v;
    });
    for (QSpinBox *s : {X, Y, Z})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            // The three boxes share this handler and are filled one after another by
            // show_arrival(). Without the check, the first changed box would copy the old values
            // of the others over the new ones in arrival_.
            if (showing_)
                return;
            arrival_.x = X->value();
            arrival_.y = Y->value();
            arrival_.z = Z->value();
            lblDSuly->setText(arrival_.dsuly_text());
        });
    connect(ogKuldemenyTipus, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // Choosing another option toggles two buttons, the old one off and the new one on; only
        // the second event carries the new type. The signal also comes for changes made by the
        // program, hence the test of showing_.
        if (showing_ || !on)
            return;
        arrival_.shipment_type = id;
        ogRaklapTipus->setVisible(arrival_.pallet_visible());
    });
    // Listens to toggles and not to clicks, because Enter on optEUR checks the option from
    // eventFilter() and that choice has to reach arrival_ as well.
    connect(pallets, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!showing_ && on)
            arrival_.pallet_type = id;
    });
    connect(chkFutarnakAtadassal, &QCheckBox::toggled, this, [this](bool on) {
        if (!showing_)
            arrival_.futarnak_atadassal = on;
    });
    connect(cmdErkeztetes, &QPushButton::clicked, this, &scan::save);
    connect(cmdPrintRoutingLabel, &QPushButton::clicked, this, [this] {
        // The weight is read from the box once more so that the label is printed with what is on
        // the screen, then the panel is redrawn with whatever the rules changed.
        take_weight();
        arrival_.print_routing_label();
        show_arrival();
    });
    connect(cmdSzamlaloNullazasa, &QPushButton::clicked, this, [this] {
        arrival_.reset_counter();
        show_arrival();
    });
    return box;
}

// Builds the scale row, then fills scale_ from the station, copies its values into the boxes and
// connects the handlers, in that order. Connecting last keeps the first fill from being written
// back into scale_.
QWidget *scan::build_scale(QWidget *parent)
{
    auto *scale = named(new QWidget(parent), "pnlMerleg");
    Port = whole_box("Port", 16, scale);
    Port->setMinimum(1);
    PortParameters = named(new QLineEdit(scale), "PortParameters");
    PortParameters->setMaxLength(20);
    RThreshold = whole_box("RThreshold", 16, scale);
    RThreshold->setMinimum(1);
    SThreshold = whole_box("SThreshold", 16, scale);
    SThreshold->setMinimum(1);
    ogMerleg_Tipus = new QButtonGroup(scale);
    ogMerleg_Tipus->setObjectName(QStringLiteral("ogMerleg_Tipus"));
    optAD4406 = named(new QRadioButton(QStringLiteral("AD-4406"), scale), "optAD4406");
    optRadwag = named(new QRadioButton(QStringLiteral("RADWAG WTC"), scale), "optRadwag");
    // The ids match the numbers of scale_type and merleg_tipus, so choose_type() can take them
    // unchanged.
    ogMerleg_Tipus->addButton(optAD4406, 1);
    ogMerleg_Tipus->addButton(optRadwag, 2);
    cmdOpenPort = button(QStringLiteral("Start"), "cmdOpenPort", scale);
    cmdClosePort = button(QStringLiteral("Stop"), "cmdClosePort", scale);
    cmdBeallitasok = button(QStringLiteral("Beállítások"), "cmdBeallitasok", scale);

    // The settings named as the scale settings dialog names them, each box as
    // wide as its longest value.
    const int frame = 2 * PortParameters->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12;
    PortParameters->setMinimumWidth(PortParameters->fontMetrics().horizontalAdvance(QStringLiteral("115200,n,8,1.5")) + frame);
    for (QSpinBox *b : {Port, RThreshold, SThreshold})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("16")) + frame);
    auto *settings = new QHBoxLayout;
    const std::pair<const char *, QWidget *> labelled[] = {
        {"COM Port:", Port}, {"Parameters:", PortParameters}, {"R:", RThreshold}, {"S:", SThreshold}};
    for (const auto &[caption, box] : labelled) {
        auto *label = new QLabel(QString::fromLatin1(caption), scale);
        // The label's object name is derived from its box, so Port gets PortFelirat.
        label->setObjectName(box->objectName() + QStringLiteral("Felirat"));
        label->setBuddy(box);
        settings->addWidget(label);
        settings->addWidget(box);
    }
    settings->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(optAD4406);
    buttons->addWidget(optRadwag);
    buttons->addStretch(1);
    buttons->addWidget(cmdOpenPort);
    buttons->addWidget(cmdClosePort);
    buttons->addWidget(cmdBeallitasok);
    auto *rows = new QVBoxLayout(scale);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(settings);
    rows->addLayout(buttons);
    scale_.show_settings();
    show_scale_settings();
    connect_scale();
    return scale;
}

void scan::connect_scale()
{
    connect(Port, &QSpinBox::valueChanged, this, [this](int v) { scale_.Port = v; });
    connect(PortParameters, &QLineEdit::textChanged, this, [this](const QString &t) { scale_.PortParameters = t; });
    connect(RThreshold, &QSpinBox::valueChanged, this, [this](int v) { scale_.RThreshold = v; });
    connect(SThreshold, &QSpinBox::valueChanged, this, [this](int v) { scale_.SThreshold = v; });
    // Reacts to the user's click only. When show_scale_settings() checks a button, stored line
    // settings that differ from the type's defaults must not be replaced by them.
    connect(ogMerleg_Tipus, &QButtonGroup::idClicked, this, [this](int id) {
        scale_.choose_type(id);
        PortParameters->setText(scale_.PortParameters);
    });
    connect(cmdOpenPort, &QPushButton::clicked, this, [this] {
        // The result is not needed here: start() has already warned on failure, and
        // show_scale_state() asks the port itself whether it is open.
        scale_.start();
        show_scale_state();
        go_to(focus_target::scan_box);
    });
    connect(cmdClosePort, &QPushButton::clicked, this, [this] {
        scale_.stop();
        show_scale_state();
        go_to(focus_target::scan_box);
    });
    connect(cmdBeallitasok, &QPushButton::clicked, this, [this] {
        if (!scale_.settings_allowed())
            return;
        // The settings are read again after the command returns, so that what was saved in the
        // dialog replaces the values on the panel.
        ui::commands().choose(QStringLiteral("do form forms\\merleg_kommunikacio_beallitas"));
        scale_.reload_settings();
        show_scale_settings();
    });
    // A reading comes between two keystrokes: only the weight box changes, so
    // that nothing typed into the scan box is touched.
    scale_.changed = [this] {
        // Also runs after a port failure, when the second call makes the weight box editable and
        // the start button available again if the station permits it.
        show_weight();
        show_scale_state();
    };
}

// The boxes' handlers may already be connected at this point; they put the displayed values back
// into scale_. Checking the type button does not run choose_type(), since that handler waits for a
// click.
void scan::show_scale_settings()
{
    Port->setValue(scale_.Port);
    PortParameters->setText(scale_.PortParameters);
    RThreshold->setValue(scale_.RThreshold);
    SThreshold->setValue(scale_.SThreshold);
    (scale_.merleg_tipus == 2 ? optRadwag : optAD4406)->setChecked(true);
    show_scale_state();
}

void scan::show_scale_state()
{
    // The port is closed at opening; while it is open the scale gives the weight.
    const bool running = scale_.running();
    cmdOpenPort->setEnabled(!running && station_.scale_start_enabled);
    cmdClosePort->setEnabled(running);
    cmdBeallitasok->setEnabled(!running);
    // Read-only, not disabled: the scale's reading stays in full contrast.
    txtWeight->setReadOnly(running);
}

// Shows a reading without storing it again: with showing_ set, the box's handler does not call
// take_weight(). The earlier flag is restored at the end, so a call made during another write-back
// does not end that one early.
void scan::show_weight()
{
    const bool was = showing_;
    showing_ = true;
    txtWeight->setValue(arrival_.weight.to_double());
    showing_ = was;
}

// Creates a right-hand panel and hands its date box and log back through the reference parameters.
// With a null courier_list the courier row is omitted; otherwise the list becomes a child of the
// panel.
QGroupBox *scan::build_panel(const QString &caption, QDateEdit *&date, QListWidget *&log, QWidget *courier_list)
{
    auto *box = new QGroupBox(caption, this);
    date = new QDateEdit(box);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    auto *date_row = new QHBoxLayout;
    date_row->addWidget(date);
    date_row->addWidget(new QLabel(QStringLiteral("(A kiszállítás dátuma)"), box));
    date_row->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Dátum:"), date_row);
    if (courier_list) {
        courier_list->setParent(box);
        form->addRow(QStringLiteral("Futár:"), courier_list);
    }
    // The name stays empty because the caller sets it once it has the pointer.
    log = log_list("", box);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(form);
    layout->addWidget(log, 1);
    return box;
}

// The numbers of the lists do not follow the order of the panels: arrival logs to lstNaplo3 and
// hand_over to lstNaplo1.
QListWidget *scan::log_of(scan_panel p) const
{
    switch (p) {
    case scan_panel::arrival: return lstNaplo3;
    case scan_panel::hand_over: return lstNaplo1;
    case scan_panel::release: return lstNaplo2;
    case scan_panel::stock_check: return lstNaplo4;
    }
    return lstNaplo3;
}

void scan::show_dates()
{
    const bool was = showing_;
    showing_ = true;
    DeliDate->setDate(station_.DeliDate);
    DepoDate->setDate(station_.DepoDate);
    RaktDate->setDate(station_.RaktDate);
    showing_ = was;
}

// Converts the box's floating-point value to a decimal with one fractional digit. A double holds
// 2.1 only approximately, and the rules should work with the 2.1 that the box shows.
void scan::take_weight()
{
    arrival_.weight = core::Decimal::from_double(txtWeight->value(), 1);
}

// Redraws the whole arrival panel from arrival_. It ends by clearing showing_ outright, unlike
// show_weight(), so it must not be called from inside another write-back that still needs the
// flag.
void scan::show_arrival()
{
    showing_ = true;
    // Setting the text moves the cursor and drops the selection, so an unchanged text is left
    // alone.
    if (txtCsomagErkeztetes->text() != arrival_.scan_text)
        txtCsomagErkeztetes->setText(arrival_.scan_text);
    lblCsomagSorszam->setText(arrival_.package_label);
    txtWeight->setValue(arrival_.weight.to_double());
    txtDarab->setValue(arrival_.darab);
    X->setValue(arrival_.x);
    Y->setValue(arrival_.y);
    Z->setValue(arrival_.z);
    lblDSuly->setText(arrival_.dsuly_text());
    // A type without a button, such as 0, gives a null pointer and leads to the branch that clears
    // the options.
    if (QAbstractButton *b = ogKuldemenyTipus->button(arrival_.shipment_type)) {
        b->setChecked(true);
    } else {
        // No type chosen: every option clear.
        ogKuldemenyTipus->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, which is why
        // exclusivity is lifted around this loop and restored after it.
        for (QAbstractButton *o : ogKuldemenyTipus->buttons())
            o->setChecked(false);
        ogKuldemenyTipus->setExclusive(true);
    }
    ogRaklapTipus->setVisible(arrival_.pallet_visible());
    (arrival_.pallet_type == 2 ? optEgyedi : optEUR)->setChecked(true);
    chkFutarnakAtadassal->setChecked(arrival_.futarnak_atadassal);
    cmdErkeztetes->setEnabled(arrival_.save_enabled);
    lblSzamlalo->setText(QString::number(arrival_.szamlalo));
    showing_ = false;
}

void scan::go_to(focus_target where)
{
    switch (where) {
    // Having no target is treated like the scan box, so the focus returns to where the next scan
    // is typed.
    case focus_target::none:
    case focus_target::scan_box:
        // What stays in the box is selected: the next scan replaces it instead of
        // running on from it.
        txtCsomagErkeztetes->setFocus();
        txtCsomagErkeztetes->selectAll();
        break;
    case focus_target::pallet_eur: optEUR->setFocus(); break;
    case focus_target::save_button: cmdErkeztetes->setFocus(); break;
    }
}

// Runs a completed scan. The identifier is copied from the box here because typing does not update
// arrival_.scan_text by itself. The panel is redrawn before the focus moves: a pallet option or
// the save button may first have to be shown or enabled to accept it.
void scan::scan_enter()
{
    arrival_.scan_text = txtCsomagErkeztetes->text();
    take_weight();
    const focus_target where = arrival_.enter();
    show_arrival();
    go_to(where);
}

// The weight is taken before the rules save, and the focus is moved after the redraw, for the same
// reasons as in scan_enter().
void scan::save()
{
    take_weight();
    const focus_target where = arrival_.save();
    show_arrival();
    go_to(where);
}

// Catches a scan that begins while the focus is on the save button or a pallet option. The first
// character starts a new identifier in arrival_, and the focus moves so that the following keys
// arrive in the scan box directly. Returns true when the key was used.
bool scan::redirect_key(QObject *watched, QKeyEvent *k)
{
    if (watched != cmdErkeztetes && watched != optEUR && watched != optEgyedi)
        return false;
    if (!is_printable(k))
        return false;
    arrival_.start_new_identifier(k->text());
    show_arrival();
    txtCsomagErkeztetes->setFocus();
    // Puts the cursor after the first character without selecting it. If it were selected, the
    // scanner's second key would replace it.
    txtCsomagErkeztetes->end(false);
    return true;
}

bool scan::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        if (auto *g = qobject_cast<QGroupBox *>(watched)) {
            // The focus goes to the panel's first field. Only the arrival panel's is a line edit,
            // whose text is then selected as well; the others are date boxes and fail the cast.
            first_field_of(panel_of(g))->setFocus(Qt::ShortcutFocusReason);
            if (auto *e = qobject_cast<QLineEdit *>(first_field_of(panel_of(g))))
                e->selectAll();
            // Stops the event here, since the group box would otherwise move the focus by its own
            // rule.
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (watched == txtCsomagErkeztetes) {
            if (is_enter(k)) {
                // The key is consumed after the scan is processed, so Enter does not travel on to
                // the line edit or the dialog.
                scan_enter();
                return true;
            }
            // Pressing Shift ahead of a capital letter changes nothing in the box and must not
            // count as an edit.
            if (!is_modifier(k)) {
                arrival_.other_key();
                // Saving is switched off as soon as another key arrives, and the next
                // show_arrival() sets the button from save_enabled again. Returning false
                // afterwards lets the line edit receive the key.
                cmdErkeztetes->setEnabled(false);
            }
            return false;
        }
        // Tried before the Enter branches; Enter itself is not printable and so passes on to them.
        if (redirect_key(watched, k))
            return true;
        if (is_enter(k)) {
            if (watched == cmdErkeztetes) {
                // The button's autoDefault is off, so Enter would not press it without this click.
                if (cmdErkeztetes->isEnabled())
                    cmdErkeztetes->click();
                return true;
            }
            if (watched == optEUR) {
                // Checking the option runs its toggle handler, which stores the pallet type before
                // the focus moves on to the dimensions.
                optEUR->setChecked(true);
                X->setFocus(Qt::TabFocusReason);  // the whole text selected, as a Tab leaves it
                return true;
            }
            // The date boxes are spin boxes too, so their branches have to stand before the
            // general one below, which would only move to the next widget.
            if (watched == DeliDate) {
                cbCourier->setFocus();
                return true;
            }
            if (watched == DepoDate) {
                // This panel has no courier list to go to, so the focus simply moves on along the
                // tab order.
                focusNextChild();
                return true;
            }
            if (watched == RaktDate) {
                cbCourier2->setFocus();
                return true;
            }
            if (qobject_cast<QAbstractSpinBox *>(watched)) {
                focusNextChild();
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblSzamlalo) {
            // The counter label acts as a second reset button, with the same two steps as
            // cmdSzamlaloNullazasa.
            arrival_.reset_counter();
            show_arrival();
            return true;
        }
        // A click in a measure box selects its whole text, so that typing replaces it.
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && qobject_cast<QAbstractSpinBox *>(e->parentWidget())) {
            // The selection waits for the next turn of the event loop, when the line edit has
            // finished with the click that would place its cursor. With the edit as context, the
            // call is dropped if the edit is destroyed first.
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Both accept() and reject() end here, so the shutdown is done in this one place. The timer and
// the scale port are stopped before the station is closed, so that no tick or reading reaches a
// closed station.
void scan::done(int r)
{
    if (!closed_) {
        // Set before the steps below, so that a repeated call, or the destructor, skips them.
        closed_ = true;
        Mytimer1->stop();
        // Closes the port directly and not through stop(), so the log gets no stop message.
        if (scale_.running())
            scale_.port().close();
        station_.close();
        keys_->release();
        toolbar_.release();
    }
    QDialog::done(r);
}

} // namespace depot
