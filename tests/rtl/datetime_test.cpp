// Tests of the run-time layer: date and time values and their conversions under regional settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

using namespace rtl;

namespace {

FormatSettings ymdSlash() { return FormatSettings::Default(); }

// The slashes in the format only mark where the separator goes: with '-' set, 5 January 2024 is
// written 01-05-2024.
FormatSettings mdyDash() {
    FormatSettings fs;
    fs.DateSeparator = '-';
    fs.ShortDateFormat = "MM/dd/yyyy";
    return fs;
}

// Fields not set here keep their defaults, the ':' between hours and minutes among them. The ampm
// in the time format turns hh into the twelve-hour clock.
FormatSettings dmyDot12h() {
    FormatSettings fs;
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongTimeFormat = "hh:mm:ss ampm";
    fs.TimeAMString = "am";
    fs.TimePMString = "pm";
    return fs;
}

TEST(DateTime, EncodesDaysSince30December1899) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 1, 5), 45296);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    // The first and last day that a four-digit year can name; the loop in the next test runs
    // between these two serials.
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, DecodeInvertsEncodeOverTheWholeRange) {
    // Steps of 97 days cross the range in some 37,650 rounds instead of 3.6 million and land on
    // varying days of the month. ASSERT stops at the first mismatch, since one error would likely
    // repeat thousands of times.
    for (int serial = -693593; serial <= 2958465; serial += 97) {
        int y, m, d;
        DecodeDate(serial, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), serial) << y << "-" << m << "-" << d;
    }
    int h, mi, s, ms;
    // The last millisecond of a day is the hard one: the sum is not exact in binary, so cutting
    // the fraction instead of rounding it could yield 998.
    DecodeTime(EncodeDate(2024, 1, 5) + EncodeTime(23, 59, 59, 999), h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{23, 59, 59, 999}));
    // Before 1899-12-30 the time of day is the fraction's magnitude.
    const TDateTime early = -1.25;
    // For -1.25 the day is -1 and the time 0.25, so 6 o'clock on 29 December. Rounding down to -2
    // would give 18:00 on the 28th instead.
    DecodeTime(early, h, mi, s, ms);
    int y, m, d;
    DecodeDate(early, y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{1899, 12, 29, 6}));
    EXPECT_EQ(DateOf(early), -1);
    EXPECT_DOUBLE_EQ(TimeOf(early), 0.25);
}

TEST(DateTime, CombineDateTimeJoinsADayAndATimeOfDayAcrossTheEpoch) {
    const TDateTime six = EncodeTime(6, 0, 0, 0);
    struct Case {
        TDateTime date, time, joined;
    };
    // Only the day of the first value and the time of day of the second count. The time is brought
    // to whole milliseconds: the extra 1e-10 of a day, under a hundredth of a millisecond,
    // vanishes, while 0.99999999999 is held at 23:59:59.999 and does not roll over into the next
    // day.
    const Case cases[] = {
        {EncodeDate(2024, 1, 5) + 0.9, six, EncodeDate(2024, 1, 5) + 0.25},  // the date's own time goes
        {0, six, 0.25},
        {-1, six, -1.25},  // 29 December 1899, 6 o'clock: the fraction counts away from the epoch
        {-1.75, EncodeDate(2024, 1, 5) + six, -1.25},
        {EncodeDate(2024, 1, 5), EncodeTime(7, 15, 30, 0) + 1e-10, EncodeDate(2024, 1, 5) + EncodeTime(7, 15, 30, 0)},
        {EncodeDate(2024, 1, 5), 0.99999999999, EncodeDate(2024, 1, 5) + EncodeTime(23, 59, 59, 999)},
    };
    // The comparison is exact on purpose: a joined value has to equal the one encoded directly,
    // down to the last bit.
    for (const Case& c : cases) EXPECT_EQ(CombineDateTime(c.date, c.time), c.joined) << c.date << " " << c.time;
    // Reading a date and a time joins them the same way.
    EXPECT_EQ(StrToDateTime("1899/12/29 06:00", ymdSlash()), -1.25);
    int y, m, d, h, mi, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, d, h, mi}), (std::vector<int>{1899, 12, 29, 6, 0}));
}

