#pragma once

#include "platform/Db.h"

#include <QString>
#include <optional>

// What the load and change dialogs hold: an Access file or a database on the server,
// every text already trimmed.
struct AccountConfig {
    bool sqlServer = false;
    QString name;
    QString path;      // Access: the .mdb file
    QString server;    // SQL Server
    QString database;
    QString user;
    QString password;
    QString options;   // SQL Server: the further connection settings (AccountRecord::options)
};

// A refused entry: the message shown and the object name of the box that gets the focus.
struct ConfigProblem {
    QString message;
    QString control;
};

// The check on OK of both dialogs: the required boxes, then a trial connection on
// trial (closed again in every case). nullopt when the dialog may end with OK; the
// problem has not been shown yet.
std::optional<ConfigProblem> checkAccountConfig(const AccountConfig &config, db::Connection &trial);

// "数据库联接失败!", a carriage return and the driver's text.
QString connectionFailedText(const QString &driverText);
