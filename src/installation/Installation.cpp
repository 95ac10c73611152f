/*
 * Creates the installation's files (a console database, backup and account templates, a sample
 * account and a script workbook) and maintains operator accounts in the console database. Each
 * file is written under a hidden temporary name beside its target by PendingFile and renamed into
 * place only after it is complete; a failure before that removes the temporary file and never
 * touches the target. makeDatabase checks the key, creates the database file with it, opens a
 * connection, runs the given fill step, closes and commits. checkOperator validates an account
 * before anything is written; setOperator updates the account's sysuser row or inserts one within
 * a transaction.
 */
#include "installation/Installation.h"

#include "core/AccessPasswordSetting.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "dbtools/SqlWorkbook.h"
#include "operators/PasswordVerifier.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "platform/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace installation {

namespace {

// This full name is stored when an account gives none.
const QString DefaultOperatorName = QStringLiteral("系统管理员");

// A file written under a temporary name beside its target and renamed into place by
// commit(); removed when the work ends without a commit.
class PendingFile {
public:
    // The path is made absolute so the temporary file and the rename use the same folder whatever
    // the current directory.
    explicit PendingFile(const QString &path) : m_path(QFileInfo(path).absoluteFilePath())
    {
        const QFileInfo info(m_path);
        // An existing target is refused, and so is a missing folder; both errors happen before
        // anything is written.
        if (info.exists())
            throw Error(QStringLiteral("%1 exists already; it is not replaced").arg(m_path));
        if (!info.absoluteDir().exists())
            throw Error(QStringLiteral("folder %1 does not exist").arg(info.absolutePath()));
        // The temporary file sits in the same folder with a leading dot and a .part suffix; for
        // example, /data/a.db becomes /data/.a.db.<first 12 digits of a fresh UUID>.part.
        m_temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
                 + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
    }
    ~PendingFile()
    {
        // Without a commit, the temporary file and any journal file SQLite left beside it are
        // removed.
        if (!m_committed) {
            QFile::remove(m_temp);
            QFile::remove(m_temp + QStringLiteral("-journal"));
        }
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    const QString &temp() const { return m_temp; }

    void commit()
    {
        // The target is checked again because it may have appeared since construction.
        if (QFileInfo::exists(m_path))
            throw Error(QStringLiteral("%1 exists already; it is not replaced").arg(m_path));
        QFile file(m_temp);
        // If the rename fails, an Error is thrown and the destructor later removes the temporary
        // file.
        if (!file.rename(m_path))
            throw Error(QStringLiteral("cannot rename %1 to %2: %3").arg(m_temp, m_path, file.errorString()));
        m_committed = true;
    }

private:
    QString m_path;
    QString m_temp;
    bool m_committed = false;
};

// ownerOnly: readable and writable by its owner alone (the console database holds the
// operators' password verifiers).
template <class Fill>
void makeDatabase(const QString &path, const QString &key, Fill fill, bool ownerOnly = false)
{
    // The key is checked before any file is made.
    checkAccessPassword(key);
    PendingFile file(path);
    db::sqlite::createFile(file.temp(), key);
    // Permissions are set on the temporary file before any content goes in; the rename carries
    // them to the target.
    if (ownerOnly && !QFile::setPermissions(file.temp(), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(QStringLiteral("cannot make %1 readable by its owner only").arg(path));
    {
        // The connection lives only in this block, so the file is closed before the rename.
        db::Connection connection(connstr::accessClosed(file.temp(), key));
        connection.open();
        fill(connection);
        connection.close();
    }
    // If fill throws, this commit is never reached and the PendingFile destructor removes the
    // half-built file.
    file.commit();
}

void checkLength(const QString &what, const QString &value, int maximum)
{
    // The length is counted in QString units; an 11-character code fails with "has 11 characters;
    // at most 10 are allowed".
    if (value.size() > maximum)
        throw Error(QStringLiteral("%1 has %2 characters; at most %3 are allowed").arg(what).arg(value.size()).arg(maximum));
}

void insertOperator(db::Connection &connection, const OperatorAccount &account)
{
    db::Params params;
    params.set(QStringLiteral("user_name"), account.code);
    params.set(QStringLiteral("user_fullname"), account.fullName.isEmpty() ? DefaultOperatorName : account.fullName);
    // The database stores the verifier made from the password, never the password itself.
    params.set(QStringLiteral("user_password"), storedPassword(account.password));
    connection.execute(QStringLiteral("insert into sysuser (user_name, user_fullname, user_password) "
                                      "values (:user_name, :user_fullname, :user_password)"),
                       params);
}

}  // namespace

void checkOperator(const OperatorAccount &account)
{
    // The checks run in order: code not empty, at most 10 characters, upper case and not padded;
    // then the password at most 10 characters, upper case and not padded; then a name of at most
    // 20. An empty password passes.
    if (account.code.isEmpty())
        throw Error(QStringLiteral("the operator code is empty"));
    checkLength(QStringLiteral("the operator code"), account.code, 10);
    if (account.code != account.code.toUpper())
        throw Error(QStringLiteral("the operator code must be in upper case (the login types upper case only)"));
    if (account.code != account.code.trimmed())
        throw Error(QStringLiteral("the operator code must not begin or end with blanks"));
    if (account.code.contains(u']'))
        throw Error(QStringLiteral("the operator code must not contain \"]\""));
    checkLength(QStringLiteral("the operator password"), account.password, 10);
    if (account.password != account.password.toUpper())
        throw Error(QStringLiteral("the operator password must be in upper case (the login types upper case only)"));
    if (account.password != account.password.trimmed())
        throw Error(QStringLiteral("the operator password must not begin or end with blanks"));
    checkLength(QStringLiteral("the operator name"), account.fullName, 20);
}

QString storedPassword(const QString &password)
{
    return operators::PasswordVerifier::make(password);
}

void makeConsoleDatabase(const QString &path, const QString &key, const std::optional<OperatorAccount> &account)
{
    // An invalid account is rejected before the file exists, so nothing is created.
    if (account)
        checkOperator(*account);
    makeDatabase(path, key, [&](db::Connection &connection) {
        const schema::Schema &console = schema::Schema::console();
        // The tables are created first; the dictionary rows and the optional operator go in
        // together in one transaction.
        schema::createTables(connection, console);
        db::Transaction transaction(connection);
        schema::insertRows(connection, console, schema::dictionaryRows(schema::Schema::business()));
        if (account)
            insertOperator(connection, *account);
        transaction.commit();
    }, true);
}

void makeBackupTemplate(const QString &path, const QString &key)
{
    // The backup template gets the business tables only, with no rows.
    makeDatabase(path, key, [](db::Connection &connection) {
        schema::createTables(connection, schema::Schema::business());
    });
}

void makeAccountTemplate(const QString &path, const QString &key)
{
    makeDatabase(path, key, [](db::Connection &connection) {
        const schema::Schema &business = schema::Schema::business();
        schema::createTables(connection, business);
        schema::insertRows(connection, business, schema::templateData());
    });
}

void makeSampleAccount(const QString &path, const QString &key)
{
    makeDatabase(path, key, [](db::Connection &connection) {
        const schema::Schema &business = schema::Schema::business();
        schema::createTables(connection, business);
        std::vector<schema::DataRow> rows = schema::templateData();
        // The template rows come first, then the sample rows, inserted in one call.
        rows.insert(rows.end(), schema::sampleData().begin(), schema::sampleData().end());
        schema::insertRows(connection, business, rows);
    });
}

void makeScriptWorkbook(const QString &path)
{
    QList<SqlWorkbook::Script> scripts;
    // Each PostgreSQL sheet of the business schema becomes one script, keeping its name, lines and
    // remarks.
    for (const schema::Sheet &sheet : schema::Schema::business().postgresSheets())
        scripts.append({sheet.name, sheet.lines, sheet.remarks});
    // The workbook takes no key but follows the same temporary-file-then-rename path.
    PendingFile file(path);
    SqlWorkbook::write(file.temp(), scripts);
    file.commit();
}

void checkOpens(const QString &path, const QString &key)
{
    // A missing path is reported by name before any connection is tried.
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("%1 does not exist").arg(path));
    db::Connection connection(connstr::accessClosed(path, key));
    connection.open();
    connection.close();
}

void setOperator(const QString &consolePath, const QString &key, const OperatorAccount &account)
{
    checkOperator(account);
    // checkOpens opens and closes the file once, so a wrong key fails here before the transaction
    // starts.
    checkOpens(consolePath, key);
    db::Connection connection(connstr::accessClosed(consolePath, key));
    connection.open();
    {
        db::Transaction transaction(connection);
        db::Params params;
        params.set(QStringLiteral("user_name"), account.code);
        params.set(QStringLiteral("user_password"), storedPassword(account.password));
        QString sql = QStringLiteral("update sysuser set user_password = :user_password");
        // With an empty full name, an existing row keeps its name; a newly inserted row gets the
        // default name.
        if (!account.fullName.isEmpty()) {
            params.set(QStringLiteral("user_fullname"), account.fullName);
            sql += QStringLiteral(", user_fullname = :user_fullname");
        }
        sql += QStringLiteral(" where user_name = :user_name");
        // An update that touches 0 rows means no operator has this code, so the account is
        // inserted instead; for example, a new code goes in as a new row.
        if (connection.execute(sql, params) == 0)
            insertOperator(connection, account);
        transaction.commit();
    }
    connection.close();
}

}  // namespace installation
