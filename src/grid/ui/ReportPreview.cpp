#include "grid/ui/ReportPreview.h"

#include "grid/ui/Report.h"
#include "platform/Error.h"
#include "platform/UiServices.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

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
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(report.objectName() + QStringLiteral("Preview"));
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report, &layout](QPrinter *p) { report.print(*p, QDateTime::currentDateTime(), layout); });
    dialog.exec();
}
