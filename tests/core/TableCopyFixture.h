/*
 * Shared setup for the table copy tests. Database opens a fresh database of either engine and
 * wraps creating, filling and querying tables. optionsOf maps each copy caller to its options.
 * WatchedWindow and CopyRun run one copy while recording the row-level text at every repaint.
 * TableCopyEngines opens a source and a destination for each engine pair and skips the test when
 * Postgres is needed but requirePg gives none.
 */
#pragma once

// Two databases of either engine and one copy run between them, for the table copy tests.

#include "accounts/AccountBackup.h"
#include "accounts/AccountImport.h"
#include "accounts/ServerAccountCreation.h"
#include "core/TableCopy.h"

#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <memory>

using db::Connection;

namespace tablecopytest {


// Every SQLite test file is created, opened and attached with this one key, so attaching a source
// only works with it.
inline const QString kKey = QStringLiteral("copy-test-key");

enum class Kind { Sqlite, Postgres };

inline QString kindName(Kind kind)
{
    return kind == Kind::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh database of either engine, open.
class Database {
public:
    Database(Kind kind, const TempDir &dir, const QString &name) : m_kind(kind)
    {
        // A SQLite database is a new file named name.mdb under dir, created with kKey and then
        // opened with the same key. A Postgres database is a new database named after name on the
        // required server.
        if (kind == Kind::Sqlite) {
            const QString path = dir.file(name + ".mdb");
            db::sqlite::createFile(path, kKey);
            m_connection.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path
                              + ";Persist Security Info=True;Jet OLEDB:Database Password=" + kKey);
        } else {
            const PgServer *pg = requirePg();
            const QString database = createPgDatabase(name);
            m_connection.open("Provider=SQLOLEDB.1;Persist Security Info=True;User ID=" + pg->user
                              + ";Password=" + pg->password + ";Initial Catalog=" + database
                              + ";Data Source=" + pg->dataSource()
                              + ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096");
        }
    }
    Connection &connection() { return m_connection; }
    Kind kind() const { return m_kind; }

    // Column types written once for both engines.
    QString type(const QString &generic) const
    {
        // SQLite keeps the generic name. On Postgres a few names are respelled, for example
        // CURRENCY becomes NUMERIC(19,4), and any other name passes unchanged.
        if (m_kind == Kind::Sqlite)
            return generic;
        if (generic == "DATETIME")
            return "TIMESTAMP";
        if (generic == "DOUBLE")
            return "DOUBLE PRECISION";
        if (generic == "BLOB")
            return "BYTEA";
        if (generic == "CURRENCY")
            return "NUMERIC(19,4)";
        return generic;
    }
    void exec(const QString &sql) { m_connection.execute(sql); }
    void create(const QString &table, const QStringList &columns)
    {
        // Each column is split on single spaces and only its second word goes through type(). For
        // example, "k INTEGER PRIMARY KEY" keeps PRIMARY KEY as written, so every column needs at
        // least a name and a type.
        QStringList defs;
        for (const QString &column : columns) {
            QStringList parts = column.split(' ');
            parts[1] = type(parts[1]);
            defs << parts.join(' ');
        }
        exec("create table " + table + " (" + defs.join(", ") + ")");
    }
    void fill(const QString &table, int rows, int first = 1)
    {
        // One transaction for all rows. The rows numbered first to first+rows-1 go into column n,
        // so fill("t2", 1, 100) stores only 100, and the table must have a column n.
        m_connection.beginTransaction();
        for (int row = first; row < first + rows; ++row) {
            db::Params params;
            params.set("n", row);
            m_connection.execute("insert into " + table + " (n) values (:n)", params);
        }
        m_connection.commit();
    }
    std::vector<std::vector<QVariant>> rows(const QString &sql)
    {
        std::vector<std::vector<QVariant>> result;
        auto cursor = m_connection.query(sql);
        while (cursor->next()) {
            std::vector<QVariant> row;
            // The column count is read from the cursor for each row.
            for (size_t column = 0; column < cursor->fields().size(); ++column)
                row.push_back(cursor->value(int(column)));
            result.push_back(row);
        }
        return result;
    }
    qlonglong count(const QString &table)
    {
        return rows("select count(*) from " + table).at(0).at(0).toLongLong();
    }
    QList<int> numbers(const QString &table)
    {
        QList<int> result;
        // Sorted by n so tests can compare against range(); each value is converted to int.
        for (const auto &row : rows("select n from " + table + " order by n"))
            result << row.at(0).toInt();
        return result;
    }

private:
    Kind m_kind;
    Connection m_connection;
};

// The three copies of the program, with the options their callers fill.
enum class CopyMember { Backup, Import, Wizard };

inline TableCopyOptions optionsOf(CopyMember member)
{
    switch (member) {
    case CopyMember::Backup: return backupCopyOptions();
    case CopyMember::Import: return importCopyOptions();
    case CopyMember::Wizard: return ServerAccountCreation::templateCopyOptions();
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// Both ends are inclusive and values in without are skipped: range(1, 5, {3}) gives 1, 2, 4, 5,
// and first > last gives an empty list.
inline QList<int> range(int first, int last, QList<int> without = {})
{
    QList<int> result;
    for (int n = first; n <= last; ++n)
        if (!without.contains(n))
            result << n;
    return result;
}

// Records the counter text at the moment of each repaint.
class WatchedWindow : public WaitWindow {
public:
    explicit WatchedWindow(WaitWindow &inner) : m_inner(inner) {}
    // Every call is forwarded to the inner window, and the last text of levels 0 and 1 is kept.
    void setText(int level, const QString &text) override
    {
        m_inner.setText(level, text);
        m_text[level] = text;
    }
    void setRange(int level, int maximum) override { m_inner.setRange(level, maximum); }
    void setValue(int level, int value) override { m_inner.setValue(level, value); }
    int value(int level) const override { return m_inner.value(level); }
    void showSecondLevel() override { m_inner.showSecondLevel(); }
    void repaint() override
    {
        m_inner.repaint();
        // Stores the level-1 text that was current when the window was drawn, so a test sees what
        // the counter showed at each refresh.
        repaintedAt << m_text[1];
    }
    QStringList repaintedAt;

private:
    WaitWindow &m_inner;
    QString m_text[2];
};

struct CopyRun {
    ScriptedUi ui;
    // Declaration order matters: window is made from ui and watched wraps window, so reordering
    // these members would use them before they exist.
    std::unique_ptr<WaitWindow> window = ui.openWaitWindow(WaitKind::Progress);
    WatchedWindow watched{*window};
    int counter = 0;
    int refreshMs = 50;

    void run(Connection &source, Connection &destination, CopyMember member, const QStringList &tables,
             int batchRows = 0)
    {
        // The copy lives only for this call. rowCounter is saved into counter before it is
        // destroyed, and a batchRows of 0 is passed to setBatchRows as is.
        TableCopy copy(source, destination, optionsOf(member));
        copy.setBatchRows(batchRows);
        copy.setRefreshInterval(refreshMs);
        copy.run(tables, watched);
        counter = copy.rowCounter();
    }
    // The wait window opened when the CopyRun was built.
    const ScriptedUi::WaitRecord &record() const { return ui.waitWindows.at(0); }
};

struct EnginePair {
    Kind from;
    Kind to;
};

class TableCopyEngines : public ::testing::TestWithParam<EnginePair> {
protected:
    void SetUp() override
    {
        // Skipped when either side is Postgres and no server is available.
        if ((GetParam().from == Kind::Postgres || GetParam().to == Kind::Postgres) && !requirePg())
            GTEST_SKIP();
        source = std::make_unique<Database>(GetParam().from, dir, "src");
        destination = std::make_unique<Database>(GetParam().to, dir, "dst");
    }
    TempDir dir;
    std::unique_ptr<Database> source;
    std::unique_ptr<Database> destination;
};

inline std::string pairName(const ::testing::TestParamInfo<EnginePair> &info)
{
    // For example, SqliteToPostgres.
    return (kindName(info.param.from) + "To" + kindName(info.param.to)).toStdString();
}


}  // namespace tablecopytest
