#pragma once

#include <QString>
#include <functional>

// The start sequence up to the main window: every program-wide value to its initial
// value, the console connection closed, the settings file prepared, the layout folder
// created and the report path file set. An error in a step is handed to showError (the
// application's default error display) and the rest of that step's handler is skipped;
// start-up goes on.
//
// siteFolder (core/Site.h): empty for a laid-out installation, where the executable's
// folder is the program folder; otherwise the program folder is siteFolder/console, the
// program's own files stay by the executable, and the files the program makes are
// shared with the site's group.
void prepareProgram(const QString &executablePath, const std::function<void(const QString &)> &showError,
                    const QString &siteFolder = QString());

// How connections to database servers meet the network, from console.conf's [Console]
// ServerRootCertificates (a PEM file of root certificates, relative to the program
// folder; the system's store when empty) and ServerNetworkTimeout (seconds of silence
// after which a lost network ends a connection; default 60, 0 leaves it to the system).
// Part of prepareProgram.
void applyServerNetworkSettings();
