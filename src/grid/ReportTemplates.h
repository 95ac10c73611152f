#pragma once

#include <QString>

// The report path file ReportPath.ini: section "REPORT_FILE PATH", keys
// "<WINDOW>.<REPORT>" in upper case, values the full path of the report's template file.
namespace ReportTemplates {

// The key of a report: upper-case(window name + "." + report name).
QString key(const QString &windowName, const QString &reportName);
// The template file named for the key; empty when the file, the section or the key is missing.
QString lookup(const QString &reportPathFile, const QString &key);

}  // namespace ReportTemplates
