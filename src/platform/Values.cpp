/*
 * Converts values between their held forms and their text and number forms. Currency is a 64-bit
 * count of ten-thousandths, parsed and formatted digit by digit. Date and time texts are written
 * by hand into QStrings of exact length, and read back by scanning digits at fixed positions. Day
 * numbers are counted from nullDate(). For years 1 to 9999, parseDateTime reads back any text that
 * dateTimeText writes. parseDateTimeLoosely takes looser forms through regular expressions. A
 * namespace-scope initializer registers Currency and its conversions with QMetaType.
 */
#include "platform/Values.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace db {

// ---- kinds ------------------------------------------------------------------------

bool isTextKind(FieldKind kind)
{
    // Blob and Bytes are not text kinds.
    return kind == FieldKind::FixedText || kind == FieldKind::WideText || kind == FieldKind::Memo;
}

bool isIntegerKind(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Word
        || kind == FieldKind::LargeInt || kind == FieldKind::AutoInc;
}

bool isNumericKind(FieldKind kind)
{
    // Boolean is neither an integer nor a numeric kind here. AutoInc counts through isIntegerKind.
    return isIntegerKind(kind) || kind == FieldKind::Float || kind == FieldKind::Bcd
        || kind == FieldKind::Currency;
}

// ---- Currency -----------------------------------------------------------------------

Currency Currency::fromDouble(double value)
{
    // Scales first and then clamps at ±2^63: 1.23456 becomes 12345.6 and rounds to 12346. The
    // comparisons are negated, so NaN fails the first one and gives the largest value.
    const double scaled = std::round(value * 10000.0);
    if (!(scaled < 9.2233720368547758e18))
        return fromScaled(std::numeric_limits<qint64>::max());
    if (!(scaled > -9.2233720368547758e18))
        return fromScaled(std::numeric_limits<qint64>::min());
    return fromScaled(qint64(scaled));
}

std::optional<Currency> Currency::fromString(const QString &input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '-' || text.at(i) == '+'))
        negative = text.at(i++) == '-';
    // 128 bits leave room for magnitude * 10 + d before the limit check, so the check itself never
    // sees an overflowed value.
    unsigned __int128 magnitude = 0;  // in units of 1/10000
    // A negative text may reach 2^63, because the smallest qint64 is one further from zero than
    // the largest.
    const unsigned __int128 limit = negative ? (unsigned __int128)(quint64(1) << 63)
                                             : (unsigned __int128)std::numeric_limits<qint64>::max();
    // Both a text with no digits at all ("", "+", ".") and a second point are refused: the point
    // only counts while decimals is still -1.
    int digits = 0;
    int decimals = -1;  // -1 before the point
    bool roundUp = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        ++digits;
        const unsigned d = c.unicode() - '0';
        // Only the fifth decimal decides rounding. With "1.23456" the magnitude stops at 12345,
        // and the 6 sets roundUp, giving 12346.
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = d >= 5;  // half away from zero; later digits are cut
            ++decimals;
            continue;
        }
        magnitude = magnitude * 10 + d;
        if (magnitude > limit)  // too large long before the four decimals are added
            return std::nullopt;
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0)
        return std::nullopt;
    // Pads to four decimals. "12.5" holds 125 with one decimal and becomes 125000. "3" has
    // decimals -1, so it is multiplied by 10 four times, giving 30000.
    for (int k = std::max(decimals, 0); k < 4; ++k)
        magnitude *= 10;
    if (roundUp)
        magnitude += 1;
    // Scaling and rounding can push a value that passed inside the loop past the limit, so it is
    // checked again.
    if (magnitude > limit)
        return std::nullopt;
    // Negates in unsigned arithmetic, so a magnitude of 2^63 becomes the smallest qint64 without
    // overflow.
    if (negative)
        return fromScaled(qint64(quint64(0) - quint64(magnitude)));
    return fromScaled(qint64(magnitude));
}

