-- The fifty invented sample customers of the demo database (UTF-8; every text also fits Big5).
-- Plain INSERTs inside one transaction, so SQLite and PostgreSQL take the file alike.

BEGIN;

INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0001', '台灣精密機械股份有限公司', '台精機械', '陳志明', '(04)2359-1234', '(04)2359-1235', '台中市西屯區工業區一路12號', '製造業', '2008-03-17', '月結60天');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0002', '大同五金行', '大同五金', '林美玲', '(02)2591-3344', '(02)2591-3345', '台北市大同區民生西路188號', '零售', '2011-06-02', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0003', '港都海產批發有限公司', '港都海產', '黃國華', '(07)531-2288', '(07)531-2289', '高雄市鼓山區濱海一路56號', '批發', '2009-11-20', '每週二、五送貨');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0004', '中興電子工業股份有限公司', '中興電子', '張家豪', '(04)2463-7788', '(04)2463-7789', '台中市南屯區精科路30號', '製造業', '2005-01-10', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0005', '福泰文具批發行', '福泰文具', '王淑芬', '(02)2311-5566', '(02)2311-5567', '台北市中正區重慶南路一段65號', '批發', '2012-08-15', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0006', '新光明眼鏡行', '新光明', '李建宏', '(07)241-6677', '(07)241-6678', '高雄市新興區中山一路210號', '零售', '2014-04-01', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0007', '永豐塑膠工業有限公司', '永豐塑膠', '吳俊傑', '(07)622-3456', '(07)622-3457', '高雄市岡山區本洲路88號', '製造業', '2003-09-25', '需開立三聯式發票');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0008', '長春藥局', '長春藥局', '蔡雅婷', '(04)2225-8899', '(04)2225-8890', '台中市北區三民路三段120號', '零售', '2016-02-18', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0009', '信義資訊顧問股份有限公司', '信義資訊', '劉冠廷', '(02)2720-1188', '(02)2720-1189', '台北市信義區松仁路100號15樓', '服務業', '2015-07-07', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0010', '旭日包裝材料有限公司', '旭日包材', '楊宗翰', '(04)2520-3366', '(04)2520-3367', '台中市豐原區中正路300號', '製造業', '2007-05-14', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0011', '和平食品行', '和平食品', '許麗華', '(02)2706-4455', '(02)2706-4456', '台北市大安區和平東路二段77號', '批發', '2010-10-05', '貨到付款');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0012', '鼎盛營造股份有限公司', '鼎盛營造', '鄭文雄', '(07)338-9900', '(07)338-9901', '高雄市前鎮區中華五路500號', '服務業', '2004-12-01', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0013', '金川鋼鐵工業股份有限公司', '金川鋼鐵', '謝明德', '(07)871-2233', '(07)871-2234', '高雄市小港區沿海三路25號', '製造業', '2001-03-30', '月結90天');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0014', '美佳服飾精品店', '美佳服飾', '洪佩君', '(04)2326-5511', '(04)2326-5512', '台中市西區公益路150號', '零售', '2017-09-12', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0015', '合興機電工程有限公司', '合興機電', '郭志偉', '(02)2299-6677', '(02)2299-6678', '新北市新莊區中正路520號', '服務業', '2013-01-22', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0016', '順發家電量販店', '順發家電', '曾怡君', '(07)384-7788', '(07)384-7789', '高雄市苓雅區建國一路318號', '零售', '2009-06-16', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0017', '東昇紡織股份有限公司', '東昇紡織', '邱俊賢', '(04)2562-1122', '(04)2562-1123', '台中市大雅區中清路四段66號', '製造業', '2002-08-08', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0018', '天祥茶行', '天祥茶行', '廖秀英', '(02)2558-3399', '(02)2558-3390', '台北市大同區迪化街一段99號', '批發', '2006-04-27', '年節前加訂');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0019', '宏遠物流股份有限公司', '宏遠物流', '賴建志', '(07)815-4466', '(07)815-4467', '高雄市前鎮區新生路248號', '服務業', '2011-11-11', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0020', '興隆五金工具行', '興隆五金', '周家銘', '(04)2471-5533', '(04)2471-5534', '台中市南屯區五權西路二段420號', '零售', '2018-03-05', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0021', '安心保全股份有限公司', '安心保全', '徐志豪', '(02)2531-7700', '(02)2531-7701', '台北市中山區南京東路二段160號8樓', '服務業', '2014-09-30', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0022', '正大水產有限公司', '正大水產', '蘇美惠', '(07)821-6655', '(07)821-6656', '高雄市前鎮區漁港中一路12號', '批發', '2008-07-19', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0023', '立德印刷企業有限公司', '立德印刷', '莊文傑', '(02)2240-8822', '(02)2240-8823', '新北市中和區中山路二段350號', '製造業', '2005-10-03', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0024', '綠野生鮮超市', '綠野生鮮', '江淑惠', '(04)2296-1144', '(04)2296-1145', '台中市北屯區崇德路二段200號', '零售', '2019-05-21', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0025', '日昇會計師事務所', '日昇會計', '何俊宏', '(02)2781-2255', '(02)2781-2256', '台北市大安區忠孝東路四段216號6樓', '服務業', '2012-02-14', '每月10日前對帳');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0026', '南星化工股份有限公司', '南星化工', '羅國慶', '(07)351-3377', '(07)351-3378', '高雄市楠梓區加昌路600號', '製造業', '2000-06-12', '需附檢驗報告');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0027', '佳美烘焙材料行', '佳美烘焙', '葉雅惠', '(04)2201-9988', '(04)2201-9989', '台中市北區進化路555號', '批發', '2015-12-08', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0028', '光華電腦門市', '光華電腦', '潘建良', '(02)2395-4411', '(02)2395-4412', '台北市中正區八德路一段82號', '零售', '2016-08-26', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0029', '富源汽車修理廠', '富源汽車', '簡志成', '(07)398-5522', '(07)398-5523', '高雄市三民區大順二路460號', '服務業', '2010-03-09', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0030', '華新木業有限公司', '華新木業', '鍾佩玲', '(04)2532-6633', '(04)2532-6634', '台中市潭子區中山路三段88號', '製造業', '2006-11-28', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0031', '聯合醫療器材有限公司', '聯合醫材', '范志遠', '(02)2659-7744', '(02)2659-7745', '台北市內湖區瑞光路258號', '批發', '2013-06-18', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0032', '阿里山咖啡館', '阿里山', '游淑玲', '(04)2310-8855', '(04)2310-8856', '台中市西區美村路一段101號', '服務業', '2020-01-15', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0033', '大發電線電纜股份有限公司', '大發電纜', '高文彬', '(07)691-9966', '(07)691-9967', '高雄市路竹區中山路1200號', '製造業', '2003-04-22', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0034', '全家福餐具批發', '全家福', '石美君', '(02)2553-1177', '(02)2553-1178', '台北市大同區延平北路二段33號', '批發', '2009-02-03', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0035', '春風美髮沙龍', '春風美髮', '戴宏明', '(07)223-2288', '(07)223-2289', '高雄市新興區五福二路128號', '服務業', '2018-10-10', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0036', '瑞豐鞋業有限公司', '瑞豐鞋業', '方俊毅', '(04)2335-3399', '(04)2335-3390', '台中市西屯區台灣大道三段700號', '製造業', '2007-08-30', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0037', '百合花藝坊', '百合花藝', '孫雅琪', '(02)2876-4400', '(02)2876-4401', '台北市士林區中山北路六段45號', '零售', '2017-04-11', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0038', '國際運通旅行社', '國際運通', '袁志強', '(02)2567-5511', '(02)2567-5512', '台北市中山區松江路230號3樓', '服務業', '2011-09-01', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0039', '建成建材行', '建成建材', '馬麗娟', '(07)722-6622', '(07)722-6623', '高雄市鳳山區青年路二段90號', '批發', '2004-07-07', '現金交易');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0040', '明德書局', '明德書局', '唐俊雄', '(04)2227-7733', '(04)2227-7734', '台中市中區中山路80號', '零售', '2001-12-20', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0041', '欣欣清潔用品有限公司', '欣欣清潔', '馮淑貞', '(02)2998-8844', '(02)2998-8845', '新北市三重區重新路五段609號', '批發', '2014-01-27', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0042', '高峰精工股份有限公司', '高峰精工', '董建華', '(04)2358-9955', '(04)2358-9956', '台中市西屯區工業區三十八路18號', '製造業', '2002-05-16', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0043', '太平洋電信行', '太平洋', '蕭美玲', '(07)556-1166', '(07)556-1167', '高雄市左營區博愛二路366號', '零售', '2019-08-08', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0044', '安和牙醫診所', '安和牙醫', '程志明', '(02)2708-2277', '(02)2708-2278', '台北市大安區安和路一段120號', '服務業', '2013-11-04', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0045', '豐年米糧行', '豐年米糧', '湯秀琴', '(04)2658-3388', '(04)2658-3389', '台中市沙鹿區中山路250號', '批發', '2008-09-09', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0046', '力霸機車行', '力霸機車', '黎文華', '(07)311-4499', '(07)311-4490', '高雄市三民區九如二路150號', '零售', '2015-03-23', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0047', '三和陶瓷工業有限公司', '三和陶瓷', '姚俊良', '(04)2683-5500', '(04)2683-5501', '台中市大甲區經國路400號', '製造業', '2006-02-25', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0048', '青山法律事務所', '青山法律', '傅雅雯', '(02)2396-6611', '(02)2396-6612', '台北市中正區羅斯福路一段8號9樓', '服務業', '2016-06-06', NULL);
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0049', '鴻運冷凍食品有限公司', '鴻運冷凍', '魏明輝', '(07)787-7722', '(07)787-7723', '高雄市大寮區鳳林三路200號', '批發', '2010-12-12', '冷凍車配送');
INSERT INTO Customer (CustCode, CustName, ShortName, Contact, Phone, Fax, Address, Category, StartDate, Remark)
    VALUES ('C0050', '小巨人玩具店', '小巨人', '紀雅芳', '(04)2375-8833', '(04)2375-8834', '台中市南區復興路三段320號', '零售', '2021-07-01', NULL);

COMMIT;
