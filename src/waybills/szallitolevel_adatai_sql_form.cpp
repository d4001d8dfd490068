/*
 * Builds and drives the modal form that edits one waybill row. Widgets are registered by name in
 * controls_, while rules_ holds the field values and takes the decisions. open() loads the rules,
 * then builds, wires and paints the widgets; after that an edit goes to rules_ or its fields(),
 * and show_fields() and apply_states() paint the outcome. filling_ marks the form's own writing,
 * so that change signals are not taken for typing. run() waits in a local event loop until done()
 * lets the form finish, and closing_ records that a save has already permitted this.
 */
#include "waybills/szallitolevel_adatai_sql_form.h"

#include "core/cursor.h"
#include "customers/cim_f.h"
#include "customers/cim_v.h"
#include "customers/ugyfel_v.h"
#include "ui/base_form.h"
#include "services/catables.h"
#include "ui/combo_boxes.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QVBoxLayout>

namespace waybills {

using core::Value;

namespace {

// Entry s - 1 is the caption of service s: build() gives that button the id s and the name
// optSzolg<s>, so "SZ (szombat)" at index 3 is service 4. Moving an entry would put a caption on
// another service's id.
const char *const service_captions[16] = {
    "É (06-ig éjszaka)", "D (13-tól)", "ES (16-ig)", "SZ (szombat)", "CS (csereraklap)", "TD (időgarantált)",
    "SAT (szombat)", "VA (Visszaáru)", "UE (Ultra expressz)", "L (Late tervezett)", "DM (depóban marad)",
    "KAF (későbbi árufelv.)", "SUN (vasárnapi kézb.)", "HMK", "QUV belső posta", "CSP",
};

// Both shown_moment() and typed_moment() use this format, so a date the form wrote into a receipt
// field can be read back from it.
const QString date_format = QStringLiteral("yyyy.MM.dd");
const QString final_return_tip = QStringLiteral("Ez a mező kézzel nem szerkeszthető. Csak a visszírás ablakban módosítható.");

// Numbers as the fields show them: a decimal comma, whole forints without one.
QString shown_number(const Value &v, int decimals)
{
    // Null shows as an empty field, which keeps it apart from a stored 0.
    if (v.is_null())
        return {};
    // With one decimal 12.3 shows as "12,3"; with decimals 0 the value is rounded to a whole
    // number first.
    return v.to_decimal().rounded(decimals).to_string().replace(u'.', u',');
}

// Blank text and text that is no whole number both give a null value, so clearing a field clears
// the value behind it: " 42 " gives 42, "4a" gives null.
Value typed_whole(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? Value(n) : Value();
}

Value typed_decimal(const QString &text, int decimals)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A separator typed last is dropped before parsing, so "12," already counts as 12 while its
    // decimal is still to come. Text the parser refuses gives null, like blank text.
    const auto d = core::Decimal::parse(t.endsWith(u',') || t.endsWith(u'.') ? t.chopped(1) : t);
    return d ? Value(d->rounded(decimals)) : Value();
}

// A date or a date and time as the receipt fields show it; the time only when it is not midnight.
QString shown_moment(const Value &v)
{
    if (v.is_null())
        return {};
    // The row may hold the moment as a datetime or as text. Text that cannot be parsed is shown as
    // it stands, so the user still sees what is stored.
    const auto dt = v.type() == Value::kind::datetime ? std::optional<QDateTime>(v.as_datetime()) : core::parse_datetime(v.to_text());
    if (!dt)
        return v.to_text();
    // A time of 00:00 is left out, so a receipt at exactly midnight looks the same as one with a
    // date alone; 14:30 is shown after the date.
    return dt->time() == QTime(0, 0) ? dt->date().toString(date_format) : dt->toString(date_format + QStringLiteral(" HH:mm"));
}

// A typed receipt date: empty is none; nullopt while the text is no date yet.
std::optional<Value> typed_moment(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Value();
    // The whole text has to match a format, so a bare date fails the first one and is taken by the
    // second, with midnight as its time.
    for (const QString &form : {date_format + QStringLiteral(" HH:mm"), date_format}) {
        const QDateTime dt = QDateTime::fromString(t, form);
        // A date before earliest_date() is treated like an unfinished one: the result is nullopt
        // and the callers leave the rules untouched.
        if (dt.isValid() && dt.date() >= szallitolevel_adatai_sql_rules::earliest_date())
            return Value(core::wall_clock(dt.date(), dt.time()));
    }
    return std::nullopt;
}

QValidator *digits(int n, QObject *parent)
{
    // Zero digits are allowed so that the field can be emptied; digits(4) admits anything from an
    // empty text to 9999.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(n)), parent);
}

QValidator *weight_digits(QObject *parent)
{
    // Up to four digits, then a comma or point with at most one decimal: "1234,5" fits, "12345"
    // and "1,25" do not. "12," has to pass, or the decimal could never be typed.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}([,.]\\d?)?")), parent);
}

// The address book a party box of the form is written back to, by its prefix.
const char *party_table(const char *prefix)
{
    if (qstrcmp(prefix, "txtFelado") == 0)
        return "shipper";
    if (qstrcmp(prefix, "txtHarmadik") == 0)
        return "third_party";
    // What remains is the consignee's prefix, as build() passes just three.
    return "consignee";
}

} // namespace

// Sets up the bare window. The widgets wait for open(), so until then control() finds nothing and
// the methods that paint or focus must not be called.
szallitolevel_adatai_sql_form::szallitolevel_adatai_sql_form(services::catables &ca, QWidget *parent)
    : QDialog(parent), ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("szallitolevel_adatai_sql"));
    setWindowTitle(QStringLiteral("Fuvarlevél adatainak kitöltése"));
    // run() waits in its own loop instead of exec(), which would have set the modality itself.
    // Without this line the windows behind would stay usable.
    setWindowModality(Qt::ApplicationModal);
    // apply_states() keeps a button named here disabled whatever the rules say. wire_parties()
    // takes each name out as it connects the button, so a party button cannot be enabled before it
    // has work to do.
    unwired_ = {QStringLiteral("cmdCimzettKeres"), QStringLiteral("cmdCimzettUj"), QStringLiteral("cmdCimzettMasol"),
                QStringLiteral("cmdFeladoKeres"), QStringLiteral("cmdFeladoUj"), QStringLiteral("cmdHarmadikKeres"),
                QStringLiteral("cmdHarmadikUj"), QStringLiteral("cmdHarmadikMasol"), QStringLiteral("cmdPartnerKeres")};
}

szallitolevel_adatai_sql_form::~szallitolevel_adatai_sql_form()
{
    // Covers the paths that do not reach done(), such as open() returning false. After a normal
    // end it is the second close in a row, so rules_.close() has to bear being repeated.
    rules_.close();
}

