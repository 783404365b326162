// Tests of the run-time layer: integer conversion of layout values.
#include <gtest/gtest.h>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

using namespace rtl;

namespace {

TEST(StrToInt, AcceptedForms) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Decimal text is held to the signed range, but hexadecimal may fill all 32 bits, so
    // "$FFFFFFFF" is -1 and "$80000000" the lowest value. A sign goes before the prefix. The
    // lowest value is written as a subtraction because 2147483648 by itself does not fit an int.
    const Case cases[] = {
        {"0", 0},
        {"120", 120},
        {"-11", -11},
        {"+5", 5},
        {"007", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"0x10", 16},
        {"0X1f", 31},
        {"x1F", 31},
        {"X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"7978239", 7978239},
        {"$0079BCFF", 7978239},
    };
    for (const Case& c : cases) {
        std::int32_t v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RejectedFormsCarryTheMessage) {
    // Blanks are not trimmed, a sign or prefix needs digits after it, and values out of range are
    // refused, not wrapped: "2147483648" is one too many, and "$100000000" needs 33 bits.
    const char* cases[] = {"",           "clWhite", " 1",       "1 ",         "+",
                           "-",          "$",       "0x",       "x",          "1.5",
                           "--1",        "12a",     "1e3",      "2147483648", "-2147483649",
                           "$100000000", "0x1G",    "\xa4\x40", "1,000",      "99999999999999999999"};
    for (const char* text : cases) {
        std::int32_t v = 0;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

}  // namespace
