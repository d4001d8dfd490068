#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace platform {

// A whole file written by the program: the bytes go unbuffered into a
// temporary file beside the target, every write is checked, and commit()
// syncs the file to disk before it moves it over the target. After any failed
// write (a full disk above all) commit() refuses and the target stays as it
// was, byte for byte. QSaveFile is not used for this: it reports success when
// only the flush of its last buffer failed, and renames a short file over the
// target.
class whole_file : public QIODevice {
public:
    explicit whole_file(const QString &target);
    ~whole_file() override;
    whole_file(const whole_file &) = delete;
    whole_file &operator=(const whole_file &) = delete;

    // Only WriteOnly; false with error() when no temporary file can be made.
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    bool commit();
    // Drops what was written; the target is not touched.
    void cancel();
    bool failed() const { return !error_.isEmpty(); }
    // Hungarian, naming the file: "A(z) … fájl nem írható: betelt a lemez."
    const QString &error() const { return error_; }
    // The cause alone ("betelt a lemez"), for callers that word their own message.
    const QString &reason() const { return reason_; }
    const QString &target() const { return target_; }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    void fail(int errnum);
    void fail(const QString &reason);
    void discard();

    QString target_;
    QString final_;
    QString temporary_;
    QString error_;
    QString reason_;
    int fd_ = -1;
    qint64 size_ = 0;
};

// The whole of bytes as the file at target; false with a Hungarian message in
// *error (naming the file) when anything failed, and then the file at target
// is what it was.
bool write_whole_file(const QString &target, const QByteArray &bytes, QString *error = nullptr);

// The cause of a failed file operation in Hungarian ("betelt a lemez").
QString file_error_reason(int errnum);

// A file that a library writes by name: it is written beside its target under
// a temporary name and moved over the target only by commit(), so that a
// failed write leaves an earlier file whole. Without commit() the temporary
// file is removed. commit() syncs the file first, so that a disk that fills
// up only then still refuses the commit.
class file_replacement {
public:
    explicit file_replacement(const QString &target);
    ~file_replacement();
    file_replacement(const file_replacement &) = delete;
    file_replacement &operator=(const file_replacement &) = delete;

    // False when no temporary file could be made in the target's folder.
    bool ok() const { return !temporary_.isEmpty(); }
    const QString &temporary_path() const { return temporary_; }
    bool commit();
    // Hungarian, after a failed start or commit.
    const QString &error() const { return error_; }

private:
    QString target_;
    QString temporary_;
    QString error_;
    bool committed_ = false;
};

} // namespace platform
