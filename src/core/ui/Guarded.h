#pragma once

#include <functional>

// Runs a command of a window; an error it does not catch itself is shown by the default
// error display (core/ui/ErrorDisplay.h), its text alone, and the window stays as it is.
// False when the command ended with an error.
bool guarded(const std::function<void()> &command);

// The same as a slot, for a button's clicked signal.
std::function<void()> guardedSlot(std::function<void()> command);
