/*
 * Creates accounts. new-server reads two more secret lines and fills a ServerAccountInput from
 * defaults and the options. It then gives the manager a source that runs the wizard's pages and
 * returns the new server account, or nothing when a page stops. new-access offers the given file
 * to the file dialog and calls newAccount without a server. Both run under measured, with any
 * Error turned into a message.
 */
#include "admin/CreationCommands.h"

#include "accounts/ServerAccountCreation.h"
#include "platform/Error.h"

int CreationCommands::newServer()
{
    // The read order matters: with piped input the administrator password is the line after the
    // operator's password, and the owner's password comes after that.
    const std::optional<QString> adminPassword = AdminSession::readSecretLine(QStringLiteral("数据库管理员口令: "));
    const std::optional<QString> ownerPassword = AdminSession::readSecretLine(QStringLiteral("数据库注册用户口令: "));
    // If either line is missing, the command returns usage status 2 before measured runs, so no
    // result line is written.
    if (!adminPassword || !ownerPassword) {
        CommandLineUi::say(QStringLiteral("标准输入的第二、三行须是数据库管理员口令和数据库注册用户口令。"));
        return adminexit::Usage;
    }
    const AdminRequest &request = m_session.request();
    AdminResult result;
    result.name = request.arguments.value(0).trimmed();
    return m_session.measured(result, [&](AdminResult &r) {
        ServerAccountCreation work;
        ServerAccountInput &in = work.input;
        in = ServerAccountInput::defaults();
        in.server = request.server;
        in.dbaName = request.admin;
        in.dbaPassword = adminPassword->trimmed();
        in.options = request.connection;
        in.database = request.database;
        // as when the database name box is left: the file boxes follow the name
        in.dataFile = ServerAccountCreation::dataFileFor(in.dataFile, in.database);
        in.logFile = ServerAccountCreation::logFileFor(in.logFile, in.database);
        // The device file is taken only together with a device; otherwise both keep their
        // defaults.
        if (!request.device.isEmpty()) {
            in.backupDevice = request.device;
            in.backupFile = request.deviceFile;
        }
        in.owner = request.owner;
        in.ownerPassword = ownerPassword->trimmed();

        const GaugeFactory gauge = [this] { return m_session.commandLine().openWaitWindow(WaitKind::Progress); };
        // The command line's options stand for the wizard's pages.
        const AccountManager::ServerAccountSource fromOptions = [&]() -> std::optional<NewServerAccount> {
            // The same factory serves both wait windows. If the pages fail, newAccount receives no
            // account.
            if (!work.runAllPages(gauge, gauge))
                return std::nullopt;
            // in is captured by reference, so this reads whatever the pages left in it.
            return NewServerAccount{in.server, in.database, in.owner, in.ownerPassword, in.options};
        };
        try {
            if (r.name.isEmpty())
                showMessage(QStringLiteral("请输入帐套名称!"));
            else
                r.ok = m_session.manager().newAccount(r.name, true, fromOptions);
        } catch (const Error &e) {
            showMessage(e.text());
            r.ok = false;
        }
        if (r.ok)
            r.text = QStringLiteral("就绪");
    });
}

int CreationCommands::newAccess()
{
    const AdminRequest &request = m_session.request();
    AdminResult result;
    result.name = request.arguments.value(0).trimmed();
    result.file = AdminSession::absolute(request.arguments.value(1));
    return m_session.measured(result, [this](AdminResult &r) {
        AccountManager &manager = m_session.manager();
        try {
            if (r.name.isEmpty()) {
                showMessage(QStringLiteral("请输入帐套名称!"));
            } else if (!manager.settings().exists()) {
                showMessage(QStringLiteral("设置文件不存在: ") + manager.settings().path());
            } else {
                m_session.commandLine().answerFile(r.file);
                r.ok = manager.newAccount(r.name, false);
                if (r.ok)
                    r.file = m_session.table().current().path;
            }
        } catch (const Error &e) {
            showMessage(e.text());
            r.ok = false;
        }
        if (r.ok)
            r.text = m_session.table().current().status + u' ' + m_session.table().current().init;
    });
}