// Finds a widget by its object name, or gives null for an unknown one. Callers such as edited()
// use the result untested, so a name wired in connect_rules() must be spelled exactly as in
// build().
QWidget *szallitolevel_adatai_sql_form::control(const QString &name) const
{
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

QLineEdit *szallitolevel_adatai_sql_form::line(const char *name, int max_length)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    // Zero or less leaves QLineEdit's own limit in place.
    if (max_length > 0)
        e->setMaxLength(max_length);
    // The map keeps one widget per name. A second one under the same name would push the first
    // out, and the first would then get neither values nor states.
    controls_[e->objectName()] = e;
    return e;
}

QLineEdit *szallitolevel_adatai_sql_form::stored(const char *name, const char *table, const char *column, int tighter)
{
    QLineEdit *e = line(name);
    ui::limit_to_column(e, table, column);
    // The extra limit can only lower the column's: 10 on a column of 50 gives 10, on a column of 8
    // the limit stays 8.
    if (tighter > 0 && tighter < e->maxLength())
        e->setMaxLength(tighter);
    return e;
}

QAbstractButton *szallitolevel_adatai_sql_form::button(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Enter is handled in keyPressEvent(), which presses the focused push button; a default button
    // chosen by QDialog would only mislead.
    b->setAutoDefault(false);
    controls_[b->objectName()] = b;
    return b;
}

// Loads the rules and makes the form ready to run. It is meant for one call per form, as it
// appends to the title and builds all widgets. After false there are no widgets, so run() must not
// follow.
bool szallitolevel_adatai_sql_form::open(bool uj_csomag, bool visszaru_tiltas, bool kp)
{
    setWindowTitle(windowTitle() + QStringLiteral(" (SQL)"));
    if (!rules_.open(uj_csomag, visszaru_tiltas, kp))
        return false;
    // The order matters: connecting looks widgets up by name, so build() comes first.
    // wire_parties() has to empty unwired_ before apply_states() reads it, and the focus comes
    // last because focus_on() passes over disabled controls.
    build();
    connect_rules();
    wire_parties();
    show_fields();
    apply_states();
    focus_on(focus_target::consignee_button);
    return true;
}

