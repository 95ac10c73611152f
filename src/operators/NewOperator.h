#pragma once

#include "operators/UserEditValues.h"
#include "platform/Db.h"

namespace operators {

// Adding a console operator to sysuser, as 操作员管理's 新增 does it: a code the login can
// take, a verifier of the trimmed password (never the password), in a console transaction.
namespace NewOperator {

enum class Result {
    Added,
    BadCode,     // refused before any write; the message is shown
    CodeExists,  // "对不起，该系统操作员编号已存在!" shown
    NotFirst,    // the first operator was asked for, but another program made one meanwhile
    Failed,      // "新增系统操作员失败!" and the driver's text shown; nothing written
};

// Whether sysuser holds no operator: then nobody can log in, and the first operator is
// made by whoever is at the machine.
bool noOperators(db::Connection &console);

// Adds the operator of values (trimmed here). With onlyFirst the row is written only while
// sysuser is still empty, in the same statement, so that two programs starting on a new
// installation cannot both make an operator without logging in.
Result add(db::Connection &console, const UserEditValues &values, bool onlyFirst = false);

}  // namespace NewOperator
}  // namespace operators
