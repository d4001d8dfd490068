/*
 * Starts socat as a child process, waits for the two links it makes in the given directory, and
 * stops it on destruction.
 */
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace test {

// A pseudo-terminal pair made by socat: the program opens one end (`scale`),
// the test writes into the other (`feeder`).
class pty_pair {
public:
    explicit pty_pair(const QString &dir) : scale(dir + "/scale"), feeder(dir + "/feeder")
    {
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + scale, "pty,raw,echo=0,link=" + feeder});
        // At most 100 waits of 50 ms, about 5 seconds. The constructor returns even when the links
        // never appear, so the caller checks ready().
        for (int i = 0; i < 100 && !ready(); ++i)
            QTest::qWait(50);
    }
    ~pty_pair()
    {
        socat.terminate();
        if (!socat.waitForFinished(3000))
            socat.kill();
        socat.waitForFinished(1000);
    }
    bool ready() const { return QFileInfo::exists(scale) && QFileInfo::exists(feeder); }
    void send(const QByteArray &bytes)
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        const int fd = ::open(QFile::encodeName(feeder).constData(), O_WRONLY | O_NOCTTY);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    QString scale;
    QString feeder;
    QProcess socat;
};

} // namespace test
