/*
 * Builds the modal invoicing dialog and ties its controls to a rules object that holds the data
 * and does the work. Controls write their values into the rules as they change, buttons call a
 * rules step, and show_state or show_buyer then copies the outcome back to the screen. The two
 * grids follow cursors that the rules own and announce through callbacks, so the callbacks are set
 * before the rules open and cleared before they close. Dialogs and file opening go through
 * replaceable functions. Closing runs once, in done or else in the destructor.
 */
#include "invoicing/szamlazas.h"

#include "customers/ugyfel_v.h"
#include "invoicing/munkalista.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "ui/base_form.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/kimenet_valasztas.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QTextDocument>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>

#include <cmath>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace invoicing {

using core::Decimal;

namespace {

// The save dialog of the exports: "Exportálás", "Fájl neve:", "Mentés"; empty when none was chosen.
QString export_file(QWidget *parent, const QString &filter, const QString &suffix)
{
    QFileDialog d(parent, QStringLiteral("Exportálás"));
    // The captions set below need Qt's own dialog; a native one may not show them.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilter(filter);
    // Added when the typed name has no suffix: "lista" becomes "lista.xlsx" for the workbook
    // export.
    d.setDefaultSuffix(suffix);
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Mentés"));
    // A cancelled dialog gives an empty string, which the callers take as no file.
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default, so Enter in a text box would press one of them. In
    // the waybill box Enter has to add the number and nothing else.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *shown_text(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Filled by show_buyer; read-only and not disabled, so its text can still be selected and
    // copied.
    e->setReadOnly(true);
    return e;
}

QLineEdit *typed_text(const char *name, int length, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    return e;
}

// A text that the invoice stores in that column.
QLineEdit *stored_text(const char *name, const char *table, const char *column, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The limit is looked up by table and column, so no length is repeated in this form.
    ui::limit_to_column(e, table, column);
    return e;
}

// Up to `digits` integer digits and two decimals, with a sign (items may be negative).
QLineEdit *amount_text(const char *name, int digits, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // With seven digits "-1234567,89" fits and "12345678" does not; point and comma are both
    // taken. An empty box, a lone "-" and a lone "," match as well, so the text that reaches the
    // rules need not be a number. The box owns the validator.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?\\d{0,%1}([.,]\\d{0,2})?").arg(digits)), e));
    return e;
}

QDateEdit *date_picker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    return d;
}

QDoubleSpinBox *percentage(const char *name, double step, QWidget *parent)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The decimal comma shows whatever locale the workstation runs in.
    s->setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
    s->setRange(0, 100);
    s->setDecimals(2);
    s->setSingleStep(step);
    // The special text stands for the range's minimum, here 0. It is a space because an empty text
    // would switch the feature off in Qt.
    s->setSpecialValueText(QStringLiteral(" "));  // 0 shows as the empty box
    return s;
}

// The button ids 1 to 4 are the rate numbers themselves: idClicked hands them to rate_chosen, and
// caption_rates uses them to find the buttons. The buttons stay without captions until
// caption_rates runs.
QButtonGroup *rate_selector(QWidget *parent, QLayout *into)
{
    auto *g = new QButtonGroup(parent);
    for (int rate = 1; rate <= 4; ++rate) {
        auto *b = new QRadioButton(parent);
        g->addButton(b, rate);
        into->addWidget(b);
    }
    return g;
}

// A plain text box breaks lines at \n, while these texts may separate them with \r. "a\rb" shows
// as two lines; a \r\n pair would show an empty line between them.
QString shown_lines(const QString &text)
{
    QString t = text;
    return t.replace(u'\r', u'\n');
}

} // namespace

bool szamlazas::developer_mode()
{
    // Exactly "1" counts; an unset variable or another text leaves the mode off.
    return qEnvironmentVariable("PAKRO_DEVELOPER") == QLatin1String("1");
}

