#include "core/AccessPasswordSetting.h"

#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Database");
const QString Key = QStringLiteral("AccessPassword");

}  // namespace

QString readAccessPasswordSetting(const QString &configPath)
{
    return IniFile(configPath).readString(Section, Key, DefaultAccessPassword);
}

void checkAccessPassword(const QString &key)
{
    if (key.contains(u';'))
        throw Error(QStringLiteral("the access password must not contain \";\" (connection strings cannot carry it)"));
    // console.conf is GBK text, like every settings file of the system.
    if (!gbk::tryEncode(key))
        throw Error(QStringLiteral("the access password has a character that console.conf (GBK text) cannot hold"));
}

void writeAccessPasswordSetting(const QString &configPath, const QString &key)
{
    checkAccessPassword(key);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (key == DefaultAccessPassword) {
        if (QFileInfo::exists(configPath))
            IniFile(configPath).eraseKey(Section, Key);
        return;
    }
    if (!QFileInfo::exists(configPath)) {
        // Made empty and private first: the settings writer keeps the mode of the file it
        // replaces, so the key is never readable by others.
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            throw Error(QStringLiteral("cannot create %1: %2").arg(configPath, file.errorString()));
    }
    if (!QFile::setPermissions(configPath, ownerOnly))
        throw Error(QStringLiteral("cannot make %1 readable by its owner only").arg(configPath));
    IniFile(configPath).writeString(Section, Key, key);
    if (!QFile::setPermissions(configPath, ownerOnly))
        throw Error(QStringLiteral("cannot make %1 readable by its owner only").arg(configPath));
}

