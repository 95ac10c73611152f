#pragma once

#include "accounts/AccountManager.h"
#include "accounts/AccountWorkspace.h"
#include "admin/AdminRequest.h"
#include "admin/CommandLineUi.h"
#include "core/AccountTable.h"

#include <QJsonObject>
#include <QString>
#include <functional>

// The exit statuses of console-admin.
namespace adminexit {
constexpr int Ok = 0;
constexpr int Failed = 1;        // a command (or one account of --all) failed
constexpr int Usage = 2;         // wrong usage
constexpr int Authentication = 3;
constexpr int Installation = 4;  // settings file or console database unreadable
}  // namespace adminexit

// The whole run of console-admin for a parsed command line: finds the installation
// beside the program, logs the operator in, and runs the command with the account
// manager's own commands on its account table. Returns the exit status.
int runAdmin(const AdminRequest &request, CommandLineUi &ui);

// The account commands of console-admin after the login: each one selects its account in
// the account table and calls the account manager's command, answering its dialogs from
// the arguments. One result per account goes to standard output.
class AdminCommands {
public:
    AdminCommands(const AdminRequest &request, CommandLineUi &ui);

    // Fills the account table from the settings file; throws Error when it cannot be read.
    void load();
    int run();

private:
    // One account's (or one file's) result line.
    struct Result {
        QString name;
        bool ok = false;
        QString text;  // status or the error
        QString file;
        qint64 rows = -1;
        double seconds = 0;
        QJsonObject extra;
    };

    int list();
    int test();
    int backup();
    int verify();
    int newServer();
    int init();
    int import();
    int upgradeAccount();
    int clear();
    int compact();
    int newAccess();
    int sheets();
    int runWorkbook();

    // Runs body on each account the command names (NAME or --all), catching the errors
    // that the window's default error display would show. Exit status 1 when any failed.
    int forAccounts(const std::function<void(Result &)> &body);
    // Runs body once on the account NAME.
    int forAccount(const QString &name, const std::function<void(Result &)> &body);
    bool select(const QString &name);
    // The account manager's test on the selected account; true when it connected.
    bool testSelected();
    QString failureText() const;
    void report(const Result &result);

    const AdminRequest &m_request;
    CommandLineUi &m_ui;
    AccountTable m_table;
    AccountWorkspace m_workspace;
    AccountManager m_manager;
};
