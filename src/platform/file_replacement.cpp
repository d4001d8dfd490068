/*
 * Puts new content in place of a file by rename, so that the old one keeps its name until the new
 * one is complete. whole_file is a device its caller writes into, while file_replacement only
 * hands out a temporary path for other code to write by name. Both end in replace(), which takes
 * over an open descriptor and either moves the temporary file over the target or deletes it. An
 * object destroyed without a successful commit() removes its temporary file. Failures become
 * Hungarian text through file_error_reason() and stay in the object for the caller to read.
 */
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// 0644, applied with fchmod and so not narrowed by the umask.
constexpr mode_t new_file_mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

QString cannot_write(const QString &path, const QString &reason)
{
    return QStringLiteral("A(z) %1 fájl nem írható: %2.").arg(QDir::toNativeSeparators(path), reason);
}

// The file a write to path lands in: links are followed as QSaveFile did, so
// that a linked settings file is still updated where it lies.
QString final_name(const QString &path)
{
    QFileInfo info(path);
    // The 64 steps bound a circle of links: with a -> b -> a the loop ends still on a link, and
    // path comes back unchanged.
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// A renamed file survives a power cut only once its folder is on disk too;
// a folder that cannot be synced (some network file systems) changes nothing.
void sync_folder_of(const QString &path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Sync, set the rights an earlier file had, and move over the target; the
// errno of the first step that failed, or 0.
int replace(const QString &temporary, int fd, const QString &target)
{
    // From here fd belongs to this function and the temporary file is renamed or unlinked before
    // it returns, so callers must forget both.
    int failure = 0;
    if (::fsync(fd) != 0)
        failure = errno;
    struct stat old;
    // Temporary files are created for their owner alone, so the rights must be set. The mask drops
    // the file type bits: an st_mode of 0100640 gives 0640.
    const mode_t mode = ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode;
    ::fchmod(fd, mode);
    // close() can be the first call to report a lost write, so it counts too, but an earlier errno
    // wins.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    const QByteArray from = QFile::encodeName(temporary);
    if (failure == 0 && std::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(from.constData());
        return failure;
    }
    // Must follow the rename, because it is the folder's new entry that has to reach the disk.
    sync_folder_of(target);
    return 0;
}

} // namespace

// Gives a clause in lower case without a full stop: cannot_write() sets it after a colon and adds
// the stop.
QString file_error_reason(int errnum)
{
    switch (errnum) {
    case ENOSPC: return QStringLiteral("betelt a lemez");
    case EDQUOT: return QStringLiteral("elfogyott a lemezkvóta");
    case EFBIG: return QStringLiteral("a fájl túl nagy");
    case EACCES:
    case EPERM: return QStringLiteral("nincs hozzá jogosultság");
    case EROFS: return QStringLiteral("a lemez csak olvasható");
    case EIO: return QStringLiteral("lemezhiba");
    case ENOENT: return QStringLiteral("a mappa nem létezik");
    case ENOTDIR: return QStringLiteral("az útvonal egy tagja nem mappa");
    case EISDIR: return QStringLiteral("ezen a néven mappa áll");
    case ENAMETOOLONG: return QStringLiteral("túl hosszú a név");
    case EMFILE:
    case ENFILE: return QStringLiteral("túl sok a nyitott fájl");
    default: return QStringLiteral("rendszerhiba (%1)").arg(QString::fromLocal8Bit(std::strerror(errnum)));
    }
}

whole_file::whole_file(const QString &target) : target_(target) {}

whole_file::~whole_file()
{
    discard();
}

bool whole_file::open(OpenMode mode)
{
    // The failure lands in the file already open, so its later commit() refuses and discards what
    // was written.
    if (isOpen() || fd_ >= 0) {
        fail(QStringLiteral("a fájl már nyitva van"));
        return false;
    }
    if ((mode & (ReadOnly | Append)) || !(mode & WriteOnly)) {
        fail(QStringLiteral("csak egészében írható"));
        return false;
    }
    error_.clear();
    reason_.clear();
    size_ = 0;
    // Resolved once here, so that commit() replaces the very file that was checked below.
    final_ = final_name(target_);
    const QFileInfo existing(final_);
    if (existing.isDir()) {
        fail(EISDIR);
        return false;
    }
    // A rename needs rights on the folder only, so a write-protected target has to be turned away
    // here.
    if (existing.exists() && !existing.isWritable()) {
        fail(EACCES);
        return false;
    }
    QByteArray pattern = QFile::encodeName(final_ + QStringLiteral(".XXXXXX"));
    // mkostemp fills in the X's within pattern itself, which is why the final name is read back
    // from it.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    temporary_ = QFile::decodeName(pattern);
    QIODevice::open(WriteOnly | Unbuffered);
    return true;
}

qint64 whole_file::writeData(const char *data, qint64 len)
{
    if (fd_ < 0 || failed())
        return -1;
    qint64 done = 0;
    // write() may take only a part: if 4096 of 10000 bytes went, the next round starts at data +
    // 4096.
    while (done < len) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(len - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return -1;
        }
        if (n == 0) {
            fail(ENOSPC);
            return -1;
        }
        done += n;
    }
    // pos() still holds the place before this write. After seeking back to 10 in a file of 100
    // bytes, writing 20 gives max(100, 30), so the size stays 100.
    size_ = std::max(size_, pos() + done);
    return done;
}

