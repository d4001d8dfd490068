/*
 * Shows three years of the working-day calendar in a modal dialog with tabs. The NAPTAR
 * constructor builds a page for each year, pairing a year_calendar, which paints the twelve months
 * itself, with the text from days_off_text(). The painted widgets keep a reference to the
 * services::working_calendar and ask it at every repaint, so it has to outlive the dialog. The
 * constructor hides the toolbar as its last step and the destructor brings it back.
 */
#include "ui/dialogs/naptar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ui {

namespace {

const char *const month_names[] = {"január", "február", "március", "április", "május", "június",
                                   "július", "augusztus", "szeptember", "október", "november", "december"};
const char *const weekday_names[] = {"hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat", "vasárnap"};
const char *const weekday_short[] = {"H", "K", "Sze", "Cs", "P", "Szo", "V"};

// m has to be 1 to 12; January is 1 and reads entry 0.
QString month_name(int m)
{
    return QString::fromUtf8(month_names[m - 1]);
}

// QDate counts the week from Monday as 1 to Sunday as 7, so Sunday reads entry 6. An invalid date
// has day 0 and must not be passed in.
QString weekday_name(QDate d)
{
    return QString::fromUtf8(weekday_names[d.dayOfWeek() - 1]);
}

constexpr int cell_w = 26;
constexpr int cell_h = 18;
// Seven day columns and a gap of 16 pixels: 26 * 7 + 16 = 198.
constexpr int month_w = cell_w * 7 + 16;
// Eight rows, 18 * 8 + 10 = 154 pixels: the month's name, the weekday letters and up to six weeks.
// Six are needed when a month of 31 days starts on a Saturday, since 5 empty cells and 31 days
// take 36 cells.
constexpr int month_h = cell_h * 8 + 10;

} // namespace

year_calendar::year_calendar(int year, const services::working_calendar &calendar, QDate today, QWidget *parent)
    : QWidget(parent), year_(year), calendar_(calendar), today_(today)
{
    setMinimumSize(sizeHint());
}

QSize year_calendar::sizeHint() const
{
    // Four months across and three down, 792 by 462 pixels. paintEvent() uses the same fixed
    // steps, so a larger widget leaves empty space and does not stretch the months.
    return {month_w * 4, month_h * 3};
}

void year_calendar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    const QColor free_colour(200, 0, 0);
    const QColor decreed_working(0, 128, 0);
    for (int m = 1; m <= 12; ++m) {
        // Months run along the rows: July has column 6 % 4 = 2 and row 6 / 4 = 1, so x0 is 2 * 198
        // + 8 = 404 and y0 is 154 + 4 = 158.
        const int x0 = ((m - 1) % 4) * month_w + 8;
        const int y0 = ((m - 1) / 4) * month_h + 4;
        p.setFont(bold);
        p.setPen(palette().text().color());
        p.drawText(QRect(x0, y0, cell_w * 7, cell_h), Qt::AlignCenter, month_name(m));
        for (int w = 0; w < 7; ++w) {
            p.setPen(w >= 5 ? free_colour : palette().text().color());
            p.drawText(QRect(x0 + w * cell_w, y0 + cell_h, cell_w, cell_h), Qt::AlignCenter, QString::fromUtf8(weekday_short[w]));
        }
        const QDate first(year_, m, 1);
        int row = 0;
        // Stepping by date ends the month by itself, leap years included; after 31 December the
        // month is 1 and the loop stops.
        for (QDate d = first; d.month() == m; d = d.addDays(1)) {
            const int col = d.dayOfWeek() - 1;
            // The 2 skips the rows of the month's name and the weekday letters; row grows after
            // each Sunday.
            const QRect cell(x0 + col * cell_w, y0 + (row + 2) * cell_h, cell_w, cell_h);
            const bool working = calendar_.is_working_day(d);
            // A Saturday or Sunday that the calendar counts as working is drawn bold green, a day
            // off bold red, and an ordinary working day in the normal font and text colour.
            const bool decreed_work = working && d.dayOfWeek() >= 6;
            p.setFont(working && !decreed_work ? normal : bold);
            p.setPen(decreed_work ? decreed_working : working ? palette().text().color() : free_colour);
            p.drawText(cell, Qt::AlignCenter, QString::number(d.day()));
            if (d == today_) {
                p.setPen(palette().highlight().color());
                // drawRect() with a thin pen covers one pixel more than the rectangle's width and
                // height, so taking 2 off the right and bottom leaves a margin of one pixel on
                // every side of the cell.
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            if (col == 6)
                ++row;
        }
    }
}

QString NAPTAR::days_off_text(const services::working_calendar &calendar, int year)
{
    QStringList lines;
    lines << QStringLiteral("Munkaszüneti napok:");
    // Public holidays follow from the year alone, while the decreed days below come from the
    // calendar object. The weekday and the holiday's name go in with one arg() call, so a percent
    // sign in the name is not taken for a placeholder.
    for (const services::public_holiday &h : services::working_calendar::public_holidays(year))
        lines << QStringLiteral("%1 %2. (%3): %4").arg(month_name(h.date.month())).arg(h.date.day()).arg(weekday_name(h.date), h.name);
    lines << QString() << QStringLiteral("Áthelyezett munkanapok:");
    const auto decreed = calendar.decreed_days(year);
    if (decreed.empty())
        lines << QStringLiteral("nincs");
    for (const services::decreed_day &d : decreed) {
        QString line = QStringLiteral("%1. %2: %3")
                           .arg(d.date.toString(QStringLiteral("yyyy.MM.dd")), weekday_name(d.date),
                                d.working ? QStringLiteral("munkanap") : QStringLiteral("pihenőnap"));
        if (!d.description.trimmed().isEmpty())
            line += QStringLiteral(" (%1)").arg(d.description.trimmed());
        lines << line;
    }
    return lines.join(u'\n');
}

NAPTAR::NAPTAR(const services::working_calendar &calendar, QDate today, QWidget *parent)
    : QDialog(parent), pages_(new QTabWidget(this)), close_(new QPushButton(QStringLiteral("Bezárá&s"), this)),
      status_(new QStatusBar(this))
{
    setWindowTitle(QStringLiteral("Naptár"));
    setModal(true);
    for (int year = today.year() - 1; year <= today.year() + 1; ++year) {
        auto *page = new QWidget(pages_);
        auto *row = new QHBoxLayout(page);
        row->addWidget(new year_calendar(year, calendar, today, page));
        auto *text = new QPlainTextEdit(days_off_text(calendar, year), page);
        text->setReadOnly(true);
        text->setMinimumWidth(300);
        row->addWidget(text, 1);
        pages_->addTab(page, QString::number(year));
    }
    // The pages were added in year order, so index 1 is the year of today: for 2024 the tabs are
    // 2023, 2024 and 2025.
    pages_->setCurrentIndex(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    status_->showMessage(QStringLiteral("Ma: %1. %2, %3")
                             .arg(today.toString(QStringLiteral("yyyy.MM.dd")), weekday_name(today),
                                  calendar.is_working_day(today) ? QStringLiteral("munkanap")
                                                                 : QStringLiteral("munkaszüneti nap")));
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    hide_toolbar();
}

NAPTAR::~NAPTAR()
{
    // Members are destroyed only after this body, so toolbar_ is released by hand to come before
    // show_toolbar().
    toolbar_.release();
    show_toolbar();
}

} // namespace ui
