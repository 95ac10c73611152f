/*
 * Parses an in-memory compound file. It checks the header, gathers the allocation table from the
 * header and the DIFAT sectors, reads the directory entries, and loads the mini stream and its
 * table when present. hasStream and stream look a name up among the root's members and rebuild a
 * stream from its sector chain, taking it from the mini stream when its size is below the cutoff.
 * Sector numbers and chains are checked as they are followed. An inconsistency throws Damaged,
 * while bytes that are not a compound file at all throw NotCompound.
 */
#include "platform/CompoundFile.h"

#include <QtEndian>

#include <vector>

namespace {

constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int HeaderDifatEntries = 109;
constexpr int EntrySize = 128;

quint16 get16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 get32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

using Damaged = CompoundFile::Damaged;

}  // namespace

CompoundFile::CompoundFile(const QByteArray &bytes) : m_bytes(bytes)
{
    static const char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Fewer than 512 bytes, or different first eight bytes, means the data is no compound file.
    // That is reported as NotCompound rather than Damaged.
    if (m_bytes.size() < 512 || !m_bytes.startsWith(QByteArray::fromRawData(Signature, 8)))
        throw NotCompound();
    if (get16(m_bytes, 28) != 0xFFFE)
        throw Damaged(QStringLiteral("复合文件头的字节顺序标记无效"));
    m_sectorShift = get16(m_bytes, 30);
    // Only shifts 9 and 12 are taken, giving 512- or 4096-byte sectors. The mini shift must be 6,
    // which gives 64-byte mini sectors.
    if (m_sectorShift != 9 && m_sectorShift != 12)
        throw Damaged(QStringLiteral("复合文件的扇区大小无效"));
    m_sectorSize = 1u << m_sectorShift;
    const int miniShift = get16(m_bytes, 32);
    if (miniShift != 6)
        throw Damaged(QStringLiteral("复合文件的小扇区大小无效"));
    m_miniSectorSize = 1u << miniShift;
    // A file no longer than one sector holds only the header.
    if (quint64(m_bytes.size()) <= m_sectorSize)
        throw Damaged(QStringLiteral("文件只有文件头，没有内容"));
    // The header fills the first sector-sized slot, so sectors are counted over the rest, rounding
    // up. A 1512-byte file with 512-byte sectors has (1000 + 511) / 512 = 2 sectors.
    m_sectorCount = quint32((quint64(m_bytes.size()) - m_sectorSize + m_sectorSize - 1) / m_sectorSize);

    const quint32 fatSectors = get32(m_bytes, 44);
    const quint32 firstDirSector = get32(m_bytes, 48);
    m_miniCutoff = get32(m_bytes, 56);
    const quint32 firstMiniFatSector = get32(m_bytes, 60);
    const quint32 miniFatSectors = get32(m_bytes, 64);
    quint32 difatSector = get32(m_bytes, 68);
    const quint32 difatSectors = get32(m_bytes, 72);
    // Zero allocation-table sectors, or more than the file holds, are refused before any is read.
    if (fatSectors == 0 || fatSectors > m_sectorCount)
        throw Damaged(QStringLiteral("复合文件头中分配表的扇区数无效"));
    if (difatSectors > m_sectorCount)
        throw Damaged(QStringLiteral("复合文件头中扩展分配表的扇区数无效"));

    // The sectors of the allocation table: 109 in the header, the rest in a chain of
    // DIFAT sectors whose last entry names the next one.
    QList<quint32> fatIds;
    // At most 109 numbers come from the header, and fewer when fatSectors is smaller.
    for (int i = 0; i < HeaderDifatEntries && quint32(fatIds.size()) < fatSectors; ++i)
        fatIds.append(get32(m_bytes, 76 + 4 * i));
    {
        std::vector<bool> seen(m_sectorCount, false);
        // A 512-byte DIFAT sector holds 128 numbers. The first 127 name allocation-table sectors,
        // and the last names the next DIFAT sector.
        const quint32 perSector = m_sectorSize / 4 - 1;
        quint32 read = 0;
        while (quint32(fatIds.size()) < fatSectors) {
            // The chain fails when it needs more DIFAT sectors than the header counts, or when it
            // names a sector past the file.
            if (read == difatSectors || difatSector >= m_sectorCount)
                throw Damaged(QStringLiteral("扩展分配表的扇区链中断"));
            if (seen[difatSector])
                throw Damaged(QStringLiteral("扩展分配表的扇区链出现循环"));
            seen[difatSector] = true;
            const QByteArray s = sector(difatSector);
            for (quint32 i = 0; i < perSector && quint32(fatIds.size()) < fatSectors; ++i)
                fatIds.append(get32(s, 4 * i));
            difatSector = get32(s, 4 * perSector);
            ++read;
        }
    }
    // Each allocation-table sector adds sectorSize / 4 entries, 128 for 512-byte sectors, so m_fat
    // is indexed by sector number.
    m_fat.reserve(qsizetype(fatSectors) * (m_sectorSize / 4));
    for (quint32 id : fatIds) {
        if (id >= m_sectorCount)
            throw Damaged(QStringLiteral("分配表的扇区号%1超出文件").arg(id));
        const QByteArray s = sector(id);
        for (quint32 i = 0; i < m_sectorSize / 4; ++i)
            m_fat.append(get32(s, 4 * i));
    }

    // The directory: 128-byte entries in a chain of sectors.
    const QByteArray directory = readChain(chain(firstDirSector, m_fat, m_sectorCount, QStringLiteral("目录")));
    const qsizetype entryCount = directory.size() / EntrySize;
    m_entries.reserve(entryCount);
    for (qsizetype i = 0; i < entryCount; ++i) {
        const qsizetype at = i * EntrySize;
        Entry e;
        const int nameBytes = get16(directory, at + 64);
        e.type = quint8(directory.at(at + 66));
        // Only storage, stream and root entries have their names read. Other entries keep an empty
        // name.
        if (e.type == 1 || e.type == 2 || e.type == 5) {
            if (nameBytes > 64 || nameBytes % 2 != 0)
                throw Damaged(QStringLiteral("目录项%1的名称长度无效").arg(i));
            // nameBytes counts the closing zero: 12 bytes give 12 / 2 - 1 = 5 characters, and 0
            // gives an empty name.
            const int chars = nameBytes > 0 ? nameBytes / 2 - 1 : 0;  // without the closing 0
            e.name.resize(chars);
            for (int c = 0; c < chars; ++c)
                e.name[c] = QChar(get16(directory, at + 2 * c));
        }
        e.left = get32(directory, at + 68);
        e.right = get32(directory, at + 72);
        e.child = get32(directory, at + 76);
        e.start = get32(directory, at + 116);
        e.size = get32(directory, at + 120);
        // The size's upper 32 bits are used only with 4096-byte sectors. With 512-byte sectors
        // they are ignored.
        if (m_sectorShift == 12)
            e.size |= quint64(get32(directory, at + 124)) << 32;
        m_entries.append(e);
    }
    if (m_entries.isEmpty() || m_entries.first().type != 5)
        throw Damaged(QStringLiteral("目录没有根项"));

    // The mini stream (the root entry's sectors) and its allocation table hold the
    // streams shorter than the cutoff. They are read only when such a stream exists.
    if (miniFatSectors > 0 && firstMiniFatSector != EndOfChain) {
        const QByteArray table = readChain(chain(firstMiniFatSector, m_fat, miniFatSectors, QStringLiteral("小扇区分配表")));
        m_miniFat.reserve(table.size() / 4);
        for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
            m_miniFat.append(get32(table, i));
        const Entry &root = m_entries.first();
        // The root's size is rounded up to whole sectors: 3000 bytes in 512-byte sectors give 6.
        const quint64 rootSectors = (root.size + m_sectorSize - 1) / m_sectorSize;
        if (rootSectors > m_sectorCount)
            throw Damaged(QStringLiteral("小扇区流的长度超出文件"));
        if (root.size > 0) {
            // The chain is capped at rootSectors so that a longer chain pulls in no extra sectors.
            // The result is then cut to the root's exact size.
            m_miniStream = readChain(chain(root.start, m_fat, quint32(rootSectors), QStringLiteral("小扇区流")));
            if (quint64(m_miniStream.size()) < root.size)
                throw Damaged(QStringLiteral("小扇区流比它的长度短"));
            m_miniStream.truncate(qsizetype(root.size));
        }
    }
}

