#pragma once

#include <QString>
#include <functional>

// The start sequence up to the main window: every program-wide value to its initial
// value, the console connection closed, the settings file prepared, the layout folder
// created and the report path file set. An error in a step is handed to showError (the
// application's default error display) and the rest of that step's handler is skipped;
// start-up goes on.
void prepareProgram(const QString &executablePath, const std::function<void(const QString &)> &showError);
