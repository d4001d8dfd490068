/*
 * Builds the customer editor's pages and carries values between its widgets and rules_, which
 * loads, checks and saves the customer. The field builders connect each input to the rules and add
 * a closure to shows_; show_values() runs these closures to repaint the form from the rules. While
 * it does so showing_ is true, which keeps handlers that also fire on program changes from writing
 * back. The postal code, the town and their two lists move together through apply_postal(). The
 * ways out pass through done(), which releases the grids before the cursors close.
 */
#include "customers/ugyfel_m_form.h"

#include "platform/messages.h"
#include "services/utils.h"
#include "ui/base_form.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace customers {

using core::Value;

namespace {

// Used only as placeholder text: Qt shows it in an empty box and it is never part of the box's
// text.
const QString nincs = QStringLiteral("nincs megadva");

QString shown_text(const Value &v)
{
    return services::cutils::ToString(v, false, true).to_text();
}

// The return days of cash on delivery: 1 to 90 when typed or spun, while a new
// customer's 0 stands until the user sets a value.
class return_days_box : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // The lower clamp is 1 although the range starts at 0: stepping up from 0 gives 1, and
    // stepping down by 10 from 5 also gives 1.
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, 1, maximum())); }

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State s = QSpinBox::validate(input, pos);
        // A typed 0 lies within the range, so QSpinBox alone would accept it. As Intermediate it
        // can stand while the user types but is not taken as a finished value. A 0 set by the
        // program does not pass through here.
        if (s == QValidator::Acceptable && valueFromText(input) < 1)
            return QValidator::Intermediate;
        return s;
    }
    // The down arrow is off at 0 and 1, since stepBy() could not go lower from there.
    StepEnabled stepEnabled() const override { return StepUpEnabled | (value() > 1 ? StepDownEnabled : StepNone); }
};

// The postal-code field: 1000 to 9999 when spun; while typed it passes through
// shorter numbers and 0, which the assist reads.
class postal_code_box : public QSpinBox {
public:
    explicit postal_code_box(QWidget *parent) : QSpinBox(parent)
    {
        // The range starts at 0 so that every beginning of a code can be typed: 1, 10 and 105 on
        // the way to 1052.
        setRange(0, 9999);
        // textEdited is sent for the user's edits only, so a setValue() from the form does not
        // call typed and cannot start the assist again.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (typed)
                typed();
        });
    }
    // Each keystroke and spin of the user.
    std::function<void()> typed;
    // Reads the text rather than value(), so an emptied box gives no code instead of some number.
    // A 0 is a real answer here and differs from an empty box.
    std::optional<int> code() const
    {
        bool ok = false;
        const int n = cleanText().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    void stepBy(int steps) override
    {
        // Lifts any short number into the valid range: one step up from 0 gives 1000, and one step
        // down from 1000 stays at 1000.
        setValue(std::clamp(value() + steps, 1000, 9999));
        // setValue() sends no textEdited, so a step has to report itself to reach the assist.
        if (typed)
            typed();
    }
};

// A drop-down list that says when its popup is about to unfold.
class unfolding_list : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> unfolding;
    void showPopup() override
    {
        // Called before the base class opens the popup, so the handler can still refill the items
        // that are about to be shown.
        if (unfolding)
            unfolding();
        QComboBox::showPopup();
    }
};

// The rows read back when the new customer's id did not come back.
void show_rows_table(core::Cursor &rows, QWidget *parent)
{
    QDialog d(parent);
    d.setWindowTitle(rows.alias());
    auto *grid = new ui::list_grid(QStringLiteral("ugyfel_m_rows"), &d);
    // One column for each column of the cursor's schema, headed with its own name, so the table
    // fits whatever rows it is given.
    std::vector<ui::grid_column> columns;
    for (int i = 0; i < rows.schema().size(); ++i)
        columns.push_back({rows.schema().at(i).name, rows.schema().at(i).name});
    grid->attach(rows, std::move(columns));
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(grid);
    d.exec();
}

} // namespace

