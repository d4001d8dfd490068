/*
 * Shows the instant order form and turns what the user does in it into calls on a widget-free
 * rules object, which holds the order's header, its stops (the cursor tmpMeg) and the enabled
 * state of the buttons. Typed values go from the boxes into the rules; when the rules report a
 * change, the form redraws itself from them. A flag raised during that redraw keeps the redraw
 * from being taken for typing. The stop grid is a model over record numbers of tmpMeg, and the
 * cursor's current record has to follow the grid's current row before a stop action runs.
 */
#include "instant/megrendelesek_q47_form.h"

#include "customers/ugyfel_koltsegkod_v.h"
#include "customers/ugyfel_kontakt_v.h"
#include "customers/ugyfel_m.h"
#include "customers/ugyfel_v.h"
#include "instant/cim_v_q47.h"
#include "instant/form_helpers.h"
#include "instant/futarok_q47_v.h"
#include "instant/megrendelesek_q47.h"
#include "instant/terkep.h"
#include "instant/ugyfel_v_q47.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "ui/combo_boxes.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/toolbar.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace instant {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

// One grid column: its heading, the tmpMeg field behind it and the kind of cell, which decides
// whether the cell can be edited and how typed text is converted.
struct grid_column {
    const char *caption;
    const char *field;
    enum kind { read_only, number, text, decimal, chooser } cell;
};

// The position in this table is the column number of the grid. Model, focus and key handling index
// it directly, so a column moved or inserted here also needs the position constants below
// adjusted.
const grid_column grid_columns[] = {
    {"Poz", "poz", grid_column::read_only},
    {"Állomás típus", "Allomas", grid_column::number},
    {"Partner", "Partner", grid_column::number},
    {"Név", "Nev", grid_column::text},
    {"Irsz.", "Irsz", grid_column::number},
    {"Utca", "Utca", grid_column::text},
    {"Feladat / megjegyzés", "Feladat", grid_column::text},
    {"Költségkód", "KoltsegkodNeve", grid_column::chooser},
    {"Ár", "Ar", grid_column::decimal},
    {"Átvevő f.", "Atvevo", grid_column::number},
    {"Átadó f.", "Atado", grid_column::number},
    {"Távolság", "Tavolsag", grid_column::decimal},
};
constexpr int column_count = static_cast<int>(std::size(grid_columns));
// Positions in grid_columns, counted from 0: "Poz" is 0, so "Partner" is 2 and "Utca" is 5.
constexpr int allomas_column = 1, partner_column = 2, utca_column = 5, koltsegkod_column = 7;

// Amounts are shown whole and without grouping: 1234.6 becomes "1235". The fraction is lost in the
// text, so a box read back later gives the whole amount.
QString amount_text(const Decimal &d)
{
    return QString::number(d.rounded(0).to_int64());
}

// Accepts spaces inside the number, so "12 500" is read as 12500. Text that does not parse, an
// empty box included, gives a default Decimal instead of an error.
Decimal amount_of(const QString &text)
{
    QString t = text.trimmed();
    t.remove(u' ');
    return Decimal::parse(t).value_or(Decimal());
}

// The pattern has to fit the input mask 9999.99.99 99:99 of the boxes it fills. An invalid time
// gives an empty text.
QString datetime_text(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy.MM.dd HH:mm")) : QString();
}

// The grid, telling whether a cell is being edited.
class stops_view : public QTableView {
public:
    using QTableView::QTableView;
    // state() is protected in the Qt view class, which is why the grid needs a class of its own.
    bool editing() const { return state() == QAbstractItemView::EditingState; }
};

// The cast is unchecked: it holds because build() creates the grid as a stops_view. A grid of
// another class must not be passed here.
bool editing(const QTableView *v)
{
    return static_cast<const stops_view *>(v)->editing();
}

// The editor of "Utca" reports its keys to the form, for the changed mark.
class utca_delegate : public QStyledItemDelegate {
public:
    // The watcher is installed as an event filter on the editors created later, so it has to
    // outlive them; the form passes itself.
    utca_delegate(QObject *watcher, QObject *parent) : QStyledItemDelegate(parent), watcher_(watcher) {}
    // While a cell is being edited, the keys go to the editor and not to the grid, so a filter on
    // the grid alone would miss them. The base class may return no editor, hence the test.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *e = QStyledItemDelegate::createEditor(parent, option, index);
        if (e)
            e->installEventFilter(watcher_);
        return e;
    }

private:
    QObject *watcher_;
};

} // namespace

// The stop grid over tmpMeg in position order; empty values show as blanks.
class stops_model : public QAbstractTableModel {
public:
    // rows_ is a snapshot of tmpMeg's record numbers, with the grid row as index. It does not
    // follow the cursor by itself: after stops are added, removed or reordered, reload() has to
    // run.
    stops_model(megrendelesek_q47_rules &rules, QObject *parent) : QAbstractTableModel(parent), rules_(rules) { reload(); }