void szallitolevel_adatai_sql_form::build()
{
    // Captions made here are registered like fields, so apply_states() can hide or show them by
    // name together with the field they belong to.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        controls_[l->objectName()] = l;
        return l;
    };
    // Makes one party's box, its control names formed from the prefix and a common ending. With
    // full false, as for the third party, there are only name, city and street; show_fields()
    // tolerates the missing ones. The form layout is returned too, so that the caller can add its
    // button row below the fields.
    auto party_box = [&](const QString &title, const char *prefix, bool full) {
        auto *box = new QGroupBox(title, this);
        auto *form = new QFormLayout(box);
        // The result is a temporary, so its constData() is good only within the call it is passed
        // to and must not be kept.
        auto name = [prefix](const char *what) { return QByteArray(prefix) + what; };
        // The shown name, code and city are display only; what may be typed
        // takes the width of the address book's column it is written back to.
        const char *book = party_table(prefix);
        auto typed = [&](const char *what, const char *column) { return stored(name(what).constData(), book, column); };
        form->addRow(QStringLiteral("Név: "), line(name("Nev").constData()));
        if (full) {
            form->addRow(QStringLiteral("Irsz.: "), line(name("Irsz").constData()));
            form->addRow(QStringLiteral("Város: "), line(name("Varos").constData()));
        } else {
            form->addRow(QStringLiteral("Város: "), line(name("Varos").constData()));
        }
        form->addRow(QStringLiteral("Utca: "), typed("Utca", "street"));
        if (full) {
            form->addRow(QStringLiteral("Telefonszám: "), typed("Telefon", "phone"));
            form->addRow(QStringLiteral("Fax: "), typed("Fax", "fax"));
            form->addRow(QStringLiteral("E-mail:"), typed("Email", "email"));
            form->addRow(QStringLiteral("Mobil:"), typed("Mobil", "mobile_phone"));
            form->addRow(QStringLiteral("Kapcsolattartó:"), typed("Kapcsolat", "contact"));
        }
        return std::pair{box, form};
    };

    // The parties.
    auto [consignee_box, consignee_form] = party_box(QStringLiteral("Címzett"), "txtCimzett", true);
    {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(button("cmdCimzettKeres", QStringLiteral("Keresés")));
        buttons->addWidget(button("cmdCimzettUj", QStringLiteral("Új")));
        buttons->addWidget(button("cmdCimzettMasol", QStringLiteral("Ügyfélből")));
        consignee_form->addRow(buttons);
    }
    auto [shipper_box, shipper_form] =
        party_box(QStringLiteral("Küldemény felvételének a helye (ha különbözik a feladótól)"), "txtFelado", true);
    {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(button("cmdFeladoKeres", QStringLiteral("Keresés")));
        buttons->addWidget(button("cmdFeladoUj", QStringLiteral("Új")));
        shipper_form->addRow(buttons);
    }
    auto [third_box, third_form] = party_box(QStringLiteral("Megbízó (harmadik fél)"), "txtHarmadik", false);
    {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(button("cmdHarmadikKeres", QStringLiteral("Keresés")));
        buttons->addWidget(button("cmdHarmadikUj", QStringLiteral("Új")));
        buttons->addWidget(button("cmdHarmadikMasol", QStringLiteral("Ügyfélből")));
        third_form->addRow(buttons);
    }
    auto *billing_box = new QGroupBox(QStringLiteral("Címzett számlázási adatai"), this);
    {
        auto *form = new QFormLayout(billing_box);
        form->addRow(QStringLiteral("Név: "), stored("txtSzamlaNev", "pickup", "consignee_invoice_1"));
        billing_address_ = new QPlainTextEdit(this);
        billing_address_->setObjectName(QStringLiteral("edtSzamlaCim"));
        // Tab moves on to the next field as it does in the line edits, instead of putting a tab
        // character into the address.
        billing_address_->setTabChangesFocus(true);
        controls_[billing_address_->objectName()] = billing_address_;
        form->addRow(QStringLiteral("Cím:"), billing_address_);
    }

    // The shipment.
    auto *shipment_box = new QGroupBox(QStringLiteral("Küldemény"), this);
    {
        auto *form = new QFormLayout(shipment_box);
        // The number fields here have no column width to take; the validators set near the end of
        // build() bound them.
        form->addRow(QStringLiteral("Darabszám:"), line("txtDarabszam"));
        form->addRow(QStringLiteral("Súly:"), line("txtSuly"));
        form->addRow(QStringLiteral("Térfogatsúly:"), line("txtTerfogatsuly"));
        auto *dims = new QHBoxLayout;
        dims->addWidget(line("txtMeretX"));
        dims->addWidget(line("txtMeretY"));
        dims->addWidget(line("txtMeretZ"));
        form->addRow(QStringLiteral("Méretek (cm):"), dims);
        form->addRow(QStringLiteral("Áruérték:"), line("txtAruertek"));
        form->addRow(QStringLiteral("Utánvét összege:"), line("txtUtanvet"));
        auto *declared = new QHBoxLayout;
        declared->addWidget(line("txtMegadottSuly"));
        declared->addWidget(line("txtMegadottTerfogatsuly"));
        form->addRow(QStringLiteral("Ügyfél által megadott súly:"), declared);
        form->addRow(QStringLiteral("Tényleges darabszám:"), line("txtTenylegesDarab"));
        type_group_ = new QButtonGroup(this);
        auto *types = new QHBoxLayout;
        const QString type_captions[] = {QStringLiteral("Kiscsomag"), QStringLiteral("Csomag"), QStringLiteral("Raklapos")};
        for (int t = 1; t <= 3; ++t) {
            auto *r = new QRadioButton(type_captions[t - 1], this);
            r->setObjectName(QStringLiteral("optTipus%1").arg(t));
            controls_[r->objectName()] = r;
            // The id is the shipment type itself, 1 to 3 in the order of the captions. A click
            // passes it to the rules, and show_fields() looks the button up by it.
            type_group_->addButton(r, t);
            types->addWidget(r);
        }
        form->addRow(types);
        auto *pallets = new QHBoxLayout;
        pallets->addWidget(line("txtRaklapDarab"));
        pallets->addWidget(label("lblEur", QStringLiteral("EUR:")));
        pallets->addWidget(line("txtEur"));
        pallets->addWidget(label("lblEgyedi", QStringLiteral("Egyedi:")));
        pallets->addWidget(line("txtEgyedi"));
        form->addRow(QStringLiteral("Raklap:"), pallets);
    }
    auto *service_box = new QGroupBox(QStringLiteral("Szállítási módozatok"), this);
    {
        auto *layout = new QVBoxLayout(service_box);
        service_group_ = new QButtonGroup(this);
        for (int s = 1; s <= 16; ++s) {
            auto *r = new QRadioButton(QString::fromUtf8(service_captions[s - 1]), this);
            r->setObjectName(QStringLiteral("optSzolg%1").arg(s));
            controls_[r->objectName()] = r;
            service_group_->addButton(r, s);
            layout->addWidget(r);
        }
        layout->addStretch(1);
    }
    auto *cost_box = new QGroupBox(QStringLiteral("Költségviselő"), this);
    {
        auto *grid = new QGridLayout(cost_box);
        // The index is also the grid row, so the partner's tick lands in row 3, where the
        // partner's name and its search button are placed below.
        const std::pair<const char *, QString> bearers[] = {{"chkFelado", QStringLiteral("Feladó")},
                                                            {"chkCimzett", QStringLiteral("Címzett")},
                                                            {"chkHarmadikFel", QStringLiteral("Harmadik fél")},
                                                            {"chkPartner", QStringLiteral("Szerződött partner:")}};
        for (int i = 0; i < 4; ++i) {
            // These are separate check boxes outside any button group, so which of them exclude
            // each other is left to cost_bearer_clicked().
            auto *c = new QCheckBox(bearers[i].second, this);
            c->setObjectName(QString::fromLatin1(bearers[i].first));
            controls_[c->objectName()] = c;
            grid->addWidget(c, i, 0);
        }
        grid->addWidget(line("txtPartnerNev"), 3, 1);
        grid->addWidget(button("cmdPartnerKeres", QStringLiteral("...")), 3, 2);
        grid->addWidget(label("lblFuvardij", QStringLiteral("Fuvardíj:")), 4, 0);
        grid->addWidget(line("txtFuvardij"), 4, 1);
        grid->addWidget(button("cmdFuvardijSzamitas", QStringLiteral("Szám&ítás")), 4, 2);
        grid->setColumnStretch(1, 1);
    }

    // The option flags with the texts of the same box.
    auto *options_box = new QGroupBox(QStringLiteral("Kiegészítő szolgáltatások, egyéb"), this);
    {
        auto *outer = new QVBoxLayout(options_box);
        auto *grid = new QGridLayout;
        const auto &ticks = waybill_ticks();
        for (size_t i = 0; i < ticks.size(); ++i) {
            auto *c = new QCheckBox(QString::fromUtf8(ticks[i].caption), this);
            // The name "chk_" plus the column is how connect_rules() and show_fields() find the
            // tick again, and the index i is its place in the fields' ticks. All three walk
            // waybill_ticks() in the same order, so a new tick belongs in that list.
            c->setObjectName(QStringLiteral("chk_") + QString::fromLatin1(ticks[i].column));
            const QString column = QString::fromLatin1(ticks[i].column);
            // The tooltip only explains; a lock on these two comes from read_only in the rules'
            // states.
            if (column == QLatin1String("delivery_final_return") || column == QLatin1String("delivery_live_return"))
                c->setToolTip(final_return_tip);
            controls_[c->objectName()] = c;
            // Three ticks to a row: index 4 goes to row 1, column 1.
            grid->addWidget(c, static_cast<int>(i) / 3, static_cast<int>(i) % 3);
        }
        outer->addLayout(grid);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("Bizonylatszám:"), stored("txtBizonylatszam", "pickup", "registration_number"));
        form->addRow(QStringLiteral("Megjegyzés:"), stored("txtMegjegyzes", "pickup", "note"));
        form->addRow(QStringLiteral("Költséghely:"), stored("txtKoltseghely", "pickup", "charge_code", 10));
        outer->addLayout(form);
    }

    auto date_edit = [this](const char *name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(date_format);
        d->setCalendarPopup(true);
        // The editor keeps to the range the rules give, and it cannot be empty, so it has a date
        // on show at all times.
        d->setDateRange(szallitolevel_adatai_sql_rules::earliest_date(), szallitolevel_adatai_sql_rules::latest_date());
        controls_[d->objectName()] = d;
        return d;
    };
    auto *road_box = new QGroupBox(QStringLiteral("Felvétel, kiszállítás"), this);
    {
        auto *form = new QFormLayout(road_box);
        pickup_date_ = date_edit("dtpFelvetel");
        auto *pickup = new QHBoxLayout;
        pickup->addWidget(pickup_date_);
        pickup->addWidget(line("txtFelvetelDatum"));
        form->addRow(QStringLiteral("Felvétel dátuma:"), pickup);
        auto *window = new QHBoxLayout;
        window->addWidget(stored("txtFelvetelTol", "pickup", "pickup_from"));
        window->addWidget(stored("txtFelvetelIg", "pickup", "pickup_until"));
        form->addRow(QStringLiteral("Felvételi idő:"), window);
        pickup_courier_ = new ui::cbcourierclass(ca_.session(), this);
        pickup_courier_->setObjectName(QStringLiteral("cboFelvetelFutar"));
        pickup_courier_->set_host(this);
        controls_[pickup_courier_->objectName()] = pickup_courier_;
        form->addRow(QStringLiteral("Futár:"), pickup_courier_);
        delivery_date_ = date_edit("dtpKiszallitas");
        form->addRow(QStringLiteral("Kiszállítás dátuma:"), delivery_date_);
        delivery_courier_ = new ui::cursor_combo_box(
            ca_.session(), {QStringLiteral("deliverycourier"), QStringLiteral("name"), QStringLiteral("courier_id")}, this);
        delivery_courier_->setObjectName(QStringLiteral("cboKiszallitoFutar"));
        controls_[delivery_courier_->objectName()] = delivery_courier_;
        form->addRow(QStringLiteral("Futár:"), delivery_courier_);
        form->addRow(QStringLiteral("Depó:"), line("txtDepo"));
    }
    auto *other_box = new QGroupBox(QStringLiteral("Egyéb"), this);
    {
        auto *form = new QFormLayout(other_box);
        form->addRow(QStringLiteral("Fuvarlevélszám:"), stored("txtFuvarlevelszam", "pickup", "tracking_number"));
        form->addRow(QStringLiteral("Kapcsolat tartó:"), stored("txtKapcsolattarto", "pickup", "contact"));
        form->addRow(QStringLiteral("Átvevő:"), stored("txtAtvevo", "pickup", "receiver", 40));
        auto *received = new QHBoxLayout;
        // Sixteen characters hold exactly the longest form typed_moment() reads: ten for the date,
        // a blank and five for HH:mm.
        received->addWidget(line("txtAtvetelDatum", 16));
        received->addWidget(button("cmdMaiDatum", QStringLiteral("Mai dátum")));
        form->addRow(QStringLiteral("Átvétel dátuma:"), received);
        form->addRow(QStringLiteral("Cserecsomag átvevő:"), stored("txtCsereAtvevo", "pickup", "delivery_replacement_receiver", 40));
        auto *replaced = new QHBoxLayout;
        replaced->addWidget(line("txtCsereAtvetelDatum", 16));
        replaced->addWidget(button("cmdCsereMaiDatum", QStringLiteral("Mai dátum")));
        form->addRow(QStringLiteral("Cserecsomag átvétel dátuma:"), replaced);
        form->addRow(QStringLiteral("Cserecsomag vissza:"), line("txtCsereVissza"));
        auto *returned = new QHBoxLayout;
        returned->addWidget(stored("txtVisszaruSzam", "pickup", "return_shipment_tracking_number"), 3);
        returned->addWidget(line("txtVisszaruDb"), 1);
        form->addRow(QStringLiteral("Visszáru fuv.szám/db:"), returned);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button("cmdSzamlaNyomtatas", QStringLiteral("Szá&mla nyomtatás")));
    buttons->addWidget(button("cmdNyomtatas", QStringLiteral("Fuvarlevél &nyomtatás")));
    buttons->addWidget(button("cmdMentes", QStringLiteral("Menté&s és bezárás")));

    auto *left = new QVBoxLayout;
    left->addWidget(consignee_box);
    left->addWidget(shipper_box);
    left->addWidget(third_box);
    left->addWidget(billing_box);
    left->addStretch(1);
    auto *middle = new QVBoxLayout;
    middle->addWidget(shipment_box);
    middle->addWidget(service_box);
    middle->addWidget(cost_box);
    middle->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(options_box);
    right->addWidget(road_box);
    right->addWidget(other_box);
    right->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(middle, 3);
    columns->addLayout(right, 4);
    // The boxes scroll on a small screen; printing and saving stay in sight.
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(new ui::scroll_body(columns, this), 1);
    outer->addLayout(buttons);

    // Inputs.
    for (const char *n : {"txtDarabszam", "txtMeretX", "txtMeretY", "txtMeretZ", "txtVisszaruDb"})
        qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)))->setValidator(digits(5, this));
    // Pallet counts stop at four digits, 9999, where the other counts above may have five.
    for (const char *n : {"txtEur", "txtEgyedi"})
        qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)))->setValidator(digits(4, this));
    // Amounts are whole numbers of up to eight digits, at most 99999999; the handlers read them
    // with typed_whole(), which would turn a text with a decimal into null.
    for (const char *n : {"txtAruertek", "txtUtanvet", "txtFuvardij"})
        qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)))->setValidator(digits(8, this));
    for (const char *n : {"txtSuly", "txtTerfogatsuly"})
        qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)))->setValidator(weight_digits(this));
    // The pattern has to let half-typed times through, so "9:" and "9:5" pass as well as "23:59",
    // while "24:00" is refused. The rules receive the text as it stands after each key.
    for (const char *n : {"txtFelvetelTol", "txtFelvetelIg"}) {
        auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)));
        e->setPlaceholderText(QStringLiteral("óó:pp"));
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("([01]?\\d|2[0-3])?(:[0-5]?\\d?)?")), this));
    }
    for (const char *n : {"txtBizonylatszam", "txtMegjegyzes", "txtKoltseghely", "txtVisszaruSzam"})
        qobject_cast<QLineEdit *>(control(QString::fromLatin1(n)))->setPlaceholderText(QStringLiteral("Nincs megadva"));
    // A click into a number or date field, the receivers or the return number selects it whole.
    for (const char *n : {"txtDarabszam", "txtSuly", "txtTerfogatsuly", "txtMeretX", "txtMeretY", "txtMeretZ", "txtAruertek",
                          "txtUtanvet", "txtEur", "txtEgyedi", "txtFuvardij", "txtAtvevo", "txtAtvetelDatum", "txtCsereAtvevo",
                          "txtCsereAtvetelDatum", "txtVisszaruSzam", "txtVisszaruDb", "txtFelvetelTol", "txtFelvetelIg"})
        control(QString::fromLatin1(n))->installEventFilter(this);
    // The date editors share the FocusIn branch of eventFilter() with the line edits above, so
    // they are selected whole too.
    for (QDateEdit *d : {pickup_date_, delivery_date_})
        d->installEventFilter(this);
}

