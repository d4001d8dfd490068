/*
 * Lets the user write back who received a shipment and when, with its replacement parcel, return
 * shipment and exception codes. The form holds no record itself: from_fields() copies the boxes
 * into rules_.f, a rules_ call works on it, and to_fields() shows the result. Choosing a courier
 * fills the grid, and moving in the grid or looking up a number fills the boxes. showing_ is
 * raised while code moves the grid, so that this does not count as the user's choice. The grid
 * must be detached before the rules replace or close the cursor it shows.
 */
#include "depot/visszairas.h"

#include "services/catables.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"
#include "ui/program_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace depot {

using core::Value;

namespace {

const QString moment_format = QStringLiteral("yyyy.MM.dd HH:mm:ss");

// A plain date is shown with 00:00:00, so that it has the same form as a full moment; a value of
// another type falls back to its own text.
QString moment_text(const Value &v)
{
    if (v.is_null())
        return {};
    if (v.type() == Value::kind::datetime)
        return v.as_datetime().toString(moment_format);
    if (v.type() == Value::kind::date)
        return QDateTime(v.as_date(), QTime(0, 0)).toString(moment_format);
    return v.to_text();
}

// The formats are tried from the longest to the shortest and must fit the whole text, so missing
// seconds read as 0 and a date alone reads as midnight. Text that fits none of them gives null,
// just as an empty box does.
Value moment_of(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QString &f : {moment_format, QStringLiteral("yyyy.MM.dd HH:mm"), QStringLiteral("yyyy.MM.dd")}) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid())
            return Value(d);
    }
    return {};
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog an auto-default button is pressed by Enter in another field. This is off because
    // Enter here starts the waybill search or moves the focus.
    b->setAutoDefault(false);
    ui::press_on_enter(b);
    return b;
}

QLineEdit *line(const char *name, int max, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // With 0 the box keeps Qt's own large default, which stored() then narrows.
    if (max > 0)
        e->setMaxLength(max);
    return e;
}

// A box whose text goes to the shipment's `column`, by the shared rule; a
// positive `tighter` keeps the screen's narrower limit.
QLineEdit *stored(const char *name, const char *column, int tighter, QWidget *parent)
{
    QLineEdit *e = line(name, 0, parent);
    // The column's limit must be set first, because the tighter one is compared with it and can
    // only narrow it: with `tighter` 40, a column of 60 gives 40 and a column of 30 stays at 30.
    ui::limit_to_column(e, "pickup", column);
    if (tighter > 0 && tighter < e->maxLength())
        e->setMaxLength(tighter);
    return e;
}

QTreeWidget *code_list(const char *name, QWidget *parent)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setColumnCount(2);
    t->setHeaderHidden(true);
    t->setRootIsDecorated(false);
    return t;
}

} // namespace

