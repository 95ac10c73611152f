#pragma once

#include <QStringList>

// The fixed table lists of an account, in the order the commands work through them.
namespace tables {

// Every table of an account that the table copy moves (backup, import, template fill),
// in copy order.
inline const QStringList &accountTables()
{
    static const QStringList list = {
        "dm_cklx", "dm_kczt", "dm_rklx", "dm_sfkfs", "dm_sheng", "dm_shi", "dm_storage",
        "dm_taxrate", "dm_workman", "dm_kpxz", "dm_xsdq", "dm_color", "dm_package",
        "dm_client_type", "info_rjyl", "info_selfunit", "info_finance_section",
        "info_moto_all", "info_moto_color_def", "info_server", "info_client",
        "info_client_salearea", "info_client_salemotor", "sysmaxid", "systemp",
        "sysfuncitems", "sysuser", "syslog", "sysusersecurity", "sysuserstorage",
        "sysworddef", "sysruleno", "m_yhjhd", "m_yhjhmxd", "m_ylykd", "m_mxk", "m_sfmd",
        "m_pdb", "m_tjmxk", "m_ydmxk", "fpk", "fpzlk", "m_mxzlk", "m_cwylykd", "m_cwmxk",
        "cw_client_account", "cw_server_account", "yw_server_account", "gcjl",
        "m_user_arc", "m_client_salemxk", "m_client_saleplan",
    };
    return list;
}

// The business data tables that clearing empties, in the order they are emptied.
inline const QStringList &clearTables()
{
    static const QStringList list = {
        "cw_client_account", "cw_server_account", "yw_server_account", "m_sfmd", "m_pdb",
        "m_tjmxk", "m_ydmxk", "fpk", "fpzlk", "m_mxk", "m_mxzlk", "m_ylykd", "m_yhjhd",
        "m_yhjhmxd", "gcjl", "m_user_arc", "m_cwmxk", "m_cwylykd", "m_client_salemxk",
        "m_client_saleplan", "syslog",
    };
    return list;
}

// The running numbers (sysmaxid.m_name) of the cleared documents, removed by clearing
// in this order.
inline const QStringList &clearedRunningNumbers()
{
    static const QStringList list = {
        "cw_client_account", "cw_server_account", "syslog", "m_mxk", "m_tjmxk", "m_ydmxk",
        "cdh", "fpk", QStringLiteral("退货"), QStringLiteral("调拨"), QStringLiteral("盘点"),
        QStringLiteral("购进记帐"), "gcjl", "fpzlk", "mxzlk", "m_yhjhd", "m_yhjhmxd",
    };
    return list;
}

}  // namespace tables
