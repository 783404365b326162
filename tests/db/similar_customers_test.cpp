// The rules of a probable duplicate customer, without a database: the table of pairs, the
// roles of the fields, and the server's patterns letting every pair that matches through.
#include "db/similar_customers.h"

#include <gtest/gtest.h>

#include "similar_pairs.h"

namespace dbtest {
namespace {

using db::TCheckRole;

// Code, name, phone, fax and the unified business number, as the check's columns.
const std::vector<TCheckRole> kRoles{TCheckRole::None, TCheckRole::Name, TCheckRole::Phone, TCheckRole::Phone,
                                     TCheckRole::TaxId};

// Builds the traits the check would take from a row. The values stand in the order of kRoles, and
// the fixed code "C0001" falls on role None, so the same code on both sides never makes a match.
db::TCustomerTraits Traits(const CustomerValues& v) {
    // An empty text in the table of pairs stands for a column without a value, so it is passed as
    // nullopt.
    auto value = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
    return db::TraitsOf(kRoles, {"C0001", value(v.Name), value(v.Phone), value(v.Fax), value(v.TaxId)});
}

TEST(SimilarCustomers, TheTableOfPairsMatchesByItsRulesBothWays) {
    for (const SimilarPair& pair : SimilarPairs()) {
        SCOPED_TRACE(pair.Why);
        // The whole mask is compared, so a rule that fires unexpectedly fails the test just as a
        // missing one does.
        EXPECT_EQ(db::Compare(Traits(pair.Typed), Traits(pair.Stored)).Rules, pair.Rules);
        EXPECT_EQ(db::Compare(Traits(pair.Stored), Traits(pair.Typed)).Rules, pair.Rules);
    }
}

TEST(SimilarCustomers, NumbersAndNamesNormalise) {
    // Length decides about 886: the twelve digits 886225913344 turn into 0225913344, while the
    // eight of 88612345 stay. Six digits give an empty result, and an extension's digits are
    // appended to the number.
    const std::vector<std::pair<std::string, std::string>> phones{
        {"(02)2591-3344", "0225913344"},
        {"+886-2-2591-3344", "0225913344"},
        {"+886 (0)2 2591 3344", "0225913344"},
        {"886225913344", "0225913344"},
        {"０９１２－３４５６７８", "0912345678"},
        {"2591-3344 轉 12", "2591334412"},
        {"123-456", ""},
        {"", ""},
        {"88612345", "88612345"},  // a local number that starts with 886 keeps it
    };
    for (const auto& [text, digits] : phones) EXPECT_EQ(db::PhoneDigits(text), digits) << text;

    // Company forms come off the end repeatedly: 甲公司股份有限公司 loses 股份有限公司, then 公司, leaving 甲. A
    // Latin form must be a separate word, so Costco keeps its last letters. Brackets go, but the
    // text inside them stays.
    const std::vector<std::pair<std::string, std::u32string>> names{
        {"台灣精密機械股份有限公司", U"台灣精密機械"},
        {"甲公司股份有限公司", U"甲"},
        {"乙企業社", U"乙"},
        {"丙工作室", U"丙"},
        {"丁有限合夥", U"丁"},
        {"戊商行", U"戊"},
        {"Acme Corp.", U"acme"},
        {"ACME, INC", U"acme"},
        {"Costco", U"costco"},
        {"ＡＣＭＥ　１號店", U"acme1號店"},
        {"《新光》眼鏡（總店）", U"新光眼鏡總店"},
    };
    for (const auto& [text, name] : names) EXPECT_TRUE(db::NormalName(text) == name) << text;
    EXPECT_EQ(db::TaxIdDigits("統編：１２３４５６７８"), "12345678");
}

TEST(SimilarCustomers, FieldsTakePartByTheirNameOrTheirLabel) {
    struct Case {
        const char* name;
        const char* caption;
        bool key, nameColumn;
        TCheckRole role;
    };
    // Names match in any letter case, and the label decides where the name says nothing, as with
    // Extra1. Being the key overrides both.
    const Case cases[]{
        {"CustCode", "客戶代號：", true, false, TCheckRole::None},
        {"CustName", "客戶名稱：", false, true, TCheckRole::Name},
        {"Phone", "電話號碼：", false, false, TCheckRole::Phone},
        {"fax", "", false, false, TCheckRole::Phone},
        {"MOBILEPHONE", "", false, false, TCheckRole::Phone},
        {"ContactTel", "", false, false, TCheckRole::Phone},
        {"Extra1", "行動手機", false, false, TCheckRole::Phone},
        {"Extra2", "傳真：", false, false, TCheckRole::Phone},
        {"Extra3", "統一編號：", false, false, TCheckRole::TaxId},
        {"Address", "地址：", false, false, TCheckRole::None},
        {"Phone", "電話", true, false, TCheckRole::None},  // the key takes no part
    };
    for (const Case& c : cases) EXPECT_EQ(db::CheckRoleOf(c.name, c.caption, c.key, c.nameColumn), c.role) << c.name;
}

// LIKE as the servers read these patterns: "%" any run of characters, "_" one character.
bool Like(std::u32string_view text, std::u32string_view pattern) {
    if (pattern.empty()) return text.empty();
    // "%" either matches nothing and is dropped, or swallows one character and stays for the next
    // try.
    if (pattern.front() == U'%')
        return Like(text, pattern.substr(1)) || (!text.empty() && Like(text.substr(1), pattern));
    if (text.empty()) return false;
    return (pattern.front() == U'_' || pattern.front() == text.front()) && Like(text.substr(1), pattern.substr(1));
}

// Like must step by whole characters: on UTF-8 bytes, "_" would match only a third of a Chinese
// one. Expects well-formed UTF-8.
std::u32string U32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: for n = 3 it is 0x0F, so 大 (E5 A4 A7) starts
        // with 5 and the next two bytes make it 0x5927.
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

// The filter may let too much through, since the rules decide afterwards, but a match it holds
// back is lost. So pairs expected not to match are not asserted.
TEST(SimilarCustomers, TheServersPatternsLetEveryMatchThrough) {
    for (const SimilarPair& pair : SimilarPairs()) {
        SCOPED_TRACE(pair.Why);
        const db::TCustomerTraits typed = Traits(pair.Typed);
        bool through = false;
        for (const std::string& digits : typed.Phones) {
            for (const std::string& p : db::PhoneLikePatterns(digits)) {
                // A typed phone may equal the stored fax, so either column will do.
                for (const std::string* stored : {&pair.Stored.Phone, &pair.Stored.Fax})
                    through = through || Like(U32(*stored), U32(p));
            }
        }
        // Within a group every pattern must match; one matching group is enough.
        for (const auto& group : db::NameLikeGroups(typed.Name)) {
            bool all = true;
            for (const std::string& p : group) all = all && Like(U32(pair.Stored.Name), U32(p));
            through = through || all;
        }
        // A match by tax number alone is left out, as no pattern tried here covers that number.
        if (pair.Rules & (db::mrSameName | db::mrSimilarName | db::mrSamePhone)) {
            EXPECT_TRUE(through);
        }
    }
    // The groups of a long name: the whole name, then pairs in m/3 + 1 groups.
    const auto groups = db::NameLikeGroups(U"台灣精密機械工業");
    // Eight characters make 7 pairs, so 7/3 + 1 = 3 groups follow the whole name. 台灣精密機械工廠 fails
    // the whole name but passes through groups[1].
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0], std::vector<std::string>{"%台%灣%精%密%機%械%工%業%"});
    EXPECT_EQ(groups[1], (std::vector<std::string>{"%台%灣%", "%灣%精%"}));
    // The leading 0 is left out, so a number stored with +886 instead still passes.
    EXPECT_EQ(db::PhoneLikePatterns("0225913344").front(), "%2%2%5%9%1%3%3%4%4%");
    // Latin letters and digits become "_", which lets another letter case or width through.
    EXPECT_EQ(db::NameLikeGroups(U"ab1").front(), std::vector<std::string>{"%_%_%_%"});
}

TEST(SimilarCustomers, DiceCountsPairsWithRepetition) {
    EXPECT_DOUBLE_EQ(db::BigramDice(U"aaaa", U"aaa"), 0.8);  // 3 and 2 pairs "aa", 2 in common
    EXPECT_DOUBLE_EQ(db::BigramDice(U"abcd", U"abce"), 2.0 * 2 / 6);
    // One character has no pairs; the result is 0 rather than a division by zero.
    EXPECT_EQ(db::BigramDice(U"a", U"a"), 0.0);
    EXPECT_TRUE(db::SimilarNames(U"aaaa", U"aaa"));
    EXPECT_FALSE(db::SimilarNames(U"aa", U"aa"));  // short: the same name only
}

}  // namespace
}  // namespace dbtest
