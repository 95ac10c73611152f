// The upgrade of a 5.0 account through the account manager window, on an Access and a
// server account.

#include "UpgradeFixture.h"
#include "upgrade/AccountUpgrade.h"

#include <QRegularExpression>

using namespace upgradetest;

namespace {

// Runs every test on both engines; each Server instance returns early through skipped().
class Upgrade : public UpgradeTest {};

INSTANTIATE_TEST_SUITE_P(Engines, Upgrade, ::testing::Values(Kind::Access, Kind::Server), kindName);

// What concerns only the chosen file and the command's checks, on an Access account.
class UpgradeAccess : public UpgradeTest {};

// Only Access is instantiated here, so these tests never need to check skipped().
INSTANTIATE_TEST_SUITE_P(File, UpgradeAccess, ::testing::Values(Kind::Access), kindName);

TEST_P(Upgrade, RefillsTheAccountWithEveryConversion)
{
    if (skipped())
        return;
    const QString file = makeSample50("old.mdb");
    // coalesce gives "0" when systemp is empty; the running number the upgrade records for systemp
    // must equal this maximum from before.
    const QString systempBefore = column("systemp", "coalesce(max(t_id), 0)", "1").value(0);
    const QStringList pdbBefore = fixtures::content(*account, "m_pdb");
    // Emptying info_selfunit makes the account uninitialised, so the test can see the upgrade
    // initialise it.
    account->execute("delete from info_selfunit");  // the account shows 未初始化 before

    fixtures::ManagerWindow window;
    EXPECT_TRUE(window.button("dxBarLargeButton_Update")->isVisible());
    upgradeThroughWindow(window, file);
    EXPECT_EQ(scripted.messageTexts(), QStringList({Question, Done}));
    // the upgraded company makes it initialised
    EXPECT_EQ(window.table().current().init, account::Initialised);
    EXPECT_FALSE(window.button("dxBarLargeButton_Init")->isEnabled());
    EXPECT_TRUE(window.button("dxBarLargeButton_Clear")->isEnabled());
    // One wait window serves the whole upgrade; its value equal to its maximum shows the progress
    // ran to its end, and it is closed when the upgrade finishes.
    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    const ScriptedUi::WaitRecord &progress = scripted.waitWindows[0];
    EXPECT_EQ(progress.texts[0],
              QStringList({"正在引入升级数据，请稍候...", "正在升级代码数据...", "正在升级系统信息数据...",
                           "正在升级系统业务数据..."}));
    EXPECT_EQ(progress.texts[1].value(0), "");
    EXPECT_EQ(progress.maximum[0], 31);
    EXPECT_EQ(progress.value[0], 31);
    EXPECT_TRUE(progress.secondLevel);
    EXPECT_FALSE(progress.open);
    // every record of the sample counted, over all tables
    int records = 0;
    for (const schema::DataRow &row : upgrade::sample50Data())
        if (row.table != "info_query_model_def")
            ++records;
    EXPECT_EQ(progress.texts[1].last(), QStringLiteral("升级数据记录%1条").arg(records));

    // code tables and the renamed columns
    EXPECT_EQ(column("dm_xsdq", "code", "code"), QStringList({"01", "02", "05"}));
    EXPECT_EQ(column("dm_taxrate", "tax_rate", "tax_rate"), QStringList({"6.5000", "13.0000", "17.0000"}));
    EXPECT_EQ(column("info_client", "c_client_type", "c_id"), QStringList({"01", "01", "02"}));
    EXPECT_EQ(column("info_client", "c_lxtele", "c_id"), QStringList({"020-85555555", "0757-83333333", ""}));
    EXPECT_EQ(column("info_client", "c_note", "c_id"), QStringList({"", "", ""}));  // NULL becomes empty text
    EXPECT_EQ(column("info_client", "c_date", "c_id").value(0), "1900-01-01 00:00:00");
    EXPECT_EQ(column("info_selfunit", "s_note", "s_id"), QStringList({""}));
    EXPECT_EQ(column("syslog", "count(*)", "1"), QStringList({"0"}));

    // the sales areas of the clients whose numbers begin with an area code
    EXPECT_EQ(fixtures::content(*account, "info_client_salearea"),
              QStringList({"code=01|c_id=0100002", "code=05|c_id=0500001"}));

    // models: 1 shared by a plan and two stock records; the long texts made 4 and 5, one
    // each; 2 kept without a query definition; 3 named by nothing, gone
    EXPECT_EQ(column("m_yhjhd", "y_spid", "y_id"), QStringList({"1", "4"}));
    EXPECT_EQ(column("m_yhjhmxd", "y_spid", "y_id"), QStringList({"5"}));
    EXPECT_EQ(column("m_ylykd", "y_spid", "y_ylykh"), QStringList({"1", "1", "2"}));
    // Model 3 is absent, and the two models made from long texts take ids 4 and 5, after the
    // existing ones.
    EXPECT_EQ(column("info_moto_all", "m_id", "m_id"), QStringList({"1", "2", "4", "5"}));
    EXPECT_EQ(column("info_moto_all", "m_brand", "m_id"), QStringList({"五羊", "嘉陵", "嘉陵", "嘉陵"}));
    EXPECT_EQ(column("info_moto_all", "m_model", "m_id").value(2), "嘉陵JH70型两轮摩托车加长版标准");
    EXPECT_EQ(column("info_moto_all", "m_bh", "m_id").value(2), "JH70-2004-STD-");
    EXPECT_EQ(column("info_moto_all", "m_name", "m_id").value(3), "J嘉陵七十型两轮摩托车豪华加长");
    // Only the models made from long texts, ids 4 and 5, keep NULL in m_no and m_series; model 2
    // has 0 and empty text.
    EXPECT_EQ(column("info_moto_all", "m_no", "m_id"), QStringList({"10", "0", "NULL", "NULL"}));
    EXPECT_EQ(column("info_moto_all", "m_series", "m_id"), QStringList({"踏板系列", "", "NULL", "NULL"}));
    EXPECT_EQ(column("info_moto_all", "m_barcode_no", "m_id"), QStringList({"6901", "", "", ""}));
    EXPECT_EQ(column("info_moto_all", "m_ref_xsj", "m_id").value(0), "6200.5000");
    EXPECT_EQ(column("info_moto_all", "m_choose", "m_id"), QStringList({"1", "1", "1", "1"}));

    // stock records: NULLs as empty text and the null date; y_fhph from its source column
    EXPECT_EQ(column("m_ylykd", "y_fhph", "y_ylykh"), QStringList({"PH001", "", "PH002"}));
    // An empty ship date becomes 1899-12-30, while the entry date keeps its time of day.
    EXPECT_EQ(column("m_ylykd", "y_fhrq", "y_ylykh"),
              QStringList({"2004-01-06 00:00:00", "1899-12-30 00:00:00", "2004-01-07 00:00:00"}));
    EXPECT_EQ(column("m_ylykd", "y_rkrq", "y_ylykh").value(0), "2004-01-08 09:30:00");

    // invoices: lettered numbers and kinds, number texts
    EXPECT_EQ(column("m_mxk", "m_fph", "m_id"), QStringList({"A00000000001", "C00000000002", "A00000000003", "1234567"}));
    EXPECT_EQ(column("m_mxk", "m_kpxz", "m_id"), QStringList({"-1", "-3", "-1", "2"}));
    EXPECT_EQ(column("m_mxk", "m_account", "m_id"), QStringList({"1", "1", "1", "1"}));
    EXPECT_EQ(column("m_mxk", "m_client_no1", "m_id"), QStringList({"", "", "", ""}));
    EXPECT_EQ(column("fpk", "f_fph", "f_id"), QStringList({"1234567"}));
    EXPECT_EQ(column("cw_client_account", "a_no", "a_id"), QStringList({"1234567", "1234568", "2"}));
    EXPECT_EQ(column("gcjl", "g_model", "g_id"), QStringList({"WY125-A"}));
    EXPECT_EQ(column("gcjl", "g_brand", "g_id"), QStringList({""}));

    // running numbers: exactly the eleven, counted before the unreferenced models went
    EXPECT_EQ(fixtures::content(*account, "sysmaxid"),
              QStringList({"m_name=cdh|m_no=7", "m_name=cw_client_account|m_no=3", "m_name=cw_server_account|m_no=2",
                           "m_name=fpk|m_no=1", "m_name=gcjl|m_no=1", "m_name=info_moto_all|m_no=5",
                           "m_name=m_mxk|m_no=4", "m_name=m_tjmxk|m_no=1", "m_name=m_ydmxk|m_no=1",
                           "m_name=m_yhjhd|m_no=3", "m_name=systemp|m_no=" + systempBefore}));

    // balances; supplier 009 is named by nothing and went
    EXPECT_EQ(column("info_client", "c_balance", "c_id"), QStringList({"3300.0000", "3199.7500", "0.0000"}));
    // The filter keeps only ids that begin with 0, so the check ignores any other suppliers the
    // account holds.
    EXPECT_EQ(column("info_server", "s_id", "s_id").filter(QRegularExpression("^0")), QStringList({"001", "002"}));
    EXPECT_EQ(column("info_server", "s_balance", "s_id").mid(0, 2), QStringList({"5400.0000", "0.0000"}));
    EXPECT_EQ(column("info_server", "s_date", "s_id").value(0), "1900-01-01 00:00:00");

    // tables outside the upgrade are kept
    EXPECT_EQ(fixtures::content(*account, "m_pdb"), pdbBefore);
}

// Each case adds one sales record to the sample and states what the upgrade must make of its
// number, kind, date and client.
TEST_P(Upgrade, SalesRecordsWithEdgeValues)
{
    if (skipped())
        return;
    using schema::Literal;
    // A default Literal is the null value; the client check below relies on its kind being
    // Literal::Null.
    const Literal null;
    const auto number = [](const char *text) { return Literal{Literal::Number, text}; };
    const auto text = [](const QString &value) { return Literal{Literal::Text, value}; };
    // The kinds follow the number divided by 10000 and rounded half to even, for example -15000
    // gives -1.5 and then -2, -25000 gives -2.5 and then -2, and -35000 gives -3.5 and then -4. A
    // null kind with a negative number gives a letter number, and the letter number continues
    // after the sample's three.
    struct Case {
        int id;
        Literal fph, kind, date, client;
        const char *fphAfter;
        int kindAfter;
        const char *dateAfter;
    } cases[] = {
        {101, number("-15000"), number("7"), null, null, "-15000", -2, "1899-12-30 00:00:00"},  // half to even
        {102, number("-25000"), number("7"), text("1900-01-01"), text(""), "-25000", -2, "1900-01-01 00:00:00"},
        {103, null, number("7"), text("2004-02-29 23:59:59"), text("x"), "0", 0, "2004-02-29 23:59:59"},
        {104, number("12.5"), number("7"), null, null, "13", 7, "1899-12-30 00:00:00"},  // kept above 0
        {105, number("-0.5"), number("7"), null, null, "-1", 0, "1899-12-30 00:00:00"},
        {106, number("-20000"), null, null, null, "B00000000004", -2, "1899-12-30 00:00:00"},  // after A1, C2, A3
        {107, number("0.4999"), null, null, null, "0", 0, "1899-12-30 00:00:00"},
        {108, number("-35000"), number("7"), null, null, "-35000", -4, "1899-12-30 00:00:00"},
    };
    std::vector<schema::DataRow> rows = upgrade::sample50Data();
    for (const Case &c : cases) {
        schema::DataRow row;
        row.table = "m_mxk";
        row.columns = QStringList{"m_id", "m_fph", "m_kpxz", "m_kprq", "m_client", "m_ssje", "m_ghsl"};
        row.values = {number(QByteArray::number(c.id).constData()), c.fph, c.kind, c.date, c.client, null, null};
        rows.push_back(row);
    }
    const QString file = make50("edges.mdb", rows);
    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    ASSERT_EQ(scripted.messageTexts(), QStringList({Question, Done}));
    for (const Case &c : cases) {
        // The case id is named in any failure, so a mismatch points to its row.
        SCOPED_TRACE(c.id);
        const QString where = QStringLiteral("m_id = %1").arg(c.id);
        EXPECT_EQ(column("m_mxk", "m_fph", "m_id", where), QStringList({c.fphAfter}));
        EXPECT_EQ(column("m_mxk", "m_kpxz", "m_id", where), QStringList({QString::number(c.kindAfter)}));
        EXPECT_EQ(column("m_mxk", "m_kprq", "m_id", where), QStringList({c.dateAfter}));
        // A NULL client would read as "NULL"; expecting empty text checks that the upgrade stores
        // empty text instead.
        EXPECT_EQ(column("m_mxk", "m_client", "m_id", where),
                  QStringList({c.client.kind == Literal::Null ? QString() : c.client.text}));
        EXPECT_EQ(column("m_mxk", "m_ssje", "m_id", where), QStringList({"0.0000"}));  // NULL money is 0
        EXPECT_EQ(column("m_mxk", "m_ghsl", "m_id", where), QStringList({"0"}));       // NULL number is 0
    }
}

TEST_P(UpgradeAccess, OwnFileIsRefusedAlsoByAnotherPath)
{
    const QString link = root.file("import/link.mdb");
    QDir().mkpath(root.file("import"));
    // The link reaches the account file by another path; the second choice checks that the upgrade
    // compares the files it resolves to, not the paths.
    ASSERT_TRUE(QFile::link(accountFile, link));
    const std::map<QString, QStringList> before = snapshot();
    // The upper-cased path with spaces around it checks that the comparison trims and ignores
    // case.
    for (const QString &chosen : {" " + accountFile.toUpper() + " ", link}) {
        SCOPED_TRACE(chosen.toStdString());
        fixtures::ManagerWindow window;
        upgradeThroughWindow(window, chosen);
        EXPECT_EQ(scripted.messageTexts(), QStringList({"不能升级帐套自己!"}));
        EXPECT_TRUE(scripted.waitWindows.empty());
        // The refusal comes before the wait window and before the operator password is asked.
        EXPECT_EQ(scripted.passwordPrompts, 0);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_P(Upgrade, MissingSourceTableStopsWithTheAccountUnchanged)
{
    if (skipped())
        return;
    // a 5.0 file without m_tjmxk, the 26th table: the tables before it were refilled when it stops
    schema::Schema lacking = edition50With({{"table m_tjmxk \"调价明细\"", "table m_tjmxk_gone \"调价明细\""}});
    std::vector<schema::DataRow> rows;
    for (const schema::DataRow &row : upgrade::sample50Data())
        if (row.table != "m_tjmxk")
            rows.push_back(row);
    const QString file = make50("lacking.mdb", rows, lacking);
    const std::map<QString, QStringList> before = snapshot();

    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    const QStringList messages = scripted.messageTexts();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], Question);
    EXPECT_TRUE(messages[1].contains("m_tjmxk")) << messages[1].toStdString();  // the driver's text alone
    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    EXPECT_FALSE(scripted.waitWindows[0].open);
    // The progress stops at 25, after the 25 tables before m_tjmxk; the unchanged snapshot shows
    // that those refilled tables were rolled back.
    EXPECT_EQ(scripted.waitWindows[0].value[0], 25);
    EXPECT_EQ(snapshot(), before);
    // After the failure the window is enabled again and no longer busy, so the user can go on.
    EXPECT_TRUE(window.window->isEnabled());
    EXPECT_FALSE(window.window->isBusy());
}

TEST_P(Upgrade, FailedPurchaseRecordRollsEverythingBack)
{
    if (skipped())
        return;
    // two purchase records with the same number: the second cannot go into the account
    schema::Schema loose = edition50With({{"    g_id            int             primary key\n    g_bxkh",
                                           "    g_id            int\n    g_bxkh"}});
    std::vector<schema::DataRow> rows = upgrade::sample50Data();
    for (const schema::DataRow &row : upgrade::sample50Data())
        if (row.table == "gcjl")
            rows.push_back(row);
    const QString file = make50("twice.mdb", rows, loose);
    const std::map<QString, QStringList> before = snapshot();

    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    const QStringList messages = scripted.messageTexts();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], Question);
    EXPECT_TRUE(messages[1].startsWith("升级记录错误!\r")) << messages[1].toStdString();
    // The heading 升级记录错误! and its \r make 8 characters, so a longer message carries the failure's
    // details.
    EXPECT_GT(messages[1].size(), 8);
    EXPECT_FALSE(scripted.waitWindows.at(0).open);
    // A failed purchase record undoes the whole upgrade, unlike the client record in the next
    // test, which is skipped.
    EXPECT_EQ(snapshot(), before);
}

