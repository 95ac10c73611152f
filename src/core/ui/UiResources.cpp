/*
 * Registers the ui resource collection once per process: the static initializer runs
 * registerUiResources on the first call only, and C++ makes that initialization thread-safe.
 */
#include "core/ui/UiResources.h"

#include <QtGlobal>

static void registerUiResources()
{
    Q_INIT_RESOURCE(ui);
}

void ensureUiResources()
{
    static const bool registered = [] {
        registerUiResources();
        return true;
    }();
    Q_UNUSED(registered);
}
