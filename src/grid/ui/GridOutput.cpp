/*
 * Turns what a grid shows into output. GridSource adapts a DataGrid to the tableexport::Source
 * interface: it maps each exported column to a grid column and a record-set field, and for a
 * grouped or filtered grid it walks the group model's row entries instead of record indices.
 * prepare reads every row into the data set before writing. prepareToStream can instead leave the
 * query's remaining rows to a RowStream, which hasRow pulls in a chunk at a time. Once streaming,
 * rows must be reached through hasRow in rising order, and a row the chunk has moved past yields
 * no value. saveGrid and previewGrid build a GridSource and a lazily shown progress window, then
 * hand them to GridExport or to printGrid, which paints the pages itself.
 */
#include "grid/ui/GridOutput.h"

#include "core/Program.h"
#include "grid/GridExport.h"
#include "grid/RecordSetModel.h"
#include "grid/RowReading.h"
#include "grid/ui/DataGrid.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace GridOutput {

// Takes a snapshot of the grid at construction: the group model's rows when there is one, and the
// visible columns sorted by display position. stable_sort keeps columns with equal positions in
// index order. Later changes to the grid's columns or groups do not reach this source.
GridSource::GridSource(const DataGrid *grid) : m_grid(grid)
{
    // Whether a group model exists decides, for the source's whole life, whether row numbers index
    // group entries (m_rows set) or records directly.
    if (GroupModel *groups = grid->groupModel())
        m_rows = groups->allRows();
    std::vector<int> order;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->isColumnVisible(c))
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [grid](int a, int b) { return grid->displayPosition(a) < grid->displayPosition(b); });
    db::RecordSet *records = grid->dataSource();
    for (int c : order) {
        const GridColumn &column = grid->columns()[size_t(c)];
        // A grid without a data source, or a column whose field name the record set lacks, gets
        // field -1. Such a column gives null values on record rows, and its kind is Unknown.
        int field = records ? records->fieldIndex(column.fieldName) : -1;
        m_gridColumns.push_back(c);
        m_fields.push_back(field);
        m_masked.push_back(column.editor == GridColumn::Editor::Password);
        // The export name falls back to the column's id when the column has no field name.
        m_columns.push_back({column.fieldName.isEmpty() ? column.id() : column.fieldName, column.caption,
                             field >= 0 ? records->fields()[size_t(field)].kind : db::FieldKind::Unknown});
    }
}

bool GridSource::prepare(const tableexport::Progress &progress)
{
    db::RecordSet *records = m_grid->dataSource();
    if (!records || m_rows)
        return true;  // a filtered or grouped grid holds all its rows
    return RowReading::readAll(*records, progress);
}

// Streaming is used only for an ungrouped grid over a db::DataSet that can fetch more and that
// yields a stream. Every other case falls back to prepare, which reads all rows.
bool GridSource::prepareToStream(const tableexport::Progress &progress)
{
    auto *query = qobject_cast<db::DataSet *>(m_grid->dataSource());
    if (!query || m_rows || !query->canFetchMore())
        return prepare(progress);
    // Rows already fetched stay in the data set and are read from there. Streamed rows are
    // numbered on from them: with 500 fetched rows, row 500 is the first streamed one.
    m_held = query->fetchedCount();
    m_stream = query->streamRest();
    if (!m_stream)
        return prepare(progress);
    m_streaming = true;
    // An empty chunk that starts at m_held makes the first hasRow past the held rows read the
    // first chunk.
    m_chunkFirst = m_held;
    return true;
}

// Advances the stream until the chunk in hand covers the row. Each pass moves m_chunkFirst past
// the chunk just used and reads the next one, and an empty read drops the stream to mark the end.
// Example with 500 held rows and reads of 1000: hasRow(1700) reads rows 500–1499, then 1500–2499,
// and returns true.
bool GridSource::hasRow(int row)
{
    if (!m_streaming)
        return row < rowCount();
    if (row < m_held)
        return true;
    while (row >= m_chunkFirst + int(m_chunk.size())) {
        if (!m_stream)
            return false;
        m_chunkFirst += int(m_chunk.size());
        m_stream->read(m_chunk, RowReading::kChunk);
        if (m_chunk.empty())
            m_stream.reset();
    }
    return row >= m_chunkFirst;  // rows passed are gone
}

// Returns -1 while the stream still has rows, because the total is unknown until its end. After
// the end the last chunk is empty, so m_chunkFirst alone is the total of held and streamed rows.
int GridSource::knownRowCount()
{
    if (!m_streaming)
        return rowCount();
    return m_stream ? -1 : m_chunkFirst + int(m_chunk.size());
}

