#pragma once

#include "admin/AdminRequest.h"
#include "admin/AdminSession.h"
#include "admin/CommandLineUi.h"

// The whole run of console-admin for a parsed command line: finds the installation
// beside the program, logs the operator in, and runs the command with the account
// manager's own commands on its account table. Returns the exit status.
int runAdmin(const AdminRequest &request, CommandLineUi &ui);

// The commands of console-admin after the login, each family in a class of its own
// (AccountCommands, BackupCommands, CreationCommands, WorkbookCommands) on one shared
// AdminSession. One result per account or file goes to standard output.
class AdminCommands {
public:
    AdminCommands(const AdminRequest &request, CommandLineUi &ui);

    // Fills the account table from the settings file; throws Error when it cannot be read.
    void load();
    int run();

private:
    AdminSession m_session;
};
