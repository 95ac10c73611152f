/*
 * Creates the first console operator when the console database has none. The edit dialog is
 * reopened until a write gives a result other than a retry, or the person cancels.
 */
#include "operators/ui/FirstOperator.h"

#include "core/Program.h"
#include "core/ui/ErrorDisplay.h"
#include "operators/NewOperator.h"
#include "operators/ui/Tw_User_Edit.h"
#include "platform/Error.h"
#include "platform/UiServices.h"

namespace operators {

QString makeFirstOperator(QWidget *parent)
{
    db::Connection &console = Program::instance().consoleConnection();
    try {
        if (!NewOperator::noOperators(console))
            return {};
        showMessage(QStringLiteral("控制台数据库中还没有操作员，请先建立第一个操作员!"));
        Tw_User_Edit edit(parent, UserEditKind::ConsoleOperator);
        // A failed write keeps the dialog's values for another try.
        while (edit.exec() == QDialog::Accepted) {
            const UserEditValues values = edit.values();
            // The third argument to add is true here. Added returns the new code and NotFirst ends
            // with an empty code. Any other result reopens the dialog with the values it still
            // holds.
            switch (NewOperator::add(console, values, true)) {
            case NewOperator::Result::Added:
                return values.code;
            case NewOperator::Result::NotFirst:
                return {};
            default:
                break;
            }
        }
    } catch (const Error &e) {
        // An Error from reading or writing is shown here, and the caller gets an empty code, the
        // same as on cancel.
        showDefaultError(e.text());
    }
    return {};
}

}  // namespace operators
