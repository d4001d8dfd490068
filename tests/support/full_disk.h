#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace test {

// A folder in which writing a file fails as on a full disk, after the files
// that must survive have been written there. Two kinds:
// - tmpfs: a 64 KB tmpfs filled to its last page (needs the right to mount;
//   ready() is false where that is missing, and the test skips);
// - file_size_limit: a limit of 0 bytes on every file the process writes
//   (RLIMIT_FSIZE; always at hand), so each write fails as soon as it reaches
//   the disk.
class full_disk {
public:
    enum class kind { tmpfs, file_size_limit };

    explicit full_disk(kind k) : kind_(k)
    {
        if (!dir_.isValid())
            return;
        if (k == kind::tmpfs) {
            if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
                return;
            mounted_ = true;
        }
        ready_ = true;
    }

    ~full_disk()
    {
        lift();
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }

    full_disk(const full_disk &) = delete;
    full_disk &operator=(const full_disk &) = delete;

    bool ready() const { return ready_; }
    QString path() const { return dir_.path(); }
    QString file_path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // From here on, writes fail.
    void fill()
    {
        if (kind_ == kind::tmpfs) {
            const int fd = ::open(QFile::encodeName(file_path(QStringLiteral(".filler"))).constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            char block[4096] = {};
            while (::write(fd, block, sizeof block) > 0) {
            }
            QCOMPARE(errno, ENOSPC);
            ::close(fd);
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_limit_;
        none.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &none), 0);
        limited_ = true;
    }

    // Writes work again (before the test reads its results back).
    void lift()
    {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
            std::signal(SIGXFSZ, saved_signal_);
            limited_ = false;
        }
        if (mounted_)
            QFile::remove(file_path(QStringLiteral(".filler")));
    }

    // The folder's entries apart from the filler: a failed write leaves no temporary file.
    QStringList entries() const
    {
        QStringList names = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    kind kind_;
    QTemporaryDir dir_;
    bool ready_ = false;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_limit_{};
    void (*saved_signal_)(int) = SIG_DFL;
};

// The rows of a _data function for the two kinds (a column "disk" of kind).
inline void full_disk_kinds()
{
    QTest::addColumn<full_disk::kind>("disk");
    QTest::newRow("tmpfs") << full_disk::kind::tmpfs;
    QTest::newRow("file size limit") << full_disk::kind::file_size_limit;
}

} // namespace test

Q_DECLARE_METATYPE(test::full_disk::kind)
