#pragma once

#include "security/AccountSecurity.h"

#include <QWidget>

class DataGrid;
class QAction;

// 帐套权限管理: the registered accounts, 连接 to one of them, and the account users,
// rights and system log windows on that account. An MDI child; closing frees it.
class Tw_AccountSecurity : public QWidget {
    Q_OBJECT
public:
    explicit Tw_AccountSecurity(QWidget *parent = nullptr);
    ~Tw_AccountSecurity() override;

    security::AccountSecurity &security() { return m_security; }
    DataGrid *grid() const { return m_grid; }

private:
    void connectAccount();
    void openUsers();
    void openRights();
    void openLog();
    void updateRightsButton();
    void closeWindow();

    security::AccountSecurity m_security;
    DataGrid *m_grid = nullptr;
    QAction *m_rights = nullptr;
};