// The order matters: build creates the grids, the callbacks are set next, and then the rules open,
// so that a list announced during opening finds its grid. The controls take their starting values
// from the rules before the signals are connected.
szamlazas::szamlazas(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca), ca_(ca)
{
    setObjectName(QStringLiteral("szamlazas"));
    setWindowTitle(QStringLiteral("Számlázás"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // Returns the chosen customer's key, or -1 when none was chosen, which ugyfel_valasztas
    // checks.
    choose_customer = [this] { return customers::ugyfel_v(ca_, this, std::nullopt, QString(), true, false, true, true); };
    // The answer is the number that tetelek_adatai switches on: 1 shows the list, 2 is the print
    // choice, 3 exports it.
    choose_output = [this] {
        return static_cast<int>(ui::kimenet_valasztas::choose(core::Value(QStringLiteral("Tételek adatai")), {}, core::Value(2), this)
                                    .to_int(2));
    };
    choose_export_file = [this] { return export_file(this, QStringLiteral("Excel munkafüzet (*.xlsx)"), QStringLiteral("xlsx")); };
    open_file = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    choose_pdf_file = [this] { return export_file(this, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")); };

    build();
    // Each callback gets the new cursor, or null when there is none to show.
    rules_.munkalista_csere = [this](core::Cursor *list) { follow_work_list(list); };
    rules_.tetelek_csere = [this](core::Cursor *list) { follow_items(list); };
    rules_.open();
    ui::hide_toolbar();

    caption_rates(Optiongroup1);
    caption_rates(Optiongroup2);
    // The rules hold one rate for both selectors, so each starts on the same button.
    Optiongroup1->button(rules_.afa_kulcs())->setChecked(true);
    Optiongroup2->button(rules_.afa_kulcs())->setChecked(true);
    // No handler is connected yet, so setting these dates does not write them back into the rules.
    dtpTol->setDate(rules_.visszairas_tol);
    dtpIg->setDate(rules_.visszairas_ig);
    dtpFuvarlevelDatum->setDate(rules_.fuvarlevel_datum);
    dtpTeljesites->setDate(rules_.teljesites);
    connect_controls();
    show_state();
    txtFuvarlevelszam->setFocus();
}

// Does the closing work when the form is destroyed without having gone through done. The callbacks
// are cleared first, so that closing the rules cannot call back into a form under destruction, and
// the grids let go of the cursors before these close.
szamlazas::~szamlazas()
{
    if (!closed_) {
        rules_.munkalista_csere = nullptr;
        rules_.tetelek_csere = nullptr;
        lstFuvarlevelszamok->detach();
        lstTetelek->detach();
        rules_.close();
        ui::show_toolbar();
    }
}

// Creates the controls group by group and lays them out. The object names equal the member names,
// so a control can be found by name from outside. Each control gets its group as parent, which
// then owns it.
void szamlazas::build()
{
    fraVevo = new QGroupBox(QStringLiteral("  Vevő kiválasztása  "), this);
    cmdUgyfelValasztas = button(QString(), "cmdUgyfelValasztas", fraVevo);
    cmdUgyfelValasztas->setIcon(ui::picture(QStringLiteral("_med_find")));
    txtNev = shown_text("txtNev", fraVevo);
    txtCim = shown_text("txtCim", fraVevo);
    txtTelefon = shown_text("txtTelefon", fraVevo);
    txtFax = shown_text("txtFax", fraVevo);
    txtEmail = shown_text("txtEmail", fraVevo);
    txtMobil = shown_text("txtMobil", fraVevo);
    lblInfo1 = new QLabel(fraVevo);
    lblInfo1->setObjectName(QStringLiteral("lblInfo1"));
    imgAkcios = new QLabel(fraVevo);
    imgAkcios->setObjectName(QStringLiteral("imgAkcios"));
    imgAkcios->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    imgAkcios->setToolTip(QStringLiteral("Akciós ügyfél regisztráció"));
    // Hidden until show_buyer finds a buyer marked akcios in the rules.
    imgAkcios->hide();
    optKeszpenz = new QRadioButton(QStringLiteral("Készpénz"), fraVevo);
    optUtalas = new QRadioButton(QStringLiteral("Utalás"), fraVevo);
    // The payment type is the customer's; it is changed in the customer editor.
    for (QRadioButton *o : {optKeszpenz, optUtalas})
        o->setEnabled(false);
    {
        auto *form = new QFormLayout;
        auto *name_row = new QHBoxLayout;
        name_row->addWidget(txtNev, 1);
        name_row->addWidget(cmdUgyfelValasztas);
        form->addRow(QStringLiteral("Név: "), name_row);
        form->addRow(QStringLiteral("Cím:"), txtCim);
        form->addRow(QStringLiteral("Telefonszám: "), txtTelefon);
        form->addRow(QStringLiteral("Fax: "), txtFax);
        form->addRow(QStringLiteral("E-mail:"), txtEmail);
        form->addRow(QStringLiteral("Mobil:"), txtMobil);
        auto *tariff = new QHBoxLayout;
        tariff->addWidget(lblInfo1, 1);
        tariff->addWidget(imgAkcios);
        form->addRow(tariff);
        auto *payment = new QHBoxLayout;
        payment->addWidget(optKeszpenz);
        payment->addWidget(optUtalas);
        payment->addStretch();
        form->addRow(QStringLiteral("Fizetés módja:"), payment);
        fraVevo->setLayout(form);
    }

    fraFuvarlevelek = new QGroupBox(QStringLiteral("  Új számlához fuvarlevélszámok rögzítése  "), this);
    // A scanned parcel identifier is wider than a waybill number; the add step
    // cuts it to the number, so the box takes it whole.
    txtFuvarlevelszam = typed_text("txtFuvarlevelszam", 40, fraFuvarlevelek);
    lstFuvarlevelszamok = new ui::list_grid(QStringLiteral("szamlazas"), fraFuvarlevelek);
    lstFuvarlevelszamok->setObjectName(QStringLiteral("lstFuvarlevelszamok"));
    ui::list_grid_features plain;
    // Switches these extras off for the waybill list, which leaves a plain two-column grid.
    plain.sorting = plain.filters = plain.search = plain.column_chooser = plain.export_xlsx = plain.templates = false;
    lstFuvarlevelszamok->set_features(plain);
    // With this policy the view emits customContextMenuRequested, which list_menu answers; under
    // the default policy the signal would not come.
    lstFuvarlevelszamok->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    dtpTol = date_picker("dtpTol", fraFuvarlevelek);
    dtpIg = date_picker("dtpIg", fraFuvarlevelek);
    cmdLekerdezes = button(QStringLiteral("Lekérdezés"), "cmdLekerdezes", fraFuvarlevelek);
    cmdLekerdezes->setAutoDefault(true);  // Enter on it, after the period's pickers, runs the query
    cmdLekerdezes->setToolTip(QStringLiteral("Visszaírt, nem számlázott küldemények, ahol az ügyfél/költségviselő a kiválasztott vevő"));
    cmdTetelekAdatai = button(QStringLiteral("Tételek adatai"), "cmdTetelekAdatai", fraFuvarlevelek);
    cmdKonszolidalas = button(QStringLiteral("Konszolidálás"), "cmdKonszolidalas", fraFuvarlevelek);
    txtKonsz = new QPlainTextEdit(fraFuvarlevelek);
    txtKonsz->setObjectName(QStringLiteral("txtKonsz"));
    txtKonsz->setReadOnly(true);
    lblTeljesites = new QLabel(fraFuvarlevelek);
    lblTeljesites->setObjectName(QStringLiteral("lblTeljesites"));
    cmdTesztAdatok = button(QStringLiteral("Teszt adatok"), "cmdTesztAdatok", fraFuvarlevelek);
    cmdFuvarlevelei = button(QStringLiteral("Fuvarlevelei"), "cmdFuvarlevelei", fraFuvarlevelek);
    cmdFuvarlevelei->setToolTip(QStringLiteral("Az utolsó 100 fuvarlevélszám megjelenítése..."));
    // The two developer buttons are created and connected in every case; the mode decides whether
    // they can be seen.
    cmdTesztAdatok->setVisible(developer_mode());
    cmdFuvarlevelei->setVisible(developer_mode());
    {
        auto *v = new QVBoxLayout;
        auto *typed = new QHBoxLayout;
        typed->addWidget(new QLabel(QStringLiteral("Új:"), fraFuvarlevelek));
        typed->addWidget(txtFuvarlevelszam, 1);
        v->addLayout(typed);
        v->addWidget(lstFuvarlevelszamok, 3);
        auto *period = new QHBoxLayout;
        period->addWidget(new QLabel(QStringLiteral("Visszaírás intervalluma:"), fraFuvarlevelek));
        period->addWidget(dtpTol);
        period->addWidget(dtpIg);
        period->addWidget(cmdLekerdezes);
        period->addStretch();
        v->addLayout(period);
        auto *work = new QHBoxLayout;
        work->addWidget(cmdTetelekAdatai);
        work->addWidget(cmdKonszolidalas);
        work->addWidget(cmdTesztAdatok);
        work->addWidget(cmdFuvarlevelei);
        work->addStretch();
        v->addLayout(work);
        v->addWidget(txtKonsz, 1);
        v->addWidget(lblTeljesites);
        fraFuvarlevelek->setLayout(v);
    }

    fraBeallitasok = new QGroupBox(QStringLiteral("  A számla beállításai  "), this);
    dtpTeljesites = date_picker("dtpTeljesites", fraBeallitasok);
    engedmeny = percentage("engedmeny", 0.5, fraBeallitasok);
    uzemanyagfelar = percentage("uzemanyagfelar", 0.1, fraBeallitasok);
    // The layout is filled before it joins the form below. The radio buttons already have the
    // group box as parent, so they need no layout to own them.
    auto *waybill_rates = new QHBoxLayout;
    Optiongroup2 = rate_selector(fraBeallitasok, waybill_rates);
    chkExtraKoltsegsor = new QCheckBox(QStringLiteral("Extra költségsor"), fraBeallitasok);
    chkExtraKoltsegsor->setObjectName(QStringLiteral("chkExtraKoltsegsor"));
    txtMegjegyzes = stored_text("txtMegjegyzes", "invoice_header", "invoice_note", fraBeallitasok);
    chkFuvarlevel = new QCheckBox(QStringLiteral("Fuvarlevél létrehozása"), fraBeallitasok);
    chkFuvarlevel->setObjectName(QStringLiteral("chkFuvarlevel"));
    dtpFuvarlevelDatum = date_picker("dtpFuvarlevelDatum", fraBeallitasok);
    {
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("Teljesítés dátuma:"), dtpTeljesites);
        form->addRow(QStringLiteral("Engedmény:"), engedmeny);
        form->addRow(QStringLiteral("Üzemanyagfelár:"), uzemanyagfelar);
        form->addRow(QStringLiteral("ÁFA kulcs: "), waybill_rates);
        form->addRow(chkExtraKoltsegsor);
        form->addRow(QStringLiteral("Megjegyzés:"), txtMegjegyzes);
        auto *waybill = new QHBoxLayout;
        waybill->addWidget(chkFuvarlevel);
        waybill->addWidget(new QLabel(QStringLiteral("Dátum:"), fraBeallitasok));
        waybill->addWidget(dtpFuvarlevelDatum);
        waybill->addWidget(new QLabel(QStringLiteral("(A kiszállítás dátuma)"), fraBeallitasok));
        waybill->addStretch();
        form->addRow(waybill);
        fraBeallitasok->setLayout(form);
    }

    fraReszletek = new QGroupBox(QStringLiteral("  A számla részletei  "), this);
    txtSzamla = new QPlainTextEdit(fraReszletek);
    txtSzamla->setObjectName(QStringLiteral("txtSzamla"));
    txtSzamla->setReadOnly(true);
    // A fixed-width font keeps columns that are aligned with spaces in line.
    txtSzamla->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    {
        // The four total lines, gross last, are always shown whole.
        const int lines = 4;
        const int margin = static_cast<int>(std::ceil(txtSzamla->document()->documentMargin()));
        // Text lines, document margins and frame, plus 2 spare pixels. With a line spacing of 16,
        // a margin of 4 and a frame of 1 this gives 64 + 8 + 2 + 2 = 76.
        txtSzamla->setMinimumHeight(QFontMetrics(txtSzamla->font()).lineSpacing() * lines + 2 * margin +
                                    2 * txtSzamla->frameWidth() + 2);
    }
    cmdSzamol = button(QStringLiteral("Számol"), "cmdSzamol", fraReszletek);
    cmdSzamlaNyomtatas = button(QStringLiteral("A számla nyomtatása"), "cmdSzamlaNyomtatas", fraReszletek);
    {
        auto *v = new QVBoxLayout;
        v->addWidget(txtSzamla, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(cmdSzamol);
        buttons->addWidget(cmdSzamlaNyomtatas);
        v->addLayout(buttons);
        fraReszletek->setLayout(v);
    }

    fraTetelek = new QGroupBox(QStringLiteral("  Módosító vagy normál számlához tételek rögzítése  "), this);
    fraExtra = new QFrame(fraTetelek);
    fraExtra->setObjectName(QStringLiteral("fraExtra"));
    txtMegnevezes = stored_text("txtMegnevezes", "invoice_detail", "name", fraExtra);
    txtMe = stored_text("txtMe", "invoice_detail", "unit", fraExtra);
    txtSzj = stored_text("txtSzj", "invoice_detail", "gid", fraExtra);
    txtEgysegar = amount_text("txtEgysegar", 7, fraExtra);
    txtMennyiseg = amount_text("txtMennyiseg", 6, fraExtra);
    auto *item_rates = new QHBoxLayout;
    Optiongroup1 = rate_selector(fraExtra, item_rates);
    {
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("Megnevezés:"), txtMegnevezes);
        form->addRow(QStringLiteral("Mért.egys.:"), txtMe);
        form->addRow(QStringLiteral("SZJ szám: "), txtSzj);
        form->addRow(QStringLiteral("Egységár:"), txtEgysegar);
        form->addRow(QStringLiteral("Mennyiség:"), txtMennyiseg);
        form->addRow(QStringLiteral("ÁFA kulcs: "), item_rates);
        fraExtra->setLayout(form);
    }
    cmdHozzaad = button(QStringLiteral("Hozzáad"), "cmdHozzaad", fraTetelek);
    lstTetelek = new ui::list_grid(QStringLiteral("szamlazas_tetelek_lista"), fraTetelek);
    lstTetelek->setObjectName(QStringLiteral("lstTetelek"));
    lstTetelek->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Items are added and removed through the rules, so the grid takes no typing.
    lstTetelek->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdSzamlaNyomtatasModositoSzamla =
        button(QStringLiteral("Módosító számla nyomtatása"), "cmdSzamlaNyomtatasModositoSzamla", fraTetelek);
    cmdSzamlaNyomtatasNormalSzamla = button(QStringLiteral("Normál számla nyomtatása"), "cmdSzamlaNyomtatasNormalSzamla", fraTetelek);
    fraAfa20 = new QGroupBox(QStringLiteral("  20%-os ÁFA kulcs  "), fraTetelek);
    cmdBE = button(QStringLiteral("BE"), "cmdBE", fraAfa20);
    cmdKI = button(QStringLiteral("KI"), "cmdKI", fraAfa20);
    // The pair starts switched off, with BE as the possible step; the handlers in connect_controls
    // then swap which of the two is enabled.
    cmdKI->setEnabled(false);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(cmdBE);
        h->addWidget(cmdKI);
        fraAfa20->setLayout(h);
        auto *v = new QVBoxLayout;
        v->addWidget(fraExtra);
        v->addWidget(cmdHozzaad, 0, Qt::AlignLeft);
        v->addWidget(lstTetelek, 1);
        auto *issue = new QHBoxLayout;
        issue->addWidget(cmdSzamlaNyomtatasModositoSzamla);
        issue->addWidget(cmdSzamlaNyomtatasNormalSzamla);
        issue->addStretch();
        v->addLayout(issue);
        v->addWidget(fraAfa20);
        fraTetelek->setLayout(v);
    }

    fraEgyeb = new QGroupBox(QStringLiteral("  Egyéb számlázási funkciók  "), this);
    chkElonezet = new QCheckBox(QStringLiteral("Nyomtatás előtt képernyőn jelenítse meg a számlát"), fraEgyeb);
    chkElonezet->setObjectName(QStringLiteral("chkElonezet"));
    txtSzamlaszam = new QLineEdit(QStringLiteral("0"), fraEgyeb);
    txtSzamlaszam->setObjectName(QStringLiteral("txtSzamlaszam"));
    // The lower bound 0 also rules out a minus sign, so a negative invoice number cannot be
    // entered.
    txtSzamlaszam->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), txtSzamlaszam));
    txtSzamlaszam->setMaxLength(10);  // the digits of the largest number
    cmdStorno = button(QStringLiteral("A számla stornírozása"), "cmdStorno", fraEgyeb);
    cmdSzamlaMasolat = button(QStringLiteral("Másolat nyomtatása"), "cmdSzamlaMasolat", fraEgyeb);
    cmdPDF = button(QStringLiteral("Másolat nyomtatása PDF-be"), "cmdPDF", fraEgyeb);
    cmdSzamlamellekletExportalasa = button(QStringLiteral("Számlamelléklet exportálása"), "cmdSzamlamellekletExportalasa", fraEgyeb);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Számlaszám:"), fraEgyeb));
        h->addWidget(txtSzamlaszam);
        for (QPushButton *b : {cmdStorno, cmdSzamlaMasolat, cmdPDF, cmdSzamlamellekletExportalasa})
            h->addWidget(b);
        h->addStretch();
        h->addWidget(chkElonezet);
        fraEgyeb->setLayout(h);
        // Qt's default tab order follows creation, which would put chkElonezet first although it
        // stands at the end of the row. The chain links neighbours: txtSzamlaszam to cmdStorno at
        // i = 1, and the export button to chkElonezet at i = 5.
        QWidget *order[] = {txtSzamlaszam, cmdStorno, cmdSzamlaMasolat, cmdPDF, cmdSzamlamellekletExportalasa, chkElonezet};
        for (size_t i = 1; i < std::size(order); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }

    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    // The waybill group spans two rows on the left, beside the invoice details and the items on
    // the right. The columns share spare width 3 to 2, and the two lower rows share spare height
    // equally.
    auto *grid = new QGridLayout;
    grid->addWidget(fraVevo, 0, 0);
    grid->addWidget(fraFuvarlevelek, 1, 0, 2, 1);
    grid->addWidget(fraBeallitasok, 0, 1);
    grid->addWidget(fraReszletek, 1, 1);
    grid->addWidget(fraTetelek, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 1);
    // The body scrolls on a small screen; the storno, copy and PDF row stays in sight.
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(new ui::scroll_body(grid, this), 1);
    outer->addWidget(fraEgyeb);
    outer->addWidget(statusz);

    // eventFilter sees the pickers' keys before the pickers do, which Escape and the Enter steps
    // depend on.
    for (QDateEdit *d : {dtpTol, dtpIg, dtpTeljesites, dtpFuvarlevelDatum})
        d->installEventFilter(this);
}

