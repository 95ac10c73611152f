#pragma once

#include "platform/RecordSet.h"

#include <QDate>
#include <QDateTime>

class QPagedPaintDevice;

// The system log's report (ppReport1) in its built-in layout: 210 x 278 mm paper with
// 6.35 mm margins, the title and column titles on every page, one line per record, and
// a footer with the print time and 第N页 / 共N页.
class SysLogReport {
public:
    SysLogReport(const db::RecordSet &records, QDate first, QDate last);

    // Draws every page on device (a printer or a PDF writer) and sets its paper first.
    // printedAt is the time shown in the footer. Returns the number of pages.
    int print(QPagedPaintDevice &device, const QDateTime &printedAt) const;

    static constexpr const char *TemplateKey = "W_SYSLOG_MANAGE.PPREPORT1";

private:
    const db::RecordSet &m_records;
    QDate m_first;
    QDate m_last;
};
