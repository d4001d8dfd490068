#pragma once

#include "platform/messages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>

class QKeyEvent;
class QWidget;

namespace ui {

// The message boxes of a scanning window. A scanner types the next code on
// the heels of the one whose Enter opened a box: without this the box would
// take those keys and close on their Enter, and the scan would be lost.
//
// While the guard lives it stands in for the program's messages object and
// passes every box on to it. While a box is open, every key meant for the
// scanning window, and every key meant for the box but the ones that close it
// on purpose, is held; once the box has closed (and the step that opened it
// has finished) the held keys go, in order, to the widget of the scanning
// window that has the focus, as if they had been typed then. A box closes on
// Esc, and on Enter or Space only when it has been open for `guard_ms` and no
// held key came within `burst_gap_ms` before: never on the Enter of a burst.
class scan_key_guard : public QObject, public platform::messages {
    Q_OBJECT
public:
    explicit scan_key_guard(QWidget *home);
    ~scan_key_guard() override;
    scan_key_guard(const scan_key_guard &) = delete;
    scan_key_guard &operator=(const scan_key_guard &) = delete;

    // Gives the messages object back and drops what is still held (the window closes).
    void release();

    answer box(icon i, const QString &title, const QString &text, buttons b = buttons::ok) override;
    void passing(const QString &text) override;
    void timed(icon i, const QString &title, const QString &text, int seconds) override;

    // Keys wait to be given to the window.
    bool holding() const { return !held_.empty(); }
    bool box_open() const { return depth_ > 0; }

    int guard_ms = 400;
    int burst_gap_ms = 100;
    // Milliseconds on a steady clock; tests set their own.
    std::function<qint64()> clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct held_key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void opened();
    void closed();
    void give_back();
    bool closes_box(const QKeyEvent *k) const;
    qint64 now() const;

    QPointer<QWidget> home_;
    platform::messages *inner_ = nullptr;
    bool installed_ = false;
    int depth_ = 0;
    qint64 opened_at_ = 0;
    qint64 last_held_at_ = 0;
    int passed_key_ = 0;         // the closing key whose press went to the box
    std::deque<held_key> held_;
    const QKeyEvent *replaying_ = nullptr;
    bool giving_back_ = false;
    int passing_depth_ = 0;
    bool give_back_due_ = false;
};

// Shift, Control, Alt, AltGr, Meta and the lock keys: keys that type nothing.
bool is_modifier_key(int key);

} // namespace ui
