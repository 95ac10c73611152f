#pragma once

// The OLE DB connection strings the program builds, and a parser that turns such a
// text back into its provider and settings. The builders join their pieces in the fixed
// order; a value that would not read back unchanged (one holding ";", beginning with a
// quote, or beginning or ending with a blank) is quoted as ADO quotes it (see quoted()),
// so that parse() gives every value back exactly. Errors never show a value.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace connstr {

class Settings;

// A value as it goes after "key=": unchanged when it reads back as it stands; otherwise
// enclosed in double quotes, or in single quotes when it holds a double quote, or (when
// it holds both) in double quotes with each inner double quote doubled.
QString quoted(const QString &value);

inline const QString jetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
inline const QString sqlServerProvider = QStringLiteral("SQLOLEDB.1");

// Access file, "Persist Security Info=False" (console database, account tests, ...).
QString accessClosed(const QString &path, const QString &password);
// Access file, "Persist Security Info=True" (import, backup file, template, upgrade).
QString accessPersisted(const QString &path, const QString &password);
// The persisted form with "Mode=Read": the file is opened for reading only (a file the
// import reads, which may be another account or a backup).
QString accessReadOnly(const QString &path, const QString &password);
// A database on the server. options: further settings of the server connection (see
// serverOptionKeys()) as "key=value;key=value", appended after the fixed pieces.
QString sqlServer(const QString &user, const QString &password, const QString &database,
                  const QString &server, const QString &options = QString());
// The server's maintenance database ("Initial Catalog=master;").
QString sqlServerMaster(const QString &user, const QString &password, const QString &server,
                        const QString &options = QString());

// The settings of a server connection beyond the fixed pieces, as SQL Server's connection
// strings spell them: Encrypt, TrustServerCertificate, Failover Partner,
// MultiSubnetFailover, ApplicationIntent, Connect Timeout (also read as Connection
// Timeout). An account keeps them as keys of its section in the settings file.
const QStringList &serverOptionKeys();
// The options among settings, in serverOptionKeys() order ("Connection Timeout" given
// as "Connect Timeout"), joined as "key=value;key=value" with values quoted as needed;
// empty values are left out.
QString serverOptionsOf(const Settings &settings);
// options with key set to value (removed when value is empty).
QString withServerOption(const QString &options, const QString &key, const QString &value);
// An Excel 8.0 workbook.
QString excel(const QString &file);
// A folder of dBase tables; a doubled trailing separator is reduced to one.
QString dbase(const QString &folder);
// A folder of Paradox tables reached through the ODBC file odbcFile.
QString paradox(const QString &folder, const QString &odbcFile);
// The compaction string for version "97" (engine type 4) or "2000" (engine type 5); the
// password key only when password is not empty. Throws Error for any other version.
QString compaction(const QString &file, const QString &version, const QString &password);

// A connection string read back into its settings.
class Settings {
public:
    // Keys in the order they appear, as written (a repeated key keeps its last value).
    const std::vector<std::pair<QString, QString>> &items() const { return m_items; }
    bool has(const QString &key) const;        // key without regard to case
    QString value(const QString &key) const;   // empty when missing
    QString provider() const { return value(QStringLiteral("Provider")); }
    void set(const QString &key, const QString &value);

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// Parses "key=value;key=value". Keys and unquoted values are trimmed; a value may be
// enclosed in double or single quotes (then it may hold ";", and a doubled quote stands
// for one). Empty pieces are skipped. Throws Error naming the fault when a piece is not
// of the form key=value or a quote is not closed; the message names the key before the
// fault, never a value.
Settings parse(const QString &text);

}  // namespace connstr