// A sector's bytes; the file's last sector may be short and reads as zeros past the end.
QByteArray CompoundFile::sector(quint32 id) const
{
    Q_ASSERT(id < m_sectorCount);
    // Sector 0 starts right after the header slot, at byte sectorSize, and sector id starts at (id
    // + 1) * sectorSize.
    const qint64 at = (qint64(id) + 1) * m_sectorSize;
    QByteArray s = m_bytes.mid(at, m_sectorSize);
    if (quint32(s.size()) < m_sectorSize)
        s.append(QByteArray(m_sectorSize - s.size(), '\0'));
    return s;
}

// The first sectors of a chain in the given table, at most limit of them (a chain may be
// longer than what it holds). Every number must name a sector of the file (or of the
// mini stream) and none may come twice.
QList<quint32> CompoundFile::chain(quint32 start, const QList<quint32> &table, quint32 limit, const QString &name) const
{
    // The table's address tells whether the chain is in the mini table, so callers must pass
    // m_miniFat itself, not a copy.
    const bool mini = &table == &m_miniFat;
    // For the mini table, only numbers inside the loaded mini stream are valid. When no mini
    // stream was read, none are.
    const quint64 available = mini ? quint64(m_miniStream.size()) / m_miniSectorSize : m_sectorCount;
    QList<quint32> sectors;
    std::vector<bool> seen;
    quint32 id = start;
    // The loop stops at the end marker or after limit sectors, whichever comes first. A chain that
    // starts at the end marker is empty.
    while (id != EndOfChain && quint32(sectors.size()) < limit) {
        if (id > MaxRegularSector || id >= available || id >= quint64(table.size()))
            throw Damaged(QStringLiteral("%1的扇区链含有无效的扇区号%2").arg(name).arg(id));
        // The seen list is made at the first valid number and sized to what the test above admits,
        // so every id that passes that test indexes it.
        if (seen.empty())
            seen.assign(qMin<quint64>(available, quint64(table.size())), false);
        if (seen[id])
            throw Damaged(QStringLiteral("%1的扇区链出现循环").arg(name));
        seen[id] = true;
        sectors.append(id);
        id = table.at(id);
    }
    return sectors;
}

