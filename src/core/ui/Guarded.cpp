/*
 * Lets void commands go through deliverShowingErrors: a normal return gives true; an escaping
 * error is shown and gives false.
 */
#include "core/ui/Guarded.h"

#include "core/ui/ErrorDisplay.h"

bool guarded(const std::function<void()> &command)
{
    return deliverShowingErrors([&] {
        command();
        return true;
    });
}

std::function<void()> guardedSlot(std::function<void()> command)
{
    return [command = std::move(command)] { guarded(command); };
}
