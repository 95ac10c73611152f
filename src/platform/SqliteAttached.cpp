#include "platform/SqliteAttached.h"

#include "platform/SqliteEngine.h"
#include "platform/EngineErrors.h"
#include "platform/SqliteFiles.h"
#include "platform/Utf8Text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace db {

namespace sqlite {

namespace {

// "file://" with the absolute path, every byte but the unreserved ones and "/" escaped.
QString readOnlyUri(const QString &path)
{
    const QByteArray encoded =
        QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding(QByteArrayLiteral("/"));
    return QStringLiteral("file://") + QString::fromLatin1(encoded) + QStringLiteral("?mode=ro");
}

}  // namespace

AttachedFile::AttachedFile(Connection &connection, const QString &path, const QString &password,
                           const QString &schema)
    : m_connection(connection), m_schema(schema)
{
    sqlite3 *handle = sqliteHandle(connection);
    if (!password.isEmpty())
        sqlitefiles::execOn(handle, "PRAGMA cipher_default_compatibility = 3");
    // the path and the key are bound, never part of the statement's text; the file is
    // only read ("mode=ro"), so no statement can change it, whatever it names
    Params params;
    params.set(QStringLiteral("path"), readOnlyUri(path));
    params.set(QStringLiteral("key"), password);
    params.set(QStringLiteral("schema"), schema);
    connection.execute(QStringLiteral("attach database :path as :schema key :key"), params);
    try {
        // the key is only checked when the file is first read
        connection.query(QStringLiteral("select count(*) from ") + connection.quoteIdentifier(schema)
                         + QStringLiteral(".sqlite_master"))
            ->next();
        // 8 MB of pages instead of 2: a chunk of rows is read twice (its bounds, then its
        // rows), and a page read again from the file goes through the cipher again
        sqlitefiles::execOn(handle, ("PRAGMA " + connection.quoteIdentifier(schema).toUtf8() + ".cache_size = -8192")
                                        .constData());
    } catch (...) {
        try {
            connection.execute(QStringLiteral("detach database :schema"), params);
        } catch (const Error &) {
        }
        throw;
    }
}

AttachedFile::~AttachedFile()
{
    if (!m_connection.isOpen())
        return;
    try {
        Params params;
        params.set(QStringLiteral("schema"), m_schema);
        m_connection.execute(QStringLiteral("detach database :schema"), params);
    } catch (const Error &) {  // the connection is lost: it holds nothing any more
    }
}

namespace {

// The name of the copy function for kind, after its "console_copy_" or "console_kept_".
const char *copyFunction(FieldKind kind)
{
    switch (kind) {
    case FieldKind::FixedText:
    case FieldKind::WideText:
    case FieldKind::Memo:
        return "text";
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        return "int32";
    case FieldKind::Float:
    case FieldKind::Bcd:
        return "double";
    case FieldKind::Currency:
        return "money";
    case FieldKind::DateTime:
        return "datetime";
    case FieldKind::Blob:
        return "blob";
    default:
        return nullptr;
    }
}

QString call(const char *prefix, FieldKind kind, const QString &column)
{
    const char *function = copyFunction(kind);
    if (!function)
        return {};
    return QLatin1String(prefix) + QLatin1String(function) + '(' + column + ')';
}

}  // namespace

QString copiedValueSql(FieldKind kind, const QString &column)
{
    return call("console_copy_", kind, column);
}

QString keptValueSql(FieldKind kind, const QString &column)
{
    return call("console_kept_", kind, column);
}

QString rowidColumn(Connection &connection, const QString &schema, const QString &table)
{
    std::unique_ptr<Cursor> columns = connection.query("pragma " + connection.quoteIdentifier(schema) + ".table_info("
                                                       + connection.quoteIdentifier(table) + ")");
    QString column;
    int keyColumns = 0;
    while (columns->next()) {
        // cid, name, type, notnull, dflt_value, pk
        if (columns->value(5).toInt() == 0)
            continue;
        ++keyColumns;
        if (columns->value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            column = columns->value(1).toString();
    }
    return keyColumns == 1 ? column : QString();
}

namespace {

// SQLite calls back every this many steps of a statement's program.
constexpr int kStepsPerCall = 4096;

// The progress callback of a connection while this lives.
class ProgressCallback {
public:
    ProgressCallback(sqlite3 *handle, int (*callback)(void *), void *argument) : m_handle(handle)
    {
        sqlite3_progress_handler(handle, kStepsPerCall, callback, argument);
    }
    ~ProgressCallback() { sqlite3_progress_handler(m_handle, 0, nullptr, nullptr); }
    ProgressCallback(const ProgressCallback &) = delete;
    ProgressCallback &operator=(const ProgressCallback &) = delete;

private:
    sqlite3 *m_handle;
};

}  // namespace

int moveRecords(Connection &connection, const QString &statement, qint64 expectedRows,
                const std::function<void(qint64 rows)> &progress)
{
    struct Moved {
        const std::function<void(qint64)> &progress;
        qint64 expectedRows;
        qint64 calls = 0;
    } moved{progress, expectedRows};
    // A moved record takes five steps (its rowid read, checked, its record read,
    // written, the next one found); the indexes' entries come after the records.
    const auto callback = [](void *argument) {
        auto *state = static_cast<Moved *>(argument);
        ++state->calls;
        state->progress(std::min(state->expectedRows, state->calls * kStepsPerCall / 5));
        return 0;  // never interrupted: SQLite would undo the whole transaction
    };
    ProgressCallback watching(sqliteHandle(connection), callback, &moved);
    return connection.execute(statement);
}

bool anyRow(Connection &connection, const QString &query, const std::atomic<bool> &cancel)
{
    const auto callback = [](void *argument) { return static_cast<const std::atomic<bool> *>(argument)->load() ? 1 : 0; };
    ProgressCallback watching(sqliteHandle(connection), callback, const_cast<std::atomic<bool> *>(&cancel));
    return connection.query(query)->next();
}

}  // namespace sqlite

namespace sqlitefiles {

namespace {

// Each function serves two statements: the copy, which gets the value to write, and the
// check of a table's values, which gets 1 where the copy would write the stored value
// itself and 0 otherwise (that function's user data is set).
bool checking(sqlite3_context *context)
{
    return sqlite3_user_data(context) != nullptr;
}

void unchanged(sqlite3_context *context, sqlite3_value *value)
{
    if (checking(context))
        sqlite3_result_int(context, 1);
    else
        sqlite3_result_value(context, value);
}

// True (and the check's answer given) when checking: the copy would write another value.
bool changedWhenChecking(sqlite3_context *context)
{
    if (!checking(context))
        return false;
    sqlite3_result_int(context, 0);
    return true;
}

void notPlain(sqlite3_context *context)
{
    if (!changedWhenChecking(context))
        sqlite3_result_error(context, "value needs converting", -1);
}

// A text: trimmed of the bytes up to 0x20 at both ends (in UTF-8 those are the blanks
// and control characters and no part of another character); null: the empty text.
void copyText(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        if (!changedWhenChecking(context))
            sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        return;
    }
    if (type != SQLITE_TEXT)
        return notPlain(context);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    if (!isValidUtf8(text, size))
        return notPlain(context);
    int begin = 0;
    int end = size;
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    if (begin == 0 && end == size)
        unchanged(context, value);
    else if (!changedWhenChecking(context))
        sqlite3_result_text(context, text + begin, end - begin, SQLITE_TRANSIENT);
}

void copyInt32(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        if (!changedWhenChecking(context))
            sqlite3_result_int(context, 0);
        return;
    }
    if (type != SQLITE_INTEGER)
        return notPlain(context);
    const sqlite3_int64 number = sqlite3_value_int64(value);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return notPlain(context);
    unchanged(context, value);
}

void copyDouble(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_FLOAT)
        return unchanged(context, value);
    if (type != SQLITE_NULL && type != SQLITE_INTEGER)
        return notPlain(context);
    if (!changedWhenChecking(context))
        sqlite3_result_double(context, type == SQLITE_NULL ? 0.0 : sqlite3_value_double(value));
}