TEST_P(Upgrade, RecordFailuresElsewhereAreReportedAndSkipped)
{
    if (skipped())
        return;
    // a client number twice: the second client is reported and skipped, the upgrade goes on
    schema::Schema loose = edition50With({{"    c_id            varchar(10)     primary key\n    c_code",
                                           "    c_id            varchar(10)\n    c_code"}});
    std::vector<schema::DataRow> rows = upgrade::sample50Data();
    schema::DataRow twice;
    twice.table = "info_client";
    twice.columns = QStringList{"c_id", "c_name"};
    twice.values = {{schema::Literal::Text, "0500001"}, {schema::Literal::Text, QStringLiteral("重复的客户")}};
    rows.push_back(twice);
    const QString file = make50("client-twice.mdb", rows, loose);

    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    const QStringList messages = scripted.messageTexts();
    // The messages are the question, one record error and then Done; the duplicate client is
    // skipped and the upgrade still finishes.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[1].startsWith("升级记录错误!\r")) << messages[1].toStdString();
    EXPECT_EQ(messages[2], Done);
    // Only one 0500001 is left, and the sales areas are the same as after a clean upgrade.
    EXPECT_EQ(column("info_client", "c_id", "c_id"), QStringList({"0100002", "0500001", "9900003"}));
    EXPECT_EQ(fixtures::content(*account, "info_client_salearea"),
              QStringList({"code=01|c_id=0100002", "code=05|c_id=0500001"}));
}