ugyfel_m_form::ugyfel_m_form(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca), online_(ca, rules_), people_(ca)
{
    setObjectName(QStringLiteral("ugyfel_m"));
    setModal(true);

    // The order of the pages is fixed by their use elsewhere: open() disables indexes 5 and 6, and
    // the page-change handler focuses a field on 0 to 3. The number given to page_block() and
    // block_grid() is the index plus one, so page_block(4) stands at index 3.
    pgfLapok = new QTabWidget(this);
    pgfLapok->setObjectName(QStringLiteral("pgfLapok"));
    pgfLapok->addTab(page_operations(), QStringLiteral("&Operációs adatok"));
    pgfLapok->addTab(page_finance(), QStringLiteral("&Pénzügyi adatok"));
    pgfLapok->addTab(page_sales(), QStringLiteral("&Üzletkötői adatok"));
    pgfLapok->addTab(page_block(4), QStringLiteral("Pos&tázási adatok"));
    pgfLapok->addTab(page_block(5), QStringLiteral("Számlázási fuvarlevél címzés"));
    pgfLapok->addTab(page_audit(), QStringLiteral("Audit, On-line"));
    pgKoltsegkodok = new QWidget(this);
    pgKoltsegkodok->setObjectName(QStringLiteral("pgKoltsegkodok"));
    build_people();
    pgfLapok->addTab(pgKoltsegkodok, QStringLiteral("Költségkódok, kapcsolattartók"));

    cmdMentes = new QPushButton(QStringLiteral("Menté&s"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    cmdMegse = new QPushButton(QStringLiteral("&Mégse"), this);
    cmdMegse->setObjectName(QStringLiteral("cmdMegse"));
    // A click on "Mégse" takes no focus, so leaving a field for it runs no check.
    cmdMegse->setFocusPolicy(Qt::TabFocus);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    buttons->addWidget(cmdMegse);
    // The pages scroll on a small screen; saving and cancelling stay in sight.
    auto *pages = new QVBoxLayout;
    pages->addWidget(pgfLapok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new ui::scroll_body(pages, this), 1);
    layout->addLayout(buttons);
    layout->addWidget(statusz);

    // Buttons in a QDialog are auto-default, so Enter in a field could press one of them. It is
    // turned off after the pages and their buttons are built, which leaves Enter to
    // keyPressEvent().
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // Kept out of every layout, so it floats over the form: place_map() moves it and eventFilter()
    // shows and hides it. It is created before the filter goes on the two labels, because the
    // filter uses it.
    imgTerkep = new QLabel(this);
    imgTerkep->setObjectName(QStringLiteral("imgTerkep"));
    imgTerkep->setFrameShape(QFrame::Box);
    imgTerkep->hide();
    for (QLabel *l : {lblCim, lblKoordinatak})
        l->installEventFilter(this);

    // Connected after the pages are added, so adding the first one does not call it. The array is
    // indexed by page; its entry 0 stays null because the name box is reached through txtNev.
    connect(pgfLapok, &QTabWidget::currentChanged, this, [this](int page) {
        static const char *const first[] = {nullptr, "invoice_name", "sales_name", "postal_name"};
        if (page == 0)
            txtNev->setFocus();
        else if (page >= 1 && page <= 3)
            if (QWidget *w = field_widget(QString::fromLatin1(first[page])))
                w->setFocus();
    });
    connect(cmdGeokodolas, &QPushButton::clicked, this, &ugyfel_m_form::geokodolas);
    connect(cmdMentes, &QPushButton::clicked, this, &ugyfel_m_form::mentes);
    connect(cmdMegse, &QPushButton::clicked, this, &QDialog::reject);
    // Gives the rules a way to show rows without knowing any widget. The callback keeps a pointer
    // to this dialog, which owns the rules.
    rules_.show_rows = [this](core::Cursor &rows) { show_rows_table(rows, this); };
}

ugyfel_m_form::~ugyfel_m_form() = default;

QLabel *ugyfel_m_form::label(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text, this);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Gives null for a column without a registered widget. The boxes made by head_office() are not
// registered in widgets_, so they cannot be found here.
QWidget *ugyfel_m_form::field_widget(const QString &column) const
{
    const auto it = widgets_.find(column);
    return it == widgets_.end() ? nullptr : it->second;
}

// Binds a box to a text member of the rules through a pointer to member, where the other builders
// go by column name. It stores the new box in the caller's pointer too. A max_length of 0 means
// that only the column's own width limits the typing.
QLineEdit *ugyfel_m_form::head_office(QLineEdit *&box, const char *name, const char *column, int max_length,
                                       QString ugyfel_m_rules::*value)
{
    box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    ui::limit_to_column(box, "customer", column);
    // The typing limit, where it is tighter than the column (what the new
    // customer's procedure or the page takes).
    const int typed = max_length > 0 ? std::min(max_length, box->maxLength()) : box->maxLength();
    box->setMaxLength(typed);
    // textEdited is not sent by setText(), so repainting needs no showing_ check here; the same
    // holds for the other text boxes.
    connect(box, &QLineEdit::textEdited, this, [this, value](const QString &t) { rules_.*value = t; });
    // A stored text longer than the typing limit stays whole: an edit never cuts it.
    shows_.push_back([this, box, value, typed] {
        // The limit is raised before the text is set, as QLineEdit cuts a text to its maximum
        // length. With a typing limit of 50 and a stored text of 60 characters the limit becomes
        // 60.
        box->setMaxLength(std::max(typed, static_cast<int>((rules_.*value).size())));
        box->setText(rules_.*value);
    });
    return box;
}

QLineEdit *ugyfel_m_form::text_field(const QString &column)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(column);
    ui::limit_to_column(e, "customer", column.toLatin1().constData());
    connect(e, &QLineEdit::textEdited, this, [this, column](const QString &t) { rules_.set_field(column, Value(t)); });
    shows_.push_back([this, e, column] { e->setText(rules_.field(column).to_text()); });
    widgets_[column] = e;
    return e;
}

// Takes digits only, so no sign or separator can be typed, but the box may be empty. The text goes
// to the rules as it is. With 9 digits the largest number is 999999999, which still fits a 32-bit
// int.
QLineEdit *ugyfel_m_form::number_field(const QString &column, int digits)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(column);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), e));
    connect(e, &QLineEdit::textEdited, this, [this, column](const QString &t) { rules_.set_field(column, Value(t)); });
    shows_.push_back([this, e, column] { e->setText(rules_.field(column).to_text()); });
    widgets_[column] = e;
    return e;
}

QLineEdit *ugyfel_m_form::date_field(const QString &column)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(column);
    e->setPlaceholderText(nincs);
    e->setMaxLength(10);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,10}")), e));
    // Checked when the user finishes rather than on each key, since a half-typed date is not a
    // date yet.
    connect(e, &QLineEdit::editingFinished, this, [this, e, column] {
        if (showing_)
            return;
        if (!rules_.set_field(column, Value(e->text()))) {
            platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                             QStringLiteral("Érvénytelen dátum! A dátumot éééé.hh.nn alakban kell megadni."));
            // The refused text stays in the box for correction. The focus is taken back from the
            // event loop, after the focus change that ended the editing has run its course.
            QTimer::singleShot(0, e, [e] {
                e->setFocus();
                e->selectAll();
            });
            return;
        }
        // Shows the date as the rules hold it after taking it, which may be written differently
        // from what was typed.
        e->setText(shown_text(rules_.field(column)));
    });
    shows_.push_back([this, e, column] { e->setText(shown_text(rules_.field(column))); });
    widgets_[column] = e;
    return e;
}

// Read-only but focusable by click, so its text can be selected and copied while Tab passes over
// it. It has no edit handler and nothing goes from it to the rules.
QLineEdit *ugyfel_m_form::shown_field(const QString &column)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(column);
    e->setReadOnly(true);
    e->setPlaceholderText(nincs);
    e->setFocusPolicy(Qt::ClickFocus);
    shows_.push_back([this, e, column] { e->setText(shown_text(rules_.field(column))); });
    widgets_[column] = e;
    return e;
}

QCheckBox *ugyfel_m_form::flag_field(const QString &column, const QString &caption)
{
    auto *b = new QCheckBox(caption, this);
    b->setObjectName(column);
    // clicked is sent for the user's action and not for setChecked(), so repainting does not write
    // the value back.
    connect(b, &QCheckBox::clicked, this, [this, column](bool on) { rules_.set_field(column, Value(on)); });
    shows_.push_back([this, b, column] { b->setChecked(rules_.field(column).to_bool()); });
    widgets_[column] = b;
    return b;
}

