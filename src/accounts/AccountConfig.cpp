/*
 * Checks what the load and change dialogs hold before they may close with OK. Each kind of account
 * has its own order: the required boxes, then the account module's name, path and value rules,
 * then a trial connection built from the entries. The first failing check decides both the message
 * and the box that gets the focus, and later checks are not reached.
 */
#include "accounts/AccountConfig.h"

#include "core/Program.h"
#include "core/Settings.h"
#include "platform/ConnectionString.h"

#include <QFileInfo>

QString connectionFailedText(const QString &driverText)
{
    return QStringLiteral("数据库联接失败!") + QChar(u'\r') + driverText;
}

std::optional<ConfigProblem> checkAccountConfig(const AccountConfig &c, db::Connection &trial)
{
    QString connection;
    QString failFocus;
    if (!c.sqlServer) {
        // For Access, emptiness and existence come before the name and path rules. An empty name
        // therefore reports "请输入帐套名称!" rather than a rule's text.
        if (c.name.isEmpty())
            return ConfigProblem{QStringLiteral("请输入帐套名称!"), QStringLiteral("dxEdit_AccountName")};
        if (c.path.isEmpty() || !QFileInfo(c.path).isFile())
            return ConfigProblem{QStringLiteral("请选择帐套文件路径!"), QStringLiteral("dxButtonEdit_AccountPath")};
        if (QString problem = account::nameProblem(c.name); !problem.isEmpty())
            return ConfigProblem{problem, QStringLiteral("dxEdit_AccountName")};
        if (QString problem = account::pathProblem(c.path); !problem.isEmpty())
            return ConfigProblem{problem, QStringLiteral("dxButtonEdit_AccountPath")};
        connection = connstr::accessClosed(c.path, Program::instance().accessPassword());
        failFocus = QStringLiteral("dxButtonEdit_AccountPath");
    } else {
        if (c.name.isEmpty())
            return ConfigProblem{QStringLiteral("请输入帐套名称!"), QStringLiteral("dxEdit_AccountName1")};
        if (c.server.isEmpty())
            return ConfigProblem{QStringLiteral("请输入数据库服务器名!"), QStringLiteral("dxEdit_ServerName")};
        if (c.database.isEmpty())
            return ConfigProblem{QStringLiteral("请输入数据库名!"), QStringLiteral("dxEdit_DatabaseName")};
        if (c.user.isEmpty())
            return ConfigProblem{QStringLiteral("请输入用户名!"), QStringLiteral("dxEdit_UserName")};
        if (QString problem = account::nameProblem(c.name); !problem.isEmpty())
            return ConfigProblem{problem, QStringLiteral("dxEdit_AccountName1")};
        // values and texts are parallel arrays: index i pairs a label and its box with the entry.
        // The password is not required, but it still passes through the value rule.
        const std::pair<QString, QString> values[] = {
            {QStringLiteral("数据库服务器名"), QStringLiteral("dxEdit_ServerName")},
            {QStringLiteral("数据库名"), QStringLiteral("dxEdit_DatabaseName")},
            {QStringLiteral("用户名"), QStringLiteral("dxEdit_UserName")},
            {QStringLiteral("用户口令"), QStringLiteral("dxEdit_Password")},
        };
        const QString *texts[] = {&c.server, &c.database, &c.user, &c.password};
        for (int i = 0; i < 4; ++i) {
            if (QString problem = account::valueProblem(values[i].first, *texts[i]); !problem.isEmpty())
                return ConfigProblem{problem, values[i].second};
        }
        // The further connection settings have no box of their own, so their problem focuses the
        // server name box.
        if (QString problem = account::valueProblem(QStringLiteral("连接设置"), c.options); !problem.isEmpty())
            return ConfigProblem{problem, QStringLiteral("dxEdit_ServerName")};
        // the trial is made as every command but the backup connects
        connection = connstr::sqlServer(c.user, c.password, c.database, c.server,
                                        connstr::withServerOption(c.options, QStringLiteral("ApplicationIntent"), {}));
        failFocus = QStringLiteral("dxEdit_ServerName");
    }
    try {
        // Closing first ends whatever trial held from an earlier use, so the open below tests only
        // these entries.
        trial.close();
        trial.open(connection);
        trial.close();
    } catch (const Error &e) {
        trial.close();
        // A driver failure focuses failFocus: the path box for Access, the server name box for SQL
        // Server.
        return ConfigProblem{connectionFailedText(e.text()), failFocus};
    }
    return std::nullopt;
}
