/*
 * Keeps the registered accounts in an in-memory table of twelve text columns. Rows and
 * AccountRecord values are converted by column position. The order in valuesOf, accountFields and
 * record must therefore be the same. The file also derives from a record which maintenance
 * commands are enabled and the connection strings for normal work and for backups.
 */
#include "core/AccountTable.h"

#include "core/Program.h"
#include "platform/ConnectionString.h"

namespace {

// Values in field order. setCurrent pairs values[i] with accountFields()[i], so a reordered column
// here would write into the wrong field.
std::vector<QVariant> valuesOf(const AccountRecord &r)
{
    return {r.name, r.path, r.type, r.status, r.init, r.username, r.password,
            r.database, r.server, r.lastbackuptime, r.backupfilepath, r.options};
}

}  // namespace

AccountTable::AccountTable(QObject *parent) : db::MemTable(parent)
{
    setObjectName(QStringLiteral("dxMemData_Account"));
    setFields(accountFields());
}

std::vector<db::Field> AccountTable::accountFields()
{
    // Every field is wide text of the given width. Name and path widths come from the account
    // constants; the rest are fixed here.
    const auto text = [](const char *name, int width) {
        return db::Field{QString::fromLatin1(name), db::FieldKind::WideText, width};
    };
    return {
        text("name", account::NameWidth), text("path", account::PathWidth), text("type", 20),
        text("status", 4),     text("init", 8),       text("username", 20),
        text("password", 20),  text("database", 20),  text("server", 20),
        text("lastbackuptime", 20), text("backupfilepath", 100),
        // not shown: the server connection's further settings
        text("options", 1000),
    };
}

void AccountTable::load(const SettingsFile &settings)
{
    // status and init from the settings are cleared on every load. Until something fills them,
    // commandStates enables none of backup, zip, import or update.
    clear();
    for (const AccountRecord &r : settings.readAccounts()) {
        AccountRecord row = r;
        row.status.clear();
        row.init.clear();
        append(row);
    }
    first();
}

AccountRecord AccountTable::record(int row) const
{
    const auto text = [&](int column) { return value(row, column).toString(); };
    AccountRecord r;
    // A row outside 0 to recordCount()-1 gives a default-constructed record. current() relies on
    // this for a table without a current row.
    if (row < 0 || row >= recordCount())
        return r;
    r.name = text(0);
    r.path = text(1);
    r.type = text(2);
    r.status = text(3);
    r.init = text(4);
    r.username = text(5);
    r.password = text(6);
    r.database = text(7);
    r.server = text(8);
    r.lastbackuptime = text(9);
    r.backupfilepath = text(10);
    r.options = text(11);
    return r;
}

AccountRecord AccountTable::current() const
{
    return record(recNo());
}

void AccountTable::append(const AccountRecord &record)
{
    db::MemTable::append(valuesOf(record));
}

void AccountTable::setCurrent(const AccountRecord &record)
{
    const std::vector<QVariant> values = valuesOf(record);
    const std::vector<db::Field> &f = fields();
    // Each value is set by field name on the current row. values has the same length as fields
    // because both come from the same column list.
    for (size_t i = 0; i < f.size(); ++i)
        setValue(f[i].name, values[i]);
}

int AccountTable::findName(const QString &name, int except) const
{
    for (int row = 0; row < recordCount(); ++row) {
        // The first row whose name matches, ignoring case, is returned. except lets a row be
        // checked against all the others without matching itself.
        if (row != except && value(row, 0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

QStringList AccountTable::names() const
{
    QStringList list;
    for (int row = 0; row < recordCount(); ++row)
        list << value(row, 0).toString();
    return list;
}

CommandStates commandStates(const AccountRecord &row)
{
    // zip needs a ready Access account. backup, import and update need only readiness. init and
    // clear look only at the init field.
    const bool ready = row.status == account::StatusReady;
    CommandStates s;
    s.init = row.init == account::NotInitialised;
    s.clear = row.init == account::Initialised;
    s.zip = ready && row.type == account::AccessType;
    s.backup = ready;
    s.import = ready;
    s.update = ready;
    return s;
}

QString accountConnectionString(const AccountRecord &row)
{
    // An Access row uses its trimmed path and the program's access password. A SQL Server row
    // passes an empty ApplicationIntent to withServerOption. Any other type gives an empty string.
    if (row.type == account::AccessType)
        return connstr::accessClosed(row.path.trimmed(), Program::instance().accessPassword());
    if (row.type == account::SqlServerType)
        return connstr::sqlServer(row.username.trimmed(), row.password.trimmed(), row.database.trimmed(),
                                  row.server.trimmed(),
                                  connstr::withServerOption(row.options, QStringLiteral("ApplicationIntent"), {}));
    return {};
}

QString accountBackupConnectionString(const AccountRecord &row, bool fromStandby)
{
    if (row.type != account::SqlServerType)
        return accountConnectionString(row);
    // Non-SQL Server rows fall back to accountConnectionString. fromStandby forces
    // ApplicationIntent=ReadOnly; otherwise the stored options are used unchanged, including any
    // ApplicationIntent they hold.
    const QString options = fromStandby
        ? connstr::withServerOption(row.options, QStringLiteral("ApplicationIntent"), QStringLiteral("ReadOnly"))
        : row.options;
    return connstr::sqlServer(row.username.trimmed(), row.password.trimmed(), row.database.trimmed(),
                              row.server.trimmed(), options);
}
