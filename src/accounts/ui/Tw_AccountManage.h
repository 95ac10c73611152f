#pragma once

#include "accounts/AccountManager.h"
#include "accounts/AccountWorkspace.h"
#include "core/AccountTable.h"

#include <QHash>
#include <QWidget>
#include <functional>

class DataGrid;
class QAction;
class QLabel;
class QToolBar;

// "帐套管理": every registered account with its state, and the maintenance commands on
// the selected one. An MDI child of the main window; closing it destroys it.
class Tw_AccountManage : public QWidget {
    Q_OBJECT
public:
    explicit Tw_AccountManage(QWidget *parent = nullptr);
    ~Tw_AccountManage() override;

    AccountTable &accountTable() { return m_table; }
    AccountManager &manager() { return m_manager; }
    AccountWorkspace &workspace() { return m_workspace; }
    DataGrid *grid() const { return m_grid; }

    // Reads the account table again from the settings file the manager works on.
    void reload();
    // The enabling rule for the current row.
    void updateStates();
    // True while a long command runs (the other commands are disabled meanwhile).
    bool isBusy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addButton(const char *name, const QString &caption, const QString &hint, void (Tw_AccountManage::*command)());
    void createGrid();
    // Runs a command; an error it does not catch is shown by the default error display.
    void run(const std::function<void()> &command);
    // The same for a long command: the window's commands are disabled while it runs.
    void runLong(const std::function<void()> &command);

    void newAccount();
    void modifyAccount();
    void deleteAccount();
    void addAccount();
    void testAccount();
    void backupAccount();
    void compactAccount();
    void initAccount();
    void clearAccount();
    void importAccount();
    void upgradeAccount();
    void exitWindow();

    AccountTable m_table;
    AccountWorkspace m_workspace;
    // Below the grid: what the last 测试 of a SQL Server account reached.
    QLabel *m_connection = nullptr;
    AccountManager m_manager;
    QToolBar *m_toolBar = nullptr;
    DataGrid *m_grid = nullptr;
    QHash<QString, QAction *> m_buttons;
    bool m_busy = false;
};
