/*
 * Maps a window and report name to a template file path held in an INI file, using upper-case keys
 * so the case of either name does not matter.
 */
#include "grid/ReportTemplates.h"

#include "platform/IniFile.h"

namespace ReportTemplates {

// Example: "orders" and "Daily" give "ORDERS.DAILY".
QString key(const QString &windowName, const QString &reportName)
{
    return (windowName + QLatin1Char('.') + reportName).toUpper();
}

QString lookup(const QString &reportPathFile, const QString &key)
{
    // The key is upper-cased again, so a key not built by key() still matches.
    return IniFile(reportPathFile).readString(QStringLiteral("REPORT_FILE PATH"), key.toUpper());
}

}  // namespace ReportTemplates