int GridSource::rowCount()
{
    // While streaming, rowCount is knownRowCount, so it stays -1 until the stream is exhausted.
    if (m_streaming)
        return knownRowCount();
    db::RecordSet *records = m_grid->dataSource();
    // A grouped or filtered grid counts its row entries, group and footer rows included.
    if (m_rows)
        return records ? int(m_rows->size()) : 0;
    return records ? records->recordCount() : 0;
}

tableexport::Source::RowKind GridSource::rowKind(int row)
{
    if (!m_rows)
        return RowKind::Record;
    // The group model's row kinds map one to one. The trailing return covers a value outside the
    // switch.
    switch ((*m_rows)[size_t(row)].kind) {
    case GroupModel::RowKind::Group: return RowKind::Group;
    case GroupModel::RowKind::Footer: return RowKind::Footer;
    case GroupModel::RowKind::Record: break;
    }
    return RowKind::Record;
}

int GridSource::level(int row)
{
    // Ungrouped rows are level 0. Otherwise the nesting depth comes from the group model, for the
    // group the entry belongs to.
    return m_rows ? m_grid->groupModel()->groupLevel((*m_rows)[size_t(row)].group) : 0;
}

QString GridSource::caption(int row)
{
    return m_rows ? m_grid->groupModel()->groupCaption((*m_rows)[size_t(row)].group) : QString();
}

// A password column leaves the grid as it shows it: masked.
QVariant GridSource::value(int row, int column)
{
    int field = m_fields[size_t(column)];
    // A grouped row is first resolved through its entry. A footer gives the group's footer text
    // for the grid column, unmasked. A group row gives no value. A record row goes on with the
    // record index the entry points to.
    if (m_rows) {
        const GroupModel::Entry &entry = (*m_rows)[size_t(row)];
        if (entry.kind == GroupModel::RowKind::Footer)
            return m_grid->groupModel()->groupFooterText(entry.group, m_gridColumns[size_t(column)]);
        if (entry.kind == GroupModel::RowKind::Group)
            return {};
        row = entry.record;
    }
    QVariant value;
    // A streamed record is read only from the chunk in hand and stays null outside it, since
    // streamed rows are not kept by the data set.
    if (streamed(row, field)) {
        if (const QVariant *held = chunkValue(row, field))
            value = *held;
    } else if (field >= 0) {
        value = m_grid->dataSource()->value(row, field);
    }
    // A null value is returned as it is, without a mask.
    if (m_masked[size_t(column)] && !value.isNull())
        return RecordSetModel::maskedText(value);
    return value;
}

QString GridSource::text(int row, int column)
{
    // a streamed record's value as it is held, not copied first: this runs for every
    // value of a long export
    const int field = m_fields[size_t(column)];
    // The display format comes from the grid column behind the exported column.
    const GridColumn &shown = m_grid->columns()[size_t(m_gridColumns[size_t(column)])];
    // The shortcut applies only to an ungrouped, unmasked, streamed field. Every other case goes
    // through value, which handles group rows and masking.
    if (!m_rows && streamed(row, field) && !m_masked[size_t(column)]) {
        const QVariant *held = chunkValue(row, field);
        return held ? RecordSetModel::displayText(shown, *held) : QString();
    }
    return RecordSetModel::displayText(shown, value(row, column));
}

const QVariant *GridSource::chunkValue(int record, int field) const
{
    // The record is offset into the chunk. With m_chunkFirst 1500 and a 1000-row chunk, record
    // 1720 is chunk row 220, while 1400 and 2500 give null.
    if (record < m_chunkFirst || record - m_chunkFirst >= int(m_chunk.size()))
        return nullptr;
    return &m_chunk[size_t(record - m_chunkFirst)][size_t(field)];
}

QString windowCaption(const QWidget *control)
{
    // The first widget going up that is a window, or whose parent is a QMdiSubWindow, supplies the
    // title. Only a null control reaches the empty result.
    for (const QWidget *w = control; w; w = w->parentWidget())
        if (w->isWindow() || (w->parentWidget() && w->parentWidget()->inherits("QMdiSubWindow")))
            return w->windowTitle();
    return {};
}

