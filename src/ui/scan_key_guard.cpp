#include "ui/scan_key_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace ui {

bool is_modifier_key(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

namespace {

// The keys by which a user answers a box, once it has been seen.
bool answers_a_box(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

scan_key_guard::scan_key_guard(QWidget *home) : QObject(home), home_(home), inner_(&platform::current_messages())
{
    platform::install_messages(this);
    qApp->installEventFilter(this);
    installed_ = true;
}

scan_key_guard::~scan_key_guard()
{
    release();
}

void scan_key_guard::release()
{
    if (!installed_)
        return;
    installed_ = false;
    qApp->removeEventFilter(this);
    if (&platform::current_messages() == this)
        platform::install_messages(inner_);
    held_.clear();
}

qint64 scan_key_guard::now() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void scan_key_guard::opened()
{
    if (depth_++ == 0) {
        opened_at_ = now();
        last_held_at_ = opened_at_ - burst_gap_ms;
        passed_key_ = 0;
    }
}

void scan_key_guard::closed()
{
    if (--depth_ > 0 || held_.empty() || give_back_due_)
        return;
    // After the step that opened the box has finished: the keys come after what it does.
    give_back_due_ = true;
    QTimer::singleShot(0, this, &scan_key_guard::give_back);
}

platform::messages::answer scan_key_guard::box(icon i, const QString &title, const QString &text, buttons b)
{
    opened();
    struct closing {
        scan_key_guard *g;
        ~closing() { g->closed(); }
    } on_close{this};
    return inner_->box(i, title, text, b);
}

void scan_key_guard::passing(const QString &text)
{
    // A passing text lets the window redraw in the middle of a step: no held
    // key may run a scan from there.
    ++passing_depth_;
    inner_->passing(text);
    --passing_depth_;
}

void scan_key_guard::timed(icon i, const QString &title, const QString &text, int seconds)
{
    opened();
    struct closing {
        scan_key_guard *g;
        ~closing() { g->closed(); }
    } on_close{this};
    inner_->timed(i, title, text, seconds);
}

bool scan_key_guard::closes_box(const QKeyEvent *k) const
{
    if (k->key() == Qt::Key_Escape)
        return true;
    if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    if (!answers_a_box(k->key()))
        return false;
    const qint64 t = now();
    return t - opened_at_ >= guard_ms && t - last_held_at_ >= burst_gap_ms;
}

bool scan_key_guard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride)
        return false;
    if (event == replaying_ || !home_ || !installed_)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    // A key the focus widget left to its parents was decided on where it came in.
    if (QWidget *f = w->window()->focusWidget(); f && w != f && w->isAncestorOf(f))
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    const bool for_home = w->window() == home_->window();
    if (depth_ == 0) {
        // Keys typed after the box closed wait behind the held ones.
        if (held_.empty() || !for_home)
            return false;
    } else if (!for_home) {
        if (t == QEvent::KeyRelease) {
            if (passed_key_ != 0 && k->key() == passed_key_) {
                if (!k->isAutoRepeat())
                    passed_key_ = 0;
                return false;
            }
        } else if (closes_box(k)) {
            if (t == QEvent::KeyPress)
                passed_key_ = k->key();
            return false;
        }
    }
    if (t == QEvent::ShortcutOverride) {
        // Taken as the widget's own key, so that no shortcut acts on it.
        event->accept();
        return true;
    }
    if (t == QEvent::KeyPress && !is_modifier_key(k->key())) {
        held_.push_back({k->key(), k->modifiers(), k->text()});
        last_held_at_ = now();
    }
    return true;
}

void scan_key_guard::give_back()
{
    give_back_due_ = false;
    if (giving_back_ || !home_)
        return;
    // Another window of the step that opened the box (an input box, say) is
    // still open: the keys wait until it has closed, and never reach the scan
    // box while that step is still running.
    QWidget *modal = QApplication::activeModalWidget();
    if (passing_depth_ > 0 || (modal && modal->window() != home_->window() && home_->isVisible())) {
        give_back_due_ = true;
        QTimer::singleShot(50, this, &scan_key_guard::give_back);
        return;
    }
    giving_back_ = true;
    while (depth_ == 0 && !held_.empty() && home_ && home_->isVisible()) {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != home_->window())
            target = home_->window()->focusWidget();
        if (!target)
            break;
        const held_key h = held_.front();
        held_.pop_front();
        QPointer<QWidget> receiver(target);
        QKeyEvent press(QEvent::KeyPress, h.key, h.modifiers, h.text);
        replaying_ = &press;
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent up(QEvent::KeyRelease, h.key, h.modifiers, h.text);
        replaying_ = &up;
        if (receiver)
            QCoreApplication::sendEvent(receiver, &up);
        replaying_ = nullptr;
    }
    giving_back_ = false;
    if (!home_ || !home_->isVisible())
        held_.clear();
}

} // namespace ui
