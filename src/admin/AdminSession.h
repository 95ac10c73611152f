#pragma once

#include "accounts/AccountManager.h"
#include "accounts/AccountWorkspace.h"
#include "admin/AdminRequest.h"
#include "admin/CommandLineUi.h"
#include "core/AccountTable.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// The exit statuses of console-admin.
namespace adminexit {
constexpr int Ok = 0;
constexpr int Failed = 1;        // a command (or one account of --all) failed
constexpr int Usage = 2;         // wrong usage
constexpr int Authentication = 3;
constexpr int Installation = 4;  // settings file or console database unreadable
}  // namespace adminexit

// One account's (or one file's) result line.
struct AdminResult {
    QString name;
    bool ok = false;
    QString text;  // status or the error
    QString file;
    qint64 rows = -1;
    double seconds = 0;
    QJsonObject extra;
};

// What the commands of console-admin share after the login: the parsed command line, the
// terminal's UiServices, the account table with the account manager working on it, and
// the way a command's result is measured and written (one line, or one JSON object, per
// account or file on standard output).
class AdminSession {
public:
    AdminSession(const AdminRequest &request, CommandLineUi &ui);

    const AdminRequest &request() const { return m_request; }
    CommandLineUi &commandLine() { return m_ui; }
    AccountTable &table() { return m_table; }
    AccountWorkspace &workspace() { return m_workspace; }
    AccountManager &manager() { return m_manager; }

    // Runs body on each account the command names (NAME or --all), catching the errors
    // that the window's default error display would show. Exit status 1 when any failed.
    int forAccounts(const std::function<void(AdminResult &)> &body);
    // Runs body once on the account NAME.
    int forAccount(const QString &name, const std::function<void(AdminResult &)> &body);
    // Runs body with the messages cleared and the clock started, then reports the result,
    // its text the failure's when it did not succeed. Exit status 1 when it failed.
    int measured(AdminResult result, const std::function<void(AdminResult &)> &body);

    bool select(const QString &name);
    // Closes the workspace's two connections, which an import or upgrade leaves open.
    void closeConnections();
    // The account manager's test on the selected account; true when it connected.
    bool testSelected();
    QString failureText() const;
    void report(const AdminResult &result);

    // A line on standard output.
    static void writeOut(const QString &line);
    // The next secret line: from standard input when it is not a terminal (the first line
    // is the operator's password, the next ones what the command asks for), otherwise
    // typed at the terminal without echo.
    static std::optional<QString> readSecretLine(const QString &prompt);
    // The file named on the command line as an absolute path; empty stays empty.
    static QString absolute(const QString &file);

private:
    const AdminRequest &m_request;
    CommandLineUi &m_ui;
    AccountTable m_table;
    AccountWorkspace m_workspace;
    AccountManager m_manager;
};