// Connects the controls after the constructor has given them their starting values. Handlers whose
// rules step can change the shown texts end in show_state, because the rules do not touch the
// screen; plain inputs just store their value.
void szamlazas::connect_controls()
{
    connect(cmdUgyfelValasztas, &QPushButton::clicked, this, [this] { ugyfel_valasztas(); });
    connect(txtFuvarlevelszam, &QLineEdit::returnPressed, this, [this] { fuvarlevel_felvetel(); });
    connect(cmdLekerdezes, &QPushButton::clicked, this, [this] {
        rules_.query_period();
        show_state();
    });
    connect(cmdTetelekAdatai, &QPushButton::clicked, this, [this] { tetelek_adatai(); });
    connect(cmdKonszolidalas, &QPushButton::clicked, this, [this] {
        rules_.konszolidalas();
        show_state();
    });
    connect(cmdSzamol, &QPushButton::clicked, this, [this] {
        rules_.recompute();
        show_state();
    });
    connect(cmdTesztAdatok, &QPushButton::clicked, this, [this] {
        // The numbers take the same way as typed ones, through add_waybill; the screen is
        // refreshed once, after the last.
        for (const QString &number : szamlazas_rules::teszt_fuvarlevelek())
            rules_.add_waybill(number);
        show_state();
    });
    connect(cmdFuvarlevelei, &QPushButton::clicked, this, [this] { fuvarlevelei(); });
    connect(cmdSzamlaNyomtatas, &QPushButton::clicked, this, [this] {
        rules_.szamla_nyomtatasa();
        show_state();
        // The refused field is read after the step. Here the note is the one that gets the focus,
        // so that it can be corrected at once.
        if (rules_.elutasitott_mezo == szamlazas_rules::tetel_mezo::megjegyzes)
            txtMegjegyzes->setFocus();
    });
    connect(cmdHozzaad, &QPushButton::clicked, this, [this] { hozzaad(); });
    connect(lstTetelek->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { item_menu(p); });
    connect(cmdSzamlaNyomtatasModositoSzamla, &QPushButton::clicked, this,
            [this] { tetel_szamla(QStringLiteral("MÓDOSÍTÓ SZÁMLA")); });
    connect(cmdSzamlaNyomtatasNormalSzamla, &QPushButton::clicked, this, [this] { tetel_szamla(QStringLiteral("SZÁMLA")); });
    connect(chkElonezet, &QCheckBox::toggled, this, [this](bool on) { rules_.elonezet = on; });
    // toInt gives 0 for an empty box and for a number that does not fit an int.
    connect(txtSzamlaszam, &QLineEdit::textChanged, this, [this](const QString &t) { rules_.szamlaszam = t.toInt(); });
    // The four functions on an issued invoice run inside egyeb, which passes the typed number in
    // and shows the number that the rules hold afterwards.
    connect(cmdStorno, &QPushButton::clicked, this, [this] { egyeb([this] { rules_.storno(); }); });
    connect(cmdSzamlaMasolat, &QPushButton::clicked, this, [this] { egyeb([this] { rules_.masolat_nyomtatasa(); }); });
    connect(cmdPDF, &QPushButton::clicked, this, [this] { egyeb([this] { rules_.masolat_pdf(choose_pdf_file); }); });
    connect(cmdSzamlamellekletExportalasa, &QPushButton::clicked, this,
            [this] { egyeb([this] { rules_.melleklet_exportalasa(choose_export_file, open_file); }); });
    connect(lstFuvarlevelszamok->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { list_menu(p); });

    connect(dtpTol, &QDateEdit::dateChanged, this, [this](QDate d) { rules_.visszairas_tol = d; });
    connect(dtpIg, &QDateEdit::dateChanged, this, [this](QDate d) { rules_.visszairas_ig = d; });
    connect(dtpTeljesites, &QDateEdit::dateChanged, this, [this](QDate d) { rules_.teljesites = d; });
    connect(dtpFuvarlevelDatum, &QDateEdit::dateChanged, this, [this](QDate d) { rules_.fuvarlevel_datum = d; });
    connect(chkFuvarlevel, &QCheckBox::toggled, this, [this](bool on) { rules_.fuvarlevel_letrehozasa = on; });
    connect(txtMegjegyzes, &QLineEdit::textChanged, this, [this](const QString &t) { rules_.megjegyzes = t; });
    connect(engedmeny, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // The spin box works with a double, which cannot hold most decimal fractions exactly; it
        // is turned into a decimal with two places, as many as the box shows.
        rules_.set_engedmeny(Decimal::from_double(v, 2));
        show_state();
    });
    connect(uzemanyagfelar, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        rules_.set_uzemanyagfelar(Decimal::from_double(v, 2));
        show_state();
    });
    // idClicked comes from the user's click and not from setChecked, so rate_chosen can set both
    // groups without being called again.
    connect(Optiongroup1, &QButtonGroup::idClicked, this, [this](int rate) { rate_chosen(rate); });
    connect(Optiongroup2, &QButtonGroup::idClicked, this, [this](int rate) { rate_chosen(rate); });
    connect(chkExtraKoltsegsor, &QCheckBox::toggled, this, [this](bool on) {
        // The frame marks the item fields while the extra cost line is switched on.
        fraExtra->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
        rules_.set_extra_koltsegsor(on);
        show_state();
    });
    // Ties one text box to one member of rules_.mezok. The member pointer is captured by value,
    // because the parameters of `field` are gone when the signal comes.
    auto field = [this](QLineEdit *e, QString tetel_mezok::*member) {
        connect(e, &QLineEdit::textChanged, this, [this, member](const QString &t) { rules_.mezok.*member = t; });
    };
    field(txtMegnevezes, &tetel_mezok::megnevezes);
    field(txtMe, &tetel_mezok::me);
    field(txtSzj, &tetel_mezok::szj);
    field(txtEgysegar, &tetel_mezok::egysegar);
    field(txtMennyiseg, &tetel_mezok::mennyiseg);
    for (bool special : {true, false}) {
        // `special` is captured by value, so each button keeps its own setting: true for cmdBE,
        // false for cmdKI.
        connect(special ? cmdBE : cmdKI, &QPushButton::clicked, this, [this, special] {
            rules_.set_afa_special(special);
            // The captions are read after set_afa_special, so that they can follow the switch.
            caption_rates(Optiongroup1);
            cmdBE->setEnabled(!special);
            cmdKI->setEnabled(special);
        });
    }
}

