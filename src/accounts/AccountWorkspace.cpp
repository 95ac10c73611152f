/*
 * Keeps the process's one server account wizard, set and read here.
 */
#include "accounts/AccountWorkspace.h"

namespace {
ServerAccountWizard installedWizard;
}

void setServerAccountWizard(ServerAccountWizard wizard)
{
    installedWizard = std::move(wizard);
}

const ServerAccountWizard &serverAccountWizard()
{
    return installedWizard;
}
