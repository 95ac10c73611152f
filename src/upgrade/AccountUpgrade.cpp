#include "upgrade/AccountUpgrade.h"

#include "core/Program.h"
#include "operators/Login.h"
#include "platform/ConnectionString.h"
#include "platform/Gbk.h"
#include "platform/PgEngine.h"
#include "platform/Transaction.h"
#include "upgrade/UpgradeTables.h"
#include "upgrade/UpgradeValues.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>

namespace upgrade {

namespace {

const QChar CR('\r');
const int TableCount = 31;
const size_t BatchRecords = 2000;
const QString BatchSavepoint = QStringLiteral("upgrade_batch");

const QString Warning = QStringList{
    QStringLiteral("    帐套升级操作将会完成将整车5.0版帐套的升级。"),
    QStringLiteral("    注意：请慎用本功能，一旦操作将删除本帐套所"),
    QStringLiteral("有业务数据且不能恢复；切记！切记！。"),
}.join(CR);

// Lengths of the model columns, in GBK bytes.
const int ModelTextBytes = 30;
const int ModelCodeBytes = 14;

QString modelKey(const QString &brand, const QString &model, const QString &code, const QString &name)
{
    return brand + QChar(0x1f) + model + QChar(0x1f) + code + QChar(0x1f) + name;
}

QString insertText(const TableRule &rule)
{
    QStringList names;
    QStringList parameters;
    for (const ColumnRule &column : rule.columns) {
        names << column.column;
        parameters << ':' + column.column;
    }
    return "insert into " + rule.table + " (" + names.join(',') + ") values (" + parameters.join(',') + ')';
}

QDateTime earliestDate()
{
    return QDateTime(Program::instance().earliestDate, QTime(0, 0), db::nullDate().timeSpec());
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


// What the conversion of one record needs beside the record.
struct RecordContext {
    int modelNumber = 0;
    const QHash<int, std::pair<int, QString>> *queryDefinitions = nullptr;  // m_id to m_no, m_series
    QString queryFailure;  // why info_query_model_def could not be read
    int *letterCounter = nullptr;
};

// The destination values of the records of one source table, by the table's rules.
class RecordConverter {
public:
    RecordConverter(const TableRule &rule, const std::vector<db::Field> &fields) : m_rule(rule)
    {
        for (size_t column = 0; column < fields.size(); ++column)
            m_columns.insert(fields[column].name.toLower(), int(column));
        for (const ColumnRule &column : rule.columns)
            m_from.push_back(m_columns.value(column.sourceColumn, -1));
    }

    // The four texts that name a business record's model.
    ModelTexts modelTexts(const db::Cursor &record) const
    {
        return {readText(record.value(required("y_factory"))), readText(record.value(required("y_xhgg"))),
                readText(record.value(required("y_wzdm"))), readText(record.value(required("y_wzmc")))};
    }

    // Fills values, one per destination column; throws Error when one cannot be read.
    void convert(const db::Cursor &record, const RecordContext &context, std::vector<QVariant> &values) const
    {
        const std::pair<int, QString> *definition = nullptr;
        if (m_rule.table == QLatin1String("info_moto_all")) {
            if (!context.queryFailure.isEmpty())
                throw Error(context.queryFailure);
            const auto found = context.queryDefinitions->constFind(readInteger(record.value(required("m_id"))));
            if (found != context.queryDefinitions->constEnd())
                definition = &found.value();
        }
        for (size_t column = 0; column < m_rule.columns.size(); ++column) {
            const auto read = [&] {
                if (m_from[column] < 0)
                    throw Error(notFound(m_rule.columns[column].sourceColumn));
                return record.value(m_from[column]);
            };
            QVariant &value = values[column];
            switch (m_rule.columns[column].source) {
            case Source::Text:
                value = readText(read());
                break;
            case Source::OptionalText:
                value = m_from[column] < 0 ? QString() : readText(read());
                break;
            case Source::Integer:
                value = readInteger(read());
                break;
            case Source::Currency:
                value = QVariant::fromValue(readCurrency(read()));
                break;
            case Source::DateTime:
                value = readDateTime(read());
                break;
            case Source::EmptyText:
                value = QString();
                break;
            case Source::Zero:
                value = 0;
                break;
            case Source::One:
                value = 1;
                break;
            case Source::EarliestDate:
                value = earliestDate();
                break;
            case Source::ModelNumber:
                value = context.modelNumber;
                break;
            case Source::NumberText:
                value = numberText(readCurrency(read()));
                break;
            case Source::InvoiceNumber:
                value = invoiceNumber(readCurrency(read()), *context.letterCounter);
                break;
            case Source::InvoiceKind: {
                const db::Currency fph = readCurrency(record.value(required("m_fph")));
                value = invoiceKind(fph, fph.scaled() > 0 ? readInteger(read()) : 0);
                break;
            }
            case Source::QueryNumber:
                value = definition ? definition->first : 0;
                break;
            case Source::QuerySeries:
                value = definition ? definition->second : QString();
                break;
            }
        }
    }

private:
    static QString notFound(const QString &name) { return QStringLiteral("Field '%1' not found").arg(name); }
    int required(const char *name) const
    {
        const int column = m_columns.value(QString::fromLatin1(name), -1);
        if (column < 0)
            throw Error(notFound(QString::fromLatin1(name)));
        return column;
    }

    const TableRule &m_rule;
    QHash<QString, int> m_columns;  // source column names (lower case) to their position
    std::vector<int> m_from;        // per destination column its source column, -1 when missing
};

// Inserts the records of one destination table and reports each failed record with
// "升级记录错误!" in record order; a failed purchase record (gcjl) ends the upgrade.
//
// SQLite undoes a failed statement by itself and keeps the transaction, so there each
// record is one execution of the insert prepared once. On the server a failed statement
// would end the transaction, so records go in a batch at a time by COPY under a
// savepoint; a batch that fails is undone and its records are inserted one by one, each
// under a savepoint of its own, to find and report exactly the failing ones.
class RecordWriter {
public:
    RecordWriter(db::Connection &destination, const TableRule &rule)
        : m_destination(destination), m_rule(rule), m_sql(insertText(rule)),
          m_onServer(destination.engine() == db::Engine::Postgres),
          m_endsOnFailure(rule.table == QLatin1String("gcjl"))
    {
        for (const ColumnRule &column : rule.columns)
            m_columns << column.column;
    }

    // Statements that go with each record inserted (a client's sales area).
    void setFollowUp(std::function<void(const std::vector<QVariant> &)> followUp) { m_followUp = std::move(followUp); }

    // False when the upgrade ends here.
    bool add(const std::vector<QVariant> &values)
    {
        if (m_onServer) {
            m_batch.push_back({values, QString()});
            return m_batch.size() < BatchRecords || finish();
        }
        try {
            if (!m_statement)
                m_statement = m_destination.prepare(m_sql);
            for (size_t column = 0; column < values.size(); ++column)
                m_statement->bind(int(column), values[column]);
            m_statement->execute();
            if (m_followUp)
                m_followUp(values);
        } catch (const Error &e) {
            return report(e.text());
        }
        return true;
    }

    // A record that could not be read.
    bool addFailure(const QString &text)
    {
        if (!m_onServer)
            return report(text);
        m_batch.push_back({{}, text});  // reported in its turn
        return m_batch.size() < BatchRecords || finish();
    }

    // Inserts the records in hand.
    bool finish()
    {
        std::vector<Pending> batch;
        batch.swap(m_batch);
        if (batch.empty())
            return true;
        std::vector<std::vector<QVariant>> rows;
        for (const Pending &pending : batch)
            if (pending.failure.isEmpty())
                rows.push_back(pending.values);
        bool bulk = rows.size() == batch.size();
        if (bulk) {
            m_destination.savepoint(BatchSavepoint);
            try {
                db::pgCopyRows(m_destination, m_rule.table, m_columns, rows);
                m_destination.releaseSavepoint(BatchSavepoint);
            } catch (const Error &) {
                m_destination.rollbackToSavepoint(BatchSavepoint);
                m_destination.releaseSavepoint(BatchSavepoint);
                bulk = false;
            }
        }
        for (const Pending &pending : batch) {
            QString failure = pending.failure;
            try {
                if (failure.isEmpty() && !bulk) {
                    db::Params params;
                    for (qsizetype column = 0; column < m_columns.size(); ++column)
                        params.set(m_columns[column], pending.values[size_t(column)]);
                    m_destination.executeInSavepoint(m_sql, params);
                }
                if (failure.isEmpty() && m_followUp)
                    m_followUp(pending.values);
            } catch (const Error &e) {
                failure = e.text();
            }
            if (!failure.isEmpty() && !report(failure))
                return false;
        }
        return true;
    }

private:
    struct Pending {
        std::vector<QVariant> values;
        QString failure;  // why the record could not be read
    };

    bool report(const QString &text)
    {
        showMessage(QStringLiteral("升级记录错误!") + CR + text);
        return !m_endsOnFailure;
    }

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

}  // namespace

AccountUpgrade::AccountUpgrade(db::Connection &source, db::Connection &destination, WaitWindow &progress)
    : m_source(source), m_destination(destination), m_progress(progress)
{
}

bool AccountUpgrade::run()
{
    m_counter = 0;
    m_overall = 0;
    m_models.clear();
    m_modelsLoaded = false;
    m_progress.setRange(0, TableCount);
    m_progress.setValue(0, 0);
    m_progress.setText(0, QStringLiteral("正在引入升级数据，请稍候..."));
    m_progress.setText(1, QString());
    m_progress.showSecondLevel();
    m_progress.repaint();
    m_sinceEvents.start();

    {
        db::Transaction transaction(m_destination);
        m_destination.execute(QStringLiteral("delete from syslog"));
        const std::vector<TableRule> &rules = tableRules();
        for (size_t index = 0; index < rules.size(); ++index) {
            if (index == 0 || rules[index].stage != rules[index - 1].stage)
                m_progress.setText(0, stageText(rules[index].stage));
            if (!copyTable(int(index))) {
                transaction.rollback();
                return false;
            }
        }
        finalSteps();
        transaction.commit();
    }
    stepOverall();
    showMessage(QStringLiteral("系统数据升级完成!"));
    return true;
}

bool AccountUpgrade::copyTable(int index)
{
    const TableRule &rule = tableRules()[size_t(index)];
    m_progress.setValue(1, 0);
    m_destination.execute("delete from " + rule.table);
    if (rule.table == QLatin1String("info_client"))
        m_destination.execute(QStringLiteral("delete from info_client_salearea"));

    const int records = scalar(m_source, "select count(*) from " + rule.table);
    m_progress.setRange(1, std::max(records, 0));
    if (rule.table == QLatin1String("m_mxk"))
        m_letterCounter = 0;
    if (rule.table == QLatin1String("info_moto_all"))
        loadQueryDefinitions();
    if (rule.table == QLatin1String("info_client"))
        loadSalesAreas();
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
        ++m_counter;
        // outside the record's own failure handling: a failure here ends the upgrade
        const int modelNumber = rule.resolvesModel ? resolveModel(converter.modelTexts(*reader)) : 0;
        bool kept = true;
        try {
            converter.convert(*reader, {modelNumber, &m_queryDefinitions, m_queryFailure, &m_letterCounter}, values);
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
    if (!writer.finish())
        return false;
    reader.reset();
    stepOverall();
    ui().processEvents();
    m_sinceEvents.restart();
    return true;
}

void AccountUpgrade::addSalesArea(const QString &client)
{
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
    m_queryDefinitions.clear();
    m_queryFailure.clear();
    try {
        auto cursor = m_source.query(QStringLiteral("select * from info_query_model_def"));
        int id = -1, number = -1, series = -1;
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
            const int model = readInteger(cursor->value(id));
            if (!m_queryDefinitions.contains(model))
                m_queryDefinitions.insert(model, {readInteger(cursor->value(number)), readText(cursor->value(series))});
        }
    } catch (const Error &e) {
        // every model record reports it, as the lookup of each would
        m_queryFailure = e.text();
    }
}

void AccountUpgrade::loadSalesAreas()
{
    m_salesAreas.clear();
    auto cursor = m_destination.query(QStringLiteral("select code from dm_xsdq"));
    while (cursor->next())
        if (cursor->value(0).isValid())
            m_salesAreas.insert(cursor->value(0).toString());
}

void AccountUpgrade::loadModels()
{
    m_models.clear();
    m_largestModel = 0;
    m_modelsLoaded = true;
    auto cursor = m_destination.query(
        QStringLiteral("select m_id, m_brand, m_model, m_bh, m_name from info_moto_all order by m_id"));
    while (cursor->next()) {
        const int id = readInteger(cursor->value(0));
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
    const auto found = m_models.constFind(modelKey(texts.brand, texts.model, texts.code, texts.name));
    if (found != m_models.constEnd())
        return found.value();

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
    m_destination.execute(QStringLiteral("delete from sysmaxid"));
    for (const auto &[name, query] : runningNumbers()) {
        db::Params params;
        params.set(QStringLiteral("m_name"), name);
        params.set(QStringLiteral("m_no"), scalar(m_destination, query));
        m_destination.execute(QStringLiteral("insert into sysmaxid (m_name,m_no) values (:m_name,:m_no)"), params);
    }
}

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
    if (chosen.trimmed().toUpper() == row.path.trimmed().toUpper())
        return true;
    const QString chosenFile = QFileInfo(chosen.trimmed()).canonicalFilePath();
    return !chosenFile.isEmpty() && chosenFile == QFileInfo(row.path.trimmed()).canonicalFilePath();
}

namespace {

Outcome connectAndRun(const AccountRecord &row, const QString &file, db::Connection &source,
                      db::Connection &destination, WaitWindow *progress)
{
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
        destination.open(connstr::sqlServer(row.username.trimmed(), row.password.trimmed(), row.database.trimmed(),
                                            row.server.trimmed()));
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
    if (!progress) {
        window = ui().openWaitWindow(WaitKind::Progress);
        progress = window.get();
    }
    return AccountUpgrade(source, destination, *progress).run() ? Outcome::Done : Outcome::Failed;
}

}  // namespace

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
