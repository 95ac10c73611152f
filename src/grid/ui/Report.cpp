/*
 * Prints a Report either from a template file or through its built-in drawing callback.
 * loadTemplate reads the template and, when the records are open, checks that every field in the
 * detail band exists. print chooses the template when there is one, else the built-in callback.
 * render sets the paper from the template, splits the records into pages of recordsPerPage, and
 * scales the painter to millimetres. On each page it draws the header at the top, the detail bands
 * one under another and the footer at the bottom of the printable area, filling {name} texts from
 * the parameters plus page, pages and printTime.
 */
#include "grid/ui/Report.h"

#include "grid/RecordSetModel.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace {

// The current locale's long date is followed by the time as hh:mm:ss.
QString longDateTime(const QDateTime &t)
{
    return QLocale().toString(t.date(), QLocale::LongFormat) + t.toString(QStringLiteral(" hh:mm:ss"));
}

// A text with its {name}s filled in; names it does not know stay as written.
QString fillIn(const QString &text, const QMap<QString, QString> &values)
{
    // A name must start with a letter or underscore, so texts like {1a} or {a-b} never match and
    // are copied unchanged.
    static const QRegularExpression name(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const auto found = values.find(m.captured(1));
        // An unknown name re-emits the whole match with its braces, so "{x}" stays "{x}".
        out += found != values.end() ? *found : m.captured(0);
        from = m.capturedEnd();
    }
    // The text after the last match is appended; a text with no names comes back whole.
    return out + text.mid(from);
}

// A format applies only to date-time and date values; any other value, and any value with an empty
// format, gets the record set's display text, trimmed.
QString fieldText(const QVariant &value, const QString &format)
{
    if (!format.isEmpty()) {
        if (value.typeId() == QMetaType::QDateTime)
            return QLocale().toString(value.toDateTime(), format);
        if (value.typeId() == QMetaType::QDate)
            return QLocale().toString(value.toDate(), format);
    }
    return RecordSetModel::displayText(value).trimmed();
}

}  // namespace

Report::Report(QObject *parent) : QObject(parent) {}

std::optional<ReportTemplate> Report::loadTemplate() const
{
    // With no file named, or a path that is not a regular file, nothing is returned, so print
    // falls back to the built-in layout.
    if (m_templateFile.isEmpty() || !QFileInfo(m_templateFile).isFile())
        return std::nullopt;
    ReportTemplate layout = ReportTemplate::read(m_templateFile);
    // Fields are checked only against open records; the message names the failing item's index and
    // field.
    if (m_records && m_records->isOpen())
        for (size_t i = 0; i < layout.detail.items.size(); ++i) {
            const ReportTemplate::Item &item = layout.detail.items[i];
            if (item.kind == ReportTemplate::Item::Kind::Field && m_records->fieldIndex(item.field) < 0)
                throw Error(QStringLiteral("报表模板文件有错误!\r") + m_templateFile + QLatin1Char('\r')
                            + QStringLiteral("detail.items[%1].field: 报表的数据中没有字段“%2”").arg(i).arg(item.field));
        }
    return layout;
}

int Report::print(QPagedPaintDevice &device, const QDateTime &printedAt) const
{
    // An Error from loadTemplate propagates to the caller; nothing is printed then.
    return print(device, printedAt, loadTemplate());
}

int Report::print(QPagedPaintDevice &device, const QDateTime &printedAt,
                  const std::optional<ReportTemplate> &layout) const
{
    if (layout)
        return render(*layout, m_records, m_parameters, device, printedAt);
    // With neither a template nor a built-in callback, nothing is drawn and 0 pages are reported.
    return m_builtIn ? m_builtIn(device, printedAt) : 0;
}