    // The reset makes the view drop its current cell and any open editor, so a caller that wants
    // to keep the cell must note it before and set it again after.
    void reload()
    {
        beginResetModel();
        rows_ = rules_.tmpMeg().visible_rows();
        endResetModel();
    }
    // Gives -1 for a row outside the snapshot, and also for the -1 that stands for no current row,
    // so callers can pass current_row() on unchecked.
    int recno(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1; }
    // The reverse of recno(): with the snapshot {4, 7, 9}, record 7 is row 1. A record that is not
    // among the visible rows gives -1.
    int row_of(int recno) const
    {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] == recno)
                return static_cast<int>(i);
        return -1;
    }

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : column_count; }
    // "Poz" and "Költségkód" never open an editor. The charge code is chosen with F5 or with its
    // button instead.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const auto cell = grid_columns[index.column()].cell;
        if (cell != grid_column::read_only && cell != grid_column::chooser)
            f |= Qt::ItemIsEditable;
        return f;
    }
    // Values are read by record number with no go_to(), as painting happens at any time and the
    // current record has to stay on the stop the user is working on.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int r = recno(index.row());
        if (r < 0)
            return {};
        core::Cursor &t = rules_.tmpMeg();
        const grid_column &col = grid_columns[index.column()];
        // The whole column turns red, not just one row, while the rules say that a charge code is
        // needed. It needs a repaint to appear, which show_state() brings by a reload or
        // dataChanged.
        if (role == Qt::BackgroundRole && index.column() == koltsegkod_column)
            return QColor(rules_.charge_code_needed ? QColor(255, 0, 0) : QColor(255, 255, 255));
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const Value v = t.value(r, t.column_index(QString::fromLatin1(col.field)));
        // A NULL is shown as blank text. For the editor of the stop type it is an invalid
        // QVariant, so that its delegate gets no value instead of an empty string.
        if (v.is_null())
            return role == Qt::EditRole && index.column() == allomas_column ? QVariant() : QVariant(QString());
        // The stop type goes out as an int in both the display and the edit role, because a
        // combo-box delegate serves this column and not a plain text editor.
        if (index.column() == allomas_column)
            return QVariant::fromValue(static_cast<int>(v.to_int()));
        if (col.cell == grid_column::decimal)
            return v.to_decimal().to_string();
        return v.to_text();
    }
    // Writes one edited cell into tmpMeg. The return value follows Qt's convention: true when the
    // value was taken, false when it was refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const int r = recno(index.row());
        if (r < 0)
            return false;
        core::Cursor &t = rules_.tmpMeg();
        // set() and partner_changed() name no record, so the cursor has to stand on the edited row
        // first. Without this step the value could land in another stop.
        t.go_to(r);
        const grid_column &col = grid_columns[index.column()];
        const QString field = QString::fromLatin1(col.field);
        const QString text = value.toString().trimmed();
        try {
            // The partner goes through the rules instead of straight into its field, as the other
            // cells do. An emptied cell is passed on as 0.
            if (index.column() == partner_column) {
                rules_.partner_changed(text.isEmpty() ? Value(0) : Value(text));
            } else if (col.cell == grid_column::number) {
                // A whole-number cell never refuses text: "12" is stored as 12, while "12a" and an
                // empty cell are stored as 0.
                bool ok = false;
                const int n = text.toInt(&ok);
                t.set(field, Value(ok ? n : 0));
            } else if (col.cell == grid_column::decimal) {
                t.set(field, Value(amount_of(text)));
            } else {
                // Takes the value as typed, not the trimmed copy, so blanks at either end stay.
                // Anything past the hundredth character is cut off.
                t.set(field, Value(value.toString().left(100)));
            }
        } catch (const core::value_error &e) {
            // A value refused with value_error is reported to the user, and no dataChanged is sent
            // for it.
            platform::current_messages().box(icon::warning, QString(), e.message());
            return false;
        }
        // The whole row is announced as changed, not just the edited cell, since one edit, such as
        // that of the partner, may alter other fields of the same stop.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), column_count - 1));
        return true;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < column_count)
            return QString::fromUtf8(grid_columns[section].caption);
        return {};
    }

private:
    megrendelesek_q47_rules &rules_;
    std::vector<int> rows_;
};

// The order of the steps matters. The hooks are set and the widgets built before open(), so that
// the rules can call back at any point; the grid is bound after it, when tmpMeg holds the stops of
// the order.
megrendelesek_q47_form::megrendelesek_q47_form(services::catables &ca, std::optional<int> pKod, bool pSzetbont, QWidget *parent)
    : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("megrendelesek_q47"));
    setWindowTitle(QStringLiteral("Megrendelések"));
    // No close box: "Bezárás" and Esc ask first.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);

    // The choosers open over the form instead of in its place: hiding a dialog
    // that runs its own modal loop would end that loop, and the form with it.
    rules_.choose_q47_customer = [this, &ca] { return ugyfel_v_q47(ca, this); };
    // The contact list is limited to one customer and sorted by name; the customer's id is bound
    // as a parameter, not put into the SQL text.
    rules_.choose_contact = [this, &ca](int customer) {
        return customers::ugyfel_kontakt_v(ca, this, db::filter("where customer_id = ? order by contact_name", {Value(customer)}),
                                           customer);
    };
    rules_.choose_instant_customer = [this, &ca] {
        return customers::ugyfel_v(ca, this, std::nullopt, {}, true, true, true);
    };
    rules_.choose_courier = [this, &ca] { return futarok_q47_v(ca, this); };
    rules_.choose_address = [this, &ca](const Value &orderer) { return Value(cim_v_q47(ca, this, orderer)); };
    rules_.choose_charge_code = [this, &ca](int customer) { return customers::ugyfel_koltsegkod_v(ca, this, customer); };
    // The one way for the rules to ask for a redraw. While showing_ is set, show_state() returns
    // at once, so calls made from within a redraw do not recurse.
    rules_.changed = [this] { show_state(); };

    build();
    connect_save_buttons(ca);
    // Holds back redraws while open() is still filling the header and the stops. The single
    // show_state() below then draws the finished state.
    showing_ = true;
    rules_.open(pKod, pSzetbont);
    showing_ = false;
    init_grid();
    show_state();
    // A loaded order starts on the partner of its first stop; a new one keeps the dialog's normal
    // first focus.
    if (pKod)
        focus_cell(0, QStringLiteral("Partner"));
}

// The hook captures this form. It is cleared first so that the rules cannot ask for a redraw while
// the form's members and widgets are being destroyed.
megrendelesek_q47_form::~megrendelesek_q47_form()
{
    rules_.changed = nullptr;
}

