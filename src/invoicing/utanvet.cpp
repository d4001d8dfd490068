/*
 * Builds and runs the dialog that lists open cash-on-delivery shipments, prints receipts and
 * summaries for a chosen date, and records when an item was accepted. Decisions and data sit in
 * rules_; the dialog passes its inputs to it and shows the results. The rules answer through three
 * callbacks (status text, list changed, progress), which are set before load runs. The grid and
 * the rules share one cursor, so the grid is detached before the rules repair or close the list.
 * Acceptance goes in two steps: a successful look-up enables saving, and saving disables it again.
 */
#include "invoicing/utanvet.h"

#include "services/catables.h"
#include "services/globals.h"
#include "ui/command_registry.h"
#include "ui/controls/column_box.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace invoicing {

namespace {

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter in an input could click one of them;
    // here Enter has its own meaning in the waybill box.
    b->setAutoDefault(false);
    return b;
}

// A filter box over a list column that comes from `table`.`column`, by the
// shared rule; a positive `tighter` keeps the screen's narrower limit.
QLineEdit *upper_case_box(const char *name, const char *table, const char *column, int tighter, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    ui::limit_to_column(e, table, column);
    // The tighter limit can only narrow: with 45, a column of 100 gives 45 and a column of 30
    // stays 30, while 0 leaves the column's own limit.
    if (tighter > 0 && tighter < e->maxLength())
        e->setMaxLength(tighter);
    // setText does not emit textEdited, so the replacement cannot call this handler again, but it
    // does emit textChanged, so filtering sees the converted text. It also moves the cursor to the
    // end, hence the saved position: without it, typing in the middle of a word would jump.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
        const QString upper = utanvet_rules::filter_text(text);
        if (upper != text) {
            const int at = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(at);
        }
    });
    return e;
}

QLabel *legend(const QString &text, const utanvet_rules::colours &c, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // A label does not paint its window background by itself; without this the palette's
    // background colour would not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.text);
    l->setPalette(p);
    return l;
}

} // namespace

namespace {
// The moment that stands for "no acceptance date". It serves as the minimum and the starting value
// of txtDatum, and save_acceptance compares against it, so all three must use this one function.
QDateTime no_acceptance_yet()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}
} // namespace

