#include "PlainLines.h"
#include "ReferenceLines.h"
#include "SampleText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {
namespace {

struct Odd {
    const char* name;
    std::string_view line;
    std::string_view lineEnd;
};

// Lines that the several-at-a-time path must leave to the general parser, or take
// only at the edge of what it accepts.
constexpr Odd kOddLines[] = {
    {"NotADigit", "12a", "\r\n"},
    {"Empty", "", "\r\n"},
    {"LeadingSpace", " 7", "\r\n"},
    {"Sign", "+7", "\n"},
    {"Hex", "$FF", "\n"},
    {"Largest", "65535", "\r\n"},
    {"JustAbove", "65536", "\r\n"},
    {"FiveNines", "99999", "\n"},
    {"SixDigitsInRange", "012345", "\r\n"},
    {"SixDigitsAbove", "123456", "\r\n"},
    {"EightDigits", "00065535", "\n"},
    {"NineDigits", "000065535", "\r\n"},
    {"CrOnly", "42", "\r"},
    {"CrCr", "42", "\r\r"},
    {"LfCr", "42", "\n\r"},
};

// Reads the whole text through a cursor, room lines per call, and checks it against
// the general parser line by line: same samples, then the same stop and fault.
void ExpectSameAsGeneralParser(const std::string& bytes, std::size_t room)
{
    SampleText text;
    text.Assign(bytes);
    const std::vector<std::string_view> lines = test::ReferenceLines(text.Text());
    ASSERT_EQ(text.Count(), lines.size());

    std::vector<std::uint16_t> expected;
    LineFault fault = LineFault::None;
    for (std::string_view line : lines) {
        std::int32_t value;
        if (!TryStrToInt(line, value)) {
            fault = LineFault::NotInteger;
            break;
        }
        if (value < 0 || value > 65535) {
            fault = LineFault::OutOfRange;
            break;
        }
        expected.push_back(static_cast<std::uint16_t>(value));
    }

    SampleCursor cursor(text);
    std::vector<std::uint16_t> got(lines.size() + room, 0xBEEF);
    std::size_t n = 0;
    while (n < lines.size()) {
        const std::size_t step = cursor.ReadSamples(got.data() + n, room);
        n += step;
        if (step < room)
            break;
    }
    ASSERT_EQ(n, expected.size());
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(got[i], expected[i]) << "line " << i;
    EXPECT_EQ(got[n], 0xBEEF) << "written past the last sample";
    EXPECT_EQ(cursor.Fault(), fault);
    if (fault != LineFault::None)
        EXPECT_EQ(cursor.FaultLine(), lines[n]);
    else
        EXPECT_TRUE(cursor.AtEnd());
}

// Runs each case with every form of the block reader this CPU has.
class PlainLines : public ::testing::TestWithParam<PlainLinesForm> {
protected:
    void SetUp() override
    {
        if (!UsePlainLinesForm(GetParam()))
            GTEST_SKIP() << "this CPU lacks the form";
    }
    void TearDown() override { UsePlainLinesForm(FastestPlainLinesForm()); }
};

std::string FormName(const ::testing::TestParamInfo<PlainLinesForm>& info)
{
    switch (info.param) {
    case PlainLinesForm::Portable: return "Portable";
    case PlainLinesForm::Avx2: return "Avx2";
    case PlainLinesForm::Avx512: return "Avx512";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Forms, PlainLines,
                         ::testing::Values(PlainLinesForm::Portable, PlainLinesForm::Avx2,
                                           PlainLinesForm::Avx512),
                         FormName);

// An odd line at every position of the first 64-byte windows, among plain lines of
// 1 to 5 digits with CR LF or LF, read a few lines at a time and a scan at a time.
TEST_P(PlainLines, AgreeWithTheGeneralParserAtEveryPosition)
{
    const std::string_view plain[] = {"7", "65535", "12", "40000", "999", "0", "1234"};
    for (const Odd& odd : kOddLines) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string bytes;
            for (std::size_t i = 0; i < 48; ++i) {
                if (i == at)
                    bytes.append(odd.line).append(odd.lineEnd);
                else
                    bytes.append(plain[i % 7]).append(i % 3 == 0 ? "\n" : "\r\n");
            }
            for (std::size_t room : {3u, 256u}) {
                SCOPED_TRACE(::testing::Message()
                             << odd.name << " at line " << at << ", room " << room);
                ExpectSameAsGeneralParser(bytes, room);
            }
        }
    }
}

