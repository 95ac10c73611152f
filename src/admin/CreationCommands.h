#pragma once

#include "admin/AdminSession.h"

// New accounts from the command line: new-server (the server account wizard's pages run
// from the options, the two passwords from standard input) and new-access (a copy of the
// account template).
class CreationCommands {
public:
    explicit CreationCommands(AdminSession &session) : m_session(session) {}

    int newServer();
    int newAccess();

private:
    AdminSession &m_session;
};
