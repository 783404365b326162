#!/usr/bin/env python3
# Writes N invented customers as CSV (UTF-8, every text also fits Big5) for the benchmarks'
# databases; the same seed always gives the same rows, so runs stay comparable.
#
#   gen_customers.py N > customers.csv
#
# Columns in the order of demo/schema.sql. About one remark in four is empty (NULL when
# loaded: the loaders map an empty field to NULL).
import csv
import random
import sys

SURNAMES = "王陳林黃張李吳劉蔡楊許鄭謝郭洪曾邱廖賴周徐蘇葉莊呂江何蕭羅高"
GIVEN = "志明俊傑淑芬美玲家豪怡君建宏雅婷冠宇宗翰佳穎柏翰詩涵承恩彥廷"
WORDS = ["興業", "實業", "企業", "國際", "科技", "貿易", "工業", "電子", "精密", "機械",
         "食品", "紡織", "建設", "物流", "生技", "資訊", "化工", "光電", "鋼鐵", "塑膠"]
PLACES = ["台北", "新北", "桃園", "台中", "台南", "高雄", "新竹", "基隆", "嘉義", "彰化"]
ROADS = ["中山路", "中正路", "民生路", "復興路", "信義路", "和平路", "建國路", "光復路"]
CATEGORIES = ["製造業", "批發", "零售", "服務業"]
REMARKS = ["月結六十天", "需開三聯式發票", "週一至週五收貨", "先電話聯絡", "老客戶，付款準時",
           "送貨請走後門", "每季對帳一次"]
RARE_REMARK = "代銷龍眼乾 Longan"


def rows(n, rnd):
    for i in range(1, n + 1):
        place = rnd.choice(PLACES)
        word = rnd.choice(WORDS)
        short = place + rnd.choice(SURNAMES) + word  # at most 7 characters: 14 Big5 bytes
        name = short + rnd.choice(["股份有限公司", "有限公司", "企業社"])
        contact = rnd.choice(SURNAMES) + "".join(rnd.choice(GIVEN) for _ in range(2))
        area = rnd.randint(2, 8)
        phone = f"0{area}-{rnd.randint(2000000, 8999999)}"
        fax = f"0{area}-{rnd.randint(2000000, 8999999)}"
        address = f"{place}市{rnd.choice(ROADS)}{rnd.randint(1, 9)}段{rnd.randint(1, 999)}號{rnd.randint(1, 20)}樓"
        year = rnd.randint(1995, 2024)
        start = f"{year:04d}-{rnd.randint(1, 12):02d}-{rnd.randint(1, 28):02d}"
        remark = "" if rnd.random() < 0.25 else rnd.choice(REMARKS)
        if i % 100_000 == 500:
            # A rare trade, named in Chinese and in Latin letters, set without drawing from the
            # random numbers (every other row stays as it was): a find that matches a handful
            # of customers at every size, 1 among 1,000 and 10 among 1,000,000.
            remark = RARE_REMARK
        yield (f"C{i:07d}", name, short, contact, phone, fax, address, rnd.choice(CATEGORIES), start, remark)


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        print("usage: gen_customers.py N", file=sys.stderr)
        return 2
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerows(rows(int(sys.argv[1]), random.Random(20240105)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
