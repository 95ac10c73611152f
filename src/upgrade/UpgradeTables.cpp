/*
 * Holds the 31 table rules of the upgrade, in copy order: thirteen code tables, seven system
 * information tables, then eleven business tables. Each rule names the destination table, its
 * stage, the select that reads the 5.0 file, and the parsed column rules. It also records whether
 * the table's records name a model. tableRules builds the list once, and stageText gives the wait
 * window's text for each stage.
 */
#include "upgrade/UpgradeTables.h"

#include "platform/Error.h"

#include <QHash>

namespace upgrade {

namespace {

// Columns are written "column:MARK" or "column=sourcecolumn:MARK", separated by blanks.
std::vector<ColumnRule> columns(const QString &text)
{
    // Maps each mark after the colon to how RecordConverter fills the column; a mark missing from
    // this table makes the whole rule text invalid.
    static const QHash<QString, Source> marks = {
        {"T", Source::Text},           {"T?", Source::OptionalText}, {"I", Source::Integer},
        {"C", Source::Currency},       {"D", Source::DateTime},      {"empty", Source::EmptyText},
        {"0", Source::Zero},           {"1", Source::One},           {"earliest", Source::EarliestDate},
        {"model", Source::ModelNumber}, {"number", Source::NumberText}, {"fph", Source::InvoiceNumber},
        {"kpxz", Source::InvoiceKind}, {"qno", Source::QueryNumber}, {"qseries", Source::QuerySeries},
    };
    std::vector<ColumnRule> rules;
    for (const QString &item : text.split(' ', Qt::SkipEmptyParts)) {
        // Splits at the last colon, so the mark itself holds no colon: "m_brand=m_pp:T" gives
        // column m_brand, source m_pp and mark Text, and "y_id:I" uses y_id as both.
        const qsizetype colon = item.lastIndexOf(':');
        const QString names = item.left(colon);
        const QString mark = item.mid(colon + 1);
        // A colon at position 0 or none at all (-1), or an unknown mark, throws with the offending
        // item when tableRules is first built.
        if (colon < 1 || !marks.contains(mark))
            throw Error(QStringLiteral("bad upgrade column rule: ") + item);
        const qsizetype equals = names.indexOf('=');
        const QString column = equals < 0 ? names : names.left(equals);
        const QString source = equals < 0 ? names : names.mid(equals + 1);
        rules.push_back({column, marks.value(mark), source});
    }
    return rules;
}

// Code tables read only code and name, so other columns in the 5.0 table are not copied.
TableRule codeTable(const QString &table)
{
    return {table, Stage::Codes, "select code,name from " + table, columns("code:T name:T")};
}

// Reads every column, so the converter finds the source columns by name; resolvesModel is set for
// the tables whose rules carry a model mark.
TableRule selectAll(const QString &table, Stage stage, const QString &rule, bool resolvesModel = false)
{
    return {table, stage, "select * from " + table, columns(rule), resolvesModel};
}

// Shared by both plan tables, m_yhjhd and m_yhjhmxd, which therefore read and write the same
// columns.
const QString PlanColumns = QStringLiteral(
    "y_id:I y_yhdno:T y_yhrq:D y_gysid:T y_jbr:T y_rry:T y_note:T y_spid:model y_color:T y_yhsl:I "
    "y_wdsl:I y_xjhj:C y_jhje:C y_xsj:C y_pfj:C y_wzbz:T");

std::vector<TableRule> makeRules()
{
    std::vector<TableRule> rules;
    for (const char *table : {"dm_cklx", "dm_kczt", "dm_rklx", "dm_sfkfs", "dm_sheng", "dm_storage", "dm_color",
                              "dm_package", "dm_xsdq", "dm_client_type"})
        rules.push_back(codeTable(QString::fromLatin1(table)));
    // dm_shi and dm_taxrate have their own selects because their columns differ from the code and
    // name pair.
    rules.push_back({"dm_shi", Stage::Codes, "select sheng_code,code,name from dm_shi",
                     columns("sheng_code:T code:T name:T")});
    rules.push_back({"dm_taxrate", Stage::Codes, "select tax_rate from dm_taxrate", columns("tax_rate:C")});
    rules.push_back(selectAll("dm_workman", Stage::Codes,
                              "name:T dealwith_flag:I finance_flag:I storemanager_flag:I lister_flag:I "
                              "manager_flag:I receiverr_flag:I makeinvoice_flag:I assessor_flag:I "
                              "linkman_flag:I typist_flag:I"));

    rules.push_back(selectAll("info_rjyl", Stage::SystemInfo, "r_no:I r_note:T"));
    rules.push_back(selectAll("info_selfunit", Stage::SystemInfo,
                              "s_id:T s_name:T s_short:T s_addr:T s_paiid:T s_taxno:T s_bankname:T s_bankno:T "
                              "s_beginfph:C s_lxtele:T s_lxfax:T s_post:T s_note:T"));
    rules.push_back(selectAll("info_finance_section", Stage::SystemInfo,
                              "finance_month:I yw_begin_month:I yw_begin_day:I yw_end_month:I yw_end_day:I "
                              "cw_begin_month:I cw_begin_day:I cw_end_month:I cw_end_day:I"));
    // m_no and m_series come from the model's query definition rather than from this table, and
    // the barcode columns may be absent from the source.
    rules.push_back(selectAll("info_moto_all", Stage::SystemInfo,
                              "m_id:I m_brand=m_pp:T m_model:T m_bh:T m_config:empty m_name:T m_style:empty "
                              "m_short:empty m_note:T m_ref_price:C m_ref_pfj:C m_ref_xsj:C m_ref_fl:0 m_ref_yf:0 "
                              "m_max_stock:C m_min_stock:C m_no:qno m_series:qseries m_barcode_no:T? "
                              "m_barcode_name:T? m_cjh_prefix:empty m_fdjh_prefix:empty m_choose:I"));
    rules.push_back(selectAll("info_server", Stage::SystemInfo,
                              "s_id:T s_code:T s_name:T s_short:T s_addr:T s_taxno:T s_bankname:T s_bankno:T "
                              "s_fr_name:T s_fr_sfz:T s_lxr_name:T s_lxtele:T s_lxfax:T s_post:T s_http:T "
                              "s_email:T s_note:T s_choose:I s_balance:0 s_balance_yw:0 s_date:earliest"));
    // c_lxtele is taken from the source column of the same name.
    rules.push_back(selectAll("info_client", Stage::SystemInfo,
                              "c_id:T c_code:T c_name:T c_short:T c_addr:T c_taxno:T c_bankname:T c_bankno:T "
                              "c_client_type=c_type:T c_fr_name:T c_fr_sfz:T c_lxr_name:T c_lxtele:T c_lxfax:T "
                              "c_post:T c_http:T c_email:T c_note:T c_choose:I c_rebate:C c_balance:0 "
                              "c_date:earliest"));
    rules.push_back(selectAll("sysuser", Stage::SystemInfo, "user_name:T user_password:T user_fullname:T"));

    rules.push_back(selectAll("m_yhjhd", Stage::Business, PlanColumns, true));
    rules.push_back(selectAll("m_yhjhmxd", Stage::Business, PlanColumns, true));
    // y_fhph is taken from the source column of the same name.
    rules.push_back(selectAll("m_ylykd", Stage::Business,
                              "y_rkdno:T y_rkrq:D y_ckdm:T y_rklx:T y_gysid:T y_jbr:T y_fhrq:D y_fhaddr:T "
                              "y_fhph:T y_dhrq:D y_dhaddr:T y_rry:T y_fhy:T y_cgy:T y_note:T y_ylykh:T "
                              "y_spid:model y_color:T y_package:T y_sssl:I y_xjhj:C y_jhje:C y_jxs:C y_xsj:C "
                              "y_pfj:C y_jcsl:I y_dxss:I y_fkrq:D y_zhxsq:D y_kwdm:T y_mdflag:I y_wzbz:T "
                              "y_orig_rkdno:T",
                              true));
    // m_fph and m_kpxz go through the invoice conversions, and m_account and m_finance are set to
    // 1 on every upgraded record.
    rules.push_back(selectAll("m_mxk", Stage::Business,
                              "m_id:I m_kprq:D m_skrq:D m_fph:fph m_client_no:T m_client:T m_client_no1:empty "
                              "m_client1:empty m_server_no:empty m_server:empty m_jbr:T m_kpr:T m_sky:T m_fhr:T "
                              "m_cklx:T m_kpxz:kpxz m_note1:T m_note2:T m_note3:T m_ylykh:T m_sxh:I m_ghsl:I "
                              "m_ssdj:C m_ssje:C m_xxs:C m_rebate:C m_jhdj:C m_cbje:C m_ml:C m_zqdj:C m_yfdj:0 "
                              "m_yfje:0 m_fldj:0 m_flje:0 m_kwdm:T m_account:1 m_finance:1"));
    rules.push_back(selectAll("m_sfmd", Stage::Business, "s_ylykh:T s_mh:I s_code:T s_sl:I s_kwdm:T"));
    rules.push_back(selectAll("m_tjmxk", Stage::Business,
                              "t_id:I t_ylykh:T t_yxsj:C t_ypfj:C t_xxsj:C t_xpfj:C t_tjrq:D t_tjr:T t_note:T"));
    rules.push_back(selectAll("m_ydmxk", Stage::Business,
                              "y_id:I y_ylykh:T y_ycmh:T y_yckwdm:T y_yccode:T y_yrmh:T y_yrkwdm:T y_yrcode:T "
                              "y_ycsl:I y_ydrq:D y_ydr:T"));
    rules.push_back(selectAll("fpk", Stage::Business,
                              "f_id:I f_kprq:D f_skrq:D f_cdh:I f_fph:number f_client_no:T f_client:T "
                              "f_client_no1:empty f_client1:empty f_addr:T f_tele:T f_bankname:T f_bankno:T "
                              "f_taxno:T f_jbr:T f_kpr:T f_sky:T f_note1:T f_note2:T f_note3:T f_kpxz:I f_jzf:I "
                              "f_ylykh:T f_sxh:I f_kwdm:T f_ghsl:I f_ssdj:C f_ssje:C f_xxs:C f_rebate:C f_jhdj:C "
                              "f_cbje:C f_ml:C f_zqdj:C f_yfdj:0 f_yfje:0 f_fldj:0 f_flje:0 f_cklx:T"));
    rules.push_back(selectAll("cw_client_account", Stage::Business,
                              "a_id:I c_id:T c_id1:empty a_no:number a_date:D a_yinsje:C a_ysje:C a_summary:T "
                              "a_sfkfs:T a_assessor:T a_remark:empty"));
    rules.push_back(selectAll("cw_server_account", Stage::Business,
                              "a_id:I s_id:T a_no:number a_date:D a_yinfje:C a_yfje:C a_summary:T a_sfkfs:T "
                              "a_assessor:T a_remark:empty"));
    // g_model and g_bh are read from g_xhgg and g_wzdm. This is the one table whose failed record
    // ends the upgrade, as decided in RecordWriter.
    rules.push_back(selectAll("gcjl", Stage::Business,
                              "g_id:I g_bxkh:T g_rrrq:D g_unit:T g_addr:T g_post:T g_lxdh:T g_brand:empty "
                              "g_model=g_xhgg:T g_bh=g_wzdm:T g_config:empty g_color:T g_cjh:T g_fdjh:T g_ccrq:D "
                              "g_gcrq:D g_gcdj:C g_gcfp:T g_note:T g_hgzh:T"));
    return rules;
}

}  // namespace

// Built on the first call and shared afterwards. If a rule text throws, the static is left unset
// and the next call tries again.
const std::vector<TableRule> &tableRules()
{
    static const std::vector<TableRule> rules = makeRules();
    return rules;
}

// The text is shown as the stage line of the wait window; a value outside the three stages gives
// an empty text.
QString stageText(Stage stage)
{
    switch (stage) {
    case Stage::Codes:
        return QStringLiteral("正在升级代码数据...");
    case Stage::SystemInfo:
        return QStringLiteral("正在升级系统信息数据...");
    case Stage::Business:
        return QStringLiteral("正在升级系统业务数据...");
    }
    return {};
}

}  // namespace upgrade
