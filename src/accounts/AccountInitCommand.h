#pragma once

#include "core/Settings.h"
#include "platform/Db.h"

#include <QString>
#include <functional>

// Shows the initialisation wizard modally on the open account connection; true when it
// committed. The account manager passes Tw_AccountInitWizard::run (or a lambda calling it).
using ShowAccountInitWizard = std::function<bool(db::Connection &connection)>;

// The account manager's "初始化" command on the selected account: refuses an account that
// is not known to be uninitialised ("请先测试帐套再进行初始化操作!"), opens the manager's
// connection on the account (Access with accessPassword), shows the wizard and closes the
// connection again. A failure to connect shows "数据库联接失败!" with the driver's text.
// Returns true when the account is now initialised; the caller then sets its init state
// to "已初始化". The caller does nothing when its account list is empty.
bool runAccountInit(const AccountRecord &record, db::Connection &connection,
                    const QString &accessPassword, const ShowAccountInitWizard &showWizard);