// Ties the controls to the rules. The pattern is the same for nearly all: hand the new value over,
// then repaint the fields and states, because one value may change others. It must run after
// build() and once only, as a second run would connect the handlers twice.
void szallitolevel_adatai_sql_form::connect_rules()
{
    // textEdited comes from the user's typing and not from setText(), so the repaint that follows
    // cannot call this handler again. take is copied into the connection because it has to outlive
    // this method.
    auto edited = [this](const char *name, auto &&take) {
        auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(name)));
        connect(e, &QLineEdit::textEdited, this, [this, take](const QString &t) {
            take(t);
            show_fields();
            apply_states();
        });
    };
    // The handlers below keep this reference, so fields() has to go on returning the same object
    // for as long as the form lives.
    waybill_fields &f = rules_.fields();
    auto party = [&](const char *prefix, party_fields &p) {
        // Each pair ties a control name's ending to a member of party_fields, so the same loop
        // serves consignee and shipper. An ending that matches no control is passed over without a
        // message.
        const std::pair<const char *, QString party_fields::*> parts[] = {
            {"Utca", &party_fields::street}, {"Telefon", &party_fields::phone}, {"Fax", &party_fields::fax},
            {"Email", &party_fields::email}, {"Mobil", &party_fields::mobile}, {"Kapcsolat", &party_fields::contact}};
        for (const auto &[what, member] : parts) {
            const QByteArray name = QByteArray(prefix) + what;
            if (control(QString::fromLatin1(name)))
                edited(name.constData(), [&p, member](const QString &t) { p.*member = t; });
        }
    };
    party("txtCimzett", f.consignee);
    party("txtFelado", f.shipper);
    edited("txtSzamlaNev", [&f](const QString &t) { f.billing_name = t; });
    // Unlike textEdited, textChanged also fires when the program sets the text. Without the
    // filling_ test a repaint would be taken for typing.
    connect(billing_address_, &QPlainTextEdit::textChanged, this, [this] {
        if (filling_)
            return;
        // The column takes 180 characters; more is refused, not cut later.
        QString t = billing_address_->toPlainText();
        // The whole change is refused, not its tail: with 170 characters in the box, pasting 20
        // more makes 190 and the box returns to the 170. The blocker keeps this handler from being
        // entered again by setPlainText(), and the cursor is moved because setPlainText() puts it
        // at the start.
        if (t.size() > 180) {
            const QSignalBlocker quiet(billing_address_);
            billing_address_->setPlainText(rules_.fields().billing_address);
            billing_address_->moveCursor(QTextCursor::End);
            return;
        }
        rules_.fields().billing_address = t;
    });
    edited("txtDarabszam", [&f](const QString &t) { f.packs = typed_whole(t); });
    edited("txtSuly", [&f](const QString &t) { f.weight = typed_decimal(t, 1); });
    // Where a handler calls a rules_ method instead of storing into f, the rules act on the change
    // themselves. Writing the field directly would bypass that.
    edited("txtTerfogatsuly", [this](const QString &t) { rules_.dweight_typed(typed_decimal(t, 1)); });
    // The first argument is the axis: 0, 1 and 2 for X, Y and Z.
    edited("txtMeretX", [this](const QString &t) { rules_.dimension_typed(0, typed_whole(t)); });
    edited("txtMeretY", [this](const QString &t) { rules_.dimension_typed(1, typed_whole(t)); });
    edited("txtMeretZ", [this](const QString &t) { rules_.dimension_typed(2, typed_whole(t)); });
    edited("txtAruertek", [&f](const QString &t) { f.value = typed_whole(t); });
    edited("txtUtanvet", [this](const QString &t) { rules_.cod_amount_typed(typed_whole(t)); });
    edited("txtEur", [&f](const QString &t) { f.pallet_eur = typed_whole(t); });
    edited("txtEgyedi", [&f](const QString &t) { f.pallet_custom = typed_whole(t); });
    edited("txtFuvardij", [this](const QString &t) { rules_.fee_typed(typed_whole(t)); });
    edited("txtBizonylatszam", [&f](const QString &t) { f.registration_number = t; });
    edited("txtMegjegyzes", [&f](const QString &t) { f.note = t; });
    edited("txtKoltseghely", [&f](const QString &t) { f.charge_code = t; });
    edited("txtFelvetelTol", [&f](const QString &t) { f.pickup_from = t; });
    edited("txtFelvetelIg", [&f](const QString &t) { f.pickup_until = t; });
    edited("txtKapcsolattarto", [&f](const QString &t) { f.contact = t; });
    edited("txtVisszaruSzam", [&f](const QString &t) { f.return_tracking_number = t; });
    edited("txtVisszaruDb", [&f](const QString &t) { f.return_packs = typed_whole(t); });
    edited("txtAtvevo", [this](const QString &t) { rules_.receiver_typed(t); });
    edited("txtCsereAtvevo", [this](const QString &t) { rules_.replacement_receiver_typed(t); });
    // While the text is no complete date typed_moment() gives nullopt, and the rules keep the last
    // date they took. An emptied field does get through, as a null value.
    edited("txtAtvetelDatum", [this](const QString &t) {
        if (const auto v = typed_moment(t))
            rules_.receiver_date_typed(*v);
    });
    edited("txtCsereAtvetelDatum", [this](const QString &t) {
        if (const auto v = typed_moment(t))
            rules_.replacement_receiver_date_typed(*v);
    });

    // idClicked is raised by clicks, not by setChecked(), so show_fields() can set the buttons
    // without coming back here.
    connect(type_group_, &QButtonGroup::idClicked, this, [this](int id) {
        rules_.shipment_type_chosen(id);
        show_fields();
        apply_states();
    });
    connect(service_group_, &QButtonGroup::idClicked, this, [this](int id) { rules_.service_chosen(id); });
    // The position is the number cost_bearer_clicked() receives, 0 for the shipper to 3 for the
    // partner, so the order may not change on its own.
    const char *const bearers[] = {"chkFelado", "chkCimzett", "chkHarmadikFel", "chkPartner"};
    for (int i = 0; i < 4; ++i)
        connect(qobject_cast<QAbstractButton *>(control(QString::fromLatin1(bearers[i]))), &QAbstractButton::clicked, this,
                [this, i] {
                    // By now the box has already toggled itself. show_fields() then sets all four
                    // to what the rules decided, which may undo the click.
                    rules_.cost_bearer_clicked(i);
                    show_fields();
                    apply_states();
                });
    const auto &ticks = waybill_ticks();
    for (size_t i = 0; i < ticks.size(); ++i) {
        auto *c = qobject_cast<QAbstractButton *>(control(QStringLiteral("chk_") + QString::fromLatin1(ticks[i].column)));
        // Worked out once while connecting, so that a click needs no comparison of names. These
        // two ticks have methods of their own in the rules; the others are stored directly.
        const bool fixed = QLatin1String(ticks[i].column) == QLatin1String("fixed_cost");
        const bool invoiced = QLatin1String(ticks[i].column) == QLatin1String("szamlazva");
        connect(c, &QAbstractButton::clicked, this, [this, i, fixed, invoiced](bool on) {
            if (fixed) {
                rules_.fix_clicked(on);
            } else if (invoiced) {
                // The invoice number's question may untick it again.
                rules_.szamlazva_clicked(on);
                show_fields();
            } else {
                // The index in waybill_ticks() is also the index in the fields' ticks.
                rules_.fields().ticks[i] = on;
            }
            // Runs after all three branches, since the rules' states may depend on any tick.
            apply_states();
        });
    }
    // dateChanged is also raised by setDate(). The filling_ test keeps the loading of a row from
    // counting as a date typed by the user.
    connect(pickup_date_, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!filling_)
            rules_.pickup_date_typed(d);
    });
    connect(delivery_date_, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!filling_)
            rules_.delivery_date_typed(d);
    });
    // After the rules have taken the courier, show_bound() reads the row again, so the box shows
    // what the row holds, even if that differs from the pick.
    connect(pickup_courier_, &ui::cursor_combo_box::picked, this, [this](const Value &id) {
        rules_.pickup_courier_chosen(id);
        show_bound();
    });
    connect(delivery_courier_, &ui::cursor_combo_box::picked, this, [this](const Value &id) {
        rules_.delivery_courier_chosen(id);
        show_bound();
    });
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdMaiDatum"))), &QAbstractButton::clicked, this, [this] {
        // The order counts: show_bound() leaves the focused field alone, so moving the focus there
        // first would keep the old date on show.
        rules_.mai_datum();
        show_bound();
        auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("txtAtvetelDatum")));
        e->setFocus();
        e->end(false);
    });
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdCsereMaiDatum"))), &QAbstractButton::clicked, this, [this] {
        rules_.csere_mai_datum();
        show_bound();
        auto *e = qobject_cast<QLineEdit *>(control(QStringLiteral("txtCsereAtvetelDatum")));
        e->setFocus();
        e->end(false);
    });
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdMentes"))), &QAbstractButton::clicked, this,
            [this] { mentes_es_bezaras(); });
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdNyomtatas"))), &QAbstractButton::clicked, this,
            [this] { nyomtatas(); });

    // The money: the fee request, the one-line invoice and the invoice number's question.
    rules_.ask_invoice_number = [this](const QString &prompt, const QString &title) {
        // An invoice's number, no text column: its digits with room for blanks around them.
        ui::InputForm d(Value(title), Value(QStringLiteral("Rendben")), Value(prompt), Value(QString()), this);
        d.box()->setMaxLength(20);
        d.exec();
        return d.retval().to_text();
    };
    // The steps shared by the fee and the invoice button, with the rules' method passed as a
    // member pointer. A date still being typed is taken first, so the work sees it. The focus
    // moves where the rules point unless saved is set. The connections below capture this lambda
    // by copy, as it is local to this method.
    auto after_saving_button = [this](void (szallitolevel_adatai_sql_rules::*work)()) {
        take_texts();
        (rules_.*work)();
        show_fields();
        apply_states();
        if (!rules_.saved)
            focus_on(rules_.focus());
    };
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdFuvardijSzamitas"))), &QAbstractButton::clicked, this,
            [after_saving_button] { after_saving_button(&szallitolevel_adatai_sql_rules::fuvardij_szamitas); });
    connect(qobject_cast<QAbstractButton *>(control(QStringLiteral("cmdSzamlaNyomtatas"))), &QAbstractButton::clicked, this,
            [after_saving_button] { after_saving_button(&szallitolevel_adatai_sql_rules::szamla_nyomtatas); });
}

