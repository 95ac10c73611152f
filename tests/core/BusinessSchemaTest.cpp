/*
 * Checks the schemas the program builds against what its commands and upgrade expect: column kinds
 * and least text lengths, exact types of the user, rights and log tables, primary keys, the
 * generated SQLite script and PostgreSQL sheets, and the template, sample and dictionary rows.
 * Most column expectations are compact strings that cases() turns into Case records, which
 * expectColumns checks through markMatches, where one letter accepts a set of FieldKind values.
 * expectExact leaves no latitude, comparing kind and length exactly. Schema::business() is called
 * again and again, and the script test requires it to give the same text each time.
 */
#include "core/Schema.h"
#include "core/TableLists.h"
#include "QStringPrint.h"

#include <QSet>
#include <gtest/gtest.h>

using schema::Schema;
using K = db::FieldKind;

namespace {

// Column cases written "table: column MARK[min size], ...". MARK: T text, I integer,
// C currency, D date and time, N any number. A size is the least text length needed.
struct Case {
    // The table and column name the column to look up, mark holds one letter, and size is the
    // least length, with 0 meaning no minimum.
    QString table, column, mark;
    int size = 0;
};

// Each line splits at its first colon into a table name and a comma-separated item list, and each
// item splits at a blank into a column and a mark whose first letter is the kind and whose rest is
// the size. Example: "info_selfunit: s_id T8" gives table info_selfunit, column s_id, mark T, size
// 8, while "code T" gives size 0 because mid(1) is empty and toInt of an empty string is 0.
std::vector<Case> cases(std::initializer_list<const char *> lines)
{
    std::vector<Case> out;
    for (const char *line : lines) {
        const QString text = QString::fromLatin1(line);
        const QString table = text.section(':', 0, 0).trimmed();
        // section(':', 1) takes everything after the first colon, and the items are trimmed
        // because they follow ", " in the strings.
        for (const QString &item : text.section(':', 1).split(',')) {
            const QStringList parts = item.trimmed().split(' ');
            // value(1) returns an empty string when an item has no mark, and markMatches rejects
            // that.
            const QString mark = parts.value(1);
            out.push_back({table, parts[0], mark.left(1), mark.mid(1).toInt()});
        }
    }
    return out;
}

// An unknown or empty mark returns false, so a mistyped case fails instead of passing silently. N
// is the widest mark: it takes the three integer kinds, Float, Bcd and Currency, for columns whose
// numeric type may be any of these.
bool markMatches(const QString &mark, K kind)
{
    if (mark == "T")
        return kind == K::FixedText || kind == K::WideText || kind == K::Memo;
    if (mark == "I")
        return kind == K::SmallInt || kind == K::Integer || kind == K::LargeInt;
    if (mark == "C")
        return kind == K::Currency;
    if (mark == "D")
        return kind == K::DateTime;
    if (mark == "N")
        return kind == K::SmallInt || kind == K::Integer || kind == K::LargeInt || kind == K::Float
               || kind == K::Bcd || kind == K::Currency;
    return false;
}

// ASSERT_TRUE inside a void helper ends only this helper, so a missing table or column stops the
// check of the remaining cases in the list, while the calling test still finishes.
void expectColumns(const Schema &s, const std::vector<Case> &list)
{
    for (const Case &c : list) {
        const schema::Table *table = s.table(c.table);
        ASSERT_TRUE(table) << "missing table " << c.table.toStdString();
        const schema::Column *col = table->column(c.column);
        ASSERT_TRUE(col) << "missing column " << c.table.toStdString() << "." << c.column.toStdString();
        EXPECT_TRUE(markMatches(c.mark, col->kind()))
            << c.table.toStdString() << "." << c.column.toStdString() << " is " << col->typeText().toStdString()
            << ", expected " << c.mark.toStdString();
        // A size of 0 skips the length check, and otherwise a longer column passes, since only the
        // lower bound is tested.
        if (c.size) {
            EXPECT_GE(col->length, c.size) << c.table.toStdString() << "." << c.column.toStdString();
        }
    }
}

// Unlike Case, size is compared with EXPECT_EQ, so for a non-text kind the column's length must
// really be 0.
struct Exact {
    const char *table;
    const char *column;
    K kind;
    int size;  // text length; 0 for other kinds
};

void expectExact(const Schema &s, std::initializer_list<Exact> list)
{
    for (const Exact &e : list) {
        const schema::Table *table = s.table(e.table);
        ASSERT_TRUE(table) << e.table;
        const schema::Column *col = table->column(e.column);
        ASSERT_TRUE(col) << e.table << "." << e.column;
        EXPECT_EQ(col->kind(), e.kind) << e.table << "." << e.column;
        EXPECT_EQ(col->length, e.size) << e.table << "." << e.column;
    }
}

TEST(BusinessSchema, HoldsExactlyTheAccountTables)
{
    // The lists of TableLists.h are the one place their sizes are written: each names
    // every entry once, and the schema holds exactly the account tables.
    const auto once = [](const QStringList &names) { return QSet<QString>(names.begin(), names.end()).size() == names.size(); };
    const QStringList &list = tables::accountTables();
    EXPECT_TRUE(once(list));
    const QStringList names = Schema::business().tableNames();
    // Set equality alone would ignore a table the schema names twice, which is why the next line
    // also compares the counts.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(list.begin(), list.end()));
    EXPECT_EQ(names.size(), list.size());

    // Every table to clear must be an account table, while the running-number list is only checked
    // for repeats.
    EXPECT_TRUE(once(tables::clearTables()));
    for (const QString &t : tables::clearTables())
        EXPECT_TRUE(list.contains(t)) << t.toStdString();
    EXPECT_TRUE(once(tables::clearedRunningNumbers()));
}

// Each view must end in "view" and name at least one table it uses; the test's name ties the
// suffix to the template copy skipping views.
TEST(BusinessSchema, ViewsAreSkippedByTheTemplateCopy)
{
    const Schema &s = Schema::business();
    ASSERT_FALSE(s.views().empty());
    for (const schema::View &v : s.views()) {
        EXPECT_TRUE(v.name.endsWith("view")) << v.name.toStdString();
        EXPECT_FALSE(v.uses.isEmpty());
    }
}

// Marks and minimum sizes let the schema use a wider column or another kind of the same family
// without breaking this test, while a missing column or a number where text is expected still
// fails.
TEST(BusinessSchema, ColumnsTheCommandsUse)
{
    expectColumns(Schema::business(), cases({
        // code tables
        "dm_cklx: code T, name T", "dm_kczt: code T, name T", "dm_rklx: code T, name T",
        "dm_sfkfs: code T, name T", "dm_sheng: code T, name T", "dm_storage: code T, name T",
        "dm_color: code T, name T", "dm_package: code T, name T", "dm_xsdq: code T, name T, parent_code T",
        "dm_client_type: code T, name T", "dm_shi: sheng_code T, code T, name T", "dm_taxrate: tax_rate C",
        "dm_workman: name T, dealwith_flag I, finance_flag I, storemanager_flag I, lister_flag I, manager_flag I, "
        "receiverr_flag I, makeinvoice_flag I, assessor_flag I, linkman_flag I, typist_flag I",
        // master data
        "info_rjyl: r_no I, r_note T",
        "info_selfunit: s_id T8, s_name T60, s_short T20, s_addr T60, s_paiid T, s_taxno T, s_bankname T40, "
        "s_bankno T30, s_beginfph C, s_lxtele T20, s_lxfax T20, s_post T6, s_note T",
        "info_finance_section: finance_month I, yw_begin_month I, yw_begin_day I, yw_end_month I, yw_end_day I, "
        "cw_begin_month I, cw_begin_day I, cw_end_month I, cw_end_day I",
        "info_moto_all: m_id I, m_brand T, m_model T30, m_bh T14, m_config T, m_name T30, m_style T, m_short T, "
        "m_note T, m_ref_price C, m_ref_pfj C, m_ref_xsj C, m_ref_fl N, m_ref_yf N, m_max_stock C, m_min_stock C, "
        "m_no I, m_series T, m_barcode_no T, m_barcode_name T, m_cjh_prefix T, m_fdjh_prefix T, m_choose I",
        "info_server: s_id T, s_code T, s_name T, s_short T, s_addr T, s_taxno T, s_bankname T, s_bankno T, "
        "s_fr_name T, s_fr_sfz T, s_lxr_name T, s_lxtele T, s_lxfax T, s_post T, s_http T, s_email T, s_note T, "
        "s_choose I, s_balance C, s_balance_yw N, s_date D",
        "info_client: c_id T, c_code T, c_name T, c_short T, c_addr T, c_taxno T, c_bankname T, c_bankno T, "
        "c_client_type T, c_fr_name T, c_fr_sfz T, c_lxr_name T, c_lxtele T, c_lxfax T, c_post T, c_http T, "
        "c_email T, c_note T, c_choose I, c_rebate C, c_balance C, c_date D",
        "info_client_salearea: code T, c_id T",
        "sysmaxid: m_name T, m_no I",
        // documents
        "m_yhjhd: y_id I, y_yhdno T, y_yhrq D, y_gysid T, y_jbr T, y_rry T, y_note T, y_spid I, y_color T, "
        "y_yhsl I, y_wdsl I, y_xjhj C, y_jhje C, y_xsj C, y_pfj C, y_wzbz T",
        "m_yhjhmxd: y_id I, y_yhdno T, y_yhrq D, y_gysid T, y_jbr T, y_rry T, y_note T, y_spid I, y_color T, "
        "y_yhsl I, y_wdsl I, y_xjhj C, y_jhje C, y_xsj C, y_pfj C, y_wzbz T",
        "m_ylykd: y_rkdno T, y_rkrq D, y_ckdm T, y_rklx T, y_gysid T, y_jbr T, y_fhrq D, y_fhaddr T, y_fhph T, "
        "y_dhrq D, y_dhaddr T, y_rry T, y_fhy T, y_cgy T, y_note T, y_ylykh T, y_spid I, y_color T, y_package T, "
        "y_sssl I, y_xjhj C, y_jhje C, y_jxs C, y_xsj C, y_pfj C, y_jcsl I, y_dxss I, y_fkrq D, y_zhxsq D, "
        "y_kwdm T, y_mdflag I, y_wzbz T, y_orig_rkdno T",
        "m_mxk: m_id I, m_kprq D, m_skrq D, m_fph T12, m_client_no T, m_client T, m_client_no1 T, m_client1 T, "
        "m_server_no T, m_server T, m_jbr T, m_kpr T, m_sky T, m_fhr T, m_cklx T, m_kpxz I, m_note1 T, "
        "m_note2 T, m_note3 T, m_ylykh T, m_sxh I, m_ghsl I, m_ssdj C, m_ssje C, m_xxs C, m_rebate C, m_jhdj C, "
        "m_cbje C, m_ml C, m_zqdj C, m_yfdj N, m_yfje N, m_fldj N, m_flje N, m_kwdm T, m_account I, m_finance I",
        "m_sfmd: s_ylykh T, s_mh I, s_code T, s_sl I, s_kwdm T",
        "m_pdb: y_spid I",
        "m_tjmxk: t_id I, t_ylykh T, t_yxsj C, t_ypfj C, t_xxsj C, t_xpfj C, t_tjrq D, t_tjr T, t_note T",
        "m_ydmxk: y_id I, y_ylykh T, y_ycmh T, y_yckwdm T, y_yccode T, y_yrmh T, y_yrkwdm T, y_yrcode T, "
        "y_ycsl I, y_ydrq D, y_ydr T",
        "fpk: f_id I, f_kprq D, f_skrq D, f_cdh I, f_fph T, f_client_no T, f_client T, f_client_no1 T, "
        "f_client1 T, f_addr T, f_tele T, f_bankname T, f_bankno T, f_taxno T, f_jbr T, f_kpr T, f_sky T, "
        "f_note1 T, f_note2 T, f_note3 T, f_kpxz I, f_jzf I, f_ylykh T, f_sxh I, f_kwdm T, f_ghsl I, f_ssdj C, "
        "f_ssje C, f_xxs C, f_rebate C, f_jhdj C, f_cbje C, f_ml C, f_zqdj C, f_yfdj N, f_yfje N, f_fldj N, "
        "f_flje N, f_cklx T",
        "cw_client_account: a_id I, c_id T, c_id1 T, a_no T, a_date D, a_yinsje C, a_ysje C, a_summary T, "
        "a_sfkfs T, a_assessor T, a_remark T",
        "cw_server_account: a_id I, s_id T, a_no T, a_date D, a_yinfje C, a_yfje C, a_summary T, a_sfkfs T, "
        "a_assessor T, a_remark T",
        "yw_server_account: s_id T",
        "gcjl: g_id I, g_bxkh T, g_rrrq D, g_unit T, g_addr T, g_post T, g_lxdh T, g_brand T, g_model T, g_bh T, "
        "g_config T, g_color T, g_cjh T, g_fdjh T, g_ccrq D, g_gcrq D, g_gcdj C, g_gcfp T, g_note T, g_hgzh T",
    }));
}

// These columns are pinned by kind and length, so even widening a column fails; the sysuser texts
// here are FixedText while the other tables use WideText.
TEST(BusinessSchema, UserRightsAndLogTables)
{
    const Schema &s = Schema::business();
    expectExact(s, {
        {"sysuser", "user_name", K::FixedText, 10},
        {"sysuser", "user_fullname", K::FixedText, 20},
        {"sysuser", "user_password", K::FixedText, 10},
        {"sysfuncitems", "id", K::Integer, 0},
        {"sysfuncitems", "description", K::WideText, 30},
        {"sysfuncitems", "itemname", K::WideText, 50},
        {"sysfuncitems", "itemclass", K::WideText, 30},
        {"sysfuncitems", "parentid", K::Integer, 0},
        {"sysusersecurity", "user_name", K::WideText, 10},
        {"sysusersecurity", "funcid", K::Integer, 0},
        {"sysusersecurity", "funcenabled", K::SmallInt, 0},
        {"sysusersecurity", "funcvisibled", K::SmallInt, 0},
        {"dm_storage", "code", K::WideText, 2},
        {"dm_storage", "name", K::WideText, 20},
        {"sysuserstorage", "user_name", K::WideText, 10},
        {"sysuserstorage", "code", K::WideText, 2},
        {"systemp", "t_id", K::Integer, 0},
        {"systemp", "t_name", K::WideText, 20},
        {"systemp", "t_string", K::WideText, 100},
        {"syslog", "id", K::Integer, 0},
        {"syslog", "user_name", K::WideText, 10},
        {"syslog", "s_datetime", K::DateTime, 0},
        {"syslog", "s_note", K::WideText, 100},
    });
    // The keys the commands rely on.
    EXPECT_EQ(s.table("sysuser")->primaryKey, QStringList{"user_name"});
    EXPECT_EQ(s.table("sysfuncitems")->primaryKey, QStringList{"id"});
    // QStringList comparison depends on order, so a composite key must list user_name before
    // funcid, or before code below.
    EXPECT_EQ(s.table("sysusersecurity")->primaryKey, QStringList({"user_name", "funcid"}));
    EXPECT_EQ(s.table("sysuserstorage")->primaryKey, QStringList({"user_name", "code"}));
    EXPECT_EQ(s.table("systemp")->primaryKey, QStringList{"t_id"});
    EXPECT_EQ(s.table("syslog")->primaryKey, QStringList{"id"});
    EXPECT_EQ(s.table("dm_storage")->primaryKey, QStringList{"code"});
    EXPECT_EQ(s.table("sysmaxid")->primaryKey, QStringList{"m_name"});
    EXPECT_EQ(s.table("info_moto_all")->primaryKey, QStringList{"m_id"});
}

// Both columns must accept NULL and carry no default, so a model row inserted without them stays
// empty rather than receiving a value.
TEST(BusinessSchema, ModelsCreatedByTheUpgradeLeaveNumberAndSeriesEmpty)
{
    const schema::Table *moto = Schema::business().table("info_moto_all");
    for (const char *name : {"m_no", "m_series"}) {
        EXPECT_FALSE(moto->column(name)->notNull) << name;
        EXPECT_FALSE(moto->column(name)->defaultValue.has_value()) << name;
    }
}

// tableNames is compared with a list, so the console schema must hold these three tables and no
// others, in this order. Its sysuser columns are WideText, unlike the FixedText ones of the
// business schema.
TEST(ConsoleSchema, OperatorsRunningNumbersAndDictionary)
{
    const Schema &s = Schema::console();
    EXPECT_EQ(s.tableNames(), QStringList({"sysuser", "sysmaxid", "datadictionary"}));
    expectExact(s, {
        {"sysuser", "user_name", K::WideText, 10},
        {"sysuser", "user_fullname", K::WideText, 20},
        {"sysmaxid", "m_no", K::Integer, 0},
        {"datadictionary", "table_name", K::WideText, 30},
        {"datadictionary", "field_no", K::Integer, 0},
        {"datadictionary", "field_name", K::WideText, 30},
        {"datadictionary", "chinese_name", K::WideText, 60},
        {"datadictionary", "field_type", K::WideText, 20},
        {"datadictionary", "field_length", K::Integer, 0},
        {"datadictionary", "field_precision", K::Integer, 0},
        {"datadictionary", "allow_null", K::SmallInt, 0},
        {"datadictionary", "default_value", K::WideText, 20},
        {"datadictionary", "field_remark", K::WideText, 100},
    });
    // The stored password is wide text with room for at least 100 characters.
    const schema::Column *password = s.table("sysuser")->column("user_password");
    EXPECT_EQ(password->kind(), K::WideText);
    EXPECT_GE(password->length, 100);  // a PBKDF2 verifier with salt and count
    EXPECT_TRUE(s.table("sysmaxid")->column("m_name")->kind() == K::WideText);
    EXPECT_EQ(s.table("sysuser")->primaryKey, QStringList{"user_name"});
    // The dictionary key is table plus field name, so a field name can appear only once per table.
    EXPECT_EQ(s.table("datadictionary")->primaryKey, QStringList({"table_name", "field_name"}));
}

TEST(Edition50Schema, SourceColumnsOfTheUpgrade)
{
    // Which tables it holds is compared with the upgrade's own list in the upgrade's tests.
    const Schema &s = Schema::edition50();
    // The 5.0 names differ in places from the business schema, for example m_pp instead of m_brand
    // and c_type instead of c_client_type, and m_fph, f_fph and a_no are currency here but text in
    // the business schema.
    expectColumns(s, cases({
        "dm_cklx: code T, name T", "dm_kczt: code T, name T", "dm_rklx: code T, name T",
        "dm_sfkfs: code T, name T", "dm_sheng: code T, name T", "dm_storage: code T, name T",
        "dm_color: code T, name T", "dm_package: code T, name T", "dm_xsdq: code T, name T",
        "dm_client_type: code T, name T", "dm_shi: sheng_code T, code T, name T", "dm_taxrate: tax_rate C",
        "dm_workman: name T, dealwith_flag I, finance_flag I, storemanager_flag I, lister_flag I, manager_flag I, "
        "receiverr_flag I, makeinvoice_flag I, assessor_flag I, linkman_flag I, typist_flag I",
        "info_rjyl: r_no I, r_note T",
        "info_selfunit: s_id T, s_name T, s_short T, s_addr T, s_paiid T, s_taxno T, s_bankname T, s_bankno T, "
        "s_beginfph C, s_lxtele T, s_lxfax T, s_post T, s_note T",
        "info_finance_section: finance_month I, yw_begin_month I, yw_begin_day I, yw_end_month I, yw_end_day I, "
        "cw_begin_month I, cw_begin_day I, cw_end_month I, cw_end_day I",
        "info_moto_all: m_id I, m_pp T, m_model T, m_bh T, m_name T, m_note T, m_ref_price C, m_ref_pfj C, "
        "m_ref_xsj C, m_max_stock C, m_min_stock C, m_barcode_no T, m_barcode_name T, m_choose I",
        "info_query_model_def: m_id I, m_no I, m_series T",
        "info_server: s_id T, s_code T, s_name T, s_short T, s_addr T, s_taxno T, s_bankname T, s_bankno T, "
        "s_fr_name T, s_fr_sfz T, s_lxr_name T, s_lxtele T, s_lxfax T, s_post T, s_http T, s_email T, s_note T, "
        "s_choose I",
        "info_client: c_id T, c_code T, c_name T, c_short T, c_addr T, c_taxno T, c_bankname T, c_bankno T, "
        "c_type T, c_fr_name T, c_fr_sfz T, c_lxr_name T, c_lxtele T, c_lxfax T, c_post T, c_http T, c_email T, "
        "c_note T, c_choose I, c_rebate C",
        "sysuser: user_name T, user_password T, user_fullname T",
        "m_yhjhd: y_id I, y_yhdno T, y_yhrq D, y_gysid T, y_jbr T, y_rry T, y_note T, y_factory T, y_xhgg T, "
        "y_wzdm T, y_wzmc T, y_color T, y_yhsl I, y_wdsl I, y_xjhj C, y_jhje C, y_xsj C, y_pfj C, y_wzbz T",
        "m_yhjhmxd: y_id I, y_yhdno T, y_yhrq D, y_gysid T, y_jbr T, y_rry T, y_note T, y_factory T, y_xhgg T, "
        "y_wzdm T, y_wzmc T, y_color T, y_yhsl I, y_wdsl I, y_xjhj C, y_jhje C, y_xsj C, y_pfj C, y_wzbz T",
        "m_ylykd: y_rkdno T, y_rkrq D, y_ckdm T, y_rklx T, y_gysid T, y_jbr T, y_fhrq D, y_fhaddr T, y_fhph T, "
        "y_dhrq D, y_dhaddr T, y_rry T, y_fhy T, y_cgy T, y_note T, y_ylykh T, y_factory T, y_xhgg T, y_wzdm T, "
        "y_wzmc T, y_color T, y_package T, y_sssl I, y_xjhj C, y_jhje C, y_jxs C, y_xsj C, y_pfj C, y_jcsl I, "
        "y_dxss I, y_fkrq D, y_zhxsq D, y_kwdm T, y_mdflag I, y_wzbz T, y_orig_rkdno T",
        "m_mxk: m_id I, m_kprq D, m_skrq D, m_fph C, m_client_no T, m_client T, m_jbr T, m_kpr T, m_sky T, "
        "m_fhr T, m_cklx T, m_kpxz I, m_note1 T, m_note2 T, m_note3 T, m_ylykh T, m_sxh I, m_ghsl I, m_ssdj C, "
        "m_ssje C, m_xxs C, m_rebate C, m_jhdj C, m_cbje C, m_ml C, m_zqdj C, m_kwdm T",
        "m_sfmd: s_ylykh T, s_mh I, s_code T, s_sl I, s_kwdm T",
        "m_tjmxk: t_id I, t_ylykh T, t_yxsj C, t_ypfj C, t_xxsj C, t_xpfj C, t_tjrq D, t_tjr T, t_note T",
        "m_ydmxk: y_id I, y_ylykh T, y_ycmh T, y_yckwdm T, y_yccode T, y_yrmh T, y_yrkwdm T, y_yrcode T, "
        "y_ycsl I, y_ydrq D, y_ydr T",
        "fpk: f_id I, f_kprq D, f_skrq D, f_cdh I, f_fph C, f_client_no T, f_client T, f_addr T, f_tele T, "
        "f_bankname T, f_bankno T, f_taxno T, f_jbr T, f_kpr T, f_sky T, f_note1 T, f_note2 T, f_note3 T, "
        "f_kpxz I, f_jzf I, f_ylykh T, f_sxh I, f_kwdm T, f_ghsl I, f_ssdj C, f_ssje C, f_xxs C, f_rebate C, "
        "f_jhdj C, f_cbje C, f_ml C, f_zqdj C, f_cklx T",
        "cw_client_account: a_id I, c_id T, a_no C, a_date D, a_yinsje C, a_ysje C, a_summary T, a_sfkfs T, "
        "a_assessor T",
        "cw_server_account: a_id I, s_id T, a_no C, a_date D, a_yinfje C, a_yfje C, a_summary T, a_sfkfs T, "
        "a_assessor T",
        "gcjl: g_id I, g_bxkh T, g_rrrq D, g_unit T, g_addr T, g_post T, g_lxdh T, g_xhgg T, g_wzdm T, g_color T, "
        "g_cjh T, g_fdjh T, g_ccrq D, g_gcrq D, g_gcdj C, g_gcfp T, g_note T, g_hgzh T",
    }));
    // Model texts longer than the model table's columns must be possible in 5.0 data.
    const schema::Table *moto = Schema::business().table("info_moto_all");
    EXPECT_GT(s.table("m_yhjhd")->column("y_xhgg")->length, moto->column("m_model")->length);
    EXPECT_GT(s.table("m_yhjhd")->column("y_wzdm")->length, moto->column("m_bh")->length);
}

// The script must match a second call and a build from the resource file, so its text cannot
// depend on hash or call order. The trailing " (\n" in the count keeps one table name from
// matching inside another, longer statement.
TEST(BusinessSchema, ScriptsAreDeterministicAndComplete)
{
    const Schema &s = Schema::business();
    const QString script = s.sqliteScript();
    EXPECT_EQ(script, Schema::business().sqliteScript());
    EXPECT_EQ(script, Schema::fromFile(":/data/schema/business.schema").sqliteScript());
    for (const QString &t : tables::accountTables())
        EXPECT_EQ(script.count(QStringLiteral("CREATE TABLE %1 (\n").arg(t)), 1) << t.toStdString();

    // There is one sheet per account table and per view, and each name must be strictly greater
    // than the one before, which means sorted with no repeats. A sheet's lines pair one to one
    // with its remarks, and its text must open with a lowercase create statement of the matching
    // kind.
    const std::vector<schema::Sheet> sheets = s.postgresSheets();
    EXPECT_EQ(sheets.size(), size_t(tables::accountTables().size()) + s.views().size());
    for (size_t i = 1; i < sheets.size(); ++i)
        EXPECT_LT(sheets[i - 1].name, sheets[i].name);
    for (const schema::Sheet &sheet : sheets) {
        EXPECT_EQ(sheet.lines.size(), sheet.remarks.size());
        EXPECT_EQ(sheet.isView, sheet.name.endsWith("view")) << sheet.name.toStdString();
        EXPECT_TRUE(sheet.text().startsWith(sheet.isView ? "create view " + sheet.name : "create table " + sheet.name));
    }
}

// checkData must accept every template row against the business schema, and the file name passed
// is the one its messages would name.
TEST(SchemaData, TemplateRowsFitTheSchema)
{
    const auto &rows = schema::templateData();
    ASSERT_FALSE(rows.empty());
    EXPECT_NO_THROW(schema::checkData(Schema::business(), rows, "template-data.sql"));
    QSet<QString> filled;
    for (const schema::DataRow &row : rows)
        filled.insert(row.table);
    // The initialisation wizard writes these; an account with an own-company row counts
    // as initialised.
    for (const char *t : {"info_selfunit", "sysuser", "dm_storage", "dm_xsdq", "info_finance_section"})
        EXPECT_FALSE(filled.contains(t)) << t;
    // The code tables and the system tables dm_kpxz, sysworddef and sysruleno must come with rows
    // in the template.
    for (const char *t : {"dm_cklx", "dm_rklx", "dm_sfkfs", "dm_sheng", "dm_shi", "dm_taxrate", "dm_color",
                          "dm_package", "dm_client_type", "dm_kpxz", "sysfuncitems", "sysworddef", "sysruleno"})
        EXPECT_TRUE(filled.contains(t)) << t;
}

// The sample rows are checked after the template rows in one call, so checkData sees both sets
// together.
TEST(SchemaData, SampleRowsFitTheSchemaOnTopOfTheTemplate)
{
    std::vector<schema::DataRow> rows = schema::templateData();
    const auto &sample = schema::sampleData();
    rows.insert(rows.end(), sample.begin(), sample.end());
    EXPECT_NO_THROW(schema::checkData(Schema::business(), rows, "sample-data.sql"));
    int selfUnit = 0;
    for (const schema::DataRow &row : sample)
        selfUnit += row.table == "info_selfunit";
    EXPECT_EQ(selfUnit, 1);
}

TEST(SchemaData, DictionaryRowsFitTheConsoleDatabase)
{
    // Each dictionary row describes one column of a business table, so the row count must equal
    // the total column count, and the rows must fit the console schema's datadictionary.
    const auto rows = schema::dictionaryRows(Schema::business());
    size_t columns = 0;
    for (const schema::Table &t : Schema::business().tables())
        columns += t.columns.size();
    EXPECT_EQ(rows.size(), columns);
    EXPECT_NO_THROW(schema::checkData(Schema::console(), rows));
    const schema::DataRow &first = rows.front();  // dm_cklx.code
    EXPECT_EQ(first.values[0].text, "dm_cklx");
    // The field number counts from 1, and the length of dm_cklx.code comes back as the text "4".
    EXPECT_EQ(first.values[1].text, "1");
    EXPECT_EQ(first.values[2].text, "code");
    EXPECT_EQ(first.values[4].text, "VARCHAR");
    EXPECT_EQ(first.values[5].text, "4");
    EXPECT_EQ(first.values[7].text, "0");  // the key is not null
}

}  // namespace
