// Tests of the run-time layer: byte-wise text helpers, code page 950, the error box's text rule.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <optional>
#include <thread>

#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

using namespace rtl;

namespace {

// "無此資料可做修改,將新增一筆輸入的資料" CR "或點選NO離開": the question shown before
// filling from an empty data set, as its 50 code-page-950 bytes.
const std::string kQuestionUtf8 = "無此資料可做修改,將新增一筆輸入的資料\r或點選NO離開";

// Bytes 0x00 to 0x20 are all cut, control characters included, while anything above a blank stays:
// the "!" (0x21) of "!x!" is the first byte kept.
TEST(AnsiString, TrimRemovesEveryByteUpToBlankFromBothEnds) {
    EXPECT_EQ(Trim(" \t\r\n\x01 abc \x1f\x20"), "abc");
    EXPECT_EQ(Trim("!x!"), "!x!");
    // The length is given because the text holds NUL bytes: built from the bare literal, the
    // string would end at the first one and be empty, and the case would prove nothing.
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(Trim("  "), "");
    EXPECT_EQ(Trim("\xba\xfb  "), "\xba\xfb");  // a double-byte character stays whole
}

// Counting from 1 leaves 0 free to mean "not found". The match is exact in case, so "Object" is
// not found in "object", and an empty text counts as found at 1.
TEST(AnsiString, PosIsOneBasedAndByteWise) {
    EXPECT_EQ(Pos("object", "  object Foo: TEdit"), 3u);
    EXPECT_EQ(Pos("Object", "object"), 0u);
    EXPECT_EQ(Pos("", "abc"), 1u);
    EXPECT_TRUE(Contains("Font.Height = -11", "Height"));
    EXPECT_FALSE(Contains("visible = true", "True"));
}

TEST(AnsiString, FormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(Format("'%s' is not a valid integer value", {"clWhite"}), "'clWhite' is not a valid integer value");
    EXPECT_EQ(Format("I/O error %d", {"21"}), "I/O error 21");
    // The doubled sign prints one percent sign and takes no text, so a single text is enough here.
    EXPECT_EQ(Format("100%% of %s", {"x"}), "100% of x");
}

// A literal pattern is checked as it is compiled (format_mismatch.cpp); one made at run time
// as it is formatted: one text for each placeholder, or a message that names the pattern.
TEST(AnsiString, FormatRefusesPlaceholdersThatDoNotMatchTheTexts) {
    struct Case {
        AnsiString pattern;
        std::vector<std::string_view> texts;
        const char* expected;  // nullptr: refused
    };
    // Only a real placeholder counts. "%d%%" has one, so two texts are refused; the lone sign that
    // ends "100%" is none and is printed as it stands; "%%s" is a percent sign followed by the
    // letter s, so its one text is left over.
    const Case cases[] = {
        {"%s and %s", {"a", "b"}, "a and b"},
        {"%s and %s", {"a"}, nullptr},
        {"%d%%", {"5", "6"}, nullptr},
        {"100%", {}, "100%"},
        {"%%s", {"x"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        if (c.expected != nullptr) {
            EXPECT_EQ(FormatTexts(c.pattern, c.texts), c.expected);
            continue;
        }
        // A refusal has to arrive as an exception. ADD_FAILURE records a missing one without
        // leaving the test, so the remaining patterns are still tried.
        try {
            FormatTexts(c.pattern, c.texts);
            ADD_FAILURE() << "not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Format: the pattern \"" + c.pattern + "\" has " +
                                       std::to_string(CountFormatPlaceholders(c.pattern)) + " placeholders for " +
                                       std::to_string(c.texts.size()) + " arguments");
        }
    }
    // A variable is not a literal, so both calls are checked as they run; that is what lets the
    // second, one text short, compile and throw.
    const AnsiString made = "%s of %s";
    EXPECT_EQ(Format(made, {"1", "2"}), "1 of 2");
    EXPECT_THROW(Format(made, {"1"}), Exception);
}

TEST(AnsiString, SameTextAsciiFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SameTextAscii("Confirm", "cONFIRM"));
    EXPECT_FALSE(SameTextAscii("Confirm", "Confirm1"));
    EXPECT_FALSE(SameTextAscii("[", "{"));  // 0x5B and 0x7B differ by 32 but are no letters
    // These bytes also differ by 32, yet in code page 950 both are lead bytes of double-byte
    // characters. Folding them would make different Chinese characters compare equal.
    EXPECT_FALSE(SameTextAscii("\xc4", "\xe4"));
}

TEST(CodePage, QuestionTextRoundTripsAsItsFiftyBytes) {
    const AnsiString ansi = Utf8ToCp950(kQuestionUtf8);
    EXPECT_EQ(ansi.size(), 50u);
    // The eighteen Chinese characters before the line break take 36 bytes and the ASCII comma one,
    // so the CR stands at index 37.
    EXPECT_EQ(ansi[37], '\r');
    EXPECT_EQ(Cp950ToUtf8(ansi), kQuestionUtf8);
    EXPECT_EQ(Utf16ToCp950(Cp950ToUtf16(ansi)), ansi);
}

TEST(CodePage, ExtensionCharactersAreHeld) {
    // 碁 and 銹 live in code page 950's extension rows F9D6 and F9D7.
    EXPECT_EQ(Utf8ToCp950("碁銹"), "\xf9\xd6\xf9\xd7");
    EXPECT_EQ(Cp950ToUtf8("\xf9\xd6\xf9\xd7"), "碁銹");
    EXPECT_EQ(Utf8ToCp950("€"), "\xa3\xe1");
}

TEST(CodePage, StrictEncodingNamesWhatCannotBeHeld) {
    try {
        Utf8ToCp950("ab😀c😀é");
        FAIL() << "no exception";
    } catch (const ECodePageError& e) {
        // Each character is named once, in the order of first appearance: the second 😀 adds
        // nothing to the list.
        EXPECT_EQ(e.Characters(), (std::vector<std::string>{"😀", "é"}));
        EXPECT_NE(e.Message().find("U+1F600"), std::string::npos);
        EXPECT_NE(e.Message().find("U+00E9"), std::string::npos);
    }
    EXPECT_EQ(Unencodable950(u"客戶\u00e9"), std::vector<std::string>{"é"});
    EXPECT_TRUE(Unencodable950Utf8("廠商/客戶資料").empty());
}

TEST(CodePage, LossyEncodingMarksAndReportsTheLoss) {
    std::vector<std::string> lost;
    // One question mark stands for the whole character, not one for each of its four UTF-8 bytes.
    EXPECT_EQ(Utf8ToCp950Lossy("a😀b", &lost), "a?b");
    EXPECT_EQ(lost, std::vector<std::string>{"😀"});
}

TEST(CodePage, DecodingShowsBrokenBytesAsReplacement) {
    std::size_t bad = 0;
    // A value cut after the lead byte of 客 (AB C8).
    EXPECT_EQ(Cp950ToUtf8("x\xab", &bad), "x\xef\xbf\xbd");
    EXPECT_EQ(bad, 1u);
    // The second call starts the count afresh: it was 1 after the cut value and has to be 0 after
    // a whole one, not a running total.
    EXPECT_EQ(Cp950ToUtf8("\xab\xc8", &bad), "客");
    EXPECT_EQ(bad, 0u);
}

TEST(CodePage, MalformedUtf8IsNeverEncodedSilently) {
    EXPECT_THROW(Utf8ToCp950("a\xff"), ECodePageError);
    EXPECT_THROW(Utf8ToCp950("\xe5\xae"), ECodePageError);  // truncated sequence
}

TEST(CodePage, Utf16ToUtf8KeepsEveryPlane) {
    EXPECT_EQ(Utf16ToUtf8(u"Select * From Customer"), "Select * From Customer");
    EXPECT_EQ(Utf16ToUtf8(u"王小明"), "王小明");
    EXPECT_EQ(Utf16ToUtf8(u"\U00020000\U0001F600"), "\U00020000\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// What glibc's converter makes of one character alone: the oracle of the tables, which are
// filled from it a part at a time as texts need them.
class OneAtATime {
public:
    OneAtATime() : decoder_(iconv_open("UTF-32LE", "CP950")), encoder_(iconv_open("CP950", "UTF-32LE")) {}
    ~OneAtATime() {
        iconv_close(decoder_);
        iconv_close(encoder_);
    }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;
    bool Usable() const { return decoder_ != Failed() && encoder_ != Failed(); }

    // The character the bytes make, when they make exactly one.
    std::optional<char32_t> Decode(std::string_view bytes) {
        std::array<unsigned char, 8> out{};
        const std::size_t n = Convert(decoder_, std::string(bytes), out.data(), out.size());
        if (n != 4) return std::nullopt;
        return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    // The character's code-page-950 bytes, "" when it has none.
    std::string Encode(char32_t u) {
        const std::string in{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), 0, 0};
        std::array<unsigned char, 8> out{};
        const std::size_t n = Convert(encoder_, in, out.data(), out.size());
        return n == static_cast<std::size_t>(-1) ? std::string() : std::string(out.begin(), out.begin() + n);
    }

private:
    static iconv_t Failed() { return reinterpret_cast<iconv_t>(-1); }
    // The bytes written, or -1 when the input is not converted whole.
    static std::size_t Convert(iconv_t cd, std::string in, unsigned char* out, std::size_t room) {
        char* src = in.data();
        std::size_t srcLeft = in.size();
        char* dst = reinterpret_cast<char*>(out);
        std::size_t dstLeft = room;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0)
            return static_cast<std::size_t>(-1);
        return room - dstLeft;
    }
    iconv_t decoder_;
    iconv_t encoder_;
};

// Checks every two-byte sequence from a lead byte and every code point of the first plane
// outside ASCII, from `start` on round the whole range; the first difference from the
// oracle, or "".
std::string CheckAllFrom(std::size_t start) {
    OneAtATime iconvAlone;
    if (!iconvAlone.Usable()) return "no CP950 converter";
    for (std::size_t k = 0; k < 0x8000; ++k) {
        const std::size_t code = 0x8000 + (start + k) % 0x8000;  // lead bytes 0x80 to 0xFF
        const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::vector<CodePageChar> got = DecodeCodePage(bytes, 950);
        const std::optional<char32_t> pair = iconvAlone.Decode(bytes);
        if (pair ? got.size() != 1 || got[0].Code != *pair || got[0].Bytes != 2 : got.empty() || got[0].Bytes != 1)
            return "decoding " + std::to_string(code);
        const std::optional<char32_t> lead = iconvAlone.Decode(bytes.substr(0, 1));
        if (!pair && got[0].Code != lead.value_or(U'\uFFFD'))
            return "decoding the lead byte of " + std::to_string(code);
    }
    for (std::size_t k = 0; k < 0xFF80; ++k) {
        const auto u = static_cast<char32_t>(0x80 + (start + k) % 0xFF80);
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        std::string utf8;
        AppendUtf8(utf8, u);
        std::vector<std::string> lost;
        const AnsiString got = Utf8ToCp950Lossy(utf8, &lost);
        const std::string want = iconvAlone.Encode(u);
        if (want.empty() ? got != "?" || lost != std::vector<std::string>{utf8} : got != want || !lost.empty())
            return "encoding " + std::to_string(static_cast<unsigned>(u));
    }
    return "";
}

TEST(CodePage, EveryCharacterConvertsAsTheConverterHasItAloneFromThreadsAtOnce) {
    // Threads that start at once in different places of both ranges fill the tables side by
    // side; each must see every character as the converter gives it alone.
    std::array<std::string, 4> failures;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < failures.size(); ++i)
        threads.emplace_back([&failures, i] { failures[i] = CheckAllFrom(i * 0x2000 + i * 0x1357); });
    for (std::thread& t : threads) t.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

TEST(CodePage, DecodingAnyWindowsCodePageGivesEachCharacterAndItsLength) {
    struct Case {
        const char* label;
        std::string bytes;
        unsigned codePage;
        std::u32string codes;
        std::vector<std::size_t> lengths;
    };
    // The lengths of a case add up to the size of its bytes, so a caller can map characters back
    // to byte positions. A broken pair uses up one byte only: after A3 fails, FF is tried by
    // itself. An unknown code page yields a replacement for each byte instead of an exception.
    const std::vector<Case> cases{
        {"Big5 with ASCII", "A\xa4\xa4\xa4\xe5", 950, U"A中文", {1, 2, 2}},
        {"Big5 lead byte cut off", "\xa4\xa4\xa4", 950, U"中\uFFFD", {2, 1}},
        {"Big5 pair that is no character", "\xa3\xff", 950, U"\uFFFD\uFFFD", {1, 1}},
        {"Western", "caf\xe9 \x80", 1252, U"café €", {1, 1, 1, 1, 1, 1}},
        {"Western byte with no character", "\x81", 1252, U"\uFFFD", {1}},
        {"Simplified Chinese", "\xd6\xd0x", 936, U"中x", {2, 1}},
        {"Unknown code page", "ab", 12345, U"\uFFFD\uFFFD", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<CodePageChar> chars = DecodeCodePage(c.bytes, c.codePage);
        std::u32string codes;
        std::vector<std::size_t> lengths;
        for (const CodePageChar& ch : chars) {
            codes += ch.Code;
            lengths.push_back(ch.Bytes);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST(ErrorBox, FullStopAddedWhenLastByteSortsAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    // The stop is 0x2E. "/" (0x2F) sorts just after it and gets one, "!" (0x21) and ")" (0x29)
    // sort before it and do not, and an empty message stays empty.
    const Case cases[] = {
        {"File not found", "File not found."},
        {"Ends.", "Ends."},
        {"Ends!", "Ends!"},
        {"Path/", "Path/."},
        {"(x)", "(x)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
    // The comparison has to take bytes as unsigned: the last one here is 0xD1, which as a signed
    // char would be negative and sort before the stop.
    const AnsiString failed = Utf8ToCp950("維護失敗");  // ends in a trail byte, above the stop
    EXPECT_EQ(ErrorBoxText(failed), failed + ".");
}

}  // namespace
