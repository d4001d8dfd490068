/*
 * Builds and runs the modal settings dialog, with pages for exception codes, postal codes, town
 * distances and other settings. The data and its checks live in rules_: the dialog attaches grids
 * to the cursors it gives, passes edits on to it, and then moves the grid to the row that became
 * current. If rules_ cannot open, the constructor stops before any page is built, which is why
 * open_beallitasok() asks opened() before exec(). Values loaded into the other settings page are
 * set under filling_, so that they are not taken for the user's edits. Closing goes through
 * finish(), which commits open edits, detaches the grids and then closes the rules, guarded by
 * closed_ to run once.
 */
#include "shell/beallitasok.h"

#include "platform/messages.h"
#include "services/globals.h"
#include "shell/sorosport.h"
#include "shell/sql_connection.h"
#include "ui/controls/column_box.h"
#include "ui/combo_boxes.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace shell {

using core::Value;

namespace {

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter in a search box would press one of them
    // as well. Turning this off leaves Enter to the box's own returnPressed handler.
    b->setAutoDefault(false);
    return b;
}

ui::list_grid *grid(const QString &screen, QWidget *parent)
{
    auto *g = new ui::list_grid(screen, parent);
    g->setObjectName(screen);
    ui::list_grid_features f;
    // Order and filtering on these pages come from the dialog's own controls and the rules, so the
    // grid's extras are switched off.
    f.sorting = f.filters = f.search = f.column_chooser = f.export_xlsx = f.templates = false;
    g->set_features(f);
    return g;
}

// The answer goes into a column: the box takes no more than `limit` lets it.
QString ask(const QString &title, const QString &question, QWidget *parent, const std::function<void(QLineEdit *)> &limit)
{
    ui::InputForm f(Value(title), Value(QStringLiteral("Rendben")), Value(question), Value(QString()), parent);
    // The limit has to be set before exec(), which returns only when the question is closed.
    limit(f.box());
    f.exec();
    // The result of exec() is not looked at; the answer is judged by its text alone, and
    // new_postal_code() takes a blank one as giving up.
    return f.retval().to_text();
}

// Moves the grid to the cursor's row and the focus to one of its columns.
void focus_cell(ui::list_grid *g, const QString &field)
{
    // Comes first, because the index read below must already be that of the cursor's row; only its
    // column is then changed.
    g->follow_cursor();
    const int column = g->model()->column_of(field);
    const QModelIndex current = g->view()->currentIndex();
    // With an empty grid, or a field that the grid does not show, the cell stays as it is and only
    // the focus moves.
    if (current.isValid() && column >= 0)
        g->view()->setCurrentIndex(g->model()->index(current.row(), column));
    g->view()->setFocus();
}

QString default_export_file(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Exportálás"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog is used instead of the platform's, so that the labels set below appear the
    // same way on each system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Excel munkafüzet (*.xlsx)"));
    // A name typed without an extension gets this one: "lista" is returned as "lista.xlsx".
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Mentés"));
    // A cancelled dialog gives an empty path, which export_postal_codes() passes on as it is.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

beallitasok::beallitasok(services::catables &ca, std::array<smtp_preset, 3> presets, QWidget *parent)
    : QDialog(parent), rules_(ca, std::move(presets))
{
    setObjectName(QStringLiteral("beallitasok"));
    setWindowTitle(QStringLiteral("Beállítások"));
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The file chooser is a replaceable member: export_postal_codes() calls whatever is set here,
    // and works with an empty path when nothing is.
    choose_export_file = default_export_file;
    // Past this return there are no pages or boxes, so finish() asks rules_.opened() before it
    // commits or detaches anything.
    if (!rules_.open())
        return;

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // The order of the tabs is relied on by number: page_changed() expects the postal codes at 1
    // and the towns at 2, and the rights test below disables page 3. A page inserted in between
    // means changing those numbers too.
    pages->addTab(build_exceptions_page(), QStringLiteral("Kivétel kódok"));
    pages->addTab(build_postal_codes_page(), QStringLiteral("Postai irányítószámok"));
    pages->addTab(build_towns_page(), QStringLiteral("Települések távolsági mátrixa"));
    pages->addTab(build_other_page(), QStringLiteral("Egyéb beállítások"));

    cmdSqlKapcsolat = button(QStringLiteral("SQL kapcsolat szerkesztése"), "cmdSqlKapcsolat", this);
    cmdSorosPort = button(QStringLiteral("Soros port teszt"), "cmdSorosPort", this);
    cmdBezaras = button(QStringLiteral("Bezárás"), "cmdBezaras", this);
    status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("status"));
    status->setSizeGripEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdSqlKapcsolat);
    buttons->addWidget(cmdSorosPort);
    buttons->addStretch(1);
    buttons->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);

    connect(cmdSqlKapcsolat, &QPushButton::clicked, this, [this] {
        away([this] { open_sql_connection(rules_.ca(), true, false, this); });
    });
    connect(cmdSorosPort, &QPushButton::clicked, this, [this] { away([this] { open_sorosport(rules_.ca(), this); }); });
    // reject() ends in done(), so this button takes the same way through finish() as Esc does.
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only after the tabs are added: the first addTab() already emits currentChanged, at
    // a time when status does not exist yet. The call of page_changed(0) below makes up for that
    // first signal.
    connect(pages, &QTabWidget::currentChanged, this, &beallitasok::page_changed);

    // Below level 4 the page shows the settings and changes nothing.
    pages->widget(3)->setEnabled(rules_.other().editable());
    // The counterpart is show_toolbar() in finish().
    ui::hide_toolbar();
    // build_towns_page() attached the towns before it connected their row signal, so the distances
    // of the starting town are loaded here.
    show_distances();
    page_changed(0);
}

