/*
 * Builds and runs the modal register window: filters and search on top, the shipment list under
 * them, and below it seven tabs beside the detail boxes of the current row. The rules object holds
 * the data and makes the decisions; the widgets pass it the user's input, and afterwards() or
 * grid_row_changed() brings its answer back to the screen through show_row(). Named widgets are
 * kept in controls_, so the rules can address them by text. The flag quiet_ mutes the signals that
 * the form's own changes raise. Call open() before run(); the rules are closed once, by done() or
 * else by the destructor.
 */
#include "waybills/nyilvantartas_sql.h"

#include "customers/ugyfel_v.h"
#include "services/globals.h"
#include "ui/controls/column_box.h"
#include "ui/controls/mycontrols.h"
#include "ui/list_grid/list_grid.h"
#include "ui/program_style.h"
#include "waybills/kivetelek.h"
#include "waybills/szallitolevel_adatai_sql.h"
#include "waybills/utanvet_kereses.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace waybills {

using core::Value;
using page = nyilvantartas_sql_rules::page;

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// The columns of a page's grid: every column of its cursor, labelled by name
// unless a label is given.
std::vector<ui::grid_column> cursor_columns(const core::Cursor &c, const std::vector<nyilvantartas_sql_rules::column> &labels = {})
{
    std::vector<ui::grid_column> out;
    for (const core::column &col : c.schema().columns()) {
        QString header = col.name;
        // The compare ignores letter case, so a label fits however the cursor spells its field.
        // The loop runs to the end: of two labels for one field the later wins.
        for (const auto &l : labels)
            if (col.name.compare(QLatin1String(l.field), Qt::CaseInsensitive) == 0)
                header = QString::fromUtf8(l.header);
        out.push_back({col.name, header});
    }
    return out;
}

ui::list_grid *page_grid(const char *name, QWidget *parent)
{
    auto *g = new ui::list_grid(QString::fromLatin1(name), parent);
    g->setObjectName(QString::fromLatin1(name));
    ui::list_grid_features f;
    f.column_chooser = false;
    f.templates = false;
    g->set_features(f);
    return g;
}

// Runs again at each refresh of a grid page, as the rules may hand out another cursor by then, or
// none. A null cursor detaches the grid, so it does not go on showing an earlier shipment's rows.
void attach_page(ui::list_grid *g, core::Cursor *c, const std::vector<nyilvantartas_sql_rules::column> &labels, bool fit)
{
    if (!c) {
        g->detach();
        return;
    }
    g->attach(*c, cursor_columns(*c, labels));
    if (fit)
        g->view()->resizeColumnsToContents();
}

} // namespace

// The rules speak to the window through callbacks, set here and in build(), before open() loads
// any data. They capture this form, which lives as long as its member rules_. Without
// list_reloaded a new list cursor would not reach the grid, as nothing else attaches one to it.
nyilvantartas_sql::nyilvantartas_sql(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("nyilvantartas_sql"));
    setWindowTitle(QStringLiteral("Küldemény nyilvántartás"));
    setModal(true);
    open_cod_search = [this] { open_utanvet_kereses(ca_, this); };
    rules_.open_waybill_form = [this](bool uj, bool tiltas, bool kp) { szallitolevel_adatai_sql(ca_, this, uj, tiltas, kp); };
    rules_.list_reloaded = [this] { list_reloaded(); };
    build();
}

nyilvantartas_sql::~nyilvantartas_sql()
{
    // closed_ is still false when the form is destroyed without having gone through done(), for
    // instance when open() was called and run() was not. The flag keeps rules_.close() from
    // running twice.
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
}

QWidget *nyilvantartas_sql::control(const QString &name) const
{
    // Null for an unknown name. Callers that take names from the rules test for it, while open()
    // and wire() rely on widgets that build() has made.
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- building

QLineEdit *nyilvantartas_sql::box(const char *name, QWidget *parent, int max_length)
{
    auto *b = new QLineEdit(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setReadOnly(true);
    if (max_length > 0)
        b->setMaxLength(max_length);
    // The filter gives the box its click behaviour: eventFilter() selects the whole text of a
    // read-only box.
    b->installEventFilter(this);
    // The object name is the key, so it has to be unique: a second box of the same name would take
    // the first one's place, and show_row() could no longer fill the first.
    controls_[b->objectName()] = b;
    return b;
}

QCheckBox *nyilvantartas_sql::tick(const char *name, const QString &text, QWidget *parent)
{
    auto *t = new QCheckBox(text, parent);
    t->setObjectName(QString::fromLatin1(name));
    // Shown, not edited: nothing on the pages is saved.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without focus the space bar cannot toggle it either. Unlike a disabled box it keeps its
    // normal look, and setChecked() in show_row() still works.
    t->setFocusPolicy(Qt::NoFocus);
    controls_[t->objectName()] = t;
    return t;
}

QRadioButton *nyilvantartas_sql::option(const char *name, const QString &text, QWidget *parent)
{
    auto *o = new QRadioButton(text, parent);
    o->setObjectName(QString::fromLatin1(name));
    // Radio buttons under one parent exclude each other by default, and Qt then refuses to uncheck
    // the one that is on. show_row() sets them one by one, so a shipment with none of them set
    // would keep the previous shipment's mark.
    o->setAutoExclusive(false);
    o->setAttribute(Qt::WA_TransparentForMouseEvents);
    o->setFocusPolicy(Qt::NoFocus);
    controls_[o->objectName()] = o;
    return o;
}

QPushButton *nyilvantartas_sql::button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in the boxes is theirs: no button takes it as the dialog's default.
    b->setAutoDefault(false);
    controls_[b->objectName()] = b;
    return b;
}

// Ties a button to a command of the rules and refreshes the window after it, whatever the command
// returned. The button is found by name, so it has to exist before the call: cmdKivetelek comes
// from build_first_page(), the X buttons from build_detail_boxes().
void nyilvantartas_sql::wire(const char *name, std::function<void()> action)
{
    auto *b = qobject_cast<QPushButton *>(control(QString::fromLatin1(name)));
    connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] {
        action();
        afterwards();
    });
}

