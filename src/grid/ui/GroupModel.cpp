/*
 * Shows the rows of a record set model, filtered by per-column values and optionally grouped, as
 * one flat table model. regroup() builds the tree of groups in m_groups with the top-level ids in
 * m_top, and records in m_placeOf where each record landed. flatten() then lays out the open
 * groups as m_entries, which rowCount(), data() and the other row methods read. Source changes
 * arrive through the beginChange()/endChange() pair, guarded by m_changing and skipped while
 * m_paused is set. Open groups are remembered in m_open by group key, so they stay open across
 * regroups.
 */
#include "grid/ui/GroupModel.h"

#include "grid/DataSetSort.h"
#include "grid/RecordSetModel.h"
#include "grid/Summary.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <numeric>

// Each "about to" signal of the source is paired with the signal that ends it, so every structural
// change of the source becomes exactly one reset of this model.
GroupModel::GroupModel(RecordSetModel *source, QObject *parent) : QAbstractTableModel(parent), m_source(source)
{
    // Every change of the rows groups them again; the view sees one reset.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &GroupModel::beginChange);
    connect(source, &QAbstractItemModel::modelReset, this, &GroupModel::endChange);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, &GroupModel::beginChange);
    connect(source, &QAbstractItemModel::rowsInserted, this, &GroupModel::endChange);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GroupModel::beginChange);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &GroupModel::endChange);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &GroupModel::beginChange);
    connect(source, &QAbstractItemModel::layoutChanged, this, &GroupModel::endChange);
    connect(source, &QAbstractItemModel::dataChanged, this, &GroupModel::sourceDataChanged);
    // Vertical header changes are passed on for every row, because source row numbers do not match
    // this model's rows once it filters or groups.
    connect(source, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int first, int last) {
        if (o == Qt::Horizontal)
            emit headerDataChanged(o, first, last);
        else if (rowCount() > 0)
            emit headerDataChanged(o, 0, rowCount() - 1);
    });
}

// Changed values regroup the rows only when a record leaves its group or the filter's
// verdict on it changes; otherwise the rows stay (an open cell editor with them) and
// only the changed cells and the group footers are shown again.
void GroupModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // An empty role list means every role changed. During a reset that is already running, the
    // regroup in endChange() covers the change.
    if (m_changing || (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole)))
        return;
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // A record that left its place regroups everything as one reset; the other records of the
    // range are not checked after that.
    for (int record = topLeft.row(); record <= bottomRight.row(); ++record) {
        if (!isPlaced(record)) {
            beginChange();
            endChange();
            return;
        }
    }
    // Footers are recomputed for every group, because a changed value may alter any group's
    // summary. Then only footer rows and the rows of the changed records are refreshed.
    computeFooters();
    for (int row = 0; row < rowCount(); ++row) {
        const Entry &e = m_entries[size_t(row)];
        if (e.kind == RowKind::Footer || (e.kind == RowKind::Record && e.record >= topLeft.row()
                                          && e.record <= bottomRight.row()))
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

// Whether a record is still where the last grouping put it: shown or filtered out as
// then, and in the group of its values.
bool GroupModel::isPlaced(int record) const
{
    // A record number outside m_placeOf, for example one that existed in no grouping yet, counts
    // as moved.
    if (record < 0 || size_t(record) >= m_placeOf.size())
        return false;
    const int place = m_placeOf[size_t(record)];
    // For example, a record stored as kFilteredOut that now passes the filter has left its place.
    if (passes(record) != (place != kFilteredOut))
        return false;
    // A shown ungrouped record has no group to leave.
    if (place < 0)
        return true;
    // Reached only when group columns exist. The key is built in the same form as in build(), so
    // with group columns City and Year and values Paris and 2020 both sides are
    // separator+Paris+separator+2020.
    return groupKeyOf(record, int(m_columns.size()) - 1) == m_groups[size_t(place)].key;
}

QString GroupModel::groupKeyOf(int record, int level) const
{
    QString key;
    // Each level's text is prefixed with the separator, so the values "a","bc" and "ab","c" give
    // different keys.
    for (int l = 0; l <= level; ++l)
        key += QChar(0x1f) + cellText(record, m_columns[l]);
    return key;
}

// While paused, beginChange() does nothing, so m_entries may refer to stale source rows until
// unpausing rebuilds everything in one reset.
void GroupModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (!paused) {
        beginResetModel();
        regroup();
        endResetModel();
    }
}

// A second begin before its end, for example rowsAboutToBeInserted during a reset, is ignored.
void GroupModel::beginChange()
{
    if (m_changing || m_paused)
        return;
    m_changing = true;
    beginResetModel();
}

