/*
 * Keeps a stack of wait callbacks in one shared variable: each NetworkWait saves the callback set
 * before it and puts it back when destroyed, so waits must end in reverse order.
 */
#include "platform/NetworkWait.h"

namespace db {

namespace {
std::function<bool()> current;  // the user-interface thread's only
}

NetworkWait::NetworkWait(std::function<bool()> keepWaiting) : m_previous(std::move(current))
{
    current = std::move(keepWaiting);
}

NetworkWait::~NetworkWait()
{
    current = std::move(m_previous);
}

bool NetworkWait::active()
{
    return bool(current);
}

bool NetworkWait::keepWaiting()
{
    return !current || current();
}

}  // namespace db
