/*
 * Turns typed scan numbers, times and spans into scan indices, and gives nothing for text that
 * does not fit as a whole. ParseScanSpan takes just two scan numbers around a dash, while
 * ParseScanTarget also takes a single position and lets either side be a time. A time is first
 * read as seconds, then multiplied by the rate into a sample index, then divided down to a scan.
 * No state is kept between calls.
 */
#include "ScanSpan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvalis {

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// from_chars takes no sign for an unsigned type and reports a number too large for size_t as an
// error; comparing end refuses trailing text such as "12x".
std::optional<std::size_t> ParseScanNumber(std::string_view text)
{
    text = Trimmed(text);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A plain decimal without sign or exponent: "12", "0.5", ".5".
std::optional<double> ParseDecimal(std::string_view text)
{
    text = Trimmed(text);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Seconds of a time as typed; none for what is not one.
std::optional<double> ParseSeconds(std::string_view text)
{
    text = Trimmed(text);
    // Tested before "s", since "250ms" also ends in "s" and would leave "250m", which is no
    // decimal.
    if (EndsWith(text, "ms")) {
        const auto ms = ParseDecimal(text.substr(0, text.size() - 2));
        return ms ? std::optional(*ms / 1000) : std::nullopt;
    }
    if (EndsWith(text, "s"))
        return ParseDecimal(text.substr(0, text.size() - 1));
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto minutes = ParseScanNumber(text.substr(0, colon));
    const auto seconds = ParseDecimal(text.substr(colon + 1));
    if (!minutes || !seconds || *seconds >= 60)
        return std::nullopt;
    return static_cast<double>(*minutes) * 60 + *seconds;
}

std::optional<std::size_t> ParseScanOrTime(std::string_view text, std::optional<double> rate)
{
    if (const auto scan = ParseScanNumber(text))
        return scan;
    const auto seconds = ParseSeconds(text);
    if (!seconds || !rate)
        return std::nullopt;
    const double at = *seconds * *rate;
    // from_chars also reads "inf" and "nan", which get this far as "infs" or "1:nan" and have no
    // sample index.
    if (!std::isfinite(at))
        return std::nullopt;
    // A time typed as a sample's, but a hair below it after the product's rounding, is
    // that sample's.
    const double nearest = std::round(at);
    // The tolerance is relative above sample 1: a product of 255.9999999999 counts as 256 and so
    // falls in scan 1, where floor alone would give scan 0.
    const double index =
        std::abs(at - nearest) <= 1e-9 * std::max(1.0, nearest) ? nearest : std::floor(at);
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such an index is
    // caught before the cast.
    constexpr double kPastEvery = 0x1p64;
    if (index >= kPastEvery)
        return std::numeric_limits<std::size_t>::max();
    // A scan holds 256 samples: sample 600 lies in scan 2.
    return static_cast<std::size_t>(index) / 256;
}

} // namespace

std::optional<ScanTarget> ParseScanTarget(std::string_view text, std::optional<double> rate)
{
    // Only the first dash splits. A second one stays in the last part, where neither a number nor
    // a time can hold it, so "3-9-12" is refused.
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        const auto scan = ParseScanOrTime(text, rate);
        return scan ? std::optional(ScanTarget{*scan, std::nullopt}) : std::nullopt;
    }
    const auto first = ParseScanOrTime(text.substr(0, dash), rate);
    const auto last = ParseScanOrTime(text.substr(dash + 1), rate);
    if (!first || !last || *first > *last)
        return std::nullopt;
    return ScanTarget{*first, *last};
}

std::optional<ScanSpan> ParseScanSpan(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto first = ParseScanNumber(text.substr(0, dash));
    const auto last = ParseScanNumber(text.substr(dash + 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    return ScanSpan{*first, *last};
}

} // namespace orvalis
