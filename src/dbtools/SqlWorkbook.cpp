/*
 * Reads an .xls workbook into one SqlSheet per worksheet and serves its scripts by sheet name. All
 * sheets share one XlsReader that holds the cells. A sheet's first row gives its titles, so
 * SqlSheet::cell shifts every record row down by one, and column lookups by title go through
 * requireColumn, which throws when a title is missing. The constructor sorts the sheets once, and
 * scriptNames, sheet, scriptText and lines all read that sorted list. Writing is separate: write
 * builds a new workbook through XlsWriter from plain string lists.
 */
#include "dbtools/SqlWorkbook.h"

#include "platform/Error.h"
#include "platform/XlsReader.h"
#include "platform/XlsWriter.h"
#include "platform/Values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

const QString SqlWorkbook::SqlTitle = QStringLiteral("SQL语法");
const QString SqlWorkbook::RemarkTitle = QStringLiteral("备注");

namespace {

QString asText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return db::dateText(value.toDate());
    case QMetaType::QDateTime:
        return db::dateTimeSecondsText(value.toDateTime());
    case QMetaType::QTime:
        return db::timeSecondsText(value.toTime());
    default:
        return value.toString();
    }
}

// Removes blanks and control characters at both ends.
QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit up to 0x20 counts as blank, so tab, CR, LF and other C0 controls are
    // stripped. Non-ASCII spaces, which are above 0x20, are kept.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

int requireColumn(const SqlSheet &sheet, const QString &title)
{
    const int col = sheet.column(title);
    if (col < 0)
        throw Error(QStringLiteral("工作表“%1”中没有列“%2”。").arg(sheet.name, title));
    return col;
}

}  // namespace

int SqlSheet::column(const QString &title) const
{
    for (int i = 0; i < titles.size(); ++i)
        if (titles.at(i).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant SqlSheet::cell(int row, int column) const
{
    // Row 0 of the reader is the title row, so record row r is reader row r + 1.
    return book->cell(index, row + 1, column);
}

QVariant SqlSheet::value(int row, const QString &title) const
{
    return cell(row, requireColumn(*this, title));
}

QString SqlSheet::text(int row, const QString &title) const
{
    return asText(value(row, title));
}

SqlWorkbook::SqlWorkbook(const QString &path)
{
    const auto reader = std::make_shared<const XlsReader>(path);
    for (int s = 0; s < reader->sheetCount(); ++s) {
        SqlSheet sheet;
        // The "$" suffix makes this the script name that sheet() and scriptNames() use.
        sheet.name = reader->sheetNames().at(s) + QLatin1Char('$');
        sheet.book = reader;
        sheet.index = s;
        // A sheet with no rows keeps no titles and a rowCount of 0, so any title lookup on it
        // throws.
        if (reader->rowCount(s) > 0) {
            for (int c = 0; c < reader->columnCount(s); ++c) {
                const QString title = asText(reader->cell(s, 0, c));
                // Column 0 with an empty title cell becomes "F1", column 1 becomes "F2", and so
                // on.
                sheet.titles.append(title.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : title);
            }
            sheet.rowCount = reader->rowCount(s) - 1;
        }
        m_sheets.append(sheet);
    }
    // Names are sorted ignoring letter case, and only names equal apart from case fall back to a
    // case-sensitive order, so "A$" comes before "a$".
    std::stable_sort(m_sheets.begin(), m_sheets.end(), [](const SqlSheet &a, const SqlSheet &b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
}

QStringList SqlWorkbook::scriptNames() const
{
    QStringList names;
    for (const SqlSheet &s : m_sheets)
        names.append(s.name);
    return names;
}

const SqlSheet &SqlWorkbook::sheet(const QString &scriptName) const
{
    // Unlike SqlSheet::column, this match is case-sensitive, so callers must pass a name exactly
    // as scriptNames() returns it.
    for (const SqlSheet &s : m_sheets)
        if (s.name == scriptName)
            return s;
    throw Error(QStringLiteral("工作簿中没有工作表“%1”。").arg(scriptName));
}

QString SqlWorkbook::scriptText(const QString &scriptName) const
{
    const SqlSheet &s = sheet(scriptName);
    const int col = requireColumn(s, SqlTitle);
    QString text;
    // Every row, even an empty one, adds a CR. Rows "select 1" and "" give "select 1\r\r".
    for (int row = 0; row < s.rowCount; ++row) {
        text += trimmed(asText(s.cell(row, col)));
        text += QLatin1Char('\r');
    }
    return text;
}

QList<SqlWorkbook::Line> SqlWorkbook::lines(const QString &scriptName) const
{
    const SqlSheet &s = sheet(scriptName);
    const int sqlCol = requireColumn(s, SqlTitle);
    const int remarkCol = requireColumn(s, RemarkTitle);
    QList<Line> result;
    for (int row = 0; row < s.rowCount; ++row)
        result.append({asText(s.cell(row, sqlCol)), asText(s.cell(row, remarkCol))});
    return result;
}

void SqlWorkbook::write(const QString &path, const QList<Script> &scripts)
{
    XlsWriter writer;
    for (const Script &script : scripts) {
        writer.addSheet(script.sheetName);
        writer.addRow({SqlTitle, RemarkTitle});
        for (int i = 0; i < script.lines.size(); ++i)
            writer.addRow({script.lines.at(i), script.remarks.value(i)});
    }
    writer.save(path);
}
