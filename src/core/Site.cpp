/*
 * Works out a program's site folder from its arguments and executable path. siteOption picks the
 * --site value out of the arguments, and folderFor prefers that value; otherwise it derives a
 * setting file with settingFileFor and reads its Folder key. A missing setting file means no site,
 * while an unreadable file or a missing or relative Folder throws Error.
 */
#include "core/Site.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QString SiteLookup::settingFileFor(const QString &executablePath) const
{
    const QString exe = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    // The trailing slash keeps a path such as /optx/prog from matching an optRoot of /opt.
    const QString opt = QDir::cleanPath(optRoot) + u'/';
    if (!exe.startsWith(opt))
        return {};
    const QString name = exe.mid(opt.size()).section(u'/', 0, 0);
    // Example: /opt/app/bin/prog leaves app/bin/prog, so the name is app and the result is
    // /etc/opt/app/site.conf; /opt/prog leaves no slash and gives empty.
    if (name.isEmpty() || !exe.mid(opt.size()).contains(u'/'))
        return {};
    return QDir::cleanPath(etcRoot) + u'/' + name + QStringLiteral("/site.conf");
}

QString SiteLookup::folderFor(const QString &executablePath, const QString &option) const
{
    if (!option.isEmpty())
        return QDir::cleanPath(QDir(option).absolutePath());
    const QString setting = settingFileFor(executablePath);
    if (setting.isEmpty() || !QFileInfo::exists(setting))
        return {};
    QFile file(setting);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取站点设置 %1: %2").arg(setting, file.errorString()));
    // Plain "key=value" lines; "#" and ";" begin comments, "[Site]" is the only section.
    QString folder;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(u'['))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // A line starting with = is skipped, and a later Folder line overrides an earlier one.
        if (equals > 0 && line.left(equals).trimmed().compare(QStringLiteral("Folder"), Qt::CaseInsensitive) == 0)
            folder = line.mid(equals + 1).trimmed();
    }
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        throw Error(QStringLiteral("站点设置 %1 中没有站点目录 (Folder=绝对路径)。").arg(setting));
    return QDir::cleanPath(folder);
}

QString siteOption(const QStringList &arguments)
{
    // Index 0, the program itself, is skipped; a trailing --site without a value is ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--site") && i + 1 < arguments.size())
            return arguments[i + 1];
        // Seven is the length of --site=; a bare --site= yields empty, which means no site.
        if (arguments[i].startsWith(QStringLiteral("--site=")))
            return arguments[i].mid(7);
    }
    return {};
}