QComboBox *ugyfel_m_form::choice_field(const QString &column, const QStringList &options)
{
    auto *c = new QComboBox(this);
    c->setObjectName(column);
    c->addItems(options);
    // The stored value is the position in the list counted from 1: choosing "Utalás", index 1 of
    // the payment list, stores 2. Reordering or inserting options would therefore change the
    // meaning of stored rows.
    connect(c, &QComboBox::activated, this, [this, column](int index) { rules_.set_field(column, Value(index + 1)); });
    shows_.push_back([this, c, column] {
        const Value v = rules_.field(column);
        // NULL leaves the list with nothing selected; otherwise a stored 2 selects index 1.
        c->setCurrentIndex(v.is_null() ? -1 : static_cast<int>(v.to_int()) - 1);
    });
    widgets_[column] = c;
    return c;
}

QSpinBox *ugyfel_m_form::spin_field(const QString &column, int minimum, int maximum)
{
    // Only the cash-on-delivery days need the box that turns a typed 0 away; the other columns
    // take their whole range.
    QSpinBox *s = column == u"pay_at_delivery_days" ? new return_days_box(this) : new QSpinBox(this);
    s->setObjectName(column);
    s->setRange(minimum, maximum);
    // valueChanged also fires on setValue(), unlike the signals used for text boxes and check
    // boxes. Without the showing_ check a repaint would write into the rules, for example a 0
    // where the column was NULL.
    connect(s, &QSpinBox::valueChanged, this, [this, column](int v) {
        if (!showing_)
            rules_.set_field(column, Value(v));
    });
    shows_.push_back([this, s, column] { s->setValue(static_cast<int>(rules_.field(column).to_int())); });
    widgets_[column] = s;
    return s;
}

// One builder serves both weekday rows, with days telling which array of the rules the boxes read
// and write. Index 0 is Monday, while the object names count from 1: box 0 of the pickup row is
// "chkFelvetelNap1" and its letter "chkFelvetelNapBetu1".
QWidget *ugyfel_m_form::day_row(std::array<QCheckBox *, 7> &boxes, const char *name, day_boxes ugyfel_m_rules::*days)
{
    static const char *const day_names[] = {"hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat", "vasárnap"};
    auto *w = new QWidget(this);
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    // Each weekday's letter stands centred over its own box (one spaced-out
    // caption over the row ran out of line with the boxes).
    static const char *const letters[] = {"H", "K", "Sz", "Cs", "P", "Sz", "V"};
    for (int i = 0; i < 7; ++i) {
        auto *letter = new QLabel(QString::fromUtf8(letters[i]), w);
        letter->setObjectName(QStringLiteral("%1Betu%2").arg(QLatin1String(name)).arg(i + 1));
        g->addWidget(letter, 0, i, Qt::AlignHCenter);
    }
    for (int i = 0; i < 7; ++i) {
        auto *b = new QCheckBox(w);
        b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i + 1));
        b->setAccessibleName(QString::fromUtf8(day_names[i]));
        b->setToolTip(QString::fromUtf8(day_names[i]));
        connect(b, &QCheckBox::clicked, this, [this, days, i](bool on) { (rules_.*days)[static_cast<size_t>(i)] = on; });
        shows_.push_back([this, b, days, i] { b->setChecked((rules_.*days)[static_cast<size_t>(i)]); });
        boxes[static_cast<size_t>(i)] = b;
        g->addWidget(b, 1, i, Qt::AlignHCenter);
    }
    return w;
}

