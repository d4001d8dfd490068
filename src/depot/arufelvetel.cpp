/*
 * Shows the pickup orders of a date range in a modal window where they can be added, edited,
 * annotated, deleted and exported. The form owns the widgets; rules_ holds the loaded cursor and
 * does the work on it, asking for dialogs through callbacks set in the constructor. refresh()
 * copies the filter controls into rules_, loads and calls show_list(), which ties the cursor to
 * the grid. The cursor's current row is shared: the note box, the status bar and the row buttons
 * all go by it. Closing passes through done(), which saves the layout and closes rules_ once.
 */
#include "depot/arufelvetel.h"

#include "customers/cim_f.h"
#include "customers/cim_v.h"
#include "customers/ugyfel_v.h"
#include "depot/arufelvetel_szerkesztes.h"
#include "services/catables.h"
#include "ui/dialogs/list_output.h"
#include "ui/list_grid/list_grid.h"

#include "ui/controls/column_box.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace depot {

namespace {

// The cursor's field name paired with the header text the user sees.
struct list_column {
    const char *field;
    const char *header;
};

// show_list() adds the columns in this order; a saved layout is applied after that. The field
// names must be spelled exactly as in the cursor.
constexpr list_column columns[] = {
    {"name", "Név"},
    {"postal_code", "Irsz"},
    {"city", "Település"},
    {"street", "Cím"},
    {"phone", "Telefon"},
    {"mobile_phone", "Mobil"},
    {"courier_assigned", "Kiadva"},
    {"pickup_courier_name", "Futár"},
    {"pickup_date", "Felvétel d."},
    {"note", "Megjegyzés"},
    {"online", "Online"},
    {"permament", "Állandó"},
    {"pickup_request", "AF"},
};

QLabel *legend_label(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Without this a child label leaves its background to the parent, and the legend colour would
    // not be seen.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, foreground);
    l->setPalette(p);
    l->setMargin(2);
    return l;
}

} // namespace

void arufelvetel(services::catables &ca, QWidget *parent)
{
    // A user without access gets no window, and this function says nothing about it.
    if (!arufelvetel_rules::access_allowed())
        return;
    arufelvetel_form form(ca, parent);
    // Loads before exec(), so the window opens with its list already filled.
    form.refresh();
    form.exec();
}

arufelvetel_form::arufelvetel_form(services::catables &ca, QWidget *parent) : QDialog(parent), ca_(ca), rules_(ca)
{
    // Comes before the callbacks, which work on the widgets it creates.
    build();
    rules_.choose_customer = [this] { return customers::ugyfel_v(ca_, this); };
    // The list is out of sight while the address chooser is open (hiding the
    // window itself would end its modal loop).
    rules_.choose_shipper = [this](int house) {
        grdHivasok->hide();
        const std::optional<int> chosen = customers::cim_v(ca_, this, customers::address_book::shipper, house);
        grdHivasok->show();
        return chosen;
    };
    rules_.new_shipper = [this](int house) {
        // When the address form yields no new address, the rules get -1 instead of an empty
        // optional.
        return customers::cim_f(ca_, this, customers::address_book::shipper, std::nullopt, house).value_or(-1);
    };
    // The grid's model reads the list's cursor, so it has to let go before that cursor is closed.
    rules_.list_closing = [this] { grdHivasok->detach(); };
    // Looks open_editor up at each call, so an editor put in its place later is used here and in
    // edit_current() alike. An empty one counts as nothing edited.
    rules_.edit_order = [this](int id) { return open_editor ? open_editor(id) : false; };
    open_editor = [this](int id) { return arufelvetel_szerkesztes(ca_, this, id, rules_.list()); };
    rules_.choose_export_file = [this](const QString &proposed) {
        // A cancelled file dialog gives an empty name.
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export to Excel:"), proposed, QStringLiteral("XLSX (*.xlsx)"));
    };
}

arufelvetel_form::~arufelvetel_form() = default;

