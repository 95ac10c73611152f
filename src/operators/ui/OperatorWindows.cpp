/*
 * Registers the operator windows by class name, each with a factory lambda, and installs the
 * operator password prompt into the UI services.
 */
#include "operators/ui/OperatorWindows.h"

#include "core/ui/WindowRegistry.h"
#include "operators/ui/Tw_Modify_Password.h"
#include "operators/ui/Tw_PasswordValid.h"
#include "operators/ui/Tw_User_Manage.h"
#include "platform/ui/QtUiServices.h"

namespace operators {

void registerOperatorWindows()
{
    registerWindowClass(QStringLiteral("Tw_User_Manage"), [](QWidget *owner) -> QWidget * {
        // Each factory makes a fresh window with the given owner as its parent.
        return new Tw_User_Manage(owner);
    });
    registerWindowClass(QStringLiteral("Tw_Modify_Password"), [](QWidget *owner) -> QWidget * {
        return new Tw_Modify_Password(owner);
    });
}

void installOperatorWindows(QtUiServices &services)
{
    registerOperatorWindows();
    // The prompt is a pointer to the static ask, so no dialog object is kept between prompts.
    services.setPasswordPrompt(&Tw_PasswordValid::ask);
}

}  // namespace operators
