/*
 * Converts between PostgreSQL's text wire form and the program's QVariant values. pgKindFromType
 * maps a column's type OID and typmod to a FieldKind and a size. readValue and readRawValue use
 * that kind to turn a result cell into a value, and paramValue does the reverse for statement
 * parameters. appendCopyValue writes one value into a line of COPY text input, using paramValue
 * for the less common types. The error helpers build messages from a result or a connection, and
 * ok tells which result statuses count as success.
 */
#include "platform/PgEngine.h"
#include "platform/EngineErrors.h"
#include "platform/PgInternal.h"
#include "platform/Utf8Text.h"

#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace db {

using namespace pg;

FieldKind pgKindFromType(unsigned int type, int typmod, int *size)
{
    int dummy = 0;
    // A null size pointer is redirected to a local, so callers that need only the kind can pass
    // nullptr.
    int &sz = size ? *size : dummy;
    sz = 0;
    switch (type) {
    case BoolOid: return FieldKind::Boolean;
    case ByteaOid: return FieldKind::Blob;
    case CharOid: sz = 1; return FieldKind::FixedText;
    // A name value holds up to 63 bytes, so it is reported as text of size 63.
    case NameOid: sz = 63; return FieldKind::WideText;
    case Int8Oid: return FieldKind::LargeInt;
    case OidOid: return FieldKind::LargeInt;
    case Int2Oid: return FieldKind::SmallInt;
    case Int4Oid: return FieldKind::Integer;
    case TextOid: return FieldKind::Memo;
    case Float4Oid:
    case Float8Oid: return FieldKind::Float;
    case MoneyOid: return FieldKind::Currency;
    // For bpchar and varchar the typmod is the declared length plus 4: varchar(20) arrives as 24
    // and gives size 20. A typmod of -1 (no declared length) gives 0.
    case BpcharOid: sz = typmod > 4 ? typmod - 4 : 0; return FieldKind::FixedText;
    case VarcharOid: sz = typmod > 4 ? typmod - 4 : 0; return FieldKind::WideText;
    case DateOid: return FieldKind::Date;
    case TimeOid: return FieldKind::Time;
    case TimestampOid:
    case TimestampTzOid: return FieldKind::DateTime;
    case NumericOid: {
        // A numeric typmod is ((precision << 16) | scale) + 4. numeric(19,4) arrives as 1245192,
        // giving precision 19 and scale 4, and is treated as Currency. Any other precision becomes
        // the size, and an unconstrained numeric (typmod -1) keeps size 0.
        if (typmod >= 4) {
            const int precision = ((typmod - 4) >> 16) & 0xffff;
            const int scale = (typmod - 4) & 0xffff;
            if (precision == 19 && scale == 4)
                return FieldKind::Currency;
            sz = precision;
        }
        return FieldKind::Bcd;
    }
    default: return FieldKind::Unknown;
    }
}

