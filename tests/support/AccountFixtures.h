#pragma once

// Fixtures of the account manager's tests: an installation folder with its settings
// file, real account files (SQLCipher, made from the business schema) and real account
// databases on the private PostgreSQL server, each with a login of its own.

#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/Db.h"
#include "support/Bytes.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace fixtures {

enum class Content {
    Empty,        // no tables at all
    Template,     // the tables with the template's code tables; info_selfunit empty
    Initialised,  // the demo account's data on top: own company, customers, documents
};

// The business rows of a content: the template's code tables, and for Initialised the
// demo account's data on top.
std::vector<schema::DataRow> rowsOf(Content content);

// The business schema's tables on an open database, filled with the given rows.
void fill(db::Connection &connection, const std::vector<schema::DataRow> &rows);

// Creates an account file keyed with password (the Access database password setting when
// none is given). Each content is built once per test program and copied, since building
// the schema on a file is slow.
void makeAccessAccount(const QString &path, Content content, const QString &password = {});

// Rows of a table of an open database.
int rowCount(db::Connection &connection, const QString &table, const QString &where = {});

// An account database on the private server, owned by a login of its own with a short
// password (names and password fit the account record's 20-byte fields). Dropped with
// its login when the object goes.
class PgAccount {
public:
    // nullptr (after failing or skipping the test) when the server is missing.
    static std::unique_ptr<PgAccount> create(Content content, const QString &password = QStringLiteral("pw12345"));
    ~PgAccount();

    QString server;  // "host,port"
    QString database;
    QString user;
    QString password;
    QString connectionString() const;

private:
    PgAccount() = default;
};

// The scripted user interface, with a look at the window while a message is shown.
class TestUi : public ScriptedUi {
public:
    std::function<void(const QString &text)> onMessage;
    int showMessage(const QString &text, int flags, const QString &caption) override
    {
        if (onMessage)
            onMessage(text);
        return ScriptedUi::showMessage(text, flags, caption);
    }
};

// An installation under a temporary folder: <root>/console is the program folder, with
// <root>/database, <root>/system and <root>/backup beside it. Installs the scripted
// user interface and a current operator whose password is "PW".
class Installation {
public:
    Installation();
    ~Installation();

    QString root() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.file(QStringLiteral("console")); }
    QString file(const QString &relative) const { return m_dir.file(relative); }
    SettingsFile settings() const;

    // The settings file with the given name list and Default (no other section).
    void writeAccountList(const QStringList &names, const QString &defaultAccount = {});
    void registerAccess(const QString &name, const QString &path);
    // An account file <root>/database/<file> with the content, registered as name and the
    // only account of the list. Returns its path.
    QString onlyAccessAccount(const QString &name, const QString &file, Content content);
    void registerServer(const QString &name, const PgAccount &account);
    void registerServer(const QString &name, const QString &user, const QString &password,
                        const QString &database, const QString &server);
    QStringList sections() const;
    QString value(const QString &section, const QString &key) const;

    TestUi ui;

private:
    TempDir m_dir;
};

}  // namespace fixtures
