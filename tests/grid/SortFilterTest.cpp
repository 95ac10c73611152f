/*
 * Tests record filtering and sorting at three levels. RecordFilter and DataSetSort are checked
 * directly. The filter and sort dialogs are driven through GridMenu commands. Caption sorts,
 * layout files and engine-side sifting run against each database engine through the parameterised
 * SortFilter suite. whenModal registers a handler before run() opens a modal dialog, and the
 * handler acts as the user inside it. Messages the code would show are collected in
 * scripted.messages, and the sort dialog's saved choices are read back from the layout file with
 * key().
 */
#include "ItemGrid.h"
#include "core/Program.h"
#include "grid/DataSetSort.h"
#include "grid/LayoutFiles.h"
#include "grid/RecordFilter.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/FilterDialog.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridPreparation.h"
#include "grid/ui/SortDialogs.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(RecordFilter, EvaluatesLeftToRightByFieldKind)
{
    db::MemTable items;
    items.setFields({{"code", db::FieldKind::WideText, 10},
                     {"name", db::FieldKind::WideText, 20},
                     {"qty", db::FieldKind::Integer, 4},
                     {"amount", db::FieldKind::Float, 8},
                     {"made", db::FieldKind::DateTime, 8}});
    // Fixture rows are text: qty and amount are converted to numbers and made parsed as a
    // date-time, so the filter below compares each field by its kind.
    for (const auto &row : kRows)
        items.append({row[0], row[1], QString(row[2]).toInt(), QString(row[3]).toDouble(),
                      QDateTime::fromString(row[4], "yyyy-MM-dd HH:mm:ss")});
    struct Case {
        const char *what;
        std::vector<FilterCondition> conditions;
        QStringList accepted;
    };
    // Conditions combine strictly left to right with no precedence. In the second case, (qty > 10
    // AND qty < 30) OR code = A04 keeps A02 and A04. In the third, (code = A01 OR code = A02) AND
    // qty > 10 keeps only A02. The LIKE cases show the record's text is searched for inside the
    // typed value: typed 北京市 matches the names 北京 and 北, but typed 北 matches only the name 北.
    const std::vector<Case> cases = {
        {"one condition", {{"AND", "code", "=", "A01"}}, {"A01"}},
        {"A AND B OR C is (A and B) or C",
         {{"AND", "qty", ">", "10"}, {"AND", "qty", "<", "30"}, {"OR", "code", "=", "A04"}}, {"A02", "A04"}},
        {"A OR B AND C is (A or B) and C",
         {{"AND", "code", "=", "A01"}, {"OR", "code", "=", "A02"}, {"AND", "qty", ">", "10"}}, {"A02"}},
        {"first row's OR acts as AND", {{"OR", "qty", "=", "20"}}, {"A02"}},
        {"lower-case logic and operator", {{"and", "qty", ">=", "20"}, {"and", "name", "like", "上海市"}}, {"A02"}},
        {"LIKE: the record's text inside the typed value", {{"AND", "name", "LIKE", "北京市"}}, {"A01", "A03"}},
        {"LIKE: the typed value is not searched in the record", {{"AND", "name", "LIKE", "北"}}, {"A03"}},
        {"empty logic counts as AND", {{"", "qty", ">", "10"}, {"", "qty", "<", "40"}}, {"A02", "A03"}},
        {"date on a date-time field: time of day zero only", {{"AND", "made", "=", " 2024-01-02 "}}, {"A01"}},
        {"numbers as numbers", {{"AND", "amount", ">=", "2.5"}, {"AND", "amount", "<>", "4.5"}}, {"A02", "A03"}},
        {"texts by bytes, case-sensitive", {{"AND", "code", ">", "A02"}, {"OR", "code", "=", "a01"}}, {"A03", "A04"}},
        {"unknown operator leaves the result", {{"AND", "qty", "~", "1"}}, {"A01", "A02", "A03", "A04"}},
    };
    for (const Case &c : cases) {
        RecordFilter filter(c.conditions);
        QStringList accepted;
        // Codes are collected in record order, so each expected list is in table order too.
        for (int r = 0; r < items.recordCount(); ++r)
            if (filter.accepts(items, r))
                accepted << items.value(r, 0).toString();
        EXPECT_EQ(accepted, c.accepted) << c.what;
    }
    // A value that does not convert fails, also where the comparison is skipped.
    EXPECT_THROW(RecordFilter({{"AND", "qty", "=", "abc"}}).accepts(items, 0), Error);
    // Row 0 is A01, so code = X already fails and decides the AND, yet the unconvertible "soon" on
    // the next condition still throws.
    EXPECT_THROW(RecordFilter({{"AND", "code", "=", "X"}, {"AND", "made", "=", "soon"}}).accepts(items, 0), Error);
}

