/*
 * Puts the program's messages on screen: questions and notices as modal Qt boxes, passing texts in
 * the main window's status line. box() and timed() turn the platform's icon into Qt's, send the
 * text through shown() and block until the box closes. Only box() reports the button that ended
 * it.
 */
#include "shell/message_boxes.h"

#include <QApplication>
#include <QMainWindow>
#include <QAbstractButton>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

namespace shell {
namespace {

QMessageBox::Icon icon_of(platform::messages::icon i)
{
    using I = platform::messages::icon;
    switch (i) {
    case I::information: return QMessageBox::Information;
    case I::warning: return QMessageBox::Warning;
    case I::stop: return QMessageBox::Critical;
    case I::question: return QMessageBox::Question;
    case I::none: break;
    }
    return QMessageBox::NoIcon;
}

// The system's texts break lines with a carriage return, which a Qt label
// does not; the box shows it as the line break it stands for.
QString shown(const QString &text)
{
    QString t = text;
    // The pair goes first: if single carriage returns were replaced before it, "a\r\nb" would end
    // up with two line breaks instead of one.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

} // namespace

message_boxes::message_boxes(QMainWindow *window) : window_(window) {}

platform::messages::answer message_boxes::box(icon i, const QString &title, const QString &text, buttons b)
{
    QMessageBox m(icon_of(i), title, shown(text), QMessageBox::NoButton, QApplication::activeWindow());
    switch (b) {
    case buttons::ok: m.setStandardButtons(QMessageBox::Ok); break;
    case buttons::yes_no:
        m.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        m.button(QMessageBox::Yes)->setText(QStringLiteral("Igen"));
        m.button(QMessageBox::No)->setText(QStringLiteral("Nem"));
        break;
    case buttons::retry_cancel:
        m.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        m.button(QMessageBox::Retry)->setText(QStringLiteral("Újra"));
        m.button(QMessageBox::Cancel)->setText(QStringLiteral("Mégse"));
        break;
    case buttons::ok_cancel:
        m.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        m.button(QMessageBox::Cancel)->setText(QStringLiteral("Mégse"));
        break;
    }
    switch (m.exec()) {
    case QMessageBox::Yes: return answer::yes;
    case QMessageBox::No: return answer::no;
    case QMessageBox::Retry: return answer::retry;
    case QMessageBox::Cancel: return answer::cancel;
    // Ok lands here, and so does any unlisted result; for a yes_no box that counts as no, so only
    // Yes itself gives consent.
    default: return b == buttons::yes_no ? answer::no : answer::ok;
    }
}

void message_boxes::passing(const QString &text)
{
    if (!window_)
        return;
    if (text.isEmpty())
        window_->statusBar()->clearMessage();
    else
        window_->statusBar()->showMessage(text);
    // Lets the status line repaint while the caller goes on working; clicks and keys stay queued,
    // so they cannot start a command in the middle of it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void message_boxes::timed(icon i, const QString &title, const QString &text, int seconds)
{
    QMessageBox m(icon_of(i), title, shown(text), QMessageBox::Ok, QApplication::activeWindow());
    // The box is the timer's context: if the user closes a 5 second box after 2, the pending call
    // is dropped with it.
    QTimer::singleShot(seconds * 1000, &m, &QMessageBox::accept);
    m.exec();
}

} // namespace shell
