#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <vector>

class DataGrid;

// Locked columns of a grid. The columns fall into bands (left to right); the first band
// can be fixed to the left edge and the last band to the right edge, where they stay
// while the other columns scroll sideways under them. A fixed band is shown by a view of
// its own laid over the grid's view, sharing its rows, its selection and its scrolling.
//
// The three commands of the grid menu:
//  - lockLeft: with fewer than two bands, the first column becomes band 0 and every
//    other column band 1; band 0 is fixed to the left.
//  - lockRight: with fewer than two bands, the last column becomes band 1 and every
//    other column band 0; the last band is fixed to the right.
//  - lockBoth (more than two columns only): three bands, the first column, the columns
//    between, the last column; the first is fixed left and the last right.
// "First" and "last" are by the order shown, among the visible columns.
class ColumnLock : public QObject {
    Q_OBJECT
public:
    explicit ColumnLock(DataGrid *grid);

    // Throw Error when the grid cannot be locked so.
    void lockLeft();
    void lockRight();
    void lockBoth();

    // Bands by column id (GridColumn::id()); set from a layout. No bands: none locked.
    void setBands(std::vector<QStringList> bands, bool fixedLeft, bool fixedRight);
    const std::vector<QStringList> &bands() const { return m_bands; }
    bool fixedLeft() const { return m_fixedLeft && m_bands.size() >= 2; }
    bool fixedRight() const { return m_fixedRight && m_bands.size() >= 2; }

    // The grid columns of the left and the right fixed band, in the order shown.
    QList<int> fixedColumns(bool left) const;
    // The views showing the fixed bands; null while that side is not fixed.
    QTableView *view(bool left) const { return left ? m_left.data() : m_right.data(); }
    // Where a fixed band's view begins, in the grid view's viewport.
    int viewportX(bool left) const;

    // Lays the fixed views out again (after a change of columns, widths, model or size).
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<int> shownColumns() const;  // visible columns in the order shown
    QStringList idsOf(const QList<int> &columns) const;
    void placeBands();
    QTableView *makeView(bool left);
    void layoutView(QTableView *view, bool left);

    DataGrid *m_grid;
    std::vector<QStringList> m_bands;
    bool m_fixedLeft = false;
    bool m_fixedRight = false;
    QPointer<QTableView> m_left;
    QPointer<QTableView> m_right;
    bool m_updating = false;
};
