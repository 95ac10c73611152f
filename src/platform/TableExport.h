#pragma once

#include "platform/RecordSet.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// Writers of the export files: rows of typed values written as an Excel 97-2003
// workbook, HTML, XML, tab-separated text, CSV (RFC 4180), SQL INSERT statements or a
// dBase III table.
//
// A file is written under a temporary name beside the target and renamed only when the
// whole file is written: a failure or a cancel leaves no half-written file under the
// chosen name (and an existing file as it was).
//
// The XML form:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <table name="...">
//     <columns><column name="code" caption="编号" type="text"/>...</columns>
//     <record><field name="code">A01</field><field name="memo" null="true"/>...</record>
//     <group level="0" caption="部门: 销售 (12)"/>               (grouped rows: before its rows)
//     <footer level="0"><field name="amount">1200</field></footer>  (after them, summaries only)
//   </table>
// type is one of text, integer, number, currency, datetime, date, time, boolean, binary.
namespace tableexport {

enum class Format { Excel, Html, Xml, Text, Csv, Sql, Dbf };

struct Column {
    QString name;      // the field name
    QString caption;   // the column caption
    db::FieldKind kind = db::FieldKind::Unknown;
};

// Called every few rows; returning false cancels the export. A total below 0: not
// known yet (rows still being read).
using Progress = std::function<bool(int done, int total)>;

// What is exported: columns and rows, read one value at a time.
class Source {
public:
    // Besides records, the rows of a grouped grid: a group's caption row before the
    // group's rows and its footer row (the group's summaries) after them. Excel, HTML
    // and XML show them; text, CSV, SQL and dBase hold the records only.
    enum class RowKind { Record, Group, Footer };

    virtual ~Source() = default;
    // Reads what is still to be read before the rows are counted; false when cancelled.
    virtual bool prepare(const Progress &progress) { (void)progress; return true; }
    // For a writer that passes over the rows once, in order, asking hasRow() before each:
    // instead of reading everything first, a source may read its rows as they are reached
    // and keep only a few (the values of rows passed are then gone). By default prepare().
    virtual bool prepareToStream(const Progress &progress) { return prepare(progress); }
    // Whether the row exists; a streaming source reads on to it.
    virtual bool hasRow(int row) { return row < rowCount(); }
    // The number of rows, or -1 while a streaming source has not reached its end.
    virtual int knownRowCount() { return rowCount(); }
    virtual const std::vector<Column> &columns() const = 0;
    virtual int rowCount() = 0;
    virtual QVariant value(int row, int column) = 0;
    // The value as the grid shows it; of a footer row, the summary's text.
    virtual QString text(int row, int column) = 0;
    virtual RowKind rowKind(int row) { (void)row; return RowKind::Record; }
    virtual int level(int row) { (void)row; return 0; }         // of a group or footer row, from 0
    virtual QString caption(int row) { (void)row; return {}; }  // of a group row
};

// How values become text in the targets of the export dialog. Formats use the
// platform's pattern language: dates and times as Qt date formats ("yyyy-M-d h:mm"),
// numbers as "#,###,##0.00" (grouping when "," appears, the digits after "." are the
// decimals, "0"s before it the minimum of integer digits, other characters literal).
struct Formats {
    QString dateTime = QStringLiteral("yyyy-M-d h:mm");
    QString integer = QStringLiteral("#,###,##0");
    QString currency = QStringLiteral("00.00￥");
    QString floating = QStringLiteral("#,###,##0.00");
    QString date = QStringLiteral("yyyy-M-d");
    QString time = QStringLiteral("h:mm");
    QString trueText = QStringLiteral("true");
    QString falseText = QStringLiteral("false");
    QString nullText = QStringLiteral("null");

    QString format(const QVariant &value, db::FieldKind kind) const;
};
QString formatNumber(double value, const QString &pattern);

struct Options {
    // Values as text: by these formats, or (when not set) as the grid shows them.
    const Formats *formats = nullptr;
    bool gbk = true;          // text targets: GBK, else UTF-8
    bool header = false;      // text and CSV targets: a first line of captions
    bool bom = false;         // CSV in UTF-8: a byte-order mark first (for spreadsheets)
    QString title;            // HTML title, XML table name, SQL table name
};

// Writes the file; false when cancelled (nothing written). Throws Error with the
// system's text when the file cannot be written, and for the limits of a format
// (an Excel sheet holds 65536 rows).
bool write(Format format, Source &source, const QString &path, const Options &options = {},
           const Progress &progress = {});
// The file's bytes, for the clipboard and for tests.
QByteArray bytes(Format format, Source &source, const Options &options = {}, const Progress &progress = {});

// A source over a record set's fields (all of them, in order), for commands without a grid.
class RecordSetSource : public Source {
public:
    explicit RecordSetSource(const db::RecordSet &records);
    const std::vector<Column> &columns() const override { return m_columns; }
    int rowCount() override { return m_records.recordCount(); }
    QVariant value(int row, int column) override { return m_records.value(row, column); }
    QString text(int row, int column) override;

private:
    const db::RecordSet &m_records;
    std::vector<Column> m_columns;
};

}  // namespace tableexport