TEST_P(Upgrade, AnUnreadableQueryDefinitionFailsOnlyItsOwnModel)
{
    if (skipped())
        return;
    // model 2's definition holds a number that is none; model 1's is read as before
    const QString file = makeSample50("definition.mdb");
    {
        db::Connection edition50(connstr::accessClosed(file, password));
        edition50.open();
        // The extra definition is written into the finished 5.0 file, so model 2 has a second
        // definition whose number cannot be read.
        edition50.execute("insert into info_query_model_def (m_id, m_no, m_series) values (2, 'abc', '')");
    }

    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    const QStringList messages = scripted.messageTexts();
    ASSERT_EQ(messages.size(), 3) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[1].startsWith("升级记录错误!\r")) << messages[1].toStdString();
    // The error quotes the value that could not be read.
    EXPECT_TRUE(messages[1].contains("abc")) << messages[1].toStdString();
    EXPECT_EQ(messages[2], Done);
    EXPECT_EQ(column("info_moto_all", "m_no", "m_id", "m_id = 1"), QStringList({"10"}));
    EXPECT_EQ(column("info_moto_all", "m_series", "m_id", "m_id = 1"), QStringList({"踏板系列"}));
}

TEST_P(UpgradeAccess, AFullDiskEndsTheUpgradeWithTheAccountAsItWas)
{
    // The account may not grow by a page: SQLite gives up the whole transaction at the
    // insert that needs one, and nothing after it may be committed piecemeal.
    const QString file = makeSample50("many.mdb", 2000);
    const std::map<QString, QStringList> before = snapshot();
    db::Connection source(connstr::accessClosed(file, password));
    source.open();
    db::Connection destination(connstr::accessClosed(accountFile, password));
    destination.open();
    auto pages = destination.query("pragma page_count");
    ASSERT_TRUE(pages->next());
    // Capping max_page_count at the current page count lets the account reuse free pages but never
    // add one, so the first insert that needs a page fails.
    const QString limit = pages->value(0).toString();
    pages.reset();
    destination.query("pragma max_page_count = " + limit)->next();

    // AccountUpgrade is run directly with its own progress window instead of through the account
    // manager window.
    std::unique_ptr<WaitWindow> progress = ui().openWaitWindow(WaitKind::Progress);
    QString failure;
    // The failure can come either as a message with run() returning false, or as a thrown Error;
    // both must carry SQLite's "database or disk is full".
    try {
        EXPECT_FALSE(upgrade::AccountUpgrade(source, destination, *progress).run());
        failure = scripted.lastMessage();
    } catch (const Error &e) {
        failure = e.text();  // the insert of a model of its own, outside the records
    }
    EXPECT_TRUE(failure.contains("database or disk is full")) << failure.toStdString();
    EXPECT_LE(scripted.messageTexts().size(), 1) << scripted.messageTexts().join('\n').toStdString();
    // No transaction may be left open after the failure, and the snapshot is taken only after this
    // connection is closed.
    EXPECT_FALSE(destination.inTransaction());
    destination.close();
    EXPECT_EQ(snapshot(), before);
}