// The groups must already hold the buttons 1 to 4 from rate_selector; button() returns null for an
// unknown id.
void szamlazas::caption_rates(QButtonGroup *group)
{
    for (int rate = 1; rate <= 4; ++rate)
        group->button(rate)->setText(szamlazas_rules::afa_felirat(rate));
}

// The two selectors show one shared rate. A click in either sets the rules and then checks the
// same button in both.
void szamlazas::rate_chosen(int rate)
{
    rules_.set_afa_kulcs(rate);
    Optiongroup1->button(rate)->setChecked(true);
    Optiongroup2->button(rate)->setChecked(true);
}

// Called by the rules when the work list changes. Null means that there is no list to show, and
// the grid is detached so that it does not hold on to a cursor that is gone.
void szamlazas::follow_work_list(core::Cursor *list)
{
    if (!list) {
        lstFuvarlevelszamok->detach();
        return;
    }
    lstFuvarlevelszamok->attach(*list, {{QStringLiteral("fuvarlevelszam"), QStringLiteral("Fuvarlevélszám")},
                                        {QStringLiteral("fuvardij"), QStringLiteral("Fuvardíj")}});
}

// The same contract as follow_work_list, for the cursor of the items.
void szamlazas::follow_items(core::Cursor *list)
{
    if (!list) {
        lstTetelek->detach();
        return;
    }
    lstTetelek->attach(*list, {{QStringLiteral("nev"), QStringLiteral("Megnevezés")},
                               {QStringLiteral("me"), QStringLiteral("Mért.egys.")},
                               {QStringLiteral("szj"), QStringLiteral("SZJ szám")},
                               {QStringLiteral("egysegar"), QStringLiteral("Egységár")},
                               {QStringLiteral("mennyiseg"), QStringLiteral("Mennyiség")},
                               {QStringLiteral("afa"), QStringLiteral("ÁFA")}});
}

