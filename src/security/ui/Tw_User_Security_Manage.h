#pragma once

#include "security/UserRights.h"

#include <QDialog>

class DataGrid;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// 系统操作员权限管理: for each business user of the connected account, the storages it
// manages, its function rights as a tree, and the four deny lists.
class Tw_User_Security_Manage : public QDialog {
    Q_OBJECT
public:
    Tw_User_Security_Manage(db::Connection &connection, QWidget *parent = nullptr);

    security::UserRights &rights() { return m_rights; }
    QTreeWidget *functionTree() const { return m_tree; }
    QTabWidget *pages() const { return m_pages; }

protected:
    void done(int result) override;  // stores pending rights first

private:
    QWidget *storagePage();
    QWidget *denyPage(int index);
    void showFunctions();
    void functionChanged(QTreeWidgetItem *item, int column);
    void storeRights();
    void userChanged();

    security::UserRights m_rights;
    DataGrid *m_users;
    QTabWidget *m_pages;
    QTreeWidget *m_tree;
    bool m_filling = false;
};
