-- The demo account (sample.mdb): an initialised dealer with a few users, storages,
-- models, suppliers, clients and documents of early 2004. Loaded on top of the
-- template's rows, with the schema's data loader.
-- The demo users have empty passwords; give them their own under 帐套权限管理.

insert into info_selfunit (s_id, s_name, s_short, s_addr, s_lxtele, s_lxfax, s_post, s_paiid,
                           s_bankname, s_bankno, s_taxno, s_note, s_beginfph) values
    ('00000001', '广州澜拓摩托车销售有限公司', '澜拓摩托', '广州市天河区天河北路100号',
     '020-87654321', '020-87654322', '510630', '', '工商银行天河支行', '3602000109000012345',
     '440106190000001', '', 200400000000);

insert into dm_storage (code, name, addr, manager) values
    ('01', '整车库', '天河北路100号', '王强'),
    ('02', '二号库', '员村二横路8号', '王强');

insert into dm_xsdq (code, name, parent_code) values
    ('01', '天河片区', ''),
    ('02', '番禺片区', ''),
    ('03', '佛山片区', '');

insert into sysuser (user_name, user_fullname, user_password) values
    ('001', '张明', ''),
    ('002', '李红', ''),
    ('003', '王强', '');

insert into sysuserstorage (user_name, code) values
    ('001', '01'),
    ('001', '02'),
    ('003', '01');

insert into dm_workman (name, dealwith_flag, finance_flag, storemanager_flag, lister_flag,
                        manager_flag, receiverr_flag, makeinvoice_flag, assessor_flag,
                        linkman_flag, typist_flag) values
    ('张明', 1, 0, 0, 0, 1, 0, 0, 1, 0, 0),
    ('李红', 0, 0, 0, 1, 0, 0, 1, 0, 0, 1),
    ('王强', 0, 0, 1, 0, 0, 0, 0, 0, 1, 0),
    ('陈刚', 1, 1, 0, 0, 0, 1, 0, 0, 0, 0);

insert into info_finance_section (finance_month, yw_begin_month, yw_begin_day, yw_end_month,
                                  yw_end_day, cw_begin_month, cw_begin_day, cw_end_month,
                                  cw_end_day) values
    (1, 1, 1, 1, 31, 1, 1, 1, 31),
    (2, 2, 1, 2, 29, 2, 1, 2, 29),
    (3, 3, 1, 3, 31, 3, 1, 3, 31),
    (4, 4, 1, 4, 30, 4, 1, 4, 30),
    (5, 5, 1, 5, 31, 5, 1, 5, 31),
    (6, 6, 1, 6, 30, 6, 1, 6, 30),
    (7, 7, 1, 7, 31, 7, 1, 7, 31),
    (8, 8, 1, 8, 31, 8, 1, 8, 31),
    (9, 9, 1, 9, 30, 9, 1, 9, 30),
    (10, 10, 1, 10, 31, 10, 1, 10, 31),
    (11, 11, 1, 11, 30, 11, 1, 11, 30),
    (12, 12, 1, 12, 31, 12, 1, 12, 31);

insert into info_moto_all (m_id, m_brand, m_model, m_bh, m_config, m_name, m_style, m_short,
                           m_note, m_ref_price, m_ref_pfj, m_ref_xsj, m_ref_fl, m_ref_yf,
                           m_max_stock, m_min_stock, m_no, m_series, m_cjh_prefix,
                           m_fdjh_prefix, m_choose) values
    (1, '嘉陵', 'JH125', 'JL125001', '标准型', '嘉陵JH125', '骑式', 'JH125', '',
     4200, 4600, 4980, 100, 50, 30, 5, 1, '嘉陵系列', 'LJ1PCJ', '1P52FMI', 1),
    (2, '建设', 'JS150-3', 'JS150003', '豪华型', '建设JS150-3', '骑式', 'JS150', '',
     4800, 5200, 5580, 120, 60, 20, 3, 2, '建设系列', 'LJSPCK', '162FMJ', 1),
    (3, '豪爵', 'HJ125-8', 'HJ125008', '标准型', '豪爵HJ125-8', '骑式', 'HJ125', '',
     4300, 4650, 4880, 100, 50, 30, 5, 3, '豪爵系列', 'LC6PCJ', '157FMI', 1),
    (4, '宗申', 'ZS110-3', 'ZS110003', '经济型', '宗申ZS110-3', '弯梁', 'ZS110', '',
     3100, 3400, 3680, 80, 40, 20, 3, 4, '宗申系列', 'LZSPCB', '152FMH', 1),
    (5, '力帆', 'LF150-2', 'LF150002', '标准型', '力帆LF150-2', '骑式', 'LF150', '',
     4500, 4900, 5280, 100, 50, 20, 3, 5, '力帆系列', 'LF3PCK', '162FMJ', 1);

