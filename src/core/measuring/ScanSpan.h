#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace orvalis {

// A first and a last scan, both included. The default is the whole log.
struct ScanSpan {
    std::size_t first = 0;
    std::size_t last = std::numeric_limits<std::size_t>::max();

    bool Whole() const noexcept
    {
        return first == 0 && last == std::numeric_limits<std::size_t>::max();
    }
    friend bool operator==(const ScanSpan&, const ScanSpan&) = default;
};

// "FROM-TO": two decimal scan numbers without sign, FROM <= TO, spaces allowed around
// each ("3 - 9" as typed into a dialog); nothing otherwise. The one reading of FROM-TO,
// for the command lines' options as for the window.
std::optional<ScanSpan> ParseScanSpan(std::string_view text);

// What "Go to scan" takes: a scan number, or a time at rate (seconds "12.5s", milliseconds
// "250ms", minutes and seconds "1:02.5"), which is the scan holding the sample at that time
// (index floor(time × rate), a time within rounding of a sample's being that sample's),
// or a span FROM-TO of either, FROM <= TO; spaces allowed around each part. A time
// without a rate, or anything else, is nothing. last is set for a span only; a time past
// every index saturates.
struct ScanTarget {
    std::size_t first = 0;
    std::optional<std::size_t> last;
    friend bool operator==(const ScanTarget&, const ScanTarget&) = default;
};
std::optional<ScanTarget> ParseScanTarget(std::string_view text, std::optional<double> rate);

} // namespace orvalis
