#pragma once

// Foreign tables for the reader and import tests, written by other programs: dBase and
// Visual FoxPro tables by Python's dbf module (Debian's python3-dbf), workbooks and
// dBase tables by LibreOffice in headless mode, Paradox tables through pxlib.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QDate>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace fixtures {

// Runs a Python 3 script with Debian's interpreter (its dbf module); args follow the
// script. Throws with the script's error output when it fails.
inline void runPython(const QString &script, const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("python3 failed: " + p.readAllStandardError().toStdString());
}

// Converts a UTF-8 CSV file with LibreOffice (soffice --headless --convert-to). filter
// is the export filter with its options, e.g. "xls:MS Excel 97" or "dbf:dBase:76".
// Returns the written file.
inline QString convertWithLibreOffice(const QString &csvPath, const QString &filter, const QString &suffix)
{
    const QString outDir = QFileInfo(csvPath).absolutePath();
    QProcess p;
    // A profile of its own, so that parallel runs do not share LibreOffice's lock.
    const QString profile = QUrl::fromLocalFile(outDir + QStringLiteral("/lo-profile")).toString();
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
             QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"), filter,
             QStringLiteral("--outdir"), outDir, csvPath});
    if (!p.waitForFinished(180000))
        throw std::runtime_error("soffice did not finish");
    const QString out = outDir + QLatin1Char('/') + QFileInfo(csvPath).completeBaseName() + QLatin1Char('.') + suffix;
    if (!QFile::exists(out))
        throw std::runtime_error("soffice wrote nothing: " + p.readAllStandardError().toStdString()
                                 + p.readAllStandardOutput().toStdString());
    return out;
}

// A Paradox table written through pxlib. Columns: name, type (pxfAlpha, pxfLong,
// pxfShort, pxfNumber, pxfCurrency, pxfDate, pxfLogical, pxfBCD with its decimals,
// pxfMemoBLOb, pxfBLOb), width (17 for BCD). Values per row as texts in the file's own
// code page bytes (alpha, memo), the bytes of a blob, or numbers as text ("inf" too);
// empty means NULL. A table with memo or blob fields gets its .mb file beside it.
struct PxColumn {
    const char *name;
    char type;
    int width;
    int decimals = 0;
};
inline void writeParadox(const QString &path, const std::vector<PxColumn> &columns,
                         const std::vector<std::vector<QByteArray>> &rows, int codePage)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    // pxlib takes the field array and frees it with the document.
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, columns.size() * sizeof(pxfield_t), "fields"));
    for (size_t i = 0; i < columns.size(); ++i) {
        fields[i].px_fname = PX_strdup(doc, columns[i].name);
        fields[i].px_ftype = columns[i].type;
        fields[i].px_flen = columns[i].width;
        fields[i].px_fdc = columns[i].decimals;
    }
    if (PX_create_file(doc, fields, int(columns.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("PX_create_file failed");
    PX_set_value(doc, "codepage", float(codePage));
    PX_set_parameter(doc, "tablename", "t");
    const bool hasBlob = std::any_of(columns.begin(), columns.end(),
                                     [](const PxColumn &c) { return c.type == pxfMemoBLOb || c.type == pxfBLOb; });
    const QString blobPath = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".mb");
    if (hasBlob && PX_set_blob_file(doc, QFile::encodeName(blobPath).constData()) < 0)  // written, not read
        throw std::runtime_error("PX_set_blob_file failed");
    int recordSize = 0;
    for (const PxColumn &c : columns)
        recordSize += c.width;
    std::vector<char> record(static_cast<size_t>(recordSize), 0);
    for (const auto &row : rows) {
        std::fill(record.begin(), record.end(), 0);
        int offset = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const QByteArray &v = row[i];
            char *at = record.data() + offset;
            const PxColumn &c = columns[i];
            if (!v.isEmpty()) {
                switch (c.type) {
                case pxfAlpha: memcpy(at, v.constData(), size_t(qMin<qsizetype>(v.size(), c.width))); break;
                case pxfLong: PX_put_data_long(doc, at, c.width, v.toInt()); break;
                case pxfShort: PX_put_data_short(doc, at, c.width, short(v.toInt())); break;
                case pxfNumber: case pxfCurrency: PX_put_data_double(doc, at, c.width, v.toDouble()); break;
                case pxfBCD: {
                    QByteArray text = v;
                    PX_put_data_bcd(doc, at, c.decimals, text.data());
                    break;
                }
                case pxfMemoBLOb: case pxfBLOb: {
                    QByteArray bytes = v;
                    if (PX_put_data_blob(doc, at, c.width, bytes.data(), int(bytes.size())) < 0)
                        throw std::runtime_error("PX_put_data_blob failed");
                    break;
                }
                case pxfDate: {
                    const QDate d = QDate::fromString(QString::fromLatin1(v), QStringLiteral("yyyy-MM-dd"));
                    PX_put_data_long(doc, at, c.width, int(PX_GregorianToSdn(d.year(), d.month(), d.day()) - 1721425));
                    break;
                }
                case pxfLogical: PX_put_data_byte(doc, at, c.width, v == "1" ? 1 : 0); break;
                }
            }
            offset += c.width;
        }
        if (PX_put_record(doc, record.data()) < 0)
            throw std::runtime_error("PX_put_record failed");
    }
    PX_close(doc);
    PX_delete(doc);
}

}  // namespace fixtures