tableexport::Progress progressWindow(QWidget *parent, const QString &text)
{
    // Made at the first call, not before: a window made while a file dialog still asks
    // for the name would come up over that dialog.
    struct State {
        QPointer<QWidget> parent;
        QPointer<QProgressDialog> dialog;
        bool started = false;
        bool stopped = false;
        // A reading that only counts rows never reaches its total: the window goes
        // with the last copy of the progress.
        ~State()
        {
            if (dialog)
                dialog->close();
        }
    };
    // Every copy of the returned callback shares this State. So all copies drive one dialog and
    // see one stopped flag, and the destructor runs when the last copy goes.
    auto state = std::make_shared<State>();
    state->parent = parent;
    return [state, text](int done, int total) {
        // After a cancel, every later call returns false at once, and no new dialog is made.
        if (state->stopped)
            return false;
        if (!state->started) {
            state->started = true;
            auto *d = new QProgressDialog(text, QStringLiteral("取消"), 0, 100, state->parent);
            d->setObjectName(QStringLiteral("ProgressDialog"));
            d->setWindowTitle(QStringLiteral("系统提示"));
            d->setWindowModality(Qt::WindowModal);
            // The dialog stays hidden unless Qt estimates the work will last longer than 800
            // milliseconds.
            d->setMinimumDuration(800);
            // WA_DeleteOnClose frees the dialog once it is closed. The QPointer then reads null,
            // and later calls take that as a stop.
            d->setAttribute(Qt::WA_DeleteOnClose);
            state->dialog = d;
        }
        QProgressDialog *d = state->dialog;
        const auto stop = [&] {
            state->stopped = true;
            if (d)
                d->close();
            return false;
        };
        if (!d || d->wasCanceled())
            return stop();
        if (total < 0) {  // rows still being read: their number so far
            d->setLabelText(text + QStringLiteral("\n已读取 %1 行").arg(done));
            // A range of 0 to 0 turns the bar into a busy indicator, since the total is not known
            // yet.
            d->setRange(0, 0);
            d->setValue(0);
        } else {
            d->setLabelText(text);
            // A maximum of at least 1 keeps an empty job from getting a zero range, and done is
            // capped to it. With total 0 and done 0, the range is 0..1, the value is 0, and the
            // window closes below.
            d->setMaximum(std::max(total, 1));
            d->setValue(std::min(done, std::max(total, 1)));
        }
        // Lets the dialog paint and its cancel button work during the export. The dialog may be
        // closed and deleted meanwhile, hence the second check.
        QApplication::processEvents();
        if (!d || d->wasCanceled())
            return stop();
        if (total >= 0 && done >= total)
            d->close();
        return true;
    };
}

void saveGrid(DataGrid *grid, tableexport::Format format)
{
    GridSource source(grid);
    tableexport::Options options;
    options.title = windowCaption(grid);
    // The source is passed unprepared, together with the progress window that the export reports
    // to.
    GridExport::saveToFile(format, source, Program::instance().exportFolder, options,
                           progressWindow(grid->window(), QStringLiteral("正在导出数据,请稍候...")));
}

void setUpPrinter(QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
}