void szamlazas::hozzaad()
{
    // The rules name the field they refused, and the focus goes there for correction; `nincs`
    // means none was refused and leaves the focus alone. The texts are refreshed in either case.
    switch (rules_.hozzaad()) {
    case szamlazas_rules::tetel_mezo::megnevezes:
        txtMegnevezes->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::me:
        txtMe->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::szj:
        txtSzj->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::mennyiseg:
        txtMennyiseg->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::egysegar:
        txtEgysegar->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::megjegyzes:
        txtMegjegyzes->setFocus();
        break;
    case szamlazas_rules::tetel_mezo::nincs:
        break;
    }
    show_state();
}

void szamlazas::item_menu(const QPoint &at)
{
    // Without an items cursor the grid has no rows to point at, so no menu opens.
    if (!rules_.tetelek())
        return;
    if (const int recno = removal_chosen(lstTetelek, at); recno >= 0) {
        rules_.remove_item(recno);
        show_state();
    }
}

// Prints an invoice from the recorded items under the given title, which is how the modifying and
// the normal invoice differ here. A refused note gets the focus.
void szamlazas::tetel_szamla(const QString &title)
{
    rules_.tetel_szamla_nyomtatasa(title);
    show_state();
    if (rules_.elutasitott_mezo == szamlazas_rules::tetel_mezo::megjegyzes)
        txtMegjegyzes->setFocus();
}