QByteArray CompoundFile::readChain(const QList<quint32> &sectors) const
{
    QByteArray data;
    data.reserve(qsizetype(sectors.size()) * m_sectorSize);
    for (quint32 id : sectors)
        data += sector(id);
    return data;
}

// The entries of the root storage form a tree through their left, right and child
// numbers; each entry is visited once at most, so a damaged tree cannot loop.
int CompoundFile::findInRoot(const QString &name) const
{
    // Each entry is marked when it is taken from the list. A second visit, or a number past the
    // entries, throws.
    std::vector<bool> seen(m_entries.size(), false);
    QList<quint32> pending{m_entries.first().child};
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        if (id == NoStream)
            continue;
        if (id >= quint32(m_entries.size()) || seen[id])
            throw Damaged(QStringLiteral("目录树含有无效或重复的项"));
        seen[id] = true;
        const Entry &e = m_entries.at(id);
        // Only stream entries match, by case-insensitive name. A storage of the same name is
        // passed over.
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(id);
        // Only left and right are followed from here, never child, so the search covers the root's
        // own members and no nested storage.
        pending.append(e.left);
        pending.append(e.right);
    }
    return -1;
}

bool CompoundFile::hasStream(const QString &name) const
{
    return findInRoot(name) >= 0;
}

QByteArray CompoundFile::stream(const QString &name) const
{
    const int index = findInRoot(name);
    if (index < 0)
        return QByteArray();
    const Entry &e = m_entries.at(index);
    // An empty stream returns an empty array without following any chain.
    if (e.size == 0)
        return QByteArray();
    const QString what = QStringLiteral("流“%1”").arg(e.name);
    // Sizes below the cutoff are stored in 64-byte mini sectors: a 100-byte stream takes 2 of
    // them, and the 128 bytes are cut back to 100.
    if (e.size < m_miniCutoff) {
        const quint64 count = (e.size + m_miniSectorSize - 1) / m_miniSectorSize;
        const QList<quint32> sectors =
            chain(e.start, m_miniFat, quint32(qMin<quint64>(count, 0xFFFFFFFFu)), what);
        // A chain that ends early means the stream is shorter than its stated size.
        if (quint64(sectors.size()) < count)
            throw Damaged(QStringLiteral("%1比它的长度短").arg(what));
        QByteArray data;
        data.reserve(qsizetype(e.size));
        for (quint32 id : sectors)
            data += m_miniStream.mid(qsizetype(id) * m_miniSectorSize, m_miniSectorSize);
        data.truncate(qsizetype(e.size));
        return data;
    }
    const quint64 count = (e.size + m_sectorSize - 1) / m_sectorSize;
    // A stated size that needs more sectors than the file has is refused before the chain is
    // followed.
    if (count > m_sectorCount)
        throw Damaged(QStringLiteral("%1的长度超出文件").arg(what));
    const QList<quint32> sectors = chain(e.start, m_fat, quint32(count), what);
    if (quint64(sectors.size()) < count)
        throw Damaged(QStringLiteral("%1比它的长度短").arg(what));
    QByteArray data = readChain(sectors);
    // The last sector is cut to the stated size: 1000 bytes in 512-byte sectors read 1024 and keep
    // 1000.
    data.truncate(qsizetype(e.size));
    return data;
}