void GroupModel::endChange()
{
    // An end without a begin of its own (one that was skipped while paused) does not reset.
    if (!m_changing)
        return;
    regroup();
    m_changing = false;
    endResetModel();
}

// descending may be shorter than columns; levels without an entry sort ascending.
void GroupModel::setGroupColumns(const QList<int> &columns, const QList<bool> &descending)
{
    beginResetModel();
    m_columns = columns;
    m_descending = descending;
    regroup();
    endResetModel();
}

void GroupModel::setValueFilters(const QMap<int, QString> &filters)
{
    beginResetModel();
    m_filters = filters;
    regroup();
    endResetModel();
}

// The text a filter uses to match empty cells (see passes()).
QString GroupModel::blankText()
{
    return QStringLiteral("(空白)");
}

QString GroupModel::cellText(int record, int column) const
{
    // For check box columns the text comes from the record set's field value, trimmed, instead of
    // the source's display role. A column without a field gives empty text.
    if (m_source->column(column).editor == GridColumn::Editor::CheckBox) {
        const int field = m_source->fieldIndex(column);
        return field < 0 ? QString() : RecordSetModel::displayText(m_source->recordSet()->value(record, field)).trimmed();
    }
    return m_source->data(m_source->index(record, column), Qt::DisplayRole).toString();
}

bool GroupModel::passes(int record) const
{
    // All filters must match. An empty cell matches only the filter value blankText(). With
    // filters {2: "Paris"}, a record passes only when column 2 shows "Paris".
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const QString shown = cellText(record, it.key());
        if (shown.isEmpty() ? it.value() != blankText() : shown != it.value())
            return false;
    }
    return true;
}

std::vector<int> GroupModel::shownRecords() const
{
    std::vector<int> rows;
    // A source that no longer exists, so the QPointer is null, gives no records.
    const int count = m_source ? m_source->rowCount() : 0;
    for (int r = 0; r < count; ++r)
        if (passes(r))
            rows.push_back(r);
    return rows;
}

void GroupModel::setFootersVisible(bool visible)
{
    if (m_footers == visible)
        return;
    beginResetModel();
    m_footers = visible;
    computeFooters();
    flatten();
    endResetModel();
}

