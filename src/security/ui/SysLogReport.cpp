/*
 * Prints the system log records it is given as a paged report, drawn with QPainter in millimetre
 * coordinates. print() sets the paper and works out how many lines fit on a page. For each page it
 * then draws the same header, that page's slice of records, and a footer with the print time and
 * page numbers. The records are only read, by field name, so a record set that lacks a field
 * prints that column empty.
 */
#include "security/ui/SysLogReport.h"

#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

// Millimetres of the layout.
constexpr double PaperWidth = 210, PaperHeight = 278, Margin = 6.35;
// The header band takes the top 30 mm and the footer the bottom 12 mm. Each record gets one 5.5 mm
// line between them.
constexpr double HeaderHeight = 30, FooterHeight = 12, LineHeight = 5.5;

// Long locale date plus the time to the second. It is used both for the record times and for the
// print time in the footer.
QString longDateTime(const QDateTime &t)
{
    return QLocale().toString(t.date(), QLocale::LongFormat) + t.toString(QStringLiteral(" hh:mm:ss"));
}

struct Column {
    QString title;
    double left, width;
    Qt::Alignment titleAlignment;
};

// Left edge and width are in mm, measured from the left margin. The last column takes what is left
// of the 197.3 mm printable width: 197.3 - 110 = 87.3 mm. Only its title is right aligned; the
// cells themselves are drawn left aligned.
const Column Columns[] = {
    {QStringLiteral("操作员编号"), 0, 25, Qt::AlignLeft},
    {QStringLiteral("操作员名称"), 25, 35, Qt::AlignLeft},
    {QStringLiteral("操作日期"), 60, 50, Qt::AlignLeft},
    {QStringLiteral("操作内容"), 110, PaperWidth - 2 * Margin - 110, Qt::AlignRight},
};

}  // namespace

SysLogReport::SysLogReport(const db::RecordSet &records, QDate first, QDate last)
    : m_records(records), m_first(first), m_last(last)
{
}

int SysLogReport::print(QPagedPaintDevice &device, const QDateTime &printedAt) const
{
    // The paper is set before the painter opens the device, so the first page already has this
    // size and these margins.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(PaperWidth, PaperHeight), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(Margin, Margin, Margin, Margin),
                                     QPageLayout::Millimeter));
    const double bodyHeight = PaperHeight - 2 * Margin - HeaderHeight - FooterHeight;
    // With these sizes the body is 278 - 12.7 - 30 - 12 = 223.3 mm, so int(223.3 / 5.5) = 40 lines
    // fit per page. max() keeps at least one line per page.
    const int perPage = std::max(1, int(bodyHeight / LineHeight));
    const int rows = m_records.recordCount();
    // Rounds up and never goes below one page. With 0 records one page is still printed with its
    // header and footer; 81 records give (81 + 39) / 40 = 3 pages.
    const int pages = std::max(1, (rows + perPage - 1) / perPage);

    QPainter painter(&device);
    // An inactive painter means the device could not start painting, so nothing is drawn and 0
    // pages are reported.
    if (!painter.isActive())
        return 0;
    // Draw in millimetres from the top left corner inside the margins.
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    painter.scale(dotsPerMm, device.logicalDpiY() / 25.4);
    const double width = PaperWidth - 2 * Margin;
    QFont font = painter.font();
    font.setPointSizeF(9);
    QFont titleFont = font;
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    // Fonts are sized in points, and the painter draws in millimetres: a point size given
    // here is taken on the device, then grown by the scale, so shrink it by that first.
    const auto setFont = [&](QFont f) {
        // At 600 dpi a 9 pt font becomes 9 * 25.4 / 600 = 0.381 pt, which the 600 / 25.4 scale
        // brings back to 9 pt on paper.
        f.setPointSizeF(f.pointSizeF() * 25.4 / device.logicalDpiY());
        painter.setFont(f);
    };
    // The width 0.2 is in the scaled units, so lines are 0.2 mm thick.
    QPen thin(Qt::black, 0.2);
    painter.setPen(thin);

    // Each field is looked up once. A negative index marks a missing field, which text() and the
    // time cell turn into an empty string.
    const int columnUser = m_records.fieldIndex(QStringLiteral("user_name"));
    const int columnName = m_records.fieldIndex(QStringLiteral("user_fullname"));
    const int columnTime = m_records.fieldIndex(QStringLiteral("s_datetime"));
    const int columnNote = m_records.fieldIndex(QStringLiteral("s_note"));
    const auto text = [&](int row, int column) {
        return column < 0 ? QString() : m_records.value(row, column).toString().trimmed();
    };

    for (int pageNo = 1; pageNo <= pages; ++pageNo) {
        if (pageNo > 1)
            device.newPage();
        // Header.
        setFont(titleFont);
        painter.drawText(QRectF(0, 0, width, 10), Qt::AlignCenter, QStringLiteral("系 统 日 志"));
        setFont(font);
        painter.drawText(QRectF(0, 12, width / 2, 6), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("日期:") + QLocale().toString(m_first, QLocale::LongFormat));
        painter.drawText(QRectF(width / 2, 12, width / 2, 6), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("日期:") + QLocale().toString(m_last, QLocale::LongFormat));
        painter.drawLine(QPointF(0, 22), QPointF(width, 22));
        for (const Column &c : Columns)
            painter.drawText(QRectF(c.left, 22, c.width, 7), c.titleAlignment | Qt::AlignVCenter, c.title);
        painter.drawLine(QPointF(0, 29), QPointF(width, 29));

        // Detail lines.
        double y = HeaderHeight;
        // Page pageNo draws rows from (pageNo - 1) * 40 up to, but not including, pageNo * 40, cut
        // at the record count. With 81 rows, page 3 prints only row 80.
        for (int row = (pageNo - 1) * perPage; row < std::min(rows, pageNo * perPage); ++row) {
            // The time is kept as a variant so that an invalid value prints as an empty cell.
            const QVariant time = columnTime < 0 ? QVariant() : m_records.value(row, columnTime);
            const QString cells[] = {text(row, columnUser), text(row, columnName),
                                     time.isValid() ? longDateTime(time.toDateTime()) : QString(),
                                     text(row, columnNote)};
            // Each cell is drawn 1 mm narrower than its column, so neighbouring texts keep a gap.
            for (int c = 0; c < 4; ++c)
                painter.drawText(QRectF(Columns[c].left, y, Columns[c].width - 1, LineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
            y += LineHeight;
        }

        // Footer.
        const double footer = PaperHeight - 2 * Margin - FooterHeight;
        // The footer line sits at 278 - 12.7 - 12 = 253.3 mm, below the last body line, which ends
        // at 30 + 40 * 5.5 = 250 mm.
        painter.drawLine(QPointF(0, footer), QPointF(width, footer));
        painter.drawText(QRectF(0, footer + 2, 80, 6), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("打印时间:") + longDateTime(printedAt));
        // The page number and the page count are drawn in fixed boxes starting at 85 mm and 110
        // mm.
        painter.drawText(QRectF(85, footer + 2, 25, 6), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("第%1页").arg(pageNo));
        painter.drawText(QRectF(110, footer + 2, 25, 6), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("共%1页").arg(pages));
        painter.drawText(QRectF(width - 40, footer + 2, 40, 6), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("【澜拓软件】"));
    }
    // This is the same count computed before drawing, which also filled the page-count text on
    // every page.
    return pages;
}
