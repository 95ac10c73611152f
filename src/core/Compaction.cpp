#include "core/Compaction.h"

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

namespace {

// A free file name in the temporary folder, reserved by nobody.
QString temporaryFileName()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/XXXXXX.tmp"));
    file.setAutoRemove(true);
    if (!file.open())
        throw Error(file.errorString());
    return QFileInfo(file.fileName()).absoluteFilePath();  // removed when file goes
}

// Puts a copy of source in place of target: copied beside target first, then renamed
// over it, so that target is either the old file or the whole new one.
bool replaceWithCopy(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    QTemporaryFile sibling(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    sibling.setAutoRemove(true);
    if (!sibling.open())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer;
    while (!(buffer = in.read(1 << 20)).isEmpty()) {
        if (sibling.write(buffer) != buffer.size())
            return false;
    }
    if (in.error() != QFile::NoError || !sibling.flush())
        return false;
    sibling.setPermissions(QFile(target).permissions());
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(sibling.fileName()).toStdString(),
                            QFile::encodeName(info.absoluteFilePath()).toStdString(), error);
    if (error)
        return false;
    sibling.setAutoRemove(false);  // it is the target now
    return true;
}

}  // namespace

bool compactAccessFile(const QString &path, const QString &sourcePassword,
                       const QString &destinationPassword, const QString &version)
{
    const QChar cr('\r');
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("MS Access数据库:") + cr + path + cr + QStringLiteral("不存在!"));
    const QString temporary = temporaryFileName();
    const QString source = connstr::compaction(path, version, sourcePassword);
    const QString destination = connstr::compaction(temporary, version, destinationPassword);

    const QString compactFailed = QStringLiteral("无法修复和压缩MS Access ") + version
        + QStringLiteral(" 数据库:") + cr + path;
    try {
        // The file may not be in use by another connection of this program.
        if (db::sqlite::isFileOpen(path))
            throw Error(compactFailed);
        {
            db::Connection from(source);
            from.open();
            db::sqlite::exportTo(from, temporary, destinationPassword);
        }
        db::Connection check(destination);
        check.open();
        if (db::sqlite::integrityCheck(check) != QLatin1String("ok"))
            throw Error(compactFailed);
    } catch (const Error &) {
        throw Error(compactFailed);
    }

    // through a link, the file it points to is replaced
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!replaceWithCopy(temporary, canonical.isEmpty() ? path : canonical)) {
        QFile::remove(temporary);
        throw Error(QStringLiteral("无法复制文件!"));
    }
    if (!QFile::remove(temporary))
        throw Error(QStringLiteral("无法删除临时文件!"));
    return true;
}
