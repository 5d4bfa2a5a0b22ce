/*
 * Checks how a text is split into lines and how those lines become 16-bit samples, mostly against
 * StrToInt and fixed tables. A text goes through Assign first, and a SampleCursor is then built on
 * it. ReadSamples stops at the first line it cannot store, after which Fault gives the reason and
 * FaultLine the text of that line. One integer table drives both StrToInt and the cursor, so the
 * two cannot drift apart on any form listed in it.
 */
#include "SampleText.h"
#include "ErrorOf.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;

struct IntegerCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string_view text;
    std::optional<std::int32_t> value; // nullopt: not an integer
};

// Decimal text must fit a signed 32-bit integer, while hexadecimal text is taken as a 32-bit
// pattern: $FFFFFFFF is -1, and $100000000, one bit longer, is refused. Spaces may only lead, and
// a sign and a hexadecimal prefix exclude each other. In the last row the literal is cut after
// \xA0, because the escape would otherwise take in the digits 42.
constexpr IntegerCase kIntegerCases[] = {
    {"Zero", "0", 0},
    {"LargestSample", "65535", 65535},
    {"LeadingSpaces", "  42", 42},
    {"LeadingZeros", "007", 7},
    {"Plus", "+7", 7},
    {"Minus", "-7", -7},
    {"MinusZero", "-0", 0},
    {"Int32Max", "2147483647", INT32_MAX},
    {"Int32Min", "-2147483648", INT32_MIN},
    {"ManyLeadingZeros", "00000000000065535", 65535},
    {"DollarHex", "$FF", 255},
    {"LowerXHex", "x1f", 31},
    {"UpperXHex", "X1F", 31},
    {"ZeroXHex", "0x1F", 31},
    {"ZeroUpperXHex", "0XaB", 171},
    {"SpacesBeforeHex", " $10", 16},
    {"HexLeadingZeros", "$0000000000FF", 255},
    {"HexAllOnesIsNegative", "$FFFFFFFF", -1},
    {"HexSignBitIsNegative", "0x80000000", INT32_MIN},
    {"HexInt32Max", "$7FFFFFFF", INT32_MAX},
    {"DecimalAboveInt32", "2147483648", std::nullopt},
    {"DecimalBelowInt32", "-2147483649", std::nullopt},
    {"HexAbove32Bits", "$100000000", std::nullopt},
    {"TrailingSpace", "42 ", std::nullopt},
    {"Empty", "", std::nullopt},
    {"OnlySpaces", "   ", std::nullopt},
    {"LonePlus", "+", std::nullopt},
    {"LoneMinus", "-", std::nullopt},
    {"TabBefore", "\t42", std::nullopt},
    {"TabAfter", "42\t", std::nullopt},
    {"Letters", "4a2", std::nullopt},
    {"InnerSpace", "4 2", std::nullopt},
    {"DoubleSign", "+-1", std::nullopt},
    {"SpaceAfterSign", "- 1", std::nullopt},
    {"DecimalPoint", "1.0", std::nullopt},
    {"MinusBeforeHex", "-$FF", std::nullopt},
    {"PlusBeforeHex", "+0x10", std::nullopt},
    {"BareDollar", "$", std::nullopt},
    {"BareZeroX", "0x", std::nullopt},
    {"BadHexDigit", "$FG", std::nullopt},
    {"HexPrefixAfterZeros", "00x1F", std::nullopt},
    {"HexWithSpaceInside", "$ FF", std::nullopt},
    {"NonBreakingSpace",
     "\xA0"
     "42",
     std::nullopt},
};