// The order matters: widgets first, then the callbacks that use them, then the signal connections,
// and the load last, since the load may already report through the callbacks. A failed load does
// not throw; it leaves loaded_ false and the grid without a list, and the caller has to ask
// loaded().
utanvet::utanvet(services::catables &ca, QWidget *parent, QString reports_folder)
    : QDialog(parent), rules_(ca, std::move(reports_folder))
{
    setWindowTitle(QString::fromUtf8("Utánvét kezelés"));
    setObjectName(QStringLiteral("utanvet"));
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf8("Dátum:"), this));
    fromdate = new QDateEdit(services::globals().today(), this);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    fromdate->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    fromdate->setCalendarPopup(true);
    fromdate->installEventFilter(this);
    top->addWidget(fromdate);
    top->addStretch();
    const QDate today = services::globals().today();
    // The legends take their colours from age_colours with sample dates, so they follow a change
    // of that rule. With today as 10 March, the first two ask for 8 and 6 March at midnight; the
    // third passes an empty value instead of a date.
    top->addWidget(legend(QString::fromUtf8("2,3 napos"), utanvet_rules::age_colours(QDateTime(today.addDays(-2), QTime()), today), this));
    top->addWidget(legend(QString::fromUtf8("4,5 napos"), utanvet_rules::age_colours(QDateTime(today.addDays(-4), QTime()), today), this));
    top->addWidget(legend(QString::fromUtf8("5-nél több napos"), utanvet_rules::age_colours(core::Value(), today), this));
    outer->addLayout(top);

    auto *title = new QLabel(QString::fromUtf8("Utánvétes nem lezárt tételek listája"), this);
    outer->addWidget(title);
    g = new ui::list_grid(QStringLiteral("utanvet"), this);
    g->setObjectName(QStringLiteral("g"));
    ui::list_grid_features features;
    features.column_chooser = false;
    features.export_xlsx = false;
    features.templates = false;
    g->set_features(features);
    outer->addWidget(g, 1);

    auto *frames = new QHBoxLayout;
    auto *receipts = new QGroupBox(QString::fromUtf8("Átvételi elismervény lista"), this);
    auto *rl = new QVBoxLayout(receipts);
    cmdAtveteliElismervenyNyomtatas = button(QString::fromUtf8("Nyomtatás"), "cmdAtveteliElismervenyNyomtatas", receipts);
    rl->addWidget(cmdAtveteliElismervenyNyomtatas);
    cmdUtanvetelesListaOsszes = button(QString::fromUtf8("Utánvételes lista nyomtatása (összes)"), "cmdUtanvetelesListaOsszes", receipts);
    rl->addWidget(cmdUtanvetelesListaOsszes);
    frames->addWidget(receipts);

    auto *closing = new QGroupBox(QString::fromUtf8("Átvétel rögzítése (lezárás)"), this);
    auto *cl = new QGridLayout(closing);
    cl->addWidget(new QLabel(QString::fromUtf8("Fuvarlevélszám:"), closing), 0, 0);
    txtFuvarlevelszam = new QLineEdit(closing);
    txtFuvarlevelszam->setObjectName(QStringLiteral("txtFuvarlevelszam"));
    // A scanned identifier's width: the look-up refuses a longer number
    // than the column instead of seeking a cut one.
    txtFuvarlevelszam->setMaxLength(32);
    txtFuvarlevelszam->setValidator(new ui::nul_free_validator(nullptr, txtFuvarlevelszam));
    txtFuvarlevelszam->installEventFilter(this);
    cl->addWidget(txtFuvarlevelszam, 0, 1);
    cl->addWidget(new QLabel(QString::fromUtf8("Átvétel dátuma:"), closing), 1, 0);
    txtDatum = new QDateTimeEdit(closing);
    txtDatum->setObjectName(QStringLiteral("txtDatum"));
    txtDatum->setDisplayFormat(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
    // Empty until a look-up proposes a moment or "Mai dátum" fills it: the lowest
    // moment stands for no value and shows as blank.
    txtDatum->setMinimumDateTime(no_acceptance_yet());
    txtDatum->setSpecialValueText(QStringLiteral(" "));
    txtDatum->setDateTime(no_acceptance_yet());
    cl->addWidget(txtDatum, 1, 1);
    cmdMaiDatum = button(QString::fromUtf8("Mai dátum"), "cmdMaiDatum", closing);
    cl->addWidget(cmdMaiDatum, 1, 2);
    cmdMentesLezarashoz = button(QString::fromUtf8("Mentés"), "cmdMentesLezarashoz", closing);
    // Stays disabled until lookup succeeds, so nothing can be saved before a shipment has been
    // found.
    cmdMentesLezarashoz->setEnabled(false);
    cl->addWidget(cmdMentesLezarashoz, 2, 1);
    frames->addWidget(closing);

    auto *filters = new QGroupBox(QString::fromUtf8("Szűrési lehetőségek"), this);
    auto *fl = new QGridLayout(filters);
    chkUtanvetSzures = new QCheckBox(QString::fromUtf8("Utánvét visszajuttatás módjának szűrése"), filters);
    chkUtanvetSzures->setObjectName(QStringLiteral("chkUtanvetSzures"));
    fl->addWidget(chkUtanvetSzures, 0, 0, 1, 2);
    opgPay_at_delivery_mode_id = new QButtonGroup(filters);
    auto *modes = new QHBoxLayout;
    const char *captions[] = {"banki utalás", "készpénz visszavitel", "készpénz bejön érte"};
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(QString::fromUtf8(captions[i]), filters);
        // The button ids run from 1 to 3 in caption order and go to rules_.mode unchanged, so
        // reordering the captions would change what is filtered. Id 2 is preselected below.
        opgPay_at_delivery_mode_id->addButton(rb, i + 1);
        modes->addWidget(rb);
    }
    opgPay_at_delivery_mode_id->button(2)->setChecked(true);
    fl->addLayout(modes, 1, 0, 1, 2);
    fl->addWidget(new QLabel(QString::fromUtf8("Fuvarlevélszám:"), filters), 2, 0);
    txtSzallitolevel = upper_case_box("txtSzallitolevel", "pickup", "tracking_number", 0, filters);
    fl->addWidget(txtSzallitolevel, 2, 1);
    fl->addWidget(new QLabel(QString::fromUtf8("Feladó:"), filters), 3, 0);
    txtFelado = upper_case_box("txtFelado", "customer", "name", 45, filters);
    fl->addWidget(txtFelado, 3, 1);
    frames->addWidget(filters, 1);
    outer->addLayout(frames);

    auto *bottom = new QHBoxLayout;
    cmdBeszedettAllapotJavitasa = button(QString::fromUtf8("Beszedett állapot javítása"), "cmdBeszedettAllapotJavitasa", this);
    cmdUtanvetKereses = button(QString::fromUtf8("Utánvét keresés"), "cmdUtanvetKereses", this);
    bottom->addWidget(cmdBeszedettAllapotJavitasa);
    bottom->addWidget(cmdUtanvetKereses);
    bottom->addStretch();
    outer->addLayout(bottom);
    auto *status_row = new QHBoxLayout;
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);
    pbar = new QProgressBar(this);
    pbar->setObjectName(QStringLiteral("pbar"));
    pbar->setVisible(false);
    status_row->addWidget(statusz, 1);
    status_row->addWidget(pbar);
    outer->addLayout(status_row);

    rules_.status_changed = [this](const QString &text) { statusz->showMessage(text); };
    rules_.changed = [this] {
        g->model()->rebuild();
        g->follow_cursor();
    };
    // The bar shows only while work remains: 3 of 10 shows it, 10 of 10 hides it, and so does 0 of
    // 0.
    rules_.progress = [this](int done, int total) {
        pbar->setVisible(done < total);
        pbar->setMaximum(total);
        pbar->setValue(done);
    };

    connect(txtSzallitolevel, &QLineEdit::textChanged, this, [this] { utanvetszures(); });
    connect(txtFelado, &QLineEdit::textChanged, this, [this] { utanvetszures(); });
    connect(chkUtanvetSzures, &QCheckBox::toggled, this, [this] { utanvetszures(); });
    connect(opgPay_at_delivery_mode_id, &QButtonGroup::idClicked, this, [this] { utanvetszures(); });
    // Printing ends with the whole list shown: the row filter is dropped, but the filter inputs
    // keep their contents and apply again at their next change.
    connect(cmdAtveteliElismervenyNyomtatas, &QPushButton::clicked, this, [this] {
        rules_.print_receipts(fromdate->date());
        g->model()->set_row_filter({});
        g->model()->rebuild();
    });
    connect(cmdUtanvetelesListaOsszes, &QPushButton::clicked, this, [this] { rules_.print_summary(fromdate->date()); });
    connect(cmdMaiDatum, &QPushButton::clicked, this, [this] {
        txtDatum->setDateTime(services::globals().now());
        txtDatum->setFocus();
    });
    connect(cmdMentesLezarashoz, &QPushButton::clicked, this, [this] { save_acceptance(); });
    connect(cmdBeszedettAllapotJavitasa, &QPushButton::clicked, this, [this] {
        // The grid must not hold the cursor while the repair works on the list. It is attached
        // again only when the repair succeeds; the date goes back to today either way.
        g->detach();
        const bool ok = rules_.repair();
        fromdate->setDate(services::globals().today());
        if (ok)
            attach_list();
    });
    connect(cmdUtanvetKereses, &QPushButton::clicked, this, [] { ui::commands().choose(QStringLiteral("do form forms\\utanvet_kereses")); });

    loaded_ = rules_.load();
    if (loaded_)
        attach_list();
    resize(1000, 650);
}

