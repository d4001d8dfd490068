/*
 * Downloads a file while showing its progress. Both the plain routine and the dialog go through
 * download_with_progress, which runs one http_download and passes its progress signals to
 * show_download_progress. The dialog starts the transfer from a timer, keeps the result for its
 * caller and then closes.
 */
#include "shell/letoltes.h"

#include "platform/messages.h"
#include "services/globals.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace shell {

void show_download_progress(QProgressBar *bar, QLabel *label, qint64 received, qint64 total)
{
    // A range of 0 to 0 is what makes a QProgressBar show its busy state; the early return also
    // keeps the divisions below away from a zero total.
    if (total <= 0) {
        if (bar) {
            bar->setRange(0, 0);
            bar->setValue(0);
        }
        if (label)
            label->clear();
        return;
    }
    // A server may send more than it announced; the clamp holds the share between 0 and 100.
    received = std::clamp<qint64>(received, 0, total);
    if (bar) {
        // The bar counts in int: a larger total is shown in scaled steps.
        const qint64 step = total / std::numeric_limits<int>::max() + 1;
        // A total of 5,000,000,000 gives step 3 and a range up to 1,666,666,666; smaller totals
        // that fit below the int limit give step 1 and are shown exactly.
        bar->setRange(0, static_cast<int>(total / step));
        bar->setValue(static_cast<int>(received / step));
    }
    if (label) {
        // 1 of 8 is 12.5 percent: 200 / 8 = 25, plus 1, halved, gives 13. 1 of 3 gives 66, then 67
        // / 2 = 33.
        const qint64 share = (received * 200 / total + 1) / 2;  // half away from zero, for shares that are never negative
        label->setText(QStringLiteral("%1%").arg(share, 3));
    }
}

platform::download_result download_with_progress(const QString &address, const QString &target, QProgressBar *bar,
                                                 QLabel *label, bool bypass_caches)
{
    // The bar and the label may go with their window during a long transfer.
    QPointer<QProgressBar> held_bar(bar);
    QPointer<QLabel> held_label(label);
    platform::http_download d;
    d.set_bypass_caches(bypass_caches);
    // Capturing locals by reference works because d is declared after them and is destroyed first,
    // which ends the connection.
    QObject::connect(&d, &platform::http_download::progress, [&](qint64 received, qint64 total) {
        show_download_progress(held_bar.data(), held_label.data(), received, total);
    });
    const platform::download_result r = d.run(QUrl(address), target);
    if (!r.ok)
        qWarning().noquote() << "letoltes:" << address << r.error;
    // A download that cannot even start is told to those who can mend it; the
    // others, and the start-up before any login, fail silently.
    if (r.refused && services::globals().alk_jog > 3)
        platform::current_messages().warning(QString(), QStringLiteral("Az Active-X összetevő nem található!\n") + r.error);
    return r;
}

bool letoltes(const QString &address, const QString &target, QProgressBar *bar, QLabel *label, bool &result)
{
    result = download_with_progress(address, target, bar, label).ok;
    return result;
}

letoltes_dialog::letoltes_dialog(QString address, QString target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      address_(std::move(address)), target_(std::move(target))
{
    setObjectName(QStringLiteral("letoltes"));
    setWindowTitle(QStringLiteral("Letöltés"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    lblCim = new QLabel(address_, this);
    lblCim->setTextFormat(Qt::PlainText);
    lblCim->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    lblSzazalek = new QLabel(this);
    lblSzazalek->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *bar_line = new QHBoxLayout;
    bar_line->addWidget(ProgressBar, 1);
    bar_line->addWidget(lblSzazalek);
    layout->addWidget(lblCim);
    layout->addLayout(bar_line);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    // The timer fires only from an event loop, so the transfer cannot begin inside the
    // constructor.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &letoltes_dialog::run);
    timer_->start();
}

void letoltes_dialog::run()
{
    timer_->stop();
    result_ = download_with_progress(address_, target_, ProgressBar, lblSzazalek);
    // The dialog is accepted after a failure too, so success must be read from downloaded(), not
    // from the dialog code.
    accept();
}

} // namespace shell
