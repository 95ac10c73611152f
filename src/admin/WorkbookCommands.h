#pragma once

#include "admin/AdminSession.h"

// The script workbook (SQL.XLS and the like) from the command line: sheets lists its
// scripts, run-workbook runs the chosen ones (all by default) on an account, as the
// database manager window does.
class WorkbookCommands {
public:
    explicit WorkbookCommands(AdminSession &session) : m_session(session) {}

    int sheets();
    int runWorkbook();

private:
    AdminSession &m_session;
};
