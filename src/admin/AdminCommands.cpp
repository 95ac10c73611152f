/*
 * Runs one console-admin command from start to end. runAdmin applies the --yes rule, finds the
 * site folder, prepares the Program from its settings and opens the console database. It then
 * loads the account table and logs the operator in, or lets add-operator create the first operator
 * without a login. Finally it hands over to AdminCommands::run and closes the console connection.
 * Failures return distinct adminexit codes: Usage for argument problems, Installation for an
 * installation that is missing or cannot be read, and Authentication for a failed login.
 */
#include "admin/AdminCommands.h"

#include "admin/AccountCommands.h"
#include "admin/BackupCommands.h"
#include "admin/CreationCommands.h"
#include "admin/OperatorCommands.h"
#include "admin/WorkbookCommands.h"
#include "core/Program.h"
#include "core/Site.h"
#include "core/Startup.h"
#include "operators/ConsoleDatabase.h"
#include "operators/Login.h"
#include "operators/NewOperator.h"
#include "platform/Error.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The login against the console database: the operator's entry of the login list (or
// an entry no operator has) and the password of standard input's first line.
int logIn(const AdminRequest &request, CommandLineUi &ui)
{
    db::Connection &console = Program::instance().consoleConnection();
    // When no entry in the list has this code, the bracketed code itself is tried, so the login
    // still runs and fails in its own way; for example code 01 gives "[01]".
    QString entry = QStringLiteral("[%1]").arg(request.operatorCode);
    for (const QString &candidate : operators::ConsoleDatabase::operatorList(console)) {
        if (operators::Login::codeOf(candidate) == request.operatorCode) {
            entry = candidate;
            break;
        }
    }
    // The login's password field types upper case only.
    const QString password =
        AdminSession::readSecretLine(QStringLiteral("操作员口令: ")).value_or(QString()).trimmed().toUpper();
    if (!operators::Login::logIn(entry, password))
        return adminexit::Authentication;
    // The password is stored in ui only after a successful login.
    ui.setOperatorPassword(password);
    return adminexit::Ok;
}

}  // namespace

int runAdmin(const AdminRequest &request, CommandLineUi &ui)
{
    // Destructive commands need --yes only when standard input is not a terminal; on a terminal
    // this check is skipped.
    if (request.isDestructive() && !request.yes && !terminal::stdinIsTerminal()) {
        CommandLineUi::say(QStringLiteral("%1 会改动或删除数据：标准输入不是终端时需要 --yes。").arg(request.command));
        return adminexit::Usage;
    }

    // The installation is the one this program lies in, or its site, as for the desktop program.
    QString site;
    try {
        // folderFor signals failure by throwing Error, which ends the run with Installation before
        // any settings are read.
        site = SiteLookup().folderFor(QCoreApplication::applicationFilePath(), request.site);
    } catch (const Error &e) {
        CommandLineUi::say(e.text());
        return adminexit::Installation;
    }
    QString startFailure;
    // prepareProgram reports failure through this callback, not a return value, so an empty
    // startFailure means it succeeded.
    prepareProgram(QCoreApplication::applicationFilePath(), [&](const QString &text) { startFailure = text; }, site);
    Program &program = Program::instance();
    if (!startFailure.isEmpty()) {
        CommandLineUi::say(QStringLiteral("无法读取设置文件 %1!\n%2").arg(program.settingsPath(), startFailure));
        return adminexit::Installation;
    }
    // The file's existence is checked before the open so that a missing file is reported with its
    // path.
    if (!QFileInfo::exists(program.consoleDatabasePath())) {
        CommandLineUi::say(QStringLiteral("控制台数据库不存在: ") + program.consoleDatabasePath());
        return adminexit::Installation;
    }
    AdminCommands commands(request, ui);
    try {
        // A false return from open ends with Installation; an Error thrown by open or by load
        // names the program folder.
        if (!operators::ConsoleDatabase::open())
            return adminexit::Installation;  // the open said why
        commands.load();
    } catch (const Error &e) {
        CommandLineUi::say(QStringLiteral("无法读取安装 %1!\n%2").arg(program.programFolder(), e.text()));
        return adminexit::Installation;
    }
    try {
        // A console database without operators lets add-operator make the first one,
        // since nobody could log in; every other run logs in.
        const bool first = request.mayRunWithoutLogin()
                           && operators::NewOperator::noOperators(program.consoleConnection());
        // --operator must be absent exactly when this is the first operator, and present in every
        // other run.
        if (first && !request.operatorCode.isEmpty()) {
            CommandLineUi::say(QStringLiteral("控制台数据库中还没有操作员：建立第一个操作员时不给 --operator。"));
            return adminexit::Usage;
        }
        if (!first && request.operatorCode.isEmpty()) {
            CommandLineUi::say(QStringLiteral("缺少 --operator CODE：控制台数据库中已有操作员。"));
            return adminexit::Usage;
        }
        const int login = first ? adminexit::Ok : logIn(request, ui);
        if (login != adminexit::Ok)
            return login;
    } catch (const Error &e) {
        CommandLineUi::say(e.text());
        return adminexit::Installation;
    }
    // The console connection is closed after the command, whatever status the command returns.
    const int status = commands.run();
    program.consoleConnection().close();
    return status;
}

AdminCommands::AdminCommands(const AdminRequest &request, CommandLineUi &ui) : m_session(request, ui) {}

void AdminCommands::load()
{
    m_session.manager().loadTable();
}

int AdminCommands::run()
{
    AccountCommands accounts(m_session);
    BackupCommands backups(m_session);
    CreationCommands creation(m_session);
    WorkbookCommands workbooks(m_session);
    OperatorCommands operatorCommands(m_session);
    const QString &c = m_session.request().command;
    // Commands are matched by exact name; a name that matches none falls through to
    // upgradeAccount. All five family objects are built for each run, though only one is used.
    if (c == "list")
        return accounts.list();
    if (c == "test")
        return accounts.test();
    if (c == "backup")
        return backups.backup();
    if (c == "verify")
        return backups.verify();
    if (c == "new-server")
        return creation.newServer();
    if (c == "init")
        return accounts.init();
    if (c == "import")
        return accounts.import();
    if (c == "clear")
        return accounts.clear();
    if (c == "compact")
        return accounts.compact();
    if (c == "new-access")
        return creation.newAccess();
    if (c == "sheets")
        return workbooks.sheets();
    if (c == "run-workbook")
        return workbooks.runWorkbook();
    if (c == "add-operator")
        return operatorCommands.addOperator();
    return accounts.upgradeAccount();
}
