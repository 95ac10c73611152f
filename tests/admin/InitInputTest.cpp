// The initialisation wizard's fields read from JSON and checked as the wizard checks them.

#include "accounts/AccountInit.h"
#include "admin/InitInputFile.h"
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace {

TEST(InitInput, KeepsTheWizardsDefaultsAndTrimsTexts)
{
    ScriptedUi ui;
    const std::optional<AccountInitInput> in =
        parseInitInput(R"({"name": "  澜拓  ", "password": " P1 ", "firstDay": 26, "lastDay": 25, "acrossYears": false})");
    ASSERT_TRUE(in) << ui.lastMessage().toStdString();
    EXPECT_EQ(in->name, "澜拓");
    EXPECT_EQ(in->id, "00000000");
    EXPECT_EQ(in->storage, "整车库");
    EXPECT_EQ(in->password, "P1");
    EXPECT_EQ(in->password1, "P1") << "the repeated password defaults to the password";
    EXPECT_EQ(in->firstDay, 26);
    EXPECT_EQ(in->lastDay, 25);
    EXPECT_FALSE(in->acrossYears);
}

TEST(InitInput, RefusesWhatItCannotTakeWithAMessage)
{
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {"[1, 2]", "JSON"},
        {"{\"name\": 5}", "name"},
        {"{\"firstDay\": 1.5}", "firstDay"},
        {"{\"acrossYears\": \"yes\"}", "acrossYears"},
        {"{\"Name\": \"x\"}", "Name"},
    };
    for (const auto &c : cases) {
        ScriptedUi ui;
        EXPECT_FALSE(parseInitInput(c.json)) << c.json;
        EXPECT_TRUE(ui.lastMessage().contains(QString::fromUtf8(c.message))) << ui.lastMessage().toStdString();
    }
}

TEST(InitInput, AllPagesAreCheckedInTheWizardsOrder)
{
    AccountInitInput good;
    good.name = "澜拓";
    good.shortName = "澜拓";
    good.address = "长江路";
    good.userName = "U1";
    good.fullName = "张三";
    good.area = "华东";
    EXPECT_FALSE(checkAllPages(good));

    const struct {
        std::function<void(AccountInitInput &)> change;
        const char *message;
    } cases[] = {
        {[](AccountInitInput &in) { in.id = "1234567"; }, "单位编号输入错误(必须为八位编号)!"},
        {[](AccountInitInput &in) { in.shortName.clear(); }, "请输入单位简称!"},
        {[](AccountInitInput &in) { in.password1 = "X"; }, "两次输入的操作员口令不一致!"},
        {[](AccountInitInput &in) { in.storage.clear(); }, "请输入仓库名称!"},
        {[](AccountInitInput &in) { in.area.clear(); }, "请输入商品主要销售地区名称!"},
        {[](AccountInitInput &in) { in.postCode = "1234567"; }, "邮编最多 6 个字符!"},
        {[](AccountInitInput &in) { in.userName = QString(11, 'U'); }, "操作员编号最多 10 个字符!"},
        {[](AccountInitInput &in) { in.lastDay = 32; }, "财务月的截止日须在 1 到 31 之间!"},
    };
    for (const auto &c : cases) {
        AccountInitInput in = good;
        c.change(in);
        const std::optional<InputProblem> problem = checkAllPages(in);
        ASSERT_TRUE(problem) << c.message;
        EXPECT_EQ(problem->message, QString::fromUtf8(c.message));
    }
}

}  // namespace
