#pragma once

#include <QDate>
#include <QVariant>

// Excel's day numbers. In the 1900 date system day 1 is 1900-01-01 and Excel counts a
// 29 February 1900 that never was (day 60), so from 1900-03-01 on a day number is the
// number of days since 1899-12-30. In the 1904 date system (old Macintosh workbooks)
// day 0 is 1904-01-01.
namespace excel {

// The last day Excel can hold: 9999-12-31.
constexpr qint64 LastSerialDay = 2958465;

// The day number of a date on or after 1900-01-01 in the 1900 date system.
qint64 serialDay(const QDate &date);

// The date of a day number; invalid when the number is before the first day of the
// date system or after 9999-12-31. Day 60 of the 1900 system reads as 1900-03-01.
QDate dateOfSerial(qint64 day, bool from1904 = false);

// Elapsed: a duration shown in hours, minutes or seconds past a day ("[h]:mm:ss").
enum class DateKind { Date, DateTime, Time, Elapsed };

// A number stored in a cell with a date format, as a QDate, QDateTime or QTime (to the
// second). An elapsed time keeps its days: a QDateTime that many days and that time of
// day after day 0 (1899-12-30), as for a date-time. Gives the number itself (a double)
// when it is no date Excel can show.
QVariant valueOfSerial(double serial, DateKind kind, bool from1904 = false);

}  // namespace excel
