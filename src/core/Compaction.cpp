#include "core/Compaction.h"

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/SqliteMaintenance.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QChar CR('\r');

// A free name beside target for its new content (hidden, so that nobody takes it for
// a database of its own).
QString siblingName(const QString &target)
{
    const QFileInfo info(target);
    for (;;) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

void removeWithJournal(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

// Copies the live content into a fresh file under the new password and puts it in
// place of target.
void compactUnderNewPassword(const QString &source, const QString &target, const QString &destinationPassword,
                             const QString &compactFailed, const QString &copyFailed)
{
    const QString sibling = siblingName(target);
    {
        // the folder must take a new file (a read-only folder, a name too long)
        QFile probe(sibling);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Error(copyFailed + CR + probe.errorString());
        probe.close();
        probe.remove();
    }
    try {
        {
            db::Connection from(source);
            from.open();
            db::sqlite::exportTo(from, sibling, destinationPassword);
        }
        db::Connection check(connstr::accessClosed(sibling, destinationPassword));
        check.open();
        const QString result = db::sqlite::integrityCheck(check);
        if (result != QLatin1String("ok"))
            throw Error(result.section('\n', 0, 9));
    } catch (const Error &e) {
        removeWithJournal(sibling);
        throw Error(compactFailed + CR + e.text());
    }
    try {
        files::keepOwnerAndMode(target, sibling);
        files::syncFile(sibling);
        files::replaceFile(sibling, target);
    } catch (const Error &e) {
        removeWithJournal(sibling);
        throw Error(copyFailed + CR + e.text());
    }
}

}  // namespace

bool compactAccessFile(const QString &path, const QString &sourcePassword,
                       const QString &destinationPassword, const QString &version)
{
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("MS Access数据库:") + CR + path + CR + QStringLiteral("不存在!"));
    const QString source = connstr::compaction(path, version, sourcePassword);  // refuses other versions

    const QString compactFailed = QStringLiteral("无法修复和压缩MS Access ") + version
        + QStringLiteral(" 数据库:") + CR + path;
    // through a link, the file it points to is compacted
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString target = canonical.isEmpty() ? path : canonical;

    if (sourcePassword != destinationPassword) {
        compactUnderNewPassword(source, target, destinationPassword, compactFailed,
                                QStringLiteral("无法复制文件!") + CR + path);
        return true;
    }
    try {
        db::Connection connection(source);
        connection.open();
        db::sqlite::vacuum(connection);
        const QString result = db::sqlite::quickCheck(connection);
        if (result != QLatin1String("ok"))
            throw Error(result.section('\n', 0, 9));
    } catch (const Error &e) {
        throw Error(compactFailed + CR + e.text());
    }
    return true;
}