void arufelvetel_form::build()
{
    setWindowTitle(QStringLiteral("Árufelvétel (SQL)"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *main = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *filter = new QGroupBox(QStringLiteral("  Szűrés  "), this);
    auto *fl = new QHBoxLayout(filter);
    fl->addWidget(new QLabel(QStringLiteral("Csomagfelvétel dátuma:"), filter));
    // The dates start from the values in rules_; afterwards the controls lead, and refresh()
    // copies them back.
    dtFrom = new QDateEdit(rules_.from_date, filter);
    dtUntil = new QDateEdit(rules_.until_date, filter);
    for (QDateEdit *d : {dtFrom, dtUntil}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
        // eventFilter() handles Enter and Esc in the two date boxes.
        d->installEventFilter(this);
        fl->addWidget(d);
    }
    chkAktiv = new QCheckBox(QStringLiteral("Csak az aktív küldemények kellenek"), filter);
    chkAktiv->setChecked(true);
    fl->addWidget(chkAktiv);
    top->addWidget(filter);
    cmdFrissites = new QPushButton(QStringLiteral("F&rissítés"), this);
    top->addWidget(cmdFrissites);
    top->addStretch();
    main->addLayout(top);

    auto *calls = new QHBoxLayout;
    cmdUgyfelHiv = new QPushButton(QStringLiteral("Ügyfél hív"), this);
    cmdIdeiglenesHiv = new QPushButton(QStringLiteral("Ideiglenes ügyfél hív"), this);
    cmdUjIdeiglenesHiv = new QPushButton(QStringLiteral("Új ideiglenes ügyfél hív"), this);
    cmdUgyfelKereses = new QPushButton(QStringLiteral("Ügyfél keresés"), this);
    for (QPushButton *b : {cmdUgyfelHiv, cmdIdeiglenesHiv, cmdUjIdeiglenesHiv, cmdUgyfelKereses})
        calls->addWidget(b);
    calls->addStretch();
    main->addLayout(calls);

    grdHivasok = new ui::list_grid(QStringLiteral("arufelvetel"), this);
    ui::list_grid_features f;
    f.templates = false;
    grdHivasok->set_features(f);
    // Exports the rows the grid's model shows, so those hidden by the row filter are left out.
    grdHivasok->set_export_handler([this] { rules_.export_rows(grdHivasok->model()->shown()); });
    main->addWidget(grdHivasok, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Megjegyzés:"), this));
    txtMegjegyzes = ui::column_box("txtMegjegyzes", "phone_call", "note", this);
    bottom->addWidget(txtMegjegyzes, 1);
    cmdMentes = new QPushButton(QStringLiteral("Mentés"), this);
    cmdAdatszerkesztes = new QPushButton(QStringLiteral("&Adatszerkesztés"), this);
    cmdTorles = new QPushButton(QStringLiteral("Törlés"), this);
    cmdLehuzas = new QPushButton(QStringLiteral("Futárról lehúzni"), this);
    cmdReszletek = new QPushButton(QStringLiteral("Részletek"), this);
    for (QPushButton *b : {cmdMentes, cmdAdatszerkesztes, cmdTorles, cmdLehuzas, cmdReszletek})
        bottom->addWidget(b);
    // The button is hidden rather than disabled for users without the right to see details.
    cmdReszletek->setVisible(arufelvetel_rules::details_allowed());
    main->addLayout(bottom);

    auto *foot = new QHBoxLayout;
    auto *legend = new QGroupBox(QStringLiteral("  Jelmagyarázat  "), this);
    auto *ll = new QHBoxLayout(legend);
    ll->addWidget(legend_label(QStringLiteral("Nincs kiadva futárnak"), QColor(128, 128, 255), Qt::white, legend));
    ll->addWidget(legend_label(QStringLiteral("Állandó felvételek"), QColor(255, 128, 0), Qt::black, legend));
    ll->addWidget(legend_label(QStringLiteral("Kiadva futárnak"), Qt::white, Qt::black, legend));
    foot->addWidget(legend);
    foot->addStretch();
    cmdBezaras = new QPushButton(QStringLiteral("Bezárás"), this);
    foot->addWidget(cmdBezaras);
    main->addLayout(foot);
    statusz = new QStatusBar(this);
    statusz->setSizeGripEnabled(false);
    main->addWidget(statusz);

    // In a QDialog, push buttons are auto-default and Enter could press one of them. This must
    // follow the creation of the last button, as it reaches only those that exist by now.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // Choosing a start date moves the end date to the same day: with 1 to 5 March shown, choosing
    // 3 March gives 3 to 3 March. For a longer range the end is set afterwards.
    connect(dtFrom, &QDateEdit::dateChanged, this, [this](QDate d) { dtUntil->setDate(d); });
    connect(cmdFrissites, &QPushButton::clicked, this, [this] { refresh(); });
    connect(cmdUgyfelHiv, &QPushButton::clicked, this, [this] {
        rules_.customer_calls();
        // Runs whether or not an order came of the call; without a new one it simply shows the
        // current row again.
        after_new_order();
    });
    connect(cmdIdeiglenesHiv, &QPushButton::clicked, this, [this] {
        rules_.known_temporary_sender_calls();
        after_new_order();
    });
    connect(cmdUjIdeiglenesHiv, &QPushButton::clicked, this, [this] {
        rules_.new_temporary_sender_calls();
        after_new_order();
    });
    connect(cmdUgyfelKereses, &QPushButton::clicked, this, [this] { rules_.look_up_customer(); });
    connect(grdHivasok, &ui::list_grid::current_row_changed, this, [this](int) { row_changed(); });
    connect(grdHivasok, &ui::list_grid::row_activated, this, [this](int) { edit_current(); });
    connect(cmdAdatszerkesztes, &QPushButton::clicked, this, [this] { edit_current(); });
    connect(cmdMentes, &QPushButton::clicked, this, [this] {
        if (rules_.save_note(txtMegjegyzes->text())) {
            // The box takes the note back from the row, so it shows what was kept rather than what
            // was typed. The repaint brings the grid's note cell up to date without a reload.
            txtMegjegyzes->setText(rules_.current_note());
            grdHivasok->view()->viewport()->update();
            grdHivasok->view()->setFocus();
        } else {
            // After a refused save the typed text stays, ready to be corrected.
            txtMegjegyzes->setFocus();
        }
    });
    connect(cmdTorles, &QPushButton::clicked, this, [this] {
        // The rows are shown anew from the same cursor; the list is not loaded from the database
        // again.
        if (rules_.delete_current())
            show_list();
    });
    connect(cmdLehuzas, &QPushButton::clicked, this, [this] {
        if (rules_.take_back_current()) {
            // The model is rebuilt first because the change can alter which rows the filter lets
            // through; only then can the selection follow the cursor.
            grdHivasok->model()->rebuild();
            grdHivasok->follow_cursor();
            grdHivasok->view()->setFocus();
        }
    });
    connect(cmdReszletek, &QPushButton::clicked, this, [this] {
        // Nothing opens when there are no details to show.
        if (auto rows = rules_.details_of_current())
            ui::current_list_output_shell().browse(*rows, QStringLiteral("Részletek"), this);
    });
    connect(cmdBezaras, &QPushButton::clicked, this, [this] { reject(); });
}

// load() goes by the three filter values, so they are copied from the controls first. Changing a
// control alone has no effect until this runs.
void arufelvetel_form::refresh()
{
    rules_.from_date = dtFrom->date();
    rules_.until_date = dtUntil->date();
    rules_.only_active = chkAktiv->isChecked();
    rules_.load();
    show_list();
}

void arufelvetel_form::show_list()
{
    // Without a list the grid is detached, so that it does not keep pointing at a cursor that is
    // gone.
    core::Cursor *list = rules_.list();
    if (!list) {
        grdHivasok->detach();
        return;
    }
    // Remembered before the grid is attached, which may move the cursor, and selected again below.
    // A negative number means there is no row to return to.
    const int at = list->recno();
    std::vector<ui::grid_column> cols;
    for (const list_column &c : columns)
        cols.push_back({QString::fromLatin1(c.field), QString::fromUtf8(c.header)});
    // The filter asks rules_ about a row by its record number, so a hidden row stays in the cursor
    // and only drops out of view.
    grdHivasok->model()->set_row_filter([this](const core::Cursor &, int recno) { return rules_.shown(recno); });
    grdHivasok->attach(*list, std::move(cols));
    grdHivasok->model()->set_row_colours([](const core::Cursor &c, int recno) {
        const auto look = arufelvetel_rules::row_colours(c, recno);
        return ui::list_grid_model::row_colours{look.foreground, look.background};
    });
    // Follows attach(), since a layout can only be applied to columns that exist.
    grdHivasok->restore_layout();
    if (at >= 0)
        grdHivasok->select_recno(at);
    txtMegjegyzes->setText(rules_.current_note());
    statusz->showMessage(rules_.status_text(true));
    grdHivasok->view()->setFocus();
}

// The note box belongs to the current row: moving to another row replaces its text with that row's
// note.
void arufelvetel_form::row_changed()
{
    txtMegjegyzes->setText(rules_.current_note());
    statusz->showMessage(rules_.status_text(false));
}

void arufelvetel_form::edit_current()
{
    const int id = rules_.current_id();
    // Id 0 means there is no current order to edit.
    if (id == 0 || !open_editor)
        return;
    // An edit that reports a change reloads the list, as the order may now fall outside the
    // filter. Otherwise a repaint is enough.
    if (open_editor(id))
        refresh();
    else
        grdHivasok->view()->viewport()->update();
}

void arufelvetel_form::after_new_order()
{
    // The new row (or the one before) is the current one; the list is not loaded again.
    core::Cursor *list = rules_.list();
    if (!list)
        return;
    // Taken before the rebuild, which may move the cursor away from the new order.
    const int at = list->recno();
    grdHivasok->model()->rebuild();
    if (at >= 0)
        grdHivasok->select_recno(at);
    // Called directly, so the note and the status bar are right even if the selection did not
    // change and sent no signal.
    row_changed();
    grdHivasok->view()->setFocus();
}

// In the date boxes Enter leads from the start date to the end date and on to the refresh button,
// and Esc closes the window. Returning true keeps the key from the box itself; other events take
// the usual way.
bool arufelvetel_form::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == dtFrom || watched == dtUntil) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == dtFrom)
                dtUntil->setFocus();
            else
                cmdFrissites->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept() and reject() both end here, so the clean-up covers each way of closing.
// closed_ keeps it from running twice.
void arufelvetel_form::done(int r)
{
    if (!closed_) {
        closed_ = true;
        // The layout is saved while the grid still has its columns, before rules_.close() gives up
        // the list.
        grdHivasok->save_layout();
        rules_.close();
        toolbar_.release();
    }
    QDialog::done(r);
}

} // namespace depot