// The text's end at every offset: a final line with or without a break, a break
// split from its CR, and a NUL that ends the text inside a window.
TEST_P(PlainLines, AgreeWithTheGeneralParserAtTheEndOfTheText)
{
    std::string full;
    for (int i = 0; i < 30; ++i)
        full += std::to_string(i * 2731 % 65536) + (i % 4 == 1 ? "\n" : "\r\n");
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(::testing::Message() << "cut at " << cut);
        ExpectSameAsGeneralParser(full.substr(0, cut), 256);
        std::string withNul = full;
        withNul[cut == full.size() ? cut - 1 : cut] = '\0';
        ExpectSameAsGeneralParser(withNul, 256);
    }
}

// Plain lines of exactly bytes bytes (not 1), one-digit lines with LF and one CR LF.
std::string Filler(std::size_t bytes)
{
    std::string text;
    if (bytes % 2 == 1)
        text = "5\r\n";
    while (text.size() < bytes)
        text += "3\n";
    return text;
}

// Plain lines of 1 to 5 digits, every break form among them.
std::string PlainTail()
{
    const char* const breaks[] = {"\r\n", "\n", "\r\n", "\r"};
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += std::to_string(i * 7919 % 65536 / (i % 5 == 0 ? 1000 : 1)) + breaks[i % 4];
    return text;
}

// Every odd line, and lines spanning two and three blocks, at every offset from a
// block's start, so that its bytes, its break and its CR LF straddle each block edge.
TEST_P(PlainLines, AgreeWithTheGeneralParserAcrossBlockEdges)
{
    std::vector<Odd> lines(std::begin(kOddLines), std::end(kOddLines));
    const std::string spaces = std::string(100, ' ') + "7";
    const std::string zeros = std::string(120, '0') + "65535";
    const std::string digits = std::string(130, '1');
    lines.push_back({"SpacesOverTwoBlocks", spaces, "\r\n"});
    lines.push_back({"ZerosOverThreeBlocks", zeros, "\n"});
    lines.push_back({"DigitsOverThreeBlocks", digits, "\r\n"});
    const std::string tail = PlainTail();
    for (const Odd& odd : lines) {
        for (std::size_t at = 0; at < 130; ++at) {
            if (at == 1)
                continue;
            std::string bytes = Filler(at);
            bytes.append(odd.line).append(odd.lineEnd).append(tail);
            for (std::size_t room : {3u, 256u}) {
                SCOPED_TRACE(::testing::Message()
                             << odd.name << " at byte " << at << ", room " << room);
                ExpectSameAsGeneralParser(bytes, room);
            }
        }
    }
}

// Whole blocks of plain lines, read a scan at a time and a few lines at a time, where
// the number of lines asked for ends inside a block; one line out of range in the middle.
TEST_P(PlainLines, AgreeWithTheGeneralParserWhereTheRoomEndsInABlock)
{
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += std::to_string(i * 2731 % 65536) + (i % 7 == 3 ? "\n" : "\r\n");
    for (std::size_t room : {1u, 7u, 31u, 32u, 33u, 256u}) {
        SCOPED_TRACE(::testing::Message() << "room " << room);
        ExpectSameAsGeneralParser(bytes, room);
        ExpectSameAsGeneralParser(bytes.substr(0, 9000) + "65536\r\n" + bytes.substr(9000), room);
    }
}

} // namespace
} // namespace orvalis
