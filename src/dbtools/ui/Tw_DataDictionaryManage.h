#pragma once

#include "dbtools/DataDictionary.h"

#include <QWidget>

class DataGrid;
class QToolButton;

// The data dictionary maintenance: the described tables at the left, the entries of
// the current table at the right, with add, change, delete and import. An MDI child
// opened through the window opener; closing it frees it.
class Tw_DataDictionaryManage : public QWidget {
    Q_OBJECT
public:
    explicit Tw_DataDictionaryManage(QWidget *parent = nullptr);

    dbtools::DataDictionary &dictionary() { return m_dictionary; }

    DataGrid *dxDBGrid_Table;
    DataGrid *dxDBGrid_Field;

protected:
    // Closing while a command runs waits for its end.
    void closeEvent(QCloseEvent *event) override;

private:
    void run(void (Tw_DataDictionaryManage::*command)());
    QToolButton *toolButton(const char *name, const QString &text, const QString &hint,
                            void (Tw_DataDictionaryManage::*command)());
    void addEntry();
    void changeEntry();
    void removeEntry();
    void importEntries();
    void closeWindow();

    dbtools::DataDictionary m_dictionary;
    bool m_busy = false;
    bool m_closeAsked = false;
};
