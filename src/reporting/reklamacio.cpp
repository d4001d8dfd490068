/*
 * Runs the complaint window: a tabbed dialog with pages for the list, the attachment, editing, a
 * new complaint and the type codes. The widgets hold no rules of their own; user actions go to
 * rules_, edit_, new_ or codes_, and the boxes are then filled again from what those objects hold.
 * Callbacks from rules_ and edit_ attach fresh cursors to the grids and show the current claim.
 * quiet_ keeps the form's own grid changes from being taken for the user's, page_ remembers the
 * tab being left, and closed_ makes the closing happen once.
 */
#include "reporting/reklamacio.h"

#include "customers/ugyfel_v.h"
#include "reporting/reklamacio_csatolt_fajl.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"
#include "ui/list_grid/list_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace reporting {

namespace {

QLineEdit *read_only_box(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// The trimming waits for editingFinished, so blanks can still be typed between words. setText runs
// only when something changes, because it resets the cursor position and the undo history.
QLineEdit *input_box(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // One-line boxes keep no blanks around their text.
    QObject::connect(e, &QLineEdit::editingFinished, e, [e] {
        const QString t = e->text().trimmed();
        if (t != e->text())
            e->setText(t);
    });
    return e;
}

QPlainTextEdit *text_area(const char *name, bool read_only, QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(read_only);
    // Tab moves on to the next control instead of going into the text; the tab order of the new
    // complaint page runs through such an area.
    e->setTabChangesFocus(true);
    return e;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog Return would otherwise press an auto-default button. Here Return in the comment
    // box has its own meaning, adding the comment.
    b->setAutoDefault(false);
    return b;
}

QComboBox *drop_down(const char *name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    // The boxes are created empty and filled later, so their width has to follow their contents.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

// The rows of a local cursor as the list's entries: the shown text and the key.
void fill(QComboBox *box, const core::Cursor *c, const char *key, const std::function<QString(const core::Cursor &, int)> &text)
{
    // Without a cursor the box just ends up empty. The key is stored as a qlonglong, the same type
    // show_value() searches for and chosen() reads back.
    box->clear();
    if (c) {
        const int k = c->column_index(QString::fromLatin1(key));
        for (int recno : c->visible_rows())
            box->addItem(text(*c, recno), QVariant::fromValue<qlonglong>(c->value(recno, k).to_int()));
    }
    // Adding the first item to an empty combo box selects it, so the selection is cleared;
    // otherwise the first person or code would look chosen.
    box->setCurrentIndex(-1);
}

QString column_text(const core::Cursor &c, int recno, const char *column)
{
    return c.value(recno, c.column_index(QString::fromLatin1(column))).to_text().trimmed();
}

// Null shows an empty box, and so does a key missing from the list, since findData then gives -1.
// Setting the index from code does not emit activated, so the handlers connected to that signal
// are not run by this.
void show_value(QComboBox *box, const core::Value &v)
{
    box->setCurrentIndex(v.is_null() ? -1 : box->findData(QVariant::fromValue<qlonglong>(v.to_int())));
}

// The reverse of show_value(): no selection becomes a null value, not a zero key.
core::Value chosen(const QComboBox *box)
{
    return box->currentIndex() < 0 ? core::Value() : core::Value(box->currentData().toLongLong());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace

// The order of the steps matters: pages are built before anything can be shown in them, callbacks
// are set before rules_.open(), and the lists are filled after it, because they come from cursors
// rules_ provides. edit_ and new_ both work on the same rules_ object.
reklamacio::reklamacio(services::catables &ca, QWidget *parent)
    : ui::alap(parent), rules_(ca), edit_(rules_), new_(rules_), codes_(ca)
{
    setObjectName(QStringLiteral("reklamacio"));
    setWindowTitle(QStringLiteral("Reklamáció kezelés"));
    cmdBezaras()->setText(QStringLiteral("&Bezárás"));

    // The dialogs are held as replaceable functions, and their callers test for an empty one. A
    // cancelled choice gives an empty path. Qt's own dialog is used, so the Hungarian labels set
    // here apply to it.
    file_dialog = [this] {
        QFileDialog d(this, QStringLiteral("Megnyitás"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setLabelText(QFileDialog::FileName, QStringLiteral("Fájl neve:"));
        d.setLabelText(QFileDialog::Accept, QStringLiteral("Megnyitás"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
    };
    new_code_dialog = [this] {
        return ui::InputForm::ask(core::Value(QStringLiteral("Pakro")), core::Value(QStringLiteral("Rendben")),
                                  core::Value(QStringLiteral("Új kód: ")), core::Value(QString()), this)
            .to_text();
    };
    // ca is captured by reference and used long after the constructor has returned, so it must
    // outlive the form.
    customer_chooser = [this, &ca] { return customers::ugyfel_v(ca, this); };
    // The form is hidden while the chooser is open and brought back to the front before the answer
    // is returned. customer_chooser is looked up at the time of the call, so one set later is
    // used; without one the answer is -1.
    new_.choose_customer = [this] {
        hide();
        const int id = customer_chooser ? customer_chooser() : -1;
        show();
        raise();
        activateWindow();
        return id;
    };

    pages = new QTabWidget(container());
    pages->setObjectName(QStringLiteral("pages"));
    // The order of the tabs has to agree with list_page, edit_page and the other page constants,
    // because page_changed() compares the tab index with them.
    pages->addTab(build_list_page(), QStringLiteral("Reklamációk"));
    pages->addTab(build_attachment_page(), QStringLiteral("Csatolt fájl"));
    pages->addTab(build_edit_page(), QStringLiteral("Szerkesztés"));
    pages->addTab(build_new_page(), QStringLiteral("Új reklamáció"));
    pages->addTab(build_settings_page(), QStringLiteral("Beállítások"));
    container_layout()->addWidget(pages, 1);

    // Set before rules_.open(), so that a list or claim reported during the opening already finds
    // its widgets.
    rules_.list_reloaded = [this] { attach_claims(); };
    rules_.claim_shown = [this] { claim_shown(); };
    edit_.history_loaded = [this] { attach_history(); };

    rules_.open();
    fill_lists();
    const claim_access &access = rules_.access();
    // The rights are read after opening. show_edit_controls() combines the closer and approver
    // rights again with whether a claim is loaded, so a change to them belongs in both places.
    cbClosed_by->setEnabled(access.closer);
    cbApproved_by->setEnabled(access.approver);
    cmdTorles->setVisible(access.deletion);
    chkAktivak->setVisible(access.active_filter);
    // The handler of this box listens to clicked, which setChecked does not emit, so ticking it
    // here does not call set_active().
    chkAktivak->setChecked(true);
    if (core::Cursor *codes = codes_.codes())
        grdKodok->attach(*codes, {{QStringLiteral("claim_code"), QStringLiteral("Kód")},
                                  {QStringLiteral("description"), QStringLiteral("Leírás")}});
    // The rules are put in their starting state first, then the page is filled from them.
    new_.clear();
    show_new_page();
    rules_.show_current();
    show_code_row();

    // Connected last: adding the first tab already emits currentChanged, and page_changed() should
    // not run on a half-built form.
    connect(pages, &QTabWidget::currentChanged, this, &reklamacio::page_changed);
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { txtUjDatum->setText(moment_text(core::Value(services::globals().now()))); });
    // The first tick comes only after a full interval, so the clock is filled once by hand.
    txtUjDatum->setText(moment_text(core::Value(services::globals().now())));
    timer->start();
}

// Covers a form destroyed without having gone through done(). Both set closed_, so whichever comes
// first closes the rules and the other leaves them alone.
reklamacio::~reklamacio()
{
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
}

void reklamacio::run()
{
    // A loop of its own, ended by the finished signal, stands in for exec(): the loop of exec()
    // would end as soon as the form hides itself for the customer chooser.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

// The lower group shows the row selected in the grid and is read-only throughout. Its boxes are
// filled by claim_shown(), not here; the reference label gets a first text now and is replaced
// with each claim.
QWidget *reklamacio::build_list_page()
{
    auto *page = new QWidget;
    chkAktivak = new QCheckBox(QStringLiteral("Aktívak"), page);
    chkAktivak->setObjectName(QStringLiteral("chkAktivak"));
    cmdTorles = button(QStringLiteral("A kijelölt reklamáció &törlése"), "cmdTorles", page);
    grdReklamaciok = new ui::list_grid(QStringLiteral("reklamacio"), page);
    grdReklamaciok->setObjectName(QStringLiteral("grdReklamaciok"));
    ui::list_grid_features features;
    features.column_chooser = false;
    features.export_xlsx = false;
    grdReklamaciok->set_features(features);

    auto *details = new QGroupBox(QStringLiteral("Részletek"), page);
    txtDatum = read_only_box("txtDatum", details);
    lblReferencia = caption(rules_.view().reference_label, details);
    lblReferencia->setObjectName(QStringLiteral("lblReferencia"));
    txtReferencia = read_only_box("txtReferencia", details);
    txtLeiras = text_area("txtLeiras", true, details);
    txtCsatoltFajl = read_only_box("txtCsatoltFajl", details);
    cmdCsatoltFajl = button(QStringLiteral("&Megnyitás"), "cmdCsatoltFajl", details);
    auto *grid = new QGridLayout(details);
    grid->addWidget(caption(QStringLiteral("Dátum:"), details), 0, 0);
    grid->addWidget(txtDatum, 0, 1);
    grid->addWidget(lblReferencia, 0, 2);
    grid->addWidget(txtReferencia, 0, 3, 1, 2);
    grid->addWidget(caption(QStringLiteral("Leírás:"), details), 1, 0, Qt::AlignTop);
    grid->addWidget(txtLeiras, 1, 1, 1, 4);
    grid->addWidget(caption(QStringLiteral("Csatolt fájl:"), details), 2, 0);
    grid->addWidget(txtCsatoltFajl, 2, 1, 1, 3);
    grid->addWidget(cmdCsatoltFajl, 2, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(chkAktivak);
    top->addStretch(1);
    top->addWidget(cmdTorles);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(grdReklamaciok, 3);
    layout->addWidget(details, 2);

    // Reloading the list takes the focus back to the grid, so the arrow keys work on the rows
    // straight away.
    connect(chkAktivak, &QCheckBox::clicked, this, [this](bool on) {
        rules_.set_active(on);
        grdReklamaciok->view()->setFocus();
    });
    // The focus moves to the grid only after a real deletion; when the rules decline, it stays on
    // the button.
    connect(cmdTorles, &QPushButton::clicked, this, [this] {
        if (rules_.delete_current())
            grdReklamaciok->view()->setFocus();
    });
    connect(grdReklamaciok, &ui::list_grid::current_row_changed, this, [this](int recno) {
        // Attaching a cursor or selecting a row from code can also change the current row. Without
        // this test such a change would come back as a choice of the user and move the current
        // claim.
        if (!quiet_)
            rules_.set_current(recno);
    });
    connect(cmdCsatoltFajl, &QPushButton::clicked, this, &reklamacio::open_attachment_clicked);
    return page;
}

QWidget *reklamacio::build_attachment_page()
{
    auto *page = new QWidget;
    lblCsatoltFajlInfo = new QLabel(page);
    lblCsatoltFajlInfo->setObjectName(QStringLiteral("lblCsatoltFajlInfo"));
    lblCsatoltFajlInfo->setWordWrap(true);
    lblCsatoltFajlInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Created without a parent, because setWidget() below hands it over to the scroll area.
    lblKep = new QLabel;
    lblKep->setObjectName(QStringLiteral("lblKep"));
    lblKep->setAlignment(Qt::AlignCenter);
    kepTerulet = new QScrollArea(page);
    kepTerulet->setObjectName(QStringLiteral("kepTerulet"));
    kepTerulet->setWidget(lblKep);
    // The label fills the whole view, so its centre alignment works for small pictures; a picture
    // larger than the view gets scroll bars.
    kepTerulet->setWidgetResizable(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(lblCsatoltFajlInfo);
    layout->addWidget(kepTerulet, 1);
    return page;
}

// The claim's own data are read-only here. What can be changed is the code, the three people, the
// attached file through its button, and the history through a new comment; each of these goes
// through edit_.
QWidget *reklamacio::build_edit_page()
{
    auto *page = new QWidget;
    lblUgyfelNev = new QLabel(page);
    lblUgyfelNev->setObjectName(QStringLiteral("lblUgyfelNev"));
    QFont bold = lblUgyfelNev->font();
    bold.setBold(true);
    lblUgyfelNev->setFont(bold);
    lblOnline = new QLabel(page);
    lblOnline->setObjectName(QStringLiteral("lblOnline"));
    lblOnline->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16));
    lblOnline->setToolTip(QStringLiteral("On-line rendszerből létrehozott reklamáció"));
    // Hidden until claim_shown() finds a claim marked as online.
    lblOnline->hide();

    txtSzDatum = read_only_box("txtSzDatum", page);
    lblSzReferencia = caption(rules_.view().reference_label, page);
    lblSzReferencia->setObjectName(QStringLiteral("lblSzReferencia"));
    txtSzReferencia = read_only_box("txtSzReferencia", page);
    txtSzLeiras = text_area("txtSzLeiras", true, page);
    txtSzCsatoltFajl = read_only_box("txtSzCsatoltFajl", page);
    cmdSzFajl = button(QStringLiteral("..."), "cmdSzFajl", page);
    txtSzKapcsolattarto = read_only_box("txtSzKapcsolattarto", page);
    txtSzTelefon = read_only_box("txtSzTelefon", page);
    txtSzEmail = read_only_box("txtSzEmail", page);

    cbClaim_Code = drop_down("cbClaim_Code", page);
    cbAssigned_to = drop_down("cbAssigned_to", page);
    lblAssigned = new QLabel(page);
    lblAssigned->setObjectName(QStringLiteral("lblAssigned"));
    cbClosed_by = drop_down("cbClosed_by", page);
    lblClosed = new QLabel(page);
    lblClosed->setObjectName(QStringLiteral("lblClosed"));
    cbApproved_by = drop_down("cbApproved_by", page);
    lblApproved = new QLabel(page);
    lblApproved->setObjectName(QStringLiteral("lblApproved"));
    cmdMentes = button(QStringLiteral("Menté&s"), "cmdMentes", page);

    grdHistory = new ui::list_grid(QStringLiteral("reklamacio_tortenet"), page);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    // The history is a plain list: everything the grid offers beyond showing rows that can be
    // switched off here is switched off.
    ui::list_grid_features hf;
    hf.filters = false;
    hf.search = false;
    hf.column_chooser = false;
    hf.export_xlsx = false;
    hf.templates = false;
    grdHistory->set_features(hf);
    txtMegjegyzes = new QLineEdit(page);
    txtMegjegyzes->setObjectName(QStringLiteral("txtMegjegyzes"));
    ui::limit_to_column(txtMegjegyzes, "claim_history", "description");
    cmdMegjegyzesHozzaadasa = button(QStringLiteral("+"), "cmdMegjegyzesHozzaadasa", page);

    auto *head = new QHBoxLayout;
    head->addWidget(lblUgyfelNev, 1);
    head->addWidget(lblOnline);

    auto *data = new QGridLayout;
    data->addWidget(caption(QStringLiteral("Dátum:"), page), 0, 0);
    data->addWidget(txtSzDatum, 0, 1);
    data->addWidget(lblSzReferencia, 0, 2);
    data->addWidget(txtSzReferencia, 0, 3, 1, 2);
    data->addWidget(caption(QStringLiteral("Leírás:"), page), 1, 0, Qt::AlignTop);
    data->addWidget(txtSzLeiras, 1, 1, 1, 4);
    data->addWidget(caption(QStringLiteral("Csatolt fájl:"), page), 2, 0);
    data->addWidget(txtSzCsatoltFajl, 2, 1, 1, 3);
    data->addWidget(cmdSzFajl, 2, 4);
    data->addWidget(caption(QStringLiteral("Kapcsolattartó neve:"), page), 3, 0);
    data->addWidget(txtSzKapcsolattarto, 3, 1);
    data->addWidget(caption(QStringLiteral("Telefonszáma:"), page), 3, 2);
    data->addWidget(txtSzTelefon, 3, 3, 1, 2);
    data->addWidget(caption(QStringLiteral("E-mail címe:"), page), 4, 0);
    data->addWidget(txtSzEmail, 4, 1);
    data->setColumnStretch(1, 1);
    data->setColumnStretch(3, 1);

    auto *people = new QGridLayout;
    people->addWidget(caption(QStringLiteral("Típus kódja:"), page), 0, 0);
    people->addWidget(cbClaim_Code, 0, 1);
    people->addWidget(caption(QStringLiteral("Ügyintéző:"), page), 1, 0);
    people->addWidget(cbAssigned_to, 1, 1);
    people->addWidget(lblAssigned, 1, 2);
    people->addWidget(caption(QStringLiteral("Lezárta:"), page), 2, 0);
    people->addWidget(cbClosed_by, 2, 1);
    people->addWidget(lblClosed, 2, 2);
    people->addWidget(caption(QStringLiteral("Lezárást jóváhagyta:"), page), 3, 0);
    people->addWidget(cbApproved_by, 3, 1);
    people->addWidget(lblApproved, 3, 2);
    people->setColumnStretch(2, 1);
    auto *save_row = new QHBoxLayout;
    save_row->addStretch(1);
    save_row->addWidget(cmdMentes);

    auto *comment = new QHBoxLayout;
    comment->addWidget(caption(QStringLiteral("Megjegyzés hozzáadása:"), page));
    comment->addWidget(txtMegjegyzes, 1);
    comment->addWidget(cmdMegjegyzesHozzaadasa);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(head);
    layout->addLayout(data);
    layout->addLayout(people);
    layout->addLayout(save_row);
    layout->addWidget(grdHistory, 1);
    layout->addLayout(comment);

    connect(cmdSzFajl, &QPushButton::clicked, this, &reklamacio::choose_edit_file);
    // activated comes only from a choice of the user, not from the boxes being filled by code. A
    // code that edit_ declines is replaced in the box by the one it still holds.
    connect(cbClaim_Code, &QComboBox::activated, this, [this](int) {
        if (!edit_.choose_code(chosen(cbClaim_Code)))
            show_value(cbClaim_Code, edit_.code());
    });
    // The three people share one handler. The index in the signal is ignored, because the key is
    // read from the box itself.
    connect(cbAssigned_to, &QComboBox::activated, this,
            [this](int) { person_chosen(claim_person::handler, cbAssigned_to, lblAssigned); });
    connect(cbClosed_by, &QComboBox::activated, this, [this](int) { person_chosen(claim_person::closer, cbClosed_by, lblClosed); });
    connect(cbApproved_by, &QComboBox::activated, this,
            [this](int) { person_chosen(claim_person::approver, cbApproved_by, lblApproved); });
    connect(cmdMentes, &QPushButton::clicked, this, &reklamacio::save_claim);
    connect(cmdMegjegyzesHozzaadasa, &QPushButton::clicked, this, &reklamacio::add_comment);
    // Return in the comment box does the same as the + button.
    connect(txtMegjegyzes, &QLineEdit::returnPressed, this, &reklamacio::add_comment);
    return page;
}

// The upper group shows the chosen customer, the lower one takes the complaint. What is typed
// stays in the widgets until read_new_page() copies it into new_; the type and the handler are
// passed on at once, since a label depends on each.
QWidget *reklamacio::build_new_page()
{
    auto *page = new QWidget;
    auto *customer = new QGroupBox(QStringLiteral("Ügyfél"), page);
    txtUgyfelNev = read_only_box("txtUgyfelNev", customer);
    txtUgyfelCim = read_only_box("txtUgyfelCim", customer);
    txtUgyfelUtca = read_only_box("txtUgyfelUtca", customer);
    txtUgyfelTelefon = read_only_box("txtUgyfelTelefon", customer);
    txtUgyfelFax = read_only_box("txtUgyfelFax", customer);
    txtUgyfelEmail = read_only_box("txtUgyfelEmail", customer);
    txtUgyfelMobil = read_only_box("txtUgyfelMobil", customer);
    for (QLineEdit *e : {txtUgyfelNev, txtUgyfelCim, txtUgyfelUtca, txtUgyfelTelefon, txtUgyfelFax, txtUgyfelEmail, txtUgyfelMobil}) {
        // Click focus keeps these boxes out of the Tab chain but still lets their text be selected
        // and copied. The event filter does the selecting, see eventFilter().
        e->setFocusPolicy(Qt::ClickFocus);
        e->installEventFilter(this);
    }
    cmdUgyfelValasztas = button(QString(), "cmdUgyfelValasztas", customer);
    cmdUgyfelValasztas->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdUgyfelValasztas->setToolTip(QStringLiteral("Ügyfél választás"));
    auto *cg = new QGridLayout(customer);
    cg->addWidget(caption(QStringLiteral("Ügyfél neve: "), customer), 0, 0);
    cg->addWidget(txtUgyfelNev, 0, 1, 1, 3);
    cg->addWidget(cmdUgyfelValasztas, 0, 4);
    cg->addWidget(caption(QStringLiteral("Cím:"), customer), 1, 0);
    cg->addWidget(txtUgyfelCim, 1, 1);
    cg->addWidget(txtUgyfelUtca, 1, 2, 1, 2);
    cg->addWidget(caption(QStringLiteral("Telefonszám: "), customer), 2, 0);
    cg->addWidget(txtUgyfelTelefon, 2, 1);
    cg->addWidget(caption(QStringLiteral("Fax: "), customer), 2, 2);
    cg->addWidget(txtUgyfelFax, 2, 3);
    cg->addWidget(caption(QStringLiteral("E-mail:"), customer), 3, 0);
    cg->addWidget(txtUgyfelEmail, 3, 1);
    cg->addWidget(caption(QStringLiteral("Mobil:"), customer), 3, 2);
    cg->addWidget(txtUgyfelMobil, 3, 3);
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);

    auto *data = new QGroupBox(QStringLiteral("Reklamáció"), page);
    txtUjDatum = read_only_box("txtUjDatum", data);
    // The timer rewrites this text every second, so the box takes no focus at all.
    txtUjDatum->setFocusPolicy(Qt::NoFocus);
    cbClaim_Type = drop_down("cbClaim_Type", data);
    lblUjReferencia = caption(new_.reference_label(), data);
    lblUjReferencia->setObjectName(QStringLiteral("lblUjReferencia"));
    txtUjReferencia = input_box("txtUjReferencia", data);
    ui::limit_to_column(txtUjReferencia, "claim_detail", "tracking_number");
    txtUjLeiras = text_area("txtUjLeiras", false, data);
    txtUjCsatoltFajl = input_box("txtUjCsatoltFajl", data);
    ui::limit_to_column(txtUjCsatoltFajl, "claim_detail", "scanned_document");
    cmdUjFajl = button(QStringLiteral("..."), "cmdUjFajl", data);
    cbUjClaim_Code = drop_down("cbUjClaim_Code", data);
    txtUjKapcsolattarto = input_box("txtUjKapcsolattarto", data);
    ui::limit_to_column(txtUjKapcsolattarto, "claim", "contact_name");
    txtUjTelefon = input_box("txtUjTelefon", data);
    ui::limit_to_column(txtUjTelefon, "claim", "contact_phone");
    txtUjEmail = input_box("txtUjEmail", data);
    ui::limit_to_column(txtUjEmail, "claim", "contact_email");
    cbUjAssigned_to = drop_down("cbUjAssigned_to", data);
    lblUjAssigned = new QLabel(data);
    lblUjAssigned->setObjectName(QStringLiteral("lblUjAssigned"));
    cmdUjMentes = button(QStringLiteral("Menté&s"), "cmdUjMentes", data);
    auto *dg = new QGridLayout(data);
    dg->addWidget(caption(QStringLiteral("Dátum:"), data), 0, 0);
    dg->addWidget(txtUjDatum, 0, 1);
    dg->addWidget(caption(QStringLiteral("Reklamáció típusa:"), data), 1, 0);
    dg->addWidget(cbClaim_Type, 1, 1);
    dg->addWidget(lblUjReferencia, 1, 2);
    dg->addWidget(txtUjReferencia, 1, 3, 1, 2);
    dg->addWidget(caption(QStringLiteral("Leírás:"), data), 2, 0, Qt::AlignTop);
    dg->addWidget(txtUjLeiras, 2, 1, 1, 4);
    dg->addWidget(caption(QStringLiteral("Csatolt fájl:"), data), 3, 0);
    dg->addWidget(txtUjCsatoltFajl, 3, 1, 1, 3);
    dg->addWidget(cmdUjFajl, 3, 4);
    dg->addWidget(caption(QStringLiteral("Típus kódja:"), data), 4, 0);
    dg->addWidget(cbUjClaim_Code, 4, 1);
    dg->addWidget(caption(QStringLiteral("Kapcsolattartó neve:"), data), 5, 0);
    dg->addWidget(txtUjKapcsolattarto, 5, 1);
    dg->addWidget(caption(QStringLiteral("Telefonszáma:"), data), 5, 2);
    dg->addWidget(txtUjTelefon, 5, 3, 1, 2);
    dg->addWidget(caption(QStringLiteral("E-mail címe:"), data), 6, 0);
    dg->addWidget(txtUjEmail, 6, 1);
    dg->addWidget(caption(QStringLiteral("Ügyintéző:"), data), 7, 0);
    dg->addWidget(cbUjAssigned_to, 7, 1);
    dg->addWidget(lblUjAssigned, 7, 2, 1, 2);
    dg->addWidget(cmdUjMentes, 8, 4);
    dg->setColumnStretch(1, 1);
    dg->setColumnStretch(3, 1);
    dg->setRowStretch(2, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(customer);
    layout->addWidget(data, 1);

    // Each call places its second widget right after its first, so the calls must run in chain
    // order. A control added to the page has to be linked in here, between its neighbours.
    setTabOrder(cmdUgyfelValasztas, cbClaim_Type);
    setTabOrder(cbClaim_Type, txtUjReferencia);
    setTabOrder(txtUjReferencia, txtUjLeiras);
    setTabOrder(txtUjLeiras, txtUjCsatoltFajl);
    setTabOrder(txtUjCsatoltFajl, cmdUjFajl);
    setTabOrder(cmdUjFajl, cbUjClaim_Code);
    setTabOrder(cbUjClaim_Code, txtUjKapcsolattarto);
    setTabOrder(txtUjKapcsolattarto, txtUjTelefon);
    setTabOrder(txtUjTelefon, txtUjEmail);
    setTabOrder(txtUjEmail, cbUjAssigned_to);
    setTabOrder(cbUjAssigned_to, cmdUjMentes);

    connect(cmdUgyfelValasztas, &QPushButton::clicked, this, &reklamacio::choose_customer);
    // The caption of the reference box depends on the type, so it is asked for again after each
    // choice.
    connect(cbClaim_Type, &QComboBox::activated, this, [this](int) {
        new_.choose_type(chosen(cbClaim_Type));
        lblUjReferencia->setText(new_.reference_label());
    });
    // Here the stamp label is refreshed after any choice, and the box is left as the user set it.
    connect(cbUjAssigned_to, &QComboBox::activated, this, [this](int) {
        new_.choose_handler(chosen(cbUjAssigned_to));
        lblUjAssigned->setText(new_.handler_stamp_text());
    });
    connect(cmdUjFajl, &QPushButton::clicked, this, &reklamacio::choose_new_file);
    connect(cmdUjMentes, &QPushButton::clicked, this, &reklamacio::save_new_claim);
    return page;
}

// Each keystroke goes into the current row of codes_, and the save button then calls
// codes_.save(). The boxes follow the grid's row through show_code_row().
QWidget *reklamacio::build_settings_page()
{
    auto *page = new QWidget;
    grdKodok = new ui::list_grid(QStringLiteral("reklamacio_kodok"), page);
    grdKodok->setObjectName(QStringLiteral("grdKodok"));
    ui::list_grid_features f;
    f.filters = false;
    f.search = false;
    f.column_chooser = false;
    f.export_xlsx = false;
    f.templates = false;
    // Sorting is off as well, unlike in the other two grids.
    f.sorting = false;
    grdKodok->set_features(f);
    txtKod = new QLineEdit(page);
    txtKod->setObjectName(QStringLiteral("txtKod"));
    ui::limit_to_column(txtKod, "claim_code", "claim_code");
    txtKodLeiras = new QLineEdit(page);
    txtKodLeiras->setObjectName(QStringLiteral("txtKodLeiras"));
    ui::limit_to_column(txtKodLeiras, "claim_code", "description");
    cmdKodUj = button(QStringLiteral("&Új"), "cmdKodUj", page);
    cmdKodMentes = button(QStringLiteral("Menté&s"), "cmdKodMentes", page);
    cmdKodTorles = button(QStringLiteral("&Törlés"), "cmdKodTorles", page);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Kód:"), txtKod);
    form->addRow(QStringLiteral("Leírás:"), txtKodLeiras);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdKodUj);
    buttons->addWidget(cmdKodMentes);
    buttons->addWidget(cmdKodTorles);
    buttons->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    right->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(caption(QStringLiteral("Típus kódok:"), page));
    left->addWidget(grdKodok, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(grdKodok, &ui::list_grid::current_row_changed, this, [this](int) { show_code_row(); });
    // textEdited is emitted for typing only, not for setText, so filling the boxes does not come
    // back here as an edit. When codes_ declines a change, both boxes return to what the row
    // holds.
    connect(txtKod, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!codes_.set_code(t))
            show_code_row();
    });
    connect(txtKodLeiras, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!codes_.set_description(t))
            show_code_row();
    });
    connect(cmdKodUj, &QPushButton::clicked, this, &reklamacio::add_code);
    // The row is shown again whatever the save did, so the boxes agree with the cursor afterwards.
    connect(cmdKodMentes, &QPushButton::clicked, this, [this] {
        codes_.save();
        show_code_row();
    });
    connect(cmdKodTorles, &QPushButton::clicked, this, &reklamacio::delete_code);
    return page;
}

// The edit page and the new complaint page draw on separate cursors for handlers and codes, the
// second set ending in 2. Every box is left with nothing chosen, so this has to run before any
// value is shown in them.
void reklamacio::fill_lists()
{
    auto name = [](const core::Cursor &c, int recno) { return column_text(c, recno, "name"); };
    auto code = [](const core::Cursor &c, int recno) {
        // Code and description are trimmed and joined: A1 and Törött give "A1 - Törött".
        return column_text(c, recno, "claim_code") + QStringLiteral(" - ") + column_text(c, recno, "description");
    };
    fill(cbAssigned_to, rules_.local(QStringLiteral("Ugyintezok")), "user_id", name);
    fill(cbClosed_by, rules_.local(QStringLiteral("Lezarok")), "user_id", name);
    fill(cbApproved_by, rules_.local(QStringLiteral("Jovahagyok")), "user_id", name);
    fill(cbClaim_Code, rules_.local(QStringLiteral("tmpClaim_Code")), "claim_code_id", code);
    fill(cbClaim_Type, rules_.local(QStringLiteral("claim_type")), "claim_type_id",
         [](const core::Cursor &c, int recno) { return column_text(c, recno, "description"); });
    fill(cbUjClaim_Code, rules_.local(QStringLiteral("tmpClaim_Code2")), "claim_code_id", code);
    fill(cbUjAssigned_to, rules_.local(QStringLiteral("Ugyintezok2")), "user_id", name);
}

// Called whenever rules_ has reloaded its list. quiet_ covers the whole change, because attaching
// can move the grid's current row, and that must not reach rules_ as a choice.
void reklamacio::attach_claims()
{
    quiet_ = true;
    if (core::Cursor *c = rules_.claims()) {
        grdReklamaciok->attach(*c, {{QStringLiteral("claim_id"), QStringLiteral("Sorszám")},
                                    {QStringLiteral("insert_date"), QStringLiteral("Dátum")},
                                    {QStringLiteral("claim_code"), QStringLiteral("Kód")},
                                    {QStringLiteral("customer_name"), QStringLiteral("Ügyfél")},
                                    {QStringLiteral("contact_name"), QStringLiteral("Kapcsolattartó")},
                                    {QStringLiteral("contact_phone"), QStringLiteral("Telefonszám")},
                                    {QStringLiteral("contact_email"), QStringLiteral("E-mail")},
                                    {QStringLiteral("short_problem"), QStringLiteral("Probléma leírása")},
                                    {QStringLiteral("created_by_name"), QStringLiteral("Létrehozta")},
                                    {QStringLiteral("assigned_to_name"), QStringLiteral("Ügyintéző")},
                                    {QStringLiteral("closed_by_name"), QStringLiteral("Lezárta")},
                                    {QStringLiteral("online"), QStringLiteral("On-line")}});
        // Done after attaching, as the widths are measured on the rows now in the grid.
        grdReklamaciok->view()->resizeColumnsToContents();
    } else {
        // With no cursor to show, the grid must let go of the one it had.
        grdReklamaciok->detach();
    }
    quiet_ = false;
}

// One view fills both the details on the list page and the head of the edit page, so the two show
// the same claim. The attached file on the edit page may afterwards be replaced by
// show_edit_controls(), which puts in the path edit_ holds.
void reklamacio::claim_shown()
{
    const claim_view &v = rules_.view();
    txtDatum->setText(v.date);
    txtLeiras->setPlainText(v.description);
    lblReferencia->setText(v.reference_label);
    txtReferencia->setText(v.reference);
    txtCsatoltFajl->setText(v.attached);
    lblUgyfelNev->setText(v.customer_name);
    lblOnline->setVisible(v.online);
    txtSzDatum->setText(v.date);
    txtSzLeiras->setPlainText(v.description);
    lblSzReferencia->setText(v.reference_label);
    txtSzReferencia->setText(v.reference);
    txtSzCsatoltFajl->setText(v.attached);
    txtSzKapcsolattarto->setText(v.contact_name);
    txtSzTelefon->setText(v.contact_phone);
    txtSzEmail->setText(v.contact_email);
    quiet_ = true;
    // Without a current claim, or when the grid cannot select its row, the highlight is removed,
    // so that no other row looks chosen. quiet_ keeps this from being reported back.
    if (rules_.current() < 0 || !grdReklamaciok->select_recno(rules_.current()))
        grdReklamaciok->view()->setCurrentIndex({});
    quiet_ = false;
}

// The signal gives only the new tab, so page_ supplies the one being left. Leaving the list loads
// its current claim into edit_ whichever tab comes next: going from the list to the attachment and
// then to editing finds the claim loaded. Leaving the edit page is reported to edit_ before the
// next page is shown.
void reklamacio::page_changed(int index)
{
    const int left = page_;
    page_ = index;
    if (left == list_page && index != list_page)
        edit_.load(rules_.current_claim_id());
    if (left == edit_page && index != edit_page)
        edit_.leave_page();
    if (index == edit_page)
        show_edit_page();
    else if (index == attachment_page)
        show_attachment();
    else if (index == settings_page)
        show_code_row();
}

// edit_ prepares its state first; the controls are then filled from the result.
void reklamacio::show_edit_page()
{
    edit_.show_page();
    show_edit_controls();
}

// Puts everything back to what edit_ holds, so it serves both for opening the page and after a
// save. It changes values and enabled states only, and asks nothing of the user.
void reklamacio::show_edit_controls()
{
    show_value(cbAssigned_to, edit_.person(claim_person::handler));
    show_value(cbClosed_by, edit_.person(claim_person::closer));
    show_value(cbApproved_by, edit_.person(claim_person::approver));
    show_value(cbClaim_Code, edit_.code());
    lblAssigned->setText(edit_.stamp_text(claim_person::handler));
    lblClosed->setText(edit_.stamp_text(claim_person::closer));
    lblApproved->setText(edit_.stamp_text(claim_person::approver));
    // Until a claim is loaded, the path written by claim_shown() stays in the box.
    if (edit_.loaded())
        txtSzCsatoltFajl->setText(edit_.attached());
    const bool loaded = edit_.loaded();
    // The casts are needed because a braced list in a range-for must have a single element type.
    for (QWidget *w : {static_cast<QWidget *>(cmdMentes), static_cast<QWidget *>(cmdSzFajl),
                       static_cast<QWidget *>(cmdMegjegyzesHozzaadasa), static_cast<QWidget *>(cbClaim_Code)})
        w->setEnabled(loaded);
    cbAssigned_to->setEnabled(loaded);
    // Two conditions count here: a loaded claim and the right to close or approve. With only one
    // of them the box stays disabled.
    cbClosed_by->setEnabled(loaded && rules_.access().closer);
    cbApproved_by->setEnabled(loaded && rules_.access().approver);
}

// Runs as the history_loaded callback of edit_. When there is no history cursor the grid is
// detached, so it does not keep showing the previous claim's comments.
void reklamacio::attach_history()
{
    if (core::Cursor *h = edit_.history()) {
        grdHistory->attach(*h, {{QStringLiteral("insert_date"), QStringLiteral("Dátum")},
                                {QStringLiteral("description"), QStringLiteral("Megjegyzés")},
                                {QStringLiteral("name"), QStringLiteral("Létrehozta")}});
        grdHistory->view()->resizeColumnsToContents();
    } else {
        grdHistory->detach();
    }
}

// Works from the path shown on the list page, not from the one on the edit page. Only a picture is
// displayed here; for a web address or a document the text points to the button that opens it, and
// the remaining kinds show the reason given by refusal().
void reklamacio::show_attachment()
{
    const attachment a = attachment::of(txtCsatoltFajl->text());
    // Cleared first, so that the picture of an earlier claim does not stay under the text of this
    // one.
    lblKep->clear();
    switch (a.what) {
    case attachment::kind::none: lblCsatoltFajlInfo->setText(QStringLiteral("Nincs csatolt fájl.")); break;
    case attachment::kind::picture: {
        lblCsatoltFajlInfo->setText(a.path);
        // A picture that cannot be loaded gives a null pixmap: the path is shown above an empty
        // area.
        lblKep->setPixmap(QPixmap(a.path));
        break;
    }
    case attachment::kind::web_address:
    case attachment::kind::document:
        lblCsatoltFajlInfo->setText(QStringLiteral("A csatolt fájlt a „Csatolt fájl:” melletti gomb nyitja meg: ") + a.path);
        break;
    default: lblCsatoltFajlInfo->setText(a.refusal()); break;
    }
}

// A blank path does nothing, not even a change of page. Otherwise the tab change at the end runs
// page_changed(), which fills the attachment page and, as the list is being left, also loads the
// claim into edit_.
void reklamacio::open_attachment_clicked()
{
    if (txtCsatoltFajl->text().trimmed().isEmpty())
        return;
    open_attachment(attachment::of(txtCsatoltFajl->text()));
    pages->setCurrentIndex(attachment_page);
}

// edit_ is asked first, and the box changes only when it accepts the path, so the two do not drift
// apart. An empty path means the dialog was cancelled or none is set, and changes nothing.
void reklamacio::choose_edit_file()
{
    const QString path = file_dialog ? file_dialog() : QString();
    if (path.isEmpty())
        return;
    if (edit_.set_attached(path))
        txtSzCsatoltFajl->setText(path);
}

// Unlike on the edit page, the path goes only into the box; new_ receives it with the other texts
// in read_new_page().
void reklamacio::choose_new_file()
{
    const QString path = file_dialog ? file_dialog() : QString();
    if (!path.isEmpty())
        txtUjCsatoltFajl->setText(path);
}

// Common to handler, closer and approver. An accepted choice refreshes the stamp beside the box; a
// declined one puts the person edit_ still holds back into the box and leaves the stamp as it was.
void reklamacio::person_chosen(claim_person p, QComboBox *box, QLabel *stamp)
{
    if (edit_.choose_person(p, chosen(box)))
        stamp->setText(edit_.stamp_text(p));
    else
        show_value(box, edit_.person(p));
}

// The controls are filled again whether or not the save went through, so the page shows the state
// edit_ ended up with.
void reklamacio::save_claim()
{
    edit_.save();
    show_edit_controls();
}

void reklamacio::add_comment()
{
    // When the comment is not accepted the typed text stays, so it can be corrected. After success
    // the box is emptied and ready for the next one.
    if (!edit_.add_comment(txtMegjegyzes->text()))
        return;
    txtMegjegyzes->clear();
    txtMegjegyzes->setFocus();
}

// The typed values are read into new_ first, because show_new_page() rewrites every box from new_;
// without that step, picking a customer would wipe out what had been typed. When no customer is
// picked, the boxes are left untouched.
void reklamacio::choose_customer()
{
    read_new_page();
    if (!new_.pick_customer())
        return;
    show_new_page();
    txtUjKapcsolattarto->setFocus();
}

// values() gives a reference, so this writes straight into new_. It is the counterpart of
// show_new_page(): an input added to the page must appear in both, or its text is lost at the next
// refill. An empty drop-down arrives as a null value.
void reklamacio::read_new_page()
{
    reklamacio_uj_rules::input &in = new_.values();
    in.contact_name = txtUjKapcsolattarto->text();
    in.contact_phone = txtUjTelefon->text();
    in.contact_email = txtUjEmail->text();
    in.description = txtUjLeiras->toPlainText();
    in.reference = txtUjReferencia->text();
    in.attached = txtUjCsatoltFajl->text();
    in.code_id = chosen(cbUjClaim_Code);
    in.type_id = chosen(cbClaim_Type);
    in.handler_id = chosen(cbUjAssigned_to);
}

// Fills the whole page from new_, overwriting whatever the boxes hold, so unread typing must be
// collected by read_new_page() beforehand. The customer's boxes are only ever written from here;
// their contents are not read back.
void reklamacio::show_new_page()
{
    const reklamacio_uj_rules::customer_box &c = new_.customer();
    txtUgyfelNev->setText(c.name);
    txtUgyfelCim->setText(c.address);
    txtUgyfelUtca->setText(c.street);
    txtUgyfelTelefon->setText(c.phone);
    txtUgyfelFax->setText(c.fax);
    txtUgyfelEmail->setText(c.email);
    txtUgyfelMobil->setText(c.mobile);
    const reklamacio_uj_rules::input &in = new_.values();
    txtUjKapcsolattarto->setText(in.contact_name);
    txtUjTelefon->setText(in.contact_phone);
    txtUjEmail->setText(in.contact_email);
    txtUjLeiras->setPlainText(in.description);
    txtUjReferencia->setText(in.reference);
    txtUjCsatoltFajl->setText(in.attached);
    show_value(cbClaim_Type, in.type_id);
    show_value(cbUjClaim_Code, in.code_id);
    show_value(cbUjAssigned_to, in.handler_id);
    // Both captions follow from the type and the handler in new_, so they are renewed together
    // with the boxes.
    lblUjReferencia->setText(new_.reference_label());
    lblUjAssigned->setText(new_.handler_stamp_text());
}

// Translates the control named by a declined save into the widget that stands for it. For none the
// focus stays where it is.
void reklamacio::focus_new(reklamacio_uj_rules::control c)
{
    using control = reklamacio_uj_rules::control;
    switch (c) {
    case control::customer_button: cmdUgyfelValasztas->setFocus(); break;
    case control::contact_name: txtUjKapcsolattarto->setFocus(); break;
    case control::contact_phone: txtUjTelefon->setFocus(); break;
    case control::contact_email: txtUjEmail->setFocus(); break;
    case control::attached: txtUjCsatoltFajl->setFocus(); break;
    case control::description: txtUjLeiras->setFocus(); break;
    case control::reference: txtUjReferencia->setFocus(); break;
    case control::type: cbClaim_Type->setFocus(); break;
    case control::none: break;
    }
}

// new_ sees only what read_new_page() hands over, so that comes first. After a successful save the
// page shows what new_ now holds; otherwise the boxes keep their text and the focus goes to the
// control the outcome names.
void reklamacio::save_new_claim()
{
    read_new_page();
    const reklamacio_uj_rules::outcome r = new_.save();
    if (r.saved)
        show_new_page();
    else
        focus_new(r.focus);
}

// Shows the row codes_ stands on. Without a cursor, or past its last row, both boxes are emptied
// and disabled, so nothing can be typed where no row would take it.
void reklamacio::show_code_row()
{
    const core::Cursor *c = codes_.codes();
    const bool on_row = c && !c->eof();
    txtKod->setText(on_row ? c->get(QStringLiteral("claim_code")).to_text().trimmed() : QString());
    txtKodLeiras->setText(on_row ? c->get(QStringLiteral("description")).to_text().trimmed() : QString());
    txtKod->setEnabled(on_row);
    txtKodLeiras->setEnabled(on_row);
}

// An empty answer, also the result when no dialog is set, is passed to codes_.add() like any other
// and judged there. After an addition the grid is moved to the cursor's row before the boxes are
// filled, and the description is next to be typed.
void reklamacio::add_code()
{
    const QString answer = new_code_dialog ? new_code_dialog() : QString();
    if (!codes_.add(answer))
        return;
    grdKodok->follow_cursor();
    show_code_row();
    txtKodLeiras->setFocus();
}

// The grid and the boxes are refreshed whatever remove() did, so they match the row the cursor
// stands on now.
void reklamacio::delete_code()
{
    codes_.remove();
    grdKodok->follow_cursor();
    show_code_row();
}

// The filter runs before the box has handled the release, so the selection is queued until that is
// over. The box is the timer's context object, which cancels the call if the box is destroyed
// first. The event itself is passed on to the base class, not swallowed.
bool reklamacio::eventFilter(QObject *watched, QEvent *event)
{
    // A click in a box of the customer selects its whole text for copying.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
    return ui::alap::eventFilter(watched, event);
}

// The grids let go of their cursors before rules_.close(), because the claim list they show
// belongs to rules_. closed_ lets a second call skip all this. The base class comes last: it emits
// finished, which ends the loop in run().
void reklamacio::done(int r)
{
    if (!closed_) {
        closed_ = true;
        timer->stop();
        grdReklamaciok->detach();
        grdHistory->detach();
        grdKodok->detach();
        rules_.close();
    }
    ui::alap::done(r);
}

} // namespace reporting
