#pragma once

// The database manager's work without its window: list the scripts of a SQL script
// workbook, show one, connect to an Access file or a SQL Server database, and run the
// ticked scripts there.

#include "dbtools/SqlWorkbook.h"
#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The boxes a check can send the user back to.
enum class ManagerBox { None, AccessPath, ServerName, DatabaseName, UserName };

class DatabaseManager {
public:
    DatabaseManager();
    ~DatabaseManager();

    // 形成列表: the script names of the workbook at path (trimmed by the caller);
    // nullopt after a message about the path. A workbook that cannot be read is thrown.
    std::optional<QStringList> listScripts(const QString &path);
    // The lines of a listed script with their remarks, as stored.
    QList<SqlWorkbook::Line> scriptLines(const QString &name) const;

    struct ConnectOutcome {
        bool connected = false;
        ManagerBox focus = ManagerBox::None;
    };
    // 联接数据库, to an Access file with its password or to a database on a server (the
    // texts trimmed by the caller). Reports success and failure itself.
    ConnectOutcome connectAccess(const QString &path, const QString &password);
    ConnectOutcome connectServer(const QString &server, const QString &database, const QString &user,
                                 const QString &password);
    bool isConnected() const { return m_target.isOpen(); }

    // 执行语法: runs the ticked scripts of the list in its order, each as one command; a
    // failure is reported and the run goes on. The gauge counts every entry and is
    // shown while the object openGauge returns lives.
    void run(const QStringList &names, const QList<bool> &ticked,
             const std::function<std::unique_ptr<WaitWindow>()> &openGauge);

private:
    ConnectOutcome connect(const QString &connectionString, ManagerBox focusOnFailure);

    std::unique_ptr<SqlWorkbook> m_workbook;  // the workbook connection
    db::Connection m_target;
};
