#pragma once

#include "admin/AdminSession.h"

// The account manager's commands on registered accounts: list, test, init, import,
// upgrade, clear and compact. Each selects its account and calls the window's own
// command, answering its dialogs from the arguments.
class AccountCommands {
public:
    explicit AccountCommands(AdminSession &session) : m_session(session) {}

    int list();
    int test();
    int init();
    int import();
    int upgradeAccount();
    int clear();
    int compact();

private:
    AdminSession &m_session;
};
