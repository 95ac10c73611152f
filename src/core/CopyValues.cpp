/*
 * readAsFor maps a destination kind to a ReadAs form, and convertValue dispatches on that form to
 * one reader per form (int32Of, doubleOf, currencyOf, dateTimeOf, or text trimming). Each reader
 * turns whatever variant type the source gave into its form. Typed cases are tried first; anything
 * else falls back to the value's text via textOf, trimmed and parsed. A text that does not parse
 * throws Error through notAnInteger, notANumber or a date message.
 */
#include "core/CopyValues.h"

#include "platform/DateTimes.h"
#include "platform/Error.h"
#include "platform/Utf8Text.h"
#include "platform/Values.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace tablecopy {

std::optional<ReadAs> readAsFor(db::FieldKind kind)
{
    switch (kind) {
    case db::FieldKind::FixedText:
    case db::FieldKind::WideText:
    case db::FieldKind::Memo:
        return ReadAs::Text;
    case db::FieldKind::SmallInt:
    case db::FieldKind::Integer:
        return ReadAs::Int32;
    case db::FieldKind::Float:
    case db::FieldKind::Bcd:
        return ReadAs::Double;
    case db::FieldKind::Currency:
        return ReadAs::Currency;
    case db::FieldKind::DateTime:
        return ReadAs::DateTime;
    case db::FieldKind::Blob:
        return ReadAs::Blob;
    default:
        return std::nullopt;  // the member decides
    }
}

