#pragma once

#include "platform/TableExport.h"

#include <QDialog>

class DataGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;

// 导出为其他格式...: the export dialog. It exports what the grid shows (the visible
// columns in their order, the rows with the filter and sort in effect) to Excel, HTML,
// text, CSV, XML, SQL INSERT statements, a dBase III table or the clipboard, with the
// value formats and the text encoding chosen here, and gives its own messages.
class Tw_ExportDialog : public QDialog {
    Q_OBJECT
public:
    enum Target { Excel, Html, Text, Csv, Xml, Sql, Dbf, Clipboard };

    Tw_ExportDialog(DataGrid *grid, const QString &proposedFile, QWidget *parent = nullptr);

    tableexport::Formats formats() const;
    void accept() override;  // exports; stays open when the export does not happen

private:
    void browse();
    void targetChanged();
    Target target() const;

    DataGrid *m_grid;
    QComboBox *m_target;
    QLineEdit *m_file;
    QComboBox *m_encoding;
    QCheckBox *m_bom = nullptr;
    QCheckBox *m_header;
    QLineEdit *m_table;
    QLineEdit *m_dateTime, *m_integer, *m_currency, *m_floating, *m_date, *m_time;
    QLineEdit *m_true, *m_false, *m_null;
};

// The command: remembers the current record, runs the dialog, returns to the record.
void exportOther(DataGrid *grid);