// The order matters: the filters, pages and boxes create the named widgets first, then the
// commands are wired and the signals connected, and the tab order comes last because it names
// widgets from several of these steps. No data is loaded yet.
void nyilvantartas_sql::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(build_filters());

    grdLista = new ui::list_grid(QStringLiteral("nyilvantartas_sql"), this);
    grdLista->setObjectName(QStringLiteral("grdLista"));
    ui::list_grid_features f;
    f.column_chooser = false;
    f.templates = false;
    grdLista->set_features(f);
    grdLista->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    controls_[grdLista->objectName()] = grdLista;
    rules_.present_rows = [this] { return grdLista->model()->shown(); };

    pgfOldalak = new QTabWidget(this);
    pgfOldalak->setObjectName(QStringLiteral("pgfOldalak"));
    // page_turned() casts the tab's index to the page enum, so the order of the addTab() calls has
    // to match the order of its values. A tab put in between would make the later ones load and
    // show the wrong page.
    pgfOldalak->addTab(build_first_page(), QStringLiteral("Nyilvántartás"));

    // The page has no parent yet; addTab() hands it to the tab widget, which then owns it. The
    // same goes for the pages below.
    auto *packages = new QWidget;
    grdCsomagok = page_grid("grdCsomagok", packages);
    (new QVBoxLayout(packages))->addWidget(grdCsomagok);
    pgfOldalak->addTab(packages, QStringLiteral("Csomagok"));

    auto *history = new QWidget;
    edtCsomagtortenet = new QPlainTextEdit(history);
    edtCsomagtortenet->setObjectName(QStringLiteral("edtCsomagtortenet"));
    edtCsomagtortenet->setReadOnly(true);
    edtCsomagtortenet->setLineWrapMode(QPlainTextEdit::NoWrap);
    edtCsomagtortenet->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    (new QVBoxLayout(history))->addWidget(edtCsomagtortenet);
    pgfOldalak->addTab(history, QStringLiteral("Csomagtörténet"));

    auto *invoice = new QWidget;
    grdSzamla = page_grid("grdSzamla", invoice);
    (new QVBoxLayout(invoice))->addWidget(grdSzamla);
    pgfOldalak->addTab(invoice, QStringLiteral("Számlatörténet"));

    auto *events = new QWidget;
    grdEsemenyek = page_grid("grdEsemenyek", events);
    auto *events_text = new QLabel(QStringLiteral("Ebben a táblázatban lehet megtekinteni, hogy küldemény/csomag szinten milyen "
                                                  "események történtek, amiket a program naplózott."),
                                   events);
    events_text->setWordWrap(true);
    auto *events_layout = new QVBoxLayout(events);
    events_layout->addWidget(events_text);
    events_layout->addWidget(grdEsemenyek, 1);
    pgfOldalak->addTab(events, QStringLiteral("Csomagtörténeti események"));

    auto *notices = new QWidget;
    grdErtesitesek = page_grid("grdErtesitesek", notices);
    (new QVBoxLayout(notices))->addWidget(grdErtesitesek);
    pgfOldalak->addTab(notices, QStringLiteral("Értesítési napló"));

    pgfOldalak->addTab(build_map_page(), QStringLiteral("Térkép"));

    // The command buttons beside the list.
    auto *commands = new QVBoxLayout;
    QPushButton *kilepes = button("cmdKilepes", QStringLiteral("Kilépé&s"), this);
    QPushButton *adat = button("cmdAdatszerkesztes", QStringLiteral("&Adatszerkesztés"), this);
    QPushButton *felado = button("cmdFeladoCsere", QStringLiteral("Feladó csere"), this);
    QPushButton *visszairas = button("cmdVisszairasTorlese", QStringLiteral("V&isszaírás törlése"), this);
    QPushButton *vv = button("cmdVVTorlese", QStringLiteral("VV t&örlése"), this);
    QPushButton *vegleg = button("cmdVeglegTorles", QStringLiteral("V&égleg törlés"), this);
    QPushButton *utanvet = button("cmdUtanvetKereses", QStringLiteral("Utánvét keresés"), this);
    for (QPushButton *b : {adat, felado, visszairas, vv, vegleg, utanvet})
        commands->addWidget(b);
    commands->addStretch(1);
    commands->addWidget(kilepes);

    auto *list_row = new QHBoxLayout;
    list_row->addWidget(grdLista, 1);
    list_row->addLayout(commands);
    auto *top = new QWidget(this);
    top->setLayout(list_row);
    list_row->setContentsMargins(0, 0, 0, 0);

    auto *bottom = new QWidget(this);
    auto *bottom_row = new QHBoxLayout(bottom);
    bottom_row->setContentsMargins(0, 0, 0, 0);
    bottom_row->addWidget(pgfOldalak, 3);
    // The detail boxes scroll when a small screen leaves them too little height.
    auto *details = new QScrollArea(bottom);
    details->setObjectName(QStringLiteral("scrDetails"));
    details->setFrameShape(QFrame::NoFrame);
    details->setWidgetResizable(true);
    details->setWidget(build_detail_boxes());
    // Room for the vertical bar is added to the contents' least width, so that its appearance does
    // not force a horizontal bar as well: 300 for the contents and 16 for the bar make 316. This
    // has to follow setWidget(), as it measures the widget in place.
    details->setMinimumWidth(details->widget()->minimumSizeHint().width() +
                             details->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    bottom_row->addWidget(details, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Neither half goes below its least height, so the buttons beside the list stay whole.
    split->setChildrenCollapsible(false);
    outer->addWidget(split, 1);

    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);
    lblAzonositok = new QLabel(statusz);
    lblAzonositok->setObjectName(QStringLiteral("lblAzonositok"));
    // Permanent widgets are not covered by showMessage(), so the identifiers stay readable while a
    // search status is shown.
    statusz->addPermanentWidget(lblAzonositok);
    outer->addWidget(statusz);

    // reject() ends in done(), as do Escape and the window's close box, so the cleanup there runs
    // whichever of these the user takes.
    connect(kilepes, &QPushButton::clicked, this, &QDialog::reject);
    wire("cmdAdatszerkesztes", [this] { rules_.adatszerkesztes(); });
    wire("cmdFeladoCsere", [this] { rules_.felado_csere(); });
    wire("cmdVisszairasTorlese", [this] { rules_.visszairas_torlese(); });
    wire("cmdVVTorlese", [this] { rules_.vv_torlese(); });
    wire("cmdFelvevoFutarTorles", [this] { rules_.felvevo_futar_torlese(); });
    wire("cmdKiszallitoFutarTorles", [this] { rules_.kiszallito_futar_torlese(); });
    wire("cmdAtadasTorles", [this] { rules_.atadas_torlese(); });
    wire("cmdKivetelek", [this] { rules_.kivetelek(); });
    // A final delete whose first question is answered No leaves even the focus alone.
    connect(vegleg, &QPushButton::clicked, this, [this] {
        if (rules_.vegleg_torles())
            afterwards();
    });
    rules_.choose_customer = [this] { return customers::ugyfel_v(ca_, this); };
    rules_.open_exceptions = [this](int pickup_id) { kivetelek(ca_, this, core::Value(pickup_id)); };
    // The member is read at the click, so it may be replaced or emptied after construction; when
    // empty, the button does nothing. No refresh follows, unlike the wired commands.
    connect(utanvet, &QPushButton::clicked, this, [this] {
        if (open_cod_search)
            open_cod_search();
    });
    connect(grdLista, &ui::list_grid::current_row_changed, this, [this](int) { grid_row_changed(); });
    // A filter that leaves no row moves no row: the details are emptied here.
    connect(grdLista->model(), &QAbstractItemModel::modelReset, this, [this] {
        if (grdLista->current_recno() < 0)
            grid_row_changed();
    });
    // Connected after the tabs are in: adding the first one already changes the current index, and
    // page_turned() would then ask the rules for data before open().
    connect(pgfOldalak, &QTabWidget::currentChanged, this, &nyilvantartas_sql::page_turned);

    // The tab order follows the filters, the search, the list and the buttons.
    setTabOrder(dtTol, dtIg);
    setTabOrder(dtIg, chkAktiv);
    setTabOrder(chkAktiv, chkCsere);
    setTabOrder(chkCsere, txtFuvarlevelszam);
    setTabOrder(txtFuvarlevelszam, control(QStringLiteral("cmdFrissites")));
    setTabOrder(control(QStringLiteral("cmdFrissites")), txtKereses);
    setTabOrder(txtKereses, control(QStringLiteral("cmdKovetkezo")));
    setTabOrder(control(QStringLiteral("cmdKovetkezo")), grdLista->view());
}

