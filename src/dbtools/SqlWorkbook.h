#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class XlsReader;

// One worksheet of a workbook as a table: the first row gives the column titles, every
// following row is a record.
struct SqlSheet {
    QString name;               // the sheet name followed by "$"
    QStringList titles;         // an empty title cell is named "F" + column number
    int rowCount = 0;           // the rows after the title row

    // The cell at a row after the title row (from 0) as read.
    QVariant cell(int row, int column) const;

    // The column with that title (letter case ignored), or -1.
    int column(const QString &title) const;
    // The cell as stored (see XlsReader); throws Error when there is no such column.
    QVariant value(int row, const QString &title) const;
    // The cell as text: empty for an empty cell, whole numbers without decimals,
    // dates as yyyy-MM-dd.
    QString text(int row, const QString &title) const;

    std::shared_ptr<const XlsReader> book;  // the workbook read, holding the cells
    int index = 0;                          // the sheet's place in it
};

// The SQL script workbook: an .xls workbook whose every worksheet is one script. A
// script is named by its sheet name followed by "$"; the scripts are listed sorted by
// name. Column "SQL语法" holds the lines of the script, column "备注" a remark for
// each line.
class SqlWorkbook {
public:
    static const QString SqlTitle;     // "SQL语法"
    static const QString RemarkTitle;  // "备注"

    struct Line {
        QString sql;
        QString remark;
    };

    // One worksheet to write: its name and its lines with their remarks (a missing
    // remark is empty).
    struct Script {
        QString sheetName;
        QStringList lines;
        QStringList remarks;
    };

    // Reads the workbook; throws Error when it cannot be read.
    explicit SqlWorkbook(const QString &path);

    // The script names ("a$", "b$", ...), sorted by name without regard to letter case.
    QStringList scriptNames() const;
    // The worksheet of a script; throws Error for an unknown name.
    const SqlSheet &sheet(const QString &scriptName) const;
    // The text sent to the database: every row's "SQL语法" value without leading and
    // trailing blanks (and control characters), each followed by one CR. Throws Error
    // when the sheet has no "SQL语法" column.
    QString scriptText(const QString &scriptName) const;
    // The rows' "SQL语法" and "备注" values as stored, for showing a script. Throws
    // Error when the sheet lacks either column.
    QList<Line> lines(const QString &scriptName) const;

    // Writes a script workbook: one worksheet per script in the given order, the title
    // row "SQL语法", "备注", then one row per line.
    static void write(const QString &path, const QList<Script> &scripts);

private:
    QList<SqlSheet> m_sheets;  // in script order
};
