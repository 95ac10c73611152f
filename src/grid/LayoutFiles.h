#pragma once

#include "grid/GridLayout.h"

#include <QString>
#include <QStringList>
#include <optional>

// The layout files of the layout folder: per window, <window>.ini keeps the layouts the
// grids had when the window last closed (and the sort settings of its grids), and
// <window>_default.ini the layouts the grids have as designed. Both hold one section per
// grid, named <window>_<grid>.
namespace LayoutFiles {

QString layoutFile(const QString &placementFolder, const QString &windowName);
QString defaultLayoutFile(const QString &placementFolder, const QString &windowName);
// The default layout file that belongs to a layout file: its name without the last
// four characters (".ini") followed by "_default.ini".
QString defaultLayoutFileOf(const QString &layoutFile);
QString layoutSection(const QString &windowName, const QString &gridName);
// The section of a grid's sort settings in the layout file.
QString sortFieldsSection(const QString &gridName);

// Replaces the section with the layout. Throws Error when the file cannot be written.
void writeLayout(const QString &file, const QString &section, const GridLayout &layout);
// Nothing when the file or the section is missing or holds no layout.
std::optional<GridLayout> readLayout(const QString &file, const QString &section);

// The sort part of restoring a grid's default settings, on the layout file: the order
// that was in effect before the grid's last confirmed sort change ("DefaultSort" of the
// grid's sort section); nothing when the key is missing.
std::optional<QString> defaultSort(const QString &layoutFile, const QString &gridName);
// Removes "DefaultSort" and, for each of fieldNames, its keys <field>_NO, <field>_SORT
// and <field>_SORTTYPE from the grid's sort section. Keys of other fields stay.
void removeSortKeys(const QString &layoutFile, const QString &gridName, const QStringList &fieldNames);

}  // namespace LayoutFiles
