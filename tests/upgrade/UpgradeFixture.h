/*
 * Builds, for each Kind, an installation with one registered account and a separate connection to
 * it in account, which tests read through snapshot and column. The order matters: SetUp enables
 * the upgrade button and sets the current operator before any window is made. For a server account
 * SetUp also creates a role and a database, then fills it after opening. When requirePg returns
 * nullptr, SetUp returns early and account stays null, so each Server test must check skipped()
 * first. TearDown releases every connection before dropping the database, and drops the role after
 * it.
 */
#pragma once

// The upgrade's tests: an installation whose settings file registers one account (an
// Access file or a database on the private PostgreSQL server, holding the demo
// account's rows), 5.0 files made from the 5.0 schema, and the account manager window
// driven as a user drives it.

#include "support/BackupImportFixture.h"
#include "accounts/WindowDriver.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "operators/PasswordVerifier.h"
#include "platform/IniFile.h"
#include "upgrade/Edition50File.h"

#include <QRandomGenerator>
#include <map>

namespace upgradetest {

enum class Kind { Access, Server };

// Names each instantiation after its engine, so test names end in /Access or /Server rather than
// in an index.
inline std::string kindName(const ::testing::TestParamInfo<Kind> &info)
{
    return info.param == Kind::Access ? "Access" : "Server";
}

// SetUp stores a verifier made from this text as the current operator's password, and
// upgradeThroughWindow answers the password prompt with it; any other answer is refused.
const QString OperatorPassword = QStringLiteral("SECRET");
const QString AccountName = QStringLiteral("总公司");
// The lines end in \r and tests compare whole messages, so this text must match the program's
// question character for character.
const QString Question = QStringLiteral(
    "确信升级帐套数据吗?\r"
    "    帐套升级操作将会完成将整车5.0版帐套的升级。\r"
    "    注意：请慎用本功能，一旦操作将删除本帐套所\r"
    "有业务数据且不能恢复；切记！切记！。");
const QString Done = QStringLiteral("系统数据升级完成!");

// The 5.0 schema with changes: lines removed or replaced by their text.
inline schema::Schema edition50With(const std::map<QString, QString> &replacements)
{
    // Each replacement must match the schema text exactly, including its indentation and its line
    // end, and it applies to every occurrence.
    QFile file(QStringLiteral(":/data/schema/edition50.schema"));
    file.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(file.readAll());
    for (const auto &[from, to] : replacements) {
        // A missing line throws, so a schema change that drops it stops the test instead of
        // silently testing the unchanged schema.
        if (!text.contains(from))
            throw std::runtime_error(("not in the 5.0 schema: " + from).toStdString());
        text.replace(from, to);
    }
    return schema::Schema::parse(text, QStringLiteral("edition50"));
}

class UpgradeTest : public fixtures::InstalledProgram, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        fixtures::InstalledProgram::SetUp();
        // The upgrade checks the typed operator password against this verifier, so tests can pass
        // either OperatorPassword or a wrong text.
        Program::instance().currentOperator = {"ADMIN", "管理员", operators::PasswordVerifier::make(OperatorPassword)};
        // Without this setting the upgrade button is hidden (see UpgradeButton), and pressing it
        // would do nothing.
        IniFile(Program::instance().configPath()).writeString("Console", "ShowUpgrade", "true");
        SettingsFile settings(Program::instance().settingsPath());
        if (GetParam() == Kind::Access) {
            accountFile = root.file("database/account.mdb");
            fixtures::makeAccessAccount(accountFile, fixtures::Content::Initialised);
            settings.writeAccessRegistration(AccountName, accountFile);
            account = std::make_unique<db::Connection>(connstr::accessClosed(accountFile, password));
        } else {
            // requirePg has already failed or skipped the test when it returns nullptr; returning
            // here leaves account null.
            pg = requirePg();
            if (!pg)
                return;
            // bounded's upper bound is exclusive, so the tag always has eight digits; for example,
            // 12345678 names the database upg12345678 and the role upu12345678, which keeps
            // parallel runs apart.
            const QString tag = QString::number(QRandomGenerator::global()->bounded(10000000, 99999999));
            database = "upg" + tag;
            user = "upu" + tag;
            db::Connection master(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
            master.open();
            master.execute("create role " + user + " login password 'pw12345'");
            // PostgreSQL allows an encoding that differs from the template's only when copying
            // from template0, so this gives UTF8 whatever the server's default is.
            master.execute("create database " + database + " owner " + user + " encoding 'UTF8' template template0");
            settings.writeSqlServerRegistration(AccountName, user, "pw12345", database, pg->dataSource());
            account = std::make_unique<db::Connection>(connstr::sqlServer(user, "pw12345", database, pg->dataSource()));
        }
        settings.writeNameList(QStringList{AccountName});
        account->open();
        // The Access file was made with its rows already; the new server database is empty and
        // gets the same initialised rows.
        if (GetParam() == Kind::Server)
            fixtures::fill(*account, fixtures::rowsOf(fixtures::Content::Initialised));
    }