TEST(DataSetSort, SortStrings)
{
    using K = DataSetSort::Key;
    // A sort string lists field names separated by commas, a descending key followed by " DESC"
    // and an ascending one bare; an empty string parses to no keys.
    EXPECT_EQ(DataSetSort::format({K{"code", false}, K{"name", true}}), "code,name DESC");
    EXPECT_EQ(DataSetSort::parse("code,name DESC"), (QList<K>{K{"code", false}, K{"name", true}}));
    EXPECT_EQ(DataSetSort::parse(""), QList<K>{});
    // sortStringOf drops rows whose sort is 0, orders the rest by no, and writes DESC for 降序,
    // while an empty or 升序 type is ascending. Here name (no 1, 降序) and code (no 2) give "name
    // DESC,code", and qty (no 3) joins last once its sort is set.
    std::vector<DataSetSort::ListRow> rows = {
        {.no = 2, .sort = 1, .fieldName = "code", .displayName = "", .sortType = ""},
        {.no = 1, .sort = 1, .fieldName = "name", .displayName = "", .sortType = "降序"},
        {.no = 3, .sort = 0, .fieldName = "qty", .displayName = "", .sortType = "降序"},
    };
    EXPECT_EQ(DataSetSort::sortStringOf(rows), "name DESC,code");
    rows[0].sortType = "升序";
    rows[2].sort = 1;
    EXPECT_EQ(DataSetSort::sortStringOf(rows), "name DESC,code,qty DESC");
    for (auto &row : rows)
        row.sort = 0;
    EXPECT_EQ(DataSetSort::sortStringOf(rows), "");
}

// Adds nothing to ItemGrid; the name is what TEST_P and the per-engine instantiation below refer
// to.
class SortFilter : public ItemGrid {};

// Fills one row of the condition grid as a user picks and types it.
void setCondition(Tw_Set_ADODataSet_Filter *dialog, const QString &logic, const QString &caption,
                  const QString &op, const QString &value)
{
    // Writes go through the view's model at the condition list's current record, columns 0 to 3
    // being logic, field caption, operator and value, just as a user's edits would arrive.
    QAbstractItemModel *model = dialog->grid()->view()->model();
    const int row = dialog->conditionList()->recNo();
    model->setData(model->index(row, 0), logic);
    model->setData(model->index(row, 1), caption);
    model->setData(model->index(row, 2), op);
    model->setData(model->index(row, 3), value);
}

// Actions are found by object name on the dialog's toolbar named dxBarManager_Filter.
QAction *tool(QWidget *dialog, const QString &name)
{
    return find<QToolBar>(dialog, "dxBarManager_Filter")->findChild<QAction *>(name);
}