QString Currency::toShortString() const
{
    // The text always holds a point, so chopping zeros stops there and never touches the whole
    // part: "10.0000" becomes "10." and then "10".
    QString text = toString();
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

int Currency::format(char *out) const
{
    const bool negative = m_scaled < 0;
    // work on the magnitude as unsigned so that the smallest value has one too
    const quint64 magnitude = negative ? quint64(0) - quint64(m_scaled) : quint64(m_scaled);
    char *at = out;
    if (negative)
        *at++ = '-';
    // The whole part has at most 15 digits (2^63 / 10000), so the longest text, with sign, point
    // and four decimals, has 21 characters.
    at = std::to_chars(at, out + 24, magnitude / 10000).ptr;
    *at++ = '.';
    const auto fraction = unsigned(magnitude % 10000);
    at[0] = char('0' + fraction / 1000);
    at[1] = char('0' + fraction / 100 % 10);
    at[2] = char('0' + fraction / 10 % 10);
    at[3] = char('0' + fraction % 10);
    return int(at + 4 - out);
}

QString Currency::toString() const
{
    char text[32];
    return QString::fromLatin1(text, format(text));
}

void Currency::appendTo(QByteArray &out) const
{
    char text[32];
    out.append(text, format(text));
}

QDateTime nullDate()
{
    static const QDateTime date(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);  // made once: the copy reads it per value
    return date;
}

namespace {

// Runs during static initialization, so a QVariant holding Currency converts to QString and double
// wherever the value is read.
const bool registered = [] {
    qRegisterMetaType<db::Currency>();
    QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    return true;
}();

}  // namespace

// ---- text forms ---------------------------------------------------------------------

namespace {

// Digits written by hand: a table copy formats a date for every date it writes, and
// QDate::toString with a format is many times slower.
void putDigits(QChar *&out, int value, int count)
{
    // Fills from the right with zero padding: 7 with count 2 gives "07". Only the low count digits
    // of a longer value are kept.
    for (int k = count - 1; k >= 0; --k) {
        out[k] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += count;
}

void putDate(QChar *&out, int year, int month, int day)
{
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, month, 2);
    *out++ = u'-';
    putDigits(out, day, 2);
}

// The date's parts, taken once (each of year(), month() and day() works them out
// again); false when it has none that four digits show.
bool fourDigitYearDate(const QDate &d, int *year, int *month, int *day)
{
    // Invalid dates, and years outside 1 to 9999, go back to QDate::toString in the callers.
    if (!d.isValid())
        return false;
    d.getDate(year, month, day);
    return *year >= 1 && *year <= 9999;
}

void putTime(QChar *&out, const QTime &t)
{
    putDigits(out, t.hour(), 2);
    *out++ = u':';
    putDigits(out, t.minute(), 2);
    *out++ = u':';
    putDigits(out, t.second(), 2);
    if (t.msec()) {
        *out++ = u'.';
        putDigits(out, t.msec(), 3);
    }
}

}  // namespace

QString dateText(const QDate &date)
{
    int year, month, day;
    if (!fourDigitYearDate(date, &year, &month, &day))
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    QString text(10, Qt::Uninitialized);
    QChar *out = text.data();
    putDate(out, year, month, day);
    return text;
}

QString timeText(const QTime &t)
{
    if (!t.isValid())
        return {};
    // The length matches putTime, which adds ".zzz" only when the milliseconds are not zero: 8 or
    // 12 characters.
    QString text(t.msec() ? 12 : 8, Qt::Uninitialized);
    QChar *out = text.data();
    putTime(out, t);
    return text;
}

QString dateTimeText(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    int year, month, day;
    // When the time is invalid, timeText returns an empty text, so this path gives the date
    // followed by a space.
    if (!time.isValid() || !fourDigitYearDate(date, &year, &month, &day))
        return dateText(date) + ' ' + timeText(time);
    QString text(time.msec() ? 23 : 19, Qt::Uninitialized);
    QChar *out = text.data();
    putDate(out, year, month, day);
    *out++ = u' ';
    putTime(out, time);
    return text;
}

namespace {

// Reads n digits at pos; -1 when they are not all there.
int digitsAt(const QString &text, qsizetype pos, int n)
{
    // The bounds check comes first. Once a later field's digits are found, the separators between
    // them are known to lie inside the text.
    if (pos + n > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < n; ++k) {
        const QChar c = text.at(pos + k);
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool parseTimeAt(const QString &text, qsizetype pos, QTime *out)
{
    const int h = digitsAt(text, pos, 2);
    const int m = digitsAt(text, pos + 3, 2);
    // A successful read of the minutes proves the text reaches pos + 5, so at(pos + 2) is in
    // range. The || order keeps it from being read sooner.
    if (h < 0 || m < 0 || text.at(pos + 2) != ':')
        return false;
    int s = 0;
    int ms = 0;
    qsizetype end = pos + 5;
    if (end < text.size() && text.at(end) == ':') {
        s = digitsAt(text, end + 1, 2);
        if (s < 0)
            return false;
        end += 3;
        if (end < text.size() && text.at(end) == '.') {
            // fractional seconds: up to microseconds, rounded down to milliseconds
            qsizetype k = end + 1;
            // Weights 100, 10 and 1, then 0. ".123456" gives 123 ms, and ".5" gives 500. Every
            // further digit is skipped, however many there are.
            int scale = 100;
            while (k < text.size() && text.at(k).isDigit()) {
                if (scale > 0)
                    ms += (text.at(k).unicode() - '0') * scale;
                scale /= 10;
                ++k;
            }
        }
    }
    *out = QTime(h, m, s, ms);
    // QTime checks the ranges, so "25:00" or "12:60" is refused.
    return out->isValid();
}

}  // namespace

QDate parseDate(const QString &text)
{
    const int y = digitsAt(text, 0, 4);
    const int m = digitsAt(text, 5, 2);
    const int d = digitsAt(text, 8, 2);
    // The date digits at 8..9 prove a length of at least 10, so at(4) and at(7) are read only
    // inside the text.
    if (y < 0 || m < 0 || d < 0 || text.at(4) != '-' || text.at(7) != '-')
        return {};
    return QDate(y, m, d);
}

QTime parseTime(const QString &text)
{
    QTime t;
    if (text.size() >= 5 && parseTimeAt(text, 0, &t))
        return t;
    return {};
}

QDateTime parseDateTime(const QString &text)
{
    const QDate date = parseDate(text);
    if (!date.isValid())
        return {};
    // Database date-times have no time zone; a local one would lose the hour that a
    // daylight-saving change skips.
    if (text.size() <= 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    QTime time;
    // A time needs the separator at position 10. "2024-01-05x12:00" is refused.
    if ((text.at(10) != ' ' && text.at(10) != 'T') || !parseTimeAt(text, 11, &time))
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QString dateTimeSecondsText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString timeSecondsText(const QTime &value)
{
    return value.toString(QStringLiteral("HH:mm:ss"));
}

QString shortDateTimeText(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    // Midnight gives the date alone. Otherwise the time is rebuilt without milliseconds, so
    // 10:20:30.500 is written as 10:20:30.
    if (time.msecsSinceStartOfDay() == 0)
        return dateText(date);
    int year, month, day;
    if (!time.isValid() || !fourDigitYearDate(date, &year, &month, &day))
        return value.toString("yyyy-MM-dd hh:mm:ss");
    // by hand: grids and exports format one for every row shown or written
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    putDate(out, year, month, day);
    *out++ = u' ';
    putTime(out, QTime(time.hour(), time.minute(), time.second()));
    return text;
}

std::optional<QDateTime> parseDateTimeLoosely(const QString &text)
{
    static const QRegularExpression dateAndTime(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3})\d*)?)?)?$)");
    static const QRegularExpression timeOnly(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)");
    const QDateTime day0 = nullDate();
    QRegularExpressionMatch match = dateAndTime.match(text);
    if (match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        QTime time(0, 0);
        if (match.hasCaptured(4)) {
            // Only the first three fractional digits are captured, and they are padded on the
            // right: ".5" gives "500" ms. An absent seconds group reads as 0.
            QString msecs = match.captured(7);
            msecs = msecs.leftJustified(3, '0');
            time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                         msecs.toInt());
        }
        // QDate and QTime check the ranges, so "2024/2/30" or "9:75" gives nothing.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return QDateTime(date, time, day0.timeSpec());
    }
    match = timeOnly.match(text);
    if (match.hasMatch()) {
        const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!time.isValid())
            return std::nullopt;
        // A bare time is placed on 1899-12-30, with the null date's time spec.
        return QDateTime(day0.date(), time, day0.timeSpec());
    }
    return std::nullopt;
}

// ---- day numbers -----------------------------------------------------------------------

double dayFraction(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

double dayNumber(const QDate &date)
{
    return double(nullDate().date().daysTo(date));
}

double dayNumber(const QDateTime &value)
{
    return dayNumber(value.date()) + dayFraction(value.time());
}

QDateTime dateTimeOfDayNumber(double days)
{
    // Rounds to the millisecond and then floors the day. -0.25 gives -21600000 ms, so rest starts
    // at -21600000, becomes 64800000, and the day moves to -1: 1899-12-29 18:00.
    const qint64 msecs = std::llround(days * 86400000.0);
    qint64 day = msecs / 86400000;
    qint64 rest = msecs % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --day;
    }
    const QDateTime day0 = nullDate();
    return QDateTime(day0.date().addDays(day), QTime::fromMSecsSinceStartOfDay(int(rest)), day0.timeSpec());
}

// ---- whole numbers -------------------------------------------------------------------

bool isWholeNumberType(int typeId)
{
    // Only the integer types are listed. Bool, Float, Double and every other type reach the
    // default.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

}  // namespace db
