#pragma once

#include "platform/TableExport.h"

#include <QString>

// Saving a grid's rows to a file in one of the four fixed formats of 数据导出: the save
// dialog with the format's filter and proposed name, the forced upper-case extension,
// the overwrite question, the file, and the completion message.
namespace GridExport {

struct FixedFormat {
    tableexport::Format format;
    QString filter;      // "Excel文件(*.xls)|*.XLS"
    QString proposed;    // "\\无标题.XLS" after the export folder
    QString extension;   // ".XLS"
    QString doneMessage; // "Excel文件保存完毕!"
};
// Excel, Html, Xml and Text only.
const FixedFormat &fixedFormat(tableexport::Format format);

// The chosen name with the forced extension appended unless its last four characters,
// upper-cased, already are that extension.
QString withExtension(const QString &chosen, const QString &extension);

// Runs the whole command; true when the file was written. A file that cannot be
// written gives the system's message; nothing is left under the chosen name.
bool saveToFile(tableexport::Format format, tableexport::Source &source, const QString &exportFolder,
                const tableexport::Options &options = {}, const tableexport::Progress &progress = {});

}  // namespace GridExport
