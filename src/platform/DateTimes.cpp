/*
 * Turns dates, times and variant values into UTC-tagged date-times, so that the stored date and
 * time of day pass through unchanged and compare with read values.
 */
#include "platform/DateTimes.h"

namespace db {

QDateTime dateTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime databaseDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        return t.timeSpec() == Qt::UTC ? t : dateTime(t.date(), t.time());
    }
    case QMetaType::QDate:
        return dateTime(value.toDate());
    default:
        return {};
    }
}

}  // namespace db
