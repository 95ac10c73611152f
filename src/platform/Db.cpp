/*
 * Implements the engine-independent part of the database layer: named parameters matched without
 * regard to case, binding helpers on Statement, and Connection. On open(), Connection parses its
 * connection string, and the Provider key picks openSqlite or openPostgres. The EngineConnection
 * it gets back is kept until close() or the next open(). Every forwarding method goes through
 * live(), so a call on a closed connection throws Error instead of reaching a null engine.
 */
#include "platform/Db.h"

#include "platform/DbEngine.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>

namespace db {

// ---- Params and Statement -------------------------------------------------------------

void Params::set(const QString &name, const QVariant &value)
{
    // A repeated name replaces the value in place, so the order stays that of first setting.
    for (auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.emplace_back(name, value);
}

bool Params::has(const QString &name) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto &item) {
        return item.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QVariant Params::value(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

void Statement::bind(const QString &name, const QVariant &value)
{
    // An unknown name throws Error rather than being ignored.
    const QStringList &names = parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            bind(i, value);
            return;
        }
    }
    throw Error(QStringLiteral("语句中没有参数“%1”。").arg(name));
}

void Statement::bindAll(const Params &params)
{
    // Loops over the statement's parameters, not over params: an unused entry in params is
    // ignored, and a parameter missing from it gets an invalid QVariant, which is NULL.
    const QStringList &names = parameterNames();
    for (int i = 0; i < names.size(); ++i)
        bind(i, params.value(names.at(i)));
}

void Statement::checkValueCount(int count) const
{
    const qsizetype parameters = parameterNames().size();
    // Counts distinct names; e.g. a text using :a, :b, :a needs exactly two values.
    if (count != parameters)
        throw Error(QStringLiteral("参数个数 %1 与语句的 %2 个不符。").arg(count).arg(parameters));
}

int Statement::executeWith(const QVariant *values, int count)
{
    // The count is checked before anything is bound, so a wrong count binds nothing.
    checkValueCount(count);
    for (int i = 0; i < count; ++i)
        bind(i, values[i]);
    return execute();
}

// ---- Connection ----------------------------------------------------------------------

Connection::Connection() = default;

Connection::Connection(const QString &connectionString) : m_connectionString(connectionString) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void Connection::open()
{
    // The old engine is dropped first, so a failure below leaves the connection closed rather than
    // on the previous database.
    close();
    const connstr::Settings settings = connstr::parse(m_connectionString);
    const QString provider = settings.provider();
    if (provider.isEmpty())
        throw Error(QStringLiteral("连接字符串中没有指定数据提供程序(Provider)。"));
    if (provider.compare(connstr::jetProvider, Qt::CaseInsensitive) == 0) {
        // A Jet string with Extended Properties, such as the Excel one from connstr::excel(), is
        // refused as a database.
        if (!settings.value(QStringLiteral("Extended Properties")).isEmpty())
            throw Error(QStringLiteral("数据提供程序“%1”的扩展属性“%2”不能作为数据库打开。")
                            .arg(provider, settings.value(QStringLiteral("Extended Properties"))));
        m_engine = openSqlite(settings);
    } else if (provider.compare(connstr::sqlServerProvider, Qt::CaseInsensitive) == 0) {
        m_engine = openPostgres(settings);
    } else {
        throw Error(QStringLiteral("不支持的数据提供程序“%1”。").arg(provider));
    }
}

void Connection::open(const QString &connectionString)
{
    setConnectionString(connectionString);
    open();
}

void Connection::close()
{
    // Destroys the engine connection; on a closed connection this does nothing.
    m_engine.reset();
}

bool Connection::isOpen() const
{
    return bool(m_engine);
}

Engine Connection::engine() const
{
    return live().engine();
}

EngineConnection &Connection::live() const
{
    if (!m_engine)
        throw Error(QStringLiteral("数据库连接没有打开。"));
    return *m_engine;
}

void Connection::beginTransaction() { live().begin(); }
void Connection::commit() { live().commit(); }
void Connection::rollback() { live().rollback(); }
// Does not go through live(), so a closed connection gives false instead of throwing.
bool Connection::inTransaction() const { return m_engine && m_engine->inTransaction(); }
void Connection::savepoint(const QString &name) { live().savepoint(name); }
void Connection::releaseSavepoint(const QString &name) { live().releaseSavepoint(name); }
void Connection::rollbackToSavepoint(const QString &name) { live().rollbackToSavepoint(name); }

int Connection::execute(const QString &sql, const Params &params)
{
    return live().execute(sql, params);
}

int Connection::executeInSavepoint(const QString &sql, const Params &params)
{
    return live().executeInSavepoint(sql, params);
}

std::unique_ptr<Cursor> Connection::query(const QString &sql, const Params &params)
{
    return live().query(sql, params);
}

std::unique_ptr<Statement> Connection::prepare(const QString &sql)
{
    return live().prepare(sql);
}

void Connection::executeBatch(const QString &script)
{
    live().executeBatch(script);
}

void Connection::executeCommand(const QString &text)
{
    live().executeCommand(text);
}

QStringList Connection::tableNames()
{
    return live().tableNames();
}

std::vector<Field> Connection::tableFields(const QString &table)
{
    return live().tableFields(table);
}

QString Connection::quoteIdentifier(const QString &name) const
{
    return live().quoteIdentifier(name);
}

QString Connection::quoteLiteral(const QString &value) const
{
    return live().quoteLiteral(value);
}

std::vector<Field> resultFields(Connection &connection, const QString &sql)
{
    // live() is private, so the open check is repeated here.
    if (!connection.engineConnection())
        throw Error(QStringLiteral("数据库连接没有打开。"));
    return connection.engineConnection()->resultFields(sql);
}

QString textCollation(Connection &connection)
{
    if (!connection.engineConnection())
        throw Error(QStringLiteral("数据库连接没有打开。"));
    return connection.engineConnection()->textCollation();
}

QString tableNameForSql(const EngineConnection &engine, const QString &table)
{
    // A name stays bare only when it starts with a letter or '_' and every character is an ASCII
    // letter, digit or '_'. Anything else, the empty name included, goes through
    // quoteIdentifier(); e.g. Orders stays as it is, and Order Items is quoted.
    bool plain = !table.isEmpty() && (table.at(0).isLetter() || table.at(0) == '_');
    for (QChar c : table)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
    return plain ? table : engine.quoteIdentifier(table);
}

}  // namespace db