bool whole_file::seek(qint64 pos)
{
    // The base class keeps pos() and the kernel keeps the descriptor's offset; both have to move
    // together.
    if (fd_ < 0 || !QIODevice::seek(pos))
        return false;
    return ::lseek(fd_, pos, SEEK_SET) == pos;
}

bool whole_file::commit()
{
    if (fd_ < 0) {
        if (!failed())
            fail(QStringLiteral("a fájl nincs megnyitva"));
        QIODevice::close();
        return false;
    }
    if (failed()) {
        discard();
        return false;
    }
    // replace() closes the descriptor, so fd_ is cleared first and discard() cannot close it a
    // second time.
    const int fd = fd_;
    fd_ = -1;
    QIODevice::close();
    const int failure = replace(temporary_, fd, final_);
    temporary_.clear();
    if (failure != 0) {
        // Comes after QIODevice::close(), which would clear the error string set here.
        fail(failure);
        return false;
    }
    return true;
}

void whole_file::cancel()
{
    discard();
}

void whole_file::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
    if (isOpen())
        QIODevice::close();
}

void whole_file::fail(int errnum)
{
    fail(file_error_reason(errnum));
}

void whole_file::fail(const QString &reason)
{
    // The first failure is the cause; later ones would only hide it.
    if (failed())
        return;
    reason_ = reason;
    error_ = cannot_write(target_, reason);
    setErrorString(error_);
}

bool write_whole_file(const QString &target, const QByteArray &bytes, QString *error)
{
    whole_file f(target);
    const bool ok = f.open() && f.write(bytes) == bytes.size() && f.commit();
    if (!ok && error)
        *error = f.error();
    return ok;
}

file_replacement::file_replacement(const QString &target) : target_(target)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(info.fileName()));
    if (!file.open()) {
        error_ = QStringLiteral("A(z) %1 fájl nem írható: %2").arg(target, file.errorString());
        return;
    }
    file.setAutoRemove(false);
    temporary_ = file.fileName();
}

file_replacement::~file_replacement()
{
    if (!committed_ && !temporary_.isEmpty())
        QFile::remove(temporary_);
}

bool file_replacement::commit()
{
    if (temporary_.isEmpty())
        return false;
    // The file was written through another handle, but fsync covers the file's data whoever wrote
    // it, and a read-only descriptor is enough.
    const int fd = ::open(QFile::encodeName(temporary_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = cannot_write(target_, file_error_reason(errno));
        return false;
    }
    const int failure = replace(temporary_, fd, target_);
    if (failure != 0) {
        error_ = cannot_write(target_, file_error_reason(failure));
        // replace() has already unlinked the file; the empty name makes ok() false and leaves the
        // destructor nothing to remove.
        temporary_.clear();
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace platform
