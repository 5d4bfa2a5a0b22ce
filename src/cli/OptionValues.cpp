/*
 * Turns the text given to an option into a typed value, or throws UsageError with a message that
 * quotes the text. Small readers such as ParseCount, ParseNumberPrefix and ParseChannel return
 * nothing on bad input; the functions for single options call them, add their own limits and word
 * the error. No state is kept between calls. Numbers go through std::from_chars, which ignores the
 * locale, skips no leading blanks and stops at the first character it cannot use, so a reader that
 * wants the whole text must compare the end pointer itself.
 */
#include "OptionValues.h"

#include "RangeUnits.h"
#include "RawSamples.h"
#include "ScanSpan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvalis::options {

std::int32_t ParseScan(std::string_view text)
{
    // from_chars accepts a minus but no plus, so the plus is taken off first. A lone "+" becomes
    // empty and is refused below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Read as 64 bits so that 5000000000 can be clamped to 2147483647 instead of failing; a number
    // too large even for 64 bits is still an error.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("--scan needs a decimal integer, not '" + std::string(text) + "'");
    // Anything beyond 32 bits lies beyond the selector's range and clamps the same way.
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value);
}

// A decimal number from 1 to `largest`, without sign; nothing otherwise.
std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t largest)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A minus sign does get through from_chars, and value < 1 is what refuses it. The end test
    // refuses "12x", which would otherwise read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > largest)
        return std::nullopt;
    return value;
}

std::int32_t ParseStripHeight(std::string_view text)
{
    // 0 can stand for "exact" because ParseCount never returns it for a typed number.
    if (text == "exact")
        return 0;
    if (const auto rows = ParseCount(text, 65535))
        return *rows;
    throw UsageError("--strip-height needs a number from 1 to 65535 or 'exact', not '" +
                     std::string(text) + "'");
}

bool ParseChannelScale(std::string_view text)
{
    // Both words are checked before the comparison; otherwise a misspelt "channel" would quietly
    // mean "scan".
    if (text == "scan" || text == "channel")
        return text == "channel";
    throw UsageError("--strip-scale needs 'scan' or 'channel', not '" + std::string(text) + "'");
}

std::int32_t ParseOverviewWidth(std::string_view text)
{
    if (const auto width = ParseCount(text, kMaxOverviewWidth))
        return *width;
    throw UsageError("--overview-width needs a number from 1 to " +
                     std::to_string(kMaxOverviewWidth) + ", not '" + std::string(text) + "'");
}

std::int32_t ParseOverviewHeight(std::string_view text)
{
    if (const auto height = ParseCount(text, kMaxOverviewHeight))
        return *height;
    throw UsageError("--overview-height needs a number from 1 to " +
                     std::to_string(kMaxOverviewHeight) + ", not '" + std::string(text) + "'");
}

std::int32_t ParseSpectrumSegment(std::string_view text)
{
    const auto length = ParseCount(text, 65536);
    // n & (n - 1) clears the lowest set bit, so it is 0 just for a power of two: 4096 & 4095 is 0,
    // while 96 & 95 is 64 and is refused.
    if (length && *length >= 64 && (*length & (*length - 1)) == 0)
        return *length;
    throw UsageError("--spectrum-segment needs a power of two from 64 to 65536, not '" +
                     std::string(text) + "'");
}

// The option's name is a parameter so that width and height share this reader and the message
// still names the right one.
std::int32_t ParseSpectrumSize(std::string_view option, std::string_view text, std::int32_t least)
{
    const auto size = ParseCount(text, kMaxSpectrumPicture);
    if (size && *size >= least)
        return *size;
    throw UsageError(std::string(option) + " needs a number from " + std::to_string(least) +
                     " to " + std::to_string(kMaxSpectrumPicture) + ", not '" + std::string(text) +
                     "'");
}