TEST(DateTime, FormatDateTimeUsesTheRegionalSeparators) {
    const TDateTime v = EncodeDate(2024, 1, 5) + EncodeTime(13, 7, 9, 45);
    struct Case {
        const char* format;
        FormatSettings fs;
        const char* text;
    };
    // "mm" is the month, but after an hour it is the minute: "HH:mm:ss" gives 07, not 01. A slash
    // prints the regional separator, quoted text is copied without its quotes, and an am/pm mark
    // anywhere in the format makes "hh" count to twelve. "ddddd" is the short date and "c" the
    // date with the time.
    const Case cases[] = {
        {"yyyy/mm/dd", ymdSlash(), "2024/01/05"},
        {"yyyy/mm/dd", mdyDash(), "2024-01-05"},
        {"yyyy/mm/dd", dmyDot12h(), "2024.01.05"},
        {"HH:mm:ss", ymdSlash(), "13:07:09"},
        {"h:n:s.zzz", ymdSlash(), "13:7:9.045"},
        {"yy m d", ymdSlash(), "24 1 5"},
        {"hh:nn am/pm", ymdSlash(), "01:07 pm"},
        {"hh:nn AMPM", dmyDot12h(), "01:07 pm"},
        {"'yyyy' \"mm\" yyyy", ymdSlash(), "yyyy mm 2024"},
        {"ddddd", mdyDash(), "01-05-2024"},
        {"c", ymdSlash(), "2024/01/05 13:07:09"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v, c.fs), c.text) << c.format;
    EXPECT_EQ(DateToStr(v, mdyDash()), "01-05-2024");
    EXPECT_EQ(TimeToStr(v, dmyDot12h()), "01:07:09 pm");
    // At midnight the time is left out altogether, so the text is that of a plain date.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 5), ymdSlash()), "2024/01/05");
}

TEST(DateTime, StrToDateReadsInTheShortFormatsOrder) {
    struct Case {
        const char* text;
        FormatSettings fs;
        int y, m, d;
    };
    // Blanks around the parts are allowed. A year of two digits falls in this century, 24 being
    // 2024, but four digits are taken as written: "0001" is the year 1.
    const Case cases[] = {
        {"2024/01/05", ymdSlash(), 2024, 1, 5},     {"2024/1/5", ymdSlash(), 2024, 1, 5},
        {" 2024 / 1 / 5 ", ymdSlash(), 2024, 1, 5}, {"24/1/5", ymdSlash(), 2024, 1, 5},
        {"01-05-2024", mdyDash(), 2024, 1, 5},      {"05.01.2024", dmyDot12h(), 2024, 1, 5},
        {"2000/2/29", ymdSlash(), 2000, 2, 29},     {"0001/01/01", ymdSlash(), 1, 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToDate(c.text, c.fs), EncodeDate(c.y, c.m, c.d)) << c.text;

    int y, m, d, thisYear;
    // With two parts the year is filled in and the format decides which part is the month. The
    // year found here is what the day-first reading below is compared with.
    DecodeDate(StrToDate("1/5", ymdSlash()), thisYear, m, d);  // month and day of this year
    EXPECT_EQ((std::vector<int>{m, d}), (std::vector<int>{1, 5}));
    DecodeDate(StrToDate("5.1", dmyDot12h()), y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{thisYear, 1, 5}));
}

TEST(DateTime, StrToDateRejectsWithTheMessage) {
    struct Case {
        const char* text;
        FormatSettings fs;
    };
    // The separator has to be the setting's own, the day has to exist in its month, all parts have
    // to be there, and nothing may follow them, not even a valid time.
    const Case cases[] = {
        {"2024-01-05", ymdSlash()}, {"2024/01/05", mdyDash()}, {"2023/02/29", ymdSlash()},
        {"2024/13/01", ymdSlash()}, {"", ymdSlash()},          {"2024/01/05 10:00", ymdSlash()},
        {"2024/01/", ymdSlash()},   {"20240/1/5", ymdSlash()}, {"today", ymdSlash()},
    };
    for (const Case& c : cases) {
        try {
            StrToDate(c.text, c.fs);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid date");
        }
    }
}

