#pragma once

#include "core/Settings.h"
#include "platform/Db.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What the account manager's commands share: the account connection and the second
// connection (the destination of a copy). Each command closes and reopens the one it
// needs.
struct AccountWorkspace {
    db::Connection account;  // ADOConnection
    db::Connection second;   // ADOConnection1
};

// The four values the server account creation wizard hands back when it ends with OK.
struct NewServerAccount {
    QString server;
    QString database;
    QString user;
    QString password;
};

// Shows the server account creation wizard owned by the given window; nullopt when it
// was cancelled. The wizard's module installs it at start.
using ServerAccountWizard = std::function<std::optional<NewServerAccount>(QWidget *owner)>;
void setServerAccountWizard(ServerAccountWizard wizard);
const ServerAccountWizard &serverAccountWizard();