TEST_P(SortFilter, FilterDialogFiltersTheDataSet)
{
    // When the fixture provides no items data set, the test returns at once and counts as passed.
    if (!items)
        return;
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<Tw_Set_ADODataSet_Filter *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "数据集条件过滤");
        EXPECT_EQ(dialog->grid()->tag(), -1);
        // Every button with a picture, all of one size.
        for (const char *name : {"dxBarButton_New", "dxBarButton_Delete", "dxBarButton_Filter", "dxBarButton_Exit"})
            EXPECT_EQ(tool(dialog, name)->icon().pixmap(QSize(32, 32)).size(), QSize(32, 32)) << name;
        // The handler makes three refused presses before a valid one: with no conditions, with a
        // row but no field, and with a row missing its operator; each is expected to leave exactly
        // one message.
        tool(dialog, "dxBarButton_Filter")->trigger();  // nothing to filter by
        tool(dialog, "dxBarButton_New")->trigger();
        EXPECT_EQ(dialog->conditionList()->value("logic").toString(), "and");
        EXPECT_EQ(dialog->conditionList()->value("operator").toString(), "=");
        tool(dialog, "dxBarButton_Filter")->trigger();  // no field chosen
        // The dialog stays open after a refusal, so the user can go on editing.
        EXPECT_TRUE(dialog->isVisible());
        setCondition(dialog, "AND", "数量", ">", "10");
        tool(dialog, "dxBarButton_New")->trigger();
        // The operator is left empty so that the next Filter press meets the operator check.
        setCondition(dialog, "AND", "数量", "", "40");
        tool(dialog, "dxBarButton_Filter")->trigger();  // no operator
        // setCondition writes at the current record, still the second row, so this replaces the
        // incomplete condition rather than adding a third.
        setCondition(dialog, "OR", "名称", "LIKE", "北京市");
        tool(dialog, "dxBarButton_Filter")->trigger();
    });
    run(GridMenu::Filter);
    // The final accepted press adds no message, so three are expected in all.
    ASSERT_EQ(scripted.messages.size(), 3u);
    EXPECT_EQ(scripted.messages[0].text, "请输入过滤条件!");
    EXPECT_EQ(scripted.messages[1].text, "请选择过滤字段名称!");
    EXPECT_EQ(scripted.messages[2].text, "请选择运算符!");
    // qty > 10 OR name inside 北京市
    EXPECT_EQ(codes(*items), (QStringList{"A01", "A02", "A03", "A04"}));

    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<Tw_Set_ADODataSet_Filter *>(w);
        EXPECT_EQ(dialog->conditionList()->recordCount(), 0);  // not the previous conditions
        tool(dialog, "dxBarButton_New")->trigger();
        // An empty logic on the first row and a lower-case "and" are both accepted. Name LIKE 北京市
        // keeps A01 and A03, and the date, a midnight match on made, narrows the result to A01.
        setCondition(dialog, "", "名称", "like", "北京市");
        tool(dialog, "dxBarButton_New")->trigger();
        setCondition(dialog, "and", "日期", "=", "2024-01-02");
        tool(dialog, "dxBarButton_Filter")->trigger();
    });
    run(GridMenu::Filter);
    EXPECT_EQ(codes(*items), (QStringList{"A01"}));

    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<Tw_Set_ADODataSet_Filter *>(w);
        tool(dialog, "dxBarButton_New")->trigger();
        setCondition(dialog, "AND", "数量", "=", "abc");
        tool(dialog, "dxBarButton_Filter")->trigger();
    });
    run(GridMenu::Filter);
    // The unconvertible "abc" gives the error message, and the data set is expected back with all
    // four records rather than keeping the previous A01-only filter.
    ASSERT_EQ(scripted.messages.size(), 4u);
    EXPECT_TRUE(scripted.messages[3].text.startsWith("过滤条件设置有错误!\r")) << scripted.messages[3].text.toStdString();
    EXPECT_EQ(codes(*items), (QStringList{"A01", "A02", "A03", "A04"}));

    // Leaving by Exit applies nothing.
    whenModal([](QWidget *w) { tool(w, "dxBarButton_Exit")->trigger(); });
    run(GridMenu::Filter);
    EXPECT_EQ(items->recordCount(), 4);
}