QWidget *ugyfel_m_form::page_operations()
{
    auto *page = new QWidget(this);
    auto *g = new QGridLayout(page);
    int row = 0;
    // The caption goes into the given column and the widget beside it. The row is not advanced, so
    // two fields can share a row, as phone and fax do; the caller steps row itself.
    auto add = [&](const QString &caption, QWidget *w, int column = 0, int span = 1) {
        g->addWidget(label(caption, w), row, column);
        g->addWidget(w, row, column + 1, 1, span);
    };

    add(QStringLiteral("Név: "), head_office(txtNev, "txtNev", "name", ugyfel_m_rules::procedure_width, &ugyfel_m_rules::nev), 0, 3);
    ++row;
    auto *code = new postal_code_box(this);
    txtIrsz = code;
    txtIrsz->setObjectName(QStringLiteral("txtIrsz"));
    // Set before the dialog is used and called for typing and spinning only, so showing a loaded
    // code does not search for its town.
    code->typed = [this] { postal_code_typed(); };
    connect(txtIrsz, &QSpinBox::editingFinished, this, [this] {
        // A code left below 1000 goes back to the last one, and its town with it.
        if (showing_ || txtIrsz->value() >= 1000)
            return;
        // Box, town and rules are put back together. If 1052 was the last whole code and the user
        // leaves the box at 105, then 1052 returns with its town, and the short number does not
        // stay in the rules.
        showing_ = true;
        txtIrsz->setValue(last_code_);
        show_town(last_city_);
        showing_ = false;
        rules_.irsz = Value(last_code_);
        rules_.telepules = last_city_;
    });
    shows_.push_back([this] {
        const int n = static_cast<int>(rules_.irsz.to_int());
        txtIrsz->setValue(n);
        // Only a whole code becomes the pair to return to; a customer without one leaves the last
        // pair as it was.
        if (n >= 1000) {
            last_code_ = n;
            last_city_ = rules_.telepules;
        }
    });
    add(QStringLiteral("Irányítószám: "), txtIrsz);
    auto *postal_list = new unfolding_list(this);
    cboIrsz = postal_list;
    cboIrsz->setObjectName(QStringLiteral("cboIrsz"));
    cboIrsz->hide();
    postal_list->unfolding = [this] {
        // The list is refilled only when the assist says so; otherwise the popup opens with the
        // items it already has.
        if (rules_.assist().postal_list_opening(static_cast<postal_code_box *>(txtIrsz)->code()))
            fill_postal_list();
    };
    connect(cboIrsz, &QComboBox::activated, this, [this](int index) { apply_postal(rules_.assist().postal_entry_chosen(index)); });
    lblIrszSegitseg = new QLabel(QStringLiteral("Ha 0-t írsz be irányítószámnak, akkor tudsz keresni a teljes helységlistában"), this);
    lblIrszSegitseg->setObjectName(QStringLiteral("lblIrszSegitseg"));
    lblIrszSegitseg->setWordWrap(true);
    auto *beside_code = new QHBoxLayout;
    beside_code->addWidget(cboIrsz, 1);
    beside_code->addWidget(lblIrszSegitseg, 2);
    g->addLayout(beside_code, row, 2, 1, 2);
    ++row;
    head_office(txtTelepules, "txtTelepules", "city", typed_town_length, &ugyfel_m_rules::telepules);
    // Shares the town's place in the row with txtTelepules; apply_postal() shows one of the two.
    // No signal takes its choice: that is read when the focus leaves it, which is why the event
    // filter is on it.
    cboHelyseg = new QComboBox(this);
    cboHelyseg->setObjectName(QStringLiteral("cboHelyseg"));
    cboHelyseg->hide();
    cboHelyseg->installEventFilter(this);
    auto *city = new QHBoxLayout;
    city->addWidget(txtTelepules);
    city->addWidget(cboHelyseg);
    g->addWidget(label(QStringLiteral("Helység: "), txtTelepules), row, 0);
    g->addLayout(city, row, 1, 1, 3);
    ++row;
    add(QStringLiteral("Utca, házszám: "), head_office(txtUtca, "txtUtca", "street", 0, &ugyfel_m_rules::utca_hsz), 0, 3);
    ++row;
    add(QStringLiteral("Telefonszám: "), head_office(txtTelefon, "txtTelefon", "phone", 0, &ugyfel_m_rules::telefonszam));
    add(QStringLiteral("Fax: "), head_office(txtFax, "txtFax", "fax", 0, &ugyfel_m_rules::fax), 2);
    ++row;
    add(QStringLiteral("E-mail:"), head_office(txtEmail, "txtEmail", "email", 0, &ugyfel_m_rules::email));
    // The mobile number is kept in the rules' member hrsz, while the width comes from the column
    // mobile_phone.
    add(QStringLiteral("Mobil:"), head_office(txtMobil, "txtMobil", "mobile_phone", 0, &ugyfel_m_rules::hrsz), 2);
    ++row;
    add(QStringLiteral("Kapcsolattartó:"), text_field(QStringLiteral("contact")), 0, 3);
    ++row;

    // The minimum of -1 stands for no fixed pickup, as the line of text below tells the user; 0 to
    // 23 are hours.
    add(QStringLiteral("Állandó felvétel minden munkanap:"), spin_field(QStringLiteral("permament_pickup_fix_hour"), -1, 23));
    g->addWidget(label(QStringLiteral("órakor, napokon:")), row, 2);
    g->addWidget(day_row(chkFelvetelNapok, "chkFelvetelNap", &ugyfel_m_rules::pickup_days), row, 3);
    ++row;
    g->addWidget(label(QStringLiteral("(ha -1 óra vagy nincs nap kijelölve, akkor nincs állandó felvétel)")), row, 0, 1, 4);
    ++row;
    g->addWidget(flag_field(QStringLiteral("document_handling_everyday"), QStringLiteral("Okmány visszaforgatás minden munkanap:")),
                 row, 0, 1, 2);
    g->addWidget(label(QStringLiteral("vagy ezeken a napokon:")), row, 2);
    g->addWidget(day_row(chkOkmanyNapok, "chkOkmanyNap", &ugyfel_m_rules::document_days), row, 3);
    ++row;

    g->addWidget(flag_field(QStringLiteral("customer_type_id"), QStringLiteral("Szerződéses partner:")), row, 0, 1, 2);
    g->addWidget(flag_field(QStringLiteral("visszaru_felveteli_tiltas"), QStringLiteral("Visszáru felvételi tiltás:")), row, 2);
    g->addWidget(flag_field(QStringLiteral("high_importance_customer"), QStringLiteral("Kiemelt ügyfél:")), row, 3);
    ++row;
    QLineEdit *cost_bearer = number_field(QStringLiteral("expense_incuring_id"), 9);
    cost_bearer->setPlaceholderText(nincs);
    // The filter checks the code as the focus leaves the box, through check_cost_bearer().
    cost_bearer->installEventFilter(this);
    add(QStringLiteral("Költségviselő kódja:"), cost_bearer);
    auto *hint = new QLabel(QStringLiteral("Itt lehet megadni egy másik ügyfél azonosítóját (ügyfél választásnál az állapotsorban van)"), this);
    hint->setWordWrap(true);
    g->addWidget(hint, row, 2, 1, 2);
    ++row;
    QLineEdit *import_code = text_field(QStringLiteral("import_code"));
    import_code->setPlaceholderText(nincs);
    add(QStringLiteral("Importálási partnerkód:"), import_code);
    ++row;

    QCheckBox *to_sender = flag_field(QStringLiteral("pickup_notification"), QStringLiteral("E-mail értesítés a feladónak"));
    to_sender->setToolTip(QStringLiteral("A sikeres kézbesítésről küld emailt a feladónak."));
    QCheckBox *to_consignee =
        flag_field(QStringLiteral("pickup_notification_to_consignee"), QStringLiteral("E-mail értesítés a címzettnek"));
    to_consignee->setToolTip(QStringLiteral("Éertesíti a címzettet, hogy csomagot fog kapni."));
    QCheckBox *on_pickup = flag_field(QStringLiteral("email_notification_pickup"), QStringLiteral("Csomagfelvételről is kér értesítést"));
    on_pickup->setToolTip(QStringLiteral("A feladó a csomagfelvételről kap emailt, amikor a csomag futárhoz került. PDA-s funkció!"));
    g->addWidget(to_sender, row, 0, 1, 2);
    g->addWidget(to_consignee, row, 2);
    g->addWidget(on_pickup, row, 3);
    ++row;
    add(QStringLiteral("SMS:"), text_field(QStringLiteral("sms_notification_number")));
    ++row;
    g->addWidget(flag_field(QStringLiteral("charge_code_needed"), QStringLiteral("Költségkód szükséges a felvételhez:")), row, 0, 1, 2);
    g->addWidget(flag_field(QStringLiteral("q47_waybill"), QStringLiteral("Azonnalinál a fuvarlevél kötelező")), row, 2, 1, 2);
    ++row;
    QLineEdit *old_code = number_field(QStringLiteral("q47_customer_id"), 9);
    old_code->setPlaceholderText(nincs);
    add(QStringLiteral("Régi partnerkód:"), old_code);
    ++row;

    // Kept on the row as loaded, never shown.
    QLineEdit *colour = shown_field(QStringLiteral("color_code"));
    colour->hide();
    QCheckBox *zub = new QCheckBox(QStringLiteral("ZUB"), this);
    zub->setObjectName(QStringLiteral("zub"));
    zub->setEnabled(false);
    zub->hide();
    shows_.push_back([this, zub] { zub->setChecked(rules_.field(QStringLiteral("zub")).to_bool()); });

    cmdGeokodolas = new QPushButton(QStringLiteral("Geokódolás"), this);
    cmdGeokodolas->setObjectName(QStringLiteral("cmdGeokodolas"));
    lblCim = new QLabel(this);
    lblCim->setObjectName(QStringLiteral("lblCim"));
    lblCim->setWordWrap(true);
    lblKoordinatak = new QLabel(this);
    lblKoordinatak->setObjectName(QStringLiteral("lblKoordinatak"));
    g->addWidget(cmdGeokodolas, row, 0);
    g->addWidget(lblCim, row, 1, 1, 3);
    ++row;
    g->addWidget(lblKoordinatak, row, 1, 1, 3);
    ++row;
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 2);

    // The boxes are made in another order than the user should walk them, with lists and helpers
    // in between, so the head-office chain is set by hand.
    setTabOrder(txtNev, txtIrsz);
    setTabOrder(txtIrsz, txtTelepules);
    setTabOrder(txtTelepules, txtUtca);
    setTabOrder(txtUtca, txtTelefon);
    setTabOrder(txtTelefon, txtFax);
    setTabOrder(txtFax, txtEmail);
    setTabOrder(txtEmail, txtMobil);
    return page;
}

