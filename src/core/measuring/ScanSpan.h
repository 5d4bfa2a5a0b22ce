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

} // namespace orvalis
