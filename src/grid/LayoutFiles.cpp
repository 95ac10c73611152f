/*
 * Names the layout files and sections kept per window and grid, and reads and writes grid layouts
 * and sort-dialog keys in them through IniFile. Reads give nothing when the file, section or key
 * is missing, so a caller can tell a layout or sort never saved from one saved empty.
 */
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
    // Cuts the last four characters, taken to be ".ini": "cfg/win.ini" becomes
    // "cfg/win_default.ini", the name defaultLayoutFile gives.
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
    // One read and one write: the section is replaced whole, so keys of columns that
    // are gone do not linger.
    IniFile ini(file);
    IniText text = ini.loadForUpdate();
    text.eraseSection(section);
    for (const auto &[key, value] : layout.toEntries())
        text.writeString(section, key, value);
    ini.save(text);
}

std::optional<GridLayout> readLayout(const QString &file, const QString &section)
{
    if (!QFile::exists(file))
        return std::nullopt;
    const IniText text = IniFile(file).load();
    if (!text.sectionExists(section))
        return std::nullopt;
    return GridLayout::fromEntries([&](const QString &key) { return text.readString(section, key); });
}

std::optional<QString> defaultSort(const QString &layoutFile, const QString &gridName)
{
    // The sentinel default tells a missing DefaultSort key from one stored empty; a stored empty
    // value is returned as an empty sort string, not as nothing.
    const QString none = QStringLiteral("no default value");
    if (!QFile::exists(layoutFile))
        return std::nullopt;
    QString sort = IniFile(layoutFile).readString(sortFieldsSection(gridName), QStringLiteral("DefaultSort"), none);
    if (sort == none)
        return std::nullopt;
    return sort;
}

// A missing file is left alone. DefaultSort and each named field's three keys are erased, and the
// file is saved only when at least one of them existed.
void removeSortKeys(const QString &layoutFile, const QString &gridName, const QStringList &fieldNames)
{
    if (!QFile::exists(layoutFile))
        return;
    IniFile ini(layoutFile);
    IniText text = ini.loadForUpdate();
    const QString section = sortFieldsSection(gridName);
    bool changed = text.eraseKey(section, QStringLiteral("DefaultSort"));
    for (const QString &field : fieldNames)
        for (const char *suffix : {"_NO", "_SORT", "_SORTTYPE"})
            changed |= text.eraseKey(section, field + QLatin1String(suffix));
    if (changed)
        ini.save(text);
}

}  // namespace LayoutFiles