QWidget *nyilvantartas_sql::build_filters()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *filters = new QGroupBox(QStringLiteral("Szűrés"), row);
    auto *fl = new QHBoxLayout(filters);
    dtTol = new QDateEdit(filters);
    dtTol->setObjectName(QStringLiteral("dtTol"));
    dtIg = new QDateEdit(filters);
    dtIg->setObjectName(QStringLiteral("dtIg"));
    for (QDateEdit *d : {dtTol, dtIg}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
        controls_[d->objectName()] = d;
    }
    chkAktiv = new QCheckBox(QStringLiteral("Csak az aktív küldemények kellenek"), filters);
    chkAktiv->setObjectName(QStringLiteral("chkAktiv"));
    // Set before toggled is connected below, so the rules do not hear of it; their active_only has
    // to start with the same value.
    chkAktiv->setChecked(true);
    chkCsere = new QCheckBox(QStringLiteral("Csak a cserecsomagos küldemények kellenek"), filters);
    chkCsere->setObjectName(QStringLiteral("chkCsere"));
    txtFuvarlevelszam = new QLineEdit(filters);
    txtFuvarlevelszam->setObjectName(QStringLiteral("txtFuvarlevelszam"));
    // A package identifier longer than the column loses only its "_" part, which the search drops anyway.
    ui::limit_to_column(txtFuvarlevelszam, "pickup", "tracking_number");
    txtFuvarlevelszam->setToolTip(QStringLiteral("Minden egyéb szűréstől független keresés. Entert kell a keresés indításához "
                                                 "nyomni. Max 100 rekordot listáz. Törölt rekordokban nem keres."));
    txtFuvarlevelszam->installEventFilter(this);
    // The row's ticks and dates take their whole width first; the number box
    // still shows a whole waybill number.
    ui::fit_date_box(txtFuvarlevelszam, QString(12, u'9'));
    QPushButton *frissites = button("cmdFrissites", QStringLiteral("F&rissítés"), filters);
    for (QWidget *w : {static_cast<QWidget *>(chkAktiv), static_cast<QWidget *>(chkCsere), static_cast<QWidget *>(txtFuvarlevelszam)})
        controls_[w->objectName()] = w;
    fl->addWidget(caption(QStringLiteral("Időintervallum:"), filters));
    fl->addWidget(dtTol);
    fl->addWidget(caption(QStringLiteral("-"), filters));
    fl->addWidget(dtIg);
    auto *ticks = new QVBoxLayout;
    ticks->addWidget(chkAktiv);
    ticks->addWidget(chkCsere);
    fl->addLayout(ticks);
    fl->addWidget(caption(QStringLiteral("Fuvarlevélszám:"), filters));
    fl->addWidget(txtFuvarlevelszam, 1);
    fl->addWidget(frissites);

    auto *search = new QGroupBox(row);
    auto *sl = new QHBoxLayout(search);
    txtKereses = new QLineEdit(search);
    txtKereses->setObjectName(QStringLiteral("txtKereses"));
    txtKereses->setMaxLength(32);
    ui::fit_date_box(txtKereses, QString(10, u'9'));
    txtKereses->installEventFilter(this);
    controls_[txtKereses->objectName()] = txtKereses;
    auto *label = caption(QStringLiteral("&Keresés:"), search);
    label->setBuddy(txtKereses);
    QPushButton *kovetkezo = button("cmdKovetkezo", QStringLiteral("Köv&etkező"), search);
    sl->addWidget(label);
    sl->addWidget(txtKereses, 1);
    sl->addWidget(kovetkezo);

    layout->addWidget(filters, 3);
    layout->addWidget(search, 2);

    // Only the user's own changes reach the rules: a date the form sets, or one
    // a box clamps to its new limit, would overwrite the loaded period.
    connect(dtTol, &QDateEdit::dateChanged, this, [this](QDate d) {
        // The other box's limit moves when the rules have taken the date: with the 10th entered
        // here, dtIg no longer accepts the 9th.
        if (!quiet_ && rules_.set_from(d))
            update_date_limits();
    });
    connect(dtIg, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!quiet_ && rules_.set_until(d))
            update_date_limits();
    });
    // These two set a flag and stop there; the list keeps its rows until something loads it again.
    connect(chkAktiv, &QCheckBox::toggled, this, [this](bool on) { rules_.active_only = on; });
    connect(chkCsere, &QCheckBox::toggled, this, [this](bool on) { rules_.replacements_only = on; });
    connect(frissites, &QPushButton::clicked, this, [this] {
        rules_.frissites();
        afterwards();
    });
    // Letters typed into the search box are capitals.
    connect(txtKereses, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            // setText() moves the cursor to the end, so its place is kept and put back: with b
            // typed inside AC, the text AbC becomes ABC and the cursor stays after the B.
            // setText() does not raise textEdited, so the handler does not call itself.
            const int at = txtKereses->cursorPosition();
            txtKereses->setText(upper);
            txtKereses->setCursorPosition(at);
        }
    });
    connect(kovetkezo, &QPushButton::clicked, this, [this] {
        if (rules_.last_search().isEmpty())
            return;
        statusz->showMessage(QStringLiteral("Keresés..."));
        const bool hit = rules_.search_next();
        // The grid is brought to the row where the rules now stand. The status text comes after it
        // and replaces the interim message.
        afterwards();
        statusz->showMessage(rules_.search_status());
        Q_UNUSED(hit);
    });
    return row;
}

