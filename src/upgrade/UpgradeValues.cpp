/*
 * Turns the values of a source record into text, integer, currency or date-time, and derives
 * m_mxk's invoice number and kind from the currency m_fph. Each read function branches on the
 * variant's type. An invalid variant gives the default, known types convert directly, and anything
 * else is read from its trimmed text, with cannotRead throwing Error when that fails. numberText,
 * invoiceNumber and invoiceKind work on db::Currency's scaled integer (four decimals) through
 * divideRounded, so their rounding does not pass through a double. invoiceNumber counts lettered
 * numbers in a counter the caller owns, so those numbers follow the order of the calls.
 */
#include "upgrade/UpgradeValues.h"

#include "platform/DateTimes.h"
#include "platform/Values.h"

#include <cmath>
#include <limits>

namespace upgrade {

namespace {

[[noreturn]] void cannotRead(const QString &text, const char *form)
{
    throw Error(QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromLatin1(form)));
}

bool isCurrency(const QVariant &value)
{
    return value.userType() == qMetaTypeId<db::Currency>();
}

// Integer division of a scaled value with the rest rounded: halves to even or away from zero.
// The upgrade's own on purpose: the business application writes an invoice number as
// its whole-number text (format "0", halves away from zero) but takes the invoice kind
// by a rounding division (halves to even), and both work on the exact scaled money, where
// db::Currency offers only its four-decimal forms.
qint64 divideRounded(qint64 value, qint64 divisor, bool halvesToEven)
{
    // Division truncates toward zero, so rest takes the sign of value; its size doubled is
    // compared with divisor, and step moves the quotient away from zero.
    qint64 quotient = value / divisor;
    const qint64 rest = value % divisor;
    const qint64 twice = 2 * (rest < 0 ? -rest : rest);
    const qint64 step = value < 0 ? -1 : 1;
    // Example: 25000 / 10000 gives 2 rest 5000, a half, so to even keeps 2 and away from zero
    // gives 3; 15000 to even gives 2 because quotient 1 is odd; -25000 away from zero gives -3.
    if (twice > divisor || (twice == divisor && (!halvesToEven || quotient % 2 != 0)))
        quotient += step;
    return quotient;
}

}  // namespace

QString readText(const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return db::shortDateTimeText(value.toDateTime());
    case QMetaType::Double:
        // 'g' with 15 significant digits drops trailing zeros, so 2.5 reads as "2.5".
        return QString::number(value.toDouble(), 'g', 15);
    default:
        break;
    }
    if (isCurrency(value))
        return value.value<db::Currency>().toShortString();
    return value.toString();
}

int readInteger(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (type == QMetaType::QString) {
        bool ok = false;
        // The whole trimmed text must be an int: " 7 " gives 7, while "1.5" or "abc" throws.
        const int parsed = value.toString().trimmed().toInt(&ok);
        if (!ok)
            cannotRead(value.toString(), "integer value");
        return parsed;
    }
    double number = 0;
    if (db::isWholeNumberType(type) || type == QMetaType::Double)
        number = value.toDouble();
    else if (isCurrency(value))
        number = value.value<db::Currency>().toDouble();
    else
        cannotRead(value.toString(), "integer value");
    // nearbyint rounds in the current rounding mode; in the default mode halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(number);
    // Written as a negation so that NaN, which fails both comparisons, also throws.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        cannotRead(readText(value), "integer value");
    return int(rounded);
}

db::Currency readCurrency(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (isCurrency(value))
        return value.value<db::Currency>();
    const int type = value.typeId();
    if (db::isWholeNumberType(type))
        return db::Currency::fromScaled(value.toLongLong() * 10000);
    if (type == QMetaType::Double)
        return db::Currency::fromDouble(value.toDouble());
    if (type == QMetaType::Bool)
        return db::Currency::fromScaled(value.toBool() ? 10000 : 0);
    const std::optional<db::Currency> parsed = db::Currency::fromString(value.toString().trimmed());
    if (!parsed)
        cannotRead(value.toString(), "floating point value");
    return *parsed;
}

QDateTime readDateTime(const QVariant &value)
{
    if (!value.isValid())
        return db::nullDate();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return db::databaseDateTime(value);
    default:
        break;
    }
    const QDateTime parsed = db::parseDateTime(value.toString().trimmed());
    if (!parsed.isValid())
        cannotRead(value.toString(), "date and time");
    return parsed;
}

QString numberText(db::Currency value)
{
    return QString::number(divideRounded(value.scaled(), 10000, false));
}

QString invoiceNumber(db::Currency fph, int &letterCounter)
{
    const qint64 scaled = fph.scaled();
    QChar letter;
    // Only these three exact values take a letter; -10000.5 or -40000 become number text.
    if (scaled == -10000LL * 10000)
        letter = 'A';
    else if (scaled == -20000LL * 10000)
        letter = 'B';
    else if (scaled == -30000LL * 10000)
        letter = 'C';
    else
        return numberText(fph);
    // Incremented before use, so the first lettered number is "A00000000001"; rightJustified pads
    // but does not cut, so a counter beyond 11 digits gives a longer text.
    ++letterCounter;
    return letter + QString::number(letterCounter).rightJustified(11, '0');
}

int invoiceKind(db::Currency fph, int sourceKind)
{
    if (fph.scaled() > 0)
        return sourceKind;
    // The divisor includes the scale, so -10000 gives -1, -30000 gives -3, 0 gives 0, and -15000
    // (a half with odd quotient -1) gives -2.
    return int(divideRounded(fph.scaled(), 10000LL * 10000, true));
}

}  // namespace upgrade