TEST_P(Upgrade, GeneratedRecordsShareModelsAndNumberLettersInOrder)
{
    if (skipped())
        return;
    // 660 generated records give more than twelve letter numbers, so the count goes beyond two
    // digits.
    const QString file = makeSample50("many.mdb", 660);
    fixtures::ManagerWindow window;
    upgradeThroughWindow(window, file);
    ASSERT_EQ(scripted.messageTexts(), QStringList({Question, Done}));

    // the lettered invoice numbers count 1, 2, 3, ... in record order, past two digits
    auto cursor = account->query("select m_fph from m_mxk order by m_id");
    int letters = 0;
    while (cursor->next()) {
        const QString fph = cursor->value(0).toString();
        if (fph.front().isLetter()) {
            ++letters;
            // For example, the twelfth letter number reads as its letter followed by 00000000012.
            EXPECT_EQ(fph.mid(1), QString::number(letters).rightJustified(11, '0'));
        }
    }
    EXPECT_GT(letters, 12);
    // each record whose model texts are too long made a model of its own; the others share
    int longTexts = 0;
    // Generated records whose y_wzdm holds EXTRA have texts too long for a shared model; each of
    // them must make a model of its own, with m_bh ending in -EXTRA-LON.
    for (const schema::DataRow &row : upgrade::generatedRecords(660))
        if (row.columns.contains("y_wzdm") && row.values[size_t(row.columns.indexOf("y_wzdm"))].text.contains("EXTRA"))
            ++longTexts;
    EXPECT_GT(longTexts, 10);
    EXPECT_EQ(column("info_moto_all", "count(*)", "1", "m_bh like '%-EXTRA-LON'").value(0).toInt(), longTexts);
    EXPECT_EQ(column("info_moto_all", "count(*)", "1", "m_id > 5 and m_bh not like '%EXTRA%'").value(0), "40");
    // Counts the models named by more than one stock record, so some models must be shared.
    auto shared = account->query("select count(*) from (select y_spid from m_ylykd group by y_spid "
                                 "having count(*) > 1) models");
    ASSERT_TRUE(shared->next());
    EXPECT_GT(shared->value(0).toInt(), 5);
    // every model left is named by a record
    EXPECT_EQ(column("info_moto_all", "count(*)", "1",
                     "m_id not in (select y_spid from m_ylykd union select y_spid from m_yhjhd union "
                     "select y_spid from m_yhjhmxd union select y_spid from m_pdb)")
                  .value(0),
              "0");
}