beallitasok::~beallitasok()
{
    // Covers a dialog that is destroyed without done(), such as one that was never shown. After
    // done() the closed_ flag makes this call do nothing.
    finish();
}

// The page builders dereference the cursors of the rules without a test, so they may run only
// after rules_.open() has succeeded, as the constructor ensures.
QWidget *beallitasok::build_exceptions_page()
{
    auto *page = new QWidget(this);
    grdKivetelek = grid(QStringLiteral("beallitasok_kivetelek"), page);
    grdKivetelek->attach(*rules_.exception_codes().codes(), {{QStringLiteral("exception_code"), QStringLiteral("Kiv."), true},
                                                              {QStringLiteral("VV"), QStringLiteral("VV"), true},
                                                              {QStringLiteral("EV"), QStringLiteral("ÉV"), true},
                                                              {QStringLiteral("description"), QStringLiteral("Leírás"), true}});
    cmdUjKivetel = button(QStringLiteral("Új kivétel kód"), "cmdUjKivetel", page);
    auto *row = new QHBoxLayout;
    row->addWidget(cmdUjKivetel);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(grdKivetelek, 1);
    layout->addLayout(row);
    connect(cmdUjKivetel, &QPushButton::clicked, this, &beallitasok::new_exception_code);
    return page;
}