TEST_P(SortFilter, SortDialogKeepsItsChoiceInTheLayoutFile)
{
    if (!items)
        return;
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<Tw_setup_adodataset_sort *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "设置排序情况");
        QAbstractItemModel *model = dialog->grid()->view()->model();
        // One row per field of the data set; column 2 holds the caption and column 3 the
        // direction, while columns 0 and 1 take the number and the tick.
        ASSERT_EQ(model->rowCount(), 5);
        EXPECT_EQ(model->index(1, 2).data().toString(), "名称");
        // code: 序号 2, ticked, no direction; name: 序号 1, ticked, 降序
        model->setData(model->index(0, 0), "2");
        model->setData(model->index(0, 1), Qt::Checked, Qt::CheckStateRole);
        model->setData(model->index(1, 0), "1");
        model->setData(model->index(1, 1), Qt::Checked, Qt::CheckStateRole);
        model->setData(model->index(1, 3), "降序");
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    run(GridMenu::SortDatabase);
    EXPECT_EQ(DataSetSort::sortString(*items), "name DESC,code");
    // by pinyin, descending: 上海, 北京, 北, then the empty name
    EXPECT_EQ(codes(*items), (QStringList{"A02", "A01", "A03", "A04"}));
    // DefaultSort keeps the order that was in effect before this change, empty here because the
    // data set was unsorted. Each field gets its number, its tick as 1 or 0, and its direction.
    EXPECT_EQ(key("DefaultSort"), "");
    EXPECT_EQ(key("name_NO"), "1");
    EXPECT_EQ(key("name_SORT"), "1");
    EXPECT_EQ(key("name_SORTTYPE"), "降序");
    EXPECT_EQ(key("code_NO"), "2");
    EXPECT_EQ(key("qty_SORT"), "0");

    // The list comes back from the file; confirming with nothing ticked removes the order.
    whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<Tw_setup_adodataset_sort *>(w);
        // Rows 0 and 1 are now name and code, the two ticked before, so unticking both leaves
        // nothing ticked.
        QAbstractItemModel *model = dialog->grid()->view()->model();
        EXPECT_EQ(model->index(0, 2).data().toString(), "名称");
        EXPECT_EQ(model->index(0, 3).data().toString(), "降序");
        model->setData(model->index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
        model->setData(model->index(1, 1), Qt::Unchecked, Qt::CheckStateRole);
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    run(GridMenu::SortDatabase);
    EXPECT_EQ(DataSetSort::sortString(*items), "");
    EXPECT_EQ(codes(*items), (QStringList{"A01", "A02", "A03", "A04"}));  // the query's order again
    // Replacing the order stores the one it replaced, "name DESC,code", as DefaultSort.
    EXPECT_EQ(key("DefaultSort"), "name DESC,code");

    // Cancel changes nothing.
    whenModal([](QWidget *w) { find<QPushButton>(w, "BitBtn_cancel")->click(); });
    run(GridMenu::SortDatabase);
    EXPECT_EQ(key("DefaultSort"), "name DESC,code");

    // 恢复默认设置 puts the earlier order back and removes the grid's keys; others stay.
    IniFile(layoutFile()).writeString("dxDBGrid1_SortFields", "gone_NO", "7");
    run(GridMenu::RestoreDefaults);
    EXPECT_EQ(DataSetSort::sortString(*items), "name DESC,code");
    EXPECT_EQ(codes(*items), (QStringList{"A02", "A01", "A03", "A04"}));
    // key gives "-" for an absent key, so each of these, made_SORTTYPE included, has been removed.
    for (const char *name : {"DefaultSort", "code_NO", "code_SORT", "code_SORTTYPE", "name_NO", "made_SORTTYPE"})
        EXPECT_EQ(key(name), "-") << name;
    EXPECT_EQ(key("gone_NO"), "7");
}

