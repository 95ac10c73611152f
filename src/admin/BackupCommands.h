#pragma once

#include "admin/AdminSession.h"

// Backups from the command line: backup (one account, or every account into dated files
// of which the newest --keep stay) and verify (a backup file's check, optionally its row
// counts against an account's).
class BackupCommands {
public:
    explicit BackupCommands(AdminSession &session) : m_session(session) {}

    int backup();
    int verify();

private:
    AdminSession &m_session;
};
