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
        if (!source.prepare(progress))
            return false;
        const int total = source.rowCount();
        begin();
        for (int row = 0; row < total; ++row) {
            if (row % kProgressStep == 0 && progress && !progress(row, total))
                return false;
            switch (source.rowKind(row)) {
            case Source::RowKind::Record: record(row); break;
            case Source::RowKind::Group: group(row); break;
            case Source::RowKind::Footer: footer(row); break;
            }
        }
        end();
        if (progress && !progress(total, total))
            return false;
        return true;
    }

protected:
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
    void put(const QByteArray &bytes)
    {
        if (out.write(bytes) != bytes.size())
            throw Error(out.errorString());
    }

    Source &source;
    QIODevice &out;
    const Options &options;
    const Progress &progress;
    const std::vector<Column> &columns;
};

bool writeDbf(Source &records, QIODevice &out, const Options &options, const Progress &progress);

}  // namespace tableexport::detail
