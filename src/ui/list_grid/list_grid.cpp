/*
 * Shows a core::Cursor as a table with filters, sorting, search, a stored column layout and
 * spreadsheet export. The list_grid_model holds the shown rows and the filter_header takes the
 * filter texts; list_grid keeps these two, the selected row and the cursor's position in step.
 * attach() connects a cursor, fits the columns and applies the stored layout, which is saved again
 * on the next attach(), on detach() or in the destructor. Layouts and filter templates share one
 * INI file, keyed by screen name and alk_kod.
 */
#include "ui/list_grid/list_grid.h"

#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/globals.h"
#include "ui/controls/column_box.h"
#include "ui/dialogs/input_form.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

namespace {

// Created on first use, so it does not depend on the order in which global objects are built.
// Empty means that store_file() gives the default path.
QString &store_path()
{
    static QString path;
    return path;
}

// In a QSettings key a slash separates groups, so a template named "a/b" is stored as "a%2Fb";
// otherwise childKeys() would not list it. decoded() is the reverse.
QString encoded(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString decoded(const QString &key)
{
    return QUrl::fromPercentEncoding(key.toLatin1());
}

} // namespace

// Holds for all grids of the process from their next read or write on, because the path is asked
// for each time. An empty path brings back the default.
void list_grid::set_store_file(const QString &path)
{
    store_path() = path;
}

QString list_grid::store_file()
{
    if (!store_path().isEmpty())
        return store_path();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pakro/grids.ini");
}

list_grid::list_grid(const QString &screen, QWidget *parent)
    : QWidget(parent), screen_(screen), view_(new QTableView(this)), header_(new filter_header(view_)),
      model_(new list_grid_model(this)), search_bar_(new QWidget(this)), search_box_(new QLineEdit(search_bar_)),
      search_status_(new QLabel(search_bar_))
{
    auto *bar = new QHBoxLayout(search_bar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("&Keresés:"), search_bar_);
    label->setBuddy(search_box_);
    auto *next = new QPushButton(QStringLiteral("&Következő"), search_bar_);
    auto *close = new QToolButton(search_bar_);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Keresősor bezárása"));
    bar->addWidget(label);
    bar->addWidget(search_box_, 1);
    bar->addWidget(next);
    bar->addWidget(search_status_);
    bar->addWidget(close);
    search_bar_->hide();
    limit_free_text(search_box_, search_text_limit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(search_bar_);
    layout->addWidget(view_, 1);

    view_->setHorizontalHeader(header_);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->verticalHeader()->hide();
    // Limits how many rows are measured when a column is fitted to its contents, so long lists
    // open quickly; a wider cell further down may be cut.
    header_->setResizeContentsPrecision(200);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both objects are watched because key presses reach the view, while a change of the visible
    // area is a resize of its viewport. eventFilter() tells them apart.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);

    connect(header_, &QHeaderView::sectionClicked, this, &list_grid::header_clicked);
    connect(header_, &filter_header::filter_edited, this, [this](int column, const QString &text) {
        model_->set_filter(column, text);
    });
    // Built anew for each click, since its entries depend on the features, filters, templates and
    // columns of the moment.
    connect(header_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = build_header_menu(this);
        menu->exec(header_->mapToGlobal(pos));
        delete menu;
    });
    // The lines are placed in viewport coordinates, so a horizontal scroll has to move them too.
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, header_, [this] { header_->place_filters(); });
    // The selection model was created by setModel() above; setting another model on the view would
    // leave this connection on the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (!current.isValid() || !model_->cursor())
                    return;
                // The cursor moves before the signal goes out, so a receiver can read the selected
                // record straight from it.
                const int recno = model_->recno(current.row());
                model_->cursor()->go_to(recno);
                Q_EMIT current_row_changed(recno);
            });
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT row_activated(model_->recno(index.row()));
    });
    // The record number is noted while the old rows still stand; after the reset the same row
    // index may belong to another record.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { remembered_recno_ = current_recno(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->rowCount() == 0)
            return;
        // A new attachment follows the cursor; a narrowed list keeps its row.
        int row = !attaching_ && remembered_recno_ >= 0 ? model_->row_of(remembered_recno_) : -1;
        // A record that the new rows do not contain gives a negative row; then the cursor's record
        // is tried, and at last row 0.
        if (row < 0 && model_->cursor())
            row = model_->row_of(model_->cursor()->recno());
        view_->setCurrentIndex(model_->index(row < 0 ? 0 : row, std::max(0, view_->currentIndex().column())));
    });
    model_->edit_refused = [](const QString &message) { platform::current_messages().warning(QString(), message); };

    connect(search_box_, &QLineEdit::returnPressed, this, [this] { search(search_box_->text()); });
    connect(next, &QPushButton::clicked, this, &list_grid::search_next);
    connect(close, &QToolButton::clicked, this, [this] {
        search_bar_->hide();
        view_->setFocus();
    });
    auto *find = new QShortcut(QKeySequence::Find, this);
    // The shortcut works only while the focus is inside this grid, so two grids on one form do not
    // compete for it.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &list_grid::show_search_bar);
}

