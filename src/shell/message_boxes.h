#pragma once

#include "platform/messages.h"

#include <QPointer>

class QMainWindow;

namespace shell {

// The program's real message boxes; passing texts go to the main window's
// status line.
class message_boxes : public platform::messages {
public:
    explicit message_boxes(QMainWindow *window);
    answer box(icon i, const QString &title, const QString &text, buttons b = buttons::ok) override;
    void passing(const QString &text) override;
    void timed(icon i, const QString &title, const QString &text, int seconds) override;

private:
    QPointer<QMainWindow> window_;
};

} // namespace shell
