#pragma once

#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include "platform/Db.h"

#include <gtest/gtest.h>
#include <memory>

// A program folder with a real console database (SQLCipher, keyed with the Access
// database password setting), the program pointed at it and the scripted user interface
// installed. The fixture's own connection is for arranging and inspecting rows; the
// program's console connection is what the code under test uses.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes console.mdb from the console schema; narrow gives user_password the
    // 10-character width of older installations.
    void makeConsoleDatabase(bool narrow = false);
    void addOperator(const QString &code, const QString &name, const QString &stored);
    // The stored user_password of code; a null QString when there is no such row.
    QString stored(const QString &code);
    int operatorCount();
    // Opens the program's console connection as the login does.
    void openConsole();
    // Logs code in directly (as a successful login leaves the program).
    void logInAs(const QString &code, const QString &fullName);

    db::Connection &fixture();

    TempDir dir;
    std::unique_ptr<ScriptedUi> ui;

private:
    std::unique_ptr<db::Connection> m_fixture;
};
