#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// Reads streams out of a compound file (OLE2 structured storage, the container of
// Excel 97-2003 workbooks). Every sector number, chain, size and name is checked
// against the file: a damaged file gives a Damaged exception saying what is wrong,
// never a read outside the file, an endless loop or memory beyond the file's size.
class CompoundFile {
public:
    // The file is no compound file at all (wrong signature, too short for a header).
    struct NotCompound : std::runtime_error {
        NotCompound() : std::runtime_error("not a compound file") {}
    };
    // The file starts as a compound file but its structure is broken; reason says how.
    struct Damaged : std::runtime_error {
        explicit Damaged(const QString &why) : std::runtime_error(why.toStdString()), reason(why) {}
        QString reason;
    };

    // Reads the header, the allocation tables and the directory. The bytes are kept
    // (implicitly shared) until the object goes.
    explicit CompoundFile(const QByteArray &bytes);

    // True when the root storage holds a stream of that name (letter case ignored).
    bool hasStream(const QString &name) const;
    // The contents of the stream of that name in the root storage; throws Damaged when
    // its sectors cannot be followed, an empty array when there is no such stream.
    QByteArray stream(const QString &name) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0;  // 1 storage, 2 stream, 5 root
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    QByteArray sector(quint32 id) const;
    QList<quint32> chain(quint32 start, const QList<quint32> &table, quint32 limit, const QString &what) const;
    QByteArray readChain(const QList<quint32> &sectors) const;
    int findInRoot(const QString &name) const;

    QByteArray m_bytes;
    int m_sectorShift = 9;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0;  // sectors after the header that the file holds (the last may be short)
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QList<Entry> m_entries;
    QByteArray m_miniStream;
};
