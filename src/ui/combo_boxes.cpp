/*
 * Offers the rows of a session cursor, found by its alias, as a pick list of texts with
 * identifiers. The list model copies the visible rows and rebuilds the copy when the cursor's
 * listener fires; the combo box on top of it holds its choice by identifier across such rebuilds
 * and moves the cursor when the user picks. The grid delegate shows identifiers as texts through a
 * list model of its own and edits them in a combo box, writing to the host cursor where it can
 * find the record.
 */
#include "ui/combo_boxes.h"

#include "core/cursor_model.h"

#include <QAbstractProxyModel>
#include <QDebug>

namespace ui {

cursor_list_model::cursor_list_model(core::DataSession &session, combo_source source, QObject *parent)
    : QAbstractListModel(parent), session_(session), source_(std::move(source))
{
    // A grid's lookup is often made before the form opens its cursor.
    refill(false);
}

cursor_list_model::~cursor_list_model()
{
    // The listener and the close hook capture `this`, so they must not outlive the model.
    unwatch();
}

core::Cursor *cursor_list_model::cursor() const
{
    return session_.find(source_.alias);
}

// The cursor may have been closed since: a listener is only removed from the
// cursor that still stands under the alias.
void cursor_list_model::unwatch()
{
    if (watched_ && session_.find(source_.alias) == watched_) {
        watched_->remove_listener(listener_);
        watched_->remove_close_hook(close_hook_);
    }
    watched_ = nullptr;
}

void cursor_list_model::watch()
{
    // Safe to repeat on each refill: with the same cursor still under the alias nothing is
    // registered a second time.
    core::Cursor *c = cursor();
    if (c == watched_)
        return;
    unwatch();
    if (c) {
        watched_ = c;
        listener_ = c->add_listener([this] { requery(); });
        // A new cursor under the alias may come where this one was.
        close_hook_ = c->add_close_hook([this] { watched_ = nullptr; });
    }
}

void cursor_list_model::requery()
{
    refill(true);
}

void cursor_list_model::follow()
{
    // After a close with no successor both sides are null, so the copied rows go on serving; a new
    // cursor under the alias differs from watched_ and brings a refill.
    if (session_.find(source_.alias) != watched_)
        refill(true);
}

void cursor_list_model::refill(bool warn_when_missing)
{
    // The reset must begin before rows_ is cleared: a combo box reads its chosen identifier from
    // the old rows at this signal and looks it up again at endResetModel().
    beginResetModel();
    rows_.clear();
    watch();
    if (core::Cursor *c = watched_) {
        // A negative index means the field is missing; the list then stays empty and the warning
        // names the first missing one, the text field before the value field.
        const int text_col = c->schema().index_of(source_.text_field);
        const int value_col = c->schema().index_of(source_.value_field);
        if (text_col < 0 || value_col < 0) {
            qWarning().noquote() << source_.alias << "has no field" << (text_col < 0 ? source_.text_field : source_.value_field);
        } else {
            // The record number is kept with the copy so that a pick can move the cursor to the
            // row it came from.
            for (int recno : c->visible_rows())
                rows_.push_back({c->value(recno, text_col).to_text(), c->value(recno, value_col), recno});
        }
    } else if (warn_when_missing) {
        qWarning().noquote() << "lookup list without its cursor:" << source_.alias;
    }
    endResetModel();
}

int cursor_list_model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant cursor_list_model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const entry &e = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return e.text;
    if (role == Qt::UserRole)
        return e.value.is_null() ? QVariant() : QVariant::fromValue<qint64>(e.value.to_int());
    return {};
}

int cursor_list_model::row_of(const core::Value &v) const
{
    // Null matches no row, not even one whose own value is null. With duplicates the first row
    // wins: for values 4, 7, 7 the identifier 7 gives row 1.
    if (v.is_null())
        return -1;
    const std::int64_t id = v.to_int();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].value.is_null() && rows_[i].value.to_int() == id)
            return static_cast<int>(i);
    return -1;
}

QString cursor_list_model::text_of(const core::Value &v) const
{
    const int row = row_of(v);
    return row < 0 ? QString() : rows_[static_cast<size_t>(row)].text;
}

