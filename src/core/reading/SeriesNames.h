#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalis {

// A numbered file series: channel n is Prefix + n in decimal + Extension.
struct SeriesName {
    std::string Prefix;    // folder and stem, trailing digits removed
    std::string Extension; // from the last "." of the name part, the "." included; may be empty
};

// True exactly for "0" to "9".
constexpr bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The series that path belongs to. A "." in a folder name never starts the extension.
SeriesName SplitSeriesName(std::string_view path);

// The file of channel n (n >= 0) of the series.
std::string ChannelFileName(const SeriesName& series, std::int32_t n);

// The name part of a path: what follows its last path separator.
std::string_view ExtractFileName(std::string_view path) noexcept;

// True when a file of that name exists; a directory does not count. The platform's
// own code (PlatformPosix.cpp).
bool FileExists(const std::string& fileName) noexcept;

// The size of the file of that name in bytes; 0 when it has none or cannot be asked.
std::uint64_t FileSize(const std::string& fileName) noexcept;

} // namespace orvalis