// Copies the buyer's data to the screen after take_buyer has accepted one. show_state leaves these
// boxes alone, so a change of buyer needs this call.
void szamlazas::show_buyer()
{
    const vevo_adatok &v = rules_.vevo;
    txtNev->setText(v.nev);
    // The comma stands between two filled parts: "Szeged" and "Fő u. 1." give "Szeged, Fő u. 1.",
    // while a town alone shows without a comma.
    txtCim->setText(v.varos.isEmpty() || v.utca.isEmpty() ? v.varos + v.utca : v.varos + QStringLiteral(", ") + v.utca);
    txtTelefon->setText(v.telefon);
    txtFax->setText(v.fax);
    txtEmail->setText(v.email);
    txtMobil->setText(v.mobil);
    lblInfo1->setText(rules_.tarifa_felirat);
    imgAkcios->setVisible(rules_.akcios);
    // Type 1 is cash and every other value shows as transfer, so one of the two is always chosen.
    optKeszpenz->setChecked(rules_.customer_payment_type == 1);
    optUtalas->setChecked(rules_.customer_payment_type != 1);
    statusz->showMessage(rules_.statusz);
    // The date comes from the rules, so dateChanged is kept from storing it there again.
    const QSignalBlocker block(dtpTeljesites);
    dtpTeljesites->setDate(rules_.teljesites);
}

