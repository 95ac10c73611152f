#pragma once

#include <QFileDevice>
#include <QString>

// Copies source to destination; an existing destination is replaced. The destination is
// written under a temporary name and renamed when complete, so a failed copy leaves it as
// it was. A new destination is readable and writable by its owner only (the copies are
// databases holding the account users' passwords); a replaced one keeps its mode. Errors
// are thrown as Error with the system's text.
void copyFile(const QString &source, const QString &destination);

// The full path of a file name in the system's temporary folder that does not exist at
// the moment of the call. The name is not reserved: the file is made and removed at once.
// Throws Error when the temporary folder cannot be written.
QString temporaryFileName();

// Writes all of size bytes to file. A short write (a disk that fills up) is tried again,
// so that a failure leaves the system's reason in file.errorString(). False on failure.
bool writeAll(QFileDevice &file, const char *data, qint64 size);

// text repeated count times; a count of 0 or less gives an empty text.
QString repeatText(const QString &text, int count);
