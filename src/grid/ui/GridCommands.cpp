/*
 * Run the shared grid menu's sort and filter commands against whatever record set the grid shows.
 * sortDataSet and filterDataSet act only on an open db::DataSet, and sortMemTable only on an open
 * db::MemTable; otherwise they return with no change. Each command opens a dialog, changes nothing
 * on cancel, and applies its result through DataSetSort or applyRecordFilter. columnFields
 * supplies the (field, caption) pairs in display order that all three dialogs list.
 */
#include "grid/ui/GridCommands.h"

#include "grid/DataSetSort.h"
#include "grid/RecordFilter.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/FilterDialog.h"
#include "grid/ui/GridPreparation.h"
#include "grid/ui/SortDialogs.h"
#include "platform/UiServices.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace GridCommands {

std::vector<std::pair<QString, QString>> columnFields(const DataGrid *grid)
{
    // Start from the model indices 0..n-1, then sort them by display position. The sort is stable,
    // so equal positions keep model order. Example: columns 0, 1, 2 at positions 2, 0, 1 give the
    // order 1, 2, 0.
    std::vector<int> order(size_t(grid->columnCount()));
    for (int c = 0; c < grid->columnCount(); ++c)
        order[size_t(c)] = c;
    std::stable_sort(order.begin(), order.end(),
                     [grid](int a, int b) { return grid->displayPosition(a) < grid->displayPosition(b); });
    std::vector<std::pair<QString, QString>> fields;
    for (int c : order) {
        const GridColumn &column = grid->columns()[size_t(c)];
        fields.emplace_back(column.fieldName, column.caption);
    }
    return fields;
}

void sortDataSet(DataGrid *grid)
{
    auto *dataSet = qobject_cast<db::DataSet *>(grid->dataSource());
    if (!dataSet || !dataSet->isOpen())
        return;
    // The sort in effect before the dialog opens is passed to writeList along with the new rows.
    const QString previous = DataSetSort::sortString(*dataSet);
    const QString name = gridName(grid);
    Tw_setup_adodataset_sort dialog(
        DataSetSort::readList(grid->layoutFile(), name, columnFields(grid), *dataSet), grid->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString sort;
    // With no layout file, the chosen sort is applied for now but is not saved.
    if (grid->layoutFile().isEmpty()) {
        sort = DataSetSort::sortStringOf(dialog.rows());
    } else {
        try {
            sort = DataSetSort::writeList(grid->layoutFile(), name, previous, dialog.rows());
        } catch (const Error &e) {
            sort = DataSetSort::sortStringOf(dialog.rows());
            showMessage(e.text());
        }
    }
    DataSetSort::apply(*dataSet, sort);
}

void sortMemTable(DataGrid *grid)
{
    auto *table = qobject_cast<db::MemTable *>(grid->dataSource());
    if (!table || !table->isOpen())
        return;
    QStringList captions, fieldNames;
    // Columns with no field name, or with a field the table lacks, are skipped. captions and
    // fieldNames are appended together so their indices match.
    for (const auto &[field, caption] : columnFields(grid))
        if (!field.isEmpty() && table->fieldIndex(field) >= 0) {
            captions.append(caption);
            fieldNames.append(field);
        }
    const QList<DataSetSort::Key> current = DataSetSort::parse(DataSetSort::sortString(*table));
    // Only the first key of the current sort is preselected, because this dialog picks a single
    // field and direction.
    Tw_Setup_dxMemData_Sort dialog(captions, fieldNames, current.isEmpty() ? QString() : current.first().field,
                                   !current.isEmpty() && current.first().descending, grid->window());
    // OK with no field chosen also leaves the sort unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.fieldName().isEmpty())
        return;
    DataSetSort::apply(*table, DataSetSort::format({{dialog.fieldName(), dialog.descending()}}));
}

void filterDataSet(DataGrid *grid)
{
    auto *dataSet = qobject_cast<db::DataSet *>(grid->dataSource());
    if (!dataSet || !dataSet->isOpen())
        return;
    Tw_Set_ADODataSet_Filter dialog(columnFields(grid), grid->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The filter is applied only on OK. dialog.runFilter has already refused rows without a field
    // or operator.
    applyRecordFilter(*dataSet, dialog.conditions());
}

}  // namespace GridCommands
