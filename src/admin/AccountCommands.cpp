/*
 * Runs console-admin's commands on registered accounts through the shared AdminSession. list walks
 * the account table itself. test, init, import, upgrade, clear and compact each hand a lambda to
 * m_session.forAccounts, and that lambda fills an AdminResult for the selected account. Inside
 * each lambda the order is: test the connection with testSelected, run the account manager's
 * operation, then set r.ok and r.text from what it returned. Import and upgrade answer the
 * window's file dialog through CommandLineUi::answerFile and judge success from the messages the
 * run left in the ui, so they clear those messages first.
 */
#include "admin/AccountCommands.h"

#include "accounts/AccountInit.h"
#include "admin/InitInputFile.h"
#include "upgrade/AccountUpgrade.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>

int AccountCommands::list()
{
    AccountTable &table = m_session.table();
    for (int i = 0; i < table.recordCount(); ++i) {
        const AccountRecord row = table.record(i);
        // Access accounts are shown by their file path and other kinds as server/database; for
        // example server "db1 " with database "acct" gives "db1/acct" after trimming.
        const QString database = row.type == account::AccessType
                                     ? row.path.trimmed()
                                     : row.server.trimmed() + u'/' + row.database.trimmed();
        // With --json each account becomes one compact JSON line; otherwise it becomes one
        // tab-separated line with the same five values: name, kind, database, last backup time and
        // backup file.
        if (m_session.request().json) {
            QJsonObject o;
            o.insert(QStringLiteral("name"), row.name);
            o.insert(QStringLiteral("command"), QStringLiteral("list"));
            o.insert(QStringLiteral("ok"), true);
            o.insert(QStringLiteral("kind"), row.type);
            o.insert(QStringLiteral("database"), database);
            o.insert(QStringLiteral("lastBackupTime"), row.lastbackuptime);
            o.insert(QStringLiteral("file"), row.backupfilepath);
            AdminSession::writeOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        } else {
            AdminSession::writeOut(
                QStringList{row.name, row.type, database, row.lastbackuptime, row.backupfilepath}.join(u'\t'));
        }
    }
    return adminexit::Ok;
}

int AccountCommands::test()
{
    return m_session.forAccounts([this](AdminResult &r) {
        // Only testSelected's answer decides ok; the current record is read after it, so status
        // and init reflect the test just run.
        r.ok = m_session.testSelected();
        const AccountRecord row = m_session.table().current();
        if (r.ok) {
            r.text = row.status + u' ' + row.init;
            r.extra.insert(QStringLiteral("init"), row.init);
            // which server answered, how the connection is encrypted, primary or standby
            if (const auto &s = m_session.manager().lastServerSession()) {
                r.text += u' ' + AccountManager::serverSessionText(*s);
                // Host and port are joined with a comma, the same HOST,PORT form that --server
                // takes.
                r.extra.insert(QStringLiteral("host"), s->host + u',' + s->port);
                r.extra.insert(QStringLiteral("standby"), s->standby);
                r.extra.insert(QStringLiteral("encrypted"), s->encrypted);
                r.extra.insert(QStringLiteral("protocol"), s->protocol);
                r.extra.insert(QStringLiteral("certificateVerified"), s->certificateVerified);
            }
        }
    });
}

int AccountCommands::init()
{
    return m_session.forAccounts([this](AdminResult &r) {
        // The file is read and checked against every page before the connection is tested, so a
        // bad file fails without touching the database.
        const std::optional<AccountInitInput> input =
            readInitInputFile(AdminSession::absolute(m_session.request().from));
        if (!input)
            return;  // the reader said why
        // A problem found by any page's checks is shown by its message, and r.ok stays false.
        if (const std::optional<InputProblem> problem = checkAllPages(*input)) {
            showMessage(problem->message);
            return;
        }
        if (!m_session.testSelected())
            return;
        // The write step is passed to initAccount as a callback on the connection that initAccount
        // supplies; the year is taken when the callback runs.
        const auto write = [&](db::Connection &connection) { return writeAccountInit(connection, *input, currentYear()); };
        if (m_session.manager().initAccount(write)) {
            r.ok = true;
            r.text = account::Initialised;
        }
    });
}