void GroupModel::setSummaries(std::vector<GridColumn::Summary> kinds)
{
    m_summaries = std::move(kinds);
    computeFooters();
    for (int row = 0; row < rowCount(); ++row)
        if (m_entries[size_t(row)].kind == RowKind::Footer)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Must run between beginResetModel() and endResetModel(). A missing or closed record set leaves
// the model empty.
void GroupModel::regroup()
{
    m_placeOf.clear();
    m_groups.clear();
    m_top.clear();
    m_entries.clear();
    db::RecordSet *records = m_source ? m_source->recordSet() : nullptr;
    if (!records || !records->isOpen())
        return;
    std::vector<int> order = shownRecords();
    // Every source row starts out as filtered out; rows that pass are overwritten below.
    m_placeOf.assign(size_t(m_source->rowCount()), kFilteredOut);
    // Without group columns the entries are the passing records in order. flatten() leaves them as
    // they are.
    if (m_columns.isEmpty()) {
        for (int record : order) {
            m_entries.push_back({RowKind::Record, -1, record});
            m_placeOf[size_t(record)] = kUngrouped;
        }
        return;
    }
    const int count = int(order.size());
    std::vector<int> fields;
    for (int c : m_columns)
        fields.push_back(m_source->fieldIndex(c));

    // The records in group order; a stable sort keeps the record set's order inside a group.
    const auto compareAt = [&](size_t level, int a, int b) {
        const int field = fields[level];
        // A group column without a field compares equal at that level, so every record falls into
        // one group there.
        if (field < 0)
            return 0;
        const int c = DataSetSort::compareValues(records->value(a, field), records->value(b, field));
        // Levels marked descending negate the comparison.
        return level < size_t(m_descending.size()) && m_descending[qsizetype(level)] ? -c : c;
    };
    const auto less = [&](int a, int b) {
        for (size_t level = 0; level < fields.size(); ++level)
            if (const int c = compareAt(level, a, b); c != 0)
                return c < 0;
        return false;
    };
    // The grid sorts its data set by the group columns first: then they are in order already.
    if (!std::is_sorted(order.begin(), order.end(), less))
        std::stable_sort(order.begin(), order.end(), less);

    // Split the ordered records level by level.
    const auto build = [&](auto &&self, size_t level, size_t begin, size_t end, QString parentKey) -> std::vector<int> {
        std::vector<int> made;
        const int column = m_columns[qsizetype(level)];
        const QString captionText = m_source->column(column).caption;
        size_t from = begin;
        while (from < end) {
            size_t to = from + 1;
            while (to < end && compareAt(level, order[from], order[to]) == 0)
                ++to;
            Group g;
            g.level = int(level);
            const QString value = cellText(order[from], column);
            g.key = parentKey + QChar(0x1f) + value;
            g.caption = QStringLiteral("%1: %2 (%3)").arg(captionText, value).arg(to - from);
            g.records.assign(order.begin() + qsizetype(from), order.begin() + qsizetype(to));
            // Sorted by record number so that rowOfRecord() can use binary_search.
            std::sort(g.records.begin(), g.records.end());
            const int id = int(m_groups.size());
            m_groups.push_back(std::move(g));
            if (level + 1 < fields.size()) {
                // The group is reached again by its index rather than by a reference, because the
                // recursive call pushes more groups and may move the vector's storage. Parents
                // always get lower ids than their children.
                std::vector<int> children = self(self, level + 1, from, to, m_groups[size_t(id)].key);
                m_groups[size_t(id)].children = std::move(children);
            } else {
                // Only last-level groups are stored as a place, which isPlaced() compares against
                // the full key.
                for (int record : m_groups[size_t(id)].records)
                    m_placeOf[size_t(record)] = id;
            }
            made.push_back(id);
            from = to;
        }
        return made;
    };
    m_top = build(build, 0, 0, size_t(count), QString());
    computeFooters();
    flatten();
}

void GroupModel::computeFooters()
{
    db::RecordSet *records = m_source ? m_source->recordSet() : nullptr;
    for (Group &g : m_groups) {
        // Every group gets one empty text per column, so footers read safely even when footers are
        // off or there is no record set.
        g.footer.assign(size_t(columnCount()), QString());
        if (!m_footers || !records)
            continue;
        // Columns beyond the end of m_summaries get no summary.
        for (int c = 0; c < columnCount() && size_t(c) < m_summaries.size(); ++c) {
            const GridColumn::Summary kind = m_summaries[size_t(c)];
            if (kind != GridColumn::Summary::None)
                g.footer[size_t(c)] =
                    Summary::text(kind, Summary::compute(kind, *records, m_source->fieldIndex(c), g.records));
        }
    }
}

void GroupModel::flatten()
{
    // With no group columns, m_entries was filled by regroup(); clearing it here would lose the
    // records.
    if (m_columns.isEmpty())
        return;  // the filtered records, placed by regroup()
    m_entries.clear();
    for (int g : m_top)
        addRows(g, m_entries, false);
}

// Depth first: the group row, then, when the group is open or all is set, its child groups or its
// records, then its footer. A closed group is only its one row. An open last-level group with two
// records and footers on takes four rows.
void GroupModel::addRows(int group, std::vector<Entry> &into, bool all) const
{
    const Group &g = m_groups[size_t(group)];
    into.push_back({RowKind::Group, group, -1});
    if (!all && !m_open.contains(g.key))
        return;
    if (!g.children.empty()) {
        for (int child : g.children)
            addRows(child, into, all);
    } else {
        for (int record : g.records)
            into.push_back({RowKind::Record, group, record});
    }
    if (m_footers)
        into.push_back({RowKind::Footer, group, -1});
}

std::vector<GroupModel::Entry> GroupModel::allRows() const
{
    // Without groups every row is already shown.
    if (m_columns.isEmpty())
        return m_entries;
    std::vector<Entry> rows;
    for (int g : m_top)
        addRows(g, rows, true);
    return rows;
}

QString GroupModel::groupCaption(int group) const
{
    return group >= 0 && size_t(group) < m_groups.size() ? m_groups[size_t(group)].caption : QString();
}

int GroupModel::groupLevel(int group) const
{
    return group >= 0 && size_t(group) < m_groups.size() ? m_groups[size_t(group)].level : 0;
}

QString GroupModel::groupFooterText(int group, int column) const
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return {};
    const std::vector<QString> &footer = m_groups[size_t(group)].footer;
    return column >= 0 && size_t(column) < footer.size() ? footer[size_t(column)] : QString();
}

GroupModel::RowKind GroupModel::rowKind(int row) const
{
    return row >= 0 && row < rowCount() ? m_entries[size_t(row)].kind : RowKind::Record;
}

int GroupModel::recordRow(int row) const
{
    if (row < 0 || row >= rowCount() || m_entries[size_t(row)].kind != RowKind::Record)
        return -1;
    return m_entries[size_t(row)].record;
}

