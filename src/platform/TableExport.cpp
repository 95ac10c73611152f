/*
 * Turns a Source's rows into one of seven file formats, each produced by a Writer subclass whose
 * begin, record, group, footer and end hooks the shared run loop calls in row order. writeTo picks
 * the writer for the format. For CSV, SQL and dBase it first wraps the source in RecordRows, so
 * group and footer rows never reach those writers. write sends the bytes through a QSaveFile that
 * is committed only on success, while bytes collects them in memory. formatNumber and
 * Formats::format render values as text whenever Options carries formats; otherwise the source's
 * own text is used.
 */
#include "platform/TableExport.h"

#include "platform/TableExportWriter.h"
#include "platform/XlsWriter.h"
#include "platform/Values.h"

#include <QBuffer>
#include <QDate>
#include <QSaveFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <cmath>

namespace tableexport {

namespace {

using detail::isNull;
using detail::Writer;

// Tab-separated text with CRLF line ends; group and footer rows fall to the base class's empty
// hooks.
class TextWriter : public Writer {
public:
    using Writer::Writer;

protected:
    void begin() override
    {
        if (!options.header)
            return;
        QStringList captions;
        for (const Column &c : columns)
            captions.append(c.caption);
        // The caption line goes through putText like the records, so it gets the same GBK or UTF-8
        // encoding.
        putText(captions.join(QLatin1Char('\t')) + QStringLiteral("\r\n"));
    }
    void record(int row) override
    {
        for (int c = 0; c < int(columns.size()); ++c) {
            if (c > 0)
                putText(u"\t");
            putText(text(row, c));
        }
        putText(u"\r\n");
    }
    // Text is one line per record with nothing added: a grouped grid's caption and footer
    // rows are left out, as in CSV.
};

// Comma-separated values with CRLF line ends, holding records only because writeTo hands it a
// RecordRows.
class CsvWriter : public Writer {
public:
    using Writer::Writer;