// Creates the widgets, then the layout, then the header connections. The order is fixed, since
// connect_header() uses the finished boxes. The form is the parent, so Qt deletes them with it.
void megrendelesek_q47_form::build()
{
    // A max of 0 means no limit of its own: the box keeps Qt's default length.
    auto line = [this](const char *name, int max = 0, bool read_only = false) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (max > 0)
            e->setMaxLength(max);
        e->setReadOnly(read_only);
        return e;
    };
    // For boxes saved into q47_pickup: the length limit comes from the named column instead of a
    // number written here.
    auto stored = [this](const char *name, const char *column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        ui::limit_to_column(e, "q47_pickup", column);
        return e;
    };
    auto check = [this](const QString &caption, const char *name) {
        auto *c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto combo = [this](const char *name, const QString &tip) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(tip);
        return c;
    };
    const QString f5 = QStringLiteral("F5-öt nyomva lehet keresni");

    txtMegrendelo = digits_box("txtMegrendelo", 10, this);
    txtMegrendelo->setToolTip(f5);
    txtMegrendeloNev = line("txtMegrendeloNev", 0, true);
    txtMegrendeloNev->setToolTip(QStringLiteral("Kiválasztott ügyfél neve és címe"));
    txtKontakt = line("txtKontakt", 0, true);
    txtKontakt->setToolTip(f5);
    txtTelefon = line("txtTelefon", 0, true);
    txtEmail = stored("txtEmail", "notification_email");
    chkVisszaigazolas = check(QStringLiteral("Visszaigazolás:"), "chkVisszaigazolas");
    txtSms = stored("txtSms", "notification_sms");
    txtKoltsegviselo = digits_box("txtKoltsegviselo", 10, this);
    txtKoltsegviselo->setToolTip(f5);
    txtKoltsegviseloNev = line("txtKoltsegviseloNev", 0, true);
    txtKoltsegviseloNev->setToolTip(QStringLiteral("Kiválasztott költségviselő neve és címe"));
    txtEmailKtg = stored("txtEmailKtg", "notification_email_expense_incuring");
    chkEmailKtg = check(QString(), "chkEmailKtg");
    txtFutarKod = line("txtFutarKod", 50);
    txtFutarKod->setToolTip(f5);
    txtFutarNev = line("txtFutarNev", 0, true);
    txtKertKiszallas = line("txtKertKiszallas");
    // With a mask, text() keeps the dots and the colon even if no digit has been typed. The box
    // therefore never tests as empty, and the code decides by parsing the text.
    txtKertKiszallas->setInputMask(QStringLiteral("9999.99.99 99:99"));
    txtKertKiszallas->setToolTip(QStringLiteral("éééé.hh.nn óó:pp formátumban kell megadni az időpontot"));
    txtFelvetel = line("txtFelvetel");
    txtFelvetel->setInputMask(QStringLiteral("9999.99.99 99:99"));
    txtFelvetel->setToolTip(QStringLiteral("éééé.hh.nn óó:pp formátum"));
    txtBefejezes = line("txtBefejezes");
    txtBefejezes->setInputMask(QStringLiteral("9999.99.99"));
    txtBefejezes->setToolTip(QStringLiteral("éééé.hh.nn formátumban kell megadni az időpontot"));
    txtAtvetelDatum = line("txtAtvetelDatum");
    txtAtvetelDatum->setInputMask(QStringLiteral("9999.99.99 99:99"));
    txtAtvetelDatum->setToolTip(QStringLiteral("éééé.hh.nn óó:pp formátumban kell megadni az időpontot"));
    cboJarmu = combo("cboJarmu", QStringLiteral("Szállítási mód"));
    cboTipus = combo("cboTipus", QStringLiteral("Megrendelés típusa"));
    cboFizetes = combo("cboFizetes", QStringLiteral("Fizetési mód"));
    chkSos = check(QStringLiteral("SOS fuvar"), "chkSos");
    chkFixAr = check(QStringLiteral("Fix ár"), "chkFixAr");
    chkHid = check(QStringLiteral("Hidat érint"), "chkHid");
    chkOkmany = check(QStringLiteral("Okmány visszaforgatás"), "chkOkmany");
    chkFixSorAr = check(QStringLiteral("Fix sor ár"), "chkFixSorAr");
    txtEgyebKoltseg = line("txtEgyebKoltseg", 15);
    txtEgyebDij = line("txtEgyebDij", 15);
    txtUtanvet = line("txtUtanvet", 15);
    txtEredetiFuvarszam = stored("txtEredetiFuvarszam", "original_tracking_number");
    txtAtvevo = stored("txtAtvevo", "receiver");
    txtBeosztas = stored("txtBeosztas", "receiver_title");
    txtMegjegyzes = new QPlainTextEdit(this);
    txtMegjegyzes->setObjectName(QStringLiteral("txtMegjegyzes"));
    // Tab leaves the note instead of writing a tab character, so the form can be walked through by
    // keyboard.
    txtMegjegyzes->setTabChangesFocus(true);
    txtFuvarszam = line("txtFuvarszam", 0, true);
    txtVegosszeg = line("txtVegosszeg", 0, true);
    txtKedvezmenyNelkuli = line("txtKedvezmenyNelkuli", 0, true);
    txtLetrehozta = line("txtLetrehozta", 0, true);
    txtModositotta = line("txtModositotta", 0, true);
    lblKedvezmeny = new QLabel(this);
    lblKedvezmeny->setObjectName(QStringLiteral("lblKedvezmeny"));

    // Has to be a stops_view, because editing() casts the grid to that class without a check.
    grdMegallok = new stops_view(this);
    grdMegallok->setObjectName(QStringLiteral("grdMegallok"));
    grdMegallok->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing on an editable cell starts the editor at once. Keys that grid_key() consumes never
    // get this far, as the event filter sees them before the view does.
    grdMegallok->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    grdMegallok->horizontalHeader()->setStretchLastSection(true);
    grdMegallok->setTabKeyNavigation(true);
    // The model reads tmpMeg as soon as it is made, which is before open() has run; init_grid()
    // reloads it afterwards.
    model_ = new stops_model(rules_, this);
    grdMegallok->setModel(model_);
    grdMegallok->setItemDelegateForColumn(
        allomas_column, ui::combo_column_delegate::of<ui::cbq47_stop_type>(rules_.ca().session(), nullptr, {}, grdMegallok));
    // The form is the watcher, so keys typed in the street editor arrive in eventFilter().
    grdMegallok->setItemDelegateForColumn(utca_column, new utca_delegate(this, grdMegallok));

    cmdRogzites = button(QStringLiteral("&Rögzítés"), "cmdRogzites", this);
    cmdRogzitesAlso = button(QStringLiteral("Rögzítés"), "cmdRogzitesAlso", this);
    cmdNyomtatas = button(QStringLiteral("&Nyomtatás"), "cmdNyomtatas", this);
    cmdElfelejt = button(QStringLiteral("&Elfelejt"), "cmdElfelejt", this);
    cmdStorno = button(QStringLiteral("St&ornó"), "cmdStorno", this);
    cmdReklamacio = button(QStringLiteral("Reklam&áció"), "cmdReklamacio", this);
    cmdMegrendelotLetrehoz = button(QStringLiteral("&Megrendelőt létrehoz"), "cmdMegrendelotLetrehoz", this);
    cmdKoltsegKod = button(QStringLiteral("&Költségkód"), "cmdKoltsegKod", this);
    cmdEzLegyenAMegrendelo = button(QStringLiteral("&Ez legyen a megrendelő"), "cmdEzLegyenAMegrendelo", this);
    cmdArazas = button(QStringLiteral("Ára&zás"), "cmdArazas", this);
    cmdTerkep = button(QStringLiteral("&Térkép"), "cmdTerkep", this);
    cmdTeljesTerkep = button(QStringLiteral("Teljes térké&p"), "cmdTeljesTerkep", this);
    cmdBemasolas = button(QStringLiteral("&Bemásolás"), "cmdBemasolas", this);
    cmdBeszuras = button(QStringLiteral("Be&szúrás"), "cmdBeszuras", this);
    cmdSorTorlese = button(QStringLiteral("Sor &törlése"), "cmdSorTorlese", this);
    cmdBezaras = button(QStringLiteral("Bezárás"), "cmdBezaras", this);

    auto *form = new QGridLayout;
    int row = 0;
    // Puts the label into column col and the widget beside it. row is captured by reference, so
    // each ++row below moves the following calls to the next line: add(..., 4) fills columns 4 and
    // 5.
    auto add = [&](const QString &label, QWidget *w, int col, int span = 1) {
        form->addWidget(buddy_label(label, w, this), row, col);
        form->addWidget(w, row, col + 1, 1, span);
    };
    add(QStringLiteral("Fuvarszám:"), txtFuvarszam, 0);
    add(QStringLiteral("Eredeti fuvarszám:"), txtEredetiFuvarszam, 2);
    add(QStringLiteral("Létrehozta:"), txtLetrehozta, 4);
    add(QStringLiteral("Módosította:"), txtModositotta, 6);
    ++row;
    add(QStringLiteral("Megrendelő:"), txtMegrendelo, 0);
    form->addWidget(txtMegrendeloNev, row, 2, 1, 4);
    add(QStringLiteral("Telefon:"), txtTelefon, 6);
    ++row;
    add(QStringLiteral("Kontakt személy:"), txtKontakt, 0, 3);
    add(QStringLiteral("E-mail:"), txtEmail, 4);
    form->addWidget(chkVisszaigazolas, row, 6);
    add(QStringLiteral("SMS:"), txtSms, 7);
    ++row;
    add(QStringLiteral("Költségviselő:"), txtKoltsegviselo, 0);
    form->addWidget(txtKoltsegviseloNev, row, 2, 1, 2);
    add(QStringLiteral("E-mail ért./ktg.viselő:"), txtEmailKtg, 4, 2);
    form->addWidget(chkEmailKtg, row, 7);
    ++row;
    add(QStringLiteral("Futár kód:"), txtFutarKod, 0);
    form->addWidget(txtFutarNev, row, 2, 1, 2);
    form->addWidget(cboJarmu, row, 4, 1, 2);
    form->addWidget(cboTipus, row, 6);
    form->addWidget(cboFizetes, row, 7);
    ++row;
    add(QStringLiteral("Kért kiszállás dátuma:"), txtKertKiszallas, 0);
    add(QStringLiteral("Felvétel dátuma:"), txtFelvetel, 2);
    add(QStringLiteral("Befejezés:"), txtBefejezes, 4);
    add(QStringLiteral("Átvétel dátuma:"), txtAtvetelDatum, 6);
    ++row;
    add(QStringLiteral("Átvevő:"), txtAtvevo, 0);
    add(QStringLiteral("Beosztás:"), txtBeosztas, 2);
    add(QStringLiteral("Egyéb költség:"), txtEgyebKoltseg, 4);
    add(QStringLiteral("Egyéb díj:"), txtEgyebDij, 6);
    ++row;
    add(QStringLiteral("Utánvét:"), txtUtanvet, 0);
    form->addWidget(chkSos, row, 2);
    form->addWidget(chkFixAr, row, 3);
    form->addWidget(chkHid, row, 4);
    form->addWidget(chkOkmany, row, 5);
    form->addWidget(chkFixSorAr, row, 6);
    ++row;
    add(QStringLiteral("Megjegyzés:"), txtMegjegyzes, 0, 7);
    // add() with an even column puts its widget into an odd one, so the spare width goes to
    // columns 1, 3, 5 and 7 and not to the labels.
    for (int c = 1; c < 8; c += 2)
        form->setColumnStretch(c, 1);

    auto *route_buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdArazas, cmdTerkep, cmdTeljesTerkep, cmdKoltsegKod, cmdBeszuras, cmdSorTorlese,
                           cmdEzLegyenAMegrendelo, cmdMegrendelotLetrehoz})
        route_buttons->addWidget(b);
    route_buttons->addStretch();

    auto *totals = new QHBoxLayout;
    totals->addWidget(buddy_label(QStringLiteral("Kedvezmény nélküli"), txtKedvezmenyNelkuli, this));
    totals->addWidget(new QLabel(QStringLiteral("Nettó"), this));
    totals->addWidget(txtKedvezmenyNelkuli);
    totals->addWidget(lblKedvezmeny);
    totals->addWidget(buddy_label(QStringLiteral("Végösszeg:"), txtVegosszeg, this));
    totals->addWidget(new QLabel(QStringLiteral("Bruttó"), this));
    totals->addWidget(txtVegosszeg);
    totals->addStretch();
    totals->addWidget(cmdRogzitesAlso);

    auto *main_buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdRogzites, cmdNyomtatas, cmdElfelejt, cmdStorno, cmdReklamacio, cmdBemasolas})
        main_buttons->addWidget(b);
    main_buttons->addStretch();
    main_buttons->addWidget(cmdBezaras);

    auto *v = new QVBoxLayout(this);
    v->addLayout(main_buttons);
    v->addLayout(form);
    v->addLayout(route_buttons);
    v->addWidget(grdMegallok, 1);
    v->addLayout(totals);

    // The route is what the form is for: the note keeps three lines and the
    // stop grid takes the rest of the height, never fewer than eight stops.
    const int note_lines = 3;
    // Text lines plus the document margin and the frame, both counted twice for top and bottom.
    // With a line spacing of 16, a margin of 4 and a frame of 1 this gives 3 * 16 + 2 * 4 + 2 * 1
    // = 58 pixels.
    txtMegjegyzes->setMaximumHeight(note_lines * txtMegjegyzes->fontMetrics().lineSpacing() +
                                    2 * static_cast<int>(txtMegjegyzes->document()->documentMargin()) +
                                    2 * txtMegjegyzes->frameWidth());
    txtMegjegyzes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    grdMegallok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect_header();
}