namespace {

bool isNull(const QVariant &value)
{
    // A null from the source is an invalid QVariant; a valid variant holding an empty value is not
    // null here.
    return !value.isValid();
}

// Leading and trailing blanks and control characters go (everything up to U+0020).
QString trimmedText(const QString &text)
{
    const QChar *chars = text.constData();
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Compares UTF-16 units, so only U+0000 to U+0020 are cut and a non-breaking space (U+00A0)
    // stays; "\t abc \n" becomes "abc".
    while (begin < end && chars[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && chars[end - 1].unicode() <= 0x20)
        --end;
    // Returns the same text when nothing is cut, avoiding a copy.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

// The same on UTF-8, in place: the bytes up to 0x20 are those characters and no part
// of another. A text without them is left untouched.
void trimUtf8(QVariant &value)
{
    // convertValue has already checked that value holds a db::Utf8Text, so the cast reads its
    // bytes without copying them.
    const QByteArray &bytes = static_cast<const db::Utf8Text *>(value.constData())->bytes;
    const char *chars = bytes.constData();
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(chars[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(chars[end - 1]) <= 0x20)
        --end;
    if (begin == 0 && end == bytes.size())
        return;
    // bytes refers into value, but mid() copies before the assignment replaces value.
    value = QVariant::fromValue(db::Utf8Text{bytes.mid(begin, end - begin)});
}

QString textOf(const QVariant &value)
{
    if (isNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits, so 0.1 prints as 0.1 rather than its full binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return db::shortDateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return db::dateText(value.toDate());
    case QMetaType::QTime:
        return db::timeSecondsText(value.toTime());
    case QMetaType::QByteArray:
        // Bytes are taken as UTF-8.
        return QString::fromUtf8(value.toByteArray());
    default:
        if (value.typeId() == qMetaTypeId<db::Utf8Text>())
            return value.value<db::Utf8Text>().toString();
        if (value.typeId() == qMetaTypeId<db::Currency>())
            return value.value<db::Currency>().toShortString();
        // Other types fall back to QVariant's own conversion, which gives an empty text for types
        // it cannot convert.
        return value.toString();
    }
}

[[noreturn]] void notAnInteger(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void notANumber(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

int int32Of(const QVariant &value)
{
    if (isNull(value))
        return 0;
    const int type = value.typeId();
    if (type == QMetaType::Int)
        return value.toInt();
    if (type == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Wide and unsigned integers convert only when they fit an int; 3000000000 throws as not a
    // valid integer.
    if (type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            notAnInteger(value.toString());
        return int(number);
    }
    if (type == QMetaType::Double || type == QMetaType::Float || type == qMetaTypeId<db::Currency>()) {
        const double number = type == qMetaTypeId<db::Currency>() ? value.value<db::Currency>().toDouble()
                                                                   : value.toDouble();
        const double rounded = std::nearbyint(number);  // to the even neighbour on a half
        // Written as a negated in-range test so that a NaN, which fails every comparison, also
        // throws; 2.5 rounds to 2 and 3.5 to 4.
        if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
            notAnInteger(textOf(value));
        return int(rounded);
    }
    // Texts, UTF-8 and dates are read through their text; toInt takes base 10 only, so " 42 "
    // gives 42 after trimming, but "4.2" or "0x10" throws.
    const QString text = trimmedText(textOf(value));
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok)
        notAnInteger(text);
    return number;
}

double doubleOf(const QVariant &value)
{
    if (isNull(value))
        return 0.0;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integers widen to double; a LongLong beyond 2^53 loses its lowest digits.
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QDateTime:
        return db::dayNumber(value.toDateTime());
    case QMetaType::QDate:
        return db::dayNumber(value.toDate());
    case QMetaType::QTime:
        return db::dayFraction(value.toTime());
    default:
        break;
    }
    if (type == qMetaTypeId<db::Currency>())
        return value.value<db::Currency>().toDouble();
    const QString text = trimmedText(textOf(value));
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        notANumber(text);
    return number;
}

db::Currency currencyOf(const QVariant &value)
{
    if (isNull(value))
        return {};
    const int type = value.typeId();
    if (type == qMetaTypeId<db::Currency>())
        return value.value<db::Currency>();
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // One unit is a scaled 10000, as the Bool case shows: 12 becomes 120000.
        return db::Currency::fromScaled(value.toLongLong() * 10000);
    case QMetaType::Bool:
        return db::Currency::fromScaled(value.toBool() ? 10000 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // Floating values and dates go through doubleOf first, so a date becomes the currency of
        // its day number.
        return db::Currency::fromDouble(doubleOf(value));
    default:
        break;
    }
    const QString text = trimmedText(textOf(value));
    // A text that does not parse throws with the floating-point message.
    const std::optional<db::Currency> number = db::Currency::fromString(text);
    if (!number)
        notANumber(text);
    return *number;
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (isNull(value))
        return db::nullDate();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        // A time alone is placed on the null date's day.
        return db::databaseDateTime(value);
    case QMetaType::QTime:
        return db::dateTime(db::nullDate().date(), value.toTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // Numbers are read as the same day numbers that doubleOf makes of dates.
        return db::dateTimeOfDayNumber(value.toDouble());
    default:
        break;
    }
    if (value.typeId() == qMetaTypeId<db::Currency>())
        return db::dateTimeOfDayNumber(value.value<db::Currency>().toDouble());
    const QString text = trimmedText(textOf(value));
    // Only a text the loose parser rejects throws; the message quotes the trimmed text.
    const std::optional<QDateTime> parsed = db::parseDateTimeLoosely(text);
    if (!parsed)
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return *parsed;
}

}  // namespace

void convertValue(QVariant &value, ReadAs how)
{
    switch (how) {
    case ReadAs::Text:
        // UTF-8 stays UTF-8 and a QString stays a QString; only other types are turned into text
        // first, so a null becomes an empty QString.
        if (value.typeId() == qMetaTypeId<db::Utf8Text>())
            trimUtf8(value);
        else if (value.typeId() == QMetaType::QString)
            value = trimmedText(value.toString());
        else
            value = trimmedText(textOf(value));
        return;
    case ReadAs::Int32:
        // An Int is kept as it is, as are a Double and a QDateTime below; only other types go
        // through their readers.
        if (value.typeId() != QMetaType::Int)
            value = int32Of(value);
        return;
    case ReadAs::Double:
        if (value.typeId() != QMetaType::Double)
            value = doubleOf(value);
        return;
    case ReadAs::Currency:
        // Always rebuilt, even from a Currency, so a null becomes a default Currency.
        value = QVariant::fromValue(currencyOf(value));
        return;
    case ReadAs::DateTime:
        if (value.typeId() != QMetaType::QDateTime)
            value = dateTimeOf(value);
        return;
    case ReadAs::Blob:
        // Unlike the other forms, a null blob stays null; bytes pass through, and anything else
        // becomes the UTF-8 of its text.
        if (!isNull(value) && value.typeId() != QMetaType::QByteArray)
            value = textOf(value).toUtf8();
        return;
    // The source value stays as it came, null included.
    case ReadAs::Unchanged:
        return;
    }
}

}  // namespace tablecopy
