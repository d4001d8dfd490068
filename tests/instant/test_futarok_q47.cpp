#include <QTest>
class test_futarok_q47 : public QObject {
    Q_OBJECT
};
QTEST_MAIN(test_futarok_q47)
#include "test_futarok_q47.moc"