namespace pg {

QString trimmedError(const char *text)
{
    QString message = QString::fromUtf8(text);
    // Strips the trailing newline libpq adds, and any spaces after it; whitespace inside the
    // message stays.
    while (message.endsWith('\n') || message.endsWith(' '))
        message.chop(1);
    return message;
}

QString sqlState(const PGresult *r)
{
    // A null result yields no state, which errorText reads as a cue to check the connection.
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

QString errorText(const PGresult *r, PGconn *c)
{
    const QString text = trimmedError(r ? PQresultErrorMessage(r) : PQerrorMessage(c));
    const QString state = sqlState(r);
    // No SQLSTATE on a broken connection means the link itself was lost, which gets its own
    // message. Otherwise the state and the text go into the engine's error text.
    if (state.isEmpty() && c && PQstatus(c) == CONNECTION_BAD)
        return engineerror::postgresLost(text);
    return engineerror::postgres(state, text);
}

bool ok(const PGresult *r)
{
    const ExecStatusType status = PQresultStatus(r);
    // PGRES_COPY_IN counts as success because a COPY FROM STDIN statement answers with it before
    // any data is sent.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE
        || status == PGRES_EMPTY_QUERY || status == PGRES_COPY_IN;
}

// ---- values -------------------------------------------------------------------------

QVariant readValue(const PGresult *r, int row, int column, FieldKind kind)
{
    // SQL NULL becomes an invalid QVariant before any kind-specific parsing.
    if (PQgetisnull(r, row, column))
        return {};
    const char *data = PQgetvalue(r, row, column);
    const int length = PQgetlength(r, row, column);
    switch (kind) {
    case FieldKind::Boolean:
        // PostgreSQL's text form of a boolean is t or f.
        return data[0] == 't';
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::AutoInc:
        // fromRawData wraps the result buffer without copying it; the number is parsed at once,
        // while the result is alive, and text that does not parse gives 0.
        return QByteArray::fromRawData(data, length).toInt();
    case FieldKind::LargeInt:
        return QVariant::fromValue<qint64>(QByteArray::fromRawData(data, length).toLongLong());
    case FieldKind::Float:
    case FieldKind::Bcd:
        // Bcd values become double, so digits beyond a double's precision are rounded.
        return QByteArray::fromRawData(data, length).toDouble();
    case FieldKind::Currency: {
        QString text = QString::fromUtf8(data, length);
        // Money text carries currency symbols, group separators and parentheses for negatives, so
        // only digits, dot and minus are kept. "($1,234.50)" keeps 1234.50 and, since it has a
        // parenthesis, becomes -1234.50.
        if (PQftype(r, column) == MoneyOid) {
            QString digits;
            for (QChar c : text)
                if (c.isDigit() || c == '.' || c == '-')
                    digits += c;
            if (text.contains('(') && !digits.startsWith('-'))
                digits.prepend('-');
            text = digits;
        }
        // Text that Currency cannot parse is returned as the string itself instead of failing.
        if (auto value = Currency::fromString(text))
            return QVariant::fromValue(*value);
        return text;
    }
    case FieldKind::DateTime: {
        const QString text = QString::fromUtf8(data, length);
        const QDateTime value = parseDateTime(text);
        // Date and time text that does not parse is kept as a string instead of being lost.
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Date: {
        const QString text = QString::fromUtf8(data, length);
        const QDate value = parseDate(text);
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Time: {
        const QString text = QString::fromUtf8(data, length);
        const QTime value = parseTime(text);
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Blob:
    case FieldKind::Bytes: {
        size_t size = 0;
        // Decodes the text-form bytea into a newly allocated buffer. That buffer is copied into
        // the QByteArray and then released with PQfreemem.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(data), &size);
        if (!bytes)
            return QByteArray();
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    default:
        return QString::fromUtf8(data, length);
    }
}

QVariant readRawValue(const PGresult *r, int row, int column, FieldKind kind)
{
    // Text cells holding valid UTF-8 keep their bytes as Utf8Text, which paramValue and
    // appendCopyValue send back without decoding to QString. Invalid UTF-8 and NULL cells go
    // through readValue.
    if (isTextKind(kind) && !PQgetisnull(r, row, column)) {
        const char *data = PQgetvalue(r, row, column);
        const int length = PQgetlength(r, row, column);
        if (isValidUtf8(data, length))
            return QVariant::fromValue(Utf8Text{QByteArray(data, length)});
    }
    return readValue(r, row, column, kind);
}

bool isIntegerType(Oid type) { return type == Int2Oid || type == Int4Oid || type == Int8Oid; }

bool isNumberType(Oid type)
{
    return isIntegerType(type) || type == Float4Oid || type == Float8Oid || type == NumericOid
        || type == MoneyOid;
}

// One parameter in libpq's text form (binary for bytea). False for NULL.
bool paramValue(const QVariant &v, Oid type, QByteArray &out, int &format)
{
    // Text format is the default; only a QByteArray bound to a bytea column switches to binary.
    format = 0;
    // An invalid or nullptr variant means NULL, and no value is sent.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return false;
    const int typeId = v.typeId();
    if (typeId == qMetaTypeId<Utf8Text>()) {  // as the same text in a QString
        out = static_cast<const Utf8Text *>(v.constData())->bytes;
        return true;
    }
    if (typeId == qMetaTypeId<Currency>()) {
        const Currency money = v.value<Currency>();
        // The target column decides the form. For an integer column, 12.50 is rounded half away
        // from zero to 13. For a float column, it is the shortest text that reads back the same.
        // For anything else, it is Currency's own text.
        if (isIntegerType(type))
            out = QByteArray::number(std::llround(money.toDouble()));
        else if (type == Float4Oid || type == Float8Oid)
            out = QByteArray::number(money.toDouble(), 'g', QLocale::FloatingPointShortest);
        else
            out = money.toString().toUtf8();
        return true;
    }
    // Integer metatypes are handled before the switch; bound to a boolean column, any non-zero
    // number sends t.
    if (isWholeNumberType(typeId)) {
        if (type == BoolOid)
            out = v.toLongLong() ? "t" : "f";
        else
            out = QByteArray::number(v.toLongLong());
        return true;
    }
    switch (typeId) {
    case QMetaType::Bool:
        // The boolean's text follows the target: t/f for boolean, 1/0 for numeric types,
        // True/False for anything else.
        if (type == BoolOid)
            out = v.toBool() ? "t" : "f";
        else if (isNumberType(type))
            out = v.toBool() ? "1" : "0";
        else
            out = v.toBool() ? "True" : "False";
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A double bound to an integer column is rounded: 2.5 gives 3, and -2.5 gives -3.
        if (isIntegerType(type))
            out = QByteArray::number(std::llround(d));
        else if (type == BoolOid)
            out = d != 0 ? "t" : "f";
        else
            out = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // An invalid date-time is sent as NULL, as are the invalid dates and times below.
        if (!dt.isValid())
            return false;
        // A date-time bound to a date or time column sends only that part of it.
        if (type == DateOid)
            out = dateText(dt.date()).toLatin1();
        else if (type == TimeOid)
            out = timeText(dt.time()).toLatin1();
        else
            out = dateTimeText(dt).toLatin1();
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return false;
        out = dateText(d).toLatin1();
        return true;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return false;
        out = timeText(t).toLatin1();
        return true;
    }
    case QMetaType::QByteArray:
        out = v.toByteArray();
        // Binary format passes bytea bytes as they are; for any other column the bytes go in text
        // format.
        format = type == ByteaOid ? 1 : 0;
        return true;
    default:
        // Any other type goes as its QString form encoded in UTF-8.
        out = v.toString().toUtf8();
        return true;
    }
}

namespace {

// COPY's text form: runs without a special character go in whole.
void appendEscaped(const char *data, qsizetype size, QByteArray &line)
{
    // start marks the first byte not yet copied. Each special byte flushes the run before it, then
    // writes its escape, so a, tab, b is written as a, backslash, t, b.
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char *escaped = nullptr;
        switch (data[i]) {
        case '\\': escaped = "\\\\"; break;
        case '\t': escaped = "\\t"; break;
        case '\n': escaped = "\\n"; break;
        case '\r': escaped = "\\r"; break;
        default: continue;
        }
        line.append(data + start, i - start);
        line += escaped;
        start = i + 1;
    }
    // Copies the run after the last special byte, or the whole input when there was none.
    line.append(data + start, size - start);
}

}  // namespace

void appendCopyValue(const QVariant &v, QByteArray &line)
{
    // the kinds a copy carries most go straight into the line, without a text of their own
    const int typeId = v.typeId();
    // Utf8Text bytes are already UTF-8 and only need escaping.
    if (typeId == qMetaTypeId<Utf8Text>()) {
        const QByteArray &bytes = static_cast<const Utf8Text *>(v.constData())->bytes;
        appendEscaped(bytes.constData(), bytes.size(), line);
        return;
    }
    if (typeId == qMetaTypeId<Currency>()) {
        // Currency writes its own text straight into the line.
        static_cast<const Currency *>(v.constData())->appendTo(line);
        return;
    }
    if (typeId == QMetaType::Int || typeId == QMetaType::LongLong) {
        // 24 chars hold any int64 in decimal (at most 20 with the sign), so to_chars cannot run
        // out of room, and its end pointer gives the length.
        char digits[24];
        const qint64 number = typeId == QMetaType::Int ? *static_cast<const int *>(v.constData())
                                                       : *static_cast<const qlonglong *>(v.constData());
        line.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
        return;
    }
    if (typeId == QMetaType::QString) {
        // a text without anything to escape (nearly all) is encoded straight into the line
        const QString &text = *static_cast<const QString *>(v.constData());
        // Any of the four COPY special characters sends the text down the general path below,
        // where it is escaped.
        const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
        });
        if (plain) {
            const qsizetype at = line.size();
            // Each UTF-16 unit encodes to at most 3 UTF-8 bytes (a surrogate pair, two units,
            // needs only 4), so size times 3 always fits. The line is then truncated to what the
            // encoder actually wrote.
            line.resize(at + text.size() * 3);
            QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            char *end = encoder.appendToBuffer(line.data() + at, text);
            line.truncate(end - line.constData());
            return;
        }
    }
    QByteArray raw;
    int format = 0;
    // Values that paramValue treats as NULL are written as COPY's NULL marker, backslash N.
    if (!paramValue(v, TextOid, raw, format)) {
        line += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::QByteArray) {
        // Bytes go as bytea hex text. The backslash before x is doubled because COPY's text form
        // unescapes it once, leaving backslash x and the hex digits for the server.
        line += "\\\\x" + raw.toHex();
        return;
    }
    // Every other value takes paramValue's text form for a text column, then is escaped.
    appendEscaped(raw.constData(), raw.size(), line);
}

}  // namespace pg

}  // namespace db