// Covers a dialog that never went through done, such as one whose load failed and which was not
// shown. The grid lets go of the list before the rules close it.
utanvet::~utanvet()
{
    if (!closed_) {
        g->detach();
        rules_.close();
    }
}

// Binds the grid to the rules' current list, with columns and row colours supplied by the rules.
// Runs after the first load and after each successful repair; without a list it leaves the grid as
// it is.
void utanvet::attach_list()
{
    core::Cursor *c = rules_.list();
    if (!c)
        return;
    std::vector<ui::grid_column> columns;
    for (const auto &col : utanvet_rules::grid_columns())
        columns.push_back({QString::fromLatin1(col.field), QString::fromUtf8(col.heading), col.editable});
    g->attach(*c, std::move(columns));
    g->model()->set_row_colours([this](const core::Cursor &, int recno) {
        const auto c = rules_.row_colours(recno);
        return ui::list_grid_model::row_colours{c.text, c.background};
    });
    // The filter inputs filter again only at their next change (after a repair too).
    g->model()->set_row_filter({});
}

// Copies all filter inputs into the rules, then rebuilds the grid, because filter_passes reads
// those fields for each row.
void utanvet::utanvetszures()
{
    rules_.mode_filter = chkUtanvetSzures->isChecked();
    rules_.mode = opgPay_at_delivery_mode_id->checkedId();
    rules_.tracking_filter = txtSzallitolevel->text();
    rules_.sender_filter = txtFelado->text();
    // Text of spaces alone does not count as a filter, so with the checkbox off it shows the full
    // list. The chosen mode counts only while the checkbox is on.
    const bool any = rules_.mode_filter || !rules_.tracking_filter.trimmed().isEmpty() || !rules_.sender_filter.trimmed().isEmpty();
    if (any)
        g->model()->set_row_filter([this](const core::Cursor &, int recno) { return rules_.filter_passes(recno); });
    else
        g->model()->set_row_filter({});
    if (core::Cursor *c = rules_.list())
        c->go_top();
    // The shown rows are read only after the rebuild. The top record may itself be filtered out:
    // if record 4 is the first to pass, record 4 is selected. With no row left, nothing is
    // selected.
    g->model()->rebuild();
    if (!g->model()->shown().empty())
        g->select_recno(g->model()->recno(0));
}