QWidget *beallitasok::build_postal_codes_page()
{
    auto *page = new QWidget(this);
    iranyitoszamok_rules &r = rules_.postal_codes();
    core::DataSession &session = rules_.ca().session();

    grdIrsz = grid(QStringLiteral("beallitasok_iranyitoszamok"), page);
    grdIrsz->attach(*r.codes(), {{QStringLiteral("postal_code"), QStringLiteral("Irsz."), true},
                                 {QStringLiteral("city"), QStringLiteral("Település"), true},
                                 {QStringLiteral("depot_group"), QStringLiteral("Depo"), true},
                                 {QStringLiteral("courier_id"), QStringLiteral("Futár"), true}});
    // Column 3 is courier_id, counted from 0 in the attach list above. If the columns there are
    // reordered, this number has to follow.
    grdIrsz->view()->setItemDelegateForColumn(
        3, ui::combo_column_delegate::of<ui::cbcourierclass>(session, r.codes(), QStringLiteral("courier_id"), grdIrsz));

    auto *sorting = new QGroupBox(QStringLiteral("Rendezés"), page);
    optTelepules = new QRadioButton(QStringLiteral("Település neve"), sorting);
    optTelepules->setObjectName(QStringLiteral("optTelepules"));
    optIrsz = new QRadioButton(QStringLiteral("Irányítószám"), sorting);
    optIrsz->setObjectName(QStringLiteral("optIrsz"));
    optIrsz->setChecked(true);
    auto *sorting_layout = new QVBoxLayout(sorting);
    sorting_layout->addWidget(optTelepules);
    sorting_layout->addWidget(optIrsz);

    txtIrszKereses = new QLineEdit(page);
    txtIrszKereses->setObjectName(QStringLiteral("txtIrszKereses"));
    ui::limit_to_column(txtIrszKereses, "postal_code", "city");
    cmdKovetkezo = button(QStringLiteral("Következő"), "cmdKovetkezo", page);
    cmdExport = button(QStringLiteral("Exportálása Excelbe"), "cmdExport", page);
    cmdExport->setFlat(true);
    cmdExport->setCursor(Qt::PointingHandCursor);
    cmdUjIrsz = button(QStringLiteral("Új irányítószám"), "cmdUjIrsz", page);

    cboFutar = new ui::cursor_combo_box(
        session, {QString::fromLatin1(iranyitoszamok_rules::couriers_alias), QStringLiteral("name"), QStringLiteral("courier_id")},
        page);
    cboFutar->setObjectName(QStringLiteral("cboFutar"));
    txtDepo = new QLineEdit(page);
    txtDepo->setObjectName(QStringLiteral("txtDepo"));
    // The depot code takes two of the column's three characters.
    ui::limit_to_column(txtDepo, "postal_code", "depot_group");
    txtDepo->setMaxLength(2);
    spnTol = new QSpinBox(page);
    spnTol->setObjectName(QStringLiteral("spnTol"));
    spnIg = new QSpinBox(page);
    spnIg->setObjectName(QStringLiteral("spnIg"));
    for (QSpinBox *s : {spnTol, spnIg}) {
        // Both boxes start at 1000, and nothing here forces the first to be the smaller:
        // assign_range() gets the two numbers as they stand.
        s->setRange(0, 9999);
        s->setValue(1000);
    }
    cmdFutarTartomany = button(QStringLiteral("Futár hozzárendelése az irányítószám tartományhoz"), "cmdFutarTartomany", page);
    cmdDepoTartomany = button(QStringLiteral("Depó hozzárendelése az irányítószám tartományhoz"), "cmdDepoTartomany", page);
    cmdMindketto = button(QStringLiteral("Mindkettő hozzárendelése az irányítószám tartományhoz"), "cmdMindketto", page);

    auto *side = new QVBoxLayout;
    side->addWidget(sorting);
    auto *search_label = new QLabel(QStringLiteral("Település keresése:"), page);
    search_label->setBuddy(txtIrszKereses);
    side->addWidget(search_label);
    side->addWidget(txtIrszKereses);
    side->addWidget(cmdKovetkezo);
    side->addSpacing(12);
    side->addWidget(cmdExport);
    side->addWidget(cmdUjIrsz);
    side->addSpacing(12);
    side->addWidget(new QLabel(QStringLiteral("Futár hozzárendelés irányítószám tartományhoz:"), page));
    auto *courier_row = new QHBoxLayout;
    auto *courier_label = new QLabel(QStringLiteral("Futár:"), page);
    courier_label->setBuddy(cboFutar);
    courier_row->addWidget(courier_label);
    courier_row->addWidget(cboFutar, 1);
    side->addLayout(courier_row);
    auto *depot_label = new QLabel(QStringLiteral("Depó hozzárendelés irányítószám tartományhoz:"), page);
    depot_label->setBuddy(txtDepo);
    side->addWidget(depot_label);
    side->addWidget(txtDepo);
    side->addWidget(new QLabel(QStringLiteral("Irányítószám tartomány:"), page));
    auto *range_row = new QHBoxLayout;
    range_row->addWidget(spnTol);
    range_row->addWidget(new QLabel(QStringLiteral("-"), page));
    range_row->addWidget(spnIg);
    side->addLayout(range_row);
    side->addWidget(cmdFutarTartomany);
    side->addWidget(cmdDepoTartomany);
    side->addWidget(cmdMindketto);
    side->addStretch(1);

    auto *lists = new QHBoxLayout;
    lists->addWidget(grdIrsz, 1);
    lists->addLayout(side);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Futárok és depók postai irányítószámhoz rendelése"), page));
    layout->addLayout(lists, 1);

    // One handler serves both radio buttons: they exclude each other within the group box, so
    // choosing optIrsz switches this one off and arrives here as false.
    connect(optTelepules, &QRadioButton::toggled, this, [this](bool on) {
        rules_.postal_codes().set_sorting(on ? iranyitoszamok_rules::sorting::town : iranyitoszamok_rules::sorting::postal_code);
        grdIrsz->follow_cursor();
    });
    // Enter starts a new search, while the button below goes on to the next hit for the same text.
    connect(txtIrszKereses, &QLineEdit::returnPressed, this, [this] { search_postal_code(false); });
    connect(cmdKovetkezo, &QPushButton::clicked, this, [this] { search_postal_code(true); });
    connect(cmdExport, &QPushButton::clicked, this, &beallitasok::export_postal_codes);
    connect(cmdUjIrsz, &QPushButton::clicked, this, &beallitasok::new_postal_code);
    // The three buttons share assign() and differ only in the target they pass, so the range and
    // both boxes are read in one place.
    connect(cmdFutarTartomany, &QPushButton::clicked, this, [this] { assign(range_target::courier); });
    connect(cmdDepoTartomany, &QPushButton::clicked, this, [this] { assign(range_target::depot); });
    connect(cmdMindketto, &QPushButton::clicked, this, [this] { assign(range_target::both); });
    return page;
}

