/*
 * Builds edition 5.0 account files for trying and measuring the upgrade. makeEdition50File creates
 * a keyed file, lays down every 5.0 table and inserts the rows it is given. Those rows come from
 * sample50Data, which reads the sample's SQL resource, and from generatedRecords, which makes
 * business records with the small builders in the anonymous namespace. Each row is a table name
 * plus parallel lists of column names and typed literals that schema::insertRows writes as text or
 * number.
 */
#include "upgrade/Edition50File.h"

#include "core/SchemaInstall.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"

#include <initializer_list>

namespace upgrade {

namespace {

// Marks the value as text for the row literal, so it is written quoted rather than as a number.
schema::Literal text(const QString &value)
{
    return {schema::Literal::Text, value};
}

schema::Literal number(qint64 value)
{
    return {schema::Literal::Number, QString::number(value)};
}

// Takes whole cents so the generator stays in integer arithmetic until the end: 303200 becomes
// "3032.00" and -5 becomes "-0.05".
schema::Literal amount(qint64 cents)
{
    return {schema::Literal::Number, QString::number(double(cents) / 100.0, 'f', 2)};
}

// Keeps columns and values in the same order, index for index, which is how the row is inserted.
schema::DataRow row(const QString &table, std::initializer_list<std::pair<const char *, schema::Literal>> values)
{
    schema::DataRow result;
    result.table = table;
    for (const auto &[column, value] : values) {
        result.columns << QString::fromLatin1(column);
        result.values.push_back(value);
    }
    return result;
}

// Wraps every 700 records, so a large count reuses the same span of days: index 705 gives the same
// day as index 5.
QString day(int index)
{
    return QDate(2004, 2, 1).addDays(index % 700).toString("yyyy-MM-dd");
}

}  // namespace

// The static local reads and parses the resource on the first call only; every later call returns
// the same vector.
const std::vector<schema::DataRow> &sample50Data()
{
    static const std::vector<schema::DataRow> rows = schema::dataFromFile(QStringLiteral(":/data/sample50-data.sql"));
    return rows;
}

// Record i gets id 1000 + i, and i % 11 picks its table, so every block of eleven records touches
// each business table once, with the two plan tables taking remainders 0 and 1.
std::vector<schema::DataRow> generatedRecords(int count)
{
    static const QString brands[] = {"五羊", "嘉陵", "建设", "钱江", "豪爵"};
    static const QString clients[] = {"0500001", "0100002", "9900003"};
    static const QString suppliers[] = {"001", "002"};
    static const qint64 invoiceMarks[] = {-10000, -20000, -30000, 0};
    std::vector<schema::DataRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int id = 1000 + i;
        // 40 models; every seventh record names its model with texts too long to keep
        const int model = i % 40;
        // The model decides the brand, so one model always carries the same brand: model 7 gives
        // brand index 2 and the texts with 107.
        const QString brand = brands[model % 5];
        const bool tooLong = i % 7 == 3;
        const QString modelText = QStringLiteral("%1%2型").arg(brand).arg(100 + model)
            + (tooLong ? QStringLiteral("两轮摩托车加长豪华版标准配置") : QString());
        // Pads the model number to three digits: model 7 gives "M007", or "M007-EXTRA-LONG" on a
        // too-long record.
        const QString code = QStringLiteral("M%1").arg(model, 3, 10, QChar('0')) + (tooLong ? "-EXTRA-LONG" : "");
        const QString name = brand + QString::number(100 + model) + (tooLong ? QStringLiteral("两轮摩托车豪华加长版") : "");
        const QString client = clients[i % 3];
        const QString supplier = suppliers[i % 2];
        // The card number pads the id to eight digits, so id 1003 gives "G00001003"; the same card
        // appears in several tables through the shared id.
        const QString card = QStringLiteral("G%1").arg(id, 8, 10, QChar('0'));
        // Record 3 costs 300000 + 3 * 1050 + 50 = 303200 cents; odd records carry the extra 50 so
        // prices differ in the last digits.
        const qint64 price = 300000 + (i % 97) * 1050 + (i % 2) * 50;  // cents
        switch (i % 11) {
        case 0:
        case 1:
            rows.push_back(row(i % 11 == 0 ? "m_yhjhd" : "m_yhjhmxd",
                               {{"y_id", number(id)}, {"y_yhdno", text(QStringLiteral("YH%1").arg(id))},
                                {"y_yhrq", text(day(i))}, {"y_gysid", text(supplier)}, {"y_jbr", text("张明")},
                                {"y_rry", text("张明")}, {"y_factory", text(brand)}, {"y_xhgg", text(modelText)},
                                {"y_wzdm", text(code)}, {"y_wzmc", text(name)}, {"y_color", text("红色")},
                                {"y_yhsl", number(1 + i % 5)}, {"y_wdsl", number(i % 3)},
                                {"y_jhje", amount(price)}, {"y_xsj", amount(price + 50000)},
                                {"y_pfj", amount(price + 20000)}}));
            break;
        case 2:
            rows.push_back(row("m_ylykd",
                               {{"y_rkdno", text(QStringLiteral("RK%1").arg(id))}, {"y_rkrq", text(day(i) + " 10:00:00")},
                                {"y_ckdm", text("01")}, {"y_rklx", text("01")}, {"y_gysid", text(supplier)},
                                {"y_jbr", text("张明")}, {"y_fhrq", text(day(i))}, {"y_fhph", text(QStringLiteral("PH%1").arg(id))},
                                {"y_ylykh", text(card)}, {"y_factory", text(brand)}, {"y_xhgg", text(modelText)},
                                {"y_wzdm", text(code)}, {"y_wzmc", text(name)}, {"y_color", text("黑色")},
                                {"y_package", text("01")}, {"y_sssl", number(1)}, {"y_jhje", amount(price)},
                                {"y_jxs", amount(price * 17 / 117)}, {"y_xsj", amount(price + 50000)},
                                {"y_pfj", amount(price + 20000)}, {"y_jcsl", number(i % 2)}, {"y_kwdm", text("A1")},
                                {"y_mdflag", number((i + 1) % 2)}}));
            break;
        case 3: {
            // Every eleventh record starting at 3 lands here, and i / 11 steps through the four
            // marks: record 3 gets -10000, record 14 -20000, record 25 -30000, and record 36 the
            // zero mark, so it takes 2000036 instead.
            const qint64 mark = invoiceMarks[(i / 11) % 4];
            const qint64 fph = mark != 0 ? mark : 2000000 + i;
            rows.push_back(row("m_mxk",
                               {{"m_id", number(id)}, {"m_kprq", text(day(i))}, {"m_skrq", text(day(i + 1))},
                                {"m_fph", number(fph)}, {"m_client_no", text(client)}, {"m_client", text("客户" + client)},
                                {"m_jbr", text("张明")}, {"m_kpr", text("李红")}, {"m_cklx", text("01")},
                                {"m_kpxz", number(i % 3)}, {"m_ylykh", text(card)}, {"m_sxh", number(1)},
                                {"m_ghsl", number(1)}, {"m_ssdj", amount(price + 50000)},
                                {"m_ssje", amount(price + 50000)}, {"m_jhdj", amount(price)}, {"m_cbje", amount(price)},
                                {"m_ml", amount(50000)}, {"m_zqdj", amount(price + 50000)}, {"m_kwdm", text("A1")}}));
            break;
        }
        case 4:
            rows.push_back(row("m_sfmd", {{"s_ylykh", text(card)}, {"s_mh", number(i % 4)}, {"s_code", text("工具包")},
                                          {"s_sl", number(1)}, {"s_kwdm", text("A1")}}));
            break;
        case 5:
            rows.push_back(row("m_tjmxk", {{"t_id", number(id)}, {"t_ylykh", text(card)}, {"t_yxsj", amount(price)},
                                           {"t_ypfj", amount(price - 1000)}, {"t_xxsj", amount(price - 5000)},
                                           {"t_xpfj", amount(price - 6000)}, {"t_tjrq", text(day(i))},
                                           {"t_tjr", text("王强")}}));
            break;
        case 6:
            rows.push_back(row("m_ydmxk", {{"y_id", number(id)}, {"y_ylykh", text(card)}, {"y_ycmh", text("A1")},
                                           {"y_yckwdm", text("A1")}, {"y_yccode", text("01")}, {"y_yrmh", text("B1")},
                                           {"y_yrkwdm", text("B1")}, {"y_yrcode", text("02")}, {"y_ycsl", number(1)},
                                           {"y_ydrq", text(day(i))}, {"y_ydr", text("王强")}}));
            break;
        case 7:
            // Integer division gives the same f_cdh to ids that share a block of eleven: ids 1001
            // to 1011 all get 91.
            rows.push_back(row("fpk", {{"f_id", number(id)}, {"f_kprq", text(day(i))}, {"f_cdh", number(id / 11)},
                                       {"f_fph", number(3000000 + i)}, {"f_client_no", text(client)},
                                       {"f_client", text("客户" + client)}, {"f_kpr", text("李红")},
                                       {"f_kpxz", number(1)}, {"f_ylykh", text(card)}, {"f_sxh", number(1)},
                                       {"f_ghsl", number(1)}, {"f_ssdj", amount(price)}, {"f_ssje", amount(price)},
                                       {"f_cklx", text("01")}}));
            break;
        case 8:
            // Odd records put the price in a_yinsje and zero in a_ysje, and even records the other
            // way round, so both columns get values.
            rows.push_back(row("cw_client_account",
                               {{"a_id", number(id)}, {"c_id", text(client)}, {"a_no", number(4000000 + i)},
                                {"a_date", text(day(i))}, {"a_yinsje", amount(i % 2 ? price : 0)},
                                {"a_ysje", amount(i % 2 ? 0 : price)}, {"a_summary", text("往来")},
                                {"a_sfkfs", text("01")}, {"a_assessor", text("李红")}}));
            break;
        case 9:
            rows.push_back(row("cw_server_account",
                               {{"a_id", number(id)}, {"s_id", text(supplier)}, {"a_no", number(5000000 + i)},
                                {"a_date", text(day(i))}, {"a_yinfje", amount(i % 2 ? price : 0)},
                                {"a_yfje", amount(i % 2 ? 0 : price)}, {"a_summary", text("往来")},
                                {"a_sfkfs", text("03")}, {"a_assessor", text("李红")}}));
            break;
        default:
            // Remainder 10: the purchase record names its model with the short texts only, without
            // the long suffix or the "-EXTRA-LONG" code, even when i % 7 == 3.
            rows.push_back(row("gcjl", {{"g_id", number(id)}, {"g_bxkh", text(QStringLiteral("BX%1").arg(id))},
                                        {"g_rrrq", text(day(i))}, {"g_unit", text("客户" + client)},
                                        {"g_xhgg", text(brand + QString::number(100 + model))},
                                        {"g_wzdm", text(QStringLiteral("M%1").arg(model, 3, 10, QChar('0')))},
                                        {"g_color", text("银色")}, {"g_cjh", text("CJ" + card)},
                                        {"g_fdjh", text("FD" + card)}, {"g_gcrq", text(day(i))},
                                        {"g_gcdj", amount(price + 50000)}}));
            break;
        }
    }
    return rows;
}

// The file is created and keyed first, then opened through a closed-style connection string;
// tables must exist before insertRows runs, so the order of these steps matters.
void makeEdition50File(const QString &path, const QString &password, const std::vector<schema::DataRow> &rows)
{
    db::sqlite::createFile(path, password);
    db::Connection connection(connstr::accessClosed(path, password));
    connection.open();
    schema::createTables(connection, schema::Schema::edition50());
    schema::insertRows(connection, schema::Schema::edition50(), rows);
}

}  // namespace upgrade