// Connects the header boxes to the rules. textChanged also fires when the form itself sets a text,
// hence the showing_ tests; without them a redraw would start the look-ups again.
void megrendelesek_q47_form::connect_header()
{
    connect(txtMegrendelo, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!showing_)
            rules_.orderer_changed(t);
    });
    connect(txtMegrendelo, &QLineEdit::returnPressed, this, [this] { rules_.orderer_enter(); });
    connect(txtKoltsegviselo, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!showing_)
            rules_.cost_bearer_changed(t);
    });
    connect(txtFutarKod, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!showing_)
            rules_.courier_changed(t);
    });
    // textEdited fires on user input and not on setText(), so no showing_ test is needed. The
    // rules may change the confirmation mark along with the address, and just that box is
    // refreshed.
    connect(txtEmail, &QLineEdit::textEdited, this, [this](const QString &t) {
        rules_.email_edited(t);
        chkVisszaigazolas->setChecked(rules_.header.email_confirm);
    });
    connect(txtEmailKtg, &QLineEdit::textEdited, this, [this](const QString &t) {
        rules_.email_cost_bearer_edited(t);
        chkEmailKtg->setChecked(rules_.header.email_cost_bearer_check);
    });
    // Ties a combo box to an index field of the header through a pointer to member, so one lambda
    // serves three boxes. The stored value is the position in the list, not the id, and -1 when
    // nothing is selected.
    auto index_into = [this](QComboBox *box, int megrendeles_header::*field) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field](int i) {
            if (!showing_)
                rules_.header.*field = i;
        });
    };
    index_into(cboJarmu, &megrendeles_header::vehicle_index);
    index_into(cboTipus, &megrendeles_header::pickup_type_index);
    index_into(cboFizetes, &megrendeles_header::payment_index);
    // What the user types stays in the rules' header, so that a look-up that
    // shows the header again keeps it.
    const auto keep = [this] {
        if (!showing_)
            read_header_boxes();
    };
    // The orderer, cost bearer, courier and e-mail boxes are not in this list: they have handlers
    // of their own above, since a change in them calls a rule and does not just store text.
    for (QLineEdit *e : {txtSms, txtEgyebKoltseg, txtEgyebDij, txtUtanvet, txtEredetiFuvarszam, txtAtvevo, txtBeosztas,
                         txtKertKiszallas, txtFelvetel, txtBefejezes, txtAtvetelDatum})
        connect(e, &QLineEdit::textChanged, this, keep);
    connect(txtMegjegyzes, &QPlainTextEdit::textChanged, this, keep);
    for (QCheckBox *c : {chkSos, chkFixAr, chkHid, chkOkmany})
        connect(c, &QCheckBox::toggled, this, keep);
    // This mark belongs to the current stop and not to the order, so it is written into tmpMeg.
    // Without a current record there is nothing to write to, and the click has no effect on the
    // data.
    connect(chkFixSorAr, &QCheckBox::toggled, this, [this](bool on) {
        core::Cursor &t = rules_.tmpMeg();
        if (!showing_ && t.recno() >= 0 && !t.eof())
            t.set(QStringLiteral("fixsorar"), Value(on));
    });
    // The pricing works on the rules' header, so the boxes are copied there first.
    connect(cmdArazas, &QPushButton::clicked, this, [this] {
        read_header_boxes();
        rules_.arazas();
    });
    connect(cmdBezaras, &QPushButton::clicked, this, &megrendelesek_q47_form::reject);
    // These are the boxes whose F5 or focus events eventFilter() handles. A box given such a
    // branch there must be added here too, or its events never arrive.
    for (QWidget *w : {static_cast<QWidget *>(txtMegrendelo), static_cast<QWidget *>(txtKontakt),
                       static_cast<QWidget *>(txtKoltsegviselo), static_cast<QWidget *>(txtFutarKod),
                       static_cast<QWidget *>(txtKertKiszallas), static_cast<QWidget *>(txtBefejezes),
                       static_cast<QWidget *>(cboTipus)})
        w->installEventFilter(this);
}