QWidget *beallitasok::build_towns_page()
{
    auto *page = new QWidget(this);
    telepulesek_rules &r = rules_.towns();
    grdVarosok = grid(QStringLiteral("beallitasok_varosok"), page);
    grdVarosok->attach(*r.towns(), {{QStringLiteral("irsz"), QStringLiteral("Irsz."), true},
                                    {QStringLiteral("megnevezes"), QStringLiteral("Település"), true},
                                    {QStringLiteral("megye"), QStringLiteral("Megye"), true}});
    // The filter reads its condition from the rules, so changing it there does not alter the rows
    // shown until the model is rebuilt, as missing_towns() does.
    grdVarosok->model()->set_row_filter([this](const core::Cursor &c, int recno) { return rules_.towns().shown(c, recno); });
    grdTavolsagok = grid(QStringLiteral("beallitasok_tavolsagok"), page);
    // The distances are there to be read: they are loaded anew for the current town and not edited
    // in this grid.
    grdTavolsagok->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    txtVarosKereses = new QLineEdit(page);
    txtVarosKereses->setObjectName(QStringLiteral("txtVarosKereses"));
    ui::limit_to_column(txtVarosKereses, "varos", "megnevezes");
    chkHianyzo = new QCheckBox(QStringLiteral("hiányzó irányítószámos települések"), page);
    chkHianyzo->setObjectName(QStringLiteral("chkHianyzo"));

    auto *search_row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Település keresése:"), page);
    label->setBuddy(txtVarosKereses);
    search_row->addWidget(label);
    search_row->addWidget(txtVarosKereses, 1);
    search_row->addWidget(chkHianyzo);
    auto *lists = new QHBoxLayout;
    lists->addWidget(grdVarosok, 3);
    lists->addWidget(grdTavolsagok, 2);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(search_row);
    layout->addLayout(lists, 1);

    connect(grdVarosok, &ui::list_grid::current_row_changed, this, [this] { show_distances(); });
    connect(txtVarosKereses, &QLineEdit::returnPressed, this, &beallitasok::search_town);
    connect(chkHianyzo, &QCheckBox::toggled, this, &beallitasok::missing_towns);
    return page;
}

