#pragma once

#include "admin/AdminSession.h"

// Console operators from the command line, for scripted set-ups: add-operator CODE
// --name NAME. The new operator's password is the next line of standard input (typed
// twice at a terminal). Without a logged-in operator (a console database without any)
// the operator is written only while sysuser is still empty.
class OperatorCommands {
public:
    explicit OperatorCommands(AdminSession &session) : m_session(session) {}

    int addOperator();

private:
    AdminSession &m_session;
};
