/*
 * Builds the OLE DB connection strings from fixed provider texts, passing each caller's value
 * through quoted(), and parses such texts back into Settings, an ordered list whose keys match
 * without regard to case. The SQL Server builders send their extra options through parse() and
 * serverOptionsOf(). As a result, only the known option keys survive, in a fixed order.
 * withServerOption() edits an options text in the same way: parse it, set the key, then write it
 * out again. parse() walks the text once with an index. It splits on ';' outside quotes and
 * reports each fault by the key before it.
 */
#include "platform/ConnectionString.h"

#include "platform/Error.h"

namespace connstr {

QString quoted(const QString &value)
{
    // A value needs quotes when parse() would otherwise change it: a ';' would end the piece, a
    // leading quote would open a quoted value, and outer blanks would be trimmed. The empty check
    // guards front() and back(), so an empty value goes out bare.
    const bool needsQuotes = value.contains(u';') || (!value.isEmpty()
        && (value.front() == u'"' || value.front() == u'\'' || value.front().isSpace()
            || value.back().isSpace()));
    if (!needsQuotes)
        return value;
    // The quote character the value lacks is chosen, so no doubling is needed; e.g. a"b;c becomes
    // 'a"b;c'.
    if (!value.contains(u'"'))
        return u'"' + value + u'"';
    if (!value.contains(u'\''))
        return u'\'' + value + u'\'';
    // The value holds both quote kinds, so each double quote is doubled, which parse() reads back
    // as one; e.g. a"b'c; becomes "a""b'c;".
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

namespace {

QString access(const QString &path, const QString &password, const char *persist)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoted(path) + ";" + "Persist Security Info="
        + QLatin1String(persist) + ";" + "Jet OLEDB:Database Password=" + quoted(password);
}

QString server(const QString &user, const QString &password, const QString &catalogPiece,
               const QString &server, const QString &options)
{
    QString text = "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=" + quoted(user) + ";" + "Password="
        + quoted(password) + ";" + catalogPiece + "Data Source=" + quoted(server) + ";"
        + "Use Procedure for Prepare=1;" + "Auto Translate=True;" + "Packet Size=4096";
    // options is parsed and written out again. Unknown keys drop out, known ones come in
    // serverOptionKeys() order, and a malformed options text throws Error from parse().
    const QString extra = serverOptionsOf(parse(options));
    if (!extra.isEmpty())
        text += ";" + extra;
    return text;
}

// Either slash counts, so dbase() also reduces a mixed pair.
bool isSeparator(QChar c) { return c == '/' || c == '\\'; }

}  // namespace

QString accessClosed(const QString &path, const QString &password)
{
    return access(path, password, "False");
}

QString accessPersisted(const QString &path, const QString &password)
{
    return access(path, password, "True");
}

QString accessReadOnly(const QString &path, const QString &password)
{
    return accessPersisted(path, password) + QStringLiteral(";Mode=Read");
}

QString sqlServer(const QString &user, const QString &password, const QString &database,
                  const QString &serverName, const QString &options)
{
    return server(user, password, "Initial Catalog=" + quoted(database) + ";", serverName, options);
}

QString sqlServerMaster(const QString &user, const QString &password, const QString &serverName,
                        const QString &options)
{
    return server(user, password, QStringLiteral("Initial Catalog=master;"), serverName, options);
}

const QStringList &serverOptionKeys()
{
    // This order is the order in which serverOptionsOf() writes the options.
    static const QStringList keys = {
        QStringLiteral("Encrypt"),           QStringLiteral("TrustServerCertificate"),
        QStringLiteral("Failover Partner"),  QStringLiteral("MultiSubnetFailover"),
        QStringLiteral("ApplicationIntent"), QStringLiteral("Connect Timeout"),
    };
    return keys;
}

QString serverOptionsOf(const Settings &settings)
{
    QStringList pieces;
    for (const QString &key : serverOptionKeys()) {
        QString value = settings.value(key);
        // Connection Timeout is read only when Connect Timeout is blank; e.g. settings holding
        // only Connection Timeout=30 give Connect Timeout=30.
        if (value.trimmed().isEmpty() && key == QLatin1String("Connect Timeout"))
            value = settings.value(QStringLiteral("Connection Timeout"));
        // A blank value, after trimming, leaves the option out; a value that is written keeps its
        // own blanks and is quoted.
        if (!value.trimmed().isEmpty())
            pieces << key + "=" + quoted(value);
    }
    return pieces.join(u';');
}

QString withServerOption(const QString &options, const QString &key, const QString &value)
{
    Settings settings = parse(options);
    settings.set(key, value);
    // Clearing the alias makes an empty new value remove the option, instead of an old Connection
    // Timeout coming back through the fallback.
    if (key == QLatin1String("Connect Timeout"))
        settings.set(QStringLiteral("Connection Timeout"), QString());
    return serverOptionsOf(settings);
}

QString excel(const QString &file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoted(file) + ";"
        + "Extended Properties=Excel 8.0;" + "Persist Security Info=False";
}

QString dbase(const QString &folder)
{
    QString dir = folder;
    // Only a doubled trailing separator loses one character: a single one stays, and three become
    // two.
    if (dir.size() >= 2 && isSeparator(dir.back()) && isSeparator(dir.at(dir.size() - 2)))
        dir.chop(1);
    // The password is always written as two double-quote characters, an empty quoted value.
    return "Provider=VFPOLEDB.1;Data Source=" + quoted(dir) + ";" + "Password=" + "\"\"" + ";"
        + "Collating Sequence=MACHINE";
}

QString paradox(const QString &folder, const QString &odbcFile)
{
    // folder and odbcFile go in unquoted, inside an Extended Properties value wrapped in double
    // quotes.
    return "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=" + QString('"')
        + "CollatingSequence=ASCII;DefaultDir=" + folder + ";"
        + "Driver={Microsoft Paradox Driver (*.db )};" + "DriverId=538;" + "FIL=Paradox 5.X;"
        + "FILEDSN=" + odbcFile + ";" + "MaxBufferSize=2048;" + "MaxScanRows=8;"
        + "PageTimeout=600;" + "ParadoxNetPath=C:\\;" + "ParadoxNetStyle=4.x;"
        + "ParadoxUserName=admin;" + "SafeTransactions=0;" + "Threads=3;" + "UID=admin;"
        + "UserCommitSync=Yes;" + QString('"');
}

QString compaction(const QString &file, const QString &version, const QString &password)
{
    QString text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quoted(file);
    // Only the exact texts 97 and 2000 are accepted; anything else, the empty text included,
    // throws.
    if (version == "97")
        text += ";Jet OLEDB:Engine Type=4";
    else if (version == "2000")
        text += ";Jet OLEDB:Engine Type=5";
    else
        throw Error(QStringLiteral("本函数不支持建立其他格式的MS Access数据库!"));
    // An empty password leaves the key out rather than writing an empty value.
    if (!password.isEmpty())
        text += ";Jet OLEDB:Database Password=" + quoted(password);
    return text;
}

bool Settings::has(const QString &key) const
{
    for (const auto &item : m_items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Settings::value(const QString &key) const
{
    // A missing key gives an empty string, the same as an empty value; has() tells the two apart.
    for (const auto &item : m_items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

void Settings::set(const QString &key, const QString &value)
{
    // An existing key keeps its place and first spelling and takes only the new value; a new key
    // goes to the end.
    for (auto &item : m_items) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.emplace_back(key, value);
}

Settings parse(const QString &text)
{
    // Messages name the key before the fault, never a value: a value may be a password.
    const auto after = [&](const QString &previous) {
        return previous.isEmpty() ? QStringLiteral("开头") : QStringLiteral("“%1”之后").arg(previous);
    };
    QString previousKey;
    Settings settings;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Each pass reads one piece: a key up to '=' or ';', then its value, then steps over the ';'.
    while (i < n) {
        // key
        const qsizetype keyStart = i;
        while (i < n && text.at(i) != '=' && text.at(i) != ';')
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        // Reaching ';' or the end with no '=' is allowed only for a blank piece, such as the
        // middle of a=1;;b=2 or a trailing ';'.
        if (i >= n || text.at(i) == ';') {
            if (!key.isEmpty())
                throw Error(QStringLiteral("连接字符串无法解析：%1有一段不是“名称=值”的形式。").arg(after(previousKey)));
            ++i;  // an empty piece
            continue;
        }
        if (key.isEmpty())
            throw Error(QStringLiteral("连接字符串无法解析：%1的“=”前缺少名称。").arg(after(previousKey)));
        ++i;  // '='
        while (i < n && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
        QString value;
        if (i < n && (text.at(i) == '"' || text.at(i) == '\'')) {
            const QChar quote = text.at(i++);
            bool closed = false;
            while (i < n) {
                if (text.at(i) == quote) {
                    // A doubled quote stands for one and does not close the value; e.g. 'it''s'
                    // reads as it's.
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed)
                throw Error(QStringLiteral("连接字符串无法解析：“%1”的值缺少结束引号。").arg(key));
            // After the closing quote only blanks may come before ';' or the end; the quoted value
            // itself keeps its blanks.
            while (i < n && (text.at(i) == ' ' || text.at(i) == '\t'))
                ++i;
            if (i < n && text.at(i) != ';')
                throw Error(QStringLiteral("连接字符串无法解析：“%1”的值在结束引号后还有文字。").arg(key));
        } else {
            const qsizetype valueStart = i;
            while (i < n && text.at(i) != ';')
                ++i;
            // An unquoted value runs to the next ';' and is trimmed, which is why quoted() quotes
            // a value holding ';' or outer blanks.
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        // A repeated key overwrites the earlier value in its first place.
        settings.set(key, value);
        previousKey = key;
        ++i;  // ';' or past the end
    }
    return settings;
}

}  // namespace connstr
