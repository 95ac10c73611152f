#include "platform/SqliteEngine.h"

#include "platform/SqlText.h"
#include "platform/SqliteMaintenance.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <cmath>
#include <mutex>
#include <sqlite3.h>

namespace db {

// ---- declared types -------------------------------------------------------------------

FieldKind sqliteKindFromDeclared(const QString &declared, int *size)
{
    int dummy = 0;
    int &sz = size ? *size : dummy;
    sz = 0;
    const QString decl = declared.trimmed().toUpper();
    if (decl.isEmpty())
        return FieldKind::Unknown;
    const qsizetype paren = decl.indexOf('(');
    const QString base = (paren < 0 ? decl : decl.left(paren)).simplified();
    int firstArg = 0;
    if (paren >= 0) {
        const qsizetype close = decl.indexOf(')', paren);
        const QString args = decl.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        firstArg = args.section(',', 0, 0).trimmed().toInt();
    }
    // never destroyed: connections may still run from exit handlers
    static const auto &names = *new QHash<QString, FieldKind>{
        {"CHAR", FieldKind::FixedText}, {"CHARACTER", FieldKind::FixedText},
        {"NCHAR", FieldKind::FixedText}, {"NATIONAL CHAR", FieldKind::FixedText},
        {"NATIONAL CHARACTER", FieldKind::FixedText},
        {"VARCHAR", FieldKind::WideText}, {"NVARCHAR", FieldKind::WideText},
        {"VARCHAR2", FieldKind::WideText}, {"NVARCHAR2", FieldKind::WideText},
        {"CHARACTER VARYING", FieldKind::WideText}, {"VARYING CHARACTER", FieldKind::WideText},
        {"NATIONAL VARCHAR", FieldKind::WideText},
        {"TEXT", FieldKind::Memo}, {"MEMO", FieldKind::Memo}, {"NTEXT", FieldKind::Memo},
        {"CLOB", FieldKind::Memo}, {"LONGTEXT", FieldKind::Memo}, {"MEDIUMTEXT", FieldKind::Memo},
        {"LONGCHAR", FieldKind::Memo},
        {"SMALLINT", FieldKind::SmallInt}, {"TINYINT", FieldKind::SmallInt},
        {"BYTE", FieldKind::SmallInt}, {"SHORT", FieldKind::SmallInt}, {"INT2", FieldKind::SmallInt},
        {"INT", FieldKind::Integer}, {"INTEGER", FieldKind::Integer}, {"LONG", FieldKind::Integer},
        {"MEDIUMINT", FieldKind::Integer}, {"INT4", FieldKind::Integer},
        {"WORD", FieldKind::Word},
        {"BIGINT", FieldKind::LargeInt}, {"INT8", FieldKind::LargeInt},
        {"COUNTER", FieldKind::AutoInc}, {"AUTOINCREMENT", FieldKind::AutoInc},
        {"FLOAT", FieldKind::Float}, {"DOUBLE", FieldKind::Float},
        {"DOUBLE PRECISION", FieldKind::Float}, {"REAL", FieldKind::Float},
        {"FLOAT4", FieldKind::Float}, {"FLOAT8", FieldKind::Float}, {"SINGLE", FieldKind::Float},
        {"DECIMAL", FieldKind::Bcd}, {"NUMERIC", FieldKind::Bcd},
        {"CURRENCY", FieldKind::Currency}, {"MONEY", FieldKind::Currency},
        {"DATETIME", FieldKind::DateTime}, {"TIMESTAMP", FieldKind::DateTime},
        {"DATE", FieldKind::Date}, {"TIME", FieldKind::Time},
        {"BOOLEAN", FieldKind::Boolean}, {"BOOL", FieldKind::Boolean}, {"BIT", FieldKind::Boolean},
        {"YESNO", FieldKind::Boolean}, {"LOGICAL", FieldKind::Boolean},
        {"BLOB", FieldKind::Blob}, {"IMAGE", FieldKind::Blob}, {"LONGBINARY", FieldKind::Blob},
        {"OLEOBJECT", FieldKind::Blob}, {"GENERAL", FieldKind::Blob},
        {"BINARY", FieldKind::Bytes}, {"VARBINARY", FieldKind::Bytes},
    };
    FieldKind kind = names.value(base, FieldKind::Unknown);
    if (kind == FieldKind::Memo && paren >= 0)
        kind = FieldKind::WideText;  // TEXT(n) is a sized text, as in Jet
    if (kind == FieldKind::Unknown) {
        // SQLite's own affinity rules for other names
        if (base.contains("INT"))
            kind = FieldKind::Integer;
        else if (base.contains("CHAR") || base.contains("TEXT") || base.contains("CLOB"))
            kind = FieldKind::WideText;
        else if (base.contains("BLOB"))
            kind = FieldKind::Blob;
        else if (base.contains("REAL") || base.contains("FLOA") || base.contains("DOUB"))
            kind = FieldKind::Float;
    }
    if (kind == FieldKind::FixedText || kind == FieldKind::WideText || kind == FieldKind::Bytes
        || kind == FieldKind::Bcd)
        sz = firstArg;
    return kind;
}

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

// ---- values -------------------------------------------------------------------------

QString columnText(sqlite3_stmt *st, int c)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
    return QString::fromUtf8(data, sqlite3_column_bytes(st, c));
}

