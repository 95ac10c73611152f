#include "security/SystemLog.h"

#include "core/DataSetUtils.h"
#include "platform/DateTimes.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

namespace security {

namespace {

// "delete from syslog where id in (:id0,...)" for count ids.
QString deleteStatement(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral(":id%1").arg(i);
    return QStringLiteral("delete from syslog where id in (") + ids.join(u',') + u')';
}

}  // namespace

SystemLog::SystemLog(db::Connection &connection)
    : m_connection(connection), m_list(&connection)
{
    m_list.setObjectName(QStringLiteral("ADOQuery_syslog"));
    // The user's name is joined in rather than looked up row by row; a record whose user
    // is gone keeps an empty name.
    m_list.setCommandText(QStringLiteral(
        "select syslog.id, syslog.user_name, sysuser.user_fullname, syslog.s_datetime, syslog.s_note "
        "from syslog left join sysuser on rtrim(sysuser.user_name)=rtrim(syslog.user_name) "
        "where syslog.s_datetime>=:s_datetime1 and syslog.s_datetime<=:s_datetime2 "
        "order by syslog.s_datetime desc"));
}

void SystemLog::query(const QDate &first, const QDate &last)
{
    m_list.close();
    m_list.params().set(QStringLiteral("s_datetime1"), db::dateTime(first, QTime(0, 0, 0)));
    m_list.params().set(QStringLiteral("s_datetime2"), db::dateTime(last, QTime(23, 59, 59)));
    m_list.open();
}

void SystemLog::removeRows(const QList<int> &rows)
{
    if (!m_list.isOpen() || m_list.isEmpty() || rows.isEmpty())
        return;
    if (!ask(QStringLiteral("确信删除选择的系统日志吗?")))
        return;
    auto wait = ui().openWaitWindow(WaitKind::Delay);
    wait->setText(0, QStringLiteral("正在删除当前选择的系统日志，请稍候..."));
    wait->repaint();
    const int idColumn = m_list.fieldIndex(QStringLiteral("id"));
    try {
        db::Transaction transaction(m_connection);
        // The records go in runs of up to Run ids per statement: one round trip a run
        // instead of one a record. All or none are deleted, as record by record.
        constexpr int Run = 500;
        std::unique_ptr<db::Statement> fullRun;
        for (int from = 0; from < rows.size(); from += Run) {
            const int count = std::min<int>(Run, rows.size() - from);
            std::unique_ptr<db::Statement> lastRun;
            db::Statement *remove = nullptr;
            if (count == Run) {
                if (!fullRun)
                    fullRun = m_connection.prepare(deleteStatement(Run));
                remove = fullRun.get();
            } else {
                lastRun = m_connection.prepare(deleteStatement(count));
                remove = lastRun.get();
            }
            for (int i = 0; i < count; ++i)
                remove->bind(i, m_list.value(rows[from + i], idColumn));
            remove->execute();
        }
        fullRun.reset();
        transaction.commit();
    } catch (const Error &e) {
        wait.reset();
        showMessage(QStringLiteral("删除失败!\r") + e.text());
        return;
    }
    // The records are gone; a list that cannot be read again is a failed query, not a
    // failed delete.
    wait.reset();
    requeryAfterDelete(m_list);
}

}  // namespace security
