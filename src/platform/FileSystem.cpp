/*
 * Wraps POSIX calls for durable file replacement, copying ownership, private file modes and flock
 * locks, and turns failures into Error with the system's text. replaceFile renames and then fsyncs
 * the parent folder through syncPath. shareWithGroup sets a process-wide flag that privateMode,
 * privatePermissions, createPrivateFile and FileLock's created files read, so it must run before
 * those files are made.
 */
#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    // errno is saved before close, which may overwrite it.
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
    // 07777 keeps the permission bits plus set-user-ID, set-group-ID and sticky, and drops the
    // file type bits of st_mode.
    return ::chmod(path.constData(), info.st_mode & 07777) == 0;
}

namespace {
bool sharedWithGroup = false;
}

void shareWithGroup()
{
    sharedWithGroup = true;
    ::umask(007);
}

unsigned privateMode()
{
    return sharedWithGroup ? 0660 : 0600;
}

QFileDevice::Permissions privatePermissions()
{
    QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return sharedWithGroup ? owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup : owner;
}

void createPrivateFile(const QString &path)
{
    // O_EXCL makes the call fail when the path already exists, so an existing file is never opened
    // or changed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateMode());
    if (fd < 0)
        throw Error(qt_error_string(errno));
    ::close(fd);
}

namespace {

int lockFd(int fd, int operation)
{
    int rc;
    do {
        // A signal that arrives during a blocking flock gives EINTR, and the call is retried
        // rather than reported as a failure.
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

FileLock::FileLock(const QString &path, bool create)
{
    // flock needs no write access, so an existing lock file is opened read-only, and only creation
    // asks for O_RDWR.
    const int flags = create ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    m_fd = ::open(QFile::encodeName(path).constData(), flags, privateMode());
    if (m_fd < 0)
        throw Error(path + QStringLiteral(": ") + qt_error_string(errno));
    if (lockFd(m_fd, LOCK_EX) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw Error(path + QStringLiteral(": ") + qt_error_string(error));
    }
}

std::unique_ptr<FileLock> FileLock::tryLock(const QString &path)
{
    std::unique_ptr<FileLock> lock(new FileLock);
    lock->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // On failure the nullptr return drops the lock object, and its destructor closes the
    // descriptor if open succeeded.
    if (lock->m_fd < 0 || lockFd(lock->m_fd, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    return lock;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing releases the lock
}

void replaceFile(const QString &source, const QString &target)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        throw Error(systemText(errno));
    // The rename only survives a crash once the folder that holds the new entry is synced.
    syncPath(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
}

}  // namespace files