QVariant readColumn(sqlite3_stmt *st, int c, FieldKind kind)
{
    const int type = sqlite3_column_type(st, c);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::FixedText:
    case FieldKind::WideText:
    case FieldKind::Memo:
        return columnText(st, c);
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::AutoInc:
    case FieldKind::LargeInt: {
        qint64 v = 0;
        if (type == SQLITE_INTEGER) {
            v = sqlite3_column_int64(st, c);
        } else if (type == SQLITE_FLOAT) {
            v = std::llround(sqlite3_column_double(st, c));
        } else {
            bool ok = false;
            v = columnText(st, c).trimmed().toLongLong(&ok);
            if (!ok)
                return columnText(st, c);
        }
        if (kind == FieldKind::LargeInt)
            return QVariant::fromValue<qint64>(v);
        return QVariant(int(v));
    }
    case FieldKind::Float:
    case FieldKind::Bcd: {
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(st, c);
        bool ok = false;
        const double v = columnText(st, c).trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant(columnText(st, c));
    }
    case FieldKind::Currency: {
        if (type == SQLITE_INTEGER)
            return QVariant::fromValue(Currency::fromScaled(sqlite3_column_int64(st, c)));
        if (type == SQLITE_FLOAT)
            return QVariant::fromValue(Currency::fromDouble(sqlite3_column_double(st, c)));
        if (auto value = Currency::fromString(columnText(st, c)))
            return QVariant::fromValue(*value);
        return columnText(st, c);
    }
    case FieldKind::DateTime:
    case FieldKind::Date:
    case FieldKind::Time: {
        QDateTime dt;
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            dt = dateTimeOfDayNumber(sqlite3_column_double(st, c));
        } else {
            const QString text = columnText(st, c).trimmed();
            if (kind == FieldKind::Time) {
                const QTime t = parseTime(text);
                if (t.isValid())
                    return t;
            }
            dt = parseDateTime(text);
            if (!dt.isValid())
                return text;
        }
        if (kind == FieldKind::Date)
            return dt.date();
        if (kind == FieldKind::Time)
            return dt.time();
        return dt;
    }
    case FieldKind::Boolean:
        if (type == SQLITE_TEXT) {
            const QString text = columnText(st, c).trimmed().toLower();
            return text == "1" || text == "true" || text == "yes" || text == "t" || text == "-1";
        }
        return sqlite3_column_double(st, c) != 0;
    case FieldKind::Blob:
    case FieldKind::Bytes:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    case FieldKind::Unknown:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, c);
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant::fromValue<qint64>(v);
    }
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    default:
        return columnText(st, c);
    }
}

