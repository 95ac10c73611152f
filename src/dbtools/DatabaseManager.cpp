/*
 * Carries out the database manager's commands: opening a script workbook and reading its scripts,
 * opening one target connection, and running the ticked scripts on it. The workbook and the target
 * are kept between calls. scriptLines and run therefore need an earlier successful listScripts,
 * and run executes on whatever connection the last connect left.
 */
#include "dbtools/DatabaseManager.h"

#include "platform/ConnectionString.h"
#include "platform/Error.h"

#include <QFileInfo>

DatabaseManager::DatabaseManager() = default;
DatabaseManager::~DatabaseManager() = default;

std::optional<QStringList> DatabaseManager::listScripts(const QString &path)
{
    if (path.isEmpty()) {
        showMessage(QStringLiteral("请选择Excel文件!"));
        return std::nullopt;
    }
    if (!QFileInfo(path).isFile()) {
        showMessage(QStringLiteral("Excel文件不存在!"));
        return std::nullopt;
    }
    // The old workbook is released before the new one opens. If the constructor throws, m_workbook
    // stays empty and the error reaches the caller.
    m_workbook.reset();
    m_workbook = std::make_unique<SqlWorkbook>(path);
    return m_workbook->scriptNames();
}

QList<SqlWorkbook::Line> DatabaseManager::scriptLines(const QString &name) const
{
    if (!m_workbook)
        throw Error(QStringLiteral("没有打开SQL语法文件。"));
    return m_workbook->lines(name);
}

DatabaseManager::ConnectOutcome DatabaseManager::connectAccess(const QString &path, const QString &password)
{
    // A path that is missing or is not a file gets the same message as an empty path.
    if (!QFileInfo(path).isFile()) {
        showMessage(QStringLiteral("请选择帐套文件路径!"));
        return {false, ManagerBox::AccessPath};
    }
    return connect(connstr::accessClosed(path, password), ManagerBox::AccessPath);
}

DatabaseManager::ConnectOutcome DatabaseManager::connectServer(const QString &server, const QString &database,
                                                               const QString &user, const QString &password)
{
    // Checks go in box order and stop at the first empty box, which becomes the focus. The
    // password may be empty.
    if (server.isEmpty()) {
        showMessage(QStringLiteral("请输入数据库服务器名!"));
        return {false, ManagerBox::ServerName};
    }
    if (database.isEmpty()) {
        showMessage(QStringLiteral("请输入数据库名!"));
        return {false, ManagerBox::DatabaseName};
    }
    if (user.isEmpty()) {
        showMessage(QStringLiteral("请输入用户名!"));
        return {false, ManagerBox::UserName};
    }
    return connect(connstr::sqlServer(user, password, database, server), ManagerBox::ServerName);
}

DatabaseManager::ConnectOutcome DatabaseManager::connect(const QString &connectionString, ManagerBox focusOnFailure)
{
    try {
        // Closing first drops any earlier target, so a failed attempt leaves no connection open,
        // not even the previous one. The close in the handler also discards a partly opened one.
        m_target.close();
        m_target.open(connectionString);
    } catch (const Error &e) {
        m_target.close();
        showMessage(QStringLiteral("数据库联接失败!") + '\r' + e.text());
        return {false, focusOnFailure};
    }
    showMessage(QStringLiteral("数据库联接成功!"));
    return {true, ManagerBox::None};
}

void DatabaseManager::run(const QStringList &names, const QList<bool> &ticked,
                          const std::function<std::unique_ptr<WaitWindow>()> &openGauge)
{
    {
        // The gauge lives only in this inner block, so it is closed before the final message is
        // shown.
        std::unique_ptr<WaitWindow> gauge = openGauge();
        gauge->setRange(0, int(names.size()));
        gauge->setValue(0, 0);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // QList::value gives false for a missing index, so a ticked list shorter than names
            // leaves the remaining names unticked.
            if (ticked.value(i)) {
                // Checked only for ticked names: with nothing ticked, the run completes without a
                // workbook.
                if (!m_workbook)
                    throw Error(QStringLiteral("没有打开SQL语法文件。"));
                // a sheet without the script column ends the run (the workbook is faulty)
                const QString script = m_workbook->scriptText(names.at(i));
                try {
                    m_target.executeCommand(script);
                } catch (const Error &e) {
                    showMessage(QStringLiteral("执行失败!") + '\r' + e.text());
                }
            }
            // Advanced for every name, ticked or not, so the gauge ends at names.size().
            gauge->setValue(0, gauge->value(0) + 1);
            gauge->repaint();
        }
    }
    showMessage(QStringLiteral("执行成功!"));
}
