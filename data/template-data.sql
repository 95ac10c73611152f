-- The rows of a new account (the template database): code tables, the function list
-- for the users' rights, common words and the document numbering rules.
-- info_selfunit stays empty: an account counts as initialised once it holds a row.
-- dm_storage, dm_xsdq, sysuser and info_finance_section are written by the
-- initialisation wizard.
-- Read with the schema's data loader, which types every value by its column
-- (currency, dates), not run as plain SQL.

insert into dm_cklx (code, name) values
    ('01', '销售出库'),
    ('02', '调拨出库'),
    ('03', '退货出库'),
    ('04', '其他出库');

insert into dm_kczt (code, name) values
    ('01', '在库'),
    ('02', '在途'),
    ('03', '已售'),
    ('04', '封存');

insert into dm_rklx (code, name) values
    ('01', '采购入库'),
    ('02', '调拨入库'),
    ('03', '销售退回'),
    ('04', '其他入库');

insert into dm_sfkfs (code, name) values
    ('01', '现金'),
    ('02', '支票'),
    ('03', '银行汇款'),
    ('04', '银行承兑汇票'),
    ('05', '其他');

insert into dm_sheng (code, name) values
    ('11', '北京市'),
    ('31', '上海市'),
    ('32', '江苏省'),
    ('33', '浙江省'),
    ('41', '河南省'),
    ('44', '广东省'),
    ('50', '重庆市');

insert into dm_shi (sheng_code, code, name, post) values
    ('11', '1101', '北京市', '100000'),
    ('31', '3101', '上海市', '200000'),
    ('32', '3201', '南京市', '210000'),
    ('32', '3205', '苏州市', '215000'),
    ('33', '3301', '杭州市', '310000'),
    ('41', '4101', '郑州市', '450000'),
    ('44', '4401', '广州市', '510000'),
    ('44', '4403', '深圳市', '518000'),
    ('44', '4406', '佛山市', '528000'),
    ('44', '4407', '江门市', '529000'),
    ('50', '5001', '重庆市', '400000');

insert into dm_taxrate (tax_rate, tax_name) values
    (17, '增值税17%'),
    (13, '增值税13%'),
    (6, '小规模纳税人6%'),
    (4, '小规模纳税人4%'),
    (0, '免税');

insert into dm_kpxz (code, name) values
    ('0', '不开票'),
    ('1', '普通发票'),
    ('2', '增值税专用发票'),
    ('-1', 'A类收据'),
    ('-2', 'B类收据'),
    ('-3', 'C类收据');

insert into dm_color (code, name) values
    ('01', '红色'),
    ('02', '黑色'),
    ('03', '白色'),
    ('04', '银灰色'),
    ('05', '蓝色'),
    ('06', '黄色'),
    ('07', '绿色');

insert into dm_package (code, name) values
    ('01', '铁架包装'),
    ('02', '纸箱包装'),
    ('03', '木箱包装'),
    ('04', '散装');

insert into dm_client_type (code, name) values
    ('01', '一级经销商'),
    ('02', '二级经销商'),
    ('03', '零售客户'),
    ('04', '单位客户');