// Builds the nine address fields of one block. Each column name is the tab's prefix plus a suffix,
// so the blocks differ only in the prefix. The grid has no parent yet: the caller's addLayout()
// takes ownership and moves the widgets to the page.
QGridLayout *ugyfel_m_form::block_grid(int tab, QWidget *page)
{
    // Runs parallel to block_suffixes(): caption i belongs to suffix i, so the two lists must keep
    // the same order and length.
    static const char *const captions[] = {"Név:",          "Kapcsolattartó:", "Irányítószám:", "Helység:", "Utca, házszám:",
                                           "Telefonszám:", "Fax:",            "Mobiltelefon:", "Email:"};
    auto *g = new QGridLayout;
    const QString prefix = ugyfel_m_rules::block_prefix(tab);
    const auto &suffixes = ugyfel_m_rules::block_suffixes();
    QWidget *previous = nullptr;
    for (size_t i = 0; i < suffixes.size(); ++i) {
        const QString column = prefix + QLatin1String(suffixes[i]);
        QLineEdit *e = qstrcmp(suffixes[i], "postal_code") == 0 ? number_field(column, 9) : text_field(column);
        g->addWidget(label(QString::fromUtf8(captions[i]), e), static_cast<int>(i), 0);
        g->addWidget(e, static_cast<int>(i), 1);
        if (previous)
            setTabOrder(previous, e);
        previous = e;
    }
    auto *copy = new QPushButton(QStringLiteral("adatok másolása az előző lapról"), page);
    copy->setObjectName(QStringLiteral("cmdMasolas%1").arg(tab));
    // Tabs 2 to 5 have a copy button, kept at indexes 0 to 3; the button of tab 4 is at index 2.
    cmdMasolas[static_cast<size_t>(tab - 2)] = copy;
    connect(copy, &QPushButton::clicked, this, [this, tab] {
        // The copying happens in the rules, so the form has to be repainted to show it.
        rules_.copy_block(tab);
        show_values();
    });
    g->addWidget(copy, static_cast<int>(suffixes.size()), 1, Qt::AlignLeft);
    g->setColumnStretch(1, 1);
    return g;
}

QWidget *ugyfel_m_form::page_block(int tab)
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->addLayout(block_grid(tab, page));
    v->addStretch(1);
    return page;
}