int bindText(sqlite3_stmt *st, int index, const QString &text)
{
    // SQLite copies the text: encode it into a buffer the thread keeps, not a new one
    thread_local QByteArray utf8;
    utf8.resize(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char *end = encoder.appendToBuffer(utf8.data(), text);
    return sqlite3_bind_text(st, index, utf8.constData(), int(end - utf8.constData()), SQLITE_TRANSIENT);
}

int bindValue(sqlite3_stmt *st, int index, const QVariant &v, FieldKind target)
{
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return sqlite3_bind_null(st, index);
    const int typeId = v.typeId();
    if (typeId == qMetaTypeId<Currency>()) {
        const Currency money = v.value<Currency>();
        if (target == FieldKind::Float || target == FieldKind::Bcd)
            return sqlite3_bind_double(st, index, money.toDouble());
        if (isIntegerKind(target))
            return sqlite3_bind_int64(st, index, std::llround(money.toDouble()));
        if (isTextKind(target))
            return bindText(st, index, money.toString());
        return sqlite3_bind_int64(st, index, money.scaled());
    }
    if (isWholeNumberType(typeId)) {
        const qint64 n = v.toLongLong();
        if (target == FieldKind::Currency)
            return sqlite3_bind_int64(st, index, Currency::fromDouble(double(n)).scaled());
        return sqlite3_bind_int64(st, index, n);
    }
    switch (typeId) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (target == FieldKind::Currency)
            return sqlite3_bind_int64(st, index, Currency::fromDouble(d).scaled());
        return sqlite3_bind_double(st, index, d);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return sqlite3_bind_null(st, index);
        if (target == FieldKind::Date)
            return bindText(st, index, dateText(dt.date()));
        if (target == FieldKind::Time)
            return bindText(st, index, timeText(dt.time()));
        return bindText(st, index, dateTimeText(dt));
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return sqlite3_bind_null(st, index);
        if (target == FieldKind::Date)
            return bindText(st, index, dateText(d));
        // Access has only date-times: a date is midnight of that day.
        return bindText(st, index, dateTimeText(QDateTime(d, QTime(0, 0), Qt::UTC)));
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? bindText(st, index, timeText(t)) : sqlite3_bind_null(st, index);
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        if (isTextKind(target))
            return sqlite3_bind_text(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return sqlite3_bind_blob(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    const QString text = v.toString();
    if (target == FieldKind::Currency) {
        if (auto money = Currency::fromString(text))
            return sqlite3_bind_int64(st, index, money->scaled());
    }
    return bindText(st, index, text);
}

// ---- statement analysis ---------------------------------------------------------------
// Finds, where the text shows it, the column each parameter is written to or compared
// with, so that values can be stored in that column's form.

struct Token {
    enum Type { Word, Param, Punct, Other } type;
    QString text;  // words upper-cased for keywords are compared without regard to case
    int param = -1;
};

std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == '-' && next == '-') {
            while (i < n && sql.at(i) != '\n')
                ++i;
        } else if (c == '/' && next == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == '\'') {
            qsizetype j = i + 1;
            while (j < n && !(sql.at(j) == '\'' && (j + 1 >= n || sql.at(j + 1) != '\'')))
                j += sql.at(j) == '\'' ? 2 : 1;
            tokens.push_back({Token::Other, QString()});
            i = j + 1;
        } else if (c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            tokens.push_back({Token::Word, sql.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (c.isLetter() || c == '_') {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '_' || sql.at(j) == '$'))
                ++j;
            tokens.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else if (c == '?') {
            qsizetype j = i + 1;
            while (j < n && sql.at(j).isDigit())
                ++j;
            tokens.push_back({Token::Param, QString(), sql.mid(i + 1, j - i - 1).toInt() - 1});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '.'))
                ++j;
            tokens.push_back({Token::Other, QString()});
            i = j;
        } else {
            const QString two = sql.mid(i, 2);
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "==") {
                tokens.push_back({Token::Punct, two});
                i += 2;
            } else {
                tokens.push_back({Token::Punct, QString(c)});
                ++i;
            }
        }
    }
    return tokens;
}

