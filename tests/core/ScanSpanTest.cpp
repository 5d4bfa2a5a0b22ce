#include "ScanSpan.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

namespace orvalis {
namespace {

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

} // namespace
} // namespace orvalis