list_grid::~list_grid()
{
    // The header and the model are child objects, deleted after this body, so their widths and
    // columns can still be read here.
    if (attached_)
        save_layout();
}

void list_grid::set_features(const list_grid_features &f)
{
    features_ = f;
    apply_features();
}

// Turning a feature off also takes back its effect; otherwise the rows would stay filtered or
// sorted with no control left to change it.
void list_grid::apply_features()
{
    header_->set_filters_shown(features_.filters);
    if (!features_.filters)
        model_->clear_filters();
    if (!features_.sorting)
        model_->sort_by(-1, sort_state::none);
    if (!features_.search)
        search_bar_->hide();
    update_sort_indicator();
}

void list_grid::attach(core::Cursor &cursor, std::vector<grid_column> columns)
{
    // The old layout has to be saved before the model takes the new columns, since save_layout()
    // reads fields and widths from the model and header as they stand.
    if (attached_)
        save_layout();
    // The same fields in the same order, ignoring case; A, B against B, A counts as different.
    // When they match, the present order and hidden columns are kept.
    const bool same_fields = [&] {
        if (columns.size() != model_->columns().size())
            return false;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].field.compare(model_->columns()[i].field, Qt::CaseInsensitive) != 0)
                return false;
        return true;
    }();
    // Widths the grid fitted itself follow the new rows; widths set by the
    // user (or the screen) stay.
    const std::vector<bool> own = attached_ ? own_widths() : std::vector<bool>();
    // Makes the reset handler follow the new cursor instead of the remembered record number, which
    // could mean an unrelated record there. It is cleared after an exception too, or later
    // filtering would lose the selected row.
    attaching_ = true;
    try {
        model_->attach(cursor, std::move(columns));
    } catch (...) {
        attaching_ = false;
        throw;
    }
    attaching_ = false;
    attached_ = true;
    header_->set_filter_count(model_->columnCount());
    for (int i = 0; i < model_->columnCount(); ++i) {
        // The header keeps the texts of the earlier columns, so each line is set to the filter its
        // column has in the model now.
        header_->set_filter_text(i, model_->filter(i));
        if (!same_fields)
            header_->setSectionHidden(i, false);
    }
    // The filled width belonged to the old rows, and the columns are about to be resized.
    spare_column_ = -1;
    // Going up by i, each move settles visual position i and leaves the ones before it alone.
    if (!same_fields) {
        // Sections back in their logical order before the stored layout applies.
        for (int i = 0; i < model_->columnCount(); ++i)
            header_->moveSection(header_->visualIndex(i), i);
        view_->resizeColumnsToContents();
    } else {
        // own was taken before the new rows came in, because afterwards a fitted width would no
        // longer match its cells and would look like the user's. An index beyond own counts as
        // fitted by the grid.
        for (int i = 0; i < model_->columnCount(); ++i)
            if (static_cast<size_t>(i) >= own.size() || !own[static_cast<size_t>(i)])
                view_->resizeColumnToContents(i);
    }
    // The stored layout comes after the fit, because columns without a usable stored width keep
    // the fitted one. The row is chosen last, when rows and columns are settled.
    apply_features();
    restore_layout();
    follow_cursor();
}

