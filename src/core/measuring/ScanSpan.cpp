#include "ScanSpan.h"

#include <charconv>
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

std::optional<std::size_t> ParseScanNumber(std::string_view text)
{
    text = Trimmed(text);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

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
