#pragma once

#include <QString>

class QWidget;
class Report;

// Prints a report to the screen: its template is read first (a damaged one is named in a
// message and nothing is shown), then the modal report preview opens, from which the
// operator prints or saves a PDF. documentName is the name of the built-in layout.
void previewReport(const Report &report, QWidget *parent, const QString &title, const QString &documentName);
