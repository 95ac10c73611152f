/*
 * Builds the account fixtures: it fills the business rows for a Content into an open connection,
 * makes keyed account files, creates PostgreSQL accounts with logins of their own, and sets up
 * Installation settings files. Content decides what is built: Empty creates nothing, Template
 * makes the tables with the template rows, and Initialised adds the sample rows. Account files are
 * built once per content and key in a shared temporary folder, then copied to where each test
 * wants them. A PgAccount is created through the server's master login and dropped through it
 * again in its destructor. An Installation points the Program singleton at its temporary console
 * folder and sets a current operator, which its destructor clears.
 */
#include "support/AccountFixtures.h"

#include "core/Program.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace fixtures {

namespace {

void fillContent(db::Connection &connection, Content content)
{
    // Empty skips fill entirely, so not even the tables are created; Template and Initialised both
    // create them.
    if (content != Content::Empty)
        fill(connection, rowsOf(content));
}

// The server's own login, needed to create and drop roles and databases.
QString masterString(const PgServer &pg)
{
    return connstr::sqlServerMaster(pg.user, pg.password, pg.dataSource());
}

}  // namespace

std::vector<schema::DataRow> rowsOf(Content content)
{
    // Every content starts from the template rows.
    std::vector<schema::DataRow> rows = schema::templateData();
    // Initialised appends the sample rows after the template rows, in that order; Template keeps
    // the template rows alone.
    if (content == Content::Initialised)
        rows.insert(rows.end(), schema::sampleData().begin(), schema::sampleData().end());
    return rows;
}

void fill(db::Connection &connection, const std::vector<schema::DataRow> &rows)
{
    // Tables first, since the inserts need them.
    schema::createTables(connection, schema::Schema::business());
    schema::insertRows(connection, schema::Schema::business(), rows);
}

void makeAccessAccount(const QString &path, Content content, const QString &password)
{
    // An empty password means the Program's Access password, so the cache name below reflects the
    // key actually used.
    const QString key = password.isEmpty() ? Program::instance().accessPassword() : password;
    // Function-local static: one folder for the whole test program, removed at exit, which keeps
    // built files across calls.
    static QTemporaryDir cache;
    // The name joins the enum's number and the key's UTF-8 bytes in hex, e.g. Initialised (2) with
    // key "ab" gives "2-6162.mdb", so each content and key pair is built once.
    const QString built = cache.filePath(
        QStringLiteral("%1-%2.mdb").arg(int(content)).arg(QString::fromLatin1(key.toUtf8().toHex())));
    // Only a missing file triggers the slow build; later calls go straight to the copy.
    if (!QFile::exists(built)) {
        db::sqlite::createFile(built, key);
        db::Connection connection(connstr::accessClosed(built, key));
        connection.open();
        fillContent(connection, content);
    }
    // QFile::copy does not overwrite, so path must not exist yet; a failed copy fails the test
    // through ASSERT_TRUE, which returns from this function only.
    ASSERT_TRUE(QFile::copy(built, path)) << path.toStdString();
}

int rowCount(db::Connection &connection, const QString &table, const QString &where)
{
    // table and where are pasted in as given; an empty where counts every row.
    auto cursor = connection.query("select count(*) from " + table + (where.isEmpty() ? QString() : " where " + where));
    // count(*) always yields one row, so next() is not checked.
    cursor->next();
    return cursor->value(0).toInt();
}

std::unique_ptr<PgAccount> PgAccount::create(Content content, const QString &password)
{
    // requirePg has already recorded the failure or skip; nullptr tells the caller to stop.
    const PgServer *pg = requirePg();
    if (!pg)
        return nullptr;
    std::unique_ptr<PgAccount> account(new PgAccount);
    // An eight-digit random tag, e.g. 12345678, gives database "acc12345678" and user
    // "usr12345678", 11 characters each.
    const QString tag = QString::number(QRandomGenerator::global()->bounded(10000000, 99999999));
    account->server = pg->dataSource();
    account->database = "acc" + tag;
    account->user = "usr" + tag;
    // The whole password is stored, but the role, the connection below and connectionString all
    // use only its first 20 characters.
    account->password = password;

    db::Connection master(masterString(*pg));
    master.open();
    // Names go through quoteIdentifier and the password through quoteLiteral.
    master.execute("create role " + master.quoteIdentifier(account->user) + " login password "
                   + master.quoteLiteral(password.left(20)));
    // Copying template0 gives a bare database that can take UTF8 whatever encoding template1 has.
    master.execute("create database " + master.quoteIdentifier(account->database) + " owner "
                   + master.quoteIdentifier(account->user) + " encoding 'UTF8' template template0");
    // The fill runs as the account's own login, so the tables it creates belong to that login.
    db::Connection own(connstr::sqlServer(account->user, password.left(20), account->database, account->server));
    own.open();
    fillContent(own, content);
    return account;
}

PgAccount::~PgAccount()
{
    const PgServer *pg = requirePg();
    if (!pg)
        return;
    // Every std::exception is swallowed, so a failed drop never escapes the destructor.
    try {
        db::Connection master(masterString(*pg));
        master.open();
        // The database goes first because a role that owns a database cannot be dropped; with
        // (force) ends sessions still connected to it.
        master.execute("drop database if exists " + master.quoteIdentifier(database) + " with (force)");
        master.execute("drop role if exists " + master.quoteIdentifier(user));
    } catch (const std::exception &) {
        // the private server is thrown away with what is left on it
    }
}

QString PgAccount::connectionString() const
{
    // The same 20-character cut as create, so the string carries the role's real password.
    return connstr::sqlServer(user, password.left(20), database, server);
}

Installation::Installation()
{
    // The four folders sit under the root; programFolder() is the console one.
    for (const char *folder : {"console", "database", "system", "backup"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    // Program is a singleton, so this folder and operator stay in effect for all code until
    // changed.
    Program::instance().setProgramFolder(programFolder());
    Program::instance().currentOperator = {QStringLiteral("001"), QStringLiteral("系统管理员"), QStringLiteral("PW")};
}

Installation::~Installation()
{
    // Only the operator is reset; the program folder stays as set.
    Program::instance().currentOperator = {};
}

SettingsFile Installation::settings() const
{
    return SettingsFile::ofProgram();
}

void Installation::writeAccountList(const QStringList &names, const QString &defaultAccount)
{
    // Both keys go to section Account of the program's settings file.
    IniFile ini(settings().path());
    ini.writeString("Account", "Name", names.join(','));
    ini.writeString("Account", "Default", defaultAccount);
}

void Installation::registerAccess(const QString &name, const QString &path)
{
    settings().writeAccessRegistration(name, path);
}

QString Installation::onlyAccessAccount(const QString &name, const QString &file, Content content)
{
    // The file sits under <root>/database, so it goes away with the temporary folder.
    const QString path = m_dir.file(QStringLiteral("database/") + file);
    makeAccessAccount(path, content);
    registerAccess(name, path);
    // The list holds only this name, and Default is left empty.
    writeAccountList({name});
    return path;
}

void Installation::registerServer(const QString &name, const PgAccount &account)
{
    registerServer(name, account.user, account.password, account.database, account.server);
}

void Installation::registerServer(const QString &name, const QString &user, const QString &password,
                                  const QString &database, const QString &server)
{
    settings().writeSqlServerRegistration(name, user, password, database, server);
}

QStringList Installation::sections() const
{
    // Each call reads the file again, so it sees writes made by the code under test.
    return IniFile(settings().path()).sections();
}

QString Installation::value(const QString &section, const QString &key) const
{
    return IniFile(settings().path()).readString(section, key);
}

}  // namespace fixtures
