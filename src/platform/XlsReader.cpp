#include "platform/XlsReader.h"

#include "platform/Error.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <freexl.h>

namespace {

QString openError(int code, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("Excel文件“%1”不存在或无法读取。").arg(file);
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("“%1”不是Excel 97-2003工作簿(.xls)文件。").arg(file);
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("Excel文件“%1”太大，无法读取。").arg(file);
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("Excel文件“%1”含有无法识别的字符，无法读取。").arg(file);
    case FREEXL_OK:
        return QStringLiteral("Excel文件“%1”已损坏，无法读取。").arg(file);
    default:
        return QStringLiteral("Excel文件“%1”已损坏，无法读取(FreeXL错误%2)。").arg(file).arg(code);
    }
}

QVariant cellValue(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return double(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATE: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? QVariant(date) : QVariant(text);
    }
    case FREEXL_CELL_DATETIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return moment.isValid() ? QVariant(moment) : QVariant(text);
    }
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? QVariant(time) : QVariant(text);
    }
    default:
        return QVariant();
    }
}

// Closes the FreeXL handle on every way out.
struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

}  // namespace

XlsReader::XlsReader(const QString &path)
{
    if (!QFile::exists(path))
        throw Error(openError(FREEXL_FILE_NOT_FOUND, path));
    Handle handle;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle.h);
    // FreeXL may give up on a record it cannot follow (a text spread over more than two
    // records, for one) and still answer OK, without a handle.
    if (opened != FREEXL_OK || !handle.h)
        throw Error(openError(opened, path));

    unsigned int info = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw Error(QStringLiteral("Excel文件“%1”有密码保护，无法读取。").arg(QDir::toNativeSeparators(path)));
    unsigned int sheetCount = 0;
    int rc = freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    if (rc != FREEXL_OK)
        throw Error(openError(rc, path));

    for (unsigned int s = 0; s < sheetCount; ++s) {
        Sheet sheet;
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(handle.h, static_cast<unsigned short>(s), &name);
        if (rc != FREEXL_OK)
            throw Error(openError(rc, path));
        sheet.name = QString::fromUtf8(name);
        rc = freexl_select_active_worksheet(handle.h, static_cast<unsigned short>(s));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(handle.h, &rows, &columns);
        if (rc != FREEXL_OK)
            throw Error(openError(rc, path));
        sheet.rows.reserve(rows);
        for (unsigned int r = 0; r < rows; ++r) {
            QVariantList row;
            row.reserve(columns);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                rc = freexl_get_cell_value(handle.h, r, c, &cell);
                if (rc != FREEXL_OK)
                    throw Error(openError(rc, path));
                row.append(cellValue(cell));
            }
            sheet.rows.append(row);
        }
        m_sheets.append(sheet);
    }
}

QStringList XlsReader::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names.append(s.name);
    return names;
}

const QList<QVariantList> &XlsReader::rows(int sheet) const
{
    return m_sheets.at(sheet).rows;
}

int XlsReader::sheetIndex(const QString &name) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets.at(i).name == name)
            return i;
    return -1;
}
