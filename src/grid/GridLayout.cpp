/*
 * Converts a GridLayout to and from the flat key/value entries of one layout-file section.
 * toEntries writes ColumnCount, one ColumnN entry per column, then the sort, view-option,
 * grouping, summary, filter and band keys. fromEntries reads them back through the caller's
 * lookup, drops damaged entries one by one and fails only without a usable ColumnCount. Lists
 * inside one value are joined with '|', and bands are separated by ';'.
 */
#include "grid/GridLayout.h"

#include <QStringList>
#include <QUrl>

namespace {

// Right wins over centre, and every other value, justify included, is written as Left; vertical
// flags are dropped, so only three horizontal alignments survive a round trip.
QString alignmentName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return QStringLiteral("Right");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("Center");
    return QStringLiteral("Left");
}

// Case-insensitive; an empty or unknown name gives Left.
Qt::Alignment alignmentFromName(const QString &name)
{
    if (name.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight;
    if (name.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

const char *const kColumnCount = "ColumnCount";

}  // namespace

std::vector<std::pair<QString, QString>> GridLayout::toEntries() const
{
    std::vector<std::pair<QString, QString>> entries;
    // fromEntries checks this key first: a section without a valid count there is taken as no
    // layout.
    entries.emplace_back(kColumnCount, QString::number(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column &c = columns[i];
        // id,width,visible,cell alignment,caption alignment; the id is taken up to the
        // fourth comma from the right, so it may hold commas itself.
        entries.emplace_back(QStringLiteral("Column%1").arg(i),
                             QStringList{c.id, QString::number(c.width), flag(c.visible),
                                         alignmentName(c.alignment), alignmentName(c.headerAlignment)}
                                 .join(QLatin1Char(',')));
    }
    // The first key also as SortColumn/SortOrder, which files of earlier versions hold alone.
    const bool sorted = !sortColumns.empty();
    // Without a sort, SortColumn is empty and SortOrder is "Ascending".
    entries.emplace_back(QStringLiteral("SortColumn"), sorted ? sortColumns.front().first : QString());
    entries.emplace_back(QStringLiteral("SortOrder"), sorted && sortColumns.front().second
                                                          ? QStringLiteral("Descending")
                                                          : QStringLiteral("Ascending"));
    QStringList sortList;
    // Each key is written as id:A or id:D; fromEntries splits at the last colon, so an id may hold
    // colons but not '|'.
    for (const auto &[id, descending] : sortColumns)
        sortList.append(id + (descending ? QStringLiteral(":D") : QStringLiteral(":A")));
    entries.emplace_back(QStringLiteral("SortColumns"), sortList.join(QLatin1Char('|')));
    entries.emplace_back(QStringLiteral("GroupPanel"), flag(groupPanel));
    entries.emplace_back(QStringLiteral("ColumnFilter"), flag(columnFilter));
    entries.emplace_back(QStringLiteral("Footer"), flag(footer));
    entries.emplace_back(QStringLiteral("IncrementalSearch"), flag(incrementalSearch));
    entries.emplace_back(QStringLiteral("RecordIndicator"), flag(recordIndicator));
    entries.emplace_back(QStringLiteral("MultiSort"), flag(multiSort));
    entries.emplace_back(QStringLiteral("LoadAll"), flag(loadAll));
    entries.emplace_back(QStringLiteral("GroupColumns"), groupColumns.join(QLatin1Char('|')));
    QStringList summaries;
    for (const auto &[id, kind] : footerSummaries)
        summaries.append(id + QLatin1Char(':') + QString::number(kind));
    entries.emplace_back(QStringLiteral("FooterSummaries"), summaries.join(QLatin1Char('|')));
    QStringList groupSummaryList;
    for (const auto &[id, kind] : groupSummaries)
        groupSummaryList.append(id + QLatin1Char(':') + QString::number(kind));
    entries.emplace_back(QStringLiteral("GroupSummaries"), groupSummaryList.join(QLatin1Char('|')));
    // Cell texts may hold any character: each part is percent-encoded, which also keeps
    // the file's code page out of the way.
    QStringList filterList;
    for (const auto &[id, text] : valueFilters)
        filterList.append(QString::fromLatin1(QUrl::toPercentEncoding(id)) + QLatin1Char('=')
                          + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    entries.emplace_back(QStringLiteral("ValueFilters"), filterList.join(QLatin1Char('|')));
    QStringList bandList;
    // Group and band ids are joined as they are, so ids here must hold neither '|' nor ';' to be
    // read back unchanged.
    for (const QStringList &band : bands)
        bandList.append(band.join(QLatin1Char('|')));
    entries.emplace_back(QStringLiteral("Bands"), bandList.join(QLatin1Char(';')));
    entries.emplace_back(QStringLiteral("FixedLeft"), flag(fixedLeft));
    entries.emplace_back(QStringLiteral("FixedRight"), flag(fixedRight));
    return entries;
}

std::optional<GridLayout> GridLayout::fromEntries(const std::function<QString(const QString &key)> &read)
{
    bool ok = false;
    // A missing, non-numeric or negative count means no layout; a count of 0 gives a valid layout
    // without columns.
    int count = read(kColumnCount).trimmed().toInt(&ok);
    if (!ok || count < 0)
        return std::nullopt;
    GridLayout layout;
    for (int i = 0; i < count; ++i) {
        // Taken from the right: "a,b,120,1,Left,Right" gives caption alignment Right, cell
        // alignment Left, visible, width 120 and id "a,b". Entries with fewer than five parts, a
        // bad or negative width, or an empty id are skipped alone.
        QStringList parts = read(QStringLiteral("Column%1").arg(i)).split(QLatin1Char(','));
        if (parts.size() < 5)
            continue;
        Column c;
        c.headerAlignment = alignmentFromName(parts.takeLast().trimmed());
        c.alignment = alignmentFromName(parts.takeLast().trimmed());
        // Any text other than "0", even an empty one, counts as visible.
        c.visible = parts.takeLast().trimmed() != QLatin1String("0");
        c.width = parts.takeLast().trimmed().toInt(&ok);
        c.id = parts.join(QLatin1Char(','));
        if (!ok || c.width < 0 || c.id.isEmpty())
            continue;
        layout.columns.push_back(c);
    }
    // True only for exactly "1" after trimming; a missing key gives false.
    auto on = [&](const char *key) { return read(QString::fromLatin1(key)).trimmed() == QLatin1String("1"); };
    // colon > 0 requires a non-empty id, and the order must be exactly A or D; other entries are
    // dropped.
    for (const QString &entry : read(QStringLiteral("SortColumns")).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int colon = int(entry.lastIndexOf(QLatin1Char(':')));
        const QString order = entry.mid(colon + 1).trimmed();
        if (colon > 0 && (order == QLatin1String("A") || order == QLatin1String("D")))
            layout.sortColumns.emplace_back(entry.left(colon), order == QLatin1String("D"));
    }
    // Entries from earlier versions are used only when SortColumns yielded nothing. Any SortOrder
    // other than "Descending", in any case, means ascending.
    if (layout.sortColumns.empty() && !read(QStringLiteral("SortColumn")).isEmpty())
        layout.sortColumns.emplace_back(
            read(QStringLiteral("SortColumn")),
            read(QStringLiteral("SortOrder")).trimmed().compare(QLatin1String("Descending"), Qt::CaseInsensitive) == 0);
    layout.groupPanel = on("GroupPanel");
    layout.columnFilter = on("ColumnFilter");
    layout.footer = on("Footer");
    layout.incrementalSearch = on("IncrementalSearch");
    layout.recordIndicator = on("RecordIndicator");
    layout.multiSort = on("MultiSort");
    layout.loadAll = on("LoadAll");
    layout.groupColumns = read(QStringLiteral("GroupColumns")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Without a colon, lastIndexOf gives -1 and the entry is rejected. Kinds 0 to 5 are the six
    // Summary values.
    const auto readSummaries = [&](const QString &key, std::vector<std::pair<QString, int>> &into) {
        for (const QString &entry : read(key).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const int colon = int(entry.lastIndexOf(QLatin1Char(':')));
            bool valid = false;
            const int kind = entry.mid(colon + 1).toInt(&valid);
            if (colon > 0 && valid && kind >= 0 && kind <= 5)
                into.emplace_back(entry.left(colon), kind);
        }
    };
    readSummaries(QStringLiteral("FooterSummaries"), layout.footerSummaries);
    readSummaries(QStringLiteral("GroupSummaries"), layout.groupSummaries);
    for (const QString &entry : read(QStringLiteral("ValueFilters")).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Entries with other than exactly one '=' are skipped, and so are pairs whose id or text
        // decodes to empty.
        const QStringList parts = entry.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const QString id = QUrl::fromPercentEncoding(parts[0].trimmed().toLatin1());
        const QString text = QUrl::fromPercentEncoding(parts[1].trimmed().toLatin1());
        if (!id.isEmpty() && !text.isEmpty())
            layout.valueFilters.emplace_back(id, text);
    }
    for (const QString &band : read(QStringLiteral("Bands")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        layout.bands.push_back(band.split(QLatin1Char('|'), Qt::SkipEmptyParts));
    // More than three bands discards all of them, so the grid locks no columns.
    if (layout.bands.size() > 3)
        layout.bands.clear();  // not a layout of ours
    // The fixed flags count only when at least one band was read.
    layout.fixedLeft = !layout.bands.empty() && on("FixedLeft");
    layout.fixedRight = !layout.bands.empty() && on("FixedRight");
    return layout;
}
