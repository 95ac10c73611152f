#pragma once

#include "operators/UserEditValues.h"
#include "platform/RecordSet.h"

namespace operators {

// The commands of the operator manager on sysuser over the console connection. The list
// (ADOQuery_user) holds all operators ordered by code and follows every change.
class OperatorManager {
public:
    OperatorManager();

    db::DataSet &list() { return m_list; }
    void open();  // reads the list

    // Adds an operator from the edit dialog's values. A code that exists is refused and
    // the list moves to its operator.
    void add(const UserEditValues &values);
    // Changes the list's current operator. Both password fields empty keep the stored
    // password. A new code that another operator holds is refused and the list moves
    // to that operator. Nothing happens on an empty list.
    void change(const UserEditValues &values);
    // Deletes the list's current operator after the question; the list stays on the
    // row that followed it, or on the new last row.
    void remove();

    QString currentCode() const;
    QString currentFullName() const;

private:
    bool codeExists(const QString &code);
    void reopenOn(const QString &code);

    db::DataSet m_list;
};

}  // namespace operators
