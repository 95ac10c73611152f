#pragma once

#include "security/SystemLog.h"

#include <QDialog>

class DataGrid;
class QDateEdit;
class Report;

// 系统日志: the connected account's log for a range of days, with delete and the report.
class Tw_SysLog_Manage : public QDialog {
    Q_OBJECT
public:
    Tw_SysLog_Manage(db::Connection &connection, QWidget *parent = nullptr);

    security::SystemLog &log() { return m_log; }
    DataGrid *grid() const { return m_grid; }
    // ppReport1 over the list, with the dates of the pickers.
    Report *report();

private:
    void query();
    void removeSelected();
    void print();

    security::SystemLog m_log;
    DataGrid *m_grid;
    QDateEdit *m_first;
    QDateEdit *m_last;
    Report *m_report;
};
