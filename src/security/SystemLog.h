#pragma once

#include "platform/RecordSet.h"

#include <QDate>
#include <QList>

namespace security {

// The connected account's system log (table syslog, written by the business
// application) for a range of days, newest first, with the name of the user who acted.
class SystemLog {
public:
    explicit SystemLog(db::Connection &connection);

    db::DataSet &list() { return m_list; }

    // The log from the first day's 00:00:00 to the last day's 23:59:59.
    void query(const QDate &first, const QDate &last);
    // Deletes the records of the given rows of the list in one transaction, after the
    // question and under the wait window; a failure deletes none of them. The list is
    // read again afterwards; when that fails the error is thrown and the list is closed.
    void removeRows(const QList<int> &rows);

private:
    db::Connection &m_connection;
    db::DataSet m_list;
};

}  // namespace security