// Most text boxes are made from the field tables of the rules and kept by column name in boxes or
// record_boxes, which fill_other_page() walks to load them. A field added to one of those tables
// therefore gets its box, its setter and its loading without further code here.
QWidget *beallitasok::build_other_page()
{
    egyeb_beallitasok_rules &r = rules_.other();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("egyeb"));
    scroll->setWidget(page);

    // The record flag chooses the setter: false sends typed text to set_text(), true to
    // set_record_text(). It has to agree with the map passed in, because fill_other_page() reads
    // the two maps from different sources.
    auto text_box = [&](const settings_field &f, QFormLayout *form, std::map<QString, QLineEdit *> &into, bool record) {
        auto *box = new QLineEdit(page);
        const QString column = QString::fromLatin1(f.column);
        box->setObjectName(column);
        // A row's text takes its column's width, or the page's own limit where
        // that is tighter; the record's fields and the passwords (stored sealed,
        // longer than typed) keep the page's limit.
        if (!record && !egyeb_beallitasok_rules::is_password(f.column)) {
            ui::limit_to_column(box, "global_settings", f.column);
            // The smaller limit wins: a column of 50 characters with a page limit of 30 gives 30,
            // and with a page limit of 80 it stays at 50.
            box->setMaxLength(std::min(box->maxLength(), f.limit));
        } else {
            box->setMaxLength(f.limit);
        }
        if (egyeb_beallitasok_rules::is_password(f.column)) {
            box->setEchoMode(QLineEdit::Password);
            box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 120; }"));
        }
        form->addRow(QString::fromUtf8(f.caption), box);
        into[column] = box;
        // The handlers below keep this pointer and not a copy of the text, so the column names in
        // the field tables have to outlive the dialog.
        const char *c = f.column;
        if (record) {
            // This field is only shown, so it gets no handler either.
            if (qstrcmp(c, "report_path") == 0)
                box->setReadOnly(true);
            else
                connect(box, &QLineEdit::textEdited, this, [this, c](const QString &t) { rules_.other().set_record_text(c, t); });
        } else {
            // textEdited comes only from the user's typing and not from setText(), so these boxes
            // need no test of filling_, unlike the spin and check boxes further down.
            connect(box, &QLineEdit::textEdited, this, [this, c](const QString &t) { rules_.other().set_text(c, t); });
        }
        return box;
    };
    auto group = [&](const QString &title, QGridLayout *grid_layout, int row, int column) {
        auto *g = new QGroupBox(title, page);
        auto *form = new QFormLayout(g);
        grid_layout->addWidget(g, row, column);
        return form;
    };

    auto *columns = new QGridLayout(page);
    QFormLayout *company = group(QStringLiteral("Céges adatok"), columns, 0, 0);
    for (const settings_field &f : egyeb_beallitasok_rules::company_fields())
        text_box(f, company, boxes, false);

    QFormLayout *invoicing = group(QStringLiteral("Számlázási opciók"), columns, 1, 0);
    for (const settings_field &f : egyeb_beallitasok_rules::invoicing_fields())
        text_box(f, invoicing, boxes, false);

    QFormLayout *operation = group(QStringLiteral("Működési paraméterek"), columns, 2, 0);
    spnFelvetelTol = new QSpinBox(page);
    spnFelvetelTol->setObjectName(QStringLiteral("pickupfrom"));
    spnFelvetelIg = new QSpinBox(page);
    spnFelvetelIg->setObjectName(QStringLiteral("pickupuntil"));
    auto *hours = new QHBoxLayout;
    for (QSpinBox *s : {spnFelvetelTol, spnFelvetelIg}) {
        s->setRange(0, 23);
        hours->addWidget(s);
    }
    hours->addStretch(1);
    operation->addRow(QStringLiteral("Csomag felvétel tól - ig:"), hours);
    // Kept out of boxes because it holds a number: commit_divisor() takes it as a whole when the
    // box is left, so a half-typed value is not sent to the rules.
    txtOszto = new QLineEdit(page);
    txtOszto->setObjectName(QStringLiteral("dimenzionalis_oszto"));
    txtOszto->setMaxLength(5);
    operation->addRow(QStringLiteral("Dimenzionális osztó:"), txtOszto);
    for (const settings_field &f : egyeb_beallitasok_rules::operation_fields())
        text_box(f, operation, boxes, false);

    QFormLayout *mail = group(QStringLiteral("Elektronikus kommunikációs beállítások"), columns, 0, 1);
    const auto &mail_fields = egyeb_beallitasok_rules::mail_fields();
    // The first mail field is placed by hand so that the port, which has no caption of its own,
    // comes right under it. The loop further down starts at 1 for this reason.
    text_box(mail_fields[0], mail, boxes, false);
    spnSmtpPort = new QSpinBox(page);
    spnSmtpPort->setObjectName(QStringLiteral("smtp_port"));
    spnSmtpPort->setRange(25, 65000);
    mail->addRow(QString(), spnSmtpPort);
    chkSmtpAuth = new QCheckBox(page);
    chkSmtpAuth->setObjectName(QStringLiteral("smtp_auth"));
    mail->addRow(QStringLiteral("SMTP hitelesítés:"), chkSmtpAuth);
    chkSmtpPlain = new QCheckBox(QStringLiteral("csak helyi vagy megbízható hálózaton"), page);
    chkSmtpPlain->setObjectName(QStringLiteral("smtp_plain_login"));
    chkSmtpPlain->setToolTip(QStringLiteral("A jelszó titkosítás (STARTTLS) nélkül is elküldhető a kiszolgálónak."));
    mail->addRow(QStringLiteral("Titkosítatlan bejelentkezés:"), chkSmtpPlain);
    for (size_t i = 1; i < mail_fields.size(); ++i)
        text_box(mail_fields[i], mail, boxes, false);
    // This field must be among those added so far: for a missing key operator[] would insert a
    // null pointer, which is then dereferenced.
    boxes[QStringLiteral("sms_vege")]->setToolTip(
        QStringLiteral("Az SMS értesítési szöveg vége. A szöveg eleje fix, nem változtatható."));
    for (const settings_field &f : egyeb_beallitasok_rules::dpd_fields())
        text_box(f, mail, boxes, false);
    auto *preset_row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        cmdPreset[i] = button(r.presets()[static_cast<size_t>(i)].name, "cmdPreset", page);
        // Replaces the common name given by button(), so the three can be told apart: i = 0 gives
        // cmdPreset1 and i = 2 gives cmdPreset3.
        cmdPreset[i]->setObjectName(QStringLiteral("cmdPreset%1").arg(i + 1));
        preset_row->addWidget(cmdPreset[i]);
        // A preset is applied in the rules and not in the boxes, so the page is filled again to
        // show it; when it is refused the page stays as it is.
        connect(cmdPreset[i], &QPushButton::clicked, this, [this, i] {
            if (rules_.other().apply_preset(i))
                fill_other_page();
        });
    }
    mail->addRow(QString(), preset_row);

    QFormLayout *imports = group(QStringLiteral("Importálás"), columns, 3, 0);
    txtTarvoUgyfel = new QLineEdit(page);
    txtTarvoUgyfel->setObjectName(QStringLiteral("tarvo_customer_id"));
    txtTarvoUgyfel->setMaxLength(10);
    imports->addRow(QStringLiteral("Tarvo fuvarleveleinek ügyfele (azonosító):"), txtTarvoUgyfel);
    for (const settings_field &f : egyeb_beallitasok_rules::import_fields())
        text_box(f, imports, boxes, false);

    QFormLayout *local = group(QStringLiteral("Helyi gépre érvényes beállítások"), columns, 1, 1);
    const auto &record_fields = egyeb_beallitasok_rules::record_fields();
    // The first two record fields stand above the check box and the rest below it, so the table
    // needs at least two entries and their order decides the layout.
    text_box(record_fields[0], local, record_boxes, true);
    text_box(record_fields[1], local, record_boxes, true);
    chkKereses = new QCheckBox(QStringLiteral("Nyilvántartásban a kereső mező az alapértelmezett"), page);
    chkKereses->setObjectName(QStringLiteral("kereses"));
    local->addRow(chkKereses);
    for (size_t i = 2; i < record_fields.size(); ++i)
        text_box(record_fields[i], local, record_boxes, true);
    // Row 4 lies below the last group, in row 3, and takes the spare height, so the groups are not
    // pulled apart in a tall window.
    columns->setRowStretch(4, 1);

    // valueChanged and toggled also fire when the program sets a value. Without the test of
    // filling_, loading the page would send the values back to the rules as edits.
    connect(spnFelvetelTol, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            rules_.other().set_number("pickupfrom", v);
    });
    connect(spnFelvetelIg, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            rules_.other().set_number("pickupuntil", v);
    });
    connect(spnSmtpPort, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            rules_.other().set_number("smtp_port", v);
    });
    connect(chkSmtpAuth, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            rules_.other().set_smtp_auth(on);
    });
    connect(chkSmtpPlain, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            rules_.other().set_smtp_plain_login(on);
    });
    connect(chkKereses, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            rules_.other().set_kereses(on);
    });
    connect(txtOszto, &QLineEdit::editingFinished, this, &beallitasok::commit_divisor);
    connect(txtTarvoUgyfel, &QLineEdit::editingFinished, this, &beallitasok::commit_tarvo_customer);
    // Comes after all widgets are made and connected, because it touches each of them, the preset
    // buttons included.
    fill_other_page();
    return scroll;
}