// Binds the grid to the current stops; it can be called again whenever tmpMeg has been refilled.
// Unbinding first keeps the currentChanged connection from being doubled, and keeps the reset from
// moving the cursor.
void megrendelesek_q47_form::init_grid()
{
    unbind_events();
    model_->reload();
    grdMegallok->installEventFilter(this);
    // From here on, moving in the grid moves tmpMeg's current record as well.
    connect(grdMegallok->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { select_current_stop(); });
    grid_bound_ = true;
}

// Undoes init_grid(). grid_bound_ makes a second call harmless, which matters because init_grid()
// and done() both call it.
void megrendelesek_q47_form::unbind_events()
{
    if (!grid_bound_)
        return;
    grdMegallok->removeEventFilter(this);
    if (grdMegallok->selectionModel())
        disconnect(grdMegallok->selectionModel(), nullptr, this, nullptr);
    grid_bound_ = false;
}

// Copies the rules' state into the widgets. showing_ does two jobs: it stops a nested redraw, and
// it tells the change handlers that the new values do not come from the user.
void megrendelesek_q47_form::show_state()
{
    if (showing_)
        return;
    showing_ = true;
    const megrendeles_header &h = rules_.header;
    // Setting a text moves the caret to the end, so a box that already shows the right text is
    // left alone. Otherwise typing in the middle of a number would throw the caret to its end
    // after the first digit.
    auto set_text = [](QLineEdit *e, const QString &t) {
        if (e->text() != t)
            e->setText(t);
    };
    set_text(txtMegrendelo, h.orderer_number);
    set_text(txtMegrendeloNev, h.orderer_line);
    set_text(txtKontakt, h.contact);
    set_text(txtTelefon, h.phone);
    set_text(txtEmail, h.email);
    chkVisszaigazolas->setChecked(h.email_confirm);
    set_text(txtSms, h.sms);
    set_text(txtKoltsegviselo, h.cost_bearer);
    set_text(txtKoltsegviseloNev, h.cost_bearer_line);
    set_text(txtEmailKtg, h.email_cost_bearer);
    chkEmailKtg->setChecked(h.email_cost_bearer_check);
    set_text(txtFutarKod, h.courier_code);
    set_text(txtFutarNev, h.courier_name);
    set_text(txtKertKiszallas, datetime_text(h.requested));
    set_text(txtFelvetel, datetime_text(h.felvetel));
    set_text(txtBefejezes, h.befejezes.isValid() ? h.befejezes.toString(QStringLiteral("yyyy.MM.dd")) : QString());
    set_text(txtAtvetelDatum, datetime_text(h.receiver_date));
    set_text(txtAtvevo, h.receiver);
    set_text(txtBeosztas, h.receiver_title);
    chkSos->setChecked(h.sos);
    chkFixAr->setChecked(h.fixed_price);
    chkHid->setChecked(h.bridge);
    chkOkmany->setChecked(h.document_return);
    set_text(txtEgyebKoltseg, amount_text(h.other_expense));
    set_text(txtEgyebDij, amount_text(h.other_fee));
    set_text(txtUtanvet, amount_text(h.pay_at_delivery));
    set_text(txtEredetiFuvarszam, h.original_tracking_number);
    if (txtMegjegyzes->toPlainText() != h.note)
        txtMegjegyzes->setPlainText(h.note);
    set_text(txtFuvarszam, h.fuvarszam);
    set_text(txtVegosszeg, amount_text(h.total));
    set_text(txtKedvezmenyNelkuli, amount_text(h.net));
    lblKedvezmeny->setText(h.discount_label);
    set_text(txtLetrehozta, h.inserted_by);
    set_text(txtModositotta, h.modified_by);
    // The entries are loaded again when their number differs; a list of the same length counts as
    // unchanged. clear() changes the current index, and without showing_ that would overwrite the
    // index in the header.
    auto fill = [](QComboBox *box, const std::vector<list_entry> &entries, int index) {
        if (box->count() != static_cast<int>(entries.size())) {
            box->clear();
            for (const list_entry &e : entries)
                box->addItem(e.text, e.id);
        }
        box->setCurrentIndex(index);
    };
    fill(cboJarmu, rules_.vehicle_types, h.vehicle_index);
    fill(cboTipus, rules_.pickup_types, h.pickup_type_index);
    fill(cboFizetes, rules_.payment_types, h.payment_index);

    const megrendeles_buttons &b = rules_.buttons;
    cmdRogzites->setEnabled(b.rogzites);
    cmdRogzitesAlso->setEnabled(b.rogzites);
    cmdStorno->setEnabled(b.storno);
    cmdArazas->setEnabled(b.arazas);
    cmdTerkep->setEnabled(b.terkep);
    cmdTeljesTerkep->setEnabled(b.teljes_terkep);
    cmdKoltsegKod->setEnabled(b.koltsegkod);
    cmdBeszuras->setEnabled(b.beszuras);
    cmdEzLegyenAMegrendelo->setEnabled(b.ez_legyen);
    cmdReklamacio->setEnabled(false);
    cmdNyomtatas->setEnabled(false);

    // the grid, keeping its current cell
    const QModelIndex current = grdMegallok->currentIndex();
    const int recno = rules_.tmpMeg().recno();
    // A reset would close the open editor and lose what is being typed. During editing the cells
    // are therefore just repainted, with the row list as it was.
    if (!editing(grdMegallok)) {
        model_->reload();
        const int row = model_->row_of(recno);
        // Setting the cell triggers select_current_stop(), which finds the cursor already on this
        // record. If no cell was current, the partner column is taken.
        if (row >= 0)
            grdMegallok->setCurrentIndex(model_->index(row, current.isValid() ? current.column() : partner_column));
    } else {
        Q_EMIT model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1, column_count - 1));
    }
    core::Cursor &t = rules_.tmpMeg();
    // Done after the grid has been restored, so the mark is that of the current stop. With no
    // current record it is shown cleared.
    chkFixSorAr->setChecked(t.recno() >= 0 && !t.eof() && t.get(QStringLiteral("fixsorar")).to_bool());
    showing_ = false;
}

