#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// Reads Excel 97-2003 workbooks (.xls: BIFF8 records in a compound file). The whole
// workbook is read when the reader is made; the file is not held open afterwards.
// Every length, offset, count and sector chain is checked, so a damaged file gives an
// Error naming the file and what is wrong, never a crash, a hang or memory beyond what
// the format's limits allow.
//
// A cell is a QVariant:
//   invalid QVariant  an empty cell; an empty text and an error value are empty too
//   QString           text
//   double            a number (whole numbers and booleans too: true is 1, false 0)
//   QDate, QDateTime, QTime   a number whose cell format is a date, date-time or time
//                     format (to the second)
// A formula cell gives the result the file holds for it.
//
// Only worksheets are listed (chart and macro sheets hold no cells). A sheet's extent
// (rowCount, columnCount) is that of its DIMENSION record, widened to every cell found; a
// sheet beyond Excel's limits (65 536 rows, 256 columns) is refused as damaged. Only the
// cells the file holds are kept, so memory follows the file, not the extent it claims.
class XlsReader {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr qint64 MaxFileSize = 512ll * 1024 * 1024;

    // Throws Error with a clear text when the file is missing, is not an .xls workbook,
    // is damaged or protected by a password.
    explicit XlsReader(const QString &path);
    // Reads a workbook held in memory; fileName only names it in error texts.
    XlsReader(const QByteArray &bytes, const QString &fileName);

    // The sheet names in the order of the workbook.
    QStringList sheetNames() const;
    int sheetCount() const { return int(m_sheets.size()); }
    struct Cell {
        int row;
        int column;
        QVariant value;
    };

    int rowCount(int sheet) const;
    int columnCount(int sheet) const;
    // The cell at row and column from 0; an empty QVariant where the file holds none.
    QVariant cell(int sheet, int row, int column) const;
    // The cells the file holds, by row, then by column.
    const std::vector<Cell> &cells(int sheet) const;
    // -1 when there is no sheet of that name (compared exactly).
    int sheetIndex(const QString &name) const;

private:
    struct Sheet {
        QString name;
        std::vector<Cell> cells;
        int rowCount = 0;
        int columnCount = 0;
    };
    void read(const QByteArray &bytes, const QString &fileName);

    QList<Sheet> m_sheets;
};
