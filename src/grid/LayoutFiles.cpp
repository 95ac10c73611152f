#include "grid/LayoutFiles.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>

namespace LayoutFiles {

namespace {

QString inFolder(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

}  // namespace

QString layoutFile(const QString &placementFolder, const QString &windowName)
{
    return inFolder(placementFolder, windowName + QStringLiteral(".ini"));
}

QString defaultLayoutFile(const QString &placementFolder, const QString &windowName)
{
    return inFolder(placementFolder, windowName + QStringLiteral("_default.ini"));
}

QString defaultLayoutFileOf(const QString &layoutFile)
{
    return layoutFile.left(layoutFile.size() - 4) + QStringLiteral("_default.ini");
}

QString layoutSection(const QString &windowName, const QString &gridName)
{
    return windowName + QLatin1Char('_') + gridName;
}

QString sortFieldsSection(const QString &gridName)
{
    return gridName + QStringLiteral("_SortFields");
}

void writeLayout(const QString &file, const QString &section, const GridLayout &layout)
{
    IniFile ini(file);
    ini.eraseSection(section);
    for (const auto &[key, value] : layout.toEntries())
        ini.writeString(section, key, value);
}

std::optional<GridLayout> readLayout(const QString &file, const QString &section)
{
    if (!QFile::exists(file))
        return std::nullopt;
    IniFile ini(file);
    return GridLayout::fromEntries([&](const QString &key) { return ini.readString(section, key, QString()); });
}

std::optional<QString> defaultSort(const QString &layoutFile, const QString &gridName)
{
    const QString none = QStringLiteral("no default value");
    if (!QFile::exists(layoutFile))
        return std::nullopt;
    QString sort = IniFile(layoutFile).readString(sortFieldsSection(gridName), QStringLiteral("DefaultSort"), none);
    if (sort == none)
        return std::nullopt;
    return sort;
}

void removeSortKeys(const QString &layoutFile, const QString &gridName, const QStringList &fieldNames)
{
    if (!QFile::exists(layoutFile))
        return;
    IniFile ini(layoutFile);
    const QString section = sortFieldsSection(gridName);
    ini.deleteKey(section, QStringLiteral("DefaultSort"));
    for (const QString &field : fieldNames)
        for (const char *suffix : {"_NO", "_SORT", "_SORTTYPE"})
            ini.deleteKey(section, field + QLatin1String(suffix));
}

}  // namespace LayoutFiles
