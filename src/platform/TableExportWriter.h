#pragma once

// The shared base of the export's writers: one file format each, fed row by row.

#include "platform/Gbk.h"
#include "platform/TableExport.h"

#include <QIODevice>
#include <optional>

namespace tableexport::detail {

constexpr int kProgressStep = 256;

inline bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Writes rows through a device, reporting progress; false once cancelled.
class Writer {
public:
    Writer(Source &source, QIODevice &out, const Options &options, const Progress &progress)
        : source(source), out(out), options(options), progress(progress), columns(source.columns())
    {
    }
    virtual ~Writer() = default;

    bool run()
    {
        if (!(streams() ? source.prepareToStream(progress) : source.prepare(progress)))
            return false;
        begin();
        int row = 0;
        for (; source.hasRow(row); ++row) {
            if (row % kProgressStep == 0 && progress && !progress(row, source.knownRowCount()))
                return false;
            switch (source.rowKind(row)) {
            case Source::RowKind::Record: record(row); break;
            case Source::RowKind::Group: group(row); break;
            case Source::RowKind::Footer: footer(row); break;
            }
        }
        end();
        flush();
        if (progress && !progress(row, row))
            return false;
        return true;
    }

protected:
    // Whether the writer takes the rows as the source reads them (see prepareToStream);
    // a format whose start needs the number of rows does not.
    virtual bool streams() const { return true; }
    virtual void begin() {}
    virtual void record(int row) = 0;
    virtual void group(int row) { (void)row; }
    virtual void footer(int row) { (void)row; }
    virtual void end() {}

    QString text(int row, int column)
    {
        if (options.formats)
            return options.formats->format(source.value(row, column), columns[size_t(column)].kind);
        return source.text(row, column);
    }
    QByteArray encode(const QString &text) const
    {
        if (!options.gbk)
            return text.toUtf8();
        if (std::optional<QByteArray> bytes = gbk::tryEncode(text))
            return *bytes;
        // Characters without a GBK form become "?": found line by line, then character
        // by character in the lines that hold one.
        QByteArray bytes;
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            end = end < 0 ? text.size() : end + 1;
            const QString line = text.mid(start, end - start);
            start = end;
            if (std::optional<QByteArray> whole = gbk::tryEncode(line)) {
                bytes += *whole;
                continue;
            }
            for (int i = 0; i < line.size(); ++i) {
                const int n = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
                std::optional<QByteArray> one = gbk::tryEncode(line.mid(i, n));
                bytes += one ? *one : QByteArray("?");
                i += n - 1;
            }
        }
        return bytes;
    }
    // Text in the target's encoding. It is converted in blocks: a conversion per line
    // costs more than the line.
    void putText(QStringView text)
    {
        m_text += text;
        if (m_text.size() >= kTextBlock)
            flushText();
    }
    // Bytes go out in blocks too: a write per line costs more than the line.
    void put(const QByteArray &bytes)
    {
        flushText();
        append(bytes);
    }
    void flush()
    {
        flushText();
        if (m_pending.isEmpty())
            return;
        if (out.write(m_pending) != m_pending.size())
            throw Error(out.errorString());
        m_pending.resize(0);
    }

    Source &source;
    QIODevice &out;
    const Options &options;
    const Progress &progress;
    const std::vector<Column> &columns;

private:
    void flushText()
    {
        if (m_text.isEmpty())
            return;
        const QByteArray bytes = encode(m_text);
        m_text.resize(0);  // keeps its buffer for the next block
        append(bytes);
    }
    void append(const QByteArray &bytes)
    {
        m_pending += bytes;
        if (m_pending.size() >= kBlock)
            flush();
    }

    static constexpr qsizetype kBlock = 1 << 16;
    static constexpr qsizetype kTextBlock = 1 << 15;
    QString m_text;        // not yet converted
    QByteArray m_pending;  // not yet written
};

bool writeDbf(Source &records, QIODevice &out, const Options &options, const Progress &progress);

}  // namespace tableexport::detail
