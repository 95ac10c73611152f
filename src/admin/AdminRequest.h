#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// One run of console-admin as its command line asks for it.
struct AdminRequest {
    QString command;
    QStringList arguments;  // the command's positional arguments (NAME, FILE)
    QString operatorCode;   // empty only for add-operator on a console database without operators
    QString operatorName;   // add-operator --name
    QString site;           // --site DIR: the site to work on (core/Site.h)
    bool yes = false;
    bool json = false;
    bool all = false;
    QString to;
    int keep = 0;  // 0: keep every dated backup
    QString against;
    QString from;
    QString server, admin, database, owner, device, deviceFile;
    QStringList sheets;
    bool fromStandby = false;  // backup --from-standby
    QString connection;        // new-server --connection: the server connection's further settings

    // The commands that change or drop an account's data, which need --yes when no
    // person answers at a terminal.
    bool isDestructive() const;
    // Whether the command may run without --operator: add-operator, which makes the first
    // operator of a console database that has none.
    bool mayRunWithoutLogin() const { return command == "add-operator"; }
    // Every command's name, in the order --help lists them.
    static const QStringList &commands();
};

// What parsing the command line gives: a request, or text to print and the exit status
// (help: 0 on standard output; wrong usage: 2 on standard error).
struct ParseResult {
    std::optional<AdminRequest> request;
    QString text;
    int exitStatus = 0;
};

ParseResult parseAdminCommandLine(const QStringList &arguments);
