#pragma once

#include "services/working_days.h"
#include "ui/toolbar.h"

#include <QDate>
#include <QDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace ui {

// One year of the working-day calendar drawn month by month: days off in red,
// decreed working days in green, today framed.
class year_calendar : public QWidget {
    Q_OBJECT
public:
    year_calendar(int year, const services::working_calendar &calendar, QDate today, QWidget *parent = nullptr);
    int year() const { return year_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int year_;
    const services::working_calendar &calendar_;
    QDate today_;
};

// The calendar form: the previous, the current and the next year, each drawn
// from the program's calendar with its days off listed; it opens on this year.
// While it is open the toolbar's buttons are off and the toolbar is hidden.
class NAPTAR : public QDialog {
    Q_OBJECT
public:
    NAPTAR(const services::working_calendar &calendar, QDate today, QWidget *parent = nullptr);
    ~NAPTAR() override;

    QTabWidget *pages() const { return pages_; }
    QPushButton *close_button() const { return close_; }
    QStatusBar *status_bar() const { return status_; }

    // "Munkaszüneti napok:" with the year's public holidays, then
    // "Áthelyezett munkanapok:" with its decreed days.
    static QString days_off_text(const services::working_calendar &calendar, int year);

private:
    toolbar_off toolbar_;
    QTabWidget *pages_;
    QPushButton *close_;
    QStatusBar *status_;
};

} // namespace ui
