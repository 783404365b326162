// The conversions between the database's text forms and the program's values.
#include <gtest/gtest.h>

#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "values.h"

namespace {

using db::detail::CutCp950;
using db::detail::ParseIsoDateTime;

// A text, the limit in CP950 bytes and what is left after the cut. The texts are written in UTF-8,
// but size never counts UTF-8 bytes.
struct CutCase {
    const char* utf8;
    std::size_t size;
    const char* expectedUtf8;
};

class CutCp950Test : public testing::TestWithParam<CutCase> {};

TEST_P(CutCp950Test, CutsWithoutSplittingACharacter) {
    const CutCase& c = GetParam();
    EXPECT_EQ(CutCp950(rtl::Utf8ToCp950(c.utf8), c.size), rtl::Utf8ToCp950(c.expectedUtf8));
}

// Each Chinese character takes two bytes in CP950, so 王小明 fits in 6, while a王小明 cut at 4 keeps
// only the 3 bytes of a王. A limit beyond the end leaves the text whole.
INSTANTIATE_TEST_SUITE_P(Cases, CutCp950Test,
                         testing::Values(CutCase{"abcdef", 4, "abcd"}, CutCase{"abc", 10, "abc"},
                                         CutCase{"王小明", 6, "王小明"},
                                         CutCase{"王小明", 5, "王小"},    // the third would be cut in half
                                         CutCase{"a王小明", 4, "a王"}, CutCase{"a王小明", 5, "a王小"},
                                         CutCase{"王", 1, ""}, CutCase{"", 3, ""}));

TEST(ParseIsoDateTime, ReadsWhatTheDriversWrite) {
    const struct {
        const char* text;
        rtl::TDateTime expected;
    } cases[] = {
        {"2024-01-05", rtl::EncodeDate(2024, 1, 5)},
        {"2024/01/05", rtl::EncodeDate(2024, 1, 5)},
        {"1899-12-30", 0},
        {"13:14:15", rtl::EncodeTime(13, 14, 15, 0)},
        {"2024-01-05 13:14:15", rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(13, 14, 15, 0)},
        {"2024-01-05T13:14:15.25", rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(13, 14, 15, 250)},
        {"2024-01-05 13:14:15.123456", rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(13, 14, 15, 123)},
    };
    for (const auto& c : cases) {
        // Starts at -1 because 0 is a valid result, the one expected for 1899-12-30; an untouched
        // value would otherwise pass there.
        rtl::TDateTime value = -1;
        EXPECT_TRUE(ParseIsoDateTime(c.text, value)) << c.text;
        // The tolerance is in days, about 0.09 ms, so a wrong millisecond still fails.
        EXPECT_NEAR(value, c.expected, 1e-9) << c.text;
    }
    // The parser must check the calendar, as for February 30, and use up the whole text: a valid
    // date followed by x is refused.
    for (const char* bad : {"", "2024", "2024-13-01", "2024-02-30", "abc", "2024-01-05x", "25:00:00"}) {
        rtl::TDateTime value = 0;
        EXPECT_FALSE(ParseIsoDateTime(bad, value)) << bad;
    }
}

TEST(IsoText, WritesDatesAndTimesAsTheDatabaseReadsThem) {
    const rtl::TDateTime v = rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0);
    EXPECT_EQ(db::detail::IsoDate(v), "2024-01-05");
    EXPECT_EQ(db::detail::IsoTime(v), "09:08:07");
    EXPECT_EQ(db::detail::IsoDateTime(v), "2024-01-05 09:08:07");
    // Zero is a real date here, the day the count starts from, and is not written as an empty
    // text.
    EXPECT_EQ(db::detail::IsoDate(0), "1899-12-30");
}

}  // namespace