int list_grid::fitted_width(int logical) const
{
    // What resizeColumnToContents gives: the widest of the caption and the cells.
    const QAbstractItemView *v = view_;
    // The call goes through the base class pointer because QTableView makes sizeHintForColumn()
    // protected, while QAbstractItemView has it public.
    return std::max(v->sizeHintForColumn(logical), header_->isHidden() ? 0 : header_->sectionSizeHint(logical));
}

// The width without the filling of fit_spare(). With base 120 and extra 80, a section of 200 gives
// 120; once the user drags it to 230 the sum no longer matches, and 230 is taken as the user's
// width.
int list_grid::base_width(int logical) const
{
    const int size = header_->sectionSize(logical);
    return logical == spare_column_ && size == spare_base_ + spare_extra_ ? spare_base_ : size;
}

// A width is the user's when it differs from what fitting would give now. The answer therefore
// depends on the present rows, and a user's width that happens to equal the fit counts as fitted.
std::vector<bool> list_grid::own_widths() const
{
    std::vector<bool> own;
    for (int i = 0; i < model_->columnCount(); ++i)
        own.push_back(base_width(i) != fitted_width(i));
    return own;
}

// Gives the width left over in the viewport to one column. Visible columns of 100, 150 and 200 in
// a viewport of 600 leave 150, so a fitted text column of 200 becomes 350.
void list_grid::fit_spare()
{
    const int n = model_->columnCount();
    // The earlier filling is taken back first, or each resize would add to it. If the size has
    // changed since, the user dragged the column and the new width stays.
    if (spare_column_ >= 0 && spare_column_ < n && header_->sectionSize(spare_column_) == spare_base_ + spare_extra_)
        header_->resizeSection(spare_column_, spare_base_);
    spare_column_ = -1;
    spare_base_ = spare_extra_ = 0;
    if (n == 0)
        return;
    int used = 0, last = -1;
    // Walked in visual order, so last ends as the rightmost visible column.
    for (int visual = 0; visual < n; ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (header_->isSectionHidden(logical))
            continue;
        used += header_->sectionSize(logical);
        last = logical;
    }
    const int spare = view_->viewport()->width() - used;
    // Columns that fill or exceed the viewport keep their widths and the view scrolls; with all of
    // them hidden there is no column to widen.
    if (spare <= 0 || last < 0)
        return;
    // The widest text column whose width the grid fitted itself; else the last one.
    const std::vector<bool> own = own_widths();
    const core::Cursor *c = model_->cursor();
    int target = -1;
    for (int i = 0; i < n; ++i) {
        if (header_->isSectionHidden(i) || own[static_cast<size_t>(i)] || !c)
            continue;
        const int field = c->schema().index_of(model_->columns()[static_cast<size_t>(i)].field);
        if (field < 0 || !c->schema().at(field).type.is_text())
            continue;
        // With equal widths the lower logical index keeps the space.
        if (target < 0 || header_->sectionSize(i) > header_->sectionSize(target))
            target = i;
    }
    if (target < 0)
        target = last;
    // The two parts are kept apart so that base_width() can tell the filling from the column's own
    // width; otherwise the filling would be saved as part of the layout.
    spare_column_ = target;
    spare_base_ = header_->sectionSize(target);
    spare_extra_ = spare;
    header_->resizeSection(target, spare_base_ + spare_extra_);
}

void list_grid::detach()
{
    if (attached_)
        save_layout();
    // Later viewport resizes and the destructor check this flag and leave the layout alone.
    attached_ = false;
    spare_column_ = -1;
    model_->detach();
    header_->set_filter_count(0);
}

// Gives -1 when no row is selected, and also when the view's index lies beyond the model's rows.
int list_grid::current_recno() const
{
    const QModelIndex i = view_->currentIndex();
    if (!i.isValid() || i.row() >= model_->rowCount())
        return -1;
    return model_->recno(i.row());
}