insert into info_moto_color_def (m_id, color_code) values
    (1, '01'), (1, '02'), (2, '02'), (3, '01'), (3, '04'), (4, '03'), (5, '02');

insert into info_server (s_id, s_code, s_name, s_short, s_addr, s_taxno, s_bankname, s_bankno,
                         s_fr_name, s_lxr_name, s_lxtele, s_lxfax, s_post, s_note, s_choose,
                         s_balance, s_balance_yw, s_date) values
    ('S001', 'JL', '重庆嘉陵摩托车销售公司', '嘉陵销售', '重庆市沙坪坝区双碑', '500106000000011',
     '建设银行沙坪坝支行', '50001063600050200011', '周立', '何平', '023-65000001',
     '023-65000002', '400032', '', 1, 2600, 2600, '2004-02-10'),
    ('S002', 'JS', '重庆建设摩托车销售公司', '建设销售', '重庆市九龙坡区谢家湾', '500107000000012',
     '工商银行九龙坡支行', '3100021009000088123', '孙建', '刘洋', '023-68000001',
     '023-68000002', '400050', '', 1, 4800, 4800, '2004-02-10'),
    ('S003', 'HJ', '江门豪爵摩托车销售公司', '豪爵销售', '江门市江海区豪爵路1号', '440704000000013',
     '中国银行江门分行', '6821000100018190001', '吴豪', '郑敏', '0750-3800001',
     '0750-3800002', '529000', '', 1, 8600, 8600, '2004-02-10');

insert into info_client (c_id, c_code, c_name, c_short, c_addr, c_client_type, c_lxr_name,
                         c_lxtele, c_post, c_note, c_choose, c_rebate, c_balance, c_date) values
    ('01001', 'THCH', '天河车行', '天河车行', '广州市天河区中山大道12号', '01', '黄志',
     '020-85550001', '510660', '', 1, 2, 1700, '2004-02-10'),
    ('01002', 'LHMT', '林和摩托车商行', '林和摩托', '广州市天河区林和西路3号', '02', '梁东',
     '020-87550002', '510610', '', 1, 1, 0, '2004-02-10'),
    ('01003', 'LS', '零售客户', '零售', '', '03', '', '', '', '门市零售', 1, 0, 0, '2004-02-10'),
    ('02001', 'SQMT', '番禺市桥摩托车商行', '市桥摩托', '广州市番禺区市桥光明路5号', '02', '罗军',
     '020-84830003', '511400', '', 1, 1, 0, '2004-02-10'),
    ('03001', 'CCCH', '佛山禅城摩托车行', '禅城车行', '佛山市禅城区汾江路20号', '01', '冯华',
     '0757-83330004', '528000', '', 1, 2, 0, '2004-02-10');

insert into info_client_salearea (code, c_id) values
    ('01', '01001'), ('01', '01002'), ('01', '01003'), ('02', '02001'), ('03', '03001');

insert into info_client_salemotor (c_id, m_id, s_price, s_note) values
    ('01001', 1, 4700, ''),
    ('01001', 3, 4650, ''),
    ('03001', 2, 5100, '');

insert into m_yhjhd (y_id, y_yhdno, y_yhrq, y_gysid, y_jbr, y_rry, y_note, y_spid, y_color,
                     y_yhsl, y_wdsl, y_xjhj, y_jhje, y_xsj, y_pfj, y_wzbz) values
    (1, 'YH20040105001', '2004-01-05', 'S001', '张明', '李红', '', 1, '红色', 6, 3, 0, 25200, 4980, 4600, ''),
    (2, 'YH20040105002', '2004-01-05', 'S003', '张明', '李红', '', 3, '银灰色', 4, 2, 0, 17200, 4880, 4650, '');

