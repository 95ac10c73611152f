#pragma once

#include "grid/GridColumn.h"
#include "grid/RecordSetModel.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <vector>

// The rows a grid shows when it filters or groups them. Filtered, only the records whose
// cells show the chosen value in every filtered column (the per-column value filter).
// Grouped, the rows grouped by one or more of its columns: a group row for each value
// of the first group column, inside it the group rows of the next group column, and so
// on; the records inside the last level; a group footer under each open group with the
// summaries of its records. Groups open and close one by one or all at once.
//
// The model reads the record set model it is given; every record is placed, so a
// grouped grid holds all its rows. Inside a group the records keep the record set's
// order. Any change of the rows groups them again; open groups stay open.
class GroupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class RowKind { Group, Record, Footer };

    explicit GroupModel(RecordSetModel *source, QObject *parent = nullptr);

    RecordSetModel *source() const { return m_source; }

    // The group columns in grouping order, each with its order (descending or not).
    void setGroupColumns(const QList<int> &columns, const QList<bool> &descending = {});
    const QList<int> &groupColumns() const { return m_columns; }
    // Group footers under open groups, with one summary kind per column.
    void setFootersVisible(bool visible);
    bool footersVisible() const { return m_footers; }
    void setSummaries(std::vector<GridColumn::Summary> kinds);

    // The per-column value filter: column -> the text its cells must show (blankText()
    // for empty cells). Empty: every record.
    void setValueFilters(const QMap<int, QString> &filters);
    // While paused (no view shows this model), rows read into the record set are not
    // grouped one chunk after another; going on groups them all once.
    void setPaused(bool paused);
    const QMap<int, QString> &valueFilters() const { return m_filters; }
    bool passes(int recordRow) const;
    // The records that pass the filter, in the record set's order.
    std::vector<int> shownRecords() const;
    static QString blankText();
    // A cell's text as groups and filters take it: as shown, or a check box's value.
    QString cellText(int recordRow, int column) const;

    RowKind rowKind(int row) const;
    // The record set row a row shows; -1 for group and footer rows.
    int recordRow(int row) const;
    // The row showing a record; when its group is closed, the row of the outermost
    // closed group holding it; -1 when none.
    int rowOfRecord(int recordRow) const;
    int level(int row) const;  // of a group or footer row; records: the depth of their group
    QString caption(int row) const;  // of a group row: "<caption>: <value> (<records>)"
    QString footerText(int row, int column) const;
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    void expandAll();
    void collapseAll();
    int groupCount() const { return int(m_groups.size()); }  // at every level

    struct Entry {
        RowKind kind;
        int group;   // the group of a group or footer row, the group holding a record
        int record;  // record rows only
    };
    // Every row as if every group were open (what exports and prints show).
    std::vector<Entry> allRows() const;
    QString groupCaption(int group) const;
    int groupLevel(int group) const;
    QString groupFooterText(int group, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Group {
        int level = 0;
        QString key;  // the values of the levels down to this one, to keep it open
        QString caption;
        std::vector<int> records;   // record set rows, in the record set's order
        std::vector<int> children;  // groups of the next level
        std::vector<QString> footer;  // per column
    };

    void regroup();  // between beginResetModel and endResetModel
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    bool isPlaced(int record) const;
    QString groupKeyOf(int record, int level) const;
    void flatten();
    void addRows(int group, std::vector<Entry> &into, bool all) const;
    void computeFooters();
    void beginChange();
    void endChange();

    QPointer<RecordSetModel> m_source;
    QList<int> m_columns;
    QList<bool> m_descending;
    QMap<int, QString> m_filters;
    bool m_footers = false;
    std::vector<GridColumn::Summary> m_summaries;
    std::vector<Group> m_groups;
    std::vector<int> m_top;
    std::vector<Entry> m_entries;
    QSet<QString> m_open;
    // Per record set row: the last-level group holding it, kUngrouped when shown without
    // groups, kFilteredOut when the filter hides it.
    static constexpr int kUngrouped = -1;
    static constexpr int kFilteredOut = -2;
    std::vector<int> m_placeOf;
    bool m_changing = false;
    bool m_paused = false;
};