void beallitasok::fill_other_page()
{
    egyeb_beallitasok_rules &r = rules_.other();
    // Stays set until the last widget is loaded. A new early return in between would have to clear
    // it, or later edits of the spin and check boxes would be ignored.
    filling_ = true;
    for (auto &[column, box] : boxes) {
        const QByteArray c = column.toLatin1();
        // Passwords are read through their own accessor, because the column holds them sealed.
        box->setText(egyeb_beallitasok_rules::is_password(c.constData()) ? r.password(c.constData()) : r.text(c.constData()));
    }
    for (auto &[field, box] : record_boxes)
        box->setText(r.record_text(field.toLatin1().constData()));
    const Value divisor = r.number("dimenzionalis_oszto");
    // A missing number is shown as an empty box and not as 0; commit_divisor() builds its
    // comparison text in the same way.
    txtOszto->setText(divisor.is_null() ? QString() : QString::number(divisor.to_int()));
    const Value tarvo = r.number("tarvo_customer_id");
    txtTarvoUgyfel->setText(tarvo.is_null() ? QString() : QString::number(tarvo.to_int()));
    spnFelvetelTol->setValue(static_cast<int>(r.number("pickupfrom").to_int()));
    spnFelvetelIg->setValue(static_cast<int>(r.number("pickupuntil").to_int()));
    const Value port = r.number("smtp_port");
    // A missing port is shown as 25, the lowest value the box takes. As filling_ is set, this does
    // not write 25 into the settings.
    spnSmtpPort->setValue(port.is_null() ? 25 : static_cast<int>(port.to_int()));
    chkSmtpAuth->setChecked(r.smtp_auth());
    chkSmtpPlain->setChecked(r.smtp_plain_login());
    chkKereses->setChecked(r.kereses());
    // Asked again at each filling, so the buttons also follow the state that a preset has just
    // brought about.
    for (int i = 0; i < 3; ++i)
        cmdPreset[i]->setEnabled(r.preset_enabled(i));
    filling_ = false;
}

