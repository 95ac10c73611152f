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
        // Characters without a GBK form become "?".
        QByteArray bytes;
        for (int i = 0; i < text.size(); ++i) {
            const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            std::optional<QByteArray> one = gbk::tryEncode(text.mid(i, n));
            bytes += one ? *one : QByteArray("?");
            i += n - 1;
        }
        return bytes;
    }
    // Bytes go out in blocks: a write per line costs more than the line.
    void put(const QByteArray &bytes)
    {
        m_pending += bytes;
        if (m_pending.size() >= kBlock)
            flush();
    }
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        if (out.write(m_pending) != m_pending.size())
            throw Error(out.errorString());
        m_pending.clear();
    }

    Source &source;
    QIODevice &out;
    const Options &options;
    const Progress &progress;
    const std::vector<Column> &columns;

private:
    static constexpr qsizetype kBlock = 1 << 16;
    QByteArray m_pending;
};

bool writeDbf(Source &records, QIODevice &out, const Options &options, const Progress &progress);

}  // namespace tableexport::detail
