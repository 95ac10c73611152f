#include "shell/ui/ShellResources.h"

#include <QtGlobal>

// Registers the ui resource file once; the static's initialiser runs only on the first call.
static void registerUiResources()
{
    Q_INIT_RESOURCE(ui);
}

void ensureShellResources()
{
    static const bool registered = [] {
        registerUiResources();
        return true;
    }();
    Q_UNUSED(registered);
}
