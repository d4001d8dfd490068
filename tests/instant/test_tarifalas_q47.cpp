#include <QTest>
class test_tarifalas_q47 : public QObject {
    Q_OBJECT
};
QTEST_MAIN(test_tarifalas_q47)
#include "test_tarifalas_q47.moc"
