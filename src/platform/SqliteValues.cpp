/*
 * Converts values between SQLite's storage classes and the program's QVariant values, guided by a
 * FieldKind. sqliteKindFromDeclared maps a declared column type to a kind and a size. readColumn
 * turns a fetched column into the QVariant form its kind expects, keeping the stored text where
 * that text does not parse. readColumnRaw keeps valid UTF-8 text as Utf8Text bytes instead of
 * decoding it. bindValue binds a QVariant to a statement parameter, shaped for the kind of the
 * target column.
 */
#include "platform/SqliteValues.h"

#include "platform/SqliteEngine.h"
#include "platform/Utf8Text.h"

#include <QStringEncoder>
#include <cmath>

namespace db {

// ---- declared types -------------------------------------------------------------------

FieldKind sqliteKindFromDeclared(const QString &declared, int *size)
{
    // dummy lets the code write sz whether or not the caller asked for the size.
    int dummy = 0;
    int &sz = size ? *size : dummy;
    sz = 0;
    // Upper-cased, so declared types in any letter case match the upper-case keys of the table
    // below.
    const QString decl = declared.trimmed().toUpper();
    if (decl.isEmpty())
        return FieldKind::Unknown;
    const qsizetype paren = decl.indexOf('(');
    // simplified() folds inner runs of spaces, so "NATIONAL   CHAR" and "VARCHAR (20)" reduce to
    // the keys "NATIONAL CHAR" and "VARCHAR".
    const QString base = (paren < 0 ? decl : decl.left(paren)).simplified();
    int firstArg = 0;
    if (paren >= 0) {
        const qsizetype close = decl.indexOf(')', paren);
        const QString args = decl.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        // Only the first argument is kept: "DECIMAL(10,2)" gives args "10,2" and firstArg 10. A
        // missing ")" takes the rest of the text, and an argument that is not a number gives 0.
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
    // "TEXT(50)" becomes WideText with size 50, while a bare "TEXT" stays Memo with size 0.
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
    // A size is reported only for these kinds: "VARCHAR(20)" gives 20, but "INT(11)" gives 0.
    if (kind == FieldKind::FixedText || kind == FieldKind::WideText || kind == FieldKind::Bytes
        || kind == FieldKind::Bcd)
        sz = firstArg;
    return kind;
}

namespace sqlitevalues {

// ---- values -------------------------------------------------------------------------

QString columnText(sqlite3_stmt *st, int c)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
    // The text is fetched before its byte count, the order in which SQLite's count describes the
    // UTF-8 form just returned.
    return QString::fromUtf8(data, sqlite3_column_bytes(st, c));
}

QVariant readColumn(sqlite3_stmt *st, int c, FieldKind kind)
{
    const int type = sqlite3_column_type(st, c);
    // A stored NULL is an invalid QVariant for every kind.
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::FixedText:
    case FieldKind::WideText:
    case FieldKind::Memo:
        // Text kinds return the stored value's text whatever its storage class, so a number stored
        // in a text column comes back as its text.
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
            // A stored float is rounded to the nearest whole number, halves away from zero: 2.5
            // gives 3.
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
            // A Time column first tries the text as a bare time and only then as a full date-time.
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
            // Only "1", "true", "yes", "t" and "-1" read as true; any other text, such as "no" or
            // "2", reads as false.
            return text == "1" || text == "true" || text == "yes" || text == "t" || text == "-1";
        }
        // A stored number is true when it is not zero.
        return sqlite3_column_double(st, c) != 0;
    case FieldKind::Blob:
    case FieldKind::Bytes:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    case FieldKind::Unknown:
        break;
    }
    // With no kind known, the storage class decides: 5 comes back as int and 3000000000 as qint64.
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

QVariant readColumnRaw(sqlite3_stmt *st, int c, FieldKind kind)
{
    // The raw form applies only to text kinds holding stored text; bytes that are not valid UTF-8
    // go through readColumn and are decoded into a QString.
    if (isTextKind(kind) && sqlite3_column_type(st, c) == SQLITE_TEXT) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        const int size = sqlite3_column_bytes(st, c);
        if (isValidUtf8(data, size))
            return QVariant::fromValue(Utf8Text{QByteArray(data, size)});
    }
    return readColumn(st, c, kind);
}

int bindText(sqlite3_stmt *st, int index, const QString &text)
{
    // SQLite copies the text: encode it into a buffer the thread keeps, not a new one
    thread_local QByteArray utf8;
    // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair takes four for two
    // units, so size * 3 is always enough: 10 units need at most 30 bytes. The thread_local buffer
    // keeps its capacity from call to call.
    utf8.resize(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char *end = encoder.appendToBuffer(utf8.data(), text);
    // With SQLITE_TRANSIENT, SQLite copies the text before returning, so the shared buffer can be
    // overwritten by the next call.
    return sqlite3_bind_text(st, index, utf8.constData(), int(end - utf8.constData()), SQLITE_TRANSIENT);
}

int bindValue(sqlite3_stmt *st, int index, const QVariant &v, FieldKind target, QByteArray *keep, bool borrowed)
{
    // An invalid QVariant or a null pointer binds NULL.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return sqlite3_bind_null(st, index);
    const int typeId = v.typeId();
    if (typeId == qMetaTypeId<Utf8Text>()) {
        // bound as the same text in a QString is
        if (target == FieldKind::Currency)
            return bindValue(st, index, QVariant(v.value<Utf8Text>().toString()), target);
        const QByteArray &bytes = static_cast<const Utf8Text *>(v.constData())->bytes;
        // With SQLITE_STATIC SQLite uses the pointer without copying, so with borrowed the
        // caller's bytes must outlive the binding; with keep a copy held in the caller's buffer
        // serves instead; otherwise SQLite makes its own copy.
        if (borrowed)
            return sqlite3_bind_text(st, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        if (keep) {
            *keep = bytes;
            return sqlite3_bind_text(st, index, keep->constData(), int(keep->size()), SQLITE_STATIC);
        }
        return sqlite3_bind_text(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    if (typeId == qMetaTypeId<Currency>()) {
        const Currency money = v.value<Currency>();
        // Money goes into float and BCD columns as a double, into integer columns rounded, and
        // into text columns as its string. Any other target gets the scaled integer, which
        // readColumn reads back as Currency.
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
        // A whole number bound to a Currency column is stored in scaled form: 5 becomes
        // Currency::fromDouble(5.0).scaled().
        if (target == FieldKind::Currency)
            return sqlite3_bind_int64(st, index, Currency::fromDouble(double(n)).scaled());
        return sqlite3_bind_int64(st, index, n);
    }
    switch (typeId) {
    case QMetaType::Bool:
        // A bool is stored as 1 or 0, which the Boolean branch of readColumn reads back as
        // non-zero or zero.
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
        // A Date column keeps only the date part and a Time column only the time part; any other
        // target gets the full date-time text.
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
        // Bytes bound to a text column are stored as text exactly as given, without checking their
        // encoding.
        if (isTextKind(target))
            return sqlite3_bind_text(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return sqlite3_bind_blob(st, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    // Any other type is bound as its string form; a Currency column first tries to parse that
    // string as money and binds its scaled value when the parse succeeds.
    const QString text = v.toString();
    if (target == FieldKind::Currency) {
        if (auto money = Currency::fromString(text))
            return sqlite3_bind_int64(st, index, money->scaled());
    }
    return bindText(st, index, text);
}

}  // namespace sqlitevalues

}  // namespace db
