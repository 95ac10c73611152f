#pragma once

#include "grid/ui/GroupModel.h"
#include "platform/TableExport.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class DataGrid;
class QPrinter;
class QWidget;

// What leaves a grid: exports and print previews of what it shows (the visible columns
// in their order, the rows in the grid's order, the filter and sort in effect).
namespace GridOutput {

// The grid's rows as an export source: a grouped grid gives its group rows and group
// footers too, every group open.
class GridSource : public tableexport::Source {
public:
    explicit GridSource(const DataGrid *grid);
    // Reads the rows a lazy grid has not read yet.
    bool prepare(const tableexport::Progress &progress) override;
    // A lazy grid over a query leaves the rows it has not read to the query: they are
    // read as the writer reaches them, a chunk at a time, and not kept by the grid.
    bool prepareToStream(const tableexport::Progress &progress) override;
    bool hasRow(int row) override;
    int knownRowCount() override;
    const std::vector<tableexport::Column> &columns() const override { return m_columns; }
    int rowCount() override;
    QVariant value(int row, int column) override;
    QString text(int row, int column) override;
    RowKind rowKind(int row) override;
    int level(int row) override;
    QString caption(int row) override;

private:
    // Whether a record's field comes from the stream, not from the rows the data set holds.
    bool streamed(int record, int field) const { return field >= 0 && m_streaming && record >= m_held; }
    // A streamed record's value in the chunk in hand; null outside it.
    const QVariant *chunkValue(int record, int field) const;

    const DataGrid *m_grid;
    std::vector<tableexport::Column> m_columns;
    std::vector<int> m_gridColumns;  // grid column per exported column
    std::vector<int> m_fields;       // record set field per exported column, -1 when none
    std::vector<bool> m_masked;
    // The rows shown when the grid filters or groups them.
    std::optional<std::vector<GroupModel::Entry>> m_rows;
    // While streaming: the rows the data set held (read from it), then the chunk of the
    // query's further rows that the writer is at.
    std::unique_ptr<db::RowStream> m_stream;  // null once the query's end is reached
    bool m_streaming = false;
    int m_held = 0;
    int m_chunkFirst = 0;
    std::vector<std::vector<QVariant>> m_chunk;
};

// The caption of the window a control is on: its own window, or the MDI child inside
// the main window (not the main window's, which is the program's name).
QString windowCaption(const QWidget *control);

// A progress window with a cancel button for long exports and prints; shown only when
// the work lasts. A total below 0 shows the rows read so far while they are read.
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
// A long grid shows a progress window while its pages are laid out; cancelling it
// closes the preview. Returns the number of pages shown, 0 when cancelled.
int previewGrid(DataGrid *grid);

}  // namespace GridOutput