// Lays out the first tab in three columns: sender over consignee, then the bearer, shipment and
// service boxes, then the extra services. The value fields are made by box(), tick() and option(),
// so show_row() can fill them by name. The scroll area is returned, and it owns the page.
QWidget *nyilvantartas_sql::build_first_page()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page1 = new QWidget;
    scroll->setWidget(page1);
    auto *grid = new QGridLayout(page1);

    auto party = [this](const QString &title, const char *prefix, QWidget *parent) {
        auto *g = new QGroupBox(title, parent);
        auto *form = new QFormLayout(g);
        // Joins prefix and field, so txtFelado and Nev give txtFeladoNev. The array is a temporary
        // that lasts to the end of the call it is passed to, which is enough because box() copies
        // the name into a QString.
        auto name = [prefix](const char *field) { return QByteArray(prefix) + field; };
        form->addRow(QStringLiteral("Név: "), box(name("Nev").constData(), g));
        auto *address = new QHBoxLayout;
        QLineEdit *irsz = box(name("Irsz").constData(), g);
        irsz->setMaximumWidth(irsz->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        ui::fit_date_box(irsz, QStringLiteral("9999"));
        address->addWidget(irsz);
        // The page scrolls rather than cut a town or a street to a letter or two.
        QLineEdit *town = box(name("Varos").constData(), g);
        ui::fit_date_box(town, QString(10, u'9'));
        address->addWidget(town, 2);
        QLineEdit *street = box(name("Utca").constData(), g);
        ui::fit_date_box(street, QString(12, u'9'));
        address->addWidget(street, 3);
        form->addRow(QStringLiteral("Cím:"), address);
        form->addRow(QStringLiteral("Telefonszám: "), box(name("Telefon").constData(), g));
        form->addRow(QStringLiteral("Fax: "), box(name("Fax").constData(), g));
        form->addRow(QStringLiteral("E-mail:"), box(name("Email").constData(), g));
        form->addRow(QStringLiteral("Mobil:"), box(name("Mobil").constData(), g));
        form->addRow(QStringLiteral("Ügyintéző:"), box(name("Ugyintezo").constData(), g));
        return g;
    };
    grid->addWidget(party(QStringLiteral("Feladó (vagy a csomag felvétel helye)"), "txtFelado", page1), 0, 0);
    grid->addWidget(party(QStringLiteral("Címzett"), "txtCimzett", page1), 1, 0);

    auto *bearer = new QGroupBox(QStringLiteral("Költségviselő"), page1);
    auto *bl = new QGridLayout(bearer);
    bl->addWidget(tick("chkKvFelado", QStringLiteral("Feladó"), bearer), 0, 0);
    bl->addWidget(tick("chkKvCimzett", QStringLiteral("Címzett"), bearer), 0, 1);
    bl->addWidget(tick("chkKvHarmadik", QStringLiteral("Harmadik fél"), bearer), 1, 0);
    bl->addWidget(tick("chkKvPartner", QStringLiteral("Szerződött partner"), bearer), 1, 1);
    bl->addWidget(caption(QStringLiteral("Számlázási:"), bearer), 2, 0, 1, 2);
    bl->addWidget(box("txtSzamlazasi1", bearer), 3, 0, 1, 2);
    bl->addWidget(box("txtSzamlazasi2", bearer), 4, 0, 1, 2);

    auto *shipment = new QGroupBox(QStringLiteral("Küldemény"), page1);
    auto *sl = new QGridLayout(shipment);
    // The next free row, which the lambda below shares by reference. The heading takes row 0, so
    // Darabszám lands on row 1, Bizonylatszám on row 7 and the sizes on row 8.
    int r = 0;
    sl->addWidget(caption(QStringLiteral("mért adat"), shipment), r++, 2);
    auto pair = [&](const QString &label, const char *value, const char *measured, const QString &unit = {}) {
        sl->addWidget(caption(label, shipment), r, 0);
        sl->addWidget(box(value, shipment), r, 1);
        if (measured)
            sl->addWidget(box(measured, shipment), r, 2);
        if (!unit.isEmpty())
            sl->addWidget(caption(unit, shipment), r, 3);
        ++r;
    };
    pair(QStringLiteral("Darabszám:"), "txtDarabszam", "txtDarabszamMert");
    pair(QStringLiteral("Súly:"), "txtSuly", "txtSulyMert", QStringLiteral("(Kg)"));
    pair(QStringLiteral("Térfogatsúly:"), "txtTerfogatsuly", "txtTerfogatsulyMert", QStringLiteral("(Kg)"));
    pair(QStringLiteral("Áruérték:"), "txtAruertek", nullptr);
    pair(QStringLiteral("Utánvét összege:"), "txtUtanvet", nullptr);
    pair(QStringLiteral("Fuvardíj:"), "txtFuvardij", nullptr);
    pair(QStringLiteral("Bizonylatszám:"), "txtBizonylatszam", nullptr);
    sl->addWidget(caption(QStringLiteral("Méretek (cm):"), shipment), r, 0);
    auto *sizes = new QHBoxLayout;
    for (const char *n : {"txtMeretX", "txtMeretY", "txtMeretZ"}) {
        QLineEdit *b = box(n, shipment);
        b->setToolTip(QStringLiteral("A legutoljára érkeztetett csomag méretei láthatók itt. Több csomagos küldeménymél a "
                                     "csomagok fülön lehet megnézni az összes méretet."));
        sizes->addWidget(b);
    }
    sl->addLayout(sizes, r++, 1, 1, 3);
    auto *types = new QHBoxLayout;
    types->addWidget(option("optKiscsomag", QStringLiteral("Kiscsomag"), shipment));
    types->addWidget(option("optCsomag", QStringLiteral("Csomag"), shipment));
    // Kept in a member because show_row() rewrites its caption for the current shipment.
    optRaklapos = option("optRaklapos", QStringLiteral("Raklapos"), shipment);
    optRaklapos->setToolTip(QStringLiteral("A raklapos mellett látható két szám az EUR és az egyedi raklapok mennyiségét jelzi."));
    types->addWidget(optRaklapos);
    sl->addLayout(types, r++, 0, 1, 4);

    auto *services_box = new QGroupBox(QStringLiteral("Szállítási módozatok"), page1);
    auto *svl = new QGridLayout(services_box);
    svl->addWidget(option("optSzolg1", QStringLiteral("É (06-ig éjsz.)"), services_box), 0, 0);
    svl->addWidget(option("optSzolg2", QStringLiteral("D (13-tól)"), services_box), 0, 1);
    svl->addWidget(option("optSzolg3", QStringLiteral("ES (16-ig)"), services_box), 1, 0);
    svl->addWidget(option("optSzolg4", QStringLiteral("SZ (Szombat)"), services_box), 1, 1);

    auto *middle = new QVBoxLayout;
    middle->addWidget(bearer);
    middle->addWidget(shipment);
    middle->addWidget(services_box);
    middle->addStretch(1);
    grid->addLayout(middle, 0, 1, 2, 1);

    auto *extras = new QGroupBox(QStringLiteral("Kiegészítő szolgáltatások, egyéb"), page1);
    auto *el = new QGridLayout(extras);
    int i = 0;
    // The rules supply the marks, and the counter gives their places, three to a row: the eighth
    // has i = 7 and lands in row 2, column 1. A mark added to that list needs no change here.
    for (const auto &o : nyilvantartas_sql_rules::option_boxes()) {
        QCheckBox *t = tick(o.name, QString::fromUtf8(o.caption), extras);
        if (qstrcmp(o.name, "chkKivetel") == 0) {
            // The shipment's exceptions are maintained from beside their mark.
            auto *pair = new QHBoxLayout;
            pair->setContentsMargins(0, 0, 0, 0);
            pair->addWidget(t);
            pair->addWidget(button("cmdKivetelek", QStringLiteral("Kivételek"), extras));
            pair->addStretch(1);
            el->addLayout(pair, i / 3, i % 3);
        } else {
            el->addWidget(t, i / 3, i % 3);
        }
        ++i;
    }
    // Rounds up to the first row below the marks: 10 of them fill rows 0 to 3 and give 4, while 9
    // give 3.
    const int after = (i + 2) / 3;
    el->addWidget(caption(QStringLiteral("Megjegyzés:"), extras), after, 0, 1, 3);
    el->addWidget(box("txtMegjegyzes", extras, 100), after + 1, 0, 1, 3);
    grid->addWidget(extras, 0, 2, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    return scroll;
}

QWidget *nyilvantartas_sql::build_detail_boxes()
{
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *third = new QGroupBox(QStringLiteral("Megbízó (harmadik fél)"), side);
    auto *tl = new QFormLayout(third);
    tl->addRow(QStringLiteral("Név: "), box("txtHarmadikNev", third));
    auto *address = new QHBoxLayout;
    address->addWidget(box("txtHarmadikVaros", third), 2);
    address->addWidget(box("txtHarmadikUtca", third), 3);
    tl->addRow(QStringLiteral("Cím:"), address);

    auto *road = new QGroupBox(QStringLiteral("Felvétel és kiszállítás"), side);
    auto *rl = new QGridLayout(road);
    auto x = [&](const char *name) {
        QPushButton *b = button(name, QStringLiteral("X"), road);
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("XX")) + 16);
        return b;
    };
    int r = 0;
    rl->addWidget(caption(QStringLiteral("Fel. Futár neve:"), road), r, 0);
    rl->addWidget(box("txtFelvevoFutar", road), r, 1, 1, 2);
    // In this grid r is advanced together with the last widget of a line; a widget added after
    // that would land on the next line.
    rl->addWidget(x("cmdFelvevoFutarTorles"), r++, 3);
    rl->addWidget(caption(QStringLiteral("Tervezett kisz. futár:"), road), r, 0);
    rl->addWidget(box("txtKiszallitoFutar", road), r, 1, 1, 2);
    rl->addWidget(x("cmdKiszallitoFutarTorles"), r++, 3);
    rl->addWidget(caption(QStringLiteral("Felvétel dátuma:"), road), r, 0);
    rl->addWidget(box("txtFelvetelDatuma", road), r++, 1, 1, 2);
    rl->addWidget(caption(QStringLiteral("T.Kiszáll. dátuma:"), road), r, 0);
    rl->addWidget(box("txtKiszallitasDatuma", road), r++, 1, 1, 2);
    rl->addWidget(caption(QStringLiteral("Átvevő:"), road), r, 0);
    rl->addWidget(box("txtAtvevo", road), r++, 1, 1, 2);
    rl->addWidget(caption(QStringLiteral("Átvétel dátuma:"), road), r, 0);
    rl->addWidget(box("txtAtvetelDatuma", road), r++, 1, 1, 2);
    rl->addWidget(caption(QStringLiteral("Futárnak átadva kiszállításra:"), road), r++, 0, 1, 3);
    rl->addWidget(box("txtAtadva", road), r, 0, 1, 1);
    rl->addWidget(box("txtAtadvaFutar", road), r, 1, 1, 2);
    rl->addWidget(x("cmdAtadasTorles"), r++, 3);
    rl->addWidget(caption(QStringLiteral("Cserecsomag átvevő:"), road), r, 0);
    rl->addWidget(box("txtCsereAtvevo", road), r++, 1, 1, 2);
    rl->addWidget(caption(QStringLiteral("Cserecsomag átvétel dátuma:"), road), r, 0);
    rl->addWidget(box("txtCsereAtvetelDatuma", road), r++, 1, 1, 2);
    rl->setColumnStretch(1, 1);

    layout->addWidget(third);
    layout->addWidget(road);
    layout->addStretch(1);
    return side;
}

