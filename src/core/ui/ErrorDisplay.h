#pragma once

#include <QString>
#include <functional>

// The program's default error display: an error that a command does not catch ends
// that command and its text alone is shown; the window stays open.
void showDefaultError(const QString &text);

// Runs one delivery of an event (or one command); an Error or std::exception that
// escapes it is shown by the default error display and it counts as not handled.
bool deliverShowingErrors(const std::function<bool()> &deliver);
