#pragma once

// Readers of the foreign tables the import wizard takes in: dBase / Visual FoxPro (.dbf),
// Paradox (.db), Excel sheets (.xls) and tables of Access files. Each gives its columns
// once and then its rows one at a time, so a large file is never held whole.
//
// A damaged file gives Error with a text naming the file and what is wrong with it,
// when it is opened or at the row where the damage is found; never a crash or a hang.

#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace tablefile {

// The code page of texts in a file that does not name its own.
enum class CodePage { Gbk, Big5, Utf8, Windows1252 };
QString codePageName(CodePage page);  // "GBK", "Big5", "UTF-8", "Windows-1252"
QByteArray iconvName(CodePage page);    // the name iconv knows it by

class TableReader {
public:
    virtual ~TableReader() = default;
    // The columns, in the table's order; values follow the kinds of Db.h.
    virtual const std::vector<db::Field> &fields() const = 0;
    // The number of records the table says it holds (deleted dBase records included).
    virtual int recordCount() const = 0;
    // To the next live record; false past the last. Throws Error on damage found there.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;  // of the current record
    // Back before the first record.
    virtual void restart() = 0;
};

// A dBase III/IV, FoxPro or Visual FoxPro table with its memo file (.dbt / .fpt).
// Texts are decoded by the language driver byte of the header, else by fallback.
std::unique_ptr<TableReader> openDbf(const QString &path, CodePage fallback = CodePage::Gbk);

// A Paradox table (through pxlib), with its .mb file for memo and blob fields (an Error
// when the table has such fields and no .mb file). Texts are decoded by the header's
// code page, else by fallback. Throws Error when pxlib is not built in.
std::unique_ptr<TableReader> openParadox(const QString &path, CodePage fallback = CodePage::Gbk);

// The sheets of an .xls workbook, and one sheet as a table: its first row gives the
// column names (an empty cell gives "F" + column number), the rows below are the records.
QStringList excelSheetNames(const QString &path);
std::unique_ptr<TableReader> openExcelSheet(const QString &path, const QString &sheet);

// A table of an open database connection (an Access file opened with its password). Its
// rows are read whole, by a statement that runs to its end, at the first next() after
// an opening or a restart(): between them nothing holds the file.
std::unique_ptr<TableReader> openDatabaseTable(db::Connection &connection, const QString &table);

}  // namespace tablefile