// Copies the plain boxes into the header. The orderer, contact, cost bearer, courier and e-mail
// fields are left out, as they reach the header through the rules' own calls.
void megrendelesek_q47_form::read_header_boxes()
{
    megrendeles_header &h = rules_.header;
    h.sms = txtSms->text();
    h.sos = chkSos->isChecked();
    h.fixed_price = chkFixAr->isChecked();
    h.bridge = chkHid->isChecked();
    h.document_return = chkOkmany->isChecked();
    h.other_expense = amount_of(txtEgyebKoltseg->text());
    h.other_fee = amount_of(txtEgyebDij->text());
    h.pay_at_delivery = amount_of(txtUtanvet->text());
    h.original_tracking_number = txtEredetiFuvarszam->text();
    h.receiver = txtAtvevo->text();
    h.receiver_title = txtBeosztas->text();
    h.note = txtMegjegyzes->toPlainText();
    // This runs at each keystroke, so the date is often half typed. Text that does not parse
    // leaves the last good value in the header, and so it is with the next two dates.
    if (const auto t = megrendelesek_q47_rules::parse_date_time(txtKertKiszallas->text()))
        h.requested = *t;
    if (const auto t = megrendelesek_q47_rules::parse_date_time(txtFelvetel->text()))
        h.felvetel = *t;
    if (const auto d = megrendelesek_q47_rules::parse_date(txtBefejezes->text()))
        h.befejezes = *d;
    // Unlike the three dates above, this one may be emptied: text that does not parse clears the
    // stored time.
    const auto r = megrendelesek_q47_rules::parse_date_time(txtAtvetelDatum->text());
    h.receiver_date = r ? *r : QDateTime();
}

// Gives -1 when the grid has no current cell; the callers test for it or hand it to recno(), which
// accepts it.
int megrendelesek_q47_form::current_row() const
{
    return grdMegallok->currentIndex().isValid() ? grdMegallok->currentIndex().row() : -1;
}

// Returns the tmpMeg field name, not the heading. It is empty without a current cell and so
// matches none of the names that callers compare it with.
QString megrendelesek_q47_form::current_field() const
{
    const QModelIndex i = grdMegallok->currentIndex();
    return i.isValid() ? QString::fromLatin1(grid_columns[i.column()].field) : QString();
}

// Brings tmpMeg to the stop that is current in the grid. It runs before stop actions, because the
// rules work on the cursor's record and know nothing of the grid.
void megrendelesek_q47_form::select_current_stop()
{
    const int recno = model_->recno(current_row());
    if (recno < 0)
        return;
    core::Cursor &t = rules_.tmpMeg();
    if (t.recno() != recno)
        t.go_to(recno);
    // The old value is restored, not simply set to false, as this can run inside show_state().
    // There showing_ is true already, and clearing it would make the rest of the redraw look like
    // user input.
    const bool was = showing_;
    showing_ = true;
    chkFixSorAr->setChecked(t.get(QStringLiteral("fixsorar")).to_bool());
    showing_ = was;
}

// Finds the column by its field name: "Partner" gives column 2. An unknown field or a row outside
// the grid changes nothing. Once the grid is bound, setting the cell moves the cursor too.
void megrendelesek_q47_form::focus_cell(int row, const QString &field)
{
    for (int c = 0; c < column_count; ++c)
        if (field == QString::fromLatin1(grid_columns[c].field) && row >= 0 && row < model_->rowCount()) {
            grdMegallok->setCurrentIndex(model_->index(row, c));
            grdMegallok->setFocus();
            return;
        }
}

