#pragma once

#include "platform/RecordSet.h"
#include "platform/TableReader.h"
#include "platform/UiServices.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace dbtools {

enum class SourceFormat { Dbase, Excel, Paradox, Access };

// The work of the import wizard without its window: open a foreign table, map its
// columns onto the destination's, preview five rows and import every row into the
// result table. Nothing is written to any database; the caller takes the result.
class ImportWizard {
public:
    ImportWizard();
    ~ImportWizard();

    // The destination whose fields define the mapping and the result; display labels
    // in field order (a missing or empty one is the field name). Only read.
    void setDestination(db::RecordSet *destination, const QStringList &displayLabels = {});
    db::RecordSet *destination() const { return m_destination; }
    // Destination fields that must be mapped and must not be empty.
    QStringList &keyFields() { return m_keyFields; }

    // What the file page holds.
    SourceFormat format = SourceFormat::Dbase;
    QString fileName;
    QString accessPassword;
    tablefile::CodePage codePage = tablefile::CodePage::Gbk;  // for files that name none

    // The file dialog's filter for the chosen format.
    QString fileFilter() const;

    // Checks the file box and opens the source. dBase and Paradox: the table is opened;
    // false after a message. Excel and Access: the sheet or table names are listed;
    // false after a message for an empty or missing file, an Error for a file that
    // cannot be read (a wrong password, a damaged workbook).
    bool checkFile();
    const QStringList &sheetNames() const { return m_sheetNames; }
    // Opens a sheet or table of the list as the source. Throws Error.
    void openSheet(const QString &name);
    bool hasSource() const { return bool(m_source); }

    // The in-memory tables the pages show.
    db::MemTable &sourceFieldList() { return m_sourceFields; }  // source_fieldname
    db::MemTable &mapping() { return m_map; }
    db::MemTable &preview() { return m_preview; }
    db::MemTable &result() { return m_data; }
    // Destination fields with their display labels (RECID left out).
    const std::vector<db::Field> &resultFields() const { return m_destFields; }
    const QStringList &resultLabels() const { return m_destLabels; }

    void buildMapping();
    // False after "请设置关键字段的对应源数据字段!".
    bool buildPreview();
    // Reads every source record into the result table after the destination's rows.
    // The progress shows on gauge (range, value, text, repaint); pending window
    // messages are let through after every record.
    void runImport(WaitWindow *gauge);
    int emptyKeyCount() const { return m_emptyKeys; }
    // True when the wizard may close with OK; otherwise the refusal has been shown.
    bool finish();

    // Writes the ODBC file DSN for a Paradox folder (Temp.dsn in the program folder).
    static void writeParadoxDsn(const QString &dsnPath, const QString &folder);

private:
    void rebuildSourceFields();
    void closeSource();
    // Source column for each mapping row (-1 none), destination column of each row.
    struct MapRow {
        int destColumn;
        int sourceColumn;
        bool key;
        bool textKey;
    };
    std::vector<MapRow> mapRows() const;

    db::RecordSet *m_destination = nullptr;
    QStringList m_keyFields;
    std::vector<db::Field> m_destFields;
    QStringList m_destLabels;
    std::vector<int> m_destIndex;  // position of each result field in the destination

    std::unique_ptr<db::Connection> m_access;
    std::unique_ptr<tablefile::TableReader> m_source;
    QStringList m_sheetNames;

    db::MemTable m_sourceFields;
    db::MemTable m_map;
    db::MemTable m_preview;
    db::MemTable m_data;
    int m_emptyKeys = 0;
};

}  // namespace dbtools
