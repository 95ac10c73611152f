#pragma once

// File system steps that make a file's replacement safe against a crash: the new
// content reaches the disk before it takes the old name, and the replacement keeps what
// other programs rely on (owner, group, mode).

#include <QString>

namespace files {

// Writes the file's content through to the disk. Throws Error with the system's text.
void syncFile(const QString &path);

// Gives target the owner, group and mode of model, as far as this process may (a user
// who is not the owner keeps his own). False when the mode could not be set.
bool keepOwnerAndMode(const QString &model, const QString &target);

// Renames source over target in one step (target is either the old or the whole new
// file) and makes the rename durable. Throws Error with the system's text.
void replaceFile(const QString &source, const QString &target);

}  // namespace files
