/*
 * Opens the modal print preview of a Report. The template is loaded once, up front, so that a
 * damaged file is reported in a message before any dialog appears. The printer is named after the
 * template or the built-in layout and is given a proposed PDF path from proposedPdfFile. Every
 * paint request of the dialog prints with that same loaded template.
 */
#include "grid/ui/ReportPreview.h"

#include "core/Program.h"
#include "grid/ui/Report.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

QString proposedPdfFile(const QString &documentName)
{
    // The export folder comes from ExportPath in the SystemConfig section of the settings file;
    // blanks around it are trimmed.
    QString folder = IniFile(Program::instance().settingsPath())
                         .readString(QStringLiteral("SystemConfig"), QStringLiteral("ExportPath"))
                         .trimmed();
    if (folder.isEmpty())
        folder = Program::instance().rootFolder() + QStringLiteral("export");
    // Backslashes are turned into forward slashes so a Windows-style setting still gives a usable
    // path.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // No file is proposed when the folder does not exist; the printer then keeps its default
    // output.
    if (!QFileInfo(folder).isDir())
        return {};
    return QDir(folder).filePath(documentName + QStringLiteral(".pdf"));
}

void previewReport(const Report &report, QWidget *parent, const QString &title, const QString &documentName)
{
    std::optional<ReportTemplate> layout;
    try {
        layout = report.loadTemplate();
    } catch (const Error &e) {
        showMessage(e.text());
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(layout && !layout->name.isEmpty() ? layout->name : documentName);
    // The print dialog proposes this file for "Print to File (PDF)" (else a file in the
    // home folder). Naming a .pdf switches the printer to PDF; a real printer stays chosen.
    const QString pdf = proposedPdfFile(printer.docName());
    if (!pdf.isEmpty()) {
        const QPrinter::OutputFormat format = printer.outputFormat();
        printer.setOutputFileName(pdf);
        printer.setOutputFormat(format);
    }
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(report.objectName() + QStringLiteral("Preview"));
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report, &layout](QPrinter *p) { report.print(*p, QDateTime::currentDateTime(), layout); });
    dialog.exec();
}