// Hides the form while another window does its work, then brings it back and passes the result on.
// The work has to return something, since its result is held in a variable across show(). Hiding
// does not finish the dialog, so the loop in run() goes on waiting.
template <class F>
auto szallitolevel_adatai_sql_form::hidden_while(F &&open)
{
    hide();
    auto result = open();
    show();
    activateWindow();
    return result;
}

void szallitolevel_adatai_sql_form::wire_parties()
{
    using customers::address_book;
    // The cast carries the number over, so party_book and address_book must number their books
    // alike. The chooser gets the form's parent as its own, because the form is hidden meanwhile.
    rules_.address_chooser = [this](party_book book, int customer_id) {
        return hidden_while([&] { return customers::cim_v(ca_, parentWidget(), static_cast<address_book>(book), customer_id); });
    };
    rules_.address_entry = [this](party_book book, int customer_id) {
        return hidden_while([&] {
            // An entry that yields no record comes back empty and reaches the rules as -1.
            return customers::cim_f(ca_, parentWidget(), static_cast<address_book>(book), std::nullopt, customer_id).value_or(-1);
        });
    };
    // The copy keeps the form in sight; the partner's choice hides it.
    rules_.customer_chooser = [this] { return customers::ugyfel_v(ca_, isVisible() ? this : parentWidget()); };

    // Connects one party button and frees it from unwired_, which is what lets apply_states()
    // enable it. After the work the whole form is repainted, since a chosen party may fill several
    // boxes.
    auto wire = [this](const char *name, std::function<void()> work) {
        const QString n = QString::fromLatin1(name);
        unwired_.remove(n);
        connect(qobject_cast<QAbstractButton *>(control(n)), &QAbstractButton::clicked, this, [this, work] {
            work();
            show_fields();
            apply_states();
        });
    };
    // The rules' call is evaluated as the argument, so its work is over, and its window closed,
    // before the row's controls are redrawn and the focus is placed.
    auto party = [this](focus_target f) {
        show_bound();
        focus_on(f);
    };
    wire("cmdCimzettKeres", [this, party] { party(rules_.party_find(party_book::consignee)); });
    wire("cmdCimzettUj", [this, party] { party(rules_.party_new(party_book::consignee)); });
    wire("cmdCimzettMasol", [this, party] { party(rules_.party_copy(party_book::consignee)); });
    wire("cmdFeladoKeres", [this, party] { party(rules_.party_find(party_book::shipper)); });
    wire("cmdFeladoUj", [this, party] { party(rules_.party_new(party_book::shipper)); });
    wire("cmdHarmadikKeres", [this, party] { party(rules_.party_find(party_book::third_party)); });
    wire("cmdHarmadikUj", [this, party] { party(rules_.party_new(party_book::third_party)); });
    wire("cmdHarmadikMasol", [this, party] { party(rules_.party_copy(party_book::third_party)); });
    // partner_find() yields nothing to pass on, hence the true that hidden_while() needs. While
    // the form is hidden, customer_chooser finds isVisible() false and takes the parent window
    // instead.
    wire("cmdPartnerKeres", [this] { hidden_while([this] { rules_.partner_find(); return true; }); });

    // build() does not keep this box, so it is found by its title. The text must stay the same as
    // the one there, or a click on the title would no longer do anything.
    for (auto *box : findChildren<QGroupBox *>())
        if (box->title() == QStringLiteral("Címzett számlázási adatai"))
            billing_box_ = box;
    if (billing_box_)
        billing_box_->installEventFilter(this);
}

