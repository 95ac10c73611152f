#pragma once

#include "platform/TableExport.h"

#include <QString>

class DataGrid;
class QPrinter;
class QWidget;

// What leaves a grid: exports and print previews of what it shows (the visible columns
// in their order, the rows in the grid's order, the filter and sort in effect).
namespace GridOutput {

// The grid's rows as an export source.
class GridSource : public tableexport::Source {
public:
    explicit GridSource(const DataGrid *grid);
    const std::vector<tableexport::Column> &columns() const override { return m_columns; }
    int rowCount() override;
    QVariant value(int row, int column) override;
    QString text(int row, int column) override;

private:
    const DataGrid *m_grid;
    std::vector<tableexport::Column> m_columns;
    std::vector<int> m_fields;  // record set field per exported column, -1 when none
    std::vector<bool> m_masked;
};

// A progress window with a cancel button for long exports and prints; shown only when
// the work lasts.
tableexport::Progress progressWindow(QWidget *parent, const QString &text);

// The four fixed exports of 数据导出.
void saveGrid(DataGrid *grid, tableexport::Format format);

// Letter paper, 12.7 mm margins.
void setUpPrinter(QPrinter &printer);
// Paints the grid's rows on the printer, page after page: title, column headers, grid
// lines and "第 n 页 / 共 m 页". Returns the number of pages, 0 when cancelled.
int printGrid(tableexport::Source &source, const QString &title, QPrinter &printer,
              const tableexport::Progress &progress = {});
// 数据打印: the modal print preview ("打印预览"), printable from there (also to PDF).
void previewGrid(DataGrid *grid);

}  // namespace GridOutput
