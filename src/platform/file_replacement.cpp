#include "platform/file_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace platform {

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
    // A temporary file is private to its owner; the result gets the rights an
    // earlier file had, or those of an ordinary new file.
    const QFileInfo old(target_);
    QFile::setPermissions(temporary_, old.exists() ? old.permissions()
                                                   : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                         QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = QStringLiteral("A(z) %1 fájl nem írható felül.").arg(target_);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace platform