insert into m_ylykd (y_rkdno, y_rkrq, y_ckdm, y_rklx, y_gysid, y_jbr, y_fhrq, y_fhaddr, y_dhrq,
                     y_dhaddr, y_rry, y_fhy, y_cgy, y_note, y_ylykh, y_spid, y_color,
                     y_package, y_sssl, y_xjhj, y_jhje, y_jxs, y_xsj, y_pfj, y_jcsl, y_dxss,
                     y_kwdm, y_mdflag) values
    ('RK20040110001', '2004-01-10', '01', '01', 'S001', '张明', '2004-01-07', '重庆', '2004-01-10',
     '广州', '李红', '何平', '张明', '', 'K0001', 1, '红色', '01', 1, 0, 4200, 714, 4980, 4600, 0, 0, 'A01', 1),
    ('RK20040110001', '2004-01-10', '01', '01', 'S001', '张明', '2004-01-07', '重庆', '2004-01-10',
     '广州', '李红', '何平', '张明', '', 'K0002', 1, '红色', '01', 1, 0, 4200, 714, 4980, 4600, 1, 0, 'A01', 0),
    ('RK20040110001', '2004-01-10', '01', '01', 'S001', '张明', '2004-01-07', '重庆', '2004-01-10',
     '广州', '李红', '何平', '张明', '', 'K0003', 1, '黑色', '01', 1, 0, 4200, 714, 4980, 4600, 1, 0, 'A02', 0),
    ('RK20040112001', '2004-01-12', '01', '01', 'S003', '张明', '2004-01-10', '江门', '2004-01-12',
     '广州', '李红', '郑敏', '张明', '', 'K0004', 3, '银灰色', '02', 1, 0, 4300, 731, 4880, 4650, 0, 0, 'A03', 1),
    ('RK20040112001', '2004-01-12', '01', '01', 'S003', '张明', '2004-01-10', '江门', '2004-01-12',
     '广州', '李红', '郑敏', '张明', '', 'K0005', 3, '红色', '02', 1, 0, 4300, 731, 4880, 4650, 1, 0, 'A03', 0),
    ('RK20040115001', '2004-01-15', '02', '01', 'S002', '张明', '2004-01-12', '重庆', '2004-01-15',
     '广州', '李红', '刘洋', '张明', '', 'K0006', 2, '黑色', '01', 1, 0, 4800, 816, 5580, 5200, 1, 0, 'B01', 0);

insert into m_sfmd (s_ylykh, s_mh, s_code, s_sl, s_kwdm) values
    ('K0002', 1, 'GJB', 1, 'A01'),
    ('K0002', 2, 'SMS', 1, 'A01');

insert into m_tjmxk (t_id, t_ylykh, t_yxsj, t_ypfj, t_xxsj, t_xpfj, t_tjrq, t_tjr, t_note) values
    (1, 'K0005', 4980, 4700, 4880, 4650, '2004-01-20', '张明', '厂家调价');

insert into m_ydmxk (y_id, y_ylykh, y_ycmh, y_yckwdm, y_yccode, y_yrmh, y_yrkwdm, y_yrcode,
                     y_ycsl, y_ydrq, y_ydr) values
    (1, 'K0006', '', 'A04', '01', '', 'B01', '02', 1, '2004-01-16', '王强');

insert into m_pdb (p_id, p_pdrq, p_ckdm, y_spid, p_color, p_zmsl, p_sssl, p_pdr, p_note) values
    (1, '2004-01-31', '01', 1, '红色', 1, 1, '王强', '月末盘点');

insert into m_mxk (m_id, m_kprq, m_skrq, m_fph, m_client_no, m_client, m_jbr, m_kpr, m_sky,
                   m_fhr, m_cklx, m_kpxz, m_note1, m_ylykh, m_sxh, m_ghsl, m_ssdj, m_ssje,
                   m_xxs, m_rebate, m_jhdj, m_cbje, m_ml, m_zqdj, m_kwdm, m_account,
                   m_finance) values
    (1, '2004-02-03', '2004-02-03', '00012345', '01001', '天河车行', '陈刚', '李红', '陈刚', '王强',
     '01', 2, '', 'K0001', 1, 1, 4700, 4700, 682.91, 0, 4200, 4200, 500, 4700, 'A01', 1, 1),
    (2, '2004-02-10', '2004-02-10', '00012346', '03001', '佛山禅城摩托车行', '陈刚', '李红', '陈刚',
     '王强', '01', 2, '', 'K0004', 1, 1, 4650, 4650, 675.64, 0, 4300, 4300, 350, 4650, 'A03', 1, 1);

insert into fpk (f_id, f_kprq, f_skrq, f_cdh, f_fph, f_client_no, f_client, f_addr, f_tele,
                 f_taxno, f_jbr, f_kpr, f_sky, f_kpxz, f_jzf, f_ylykh, f_sxh, f_kwdm, f_ghsl,
                 f_ssdj, f_ssje, f_xxs, f_jhdj, f_cbje, f_ml, f_zqdj, f_cklx) values
    (1, '2004-02-03', '2004-02-03', 1, '00012345', '01001', '天河车行', '广州市天河区中山大道12号',
     '020-85550001', '', '陈刚', '李红', '陈刚', 2, 0, 'K0001', 1, 'A01', 1,
     4700, 4700, 682.91, 4200, 4200, 500, 4700, '01'),
    (2, '2004-02-10', '2004-02-10', 2, '00012346', '03001', '佛山禅城摩托车行', '佛山市禅城区汾江路20号',
     '0757-83330004', '', '陈刚', '李红', '陈刚', 2, 0, 'K0004', 1, 'A03', 1,
     4650, 4650, 675.64, 4300, 4300, 350, 4650, '01');

