/*
 * Converts between QDate and Excel day numbers in both date systems, and turns a date-formatted
 * cell number into a QDate, QDateTime or QTime.
 */
#include "platform/ExcelDate.h"

#include "platform/DateTimes.h"

#include <QDateTime>
#include <QTime>

#include <cmath>

namespace excel {

namespace {
const QDate Day0Of1900 = QDate(1899, 12, 30);  // day number 0 from 1900-03-01 on
const QDate Day0Of1904 = QDate(1904, 1, 1);
}  // namespace

qint64 serialDay(const QDate &date)
{
    const qint64 days = Day0Of1900.daysTo(date);
    // Before 1900-03-01 the count is one less: 1900-01-01 is 2 days after day 0 and gives 1, while
    // 1900-03-01 is 61 days after and stays 61, so 60 is never returned.
    return days < 61 ? days - 1 : days;
}

QDate dateOfSerial(qint64 day, bool from1904)
{
    if (from1904)
        return day >= 0 && day <= LastSerialDay - 1462 ? Day0Of1904.addDays(day) : QDate();
    if (day < 1 || day > LastSerialDay)
        return QDate();
    // Day 59 gives 1899-12-30 + 60 = 1900-02-28, and day 60 is raised to 61, so it reads as
    // 1900-03-01 like day 61.
    return day < 60 ? Day0Of1900.addDays(day + 1) : Day0Of1900.addDays(qMax<qint64>(day, 61));
}

QVariant valueOfSerial(double serial, DateKind kind, bool from1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= LastSerialDay + 1)
        return serial;
    // Rounded to the second; 23:59:59.6 is the next day's midnight. A date alone drops
    // the time of day.
    const qint64 seconds = std::llround(serial * 86400.0);
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    if (kind == DateKind::Time)
        return time;
    if (kind == DateKind::Elapsed)
        return db::dateTime(Day0Of1900.addDays(seconds / 86400), time);
    const qint64 day = kind == DateKind::Date ? qint64(std::floor(serial)) : seconds / 86400;
    const QDate date = dateOfSerial(day, from1904);
    if (!date.isValid())
        return serial;
    if (kind == DateKind::Date)
        return date;
    return db::dateTime(date, time);
}

}  // namespace excel
