#pragma once

#include "platform/RecordSet.h"

#include <QString>
#include <QStringList>

namespace dbtools {

// One entry of the data dictionary: the description of one column.
struct FieldEntry {
    QString tableName;
    QString fieldName;
    QString chineseName;
    QString fieldType;
    int fieldLength = 0;
    int fieldPrecision = 0;
    bool allowNull = false;
    QString defaultValue;
    QString fieldRemark;
    int fieldNo = 0;

    FieldEntry trimmed() const;
};

// The data dictionary of the console database (table datadictionary): the list of
// described tables, the entries of the current table, and the commands on them. Each
// change runs in a console transaction; failures roll back and show the command's message.
class DataDictionary {
public:
    DataDictionary();

    db::DataSet &tables() { return m_tables; }  // table_name, grouped
    db::DataSet &fields() { return m_fields; }  // the entries of the current table
    void open();

    // What the entry dialog starts with for a new entry: the current table, the next number.
    FieldEntry proposal() const;
    // The current entry; empty when the field list is empty.
    FieldEntry current() const;

    // Adds an entry; one with the same table and field name is refused and shown.
    void add(const FieldEntry &entry);
    // Changes the current entry after the question. A table and field name that another
    // entry holds is refused and that entry is shown.
    void change(const FieldEntry &entry);
    // Deletes the current entry after the question; the table list is left as it is.
    void remove();

    // The destination of the import wizard: the ten columns with their display labels,
    // and the key fields it must check.
    db::MemTable &importStructure() { return m_import; }
    static QStringList importLabels();
    static QStringList importKeyFields();
    // Adds the rows of an import result that are not described yet. A row whose number
    // column holds a text that is no number, or whose insert fails, is skipped; the
    // closing message counts the rows added, those already described and those that
    // failed, and names the first failed ones. Shows the progress window. Returns the
    // number of entries added.
    int importRows(db::RecordSet &rows);

private:
    bool exists(const QString &table, const QString &field);
    void insert(const db::Params &values);
    void followTable();
    void positionOn(const QString &table, const QString &field);

    db::DataSet m_tables;
    db::DataSet m_fields;
    db::MemTable m_import;
};

}  // namespace dbtools
