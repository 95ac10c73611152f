#pragma once

#include "core/Settings.h"
#include "platform/Db.h"
#include "platform/UiServices.h"
#include "upgrade/UpgradeRecords.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

// The upgrade of an edition 5.0 account ("升级"): the 31 tables of the selected account
// are emptied and refilled from the 5.0 file with their conversions, the models the
// business records name are created, and the running numbers, the balances and the
// unreferenced models and suppliers are redone.
//
// All of it runs in one transaction on the account, so an upgrade that fails or stops
// part-way leaves the account exactly as it was.
namespace upgrade {

// The copy itself, on two open connections: the 5.0 file and the account. Progress goes
// to a wait window of two levels (tables and stage text; the current table's records and
// the counter text); messages go through ui().
class AccountUpgrade {
public:
    AccountUpgrade(db::Connection &source, db::Connection &destination, WaitWindow &progress);

    // True when the upgrade is done and kept. False when a purchase record (gcjl) failed,
    // or a record's failure ended the transaction (a full disk): its message was shown
    // and nothing was kept. Any other failure throws Error with the
    // driver's text, after everything was undone.
    bool run();

    int recordCounter() const { return m_counter; }

private:
    // False when the table ends the upgrade (a failed purchase record).
    bool copyTable(int index);
    int resolveModel(const ModelTexts &texts);
    void loadModels();
    void loadQueryDefinitions();
    void loadSalesAreas();
    void finalSteps();
    void insertRunningNumbers();
    void recomputeBalances(const QString &accountTable, const QString &idColumn, const QString &debit,
                           const QString &credit, const QString &masterTable, const QString &balanceColumn);
    // The follow-up of a client record: its sales area, when its number begins with one.
    void addSalesArea(const QString &client);
    int executeRecordStatement(const QString &sql, const db::Params &params);
    void stepOverall();
    void letEventsThrough();

    db::Connection &m_source;
    db::Connection &m_destination;
    WaitWindow &m_progress;
    int m_counter = 0;
    int m_letterCounter = 0;
    int m_overall = 0;
    QHash<QString, int> m_models;   // the four model texts, joined, to the model number
    int m_largestModel = 0;
    bool m_modelsLoaded = false;
    QHash<int, QueryDefinition> m_queryDefinitions;  // by m_id
    QString m_queryFailure;         // why info_query_model_def could not be read at all
    QSet<QString> m_salesAreas;     // codes of dm_xsdq
    QElapsedTimer m_sinceEvents;
};

// The account's own file, also written in another letter case, with blanks around it or
// reached by another path.
bool isOwnFile(const QString &chosen, const AccountRecord &row);

enum class Outcome {
    Done,      // upgraded
    NotRun,    // refused or ended before anything was changed (its message was shown)
    Failed,    // a purchase record failed; nothing was kept
};

// The command without its dialogs, for callers that have the file already (the command
// line): refuses the account's own file ("不能升级帐套自己!"), ends on a missing file,
// opens the 5.0 file on source and the account on destination (with their messages),
// and runs the upgrade. progress may be null: a wait window of ui() is shown then.
// Failures outside the records throw Error with the driver's text.
Outcome upgradeFromFile(const AccountRecord &row, const QString &file, db::Connection &source,
                        db::Connection &destination, WaitWindow *progress = nullptr);

// The account manager's command: the preconditions in order (ready status, the file
// dialog, the own file, the warning question, the file's existence, the operator's
// password), then upgradeFromFile. source and destination are the window's two
// connections; they stay open afterwards.
Outcome upgradeAccount(const AccountRecord &row, db::Connection &source, db::Connection &destination);

}  // namespace upgrade
