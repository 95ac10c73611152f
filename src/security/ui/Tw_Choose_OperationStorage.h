#pragma once

#include "platform/RecordSet.h"

#include <QDialog>

class DataGrid;

// 选择业务仓库: picks one storage of the account. OK only when there is a storage.
class Tw_Choose_OperationStorage : public QDialog {
    Q_OBJECT
public:
    Tw_Choose_OperationStorage(db::Connection &connection, QWidget *parent = nullptr);

    QString code() const;  // of the current row
    QString name() const;

private:
    db::DataSet m_storages;
    DataGrid *m_grid;
};
