#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace test {

// A throwaway certificate for 127.0.0.1, made with openssl in `dir` (cert.pem
// and key.pem); returns false when openssl failed.
inline bool make_certificate(const QString &dir)
{
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem",
                        "-out", dir + "/cert.pem"});
    return p.waitForFinished(30000) && p.exitCode() == 0 && QFileInfo::exists(dir + "/cert.pem");
}

} // namespace test