insert into cw_client_account (a_id, c_id, c_id1, a_no, a_date, a_yinsje, a_ysje, a_summary,
                               a_sfkfs, a_assessor, a_remark) values
    (1, '01001', '', '00012345', '2004-02-03', 0, 4700, '销售车辆', '', '张明', ''),
    (2, '01001', '', 'SK20040205001', '2004-02-05', 3000, 0, '收货款', '01', '张明', ''),
    (3, '03001', '', '00012346', '2004-02-10', 4650, 4650, '销售车辆收现款', '01', '张明', '');

insert into cw_server_account (a_id, s_id, a_no, a_date, a_yinfje, a_yfje, a_summary, a_sfkfs,
                               a_assessor, a_remark) values
    (1, 'S001', 'RK20040110001', '2004-01-10', 0, 12600, '购进车辆', '', '张明', ''),
    (2, 'S001', 'FK20040120001', '2004-01-20', 10000, 0, '付货款', '03', '张明', ''),
    (3, 'S003', 'RK20040112001', '2004-01-12', 0, 8600, '购进车辆', '', '张明', ''),
    (4, 'S002', 'RK20040115001', '2004-01-15', 0, 4800, '购进车辆', '', '张明', '');

insert into yw_server_account (a_id, s_id, a_no, a_date, a_yinfje, a_yfje, a_summary, a_remark) values
    (1, 'S001', 'RK20040110001', '2004-01-10', 0, 12600, '购进车辆', ''),
    (2, 'S001', 'FK20040120001', '2004-01-20', 10000, 0, '付货款', ''),
    (3, 'S003', 'RK20040112001', '2004-01-12', 0, 8600, '购进车辆', ''),
    (4, 'S002', 'RK20040115001', '2004-01-15', 0, 4800, '购进车辆', '');

insert into gcjl (g_id, g_bxkh, g_rrrq, g_unit, g_addr, g_post, g_lxdh, g_brand, g_model, g_bh,
                  g_config, g_color, g_cjh, g_fdjh, g_ccrq, g_gcrq, g_gcdj, g_gcfp, g_note,
                  g_hgzh) values
    (1, 'BX0400001', '2004-02-03', '刘伟', '广州市天河区棠下村15号', '510665', '13800000001',
     '嘉陵', 'JH125', 'JL125001', '标准型', '红色', 'LJ1PCJ1A441000001', '1P52FMI0400001',
     '2003-12-20', '2004-02-03', 4980, '00012345', '', 'HG0400001');

insert into m_user_arc (u_id, u_name, u_sfz, u_addr, u_tele, u_ylykh, u_cjh, u_fdjh, u_gcrq, u_note) values
    (1, '刘伟', '440106197501010011', '广州市天河区棠下村15号', '13800000001', 'K0001',
     'LJ1PCJ1A441000001', '1P52FMI0400001', '2004-02-03', '');

insert into m_client_saleplan (p_id, c_id, p_year, p_month, m_id, p_sl, p_note) values
    (1, '01001', 2004, 2, 1, 10, ''),
    (2, '03001', 2004, 2, 2, 5, '');

insert into m_client_salemxk (s_id, c_id, s_date, m_id, s_color, s_sl, s_je, s_note) values
    (1, '01001', '2004-02-08', 1, '红色', 1, 4980, '');

insert into syslog (id, user_name, s_datetime, s_note) values
    (1, '001', '2004-02-03 09:15:00', '登录系统'),
    (2, '002', '2004-02-03 09:30:12', '销售开票 00012345'),
    (3, '001', '2004-02-05 14:02:45', '收款登记 01001');

insert into sysmaxid (m_name, m_no) values
    ('m_yhjhd', 2),
    ('m_mxk', 2),
    ('m_tjmxk', 1),
    ('m_ydmxk', 1),
    ('fpk', 2),
    ('cdh', 2),
    ('cw_client_account', 3),
    ('cw_server_account', 4),
    ('gcjl', 1),
    ('info_moto_all', 5),
    ('syslog', 3);
