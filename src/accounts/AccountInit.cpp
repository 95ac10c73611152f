/*
 * Checks the initialisation wizard's input, derives the twelve financial month rows and the
 * s_beginfph value, and writes everything into an open account in one transaction. checkPage
 * serves the wizard page by page, and checkAllPages reuses it after its own length and day checks.
 * writeAccountInit opens the transaction and calls writeStatements. That function empties and
 * refills the own company, storage, sales area and finance period tables and adds the first user,
 * taking its derived values from financePeriods and beginFph.
 */
#include "accounts/AccountInit.h"

#include "platform/Transaction.h"
#include "platform/UiServices.h"

#include <QDate>

std::optional<InputProblem> checkPage(int page, const AccountInitInput &in)
{
    auto problem = [](const char *message, const char *control) {
        return std::optional<InputProblem>(InputProblem{QString::fromUtf8(message), QString::fromLatin1(control)});
    };
    switch (page) {
    case 2:
        // The id must be exactly eight characters. The default "00000000" passes; a shorter or
        // longer id does not.
        if (in.id.length() != 8)
            return problem("单位编号输入错误(必须为八位编号)!", "dxEdit_ID");
        if (in.name.isEmpty())
            return problem("请输入单位名称!", "dxEdit_Name");
        if (in.shortName.isEmpty())
            return problem("请输入单位简称!", "dxEdit_Short");
        if (in.address.isEmpty())
            return problem("请输入单位地址!", "dxEdit_Addr");
        break;
    case 3:
        if (in.userName.isEmpty())
            return problem("请输入操作员代码!", "dxEdit_UserName");
        // Only equality of the two entries is checked, so an empty password typed twice passes.
        if (in.password != in.password1)
            return problem("两次输入的操作员口令不一致!", "dxEdit_Password");
        if (in.fullName.isEmpty())
            return problem("请输入操作员名称!", "dxEdit_FullName");
        break;
    case 4:
        if (in.storage.isEmpty())
            return problem("请输入仓库名称!", "dxEdit_Storage");
        break;
    case 5:
        if (in.area.isEmpty())
            return problem("请输入商品主要销售地区名称!", "dxEdit_Area");
        break;
    // Pages 1, 6 and 7 have no checks here and always pass.
    default:
        break;
    }
    return std::nullopt;
}

std::optional<InputProblem> checkAllPages(const AccountInitInput &in)
{
    // The longest text each box of the wizard takes, with the box's label.
    const struct {
        const QString &value;
        int maxLength;
        const char *control;
        const char *label;
    } boxes[] = {
        {in.name, 60, "dxEdit_Name", "名称"},
        {in.shortName, 20, "dxEdit_Short", "简称"},
        {in.address, 60, "dxEdit_Addr", "地址"},
        {in.telephone, 20, "dxEdit_LxTele", "电话"},
        {in.fax, 20, "dxEdit_LxFax", "传真"},
        {in.postCode, 6, "dxEdit_Post", "邮编"},
        {in.bankName, 40, "dxEdit_BankName", "开户行"},
        {in.bankNo, 30, "dxEdit_BankNo", "帐号"},
        {in.id, 8, "dxEdit_ID", "编号"},
        {in.userName, 10, "dxEdit_UserName", "操作员编号"},
        {in.password, 10, "dxEdit_Password", "操作员口令"},
        {in.password1, 10, "dxEdit_Password1", "重输入口令"},
        {in.fullName, 20, "dxEdit_FullName", "操作员全名"},
        {in.storage, 20, "dxEdit_Storage", "仓库名称"},
        {in.area, 20, "dxEdit_Area", "片区名称"},
    };
    for (const auto &box : boxes) {
        // size() counts UTF-16 units, so each Chinese character counts as one. The first box over
        // its limit, in table order, is reported; for example, a seven-character post code gives
        // "邮编最多 6 个字符!".
        if (box.value.size() > box.maxLength)
            return InputProblem{QStringLiteral("%1最多 %2 个字符!").arg(QString::fromUtf8(box.label)).arg(box.maxLength),
                                QString::fromLatin1(box.control)};
    }
    // checkPage has no day checks, so the day range is tested here, before the pages.
    if (in.firstDay < 1 || in.firstDay > 31)
        return InputProblem{QStringLiteral("财务月的起始日须在 1 到 31 之间!"), QStringLiteral("SpinEdit_day1")};
    if (in.lastDay < 1 || in.lastDay > 31)
        return InputProblem{QStringLiteral("财务月的截止日须在 1 到 31 之间!"), QStringLiteral("SpinEdit_day2")};
    // Pages run from 1 to 7 in order, so the first failing page decides the problem.
    for (int page = 1; page <= 7; ++page) {
        if (auto problem = checkPage(page, in))
            return problem;
    }
    return std::nullopt;
}

