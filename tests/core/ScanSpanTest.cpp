/*
 * Checks the two parsers that turn typed text into scan ranges, each against a table of inputs and
 * expected results. ParseScanSpan takes FROM-TO in scan numbers alone; ParseScanTarget also takes
 * a single scan and, given a sample rate, times that it converts to scans. Text that does not
 * parse is expected as nullopt, not as an exception, and a failing row prints its text in quotes
 * so that stray spaces show.
 */
#include "ScanSpan.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

namespace orvalis {
namespace {

// With a 64-bit size_t this is 18446744073709551615, the last number a span can hold; one more
// must be refused rather than wrap to 0.
constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

TEST(ScanSpan, ParsesFromToWithOrWithoutSpaces)
{
    const struct {
        std::string_view text;
        std::optional<ScanSpan> span;
    } cases[] = {
        {"3-9", ScanSpan{3, 9}},
        {"0-0", ScanSpan{0, 0}},
        {"7-7", ScanSpan{7, 7}},
        {" 3 - 9 ", ScanSpan{3, 9}},
        {"3 -9", ScanSpan{3, 9}},
        {"3-   9", ScanSpan{3, 9}},
        {"007-010", ScanSpan{7, 10}},
        {"0-18446744073709551615", ScanSpan{0, kMax}},
        {"0-18446744073709551616", std::nullopt}, // beyond 64 bits
        {"9-3", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" - ", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"3--9", std::nullopt},
        {"3-9-12", std::nullopt},
        {"+3-9", std::nullopt},
        {"3-+9", std::nullopt},
        {"3 4-9", std::nullopt},
        {"3-9x", std::nullopt},
        {"0x3-9", std::nullopt},
        {"3\t-9", std::nullopt}, // spaces only, as the dialog's validator lets through
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseScanSpan(c.text), c.span) << "'" << c.text << "'";
}

// A target without a second value is a single scan: 12 gives {12, nullopt}, while 3 - 9 gives {3,
// 9}.
struct TargetCase {
    std::string_view text;
    std::optional<double> rate;
    std::optional<ScanTarget> target;
};

TEST(ScanTarget, TakesScansAndTimesAtTheRate)
{
    using T = ScanTarget;
    // Where the rate is 256, one second is exactly one scan, so 1s - 1:00 gives scans 1 to 60. A
    // plain number of seconds too large for a sample index ends at kMax, while one written with an
    // exponent, such as 1e300s, is refused as text.
    const TargetCase cases[] = {
        {"12", std::nullopt, T{12, std::nullopt}},
        {" 3 - 9 ", std::nullopt, T{3, 9}},
        {"12.5s", std::nullopt, std::nullopt}, // a time needs a rate
        // At 10 kHz, 12.5 s is sample 125000, in scan 488 (125000 / 256 = 488.28).
        {"12.5s", 10000, T{488, std::nullopt}},
        {"12.5 s", 10000, T{488, std::nullopt}},
        {"250ms", 10000, T{9, std::nullopt}},     // sample 2500
        {"1:02.5", 10000, T{2441, std::nullopt}}, // 62.5 s, sample 625000
        {"0:00", 10000, T{0, std::nullopt}},
        // Sample 2560 opens scan 10; its time times the rate is a hair off in double.
        {"0.256s", 10000, T{10, std::nullopt}},
        {"0.2559s", 10000, T{9, std::nullopt}},
        {"1s-2s", 256, T{1, 2}},
        {"1s - 1:00", 256, T{1, 60}},
        {"100-1s", 256, std::nullopt}, // FROM after TO
        {"2s-1s", 256, std::nullopt},
        {"1e3s", 256, std::nullopt},
        {"-1s", 256, std::nullopt},
        {"1:60", 256, std::nullopt},
        {"1:", 256, std::nullopt},
        {"12.5", 256, std::nullopt}, // a scan is a whole number
        {"5 min", 256, std::nullopt},
        {"infs", 256, std::nullopt},
        {"1e300s", 256, std::nullopt},
        {"99999999999999999999s", 1e6, T{kMax, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseScanTarget(c.text, c.rate), c.target) << "'" << c.text << "'";
}

} // namespace
} // namespace orvalis