    void TearDown() override
    {
        // Every connection to the account is closed before the drop, so the database is no longer
        // in use.
        account.reset();
        ws.account.close();
        ws.second.close();
        // Only a server run that got as far as naming a database has anything to drop.
        if (pg && !database.isEmpty()) {
            try {
                db::Connection master(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
                master.open();
                master.execute("drop database if exists " + database + " with (force)");
                // The role owns the database, so it can be dropped only after the database is
                // gone.
                master.execute("drop role if exists " + user);
            } catch (const std::exception &) {
                // the private server is thrown away with what is left on it
            }
        }
        fixtures::InstalledProgram::TearDown();
    }

    // True only for a Server run without the private server, where account is null.
    bool skipped() const { return GetParam() == Kind::Server && !pg; }

    // A 5.0 file with the sample's rows (and generated records), under the given schema.
    QString make50(const QString &name, std::vector<schema::DataRow> rows,
                   const schema::Schema &schema = schema::Schema::edition50())
    {
        const QString path = root.file("import/" + name);
        QDir().mkpath(root.file("import"));
        // The file gets the same key as the account, so the upgrade can open it; a file with
        // another key is refused (see the "source with another key" case).
        db::sqlite::createFile(path, password);
        db::Connection connection(connstr::accessClosed(path, password));
        connection.open();
        // The tables come from the given schema, so a changed schema yields a 5.0 file that lacks
        // tables, columns or keys.
        schema::createTables(connection, schema);
        schema::insertRows(connection, schema, rows);
        return path;
    }
    QString makeSample50(const QString &name, int generated = 0)
    {
        // With generated at 0 this is the sample alone; the generated records always follow the
        // sample's rows.
        std::vector<schema::DataRow> rows = upgrade::sample50Data();
        const std::vector<schema::DataRow> more = upgrade::generatedRecords(generated);
        rows.insert(rows.end(), more.begin(), more.end());
        return make50(name, rows);
    }

    // Every table of the account, each as its sorted rows.
    std::map<QString, QStringList> snapshot()
    {
        std::map<QString, QStringList> tables;
        // One entry per business table; comparing two snapshots shows whether a failed upgrade
        // left any table changed.
        for (const QString &table : schema::Schema::business().tableNames())
            tables[table] = fixtures::content(*account, table);
        return tables;
    }

    // One column of a table's rows, ordered by the given column.
    QStringList column(const QString &table, const QString &name, const QString &orderBy, const QString &where = {})
    {
        QStringList values;
        // name may be an expression such as count(*), and where and orderBy are pasted in as SQL
        // text.
        auto cursor = account->query("select " + name + " from " + table
                                     + (where.isEmpty() ? QString() : " where " + where) + " order by " + orderBy);
        while (cursor->next()) {
            const QVariant value = cursor->value(0);
            // NULL reads "NULL", money reads with four decimals (e.g. "6200.5000"), and dates read
            // as seconds text, so one expected list fits both engines.
            values << (!value.isValid() ? QStringLiteral("NULL")
                       : value.userType() == qMetaTypeId<db::Currency>() ? value.value<db::Currency>().toString()
                       : value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString("yyyy-MM-dd hh:mm:ss")
                       : value.toString());
        }
        return values;
    }

    // Tests the account in the window, then presses 升级 and picks file.
    void upgradeThroughWindow(fixtures::ManagerWindow &window, const QString &file)
    {
        window.select(0);
        window.press("dxBarLargeButton_Connect");
        // The upgrade accepts only a tested account, so testing it must reach StatusReady first;
        // on failure the last message is shown.
        ASSERT_EQ(window.table().current().status, account::StatusReady) << scripted.lastMessage().toStdString();
        // Clearing the messages from the test leaves messageTexts with only the upgrade's
        // messages; the file and password answers are queued before the button asks for them.
        scripted.messages.clear();
        scripted.answerFile(file);
        scripted.answerPassword(OperatorPassword);
        window.press("dxBarLargeButton_Update");
    }

    const PgServer *pg = nullptr;
    // accountFile is set only for Access; database and user are set only for Server.
    QString accountFile, database, user;
    std::unique_ptr<db::Connection> account;
};

}  // namespace upgradetest