// Handles a key pressed on the grid itself. True means that the key is used up and the view never
// sees it; false lets the view move, or start editing, as usual.
bool megrendelesek_q47_form::grid_key(QKeyEvent *e)
{
    const QString field = current_field();
    const int row = current_row();
    const bool address_cells = field == u"Partner" || field == u"Nev" || field == u"Irsz" || field == u"Utca";
    select_current_stop();
    // With three stops the last row is 2, so Down there adds a fourth. An empty grid has row -1
    // and adds nothing, and during editing the key keeps its usual meaning.
    if (e->key() == Qt::Key_Down && row >= 0 && row == model_->rowCount() - 1 &&
        !editing(grdMegallok)) {
        // moving below the last row appends a stop
        rules_.append_stop();
        // rowCount() is asked again here, because the earlier row number belongs to the list
        // before the new stop.
        focus_cell(model_->rowCount() - 1, QStringLiteral("Partner"));
        return true;
    }
    if (address_cells && e->key() == Qt::Key_F5) {
        rules_.stop_address_book();
        return true;
    }
    if (address_cells && e->key() == Qt::Key_F6) {
        rules_.stop_customer();
        return true;
    }
    // Deleting goes through delete_record(), which also rebinds the grid. In the charge-code
    // column Ctrl+Delete does this instead, as F3 is swallowed there.
    if (address_cells && e->key() == Qt::Key_F3) {
        delete_record();
        return true;
    }
    if (field == u"KoltsegkodNeve") {
        if (e->key() == Qt::Key_F5) {
            rules_.charge_code_f5();
            return true;
        }
        if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
            delete_record();
            return true;
        }
        // Keys that move between cells go on to the view. The rest is swallowed here, F3 and plain
        // Delete included.
        switch (e->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Tab:
        case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
            return false;
        default:
            return true;  // the cell takes no typed character
        }
    }
    // The key is reported but not used up: false is returned, so the view still opens the editor
    // with the typed character.
    if (field == u"Utca")
        utca_typed(e);
    return false;
}

// Tells the rules that the street is being changed by hand. It is reached from the grid, when a
// key starts the editing, and from the open editor.
void megrendelesek_q47_form::utca_typed(QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    // Backspace is tested first because its event carries a text too, a control character. It is
    // reported as 127, other keys by the code of their first character; 0 means nothing to report,
    // as with the arrow keys.
    int code = 0;
    if (e->key() == Qt::Key_Backspace)
        code = 127;
    else if (!e->text().isEmpty())
        code = megrendelesek_q47_rules::key_code(e->text().at(0));
    if (code == 0)
        return;
    // The key has to count for the stop under the cell, so the cursor is placed first.
    select_current_stop();
    rules_.utca_key(code);
}

// Receives the events of the watched boxes, the grid, the street editor and the map picture. True
// stops an event here; the focus branches return false, since the boxes must still do their own
// focus handling.
bool megrendelesek_q47_form::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    // A click on the map picture puts it away, and the rules are told so that their flag agrees
    // with what is on screen.
    if (watched == imgTerkep && type == QEvent::MouseButtonPress) {
        imgTerkep->hide();
        rules_.route_image_shown = false;
        return true;
    }
    if (type == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (watched == grdMegallok)
            return grid_key(k);
        if (watched == txtMegrendelo && k->key() == Qt::Key_F5) {
            rules_.orderer_f5();
            return true;
        }
        // contact_f5() returns true when the focus should go to the orderer box. The key is used
        // up in either case.
        if (watched == txtKontakt && k->key() == Qt::Key_F5) {
            if (rules_.contact_f5())
                txtMegrendelo->setFocus();
            return true;
        }
        if (watched == txtKoltsegviselo && k->key() == Qt::Key_F5) {
            rules_.cost_bearer_f5();
            return true;
        }
        if (watched == txtFutarKod && k->key() == Qt::Key_F5) {
            rules_.courier_f5();
            return true;
        }
        // The street editor is a child of the grid's viewport, which tells it from the header
        // boxes. The key is passed on so that the editor still takes the character.
        if (current_field() == u"Utca" && watched->parent() == grdMegallok->viewport())
            utca_typed(k);
        return false;
    }
    if (type == QEvent::FocusIn && (watched == txtKertKiszallas || watched == txtBefejezes)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // Positions in the mask 9999.99.99 99:99, counted from 0: the day starts at 8, the blank
        // is 10 and the hour starts at 11.
        const int caret = watched == txtKertKiszallas ? 11 : 8;  // on the hour, on the day
        // Deferred to the next turn of the event loop, because the box places its own caret after
        // this filter returns and would undo an immediate call.
        QTimer::singleShot(0, box, [box, caret] { box->setCursorPosition(caret); });
        return false;
    }
    // closing_ is tested because the boxes may lose the focus while the form closes, and an
    // invalid date must not pull it back then.
    if (type == QEvent::FocusOut && !closing_ && (watched == txtKertKiszallas || watched == txtBefejezes)) {
        auto *box = static_cast<QLineEdit *>(watched);
        const bool valid = watched == txtKertKiszallas ? megrendelesek_q47_rules::parse_date_time(box->text()).has_value()
                                                       : megrendelesek_q47_rules::parse_date(box->text()).has_value();
        if (!valid) {
            // the box is not left with an empty or invalid value
            QTimer::singleShot(0, box, [box] { box->setFocus(); });
        } else {
            read_header_boxes();
        }
        return false;
    }
    // When the order has a single stop, leaving the type box leads straight into the grid. The
    // call is deferred so that the normal focus change does not override it.
    if (type == QEvent::FocusOut && watched == cboTipus && rules_.tmpMeg().count() == 1)
        QTimer::singleShot(0, this, [this] { focus_cell(0, QStringLiteral("Partner")); });
    return false;
}