// Payment type and the invoice address block stand on the left, the terms on the right. The choice
// lists here store positions, not amounts: "30 nap" is the third entry, so payment_latency_days
// holds 3 for it.
QWidget *ugyfel_m_form::page_finance()
{
    auto *page = new QWidget(this);
    auto *h = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *payment = choice_field(QStringLiteral("payment_type"), {QStringLiteral("Készpénz"), QStringLiteral("Utalás")});
    auto *payment_row = new QHBoxLayout;
    payment_row->addWidget(label(QStringLiteral("Fizetés módja:"), payment));
    payment_row->addWidget(payment, 1);
    left->addLayout(payment_row);
    left->addLayout(block_grid(2, page));
    left->addStretch(1);
    h->addLayout(left, 1);

    auto *g = new QGridLayout;
    int row = 0;
    auto add = [&](const QString &caption, QWidget *w) {
        g->addWidget(label(caption, w), row, 0);
        g->addWidget(w, row, 1);
        ++row;
    };
    add(QStringLiteral("Fizetési határidő:"),
        choice_field(QStringLiteral("payment_latency_days"), {QStringLiteral("8 nap"), QStringLiteral("15 nap"), QStringLiteral("30 nap"),
                                                              QStringLiteral("45 nap"), QStringLiteral("60 nap"), QStringLiteral("90 nap")}));
    add(QStringLiteral("Bankszámlaszám (1):"), text_field(QStringLiteral("bank_account_number")));
    add(QStringLiteral("Bankszámlaszám (2):"), text_field(QStringLiteral("bank_account_number_alternate")));
    add(QStringLiteral("Bank neve:"), text_field(QStringLiteral("bank_name")));
    add(QStringLiteral("Adószám:"), text_field(QStringLiteral("vat_id")));
    add(QStringLiteral("Utánvét visszajuttatás módja:"),
        choice_field(QStringLiteral("pay_at_delivery_mode_id"), {QStringLiteral("banki utalás"), QStringLiteral("készpénz visszavitel"),
                                                                 QStringLiteral("készpénz bejön érte"), QStringLiteral("kompenzálás")}));
    add(QStringLiteral("Határidő (nap):"), spin_field(QStringLiteral("pay_at_delivery_days"), 0, 90));
    add(QStringLiteral("Tarifacsoport:"),
        choice_field(QStringLiteral("tariff_id"), {QStringLiteral("Alap"), QStringLiteral("Egyedi tarfia"), QStringLiteral("Akciós")}));
    QLineEdit *owner = number_field(QStringLiteral("owner"), 9);
    owner->setPlaceholderText(nincs);
    add(QStringLiteral("Ki alá tartozik:"), owner);
    auto *hint = new QLabel(QStringLiteral("Itt lehet megadni egy másik ügyfél azonosítóját (ügyfél választásnál az állapotsorban van)"), this);
    hint->setWordWrap(true);
    // The row is used and then advanced within the same call, since this add advances the row
    // itself and a direct addWidget() does not.
    g->addWidget(hint, row++, 1);
    add(QStringLiteral("Tarifálási mód:"),
        choice_field(QStringLiteral("tariff_type_id"), {QStringLiteral("Súly"), QStringLiteral("Karton"), QStringLiteral("Érték"),
                                                        QStringLiteral("Raklap (darab)")}));
    add(QStringLiteral("Legutóbbi számlázás dátuma:"), shown_field(QStringLiteral("last_invoice_date")));
    add(QStringLiteral("Számlázási gyakoriság (nap):"), spin_field(QStringLiteral("invoicing_frequency"), 0, 60));
    g->addWidget(label(QStringLiteral("A számlához csatolni:")), row++, 0, 1, 2);
    g->addWidget(flag_field(QStringLiteral("invoice_attachment_waybills"), QStringLiteral("Fuvarlevelek listáját")), row++, 1);
    g->addWidget(flag_field(QStringLiteral("invoice_attachment_excel"), QStringLiteral("Számla adatai Excelben")), row++, 1);
    // Its options come from the server table at the opening.
    add(QStringLiteral("Számlázás típusa:"), choice_field(QStringLiteral("invoice_group_type_id"), {}));
    g->addWidget(flag_field(QStringLiteral("volume_discount"), QStringLiteral("Forgalmi kedvezmény")), row++, 1);
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    h->addLayout(g, 1);
    return page;
}

// The address block of tab 3 stands on the left and the contract and visit data on the right. The
// two dates here can be edited, so they use date_field() and its check, unlike the read-only dates
// of the audit page.
QWidget *ugyfel_m_form::page_sales()
{
    auto *page = new QWidget(this);
    auto *h = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    left->addLayout(block_grid(3, page));
    left->addStretch(1);
    h->addLayout(left, 1);
    auto *g = new QGridLayout;
    int row = 0;
    auto add = [&](const QString &caption, QWidget *w) {
        g->addWidget(label(caption, w), row, 0);
        g->addWidget(w, row, 1);
        ++row;
    };
    add(QStringLiteral("Szerződésszám:"), text_field(QStringLiteral("contract_number")));
    add(QStringLiteral("Szerződéskötés ideje:"), date_field(QStringLiteral("contract_date")));
    QLineEdit *executive = number_field(QStringLiteral("sales_executive_id"), 9);
    executive->setPlaceholderText(nincs);
    add(QStringLiteral("Üzletkötő kódja:"), executive);
    g->addWidget(flag_field(QStringLiteral("contract_active"), QStringLiteral("Szerződés szerint aktív")), row++, 1);
    add(QStringLiteral("Felkeresés gyakorisága:"), number_field(QStringLiteral("visit_period_in_days"), 5));
    add(QStringLiteral("Legutóbbi felkeresés dátuma:"), date_field(QStringLiteral("last_visit_date")));
    add(QStringLiteral("Felkeresés minősége:"),
        choice_field(QStringLiteral("sales_visiting_mode_id"), {QStringLiteral("személyes"), QStringLiteral("telefonos")}));
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    h->addLayout(g, 1);
    return page;
}

QCheckBox *ugyfel_m_form::approval(const QString &column, const QString &caption)
{
    auto *b = new QCheckBox(caption, this);
    b->setObjectName(column);
    // Goes through approval_clicked() instead of set_field(), as an approval concerns more than
    // its own box. The repaint then shows the state the rules decided on, in the approver and date
    // fields too.
    connect(b, &QCheckBox::clicked, this, [this, column](bool on) {
        rules_.approval_clicked(column, on);
        show_values();
    });
    shows_.push_back([this, b, column] { b->setChecked(rules_.field(column).to_bool()); });
    widgets_[column] = b;
    return b;
}

QWidget *ugyfel_m_form::page_audit()
{
    struct approval_row {
        const char *column, *caption, *by_caption, *date_caption;
    };
    static const approval_row approvals[] = {
        {"revised", "Az operációs adatok jóváhagyva", "Jóváhagyó kódja:", "Jóváhagyás dátuma:"},
        {"invoice_data_revised", "Pénzügyi adatok jóváhagyva", "Pénzügyi adatok jóváhagyója:", "Pénzügyi adatok jóváhagyási dátuma:"},
        {"sales_data_revised", "Üzletkötői adatok jóváhagyva", "Üzletkötői adatok jóváhagyója:",
         "Üzletkötői adatok jóváhagyásának dátuma:"},
        {"online_data_revised", "On-line adatok jóváhagyva", "On-line adatok jóváhagyója:", "On-line adatok jóváhagyásának dátuma:"},
    };
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *g = new QGridLayout;
    int row = 0;
    for (const approval_row &a : approvals) {
        const QString column = QString::fromLatin1(a.column);
        g->addWidget(approval(column, QString::fromUtf8(a.caption)), row++, 0, 1, 2);
        QLineEdit *by = shown_field(column + QStringLiteral("_by"));
        g->addWidget(label(QString::fromUtf8(a.by_caption), by), row, 0);
        g->addWidget(by, row++, 1);
        // The date column drops the last letter of the flag's name: "revised" gives "revise_date",
        // and "sales_data_revised" gives "sales_data_revise_date". The approver's column keeps the
        // whole name, as in "revised_by".
        QLineEdit *date = shown_field(column.left(column.size() - 1) + QStringLiteral("_date"));
        g->addWidget(label(QString::fromUtf8(a.date_caption), date), row, 0);
        g->addWidget(date, row++, 1);
    }
    QLineEdit *created = shown_field(QStringLiteral("insert_date"));
    g->addWidget(label(QStringLiteral("Létrehozás dátuma:"), created), row, 0);
    g->addWidget(created, row++, 1);
    QLineEdit *creator = shown_field(QStringLiteral("inserted_by"));
    g->addWidget(label(QStringLiteral("Létrehozó:"), creator), row, 0);
    g->addWidget(creator, row++, 1);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    // The customer's web-portal users are listed and added in this frame.
    grpOnline = new QGroupBox(QStringLiteral("On-line"), page);
    grpOnline->setObjectName(QStringLiteral("grpOnline"));
    build_online();
    v->addWidget(grpOnline, 1);
    return page;
}

