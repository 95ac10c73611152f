#pragma once

#include "security/AccountUsers.h"

#include <QDialog>

class DataGrid;

// 系统操作员管理: the business users of the connected account, with add, change and
// delete, on the security connection.
class Tw_User_Manage1 : public QDialog {
    Q_OBJECT
public:
    Tw_User_Manage1(db::Connection &connection, QWidget *parent = nullptr);

    security::AccountUsers &users() { return m_users; }
    DataGrid *grid() const { return m_grid; }

private:
    void addUser();
    void changeUser();
    void removeUser();

    security::AccountUsers m_users;
    DataGrid *m_grid;
};