cursor_combo_box::cursor_combo_box(core::DataSession &session, combo_source source, QWidget *parent)
    : QComboBox(parent), model_(new cursor_list_model(session, std::move(source), this))
{
    setEditable(false);
    setMaxVisibleItems(6);
    setModel(model_);
    // setModel() selects the first row by itself; this undoes it, so value() is null until
    // something is chosen.
    setCurrentIndex(-1);
    // A refill keeps the chosen identifier, as long as its row is still listed.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { kept_ = value(); });
    // Connected after setModel(), so it runs after the box's own reset handling has dropped the
    // index. The blocker keeps the restore from being signalled as a change; an identifier no
    // longer listed leaves nothing selected.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        const QSignalBlocker quiet(this);
        setCurrentIndex(model_->row_of(kept_));
    });
    // activated comes from the user's choice alone, so set_value() and refills neither move the
    // cursor nor emit picked.
    connect(this, &QComboBox::activated, this, &cursor_combo_box::user_pick);
}

core::Value cursor_combo_box::value() const
{
    const int row = currentIndex();
    return row < 0 || row >= model_->rowCount() ? core::Value() : model_->value_at(row);
}

void cursor_combo_box::set_value(const core::Value &id)
{
    setCurrentIndex(model_->row_of(id));
}

void cursor_combo_box::requery()
{
    model_->requery();
}

void cursor_combo_box::user_pick(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    // Both are copied out before the cursor moves, so the steps below do not depend on rows_
    // staying as it is. Receivers of picked find the cursor moved and on_pick() done.
    const core::Value id = model_->value_at(row);
    const int recno = model_->recno_at(row);
    if (core::Cursor *c = model_->cursor())
        c->go_to(recno);
    on_pick(id);
    Q_EMIT picked(id);
}

QObject *cbcourierclass::host() const
{
    if (host_)
        return host_;
    // Without an explicit host the nearest ancestor that already has a courierid property is
    // taken, and failing that the window.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->property("courierid").isValid())
            return w;
    return window();
}

void cbcourierclass::on_pick(const core::Value &id)
{
    if (QObject *h = host())
        h->setProperty("courierid", id.is_null() ? QVariant() : QVariant::fromValue<qint64>(id.to_int()));
}

combo_column_delegate::combo_column_delegate(core::DataSession &session, combo_source source, factory make,
                                             core::Cursor *host, QString field, QObject *parent)
    : QStyledItemDelegate(parent), session_(session), source_(source), make_(std::move(make)), host_(host),
      field_(std::move(field)), lookup_(new cursor_list_model(session, std::move(source), this))
{
}

int combo_column_delegate::host_recno(const QAbstractItemModel *model, const QModelIndex &index) const
{
    // Sorting or filtering proxies are peeled off one by one: if view row 0 stands for row 7 of
    // the cursor model, the result is recno(7). -1 means there is no cursor model underneath.
    QModelIndex at = index;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model)) {
        at = proxy->mapToSource(at);
        model = proxy->sourceModel();
    }
    if (const auto *cm = qobject_cast<const core::cursor_model *>(model); cm && at.isValid())
        return cm->recno(at.row());
    return -1;
}

QWidget *combo_column_delegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The factory should make a cursor_combo_box; the two data methods below ignore any other
    // widget.
    return make_(parent);
}

void combo_column_delegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<cursor_combo_box *>(editor);
    if (!box)
        return;
    // With a host cursor and field the identifier is read from the record itself, not from the
    // cell; otherwise the cell's edit value is taken as the identifier.
    const int recno = host_ && !field_.isEmpty() ? host_recno(index.model(), index) : -1;
    if (recno >= 0) {
        box->set_value(host_->value(recno, host_->column_index(field_)));
        return;
    }
    const QVariant v = index.data(Qt::EditRole);
    box->set_value(v.isValid() && !v.isNull() ? core::Value(v.toLongLong()) : core::Value());
}

void combo_column_delegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<cursor_combo_box *>(editor);
    // With nothing selected the stored value is left as it was, not overwritten with null.
    if (!box || box->currentIndex() < 0)
        return;
    const core::Value id = box->value();
    const int recno = host_ && !field_.isEmpty() ? host_recno(model, index) : -1;
    if (recno >= 0) {
        // set() is given no record number, so the host has to stand on the edited record first.
        if (host_->recno() != recno)
            host_->go_to(recno);
        host_->set(field_, id);
        return;
    }
    model->setData(index, id.is_null() ? QVariant() : QVariant::fromValue<qint64>(id.to_int()), Qt::EditRole);
}

QString combo_column_delegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (!value.isValid() || value.isNull())
        return {};
    bool ok = false;
    const qlonglong id = value.toLongLong(&ok);
    // Painting is where the delegate notices a new cursor under the alias, so the lookup is
    // brought up to date before it is asked.
    if (ok)
        lookup_->follow();
    // A number missing from the list shows as empty text; a value that is no number is shown as it
    // is.
    return ok ? lookup_->text_of(core::Value(id)) : QStyledItemDelegate::displayText(value, locale);
}

} // namespace ui
