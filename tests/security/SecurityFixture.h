#pragma once

// An installation with a console database (the running numbers) and one account of each
// kind, and the account security window driven as the operator drives it.

#include "support/AccountFixtures.h"
#include "core/Program.h"
#include "core/SchemaInstall.h"
#include "grid/ui/DataGrid.h"
#include "platform/ConnectionString.h"
#include "security/ui/Tw_AccountSecurity.h"
#include "support/Modal.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

namespace fixtures {

// The account under test, on either engine, registered as "帐套" in the settings file,
// and the console database for the running numbers.
class SecuritySetup {
public:
    explicit SecuritySetup(bool server, Content content = Content::Initialised)
    {
        const QString consolePath = Program::instance().consoleDatabasePath();
        db::sqlite::createFile(consolePath, Program::instance().accessPassword());
        Program::instance().consoleConnection().open(
            connstr::accessClosed(consolePath, Program::instance().accessPassword()));
        schema::createTables(Program::instance().consoleConnection(), schema::Schema::console());
        if (server) {
            pg = PgAccount::create(content);
            if (!pg)
                return;
            inst.writeAccountList({QStringLiteral("帐套")});
            inst.registerServer(QStringLiteral("帐套"), *pg);
            accountString = pg->connectionString();
        } else {
            const QString path = inst.file(QStringLiteral("database/a.mdb"));
            makeAccessAccount(path, content);
            inst.writeAccountList({QStringLiteral("帐套")});
            inst.registerAccess(QStringLiteral("帐套"), path);
            accountString = connstr::accessClosed(path, Program::instance().accessPassword());
        }
        ready = true;
    }
    ~SecuritySetup() { Program::instance().consoleConnection().close(); }

    // A connection of the test's own, to arrange and inspect rows.
    db::Connection &account()
    {
        if (!m_account.isOpen())
            m_account.open(accountString);
        return m_account;
    }

    Installation inst;
    std::unique_ptr<PgAccount> pg;
    QString accountString;
    bool ready = false;

private:
    db::Connection m_account;
};

class SecurityWindow {
public:
    SecurityWindow() : window(new Tw_AccountSecurity)
    {
        window->resize(900, 500);
        window->show();
        QApplication::processEvents();
    }
    ~SecurityWindow()
    {
        clearModals();
        delete window.data();
    }
    QAction *action(const char *name) const
    {
        auto *a = window->findChild<QAction *>(QLatin1String(name));
        if (!a)
            throw std::runtime_error(std::string("no action ") + name);
        return a;
    }
    void connectRow(int row)
    {
        window->grid()->setCurrentRow(row);
        action("dxBarLargeButton_Connect")->trigger();
    }
    bool rightsEnabled() const { return action("dxBarLargeButton_Security")->isEnabled(); }
    AccountRecord row(int r) const { return window->security().accounts().record(r); }

    QPointer<Tw_AccountSecurity> window;
};

}  // namespace fixtures
