#pragma once

#include "grid/DataSetSort.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class DataGrid;
class QComboBox;
namespace db { class MemTable; }

// Tw_setup_adodataset_sort, "设置排序情况": the sort list of a database data set's
// columns (序号, 是否排序, 名称, 排序方式).
class Tw_setup_adodataset_sort : public QDialog {
    Q_OBJECT
public:
    explicit Tw_setup_adodataset_sort(const std::vector<DataSetSort::ListRow> &rows, QWidget *parent = nullptr);
    ~Tw_setup_adodataset_sort() override;

    // The list as edited (a pending cell edit is stored first).
    std::vector<DataSetSort::ListRow> rows() const;
    DataGrid *grid() const { return m_grid; }

    void done(int result) override;

private:
    db::MemTable *m_list;
    DataGrid *m_grid;
};

// Tw_Setup_dxMemData_Sort, "设置排序字段": one field and a direction for a memory table.
class Tw_Setup_dxMemData_Sort : public QDialog {
    Q_OBJECT
public:
    // captions and fieldNames run parallel; currentField/descending preselect.
    Tw_Setup_dxMemData_Sort(const QStringList &captions, const QStringList &fieldNames,
                            const QString &currentField, bool descending, QWidget *parent = nullptr);

    // The chosen field name, empty when none is chosen.
    QString fieldName() const;
    bool descending() const;

private:
    QComboBox *m_field;
    QComboBox *m_sortType;
    QStringList m_fieldNames;  // the hidden list parallel to 排序字段
};

// Stores a cell edit still open in a view of the grid.
void storePendingEdit(DataGrid *grid);