// Besides the save buttons it sets the remaining hooks, the map picture and the other action
// buttons. It needs the buttons from build() and has to run before open(). Actions on a stop call
// select_current_stop() first.
void megrendelesek_q47_form::connect_save_buttons(services::catables &ca)
{
    // Over the form, as the choosers: hiding it would end its modal loop.
    rules_.input_value = [this](const QString &caption, const QString &button, const QString &label, const QString &start) {
        return ui::InputForm::ask(Value(caption), Value(button), Value(label), Value(start), this).to_text();
    };
    rules_.create_customer = [this, &ca] {
        ca.close_customer();
        return customers::ugyfel_m(ca, this, std::nullopt, true);
    };
    rules_.terkep_hook = [this](const QString &address) { return terkep(this, address); };

    // The picture is in no layout: it floats over the form and stays hidden until "Teljes térkép"
    // has an image to show. The event filter lets a click close it.
    imgTerkep = new QLabel(this);
    imgTerkep->setObjectName(QStringLiteral("imgTerkep"));
    imgTerkep->setScaledContents(false);
    imgTerkep->hide();
    imgTerkep->installEventFilter(this);

    // Shared by both save buttons. The boxes are read first so that the rules store what is on
    // screen; afterwards the focus goes where the rules ask, for example to a field that still
    // needs a value.
    auto save = [this] {
        read_header_boxes();
        rules_.rogzites();
        apply_focus();
    };
    connect(cmdRogzites, &QPushButton::clicked, this, save);
    connect(cmdRogzitesAlso, &QPushButton::clicked, this, save);
    connect(cmdStorno, &QPushButton::clicked, this, [this] {
        // Closes through done() and not reject(), so the user is not asked again about closing. On
        // false the form stays open.
        if (rules_.storno())
            done(QDialog::Rejected);
    });
    connect(cmdElfelejt, &QPushButton::clicked, this, [this] {
        if (rules_.elfelejt())
            done(QDialog::Rejected);
    });
    connect(cmdBemasolas, &QPushButton::clicked, this, [this] {
        read_header_boxes();
        rules_.bemasolas();
        // The order of these three steps matters: the rows are reloaded before the redraw, and
        // apply_focus() looks up the current stop among the reloaded rows.
        init_grid();
        show_state();
        apply_focus();
    });
    connect(cmdBeszuras, &QPushButton::clicked, this, [this] {
        select_current_stop();
        // On false the focus request is left untouched and the focus stays where it is.
        if (rules_.beszuras())
            apply_focus();
    });
    connect(cmdSorTorlese, &QPushButton::clicked, this, [this] {
        select_current_stop();
        delete_record();
    });
    connect(cmdKoltsegKod, &QPushButton::clicked, this, [this] {
        select_current_stop();
        rules_.koltsegkod_all();
        apply_focus();
    });
    connect(cmdEzLegyenAMegrendelo, &QPushButton::clicked, this, [this] {
        select_current_stop();
        rules_.ez_legyen_a_megrendelo();
        apply_focus();
    });
    connect(cmdMegrendelotLetrehoz, &QPushButton::clicked, this, [this] {
        rules_.megrendelot_letrehoz();
        apply_focus();
    });
    connect(cmdTerkep, &QPushButton::clicked, this, [this] {
        select_current_stop();
        rules_.terkep();
    });
    connect(cmdTeljesTerkep, &QPushButton::clicked, this, [this] {
        // The result is the path of an image file. An empty one means there is no map, and an
        // older picture still on screen is then hidden.
        const QString file = rules_.teljes_terkep();
        if (file.isEmpty()) {
            imgTerkep->hide();
            return;
        }
        imgTerkep->setPixmap(QPixmap(file));
        imgTerkep->adjustSize();
        // Centres the picture on the form: at a form width of 1000 and a picture width of 600, x
        // is 200. A picture 1200 wide starts at -100, so both sides are cut off equally.
        imgTerkep->move((width() - imgTerkep->width()) / 2, (height() - imgTerkep->height()) / 2);
        imgTerkep->show();
        // Brings it in front of the other child widgets, which would otherwise cover it in part.
        imgTerkep->raise();
    });
}

// Used by the button, F3 and Ctrl+Delete; each has moved the cursor to the stop before. The grid
// is rebound when the rules report success, since the row list no longer fits; on false nothing is
// redrawn.
void megrendelesek_q47_form::delete_record()
{
    if (rules_.delete_record()) {
        init_grid();
        show_state();
        apply_focus();
    }
}

// Carries out the focus the rules asked for. They have no widgets, so they leave a request behind,
// and the form calls this after the action.
void megrendelesek_q47_form::apply_focus()
{
    using to = megrendelesek_q47_rules::focus_to;
    // Gives -1 if the current stop is not among the visible rows. The column cases below then use
    // row 0, and in an empty grid focus_cell() does nothing.
    const int row = model_->row_of(rules_.tmpMeg().recno());
    switch (rules_.focus_request) {
    case to::none: break;
    case to::charge_code_column: focus_cell(std::max(row, 0), QStringLiteral("KoltsegkodNeve")); break;
    case to::contact: txtKontakt->setFocus(); break;
    case to::orderer: txtMegrendelo->setFocus(); break;
    case to::arazas: cmdArazas->setFocus(); break;
    case to::requested: txtKertKiszallas->setFocus(); break;
    case to::partner_cell: focus_cell(std::max(row, 0), QStringLiteral("Partner")); break;
    case to::feladat_column: focus_cell(std::max(row, 0), QStringLiteral("Feladat")); break;
    case to::grid: grdMegallok->setFocus(); break;
    }
    // A request is good for one use; left standing, it would move the focus again after the next,
    // unrelated action.
    rules_.focus_request = to::none;
}

// Esc and "Bezárás" both arrive here. Without a yes nothing happens and the form stays open.
void megrendelesek_q47_form::reject()
{
    if (platform::current_messages().box(icon::question, QString(), QStringLiteral("Biztos be akarod zárni az ablakot?"),
                                         platform::messages::buttons::yes_no) == platform::messages::answer::yes)
        done(QDialog::Rejected);
}

void megrendelesek_q47_form::showEvent(QShowEvent *event)
{
    // Row heights are known once the grid is polished in its style and font.
    const int shown_stops = 8;
    // Heading, eight rows, scroll bar and both frame edges. With heights of 24, 30 and 16 and a
    // frame of 1 this is 24 + 8 * 30 + 16 + 2 = 282 pixels.
    grdMegallok->setMinimumHeight(grdMegallok->horizontalHeader()->sizeHint().height() +
                                  shown_stops * grdMegallok->verticalHeader()->defaultSectionSize() +
                                  grdMegallok->horizontalScrollBar()->sizeHint().height() + 2 * grdMegallok->frameWidth());
    QDialog::showEvent(event);
}

// The closing paths of this form, confirmed or direct, meet here. closing_ is set first, so that a
// date box losing the focus does not ask for it back, and so that a second call skips the
// clean-up.
void megrendelesek_q47_form::done(int r)
{
    if (!closing_) {
        closing_ = true;
        // The grid is detached before the rules close their cursors, so that a late change of the
        // current cell does not reach for a closed tmpMeg.
        unbind_events();
        rules_.close();
    }
    QDialog::done(r);
}

int megrendelesek_q47(services::catables &ca, QWidget *parent, std::optional<int> pKod, bool pSzetbont, int *stored)
{
    // Set before the access check, so that the caller gets a defined 0 even when no form is
    // opened.
    if (stored)
        *stored = 0;
    if (!megrendelesek_q47_rules::may_open())
        return 0;
    // Declared before the form and therefore destroyed after it: it stays in force for the whole
    // modal run and until the form is gone.
    const ui::toolbar_off toolbar;
    megrendelesek_q47_form form(ca, pKod, pSzetbont, parent);
    // The dialog code from exec() is not used; the results are read from the rules, which live as
    // long as the form does and so can still be asked after closing.
    form.exec();
    if (stored)
        *stored = form.rules().stored_key;
    return form.rules().vissza;
}

} // namespace instant
