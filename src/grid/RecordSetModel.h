#pragma once

#include "grid/GridColumn.h"
#include "platform/RecordSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

// The rows of a record set as a table of the given columns. Nothing is copied: every
// cell is read from the record set when a view asks for it, and edits are written back
// to the record set (in memory only). The model follows the record set's signals.
// Its rows are those the record set has read so far; a view reads more through
// canFetchMore()/fetchMore() as it scrolls to the end.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSetModel(QObject *parent = nullptr);

    void setRecordSet(db::RecordSet *records);
    db::RecordSet *recordSet() const { return m_records; }

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &columns() const { return m_columns; }
    const GridColumn &column(int index) const { return m_columns.at(size_t(index)); }
    int columnIndex(const QString &id) const;  // by GridColumn::id(), without regard to case; -1 if none
    // The record set's field index of a column; -1 when the column has no such field.
    int fieldIndex(int column) const;

    // Whether edits are taken at all; a column's readOnly is asked as well.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    // The alignment in effect: the column's own, or right for numbers and left otherwise.
    Qt::Alignment cellAlignment(int column) const;
    void setCellAlignment(int column, Qt::Alignment alignment);
    void setHeaderAlignment(int column, Qt::Alignment alignment);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How a value is shown and how typed text becomes a value of a field kind.
    static QString displayText(const QVariant &value);
    // A password as a password column shows it: a fixed row of "*" that tells neither the
    // length of a password nor that of a stored verifier or a padded column; empty when
    // there is none.
    static QString maskedText(const QVariant &value);
    // A column's value as its cells show it (its own date-time format where it has one).
    static QString displayText(const GridColumn &column, const QVariant &value);
    static QString editText(const QVariant &value);
    // False when the text does not convert; an empty text is NULL except for texts.
    static bool valueFromText(const QString &text, db::FieldKind kind, QVariant *value);

private:
    void resolveFields();
    bool isChecked(int column, const QVariant &value) const;
    QVariant checkValue(int column, bool checked) const;
    void writeValue(int row, int field, const QVariant &value);

    QPointer<db::RecordSet> m_records;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldIndexes;
    // Per column, whether its field holds numbers; kept when the record set goes away, so
    // that a grid can still tell its layout while its window is being destroyed.
    std::vector<bool> m_numeric;
    bool m_editable = false;
    int m_indicatorRow = -1;
    bool m_notifying = false;  // while telling about new rows or a reset
    bool m_fetchQueued = false;
};
