#include "platform/SqliteFiles.h"

#include "platform/FileSystem.h"
#include "platform/SqliteEngine.h"
#include "platform/EngineErrors.h"
#include "platform/SqliteMaintenance.h"
#include "platform/TextOrder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace db {

namespace {

// ---- open files ---------------------------------------------------------------------

// Files open in this program, with the number of connections to each.
class OpenFiles {
public:
    void add(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        m_files[key] += 1;
    }
    void remove(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        if (--m_files[key] <= 0)
            m_files.remove(key);
    }
    bool contains(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        return m_files.value(key) > 0;
    }

private:
    std::mutex m_mutex;
    QHash<QString, int> m_files;
};

OpenFiles &openFiles()
{
    static auto *files = new OpenFiles;  // never destroyed, as above
    return *files;
}

QString fileKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

}  // namespace

namespace sqlitefiles {

QString errorText(sqlite3 *db)
{
    const int extended = sqlite3_extended_errcode(db);
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = extended & 0xff;
    const char *file = sqlite3_db_filename(db, "main");
    if ((code == SQLITE_FULL || code == SQLITE_IOERR) && file && *file)
        text = QFile::decodeName(file) + QStringLiteral(": ") + text;
    return engineerror::sqlite(extended, text);
}

namespace {

[[noreturn]] void fail(sqlite3 *db)
{
    throw Error(errorText(db));
}

}  // namespace

void noteOpened(const QString &key)
{
    openFiles().add(key);
}

void noteClosed(const QString &key)
{
    openFiles().remove(key);
}

QString keyOf(const QString &path)
{
    return fileKey(path);
}

void execOn(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db);
}

// Keys an opened handle and pins the cipher settings of SQLCipher 3 (page size 1024,
// 64000 PBKDF2-SHA1 iterations, HMAC-SHA1), so that SQLCipher 4 opens the files too.
void keyHandle(sqlite3 *db, const QString &password)
{
    if (password.isEmpty())
        return;
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        fail(db);
    execOn(db, "PRAGMA cipher_compatibility = 3");  // SQLCipher 4; ignored by 3
    execOn(db, "PRAGMA cipher_default_compatibility = 3");  // for attached files
    execOn(db, "PRAGMA cipher_page_size = 1024");
    execOn(db, "PRAGMA kdf_iter = 64000");
}

namespace {

int compareTexts(void *, int sizeA, const void *a, int sizeB, const void *b)
{
    return textorder::compare(QStringView(static_cast<const char16_t *>(a), sizeA / 2),
                              QStringView(static_cast<const char16_t *>(b), sizeB / 2));
}

}  // namespace

void registerTextOrder(sqlite3 *db)
{
    if (sqlite3_create_collation_v2(db, textorder::sqliteCollation, SQLITE_UTF16, nullptr, compareTexts, nullptr)
        != SQLITE_OK)
        fail(db);
}

sqlite3 *openHandle(const QString &path, const QString &password, bool create, bool readOnly)
{
    // SQLite's memory statistics take a global lock on every allocation; nothing reads them
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3 *db = nullptr;
    // One thread at a time uses a connection (the table copy reads its source on a
    // thread of its own), so SQLite need not lock each call.
    // URI names let a file be attached read-only (AttachedFile); a relative path that
    // would read as one keeps its meaning with "./" before it.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX
        | SQLITE_OPEN_URI | (create && !readOnly ? SQLITE_OPEN_CREATE : 0);
    const QString name = path.startsWith(QLatin1String("file:")) ? QStringLiteral("./") + path : path;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = db ? errorText(db) : engineerror::sqlite(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        throw Error(text);
    }
    try {
        sqlite3_busy_timeout(db, 10000);
        keyHandle(db, password);
        // The key is only checked when the file is first read: read now, so that a
        // wrong password or a file that is no database fails here.
        execOn(db, "select count(*) from sqlite_master");
        // 32 MB of pages instead of 2: filling a big table (a copy, an import) otherwise
        // writes and re-reads its index pages over and over, each time through the cipher
        execOn(db, "PRAGMA cache_size = -32768");
        registerCopyFunctions(db);
        registerTextOrder(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

}  // namespace sqlitefiles

using sqlitefiles::execOn;
using sqlitefiles::openHandle;

namespace sqlite {

void createFile(const QString &path, const QString &password)
{
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("文件“%1”已存在。").arg(path));
    // Made empty first, readable by its owner only: the engine would make it readable by
    // all, and the databases of the system hold passwords.
    try {
        files::createPrivateFile(path);
    } catch (const Error &e) {
        throw Error(path + QStringLiteral(": ") + e.text());
    }
    sqlite3 *db = nullptr;
    try {
        db = openHandle(path, password, true);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    try {
        // writes the first page, so that the file is a (keyed) database from now on
        execOn(db, "PRAGMA user_version = 0; create table console_init (x integer); drop table console_init; vacuum");
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close_v2(db);
}

void exportTo(Connection &source, const QString &targetPath, const QString &targetPassword)
{
    sqlite3 *handle = sqliteHandle(source);
    if (QFileInfo::exists(targetPath))
        throw Error(QStringLiteral("文件“%1”已存在。").arg(targetPath));
    // The source was opened without the right to create files, and so are the files it
    // attaches: make the target first.
    sqlite::createFile(targetPath, targetPassword);
    Params params;
    params.set(QStringLiteral("path"), targetPath);
    params.set(QStringLiteral("key"), targetPassword);
    if (!targetPassword.isEmpty())
        execOn(handle, "PRAGMA cipher_default_compatibility = 3");
    try {
        source.execute(QStringLiteral("attach database :path as console_export key :key"), params);
    } catch (...) {
        QFile::remove(targetPath);
        throw;
    }
    try {
        auto cursor = source.query(QStringLiteral("pragma main.user_version"));
        const int userVersion = cursor->next() ? cursor->value(0).toInt() : 0;
        cursor.reset();
        execOn(handle, "select sqlcipher_export('console_export')");
        execOn(handle, QStringLiteral("pragma console_export.user_version = %1").arg(userVersion).toUtf8().constData());
        execOn(handle, "detach database console_export");
    } catch (...) {
        sqlite3_exec(handle, "detach database console_export", nullptr, nullptr, nullptr);
        QFile::remove(targetPath);
        throw;
    }
}

namespace {

QString checkWith(Connection &connection, const QString &pragma)
{
    sqliteHandle(connection);  // a SQLite connection, open
    auto cursor = connection.query(pragma);
    QStringList lines;
    while (cursor->next())
        lines.append(cursor->value(0).toString());
    return lines.join('\n');
}

}  // namespace

QString integrityCheck(Connection &connection)
{
    return checkWith(connection, QStringLiteral("pragma integrity_check"));
}

QString quickCheck(Connection &connection)
{
    return checkWith(connection, QStringLiteral("pragma quick_check"));
}

int setCacheSize(Connection &connection, int size)
{
    if (!connection.isOpen() || connection.engine() != Engine::Sqlite)
        return 0;
    sqlite3 *handle = sqliteHandle(connection);
    std::unique_ptr<Cursor> before = connection.query(QStringLiteral("pragma cache_size"));
    const int previous = before->next() ? before->value(0).toInt() : 0;
    before.reset();
    execOn(handle, ("pragma cache_size = " + QByteArray::number(size)).constData());
    return previous;
}

void vacuum(Connection &connection)
{
    execOn(sqliteHandle(connection), "VACUUM");
}

bool isFileOpen(const QString &path)
{
    return openFiles().contains(fileKey(path));
}

}  // namespace sqlite

}  // namespace db