int AccountCommands::import()
{
    return m_session.forAccounts([this](AdminResult &r) {
        if (!m_session.testSelected())
            return;
        CommandLineUi &ui = m_session.commandLine();
        // Old messages are cleared so the success test below sees only what this import produced.
        ui.clearMessages();
        const QString from = AdminSession::absolute(m_session.request().from);
        if (!QFileInfo(from).isFile()) {
            showMessage(QStringLiteral("文件不存在: ") + from);
            return;
        }
        // This path becomes the reply to the file dialog that importAccount opens.
        ui.answerFile(from);
        m_session.manager().importAccount();
        m_session.closeConnections();
        // The import ends with "引入完成!" alone when no table or row failed.
        r.ok = ui.lastWarning() == QStringLiteral("引入完成!")
               && std::none_of(ui.messages().begin(), ui.messages().end(), [](const QString &m) {
                      return m != QStringLiteral("引入完成!") && !m.startsWith(QStringLiteral("确信引入数据吗?"));
                  });
        r.file = from;
        if (r.ok)
            r.text = QStringLiteral("引入完成!");
    });
}

int AccountCommands::upgradeAccount()
{
    return m_session.forAccounts([this](AdminResult &r) {
        if (!m_session.testSelected())
            return;
        CommandLineUi &ui = m_session.commandLine();
        ui.clearMessages();
        const QString from = AdminSession::absolute(m_session.request().from);
        if (!QFileInfo(from).isFile()) {
            showMessage(QStringLiteral("文件不存在: ") + from);
            return;
        }
        AccountWorkspace &workspace = m_session.workspace();
        // The window's command with its checks; its file dialog is answered with --from.
        ui.answerFile(from);
        // Only Outcome::Done counts as a finished upgrade; any other outcome leaves done false.
        const bool done = upgrade::upgradeAccount(m_session.table().current(), workspace.account, workspace.second)
                          == upgrade::Outcome::Done;
        m_session.closeConnections();
        // Records skipped with "升级记录错误!" leave an upgrade that is not whole.
        const auto skipped = std::count_if(ui.messages().begin(), ui.messages().end(), [](const QString &m) {
            return m.startsWith(QStringLiteral("升级记录错误!"));
        });
        // For example, Done with three "升级记录错误!" messages gives r.ok false and the notice
        // "升级完成，但有3条记录未能升级"; a run that is not Done shows no notice.
        r.ok = done && skipped == 0;
        if (done && skipped > 0)
            showMessage(QStringLiteral("升级完成，但有%1条记录未能升级").arg(skipped));
        r.file = from;
        if (r.ok)
            r.text = QStringLiteral("升级完成!");
    });
}

int AccountCommands::clear()
{
    return m_session.forAccounts([this](AdminResult &r) {
        if (!m_session.testSelected())
            return;
        // The connection is tested first, so no clear is tried on an account that cannot connect;
        // clearAccount's own result is the outcome.
        r.ok = m_session.manager().clearAccount();
        if (r.ok)
            r.text = QStringLiteral("业务数据初始化成功!");
    });
}

int AccountCommands::compact()
{
    return m_session.forAccounts([this](AdminResult &r) {
        if (!m_session.testSelected())
            return;
        // The zip flag of commandStates decides whether compacting is allowed; when it is off the
        // command reports that only Microsoft Access accounts can be compacted and returns without
        // calling the manager.
        if (!commandStates(m_session.table().current()).zip) {
            showMessage(QStringLiteral("只有 Microsoft Access 帐套可以压缩!"));
            return;
        }
        r.ok = m_session.manager().compactAccount();
        if (r.ok)
            r.text = QStringLiteral("帐套压缩完成!");
    });
}