int printGrid(tableexport::Source &source, const QString &title, QPrinter &printer,
              const tableexport::Progress &progress)
{
    QPainter painter;
    // A printer that cannot be painted on returns 0, the same result as a cancel.
    if (!painter.begin(&printer))
        return 0;
    // The paint rectangle moved to the origin, so all coordinates below are in the printable
    // area's own space.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    const double dpi = printer.resolution();
    QFont font(QStringLiteral("Noto Sans CJK SC"), 9);
    painter.setFont(font);
    // Rows are 1.4 font lines high, which leaves room around the text in each cell.
    const double line = painter.fontMetrics().height() * 1.4;
    const double headerBand = 6.35 / 25.4 * dpi;  // header and footer bands
    const int columns = int(source.columns().size());
    const int rows = source.rowCount();

    // Column widths by their contents (the first rows and the captions), fitted to the page.
    std::vector<double> widths(size_t(columns), 0);
    for (int c = 0; c < columns; ++c) {
        double w = painter.fontMetrics().horizontalAdvance(source.columns()[size_t(c)].caption);
        // Only the first 200 rows are measured, which bounds the cost for long sources. Longer
        // text further down is elided.
        for (int r = 0; r < std::min(rows, 200); ++r)
            w = std::max(w, double(painter.fontMetrics().horizontalAdvance(source.text(r, c))));
        // Adds 0.6 line of padding, which drawRow takes back as 0.3 line on each side.
        widths[size_t(c)] = w + line * 0.6;
    }
    double total = 0;
    for (double w : widths)
        total += w;
    // A table too wide for the page is scaled down proportionally, and a narrower one keeps its
    // natural widths. Widths summing to 1500 on a 1000-pixel page are each multiplied by 2/3.
    if (total > page.width())
        for (double &w : widths)
            w *= page.width() / total;
    const double tableWidth = std::min(total, page.width());

    // Rows start below the header band, plus one and a half lines for the title.
    const double top = headerBand + line * 1.5;
    // Each page leaves room for the top area, the footer band and one spare line, and holds at
    // least one row.
    const int perPage = std::max(1, int((page.height() - top - headerBand - line) / line));
    // Rounds up and gives at least one page: 250 rows at 60 per page make (250+59)/60 = 5 pages,
    // and 0 rows still print one page with the title and column headers.
    const int pages = std::max(1, (rows + perPage - 1) / perPage);
    for (int p = 0; p < pages; ++p) {
        if (p > 0 && !printer.newPage())
            break;
        QFont titleFont = font;
        titleFont.setPointSize(12);
        titleFont.setBold(true);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, page.width(), headerBand + line), Qt::AlignHCenter | Qt::AlignVCenter, title);
        painter.setFont(font);
        double y = top;
        // Draws one bordered row of cells, taking the text for each column from cellText.
        auto drawRow = [&](auto cellText, bool bold, bool italic) {
            double x = 0;
            QFont f = font;
            f.setBold(bold);
            f.setItalic(italic);
            painter.setFont(f);
            for (int c = 0; c < columns; ++c) {
                QRectF cell(x, y, widths[size_t(c)], line);
                painter.drawRect(cell);
                const bool number = db::isNumericKind(source.columns()[size_t(c)].kind);
                // Numeric columns are right-aligned except in the bold header row, and text is
                // elided to the cell's inner width.
                painter.drawText(cell.adjusted(line * 0.3, 0, -line * 0.3, 0),
                                 Qt::AlignVCenter | (number && !bold ? Qt::AlignRight : Qt::AlignLeft),
                                 painter.fontMetrics().elidedText(cellText(c), Qt::ElideRight,
                                                                  int(widths[size_t(c)] - line * 0.6)));
                x += widths[size_t(c)];
            }
            y += line;
        };
        // The column captions repeat at the top of every page.
        drawRow([&](int c) { return source.columns()[size_t(c)].caption; }, true, false);
        for (int r = p * perPage; r < std::min(rows, (p + 1) * perPage); ++r) {
            // Progress is reported every 256 rows. A false answer ends the painting and returns 0.
            if (progress && r % 256 == 0 && !progress(r, rows)) {
                painter.end();
                return 0;
            }
            switch (source.rowKind(r)) {
            case tableexport::Source::RowKind::Group: {
                // The group's caption across the row, indented by its level, on grey.
                const QRectF band(0, y, tableWidth, line);
                painter.fillRect(band, QColor(0xE8, 0xE8, 0xE8));
                painter.drawRect(band);
                QFont f = font;
                f.setBold(true);
                painter.setFont(f);
                // The indent grows by one line height for each group level.
                painter.drawText(band.adjusted(line * (0.3 + source.level(r)), 0, -line * 0.3, 0),
                                 Qt::AlignVCenter | Qt::AlignLeft, source.caption(r));
                y += line;
                break;
            }
            case tableexport::Source::RowKind::Footer:
                drawRow([&](int c) { return source.text(r, c); }, false, true);
                break;
            case tableexport::Source::RowKind::Record:
                drawRow([&](int c) { return source.text(r, c); }, false, false);
                break;
            }
        }
        // Resets the font that the row drawing left bold or italic, before the page footer is
        // drawn.
        painter.setFont(font);
        painter.drawText(QRectF(0, page.height() - headerBand, page.width(), headerBand),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(pages));
    }
    painter.end();
    // A final call with done equal to total closes the progress window.
    if (progress)
        progress(rows, rows);
    return pages;
}

int previewGrid(DataGrid *grid)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    QPrintPreviewDialog preview(&printer, grid->window());
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览"));
    // The QPointer makes a paint request after the grid is gone draw nothing.
    QPointer<DataGrid> target = grid;
    const QString title = windowCaption(grid);
    int pages = 0;
    bool cancelled = false;
    // The preview can ask for its pages more than once, for instance when it prints. Each request
    // builds a fresh GridSource and progress window, and the lambda's reference captures live
    // until exec returns.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *p) {
        if (!target || cancelled)
            return;
        GridSource source(target);
        const tableexport::Progress progress = progressWindow(&preview, QStringLiteral("正在准备打印,请稍候..."));
        try {
            // prepare, not prepareToStream, is used because printGrid needs rowCount up front to
            // plan its pages, and a stream would give -1.
            pages = source.prepare(progress) ? printGrid(source, title, *p, progress) : 0;
        } catch (const Error &e) {
            pages = 0;
            // An Error while reading or painting is shown to the user and counted as zero pages,
            // the same as a cancel.
            showMessage(e.text());
        }
        if (pages == 0) {
            cancelled = true;
            // The dialog is rejected through a zero-delay timer, so the paint request returns
            // before the dialog closes. cancelled keeps any further request from drawing.
            QTimer::singleShot(0, &preview, &QDialog::reject);
        }
    });
    preview.exec();
    return cancelled ? 0 : pages;
}

}  // namespace GridOutput
