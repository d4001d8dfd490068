#pragma once

#include "support/certificate.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace test {

// Debian's interpreter, where python3-aiosmtpd and python3-pyftpdlib live;
// another python3 earlier on PATH would not find them.
inline QString debian_python()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

inline QString peer_script(const QString &name)
{
    return QStringLiteral(PAKRO_SOURCE_DIR "/tests/platform/peers/") + name;
}

// A server script run as its own process: it binds a free loopback port, prints
// "PORT n" on its first line and serves until it is stopped.
class peer_process {
public:
    peer_process(const QString &script, const QStringList &args)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(debian_python(), QStringList{peer_script(script)} + args);
        if (!process_.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(100))
                continue;
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT "))
                port_ = line.mid(5).toInt();
        }
    }
    ~peer_process() { stop(); }

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // Freezes and thaws the server, to make a transfer stall.
    void pause() { ::kill(static_cast<pid_t>(pid()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(pid()), SIGCONT); }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        resume();
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace test
