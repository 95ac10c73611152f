/*
 * Runs the script workbook from the command line. sheets lists the workbook's scripts through
 * DatabaseManager::listScripts. runWorkbook picks scripts by name and connects to the session
 * table's current account. It then runs the picked scripts and counts failures from the messages
 * the command-line UI collected. Both commands report through an AdminResult filled inside the
 * session's callbacks, and r.ok marks success.
 */
#include "admin/WorkbookCommands.h"

#include "core/Program.h"
#include "dbtools/DatabaseManager.h"
#include "platform/Error.h"

#include <QJsonArray>
#include <algorithm>

int WorkbookCommands::sheets()
{
    AdminResult result;
    result.file = AdminSession::absolute(m_session.request().arguments.value(0));
    return m_session.measured(result, [this](AdminResult &r) {
        try {
            DatabaseManager manager;
            // When listScripts gives nullopt, ok stays false and nothing more is reported here.
            if (const std::optional<QStringList> names = manager.listScripts(r.file)) {
                r.ok = true;
                r.rows = names->size();
                r.text = QStringLiteral("%1 个脚本").arg(names->size());
                // In JSON mode the names are not written line by line. They still go into the
                // "sheets" array below.
                if (!m_session.request().json) {
                    for (const QString &name : *names)
                        AdminSession::writeOut(name);
                }
                r.extra.insert(QStringLiteral("sheets"), QJsonArray::fromStringList(*names));
            }
        } catch (const Error &e) {
            showMessage(e.text());
        }
    });
}

int WorkbookCommands::runWorkbook()
{
    const AdminRequest &request = m_session.request();
    return m_session.forAccount(request.arguments.value(0), [&](AdminResult &r) {
        r.file = AdminSession::absolute(request.arguments.value(1));
        DatabaseManager manager;
        const std::optional<QStringList> names = manager.listScripts(r.file);
        if (!names)
            return;
        // ticked runs parallel to names. Without requested sheets every script starts ticked;
        // otherwise all start unticked and only the named ones are set.
        QList<bool> ticked;
        for (qsizetype i = 0; i < names->size(); ++i)
            ticked.append(request.sheets.isEmpty());
        for (const QString &wanted : request.sheets) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < names->size() && at < 0; ++i) {
                const QString &name = names->at(i);
                // Matching ignores case and accepts a trailing "$". For example, a wanted "init"
                // matches both "INIT" and "Init$". The first match wins, and naming a script twice
                // just ticks it again.
                if (name.compare(wanted, Qt::CaseInsensitive) == 0 || name.compare(wanted + u'$', Qt::CaseInsensitive) == 0)
                    at = i;
            }
            // An unknown name stops the command before any connection is made, so no script runs.
            if (at < 0) {
                showMessage(QStringLiteral("工作簿中没有该脚本: ") + wanted);
                return;
            }
            ticked[at] = true;
        }
        // An Access row connects through its trimmed path and the program's access password. Every
        // other type goes through the server fields.
        const AccountRecord row = m_session.table().current();
        const DatabaseManager::ConnectOutcome connected =
            row.type == account::AccessType
                ? manager.connectAccess(row.path.trimmed(), Program::instance().accessPassword())
                : manager.connectServer(row.server.trimmed(), row.database.trimmed(), row.username.trimmed(),
                                        row.password.trimmed());
        if (!connected.connected)
            return;
        CommandLineUi &ui = m_session.commandLine();
        // Cleared first so that the failure count below sees only the messages of this run.
        ui.clearMessages();
        manager.run(*names, ticked, [&ui] { return ui.openWaitWindow(WaitKind::Progress); });
        // Failures are known only from message texts beginning with "执行失败!", so this count depends
        // on the wording manager.run uses.
        const qsizetype failed = std::count_if(ui.messages().begin(), ui.messages().end(), [](const QString &m) {
            return m.startsWith(QStringLiteral("执行失败!"));
        });
        // rows counts the ticked scripts, not the successful ones. For example, 3 ticked with 1
        // failed gives rows 3 and the message "1 个脚本执行失败!".
        r.rows = std::count(ticked.begin(), ticked.end(), true);
        if (failed == 0) {
            r.ok = true;
            r.text = QStringLiteral("执行成功!");
        } else {
            showMessage(QStringLiteral("%1 个脚本执行失败!").arg(failed));
        }
    });
}