// Loads the customer and fills the form. On false nothing has been shown, and the caller has to
// close the rules. It is meant to run once for each dialog, since it appends the invoice group
// options to their list.
bool ugyfel_m_form::open(std::optional<int> ukod)
{
    if (!rules_.open(ukod))
        return false;
    setWindowTitle(rules_.caption());
    // Has to come before show_values(): setCurrentIndex() on an empty list selects nothing, and
    // the stored group would look unset.
    if (auto *groups = qobject_cast<QComboBox *>(field_widget(QStringLiteral("invoice_group_type_id"))))
        groups->addItems(rules_.invoice_group_options());
    // A new customer has no id yet that web users, cost codes or contacts could belong to, so the
    // pages at indexes 5 and 6 stay closed.
    if (!rules_.modositas()) {
        pgfLapok->setTabEnabled(6, false);
        pgfLapok->setTabEnabled(5, false);
    }
    show_values();
    // The lists are loaded only for an existing customer and after the rules have opened, because
    // they need its id.
    if (rules_.modositas()) {
        online_.load();
        people_.open(rules_.customer_id());
    }
    show_online();
    show_codes();
    show_contacts();
    if (auto *last = qobject_cast<QLineEdit *>(field_widget(QStringLiteral("last_invoice_date"))))
        last->setReadOnly(true);
    pgfLapok->setCurrentIndex(0);
    // Set directly, since choosing page 0 sends no currentChanged when that page is already the
    // current one.
    txtNev->setFocus();
    return true;
}

void ugyfel_m_form::show_values()
{
    // The flag spans all the closures: each of them may make its widget send a change signal, and
    // a handler that wrote back would alter the rules in the middle of the repaint.
    showing_ = true;
    for (const auto &show : shows_)
        show();
    showing_ = false;
    show_geocoding();
}

void ugyfel_m_form::show_geocoding()
{
    lblCim->setText(rules_.address_label());
    lblKoordinatak->setText(rules_.coordinate_label());
    switch (rules_.map()) {
    // Clearing the picture also keeps it from popping up, as eventFilter() shows the label only
    // when it has a pixmap.
    case ugyfel_m_rules::map_state::empty: imgTerkep->clear(); break;
    case ugyfel_m_rules::map_state::placeholder:
        imgTerkep->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(64, 64));
        break;
    case ugyfel_m_rules::map_state::picture: {
        const QPixmap map(ugyfel_m_rules::map_file());
        // The file may be absent or unreadable, which gives a null pixmap; the standard icon then
        // takes its place.
        if (map.isNull())
            imgTerkep->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(64, 64));
        else
            imgTerkep->setPixmap(map);
        break;
    }
    }
    // No layout sizes this label, and place_map() relies on its width and height.
    imgTerkep->adjustSize();
}

void ugyfel_m_form::geokodolas()
{
    rules_.geocode();
    show_geocoding();
}

void ugyfel_m_form::mentes()
{
    const ugyfel_m_rules::save_result r = rules_.save();
    // Shown before the result is acted on, so the status text appears for every outcome that keeps
    // the dialog open.
    statusz->showMessage(rules_.status());
    switch (r) {
    case ugyfel_m_rules::save_result::saved: accept(); return;
    case ugyfel_m_rules::save_result::name_missing:
        pgfLapok->setCurrentIndex(0);
        txtNev->setFocus();
        return;
    case ugyfel_m_rules::save_result::too_long: {
        // The head-office boxes are not in widgets_, so their columns are matched here first; any
        // other refused column is looked up by field_widget().
        const std::map<QString, QLineEdit *> head = {
            {QStringLiteral("name"), txtNev},       {QStringLiteral("city"), txtTelepules}, {QStringLiteral("street"), txtUtca},
            {QStringLiteral("phone"), txtTelefon},  {QStringLiteral("fax"), txtFax},        {QStringLiteral("email"), txtEmail},
            {QStringLiteral("mobile_phone"), txtMobil},
        };
        const auto it = head.find(rules_.refused_column());
        QWidget *box = it != head.end() ? it->second : field_widget(rules_.refused_column());
        // Changing the page moves the focus to the name box through the page handler, so the
        // refused box gets its focus only afterwards.
        pgfLapok->setCurrentIndex(0);
        if (box)
            box->setFocus();
        return;
    }
    // The dialog stays open, and what the rules hold after the attempt is painted again.
    case ugyfel_m_rules::save_result::stayed: show_values(); return;
    }
}

// Runs on each keystroke and spin. The town is remembered before irsz is overwritten: going from
// 1052 to 105, irsz still holds 1052 at the check, so its town is kept, while last_code_ stays
// 1052 because 105 is too short.
void ugyfel_m_form::postal_code_typed()
{
    const std::optional<int> code = static_cast<postal_code_box *>(txtIrsz)->code();
    // The town as it stood with the last whole code, for the way back.
    if (!rules_.irsz.is_null() && rules_.irsz.to_int() >= 1000)
        last_city_ = rules_.telepules;
    // An emptied box becomes NULL in the rules, not 0, since a typed 0 has a meaning of its own
    // for the assist.
    rules_.irsz = code ? Value(*code) : Value();
    if (code && *code >= 1000)
        last_code_ = *code;
    apply_postal(rules_.assist().code_changed(code));
}