// A decimal number without sign; nothing otherwise.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text)
{
    // For an unsigned type from_chars takes no minus, so "-1" yields nothing rather than wrapping
    // to a huge number.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

// FROM-TO of `what` (inclusive, each at most the largest int64), or the option's error.
std::pair<std::int64_t, std::int64_t> ParseOverviewStretch(std::string_view text,
                                                           const char* option, const char* what)
{
    constexpr auto kLargest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // The limit is tested before the casts to signed. Testing last alone relies on ParseScanSpan
    // giving first <= last.
    if (const auto span = ParseScanSpan(text); span && span->last <= kLargest)
        return {std::int64_t(span->first), std::int64_t(span->last)};
    throw UsageError(std::string(option) + " needs FROM-TO, two " + what +
                     " numbers with FROM <= TO, not '" + std::string(text) + "'");
}

} // namespace

std::pair<std::int64_t, std::int64_t> ParseOverviewScans(std::string_view text)
{
    return ParseOverviewStretch(text, "--overview-scans", "scan");
}

std::pair<std::int64_t, std::int64_t> ParseOverviewSamples(std::string_view text)
{
    return ParseOverviewStretch(text, "--overview-samples", "sample");
}

SpanOption ParseSpan(std::string_view text)
{
    // Keeps the full unsigned 64-bit range, unlike the overview stretches, which must fit int64.
    if (const auto scans = ParseScanSpan(text))
        return {scans->first, scans->last};
    throw UsageError("--span needs FROM-TO, two scan numbers with FROM <= TO, not '" +
                     std::string(text) + "'");
}

// A decimal number (with an optional sign, a point, an exponent) and how much of text it
// takes; none when text does not begin with one or it is not finite.
std::optional<std::pair<double, std::size_t>> ParseNumberPrefix(std::string_view text)
{
    // The plus is counted, not just skipped, so that the returned length refers to the whole text:
    // "+1.25V" gives 1.25 and 5, leaving "V".
    const std::size_t sign = !text.empty() && text.front() == '+' ? 1 : 0;
    const std::string_view rest = text.substr(sign);
    // Without this test "+-1" would pass, as from_chars reads the minus after the skipped plus.
    if (!rest.empty() && rest.front() == '-' && sign == 1)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars also reads "inf" and "nan" as numbers; isfinite refuses them.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return std::pair{value, sign + static_cast<std::size_t>(end - rest.data())};
}

// The whole of text as a finite decimal number; nothing otherwise.
std::optional<double> ParseNumber(std::string_view text)
{
    const auto number = ParseNumberPrefix(text);
    if (!number || number->second != text.size())
        return std::nullopt;
    return number->first;
}

// "a", "b" or "m": the range; nothing otherwise.
std::optional<std::int32_t> ParseRange(std::string_view text)
{
    // The position in this string is the range number used by UserAction and FindOption, so the
    // order of the letters matters.
    constexpr std::string_view kRanges = "abm";
    if (text.size() != 1 || kRanges.find(text.front()) == kRanges.npos)
        return std::nullopt;
    return static_cast<std::int32_t>(kRanges.find(text.front()));
}

// "a0", "b3", "m1": a range and a channel number; nothing otherwise.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseChannel(std::string_view text)
{
    const auto range = text.empty() ? std::nullopt : ParseRange(text.substr(0, 1));
    // The empty text is caught first because substr(1) on it would throw std::out_of_range instead
    // of giving nothing.
    const auto number = text.empty() ? std::nullopt : ParseUnsigned(text.substr(1));
    if (!range || !number || *number > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::pair{*range, static_cast<std::int32_t>(*number)};
}

// Splits at the first two colons and leaves the rest as VALUE. "b3:below:1.25V" gives range 1,
// channel 3, above false, threshold 1.25, unit "V" and counts false.
FindOption ParseFind(std::string_view text)
{
    const auto fail = [text] {
        return UsageError("--find needs CHANNEL:above:VALUE or CHANNEL:below:VALUE (CHANNEL "
                          "a0, b3, m1 or any; VALUE 0 to 65535, or in the channel's unit, "
                          "1.25 or 1.25V, when it is calibrated), not '" +
                          std::string(text) + "'");
    };
    const std::size_t colon1 = text.find(':');
    const std::size_t colon2 =
        colon1 == std::string_view::npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos)
        throw fail();
    const std::string_view channel = text.substr(0, colon1);
    const std::string_view condition = text.substr(colon1 + 1, colon2 - colon1 - 1);
    const std::string_view valueText = text.substr(colon2 + 1);
    FindOption find;
    if (channel != "any") {
        const auto named = ParseChannel(channel);
        if (!named)
            throw fail();
        find.anyChannel = false;
        find.range = named->first;
        find.channel = named->second;
    }
    if (condition != "above" && condition != "below")
        throw fail();
    find.above = condition == "above";
    // A bare integer up to 65535 is taken as counts even for a named channel; whether that channel
    // is calibrated is not known here, so threshold is filled in too. "a0:above:70000" falls
    // through and becomes a threshold with an empty unit.
    const auto counts = ParseUnsigned(valueText);
    if (counts && *counts <= 65535) {
        find.value = static_cast<std::int32_t>(*counts);
        find.threshold = static_cast<double>(*counts);
        return find;
    }
    const auto number = ParseNumberPrefix(valueText);
    if (find.anyChannel || !number)
        throw fail();
    std::string_view unit = valueText.substr(number->second);
    // Makes "1.25 V" and "1.25V" give the same unit.
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    find.counts = false;
    find.threshold = number->first;
    find.unit = unit;
    // Gain 1 and offset 0 are only fillers; the unit is what is being checked.
    if (CalibrationProblem({1, 0, find.unit}))
        throw fail();
    return find;
}

