#pragma once

#include <QWidget>

class DataGrid;
class QListWidget;

// A small tool window listing a grid's columns with a check box each: ticked columns are
// shown, unticked ones hidden.
class ColumnChooser : public QWidget {
    Q_OBJECT
public:
    explicit ColumnChooser(DataGrid *grid);
    void refresh();
    QListWidget *list() const { return m_list; }

private:
    DataGrid *m_grid;
    QListWidget *m_list;
    bool m_filling = false;
};
