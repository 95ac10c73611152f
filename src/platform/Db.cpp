#include "platform/Db.h"

#include "platform/DbEngine.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <limits>

namespace db {

// ---- kinds ------------------------------------------------------------------------

bool isTextKind(FieldKind kind)
{
    return kind == FieldKind::FixedText || kind == FieldKind::WideText || kind == FieldKind::Memo;
}

bool isIntegerKind(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Word
        || kind == FieldKind::LargeInt || kind == FieldKind::AutoInc;
}

bool isNumericKind(FieldKind kind)
{
    return isIntegerKind(kind) || kind == FieldKind::Float || kind == FieldKind::Bcd
        || kind == FieldKind::Currency;
}

// ---- Currency -----------------------------------------------------------------------

Currency Currency::fromDouble(double value)
{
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
    unsigned __int128 magnitude = 0;  // in units of 1/10000
    const unsigned __int128 limit = negative ? (unsigned __int128)(quint64(1) << 63)
                                             : (unsigned __int128)std::numeric_limits<qint64>::max();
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
    for (int k = std::max(decimals, 0); k < 4; ++k)
        magnitude *= 10;
    if (roundUp)
        magnitude += 1;
    if (magnitude > limit)
        return std::nullopt;
    if (negative)
        return fromScaled(qint64(quint64(0) - quint64(magnitude)));
    return fromScaled(qint64(magnitude));
}

QString Currency::toString() const
{
    const bool negative = m_scaled < 0;
    // work on the magnitude as unsigned so that the smallest value has one too
    const quint64 magnitude = negative ? quint64(0) - quint64(m_scaled) : quint64(m_scaled);
    QString whole = QString::number(magnitude / 10000);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, '0');
    return (negative ? QStringLiteral("-") : QString()) + whole + '.' + fraction;
}

QDateTime nullDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

namespace {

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
    for (int k = count - 1; k >= 0; --k) {
        out[k] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += count;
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

QString timeText(const QTime &t)
{
    if (!t.isValid())
        return {};
    QString text(t.msec() ? 12 : 8, Qt::Uninitialized);
    QChar *out = text.data();
    putTime(out, t);
    return text;
}

QString dateTimeText(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")) + ' ' + timeText(time);
    QString text(time.msec() ? 23 : 19, Qt::Uninitialized);
    QChar *out = text.data();
    putDigits(out, date.year(), 4);
    *out++ = u'-';
    putDigits(out, date.month(), 2);
    *out++ = u'-';
    putDigits(out, date.day(), 2);
    *out++ = u' ';
    putTime(out, time);
    return text;
}

namespace {

// Reads n digits at pos; -1 when they are not all there.
int digitsAt(const QString &text, qsizetype pos, int n)
{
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
    return out->isValid();
}

}  // namespace

QDate parseDate(const QString &text)
{
    const int y = digitsAt(text, 0, 4);
    const int m = digitsAt(text, 5, 2);
    const int d = digitsAt(text, 8, 2);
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
    if ((text.at(10) != ' ' && text.at(10) != 'T') || !parseTimeAt(text, 11, &time))
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// ---- Params and Statement -------------------------------------------------------------

void Params::set(const QString &name, const QVariant &value)
{
    for (auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.emplace_back(name, value);
}

bool Params::has(const QString &name) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto &item) {
        return item.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QVariant Params::value(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

void Statement::bind(const QString &name, const QVariant &value)
{
    const QStringList &names = parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            bind(i, value);
            return;
        }
    }
    throw Error(QStringLiteral("语句中没有参数“%1”。").arg(name));
}

void Statement::bindAll(const Params &params)
{
    const QStringList &names = parameterNames();
    for (int i = 0; i < names.size(); ++i)
        bind(i, params.value(names.at(i)));
}

// ---- Connection ----------------------------------------------------------------------

Connection::Connection() = default;

Connection::Connection(const QString &connectionString) : m_connectionString(connectionString) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const QString &text)
{
    m_connectionString = text;
}

void Connection::open()
{
    close();
    const connstr::Settings settings = connstr::parse(m_connectionString);
    const QString provider = settings.provider();
    if (provider.isEmpty())
        throw Error(QStringLiteral("连接字符串中没有指定数据提供程序(Provider)。"));
    if (provider.compare(connstr::jetProvider, Qt::CaseInsensitive) == 0) {
        if (!settings.value(QStringLiteral("Extended Properties")).isEmpty())
            throw Error(QStringLiteral("数据提供程序“%1”的扩展属性“%2”不能作为数据库打开。")
                            .arg(provider, settings.value(QStringLiteral("Extended Properties"))));
        m_engine = openSqlite(settings);
    } else if (provider.compare(connstr::sqlServerProvider, Qt::CaseInsensitive) == 0) {
        m_engine = openPostgres(settings);
    } else {
        throw Error(QStringLiteral("不支持的数据提供程序“%1”。").arg(provider));
    }
}

void Connection::open(const QString &connectionString)
{
    setConnectionString(connectionString);
    open();
}

void Connection::close()
{
    m_engine.reset();
}

bool Connection::isOpen() const
{
    return bool(m_engine);
}

Engine Connection::engine() const
{
    return live().engine();
}

EngineConnection &Connection::live() const
{
    if (!m_engine)
        throw Error(QStringLiteral("数据库连接没有打开。"));
    return *m_engine;
}

void Connection::beginTransaction() { live().begin(); }
void Connection::commit() { live().commit(); }
void Connection::rollback() { live().rollback(); }
bool Connection::inTransaction() const { return m_engine && m_engine->inTransaction(); }
void Connection::savepoint(const QString &name) { live().savepoint(name); }
void Connection::releaseSavepoint(const QString &name) { live().releaseSavepoint(name); }
void Connection::rollbackToSavepoint(const QString &name) { live().rollbackToSavepoint(name); }

int Connection::execute(const QString &sql, const Params &params)
{
    return live().execute(sql, params);
}

int Connection::executeInSavepoint(const QString &sql, const Params &params)
{
    return live().executeInSavepoint(sql, params);
}

std::unique_ptr<Cursor> Connection::query(const QString &sql, const Params &params)
{
    return live().query(sql, params);
}

std::unique_ptr<Statement> Connection::prepare(const QString &sql)
{
    return live().prepare(sql);
}

void Connection::executeBatch(const QString &script)
{
    live().executeBatch(script);
}

QStringList Connection::tableNames()
{
    return live().tableNames();
}

std::vector<Field> Connection::tableFields(const QString &table)
{
    return live().tableFields(table);
}

QString Connection::quoteIdentifier(const QString &name) const
{
    return live().quoteIdentifier(name);
}

QString Connection::quoteLiteral(const QString &value) const
{
    return live().quoteLiteral(value);
}

QString tableNameForSql(const EngineConnection &engine, const QString &table)
{
    bool plain = !table.isEmpty() && (table.at(0).isLetter() || table.at(0) == '_');
    for (QChar c : table)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
    return plain ? table : engine.quoteIdentifier(table);
}

}  // namespace db
