/*
 * Lets the user narrow an address book by three search boxes and pick a row. Each edit sends all
 * three texts to the rules, which reload the book, and the grid is then attached to the resulting
 * cursor. Choosing a row stores its key in the rules and accepts the dialog, while Escape and the
 * close box store a cancel. init() has to succeed before the dialog is run, and the caller reads
 * the outcome from the rules.
 */
#include "customers/cim_v_form.h"

#include "core/cursor.h"
#include "ui/list_grid/list_grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace customers {

cim_v_form::cim_v_form(services::catables &ca, address_book book, std::optional<int> customer_id, QWidget *parent)
    : QDialog(parent), rules_(ca, book, customer_id)
{
    setObjectName(QStringLiteral("cim_v"));
    setWindowTitle(rules_.caption());
    setModal(true);
    setSizeGripEnabled(true);

    auto *frame = new QGroupBox(QStringLiteral("Keresési feltételek"), this);
    auto *boxes = new QHBoxLayout(frame);
    // Builds one captioned search box. The buddy link makes the caption's Alt shortcut focus the
    // box, and every change of text starts a search.
    auto box = [&](const char *name, const QString &caption, int stretch) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(100);
        auto *l = new QLabel(caption, frame);
        l->setBuddy(e);
        boxes->addWidget(l);
        boxes->addWidget(e, stretch);
        connect(e, &QLineEdit::textChanged, this, &cim_v_form::kereses);
        return e;
    };
    txtNev = box("txtNev", QStringLiteral("&Név:"), 3);
    txtUtca = box("txtUtca", QStringLiteral("&Utca:"), 3);
    txtTelepules = box("txtTelepules", QStringLiteral("&Település:"), 2);

    imgLetoltes = new QLabel(this);
    imgLetoltes->setObjectName(QStringLiteral("imgLetoltes"));
    imgLetoltes->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    imgLetoltes->hide();

    g = new ui::list_grid(QStringLiteral("cim_v"), this);
    g->setObjectName(QStringLiteral("g"));
    ui::list_grid_features features;
    features.filters = false;
    features.templates = false;
    features.export_xlsx = false;
    g->set_features(features);
    // A read-only list: the chooser never writes the book's rows.
    g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    cmdOK = new QPushButton(QStringLiteral("Kivála&sztás"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Keeps Enter from clicking this button by way of the dialog, as keyPressEvent() gives that
    // key its own meaning.
    cmdOK->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addWidget(imgLetoltes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(g, 1);
    layout->addLayout(buttons);

    setTabOrder(txtNev, txtUtca);
    setTabOrder(txtUtca, txtTelepules);
    setTabOrder(txtTelepules, g->view());
    setTabOrder(g->view(), cmdOK);

    // Activating a row does the same as the button. The row number is ignored because
    // kivalasztas() asks the grid for its current record.
    connect(g, &ui::list_grid::row_activated, this, [this](int) { kivalasztas(); });
    connect(cmdOK, &QPushButton::clicked, this, &cim_v_form::kivalasztas);
}

cim_v_form::~cim_v_form() = default;

// When the first load finds nothing, the grid stays unfilled and the caller gets false.
bool cim_v_form::init()
{
    if (!rules_.init())
        return false;
    show_list();
    txtNev->setFocus();
    return true;
}

void cim_v_form::kereses()
{
    imgLetoltes->show();
    // The search below blocks the event loop, so show() alone would not get the sign painted
    // before the work is over.
    imgLetoltes->repaint();
    rules_.search(txtNev->text(), txtUtca->text(), txtTelepules->text());
    show_list();
    imgLetoltes->hide();
}

void cim_v_form::show_list()
{
    // Looked up anew on each call, because every load closes the book and opens it again.
    core::Cursor *c = rules_.list();
    if (!c) {
        g->detach();
        return;
    }
    // Each schema column is shown, with its own name as the heading.
    std::vector<ui::grid_column> columns;
    for (const core::column &col : c->schema().columns())
        columns.push_back({col.name, col.name});
    g->attach(*c, std::move(columns));
    // Makes the first row current, so the button has an address to choose without a click in the
    // list.
    if (g->model()->rowCount() > 0)
        g->view()->setCurrentIndex(g->model()->index(0, 0));
}

void cim_v_form::kivalasztas()
{
    // An empty list has no address to give back: the chooser stays open.
    const int key = rules_.key_of(g->current_recno());
    if (key < 0)
        return;
    // The key had to be read beforehand: choose() closes the cursor that key_of() reads from.
    rules_.choose(key);
    accept();
}

// Escape and the close box both arrive here; the cancel is recorded before the dialog ends.
void cim_v_form::reject()
{
    rules_.cancel();
    QDialog::reject();
}

void cim_v_form::keyPressEvent(QKeyEvent *e)
{
    // Enter in a search box goes on to the list; in the list it has chosen.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter stops here, as QDialog's own handling could click a default button. Other keys go
        // on to QDialog, where Escape leads to reject().
        e->accept();
        if (qobject_cast<QLineEdit *>(focusWidget()))
            g->view()->setFocus();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace customers