void ugyfel_m_form::fill_postal_list()
{
    const postal_code_assist &a = rules_.assist();
    cboIrsz->clear();
    // Items are added in the assist's order, because the chosen index is handed back to
    // postal_entry_chosen() as it is.
    for (int i = 0; i < a.postal_count(); ++i)
        cboIrsz->addItem(a.postal_town(i) + QStringLiteral("  ") + QString::number(a.postal_code_at(i)));
    cboIrsz->setCurrentIndex(a.postal_selected());
}

void ugyfel_m_form::show_town(const QString &town)
{
    // A town of the postal-code list may be longer than a typed one: it shows
    // whole, and the save tells when the customer's column cannot take it.
    txtTelepules->setMaxLength(std::max(typed_town_length, static_cast<int>(town.size())));
    txtTelepules->setText(town);
}

// Carries out what the assist decided: first the values, then which helpers are visible, then a
// popup, and last the focus. An optional left empty in the step means that the value stays.
void ugyfel_m_form::apply_postal(const postal_code_assist::step &s)
{
    const postal_code_assist &a = rules_.assist();
    if (s.city) {
        show_town(*s.city);
        // setText() sends no textEdited, so the rules must be given the new town here.
        rules_.telepules = *s.city;
    }
    if (s.postal_code) {
        showing_ = true;
        txtIrsz->setValue(*s.postal_code);
        showing_ = false;
        rules_.irsz = Value(*s.postal_code);
        if (*s.postal_code >= 1000)
            last_code_ = *s.postal_code;
    }
    // Checked after both values are in, so last_code_ and last_city_ describe the same place
    // whichever of the two has changed.
    if (!rules_.irsz.is_null() && rules_.irsz.to_int() >= 1000)
        last_city_ = rules_.telepules;
    // Set before a list is opened below, because a hidden combo box can neither take the focus nor
    // unfold at its place.
    lblIrszSegitseg->setVisible(a.hint_visible());
    cboIrsz->setVisible(a.postal_list_visible());
    cboHelyseg->setVisible(a.town_list_visible());
    txtTelepules->setVisible(!a.town_list_visible());
    switch (s.open) {
    case postal_code_assist::drop_down::none: break;
    case postal_code_assist::drop_down::postal_list:
        fill_postal_list();
        cboIrsz->setFocus();
        cboIrsz->showPopup();
        break;
    case postal_code_assist::drop_down::town_list:
        cboHelyseg->clear();
        // The town list is refilled at each opening, in the assist's order, as its index goes back
        // to town_list_left().
        cboHelyseg->addItems(a.aHelyseg());
        cboHelyseg->setCurrentIndex(a.town_selected());
        cboHelyseg->setFocus();
        cboHelyseg->showPopup();
        break;
    }
    if (s.focus_street)
        txtUtca->setFocus();
}

void ugyfel_m_form::place_map()
{
    // Beside the two labels, kept inside the window.
    QPoint at = lblKoordinatak->mapTo(this, QPoint(0, lblKoordinatak->height()));
    // With a window 600 high, a picture 300 high and a label ending at 550, the vertical place
    // becomes 300. The inner max keeps the upper bound from going below 0 when the picture is
    // larger than the window, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - imgTerkep->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, height() - imgTerkep->height())));
    imgTerkep->move(at);
}

// Watches the two map labels, the town list and the cost-bearer box. It only adds reactions: each
// event goes on to the base class, so the widgets still handle their own focus and mouse events.
bool ugyfel_m_form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblCim || watched == lblKoordinatak) {
        if (event->type() == QEvent::Enter) {
            const QPixmap p = imgTerkep->pixmap();
            // No picture means no popup; this is the state left by show_geocoding() when there is
            // no map.
            if (!p.isNull()) {
                place_map();
                imgTerkep->raise();
                imgTerkep->show();
            }
        } else if (event->type() == QEvent::Leave) {
            imgTerkep->hide();
        }
    }
    // The town drop-down hides when the focus leaves it for another field (not
    // for its own popup, nor for another window).
    const auto leaves = [event] {
        // The cast holds only for focus events, so this lambda is called last in the condition,
        // after the event type has been tested.
        const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
        return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason;
    };
    // Deferred until the focus change is finished, since apply_postal() may hide the list and move
    // the focus. Visibility is tested again inside, as another step may have closed the list in
    // the meantime.
    if (watched == cboHelyseg && event->type() == QEvent::FocusOut && cboHelyseg->isVisible() && leaves())
        QTimer::singleShot(0, this, [this] {
            if (cboHelyseg->isVisible())
                apply_postal(rules_.assist().town_list_left(cboHelyseg->currentIndex()));
        });
    if (event->type() == QEvent::FocusOut && watched == field_widget(QStringLiteral("expense_incuring_id"))) {
        // When the rules turn the code down, the repaint shows the value they hold. The focus
        // returns through the event loop, because setting it inside the FocusOut being handled
        // would be undone by the change in progress.
        if (!rules_.check_cost_bearer()) {
            show_values();
            auto *e = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, e, [e] { e->setFocus(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ugyfel_m_form::keyPressEvent(QKeyEvent *e)
{
    // Enter moves on to the next field, or presses the button that has the focus.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The click is made here because the buttons are not auto-default, and QDialog would not
        // press them on Enter.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()))
            b->click();
        else
            focusNextChild();
        e->accept();
        return;
    }
    // Other keys keep the dialog's own handling, so Esc rejects and ends in done().
    QDialog::keyPressEvent(e);
}

// Runs for saving and for cancelling alike. The order matters: pending grid edits need their
// cursors, and the grids must let go of the cursors before rules_ closes them. The base call comes
// last and ends exec(), after which the caller can still read vissza().
void ugyfel_m_form::done(int r)
{
    imgTerkep->hide();
    // An edit still pending in a grid row is written before the cursors close.
    people_.write_pending();
    for (ui::list_grid *g : {lstOnline, grdKoltsegkod, grdKapcsolattarto})
        g->detach();
    rules_.close();
    QDialog::done(r);
}

} // namespace customers
