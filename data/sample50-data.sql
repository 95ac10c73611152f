-- An account of the previous edition 5.0 (sample50.mdb), to try the upgrade on: a
-- dealer with its code tables, models, suppliers, clients and business records that
-- take every conversion of the upgrade (renamed columns, model texts longer than the
-- model table holds, lettered invoice numbers, sales areas, balances, a supplier and a
-- model that nothing refers to). The maker adds generated business records on top.

insert into dm_cklx (code, name) values ('01', '销售出库'), ('02', '调拨出库'), ('03', '退货出库');
insert into dm_kczt (code, name) values ('01', '在库'), ('02', '已售');
insert into dm_rklx (code, name) values ('01', '采购入库'), ('02', '调拨入库'), ('03', '退货入库');
insert into dm_sfkfs (code, name) values ('01', '现金'), ('02', '支票'), ('03', '电汇');
insert into dm_sheng (code, name) values ('44', '广东'), ('45', '广西');
insert into dm_storage (code, name) values ('01', '整车库'), ('02', '二号库');
insert into dm_color (code, name) values ('01', '红色'), ('02', '黑色'), ('03', '银色');
insert into dm_package (code, name) values ('01', '木箱'), ('02', '铁架');
insert into dm_xsdq (code, name) values ('01', '天河片区'), ('02', '番禺片区'), ('05', '佛山片区');
insert into dm_client_type (code, name) values ('01', '经销商'), ('02', '个人');
insert into dm_shi (sheng_code, code, name) values ('44', '4401', '广州'), ('44', '4406', '佛山'), ('45', '4501', '南宁');
insert into dm_taxrate (tax_rate) values (17), (13), (6.5);
insert into dm_workman (name, dealwith_flag, finance_flag, storemanager_flag, lister_flag, manager_flag,
                        receiverr_flag, makeinvoice_flag, assessor_flag, linkman_flag, typist_flag) values
    ('张明', 1, 0, 0, 1, 0, 0, 1, 0, 0, 1),
    ('李红', 0, 1, 0, 0, 0, 1, 0, 1, 0, 0),
    ('王强', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0);

insert into info_rjyl (r_no, r_note) values (1, '整车销售管理系统5.0版');
insert into info_selfunit (s_id, s_name, s_short, s_addr, s_paiid, s_taxno, s_bankname, s_bankno, s_beginfph,
                           s_lxtele, s_lxfax, s_post, s_note) values
    ('00000001', '广州澜拓摩托车销售有限公司', '澜拓摩托', '广州市天河区天河北路100号', '', '440106190000001',
     '工商银行天河支行', '3602000109000012345', 1000001, '020-87654321', '020-87654322', '510630', NULL);
insert into info_finance_section (finance_month, yw_begin_month, yw_begin_day, yw_end_month, yw_end_day,
                                  cw_begin_month, cw_begin_day, cw_end_month, cw_end_day) values
    (1, 1, 1, 1, 31, 1, 1, 1, 31), (2, 2, 1, 2, 29, 2, 1, 2, 29), (3, 3, 1, 3, 31, 3, 1, 3, 31),
    (4, 4, 1, 4, 30, 4, 1, 4, 30), (5, 5, 1, 5, 31, 5, 1, 5, 31), (6, 6, 1, 6, 30, 6, 1, 6, 30),
    (7, 7, 1, 7, 31, 7, 1, 7, 31), (8, 8, 1, 8, 31, 8, 1, 8, 31), (9, 9, 1, 9, 30, 9, 1, 9, 30),
    (10, 10, 1, 10, 31, 10, 1, 10, 31), (11, 11, 1, 11, 30, 11, 1, 11, 30), (12, 12, 1, 12, 31, 12, 1, 12, 31);

-- Model 3 is named by no record and goes; model 2 has no query definition.
insert into info_moto_all (m_id, m_pp, m_model, m_bh, m_name, m_note, m_ref_price, m_ref_pfj, m_ref_xsj,
                           m_max_stock, m_min_stock, m_barcode_no, m_barcode_name, m_choose) values
    (1, '五羊', 'WY125-A', 'WY125A', '五羊125', '', 5200, 5800, 6200.5, 50, 5, '6901', '五羊125', 1),
    (2, '嘉陵', 'JH70', 'JH70', '嘉陵70', '老车型', 2900, 3100, 3300, 20, 2, '', '', 1),
    (3, '建设', 'JS150', 'JS150', '建设150', '', 6100, 6500, 6900, 10, 1, '', '', 0);
insert into info_query_model_def (m_id, m_no, m_series) values (1, 10, '踏板系列'), (3, 30, '跨骑系列');