// Builds the last tab, which stays empty until show_map() runs: on turning to the tab, on a
// refresh while it is open, after a query, or after a double click on the sender's picture.
QWidget *nyilvantartas_sql::build_map_page()
{
    auto *page7 = new QWidget;
    auto *grid = new QGridLayout(page7);
    // Sets the member passed by reference as well as controls_, since show_map() writes through
    // the members. Unlike box() it installs no event filter, so a click does not select the whole
    // text here.
    auto line = [this, page7](QLineEdit *&target, const char *name, bool read_only = true) {
        target = new QLineEdit(page7);
        target->setObjectName(QString::fromLatin1(name));
        target->setReadOnly(read_only);
        controls_[target->objectName()] = target;
        return target;
    };
    // The sender's text may be corrected and geocoded again by a double click on its map.
    grid->addWidget(caption(QStringLiteral("Feladó:"), page7), 0, 0);
    grid->addWidget(line(txtTerkepFelado, "txtTerkepFelado", false), 0, 1);
    // An address for the map service, no column: room for a postal code, a
    // city and a street of the address books, and for the service's own form.
    txtTerkepFelado->setMaxLength(nyilvantartas_sql_rules::max_map_address);
    grid->addWidget(line(txtFeladoKoordinatak, "txtFeladoKoordinatak"), 0, 2);
    grid->addWidget(caption(QStringLiteral("Címzett:"), page7), 1, 0);
    grid->addWidget(line(txtTerkepCimzett, "txtTerkepCimzett"), 1, 1);
    grid->addWidget(line(txtCimzettKoordinatak, "txtCimzettKoordinatak"), 1, 2);

    imgFelado = new ui::myimage(page7);
    imgFelado->setObjectName(QStringLiteral("imgFelado"));
    imgFelado->setToolTip(QStringLiteral("Dupla kattintásra a Feladó mező szövegét újra megkeresi a térképen."));
    imgCimzett = new ui::myimage(page7);
    imgCimzett->setObjectName(QStringLiteral("imgCimzett"));
    for (ui::myimage *img : {imgFelado, imgCimzett}) {
        img->setMinimumSize(180, 144);
        img->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        controls_[img->objectName()] = img;
    }
    imgFelado->installEventFilter(this);
    auto *maps = new QHBoxLayout;
    maps->addWidget(imgFelado);
    maps->addWidget(imgCimzett);
    grid->addLayout(maps, 2, 0, 1, 3);

    auto *figures = new QHBoxLayout;
    figures->addWidget(caption(QStringLiteral("Távolság légvonalban:"), page7));
    figures->addWidget(line(txtLegvonal, "txtLegvonal"));
    figures->addWidget(caption(QStringLiteral("Távolság közúton:"), page7));
    figures->addWidget(line(txtKozut, "txtKozut"));
    figures->addWidget(caption(QStringLiteral("Idő:"), page7));
    figures->addWidget(line(txtIdo, "txtIdo"));
    cmdLekerdez = button("cmdLekerdez", QStringLiteral("Lekérdez"), page7);
    figures->addWidget(cmdLekerdez);
    grid->addLayout(figures, 3, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    // Refreshes the map tab alone; afterwards() would also move the focus to the list or the
    // search box.
    connect(cmdLekerdez, &QPushButton::clicked, this, [this] {
        rules_.lekerdez();
        show_map();
    });
    return page7;
}

// ---------------------------------------------------------------- opening and closing

void nyilvantartas_sql::open(const Value &pFuvarlevelszam)
{
    // Hidden while the form is open; done() shows it again.
    ui::hide_toolbar();
    rules_.open(pFuvarlevelszam);
    show_period();
    // Level 1 sees the fee's caption without its value.
    control(QStringLiteral("txtFuvardij"))->setVisible(rules_.detail().fee_shown);
    afterwards();
}

void nyilvantartas_sql::run()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void nyilvantartas_sql::done(int r)
{
    // Guards against a second call, so that the rules are closed and the toolbar is given back
    // once.
    if (!closed_) {
        closed_ = true;
        // The grids are attached to the rules' cursors, so they let go before rules_.close(); in
        // the other order they could still refer to a cursor that is gone.
        for (ui::list_grid *g : {grdLista, grdCsomagok, grdSzamla, grdEsemenyek, grdErtesitesek})
            g->detach();
        rules_.close();
        toolbar_.release();
        if (ui::mytoolbar *t = ui::tbar())
            t->enable_buttons();
        ui::show_toolbar();
    }
    QDialog::done(r);
}

// ---------------------------------------------------------------- the list

void nyilvantartas_sql::list_reloaded()
{
    // Attaching and fitting may move the grid's current row, and quiet_ keeps such moves from
    // reaching the rules as if the user had made them. The details are not refreshed here; that is
    // left to the afterwards() that follows in open() and in the commands. Both ways out have to
    // lower the flag, or later row changes would be ignored.
    quiet_ = true;
    core::Cursor *c = rules_.list();
    if (!c) {
        grdLista->detach();
        quiet_ = false;
        return;
    }
    std::vector<ui::grid_column> columns;
    for (const auto &col : nyilvantartas_sql_rules::columns())
        columns.push_back({QString::fromLatin1(col.field), QString::fromUtf8(col.header)});
    // Set before attach(), so the new rows are filtered from the start. The empty filter is needed
    // as well: the model could otherwise keep the one from an earlier restricted list.
    if (rules_.restricted())
        grdLista->model()->set_row_filter(&nyilvantartas_sql_rules::is_replacement);
    else
        grdLista->model()->set_row_filter({});
    // Read before attach(), which may move the cursor; the record is made current again at the
    // end. A negative number means there is none.
    const int at = c->recno();
    grdLista->attach(*c, std::move(columns));
    // Made anew for each cursor, as the rule is built from it. The model's lambda holds its own
    // copy, which outlasts this call.
    auto look = nyilvantartas_sql_rules::look_rule(*c);
    grdLista->model()->set_row_colours([look](const core::Cursor &cur, int recno) {
        const auto l = look(cur, recno);
        return ui::list_grid_model::row_colours{l.foreground, l.background};
    });
    // Fitted to the contents, the fourth narrower; then the user's own layout.
    grdLista->view()->resizeColumnsToContents();
    // Sections count from 0, so 3 is the fourth column. This has to follow the fitting, which
    // would undo it.
    grdLista->view()->horizontalHeader()->resizeSection(3, nyilvantartas_sql_rules::fourth_column_width);
    grdLista->restore_layout();
    if (at >= 0)
        c->go_to(at);
    quiet_ = false;
}

// The user's move to another row. The rules take the new row first and show_row() reads their
// detail after that; the other order would show the row just left.
void nyilvantartas_sql::grid_row_changed()
{
    if (quiet_)
        return;
    rules_.row_changed();
    show_row();
}

// Brings the window in line with the rules after a command or a search. The list cursor leads: its
// record is selected in the grid, and with no record the grid's current row is cleared. If the
// cursor ends on another record, or the grid and the rules disagree on whether a row is shown at
// all, the rules take the row again before show_row(). Pass false to leave the focus where it is.
void nyilvantartas_sql::afterwards(bool focus)
{
    core::Cursor *c = rules_.list();
    const int before = c ? c->recno() : -1;
    quiet_ = true;
    // select_recno() reports failure when it cannot select the record, for example one the row
    // filter hides. If the cursor stood on 7 and follow_cursor() leaves it on 9, the comparison
    // below sees 9 against 7 and has the rules take the new row.
    if (c && before >= 0 && !grdLista->select_recno(before))
        grdLista->follow_cursor();
    else if (c && before < 0)
        grdLista->view()->setCurrentIndex(QModelIndex());
    quiet_ = false;
    // The grid may have put another row current (the shipment is not shown),
    // or show none at all.
    if ((c && c->recno() != before) || rules_.row_shown() != (grdLista->current_recno() >= 0))
        rules_.row_changed();
    show_row();
    if (focus)
        focus_rule();
}

// Settles the focus after a command: in the search box, with the cursor behind its text, when the
// global lkereso is set, otherwise in the list.
void nyilvantartas_sql::focus_rule()
{
    if (services::globals().lkereso) {
        txtKereses->setFocus();
        txtKereses->setCursorPosition(static_cast<int>(txtKereses->text().size()));
    } else {
        grdLista->view()->setFocus();
    }
}

// Writes the current row's detail to the widgets by name. A name without a widget, or with one of
// another kind, is passed over, so a text with no box here does no harm.
void nyilvantartas_sql::show_row()
{
    const auto &d = rules_.detail();
    for (const auto &[name, text] : d.texts)
        if (auto *b = qobject_cast<QLineEdit *>(control(name))) {
            b->setText(text);
            // A text wider than its box then shows its beginning, not its end.
            b->setCursorPosition(0);
        }
    for (const auto &[name, on] : d.ticks)
        if (auto *b = qobject_cast<QAbstractButton *>(control(name)))
            b->setChecked(on);
    for (const auto &[name, tip] : d.tooltips)
        if (QWidget *w = control(name))
            w->setToolTip(tip);
    optRaklapos->setText(d.pallet_caption);
    lblAzonositok->setText(d.ids);
    apply_states();
    // The open tab follows the row too; false leaves the focus alone, so the user can go on moving
    // through the list.
    show_page(false);
}

void nyilvantartas_sql::apply_states()
{
    for (const QString &name : nyilvantartas_sql_rules::button_names())
        if (QWidget *b = control(name))
            b->setEnabled(rules_.enabled(name));
    if (QWidget *b = control(QStringLiteral("cmdKivetelek")))
        b->setEnabled(rules_.kivetelek_enabled());
}

void nyilvantartas_sql::update_date_limits()
{
    // A crossed period cannot be entered: each box stops at the other's date.
    const bool was = quiet_;
    // The earlier value is put back rather than false, so a call made while quiet_ is already up
    // does not end its caller's silence.
    quiet_ = true;
    dtTol->setMaximumDate(rules_.until());
    dtIg->setMinimumDate(rules_.from());
    quiet_ = was;
}

void nyilvantartas_sql::show_period()
{
    // The limits are lifted first, so that neither box clamps the other's date.
    const bool was = quiet_;
    quiet_ = true;
    dtTol->clearMaximumDate();
    dtIg->clearMinimumDate();
    // With the old limits in place, a change from days 1-10 to 20-30 would leave dtTol at 10, its
    // old maximum.
    dtTol->setDate(rules_.from());
    dtIg->setDate(rules_.until());
    quiet_ = was;
    update_date_limits();
}

// ---------------------------------------------------------------- pages

void nyilvantartas_sql::page_turned(int index)
{
    // The cast rests on the tab order set in build(). The page is stored before
    // load_active_page(), which takes no argument and so relies on it, and loaded before
    // show_page() reads the result.
    rules_.active_page = static_cast<page>(index);
    rules_.load_active_page();
    show_page(true);
}

// Refreshes the open tab, on a tab change and at the end of show_row(). The first tab needs
// nothing, as show_row() fills it. The history and the map return early because they have no grid
// to focus.
void nyilvantartas_sql::show_page(bool give_focus)
{
    ui::list_grid *grid = nullptr;
    switch (rules_.active_page) {
    case page::nyilvantartas: return;
    case page::csomagok:
        grid = grdCsomagok;
        attach_page(grid, rules_.page_cursor(page::csomagok), {}, false);
        break;
    case page::csomagtortenet: {
        QString text = rules_.history();
        edtCsomagtortenet->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return;
    }
    case page::szamlatortenet:
        grid = grdSzamla;
        attach_page(grid, rules_.page_cursor(page::szamlatortenet), {}, false);
        break;
    case page::esemenyek:
        grid = grdEsemenyek;
        attach_page(grid, rules_.page_cursor(page::esemenyek), nyilvantartas_sql_rules::event_columns(), true);
        break;
    case page::ertesitesek:
        grid = grdErtesitesek;
        attach_page(grid, rules_.page_cursor(page::ertesitesek), {}, true);
        break;
    case page::terkep: show_map(); return;
    }
    // A page turned to takes the focus; a row change leaves it in the list.
    if (give_focus && grid)
        grid->view()->setFocus();
}

// Writes the rules' map data to the tab. The sender's text is overwritten as well, so a typed
// correction has to be handed over by the double click on the picture before anything refreshes
// the tab.
void nyilvantartas_sql::show_map()
{
    const auto &m = rules_.map();
    txtTerkepFelado->setText(m.sender);
    txtTerkepFelado->setToolTip(m.sender_tooltip);
    txtTerkepFelado->setCursorPosition(0);
    txtTerkepCimzett->setText(m.consignee);
    txtTerkepCimzett->setToolTip(m.consignee_tooltip);
    txtTerkepCimzett->setCursorPosition(0);
    txtFeladoKoordinatak->setText(m.sender_coordinates);
    txtCimzettKoordinatak->setText(m.consignee_coordinates);
    txtLegvonal->setText(m.straight_distance);
    txtKozut->setText(m.road_distance);
    txtIdo->setText(m.time);
    const QPixmap placeholder = style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(64, 64);
    // An empty name or a failed load gives the placeholder, so the map of an earlier shipment does
    // not stay on the screen. The empty name is tested first, and load() is not tried with it.
    for (const auto &[img, file] : {std::pair{imgFelado, m.sender_picture}, std::pair{imgCimzett, m.consignee_picture}})
        if (file.isEmpty() || !img->load(file))
            img->set_picture(placeholder);
}

// ---------------------------------------------------------------- keys

void nyilvantartas_sql::search_entered()
{
    statusz->showMessage(QStringLiteral("Keresés..."));
    // Painted at once: the search below holds up the event loop, and an ordinary update would
    // appear after it was over.
    statusz->repaint();
    // The text goes to the rules as typed, spaces included; the box itself is trimmed at the end.
    rules_.search(txtKereses->text());
    // Keys typed while the list was searched are dropped.
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
    // False leaves the focus in the search box, ready for another Enter or a new text.
    afterwards(false);
    statusz->showMessage(rules_.search_status());
    txtKereses->setText(txtKereses->text().trimmed());
    txtKereses->setCursorPosition(static_cast<int>(txtKereses->text().size()));
}

void nyilvantartas_sql::number_entered()
{
    if (txtFuvarlevelszam->text().isEmpty())
        return;
    txtFuvarlevelszam->setText(rules_.number_entered(txtFuvarlevelszam->text()));
    afterwards();
}

// Sees the events of the widgets it was installed on: the value boxes, the two boxes the user
// types in and the sender's picture. Returning true ends the handling here; what is not taken goes
// on to the dialog.
bool nyilvantartas_sql::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && watched == txtKereses) {
            search_entered();
            return true;
        }
        if (enter && watched == txtFuvarlevelszam) {
            number_entered();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == imgFelado) {
        // The text is taken from the box as it stands, corrections included; show_map() then
        // writes back what the rules hold.
        rules_.geocode_sender_again(txtTerkepFelado->text());
        show_map();
        return true;
    }
    // A click into a value box selects its whole text.
    if (event->type() == QEvent::MouseButtonRelease) {
        // A selection made by dragging is kept, and the boxes the user types in are left out, as
        // they are not read-only. The event is not consumed, so the box still handles the release
        // itself.
        if (auto *b = qobject_cast<QLineEdit *>(watched); b && b->isReadOnly() && !b->hasSelectedText())
            b->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace waybills