bool isWord(const std::vector<Token> &t, qsizetype i, const char *word = nullptr)
{
    if (i < 0 || i >= qsizetype(t.size()) || t[size_t(i)].type != Token::Word)
        return false;
    return !word || t[size_t(i)].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const std::vector<Token> &t, qsizetype i, const char *text)
{
    return i >= 0 && i < qsizetype(t.size()) && t[size_t(i)].type == Token::Punct
        && t[size_t(i)].text == QLatin1String(text);
}

bool isComparison(const std::vector<Token> &t, qsizetype i)
{
    if (i < 0 || i >= qsizetype(t.size()))
        return false;
    const Token &tok = t[size_t(i)];
    if (tok.type == Token::Punct)
        return tok.text == "=" || tok.text == "<>" || tok.text == "!=" || tok.text == "<"
            || tok.text == ">" || tok.text == "<=" || tok.text == ">=" || tok.text == "==";
    return isWord(t, i, "LIKE");
}

// ---- the connection -------------------------------------------------------------------

struct Prepared;

// What outlives the connection object: the handle and the idle statements. Statements
// and cursors still held by callers keep only a weak reference.
struct Shared {
    sqlite3 *db = nullptr;
    QString fileKey;
    QHash<QString, std::vector<Prepared *>> idle;
    int idleCount = 0;
    ~Shared();
};

struct Prepared {
    sqlite3_stmt *stmt = nullptr;
    QString sql;
    QStringList names;
    std::vector<FieldKind> targets;
    std::weak_ptr<Shared> owner;
    ~Prepared() { sqlite3_finalize(stmt); }
};

using Lease = std::shared_ptr<Prepared>;

Shared::~Shared()
{
    for (auto &list : idle)
        for (Prepared *p : list)
            delete p;
    sqlite3_close_v2(db);  // closes when the last statement a caller still holds is gone
    if (!fileKey.isEmpty())
        openFiles().remove(fileKey);
}

[[noreturn]] void fail(sqlite3 *db)
{
    throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
}

sqlite3 *liveHandle(const Prepared &p)
{
    auto shared = p.owner.lock();
    if (!shared)
        throw Error(QStringLiteral("数据库连接已关闭。"));
    return shared->db;
}

class SqliteConnection;

std::vector<Field> resultFields(sqlite3 *db, sqlite3_stmt *st)
{
    const int count = sqlite3_column_count(st);
    std::vector<Field> fields;
    fields.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        Field field;
        field.name = QString::fromUtf8(sqlite3_column_name(st, c));
        field.kind = sqliteKindFromDeclared(QString::fromUtf8(sqlite3_column_decltype(st, c)), &field.size);
        const char *table = sqlite3_column_table_name(st, c);
        if (table && isIntegerKind(field.kind)) {
            int autoinc = 0;
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(st, c), table,
                                              sqlite3_column_origin_name(st, c), nullptr, nullptr,
                                              nullptr, nullptr, &autoinc) == SQLITE_OK
                && autoinc)
                field.kind = FieldKind::AutoInc;
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(Lease lease) : m_lease(std::move(lease))
    {
        sqlite3 *db = liveHandle(*m_lease);
        sqlite3_stmt *st = m_lease->stmt;
        sqlite3_reset(st);
        const int rc = sqlite3_step(st);
        // after the first step: a statement prepared before a schema change has been
        // prepared again by then
        m_fields = resultFields(db, st);
        if (rc == SQLITE_ROW) {
            m_pending = true;
        } else if (rc == SQLITE_DONE) {
            m_done = true;
        } else {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_reset(st);
            throw Error(text);
        }
    }
    ~SqliteCursor() override
    {
        if (!m_lease->owner.expired())
            sqlite3_reset(m_lease->stmt);
    }
    const std::vector<Field> &fields() const override { return m_fields; }
    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            m_onRow = true;
            return true;
        }
        if (m_done) {
            m_onRow = false;
            return false;
        }
        sqlite3 *db = liveHandle(*m_lease);
        const int rc = sqlite3_step(m_lease->stmt);
        if (rc == SQLITE_ROW) {
            m_onRow = true;
            return true;
        }
        m_done = true;
        m_onRow = false;
        if (rc != SQLITE_DONE) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_reset(m_lease->stmt);
            throw Error(text);
        }
        return false;
    }
    QVariant value(int column) const override
    {
        if (!m_onRow || column < 0 || column >= int(m_fields.size()))
            return {};
        return readColumn(m_lease->stmt, column, m_fields[size_t(column)].kind);
    }