TEST(DateTime, StrToTimeReadsHoursMinutesSecondsAndAmPm) {
    struct Case {
        const char* text;
        FormatSettings fs;
        int h, mi, s, ms;
    };
    // On the twelve-hour clock 12 AM is hour 0 and 12 PM stays 12, while 1 PM becomes 13. A number
    // alone is the hour, and ".250" is read as milliseconds.
    const Case cases[] = {
        {"13:45", ymdSlash(), 13, 45, 0, 0},         {"13:45:10", ymdSlash(), 13, 45, 10, 0},
        {"1:05:00 PM", ymdSlash(), 13, 5, 0, 0},     {"12:00 AM", ymdSlash(), 0, 0, 0, 0},
        {"12:30 pm", dmyDot12h(), 12, 30, 0, 0},     {"9", ymdSlash(), 9, 0, 0, 0},
        {"08:09:10.250", ymdSlash(), 8, 9, 10, 250},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(StrToTime(c.text, c.fs), EncodeTime(c.h, c.mi, c.s, c.ms)) << c.text;
    // "13:00 PM" fails because an hour with a mark may not exceed twelve, although 13:00 without
    // one is accepted.
    for (const char* bad : {"25:00", "13:60", "13:00 PM", "", "1-2", "noon", "10:00:00 XM"}) {
        try {
            StrToTime(bad, ymdSlash());
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid time");
        }
    }
}

TEST(DateTime, StrToDateTimeTakesADateATimeOrBoth) {
    EXPECT_DOUBLE_EQ(StrToDateTime("2024/01/05 13:45:10", ymdSlash()),
                     EncodeDate(2024, 1, 5) + EncodeTime(13, 45, 10, 0));
    EXPECT_EQ(StrToDateTime("2024/01/05", ymdSlash()), EncodeDate(2024, 1, 5));
    // A time alone belongs to day 0, so the value is just the fraction.
    EXPECT_DOUBLE_EQ(StrToDateTime("13:45", ymdSlash()), EncodeTime(13, 45, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("01-05-2024 01:00 PM", mdyDash()), EncodeDate(2024, 1, 5) + EncodeTime(13, 0, 0, 0));
    // A good date does not save a bad time: "2024/01/05 25:00" is refused as a whole, and the
    // message quotes the entire text.
    for (const char* bad : {"", "not a date", "2024/01/05 25:00", "2024-01-05"}) {
        try {
            StrToDateTime(bad, ymdSlash());
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid date and time");
        }
    }
}

TEST(DateTime, TextRoundTripsUnderEachSetting) {
    for (const FormatSettings& fs : {ymdSlash(), mdyDash(), dmyDot12h()}) {
        // The year 1899 comes back only because all three formats write four digits; two would be
        // read as another century.
        for (TDateTime v : {EncodeDate(1899, 12, 30), EncodeDate(2024, 2, 29), EncodeDate(9999, 12, 31)}) {
            EXPECT_EQ(StrToDate(DateToStr(v, fs), fs), v) << fs.ShortDateFormat;
        }
        // No milliseconds, as neither long time format writes them and they would be lost on the
        // way. An hour past noon makes the twelve-hour setting depend on its pm mark.
        const TDateTime t = EncodeTime(23, 5, 6, 0);
        EXPECT_DOUBLE_EQ(StrToTime(TimeToStr(t, fs), fs), t) << fs.LongTimeFormat;
    }
}

TEST(DateTime, CLocaleGivesYearMonthDay) {
    ::setenv("LC_ALL", "C", 1);
    // The locale has to be read while LC_ALL is set: that variable overrides LANG and the other
    // categories, so the result does not depend on the machine.
    const FormatSettings fs = FormatSettings::FromLocale();
    ::unsetenv("LC_ALL");
    EXPECT_EQ(fs.ShortDateFormat, "yyyy/MM/dd");
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.LongTimeFormat, "HH:mm:ss");
    EXPECT_EQ(fs.TimeSeparator, ':');
}

TEST(DateTime, SystemSettingsCanBeReplaced) {
    // The system settings are shared by the whole process, and calls without a settings argument
    // use them. They are put back at the end for the tests that follow; a failed EXPECT does not
    // leave the test, so that line is still reached.
    const FormatSettings saved = SystemFormatSettings();
    SetSystemFormatSettings(mdyDash());
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", EncodeDate(2024, 1, 5)), "2024-01-05");
    EXPECT_EQ(StrToDate("01-05-2024"), EncodeDate(2024, 1, 5));
    SetSystemFormatSettings(saved);
}

}  // namespace
