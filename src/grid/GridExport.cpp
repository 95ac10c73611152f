/*
 * Runs the fixed-format export: takes the format's table entry, offers a proposed name in the save
 * dialog, forces the extension, asks before overwriting, writes through tableexport::write and
 * shows either the error text or the completion message.
 */
#include "grid/GridExport.h"

#include "platform/UiServices.h"

#include <QFile>
#include <QFileInfo>

namespace GridExport {

const FixedFormat &fixedFormat(tableexport::Format format)
{
    using F = tableexport::Format;
    // Built once on first use. A format not in the table falls back to its last entry, Text.
    static const FixedFormat formats[] = {
        {F::Excel, QStringLiteral("Excel文件(*.xls)|*.XLS"), QStringLiteral("\\无标题.XLS"), QStringLiteral(".XLS"),
         QStringLiteral("Excel文件保存完毕!")},
        {F::Html, QStringLiteral("HTML文件(*.htm)|*.HTM"), QStringLiteral("\\无标题.HTM"), QStringLiteral(".HTM"),
         QStringLiteral("HTML文件保存完毕!")},
        {F::Xml, QStringLiteral("XML文件(*.xml)|*.XML"), QStringLiteral("\\无标题.XML"), QStringLiteral(".XML"),
         QStringLiteral("XML文件保存完毕!")},
        {F::Text, QStringLiteral("文本文件(*.txt)|*.TXT"), QStringLiteral("\\无标题.TXT"), QStringLiteral(".TXT"),
         QStringLiteral("文本文件保存完毕!")},
    };
    for (const FixedFormat &f : formats)
        if (f.format == format)
            return f;
    return formats[3];
}

QString withExtension(const QString &chosen, const QString &extension)
{
    // Checks only the last four characters: "report.xls" is kept, "report" becomes "report.XLS"
    // and "report.xlsx" becomes "report.xlsx.XLS".
    if (chosen.right(4).toUpper() == extension)
        return chosen;
    return chosen + extension;
}

bool saveToFile(tableexport::Format format, tableexport::Source &source, const QString &exportFolder,
                const tableexport::Options &options, const tableexport::Progress &progress)
{
    const FixedFormat &f = fixedFormat(format);
    // The export folder is a Windows-style prefix ("" in this program): the proposed
    // name then starts at the root, as "\无标题.XLS" does on the current drive.
    QString proposed = exportFolder + f.proposed;
    proposed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString chosen = ui().getSaveFileName(QString(), proposed, f.filter, QString());
    if (chosen.isEmpty())
        return false;
    const QString path = withExtension(chosen, f.extension);
    // Asked after the extension is added, so the question is about the path actually written.
    if (QFileInfo::exists(path) && !ask(QStringLiteral("该文件已存在，确信覆盖它吗?")))
        return false;
    try {
        // The old file is replaced only once the new one is complete.
        if (!tableexport::write(format, source, path, options, progress))
            return false;
    } catch (const Error &e) {
        showMessage(e.text());
        return false;
    }
    showMessage(f.doneMessage);
    return true;
}

}  // namespace GridExport