-- Supplier 009 is named by no record and goes.
insert into info_server (s_id, s_code, s_name, s_short, s_addr, s_lxtele, s_choose) values
    ('001', 'WY', '广州五羊本田摩托有限公司', '五羊本田', '广州市黄埔区', '020-82211111', 1),
    ('002', 'JL', '嘉陵摩托车销售公司', '嘉陵', '重庆市', '023-61111111', 1),
    ('009', 'JS', '建设摩托销售公司', '建设', '重庆市', NULL, 0);

-- Clients beginning with 05 and 01 are in a sales area; 99 is not.
insert into info_client (c_id, c_code, c_name, c_short, c_addr, c_type, c_lxr_name, c_lxtele, c_note, c_choose,
                         c_rebate) values
    ('0500001', 'FS', '佛山顺达摩托车行', '顺达', '佛山市禅城区', '01', '陈先生', '0757-83333333', '', 1, 1.5),
    ('0100002', 'TH', '天河车行', '天河', '广州市天河区', '01', '刘小姐', '020-85555555', NULL, 1, 0),
    ('9900003', 'GR', '个人客户', '个人', '', '02', '', '', '', 1, 0);

insert into sysuser (user_name, user_password, user_fullname) values ('001', '', '张明'), ('002', '', '李红');

-- Two plans name the same model; the second plan's model texts are longer than the
-- model table holds, so each such record makes a model of its own.
insert into m_yhjhd (y_id, y_yhdno, y_yhrq, y_gysid, y_jbr, y_rry, y_note, y_factory, y_xhgg, y_wzdm, y_wzmc,
                     y_color, y_yhsl, y_wdsl, y_xjhj, y_jhje, y_xsj, y_pfj, y_wzbz) values
    (1, 'YH0401001', '2004-01-05', '001', '张明', '张明', '', '五羊', 'WY125-A', 'WY125A', '五羊125',
     '红色', 10, 4, 0, 52000, 6200.5, 5800, ''),
    (2, 'YH0401002', '2004-01-06', '002', '张明', '张明', NULL, '嘉陵', '嘉陵JH70型两轮摩托车加长版标准配置',
     'JH70-2004-STD-X', 'J嘉陵七十型两轮摩托车豪华加长版', '黑色', 5, 5, 0, 14500, 3300, 3100, '');
insert into m_yhjhmxd (y_id, y_yhdno, y_yhrq, y_gysid, y_jbr, y_rry, y_note, y_factory, y_xhgg, y_wzdm, y_wzmc,
                       y_color, y_yhsl, y_wdsl, y_xjhj, y_jhje, y_xsj, y_pfj, y_wzbz) values
    (3, 'YH0401002', '2004-01-06', '002', '张明', '张明', '', '嘉陵', '嘉陵JH70型两轮摩托车加长版标准配置',
     'JH70-2004-STD-X', 'J嘉陵七十型两轮摩托车豪华加长版', '黑色', 5, 5, 0, 14500, 3300, 3100, '');

insert into m_ylykd (y_rkdno, y_rkrq, y_ckdm, y_rklx, y_gysid, y_jbr, y_fhrq, y_fhaddr, y_fhph, y_dhrq, y_dhaddr,
                     y_rry, y_fhy, y_cgy, y_note, y_ylykh, y_factory, y_xhgg, y_wzdm, y_wzmc, y_color, y_package,
                     y_sssl, y_xjhj, y_jhje, y_jxs, y_xsj, y_pfj, y_jcsl, y_dxss, y_fkrq, y_zhxsq, y_kwdm,
                     y_mdflag, y_wzbz, y_orig_rkdno) values
    ('RK0401001', '2004-01-08 09:30:00', '01', '01', '001', '张明', '2004-01-06', '广州', 'PH001', '2004-01-08',
     '天河', '张明', '赵发', '钱购', '', 'K0000001', '五羊', 'WY125-A', 'WY125A', '五羊125', '红色', '01',
     1, 0, 5200, 755.56, 6200.5, 5800, 0, 0, NULL, '2004-02-01', 'A1', 1, '', ''),
    ('RK0401001', '2004-01-08 09:30:00', '01', '01', '001', '张明', NULL, '广州', NULL, NULL,
     '天河', '张明', '赵发', '钱购', NULL, 'K0000002', '五羊', 'WY125-A', 'WY125A', '五羊125', '红色', '01',
     1, 0, 5200, 755.56, 6200.5, 5800, 1, 0, NULL, NULL, 'A1', 0, '', ''),
    ('RK0401002', '2004-01-09', '02', '01', '002', '张明', '2004-01-07', '重庆', 'PH002', '2004-01-09',
     '番禺', '张明', '赵发', '钱购', '', 'K0000003', '嘉陵', 'JH70', 'JH70', '嘉陵70', '黑色', '02',
     1, 0, 2900, 421.37, 3300, 3100, 0, 0, '2004-01-30', '2004-01-11', 'B1', 1, '', '');