int GroupModel::rowOfRecord(int record) const
{
    if (record < 0)
        return -1;
    // The scan keeps the outermost closed group that holds the record; nested closed groups inside
    // a closed group are not in m_entries anyway.
    int closedGroupRow = -1;
    // Starts above any level, so the first closed group found always qualifies.
    int closedLevel = 1 << 30;
    for (int row = 0; row < rowCount(); ++row) {
        const Entry &e = m_entries[size_t(row)];
        if (e.kind == RowKind::Record && e.record == record)
            return row;
        if (e.kind == RowKind::Group && !isExpanded(row)) {
            const Group &g = m_groups[size_t(e.group)];
            if (g.level < closedLevel && std::binary_search(g.records.begin(), g.records.end(), record)) {
                closedGroupRow = row;
                closedLevel = g.level;
            }
        }
    }
    return closedGroupRow;
}

int GroupModel::level(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    const Entry &e = m_entries[size_t(row)];
    if (e.group < 0)
        return 0;
    const int l = m_groups[size_t(e.group)].level;
    // Records sit one level deeper than their group. Ungrouped records have group -1 and level 0.
    return e.kind == RowKind::Record ? l + 1 : l;
}

QString GroupModel::caption(int row) const
{
    if (rowKind(row) != RowKind::Group || row >= rowCount())
        return {};
    return m_groups[size_t(m_entries[size_t(row)].group)].caption;
}

QString GroupModel::footerText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || rowKind(row) != RowKind::Footer || column < 0 || column >= columnCount())
        return {};
    const std::vector<QString> &footer = m_groups[size_t(m_entries[size_t(row)].group)].footer;
    return size_t(column) < footer.size() ? footer[size_t(column)] : QString();
}

bool GroupModel::isExpanded(int row) const
{
    if (row < 0 || row >= rowCount() || m_entries[size_t(row)].kind != RowKind::Group)
        return false;
    return m_open.contains(m_groups[size_t(m_entries[size_t(row)].group)].key);
}

void GroupModel::setExpanded(int row, bool expanded)
{
    if (rowKind(row) != RowKind::Group || row >= rowCount() || isExpanded(row) == expanded)
        return;
    // Open state is keyed by the group key, not the group id, because ids change with every
    // regroup.
    const QString key = m_groups[size_t(m_entries[size_t(row)].group)].key;
    beginResetModel();
    if (expanded)
        m_open.insert(key);
    else
        m_open.remove(key);
    flatten();
    endResetModel();
}

void GroupModel::expandAll()
{
    beginResetModel();
    // Opens the groups of every level.
    for (const Group &g : m_groups)
        m_open.insert(g.key);
    flatten();
    endResetModel();
}

void GroupModel::collapseAll()
{
    beginResetModel();
    m_open.clear();
    flatten();
    endResetModel();
}

int GroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int GroupModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

QVariant GroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || !m_source)
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (e.kind) {
    case RowKind::Record:
        // The source may have fewer rows than when the entries were built; such rows show nothing.
        if (e.record >= m_source->rowCount())
            return {};
        return m_source->data(m_source->index(e.record, index.column()), role);
    case RowKind::Group:
        // The view paints the caption across the whole row.
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(0xE8, 0xE8, 0xE8));
        return {};
    case RowKind::Footer:
        // Footer rows show the summary text, aligned like the column's cells, in italics on a
        // light background.
        if (role == Qt::DisplayRole)
            return footerText(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(m_source->cellAlignment(index.column()) | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(0xF4, 0xF4, 0xF4));
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    }
    return {};
}

bool GroupModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only record rows can be edited. The edit goes to the source, whose dataChanged comes back
    // through sourceDataChanged().
    const int record = index.isValid() ? recordRow(index.row()) : -1;
    if (record < 0 || !m_source)
        return false;
    return m_source->setData(m_source->index(record, index.column()), value, role);
}

Qt::ItemFlags GroupModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_source)
        return Qt::NoItemFlags;
    const int record = recordRow(index.row());
    // Group and footer rows can be selected but not edited.
    if (record < 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return m_source->flags(m_source->index(record, index.column()));
}

QVariant GroupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_source)
        return {};
    if (orientation == Qt::Horizontal)
        return m_source->headerData(section, orientation, role);
    // A record row shows the source's vertical header of its record; group and footer rows show
    // none.
    const int record = recordRow(section);
    return record >= 0 ? m_source->headerData(record, orientation, role) : QVariant();
}