std::array<FinancePeriod, 12> financePeriods(int firstDay, int lastDay, bool acrossYears)
{
    // Only a month from day 1 to day 31 counts as calendar months; then each period begins on day
    // 1 of its own month.
    const bool calendarMonths = firstDay == 1 && lastDay == 31;
    std::array<FinancePeriod, 12> periods{};
    for (int m = 1; m <= 12; ++m) {
        int endDay = lastDay;
        // With lastDay 31, April, June, September and November end on day 30 and February on day
        // 29. A lastDay of 25 is kept in every month.
        if ((m == 4 || m == 6 || m == 9 || m == 11) && lastDay > 30)
            endDay = 30;
        // 29 even in years without 29 February: the periods are the same every year.
        if (m == 2 && lastDay > 29)
            endDay = 29;
        int beginMonth = m;
        // Otherwise each period begins in the month before. With firstDay 26, lastDay 25 and
        // acrossYears, month 1 runs from 12/26 to 1/25 and month 3 from 2/26 to 3/25; without
        // acrossYears, month 1 begins in month 1.
        if (!calendarMonths)
            beginMonth = m > 1 ? m - 1 : (acrossYears ? 12 : 1);
        periods[m - 1] = FinancePeriod{m, beginMonth, firstDay, m, endDay};
    }
    return periods;
}

db::Currency beginFph(int year)
{
    // The qint64 cast keeps the product from overflowing int. The extra factor 10000 is the scale
    // fromScaled takes, so year 2024 gives the money value 202400000000.
    return db::Currency::fromScaled(qint64(year) * 100000000 * 10000);
}

int currentYear()
{
    return QDate::currentDate().year();
}

namespace {

void writeStatements(db::Connection &c, const AccountInitInput &in, int year)
{
    // Each table is emptied before its row goes in, so a repeated write leaves one own company,
    // one storage and one sales area.
    c.execute(QStringLiteral("delete from info_selfunit"));

    db::Params unit;
    unit.set("s_id", in.id);
    unit.set("s_name", in.name);
    unit.set("s_short", in.shortName);
    unit.set("s_addr", in.address);
    unit.set("s_lxtele", in.telephone);
    unit.set("s_lxfax", in.fax);
    unit.set("s_post", in.postCode);
    unit.set("s_paiid", QString(""));
    unit.set("s_bankname", in.bankName);
    unit.set("s_bankno", in.bankNo);
    unit.set("s_taxno", QString(""));
    unit.set("s_note", QString(""));
    unit.set("s_beginfph", QVariant::fromValue(beginFph(year)));
    c.execute(QStringLiteral("insert into info_selfunit\r"
                             "(s_id,s_name,s_short,s_addr,s_lxtele,s_lxfax,s_post,s_paiid,\r"
                             "s_bankname,s_bankno,s_taxno,s_note,s_beginfph)\r"
                             "values\r"
                             "(:s_id,:s_name,:s_short,:s_addr,:s_lxtele,:s_lxfax,:s_post,:s_paiid,\r"
                             ":s_bankname,:s_bankno,:s_taxno,:s_note,:s_beginfph)"),
              unit);

    c.execute(QStringLiteral("delete from dm_storage"));
    db::Params storage;
    storage.set("code", QStringLiteral("01"));
    storage.set("name", in.storage);
    c.execute(QStringLiteral("insert into dm_storage\r(code,name)\rvalues\r(:code,:name)"), storage);

    c.execute(QStringLiteral("delete from dm_xsdq"));
    db::Params area;
    area.set("code", QStringLiteral("01"));
    area.set("name", in.area);
    area.set("parent_code", QString(""));
    c.execute(QStringLiteral("insert into dm_xsdq\r(code,name,parent_code)\rvalues\r(:code,:name,:parent_code)"),
              area);

    // The business application reads the account's user passwords as typed.
    db::Params user;
    // sysuser is not emptied first, so the user is added to whatever users the account already
    // holds.
    user.set("user_name", in.userName);
    user.set("user_password", in.password);
    user.set("user_fullname", in.fullName);
    c.execute(QStringLiteral("insert into sysuser\r(user_name,user_password,user_fullname)\r"
                             "values\r(:user_name,:user_password,:user_fullname)"),
              user);

    c.execute(QStringLiteral("delete from info_finance_section"));
    // One prepared statement serves all twelve rows; bindAll replaces the previous row's values
    // before each execute.
    auto insert = c.prepare(QStringLiteral(
        "insert into info_finance_section\r"
        "(finance_month,yw_begin_month,yw_begin_day,yw_end_month,yw_end_day,\r"
        "cw_begin_month,cw_begin_day,cw_end_month,cw_end_day)\r"
        "values\r"
        "(:finance_month,:yw_begin_month,:yw_begin_day,:yw_end_month,:yw_end_day,\r"
        ":cw_begin_month,:cw_begin_day,:cw_end_month,:cw_end_day)"));
    for (const FinancePeriod &p : financePeriods(in.firstDay, in.lastDay, in.acrossYears)) {
        db::Params row;
        row.set("finance_month", p.month);
        row.set("yw_begin_month", p.beginMonth);
        row.set("yw_begin_day", p.beginDay);
        row.set("yw_end_month", p.endMonth);
        row.set("yw_end_day", p.endDay);
        row.set("cw_begin_month", p.beginMonth);
        row.set("cw_begin_day", p.beginDay);
        row.set("cw_end_month", p.endMonth);
        row.set("cw_end_day", p.endDay);
        insert->bindAll(row);
        insert->execute();
    }
}

}  // namespace

bool writeAccountInit(db::Connection &connection, const AccountInitInput &input, int year)
{
    QString failure;
    try {
        // commit is reached only after every statement succeeded; any exception skips it, and the
        // transaction leaves scope uncommitted.
        db::Transaction transaction(connection);
        writeStatements(connection, input, year);
        transaction.commit();
        return true;
    } catch (const Error &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    showMessage(QStringLiteral("新帐套初始化失败!\r") + failure);
    return false;
}
