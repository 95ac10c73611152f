#pragma once

#include <QHeaderView>
#include <QPointer>

class DataGrid;
class QMenu;

// The captions of a grid. While the grid's column filter is on, every caption carries a
// drop-down button at its right end; it lists the column's values ((全部) first), and
// the value chosen keeps only the rows whose cell shows it. A filtered column's button
// is drawn dark. A caption dragged onto the shown group panel groups by its column.
class ColumnFilterHeader : public QHeaderView {
    Q_OBJECT
public:
    ColumnFilterHeader(DataGrid *grid, QWidget *parent);

    // The value list of a column, as the button opens it; shown at globalPos.
    void openValueList(int column, const QPoint &globalPos);
    // The last value list opened, while it is open.
    QMenu *valueList() const { return m_list; }
    // The button of a column, in the header's viewport.
    QRect buttonRect(int column) const;

    static QString allText();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DataGrid *m_grid;
    QPointer<QMenu> m_list;
    int m_pressedColumn = -1;
    QPoint m_pressedAt;
};