// A failed look-up also disables saving that an earlier success had enabled, so the button always
// reflects the last number looked up. On success the proposed moment is filled in and focus moves
// there for correction.
void utanvet::lookup()
{
    const bool ok = rules_.lookup(txtFuvarlevelszam->text());
    cmdMentesLezarashoz->setEnabled(ok);
    g->follow_cursor();
    if (ok) {
        txtDatum->setDateTime(rules_.proposed_acceptance());
        txtDatum->setFocus();
    }
}

// The placeholder moment becomes an invalid QDateTime, so 1900 never reaches the rules as a real
// date. Afterwards saving needs a new look-up, and the selected number is overwritten by the next
// one typed or scanned.
void utanvet::save_acceptance()
{
    rules_.save_acceptance(txtDatum->dateTime() == no_acceptance_yet() ? QDateTime() : txtDatum->dateTime());
    cmdMentesLezarashoz->setEnabled(false);
    txtFuvarlevelszam->setFocus();
    txtFuvarlevelszam->selectAll();
}

bool utanvet::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (o == txtFuvarlevelszam && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            lookup();
            // Swallows the key, so Enter does not travel on to the dialog's own handling.
            return true;
        }
        if (o == fromdate && key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    // The line edit handles this press after the filter and would clear a selection made now. The
    // zero timer selects once that handling is over, and the event itself is passed on.
    if (o == txtFuvarlevelszam && e->type() == QEvent::MouseButtonPress)
        QTimer::singleShot(0, txtFuvarlevelszam, &QLineEdit::selectAll);
    return QDialog::eventFilter(o, e);
}

// Accepting, rejecting and closing the window all end here. closed_ makes the clean-up run once,
// so the destructor does not repeat it.
void utanvet::done(int r)
{
    if (!closed_) {
        closed_ = true;
        g->detach();
        rules_.close();
    }
    QDialog::done(r);
}

// Access is checked before the form is built, so a refused user causes no load. When loading fails
// the form is never shown, and its destructor does the closing.
void open_utanvet(services::catables &ca, QWidget *parent)
{
    if (!utanvet_rules::may_open())
        return;
    utanvet form(ca, parent);
    if (form.loaded())
        form.exec();
}

} // namespace invoicing
