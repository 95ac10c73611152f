#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <vector>

// A report's layout as a template file describes it (README, "Report templates"): the
// paper, and three bands in millimetres — the page header, one detail band per record,
// the page footer — each holding texts, record fields and lines.
struct ReportTemplate {
    struct Font {
        QString family;  // empty: the report's font
        double size = 0;  // points; 0: the report's size
        bool bold = false;
    };
    struct Item {
        enum class Kind { Text, Field, Line };
        Kind kind = Kind::Text;
        QRectF box;  // inside its band; a line runs from the top left to the bottom right corner
        QString text;    // Text: may hold {page}, {pages}, {printTime} and the report's own names
        QString field;   // Field: the record's field
        QString format;  // Field: how a date or date-time is shown (QLocale form); empty: as the grid shows it
        Qt::Alignment alignment = Qt::AlignLeft;
        Font font;
        double lineWidth = 0.2;  // Line, millimetres
    };
    struct Band {
        double height = 0;
        std::vector<Item> items;
    };

    QString name;  // the document name when printing
    QSizeF paper{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    Font font{QStringLiteral("Noto Sans CJK SC"), 9, false};
    Band header;
    Band detail;
    Band footer;

    // The height the detail bands share on one page, and how many of them fit.
    double bodyHeight() const;
    int recordsPerPage() const;

    // Reads a template; throws Error saying what is wrong (where in the file, and why).
    static ReportTemplate parse(const QByteArray &bytes);
    // Reads the template file; throws Error "报表模板文件有错误!" + CR + the file + CR + what failed.
    static ReportTemplate read(const QString &file);

    static constexpr qsizetype MaxFileSize = 1024 * 1024;
    static constexpr int MaxItems = 2000;
};
