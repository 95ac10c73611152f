#pragma once

// The forms values take: the column kinds, money, and the text and number forms of dates
// and times that the engines store, the business application writes and Excel counts.
// Every such form is written here once; the engines, the table copy, the schema and the
// file writers use these.

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <optional>

namespace db {

// Column kinds and how each engine stores them.
//
// | Kind      | SQLite declared type (affinity)         | stored as                      | PostgreSQL type (OID)                    | QVariant read   |
// |-----------|-----------------------------------------|--------------------------------|------------------------------------------|-----------------|
// | FixedText | CHAR(n), CHARACTER(n), NCHAR(n)         | TEXT                           | char(n)/bpchar (1042), "char" (18)       | QString         |
// | WideText  | VARCHAR(n), NVARCHAR(n), VARCHAR2(n)    | TEXT                           | varchar(n) (1043), name (19)             | QString         |
// | Memo      | TEXT, MEMO, NTEXT, CLOB, LONGTEXT       | TEXT                           | text (25)                                | QString         |
// | SmallInt  | SMALLINT, TINYINT, BYTE                 | INTEGER                        | smallint (21)                            | int             |
// | Integer   | INT, INTEGER, LONG, MEDIUMINT           | INTEGER                        | integer (23)                             | int             |
// | Word      | WORD                                    | INTEGER                        | (none)                                   | int             |
// | LargeInt  | BIGINT, INT8                            | INTEGER                        | bigint (20), oid (26)                    | qint64          |
// | Float     | FLOAT, DOUBLE, REAL, DOUBLE PRECISION   | REAL                           | real (700), double precision (701)       | double          |
// | Bcd       | DECIMAL(p,s), NUMERIC(p,s)              | REAL or INTEGER                | numeric(p,s) (1700) except (19,4)        | double          |
// | Currency  | CURRENCY, MONEY                         | INTEGER = value x 10000, exact | numeric(19,4) (1700), money (790)        | db::Currency    |
// | DateTime  | DATETIME, TIMESTAMP                     | TEXT 'yyyy-MM-dd HH:mm:ss'     | timestamp (1114), timestamptz (1184)     | QDateTime       |
// | Date      | DATE                                    | TEXT 'yyyy-MM-dd'              | date (1082)                              | QDate           |
// | Time      | TIME                                    | TEXT 'HH:mm:ss'                | time (1083)                              | QTime           |
// | Boolean   | BOOLEAN, BOOL, BIT, YESNO, LOGICAL      | INTEGER 0/1                    | boolean (16)                             | bool            |
// | Blob      | BLOB, IMAGE, LONGBINARY, OLEOBJECT      | BLOB                           | bytea (17)                               | QByteArray      |
// | AutoInc   | INTEGER PRIMARY KEY AUTOINCREMENT       | INTEGER                        | serial / identity integer or bigint      | int             |
// | Bytes     | BINARY(n), VARBINARY(n)                 | BLOB                           | (none)                                   | QByteArray      |
// | Unknown   | no declared type (expressions)          | by storage class               | any other type, read as text             | by storage      |
//
// SQLite: fractional seconds are written ('.zzz') only when not zero, so the text forms
// compare in SQL as the times do. Date-times stored as numbers (days since 1899-12-30)
// are read too. A value bound to a parameter is converted for its target column when
// the statement shows it ("insert into t (c) values (:p)", "c = :p", "c between :a and
// :b", "set c = :p"); a whole number bound to a CURRENCY column is therefore scaled.
// Currency values written as literals in statement texts must be scaled by hand, and
// expressions over CURRENCY columns (sum(...)) come back scaled.
// PostgreSQL: parameters are converted for the types the server infers for them.
enum class FieldKind {
    FixedText, WideText, Memo,
    SmallInt, Integer, Word, LargeInt,
    Float, Bcd, Currency,
    DateTime, Date, Time,
    Boolean, Blob, AutoInc, Bytes,
    Unknown,
};

bool isTextKind(FieldKind kind);
bool isIntegerKind(FieldKind kind);   // small integer, integer, word, large integer, auto-increment
bool isNumericKind(FieldKind kind);   // integers, float, BCD, currency

struct Field {
    QString name;
    FieldKind kind = FieldKind::Unknown;
    int size = 0;  // characters for texts, bytes otherwise; 0 when unknown
};

// Fixed point money with four decimals, held exactly as a scaled 64-bit integer.
class Currency {
public:
    Currency() = default;
    static Currency fromScaled(qint64 scaled) { Currency c; c.m_scaled = scaled; return c; }
    static Currency fromDouble(double value);                  // rounded to four decimals
    static std::optional<Currency> fromString(const QString &text);  // "12.5", "-3", "1234.5678"
    qint64 scaled() const { return m_scaled; }
    double toDouble() const { return double(m_scaled) / 10000.0; }
    QString toString() const;       // "12.5000": always four decimals
    void appendTo(QByteArray &out) const;  // the same text, in ASCII
    QString toShortString() const;  // "12.5", "3": trailing zeros and point dropped
    friend bool operator==(Currency a, Currency b) { return a.m_scaled == b.m_scaled; }
    friend auto operator<=>(Currency a, Currency b) { return a.m_scaled <=> b.m_scaled; }

private:
    // Writes the text into out (room for 32 characters); its length.
    int format(char *out) const;
    qint64 m_scaled = 0;
};

// The platform's null date: 1899-12-30 00:00 (Qt::UTC, as every date-time read).
QDateTime nullDate();

// ---- text forms ----------------------------------------------------------------------
// As the engines store them (SQLite text, PostgreSQL parameters) and as schema data and
// SQL literals write them.

QString dateText(const QDate &value);          // "yyyy-MM-dd"
QString timeText(const QTime &value);          // "HH:mm:ss[.zzz]", ".zzz" only when not zero
QString dateTimeText(const QDateTime &value);  // "yyyy-MM-dd HH:mm:ss[.zzz]"
// The forms above ("T" also between date and time, up to six decimals of a second); an
// invalid value otherwise. Date-times are Qt::UTC (they have no time zone).
QDateTime parseDateTime(const QString &text);
QDate parseDate(const QString &text);
QTime parseTime(const QString &text);

// To the second, milliseconds dropped: "yyyy-MM-dd HH:mm:ss", "HH:mm:ss" (exports, the
// settings file, workbooks).
QString dateTimeSecondsText(const QDateTime &value);
QString timeSecondsText(const QTime &value);
// As the business application writes a date-time as text: the date alone at midnight,
// else "yyyy-MM-dd hh:mm:ss" (no milliseconds).
QString shortDateTimeText(const QDateTime &value);
// Text a person or another program wrote: "yyyy-M-d" with "-", "/" or "." between, then
// optionally " H:m[:s[.fff]]" ("T" also); or a time "H:m[:s]" alone, on the null date.
// Nothing when the text is no such date or time.
std::optional<QDateTime> parseDateTimeLoosely(const QString &text);

// ---- day numbers -----------------------------------------------------------------------
// Dates as numbers, as Access and the business application keep them: days since
// 1899-12-30 (the null date) with the time of day as the fraction. From 1900-03-01 on
// these are Excel's day numbers too (platform/ExcelDate.h).

double dayFraction(const QTime &time);       // 06:00 -> 0.25
double dayNumber(const QDate &date);          // 1900-01-01 -> 2
double dayNumber(const QDateTime &value);    // 1900-01-01 06:00 -> 2.25
QDateTime dateTimeOfDayNumber(double days);  // to the millisecond; Qt::UTC

// ---- whole numbers -------------------------------------------------------------------

// A QVariant type that holds a whole number (int, long long, short, char and their
// unsigned forms; not bool).
bool isWholeNumberType(int typeId);

}  // namespace db

Q_DECLARE_METATYPE(db::Currency)