-- The menu functions of the business application, for the users' rights: top-level
-- menus have parentid 0.
insert into sysfuncitems (id, description, itemname, itemclass, parentid) values
    (1, '基础资料', 'dxBarSubItem_Base', 'TdxBarSubItem', 0),
    (101, '本单位信息', 'dxBarButton_SelfUnit', 'TdxBarButton', 1),
    (102, '仓库代码', 'dxBarButton_Storage', 'TdxBarButton', 1),
    (103, '销售片区代码', 'dxBarButton_SaleArea', 'TdxBarButton', 1),
    (104, '出入库类型代码', 'dxBarButton_StockType', 'TdxBarButton', 1),
    (105, '收付款方式代码', 'dxBarButton_PayKind', 'TdxBarButton', 1),
    (106, '颜色代码', 'dxBarButton_Color', 'TdxBarButton', 1),
    (107, '包装方式代码', 'dxBarButton_Package', 'TdxBarButton', 1),
    (108, '客户类型代码', 'dxBarButton_ClientType', 'TdxBarButton', 1),
    (109, '省市代码', 'dxBarButton_Region', 'TdxBarButton', 1),
    (110, '税率代码', 'dxBarButton_TaxRate', 'TdxBarButton', 1),
    (111, '业务人员', 'dxBarButton_Workman', 'TdxBarButton', 1),
    (112, '车型资料', 'dxBarButton_Moto', 'TdxBarButton', 1),
    (113, '供应商档案', 'dxBarButton_Server', 'TdxBarButton', 1),
    (114, '客户档案', 'dxBarButton_Client', 'TdxBarButton', 1),
    (2, '进货管理', 'dxBarSubItem_Purchase', 'TdxBarSubItem', 0),
    (201, '要货计划单', 'dxBarButton_OrderPlan', 'TdxBarButton', 2),
    (202, '车辆入库单', 'dxBarButton_StockIn', 'TdxBarButton', 2),
    (203, '进货退货', 'dxBarButton_PurchaseReturn', 'TdxBarButton', 2),
    (204, '供应商往来帐', 'dxBarButton_ServerAccount', 'TdxBarButton', 2),
    (205, '付款登记', 'dxBarButton_Payment', 'TdxBarButton', 2),
    (3, '库存管理', 'dxBarSubItem_Stock', 'TdxBarSubItem', 0),
    (301, '库存查询', 'dxBarButton_StockQuery', 'TdxBarButton', 3),
    (302, '仓库调拨', 'dxBarButton_StockMove', 'TdxBarButton', 3),
    (303, '库存盘点', 'dxBarButton_StockCheck', 'TdxBarButton', 3),
    (304, '车辆调价', 'dxBarButton_PriceChange', 'TdxBarButton', 3),
    (305, '随车附件', 'dxBarButton_Accessory', 'TdxBarButton', 3),
    (4, '销售管理', 'dxBarSubItem_Sale', 'TdxBarSubItem', 0),
    (401, '销售开票', 'dxBarButton_Sale', 'TdxBarButton', 4),
    (402, '发票管理', 'dxBarButton_Invoice', 'TdxBarButton', 4),
    (403, '销售退货', 'dxBarButton_SaleReturn', 'TdxBarButton', 4),
    (404, '客户往来帐', 'dxBarButton_ClientAccount', 'TdxBarButton', 4),
    (405, '收款登记', 'dxBarButton_Receipt', 'TdxBarButton', 4),
    (406, '购车记录', 'dxBarButton_PurchaseRecord', 'TdxBarButton', 4),
    (407, '车主档案', 'dxBarButton_OwnerArchive', 'TdxBarButton', 4),
    (408, '客户销售计划', 'dxBarButton_ClientPlan', 'TdxBarButton', 4),
    (409, '客户销售明细', 'dxBarButton_ClientSales', 'TdxBarButton', 4),
    (5, '财务管理', 'dxBarSubItem_Finance', 'TdxBarSubItem', 0),
    (501, '购进记帐', 'dxBarButton_PurchaseBook', 'TdxBarButton', 5),
    (502, '销售记帐', 'dxBarButton_SaleBook', 'TdxBarButton', 5),
    (503, '财务月度期间', 'dxBarButton_FinanceSection', 'TdxBarButton', 5),
    (6, '统计报表', 'dxBarSubItem_Report', 'TdxBarSubItem', 0),
    (601, '进货统计', 'dxBarButton_PurchaseReport', 'TdxBarButton', 6),
    (602, '销售统计', 'dxBarButton_SaleReport', 'TdxBarButton', 6),
    (603, '库存统计', 'dxBarButton_StockReport', 'TdxBarButton', 6),
    (604, '毛利统计', 'dxBarButton_ProfitReport', 'TdxBarButton', 6),
    (605, '应收应付统计', 'dxBarButton_BalanceReport', 'TdxBarButton', 6),
    (7, '系统维护', 'dxBarSubItem_System', 'TdxBarSubItem', 0),
    (701, '系统操作员管理', 'dxBarButton_User', 'TdxBarButton', 7),
    (702, '操作员权限管理', 'dxBarButton_UserSecurity', 'TdxBarButton', 7),
    (703, '系统日志', 'dxBarButton_SysLog', 'TdxBarButton', 7),
    (704, '单据编号规则', 'dxBarButton_RuleNo', 'TdxBarButton', 7),
    (705, '常用词语', 'dxBarButton_WordDef', 'TdxBarButton', 7),
    (706, '修改口令', 'dxBarButton_Password', 'TdxBarButton', 7);

insert into sysworddef (w_id, w_class, w_word) values
    (1, '收款摘要', '收货款'),
    (2, '收款摘要', '收预收款'),
    (3, '收款摘要', '收欠款'),
    (4, '付款摘要', '付货款'),
    (5, '付款摘要', '预付货款'),
    (6, '退货原因', '质量问题'),
    (7, '退货原因', '颜色不符'),
    (8, '退货原因', '型号不符'),
    (9, '备注', '三包车辆'),
    (10, '备注', '展示样车');

insert into sysruleno (r_name, r_caption, r_prefix, r_dateformat, r_length, r_reset) values
    ('m_yhjhd', '要货计划单', 'YH', 'yyyymmdd', 3, 1),
    ('m_ylykd', '车辆入库单', 'RK', 'yyyymmdd', 3, 1),
    ('m_mxk', '销售单', 'XS', 'yyyymmdd', 3, 1),
    ('退货', '退货单', 'TH', 'yyyymmdd', 3, 1),
    ('调拨', '调拨单', 'DB', 'yyyymmdd', 3, 1),
    ('盘点', '盘点单', 'PD', 'yyyymmdd', 3, 1),
    ('m_tjmxk', '调价单', 'TJ', 'yyyymmdd', 3, 1),
    ('cw_client_account', '收款单', 'SK', 'yyyymmdd', 3, 1),
    ('cw_server_account', '付款单', 'FK', 'yyyymmdd', 3, 1);
