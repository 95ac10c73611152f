#pragma once

#include "grid/ReportTemplate.h"
#include "platform/RecordSet.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QPagedPaintDevice;

// A report a window carries (ppReport1 and the like): the records it prints, its
// built-in layout, and the template file that replaces that layout when the file exists.
// The window's preparation sets the template file from ReportPath.ini (a report whose
// Tag is not 0 keeps its built-in layout).
class Report : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    // Draws the built-in layout: every page on the device, its paper set first; returns
    // the number of pages.
    using BuiltIn = std::function<int(QPagedPaintDevice &device, const QDateTime &printedAt)>;

    explicit Report(QObject *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setDataSource(const db::RecordSet *records) { m_records = records; }
    void setBuiltIn(BuiltIn builtIn) { m_builtIn = std::move(builtIn); }
    // Texts a template may show as {name} besides {page}, {pages} and {printTime}.
    void setParameter(const QString &name, const QString &value) { m_parameters[name] = value; }

    void setTemplateFile(const QString &file) { m_templateFile = file; }
    const QString &templateFile() const { return m_templateFile; }

    // The template that replaces the built-in layout: read from the template file when
    // that is named and exists; nothing otherwise. Throws Error when the file is damaged
    // or names a field the records do not have.
    std::optional<ReportTemplate> loadTemplate() const;

    // Prints every page: with the template when given, else the built-in layout.
    // Returns the number of pages.
    int print(QPagedPaintDevice &device, const QDateTime &printedAt,
              const std::optional<ReportTemplate> &layout) const;
    // The same, loading the template first (loadTemplate()).
    int print(QPagedPaintDevice &device, const QDateTime &printedAt) const;

    // Draws a template's pages over records; parameters fill the {name}s of texts.
    static int render(const ReportTemplate &layout, const db::RecordSet *records,
                      const QMap<QString, QString> &parameters, QPagedPaintDevice &device,
                      const QDateTime &printedAt);

private:
    QPointer<const db::RecordSet> m_records;
    BuiltIn m_builtIn;
    QMap<QString, QString> m_parameters;
    QString m_templateFile;
    int m_tag = 0;
};
