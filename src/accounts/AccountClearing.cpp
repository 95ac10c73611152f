/*
 * Clears an account's business data while keeping its code tables. clearAccount checks that the
 * account was initialised and asks the operator twice. It then reopens the given connection on the
 * account and runs runClearingStatements in one transaction. Last, it closes the connection and
 * compacts an Access account's file. Each failure closes the connection, drops the wait window and
 * shows a message before returning false.
 */
#include "accounts/AccountClearing.h"

#include "accounts/AccountCompaction.h"
#include "accounts/AccountConfig.h"
#include "core/AccountTable.h"
#include "core/TableLists.h"
#include "platform/DateTimes.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

#include <QStringList>

namespace {

const QChar CR(u'\r');

QString clearingWarning()
{
    return QStringList{
        QStringLiteral("    可能您仅仅是试用本帐套，但又不想删除车型资料、"),
        QStringLiteral("供应商、客户信息等资料，只想删除库存、销售等业务数"),
        QStringLiteral("据，那么您可以使用本功能。"),
        QStringLiteral("    注意：请慎用本功能，一旦操作将删除所有业务数据"),
        QStringLiteral("且不能恢复；切记！切记！。"),
    }.join(CR);
}

std::unique_ptr<WaitWindow> openWait(const QString &text)
{
    std::unique_ptr<WaitWindow> wait = ui().openWaitWindow(WaitKind::Delay);
    wait->setText(0, text);
    wait->repaint();
    return wait;
}

}  // namespace

// Empties every table in the clearing list and resets client and supplier balances to zero money
// with the date 1900-01-01. It also resets the own unit's opening number from year and deletes the
// listed running-number rows from sysmaxid so that they restart.
void runClearingStatements(db::Connection &c, int year)
{
    for (const QString &table : tables::clearTables())
        c.execute(QStringLiteral("delete from ") + table.trimmed());

    const QVariant zero = QVariant::fromValue(db::Currency());
    const QVariant firstDate = db::dateTime(QDate(1900, 1, 1));
    db::Params p;
    p.set(QStringLiteral("c_balance"), zero);
    p.set(QStringLiteral("c_date"), firstDate);
    c.execute(QStringLiteral("update info_client") + CR + QStringLiteral("   set c_balance=:c_balance,") + CR
                  + QStringLiteral("       c_date=:c_date"),
              p);
    p.clear();
    p.set(QStringLiteral("s_balance"), zero);
    p.set(QStringLiteral("s_date"), firstDate);
    c.execute(QStringLiteral("update info_server") + CR + QStringLiteral("   set s_balance=:s_balance,") + CR
                  + QStringLiteral("       s_date=:s_date"),
              p);
    p.clear();
    // The year followed by eight zeros, as money (four decimals held as a scaled integer).
    p.set(QStringLiteral("s_beginfph"), QVariant::fromValue(db::Currency::fromScaled(qint64(year) * 100000000 * 10000)));
    c.execute(QStringLiteral("update info_selfunit") + CR + QStringLiteral("   set s_beginfph=:s_beginfph"), p);

    const QString deleteNumber = QStringLiteral("delete from sysmaxid") + CR + QStringLiteral(" where m_name=:m_name");
    for (const QString &name : tables::clearedRunningNumbers()) {
        p.clear();
        p.set(QStringLiteral("m_name"), name);
        c.execute(deleteNumber, p);
    }
}

// The checks run in order, and each refusal returns false before the connection is touched: the
// account must be initialised, then the operator must be confirmed, then the warning must be
// accepted.
bool clearAccount(const AccountRecord &row, db::Connection &c, const std::function<bool()> &confirmOperator,
                  int year)
{
    if (row.init != account::Initialised) {
        showMessage(QStringLiteral("请先测试帐套再进行业务数据初始化操作!"));
        return false;
    }
    if (!confirmOperator())
        return false;
    if (!ask(QStringLiteral("确信对该帐套进行业务数据初始化操作吗?") + CR + clearingWarning()))
        return false;
    const QString connection = accountConnectionString(row);
    // An empty connection string ends the clearing without a message from here.
    if (connection.isEmpty())
        return false;

    std::unique_ptr<WaitWindow> wait = openWait(QStringLiteral("正在进行业务数据初始化操作，请稍候..."));
    try {
        // The connection is closed and reopened on this account so that the statements reach it,
        // whatever the connection was open on before.
        c.close();
        c.open(connection);
    } catch (const Error &e) {
        c.close();
        wait.reset();
        showMessage(connectionFailedText(e.text()));
        return false;
    }

    try {
        // The commit is reached only after every statement succeeded. Any Error skips it and ends
        // in the failure message.
        db::Transaction transaction(c);
        runClearingStatements(c, year);
        transaction.commit();
    } catch (const Error &e) {
        c.close();
        wait.reset();
        showMessage(QStringLiteral("操作失败!") + CR + e.text());
        return false;
    }

    // The connection is closed before compaction, which works on the Access file itself.
    c.close();
    if (row.type == account::AccessType)
        compactAccountFile(row.path.trimmed());
    wait.reset();
    showMessage(QStringLiteral("业务数据初始化成功!"));
    return true;
}
