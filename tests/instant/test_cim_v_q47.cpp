#include <QTest>
class test_cim_v_q47 : public QObject {
    Q_OBJECT
};
QTEST_MAIN(test_cim_v_q47)
#include "test_cim_v_q47.moc"
