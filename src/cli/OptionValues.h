/*
 * Declares the readers that turn option text into numbers, ranges and user actions for the
 * command-line parser. They come in two kinds: those returning std::optional report bad text as
 * nothing and leave the message to the caller, while the others throw UsageError.
 */
#pragma once

#include "CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace orvalis::options {

// The values of the options, each read as its option takes it; a value that cannot be
// read throws UsageError naming the option.
std::int32_t ParseScan(std::string_view text);
// Zero is refused too, so callers may give 0 a meaning of its own.
std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t largest);
std::int32_t ParseStripHeight(std::string_view text);
bool ParseChannelScale(std::string_view text);
std::int32_t ParseOverviewWidth(std::string_view text);
std::int32_t ParseOverviewHeight(std::string_view text);
std::int32_t ParseSpectrumSegment(std::string_view text);
std::int32_t ParseSpectrumSize(std::string_view option, std::string_view text, std::int32_t least);
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);
std::pair<std::int64_t, std::int64_t> ParseOverviewScans(std::string_view text);
std::pair<std::int64_t, std::int64_t> ParseOverviewSamples(std::string_view text);
SpanOption ParseSpan(std::string_view text);
// The second value is the count of characters used, a leading plus included.
std::optional<std::pair<double, std::size_t>> ParseNumberPrefix(std::string_view text);
std::optional<double> ParseNumber(std::string_view text);
std::optional<std::int32_t> ParseRange(std::string_view text);
std::optional<std::pair<std::int32_t, std::int32_t>> ParseChannel(std::string_view text);
FindOption ParseFind(std::string_view text);
// Checks the range letter but returns just the rate; ParseRateAction gives both.
double ParseRate(std::string_view text);
UserAction ParseRateAction(std::string_view text);
UserAction ParseCalibrate(std::string_view text);

} // namespace orvalis::options