// Money is stored as whole ten-thousandths.
void copyMoney(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        if (!changedWhenChecking(context))
            sqlite3_result_int64(context, 0);
        return;
    }
    if (type != SQLITE_INTEGER)
        return notPlain(context);
    unchanged(context, value);
}

int digits(const char *text, int count)
{
    int number = 0;
    for (int k = 0; k < count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return -1;
        number = number * 10 + (text[k] - '0');
    }
    return number;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "yyyy-MM-dd hh:mm:ss", or with ".zzz" of milliseconds other than 000: the text a
// date-time is written back as after it has been read.
bool isStoredDateTime(const char *text, int size)
{
    if (size != 19 && size != 23)
        return false;
    const int year = digits(text, 4);
    const int month = digits(text + 5, 2);
    const int day = digits(text + 8, 2);
    const int hour = digits(text + 11, 2);
    const int minute = digits(text + 14, 2);
    const int second = digits(text + 17, 2);
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    static const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return false;
    if (day > daysIn[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return false;
    if (size == 23)
        return text[19] == '.' && digits(text + 20, 3) > 0;
    return true;
}

// A null date-time is day 0 of the day numbers, 1899-12-30 00:00.
void copyDateTime(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        if (!changedWhenChecking(context))
            sqlite3_result_text(context, "1899-12-30 00:00:00", 19, SQLITE_STATIC);
        return;
    }
    if (type != SQLITE_TEXT)
        return notPlain(context);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!isStoredDateTime(text, sqlite3_value_bytes(value)))
        return notPlain(context);
    unchanged(context, value);
}

void copyBlob(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_NULL && type != SQLITE_BLOB)
        return notPlain(context);
    unchanged(context, value);
}

}  // namespace

void registerCopyFunctions(sqlite3 *db)
{
    using Function = void (*)(sqlite3_context *, int, sqlite3_value **);
    const std::pair<const char *, Function> functions[] = {
        {"text", copyText},   {"int32", copyInt32},       {"double", copyDouble},
        {"money", copyMoney}, {"datetime", copyDateTime}, {"blob", copyBlob},
    };
    static char checkingMark;
    for (const auto &[name, function] : functions) {
        for (const auto &[prefix, userData] :
             {std::pair<QByteArray, void *>("console_copy_", nullptr), {"console_kept_", &checkingMark}}) {
            if (sqlite3_create_function_v2(db, (prefix + name).constData(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                           userData, function, nullptr, nullptr, nullptr)
                != SQLITE_OK)
                throw Error(errorText(db));
        }
    }
}

}  // namespace sqlitefiles

}  // namespace db
