#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

namespace db {

// A database date-time of a date and time of day: Qt::UTC, as every date-time read (see
// Db.h), so that it compares with them and exists also where a daylight-saving change
// skips the hour. Whatever a person types becomes one of these, never a local time.
QDateTime dateTime(const QDate &date, const QTime &time = QTime(0, 0));

// The same date and time of day as a database date-time (a QDate is its midnight); an
// invalid one for anything else.
QDateTime databaseDateTime(const QVariant &value);

}  // namespace db