// False when the record is not among the shown rows; the selection then stays. A change of row
// moves the cursor and emits current_row_changed() through the handler set up in the constructor.
bool list_grid::select_recno(int recno)
{
    const int row = model_->row_of(recno);
    if (row < 0)
        return false;
    // The current column is kept; with no current cell it is -1 and becomes 0.
    view_->setCurrentIndex(model_->index(row, std::max(0, view_->currentIndex().column())));
    view_->scrollTo(view_->currentIndex());
    return true;
}

// When the cursor's record is filtered out the first row is selected instead, and the selection
// handler then moves the cursor to that row's record.
void list_grid::follow_cursor()
{
    core::Cursor *c = model_->cursor();
    if (!c || model_->rowCount() == 0)
        return;
    if (!select_recno(c->recno()))
        view_->setCurrentIndex(model_->index(0, 0));
}

// The header sets its text with signals blocked, so the model has to be told separately and
// filters just once.
void list_grid::set_column_filter(int column, const QString &text)
{
    header_->set_filter_text(column, text);
    model_->set_filter(column, text);
}

QString list_grid::column_filter(int column) const
{
    return model_->filter(column);
}

void list_grid::clear_filters()
{
    for (int i = 0; i < model_->columnCount(); ++i)
        header_->set_filter_text(i, QString());
    model_->clear_filters();
}

// Repeated clicks on one column go from ascending to descending to unsorted and then to ascending
// again; a click on another column starts at ascending.
void list_grid::header_clicked(int logical)
{
    if (!features_.sorting)
        return;
    sort_state next = sort_state::ascending;
    if (logical == model_->sort_column()) {
        if (model_->sort_order() == sort_state::ascending)
            next = sort_state::descending;
        else if (model_->sort_order() == sort_state::descending)
            next = sort_state::none;
    }
    model_->sort_by(logical, next);
    update_sort_indicator();
}

