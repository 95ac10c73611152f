#pragma once

#include <QString>

// Copies source to destination; an existing destination is replaced. The destination is
// written under a temporary name and renamed when complete, so a failed copy leaves it as
// it was. Errors are thrown as Error with the system's text.
void copyFile(const QString &source, const QString &destination);

// The full path of a file name in the system's temporary folder that does not exist at
// the moment of the call. The name is not reserved: the file is made and removed at once.
// Throws Error when the temporary folder cannot be written.
QString temporaryFileName();

// text repeated count times; a count of 0 or less gives an empty text.
QString repeatText(const QString &text, int count);