-- The invoice marks -10000, -30000, -10000 become A00000000001, C00000000002,
-- A00000000003; 1234567 stays with its own m_kpxz.
insert into m_mxk (m_id, m_kprq, m_skrq, m_fph, m_client_no, m_client, m_jbr, m_kpr, m_sky, m_fhr, m_cklx, m_kpxz,
                   m_note1, m_note2, m_note3, m_ylykh, m_sxh, m_ghsl, m_ssdj, m_ssje, m_xxs, m_rebate, m_jhdj,
                   m_cbje, m_ml, m_zqdj, m_kwdm) values
    (1, '2004-01-10', '2004-01-10', -10000, '0500001', '佛山顺达摩托车行', '张明', '李红', '李红', '王强', '01', 0,
     '', '', '', 'K0000001', 1, 1, 6200.5, 6200.5, 900.93, 0, 5200, 5200, 1000.5, 6200.5, 'A1'),
    (2, '2004-01-11', NULL, -30000, '0100002', '天河车行', '张明', '李红', '李红', '王强', '01', 0,
     NULL, '', '', 'K0000003', 1, 1, 3300, 3300, 479.49, 0, 2900, 2900, 400, 3300, ''),
    (3, '2004-01-12', '2004-01-12', -10000, '9900003', '个人客户', '张明', '李红', '李红', '王强', '01', 0,
     '', '', '', 'K0000004', 1, 1, 3300, 3300, 479.49, 0, 2900, 2900, 400, 3300, ''),
    (4, '2004-01-13', '2004-01-13', 1234567, '0500001', '佛山顺达摩托车行', '张明', '李红', '李红', '王强', '01', 2,
     '', '', '', 'K0000005', 1, 1, 6200, 6200, 900.85, 0, 5200, 5200, 1000, 6200, '');

insert into m_sfmd (s_ylykh, s_mh, s_code, s_sl, s_kwdm) values ('K0000001', 1, '工具包', 1, 'A1');
insert into m_tjmxk (t_id, t_ylykh, t_yxsj, t_ypfj, t_xxsj, t_xpfj, t_tjrq, t_tjr, t_note) values
    (1, 'K0000002', 6200.5, 5800, 6100, 5700, '2004-01-20', '王强', '促销');
insert into m_ydmxk (y_id, y_ylykh, y_ycmh, y_yckwdm, y_yccode, y_yrmh, y_yrkwdm, y_yrcode, y_ycsl, y_ydrq, y_ydr) values
    (1, 'K0000002', 'A1', 'A1', '01', 'B1', 'B1', '02', 1, '2004-01-21', '王强');
insert into fpk (f_id, f_kprq, f_skrq, f_cdh, f_fph, f_client_no, f_client, f_jbr, f_kpr, f_sky, f_kpxz, f_jzf,
                 f_ylykh, f_sxh, f_kwdm, f_ghsl, f_ssdj, f_ssje, f_xxs, f_rebate, f_jhdj, f_cbje, f_ml, f_zqdj,
                 f_cklx) values
    (1, '2004-01-13', '2004-01-13', 7, 1234567, '0500001', '佛山顺达摩托车行', '张明', '李红', '李红', 2, 0,
     'K0000005', 1, '', 1, 6200, 6200, 900.85, 0, 5200, 5200, 1000, 6200, '01');
insert into cw_client_account (a_id, c_id, a_no, a_date, a_yinsje, a_ysje, a_summary, a_sfkfs, a_assessor) values
    (1, '0500001', 1234567, '2004-01-13', 0, 6200, '销售', '01', '李红'),
    (2, '0500001', 1234568, '2004-01-15', 3000.25, 0, '收款', '01', '李红'),
    (3, '0100002', 2, '2004-01-11', 0, 3300, '销售', '02', '李红');
insert into cw_server_account (a_id, s_id, a_no, a_date, a_yinfje, a_yfje, a_summary, a_sfkfs, a_assessor) values
    (1, '001', 88, '2004-01-08', 0, 10400, '进货', '03', '李红'),
    (2, '001', 89, '2004-01-20', 5000, 0, '付款', '03', '李红');
insert into gcjl (g_id, g_bxkh, g_rrrq, g_unit, g_addr, g_post, g_lxdh, g_xhgg, g_wzdm, g_color, g_cjh, g_fdjh,
                  g_ccrq, g_gcrq, g_gcdj, g_gcfp, g_note, g_hgzh) values
    (1, 'BX0001', '2004-01-10', '佛山顺达摩托车行', '佛山市禅城区', '528000', '0757-83333333', 'WY125-A', 'WY125A',
     '红色', 'LWY1250001', 'E1250001', '2003-12-01', '2004-01-10', 6200.5, 'A00000000001', '', 'HG0001');
