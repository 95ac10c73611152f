#pragma once

#include <QString>

class QWidget;
class Report;

// Prints a report to the screen: its template is read first (a damaged one is named in a
// message and nothing is shown), then the modal report preview opens, from which the
// operator prints or saves a PDF. documentName is the name of the built-in layout.
void previewReport(const Report &report, QWidget *parent, const QString &title, const QString &documentName);

// Where the preview's print dialog proposes to write a PDF: the installation's export
// folder (ExportPath of the settings file, else the root folder's "export") with the
// document's name; empty when that folder does not exist.
QString proposedPdfFile(const QString &documentName);
