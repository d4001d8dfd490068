/*
 * Shows the update while frissites_rules carries it out. A timer counts down on the start button,
 * and at zero, or when the user presses it, start runs the rules. While they work they call back:
 * line_changed redraws one line of the list, transfer_shown shows or hides the progress row, and
 * the fetch function draws into the progress bar. countdown_timer_ and running_ decide what
 * closing does: during the countdown it cancels the update, during the run it is refused.
 */
#include "shell/frissites_form.h"

#include "shell/letoltes.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {
namespace {

QIcon mark_icon(const QStyle *style, frissites_rules::mark m)
{
    switch (m) {
    case frissites_rules::mark::running: return style->standardIcon(QStyle::SP_ArrowRight);
    case frissites_rules::mark::done: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case frissites_rules::mark::failed: return style->standardIcon(QStyle::SP_DialogCancelButton);
    case frissites_rules::mark::retrying: return style->standardIcon(QStyle::SP_BrowserReload);
    case frissites_rules::mark::error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    }
    // Reached for a value outside the enumeration; the line then gets no icon.
    return {};
}

} // namespace

frissites_form::frissites_form(update_setup setup, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rules_(std::move(setup), [this](const QString &url, const QString &target, bool bypass) {
          // rules_ is built before the constructor body creates the widgets. Capturing this makes
          // the function read the two pointers when a transfer runs; copies taken here would still
          // be null.
          return download_with_progress(url, target, ProgressBar, lblSzazalek, bypass);
      })
{
    setObjectName(QStringLiteral("frissites"));
    setWindowTitle(QStringLiteral("Frissítés"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    cmdInditas = new QPushButton(this);
    cmdInditas->setDefault(true);
    auto *caption = new QLabel(QStringLiteral("Folyamat"), this);
    lstFolyamat = new QListWidget(this);
    lstFolyamat->setSelectionMode(QAbstractItemView::NoSelection);
    caption->setBuddy(lstFolyamat);
    lblLetoltes = new QLabel(QStringLiteral("Letöltés:"), this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    lblSzazalek = new QLabel(this);
    lblSzazalek->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *transfer = new QHBoxLayout;
    transfer->addWidget(lblLetoltes);
    transfer->addWidget(ProgressBar, 1);
    transfer->addWidget(lblSzazalek);
    // The href is just a mark that makes the text a link. The real address is built by the
    // linkActivated handler below.
    lblLink = new QLabel(QStringLiteral("<a href=\"installer\">A frissítés letöltése az alapértelmezett böngésző programban...</a>"), this);
    lblLink->setTextFormat(Qt::RichText);
    lblLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    statusz = new QStatusBar(this);
    statusz->setSizeGripEnabled(false);

    layout->addWidget(cmdInditas, 0, Qt::AlignLeft);
    layout->addWidget(caption);
    layout->addWidget(lstFolyamat, 1);
    layout->addLayout(transfer);
    layout->addWidget(lblLink);
    layout->addWidget(statusz);
    // Hides the progress row until the rules report a transfer. The three widgets must exist by
    // now.
    show_transfer(false);
    const QFontMetrics fm = fontMetrics();
    resize(fm.averageCharWidth() * 90, fm.height() * 24);

    // The installer link does not stop the countdown.
    connect(lblLink, &QLabel::linkActivated, this, [this] {
        // With no server address set, a click on the link does nothing.
        if (!rules_.setup().base_url.isEmpty())
            QDesktopServices::openUrl(QUrl(rules_.installer_url()));
    });
    rules_.line_changed = [this](int i) { show_line(i); };
    rules_.transfer_shown = [this](bool shown) { show_transfer(shown); };
    connect(cmdInditas, &QPushButton::clicked, this, &frissites_form::start);

    countdown_timer_ = new QTimer(this);
    countdown_timer_->setInterval(1000);
    connect(countdown_timer_, &QTimer::timeout, this, &frissites_form::tick);
    // The full count of 10 is shown at once; the first tick a second later turns it to 9.
    cmdInditas->setText(QStringLiteral("&Indítás (%1)").arg(countdown_));
    countdown_timer_->start();
}

void frissites_form::set_countdown_interval(int ms)
{
    countdown_timer_->setInterval(ms);
}

void frissites_form::tick()
{
    countdown_ = std::max(0, countdown_ - 1);
    cmdInditas->setText(QStringLiteral("&Indítás (%1)").arg(countdown_));
    // The tenth tick brings the count from 1 to 0 and presses the button, so the countdown and the
    // user take the same way into start.
    if (countdown_ == 0)
        cmdInditas->click();
}

void frissites_form::show_line(int index)
{
    const auto &l = rules_.lines()[static_cast<size_t>(index)];
    // Fills the list up to the index, so a line can be drawn whether it is new or changed. With 2
    // items and index 2, one empty item is added and then filled.
    while (lstFolyamat->count() <= index)
        lstFolyamat->addItem(QString());
    QListWidgetItem *item = lstFolyamat->item(index);
    item->setText(l.text);
    item->setIcon(mark_icon(style(), l.state));
    item->setData(Qt::UserRole, static_cast<int>(l.state));
    lstFolyamat->scrollToItem(item);
}

void frissites_form::show_transfer(bool shown)
{
    lblLetoltes->setVisible(shown);
    ProgressBar->setVisible(shown);
    lblSzazalek->setVisible(shown);
    // Each transfer begins with an empty bar and no percentage left from the one before.
    if (shown) {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        lblSzazalek->clear();
    }
}

void frissites_form::start()
{
    // Pressed once: nothing of the countdown or the link comes back.
    countdown_timer_->stop();
    cmdInditas->setEnabled(false);
    lblLink->setEnabled(false);
    // From here until the rules return, reject does nothing.
    running_ = true;
    statusz->showMessage(QStringLiteral("Frissítés folyamatban..."));
    const frissites_rules::outcome o = rules_.start();
    running_ = false;
    statusz->clearMessage();
    // After no_key or not_downloaded the form stays open, so the lines of the failed run can still
    // be read. The button remains disabled.
    if (o == frissites_rules::outcome::finished || o == frissites_rules::outcome::restarting)
        accept();
}

// Esc and the window's close button both come through here, as QDialog turns a close event into
// reject.
void frissites_form::reject()
{
    // The transfers run inside the start; the form closes once they are over.
    if (running_)
        return;
    QDialog::reject();
}

// accept and reject both end in done, so stopping the timer here covers either way of closing.
void frissites_form::done(int r)
{
    // Closed during the countdown: the update does not start after all.
    countdown_timer_->stop();
    QDialog::done(r);
}

} // namespace shell