class IntegerSyntax : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerSyntax, StrToIntAcceptsExactlyTheSyntax)
{
    const IntegerCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
        // The message quotes the text unchanged, spaces included: "42 " gives "'42 ' is not a
        // valid integer value".
        EXPECT_EQ(ErrorOf([&] { StrToInt(c.text); }),
                  "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// The cursor's word-at-a-time path must agree with the general parser, for every
// form and every line ending.
TEST_P(IntegerSyntax, CursorAgreesOnEveryLineEnding)
{
    const IntegerCase& c = GetParam();
    for (std::string_view lineEnd : {"\r\n", "\n", "\r", ""}) {
        SCOPED_TRACE(::testing::Message() << "line end " << lineEnd.size() << " bytes");
        SampleText text;
        // The added 1 is a second line, which shows that the cursor goes on at the right byte
        // after the break. With the empty ending it joins the row's text instead: "42" becomes the
        // single line "421".
        text.Assign(std::string(c.text) + std::string(lineEnd) + "1");
        ASSERT_EQ(text.Count(), lineEnd.empty() ? 1u : 2u);
        // Without a break the line is no longer the row's text, so the row's value says nothing
        // about it and only the count is checked.
        if (lineEnd.empty())
            continue;
        SampleCursor cursor(text);
        std::uint16_t out[2] = {};
        const std::size_t got = cursor.ReadSamples(out, 2);
        // A valid integer need not be a valid sample: "-7" parses but is OutOfRange, "4a2" is
        // NotInteger, and "-0" is stored as 0.
        if (c.value && *c.value >= 0 && *c.value <= 65535) {
            ASSERT_EQ(got, 2u);
            EXPECT_EQ(out[0], *c.value);
            EXPECT_EQ(out[1], 1);
            EXPECT_TRUE(cursor.AtEnd());
        } else {
            // The refused line comes first, so nothing is stored and the good line after it is not
            // reached.
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(cursor.Fault(), c.value ? LineFault::OutOfRange : LineFault::NotInteger);
            EXPECT_EQ(cursor.FaultLine(), c.text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, IntegerSyntax, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The name only labels a trace here and is not part of a test's name, so it may contain a space.
struct RangeCase {
    const char* name;
    std::string_view line;
};

// Lengths on both sides of the word-at-a-time path's limit of 7 digits.
constexpr RangeCase kOutOfRange[] = {
    {"Just above", "65536"},     {"SixDigits", "100000"}, {"SevenDigits", "9999999"},
    {"EightDigits", "99999999"}, {"Negative", "-1"},      {"HexNegative", "$FFFFFFFF"},
    {"Int32Min", "-2147483648"},
};

TEST(SampleCursor, ValuesOutsideSixteenBitsAreRangeFaults)
{
    for (const RangeCase& c : kOutOfRange) {
        SCOPED_TRACE(c.name);
        SampleText text;
        // The good line in front puts the fault on the second line: the call must return 1 and
        // leave the sample already stored in place.
        text.Assign("65535\r\n" + std::string(c.line) + "\r\n");
        SampleCursor cursor(text);
        std::uint16_t out[2] = {};
        EXPECT_EQ(cursor.ReadSamples(out, 2), 1u);
        EXPECT_EQ(out[0], 65535);
        EXPECT_EQ(cursor.Fault(), LineFault::OutOfRange);
        // The refused line stays unread, so the cursor is not at the end although no line follows
        // it.
        EXPECT_FALSE(cursor.AtEnd());
    }
}

struct SplitCase {
    const char* name;
    std::string_view bytes;
    // The expected lines without their breaks. Those after the first line that is not a sample are
    // checked only through their count.
    std::vector<std::string_view> lines;
};

// Reads every line through a cursor: integer lines by value, the first other line by
// its text, which shows where the text was split.
void ExpectLines(const SampleText& text, const std::vector<std::string_view>& lines)
{
    ASSERT_EQ(text.Count(), lines.size());
    SampleCursor cursor(text);
    // One element more than needed, so that data() points to real storage even when the text has
    // no lines.
    std::vector<std::uint16_t> out(lines.size() + 1);
    const std::size_t got = cursor.ReadSamples(out.data(), lines.size());
    for (std::size_t j = 0; j < got; ++j)
        EXPECT_EQ(out[j], StrToInt(lines[j])) << "line " << j;
    // Exactly as many samples as lines were asked for, so a smaller result means a fault. For
    // "1\n\r2" the cursor stores 1 and then stops at the empty second line.
    if (got < lines.size())
        EXPECT_EQ(cursor.FaultLine(), lines[got]) << "line " << got;
    else
        EXPECT_TRUE(cursor.AtEnd());
}

TEST(SampleText, SplitsLinesAtCrLfLfAndCr)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes behind a NUL, where a plain literal turned into a string_view
    // would end. Literals such as "23\0" "4\n" are cut in two because \04 would be read as one
    // octal escape.
    const SplitCase cases[] = {
        {"Empty", "", {}},
        {"OneLineNoBreak", "7", {"7"}},
        {"Lf", "1\n2\n3", {"1", "2", "3"}},
        {"CrLfFinalBreak", "1\r\n2\r\n3\r\n", {"1", "2", "3"}},
        {"CrFinalBreak", "1\r2\r3\r", {"1", "2", "3"}},
        {"Mixed", "1\r\n2\n3\r4", {"1", "2", "3", "4"}},
        {"LfCrIsTwoBreaks", "1\n\r2", {"1", "", "2"}},
        {"CrCrLf", "1\r\r\n2", {"1", "", "2"}},
        {"OnlyABreak", "\n", {""}},
        {"TwoBreaks", "\r\n\r\n", {"", ""}},
        {"NulEndsText", "1\n2\0\n3\n"sv, {"1", "2"}},
        {"NulMidLine",
         "1\n23\0"
         "4\n"sv,
         {"1", "23"}},
        {"NulFirst",
         "\0"
         "1\n"sv,
         {}},
        {"GeneralLines", " 1\r\n$2\r +3\n0x4", {"1", "$2", " +3", "0x4"}},
        {"GeneralLinesFinalCr", " 5\r", {" 5"}},
        {"BadLineText", "1\r\n 2 \r\n3", {"1", " 2 ", "3"}},
        {"EightDigitsThenBreak", "00000001\r\n2", {"00000001", "2"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleText text;
        text.Assign(c.bytes);
        ExpectLines(text, c.lines);
    }
}

// Long texts: line breaks falling at every offset of the counter's 16-byte blocks,
// and more blocks than its byte counters hold.
TEST(SampleText, SplitsLongTextsAlike)
{
    for (std::string_view lineEnd : {"\r\n", "\n", "\r"}) {
        for (bool finalBreak : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << lineEnd.size() << "-byte break, final " << finalBreak);
            std::vector<std::string> owned;
            std::string bytes;
            for (int j = 0; j < 3000; ++j) {
                // 7919 is odd and so shares no factor with 65536: the 3000 values all differ, and
                // their changing lengths shift the breaks against the blocks.
                owned.push_back(std::to_string((j * 7919) % 65536));
                if (j % 97 == 5)
                    owned.back() = " " + owned.back();
                bytes += owned.back();
                if (j < 2999 || finalBreak)
                    bytes += lineEnd;
            }
            SampleText text;
            text.Assign(bytes);
            // The views point into the strings of owned, so they are taken only once that vector
            // has stopped growing.
            ExpectLines(text, std::vector<std::string_view>(owned.begin(), owned.end()));
        }
    }
}

// A final break ends the last line and does not open an empty 301st one.
TEST(SampleText, ThreeHundredValuesGiveThreeHundredSamples)
{
    for (std::string_view lineEnd : {"\r\n", "\n", "\r"}) {
        for (bool finalBreak : {true, false}) {
            std::string bytes;
            for (int j = 0; j < 300; ++j)
                bytes += std::to_string(j) + (j < 299 || finalBreak ? std::string(lineEnd) : "");
            SampleText text;
            text.Assign(bytes);
            EXPECT_EQ(text.Count(), 300u);
        }
    }
}

} // namespace
} // namespace orvalis