    // Quotes a field only when it holds a comma, quote, CR or LF, doubling inner quotes: say "hi"
    // becomes "say ""hi""" and abc stays abc.
    static QString field(const QString &text)
    {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
            && !text.contains(QLatin1Char('\n')))
            return text;
        return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    }

protected:
    void begin() override
    {
        // The mark goes out through put, as raw bytes ahead of any text, so it is not re-encoded;
        // in GBK mode it is left out.
        if (options.bom && !options.gbk)
            put(QByteArrayLiteral("\xEF\xBB\xBF"));
        if (!options.header)
            return;
        QStringList captions;
        for (const Column &c : columns)
            captions.append(field(c.caption));
        putText(captions.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    }
    void record(int row) override
    {
        QStringList values;
        for (int c = 0; c < int(columns.size()); ++c)
            values.append(field(text(row, c)));
        putText(values.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    }
};

// An HTML table written straight as UTF-8 bytes via put, matching its meta charset whatever
// options.gbk says.
class HtmlWriter : public Writer {
public:
    using Writer::Writer;

protected:
    // The caption row is always written here; options.header is not consulted.
    void begin() override
    {
        QString head = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>")
                     + options.title.toHtmlEscaped()
                     + QStringLiteral("</title>\r\n</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr>");
        for (const Column &c : columns)
            head += QStringLiteral("<th>") + c.caption.toHtmlEscaped() + QStringLiteral("</th>");
        put((head + QStringLiteral("</tr>\r\n")).toUtf8());
    }
    void record(int row) override
    {
        QString line = QStringLiteral("<tr>");
        for (int c = 0; c < int(columns.size()); ++c) {
            const bool number = db::isNumericKind(columns[size_t(c)].kind);
            line += number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            line += text(row, c).toHtmlEscaped() + QStringLiteral("</td>");
        }
        put((line + QStringLiteral("</tr>\r\n")).toUtf8());
    }
    // A group caption spans every column, with at least one column so colspan stays valid, and is
    // indented 1.5em per level: level 2 gives padding-left:3em.
    void group(int row) override
    {
        put(QStringLiteral("<tr class=\"group\"><td colspan=\"%1\" style=\"padding-left:%2em\"><b>%3</b></td></tr>\r\n")
                .arg(std::max<size_t>(columns.size(), 1))
                .arg(source.level(row) * 1.5)
                .arg(source.caption(row).toHtmlEscaped())
                .toUtf8());
    }
    // Footer cells take source.text, the summary's text, not the writer's formatted text(), and
    // are set in italics.
    void footer(int row) override
    {
        QString line = QStringLiteral("<tr class=\"footer\">");
        for (int c = 0; c < int(columns.size()); ++c) {
            const bool number = db::isNumericKind(columns[size_t(c)].kind);
            line += number ? QStringLiteral("<td align=\"right\"><i>") : QStringLiteral("<td><i>");
            line += source.text(row, c).toHtmlEscaped() + QStringLiteral("</i></td>");
        }
        put((line + QStringLiteral("</tr>\r\n")).toUtf8());
    }
    void end() override { put(QByteArrayLiteral("</table>\r\n</body>\r\n</html>\r\n")); }
};

// Maps a field kind to the XML column type attribute; integer kinds are checked first because
// isIntegerKind covers several kinds, and any kind not listed falls back to text.
QString typeName(db::FieldKind kind)
{
    using K = db::FieldKind;
    if (db::isIntegerKind(kind))
        return QStringLiteral("integer");
    switch (kind) {
    case K::Float:
    case K::Bcd: return QStringLiteral("number");
    case K::Currency: return QStringLiteral("currency");
    case K::DateTime: return QStringLiteral("datetime");
    case K::Date: return QStringLiteral("date");
    case K::Time: return QStringLiteral("time");
    case K::Boolean: return QStringLiteral("boolean");
    case K::Blob:
    case K::Bytes: return QStringLiteral("binary");
    default: return QStringLiteral("text");
    }
}

// XML through QXmlStreamWriter on the output device directly, so it bypasses the base class's text
// and byte buffers.
class XmlWriter : public Writer {
public:
    XmlWriter(Source &source, QIODevice &out, const Options &options, const Progress &progress)
        : Writer(source, out, options, progress), xml(&out)
    {
        xml.setAutoFormatting(true);
    }

protected:
    void begin() override
    {
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("table"));
        xml.writeAttribute(QStringLiteral("name"), options.title);
        xml.writeStartElement(QStringLiteral("columns"));
        for (const Column &c : columns) {
            xml.writeEmptyElement(QStringLiteral("column"));
            xml.writeAttribute(QStringLiteral("name"), c.name);
            xml.writeAttribute(QStringLiteral("caption"), c.caption);
            xml.writeAttribute(QStringLiteral("type"), typeName(c.kind));
        }
        xml.writeEndElement();
        check();
    }
    void record(int row) override
    {
        xml.writeStartElement(QStringLiteral("record"));
        for (int c = 0; c < int(columns.size()); ++c) {
            // A null becomes an empty field marked null="true", so it stays distinguishable from
            // an empty string, which is written as an empty element without the mark.
            if (isNull(source.value(row, c))) {
                xml.writeEmptyElement(QStringLiteral("field"));
                xml.writeAttribute(QStringLiteral("name"), columns[size_t(c)].name);
                xml.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
                continue;
            }
            const QString value = text(row, c);
            // Checked before the field element is opened, so the error names the row and column
            // rather than surfacing as a stream failure.
            checkCharacters(value, row, c);
            xml.writeStartElement(QStringLiteral("field"));
            xml.writeAttribute(QStringLiteral("name"), columns[size_t(c)].name);
            xml.writeCharacters(value);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        check();
    }
    void group(int row) override
    {
        xml.writeEmptyElement(QStringLiteral("group"));
        xml.writeAttribute(QStringLiteral("level"), QString::number(source.level(row)));
        xml.writeAttribute(QStringLiteral("caption"), source.caption(row));
        check();
    }
    void footer(int row) override
    {
        xml.writeStartElement(QStringLiteral("footer"));
        xml.writeAttribute(QStringLiteral("level"), QString::number(source.level(row)));
        for (int c = 0; c < int(columns.size()); ++c) {
            const QString summary = source.text(row, c);
            // Only columns with a summary get a field; an empty text means no summary for that
            // column.
            if (summary.isEmpty())
                continue;
            xml.writeStartElement(QStringLiteral("field"));
            xml.writeAttribute(QStringLiteral("name"), columns[size_t(c)].name);
            xml.writeCharacters(summary);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        check();
    }
    void end() override
    {
        // Closes the table element opened in begin; columns was already closed there and records
        // were closed one by one.
        xml.writeEndElement();
        xml.writeEndDocument();
        check();
    }

private:
    // QXmlStreamWriter records a failure instead of throwing, so each step converts it into an
    // Error carrying the device's message.
    void check()
    {
        if (xml.hasError())
            throw Error(out.errorString());
    }
    // XML 1.0 has no way to hold control characters other than tab and line breaks,
    // not even as character references: name the value instead of failing blindly.
    void checkCharacters(const QString &value, int row, int column) const
    {
        for (QChar ch : value) {
            const char16_t u = ch.unicode();
            // The code point goes into the message as four upper-case hex digits: an escape
            // character, 0x1B, is shown as U+001B, and the row is counted from 1.
            if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
                throw Error(QStringLiteral("第 %1 行“%2”列的值含有控制字符 U+%3，XML 文件不能容纳。")
                                .arg(row + 1)
                                .arg(columns[size_t(column)].caption,
                                     QString::number(int(u), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        }
    }
    QXmlStreamWriter xml;
};

// INSERT statements, one per record, sharing a prefix built once in begin.
class SqlWriter : public Writer {
public:
    using Writer::Writer;

    // Names that are plain identifiers stay bare; anything else is double-quoted with inner quotes
    // doubled, so my table becomes "my table".
    static QString name(const QString &text)
    {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(text).hasMatch())
            return text;
        return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    // Single-quotes text and doubles inner quotes: O'Brien becomes 'O''Brien'.
    static QString literal(const QString &text)
    {
        return QLatin1Char('\'') + QString(text).replace(QStringLiteral("'"), QStringLiteral("''")) + QLatin1Char('\'');
    }

protected:
    void begin() override
    {
        QStringList names;
        for (const Column &c : columns)
            names.append(name(c.name));
        // With no title the table is named data.
        m_prefix = QStringLiteral("INSERT INTO ") + name(options.title.isEmpty() ? QStringLiteral("data") : options.title)
                 + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
    }
    void record(int row) override
    {
        QStringList values;
        for (int c = 0; c < int(columns.size()); ++c) {
            const QVariant value = source.value(row, c);
            const db::FieldKind kind = columns[size_t(c)].kind;
            // The order matters: null first, then booleans as 1 or 0, then Currency values (a
            // custom type), then numeric kinds. Doubles get 17 significant digits so the value
            // reads back unchanged. Dates and times become quoted text, byte arrays NULL, and
            // anything else quoted text.
            if (isNull(value))
                values.append(QStringLiteral("NULL"));
            else if (kind == db::FieldKind::Boolean)
                values.append(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            else if (value.metaType() == QMetaType::fromType<db::Currency>())
                values.append(value.value<db::Currency>().toString());
            else if (db::isNumericKind(kind))
                values.append(value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                                  : value.toString());
            else if (value.typeId() == QMetaType::QDateTime)
                values.append(literal(db::dateTimeSecondsText(value.toDateTime())));
            else if (value.typeId() == QMetaType::QDate)
                values.append(literal(db::dateText(value.toDate())));
            else if (value.typeId() == QMetaType::QTime)
                values.append(literal(db::timeSecondsText(value.toTime())));
            else if (value.typeId() == QMetaType::QByteArray)
                values.append(QStringLiteral("NULL"));
            else
                values.append(literal(value.toString()));
        }
        putText(m_prefix + values.join(QStringLiteral(", ")) + QStringLiteral(");\r\n"));
    }

private:
    QString m_prefix;
};

// Builds the whole workbook in memory through XlsWriter and writes it out in one piece in end.
class ExcelWriter : public Writer {
public:
    using Writer::Writer;

protected:
    bool streams() const override { return false; }  // the workbook is made whole in memory anyway

    void begin() override
    {
        // The +1 counts the caption row that begin always adds. Because streams() is false,
        // prepare has run and rowCount is final here.
        if (source.rowCount() + 1 > XlsWriter::MaxRows)
            throw Error(QStringLiteral("Excel文件最多只能保存%1行数据，当前有%2行。")
                            .arg(XlsWriter::MaxRows - 1)
                            .arg(source.rowCount()));
        QVariantList captions;
        for (const Column &c : columns)
            captions.append(c.caption);
        // Sheet names lose the characters the check below forbids and are shortened to the
        // format's limit.
        m_xls.addSheet(options.title.isEmpty() ? QStringLiteral("Sheet1") : sheetName(options.title));
        m_xls.addRow(captions);
    }
    void record(int row) override
    {
        QVariantList cells;
        for (int c = 0; c < int(columns.size()); ++c) {
            QVariant value = source.value(row, c);
            // With formats, every cell becomes text and a null becomes an empty cell. Without
            // them, cells keep their types, except that Currency becomes a double and byte arrays
            // become empty.
            if (options.formats)
                cells.append(isNull(value) ? QVariant() : QVariant(text(row, c)));
            else if (value.metaType() == QMetaType::fromType<db::Currency>())
                cells.append(value.value<db::Currency>().toDouble());
            else if (value.typeId() == QMetaType::QByteArray)
                cells.append(QVariant());
            else
                cells.append(value);
        }
        m_xls.addRow(cells);
    }
    // A group row is a single cell holding the caption in the first column.
    void group(int row) override { m_xls.addRow({source.caption(row)}); }
    void footer(int row) override
    {
        QVariantList cells;
        for (int c = 0; c < int(columns.size()); ++c) {
            const QString summary = source.text(row, c);
            cells.append(summary.isEmpty() ? QVariant() : QVariant(summary));
        }
        m_xls.addRow(cells);
    }
    void end() override { put(m_xls.toBytes()); }

private:
    static QString sheetName(QString name)
    {
        static const QRegularExpression bad(QStringLiteral("[:\\\\/?*\\[\\]]"));
        name.replace(bad, QStringLiteral("_"));
        return name.left(XlsWriter::MaxSheetNameLength);
    }
    XlsWriter m_xls;
};

// The records of a source alone, for the targets that hold data only. Rows are
// asked for in order, so a streaming source is passed over once.
class RecordRows : public Source {
public:
    explicit RecordRows(Source &source) : m_source(source) {}
    bool prepare(const Progress &progress) override { return m_source.prepare(progress); }
    bool prepareToStream(const Progress &progress) override { return m_source.prepareToStream(progress); }
    const std::vector<Column> &columns() const override { return m_source.columns(); }
    // Scans source rows only as far as needed and remembers which ones are records. For source
    // rows Group, Record, Record, Footer, Record, m_rows ends as 1, 2, 4, so record 2 maps to
    // source row 4.
    bool hasRow(int row) override
    {
        while (int(m_rows.size()) <= row && m_source.hasRow(m_next)) {
            if (m_source.rowKind(m_next) == RowKind::Record)
                m_rows.push_back(m_next);
            ++m_next;
        }
        return row < int(m_rows.size());
    }
    // Drains the source by asking for one record past those found until hasRow fails.
    int rowCount() override
    {
        while (hasRow(int(m_rows.size()))) {
        }
        return int(m_rows.size());
    }
    // Keeps the source's -1 while its end is unknown; otherwise it counts the records, which may
    // read the rest of the source.
    int knownRowCount() override { return m_source.knownRowCount() < 0 ? -1 : rowCount(); }
    QVariant value(int row, int column) override { return m_source.value(m_rows[size_t(row)], column); }
    QString text(int row, int column) override { return m_source.text(m_rows[size_t(row)], column); }

private:
    Source &m_source;
    std::vector<int> m_rows;  // source row per record
    int m_next = 0;           // the next source row to look at
};

// Text is not wrapped in RecordRows: it still sees every row, but its group and footer hooks do
// nothing.
bool writeTo(Format format, Source &source, QIODevice &out, const Options &options, const Progress &progress)
{
    switch (format) {
    case Format::Excel: return ExcelWriter(source, out, options, progress).run();
    case Format::Html: return HtmlWriter(source, out, options, progress).run();
    case Format::Xml: return XmlWriter(source, out, options, progress).run();
    case Format::Text: return TextWriter(source, out, options, progress).run();
    case Format::Csv: {
        RecordRows records(source);
        return CsvWriter(records, out, options, progress).run();
    }
    case Format::Sql: {
        RecordRows records(source);
        return SqlWriter(records, out, options, progress).run();
    }
    case Format::Dbf: {
        RecordRows records(source);
        return detail::writeDbf(records, out, options, progress);
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace

// Renders value by the first number part of the pattern and keeps the text around it. With
// #,###,##0.00 and -1234.5: decimals 2, grouping on, minimum 1 digit, digits 1234.50, result
// -1,234.50. With 00.00￥ and 5.5 the result is 05.50￥.
QString formatNumber(double value, const QString &pattern)
{
    // The pattern's number part: the run of # 0 , . ; the rest is literal.
    static const QRegularExpression numberPart(QStringLiteral("[#0][#0,]*(\\.[#0]+)?|\\.[#0]+"));
    QRegularExpressionMatch m = numberPart.match(pattern);
    if (!m.hasMatch())
        return pattern;
    const QString number = m.captured(0);
    const int dot = number.indexOf(QLatin1Char('.'));
    // Decimals are the characters after the dot; integer digits come from the zeros before it.
    const int decimals = dot < 0 ? 0 : int(number.size() - dot - 1);
    const QString whole = dot < 0 ? number : number.left(dot);
    const bool grouping = whole.contains(QLatin1Char(','));
    const int minDigits = int(whole.count(QLatin1Char('0')));
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = decimals ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // A lone zero integer part is dropped when the pattern asks for no integer digits: #.## with
    // 0.5 gives .50.
    if (intPart == QLatin1String("0") && minDigits == 0)
        intPart.clear();
    while (intPart.size() < minDigits)
        intPart.prepend(QLatin1Char('0'));
    // Inserts commas every three digits from the right: 1234567 gives 1,234 567 split as
    // 1,234,567.
    if (grouping)
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    QString text = intPart + (decimals ? QLatin1Char('.') + fraction : QString());
    // The sign goes by the rounded digits, so -0.001 with two decimals prints 0.00 with no minus.
    const bool negative = value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return pattern.left(m.capturedStart()) + (negative ? QStringLiteral("-") : QString()) + text
         + pattern.mid(m.capturedEnd());
}

// Nulls give nullText. Currency is tested before the type switch because its typeId is a custom
// type. Booleans, dates, times and byte arrays go by the value's own type; other values use the
// pattern chosen by the column's kind, or plain toString.
QString Formats::format(const QVariant &value, db::FieldKind kind) const
{
    if (isNull(value))
        return nullText;
    using K = db::FieldKind;
    if (value.metaType() == QMetaType::fromType<db::Currency>())
        return formatNumber(value.value<db::Currency>().toDouble(), currency);
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? trueText : falseText;
    case QMetaType::QDateTime: return value.toDateTime().toString(dateTime);
    case QMetaType::QDate: return value.toDate().toString(date);
    case QMetaType::QTime: return value.toTime().toString(time);
    case QMetaType::QByteArray: return QStringLiteral("(BLOB)");
    default: break;
    }
    if (kind == K::Currency)
        return formatNumber(value.toDouble(), currency);
    if (db::isIntegerKind(kind))
        return formatNumber(value.toDouble(), integer);
    if (kind == K::Float || kind == K::Bcd)
        return formatNumber(value.toDouble(), floating);
    return value.toString();
}

// On an exception or a cancel cancelWriting discards the temporary file, so the target keeps its
// previous content; a failed commit is thrown as an Error.
bool write(Format format, Source &source, const QString &path, const Options &options, const Progress &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(file.errorString());
    bool done = false;
    try {
        done = writeTo(format, source, file, options, progress);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!done) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw Error(file.errorString());
    return true;
}

// Collects the same output into an in-memory buffer instead of a file; the result of writeTo is
// not returned.
QByteArray bytes(Format format, Source &source, const Options &options, const Progress &progress)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTo(format, source, buffer, options, progress);
    return buffer.data();
}

// Each field becomes a column whose name also serves as its caption.
RecordSetSource::RecordSetSource(const db::RecordSet &records) : m_records(records)
{
    for (const db::Field &f : records.fields())
        m_columns.push_back({f.name, f.name, f.kind});
}

// Nulls give empty text; Currency and date-times use the db text helpers, the latter to the
// second; other values use QVariant's own conversion.
QString RecordSetSource::text(int row, int column)
{
    const QVariant value = m_records.value(row, column);
    if (isNull(value))
        return {};
    if (value.metaType() == QMetaType::fromType<db::Currency>())
        return value.value<db::Currency>().toString();
    if (value.typeId() == QMetaType::QDateTime)
        return db::dateTimeSecondsText(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return db::dateText(value.toDate());
    return value.toString();
}

}  // namespace tableexport
