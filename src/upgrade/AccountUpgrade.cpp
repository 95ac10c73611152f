/*
 * Replaces an account's business data with the data of a chosen Access file, copying table by
 * table in the order tableRules gives, then rebuilding running numbers and balances and deleting
 * unused models and servers. upgradeAccount and upgradeFromFile check the chosen file;
 * connectAndRun opens both connections and hands them to AccountUpgrade::run. run does all the
 * work inside one destination transaction, so a failed table leaves the destination as it was.
 * Lookups such as models, sales areas and query definitions are loaded into members just before
 * the first table that needs them and are used by copyTable while converting each record. Progress
 * goes to a WaitWindow: level 0 counts steps up to TableCount, and level 1 counts the records of
 * the current table.
 */
#include "upgrade/AccountUpgrade.h"

#include "core/Program.h"
#include "operators/Login.h"
#include "core/AccountTable.h"
#include "platform/ConnectionString.h"
#include "platform/Gbk.h"
#include "platform/Transaction.h"
#include "upgrade/UpgradeRecords.h"
#include "upgrade/UpgradeTables.h"
#include "upgrade/UpgradeValues.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>

namespace upgrade {

namespace {

const QChar CR('\r');
// The level 0 maximum; stepOverall never sets the bar above it.
const int TableCount = 31;

// Joined with CR into three lines, shown after the confirmation question in upgradeAccount.
const QString Warning = QStringList{
    QStringLiteral("    帐套升级操作将会完成将整车5.0版帐套的升级。"),
    QStringLiteral("    注意：请慎用本功能，一旦操作将删除本帐套所"),
    QStringLiteral("有业务数据且不能恢复；切记！切记！。"),
}.join(CR);

// Lengths of the model columns, in GBK bytes.
const int ModelTextBytes = 30;
// ModelTextBytes and ModelCodeBytes are the byte limits resolveModel cuts texts to before
// inserting a new model.
const int ModelCodeBytes = 14;

QString modelKey(const QString &brand, const QString &model, const QString &code, const QString &name)
{
    // The 0x1f separator keeps ("ab", "c") and ("a", "bc") apart, as long as no text contains that
    // character.
    return brand + QChar(0x1f) + model + QChar(0x1f) + code + QChar(0x1f) + name;
}

// The first value of a one-row query; a missing value reads as 0.
int scalar(db::Connection &connection, const QString &sql)
{
    auto cursor = connection.query(sql);
    if (!cursor->next())
        return 0;
    return readInteger(cursor->value(0));
}

// The running numbers and the queries that give them.
const std::vector<std::pair<QString, QString>> &runningNumbers()
{
    // Each name is stored in sysmaxid with the value of its query on the destination. "cdh" reads
    // a column of fpk, and m_yhjhd takes the largest id over two tables together.
    static const std::vector<std::pair<QString, QString>> list = {
        {"gcjl", "select max(g_id) from gcjl"},
        {"fpk", "select max(f_id) from fpk"},
        {"m_mxk", "select max(m_id) from m_mxk"},
        {"m_tjmxk", "select max(t_id) from m_tjmxk"},
        {"m_ydmxk", "select max(y_id) from m_ydmxk"},
        {"m_yhjhd", "select max(y_id) from (select y_id from m_yhjhd union all select y_id from m_yhjhmxd) plans"},
        {"cw_client_account", "select max(a_id) from cw_client_account"},
        {"cw_server_account", "select max(a_id) from cw_server_account"},
        {"cdh", "select max(f_cdh) from fpk"},
        {"info_moto_all", "select max(m_id) from info_moto_all"},
        {"systemp", "select max(t_id) from systemp"},
    };
    return list;
}
}  // namespace

// Only references are kept: both connections and the window must outlive run().
AccountUpgrade::AccountUpgrade(db::Connection &source, db::Connection &destination, WaitWindow &progress)
    : m_source(source), m_destination(destination), m_progress(progress)
{
}

bool AccountUpgrade::run()
{
    // All per-run state is reset here, so a second run on the same object starts over, including a
    // fresh model load.
    m_counter = 0;
    m_overall = 0;
    m_models.clear();
    m_modelsLoaded = false;
    m_progress.setRange(0, TableCount);
    m_progress.setValue(0, 0);
    m_progress.setText(0, QStringLiteral("正在引入升级数据，请稍候..."));
    m_progress.setText(1, QString());
    // Only the progress window has a second bar; message windows ignore this call.
    m_progress.showSecondLevel();
    m_progress.repaint();
    m_sinceEvents.start();

    {
        // Commit is reached only after every table and the final steps have succeeded. An early
        // return or an exception leaves the guard to undo everything, syslog deletion included.
        db::Transaction transaction(m_destination);
        m_destination.execute(QStringLiteral("delete from syslog"));
        const std::vector<TableRule> &rules = tableRules();
        for (size_t index = 0; index < rules.size(); ++index) {
            // The stage text changes only when a rule's stage differs from the previous one, so
            // rules of one stage must be adjacent to show their text once.
            if (index == 0 || rules[index].stage != rules[index - 1].stage)
                m_progress.setText(0, stageText(rules[index].stage));
            if (!copyTable(int(index)))
                return false;  // the guard undoes what is left of the transaction
        }
        finalSteps();
        transaction.commit();
    }
    // Counted after the commit, so the bar reaches its last step only when the data is saved.
    stepOverall();
    showMessage(QStringLiteral("系统数据升级完成!"));
    return true;
}

// Each table is emptied first, so its rows are replaced rather than added to. info_client also
// clears its sales area rows, which addSalesArea rebuilds record by record.
bool AccountUpgrade::copyTable(int index)
{
    const TableRule &rule = tableRules()[size_t(index)];
    m_progress.setValue(1, 0);
    m_destination.execute("delete from " + rule.table);
    if (rule.table == QLatin1String("info_client"))
        m_destination.execute(QStringLiteral("delete from info_client_salearea"));

    // The count only sets the level 1 range. A missing count row gives 0, and negative values are
    // clamped to 0.
    const int records = scalar(m_source, "select count(*) from " + rule.table);
    m_progress.setRange(1, std::max(records, 0));
    // The letter counter restarts for m_mxk and is passed to the converter by pointer, so it keeps
    // counting across that table's records.
    if (rule.table == QLatin1String("m_mxk"))
        m_letterCounter = 0;
    if (rule.table == QLatin1String("info_moto_all"))
        loadQueryDefinitions();
    if (rule.table == QLatin1String("info_client"))
        loadSalesAreas();
    // Models are loaded once per run, at the first rule that resolves models. Later tables reuse
    // the map, including models created by resolveModel.
    if (rule.resolvesModel && !m_modelsLoaded)
        loadModels();

    std::unique_ptr<db::Cursor> reader = m_source.query(rule.select);
    const RecordConverter converter(rule, reader->fields());
    RecordWriter writer(m_destination, rule);
    if (rule.table == QLatin1String("info_client"))
        writer.setFollowUp([this](const std::vector<QVariant> &values) { addSalesArea(values[0].toString()); });
    std::vector<QVariant> values(rule.columns.size());
    int done = 0;
    while (reader->next()) {
        // m_counter is never reset between tables, so the level 1 text shows the total number of
        // records read so far in the run.
        ++m_counter;
        // outside the record's own failure handling: a failure here ends the upgrade
        const int modelNumber = rule.resolvesModel ? resolveModel(converter.modelTexts(*reader)) : 0;
        bool kept = true;
        try {
            converter.convert(*reader, {modelNumber, &m_queryDefinitions, m_queryFailure, &m_letterCounter}, values);
            // The writer decides whether a record, or a conversion failure reported through
            // addFailure, lets the copy go on. False ends the table and the whole upgrade.
            kept = writer.add(values);
        } catch (const Error &e) {
            kept = writer.addFailure(e.text());
        }
        if (!kept)
            return false;
        m_progress.setValue(1, ++done);
        m_progress.setText(1, QStringLiteral("升级数据记录%1条").arg(m_counter));
        letEventsThrough();
    }
    // finish can still fail after all records were read, which ends the upgrade too.
    if (!writer.finish())
        return false;
    reader.reset();
    stepOverall();
    // At the end of each table, events are let through regardless of the 20 ms limit, and the
    // timer is restarted.
    ui().processEvents();
    m_sinceEvents.restart();
    return true;
}

void AccountUpgrade::addSalesArea(const QString &client)
{
    // The area is the first two GBK bytes of the client code. For example, client "0103" gives
    // area "01", and a row is inserted only if "01" is among the codes loadSalesAreas read from
    // dm_xsdq.
    const QString area = gbk::cutToBytes(client, 2);
    if (!m_salesAreas.contains(area))
        return;
    db::Params params;
    params.set(QStringLiteral("code"), area);
    params.set(QStringLiteral("c_id"), client);
    executeRecordStatement(QStringLiteral("insert into info_client_salearea (code,c_id) values (:code,:c_id)"), params);
}

int AccountUpgrade::executeRecordStatement(const QString &sql, const db::Params &params)
{
    // On the server a failed statement would end the transaction: each runs under a
    // savepoint of its own. SQLite undoes a failed statement by itself.
    if (m_destination.engine() == db::Engine::Postgres)
        return m_destination.executeInSavepoint(sql, params);
    return m_destination.execute(sql, params);
}

void AccountUpgrade::loadQueryDefinitions()
{
    // Both are cleared so that a reload within one run does not mix results.
    m_queryDefinitions.clear();
    m_queryFailure.clear();
    try {
        auto cursor = m_source.query(QStringLiteral("select * from info_query_model_def"));
        int id = -1, number = -1, series = -1;
        // Columns are found by name, in any letter case, so their order in the source table does
        // not matter.
        for (size_t column = 0; column < cursor->fields().size(); ++column) {
            const QString name = cursor->fields()[column].name.toLower();
            if (name == QLatin1String("m_id"))
                id = int(column);
            else if (name == QLatin1String("m_no"))
                number = int(column);
            else if (name == QLatin1String("m_series"))
                series = int(column);
        }
        if (id < 0 || number < 0 || series < 0)
            throw Error(QStringLiteral("Field 'm_id', 'm_no' or 'm_series' not found"));
        while (cursor->next()) {
            int model = 0;
            try {
                model = readInteger(cursor->value(id));
            } catch (const Error &) {
                continue;  // a row whose m_id cannot be read is no model's row
            }
            if (m_queryDefinitions.contains(model))
                continue;  // the first row of a model counts
            QueryDefinition definition;
            try {
                definition.number = readInteger(cursor->value(number));
                definition.series = readText(cursor->value(series));
            } catch (const Error &e) {
                definition.failure = e.text();  // only this model's records fail
            }
            m_queryDefinitions.insert(model, definition);
        }
    } catch (const Error &e) {
        // the table itself cannot be read: every model record reports it, as the lookup
        // of each would
        m_queryFailure = e.text();
    }
}

void AccountUpgrade::loadSalesAreas()
{
    m_salesAreas.clear();
    // Read from the destination, not the source. A NULL code is skipped.
    auto cursor = m_destination.query(QStringLiteral("select code from dm_xsdq"));
    while (cursor->next())
        if (cursor->value(0).isValid())
            m_salesAreas.insert(cursor->value(0).toString());
}

void AccountUpgrade::loadModels()
{
    // Setting the flag first means a failed load is not retried within the run.
    m_models.clear();
    m_largestModel = 0;
    m_modelsLoaded = true;
    // Ordering by m_id makes the lowest id win when several rows share the same four texts.
    auto cursor = m_destination.query(
        QStringLiteral("select m_id, m_brand, m_model, m_bh, m_name from info_moto_all order by m_id"));
    while (cursor->next()) {
        const int id = readInteger(cursor->value(0));
        // The largest id counts every row, including rows skipped below, so new ids never repeat
        // an existing one.
        m_largestModel = std::max(m_largestModel, id);
        bool anyNull = false;
        for (int column = 1; column <= 4; ++column)
            anyNull = anyNull || !cursor->value(column).isValid();
        if (anyNull)
            continue;  // a NULL text equals no text
        const QString key = modelKey(cursor->value(1).toString(), cursor->value(2).toString(),
                                     cursor->value(3).toString(), cursor->value(4).toString());
        if (!m_models.contains(key))
            m_models.insert(key, id);
    }
}

int AccountUpgrade::resolveModel(const ModelTexts &texts)
{
    // A match needs all four texts to be equal exactly, including case and trailing spaces.
    const auto found = m_models.constFind(modelKey(texts.brand, texts.model, texts.code, texts.name));
    if (found != m_models.constEnd())
        return found.value();

    // For example, with a largest id of 120, an unknown model becomes 121 and the next one 122.
    const int id = ++m_largestModel;
    const QString model = gbk::cutToBytes(texts.model, ModelTextBytes);
    const QString code = gbk::cutToBytes(texts.code, ModelCodeBytes);
    const QString name = gbk::cutToBytes(texts.name, ModelTextBytes);
    db::Params params;
    params.set(QStringLiteral("m_id"), id);
    params.set(QStringLiteral("m_brand"), texts.brand);
    params.set(QStringLiteral("m_model"), model);
    params.set(QStringLiteral("m_bh"), code);
    params.set(QStringLiteral("m_name"), name);
    // The new model gets fixed defaults: m_choose 1, zero prices and stocks, empty texts, and NULL
    // for m_no and m_series.
    m_destination.execute(QStringLiteral(
        "insert into info_moto_all (m_id,m_brand,m_model,m_bh,m_name,m_choose,m_ref_price,m_ref_pfj,m_ref_xsj,"
        "m_ref_fl,m_ref_yf,m_max_stock,m_min_stock,m_config,m_style,m_short,m_note,m_barcode_no,m_barcode_name,"
        "m_cjh_prefix,m_fdjh_prefix,m_no,m_series) values (:m_id,:m_brand,:m_model,:m_bh,:m_name,1,0,0,0,0,0,0,0,"
        "'','','','','','','','',null,null)"),
        params);
    // a created model holds the cut texts, so only records within the limits find it again
    const QString key = modelKey(texts.brand, model, code, name);
    if (!m_models.contains(key))
        m_models.insert(key, id);
    return id;
}

void AccountUpgrade::finalSteps()
{
    // Running numbers are read after every table has been copied, so they reflect the copied data.
    insertRunningNumbers();
    stepOverall();
    recomputeBalances(QStringLiteral("cw_client_account"), QStringLiteral("c_id"), QStringLiteral("a_ysje"),
                      QStringLiteral("a_yinsje"), QStringLiteral("info_client"), QStringLiteral("c_balance"));
    stepOverall();
    recomputeBalances(QStringLiteral("cw_server_account"), QStringLiteral("s_id"), QStringLiteral("a_yfje"),
                      QStringLiteral("a_yinfje"), QStringLiteral("info_server"), QStringLiteral("s_balance"));
    stepOverall();
    // NULLs are left out of the lists: one NULL would make "not in" keep every row
    m_destination.execute(QStringLiteral(
        "delete from info_moto_all where m_id not in ("
        "select y_spid from m_ylykd where y_spid is not null union "
        "select y_spid from m_yhjhd where y_spid is not null union "
        "select y_spid from m_yhjhmxd where y_spid is not null union "
        "select y_spid from m_pdb where y_spid is not null)"));
    m_destination.execute(QStringLiteral(
        "delete from info_server where s_id not in ("
        "select s_id from yw_server_account where s_id is not null union "
        "select s_id from cw_server_account where s_id is not null union "
        "select y_gysid from m_ylykd where y_gysid is not null union "
        "select y_gysid from m_yhjhd where y_gysid is not null union "
        "select y_gysid from m_yhjhmxd where y_gysid is not null)"));
}

void AccountUpgrade::insertRunningNumbers()
{
    // sysmaxid is emptied first, so it ends up holding exactly the names in runningNumbers().
    m_destination.execute(QStringLiteral("delete from sysmaxid"));
    for (const auto &[name, query] : runningNumbers()) {
        db::Params params;
        params.set(QStringLiteral("m_name"), name);
        params.set(QStringLiteral("m_no"), scalar(m_destination, query));
        m_destination.execute(QStringLiteral("insert into sysmaxid (m_name,m_no) values (:m_name,:m_no)"), params);
    }
}

// The balance of each id is the sum of debit minus credit over all its account rows. For example,
// rows (100.00, 30.00) and (20.00, 0) give 90.00. Rows with a NULL id are skipped, and master rows
// with no account rows keep their balance.
void AccountUpgrade::recomputeBalances(const QString &accountTable, const QString &idColumn, const QString &debit,
                                       const QString &credit, const QString &masterTable,
                                       const QString &balanceColumn)
{
    m_progress.setValue(1, 0);
    // summed here, exactly, in the same fixed point on both engines
    std::map<QString, qint64> balances;
    auto cursor = m_destination.query("select " + idColumn + ',' + debit + ',' + credit + " from " + accountTable);
    while (cursor->next()) {
        const QVariant id = cursor->value(0);
        if (!id.isValid())
            continue;
        balances[id.toString()] += readCurrency(cursor->value(1)).scaled() - readCurrency(cursor->value(2)).scaled();
    }
    cursor.reset();
    // The range is the number of distinct ids. std::map sends the updates in id order.
    m_progress.setRange(1, int(balances.size()));
    const QString update =
        "update " + masterTable + " set " + balanceColumn + " = :" + balanceColumn + " where " + idColumn + " = :" + idColumn;
    int done = 0;
    for (const auto &[id, balance] : balances) {
        db::Params params;
        params.set(balanceColumn, QVariant::fromValue(db::Currency::fromScaled(balance)));
        params.set(idColumn, id);
        m_destination.execute(update, params);
        m_progress.setValue(1, ++done);
        letEventsThrough();
    }
}

void AccountUpgrade::stepOverall()
{
    ++m_overall;
    // The clamp keeps extra steps from pushing the bar past its maximum.
    m_progress.setValue(0, std::min(m_overall, TableCount));
    m_progress.repaint();
}

void AccountUpgrade::letEventsThrough()
{
    // often enough to repaint and stay responsive, not so often that it costs the copy
    if (m_sinceEvents.elapsed() < 20)
        return;
    ui().processEvents();
    m_sinceEvents.restart();
}

bool isOwnFile(const QString &chosen, const AccountRecord &row)
{
    // A case-insensitive match of the trimmed paths counts first; otherwise canonical paths are
    // compared, which catches two spellings of the same file.
    if (chosen.trimmed().toUpper() == row.path.trimmed().toUpper())
        return true;
    const QString chosenFile = QFileInfo(chosen.trimmed()).canonicalFilePath();
    // Canonical paths are empty for files that do not exist, and the emptiness check stops two
    // missing files from counting as the same.
    return !chosenFile.isEmpty() && chosenFile == QFileInfo(row.path.trimmed()).canonicalFilePath();
}

namespace {

Outcome connectAndRun(const AccountRecord &row, const QString &file, db::Connection &source,
                      db::Connection &destination, WaitWindow *progress)
{
    // The source is always opened as an Access file with the program's password. The destination
    // is opened the same way unless the account is of the SQL Server type.
    const QString password = Program::instance().accessPassword();
    source.close();
    try {
        source.open(connstr::accessPersisted(file, password));
    } catch (const Error &e) {
        source.close();
        showMessage(QStringLiteral("升级帐套数据库联接失败!") + CR + e.text());
        return Outcome::NotRun;
    }

    destination.close();
    if (row.type == account::SqlServerType) {
        // a failure here ends the command with the general error report
        destination.open(accountConnectionString(row));
    } else {
        try {
            destination.open(connstr::accessPersisted(row.path.trimmed(), password));
        } catch (const Error &e) {
            destination.close();
            showMessage(QStringLiteral("帐套数据库联接失败!") + CR + e.text());
            return Outcome::NotRun;
        }
    }

    std::unique_ptr<WaitWindow> window;
    // Without a given window, one is opened here and held in window, so it closes when this
    // function returns.
    if (!progress) {
        window = ui().openWaitWindow(WaitKind::Progress);
        progress = window.get();
    }
    return AccountUpgrade(source, destination, *progress).run() ? Outcome::Done : Outcome::Failed;
}

}  // namespace

// Unlike upgradeAccount, this asks no question, no password and does not check the account's
// status. A missing file returns NotRun with no message.
Outcome upgradeFromFile(const AccountRecord &row, const QString &file, db::Connection &source,
                        db::Connection &destination, WaitWindow *progress)
{
    if (isOwnFile(file, row)) {
        showMessage(QStringLiteral("不能升级帐套自己!"));
        return Outcome::NotRun;
    }
    if (!QFileInfo::exists(file))
        return Outcome::NotRun;
    return connectAndRun(row, file, source, destination, progress);
}

Outcome upgradeAccount(const AccountRecord &row, db::Connection &source, db::Connection &destination)
{
    // The steps go in this order: status check, file choice, own file check, confirmation,
    // existence check, operator password, and only then the connections.
    if (row.status != account::StatusReady) {
        showMessage(QStringLiteral("请先测试帐套再进行数据引入操作!"));
        return Outcome::NotRun;
    }
    const QString chosen = ui().getOpenFileName(QString(), QString(), QStringLiteral("mdb Files(*.mdb)|*.mdb"));
    if (chosen.isEmpty())
        return Outcome::NotRun;
    if (isOwnFile(chosen, row)) {
        showMessage(QStringLiteral("不能升级帐套自己!"));
        return Outcome::NotRun;
    }
    if (!ask(QStringLiteral("确信升级帐套数据吗?") + CR + Warning))
        return Outcome::NotRun;
    if (!QFileInfo::exists(chosen))
        return Outcome::NotRun;
    if (!operators::confirmOperatorPassword())
        return Outcome::NotRun;
    return connectAndRun(row, chosen, source, destination, nullptr);
}

}  // namespace upgrade