private:
    Lease m_lease;
    std::vector<Field> m_fields;
    bool m_pending = false;
    bool m_done = false;
    bool m_onRow = false;
};

class SqliteStatement final : public Statement {
public:
    explicit SqliteStatement(Lease lease) : m_lease(std::move(lease)) {}
    const QStringList &parameterNames() const override { return m_lease->names; }
    void bind(int index, const QVariant &value) override
    {
        sqlite3 *db = liveHandle(*m_lease);
        if (index < 0 || index >= m_lease->names.size())
            throw Error(QStringLiteral("参数序号 %1 超出范围。").arg(index));
        if (sqlite3_stmt_busy(m_lease->stmt))  // a reset per value costs when rows are many
            sqlite3_reset(m_lease->stmt);
        if (bindValue(m_lease->stmt, index + 1, value, m_lease->targets[size_t(index)]) != SQLITE_OK)
            fail(db);
    }
    using Statement::bind;
    int execute() override
    {
        sqlite3 *db = liveHandle(*m_lease);
        sqlite3_stmt *st = m_lease->stmt;
        sqlite3_reset(st);
        const int before = sqlite3_total_changes(db);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_reset(st);
            throw Error(text);
        }
        const int changed = sqlite3_total_changes(db) - before;
        sqlite3_reset(st);
        return changed;
    }
    std::unique_ptr<Cursor> query() override { return std::make_unique<SqliteCursor>(m_lease); }

private:
    Lease m_lease;
};

class SqliteConnection final : public EngineConnection {
public:
    SqliteConnection(sqlite3 *db, const QString &path) : m_shared(std::make_shared<Shared>())
    {
        m_shared->db = db;
        m_shared->fileKey = fileKey(path);
        openFiles().add(m_shared->fileKey);
    }

    sqlite3 *db() const { return m_shared->db; }

    Engine engine() const override { return Engine::Sqlite; }

    void exec(const QString &sql)
    {
        if (sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db());
    }

    void begin() override { exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void commit() override { exec(QStringLiteral("COMMIT")); }
    void rollback() override { exec(QStringLiteral("ROLLBACK")); }
    bool inTransaction() const override { return !sqlite3_get_autocommit(db()); }
    void savepoint(const QString &name) override { exec("SAVEPOINT " + quoteIdentifier(name)); }
    void releaseSavepoint(const QString &name) override { exec("RELEASE SAVEPOINT " + quoteIdentifier(name)); }
    void rollbackToSavepoint(const QString &name) override
    {
        exec("ROLLBACK TO SAVEPOINT " + quoteIdentifier(name));
    }

    Lease lease(const QString &sql)
    {
        Shared &shared = *m_shared;
        auto found = shared.idle.find(sql);
        Prepared *p = nullptr;
        if (found != shared.idle.end() && !found->empty()) {
            p = found->back();
            found->pop_back();
            --shared.idleCount;
        } else {
            const auto translated = sqltext::translate(sql, sqltext::Dialect::Sqlite);
            const QByteArray text = translated.text.toUtf8();
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                fail(db());
            }
            if (!st)  // a text without a statement (blank or only comments)
                throw Error(QStringLiteral("语句为空。"));
            p = new Prepared;
            p->stmt = st;
            p->sql = sql;
            p->names = translated.names;
            p->targets = parameterTargets(translated.text, int(translated.names.size()));
            p->owner = m_shared;
            if (sqltext::changesSchema(sql))
                schemaChanged();
        }
        std::weak_ptr<Shared> weak = m_shared;
        return Lease(p, [weak](Prepared *item) {
            auto owner = weak.lock();
            if (owner && owner->idleCount < 200) {
                sqlite3_reset(item->stmt);
                sqlite3_clear_bindings(item->stmt);
                owner->idle[item->sql].push_back(item);
                ++owner->idleCount;
            } else {
                delete item;
            }
        });
    }