// Shows what a rules step may have changed: the invoice text, the consolidation text, the
// completion label and whether consolidation is possible. It reads the rules without changing
// them, so it may be called after any step.
void szamlazas::show_state()
{
    txtSzamla->setPlainText(shown_lines(rules_.txtSzamla));
    txtKonsz->setPlainText(shown_lines(rules_.txtKonsz));
    lblTeljesites->setText(rules_.lblTeljesites);
    cmdKonszolidalas->setEnabled(rules_.konszolidalas_enabled);
}

void szamlazas::ugyfel_valasztas()
{
    rules_.forget_buyer();
    const int chosen = choose_customer();
    // The buyer is shown only when a key was chosen and take_buyer accepted it; the focus moves on
    // to the waybill box in each case.
    if (chosen != -1 && rules_.take_buyer(chosen))
        show_buyer();
    txtFuvarlevelszam->setFocus();
}

void szamlazas::fuvarlevel_felvetel()
{
    // An accepted number is cleared for the next one; a refused one stays in the box to be
    // corrected.
    if (rules_.add_waybill(txtFuvarlevelszam->text()))
        txtFuvarlevelszam->clear();
    show_state();
}

// Shows the removal menu for the row under the pointer and returns its record number, or -1 when
// nothing is to be removed. item_menu and list_menu share it and do the removal themselves.
int szamlazas::removal_chosen(ui::list_grid *list, const QPoint &at)
{
    const QModelIndex index = list->view()->indexAt(at);
    // A click below the last row hits no index, and then no menu opens.
    if (!index.isValid())
        return -1;
    // The grid's row number is a position on the screen, while the rules remove by record number.
    // It is read before the menu opens, because the menu runs its own event loop.
    const int recno = list->model()->recno(index.row());
    QMenu menu(this);
    QAction *remove = menu.addAction(QStringLiteral("Eltávolít"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Mégsem"));
    // A scroll area reports the menu position in its viewport's coordinates, so the viewport maps
    // it to the screen. "Mégsem" and a click outside the menu both differ from `remove` and give
    // -1.
    return menu.exec(list->view()->viewport()->mapToGlobal(at)) == remove ? recno : -1;
}

void szamlazas::list_menu(const QPoint &at)
{
    // Without a work list there is nothing to remove.
    if (!rules_.munkalista())
        return;
    if (const int recno = removal_chosen(lstFuvarlevelszamok, at); recno >= 0) {
        rules_.remove_row(recno);
        show_state();
    }
}

// Offers the work list for viewing, printing or export, by the number that choose_output returns.
// Another number does nothing, and without a work list the choice is not even offered.
void szamlazas::tetelek_adatai()
{
    core::Cursor *list = rules_.munkalista();
    if (!list)
        return;
    switch (choose_output()) {
    case 1: {
        // The order is set on the shared cursor before the grid attaches, so the grid opens with
        // the rows already arranged.
        rules_.order_for_viewing();
        QDialog browse(this);
        browse.setObjectName(QStringLiteral("tetelek_adatai"));
        browse.setWindowTitle(QStringLiteral("Tételek adatai"));
        browse.setWindowState(browse.windowState() | Qt::WindowMaximized);
        auto *grid = new ui::list_grid(QStringLiteral("szamlazas_tetelek"), &browse);
        std::vector<ui::grid_column> columns;
        // Every column of the cursor is shown under its own name, so a column added to the schema
        // appears here without a change.
        for (const core::column &c : list->schema().columns())
            columns.push_back({c.name, c.name});
        grid->attach(*list, std::move(columns));
        grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto *v = new QVBoxLayout(&browse);
        v->addWidget(grid);
        browse.exec();
        // The work list lives on after this dialog, so the grid is detached from it before the
        // dialog and its grid are destroyed.
        grid->detach();
        break;
    }
    case 2:
        platform::current_messages().warning(QString(), QStringLiteral("Bocsi, a lista nem nyomtatható!"));
        break;
    case 3: {
        const QString path = choose_export_file();
        // The file is opened only after a successful export; an empty path means that the save
        // dialog was cancelled.
        if (!path.isEmpty() && rules_.export_work_list(path))
            open_file(path);
        break;
    }
    default:
        break;
    }
}

void szamlazas::fuvarlevelei()
{
    // The numbers belong to a customer, so nothing opens until the rules have one stored.
    if (!rules_.customerstored)
        return;
    const QStringList numbers = rules_.last_waybills();
    // A cursor filled in memory, since a grid shows cursors and not string lists. It is declared
    // before the dialog and so outlives the grid that is attached to it.
    core::Cursor shown(QStringLiteral("fuvarlevelei"), core::Schema::parse(QStringLiteral("fuvarlevelszam V(20)")));
    std::vector<std::vector<core::Value>> rows;
    for (const QString &n : numbers)
        rows.push_back({core::Value(n)});
    shown.load(std::move(rows));
    QDialog list(this);
    list.setWindowTitle(QStringLiteral("Fuvarlevelei"));
    auto *grid = new ui::list_grid(QStringLiteral("szamlazas_fuvarlevelei"), &list);
    grid->attach(shown, {{QStringLiteral("fuvarlevelszam"), QStringLiteral("Fuvarlevélszám")}});
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *v = new QVBoxLayout(&list);
    v->addWidget(grid);
    list.exec();
    grid->detach();
}

// Handles keys of the watched date pickers. Returning true swallows the key, so neither the picker
// nor the dialog acts on it; what is not handled goes on to QDialog.
bool szamlazas::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            // Escape in a picker closes the form through reject, which ends in done and its
            // closing work.
            reject();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks from the start date to the end date and on to the query button, where
            // the next Enter runs the query. dtpTeljesites has no such step, so Enter there is
            // passed on.
            if (watched == dtpTol) {
                dtpIg->setFocus();
                return true;
            }
            if (watched == dtpIg) {
                cmdLekerdezes->setFocus();
                return true;
            }
            if (watched == dtpFuvarlevelDatum) {
                cmdSzamlaNyomtatas->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and closing the dialog all come through here. The flag makes the closing
// work run once, and it also tells the destructor that nothing is left to do.
void szamlazas::done(int r)
{
    if (!closed_) {
        closed_ = true;
        // Cleared before the rules close, so that closing cannot attach or detach the grids again;
        // the grids then let go of the cursors while these still exist.
        rules_.munkalista_csere = nullptr;
        rules_.tetelek_csere = nullptr;
        lstFuvarlevelszamok->detach();
        lstTetelek->detach();
        rules_.close();
        toolbar_.release();
        ui::show_toolbar();
    }
    QDialog::done(r);
}

void szamlazas_program(services::catables &ca, QWidget *parent)
{
    // The right is checked before the form is built, because its constructor already opens the
    // rules and hides the toolbar.
    if (!szamlazas_rules::may_open())
        return;
    szamlazas form(ca, parent);
    form.exec();
}

// Runs one step on the invoice number in the box. The number is read again before the step and
// written back after it, because the step may change it. An empty box counts as 0 and then shows
// "0".
void szamlazas::egyeb(const std::function<void()> &step)
{
    rules_.szamlaszam = txtSzamlaszam->text().toInt();
    step();
    txtSzamlaszam->setText(QString::number(rules_.szamlaszam));
}

} // namespace invoicing
