#pragma once

#include "platform/download.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;

namespace shell {

// The progress of a transfer on a bar and a percentage label, either of which
// may be absent: the bar runs from 0 to the total, the label shows the share
// rounded half away from zero, right-aligned in three characters, then "%".
// While the total is unknown or 0 the bar is busy and the label empty.
void show_download_progress(QProgressBar *bar, QLabel *label, qint64 received, qint64 total);

// Downloads the address into the target (relative to the working folder),
// showing the progress; the target is replaced, without a question, only by a
// whole body of a success answer. An address that the network layer refuses
// outright is shown, with the reason, to levels above 3. `bypass_caches` asks every cache on the way
// for a fresh copy.
platform::download_result download_with_progress(const QString &address, const QString &target, QProgressBar *bar,
                                                 QLabel *label, bool bypass_caches = false);

// The download routine: true when the body was written. A failed transfer gives
// false, and the log says why.
bool letoltes(const QString &address, const QString &target, QProgressBar *bar, QLabel *label, bool &result);

// "Letöltés": shows the address, runs the routine once a tenth of a second
// after it opened, and closes whatever came. Callers look for the target file.
class letoltes_dialog : public QDialog {
    Q_OBJECT
public:
    letoltes_dialog(QString address, QString target, QWidget *parent = nullptr);

    const QString &address() const { return address_; }
    const QString &target() const { return target_; }
    // The routine's result once it ran.
    bool downloaded() const { return result_.ok; }
    const platform::download_result &result() const { return result_; }

    QLabel *lblCim = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *lblSzazalek = nullptr;

private:
    void run();

    QString address_;
    QString target_;
    QTimer *timer_ = nullptr;
    platform::download_result result_;
};

} // namespace shell
