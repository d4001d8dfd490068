#pragma once

#include "core/data_session.h"

#include <QComboBox>
#include <QDateEdit>

namespace ui {

// The quarter hours of the pickup window: for each hour from `pickupfrom` to
// `pickupuntil` of the settings record, "08:00", "08:15", "08:30", "08:45".
class cbmultipickuphours : public QComboBox {
    Q_OBJECT
public:
    // Reads the hours from the settings record "ini" of the session; no items
    // when it is not open.
    explicit cbmultipickuphours(core::DataSession &session, QWidget *parent = nullptr);
    cbmultipickuphours(int pickupfrom, int pickupuntil, QWidget *parent = nullptr);
    void fill(int pickupfrom, int pickupuntil);
};

// A date picker that writes every picked date into `pickupdate` of the current
// row of `tmppickups`; Esc closes the form that holds it.
class pickupdateclass : public QDateEdit {
    Q_OBJECT
public:
    explicit pickupdateclass(core::DataSession &session, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void write_date(QDate d);

    core::DataSession &session_;
};

} // namespace ui
