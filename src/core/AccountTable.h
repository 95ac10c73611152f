#pragma once

#include "core/Settings.h"
#include "platform/RecordSet.h"

#include <QString>
#include <QStringList>

// The account manager's account table (dxMemData_Account): one row per registered
// account, in the order of the registered name list. Every field is text of a fixed
// width in GBK bytes; a longer value is cut to the width when stored.
class AccountTable : public db::MemTable {
    Q_OBJECT
public:
    explicit AccountTable(QObject *parent = nullptr);

    // The fields with their widths, in table order.
    static std::vector<db::Field> accountFields();

    // Empties the table and fills it from the settings file (nothing when the file is
    // missing); status and init stay empty. The first row becomes current.
    void load(const SettingsFile &settings);

    AccountRecord record(int row) const;
    // The current row; an empty record when there is none.
    AccountRecord current() const;
    // Appends the record as the new current row (values cut to their widths).
    void append(const AccountRecord &record);
    // Replaces every field of the current row.
    void setCurrent(const AccountRecord &record);

    // The row holding name, compared without regard to letter case; -1 when none.
    // except is a row that does not count.
    int findName(const QString &name, int except = -1) const;
    // The names of all rows, in table order.
    QStringList names() const;
};

// The maintenance commands the enabling rule switches; the others are always enabled.
struct CommandStates {
    bool backup = false;
    bool zip = false;
    bool init = false;
    bool clear = false;
    bool import = false;
    bool update = false;
    friend bool operator==(const CommandStates &, const CommandStates &) = default;
};

// The enabling rule for the current row (an empty record when the table is empty).
CommandStates commandStates(const AccountRecord &row);

// The connection string that opens the account of row: the Access string (closed form)
// on the trimmed path, or the SQL Server string from the trimmed login, database and
// server, with the account's further server settings (options) except
// ApplicationIntent: every command but the backup works on the primary. Empty for any
// other type.
QString accountConnectionString(const AccountRecord &row);
// The connection string a backup reads the account through: for a SQL Server account
// with ApplicationIntent as the account's settings say, or ReadOnly (a standby when one
// is there) when fromStandby.
QString accountBackupConnectionString(const AccountRecord &row, bool fromStandby = false);
