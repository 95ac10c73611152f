#pragma once

#include <QString>
#include <optional>

// The standard streams of a command-line program: whether they are terminals, and
// reading a line from standard input, with the terminal's echo off for a password.
namespace terminal {

bool stdinIsTerminal();
bool stderrIsTerminal();

// The next line of standard input without its line end; nullopt at end of input.
std::optional<QString> readLine();

// Writes prompt on standard error and reads one line from the terminal with its echo
// switched off (restored afterwards, also when reading fails); nullopt at end of input.
std::optional<QString> readSecret(const QString &prompt);

}  // namespace terminal
