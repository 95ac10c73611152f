#pragma once

#include "platform/Db.h"
#include "upgrade/UpgradeTables.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The records of one table of the upgrade: read from the 5.0 file by the table's rules
// (RecordConverter) and written into the account (RecordWriter).
namespace upgrade {

// The texts by which a 5.0 business record names its model.
struct ModelTexts {
    QString brand, model, code, name;
};

// The first row of info_query_model_def for one model: its m_no and m_series, or why
// that row could not be read.
struct QueryDefinition {
    int number = 0;
    QString series;
    QString failure;
};

// What the conversion of one record needs beside the record.
struct RecordContext {
    int modelNumber = 0;
    const QHash<int, QueryDefinition> *queryDefinitions = nullptr;  // by m_id
    QString queryFailure;  // why info_query_model_def could not be read at all
    int *letterCounter = nullptr;
};

// The destination values of the records of one source table, by the table's rules.
class RecordConverter {
public:
    RecordConverter(const TableRule &rule, const std::vector<db::Field> &fields);

    // The four texts that name a business record's model.
    ModelTexts modelTexts(const db::Cursor &record) const;
    // Fills values, one per destination column; throws Error when one cannot be read.
    void convert(const db::Cursor &record, const RecordContext &context, std::vector<QVariant> &values) const;

private:
    int required(const char *name) const;

    const TableRule &m_rule;
    QHash<QString, int> m_columns;  // source column names (lower case) to their position
    std::vector<int> m_from;        // per destination column its source column, -1 when missing
};

// Inserts the records of one destination table and reports each failed record with
// "升级记录错误!" in record order; a failed purchase record (gcjl) ends the upgrade, and
// so does a failure that took the destination's transaction with it.
//
// SQLite undoes a failed statement by itself and keeps the transaction, so there each
// record is one execution of the insert prepared once. On the server a failed statement
// would end the transaction, so records go in a batch at a time by COPY under a
// savepoint; a batch that fails is undone and its records are inserted one by one, each
// under a savepoint of its own, to find and report exactly the failing ones.
class RecordWriter {
public:
    RecordWriter(db::Connection &destination, const TableRule &rule);

    // Statements that go with each record inserted (a client's sales area).
    void setFollowUp(std::function<void(const std::vector<QVariant> &)> followUp) { m_followUp = std::move(followUp); }

    // False when the upgrade ends here.
    bool add(const std::vector<QVariant> &values);
    // A record that could not be read.
    bool addFailure(const QString &text);
    // Inserts the records in hand.
    bool finish();

private:
    struct Pending {
        std::vector<QVariant> values;
        QString failure;  // why the record could not be read
    };

    bool report(const QString &text);

    db::Connection &m_destination;
    const TableRule &m_rule;
    const QString m_sql;
    const bool m_onServer;
    const bool m_endsOnFailure;
    QStringList m_columns;
    std::function<void(const std::vector<QVariant> &)> m_followUp;
    std::unique_ptr<db::Statement> m_statement;
    std::vector<Pending> m_batch;
};

}  // namespace upgrade
