/*
 * Runs the initialisation command on one account. It refuses accounts not known to be
 * uninitialised, opens the manager's connection on the account and lets the wizard write, then
 * closes the connection again and reports any failure as a connection failure.
 */
#include "accounts/AccountInitCommand.h"

#include "core/AccountTable.h"
#include "platform/ConnectionString.h"
#include "platform/UiServices.h"

bool runAccountInit(const AccountRecord &record, db::Connection &connection,
                    const QString &accessPassword, const ShowAccountInitWizard &showWizard)
{
    // Only the state that a successful test of an account with an empty info_selfunit writes will
    // pass.
    if (record.init != account::NotInitialised) {
        showMessage(QStringLiteral("请先测试帐套再进行初始化操作!"));
        return false;
    }

    QString connectionString;
    if (record.type == account::AccessType)
        connectionString = connstr::accessClosed(record.path.trimmed(), accessPassword);
    else if (record.type == account::SqlServerType)
        connectionString = accountConnectionString(record);
    else
        return false;

    bool initialised = false;
    QString failure;
    try {
        connection.close();
        connection.open(connectionString);
        initialised = showWizard(connection);
        connection.close();
        return initialised;
    } catch (const Error &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    try {
        connection.close();
    } catch (const std::exception &) {
        // The failure being reported is the first one.
    }
    // Every failure is shown as a connection failure, including one thrown from inside the wizard.
    showMessage(QStringLiteral("数据库联接失败!\r") + failure);
    // The wizard may have committed before closing failed: the account is initialised then.
    return initialised;
}