void beallitasok::commit_divisor()
{
    egyeb_beallitasok_rules &r = rules_.other();
    const Value stored = r.number("dimenzionalis_oszto");
    const QString shown = stored.is_null() ? QString() : QString::number(stored.to_int());
    // editingFinished also comes when the box is left unchanged, and finish() calls this once
    // more; text equal to the stored number ends here. With 5000 stored, " 5000 " counts as
    // unchanged. A user without the right to edit also stops here.
    if (txtOszto->text().trimmed() == shown || !r.editable())
        return;
    // A refused entry is replaced by the stored value, so the box does not go on showing a number
    // that was not taken.
    if (!r.set_divisor(txtOszto->text()))
        txtOszto->setText(shown);
}

void beallitasok::commit_tarvo_customer()
{
    egyeb_beallitasok_rules &r = rules_.other();
    const Value stored = r.number("tarvo_customer_id");
    const QString shown = stored.is_null() ? QString() : QString::number(stored.to_int());
    // The same comparison as for the divisor: with no customer stored, shown is empty, so leaving
    // an empty box does not reach set_tarvo_customer().
    if (txtTarvoUgyfel->text().trimmed() == shown || !r.editable())
        return;
    if (!r.set_tarvo_customer(txtTarvoUgyfel->text()))
        txtTarvoUgyfel->setText(shown);
}

void beallitasok::page_changed(int page)
{
    status->showMessage(rules_.status_text(page));
    // The two pages with a search box put the focus into it; on the others the focus stays where
    // Qt leaves it.
    if (page == 1)
        txtIrszKereses->setFocus();
    else if (page == 2)
        txtVarosKereses->setFocus();
}

void beallitasok::away(const std::function<void()> &step)
{
    hide();
    step();
    show();
    // The dialog that was open gave the toolbar's buttons back: this screen is still open.
    if (ui::mytoolbar *t = ui::tbar())
        t->disable_buttons();
}

void beallitasok::new_exception_code()
{
    const QString answer = ask(QStringLiteral("Új kivétel"), QStringLiteral("Kivétel két betűs kódja: "), this,
                               [](QLineEdit *e) { ui::limit_to_column(e, "exception_code", "exception_code"); });
    // The answer goes on as typed, even if it is empty; the focus moves to the list only when
    // add_code() reports success.
    if (rules_.exception_codes().add_code(answer))
        focus_cell(grdKivetelek, QStringLiteral("exception_code"));
}

void beallitasok::search_postal_code(bool next)
{
    iranyitoszamok_rules &r = rules_.postal_codes();
    const QString text = txtIrszKereses->text();
    // A blank search ends before anything changes, so the order and the current row stay as they
    // are.
    if (text.trimmed().isEmpty())
        return;
    const bool found = next ? r.search_next(text) : r.search(text);
    {
        // The button is set to town order whether or not there was a hit. The blocker holds back
        // its toggled handler, which would otherwise call set_sorting() after the search has
        // already placed the cursor.
        const QSignalBlocker block(optTelepules);
        optTelepules->setChecked(true);
    }
    if (found)
        focus_cell(grdIrsz, QStringLiteral("city"));
    else
        grdIrsz->follow_cursor();
}

void beallitasok::export_postal_codes()
{
    // No chooser and a cancelled one look the same from here on: both hand an empty path to
    // export_to().
    const QString path = choose_export_file ? choose_export_file(this) : QString();
    rules_.postal_codes().export_to(path);
}

