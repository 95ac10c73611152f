#pragma once

// File system steps that make a file's replacement safe against a crash: the new
// content reaches the disk before it takes the old name, and the replacement keeps what
// other programs rely on (owner, group, mode).

#include <QFileDevice>
#include <QString>
#include <memory>

namespace files {

// Writes the file's content through to the disk. Throws Error with the system's text.
void syncFile(const QString &path);

// Gives target the owner, group and mode of model, as far as this process may (a user
// who is not the owner keeps his own). False when the mode could not be set.
bool keepOwnerAndMode(const QString &model, const QString &target);

// Who may read and write the files the program makes private (the settings file, locks,
// copies of databases): their owner alone, or, in a site shared by a group of operators,
// the owner and the group. shareWithGroup also clears the "others" bits of every file the
// process makes from then on (umask 007).
void shareWithGroup();
unsigned privateMode();                     // 0600, or 0660 when shared with the group
QFileDevice::Permissions privatePermissions();  // the same for QFile

// Creates a new file (it must not exist) readable and writable as privateMode says.
// Throws Error with the system's text.
void createPrivateFile(const QString &path);

// An exclusive advisory lock (flock) on a file or folder, held while the object lives.
// The system drops it when the process ends, so a lock that can be taken on a file
// tells one left behind by a process that is gone from one a living process works on.
class FileLock {
public:
    // Waits for the lock. A missing lock file is made (owner only) when create is set.
    // Throws Error with the path and the system's text.
    explicit FileLock(const QString &path, bool create = false);
    // Without waiting: nullptr when another holds the lock or the path cannot be opened.
    static std::unique_ptr<FileLock> tryLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    FileLock() = default;
    int m_fd = -1;
};

// Renames source over target in one step (target is either the old or the whole new
// file) and makes the rename durable. Throws Error with the system's text.
void replaceFile(const QString &source, const QString &target);

}  // namespace files