int Report::render(const ReportTemplate &layout, const db::RecordSet *records, const QMap<QString, QString> &parameters,
                   QPagedPaintDevice &device, const QDateTime &printedAt)
{
    // The orientation follows the paper's shape: wider than tall is landscape.
    device.setPageLayout(QPageLayout(QPageSize(layout.paper, QPageSize::Millimeter),
                                     layout.paper.width() > layout.paper.height() ? QPageLayout::Landscape
                                                                                   : QPageLayout::Portrait,
                                     layout.margins, QPageLayout::Millimeter));
    // Missing or closed records count as 0 rows, which still gives one page of header and footer.
    const int rows = records && records->isOpen() ? records->recordCount() : 0;
    const int perPage = layout.recordsPerPage();
    // This is a ceiling division that needs recordsPerPage above 0. For example, 25 rows at 10 per
    // page give 3 pages; 0 rows give 1.
    const int pages = std::max(1, (rows + perPage - 1) / perPage);

    QPainter painter(&device);
    // If the device cannot be painted on, no page is drawn and 0 is returned.
    if (!painter.isActive())
        return 0;
    // Millimetres from the top left corner inside the margins.
    painter.scale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
    const auto useFont = [&](const ReportTemplate::Font &f) {
        QFont font(f.family.isEmpty() ? layout.font.family : f.family);
        // Points on the device, drawn through the millimetre scale.
        font.setPointSizeF((f.size > 0 ? f.size : layout.font.size) * 25.4 / device.logicalDpiY());
        // An item is bold when either it or the template's default font is bold.
        font.setBold(f.bold || layout.font.bold);
        painter.setFont(font);
    };

    // The parameters are copied so that the page values never reach the caller's map; page, pages
    // and printTime override parameters of the same name.
    QMap<QString, QString> values = parameters;
    values[QStringLiteral("pages")] = QString::number(pages);
    values[QStringLiteral("printTime")] = longDateTime(printedAt);
    // A row of -1 marks the header and footer, where field items print empty.
    const auto drawBand = [&](const ReportTemplate::Band &band, double top, int row) {
        for (const ReportTemplate::Item &item : band.items) {
            const QRectF box = item.box.translated(0, top);
            if (item.kind == ReportTemplate::Item::Kind::Line) {
                // A line runs diagonally across its box, so a box of zero height gives a
                // horizontal rule; the width is in millimetres because of the scale.
                painter.setPen(QPen(Qt::black, item.lineWidth));
                painter.drawLine(box.topLeft(), box.bottomRight());
                continue;
            }
            QString text;
            if (item.kind == ReportTemplate::Item::Kind::Field) {
                const int field = records ? records->fieldIndex(item.field) : -1;
                text = field >= 0 && row >= 0 ? fieldText(records->value(row, field), item.format) : QString();
            } else {
                text = fillIn(item.text, values);
            }
            useFont(item.font);
            painter.setPen(QPen(Qt::black, 0.2));
            // Each item is one line, vertically centred, and cut at the right to the box width
            // rounded up.
            painter.drawText(box, item.alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, int(std::ceil(box.width()))));
        }
    };

    // This is the page height inside the top and bottom margins, in millimetres.
    const double printable = layout.paper.height() - layout.margins.top() - layout.margins.bottom();
    for (int page = 1; page <= pages; ++page) {
        // If the device cannot start a new page, drawing stops there.
        if (page > 1 && !device.newPage())
            break;
        // The page number is set before any band of the page is drawn, so {page} in the header is
        // already correct.
        values[QStringLiteral("page")] = QString::number(page);
        drawBand(layout.header, 0, -1);
        double y = layout.header.height;
        // Each page takes its slice of rows; with 25 rows at 10 per page, page 2 draws rows 10 to
        // 19 and page 3 draws rows 20 to 24.
        for (int row = (page - 1) * perPage; row < std::min(rows, page * perPage); ++row) {
            drawBand(layout.detail, y, row);
            y += layout.detail.height;
        }
        // The footer is placed so its bottom meets the bottom of the printable area.
        drawBand(layout.footer, printable - layout.footer.height, -1);
    }
    return pages;
}
