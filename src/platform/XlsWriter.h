#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes Excel 97-2003 workbooks (.xls, BIFF8 in an OLE2 compound file) that Excel,
// LibreOffice, FreeXL and xlrd open.
//
// Sheets are filled row by row. A cell is a QVariant:
//   null/invalid or an empty text  -> empty cell
//   QString (and anything else that converts to text) -> text
//   bool -> boolean
//   integer and floating types -> number
//   QDate / QDateTime / QTime -> number with a date, date-time or time format
//     (dates before 1900-01-01, which Excel cannot hold, are written as text)
//
// Limits of the format are errors (Error) with a clear text: more than 65536 rows or
// 256 columns in a sheet, a text longer than 32767 characters, a sheet name that is
// empty, longer than 31 characters, repeated or holding one of : \ / ? * [ ].
class XlsWriter {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;
    static constexpr int MaxSheetNameLength = 31;

    XlsWriter();

    // Starts a new worksheet; the rows added afterwards go to it.
    void addSheet(const QString &name);
    // Appends one row to the current sheet (the first sheet is started on demand
    // with the name "Sheet1").
    void addRow(const QVariantList &cells);
    // Writes the workbook. The file is replaced only when the whole workbook has been
    // written, so a failure leaves an existing file as it was.
    void save(const QString &path) const;

    // The whole file's bytes (what save() writes).
    QByteArray toBytes() const;

    int sheetCount() const { return int(m_sheets.size()); }

private:
    struct Sheet {
        QString name;
        QByteArray cells;      // cell records in row order
        int rows = 0;          // rows added, empty ones included
        int firstRow = -1;     // first and last row that hold a value (-1: none)
        int lastRow = -1;
        int firstColumn = -1;  // first column that holds a value
        int columns = 0;       // one past the last column that holds a value
    };

    bool addCell(Sheet &sheet, int row, int col, const QVariant &value);
    int stringIndex(const QString &text);
    QByteArray workbookStream() const;

    QList<Sheet> m_sheets;
    QStringList m_strings;            // shared string table, in first-use order
    QHash<QString, int> m_stringIds;  // text -> index in m_strings
    quint32 m_stringRefs = 0;         // cells that refer to the shared strings
};
