/*
 * Checks how layout file and section names follow from the placement folder, the window and the
 * grid. It also checks that writing, reading and sort-key removal touch only one grid's entries in
 * an ini file shared with other sections.
 */
#include "grid/LayoutFiles.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(LayoutFiles, NamesFilesAndSectionsAfterWindowAndGrid)
{
    EXPECT_EQ(LayoutFiles::layoutFile("/p/Placement", "w_User_Manage1"), "/p/Placement/w_User_Manage1.ini");
    EXPECT_EQ(LayoutFiles::defaultLayoutFile("/p/Placement", "w_User_Manage1"),
              "/p/Placement/w_User_Manage1_default.ini");
    EXPECT_EQ(LayoutFiles::defaultLayoutFileOf("/p/Placement/w_User_Manage1.ini"),
              "/p/Placement/w_User_Manage1_default.ini");
    EXPECT_EQ(LayoutFiles::layoutSection("w_User_Manage1", "dxDBGrid1"), "w_User_Manage1_dxDBGrid1");
    EXPECT_EQ(LayoutFiles::sortFieldsSection("dxDBGrid1"), "dxDBGrid1_SortFields");
}

TEST(LayoutFiles, ReplacesOnlyTheGridsSection)
{
    TempDir dir;
    const QString file = dir.file("w.ini");
    IniFile ini(file);
    ini.writeString("dxDBGrid1_SortFields", "DefaultSort", "code");
    ini.writeString("w_dxDBGrid1", "Column7", "old,1,1,Left,Left");

    GridLayout layout;
    layout.columns = {{"code", 80, true, Qt::AlignLeft, Qt::AlignLeft}};
    LayoutFiles::writeLayout(file, "w_dxDBGrid1", layout);
    // writeLayout replaces the whole section, so Column7, absent from the new layout, is gone,
    // while the sort section stays.
    EXPECT_FALSE(ini.keyExists("w_dxDBGrid1", "Column7"));
    EXPECT_EQ(ini.readString("dxDBGrid1_SortFields", "DefaultSort"), "code");
    EXPECT_EQ(LayoutFiles::readLayout(file, "w_dxDBGrid1"), layout);

    // A missing section or a missing file reads as no layout, and reading does not create the
    // file.
    EXPECT_FALSE(LayoutFiles::readLayout(file, "w_dxDBGrid2"));
    EXPECT_FALSE(LayoutFiles::readLayout(dir.file("missing.ini"), "w_dxDBGrid1"));
    EXPECT_FALSE(QFile::exists(dir.file("missing.ini")));
}

TEST(LayoutFiles, ClearsTheSortKeysOfTheGridsColumnsOnly)
{
    TempDir dir;
    const QString file = dir.file("w.ini");
    // A file that does not exist yet has no default sort.
    EXPECT_FALSE(LayoutFiles::defaultSort(file, "dxDBGrid1"));
    IniFile ini(file);
    const QString section = "dxDBGrid1_SortFields";
    ini.writeStrings(section, {{"DefaultSort", "name DESC,code"},
                               {"code_NO", "1"}, {"code_SORT", "1"}, {"code_SORTTYPE", "升序"},
                               {"name_NO", "2"}, {"name_SORT", "0"}, {"name_SORTTYPE", ""},
                               {"gone_NO", "3"}, {"gone_SORT", "1"}, {"gone_SORTTYPE", "降序"}});
    EXPECT_EQ(LayoutFiles::defaultSort(file, "dxDBGrid1"), "name DESC,code");
    EXPECT_EQ(LayoutFiles::defaultSort(file, "dxDBGrid2"), std::nullopt);

    // Column names match regardless of case, so "CODE" removes the code_ keys. DefaultSort goes
    // too, while the keys of other columns stay.
    LayoutFiles::removeSortKeys(file, "dxDBGrid1", {"CODE", "name"});
    EXPECT_EQ(ini.keys(section), (QStringList{"gone_NO", "gone_SORT", "gone_SORTTYPE"}));
    EXPECT_EQ(ini.readString(section, "gone_SORTTYPE"), "降序");

    // The text "no default value" counts as no default sort.
    ini.writeString(section, "DefaultSort", "no default value");
    EXPECT_EQ(LayoutFiles::defaultSort(file, "dxDBGrid1"), std::nullopt);
}