// Builds the widgets before the rules are opened, and connects the signals only after the courier
// list and the date are filled, so that the filling sets off no handler.
visszairas::visszairas(services::catables &ca, QWidget *parent) : ui::alap(parent), rules_(ca)
{
    setObjectName(QStringLiteral("visszairas"));
    setWindowTitle(QStringLiteral("Visszaírás"));
    setSizeGripEnabled(true);
    QWidget *box = container();

    delidate = new QDateEdit(box);
    delidate->setObjectName(QStringLiteral("delidate"));
    delidate->setCalendarPopup(true);
    delidate->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    cbCourier = new QComboBox(box);
    cbCourier->setObjectName(QStringLiteral("cbCourier"));
    cbCourier->setMaxVisibleItems(6);
    g = new ui::list_grid(QStringLiteral("visszairas"), box);
    g->setObjectName(QStringLiteral("g"));
    ui::list_grid_features features;
    features.search = false;
    features.column_chooser = false;
    features.export_xlsx = false;
    features.templates = false;
    g->set_features(features);
    g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->view()->setShowGrid(false);

    // A scanned identifier, wider than the number it yields: the look-up
    // refuses a number longer than the column instead of a cut one.
    txtFuvarlevelszam = line("txtFuvarlevelszam", 32, box);
    txtFuvarlevelszam->setValidator(new ui::nul_free_validator(nullptr, txtFuvarlevelszam));
    // The receivers and the note keep this screen's narrower limits under the
    // columns' (the note is joined to the shipment's own).
    txtReceiver = stored("txtReceiver", "receiver", 40, box);
    // 19 is the length of a full moment in moment_format, "yyyy.MM.dd HH:mm:ss"; the same holds
    // for the replacement date below.
    txtReceiptdate = line("txtReceiptdate", 19, box);
    txtCserecsomagAtvevo = stored("txtCserecsomagAtvevo", "delivery_replacement_receiver", 40, box);
    txtCserecsomagAtveltelDatuma = line("txtCserecsomagAtveltelDatuma", 19, box);
    txtVisszaruFuvarlevelszam = stored("txtVisszaruFuvarlevelszam", "return_shipment_tracking_number", 0, box);
    // Six characters match the validator's upper bound of 999999.
    txtVisszaruDarab = line("txtVisszaruDarab", 6, box);
    txtVisszaruDarab->setValidator(new QIntValidator(0, 999999, txtVisszaruDarab));
    txtMegjegyzes = stored("txtMegjegyzes", "note", 40, box);
    cmdBelyegzo = button(QStringLiteral("Bélyegző"), "cmdBelyegzo", box);
    cmdMaiDatum = button(QStringLiteral("&Mai dátum"), "cmdMaiDatum", box);
    cmdMaiDatumCserecsomag = button(QStringLiteral("Mai dátum"), "cmdMaiDatumCserecsomag", box);
    cmdMentes = button(QStringLiteral("Menté&s"), "cmdMentes", box);
    chkEV = new QCheckBox(QStringLiteral("ÉV"), box);
    chkEV->setObjectName(QStringLiteral("chkEV"));
    chkVV = new QCheckBox(QStringLiteral("VV"), box);
    chkVV->setObjectName(QStringLiteral("chkVV"));
    lstKivetelEV = code_list("lstKivetelEV", box);
    lstKivetelVV = code_list("lstKivetelVV", box);
    statusz = new QStatusBar(box);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Dátum:"), box));
    top->addWidget(delidate);
    top->addWidget(new QLabel(QStringLiteral("Futár:"), box));
    top->addWidget(cbCourier, 1);
    auto *fields = new QGridLayout;
    auto *waybill_label = new QLabel(QStringLiteral("Fuvarlevélszám:"), box);
    waybill_label->setToolTip(
        QStringLiteral("Minden egyéb szűréstől független keresés. Entert kell a keresés indításához nyomni."));
    // The last widget of each line advances `row`, so a new line must do so exactly once, or lines
    // overlap.
    int row = 0;
    fields->addWidget(waybill_label, row, 0);
    fields->addWidget(txtFuvarlevelszam, row++, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Átvevő:"), box), row, 0);
    fields->addWidget(txtReceiver, row, 1);
    fields->addWidget(cmdBelyegzo, row++, 2);
    fields->addWidget(new QLabel(QStringLiteral("Átvétel dátuma:"), box), row, 0);
    fields->addWidget(txtReceiptdate, row, 1);
    fields->addWidget(cmdMaiDatum, row++, 2);
    fields->addWidget(new QLabel(QStringLiteral("Cserecsomag átvevő:"), box), row, 0);
    fields->addWidget(txtCserecsomagAtvevo, row++, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Cserecsomag átvétel dátuma:"), box), row, 0);
    fields->addWidget(txtCserecsomagAtveltelDatuma, row, 1);
    fields->addWidget(cmdMaiDatumCserecsomag, row++, 2);
    fields->addWidget(new QLabel(QStringLiteral("Visszáru fuv.szám/db:"), box), row, 0);
    fields->addWidget(txtVisszaruFuvarlevelszam, row, 1);
    fields->addWidget(txtVisszaruDarab, row++, 2);
    fields->addWidget(new QLabel(QStringLiteral("Megjegyzés:"), box), row, 0);
    fields->addWidget(txtMegjegyzes, row++, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto *codes = new QGridLayout;
    codes->addWidget(chkEV, 0, 0);
    codes->addWidget(new QLabel(QStringLiteral("ÉV kivétel kódja"), box), 0, 1);
    codes->addWidget(lstKivetelEV, 1, 0, 1, 2);
    codes->addWidget(chkVV, 0, 2);
    codes->addWidget(new QLabel(QStringLiteral("VV kivétel kódja"), box), 0, 3);
    codes->addWidget(lstKivetelVV, 1, 2, 1, 2);
    auto *lower = new QHBoxLayout;
    lower->addLayout(fields, 1);
    lower->addLayout(codes, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    container_layout()->addLayout(top);
    container_layout()->addWidget(g, 1);
    container_layout()->addLayout(lower);
    container_layout()->addLayout(buttons);
    container_layout()->addWidget(statusz);

    // The tab order differs from the layout: the note stands under the left-hand fields but is
    // reached after the code lists, just before the save button.
    setTabOrder(delidate, cbCourier);
    setTabOrder(cbCourier, txtFuvarlevelszam);
    setTabOrder(txtFuvarlevelszam, txtReceiver);
    setTabOrder(txtReceiver, cmdBelyegzo);
    setTabOrder(cmdBelyegzo, txtReceiptdate);
    setTabOrder(txtReceiptdate, cmdMaiDatum);
    setTabOrder(cmdMaiDatum, txtCserecsomagAtvevo);
    setTabOrder(txtCserecsomagAtvevo, txtCserecsomagAtveltelDatuma);
    setTabOrder(txtCserecsomagAtveltelDatuma, cmdMaiDatumCserecsomag);
    setTabOrder(cmdMaiDatumCserecsomag, txtVisszaruFuvarlevelszam);
    setTabOrder(txtVisszaruFuvarlevelszam, txtVisszaruDarab);
    setTabOrder(txtVisszaruDarab, chkEV);
    setTabOrder(chkEV, lstKivetelEV);
    setTabOrder(lstKivetelEV, chkVV);
    setTabOrder(chkVV, lstKivetelVV);
    setTabOrder(lstKivetelVV, txtMegjegyzes);
    setTabOrder(txtMegjegyzes, cmdMentes);

    opened_ = rules_.open();
    if (opened_) {
        // The courier's id travels as item data; choose_courier() reads it back from the chosen
        // entry, so the names need not be unique.
        if (core::Cursor *c = rules_.couriers()) {
            for (c->go_top(); !c->eof(); c->skip())
                cbCourier->addItem(c->get(QStringLiteral("name")).to_text().trimmed(), QVariant::fromValue(c->get(QStringLiteral("courier_id")).to_int()));
        }
        // Adding the first entry to an empty combo box selects it. This undoes that, so no courier
        // appears chosen while the grid is still empty.
        cbCourier->setCurrentIndex(-1);
    }
    // Done even when opening failed, so the picker shows the rules' day in either case.
    delidate->setDate(rules_.picker_day);

    // Only these widgets reach eventFilter(): one added there by name must be listed here as well.
    // The line edits are listed also for the select-all on a mouse press.
    for (QWidget *w : std::initializer_list<QWidget *>{delidate, txtReceiver, txtReceiptdate, txtCserecsomagAtvevo,
                                                       txtCserecsomagAtveltelDatuma, txtVisszaruFuvarlevelszam, txtVisszaruDarab,
                                                       txtMegjegyzes, txtFuvarlevelszam, cmdMaiDatumCserecsomag, lstKivetelEV,
                                                       lstKivetelVV})
        w->installEventFilter(this);

    // `activated` fires only for a choice made by the user, also when the same courier is picked
    // again, which reloads the grid.
    connect(cbCourier, qOverload<int>(&QComboBox::activated), this, [this](int) { choose_courier(); });
    connect(g, &ui::list_grid::current_row_changed, this, [this](int recno) {
        // While showing_ is set the code itself is moving the grid, and loading the row here would
        // overwrite the boxes halfway through. A negative number means no row.
        if (showing_ || recno < 0)
            return;
        rules_.show_row();
        to_fields();
    });
    connect(g, &ui::list_grid::row_activated, this, [this](int) { txtFuvarlevelszam->setFocus(); });
    connect(txtFuvarlevelszam, &QLineEdit::returnPressed, this, [this] {
        if (txtFuvarlevelszam->text().trimmed().isEmpty())
            return;
        // The typed number reaches the rules only through from_fields(); the lookup works on
        // rules_.f and not on the boxes.
        from_fields();
        const bool found = rules_.lookup();
        to_fields();
        // With saving disabled there is nothing to fill in, so the number is selected and the next
        // scan replaces it. The focus is set after to_fields(), because that call can move it to a
        // code list.
        if (!rules_.f.save_enabled) {
            txtFuvarlevelszam->setFocus();
            txtFuvarlevelszam->selectAll();
        } else if (found) {
            // The receiver is what comes next: it must not be typed onto the number.
            txtReceiver->setFocus();
            txtReceiver->selectAll();
        }
    });
    connect(cmdBelyegzo, &QPushButton::clicked, this, [this] {
        txtReceiver->setText(QStringLiteral("BÉLYEGZŐ"));
        txtVisszaruFuvarlevelszam->setFocus();
    });
    connect(cmdMaiDatum, &QPushButton::clicked, this, [this] {
        // Only the picker's day is handed over and only the receipt box is refreshed, so text
        // typed in the other boxes stays as it is.
        rules_.picker_day = delidate->date();
        rules_.mai_datum();
        txtReceiptdate->setText(moment_text(rules_.f.receipt));
        focus_at_date(txtReceiptdate);
    });
    connect(cmdMaiDatumCserecsomag, &QPushButton::clicked, this, [this] { cserecsomag_mai_datum(); });
    // textChanged also fires on setText(), so the count box follows the number when a record is
    // loaded as well as when the user types.
    connect(txtVisszaruFuvarlevelszam, &QLineEdit::textChanged, this,
            [this](const QString &t) { txtVisszaruDarab->setEnabled(!t.trimmed().isEmpty()); });
    // `toggled` also fires when to_fields() sets the box, so loading a record with a return mark
    // fills its code list through the same path.
    connect(chkEV, &QCheckBox::toggled, this, [this](bool on) { tick(true, on); });
    connect(chkVV, &QCheckBox::toggled, this, [this](bool on) { tick(false, on); });
    connect(cmdMentes, &QPushButton::clicked, this, [this] { mentes(); });

    ui::press_on_enter(cmdBezaras());
    for (QLineEdit *moment : {txtReceiptdate, txtCserecsomagAtveltelDatuma})
        ui::fit_date_box(moment, moment_format);

    // Nothing is loaded yet; to_fields() enables these boxes later, when the record calls for
    // them.
    txtVisszaruDarab->setEnabled(false);
    txtCserecsomagAtvevo->setEnabled(false);
    txtCserecsomagAtveltelDatuma->setEnabled(false);
    resize(900, 640);
    delidate->setFocus();
}

// Covers a form destroyed without having gone through done(); closed_ makes sure the rules are
// closed once, whichever comes first. The grid lets go of the cursor before rules_.close().
visszairas::~visszairas()
{
    if (!closed_) {
        closed_ = true;
        g->detach();
        rules_.close();
    }
}

// Accepting and rejecting a dialog both end here, so the rules are closed while the form still
// exists, and a second call skips the closing.
void visszairas::done(int r)
{
    if (!closed_) {
        closed_ = true;
        g->detach();
        rules_.close();
    }
    ui::alap::done(r);
}

void visszairas::choose_courier()
{
    const int i = cbCourier->currentIndex();
    if (i < 0)
        return;
    rules_.picker_day = delidate->date();
    // The grid still shows the previous courier's cursor, which the next call may replace, so it
    // has to let go first.
    g->detach();
    rules_.choose_courier(cbCourier->itemData(i).toInt());
    if (core::Cursor *c = rules_.dispatches()) {
        // Attaching and positioning can report row changes. They are silenced here, and the boxes
        // are filled once by to_fields() below.
        showing_ = true;
        g->attach(*c, {{QStringLiteral("tracking_number"), QStringLiteral("Fuvarlevélszám")},
                       {QStringLiteral("name"), QStringLiteral("Címzett neve")},
                       {QStringLiteral("city"), QStringLiteral("Város")},
                       {QStringLiteral("receiver"), QStringLiteral("Átvevő")},
                       {QStringLiteral("receiver_date"), QStringLiteral("Átvétel dátuma")},
                       {QStringLiteral("return_shipment_tracking_number"), QStringLiteral("Visszáru fuvarlevélszám")},
                       {QStringLiteral("return_shipment_packs"), QStringLiteral("Visszáru db")},
                       {QStringLiteral("delivery_replacement_receiver"), QStringLiteral("Cserecsomag átvevő")},
                       {QStringLiteral("delivery_replacement_receiver_date"), QStringLiteral("Cserecs.átv.dátuma")},
                       {QStringLiteral("delivery_live_return"), QStringLiteral("ÉV")},
                       {QStringLiteral("delivery_final_return"), QStringLiteral("VV")}});
        g->view()->resizeColumnsToContents();
        c->go_top();
        g->follow_cursor();
        showing_ = false;
    }
    to_fields();
    // Must follow to_fields(), which can move the focus to a code list; the user can then scan a
    // number straight away.
    txtFuvarlevelszam->setFocus();
}

// Overwrites every box from rules_.f, so typed text that has not gone through from_fields() is
// lost. Setting a check box runs tick(), which may fill a list and take the focus; callers that
// care where the focus ends set it afterwards.
void visszairas::to_fields()
{
    const auto &f = rules_.f;
    txtFuvarlevelszam->setText(f.waybill);
    txtReceiver->setText(f.receiver);
    txtReceiptdate->setText(moment_text(f.receipt));
    txtCserecsomagAtvevo->setText(f.replacement_receiver);
    txtCserecsomagAtveltelDatuma->setText(moment_text(f.replacement_date));
    txtVisszaruFuvarlevelszam->setText(f.return_number);
    txtVisszaruDarab->setText(QString::number(f.return_packs));
    // Needed besides the textChanged handler, which does not run when the number is the same as
    // before.
    txtVisszaruDarab->setEnabled(!f.return_number.trimmed().isEmpty());
    txtCserecsomagAtvevo->setEnabled(f.replacement_enabled);
    txtCserecsomagAtveltelDatuma->setEnabled(f.replacement_enabled);
    txtMegjegyzes->setText(f.note);
    cmdMentes->setEnabled(f.save_enabled);
    // Going from a VV record to an EV one, chkEV is ticked first and disables chkVV, then chkVV is
    // cleared and its list emptied. chkEV ends enabled and chkVV disabled, as after a click by the
    // user.
    if (chkEV->isChecked() != f.ev)
        chkEV->setChecked(f.ev);
    if (chkVV->isChecked() != f.vv)
        chkVV->setChecked(f.vv);
}

// Copies every box and the picker's day into the rules, so their next call works on what is on the
// screen. A blank or unreadable moment becomes null, and an empty count becomes 0.
void visszairas::from_fields()
{
    auto &f = rules_.f;
    f.waybill = txtFuvarlevelszam->text();
    f.receiver = txtReceiver->text();
    f.receipt = moment_of(txtReceiptdate->text());
    f.replacement_receiver = txtCserecsomagAtvevo->text();
    f.replacement_date = moment_of(txtCserecsomagAtveltelDatuma->text());
    f.return_number = txtVisszaruFuvarlevelszam->text();
    f.return_packs = txtVisszaruDarab->text().trimmed().toInt();
    f.note = txtMegjegyzes->text();
    f.ev = chkEV->isChecked();
    f.vv = chkVV->isChecked();
    // The code is the first column of the list's current item. It is taken only while its check
    // box is ticked; otherwise, or with no current item, it goes to the rules as an empty text.
    auto chosen = [](QTreeWidget *t) { return t->currentItem() ? t->currentItem()->text(0) : QString(); };
    f.ev_code = f.ev ? chosen(lstKivetelEV) : QString();
    f.vv_code = f.vv ? chosen(lstKivetelVV) : QString();
    rules_.picker_day = delidate->date();
}

void visszairas::fill_codes(QTreeWidget *list, const core::Cursor *codes)
{
    list->clear();
    if (!codes)
        return;
    // Reads the rows by number instead of moving the cursor, so the position in the code table
    // stays where it was. The first two columns must be the code and its text.
    for (int r = 0; r < codes->physical_count(); ++r)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{codes->value(r, 0).to_text().trimmed(), codes->value(r, 1).to_text().trimmed()}));
    list->resizeColumnToContents(0);
    // from_fields() takes the current item as the chosen code, so the filling must not leave one
    // behind by itself.
    list->setCurrentItem(nullptr);
    list->clearSelection();
}

// Keeps the two marks exclusive: while one is ticked the other box is disabled, and clearing it
// enables the other again. The list is refilled on each tick and emptied on each clearing, so an
// earlier choice of code does not survive.
void visszairas::tick(bool ev, bool on)
{
    QCheckBox *other = ev ? chkVV : chkEV;
    QTreeWidget *list = ev ? lstKivetelEV : lstKivetelVV;
    other->setEnabled(!on);
    if (on) {
        fill_codes(list, ev ? &rules_.live_codes() : &rules_.final_codes());
        list->setFocus();
    } else {
        list->clear();
    }
}

void visszairas::focus_at_date(QLineEdit *field)
{
    field->setFocus();
    field->deselect();
    // In "yyyy.MM.dd HH:mm:ss" position 8 is the first digit of the day, the part most likely to
    // be corrected. A shorter text puts the cursor at its end, an empty one at 0.
    field->setCursorPosition(std::min<int>(8, static_cast<int>(field->text().size())));
}

// Runs both on a click and when the button gains the focus. All boxes are handed over first,
// because the rules decide from the record whether a date applies; if not, the focus goes on to
// the save button.
void visszairas::cserecsomag_mai_datum()
{
    from_fields();
    if (rules_.mai_datum_cserecsomag()) {
        txtCserecsomagAtveltelDatuma->setText(moment_text(rules_.f.replacement_date));
        focus_at_date(txtCserecsomagAtveltelDatuma);
    } else {
        cmdMentes->setFocus();
    }
}

// Hands the boxes over, saves, and shows the rules' status whether or not the saving succeeded.
// After a failure the boxes keep what was typed, so the user can correct it; only the save button
// is brought up to date.
void visszairas::mentes()
{
    from_fields();
    const visszairas_rules::save_result r = rules_.save();
    statusz->showMessage(rules_.status);
    if (r.stored) {
        // The save may have moved the cursor or changed the row: the grid follows without
        // reloading the boxes, and the viewport is repainted to show the new values.
        showing_ = true;
        g->follow_cursor();
        g->view()->viewport()->update();
        showing_ = false;
        to_fields();
        // Comes after to_fields(), which can fill a list and disable a check box through tick().
        // Both lists are emptied and both boxes made available for the next shipment.
        lstKivetelEV->clear();
        lstKivetelVV->clear();
        chkEV->setEnabled(true);
        chkVV->setEnabled(true);
    } else {
        cmdMentes->setEnabled(rules_.f.save_enabled);
    }
    using focus = visszairas_rules::focus;
    // The focus is set last, so that nothing above can take it away from the field the rules
    // named; `none` leaves it where it is.
    switch (r.go) {
    case focus::waybill: txtFuvarlevelszam->setFocus(); break;
    case focus::receiver: txtReceiver->setFocus(); break;
    case focus::replacement_receiver: txtCserecsomagAtvevo->setFocus(); break;
    case focus::return_number: txtVisszaruFuvarlevelszam->setFocus(); break;
    case focus::note: txtMegjegyzes->setFocus(); break;
    case focus::return_packs: txtVisszaruDarab->setFocus(); break;
    case focus::ev_code: lstKivetelEV->setFocus(); break;
    case focus::vv_code: lstKivetelVV->setFocus(); break;
    case focus::save: cmdMentes->setFocus(); break;
    case focus::none: break;
    }
}

bool visszairas::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && o == delidate) {
            cbCourier->setFocus();
            // Returning true consumes the key, so neither the widget nor the dialog acts on the
            // same Enter.
            return true;
        }
        if (enter && (o == lstKivetelEV || o == lstKivetelVV)) {
            cmdMentes->setFocus();
            return true;
        }
    } else if (e->type() == QEvent::FocusIn && o == cmdMaiDatumCserecsomag) {
        // The call moves the focus itself, so it waits until the running focus change is finished.
        QTimer::singleShot(0, this, [this] { cserecsomag_mai_datum(); });
    } else if (e->type() == QEvent::FocusOut && o == txtVisszaruDarab) {
        // The count cannot be left empty or 0 while a return waybill is typed.
        if (txtVisszaruDarab->isEnabled() && !txtVisszaruFuvarlevelszam->text().trimmed().isEmpty() &&
            txtVisszaruDarab->text().trimmed().toInt() <= 0 && isVisible())
            QTimer::singleShot(0, txtVisszaruDarab, [this] { txtVisszaruDarab->setFocus(); });
    } else if (e->type() == QEvent::MouseButtonPress) {
        // The box has yet to handle this press, which places the cursor and drops any selection,
        // so selecting everything waits until afterwards.
        if (auto *edit = qobject_cast<QLineEdit *>(o))
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return ui::alap::eventFilter(o, e);
}

} // namespace depot
