// Fuzz target: the integer, date and time conversions of layout values and fields, under a few
// regional settings, with the round trips that must hold whenever a text is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "fuzz_convert: %s for \"%.*s\"\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
}

rtl::FormatSettings Settings(unsigned which) {
    rtl::FormatSettings fs = rtl::FormatSettings::Default();
    switch (which % 4) {
        case 1:  // month first, a dash, a twelve-hour clock
            fs.DateSeparator = '-';
            fs.ShortDateFormat = "M/d/yyyy";
            fs.LongTimeFormat = "h:mm:ss AM/PM";
            break;
        case 2:  // day first, dots
            fs.DateSeparator = '.';
            fs.ShortDateFormat = "dd/MM/yyyy";
            fs.TimeSeparator = '.';
            break;
        case 3:  // two-digit years, multi-byte AM/PM texts (code page 950)
            fs.ShortDateFormat = "yy/M/d";
            fs.TimeAMString = "\xA4\x57\xA4\xC8";
            fs.TimePMString = "\xA4\x55\xA4\xC8";
            fs.LongTimeFormat = "AM/PM hh:mm:ss";
            break;
        default: break;
    }
    return fs;
}

// What a decimal text must give, worked out independently: sign and digits only.
bool ReferenceDecimal(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL) return false;
    }
    const long long signed_ = negative ? -magnitude : magnitude;
    if (signed_ > 2147483647LL || signed_ < -2147483648LL) return false;
    value = static_cast<std::int32_t>(signed_);
    return true;
}

bool DecimalOnly(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (i == 0 && (c == '+' || c == '-')))) return false;
    }
    return true;
}

void CheckInteger(std::string_view text) {
    std::int32_t tried = 0;
    const bool ok = rtl::TryStrToInt(text, tried);
    try {
        const std::int32_t value = rtl::StrToInt(text);
        if (!ok || value != tried) Fail("StrToInt and TryStrToInt disagree", text);
    } catch (const rtl::EConvertError&) {
        if (ok) Fail("StrToInt refused what TryStrToInt took", text);
    }
    if (DecimalOnly(text)) {
        std::int32_t expected = 0;
        const bool refOk = ReferenceDecimal(text, expected);
        if (refOk != ok || (ok && expected != tried)) Fail("a decimal text read wrongly", text);
    }
}

void CheckDates(std::string_view text, const rtl::FormatSettings& fs) {
    try {
        const rtl::TDateTime d = rtl::StrToDate(text, fs);
        int y = 0, m = 0, day = 0;
        rtl::DecodeDate(d, y, m, day);
        if (y < 1 || y > 9999 || m < 1 || m > 12 || day < 1 || day > 31)
            Fail("an accepted date decodes out of range", text);
        const rtl::AnsiString shown = rtl::DateToStr(d, fs);
        if (rtl::DateToStr(rtl::StrToDate(shown, fs), fs) != shown) Fail("a date does not read back as written", text);
    } catch (const rtl::EConvertError&) {
    }
    try {
        const rtl::TDateTime t = rtl::StrToTime(text, fs);
        if (!(t >= 0 && t < 1)) Fail("an accepted time lies outside one day", text);
        const rtl::AnsiString shown = rtl::TimeToStr(t, fs);
        if (rtl::TimeToStr(rtl::StrToTime(shown, fs), fs) != shown) Fail("a time does not read back as written", text);
    } catch (const rtl::EConvertError&) {
    }
    try {
        const rtl::TDateTime dt = rtl::StrToDateTime(text, fs);
        // Milliseconds are not written, so a time of a few of them shows as midnight once and
        // then as no time at all: from the second writing on, the text must stay put.
        const rtl::AnsiString once = rtl::DateTimeToStr(rtl::StrToDateTime(rtl::DateTimeToStr(dt, fs), fs), fs);
        if (rtl::DateTimeToStr(rtl::StrToDateTime(once, fs), fs) != once)
            Fail("a date and time does not read back as written", text);
    } catch (const rtl::EConvertError&) {
    }
    // The text as a pattern: the regional formats come from the locale, so any text may be one.
    (void)rtl::FormatDateTime(text, 45296.5, fs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const rtl::FormatSettings fs = Settings(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckInteger(text);
    CheckDates(text, fs);
    return 0;
}