void beallitasok::new_postal_code()
{
    iranyitoszamok_rules &r = rules_.postal_codes();
    const QString title = QStringLiteral("Új irányítószám");
    // Four digits and the blanks around them.
    const QString first = ask(title, QStringLiteral("Az új település irányítószáma: "), this, [](QLineEdit *e) { e->setMaxLength(9); });
    if (first.trimmed().isEmpty())
        return;
    // The code is checked before the town is asked for, so a refused one ends the entry without a
    // second question.
    const std::optional<int> code = r.new_code(first);
    if (!code)
        return;
    const QString town = ask(title, QStringLiteral("Az új település neve: "), this,
                             [](QLineEdit *e) { ui::limit_to_column(e, "postal_code", "city"); });
    if (town.trimmed().isEmpty())
        return;
    // The name goes in without its outer blanks, and the focus moves to the new row only if it was
    // really added.
    if (r.add_postal_code(*code, town.trimmed()))
        focus_cell(grdIrsz, QStringLiteral("city"));
}

void beallitasok::assign(range_target what)
{
    iranyitoszamok_rules &r = rules_.postal_codes();
    // Courier and depot are both passed whatever button was pressed; the target tells
    // assign_range() which of them is meant.
    r.assign_range(spnTol->value(), spnIg->value(), what, r.range_courier(cboFutar->value()), txtDepo->text().trimmed());
    // The assignment works on the cursor behind the grid's back, so the model is rebuilt before
    // the grid looks for the current row.
    grdIrsz->model()->rebuild();
    grdIrsz->follow_cursor();
    // Back to the courier box, ready for the next range.
    cboFutar->setFocus();
}

void beallitasok::show_distances()
{
    // The grid lets go of its cursor before load_distances() runs, so it does not hold on to rows
    // that are being replaced. If distances() then gives null, the grid stays detached.
    grdTavolsagok->detach();
    rules_.towns().load_distances();
    if (core::Cursor *d = rules_.towns().distances())
        grdTavolsagok->attach(*d, {{QStringLiteral("megnevezes"), QStringLiteral("Település")},
                                   {QStringLiteral("km"), QStringLiteral("Km")}});
}

void beallitasok::search_town()
{
    if (txtVarosKereses->text().trimmed().isEmpty())
        return;
    // Detached before the search moves the town, so the old town's distances do not stand beside
    // the new one.
    grdTavolsagok->detach();
    const bool found = rules_.towns().search(txtVarosKereses->text());
    if (found) {
        // Moving the grid would emit current_row_changed and load the distances; they are loaded
        // below in any case, so the signal is blocked to avoid doing it twice.
        const QSignalBlocker block(grdVarosok);
        focus_cell(grdVarosok, QStringLiteral("megnevezes"));
    }
    // Needed without a hit too, because the distances were detached above and the current town's
    // have to come back.
    show_distances();
}

void beallitasok::missing_towns(bool on)
{
    // The condition must be set before rebuild(), which asks the filter anew for the rows.
    rules_.towns().set_missing_only(on);
    grdVarosok->model()->rebuild();
    if (core::Cursor *c = rules_.towns().towns()) {
        const auto &shown = grdVarosok->model()->shown();
        // The current town may now be filtered out, so the cursor goes to the first row shown.
        // When no row is left, the cursor is not moved.
        if (!shown.empty())
            c->go_to(shown.front());
        grdVarosok->follow_cursor();
    }
    status->showMessage(rules_.towns().count_text());
    // The current town may have changed, so its distances are loaded again.
    show_distances();
}

void beallitasok::finish()
{
    // done() and the destructor both end up here; the second call must not touch the rules or the
    // toolbar again.
    if (closed_)
        return;
    closed_ = true;
    // An edit still open in a grid or a box is taken before the lists are written.
    if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    if (rules_.opened()) {
        // Both number boxes are committed directly as well, in case losing the focus has not done
        // it; an unchanged one returns at once. This has to come before rules_.close().
        commit_divisor();
        commit_tarvo_customer();
        // The grids are detached before the rules close, so that none of them is left pointing at
        // a closed cursor.
        for (ui::list_grid *g : {grdKivetelek, grdIrsz, grdVarosok, grdTavolsagok})
            if (g)
                g->detach();
        rules_.close();
    }
    ui::show_toolbar();
    toolbar_off_.release();
}

void beallitasok::done(int r)
{
    // Runs before QDialog::done() hides the window, while the focus is still in the box or grid
    // being edited and finish() can take that edit.
    finish();
    QDialog::done(r);
}

void open_beallitasok(services::catables &ca, QWidget *parent)
{
    // Asked before anything is built, so a refused user does not cause the lists to be loaded.
    if (!beallitasok_rules::allowed())
        return;
    QSettings installation;
    beallitasok form(ca, load_smtp_presets(installation), parent);
    // If the rules did not open, the form is dropped unseen, and its destructor still runs
    // finish() to give the toolbar back.
    if (form.opened())
        form.exec();
}

} // namespace shell
