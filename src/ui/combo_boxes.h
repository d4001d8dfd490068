#pragma once

#include "core/data_session.h"
#include "core/value.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace ui {

// Where a lookup list takes its rows from: an open cursor of the session, the
// field shown and the field that is the row's identifier.
struct combo_source {
    QString alias;
    QString text_field;
    QString value_field;
};

// The rows of a source cursor as a list: the shown texts and the identifiers,
// taken in the cursor's order under its filter, again whenever the cursor changes.
class cursor_list_model : public QAbstractListModel {
    Q_OBJECT
public:
    cursor_list_model(core::DataSession &session, combo_source source, QObject *parent = nullptr);
    ~cursor_list_model() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const combo_source &source() const { return source_; }
    // Reads the cursor again (also after it was closed and opened anew).
    void requery();
    // Reads the cursor that stands under the alias now when it is another than
    // the one read last: a lookup made before its cursor was opened follows it.
    void follow();
    // The open source cursor, or nullptr.
    core::Cursor *cursor() const;
    const core::Value &value_at(int row) const { return rows_[static_cast<size_t>(row)].value; }
    int recno_at(int row) const { return rows_[static_cast<size_t>(row)].recno; }
    // The row whose identifier equals v, -1 when none.
    int row_of(const core::Value &v) const;
    QString text_of(const core::Value &v) const;

private:
    struct entry {
        QString text;
        core::Value value;
        int recno;
    };
    void watch();
    void unwatch();
    void refill(bool warn_when_missing);

    core::DataSession &session_;
    combo_source source_;
    std::vector<entry> rows_;
    core::Cursor *watched_ = nullptr;
    int listener_ = 0;
    int close_hook_ = 0;
};

// A drop-down list (the user picks, never types) over two fields of an open
// cursor: it shows the text field and its value is the identifier of the chosen
// row. A pick by the user makes that row the source cursor's current row.
class cursor_combo_box : public QComboBox {
    Q_OBJECT
public:
    cursor_combo_box(core::DataSession &session, combo_source source, QWidget *parent = nullptr);

    // The chosen row's identifier as a number; null when no row is chosen.
    core::Value value() const;
    // Chooses the row with this identifier; none when no row has it.
    void set_value(const core::Value &id);
    void requery();
    cursor_list_model &list() const { return *model_; }

Q_SIGNALS:
    // After a pick by the user, once the source cursor stands on the row.
    void picked(const core::Value &id);

protected:
    virtual void on_pick(const core::Value &id) {}

private:
    void user_pick(int row);

    cursor_list_model *model_;
    core::Value kept_;
};

class cbShipmentType : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbShipmentType(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cShipment_Type"), QStringLiteral("description"), QStringLiteral("shipment_type_id")}; }
};

class cbService : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbService(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cService"), QStringLiteral("description"), QStringLiteral("service_id")}; }
};

class cbDivision : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbDivision(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cDivision"), QStringLiteral("name"), QStringLiteral("division_id")}; }
};

class cbq47_pickup_type : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbq47_pickup_type(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cQ47_pickup_type"), QStringLiteral("description"), QStringLiteral("q47_pickup_type_id")}; }
};

class cbq47_stop_type : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbq47_stop_type(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cQ47_stop_type"), QStringLiteral("description"), QStringLiteral("stop_type_id")}; }
};

class cbq47_transportation_type : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbq47_transportation_type(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source()
    {
        return {QStringLiteral("cQ47_transportation_type"), QStringLiteral("description"), QStringLiteral("q47_transportation_type_id")};
    }
};

class cbq47_courier : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbq47_courier(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cQ47_courier"), QStringLiteral("name"), QStringLiteral("courier_id")}; }
};

// The couriers of cCourier; a pick also sets the host form's property
// "courierid". The host is the nearest enclosing widget that has that property,
// else the top-level window, unless one is named with set_host.
class cbcourierclass : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbcourierclass(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cCourier"), QStringLiteral("name"), QStringLiteral("courier_id")}; }
    void set_host(QObject *host) { host_ = host; }
    QObject *host() const;

protected:
    void on_pick(const core::Value &id) override;

private:
    QPointer<QObject> host_;
};

class cbsubcontractorclass : public cursor_combo_box {
    Q_OBJECT
public:
    explicit cbsubcontractorclass(core::DataSession &s, QWidget *parent = nullptr) : cursor_combo_box(s, source(), parent) {}
    static combo_source source() { return {QStringLiteral("cSubcontractor"), QStringLiteral("name"), QStringLiteral("subcontractor_id")}; }
};

// A grid column whose cells show the text of the row whose identifier the
// column's field holds, and are edited with one of the lists above. The chosen
// identifier is written into the field of the host cursor's row (when the grid
// shows a cursor) or into the model.
class combo_column_delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using factory = std::function<cursor_combo_box *(QWidget *parent)>;
    // host and field: the cursor that the grid shows and the column's field.
    combo_column_delegate(core::DataSession &session, combo_source source, factory make, core::Cursor *host = nullptr,
                          QString field = {}, QObject *parent = nullptr);

    template <typename Box>
    static combo_column_delegate *of(core::DataSession &s, core::Cursor *host = nullptr, QString field = {}, QObject *parent = nullptr)
    {
        return new combo_column_delegate(
            s, Box::source(), [&s](QWidget *p) { return new Box(s, p); }, host, std::move(field), parent);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    int host_recno(const QAbstractItemModel *model, const QModelIndex &index) const;

    core::DataSession &session_;
    combo_source source_;
    factory make_;
    core::Cursor *host_;
    QString field_;
    cursor_list_model *lookup_;
};

} // namespace ui