TEST_P(UpgradeAccess, OldModelTableWithoutBarcodesAndAccountCommandChecks)
{
    // An older 5.0 model table without the two barcode columns; the removed lines include their
    // line ends.
    schema::Schema older = edition50With({{"    m_barcode_no    varchar(30)     default ''\n", ""},
                                          {"    m_barcode_name  varchar(30)     default ''\n", ""}});
    std::vector<schema::DataRow> rows;
    // The sample's model rows lose the same two columns, with their values at the same index, so
    // the rows fit the older table.
    for (schema::DataRow row : upgrade::sample50Data()) {
        if (row.table == "info_moto_all") {
            for (const char *name : {"m_barcode_no", "m_barcode_name"}) {
                const qsizetype at = row.columns.indexOf(name);
                row.columns.removeAt(at);
                row.values.erase(row.values.begin() + at);
            }
        }
        rows.push_back(row);
    }
    const QString file = make50("older.mdb", rows, older);
    const QString otherKey = root.file("import/otherkey.mdb");
    // A file made with another key cannot be opened with the account's password.
    db::sqlite::createFile(otherKey, "another key");

    AccountRecord row = accessAccount(AccountName, accountFile);
    // Each case sets the account's status and the scripted answers, then calls upgradeAccount
    // directly; the successful case comes last so that every earlier case starts from the same
    // account.
    struct Case {
        const char *what;
        QString status, file;
        // The answers to the message boxes in order; an empty list leaves every box at its default
        // answer.
        std::initializer_list<int> buttons;
        std::optional<QString> operatorPassword;
        QStringList messages;
    } cases[] = {
        {"untested", "", file, {}, std::nullopt, {"请先测试帐套再进行数据引入操作!"}},
        {"dialog cancelled", account::StatusReady, "", {}, std::nullopt, {}},
        {"question cancelled", account::StatusReady, file, {UiServices::Cancel}, std::nullopt, {Question}},
        {"missing file", account::StatusReady, root.file("import/none.mdb"), {}, std::nullopt, {Question}},
        {"wrong operator password", account::StatusReady, file, {}, QString("WRONG"),
         {Question, "对不起，请输入正确的操作员口令!"}},
        {"source with another key", account::StatusReady, otherKey, {}, OperatorPassword,
         {Question, "升级帐套数据库联接失败!\r数据库口令不对，或者这个文件不是帐套数据库。\nfile is encrypted or is not a database"}},
        {"upgraded", account::StatusReady, file, {}, OperatorPassword, {Question, Done}},
    };
    const std::map<QString, QStringList> before = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new ScriptedUi for each case keeps answers and messages from leaking between cases.
        ScriptedUi ui;
        if (!c.file.isEmpty())
            ui.answerFile(c.file);
        ui.answerMessages(c.buttons);
        ui.answerPassword(c.operatorPassword);
        row.status = c.status;
        upgrade::upgradeAccount(row, ws.account, ws.second);
        EXPECT_EQ(ui.messageTexts(), c.messages);
        // value(1) is empty text when there are fewer than two messages, so only the successful
        // case skips the unchanged-account check.
        if (c.messages.value(1) != Done) {
            EXPECT_EQ(snapshot(), before);
        }
    }
    // After the upgrade, the second connection holds the account's persisted connection string.
    EXPECT_EQ(ws.second.connectionString(), connstr::accessPersisted(accountFile, password));
    // Models from a table without barcodes get empty text in both barcode columns, not NULL.
    EXPECT_EQ(column("info_moto_all", "m_barcode_no", "m_id"), QStringList({"", "", "", ""}));
    EXPECT_EQ(column("info_moto_all", "m_barcode_name", "m_id"), QStringList({"", "", "", ""}));
}

// A plain test with its own empty program folder; it uses no fixture, so no account is registered.
TEST(UpgradeButton, HiddenUnlessTheConsoleSettingShowsIt)
{
    TempDir dir;
    Program::instance().reset();
    Program::instance().setProgramFolder(dir.path());
    ScriptedUi ui;
    {
        fixtures::ManagerWindow window;
        EXPECT_FALSE(window.button("dxBarLargeButton_Update")->isVisible());
    }
    IniFile(Program::instance().configPath()).writeString("Console", "ShowUpgrade", "true");
    {
        fixtures::ManagerWindow window;
        EXPECT_TRUE(window.button("dxBarLargeButton_Update")->isVisible());
        // Visible but disabled, since no account has been tested.
        EXPECT_FALSE(window.button("dxBarLargeButton_Update")->isEnabled());  // no tested account
    }
    // Resetting again keeps later tests from using this test's program folder.
    Program::instance().reset();
}

}  // namespace