// Copies the rules' fields into the widgets. It may be called after any change, even in the middle
// of typing: the focused text or date control is left alone, and filling_ keeps the date and
// address signals from reporting the form's own writing as edits.
void szallitolevel_adatai_sql_form::show_fields()
{
    filling_ = true;
    const waybill_fields &f = rules_.fields();
    QWidget *typing = focusWidget();
    auto text = [&](const char *name, const QString &t) {
        auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(name)));
        // The field being typed into keeps its own text (and its cursor).
        if (e && e != typing && e->text() != t)
            e->setText(t);
    };
    auto party = [&](const char *prefix, const party_fields &p) {
        const std::pair<const char *, const QString *> parts[] = {
            {"Nev", &p.name},   {"Irsz", &p.postal_code}, {"Varos", &p.city},   {"Utca", &p.street},
            {"Telefon", &p.phone}, {"Fax", &p.fax},       {"Email", &p.email}, {"Mobil", &p.mobile},
            {"Kapcsolat", &p.contact}};
        for (const auto &[what, value] : parts)
            text((QByteArray(prefix) + what).constData(), *value);
    };
    party("txtCimzett", f.consignee);
    party("txtFelado", f.shipper);
    party("txtHarmadik", f.third_party);
    text("txtSzamlaNev", f.billing_name);
    // The text is compared first because setPlainText() would reset the cursor and the undo
    // history even for an equal text.
    if (billing_address_ != typing && billing_address_->toPlainText() != f.billing_address) {
        const QSignalBlocker quiet(billing_address_);
        billing_address_->setPlainText(f.billing_address);
    }
    text("txtPartnerNev", f.partner_name);
    text("txtDarabszam", shown_number(f.packs, 0));
    text("txtSuly", shown_number(f.weight, 1));
    text("txtTerfogatsuly", shown_number(f.dweight, 1));
    text("txtMeretX", shown_number(f.dimension_x, 0));
    text("txtMeretY", shown_number(f.dimension_y, 0));
    text("txtMeretZ", shown_number(f.dimension_z, 0));
    text("txtAruertek", shown_number(f.value, 0));
    text("txtUtanvet", shown_number(f.cod_amount, 0));
    text("txtMegadottSuly", shown_number(f.declared_weight, 1));
    text("txtMegadottTerfogatsuly", shown_number(f.declared_dweight, 1));
    text("txtTenylegesDarab", shown_number(f.measured_count, 0));
    text("txtRaklapDarab", shown_number(f.pallet_packs, 0));
    text("txtEur", shown_number(f.pallet_eur, 0));
    text("txtEgyedi", shown_number(f.pallet_custom, 0));
    text("txtFuvardij", shown_number(f.fee, 0));
    text("txtBizonylatszam", f.registration_number);
    text("txtMegjegyzes", f.note);
    text("txtKoltseghely", f.charge_code);
    text("txtFelvetelDatum", f.pickup_date_text);
    text("txtFelvetelTol", f.pickup_from);
    text("txtFelvetelIg", f.pickup_until);
    text("txtFuvarlevelszam", f.tracking_number);
    text("txtKapcsolattarto", f.contact);
    text("txtVisszaruSzam", f.return_tracking_number);
    text("txtVisszaruDb", shown_number(f.return_packs, 0));

    // Checks the button with this id; an id that no button carries, such as 0, leaves the group
    // with none checked.
    auto radio = [](QButtonGroup *g, int id) {
        if (QAbstractButton *b = g->button(id)) {
            b->setChecked(true);
            return;
        }
        // None chosen: the group lets go of its choice only while it is not exclusive.
        g->setExclusive(false);
        for (QAbstractButton *b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    };
    radio(type_group_, f.shipment_type);
    radio(service_group_, f.service);
    const std::pair<const char *, bool> bearers[] = {{"chkFelado", f.shipper_pays},
                                                     {"chkCimzett", f.consignee_pays},
                                                     {"chkHarmadikFel", f.third_party_pays},
                                                     {"chkPartner", f.partner_pays}};
    // setChecked() does not raise clicked, so setting these boxes and the ticks below does not
    // call the rules.
    for (const auto &[name, on] : bearers)
        qobject_cast<QAbstractButton *>(control(QString::fromLatin1(name)))->setChecked(on);
    const auto &ticks = waybill_ticks();
    for (size_t i = 0; i < ticks.size(); ++i)
        qobject_cast<QAbstractButton *>(control(QStringLiteral("chk_") + QString::fromLatin1(ticks[i].column)))
            ->setChecked(f.ticks[i]);
    if (pickup_date_ != typing)
        pickup_date_->setDate(f.pickup_date);
    if (delivery_date_ != typing)
        delivery_date_->setDate(f.delivery_date);
    // This has to come before filling_ is cleared, as the row's controls are part of the same
    // repaint.
    show_bound();
    filling_ = false;
}

