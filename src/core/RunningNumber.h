#pragma once

#include "platform/Db.h"

#include <QString>

// The next number of a counter in table sysmaxid of the console database (a counter
// without a row starts at 0, so its first number is 1). With ownTransaction the read
// and the write run in one console transaction; otherwise the caller owns it.
//
// The write only succeeds when the counter still holds the number that was read, so a
// number that another writer also received is never returned: when another writer got
// there first the read and write are tried again, a few times. A failing write, or a
// counter that keeps moving, shows "内码操作失败!" with the reason and gives 0. A failing
// read reaches the caller as an Error.
int nextRunningNumber(db::Connection &console, const QString &counter, bool ownTransaction);
