#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void syncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw Error(systemText(errno));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // a folder that cannot be synced (some file systems refuse) still holds the rename
    if (rc != 0 && !(flags & O_DIRECTORY && (error == EINVAL || error == EBADF)))
        throw Error(systemText(error));
}

}  // namespace

void syncFile(const QString &path)
{
    syncPath(QFile::encodeName(path), O_RDONLY);
}

bool keepOwnerAndMode(const QString &model, const QString &target)
{
    struct stat info {};
    if (::stat(QFile::encodeName(model).constData(), &info) != 0)
        return false;
    const QByteArray path = QFile::encodeName(target);
    if (::chown(path.constData(), info.st_uid, info.st_gid) != 0)
        (void)::chown(path.constData(), uid_t(-1), info.st_gid);  // at least the group, when allowed
    return ::chmod(path.constData(), info.st_mode & 07777) == 0;
}

void replaceFile(const QString &source, const QString &target)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw Error(systemText(errno));
    syncPath(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
}

}  // namespace files
