/*
 * copyFile streams the source through writeAll into a QSaveFile, which writes under a temporary
 * name beside the destination and renames it only at commit. Each failure before commit cancels
 * that write and throws Error with the failing device's text.
 */
#include "core/FileUtils.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

void copyFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(in.errorString());

    // Replacing by rename would also replace a read-only file; refuse as the system would.
    const bool isNew = !QFileInfo(destination).exists();
    if (!isNew) {
        QFile probe(destination);
        // Append mode neither truncates nor writes, so the probe leaves an existing destination as
        // it was.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            throw Error(probe.errorString());
    }

    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(out.errorString());
    // The mode is set before any data is written, so the content never sits in the file under a
    // wider mode.
    if (isNew && !out.setPermissions(files::privatePermissions())) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw Error(reason);
    }
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            const QString reason = in.errorString();
            out.cancelWriting();
            throw Error(reason);
        }
        if (n == 0)
            break;
        if (!writeAll(out, buffer, n)) {
            const QString reason = out.errorString();
            out.cancelWriting();
            throw Error(reason);
        }
    }
    // On a failed commit QSaveFile discards its temporary file, and the destination stays as it
    // was.
    if (!out.commit())
        throw Error(out.errorString());
}

bool writeAll(QFileDevice &file, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        // A zero-byte write counts as failure; otherwise the loop could spin forever on a device
        // that accepts nothing.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

QString temporaryFileName()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/XXXXXX"));
    if (!file.open())
        throw Error(file.errorString());
    const QString path = QFileInfo(file.fileName()).absoluteFilePath();
    file.close();
    file.remove();
    return path;
}

QString repeatText(const QString &text, int count)
{
    return count <= 0 ? QString() : text.repeated(count);
}