    static void bindAll(const Lease &lease, const Params &params)
    {
        for (int i = 0; i < lease->names.size(); ++i) {
            if (bindValue(lease->stmt, i + 1, params.value(lease->names.at(i)), lease->targets[size_t(i)])
                != SQLITE_OK)
                fail(sqlite3_db_handle(lease->stmt));
        }
    }

    std::unique_ptr<Statement> prepare(const QString &sql) override
    {
        return std::make_unique<SqliteStatement>(lease(sql));
    }

    std::unique_ptr<Cursor> query(const QString &sql, const Params &params) override
    {
        Lease l = lease(sql);
        bindAll(l, params);
        return std::make_unique<SqliteCursor>(std::move(l));
    }

    int execute(const QString &sql, const Params &params) override
    {
        Lease l = lease(sql);
        bindAll(l, params);
        SqliteStatement statement(std::move(l));
        const int changed = statement.execute();
        if (sqltext::changesSchema(sql))
            schemaChanged();
        return changed;
    }

    int executeInSavepoint(const QString &sql, const Params &params) override
    {
        if (!inTransaction())
            return execute(sql, params);
        const QString savepointSql = QStringLiteral("SAVEPOINT console_statement");
        const QString releaseSql = QStringLiteral("RELEASE SAVEPOINT console_statement");
        execute(savepointSql, {});
        try {
            const int rows = execute(sql, params);
            execute(releaseSql, {});
            return rows;
        } catch (...) {
            sqlite3_exec(db(), "ROLLBACK TO SAVEPOINT console_statement; RELEASE SAVEPOINT console_statement",
                         nullptr, nullptr, nullptr);
            throw;
        }
    }

    void executeBatch(const QString &script) override
    {
        const auto text = sqltext::translate(script, sqltext::Dialect::Sqlite, false).text;
        schemaChanged();
        exec(text);
        schemaChanged();
    }

    QStringList tableNames() override
    {
        QStringList names;
        auto cursor = query(QStringLiteral("select name from sqlite_master where type = 'table' "
                                           "and name not like 'sqlite\\_%' escape '\\' order by name"),
                            {});
        while (cursor->next())
            names.append(cursor->value(0).toString());
        return names;
    }

    std::vector<Field> tableFields(const QString &table) override
    {
        // prepared afresh: a cached statement may predate a change of the table
        const QByteArray sql = ("select * from " + tableNameForSql(*this, table)).toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(db());
        }
        std::vector<Field> fields = resultFields(db(), st);
        sqlite3_finalize(st);
        return fields;
    }

    QString quoteIdentifier(const QString &name) const override
    {
        return '"' + QString(name).replace('"', QLatin1String("\"\"")) + '"';
    }

    QString quoteLiteral(const QString &value) const override
    {
        return '\'' + QString(value).replace('\'', QLatin1String("''")) + '\'';
    }

