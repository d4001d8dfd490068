/*
 * Shows all customers beside a working list and turns button clicks into calls on the rules
 * object, which owns the working list and does the adding, removing and printing. Each table model
 * reads straight from a cursor of the rules and keeps a snapshot of its visible record numbers. A
 * click that changes the working list therefore has to hand the cursor to its model again. Both
 * models must let go of their cursors before the rules close them, and the two ways out of the
 * dialog keep that order.
 */
#include "customers/cim_nyomtatas.h"

#include "platform/messages.h"
#include "platform/report/layout.h"
#include "services/globals.h"
#include "ui/report/label_setup_dialog.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace customers {

// The five columns the lists show: name, contact, postal code, city, street.
class customer_columns_model : public QAbstractTableModel {
public:
    customer_columns_model(QString postal_code_column, QObject *parent)
        : QAbstractTableModel(parent), postal_(std::move(postal_code_column))
    {
    }

    // Takes a fresh snapshot of the visible record numbers and finds the columns by name, inside a
    // model reset so that views drop their old indexes. After a reload of the cursor this must be
    // called again, as the snapshot does not follow it. With nullptr the model has no rows and
    // data() answers nothing.
    void set_cursor(core::Cursor *c)
    {
        beginResetModel();
        cursor_ = c;
        rows_ = c ? c->visible_rows() : std::vector<int>{};
        if (c) {
            // The order must match the titles in headerData(), as the view's column number indexes
            // both arrays. Only the postal code's name varies: postal_code in the full list,
            // postalcode in the working list.
            const QString names[] = {QStringLiteral("name"), QStringLiteral("contact"), postal_,
                                     QStringLiteral("city"), QStringLiteral("street")};
            for (int i = 0; i < 5; ++i)
                columns_[i] = c->column_index(names[i]);
        }
        endResetModel();
    }
    // Turns a view row into the cursor's record number; the row must lie within the current
    // snapshot.
    int recno(int row) const { return rows_[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table has no child rows, so a valid parent gets 0.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !cursor_ || !index.isValid())
            return {};
        return cursor_->value(recno(index.row()), columns_[index.column()]).to_text().trimmed();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char *titles[] = {"Név", "Kapcsolattartó", "Irsz.", "Helység", "Utca"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromUtf8(titles[section]);
        return {};
    }

private:
    QString postal_;
    core::Cursor *cursor_ = nullptr;
    std::vector<int> rows_;
    int columns_[5] = {};
};

namespace {

QTableView *list_view(QAbstractItemModel *model, QWidget *parent)
{
    auto *v = new QTableView(parent);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

// Sorted because the selection model promises no order: customers go over in list order, whatever
// order they were clicked in.
std::vector<int> selected_rows(QTableView *v)
{
    std::vector<int> rows;
    for (const QModelIndex &i : v->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

cim_nyomtatas::cim_nyomtatas(label_tables &tables, db::Connection &local, QWidget *parent)
    : QDialog(parent), rules_(tables, local)
{
    setObjectName(QStringLiteral("cim_nyomtatas"));
    setWindowTitle(QStringLiteral("Cím nyomtatás"));
    setWindowState(windowState() | Qt::WindowMaximized);

    full_model_ = new customer_columns_model(QStringLiteral("postal_code"), this);
    working_model_ = new customer_columns_model(QStringLiteral("postalcode"), this);
    lstUgyfelLista = list_view(full_model_, this);
    lstUgyfelLista->setObjectName(QStringLiteral("lstUgyfelLista"));
    lstUgyfelek = list_view(working_model_, this);
    lstUgyfelek->setObjectName(QStringLiteral("lstUgyfelek"));

    cmdHozzaad = new QPushButton(QStringLiteral("Kijelölt ügyfelek &hozzáadása ->"), this);
    cmdHozzaad->setObjectName(QStringLiteral("cmdHozzaad"));
    cmdTorles = new QPushButton(QStringLiteral("Kijelöltek &törlése"), this);
    cmdTorles->setObjectName(QStringLiteral("cmdTorles"));
    cmdNyomtatas = new QPushButton(QStringLiteral("&Nyomtatás"), this);
    cmdNyomtatas->setObjectName(QStringLiteral("cmdNyomtatas"));
    Command1 = new QPushButton(QStringLiteral("Címke &beállítás"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Keeps Enter from pressing one of these buttons, which a dialog's push buttons otherwise
    // allow.
    for (QPushButton *b : {cmdHozzaad, cmdTorles, cmdNyomtatas, Command1})
        b->setAutoDefault(false);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Ügyfél lista (teljes)"), this));
    left->addWidget(lstUgyfelLista);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(cmdHozzaad);
    middle->addWidget(cmdTorles);
    middle->addSpacing(24);
    middle->addWidget(cmdNyomtatas);
    middle->addWidget(Command1);
    middle->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Kijelölt ügyfelek"), this));
    right->addWidget(lstUgyfelek);
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 3);
    lists->addLayout(middle);
    lists->addLayout(right, 3);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(lists);
    outer->addWidget(statusz);

    connect(cmdHozzaad, &QPushButton::clicked, this, [this] { hozzaad(); });
    connect(cmdTorles, &QPushButton::clicked, this, [this] { torles(); });
    connect(cmdNyomtatas, &QPushButton::clicked, this, [this] { nyomtatas(); });
    connect(Command1, &QPushButton::clicked, this, [this] { cimke_beallitas(); });

    // The outcome is kept for loaded(), since a constructor cannot return it. If there is no list,
    // the model takes nullptr and the status line counts 0.
    loaded_ = rules_.load();
    full_model_->set_cursor(rules_.full_list());
    statusz->showMessage(rules_.status_text());
}

// Detaches the models before the cursors go. done() may have run already, in which case the same
// steps are simply repeated.
cim_nyomtatas::~cim_nyomtatas()
{
    full_model_->set_cursor(nullptr);
    working_model_->set_cursor(nullptr);
    rules_.close();
}

// Needed even when the cursor is the same object as before: the rules reload it in place, which
// leaves the model's record numbers out of date.
void cim_nyomtatas::show_working_list()
{
    working_model_->set_cursor(rules_.working_list());
}

void cim_nyomtatas::hozzaad()
{
    core::Cursor *full = rules_.full_list();
    if (!full)
        return;
    std::vector<core::Value> ids;
    const int id_col = full->column_index(QStringLiteral("customer_id"));
    // View rows are translated through the model's record numbers, since a row's position need not
    // equal its record number.
    for (int row : selected_rows(lstUgyfelLista))
        ids.push_back(full->value(full_model_->recno(row), id_col));
    rules_.add(ids);
    show_working_list();
    // The selection in the full list stays and the focus returns there, ready for the next pick.
    lstUgyfelek->clearSelection();
    lstUgyfelLista->setFocus();
}

void cim_nyomtatas::torles()
{
    if (!rules_.working_list())
        return;
    // View rows can serve as positions because the model lists the visible records in the same
    // order in which the rules number them.
    rules_.remove(selected_rows(lstUgyfelek));
    show_working_list();
}

void cim_nyomtatas::nyomtatas()
{
    rules_.print();
    // Printing renumbers the working list and so reloads its cursor. Before the first add there is
    // no working list, and the model gets nullptr.
    show_working_list();
}

void cim_nyomtatas::cimke_beallitas()
{
    try {
        // Uses the same report folder and layout name as print(), so the layout edited is the one
        // the labels are printed with.
        ui::report::label_setup_dialog::edit(
            platform::report::layout_file(services::globals().reportpath, QStringLiteral("cim_nyomtatas")), this);
    } catch (const platform::report::report_error &e) {
        platform::current_messages().warning(QStringLiteral("HIBA"), e.message());
    }
}

// Accepting, rejecting and the close box all end here. Closing the rules destroys the working
// list, so the models are detached first; the picked customers do not outlast the dialog.
void cim_nyomtatas::done(int r)
{
    full_model_->set_cursor(nullptr);
    working_model_->set_cursor(nullptr);
    rules_.close();
    QDialog::done(r);
}

} // namespace customers
