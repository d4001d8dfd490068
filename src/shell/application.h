#pragma once

#include <QApplication>

namespace shell {

// The program's QApplication: what a slot or an event handler throws is caught
// here, at the end of the event's delivery, and goes to the global error
// handler; the event loop then goes on with the next event.
class application : public QApplication {
    Q_OBJECT
public:
    application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace shell