private:
    void schemaChanged()
    {
        m_tables.reset();
        for (auto &list : m_shared->idle)
            for (Prepared *p : list)
                delete p;
        m_shared->idle.clear();
        m_shared->idleCount = 0;
    }

    // Kinds of the columns of each table, by lower-case names; read when first needed.
    struct Tables {
        int schemaVersion = -1;
        QHash<QString, QHash<QString, FieldKind>> columns;
    };

    int schemaVersion()
    {
        sqlite3_stmt *st = nullptr;
        int version = -1;
        if (sqlite3_prepare_v2(db(), "pragma schema_version", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return version;
    }

    const Tables &tables()
    {
        // another connection may have changed the schema since they were read
        const int version = schemaVersion();
        if (m_tables && m_tables->schemaVersion == version)
            return *m_tables;
        auto t = std::make_unique<Tables>();
        t->schemaVersion = version;
        QStringList names;
        {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db(), "select name from sqlite_master where type = 'table'", -1, &st, nullptr)
                == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    names.append(columnText(st, 0));
            }
            sqlite3_finalize(st);
        }
        for (const QString &name : names) {
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = ("pragma table_info(" + quoteIdentifier(name) + ")").toUtf8();
            QHash<QString, FieldKind> columns;
            if (sqlite3_prepare_v2(db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    columns.insert(columnText(st, 1).toLower(), sqliteKindFromDeclared(columnText(st, 2)));
            }
            sqlite3_finalize(st);
            t->columns.insert(name.toLower(), columns);
        }
        m_tables = std::move(t);
        return *m_tables;
    }

    std::vector<FieldKind> parameterTargets(const QString &sql, int count)
    {
        std::vector<FieldKind> targets(size_t(count), FieldKind::Unknown);
        if (count == 0)
            return targets;
        const std::vector<Token> t = tokenize(sql);
        const Tables &known = tables();
        QStringList mentioned;
        for (const Token &tok : t)
            if (tok.type == Token::Word && known.columns.contains(tok.text.toLower()))
                mentioned.append(tok.text.toLower());
        auto kindOf = [&](const QString &table, const QString &column) {
            return known.columns.value(table).value(column.toLower(), FieldKind::Unknown);
        };
        auto resolve = [&](const QString &column) {
            FieldKind kind = FieldKind::Unknown;
            bool found = false;
            for (const QString &table : mentioned) {
                const auto &columns = known.columns[table];
                auto it = columns.find(column.toLower());
                if (it == columns.end())
                    continue;
                if (found && *it != kind)
                    return FieldKind::Unknown;
                kind = *it;
                found = true;
            }
            return kind;
        };
        auto set = [&](int param, FieldKind kind) {
            if (param >= 0 && param < count && targets[size_t(param)] == FieldKind::Unknown)
                targets[size_t(param)] = kind;
        };
        const qsizetype n = qsizetype(t.size());
        // insert into T (c1, ...) values (:p1, ...)
        for (qsizetype i = 0; i + 3 < n; ++i) {
            if (!isWord(t, i, "INTO") || !isWord(t, i + 1) || !isPunct(t, i + 2, "("))
                continue;
            const QString table = t[size_t(i + 1)].text.toLower();
            QStringList columns;
            qsizetype j = i + 3;
            for (; j < n && !isPunct(t, j, ")"); ++j)
                if (isWord(t, j))
                    columns.append(t[size_t(j)].text);
            if (!isWord(t, j + 1, "VALUES") || !isPunct(t, j + 2, "("))
                continue;
            int item = 0;
            int depth = 0;
            qsizetype start = j + 3;
            for (qsizetype k = j + 3; k < n; ++k) {
                if (isPunct(t, k, "("))
                    ++depth;
                const bool end = isPunct(t, k, ")") && depth == 0;
                if (isPunct(t, k, ")") && depth > 0)
                    --depth;
                if ((isPunct(t, k, ",") && depth == 0) || end) {
                    if (k - start == 1 && t[size_t(start)].type == Token::Param && item < columns.size())
                        set(t[size_t(start)].param, kindOf(table, columns.at(item)));
                    ++item;
                    start = k + 1;
                }
                if (end)
                    break;
            }
        }
        // c = :p, :p = c, c between :a and :b, set c = :p
        for (qsizetype i = 0; i < n; ++i) {
            if (t[size_t(i)].type != Token::Param)
                continue;
            QString column;
            if (isComparison(t, i - 1) && isWord(t, i - 2))
                column = t[size_t(i - 2)].text;
            else if (isComparison(t, i + 1) && isWord(t, i + 2))
                column = t[size_t(i + 2)].text;
            else if (isWord(t, i - 1, "BETWEEN") && isWord(t, i - 2))
                column = t[size_t(i - 2)].text;
            else if (isWord(t, i - 1, "AND") && i >= 4 && t[size_t(i - 2)].type == Token::Param
                     && isWord(t, i - 3, "BETWEEN") && isWord(t, i - 4))
                column = t[size_t(i - 4)].text;
            if (!column.isEmpty())
                set(t[size_t(i)].param, resolve(column));
        }
        return targets;
    }

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Tables> m_tables;
};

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