double ParseRate(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // Without a colon substr takes the whole text, and the missing rate then causes the error.
    const auto range = ParseRange(text.substr(0, colon));
    const auto hz = colon == text.npos ? std::nullopt : ParseNumber(text.substr(colon + 1));
    if (!range || !hz)
        throw UsageError("--rate needs RANGE:HZ (RANGE a, b or m; HZ a number above 0), not '" +
                         std::string(text) + "'");
    // Text of the right form with an unusable rate gets the specific reason instead of the format
    // message.
    if (const auto problem = RateProblem(*hz))
        throw UsageError("--rate " + std::string(text) + ": " + *problem);
    return *hz;
}

UserAction ParseRateAction(std::string_view text)
{
    UserAction action;
    action.kind = UserAction::Kind::Rate;
    action.rate = ParseRate(text);
    // ParseRate must run first: it throws unless a single valid range letter precedes the colon,
    // which is why the optional can be dereferenced unchecked. "b:48000" gives range 1 and rate
    // 48000.
    action.range = *ParseRange(text.substr(0, 1));
    return action;
}

UserAction ParseCalibrate(std::string_view text)
{
    const auto fail = [text] {
        return UsageError("--calibrate needs CHANNEL:GAIN:OFFSET[:UNIT] (CHANNEL a0, b3, m1, or "
                          "a, b or m for every channel of the range), not '" +
                          std::string(text) + "'");
    };
    const std::size_t colon1 = text.find(':');
    const std::size_t colon2 = colon1 == text.npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == text.npos)
        throw fail();
    const std::size_t colon3 = text.find(':', colon2 + 1);
    const std::string_view target = text.substr(0, colon1);
    const std::string_view gainText = text.substr(colon1 + 1, colon2 - colon1 - 1);
    const std::string_view offsetText =
        text.substr(colon2 + 1, colon3 == text.npos ? text.npos : colon3 - colon2 - 1);
    // The unit is the rest, colons and all.
    const std::string_view unit =
        colon3 == text.npos ? std::string_view() : text.substr(colon3 + 1);
    UserAction action;
    action.kind = UserAction::Kind::Calibrate;
    // A bare letter leaves action.channel empty, which means the whole range; "b3" sets range 1
    // and channel 3.
    if (const auto range = ParseRange(target)) {
        action.range = *range;
    } else if (const auto channel = ParseChannel(target)) {
        action.range = channel->first;
        action.channel = static_cast<std::size_t>(channel->second);
    } else {
        throw fail();
    }
    // Here the number must fill its field, so "2V" as a gain is refused, unlike VALUE in --find.
    const auto gain = ParseNumber(gainText);
    const auto offset = ParseNumber(offsetText);
    if (!gain || !offset)
        throw fail();
    // The unit is copied into a string, since text is only a view of the caller's characters.
    action.calibration = {*gain, *offset, std::string(unit)};
    if (const auto problem = CalibrationProblem(action.calibration))
        throw UsageError("--calibrate " + std::string(text) + ": " + *problem);
    return action;
}

} // namespace orvalis::options