// 恢复默认设置 after a first sort: the order before it was none, which is the query's own.
TEST_P(SortFilter, RestoringDefaultsAfterAFirstSortGivesTheQuerysOrderBack)
{
    if (!items)
        return;
    whenModal([](QWidget *w) {
        QAbstractItemModel *model = qobject_cast<Tw_setup_adodataset_sort *>(w)->grid()->view()->model();
        // Row 2 is qty; ticked with 降序 alone, it gives the reverse of the query's order.
        model->setData(model->index(2, 1), Qt::Checked, Qt::CheckStateRole);  // 数量
        model->setData(model->index(2, 3), "降序");
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    run(GridMenu::SortDatabase);
    EXPECT_EQ(codes(*items), (QStringList{"A04", "A03", "A02", "A01"}));
    // DefaultSort was still empty after this first sort, so restoring leaves no sort at all.
    run(GridMenu::RestoreDefaults);
    EXPECT_EQ(codes(*items), (QStringList{"A01", "A02", "A03", "A04"}));
    EXPECT_EQ(DataSetSort::sortString(*items), "");
}

// The order a grid was sorted in holds after its data set is read again, and sortString()
// says so; a read that cannot keep it would say none.
TEST_P(SortFilter, ASortHoldsAfterTheRowsAreReadAgain)
{
    if (!items)
        return;
    struct Case {
        const char *what;
        std::function<void()> reread;
        QStringList codes;
    };
    // Cases run in sequence on the same data set. The filter drops A01, the only row with qty not
    // above 10, and the following requery brings it back; the descending qty order holds
    // throughout.
    const std::vector<Case> cases = {
        {"requery", [&] { items->requery(); }, {"A04", "A03", "A02", "A01"}},
        {"filter", [&] { applyRecordFilter(*items, {{"AND", "qty", ">", "10"}}); }, {"A04", "A03", "A02"}},
        {"filter, then requery", [&] { items->requery(); }, {"A04", "A03", "A02", "A01"}},
    };
    // Column 2 is qty: sorting its caption descending sets the data set's sort to "qty DESC",
    // which every reread below must keep.
    grid->sortByColumn(2, Qt::DescendingOrder);
    for (const Case &c : cases) {
        c.reread();
        // Pending events are processed before the grid's caption state is read.
        QApplication::processEvents();
        EXPECT_EQ(codes(*items), c.codes) << c.what;
        EXPECT_EQ(DataSetSort::sortString(*items), "qty DESC") << c.what;
        EXPECT_EQ(grid->columnSortOrder(2), Qt::DescendingOrder) << c.what;
    }
}

// Caption sorts, the Shift+click ones too, come back with the layout; a group column keeps
// its own direction when another column is sorted.
TEST_P(SortFilter, CaptionSortsComeBackWithTheLayoutAndGroupsKeepTheirDirection)
{
    if (!items)
        return;
    grid->setMultiColumnSort(true);
    grid->sortByColumn(4, Qt::DescendingOrder);
    // The Shift flag adds column 0 ascending as a further key after column 4 descending, instead
    // of replacing it.
    grid->sortByColumn(0, Qt::AscendingOrder, true);  // Shift+click
    const QStringList sorted = codes(*items);
    EXPECT_EQ(sorted, (QStringList{"A04", "A03", "A02", "A01"}));
    // After saving, the order is cleared and column 3 sorted instead. loadLayout must then give
    // back the column 4 and 0 sorts, clear column 3, and re-sort the rows to the saved order.
    grid->saveLayout(layoutFile(), "w_Item_Manage1_dxDBGrid1");
    DataSetSort::apply(*items, "");
    grid->sortByColumn(3, Qt::AscendingOrder);
    ASSERT_TRUE(grid->loadLayout(layoutFile(), "w_Item_Manage1_dxDBGrid1"));
    EXPECT_EQ(grid->columnSortOrder(4), Qt::DescendingOrder);
    EXPECT_EQ(grid->columnSortOrder(0), Qt::AscendingOrder);
    EXPECT_EQ(grid->columnSortOrder(3), std::nullopt);
    EXPECT_EQ(codes(*items), sorted);

    // Two caption clicks on the grouped column are expected to leave it descending before the
    // other sorts are tried.
    grid->groupByColumn(2);
    grid->clickCaption(2);
    grid->clickCaption(2);
    ASSERT_EQ(grid->columnSortOrder(2), Qt::DescendingOrder);
    // Another column is sorted two ways, by caption click and by sortByColumn. In both, the group
    // column keeps its descending order, and that order still decides the rows, A04 down to A01.
    for (auto sort : {std::function<void()>([&] { grid->clickCaption(0); }),
                      std::function<void()>([&] { grid->sortByColumn(1, Qt::AscendingOrder); })}) {
        sort();
        EXPECT_EQ(grid->columnSortOrder(2), Qt::DescendingOrder);
        EXPECT_EQ(codes(*items), (QStringList{"A04", "A03", "A02", "A01"}));
    }
}

// The engine sifts the rows first by the conditions it decides no more strictly than the
// filter; the rows kept are those of the filter alone, whatever was sifted.
TEST_P(SortFilter, EngineSiftsByTheConditionsEveryKeptRecordMeets)
{
    if (!items)
        return;
    // code is char(6), so codes are stored padded. Together with NULLs, a lower-case code and an
    // empty name, this lets engine comparisons be set against the filter's own.
    connection.execute("create table part (id integer, code char(6), name varchar(20), qty integer)");
    const std::vector<std::vector<QVariant>> rows = {
        {1, "A1", "北京", 10}, {2, "A2", "上海", 20}, {3, {}, {}, {}},
        {4, "a1", "Beijing", 30}, {5, "A1", "", 40}, {6, "B7", "北京", -5},
    };
    // Each row is bound by name; the {} entries are empty QVariants, and the rows they fill are
    // the ones the NULL cases expect the comparisons to skip.
    for (const auto &row : rows) {
        db::Params p;
        p.set("i", row[0]);
        p.set("c", row[1]);
        p.set("n", row[2]);
        p.set("q", row[3]);
        connection.execute("insert into part values (:i, :c, :n, :q)", p);
    }
    const QString query = "select id, code, name, qty from part order by id";
    auto ids = [](const db::RecordSet &records) {
        QStringList out;
        for (int r = 0; r < records.recordCount(); ++r)
            out << records.value(r, 0).toString();
        return out.join(',');
    };
    struct Case {
        const char *what;
        std::vector<FilterCondition> conditions;
        int sifted;            // conditions the engine applies
        const char *kept;      // ids; nullptr where the engine's padding decides
    };
    // Only a condition every kept row must meet is sifted. In A OR B AND C, the final AND C must
    // hold, so C alone goes to the engine. In A AND B OR C, no single condition must hold, so
    // nothing is sifted. LIKE and <> on padded codes stay with the filter.
    const std::vector<Case> cases = {
        {"text = and integer >", {{"AND", "name", "=", "北京"}, {"AND", "qty", ">", "0"}}, 2, "1"},
        {"NULLs meet no comparison", {{"AND", "qty", "<=", "20"}}, 1, "1,2,6"},
        {"<> on integers", {{"AND", "qty", "<>", "20"}}, 1, "1,4,5,6"},
        {"the first row's OR is AND", {{"OR", "qty", "=", "20"}}, 1, "2"},
        {"A AND B OR C: nothing sifted", {{"AND", "name", "=", "北京"}, {"OR", "qty", "=", "30"}}, 0, "1,4,6"},
        {"A OR B AND C: C sifted", {{"AND", "qty", "=", "10"}, {"OR", "qty", "=", "20"}, {"and", "name", "=", "上海"}},
         1, "2"},
        {"A AND B OR C AND D: D sifted",
         {{"AND", "qty", ">", "15"}, {"AND", "name", "=", "上海"}, {"OR", "qty", "<", "0"}, {"AND", "name", "=", "北京"}},
         1, "6"},
        {"LIKE stays with the filter", {{"AND", "name", "like", "北京市"}, {"AND", "qty", ">", "0"}}, 1, "1"},
        {"texts case-sensitively", {{"AND", "name", "=", "beijing"}}, 1, ""},
        {"an empty text", {{"AND", "name", "=", ""}}, 1, "5"},
        {"an unknown logic leaves the result", {{"AND", "qty", ">=", "10"}, {"XOR", "qty", "=", "999"}}, 1, "1,2,4,5"},
        {"padded codes, =", {{"AND", "code", "=", "A1"}}, 1, nullptr},
        {"padded codes, <> stays with the filter", {{"AND", "code", "<>", "A1"}}, 0, nullptr},
        {"typed value trimmed", {{"AND", "qty", ">", " 15 "}, {"", "code", "=", " a1 "}}, 2, nullptr},
    };
    for (const Case &c : cases) {
        // alone gets the filter as a row callback applied while it opens, with nothing sent to the
        // engine, and serves as the reference. sifted opens unfiltered and then goes through
        // applyRecordFilter, which may pass conditions to the engine.
        db::DataSet alone(&connection);
        alone.setCommandText(query);
        const RecordFilter filter(c.conditions);
        alone.setRowFilter([&](const std::vector<db::Field> &f, const std::vector<QVariant> &r) { return filter.accepts(f, r); });
        alone.open();

        db::DataSet sifted(&connection);
        sifted.setCommandText(query);
        sifted.open();
        // The number of parameters in the engine condition is taken as the count of conditions the
        // engine applies.
        EXPECT_EQ(filter.engineCondition(sifted.fields(), connection).params.items().size(), size_t(c.sifted)) << c.what;
        ASSERT_TRUE(applyRecordFilter(sifted, c.conditions)) << c.what;
        EXPECT_EQ(sifted.activePrefilter().isEmpty(), c.sifted == 0) << c.what;  // the engine took it
        EXPECT_EQ(ids(sifted), ids(alone)) << c.what;
        if (c.kept) {
            EXPECT_EQ(ids(sifted), c.kept) << c.what;
        }
        sifted.requery();  // the next read has all rows again
        EXPECT_EQ(sifted.recordCount(), 6) << c.what;
        EXPECT_TRUE(sifted.activePrefilter().isEmpty()) << c.what;
    }
    // No case, the padded and trimmed ones included, may have produced a message.
    EXPECT_TRUE(scripted.messages.empty());

    // A value that does not convert sifts nothing: the message, and all records back.
    db::DataSet parts(&connection);
    parts.setCommandText(query);
    parts.open();
    // The failure comes from the second condition, yet the first, which converts, is not sent to
    // the engine either.
    EXPECT_FALSE(applyRecordFilter(parts, {{"AND", "name", "=", "北京"}, {"AND", "qty", "=", "abc"}}));
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_TRUE(scripted.messages[0].text.startsWith("过滤条件设置有错误!\r")) << scripted.messages[0].text.toStdString();
    EXPECT_EQ(parts.recordCount(), 6);
    EXPECT_TRUE(parts.activePrefilter().isEmpty());
}

// Every SortFilter test runs once per engine, and engineName names each instance.
INSTANTIATE_TEST_SUITE_P(Engines, SortFilter, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres), engineName);

TEST(MemTableSort, SortsByTheChosenColumn)
{
    TempDir dir;
    auto users = makeUsers(5);
    QWidget window;
    auto *grid = new DataGrid(&window);
    // A grid over a MemTable: its menu is expected to offer the in-memory sort and hide the
    // database sort and the filter.
    grid->setColumns(userColumns());
    grid->setDataSource(users.get());
    window.show();
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "设置排序字段");
        auto *field = find<QComboBox>(w, "ComboBox_Field");
        // No field is preselected while no order is in effect.
        EXPECT_EQ(field->currentIndex(), -1);
        field->setCurrentText("姓名");
        find<QComboBox>(w, "ComboBox_SortType")->setCurrentText("降序");
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    GridMenu *menu = GridMenu::shared();
    // Popping up the menu for this grid decides which actions are visible; it is closed again
    // before the in-memory sort is triggered directly.
    menu->popupFor(grid, window.mapToGlobal(QPoint(20, 40)));
    EXPECT_TRUE(menu->action(GridMenu::SortMemory)->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::SortDatabase)->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::Filter)->isVisible());
    menu->close();
    menu->action(GridMenu::SortMemory)->trigger();
    // 姓名 descending puts 用户4 first and 用户0 last among the five users.
    EXPECT_EQ(users->value(0, 1).toString(), "用户4");
    EXPECT_EQ(users->value(4, 1).toString(), "用户0");

    // The dialog shows the order in effect; OK with no field leaves it.
    whenModal([](QWidget *w) {
        EXPECT_EQ(find<QComboBox>(w, "ComboBox_Field")->currentText(), "姓名");
        EXPECT_EQ(find<QComboBox>(w, "ComboBox_SortType")->currentText(), "降序");
        find<QComboBox>(w, "ComboBox_Field")->setCurrentIndex(-1);
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    menu->action(GridMenu::SortMemory)->trigger();
    // The handler was used, so the unchanged order comes from the dialog's OK with no field, not
    // from a dialog that never opened.
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(users->value(0, 1).toString(), "用户4");
    grid->setDataSource(nullptr);
}

}  // namespace