void list_grid::update_sort_indicator()
{
    const bool sorted = features_.sorting && model_->sort_order() != sort_state::none;
    header_->setSortIndicatorShown(sorted);
    if (sorted)
        header_->setSortIndicator(model_->sort_column(),
                                  model_->sort_order() == sort_state::ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Looks from start_row down for the first row whose displayed text, in a column that is not
// hidden, contains the text, ignoring case. An empty text is refused because every cell would
// contain it.
int list_grid::find_from(int start_row, const QString &text) const
{
    if (text.isEmpty())
        return -1;
    for (int r = std::max(0, start_row); r < model_->rowCount(); ++r) {
        for (int c = 0; c < model_->columnCount(); ++c) {
            if (header_->isSectionHidden(c))
                continue;
            if (model_->data(model_->index(r, c), Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
                return r;
        }
    }
    return -1;
}

bool list_grid::search(const QString &text)
{
    // Kept for search_next(), also when nothing is found. The search starts at the top whatever
    // row is selected.
    last_search_ = text.trimmed();
    const int row = find_from(0, last_search_);
    if (row < 0) {
        search_status_->setText(QStringLiteral("Nincs találat!"));
        return false;
    }
    search_status_->clear();
    view_->setCurrentIndex(model_->index(row, std::max(0, view_->currentIndex().column())));
    view_->scrollTo(view_->currentIndex());
    return true;
}

bool list_grid::search_next()
{
    if (last_search_.isEmpty())
        return false;
    const QModelIndex current = view_->currentIndex();
    // Starts below the current row and does not wrap: from row 4 it looks at row 5 onwards, and
    // after the last hit it reports no match and leaves the selection.
    const int row = find_from(current.isValid() ? current.row() + 1 : 0, last_search_);
    if (row < 0) {
        search_status_->setText(QStringLiteral("Nincs találat!"));
        return false;
    }
    search_status_->clear();
    view_->setCurrentIndex(model_->index(row, std::max(0, current.column())));
    view_->scrollTo(view_->currentIndex());
    return true;
}

void list_grid::show_search_bar()
{
    if (!features_.search)
        return;
    search_bar_->show();
    search_box_->setFocus();
    search_box_->selectAll();
}

void list_grid::set_column_visible(int column, bool visible)
{
    if (column < 0 || column >= model_->columnCount())
        return;
    // The last visible column cannot be hidden, so at least one caption remains from which the
    // header menu can be opened.
    if (!visible) {
        int shown = 0;
        for (int i = 0; i < model_->columnCount(); ++i)
            shown += header_->isSectionHidden(i) ? 0 : 1;
        if (shown <= 1)
            return;
    }
    header_->setSectionHidden(column, !visible);
    header_->place_filters();
}

// The caller owns the menu, through the parent or by deleting it. The actions call back into this
// grid, so the menu must not be used after the grid is gone.
QMenu *list_grid::build_header_menu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (features_.search)
        menu->addAction(QStringLiteral("Keresés..."), this, &list_grid::show_search_bar);
    if (features_.filters) {
        QAction *clear = menu->addAction(QStringLiteral("Szűrők törlése"), this, &list_grid::clear_filters);
        bool any = false;
        for (int i = 0; i < model_->columnCount(); ++i)
            any = any || model_->filtered(i);
        clear->setEnabled(any);
    }
    if (features_.templates) {
        QMenu *sub = menu->addMenu(QStringLiteral("Szűrősablonok"));
        sub->addAction(QStringLiteral("Szűrés mentése sablonként..."), this, [this] {
            const QString name = InputForm::ask(QStringLiteral("Szűrősablon"), QStringLiteral("    Rendben   "),
                                                QStringLiteral("Sablon neve: "), core::Value(QString()), this)
                                     .to_text()
                                     .trimmed();
            // Esc and the close box also return the text in the box, so only a name that is empty
            // after trimming means that no template is saved.
            if (!name.isEmpty())
                save_template(name);
        });
        const QStringList names = templates();
        if (!names.isEmpty()) {
            sub->addSeparator();
            // Each action holds its own copy of the name, because it is triggered after this list
            // is gone.
            for (const QString &name : names)
                sub->addAction(name, this, [this, name] { apply_template(name); });
            QMenu *remove = sub->addMenu(QStringLiteral("Sablon törlése"));
            for (const QString &name : names)
                remove->addAction(name, this, [this, name] { remove_template(name); });
        }
    }
    if (features_.export_xlsx)
        menu->addAction(QStringLiteral("Excel export"), this, &list_grid::run_export);
    if (features_.column_chooser && model_->columnCount() > 0) {
        menu->addSection(QStringLiteral("Oszlopok"));
        // At most chooser_limit columns are listed, counted from the left as they stand on screen
        // and including hidden ones; columns beyond that get no entry.
        const int listed = std::min(model_->columnCount(), chooser_limit);
        for (int visual = 0; visual < listed; ++visual) {
            const int logical = header_->logicalIndex(visual);
            QAction *a = menu->addAction(model_->columns()[static_cast<size_t>(logical)].header.trimmed());
            a->setCheckable(true);
            a->setChecked(!header_->isSectionHidden(logical));
            // Connected after setChecked(), so setting the first tick does not call
            // set_column_visible().
            connect(a, &QAction::toggled, this, [this, logical](bool on) { set_column_visible(logical, on); });
        }
    }
    return menu;
}

// Copies the visible columns, in their order on screen, and the shown records into a temporary
// cursor and writes that, so hidden columns and filtered rows stay out of the sheet. error may be
// null and is set only on failure.
bool list_grid::export_visible(const QString &path, QString *error) const
{
    core::Cursor *source = model_->cursor();
    if (!source) {
        if (error)
            *error = QStringLiteral("A listában nincs adat.");
        return false;
    }
    std::vector<int> fields;
    std::vector<core::column> columns;
    QStringList names;
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (header_->isSectionHidden(logical))
            continue;
        const grid_column &c = model_->columns()[static_cast<size_t>(logical)];
        const int field = source->schema().index_of(c.field);
        QString name = c.header.trimmed().isEmpty() ? c.field : c.header.trimmed();
        const QString base = name;
        // Column names of the sheet are kept unique, ignoring case: three columns headed "Ár"
        // become "Ár", "Ár (2)" and "Ár (3)". The number is always put on base, so suffixes do not
        // pile up.
        for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n)
            name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        names << name;
        fields.push_back(field);
        columns.push_back({name, source->schema().at(field).type});
    }
    core::Cursor sheet(QStringLiteral("export"), core::Schema(columns));
    std::vector<std::vector<core::Value>> rows;
    rows.reserve(model_->shown().size());
    for (int recno : model_->shown()) {
        std::vector<core::Value> row;
        row.reserve(fields.size());
        // fields holds the source index of each sheet column in the order of columns, so every row
        // matches the sheet's schema by position.
        for (int f : fields)
            row.push_back(source->value(recno, f));
        rows.push_back(std::move(row));
    }
    sheet.load(std::move(rows));
    const platform::spreadsheet_write_result r = platform::write_xlsx(path, sheet);
    if (!r.ok() && error)
        *error = r.error;
    return r.ok();
}

void list_grid::run_export()
{
    // An installed handler replaces the whole export, with its file dialog and the opening of the
    // file.
    if (export_handler_) {
        export_handler_();
        return;
    }
    const QString proposal = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath((screen_.isEmpty() ? QStringLiteral("lista") : screen_) + QStringLiteral(".xlsx"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Excel export"), proposal,
                                                QStringLiteral("Excel munkafüzet (*.xlsx)"));
    if (path.isEmpty())
        return;
    // A typed "lista" becomes "lista.xlsx", while "lista.XLSX" is left as it is.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    QString error;
    if (!export_visible(path, &error)) {
        platform::current_messages().warning(QString(), QStringLiteral("Az exportálás nem sikerült!\n") + error);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Each alk_kod has its own layout and templates for the same screen. It is read at every call, so
// a change holds from the next read or write on.
QString list_grid::key_prefix() const
{
    return QStringLiteral("%1/%2").arg(encoded(screen_)).arg(services::globals().alk_kod);
}

QStringList list_grid::templates() const
{
    QSettings store(store_file(), QSettings::IniFormat);
    store.beginGroup(key_prefix() + QStringLiteral("/templates"));
    QStringList out;
    for (const QString &k : store.childKeys())
        out << decoded(k);
    out.sort(Qt::CaseInsensitive);
    return out;
}

// Stores only the active filters, each as field=text: the filter ">=10" on the field qty becomes
// "qty=>=10". Saving under an existing name replaces that template.
void list_grid::save_template(const QString &name)
{
    QStringList filters;
    for (int i = 0; i < model_->columnCount(); ++i)
        if (model_->filtered(i))
            filters << model_->columns()[static_cast<size_t>(i)].field + u'=' + model_->filter(i);
    QSettings store(store_file(), QSettings::IniFormat);
    store.setValue(key_prefix() + QStringLiteral("/templates/") + encoded(name), filters);
}

bool list_grid::apply_template(const QString &name)
{
    QSettings store(store_file(), QSettings::IniFormat);
    const QString key = key_prefix() + QStringLiteral("/templates/") + encoded(name);
    if (!store.contains(key))
        return false;
    // The old filters go first, so the result is the template's alone. An unknown name has
    // returned before this and leaves them as they were.
    clear_filters();
    for (const QString &entry : store.value(key).toStringList()) {
        // The split is at the first equals sign, so "qty=>=10" gives back qty and ">=10". Entries
        // without a field name, or for a field this grid does not have, are skipped.
        const qsizetype eq = entry.indexOf(u'=');
        const int column = model_->column_of(entry.left(eq));
        if (eq > 0 && column >= 0)
            set_column_filter(column, entry.mid(eq + 1));
    }
    return true;
}

void list_grid::remove_template(const QString &name)
{
    QSettings store(store_file(), QSettings::IniFormat);
    store.remove(key_prefix() + QStringLiteral("/templates/") + encoded(name));
}

void list_grid::save_layout() const
{
    // Without columns the entry list would be empty and would overwrite the stored layout.
    if (!features_.keep_layout || model_->columnCount() == 0)
        return;
    // The last mark tells a width of the user's (or the screen's) from one the
    // grid fitted to the rows of the moment; only the former is restored.
    const std::vector<bool> own = own_widths();
    QStringList entries;
    // An entry such as "nev|2|150|0|1" means that the field nev stands third on screen, is 150
    // pixels wide without filling, is visible and has a width of the user's.
    for (int i = 0; i < model_->columnCount(); ++i)
        entries << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(model_->columns()[static_cast<size_t>(i)].field)
                       .arg(header_->visualIndex(i))
                       .arg(base_width(i))
                       .arg(header_->isSectionHidden(i) ? 1 : 0)
                       .arg(own[static_cast<size_t>(i)] ? 1 : 0);
    QSettings store(store_file(), QSettings::IniFormat);
    store.setValue(key_prefix() + QStringLiteral("/columns"), entries);
}

// Puts the stored order, widths and hidden state on the attached columns. Entries are matched by
// field name: those of absent fields are dropped, and columns without an entry end up to the right
// of the stored ones.
void list_grid::restore_layout()
{
    if (!features_.keep_layout)
        return;
    QSettings store(store_file(), QSettings::IniFormat);
    const QStringList entries = store.value(key_prefix() + QStringLiteral("/columns")).toStringList();
    struct stored {
        int logical, visual, width;
        bool hidden;
        int own;  // 1 the user's width, 0 fitted by the grid, -1 unknown (an older entry)
    };
    std::vector<stored> found;
    for (const QString &e : entries) {
        const QStringList p = e.split(u'|');
        if (p.size() != 4 && p.size() != 5)
            continue;
        const int logical = model_->column_of(p[0]);
        if (logical < 0)
            continue;
        found.push_back({logical, p[1].toInt(), p[2].toInt(), p[3] == u"1", p.size() == 5 ? p[4].toInt() : -1});
    }
    // Sections are placed from left to right, so the entries have to come in their visual order.
    // Gaps left by dropped entries close up: stored positions 0, 2 and 5 become 0, 1 and 2.
    std::sort(found.begin(), found.end(), [](const stored &a, const stored &b) { return a.visual < b.visual; });
    // The filling is taken off first, so that the sizes compared below are the columns' own.
    const bool fitted = spare_column_ >= 0 && header_->sectionSize(spare_column_) == spare_base_ + spare_extra_;
    if (fitted)
        header_->resizeSection(spare_column_, spare_base_);
    spare_column_ = -1;
    int target = 0;
    for (const stored &s : found) {
        header_->moveSection(header_->visualIndex(s.logical), target++);
        // A width narrower than the caption is no one's choice (it was saved
        // while the grid stood empty or unshown); a fitted one yields to the
        // fit of today's rows. An older entry, which does not tell, is taken
        // only where it cuts nothing.
        const int least = s.own < 0 ? header_->sectionSize(s.logical) : header_->sectionSizeHint(s.logical);
        // With a caption that needs 80 pixels, a user's width of 150 is applied and one of 60 is
        // refused; a width marked 0 is skipped whatever its size.
        if (s.width > 0 && s.own != 0 && s.width >= least)
            header_->resizeSection(s.logical, s.width);
        // Without the chooser the user could not bring a hidden column back, so the hidden state
        // is then not applied.
        if (features_.column_chooser)
            header_->setSectionHidden(s.logical, s.hidden);
    }
    // The space left over is known only once all widths and hidden columns are settled.
    fit_spare();
    header_->place_filters();
}

// Watches without consuming: the base class lets the event pass, so the view still handles the key
// or the resize itself. Return and Enter emit the same row_activated() as a double click.
bool list_grid::eventFilter(QObject *watched, QEvent *event)
{
    // While no cursor is attached there are no columns to fit, so resizes are left alone.
    if (watched == view_->viewport() && event->type() == QEvent::Resize && attached_)
        fit_spare();
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const int recno = current_recno();
            if (recno >= 0)
                Q_EMIT row_activated(recno);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
