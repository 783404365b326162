// The table of customers that must and must not be taken for one another: the rules' unit
// test compares each pair directly, and the database test finds each stored one on every
// server through the check's query.
#pragma once

#include <string>
#include <vector>

#include "db/similar_customers.h"

namespace dbtest {

// A customer as the check sees it: name, phone, fax and unified business number (UTF-8).
struct CustomerValues {
    std::string Name = {}, Phone = {}, Fax = {}, TaxId = {};
};

struct SimilarPair {
    const char* Why;
    CustomerValues Typed;   // what the clerk typed on the Add panel
    CustomerValues Stored;  // the customer in the table
    unsigned Rules;         // db::TMatchRule bits expected; 0: not taken for the same customer
};

inline const std::vector<SimilarPair>& SimilarPairs() {
    using namespace db;
    static const std::vector<SimilarPair> pairs{
        {"another company's name", {"甲公司"}, {"乙公司"}, 0},
        {"company forms at the end", {"台灣精密機械有限公司"}, {"台灣精密機械股份有限公司"}, mrSameName},
        {"forms removed again and again", {"甲"}, {"甲公司股份有限公司"}, mrSameName},
        {"a short name is compared exactly only", {"大同"}, {"大同五金行"}, 0},
        {"a phone written two ways",
         {"大同五金行", "02-25913344"},
         {"大同五金行", "(02)2591-3344"},
         mrSameName | mrSamePhone},
        {"the same building's next number", {"新店家", "(02)2591-3344"}, {"舊店家", "(02)2591-3345"}, 0},
        {"the country code against a leading 0", {"王記", "+886-2-2591-3344"}, {"李記", "(02)2591-3344"}, mrSamePhone},
        {"a mobile with its country code", {"", "+886 912 345 678"}, {"", "0912.345.678"}, mrSamePhone},
        {"full-width digits and letters",
         {"ＡＢＣ　貿易", "０２－２５９１－３３４４"},
         {"abc貿易", "02 2591 3344"},
         mrSameName | mrSamePhone},
        {"a number stored in full-width digits", {"", "02-2591-3344"}, {"", "（０２）２５９１－３３４４"}, mrSamePhone},
        {"a name stored in full-width letters", {"ABC貿易"}, {"ＡＢＣ貿易有限公司"}, mrSameName},
        {"letter case and a Latin company form", {"Taiwan Precision Co., Ltd."}, {"TAIWAN PRECISION"}, mrSameName},
        {"a Latin form only as a word of its own", {"Taco"}, {"Ta"}, 0},
        {"a similar name", {"台灣精密機械工業"}, {"台灣精密機械工廠"}, mrSimilarName},
        {"names sharing a word only", {"台灣精密"}, {"台灣機械"}, 0},
        {"punctuation and blanks between the words", {"大同‧五金 行"}, {"「大同」五金行"}, mrSameName},
        {"a phone typed where the stored one is the fax",
         {"", "(02)2591-3345"},
         {"", "(02)2591-3344", "02-2591-3345"},
         mrSamePhone},
        {"fewer than 7 digits take no part", {"", "591-334"}, {"", "591334"}, 0},
        {"seven digits do", {"", "591-3344"}, {"", "5913344"}, mrSamePhone},
        {"the unified business number as digits", {"", "", "", "1234 5678"}, {"", "", "", "12345678"}, mrSameTaxId},
        {"empty values take no part", {"", "", "", ""}, {"", "", "", ""}, 0},
        {"a name that is only a company form", {"有限公司"}, {"公司"}, 0},
    };
    return pairs;
}

}  // namespace dbtest
