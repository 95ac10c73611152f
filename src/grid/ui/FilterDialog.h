#pragma once

#include "grid/RecordFilter.h"

#include <QDialog>
#include <vector>

class DataGrid;
class QToolBar;
namespace db { class MemTable; }

// Tw_Set_ADODataSet_Filter, "数据集条件过滤": the condition list (逻辑符, 过滤字段名称,
// 运算符, 条件值) with 新增, 删除, 过滤 and 退出. The list starts empty at every opening.
class Tw_Set_ADODataSet_Filter : public QDialog {
    Q_OBJECT
public:
    // fields: (field name, caption) of the grid's columns, in column order.
    explicit Tw_Set_ADODataSet_Filter(const std::vector<std::pair<QString, QString>> &fields,
                                      QWidget *parent = nullptr);
    ~Tw_Set_ADODataSet_Filter() override;

    std::vector<FilterCondition> conditions() const;
    DataGrid *grid() const { return m_grid; }
    db::MemTable *conditionList() const { return m_conditions; }

    void addCondition();
    void deleteCondition();
    void runFilter();  // checks the rows and closes with OK when they pass

private:
    void fillFieldName(int row);

    std::vector<std::pair<QString, QString>> m_fields;
    db::MemTable *m_conditions;
    DataGrid *m_grid;
};