// Repaints the controls that read the row itself through row_value() instead of fields(): both
// couriers, the depot and the receipt data. Handlers that change only the row call it alone.
void szallitolevel_adatai_sql_form::show_bound()
{
    // The flag is put back to what it was, not to false. Called from show_fields() it stays true
    // until that method ends; called alone it returns to false.
    const bool was = filling_;
    filling_ = true;
    QWidget *typing = focusWidget();
    pickup_courier_->set_value(rules_.row_value("pickup_courier_id"));
    delivery_courier_->set_value(rules_.row_value("delivery_courier_id"));
    auto text = [&](const char *name, const QString &t) {
        auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(name)));
        // There is no null test here, unlike in show_fields(): the names used below are all made
        // by build().
        if (e != typing && e->text() != t)
            e->setText(t);
    };
    text("txtDepo", rules_.row_value("depot_group").to_text().trimmed());
    text("txtAtvevo", rules_.row_value("receiver").to_text().trimmed());
    // A half-typed date is safe from this, because the field in use is skipped; once the focus has
    // left, the next repaint shows the row's value in its fixed form.
    text("txtAtvetelDatum", shown_moment(rules_.row_value("receiver_date")));
    text("txtCsereAtvevo", rules_.row_value("delivery_replacement_receiver").to_text().trimmed());
    text("txtCsereAtvetelDatum", shown_moment(rules_.row_value("delivery_replacement_receiver_date")));
    text("txtCsereVissza", shown_moment(rules_.row_value("delivery_replacement_reverse_shipment_date")));
    filling_ = was;
}

// Applies the rules' visible, enabled and read-only flags to the widgets by name. It follows
// show_fields() in the handlers that change both, and comes before focus_on(), which has to know
// what is enabled.
void szallitolevel_adatai_sql_form::apply_states()
{
    for (const auto &[name, st] : rules_.states()) {
        QWidget *w = control(name);
        // The rules may name a control this form does not have; such a state is passed over.
        if (!w)
            continue;
        w->setVisible(st.visible);
        w->setEnabled(st.enabled && !unwired_.contains(name));
        // Read-only is set differently per kind of widget. Push buttons and combo boxes fall
        // through the chain, so for them a read_only state has no effect and only enabled counts.
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->setReadOnly(st.read_only);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
            p->setReadOnly(st.read_only);
        } else if (auto *d = qobject_cast<QDateEdit *>(w)) {
            d->setReadOnly(st.read_only);
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            // A tick that shows its value but takes no click.
            w->setAttribute(Qt::WA_TransparentForMouseEvents, st.read_only);
            // Blocking the mouse is not enough: with keyboard focus the space bar would still
            // toggle the tick.
            w->setFocusPolicy(st.read_only ? Qt::NoFocus : Qt::StrongFocus);
        }
    }
}

