#include "platform/SqliteAttached.h"

#include "platform/SqliteEngine.h"
#include "platform/SqliteFiles.h"
#include "platform/Utf8Text.h"

#include <limits>
#include <sqlite3.h>

namespace db {

namespace sqlite {

AttachedFile::AttachedFile(Connection &connection, const QString &path, const QString &password,
                           const QString &schema)
    : m_connection(connection), m_schema(schema)
{
    sqlite3 *handle = sqliteHandle(connection);
    if (!password.isEmpty())
        sqlitefiles::execOn(handle, "PRAGMA cipher_default_compatibility = 3");
    // the path and the key are bound, never part of the statement's text
    Params params;
    params.set(QStringLiteral("path"), path);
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

QString call(const char *function, const QString &column)
{
    return QLatin1String(function) + '(' + column + ')';
}

}  // namespace

QString copiedValueSql(FieldKind kind, const QString &column)
{
    switch (kind) {
    case FieldKind::FixedText:
    case FieldKind::WideText:
    case FieldKind::Memo:
        return call("console_copy_text", column);
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        return call("console_copy_int32", column);
    case FieldKind::Float:
    case FieldKind::Bcd:
        return call("console_copy_double", column);
    case FieldKind::Currency:
        return call("console_copy_money", column);
    case FieldKind::DateTime:
        return call("console_copy_datetime", column);
    case FieldKind::Blob:
        return call("console_copy_blob", column);
    default:
        return {};
    }
}

}  // namespace sqlite

namespace sqlitefiles {

namespace {

void notPlain(sqlite3_context *context)
{
    sqlite3_result_error(context, "value needs converting", -1);
}

// A text: trimmed of the bytes up to 0x20 at both ends (in UTF-8 those are the blanks
// and control characters and no part of another character); null: the empty text.
void copyText(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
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
        sqlite3_result_value(context, value);
    else
        sqlite3_result_text(context, text + begin, end - begin, SQLITE_TRANSIENT);
}

void copyInt32(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return sqlite3_result_int(context, 0);
    if (type != SQLITE_INTEGER)
        return notPlain(context);
    const sqlite3_int64 number = sqlite3_value_int64(value);
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return notPlain(context);
    sqlite3_result_int64(context, number);
}

void copyDouble(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return sqlite3_result_double(context, 0.0);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return notPlain(context);
    sqlite3_result_double(context, sqlite3_value_double(value));
}

// Money is stored as whole ten-thousandths.
void copyMoney(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return sqlite3_result_int64(context, 0);
    if (type != SQLITE_INTEGER)
        return notPlain(context);
    sqlite3_result_value(context, value);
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
    if (type == SQLITE_NULL)
        return sqlite3_result_text(context, "1899-12-30 00:00:00", 19, SQLITE_STATIC);
    if (type != SQLITE_TEXT)
        return notPlain(context);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!isStoredDateTime(text, sqlite3_value_bytes(value)))
        return notPlain(context);
    sqlite3_result_value(context, value);
}

void copyBlob(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_NULL && type != SQLITE_BLOB)
        return notPlain(context);
    sqlite3_result_value(context, value);
}

}  // namespace

void registerCopyFunctions(sqlite3 *db)
{
    using Function = void (*)(sqlite3_context *, int, sqlite3_value **);
    const std::pair<const char *, Function> functions[] = {
        {"console_copy_text", copyText},     {"console_copy_int32", copyInt32},
        {"console_copy_double", copyDouble}, {"console_copy_money", copyMoney},
        {"console_copy_datetime", copyDateTime}, {"console_copy_blob", copyBlob},
    };
    for (const auto &[name, function] : functions) {
        if (sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, function, nullptr,
                                       nullptr, nullptr)
            != SQLITE_OK)
            throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

}  // namespace sqlitefiles

}  // namespace db
