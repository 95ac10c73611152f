/*
 * The system log dialog queries one connection's log between two picked dates, deletes the chosen
 * rows and prints them. The grid and the report both read m_log.list(), so what the last query
 * returned is what is shown, deleted from and printed. Each call to report() refreshes the
 * report's date parameters and its built-in layout from the pickers. print() goes through report()
 * before previewing.
 */
#include "security/ui/Tw_SysLog_Manage.h"

#include "core/ui/Guarded.h"
#include "grid/ui/Report.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/ReportPreview.h"
#include "security/ui/SecurityToolBar.h"
#include "security/ui/SysLogReport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Shows dates in the locale's long format, the same format the report uses for its date range.
QDateEdit *datePicker(QWidget *parent, const char *name, QDate date)
{
    auto *picker = new QDateEdit(date, parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    picker->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return picker;
}

}  // namespace

Tw_SysLog_Manage::Tw_SysLog_Manage(db::Connection &connection, QWidget *parent)
    : QDialog(parent), m_log(connection)
{
    setObjectName(QStringLiteral("w_SysLog_Manage"));
    setWindowTitle(QStringLiteral("系统日志"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowState(Qt::WindowMaximized);

    QToolBar *bar = securityToolBar(this);
    securityButton(bar, "dxBarLargeButton_Query", QStringLiteral("查询"), QStringLiteral("查询库存"), this,
                   &Tw_SysLog_Manage::query);
    securityButton(bar, "dxBarLargeButton_Delete", QStringLiteral("删除"), QStringLiteral("删除日志"), this,
                   &Tw_SysLog_Manage::removeSelected);
    securityButton(bar, "dxBarLargeButton_Print", QStringLiteral("打印"), QStringLiteral("打印"), this,
                   &Tw_SysLog_Manage::print);
    bar->addSeparator();
    securityButton(bar, "dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"), this, &QDialog::reject);

    auto *dates = new QWidget(this);
    dates->setObjectName(QStringLiteral("Panel1"));
    // The pickers start on fixed dates; nothing is read from the log until the query button is
    // pressed.
    m_first = datePicker(dates, "DateTimePicker1", QDate(2002, 12, 5));
    m_last = datePicker(dates, "DateTimePicker2", QDate(2003, 12, 5));
    auto *row = new QHBoxLayout(dates);
    row->addWidget(new QLabel(QStringLiteral("日期:"), dates));
    row->addWidget(m_first);
    row->addWidget(new QLabel(QStringLiteral("至"), dates));
    row->addWidget(m_last);
    row->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dxDBGrid1"));
    // Log rows are keyed by id.
    m_grid->setKeyField(QStringLiteral("id"));
    m_grid->setColumns({
        {.fieldName = "user_name", .caption = QStringLiteral("操作员编号"), .width = 90, .readOnly = true},
        {.fieldName = "user_fullname", .caption = QStringLiteral("操作员名称"), .width = 120, .readOnly = true},
        {.fieldName = "s_datetime", .caption = QStringLiteral("操作日期"), .width = 200, .readOnly = true,
         .dateTimeFormat = QLocale().dateFormat(QLocale::LongFormat) + QStringLiteral(" hh:mm:ss")},
        {.fieldName = "s_note", .caption = QStringLiteral("操作内容"), .width = 400, .readOnly = true},
    });
    m_grid->setDataSource(&m_log.list());

    m_report = new Report(this);
    m_report->setObjectName(QStringLiteral("ppReport1"));
    // The grid and the report share one list, so deleted rows are also gone from the next print.
    m_report->setDataSource(&m_log.list());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(dates);
    layout->addWidget(m_grid, 1);
}

void Tw_SysLog_Manage::query()
{
    m_grid->setFocus();
    // The picked dates go in as they stand; which rows they select is up to SystemLog::query.
    guarded([this] { m_log.query(m_first->date(), m_last->date()); });
}

void Tw_SysLog_Manage::removeSelected()
{
    QList<int> rows = m_grid->selectedRows();
    // With no selection, only the current row is removed. With no current row either, an empty
    // list is passed on.
    if (rows.isEmpty() && m_grid->currentRow() >= 0)
        rows.append(m_grid->currentRow());
    guarded([&] { m_log.removeRows(rows); });
}

Report *Tw_SysLog_Manage::report()
{
    const QDate first = m_first->date(), last = m_last->date();
    // The parameters carry the dates as long-format text, the same text the built-in layout
    // prints.
    m_report->setParameter(QStringLiteral("first"), QLocale().toString(first, QLocale::LongFormat));
    m_report->setParameter(QStringLiteral("last"), QLocale().toString(last, QLocale::LongFormat));
    // first and last are copied into the layout at this call, so later picker changes need another
    // report() call. The list, though, is read through this when printing, so it is whatever m_log
    // holds at that moment. m_report is a child of this dialog and is destroyed with it, which
    // keeps the captured this valid.
    m_report->setBuiltIn([this, first, last](QPagedPaintDevice &device, const QDateTime &printedAt) {
        return SysLogReport(m_log.list(), first, last).print(device, printedAt);
    });
    return m_report;
}

void Tw_SysLog_Manage::print()
{
    // The report is rebuilt from the current picker dates before every preview.
    previewReport(*report(), this, QStringLiteral("系统日志"), QStringLiteral("库存清单"));
}