// Moves the focus to the control the rules ask for. If that one is missing or disabled, the piece
// count takes it, and if that is disabled too, the save button; a form with its parties and pieces
// locked therefore starts on saving.
void szallitolevel_adatai_sql_form::focus_on(focus_target f)
{
    const char *name = nullptr;
    switch (f) {
    case focus_target::unchanged: return;
    // Here the rules name the control themselves, so focus_box() has to return a name that build()
    // registered.
    case focus_target::text_box: name = rules_.focus_box(); break;
    case focus_target::consignee_button: name = "cmdCimzettKeres"; break;
    case focus_target::first_service: name = "optSzolg1"; break;
    case focus_target::consignee_tick: name = "chkCimzett"; break;
    case focus_target::partner_button: name = "cmdPartnerKeres"; break;
    case focus_target::weight: name = "txtSuly"; break;
    case focus_target::packs: name = "txtDarabszam"; break;
    case focus_target::third_party_button: name = "cmdHarmadikKeres"; break;
    case focus_target::billing_name: name = "txtSzamlaNev"; break;
    case focus_target::fee: name = "txtFuvardij"; break;
    }
    // Should name still be null, fromLatin1() gives an empty string, no control matches and the
    // fallbacks below apply.
    QWidget *w = control(QString::fromLatin1(name));
    if (w && w->isEnabled())
        w->setFocus();
    else if (QWidget *packs = control(QStringLiteral("txtDarabszam")); packs && packs->isEnabled())
        packs->setFocus();
    else if (QWidget *save = control(QStringLiteral("cmdMentes")))
        save->setFocus();
}

// interpretText() makes the editor read its text at once and raise dateChanged if the date
// differs, which brings it to the rules. Line edits need no such step, as they report each
// keystroke. Saving, printing, the fee and the invoice call this first, because Escape or a
// shortcut can start them without the focus leaving the date.
void szallitolevel_adatai_sql_form::take_texts()
{
    // A date typed but not yet left is the date the save takes.
    for (QDateEdit *d : {pickup_date_, delivery_date_})
        if (d->hasFocus())
            d->interpretText();
}

void szallitolevel_adatai_sql_form::mentes_es_bezaras()
{
    take_texts();
    if (rules_.mentes_es_bezaras()) {
        // accept() leads to done(), which would otherwise consult may_close(). The flag must
        // therefore be set before it.
        closing_ = true;
        accept();
        return;
    }
    // A refused save may have changed fields, so the form is repainted before the focus goes to
    // the control the rules point at. The states come first because a disabled control cannot take
    // the focus.
    show_fields();
    apply_states();
    focus_on(rules_.focus());
}

// Like saving, but the form stays open whatever the outcome, so the repaint follows in both cases.
// The focus moves only while saved is not set.
void szallitolevel_adatai_sql_form::nyomtatas()
{
    take_texts();
    rules_.nyomtatas();
    show_fields();
    apply_states();
    if (!rules_.saved)
        focus_on(rules_.focus());
}

void szallitolevel_adatai_sql_form::run()
{
    // exec() would return as soon as hidden_while() hides the form, because QDialog leaves its
    // exec loop when hidden. This loop ends on finished, which done() raises.
    QEventLoop wait;
    connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
    showMaximized();
    // open() set the focus before the window was on screen; it is set again now that the window is
    // shown.
    focus_on(focus_target::consignee_button);
    wait.exec();
}

void szallitolevel_adatai_sql_form::closeEvent(QCloseEvent *e)
{
    // The window's own close command waits for a save that succeeded.
    if (!closing_ && !rules_.may_close()) {
        // An ignored close event leaves the window open and the loop in run() waiting.
        e->ignore();
        return;
    }
    // The base method goes on to reject() and so to done(), which consults may_close() again as
    // long as closing_ is not set.
    QDialog::closeEvent(e);
}

void szallitolevel_adatai_sql_form::keyPressEvent(QKeyEvent *e)
{
    // QDialog would reject on Escape. Here it saves and closes just like the button, and if the
    // save is refused the form stays open.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        mentes_es_bezaras();
        return;
    }
    // Enter in a field goes on to the next one; on a button it presses it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter must not reach QDialog, which would look for a default button. A line edit passes
        // the key on to here, while the address box keeps it as a new line. On a check box or
        // radio button it does nothing.
        e->accept();
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()))
            b->click();
        else if (!qobject_cast<QAbstractButton *>(focusWidget()))
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Serves two purposes: a click on the billing box's title copies the consignee into the billing
// data, and a field that gains the focus is selected whole. Only the title click is used up; other
// events go on to the base class.
bool szallitolevel_adatai_sql_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == billing_box_ && event->type() == QEvent::MouseButtonRelease) {
        auto *box = static_cast<QGroupBox *>(billing_box_);
        // The title is drawn by the style and is no widget, so its rectangle has to be asked from
        // the style with an option describing this box. The text matters, because it decides how
        // wide the label is. The result is in the box's coordinates, like the mouse position it is
        // compared with.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The title acts as a party button: not on a form whose parties are locked.
        QWidget *find = control(QStringLiteral("cmdCimzettKeres"));
        if (title.contains(static_cast<QMouseEvent *>(event)->position().toPoint()) && find && find->isEnabled()) {
            rules_.billing_from_consignee();
            show_fields();
            apply_states();
            return true;
        }
    }
    // The selection waits for the event loop's next turn: when a click brings the focus, the mouse
    // press is handled after FocusIn and would put the cursor down and undo a selection made here.
    // With the widget as context the call is dropped if the widget is gone by then.
    if (event->type() == QEvent::FocusIn) {
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
        else if (auto *d = qobject_cast<QDateEdit *>(watched))
            QTimer::singleShot(0, d, &QDateEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// accept(), reject() and closing the window all come through here, so this is the one gate out of
// the form. Returning without the base call keeps it open and its rules usable.
void szallitolevel_adatai_sql_form::done(int r)
{
    // Only "Mentés és bezárás" ends the form: after a save, or when leaving was confirmed.
    if (!closing_ && !rules_.may_close())
        return;
    // The rules are closed and the toolbar released before the base call raises finished, so both
    // are done by the time run() returns to its caller.
    rules_.close();
    toolbar_.release();
    QDialog::done(r);
}

} // namespace waybills
