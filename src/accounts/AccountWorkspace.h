#pragma once

#include "core/Settings.h"
#include "platform/Db.h"

#include <QString>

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
    QString options;  // the further connection settings (AccountRecord::options)
};
