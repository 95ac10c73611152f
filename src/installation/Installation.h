#pragma once

// The files an installation is delivered with, made from the schemas and data files
// the program carries: the console database, the two templates, the demo account and
// the SQL script workbook, and the Access database password setting in console.conf.
// Used by the console-maker tool (scripts/make-installation).
//
// Every make* function refuses an existing file, writes under a temporary name beside
// the target and renames it into place only when complete, so a failure leaves nothing
// behind. Errors are thrown as Error with a clear text.

#include <QString>
#include <optional>

namespace installation {

// The console operator an installation is made with.
struct OperatorAccount {
    QString code;
    QString fullName;
    QString password;
};

// The login offers what can be typed there: codes and passwords in upper case, at most
// 10 characters, without surrounding blanks; a code without "]" (the login list entry
// "[code]name" is cut at the first "]"); a full name of at most 20 characters.
// Throws Error naming what is wrong.
void checkOperator(const OperatorAccount &account);

// Console database: the console schema, the operator (when given) and the data
// dictionary rows of the business schema.
void makeConsoleDatabase(const QString &path, const QString &key, const std::optional<OperatorAccount> &account);
// Backup template: every table and view of an account, no rows.
void makeBackupTemplate(const QString &path, const QString &key);
// Template of new Access accounts: the schema with its code tables filled; not initialised.
void makeAccountTemplate(const QString &path, const QString &key);
// Demo account: the template's rows and the demo data, initialised.
void makeSampleAccount(const QString &path, const QString &key);
// SQL.XLS: one worksheet per table and view, in name order.
void makeScriptWorkbook(const QString &path);

// Opens an existing console database with the key (throws the engine's text when it
// does not open), then adds the operator or sets its name and password.
void setOperator(const QString &consolePath, const QString &key, const OperatorAccount &account);
// Opens an existing database with the key; throws the engine's text when it does not open.
void checkOpens(const QString &path, const QString &key);


// What sysuser.user_password holds for a password: its verifier, with a fresh salt.
QString storedPassword(const QString &password);

}  // namespace installation
