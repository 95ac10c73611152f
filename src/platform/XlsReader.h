#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads Excel 97-2003 workbooks (.xls) through FreeXL. The whole workbook is read when
// the reader is made; the file is not held open afterwards.
//
// A cell is a QVariant:
//   invalid QVariant  an empty cell; FreeXL also gives empty texts and formula cells so
//   QString           text
//   double            a number (whole numbers and booleans too: true is 1, false 0)
//   QDate, QDateTime, QTime   a number whose cell format is a date, date-time or time
//                     format (to the second)
// FreeXL cannot follow a text that the file spreads over more than two records (one
// longer than about 4100 Chinese or 8200 Latin characters, whoever wrote the file):
// the workbook is then refused as damaged or, when that text is the last one of the
// workbook, its end is misread.
class XlsReader {
public:
    // Throws Error with a clear text when the file is missing, is not an .xls workbook,
    // is damaged or protected by a password.
    explicit XlsReader(const QString &path);

    // The sheet names in the order of the workbook.
    QStringList sheetNames() const;
    int sheetCount() const { return int(m_sheets.size()); }
    // The sheet's rows from the first; every row has as many cells as the sheet has
    // columns (up to the last one used).
    const QList<QVariantList> &rows(int sheet) const;
    // -1 when there is no sheet of that name (compared exactly).
    int sheetIndex(const QString &name) const;

private:
    struct Sheet {
        QString name;
        QList<QVariantList> rows;
    };
    QList<Sheet> m_sheets;
};