sqlite3 *openHandle(const QString &path, const QString &password, bool create)
{
    // SQLite's memory statistics take a global lock on every allocation; nothing reads them
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3 *db = nullptr;
    // One thread at a time uses a connection (the table copy reads its source on a
    // thread of its own), so SQLite need not lock each call.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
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
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

SqliteConnection &sqliteOf(Connection &connection)
{
    auto *engine = dynamic_cast<SqliteConnection *>(connection.engineConnection());
    if (!engine)
        throw Error(QStringLiteral("数据库连接没有打开，或者不是 Access 数据库连接。"));
    return *engine;
}

}  // namespace

std::unique_ptr<EngineConnection> openSqlite(const connstr::Settings &settings)
{
    const QString path = settings.value(QStringLiteral("Data Source"));
    if (path.isEmpty())
        throw Error(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
    sqlite3 *db = openHandle(path, settings.value(QStringLiteral("Jet OLEDB:Database Password")), false);
    return std::make_unique<SqliteConnection>(db, path);
}

sqlite3 *sqliteHandle(Connection &connection)
{
    return sqliteOf(connection).db();
}

namespace sqlite {

void createFile(const QString &path, const QString &password)
{
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("文件“%1”已存在。").arg(path));
    sqlite3 *db = openHandle(path, password, true);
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
    SqliteConnection &engine = sqliteOf(source);
    if (QFileInfo::exists(targetPath))
        throw Error(QStringLiteral("文件“%1”已存在。").arg(targetPath));
    // The source was opened without the right to create files, and so are the files it
    // attaches: make the target first.
    sqlite::createFile(targetPath, targetPassword);
    Params params;
    params.set(QStringLiteral("path"), targetPath);
    params.set(QStringLiteral("key"), targetPassword);
    if (!targetPassword.isEmpty())
        execOn(engine.db(), "PRAGMA cipher_default_compatibility = 3");
    try {
        engine.execute(QStringLiteral("attach database :path as console_export key :key"), params);
    } catch (...) {
        QFile::remove(targetPath);
        throw;
    }
    try {
        auto cursor = engine.query(QStringLiteral("pragma main.user_version"), {});
        const int userVersion = cursor->next() ? cursor->value(0).toInt() : 0;
        cursor.reset();
        engine.exec(QStringLiteral("select sqlcipher_export('console_export')"));
        engine.exec(QStringLiteral("pragma console_export.user_version = %1").arg(userVersion));
        engine.exec(QStringLiteral("detach database console_export"));
    } catch (...) {
        sqlite3_exec(engine.db(), "detach database console_export", nullptr, nullptr, nullptr);
        QFile::remove(targetPath);
        throw;
    }
}

namespace {

QString checkWith(Connection &connection, const QString &pragma)
{
    SqliteConnection &engine = sqliteOf(connection);
    auto cursor = engine.query(pragma, {});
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
    SqliteConnection &engine = sqliteOf(connection);
    std::unique_ptr<Cursor> before = engine.query(QStringLiteral("pragma cache_size"), {});
    const int previous = before->next() ? before->value(0).toInt() : 0;
    before.reset();
    engine.exec(QStringLiteral("pragma cache_size = ") + QString::number(size));
    return previous;
}

void vacuum(Connection &connection)
{
    sqliteOf(connection).exec(QStringLiteral("VACUUM"));
}

bool isFileOpen(const QString &path)
{
    return openFiles().contains(fileKey(path));
}

}  // namespace sqlite

}  // namespace db
