#pragma once

#include <QString>
#include <utility>
#include <vector>

class DataGrid;

// The commands of the shared grid menu that change what a grid's data set delivers.
namespace GridCommands {

// (field name, caption) of the grid's columns in their display order.
std::vector<std::pair<QString, QString>> columnFields(const DataGrid *grid);

// 数据集排序 on a database data set: Tw_setup_adodataset_sort, kept in the layout file.
void sortDataSet(DataGrid *grid);
// 数据集排序 on a memory table: Tw_Setup_dxMemData_Sort.
void sortMemTable(DataGrid *grid);
// 数据集过滤: Tw_Set_ADODataSet_Filter, then the data set read again through the filter.
void filterDataSet(DataGrid *grid);

}  // namespace GridCommands
